/*
 * Provides the totals and ranking screens for sales and purchases: two window classes hold the
 * behaviour, and a TotalsScreen value describes what differs between the five screens. A
 * constructor builds the grid, loads the party list and attaches the print routine, but reads no
 * figures. A refresh runs Query, which calls the screen's query function with the chosen key,
 * period and party, prepares the display rows and has fill write them. Printing uses the rows in
 * memory and returns false when there are none. The lists in a description are matched by
 * position, so their orders must agree.
 */
#include "reports/ui/TotalsWindows.h"

#include "common/Conversions.h"
#include "data/DataModule.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/Services.h"

#include <QAction>
#include <QComboBox>

namespace {

QList<ReportParty> parties(Db &db, bool suppliers)
{
    QList<ReportParty> out;
    for (const TotalsParty &p : suppliers ? TotalsSuppliers(db) : TotalsCustomers(db))
        out.push_back({p.id, p.name});
    return out;
}

// The today hook of the window, when set, takes the place of the system date in the printed head.
TotalsReportHead reportHead(Services &services, const ReportFrame &frame, const std::function<QDate()> &today)
{
    TotalsReportHead head;
    head.storeNo = services.dm.foundInfo().StoreNo;
    head.storeName = services.dm.foundInfo().StoreName;
    head.period = frame.period();
    head.today = today ? today() : QDate::currentDate();
    return head;
}

GridColumn figure(const QString &title, int width, const QString &mask)
{
    return GridColumn(title, width).right().masked(mask);
}

// Attaches the screen's report routine to every name of its class in the dialog's table.
void attachReports(Services &services, ReportFrame *frame, const QString &owner, const QString &routine,
                   std::function<bool(const ReportJob &)> fn)
{
    // The lambda keeps a reference to services, which therefore has to outlive the frame. It tests
    // for the dialog at each call, so it can be set even when there is no dialog to attach the
    // routine to.
    frame->showReports = [&services](const QStringList &names) {
        if (services.printDlg)
            services.printDlg->ShowReports(names, 0);
    };
    if (services.printDlg)
        services.printDlg->Reports().attach(frame, owner, routine, std::move(fn));
}

} // namespace

// ---- totals ----

TotalsWindow::TotalsWindow(Services &services, Db &db, TotalsScreen screen, QueryFn query, QWidget *parent)
    : ReportFrame(services.dm, screen.frame, parent), m_services(services), m_db(db), m_screen(std::move(screen)),
      m_query(std::move(query))
{
    // The base class received screen.frame before screen was moved into m_screen; from here on
    // only m_screen may be read.
    setObjectName(m_screen.objectName);
    Panel = new ReportGridPanel(this);
    setBody(Panel);
    ResultGrid = Panel->Grid;
    MOStringGrid2 = Panel->Totals;
    ResultGrid->setObjectName(m_screen.withQuantity && !m_screen.partiesAreSuppliers ? QStringLiteral("SaleTotalGrid")
                                                                                     : QStringLiteral("SireTotalGrid"));
    MOStringGrid2->setObjectName(QStringLiteral("MOStringGrid2"));
    // Measure i goes to column i + 2, after the number and key columns. The key title is a start
    // value, as fill replaces it with that of the chosen key.
    std::vector<GridColumn> columns{GridColumn(QStringLiteral("#"), 30), GridColumn(m_screen.keyTitles.value(0), 272)};
    for (int i = 0; i < m_screen.measureTitles.size(); ++i) {
        // Only the first measure can be a quantity. With quantityDecimals at 1, as in siireTotal,
        // its mask is "#,##0.#"; the other measures use "#,##0".
        const bool quantity = m_screen.withQuantity && i == 0;
        columns.push_back(figure(m_screen.measureTitles[i], 80,
                                 quantity && m_screen.quantityDecimals > 0 ? QStringLiteral("#,##0.#")
                                                                           : QStringLiteral("#,##0")));
    }
    Panel->setColumns(columns);
    Panel->setTotalsColor(m_screen.totalsColor);
    if (!m_screen.withQuantity) // the slip totals keep their sums out of sight
        MOStringGrid2->hide();
    setParties(parties(db, m_screen.partiesAreSuppliers));
    attachReports(services, this, m_screen.windowClass, QStringLiteral("PrintTotals"),
                  [this](const ReportJob &job) { return PrintTotals(job.canvas, job.settings, job.variant()); });
    // No read here: the first one comes with the key of the menu entry that opens the window.
}

// Sorting works on the unrounded rows, and rounding follows it so that m_grid has the row order of
// m_rows. m_grid starts as the rounding of no rows and is replaced in the last step, so after an
// exception both members are empty when fill runs, and the exception then goes on.
void TotalsWindow::Query(const DateRange &period)
{
    m_rows.clear();
    m_grid = RoundTotals({}, m_screen.withQuantity, m_screen.quantityDecimals);
    try {
        m_rows = m_query(queryDb(m_db), keyIndex(), period, partyFilter());
        // The item of ComboBox2 picks the entry of sortColumns, and no choice (-1) counts as item
        // 0. On the sales totals item 2, 総売上額, gives sort column 1. An item beyond the list makes
        // at() throw, which ends in the handler below like a failed read.
        SortTotals(m_rows, m_screen.sortColumns.at(size_t(std::max(0, ComboBox2->currentIndex()))));
        m_grid = RoundTotals(m_rows, m_screen.withQuantity, m_screen.quantityDecimals);
    } catch (...) {
        m_rows.clear();
        fill();
        throw;
    }
    fill();
}

// Writes the rounded m_grid, not m_rows. The heading of column 1 is set each time because it
// depends on the chosen key, and the totals row gets one cell for each measure title even when
// m_grid has no totals.
void TotalsWindow::fill()
{
    ResultGrid->setColumnTitle(1, m_screen.keyTitles.value(keyIndex()));
    Panel->sizeRows(int(m_grid.rows.size()));
    for (size_t i = 0; i < m_grid.rows.size(); ++i) {
        QStringList texts{QString(), m_grid.rows[i].key};
        for (Currency v : m_grid.rows[i].cells)
            texts << v.toString();
        ResultGrid->setRowTexts(int(i) + 1, texts);
    }
    QStringList totals{QString(), QStringLiteral("合計")};
    for (size_t i = 0; i < size_t(m_screen.measureTitles.size()); ++i) // 0 without rows
        totals << (i < m_grid.totals.size() ? m_grid.totals[i] : Currency()).toString();
    MOStringGrid2->setRowTexts(0, totals);
    FitColumns();
}

// The widths repeat those of the constructor: 30 for the number, 272 for the key and 80 for each
// measure. With six measures deduct is 30 + 272 + 480 = 782 and span is 752, the sum of the scaled
// columns 1 to 7.
void TotalsWindow::FitColumns()
{
    ColumnFit fit{0, 1, 1, {}};
    fit.deduct = 30 + 272 + 80 * int(m_screen.measureTitles.size());
    fit.span = fit.deduct - 30;
    fit.scaled.push_back({1, 272});
    for (int c = 2; c < 2 + int(m_screen.measureTitles.size()); ++c)
        fit.scaled.push_back({c, 80});
    Panel->fitColumns(fit);
}

// value() gives an empty string for a key without a report name; that becomes an empty list
// instead of a list holding an empty name.
QStringList TotalsWindow::reportNames() const
{
    const QString name = m_screen.reportNames.value(keyIndex());
    return name.isEmpty() ? QStringList() : QStringList{name};
}

// headings is indexed directly, so variant is checked against its size; the other lists go through
// value(), which accepts an index past the end. The quantity layout gets the unrounded m_rows with
// the totals of m_grid, while the slip layout takes both rows and totals from m_grid.
bool TotalsWindow::PrintTotals(TPrevX &canvas, const PrintSettings &settings, int variant)
{
    if (variant < 0 || variant >= m_screen.headings.size() || m_rows.empty())
        return false;
    const TotalsReportHead head = reportHead(m_services, *this, today);
    const QString report = m_screen.reportNames.value(variant);
    const QString keyTitle = m_screen.printKeyTitles.value(variant);
    if (!m_screen.withQuantity) // the slip totals print the figures of their grid
        return SlipTotalsReportLayout(report, m_screen.headings[variant], keyTitle, m_screen.measureTitles, m_grid, head)
            .Draw(canvas, settings);
    return TotalsReportLayout(report, m_screen.headings[variant], keyTitle, m_screen.measureTitles, m_rows, true,
                              m_grid.totals, head)
        .Draw(canvas, settings);
}

// ---- rankings ----

RankingWindow::RankingWindow(Services &services, Db &db, TotalsScreen screen, QueryFn query, QWidget *parent)
    : ReportFrame(services.dm, screen.frame, parent), m_services(services), m_db(db), m_screen(std::move(screen)),
      m_query(std::move(query))
{
    setObjectName(m_screen.objectName);
    Panel = new ReportGridPanel(this);
    setBody(Panel);
    ResultGrid = Panel->Grid;
    MOStringGrid2 = Panel->Totals;
    ResultGrid->setObjectName(m_screen.partiesAreSuppliers ? QStringLiteral("SireRankGrid")
                                                           : QStringLiteral("SaleRankGrid"));
    MOStringGrid2->setObjectName(QStringLiteral("MOStringGrid2"));
    // The key column is one pixel wider for suppliers. FitColumns repeats both numbers and has to
    // change along with them.
    const int keyWidth = m_screen.partiesAreSuppliers ? 394 : 393;
    Panel->setColumns({GridColumn(QStringLiteral("#"), 30), GridColumn(m_screen.keyTitles.value(0), keyWidth),
                       figure(m_screen.measureTitles.value(0), 90, QStringLiteral("#,##0")),
                       figure(QStringLiteral("構成比"), 90, QStringLiteral("##0.0%")),
                       figure(QStringLiteral("累計額"), 90, QStringLiteral("#,##0")),
                       figure(QStringLiteral("累計比"), 90, QStringLiteral("##0.0%"))});
    MOStringGrid2->hide();
    setParties(parties(db, m_screen.partiesAreSuppliers));
    attachReports(services, this, m_screen.windowClass, QStringLiteral("PrintRanking"),
                  [this](const ReportJob &job) { return PrintRanking(job.canvas, job.settings, job.variant()); });
    // No read here: the first one comes with the key of the menu entry that opens the window.
}

// Falls back to the first measure when there is no ComboBox2, or when nothing is chosen in it and
// currentIndex is -1.
int RankingWindow::measure() const
{
    return ComboBox2 ? std::max(0, ComboBox2->currentIndex()) : 0;
}

// m_lines is emptied before the read and again on failure, so a failed query shows an empty
// ranking instead of the previous one before the exception goes on.
void RankingWindow::Query(const DateRange &period)
{
    m_lines.clear();
    try {
        m_lines = RankLines(m_query(queryDb(m_db), keyIndex(), measure(), period, partyFilter()));
    } catch (...) {
        m_lines.clear();
        fill();
        throw;
    }
    fill();
}

void RankingWindow::fill()
{
    ResultGrid->setColumnTitle(1, m_screen.keyTitles.value(keyIndex()));
    ResultGrid->setColumnTitle(2, m_screen.measureTitles.value(measure()));
    Panel->sizeRows(int(m_lines.size()));
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const RankLine &l = m_lines[i];
        ResultGrid->setRowTexts(int(i) + 1, {QString(), l.key, l.amount.toString(), FloatToStrSafe(l.share),
                                             l.cumulative.toString(), FloatToStrSafe(l.cumulativeShare)});
    }
    // The cumulative amount of the last line serves as the total: amounts of 60, 30 and 10 run up
    // to 60, 90 and 100. The row is written although the constructor hides its grid.
    MOStringGrid2->setRowTexts(0, {QString(), QStringLiteral("合計"),
                                   (m_lines.empty() ? Currency() : m_lines.back().cumulative).toString()});
    FitColumns();
}

// 360 stands for the four figure columns of 90. For customers this gives 30 + 393 + 360 = 783 with
// a span of 753; for suppliers both are one more.
void RankingWindow::FitColumns()
{
    const int keyWidth = m_screen.partiesAreSuppliers ? 394 : 393;
    Panel->fitColumns({30 + keyWidth + 360, keyWidth + 360, 1, {{1, keyWidth}, {2, 90}, {3, 90}, {4, 90}, {5, 90}}});
}

QStringList RankingWindow::reportNames() const
{
    const QString name = m_screen.reportNames.value(keyIndex());
    return name.isEmpty() ? QStringList() : QStringList{name};
}

// The variant picks the report name, heading and key title, while the measure title follows the
// choice in the window at the time of printing. Nothing is drawn for a variant outside headings or
// without lines.
bool RankingWindow::PrintRanking(TPrevX &canvas, const PrintSettings &settings, int variant)
{
    if (variant < 0 || variant >= m_screen.headings.size() || m_lines.empty())
        return false;
    return RankingReportLayout(m_screen.reportNames.value(variant), m_screen.headings[variant],
                               m_screen.printKeyTitles.value(variant), m_screen.measureTitles.value(measure()), m_lines,
                               m_screen.numberPerPage, m_screen.shareDecimals, reportHead(m_services, *this, today))
        .Draw(canvas, settings);
}

// ---- the five screens ----

namespace {

// The suppliers flag switches both the party label and the caption for all parties, so the two
// cannot disagree.
ReportFrameSetup frame(const QString &caption, const QStringList &keys, bool suppliers, const QString &secondLabel,
                      const QStringList &secondItems, bool csv)
{
    ReportFrameSetup setup;
    setup.caption = caption;
    setup.keys = keys;
    setup.partyLabel = suppliers ? QStringLiteral("仕入先") : QStringLiteral("得意先");
    setup.allPartiesCaption = suppliers ? QStringLiteral("全仕入先") : QStringLiteral("全得意先");
    setup.secondLabel = secondLabel;
    setup.secondItems = secondItems;
    setup.csv = csv;
    return setup;
}

// The keys, keyTitles, printKeyTitles, reportNames and headings share one order, because
// keyIndex() and the print variant index them. The sort items and sortColumns share another.
TotalsScreen salesTotal()
{
    TotalsScreen s;
    s.windowClass = QStringLiteral("TfmSalesTotal");
    s.objectName = QStringLiteral("fmSalesTotal");
    s.frame = frame(QStringLiteral("売上集計表"),
                    {QStringLiteral("売上集計表（得意先別）"), QStringLiteral("売上集計表（商 品 別）"),
                     QStringLiteral("売上集計表（販売日別）")},
                    false, QStringLiteral("並順"),
                    {QStringLiteral("項目"), QStringLiteral("売上数"), QStringLiteral("総売上額")}, true);
    s.keyTitles = {QStringLiteral("得意先"), QStringLiteral("商品名"), QStringLiteral("販売日")};
    s.printKeyTitles = s.keyTitles;
    s.measureTitles = {QStringLiteral("売上数"), QStringLiteral("総売上額"), QStringLiteral("返品"),
                       QStringLiteral("値引"), QStringLiteral("純売上額"), QStringLiteral("粗利益")};
    s.reportNames = {QStringLiteral("普通紙Ａ４（売上集計表[得意先別]）"), QStringLiteral("普通紙Ａ４（売上集計表[商品別]）"),
                     QStringLiteral("普通紙Ａ４（売上集計表[販売日別]）")};
    s.headings = {QStringLiteral("得意先別売上集計表"), QStringLiteral("商品別売上集計表"),
                  QStringLiteral("販売日別売上集計表")};
    // The -1 of 項目 is no measure position; 0 and 1 are the places of 売上数 and 総売上額 in
    // measureTitles.
    s.sortColumns = {-1, 0, 1};
    s.withQuantity = true;
    s.totalsColor = QColor::fromRgb(0x00, 0x66, 0x99);
    return s;
}

TotalsScreen siireTotal()
{
    TotalsScreen s;
    s.windowClass = QStringLiteral("TfmSiireTotal");
    s.objectName = QStringLiteral("fmSiireTotal");
    s.frame = frame(QStringLiteral("仕入集計表"),
                    {QStringLiteral("仕入集計表（仕入先別）"), QStringLiteral("仕入集計表（材料別）"),
                     QStringLiteral("仕入集計表（入荷日別）")},
                    true, QStringLiteral("並順"),
                    {QStringLiteral("項目"), QStringLiteral("仕入数"), QStringLiteral("総仕入額"),
                     QStringLiteral("税抜仕入額")},
                    true);
    s.keyTitles = {QStringLiteral("仕入先"), QStringLiteral("材料名"), QStringLiteral("入荷日")};
    s.printKeyTitles = s.keyTitles;
    s.measureTitles = {QStringLiteral("仕入数"), QStringLiteral("総仕入額"), QStringLiteral("返品"),
                       QStringLiteral("値引"), QStringLiteral("純仕入額"), QStringLiteral("税抜仕入額")};
    s.reportNames = {QStringLiteral("普通紙Ａ４（仕入集計表[仕入先別]）"), QStringLiteral("普通紙Ａ４（仕入集計表[材料別]）"),
                     QStringLiteral("普通紙Ａ４（仕入集計表[入荷日別]）")};
    s.headings = {QStringLiteral("仕入先別仕入集計表"), QStringLiteral("材料別仕入集計表"),
                  QStringLiteral("入荷日別仕入集計表")};
    // Item 3, 税抜仕入額, sorts by column 5, its place in measureTitles counted from 0.
    s.sortColumns = {-1, 0, 1, 5};
    s.withQuantity = true;
    s.quantityDecimals = 1;
    s.partiesAreSuppliers = true;
    s.totalsColor = QColor::fromRgb(0x40, 0x79, 0x37);
    return s;
}

TotalsScreen sireTotal2()
{
    TotalsScreen s;
    s.windowClass = QStringLiteral("TfmSireTotal2");
    s.objectName = QStringLiteral("fmSireTotal2");
    s.frame = frame(QStringLiteral("仕入伝票集計表"),
                    {QStringLiteral("仕入伝票集計（仕入先）"), QStringLiteral("仕入伝票集計（入荷日）")}, true,
                    QStringLiteral("並順"),
                    {QStringLiteral("項目"), QStringLiteral("総仕入額"), QStringLiteral("税抜仕入額")}, true);
    s.keyTitles = {QStringLiteral("仕入先"), QStringLiteral("入荷日")};
    s.printKeyTitles = s.keyTitles;
    s.measureTitles = {QStringLiteral("総仕入額"), QStringLiteral("返品"), QStringLiteral("値引"),
                       QStringLiteral("純仕入額"), QStringLiteral("税抜仕入額"), QStringLiteral("概算消費税")};
    s.reportNames = {QStringLiteral("普通紙Ａ４（仕入伝票集計表[仕入先別]）"),
                     QStringLiteral("普通紙Ａ４（仕入伝票集計表[入荷日別]）")};
    s.headings = {QStringLiteral("仕入先別仕入伝票集計表"), QStringLiteral("入荷日別仕入伝票集計表")};
    // These numbers go to SortTotals with the unrounded rows and are one above the places in
    // measureTitles: 総仕入額 is 0 there and 1 here, 税抜仕入額 is 4 there and 5 here.
    s.sortColumns = {-1, 1, 5};
    s.partiesAreSuppliers = true;
    s.totalsColor = QColor::fromRgb(0x40, 0x79, 0x37);
    return s;
}

// The choices of the second selector and measureTitles must keep the same order, since one index
// from measure() serves the query, the grid heading and the print.
TotalsScreen saleRanking()
{
    TotalsScreen s;
    s.windowClass = QStringLiteral("TfmSaleRanking");
    s.objectName = QStringLiteral("fmSaleRanking");
    s.frame = frame(QStringLiteral("売上順位表"),
                    {QStringLiteral("売上順位表（得意先別）"), QStringLiteral("売上順位表（商 品 別）"),
                     QStringLiteral("売上順位表（販売日別）")},
                    false, QStringLiteral("集計項目"), {QStringLiteral("純売上額"), QStringLiteral("粗利益")}, false);
    s.keyTitles = {QStringLiteral("得意先"), QStringLiteral("商品名"), QStringLiteral("販売日")};
    s.printKeyTitles = s.keyTitles;
    s.measureTitles = {QStringLiteral("純売上額"), QStringLiteral("粗利益")};
    s.reportNames = {QStringLiteral("普通紙Ａ４（売上順位表[得意先別]）"), QStringLiteral("普通紙Ａ４（売上順位表[商品別]）"),
                     QStringLiteral("普通紙Ａ４（売上順位表[販売日別]）")};
    s.headings = {QStringLiteral("得意先別売上順位表"), QStringLiteral("商品別売上順位表"),
                  QStringLiteral("販売日別売上順位表")};
    s.numberPerPage = true;
    return s;
}

TotalsScreen siireRanking()
{
    TotalsScreen s;
    s.windowClass = QStringLiteral("TfmSiireRanking");
    s.objectName = QStringLiteral("fmSiireRanking");
    s.frame = frame(QStringLiteral("仕入順位表"),
                    {QStringLiteral("仕入順位表（仕入先別）"), QStringLiteral("仕入順位表（材 料 別）"),
                     QStringLiteral("仕入順位表（入荷日別）")},
                    true, QString(), {}, false);
    s.keyTitles = {QStringLiteral("仕入先名"), QStringLiteral("材料名"), QStringLiteral("入荷日")};
    // The supplier title differs between screen and paper, 仕入先名 in the grid and 仕入先 in print, so
    // this list is not a copy of keyTitles.
    s.printKeyTitles = {QStringLiteral("仕入先"), QStringLiteral("材料名"), QStringLiteral("入荷日")};
    s.measureTitles = {QStringLiteral("税抜仕入額")};
    s.reportNames = {QStringLiteral("普通紙Ａ４（仕入順位表[仕入先別]）"), QStringLiteral("普通紙Ａ４（仕入順位表[材料別]）"),
                     QStringLiteral("普通紙Ａ４（仕入順位表[入荷日別]）")};
    s.headings = {QStringLiteral("仕入先別仕入順位表"), QStringLiteral("材料別仕入順位表"),
                  QStringLiteral("入荷日別仕入順位表")};
    s.partiesAreSuppliers = true;
    s.shareDecimals = 1;
    return s;
}

} // namespace

TfmSalesTotal::TfmSalesTotal(Services &services, Db &db, QWidget *parent)
    : TotalsWindow(services, db, salesTotal(), QuerySalesTotals, parent)
{
}

TfmSiireTotal::TfmSiireTotal(Services &services, Db &db, QWidget *parent)
    : TotalsWindow(services, db, siireTotal(), QueryPurchaseTotals, parent)
{
}

TfmSireTotal2::TfmSireTotal2(Services &services, Db &db, QWidget *parent)
    : TotalsWindow(services, db, sireTotal2(), QueryPurchaseSlipTotals, parent)
{
}

TfmSaleRanking::TfmSaleRanking(Services &services, Db &db, QWidget *parent)
    : RankingWindow(services, db, saleRanking(),
                    [](Db &d, int key, int measure, const DateRange &p, qint64 party) {
                        // The query takes a flag instead of the index: measure 0 is 純売上額 and gives
                        // false, measure 1 is 粗利益 and gives true.
                        return QuerySalesRanking(d, key, measure == 1, p, party);
                    },
                    parent)
{
}

TfmSiireRanking::TfmSiireRanking(Services &services, Db &db, QWidget *parent)
    : RankingWindow(services, db, siireRanking(),
                    [](Db &d, int key, int, const DateRange &p, qint64 party) {
                        // This ranking has a single measure, so the index that RankingWindow
                        // passes is dropped.
                        return QueryPurchaseRanking(d, key, p, party);
                    },
                    parent)
{
}
