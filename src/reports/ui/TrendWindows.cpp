/*
 * Drives the sales and the purchase trend screens through one window class, with a TrendScreen
 * record supplying everything that differs between them. Choosing a year sets the period and
 * refreshes; Query then stores the rows and fill copies them into the grid. PrintTrend reads its
 * figures back out of the grid cells, so the printed rows are whatever fill last wrote. Each list
 * in the record is indexed by the selected key, which ties the titles, headings and report names
 * together by position.
 */
#include "reports/ui/TrendWindows.h"

#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "print/ui/PrintDialog.h"
#include "reports/Totals.h"
#include "widgets/ui/Services.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>

#include <algorithm>

// The base is built from `screen.frame` before `screen` is moved into m_screen, so the body has to
// read m_screen and not the emptied parameter.
TrendWindow::TrendWindow(Services &services, Db &db, TrendScreen screen, QWidget *parent)
    : ReportFrame(services.dm, screen.frame, parent), m_services(services), m_db(db), m_screen(std::move(screen))
{
    setObjectName(m_screen.objectName);
    // The period is the fiscal year of the year list: no presets, pickers for show only.
    PeriodBar->hide();
    StartDate->setEnabled(false);
    EndDate->setEnabled(false);
    keyLayout()->insertWidget(0, new QLabel(QStringLiteral("表示年度"), KeyPanel));
    Nendo = new QComboBox(KeyPanel);
    Nendo->setObjectName(QStringLiteral("Nendo"));
    keyLayout()->insertWidget(1, Nendo);
    // `activated` fires only when the user picks an item, so the setCurrentIndex in FillYears does
    // not start a query.
    connect(Nendo, qOverload<int>(&QComboBox::activated), this, [this](int) { NendoSelect(); });

    Panel = new ReportGridPanel(this);
    setBody(Panel);
    TrendGrid = Panel->Grid;
    TrendGrid->setObjectName(m_screen.gridName);
    Panel->Totals->hide();
    std::vector<GridColumn> columns{GridColumn(QStringLiteral("#"), 30),
                                    GridColumn(m_screen.keyTitles.value(0), 200).colors(m_screen.nameColor, Qt::black)};
    // Columns 2 to 13 are the months. Their titles stay blank here because they depend on the
    // first month of the period, and fill sets them.
    for (int i = 0; i < 12; ++i)
        columns.push_back(GridColumn(QString(), 70).right().masked(QStringLiteral("#,###")));
    Panel->setColumns(columns);

    const bool suppliers = m_screen.side == TrendSide::Purchases;
    QList<ReportParty> parties;
    for (const TotalsParty &p : suppliers ? TotalsSuppliers(db) : TotalsCustomers(db))
        parties.push_back({p.id, p.name});
    setParties(parties);
    // The lambda holds a reference to the services, so they must outlive this window. The dialog
    // is looked up at call time, and without one nothing is shown.
    showReports = [&services](const QStringList &names) {
        if (services.printDlg)
            services.printDlg->ShowReports(names, 0);
    };
    if (services.printDlg)
        services.printDlg->Reports().attach(this, m_screen.windowClass, QStringLiteral("PrintTrend"),
                                            [this](const ReportJob &job) {
                                                return PrintTrend(job.canvas, job.settings, job.variant());
                                            });
    // FillYears must come first: it sets the period from which fill takes the month titles. With
    // no rows loaded yet, fill prepares only the titles and an empty grid.
    FillYears();
    fill(period());
}

// The month width is settled first, and the name column then takes what is left, including the
// remainder of the division. At 1000 px a month gets (1000 - 30 - 160) / 12 = 67 and the name 1000
// - 30 - 804 = 166. At 800 px the quotient 50 is raised to 56 and the name is held at 160, so the
// columns need 862 px and exceed the view.
void TrendWindow::FitColumns()
{
    constexpr int numberWidth = 30, nameWidth = 200, nameLeast = 160, monthWidth = 70, monthLeast = 56;
    const int client = TrendGrid->viewport()->width();
    const int month = std::clamp((client - numberWidth - nameLeast) / 12, monthLeast, monthWidth);
    for (int c = 2; c < 14 && c < TrendGrid->colCount(); ++c)
        TrendGrid->setColWidth(c, month);
    TrendGrid->setColWidth(1, std::clamp(client - numberWidth - 12 * month, nameLeast, nameWidth));
}

void TrendWindow::FillYears()
{
    // `today`, when set, replaces the system clock; PrintTrend dates the report by the same rule.
    const QDate now = today ? today() : QDate::currentDate();
    const int startMonth = dm().foundInfo().StartMonth;
    const TrendYears years = TrendYearList(startMonth, now);
    Nendo->clear();
    Nendo->addItems(years.items);
    Nendo->setCurrentIndex(years.current);
    setPeriod(TrendPeriod(TrendYearOf(years.items.value(years.current)), startMonth));
}

void TrendWindow::NendoSelect()
{
    const int year = TrendYearOf(Nendo->currentText());
    // A text that yields no positive year leaves the period and the shown rows as they are.
    if (year <= 0)
        return;
    // The period is replaced before the refresh so that the new rows belong to the chosen year.
    setPeriod(TrendPeriod(year, dm().foundInfo().StartMonth));
    Refresh(0);
}

void TrendWindow::ApplyKeyRefresh(QWidget *window, int item)
{
    // The cast gives null for a null pointer or another kind of window, and the call then does
    // nothing.
    auto *frame = qobject_cast<TrendWindow *>(window);
    if (!frame)
        return;
    // An item outside the key list keeps the current key, but the refresh below still runs.
    if (frame->ComboBox1 && item >= 0 && item < frame->ComboBox1->count())
        frame->ComboBox1->setCurrentIndex(item);
    frame->Refresh(0);
}

// Relies on both screens listing the amount first and the quantity second in `secondItems`. A
// missing box or no selection counts as the amount.
TrendMeasure TrendWindow::measure() const
{
    return ComboBox2 && ComboBox2->currentIndex() == 1 ? TrendMeasure::Quantity : TrendMeasure::Amount;
}

void TrendWindow::Query(const DateRange &period)
{
    m_rows.clear();
    try {
        // If the query throws, the rows are emptied and the grid is redrawn before the error goes
        // on, so figures of an earlier period never stay under the new titles and recordCount
        // agrees with the grid.
        m_rows = QueryTrend(queryDb(m_db), m_screen.side, keyIndex(), measure(), period, partyFilter());
    } catch (...) {
        m_rows.clear();
        fill(period);
        throw;
    }
    fill(period);
}

void TrendWindow::fill(const DateRange &period)
{
    TrendGrid->setColumnTitle(1, m_screen.keyTitles.value(keyIndex()));
    const QStringList months = TrendMonthTitles(period.from.month());
    // Month i sits in column i + 2, after the number and name columns.
    for (int i = 0; i < 12; ++i)
        TrendGrid->setColumnTitle(i + 2, months[i]);
    // The grid is sized before any text is written. Grid row 0 holds the titles, so result row r
    // goes to grid row r + 1.
    Panel->sizeRows(int(m_rows.size()));
    const TrendMeasure m = measure();
    for (size_t r = 0; r < m_rows.size(); ++r) {
        QStringList texts{QString(), m_rows[r].name};
        for (int i = 0; i < 12; ++i)
            texts << TrendCellText(m_rows[r], i, m);
        TrendGrid->setRowTexts(int(r) + 1, texts);
    }
}

// Offers just the report of the selected key; a key without a name gives an empty list.
QStringList TrendWindow::reportNames() const
{
    const QString name = m_screen.reportNames.value(keyIndex());
    return name.isEmpty() ? QStringList() : QStringList{name};
}

bool TrendWindow::PrintTrend(TPrevX &canvas, const PrintSettings &settings, int variant)
{
    // Variants count from 1: with three report names, variant 3 is key 2, while 0 and 4 are
    // refused with false.
    const int key = variant - 1;
    if (key < 0 || key >= m_screen.reportNames.size())
        return false;
    TrendReport report;
    report.reportName = m_screen.reportNames[key];
    report.heading = m_screen.headings.value(key);
    report.nameTitle = m_screen.printTitles.value(key);
    report.storeNo = dm().foundInfo().StoreNo;
    report.storeName = dm().foundInfo().StoreName;
    report.period = period();
    report.measure = ComboBox2 ? ComboBox2->currentText() : QString();
    report.today = today ? today() : QDate::currentDate();
    report.monthTitles = TrendMonthTitles(period().from.month());
    // Skips the title row and the number column; each printed row is the name followed by twelve
    // month texts, already formatted by fill.
    for (int r = 1; r < TrendGrid->rowCount(); ++r) {
        QStringList texts;
        for (int c = 1; c < 14; ++c)
            texts << TrendGrid->cellText(r, c);
        report.rows << texts;
    }
    report.records = recordCount();
    report.pageFormat = m_screen.pageFormat;
    report.pageAt = m_screen.pageAt;
    // The `::` is needed to reach the free function, since the plain name would find this member
    // instead.
    return ::PrintTrend(canvas, settings, report);
}

namespace {

// Entry n of `keys`, `keyTitles`, `reportNames`, `headings` and `printTitles` describes the same
// key, so a new key needs an entry in all five. The page number keeps the format and position that
// TrendScreen defaults to.
TrendScreen salesScreen()
{
    TrendScreen s;
    s.windowClass = QStringLiteral("TfmSalesSuii");
    s.objectName = QStringLiteral("fmSalesSuii");
    s.gridName = QStringLiteral("SaleSuiiGrid");
    s.side = TrendSide::Sales;
    s.frame.caption = QStringLiteral("売上推移表");
    s.frame.keys = {QStringLiteral("売上推移表（得意先別）"), QStringLiteral("売上推移表（商品別）"),
                    QStringLiteral("売上推移表（商品分類別）")};
    s.frame.partyLabel = QStringLiteral("得意先");
    s.frame.allPartiesCaption = QStringLiteral("全得意先");
    s.frame.secondLabel = QStringLiteral("集計項目");
    s.frame.secondItems = {QStringLiteral("売上金額"), QStringLiteral("売上数量")};
    s.frame.refuseEmptyPrint = false;
    s.keyTitles = {QStringLiteral("得意先"), QStringLiteral("商品名"), QStringLiteral("商品分類名")};
    s.reportNames = {QStringLiteral("普通紙Ａ４（売上推移表[得意先別]）"), QStringLiteral("普通紙Ａ４（売上推移表[商品別]）"),
                     QStringLiteral("普通紙Ａ４（売上推移表[分類別]）")};
    s.headings = {QStringLiteral("得意先別売上推移表"), QStringLiteral("商品別売上推移表"),
                  QStringLiteral("分類別売上推移表")};
    s.printTitles = {QStringLiteral("得意先"), QStringLiteral("商品名"), QStringLiteral("分類名")};
    s.nameColor = QColor(213, 227, 238);
    return s;
}

TrendScreen purchaseScreen()
{
    TrendScreen s;
    s.windowClass = QStringLiteral("TfmSiireSuii");
    s.objectName = QStringLiteral("fmSiireSuii");
    s.gridName = QStringLiteral("SireSuiiGrid");
    s.side = TrendSide::Purchases;
    s.frame.caption = QStringLiteral("仕入推移表");
    s.frame.keys = {QStringLiteral("仕入推移表（仕入先別）"), QStringLiteral("仕入推移表（材料別）")};
    s.frame.partyLabel = QStringLiteral("仕入先");
    s.frame.allPartiesCaption = QStringLiteral("全仕入先");
    s.frame.secondLabel = QStringLiteral("集計項目");
    s.frame.secondItems = {QStringLiteral("金額"), QStringLiteral("数量")};
    s.frame.refuseEmptyPrint = false;
    s.keyTitles = {QStringLiteral("仕入先"), QStringLiteral("材料名")};
    s.reportNames = {QStringLiteral("普通紙Ａ４（仕入推移表[仕入先別]）"), QStringLiteral("普通紙Ａ４（仕入推移表[材料別]）")};
    s.headings = {QStringLiteral("仕入先別仕入推移表"), QStringLiteral("材料別仕入推移表")};
    s.printTitles = {QStringLiteral("仕入先名"), QStringLiteral("材 料 名")};
    s.nameColor = QColor(221, 255, 221);
    // Pads page numbers to two places instead of the default three, at a position of its own.
    s.pageFormat = QStringLiteral("Page:%2d/%2d");
    s.pageAt = {2490, 104};
    return s;
}

} // namespace

TfmSalesSuii::TfmSalesSuii(Services &services, Db &db, QWidget *parent) : TrendWindow(services, db, salesScreen(), parent)
{
}

TfmSiireSuii::TfmSiireSuii(Services &services, Db &db, QWidget *parent)
    : TrendWindow(services, db, purchaseScreen(), parent)
{
}
