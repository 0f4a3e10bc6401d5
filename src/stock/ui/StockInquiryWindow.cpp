/*
 * Shows stock on hand at a date, in/out totals for a period and the movements of one food, on
 * three tabs that share one pair of date boxes. Each tab keeps its own dates, status text and
 * count in m_tabs, and a tab change copies the dates into the boxes. The toolbar, the combo boxes,
 * the food search and ShowTab lead to RefreshView, which settles the period, queries the database
 * and fills the grid of the current tab. Printing reads the filled grids back, so a report holds
 * what the screen shows.
 */
#include "stock/ui/StockInquiryWindow.h"

#include "common/Conversions.h"
#include "common/EnvOption.h"
#include "common/IniFile.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/Periods.h"
#include "common/RunFlags.h"
#include "common/TextFormat.h"
#include "common/ui/WaitCursor.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "masters/CostPick.h"
#include "masters/ui/CostDlg.h"
#include "print/ListReport.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "stock/StockBook.h"
#include "stock/StockInquiryReports.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace StockInquiry;

namespace {

// Section of the settings that holds the price base chosen in ComboBox3; the constructor reads it
// and closeEvent writes it.
const QString StockData = QStringLiteral("StockData");
const QString Whole = QStringLiteral("Whole");
const QString NoItem = QStringLiteral("<指定なし>");
const QString NothingToPrint = QStringLiteral("印刷するデータはありません。");
const QString ChooseFood = QStringLiteral("材料名を選択して下さい。");
const QString QtyMask = QStringLiteral("#,##0.###");
constexpr int HelpContext = 146;

// Hidden columns of the two lists: the food's ID and code.
constexpr int IdCol = 8;
// Both column sets must keep at least ten columns with these two at 8 and 9, because
// ApplyCodeColumn rebuilds the visible code column from them without a query.
constexpr int FoodsNoCol = 9;

QString contentsText(const StockFood &food)
{
    return ContentsUnitsText(FloatToStrSafe(food.Number), food.Unit, food.SiireUnit);
}

// Adding 0.0 turns a negative zero into a plain zero, so a quantity that cancels out to -0.0 is
// not written with a minus sign. Other values are unchanged.
QString quantityText(double value)
{
    return FloatToStrSafe(value + 0.0);
}

StringGrid *listGrid(QWidget *parent, int rows = 2)
{
    auto *grid = new StringGrid(parent);
    grid->setReadOnly(true);
    grid->setRowSelect(true);
    grid->setRowNumbers(true);
    grid->setRowCount(rows);
    return grid;
}

// A one-line grid without a title row, set under a list. It has no scroll bars, so its columns
// match the list above only as long as LayoutGrids copies the widths.
StringGrid *totalsGrid(QWidget *parent)
{
    auto *grid = new StringGrid(parent);
    grid->setReadOnly(true);
    grid->setFixedRows(0);
    grid->setRowCount(1);
    grid->setFixedHeight(grid->defaultRowHeight() + 4);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return grid;
}

// Resizes the grid and blanks all data cells, so texts from an earlier, longer result can't
// remain. At least one data row is kept: with one title row, asking for 1 row still gives 2, and
// the blank row 1 is what ePrintExecute takes as "nothing to print".
void emptyRows(StringGrid &grid, int rows)
{
    grid.setRowCount(std::max(rows, grid.fixedRows() + 1));
    for (int r = grid.fixedRows(); r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.colCount(); ++c)
            grid.setCellText(r, c, QString());
}

} // namespace

TfmStock::TfmStock(Services &services, QWidget *parent) : TChildWindow(parent, &services), m_services(services)
{
    setObjectName(QStringLiteral("fmStock"));
    setWindowTitle(QStringLiteral("在庫管理"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *top = new QWidget(this);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(4, 2, 4, 2);
    topLayout->addWidget(new QLabel(QStringLiteral("表示期間"), top));
    StartDate = new DateBox(top);
    EndDate = new DateBox(top);
    for (QDateEdit *d : {StartDate, EndDate}) {
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        d->setCalendarPopup(true);
        // Runs for typed dates and for setDate calls alike; code that sets the boxes itself raises
        // m_switching first to keep storeDates out.
        connect(d, &QDateEdit::dateChanged, this, [this] { storeDates(); });
    }
    Tilde = new QLabel(QStringLiteral("～"), top);
    topLayout->addWidget(StartDate);
    topLayout->addWidget(Tilde);
    topLayout->addWidget(EndDate);
    auto *periodBar = new QToolBar(top);
    periodBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *group = new QActionGroup(this);
    // Makes a button that reloads the current tab with its tag as the period code. The checkable
    // ones join the exclusive group, so one preset at a time is marked; 更新 has code 0 and stays
    // outside the group.
    const auto periodAction = [&](const QString &caption, int tag, bool checkable) {
        auto *a = periodBar->addAction(caption);
        a->setData(tag);
        if (checkable) {
            a->setCheckable(true);
            group->addAction(a);
        }
        connect(a, &QAction::triggered, this, [this, tag] { RefreshView(tag); });
        return a;
    };
    eFrefresh = periodAction(QStringLiteral("更新"), 0, false);
    Action1 = periodAction(QStringLiteral("今月"), PresetThisMonth, true);
    Action2 = periodAction(QStringLiteral("先月"), PresetLastMonth, true);
    Action3 = periodAction(QStringLiteral("今年度"), PresetThisFiscalYear, true);
    topLayout->addWidget(periodBar);
    topLayout->addStretch(1);
    auto *mainBar = new QToolBar(top);
    mainBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    eOption = mainBar->addAction(QStringLiteral("オプション"));
    ePrint = mainBar->addAction(QStringLiteral("印刷"));
    eHelp = mainBar->addAction(QStringLiteral("ヘルプ"));
    eExit = mainBar->addAction(QStringLiteral("閉じる"));
    connect(eOption, &QAction::triggered, this, &TfmStock::eOptionExecute);
    connect(ePrint, &QAction::triggered, this, &TfmStock::ePrintExecute);
    connect(eHelp, &QAction::triggered, this, [this] {
        if (m_services.openHelp)
            m_services.openHelp(HelpContext);
    });
    connect(eExit, &QAction::triggered, this, &TfmStock::closeWindow);
    topLayout->addWidget(mainBar);

    PageControl1 = new QTabWidget(this);
    PageControl1->addTab(buildStockTab(), QStringLiteral("在庫一覧表"));
    PageControl1->addTab(buildInOutTab(), QStringLiteral("入出庫一覧表"));
    PageControl1->addTab(buildHistoryTab(), QStringLiteral("入出庫明細表"));
    // Connected after the three pages are in, since adding the first page already emits
    // currentChanged while the other pages are not yet built.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(top);
    layout->addWidget(PageControl1, 1);

    // Creation: the as-of date today, the periods this month; nothing is loaded yet.
    const QDate now = todayDate();
    // Fills the state of all three tabs before the boxes are set. On 15 May, tab 0 gets 15 May as
    // both start and end, and tabs 1 and 2 get 1 May to 31 May.
    const DateRange month = GetMonthBounds(now);
    m_tabs[0].start = m_tabs[0].end = now;
    m_tabs[1].start = m_tabs[2].start = month.from;
    m_tabs[1].end = m_tabs[2].end = month.to;
    m_switching = true;
    StartDate->setDate(now);
    EndDate->setDate(month.to);
    m_switching = false;
    Action1->setChecked(true);
    // The clamp keeps a stored index outside 0..1 from selecting nothing. Setting the index in
    // code does not emit activated, so no load starts here.
    ComboBox3->setCurrentIndex(std::clamp(m_services.settings.readInteger(StockData, QStringLiteral("CostPrice"), 0), 0, 1));
    // The case layout goes first: it replaces the columns of StockGrid1 and resets m_codeno, which
    // makes ApplyCodeColumn set up the code column again.
    ApplyCaseUnitLayout();
    ApplyCodeColumn();
    FillFoods();

    // The report callbacks are tied to this window and draw from its grids. Without a print dialog
    // showReport stays unset, and ePrintExecute then ends without printing.
    if (m_services.printDlg) {
        ReportRegistry &reports = m_services.printDlg->Reports();
        reports.attach(this, QStringLiteral("TfmStock"), QStringLiteral("PrintStockList"),
                       [this](const ReportJob &job) { return PrintStockList(job.canvas, job.settings); });
        reports.attach(this, QStringLiteral("TfmStock"), QStringLiteral("PrintInOutList"),
                       [this](const ReportJob &job) { return PrintInOutList(job.canvas, job.settings); });
        reports.attach(this, QStringLiteral("TfmStock"), QStringLiteral("PrintInOutDetail"),
                       [this](const ReportJob &job) { return PrintInOutDetail(job.canvas, job.settings); });
        showReport = [this](const QString &name) { m_services.printDlg->ShowReports({name}, 0); };
    }
    resize(1000, 640);
}

TfmStock::~TfmStock() = default;

QWidget *TfmStock::buildStockTab()
{
    auto *page = new QWidget(this);
    auto *bar = new QHBoxLayout;
    ComboBox1 = new QComboBox(page);
    ComboBox1->addItems(GroupingNames());
    ComboBox2 = new QComboBox(page);
    ComboBox2->addItem(NoItem);
    ComboBox2->setEnabled(false);
    ComboBox2->setMaxVisibleItems(30);
    ComboBox2->setMinimumWidth(180);
    ComboBox3 = new QComboBox(page);
    ComboBox3->addItems(StockPriceBaseNames());
    bar->addWidget(ComboBox1);
    bar->addWidget(ComboBox2);
    bar->addSpacing(16);
    bar->addWidget(new QLabel(QStringLiteral("評価単価"), page));
    bar->addWidget(ComboBox3);
    bar->addStretch(1);
    // A new grouping just refills ComboBox2; the list is loaded when an item is picked there or on
    // 更新.
    connect(ComboBox1, &QComboBox::activated, this, &TfmStock::ComboBox1Select);
    connect(ComboBox2, &QComboBox::activated, this, [this] { RefreshView(0); });
    connect(ComboBox3, &QComboBox::activated, this, [this] { RefreshView(0); });

    StockGrid1 = listGrid(page);
    StrGridEx1 = totalsGrid(page);
    // In the case layout one title "在庫数" stands over whole units and loose units: the grid's own
    // title span (ApplyCaseUnitLayout), drawn like every other title.
    StockGrid1->setDrawCellHandler([this](QPainter &painter, const QRect &rect, int row, int col, bool) {
        // Row 0 is left out so that a title is never taken for a subtotal. The handler returns
        // true just for the cell it has painted itself, with the text at the right edge instead of
        // the left where names stand.
        if (row > 0 && col == 2 && StockGrid1->cellText(row, col) == QStringLiteral("小計")) {
            painter.fillRect(rect, StockGrid1->palette().base());
            painter.drawText(rect.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("小計"));
            return true;
        }
        return false;
    });
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(bar);
    layout->addWidget(StockGrid1, 1);
    layout->addWidget(StrGridEx1);
    return page;
}

QWidget *TfmStock::buildInOutTab()
{
    auto *page = new QWidget(this);
    auto *bar = new QHBoxLayout;
    ComboBox4 = new QComboBox(page);
    ComboBox4->addItems(GroupingNames());
    ComboBox5 = new QComboBox(page);
    ComboBox5->addItem(NoItem);
    ComboBox5->setEnabled(false);
    ComboBox5->setMaxVisibleItems(30);
    ComboBox5->setMinimumWidth(180);
    bar->addWidget(ComboBox4);
    bar->addWidget(ComboBox5);
    bar->addStretch(1);
    connect(ComboBox4, &QComboBox::activated, this, &TfmStock::ComboBox4Select);
    connect(ComboBox5, &QComboBox::activated, this, [this] { RefreshView(0); });

    StockGrid2 = listGrid(page);
    // Column 0 carries the row numbers and the last two are the hidden ID and code columns, at
    // IdCol and FoodsNoCol. BuildInOutSummary writes its rows in this same order.
    StockGrid2->setColumns({GridColumn(QString(), 30), GridColumn(QStringLiteral("材料ID"), 100).right(),
                            GridColumn(QStringLiteral("材料名"), 200), GridColumn(QStringLiteral("内容量"), 100),
                            GridColumn(QStringLiteral("繰越"), 90).right().masked(QtyMask),
                            GridColumn(QStringLiteral("入庫"), 90).right().masked(QtyMask),
                            GridColumn(QStringLiteral("出庫"), 90).right().masked(QtyMask),
                            GridColumn(QStringLiteral("在庫"), 90).right().masked(QtyMask), GridColumn().hidden(),
                            GridColumn().hidden()});
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(bar);
    layout->addWidget(StockGrid2, 1);
    return page;
}

QWidget *TfmStock::buildHistoryTab()
{
    auto *page = new QWidget(this);
    auto *bar = new QHBoxLayout;
    auto *search = new QToolButton(page);
    eSearch = new QAction(QStringLiteral("検索"), this);
    search->setDefaultAction(eSearch);
    connect(eSearch, &QAction::triggered, this, &TfmStock::eSearchExecute);
    DBComb_Foods = new QComboBox(page);
    DBComb_Foods->setMaxVisibleItems(30);
    DBComb_Foods->setMinimumWidth(260);
    connect(DBComb_Foods, &QComboBox::activated, this, [this] { RefreshView(0); });
    bar->addWidget(search);
    bar->addWidget(new QLabel(QStringLiteral(" 材料名"), page));
    bar->addWidget(DBComb_Foods);
    bar->addStretch(1);

    StockGrid3 = listGrid(page, 3);
    StockGrid3->setColumns({GridColumn(QString(), 0).hidden(), GridColumn(QStringLiteral("入出庫日"), 90),
                            GridColumn(QStringLiteral("伝票"), 50).centred(), GridColumn(QStringLiteral("伝票番号"), 90).right(),
                            GridColumn(QStringLiteral("入出庫先"), 200),
                            GridColumn(QStringLiteral("入庫数"), 100).right().masked(QtyMask),
                            GridColumn(QStringLiteral("出庫数"), 100).right().masked(QtyMask),
                            GridColumn(QStringLiteral("在庫数"), 100).right().masked(QtyMask)});
    StockGrid3->setRowNumbers(false);
    StrGridEx2 = totalsGrid(page);
    // Mirrors the columns of StockGrid3 one for one, so that the sums in 5 to 7 stand under the
    // quantities and the caption in 4 under the counterpart.
    StrGridEx2->setColumns({GridColumn(QString(), 0).hidden(), GridColumn(QString(), 90), GridColumn(QString(), 50),
                            GridColumn(QString(), 90), GridColumn(QString(), 200).right(),
                            GridColumn(QString(), 100).right().masked(QtyMask),
                            GridColumn(QString(), 100).right().masked(QtyMask),
                            GridColumn(QString(), 100).right().masked(QtyMask)});
    StrGridEx2->setCellText(0, 4, QStringLiteral("合計"));
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(bar);
    layout->addWidget(StockGrid3, 1);
    layout->addWidget(StrGridEx2);
    return page;
}

// Reloads the food list and puts the earlier choice back by its ID, as its position may have
// moved. If that food is gone, findData gives -1 and nothing is selected; BuildHistory then falls
// back to the first entry.
void TfmStock::FillFoods()
{
    const QVariant chosen = DBComb_Foods->currentData();
    DBComb_Foods->clear();
    Db *db = m_services.dm.db();
    if (!db)
        return;
    try {
        DbQuery q(*db, QStringLiteral("SELECT ID, FoodsName FROM FoodsPri ORDER BY ID"));
        q.exec();
        while (q.next())
            DBComb_Foods->addItem(q.text(1), q.integer(0));
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    DBComb_Foods->setCurrentIndex(chosen.isValid() ? DBComb_Foods->findData(chosen) : -1);
}

// Entry 0 is the "no item" line and has no key, which groupKey relies on. After a database error
// the list keeps what was added up to then, and entry 0 is selected in either case.
void TfmStock::FillGroupItems(QComboBox *items, int grouping)
{
    items->clear();
    items->addItem(NoItem);
    if (Db *db = m_services.dm.db()) {
        try {
            for (const GroupItem &item : GroupItems(*db, grouping))
                items->addItem(item.name, item.key);
        } catch (const std::exception &e) {
            ReportDbError(e);
        }
    }
    items->setCurrentIndex(0);
}

// Grouping index 0 means no grouping: the item list shrinks to its "no item" line and is disabled,
// so groupKey gives no filter.
void TfmStock::ComboBox1Select()
{
    const int grouping = ComboBox1->currentIndex();
    if (grouping <= 0) {
        ComboBox2->clear();
        ComboBox2->addItem(NoItem);
        ComboBox2->setEnabled(false);
        return;
    }
    FillGroupItems(ComboBox2, grouping);
    ComboBox2->setEnabled(true);
}

void TfmStock::ComboBox4Select()
{
    const int grouping = ComboBox4->currentIndex();
    if (grouping <= 0) {
        ComboBox5->clear();
        ComboBox5->addItem(NoItem);
        ComboBox5->setEnabled(false);
        return;
    }
    FillGroupItems(ComboBox5, grouping);
    ComboBox5->setEnabled(true);
}

// Gives nullopt for entry 0 and for no selection (-1), so the queries can tell "no filter" from a
// chosen key.
std::optional<QString> TfmStock::groupKey(const QComboBox *items) const
{
    if (items->currentIndex() <= 0)
        return std::nullopt;
    return items->currentData().toString();
}

// Copies the date boxes into the state of the current tab. Tab 0 has a single as-of date, so its
// end follows its start and the hidden end box is ignored.
void TfmStock::storeDates()
{
    if (m_switching)
        return;
    TabState &tab = m_tabs[PageControl1->currentIndex()];
    tab.start = StartDate->date();
    tab.end = PageControl1->currentIndex() == 0 ? tab.start : EndDate->date();
}

void TfmStock::showTabStatus()
{
    const TabState &tab = m_tabs[PageControl1->currentIndex()];
    setStatusText(tab.status);
    SetStatusPanelText(1, QString::number(tab.count));
}

// Moves the stored dates, status and count of the new tab into the shared controls. It loads
// nothing; the grid keeps its last result until RefreshView runs.
void TfmStock::PageControl1Change()
{
    const int index = PageControl1->currentIndex();
    const bool period = index != 0;
    // The tab index has already changed here. Without the flag, setting StartDate would make
    // storeDates write the previous tab's end date into the new tab: with 1 to 31 May stored and
    // 30 June still in the end box, the stored end would become 30 June before it was read.
    m_switching = true;
    EndDate->setVisible(period);
    Tilde->setVisible(period);
    for (QAction *a : {Action1, Action2, Action3})
        a->setEnabled(period);
    StartDate->setDate(m_tabs[index].start);
    if (period)
        EndDate->setDate(m_tabs[index].end);
    m_switching = false;
    showTabStatus();
    LayoutGrids();
}

// Opens a tab from outside and loads it. Tabs 1 and 2 start on the current month whatever was
// shown before, while tab 0 keeps its as-of date.
void TfmStock::ShowTab(int tab)
{
    tab = std::clamp(tab, 0, 2);
    if (tab == 1) {
        const DateRange month = GetMonthBounds(todayDate());
        m_tabs[1].start = month.from;
        m_tabs[1].end = month.to;
    }
    // setCurrentIndex emits currentChanged only for a real change, so the handler is called
    // directly when the tab is already in front.
    if (PageControl1->currentIndex() != tab)
        PageControl1->setCurrentIndex(tab);
    else
        PageControl1Change();
    if (tab != 0)
        Action1->setChecked(true);
    RefreshView(tab == 0 ? 0 : PresetThisMonth);
}

// Reloads the current tab. If other work holds the busy flag or no database is open, it returns
// without touching dates or grids. periodCode counts for tabs 1 and 2 alone.
void TfmStock::RefreshView(int periodCode)
{
    BusyGuard busy(m_services.flags);
    if (!busy.acquired())
        return;
    Db *db = m_services.dm.db();
    if (!db)
        return;
    QElapsedTimer elapsed;
    elapsed.start();
    const int tab = PageControl1->currentIndex();
    setEnabled(false);
    WaitCursor wait;
    ShowMainGauge(100);
    // Takes the gauge down and enables the window on all ways out, including the early return
    // below. Being declared last it is destroyed first, so the window is usable again before the
    // cursor and the busy flag are released.
    struct Restore {
        TfmStock *self;
        ~Restore()
        {
            HideMainGauge();
            self->setEnabled(true);
        }
    } restore{this};

    if (tab != 0) {
        // The dates in the boxes go in with the code because code 0 brings no preset of its own.
        // The resulting range is written back to the boxes, and storeDates then saves both ends in
        // one go.
        const DateRange range = GetPresetPeriod(periodCode, m_services.dm.foundInfo().StartMonth,
                                                {StartDate->date(), EndDate->date()}, todayDate());
        m_switching = true;
        StartDate->setDate(range.from);
        EndDate->setDate(range.to);
        m_switching = false;
    }
    storeDates();
    TabState &state = m_tabs[tab];
    const QString start = state.start.toString(QStringLiteral("yyyy/MM/dd"));
    const QString end = state.end.toString(QStringLiteral("yyyy/MM/dd"));
    try {
        if (tab == 0) {
            LoadStockList();
            // These two must run before FillStockGrid, which takes its column positions from
            // m_caseUnit and its code text from m_codeno. The options are read afresh, so a change
            // made in another window takes effect on the next reload.
            ApplyCaseUnitLayout();
            ApplyCodeColumn();
            FillStockGrid();
            state.status = start + QStringLiteral(" 現在の在庫数を表示しています。");
        } else if (tab == 1) {
            ApplyCodeColumn();
            BuildInOutSummary();
            state.status = start + QStringLiteral("～") + end + QStringLiteral(" の入出庫数を表示しています。");
        } else {
            // False means there is no food to show; the tab then keeps its earlier rows and
            // status.
            if (!BuildHistory())
                return;
            state.status = start + QStringLiteral("～") + end + QStringLiteral(" の入出庫履歴を表示しています。");
        }
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    SetMainGaugeProgress(100);
    LayoutGrids();
    // Replaces the normal status by the time taken: 1234 ms shows as "1.23 秒".
    if (m_services.flags.ShowElapsedTime)
        state.status = QStringLiteral("%1 秒").arg(double(elapsed.elapsed()) / 1000.0, 0, 'f', 2);
    showTabStatus();
}

void TfmStock::LoadStockList()
{
    ePrint->setEnabled(false);
    // Enables printing again when the scope ends, also when the query throws.
    struct Enable {
        QAction *a;
        ~Enable() { a->setEnabled(true); }
    } enable{ePrint};
    // Dropped before the query, so after a failed load m_stockList is empty and ePrintExecute
    // warns instead of printing an outdated list.
    m_stockList.reset();
    m_stockList = stockList(*m_services.dm.db(), m_tabs[0].start, ComboBox1->currentIndex(), groupKey(ComboBox2),
                            ComboBox3->currentIndex());
    m_tabs[0].count = m_stockList->foods;
}

QString TfmStock::codeText(const StockFood &food) const
{
    return m_codeno == 0 ? QString::number(food.ID) : food.FoodsNo;
}

// Writes the loaded list into the grid without a query, so eOptionExecute can use it to redraw
// after a layout change. Does nothing until a list has been loaded.
void TfmStock::FillStockGrid()
{
    if (!m_stockList)
        return;
    const bool cases = m_caseUnit == 1;
    // The case layout splits the stock into columns 4 and 5, which moves price and amount from 5
    // and 6 to 6 and 7. These numbers must agree with ApplyCaseUnitLayout and with the total cell
    // read in PrintStockList.
    const int priceCol = cases ? 6 : 5;
    const int amountCol = priceCol + 1;
    emptyRows(*StockGrid1, int(m_stockList->rows.size()) + 1);
    int r = 1;
    for (const StockListRow &row : m_stockList->rows) {
        switch (row.kind) {
        case RowKind::Heading:
            StockGrid1->setCellText(r, 2, row.heading);
            break;
        case RowKind::Subtotal:
            // The paint handler of StockGrid1 recognises subtotal rows by this exact text in
            // column 2.
            StockGrid1->setCellText(r, 2, QStringLiteral("小計"));
            StockGrid1->setCellText(r, amountCol, row.subtotal.toString());
            break;
        case RowKind::Food: {
            const StockListLine &l = row.line;
            StockGrid1->setCellText(r, 1, codeText(l.food));
            StockGrid1->setCellText(r, 2, l.food.FoodsName);
            StockGrid1->setCellText(r, 3, contentsText(l.food));
            if (cases) {
                StockGrid1->setCellText(r, 4, quantityText(l.split.cases));
                StockGrid1->setCellText(r, 5, quantityText(l.split.loose));
            } else {
                StockGrid1->setCellText(r, 4, quantityText(l.split.inCases));
            }
            StockGrid1->setCellText(r, priceCol, l.unitPrice.toString());
            StockGrid1->setCellText(r, amountCol, l.amount.toString());
            StockGrid1->setCellText(r, IdCol, QString::number(l.food.ID));
            StockGrid1->setCellText(r, FoodsNoCol, l.food.FoodsNo);
            break;
        }
        }
        ++r;
    }
    emptyRows(*StrGridEx1, 1);
    StrGridEx1->setCellText(0, 2, QStringLiteral("合計"));
    StrGridEx1->setCellText(0, amountCol, m_stockList->total.toString());
    SetStatusPanelText(1, QString::number(m_stockList->foods));
}

// Queries and fills the in/out list. Headings have text in column 2 alone; their hidden columns
// stay blank, so ApplyCodeColumn leaves their code cell blank too. The count is the number of
// foods, not of rows.
void TfmStock::BuildInOutSummary()
{
    ePrint->setEnabled(false);
    struct Enable {
        QAction *a;
        ~Enable() { a->setEnabled(true); }
    } enable{ePrint};
    const InOutResult result = inOutSummary(*m_services.dm.db(), m_tabs[1].start, m_tabs[1].end,
                                            ComboBox4->currentIndex(), groupKey(ComboBox5));
    m_tabs[1].count = result.foods;
    emptyRows(*StockGrid2, int(result.rows.size()) + 1);
    int r = 1;
    for (const InOutRow &row : result.rows) {
        if (row.kind == RowKind::Heading) {
            StockGrid2->setCellText(r++, 2, row.heading);
            continue;
        }
        StockGrid2->setRowTexts(r++, {QString(), codeText(row.food), row.food.FoodsName, contentsText(row.food),
                                      quantityText(row.carryOver), quantityText(row.in), quantityText(row.out),
                                      quantityText(row.stock), QString::number(row.food.ID), row.food.FoodsNo});
    }
}

bool TfmStock::BuildHistory()
{
    // With nothing chosen the first food is taken; the warning appears just when the list itself
    // is empty.
    if (DBComb_Foods->currentIndex() < 0 && DBComb_Foods->count() > 0)
        DBComb_Foods->setCurrentIndex(0);
    if (DBComb_Foods->currentIndex() < 0) {
        ShowWarning(ChooseFood);
        return false;
    }
    ePrint->setEnabled(false);
    struct Enable {
        QAction *a;
        ~Enable() { a->setEnabled(true); }
    } enable{ePrint};
    const StockHistory h = history(*m_services.dm.db(), DBComb_Foods->currentData().toInt(), m_tabs[2].start, m_tabs[2].end);
    m_tabs[2].count = int(h.lines.size());
    // One title row, one carry-over row, the lines, and one more row if the history was cut. Five
    // lines with a cut give 5 + 2 + 1 = 8 rows: carry-over in row 1, lines in 2 to 6, the marker
    // in 7.
    emptyRows(*StockGrid3, int(h.lines.size()) + 2 + (h.cut ? 1 : 0));
    StockGrid3->setCellText(1, 4, QStringLiteral("繰越"));
    StockGrid3->setCellText(1, 7, quantityText(h.carryOver));
    int r = 2;
    for (const HistoryLine &l : h.lines) {
        StockGrid3->setRowTexts(r++, {QString(), l.date.toString(QStringLiteral("yyyy/MM/dd")), KindLabel(l.card),
                                      QString::number(l.cardNo), l.counterpart, quantityText(l.in), quantityText(l.out),
                                      quantityText(l.stock)});
    }
    if (h.cut)
        StockGrid3->setCellText(r, 4, QString::fromUtf16(HistoryCutMarker));
    StrGridEx2->setCellText(0, 5, quantityText(h.totalIn));
    StrGridEx2->setCellText(0, 6, quantityText(h.totalOut));
    StrGridEx2->setCellText(0, 7, quantityText(h.finalStock));
    return true;
}

// Rebuilds the columns of StockGrid1 and its totals line when the case option has changed;
// otherwise it returns at once. Callers follow it with ApplyCodeColumn, and refill the grid if a
// list is loaded, because the cells of the old layout no longer fit the columns.
void TfmStock::ApplyCaseUnitLayout()
{
    const int caseUnit = ReadEnvOptions(m_services.settings).CaseUnit;
    if (caseUnit == m_caseUnit)
        return;
    m_caseUnit = caseUnit;
    const QString amountMask = QStringLiteral("#,##0");
    std::vector<GridColumn> columns{GridColumn(QString(), 30), GridColumn(QStringLiteral("材料ID"), 100).right(),
                                    GridColumn(QStringLiteral("材料名"), 200), GridColumn(QStringLiteral("内容量"), 100)};
    if (caseUnit == 1) {
        columns.push_back(GridColumn(QStringLiteral("在庫数"), 49).right().masked(QtyMask));
        columns.push_back(GridColumn(QString(), 50).right().masked(QtyMask));
    } else {
        columns.push_back(GridColumn(QStringLiteral("在庫数"), 100).right().masked(QtyMask));
    }
    columns.push_back(GridColumn(QStringLiteral("単価"), 100).right().masked(QStringLiteral("#,###")));
    columns.push_back(GridColumn(QStringLiteral("金額"), 100).right().masked(amountMask));
    // Pads with hidden columns up to ten. The plain layout has 7 visible columns and gets 3, the
    // case layout has 8 and gets 2, so the ID and code stay at 8 and 9 in both.
    while (columns.size() < 10)
        columns.push_back(GridColumn().hidden());
    StockGrid1->clearHeaderSpans();
    StockGrid1->setColumns(columns);
    // Joins the title cells of columns 4 and 5, so one title covers whole and loose units.
    if (caseUnit == 1)
        StockGrid1->setHeaderSpan(0, 4, 1, 2);
    std::vector<GridColumn> totals = columns;
    for (GridColumn &c : totals)
        c.title.clear();
    StrGridEx1->setColumns(totals);
    m_codeno = -1; // the code column was rebuilt
}

// Switches column 1 of both lists between the food's ID, right-aligned, and its code,
// left-aligned. It works on the rows already shown, so the in/out list need not be queried again.
void TfmStock::ApplyCodeColumn()
{
    const int codeno = ReadEnvOptions(m_services.settings).codeno;
    if (codeno == m_codeno)
        return;
    m_codeno = codeno;
    for (StringGrid *grid : {StockGrid1, StockGrid2}) {
        GridColumn c = grid->columnSpec(1);
        c.title = codeno == 0 ? QStringLiteral("材料ID") : QStringLiteral("材料コード");
        c.align = (codeno == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        grid->setColumn(1, c);
        for (int r = 1; r < grid->rowCount(); ++r)
            grid->setCellText(r, 1, grid->cellText(r, codeno == 0 ? IdCol : FoodsNoCol));
    }
}

void TfmStock::LayoutGrids()
{
    // Gives the stretch column the width the other visible columns leave, less 8 pixels, but at
    // least 120. With 530 pixels used in a 980 pixel viewport it gets 980 - 530 - 8 = 442. The
    // widths are then copied to the totals line to keep both aligned.
    const auto fit = [](StringGrid *grid, int stretch, StringGrid *totals) {
        int used = 0;
        for (int c = 0; c < grid->colCount(); ++c)
            if (c != stretch && !grid->isColumnHidden(c))
                used += grid->colWidth(c);
        grid->setColWidth(stretch, std::max(120, grid->viewport()->width() - used - 8));
        if (totals)
            for (int c = 0; c < grid->colCount() && c < totals->colCount(); ++c)
                totals->setColWidth(c, grid->colWidth(c));
    };
    switch (PageControl1->currentIndex()) {
    case 0:
        fit(StockGrid1, 2, StrGridEx1);
        break;
    case 1:
        fit(StockGrid2, 2, nullptr);
        break;
    default:
        fit(StockGrid3, 4, StrGridEx2);
        break;
    }
}

void TfmStock::eSearchExecute()
{
    m_services.dm.checkSessionAlive();
    TfmCostDlg &dialog = SharedCostDlg(m_services);
    dialog.setMode(TCostDlgMode::StockInquiry);
    if (runDialog(dialog) == QDialog::Accepted && dialog.picked() == TfmCostDlg::Picked::Food) {
        int index = DBComb_Foods->findData(int(dialog.pickedFood().ID));
        if (index < 0) {
            // The picked food is not in the list, which may be older than the food master, so the
            // list is read again before the second search.
            FillFoods();
            index = DBComb_Foods->findData(int(dialog.pickedFood().ID));
        }
        if (index >= 0)
            DBComb_Foods->setCurrentIndex(index);
    }
    // Selecting an index in code does not emit activated, so the reload is called here. It also
    // runs when the dialog was cancelled.
    RefreshView(0);
}

void TfmStock::eOptionExecute()
{
    m_services.dm.checkSessionAlive();
    WindowRegistry *registry = m_services.registry;
    if (!registry)
        return;
    std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmEnvOption"), m_services, this);
    if (!dialog)
        return;
    registry->applyPreset(QStringLiteral("TfmEnvOption"), dialog.get(), 3);
    if (runDialog(*dialog) != QDialog::Accepted)
        return;
    // Applies changed options to what is already loaded. Both layout calls return early if their
    // option is the same, and the stock list is redrawn from m_stockList.
    ApplyCaseUnitLayout();
    ApplyCodeColumn();
    FillStockGrid();
    LayoutGrids();
}

void TfmStock::ePrintExecute()
{
    m_services.dm.checkSessionAlive();
    QString name;
    switch (PageControl1->currentIndex()) {
    case 0:
        if (m_stockList && !m_stockList->rows.isEmpty())
            name = QStringLiteral("普通紙Ａ４（在庫一覧表）");
        break;
    case 1:
        // Row 1 holds a heading or a food name in column 2 as soon as there is a result, so a
        // blank cell means an empty list.
        if (!StockGrid2->cellText(1, 2).isEmpty())
            name = QStringLiteral("普通紙Ａ４（入出庫一覧表）");
        break;
    default:
        // BuildHistory puts the carry-over caption here, so a period without movements can still
        // be printed.
        if (!StockGrid3->cellText(1, 4).isEmpty())
            name = QStringLiteral("普通紙Ａ４（入出庫明細表）");
        break;
    }
    if (name.isEmpty()) {
        ShowWarning(NothingToPrint);
        return;
    }
    if (showReport)
        showReport(name);
}

// Texts of the data rows, title row left out. Hidden columns are not filtered here.
QList<QStringList> TfmStock::GridRows(const StringGrid &grid)
{
    QList<QStringList> rows;
    for (int r = grid.fixedRows(); r < grid.rowCount(); ++r)
        rows << grid.rowTexts(r);
    return rows;
}

namespace {

StockReportHead reportHead(const Tdm &dm, const QDate &today)
{
    return {StoreLine(dm.foundInfo().StoreNo, dm.foundInfo().StoreName), today};
}

} // namespace

bool TfmStock::PrintStockList(TPrevX &canvas, const PrintSettings &settings)
{
    StockListSheet sheet;
    sheet.head = reportHead(m_services.dm, todayDate());
    sheet.asOf = m_tabs[0].start;
    // The item name is printed only when a grouping and one of its items are both chosen; entry 0
    // stands for no restriction.
    if (ComboBox1->currentIndex() > 0 && ComboBox2->currentIndex() > 0)
        sheet.groupItem = ComboBox2->currentText();
    sheet.priceBase = ComboBox3->currentText();
    sheet.cases = m_caseUnit == 1;
    sheet.rows = GridRows(*StockGrid1);
    sheet.total = StrGridEx1->cellText(0, sheet.cases ? 7 : 6);
    return StockListReport(sheet).Draw(canvas, settings);
}

bool TfmStock::PrintInOutList(TPrevX &canvas, const PrintSettings &settings)
{
    InOutListSheet sheet{reportHead(m_services.dm, todayDate()), m_tabs[1].start, m_tabs[1].end, GridRows(*StockGrid2)};
    return InOutListReport(sheet).Draw(canvas, settings);
}

bool TfmStock::PrintInOutDetail(TPrevX &canvas, const PrintSettings &settings)
{
    InOutDetailSheet sheet{reportHead(m_services.dm, todayDate()), m_tabs[2].start, m_tabs[2].end, GridRows(*StockGrid3),
                           StrGridEx2->cellText(0, 5), StrGridEx2->cellText(0, 6), StrGridEx2->cellText(0, 7)};
    return InOutDetailReport(sheet).Draw(canvas, settings);
}

// The viewport gets its real width when the window is laid out for showing, so the stretch columns
// are fitted again here.
void TfmStock::showEvent(QShowEvent *event)
{
    TChildWindow::showEvent(event);
    LayoutGrids();
}

void TfmStock::windowActivated()
{
    showTabStatus();
}

void TfmStock::resizeEvent(QResizeEvent *event)
{
    TChildWindow::resizeEvent(event);
    LayoutGrids();
}

// Saves the price base on a normal close. While DatabaseOpening is set, the close is accepted at
// once, without writing the setting or running the base class handler.
void TfmStock::closeEvent(QCloseEvent *event)
{
    if (!m_services.flags.DatabaseOpening) {
        m_services.settings.writeInteger(StockData, QStringLiteral("CostPrice"), ComboBox3->currentIndex());
        TChildWindow::closeEvent(event);
        return;
    }
    event->accept();
}
