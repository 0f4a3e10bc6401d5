#pragma once

#include "masters/Supplier.h"
#include "masters/ui/RegisterWindow.h"

class MoneyEdit;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TPrevX;
struct PrintSettings;

// "仕入先台帳": the supplier register. The list of every supplier in code order with its terms in
// short, the detail page of one, and the list report "普通紙Ａ４（仕入先一覧表）".
class TfmSupplier : public TRegisterOf<SupplierRow> {
    Q_OBJECT
public:
    explicit TfmSupplier(Services &services, QWidget *parent = nullptr);
    ~TfmSupplier() override;

    bool SaveSupplier() { return postRecord(); }
    bool DeleteSupplier() { return deleteRecord(); }
    // Draws the supplier list on the canvas (the print dialog's routine of the report name).
    bool PrintSupplierList(TPrevX &canvas, const PrintSettings &settings);

    // 仕入先
    QLineEdit *SupplierNo;
    QLineEdit *SupplierName;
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
    // 支払条件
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
    QPushButton *HowtoButton; // …
    QComboBox *Taxjob;
    QComboBox *TaxFrac;
    MoneyEdit *FirstClaim;
    // メモ
    QLineEdit *Memo;

protected:
    std::optional<SupplierRow> loadRow(const QVariant &key) override;
    SupplierRow newRow() override;
    std::optional<Refusal> checkRow(const SupplierRow &row) override;
    void storeRow(SupplierRow &row) override;
    QVariant keyOf(const SupplierRow &row) const override;
    bool rowUsed(const SupplierRow &row) override;
    bool removeRow(const SupplierRow &row) override;

    void stateChanged() override;
    void recordSaved() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildDetailPage();
    void fillChoices();
    void fillPayMethods();
    void showPayMethodWord();
    void shadeTerms();
    void fitNameColumn();
    void ZipCodeEnter();
    void ZipCodeExit();

    std::vector<PayMethod> m_methods;
    QString m_zipOnEntry;
};
