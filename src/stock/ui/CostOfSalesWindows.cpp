/*
 * Shows the cost of sales by month in two windows, one by profit rate and one by cost rate, on a
 * shared frame of toolbar, month grid and printing. A refresh goes through refreshFrame, which
 * guards and times the work; the work reads rows into member lists and fills the grids from them.
 * In the cost rate window the selection leads on: the chosen month decides the loss ranking, and
 * the chosen food decides the list of goods that use it. The reports print the member lists, not
 * the grid cells. Each derived constructor builds its widgets first and then calls RefreshView.
 */
#include "stock/ui/CostOfSalesWindows.h"

#include "common/Conversions.h"
#include "common/EnvOption.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/RunFlags.h"
#include "common/TextFormat.h"
#include "common/ui/WaitCursor.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "print/ListReport.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "stock/CostOfSalesReports.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString NothingToPrint = QStringLiteral("印刷するデータはありません。");
constexpr int HelpContext = 154;
constexpr int OptionsPage = 4; // "資料・分析"
// Hidden columns of the month grid: the month of the row.
constexpr int YearCol = 12;
// The number and the month text take columns 0 and 1 and the ten titles take 2 to 11, so the
// hidden pair lands on 12 and 13. Both windows must keep ten titles for this to hold.
constexpr int MonthCol = 13;
// Hidden column of the loss grid: the food.
constexpr int FoodCol = 8;
const QColor HeaderBorder(0x01, 0x53, 0x56); // 5657601 as a colour value with red in the low byte

QString moneyText(Currency value)
{
    return value.format(0, true);
}

StringGrid *resultGrid(QWidget *parent)
{
    auto *grid = new StringGrid(parent);
    grid->setReadOnly(true);
    grid->setRowSelect(true);
    grid->setRowCount(2);
    return grid;
}

// Leaves at least one blank row under the titles: with one title row, 0 or 1 data rows give 2 rows
// and 5 give 6. Hidden columns are blanked too, so that no earlier month or food can be read back
// from a row without data.
void emptyGrid(StringGrid &grid, int rows)
{
    grid.setRowCount(std::max(rows, grid.fixedRows()) + 1);
    for (int r = grid.fixedRows(); r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.colCount(); ++c)
            grid.setCellText(r, c, QString());
}

StockReportHead reportHead(const Tdm &dm, const QDate &today)
{
    return {StoreLine(dm.foundInfo().StoreNo, dm.foundInfo().StoreName), today};
}

} // namespace

// ---- the shared frame ---------------------------------------------------------------------------

CostOfSalesWindow::CostOfSalesWindow(Services &services, const QString &objectName, const QString &caption, bool profit,
                                     QWidget *parent)
    : TChildWindow(parent, &services), m_services(services), m_profit(profit)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    // The window deletes itself when closed, so nobody may keep using a pointer to it afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    ToolBar = new QToolBar(this);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    eRefresh = ToolBar->addAction(QStringLiteral("更新"));
    eOption = ToolBar->addAction(QStringLiteral("オプション"));
    ePrint = ToolBar->addAction(QStringLiteral("印刷"));
    eHelp = ToolBar->addAction(QStringLiteral("ヘルプ"));
    eExit = ToolBar->addAction(QStringLiteral("閉じる"));
    eRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    ePrint->setShortcut(QKeySequence::Print);
    connect(eRefresh, &QAction::triggered, this, &CostOfSalesWindow::eRefreshExecute);
    connect(eOption, &QAction::triggered, this, &CostOfSalesWindow::eOptionExecute);
    connect(ePrint, &QAction::triggered, this, [this] { ePrintExecute(); });
    connect(eHelp, &QAction::triggered, this, [this] {
        if (m_services.openHelp)
            m_services.openHelp(HelpContext);
    });
    connect(eExit, &QAction::triggered, this, &CostOfSalesWindow::closeWindow);
    Label1 = new QLabel(this);
    QFont big = Label1->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    Label1->setFont(big);

    MonthGrid = resultGrid(this);
    MonthGrid->setObjectName(profit ? QStringLiteral("TanaRiekiGrid") : QStringLiteral("TanaRateGrid"));
    MonthGrid->setStriped(true);
    MonthGrid->setStripeColor(profit ? QColor(0xF9, 0xDA, 0xB7) : QColor(0xD3, 0xEC, 0xE7));
    const QString last = profit ? QStringLiteral("実際利益") : QStringLiteral("ロス額");
    std::vector<GridColumn> columns{GridColumn(QStringLiteral("#"), 30).centred(), GridColumn(QStringLiteral("年月"), 70).centred()};
    QStringList titles{QStringLiteral("売上高"),     QStringLiteral("前月棚卸高"), QStringLiteral("当月仕入高"),
                       QStringLiteral("当月棚卸高"), QStringLiteral("当月使用高"), QStringLiteral("売上原価")};
    // The last four columns differ between the windows. FillMonthGrid writes its cells in this
    // same order, so a change here needs the matching change there.
    if (profit)
        titles << QStringLiteral("実際利益") << QStringLiteral("理論利益") << QStringLiteral("実際利益率")
               << QStringLiteral("理論利益率");
    else
        titles << last << QStringLiteral("実際原価率") << QStringLiteral("理論原価率") << QStringLiteral("ロス率");
    for (const QString &t : titles)
        columns.push_back(GridColumn(t, 82).right());
    columns.push_back(GridColumn().hidden());
    columns.push_back(GridColumn().hidden());
    MonthGrid->setColumns(columns);
    connect(MonthGrid, &QTableWidget::cellClicked, this, [this] { MonthGridClick(); });
    // Moving by keyboard changes the current cell without a click, so both signals keep the month
    // label up to date.
    connect(MonthGrid, &QTableWidget::currentCellChanged, this, [this] { MonthGridClick(); });

    const DateRange w = CostOfSalesMonthWindow(ReadEnvOptions(m_services.settings).Between, todayDate());
    m_window = w;
    m_periodText = CostOfSalesPeriodText(w);
    setStatusText(m_periodText);
    resize(1000, 620);
}

// Runs one refresh with the toolbar locked and painting of the month grid held back. When the busy
// flag is already taken or no database is open it returns without calling work, and the lists and
// grids stay as they were.
void CostOfSalesWindow::refreshFrame(const std::function<void()> &work)
{
    BusyGuard busy(m_services.flags);
    if (!busy.acquired() || !m_services.dm.db())
        return;
    QElapsedTimer elapsed;
    elapsed.start();
    WaitCursor wait;
    ShowMainGauge(100);
    ToolBar->setEnabled(false);
    MonthGrid->setUpdatesEnabled(false);
    // The destructor undoes the locks on every way out, an exception included. As the last object
    // declared it goes first, so the toolbar is enabled again before the busy guard is released.
    struct Restore {
        CostOfSalesWindow *self;
        ~Restore()
        {
            self->MonthGrid->setUpdatesEnabled(true);
            self->ToolBar->setEnabled(true);
            HideMainGauge();
        }
    } restore{this};
    // A failure is reported here and goes no further. The loaders assign a list only once its
    // query has returned, so a failed query leaves the earlier rows in both list and grid.
    try {
        work();
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    // Milliseconds become seconds, 1234 showing as 1.234.
    if (m_services.flags.ShowElapsedTime)
        SetStatusPanelText(0, QString::number(elapsed.elapsed() / 1000.0));
}

// Must run inside refreshFrame, which has checked the database pointer used here. The period is
// worked out anew on each load, because the option or the day may have changed since the last one.
void CostOfSalesWindow::LoadMonths()
{
    m_window = CostOfSalesMonthWindow(ReadEnvOptions(m_services.settings).Between, todayDate());
    m_periodText = CostOfSalesPeriodText(m_window);
    setStatusText(m_periodText);
    m_months = CostOfSalesMonths(*m_services.dm.db(), m_window);
    FillMonthGrid();
}

void CostOfSalesWindow::FillMonthGrid()
{
    emptyGrid(*MonthGrid, int(m_months.size()));
    int r = 1;
    for (const CostOfSalesMonth &m : m_months) {
        // The month is padded to two digits, so March 2024 reads "2024 / 03".
        QStringList cells{QString::number(r), Fmt(u"%4d / %2.2d", m.YearNo, m.MonthNo), moneyText(m.Sale),
                          moneyText(m.ZenTana), moneyText(m.Sire), moneyText(m.Tana), moneyText(m.Siyou()),
                          moneyText(m.Genka)};
        if (m_profit)
            cells << moneyText(m.JituRieki()) << moneyText(m.TanaRieki()) << RateText(m.JituRate()) << RateText(m.TanaRate());
        else
            cells << moneyText(m.Lossgaku()) << RateText(m.CostRate()) << RateText(m.SaleRate()) << RateText(m.LossRate());
        // These fill the hidden columns from which chosenMonth takes the month, which spares it
        // parsing the displayed text.
        cells << QString::number(m.YearNo) << QString::number(m.MonthNo);
        MonthGrid->setRowTexts(r, cells);
        ++r;
    }
    MonthGrid->setCurrentCell(1, 1);
    // Called directly because selecting a cell that is already current sends no signal, and the
    // label would keep the month from before the refresh.
    MonthGridClick();
}

// Answers 0 and 0 when no data row is chosen; the blank row of an empty grid gives the same, since
// an empty text converts to 0.
std::pair<int, int> CostOfSalesWindow::chosenMonth() const
{
    const int row = MonthGrid->currentRow();
    if (row < 1)
        return {0, 0};
    return {MonthGrid->cellText(row, YearCol).toInt(), MonthGrid->cellText(row, MonthCol).toInt()};
}

void CostOfSalesWindow::MonthGridClick()
{
    const auto [year, month] = chosenMonth();
    Label1->setText(year > 0 ? Fmt(u"%4d年 %2d月", year, month) : QString());
}

void CostOfSalesWindow::FitMonthColumns()
{
    const int width = MonthGrid->viewport()->width();
    int used = 0;
    for (int c = 2; c <= 11; ++c) {
        // Never narrower than the column's title.
        const int title = MonthGrid->fontMetrics().horizontalAdvance(MonthGrid->columnSpec(c).title) + 8;
        // Each of the ten columns takes a tenth of the width beyond 932, which is ten times 82
        // plus 30, 70 and 12 for the rest. A viewport of 932 gives 82 and one of 1032 gives 92.
        const int w = std::max({40, title, int(std::lround(double(width - 932) / 820.0 * 82.0 + 82.0))});
        MonthGrid->setColWidth(c, w);
        used += w;
    }
    MonthGrid->setColWidth(0, 30);
    // The month column takes what the others leave, but at least 70. At a width of 1032 that is
    // 1032 - 920 - 42 = 70.
    MonthGrid->setColWidth(1, std::max(70, width - used - 30 - 12));
}

void CostOfSalesWindow::eRefreshExecute()
{
    m_services.dm.checkSessionAlive();
    RefreshView();
    FitColumns();
}

void CostOfSalesWindow::eOptionExecute()
{
    m_services.dm.checkSessionAlive();
    WindowRegistry *registry = m_services.registry;
    if (!registry)
        return;
    std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmEnvOption"), m_services, this);
    if (!dialog)
        return;
    // The dialog opens on the page that holds this window's options; the preset has to be applied
    // before the dialog runs.
    registry->applyPreset(QStringLiteral("TfmEnvOption"), dialog.get(), OptionsPage);
    if (runDialog(*dialog) != QDialog::Accepted)
        return;
    // The accepted options can change the period shown, so the view is read again. Cancelling
    // leaves it alone.
    eRefreshExecute();
}

// True means that there were rows to print. It is also returned when no print dialog is connected
// and showReport is therefore empty, in which case nothing is opened.
bool CostOfSalesWindow::showPrint(const QString &name, bool hasRows)
{
    m_services.dm.checkSessionAlive();
    if (!hasRows) {
        ShowWarning(NothingToPrint);
        return false;
    }
    if (showReport)
        showReport(name);
    return true;
}

void CostOfSalesWindow::showEvent(QShowEvent *event)
{
    TChildWindow::showEvent(event);
    // The columns are fitted again here because the viewport has its real width only once the
    // window is laid out for showing.
    FitColumns();
}

void CostOfSalesWindow::windowActivated()
{
    SetStatusPanelText(1, QString());
}

void CostOfSalesWindow::resizeEvent(QResizeEvent *event)
{
    TChildWindow::resizeEvent(event);
    FitColumns();
}

// ---- 利益率 ----------------------------------------------------------------------------------------

TfmTanaRieki::TfmTanaRieki(Services &services, QWidget *parent)
    : CostOfSalesWindow(services, QStringLiteral("fmTanaRieki"), QStringLiteral("棚卸原価計算（利益率）"), true, parent)
{
    auto *top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addStretch(1);
    top->addWidget(ToolBar);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->addLayout(top);
    layout->addWidget(MonthGrid, 1);
    // Without a print dialog neither the report nor showReport is set up, and the window still
    // works as a plain view.
    if (m_services.printDlg) {
        m_services.printDlg->Reports().attach(this, QStringLiteral("TfmTanaRieki"), QStringLiteral("PrintProfitRate"),
                                              [this](const ReportJob &job) { return PrintProfitRate(job.canvas, job.settings); });
        showReport = [this](const QString &name) { m_services.printDlg->ShowReports({name}, 0); };
    }
    // The first load waits until here because the base constructor cannot reach this class's
    // RefreshView.
    RefreshView();
}

void TfmTanaRieki::RefreshView()
{
    refreshFrame([this] { LoadMonths(); });
}

void TfmTanaRieki::ePrintExecute()
{
    showPrint(QStringLiteral("[A4横]　棚卸原価計算（利益率）"), !m_months.isEmpty());
}

bool TfmTanaRieki::PrintProfitRate(TPrevX &canvas, const PrintSettings &settings)
{
    // Prints the months as last loaded without a new query, so the paper agrees with the grid.
    return CostOfSalesMonthReport(CostOfSalesList::ProfitRate, reportHead(m_services.dm, todayDate()), m_months)
        .Draw(canvas, settings);
}

// ---- 原価率 ----------------------------------------------------------------------------------------

TfmTanaGenka::TfmTanaGenka(Services &services, QWidget *parent)
    : CostOfSalesWindow(services, QStringLiteral("fmTanaGenka"), QStringLiteral("棚卸原価計算（原価率）"), false, parent)
{
    eZoom = new QAction(QStringLiteral("ズーム"), this);
    ToolBar->insertAction(ePrint, eZoom);
    connect(eZoom, &QAction::triggered, this, &TfmTanaGenka::eZoomExecute);
    Panel7 = new QLabel(this);
    Panel7->setFont(Label1->font());
    Panel7->setMinimumWidth(320);

    StrGridEx1 = resultGrid(this);
    StrGridEx1->setStriped(true);
    StrGridEx1->setStripeColor(QColor(0xD3, 0xEC, 0xE7));
    StrGridEx1->setColumns({GridColumn(QStringLiteral("#"), 30).centred(), GridColumn(QStringLiteral("材料番号"), 90),
                            GridColumn(QStringLiteral("材料名"), 414), GridColumn(QStringLiteral("内容量"), 110),
                            GridColumn(QStringLiteral("ロス数量"), 60).right(), GridColumn(QString(), 60).right(),
                            GridColumn(QStringLiteral("単価"), 80).right(), GridColumn(QStringLiteral("ロス額"), 88).right(),
                            GridColumn().hidden()});
    // The two quantity columns share one title. Whichever title cell is painted works out the same
    // double rectangle: column 4 stretches right over column 5, and column 5 stretches left over
    // column 4. Returning false leaves a cell to the normal drawing.
    StrGridEx1->setDrawCellHandler([this](QPainter &painter, const QRect &rect, int row, int col, bool) {
        if (row != 0 || (col != 4 && col != 5))
            return false;
        // One title "ロス数量" over whole units and loose units.
        const QRect both = col == 4 ? rect.adjusted(0, 0, StrGridEx1->colWidth(5), 0)
                                    : rect.adjusted(-StrGridEx1->colWidth(4), 0, 0, 0);
        painter.fillRect(both, HeaderBorder);
        painter.setPen(Qt::white);
        painter.drawText(both, Qt::AlignCenter, QStringLiteral("ロス数量"));
        return true;
    });
    StrGridEx2 = resultGrid(this);
    StrGridEx2->setColumns({GridColumn(QStringLiteral("#"), 30).centred(), GridColumn(QStringLiteral("商品番号"), 90).right(),
                            GridColumn(QStringLiteral("商品名"), 698), GridColumn(QStringLiteral("使用量"), 110)});

    PageControl1 = new QTabWidget(this);
    PageControl1->addTab(MonthGrid, QStringLiteral("棚卸原価計算（原価率）"));
    PageControl1->addTab(StrGridEx1, QStringLiteral("材料別棚卸ロス順位表"));
    PageControl1->addTab(StrGridEx2, QStringLiteral("ロス材料使用商品"));
    // Connected after the pages are added, because adding the first page already changes the
    // current index and would start PageControl1Change during construction.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    connect(MonthGrid, &QTableWidget::cellDoubleClicked, this, [this] { TanaRateGridDblClick(); });
    connect(StrGridEx1, &QTableWidget::cellClicked, this, [this] { StrGridEx1Click(); });
    connect(StrGridEx1, &QTableWidget::cellDoubleClicked, this, [this] { StrGridEx1DblClick(); });
    connect(StrGridEx2, &QTableWidget::cellDoubleClicked, this, [this] { StrGridEx2DblClick(); });

    auto *top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addSpacing(24);
    top->addWidget(Panel7);
    top->addStretch(1);
    top->addWidget(ToolBar);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->addLayout(top);
    layout->addWidget(PageControl1, 1);

    if (m_services.printDlg) {
        ReportRegistry &reports = m_services.printDlg->Reports();
        reports.attach(this, QStringLiteral("TfmTanaGenka"), QStringLiteral("PrintCostRate"),
                       [this](const ReportJob &job) { return PrintCostRate(job.canvas, job.settings); });
        reports.attach(this, QStringLiteral("TfmTanaGenka"), QStringLiteral("PrintLossRanking"),
                       [this](const ReportJob &job) { return PrintLossRanking(job.canvas, job.settings); });
        showReport = [this](const QString &name) { m_services.printDlg->ShowReports({name}, 0); };
    }
    RefreshView();
}

void TfmTanaGenka::RefreshView()
{
    if (PageControl1->currentIndex() == 0)
        refreshFrame([this] { LoadMonths(); });
    else
        QueryLossRanking();
}

void TfmTanaGenka::QueryLossRanking()
{
    refreshFrame([this] {
        // The month comes from the selection in the month grid, which stays in place while another
        // tab is in front.
        const auto [year, month] = chosenMonth();
        m_loss = LossRanking(*m_services.dm.db(), year, month);
        FillLossGrid();
    });
}

void TfmTanaGenka::FillLossGrid()
{
    emptyGrid(*StrGridEx1, int(m_loss.size()));
    int r = 1;
    for (const LossRankingRow &l : m_loss) {
        StrGridEx1->setRowTexts(r, {QString::number(r), l.FoodsNo, l.FoodsName,
                                    Fmt(u"%5s %-7s", FloatToStrSafe(l.Number), l.Unit + QStringLiteral("/") + l.SiireUnit),
                                    FloatToStrSafe(l.ACase), FloatToStrSafe(l.ABara), moneyText(l.CostPrice),
                                    moneyText(l.SaiPrice), QString::number(l.FoodsID)});
        ++r;
    }
    StrGridEx1->setCurrentCell(1, 1);
    // This grid updates the name label on clicks alone, so a selection made in code has to call
    // the handler itself.
    StrGridEx1Click();
}

void TfmTanaGenka::ShowGoodsUsingFood()
{
    refreshFrame([this] {
        const int row = StrGridEx1->currentRow();
        // No chosen row, or the blank row of an empty ranking, gives food 0.
        const int foodsId = row >= 1 ? StrGridEx1->cellText(row, FoodCol).toInt() : 0;
        m_goods = GoodsUsingFood(*m_services.dm.db(), foodsId);
        FillGoodsGrid();
    });
    SetStatusPanelText(1, QString::number(m_months.size()));
}

void TfmTanaGenka::FillGoodsGrid()
{
    // Row r shows m_goods[r - 1]. OpenGoodsSheet relies on this, as the grid has no hidden key
    // column.
    emptyGrid(*StrGridEx2, int(m_goods.size()));
    int r = 1;
    for (const GoodsUsingFoodRow &g : m_goods) {
        StrGridEx2->setRowTexts(r, {QString::number(r), QString::number(g.GoodsNo), g.CostName, g.NumberStr});
        ++r;
    }
    StrGridEx2->setCurrentCell(1, 1);
}

void TfmTanaGenka::PageControl1Change()
{
    m_services.dm.checkSessionAlive();
    // Entering the second or third tab queries again, so that it follows the month or food
    // selected meanwhile. Going back to the months only clears the food's name and keeps the
    // loaded rows.
    switch (PageControl1->currentIndex()) {
    case 0:
        Panel7->clear();
        break;
    case 1:
        QueryLossRanking();
        break;
    default:
        ShowGoodsUsingFood();
        break;
    }
    // The goods list has no report of its own, so printing is switched off while it is in front.
    ePrint->setEnabled(PageControl1->currentIndex() != 2);
    FitColumns();
}

void TfmTanaGenka::TanaRateGridDblClick()
{
    // Setting the index that is already current sends no signal, so on the ranking tab the query
    // has to be called directly. From another tab the change of index starts it.
    if (PageControl1->currentIndex() == 1)
        QueryLossRanking();
    else
        PageControl1->setCurrentIndex(1); // refreshes the ranking
}

void TfmTanaGenka::StrGridEx1Click()
{
    const int row = StrGridEx1->currentRow();
    const QString name = row >= 1 ? StrGridEx1->cellText(row, 2) : QString();
    Panel7->setText(name.isEmpty() ? QString() : QStringLiteral("<") + name + QStringLiteral(">"));
}

void TfmTanaGenka::StrGridEx1DblClick()
{
    // As with the month grid, an unchanged index would send no signal and the list would not be
    // read.
    if (PageControl1->currentIndex() == 2)
        ShowGoodsUsingFood();
    else
        PageControl1->setCurrentIndex(2); // lists the goods
    ePrint->setEnabled(false);
}

void TfmTanaGenka::eZoomExecute()
{
    // Zoom does what a double click on the grid in front does: month to ranking, ranking to goods,
    // goods to the next step.
    switch (PageControl1->currentIndex()) {
    case 0:
        TanaRateGridDblClick();
        break;
    case 1:
        StrGridEx1DblClick();
        break;
    default:
        StrGridEx2DblClick();
        break;
    }
}

void TfmTanaGenka::OpenGoodsSheet()
{
    const int row = StrGridEx2->currentRow();
    // The blank row of an empty list is row 1 while m_goods has size 0, so the bound stops it
    // before the list is indexed.
    if (row < 1 || row > m_goods.size() || StrGridEx2->cellText(row, 1).isEmpty())
        return;
    // The sheet is opened by CostNo, which the grid does not show; its number column holds
    // GoodsNo.
    const int costNo = m_goods[row - 1].CostNo;
    if (!m_services.showChild || !m_services.registry)
        return;
    if (QWidget *sheet = m_services.showChild(QStringLiteral("TfmGenka")))
        m_services.registry->applyPreset(QStringLiteral("TfmGenka"), sheet, costNo);
}

void TfmTanaGenka::ePrintExecute()
{
    switch (PageControl1->currentIndex()) {
    case 0:
        showPrint(QStringLiteral("[A4横]　棚卸原価計算（原価率）"), !m_months.isEmpty());
        break;
    case 1:
        showPrint(QStringLiteral("[A4横]　材料別棚卸ロス順位表"), !m_loss.isEmpty());
        break;
    default:
        break;
    }
}

bool TfmTanaGenka::PrintCostRate(TPrevX &canvas, const PrintSettings &settings)
{
    return CostOfSalesMonthReport(CostOfSalesList::CostRate, reportHead(m_services.dm, todayDate()), m_months)
        .Draw(canvas, settings);
}

bool TfmTanaGenka::PrintLossRanking(TPrevX &canvas, const PrintSettings &settings)
{
    // The months go along with the ranking rows, both as last loaded, so the report needs no
    // query.
    return LossRankingReport(reportHead(m_services.dm, todayDate()), m_months, m_loss).Draw(canvas, settings);
}

void TfmTanaGenka::FitColumns()
{
    FitMonthColumns();
    const int w1 = StrGridEx1->viewport()->width();
    // The name column takes what the fixed ones leave: 30 + 90 + 110 + 60 + 60 + 80 + 88 = 518. At
    // a width of 932 it gets 414, the width it was created with.
    StrGridEx1->setColWidth(2, std::max(120, w1 - 518));
    const int w2 = StrGridEx2->viewport()->width();
    // The other three columns take 230, and 4 more are kept free. A width of 932 gives 698, again
    // the width at creation.
    StrGridEx2->setColWidth(2, std::max(120, w2 - 234));
}
