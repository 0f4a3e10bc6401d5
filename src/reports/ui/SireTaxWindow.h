#pragma once

#include "reports/PurchaseTax.h"
#include "widgets/ui/ReportFrame.h"

class Db;
struct Services;

// "仕入消費税締日集計表": per supplier, the received purchases closing in the period with their tax
// and the tax of the payment statements closing then, with the column totals; no print, no export.
class TfmSireTax : public ReportFrame {
    Q_OBJECT
public:
    TfmSireTax(Services &services, Db &db, QWidget *parent = nullptr);

    void FitColumns() override;
    const std::vector<PurchaseTaxRow> &rows() const { return m_rows; }
    ReportGridPanel *Panel;
    StringGrid *SireTaxGrid;
    StringGrid *SireTaxGrid1;

protected:
    void Query(const DateRange &period) override;
    int recordCount() const override { return int(m_rows.size()); }

private:
    void fill();
    Db &m_db;
    std::vector<PurchaseTaxRow> m_rows;
};
