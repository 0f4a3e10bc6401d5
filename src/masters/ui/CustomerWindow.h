#pragma once

#include "masters/Customer.h"
#include "masters/ui/RegisterWindow.h"

class MoneyEdit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TPrevX;
struct PrintSettings;

// "得意先台帳": the customer register. The list of every customer in code order and the detail page
// of one; search on code, telephone number, name and address; the list report
// "普通紙Ａ４（得意先一覧表）". A caller that takes a customer from it (the sales slip) enables the
// pick button "売上伝票へ" and reads PickedCustomerID() after the window closed.
class TfmCustomer : public TRegisterOf<CustomerRow> {
    Q_OBJECT
public:
    explicit TfmCustomer(Services &services, QWidget *parent = nullptr);
    ~TfmCustomer() override;

    // Pick mode: enables "売上伝票へ", which hands the current customer back and closes the window.
    void EnablePick();
    // The customer chosen with "売上伝票へ"; 0 when none was.
    qint64 PickedCustomerID() const { return m_pickedCustomerID; }

    bool SaveCustomer() { return postRecord(); }
    bool DeleteCustomer() { return deleteRecord(); }
    // Searches the text of the search box and moves the list to the customer found.
    void SearchButtonClick();
    // "売上伝票へ".
    void PickButtonClick();
    // Draws the customer list on the canvas (the print dialog's routine of the report name).
    bool PrintCustomerList(TPrevX &canvas, const PrintSettings &settings);

    // Search strip
    QLineEdit *Edit1;          // search box
    QPushButton *SearchButton;
    QPushButton *PickButton;   // 売上伝票へ
    // 得意先
    QLineEdit *CustomerNo;
    QLineEdit *CustomerName;
    QComboBox *ClaimCustID;
    QPushButton *ClaimClearButton; // ×
    QComboBox *EmpCode;
    QPushButton *EmpButton;        // …
    // 自由分類
    QComboBox *ClsCode;
    // 住所
    QLineEdit *Companny;
    QLineEdit *Person;
    QComboBox *Title;
    QLineEdit *ZipCode;
    QLineEdit *Address0;
    QLineEdit *Address1;
    QLineEdit *Address2;
    QLineEdit *Tel;
    QLineEdit *Fax;
    QLineEdit *eMail;
    // 販売条件
    QComboBox *Fix_0;
    QTabWidget *TermTabs; // 条件１, 条件２
    QLineEdit *Fix_1;
    QComboBox *Fix_2;
    QLineEdit *Fix_3;
    QCheckBox *Fix2Uses;
    QLineEdit *Fix21;
    QComboBox *Fix22;
    QLineEdit *Fix23;
    QComboBox *Fix_4;
    QLineEdit *HowtoCode;
    QLineEdit *HowtoBunrui;
    QPushButton *HowtoButton;      // …
    QComboBox *Taxjob;
    QComboBox *TaxFrac;
    MoneyEdit *FirstClaim;
    // メモ
    QLineEdit *Memo;

protected:
    std::optional<CustomerRow> loadRow(const QVariant &key) override;
    CustomerRow newRow() override;
    std::optional<Refusal> checkRow(const CustomerRow &row) override;
    void storeRow(CustomerRow &row) override;
    QVariant keyOf(const CustomerRow &row) const override;
    bool rowUsed(const CustomerRow &row) override;
    bool removeRow(const CustomerRow &row) override;

    void stateChanged() override;
    void recordSaved() override;
    void applyFieldAccess() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildDetailPage();
    QWidget *buildSearchStrip();
    void fillChoices();
    void fillPayMethods();
    void fillEmployees();
    void showPayMethodWord();
    void shadeTerms();
    void fitAddressColumn();
    void openRegister(const QString &windowClass);
    void ZipCodeEnter();
    void ZipCodeExit();

    qint64 m_pickedCustomerID = 0;
    std::vector<PayMethod> m_methods;
    QString m_zipOnEntry;
};
