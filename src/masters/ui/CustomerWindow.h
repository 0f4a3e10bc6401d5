#pragma once

#include "masters/Customer.h"
#include "masters/ui/PartnerRegister.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TPrevX;
struct PrintSettings;

// "得意先台帳": the customer register. The list of every customer in code order and the detail page
// of one; search on code, telephone number, name and address; the list report
// "普通紙Ａ４（得意先一覧表）". A caller that takes a customer from it (the sales slip) enables the
// pick button "売上伝票へ" and reads PickedCustomerID() after the window closed.
class TfmCustomer : public TPartnerRegister<CustomerRow> {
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
    // The free class, the address, the sales terms and the remark: PartnerControls.

protected:
    std::optional<CustomerRow> loadRow(const QVariant &key) override;
    CustomerRow newRow() override;
    std::optional<Refusal> checkRow(const CustomerRow &row) override;
    void storeRow(CustomerRow &row) override;
    bool rowUsed(const CustomerRow &row) override;
    bool removeRow(const CustomerRow &row) override;

    void stateChanged() override;
    void applyFieldAccess() override;

private:
    QWidget *buildDetailPage();
    QWidget *buildSearchStrip();
    void fillChoices();
    void fillEmployees();
    void shadeTerms();

    qint64 m_pickedCustomerID = 0;
};
