#pragma once

#include "masters/Supplier.h"
#include "masters/ui/PartnerRegister.h"

class QLineEdit;
class TPrevX;
struct PrintSettings;

// "仕入先台帳": the supplier register. The list of every supplier in code order with its terms in
// short, the detail page of one, and the list report "普通紙Ａ４（仕入先一覧表）".
class TfmSupplier : public TPartnerRegister<SupplierRow> {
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
    // The free class, the address, the payment terms and the remark: PartnerControls.

protected:
    std::optional<SupplierRow> loadRow(const QVariant &key) override;
    SupplierRow newRow() override;
    std::optional<Refusal> checkRow(const SupplierRow &row) override;
    void storeRow(SupplierRow &row) override;
    bool rowUsed(const SupplierRow &row) override;
    bool removeRow(const SupplierRow &row) override;

    void stateChanged() override;

private:
    QWidget *buildDetailPage();
    void fillChoices();
    void shadeTerms();
};
