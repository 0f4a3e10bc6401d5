/*
 * Shows purchases and their tax per supplier for a period, with a row of column sums. The
 * constructor builds the grid and then starts a Refresh, which ends in Query; Query loads m_rows,
 * and fill copies them to the grid and adds the sums. The status text names a period only once its
 * rows are on screen.
 */
#include "reports/ui/SireTaxWindow.h"

#include "common/MainStatus.h"
#include "data/DataModule.h"
#include "widgets/ui/Services.h"

#include <QAction>

namespace {

ReportFrameSetup taxSetup()
{
    ReportFrameSetup s;
    s.caption = QStringLiteral("仕入消費税締日集計表");
    return s;
}

} // namespace

TfmSireTax::TfmSireTax(Services &services, Db &db, QWidget *parent)
    : ReportFrame(services.dm, taxSetup(), parent), m_db(db)
{
    setObjectName(QStringLiteral("fmSireTax"));
    ePrint->setVisible(false); // the summary is read on screen only
    KeyPanel->hide();
    Panel = new ReportGridPanel(this);
    setBody(Panel);
    SireTaxGrid = Panel->Grid;
    SireTaxGrid->setObjectName(QStringLiteral("SireTaxGrid"));
    SireTaxGrid1 = Panel->Totals;
    SireTaxGrid1->setObjectName(QStringLiteral("SireTaxGrid1"));
    const auto figure = [](const QString &title) {
        return GridColumn(title, 90).right().masked(QStringLiteral("#,###"));
    };
    Panel->setColumns({GridColumn(QStringLiteral("#"), 30), GridColumn(QStringLiteral("仕入先"), 303),
                       figure(QStringLiteral("税抜仕入額")), figure(QStringLiteral("消費税")),
                       figure(QStringLiteral("税込仕入額"))});
    // Columns 2 to 4 are the figures. Their totals use "#,##0", which keeps a digit for zero,
    // where the "#,###" of the rows demands none.
    for (int c = 2; c <= 4; ++c) {
        GridColumn total = SireTaxGrid1->columnSpec(c);
        total.mask = QStringLiteral("#,##0");
        SireTaxGrid1->setColumn(c, total);
    }
    eKongetu->setChecked(true);
    Refresh(PresetThisMonth);
}

// The handler brings the grid in line with the emptied m_rows before the exception goes on, so
// rows of an earlier period cannot stay on screen.
void TfmSireTax::Query(const DateRange &period)
{
    // A failed build leaves an empty grid and claims no period.
    setStatusText(QString());
    m_rows.clear();
    try {
        m_rows = QueryPurchaseTax(queryDb(m_db), period);
    } catch (...) {
        m_rows.clear();
        fill();
        throw;
    }
    fill();
    setStatusText(PurchaseTaxStatus(period));
}

// Row i of m_rows goes to grid row i + 1, below the heading, while the totals grid is written at
// row 0.
void TfmSireTax::fill()
{
    Panel->sizeRows(int(m_rows.size()));
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const PurchaseTaxRow &r = m_rows[i];
        SireTaxGrid->setRowTexts(int(i) + 1, {QString(), r.supplierName, r.JunTotal.toString(), r.Tax.toString(),
                                              r.Total.toString()});
    }
    if (m_rows.empty())
        return; // the totals row stays empty
    const PurchaseTaxRow totals = PurchaseTaxTotals(m_rows);
    SireTaxGrid1->setCellText(0, 2, totals.JunTotal.toString());
    SireTaxGrid1->setCellText(0, 3, totals.Tax.toString());
    SireTaxGrid1->setCellText(0, 4, totals.Total.toString());
}

void TfmSireTax::FitColumns()
{
    Panel->fitColumns(ColumnFit{790, 753, 1, {{1, 303}, {2, 90}, {3, 90}, {4, 90}}});
}
