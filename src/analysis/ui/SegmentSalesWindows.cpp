/*
 * Shows the sales of one unit broken down seven ways, one grid per tab, and prints each tab as a
 * report. Data takes one path: a refresh reaches Query, which stores one tab's result in
 * m_results, fillGrid turns that into the texts of m_texts, and drawCell paints from the grid and
 * those texts. The row chosen on the first tab sets m_selectedMonth, which is the period of the
 * other six tabs. The first tab must therefore be loaded and SelectMonth run before another tab is
 * queried. Printing hands over the stored result instead of querying again.
 */
#include "analysis/ui/SegmentSalesWindows.h"

#include "common/Drawing.h"
#include "common/EnvOption.h"
#include "common/FixedLists.h"
#include "common/IniFile.h"
#include "common/NumberPicture.h"
#include "data/DataModule.h"
#include "print/PrevX.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WeatherPictures.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTabWidget>

#include <cmath>

namespace {

const QColor kTotalFill(89, 146, 191);
const QColor kFixedBorder(0, 114, 168);
const QColor kStripe(219, 234, 242);

const std::array<const char *, 7> kGridNames = {"TukiPriceGrid", "DailyPriceGrid", "WeekPriceGrid", "GuestPriceGrid",
                                                "AgePriceGrid",  "BunruiGrid",     "TimeZoneGrid"};

// Blank text and a plain "0" give an empty string, so zero cells stay empty on screen. Text that
// does not parse as a number is formatted as 0.
QString numberText(const QString &cell, QStringView picture)
{
    if (cell.trimmed() == u"0" || cell.trimmed().isEmpty())
        return {};
    bool ok = false;
    const double v = cell.toDouble(&ok);
    return FormatFloatPicture(ok ? v : 0.0, picture);
}

ReportFrameSetup frameSetup(SegmentUnit unit)
{
    ReportFrameSetup s;
    s.caption = QStringLiteral("客層別売上集計表") + SegmentUnitSuffix(unit);
    s.keys = SegmentMeasureNames(unit);
    // The frame's date pickers are off because Query ignores the frame's period and works out its
    // own.
    s.periodPickers = false;
    return s;
}

} // namespace

SegmentSalesWindow::SegmentSalesWindow(Services &services, Db &db, SegmentUnit unit, QWidget *parent, QDate fixedToday)
    : ReportFrame(services.dm, frameSetup(unit), parent), m_services(services), m_db(db), m_unit(unit)
{
    // Without a valid fixed date the frame's own clock stays as it is. Callers of today test it
    // first and fall back to the system date when it is empty.
    if (fixedToday.isValid())
        today = [fixedToday] { return fixedToday; };
    const bool guest = unit == SegmentUnit::Guest;
    // One colour pair per unit, used both for the month label here and for the bars in drawCell.
    m_pen = guest ? QColor(0, 114, 168) : QColor(237, 150, 54);
    m_brush = guest ? QColor(177, 211, 228) : QColor(249, 218, 183);

    Label1 = new QLabel(KeyPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(140);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; padding: 2px 10px; font-weight: bold; }")
                              .arg(m_brush.name(), m_pen.name()));
    keyLayout()->insertWidget(0, Label1);
    keyLayout()->insertSpacing(1, 12);

    eOption = addToolAction("eOption", QStringLiteral("オプション"), QStringLiteral("オ"));
    eHelp = addToolAction("eHelp", QStringLiteral("ヘルプ"), QStringLiteral("？"));
    connect(eOption, &QAction::triggered, this, &SegmentSalesWindow::eOptionExecute);
    connect(eHelp, &QAction::triggered, this, &SegmentSalesWindow::eHelpExecute);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    setBody(PageControl1);
    SetupGrids();

    // TukiPriceGridDblClick has already loaded the tab it switches to, so the handler stays out
    // while m_drilling is set. Going back to the month tab does not query either, which leaves its
    // rows and the chosen month in place.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int tab) {
        if (m_drilling)
            return;
        if (tab != 0)
            RefreshTab(tab);
        FitColumns();
    });
    // A move along the same row keeps the month, so only a change of row counts.
    connect(TukiPriceGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int oldRow, int) {
        if (row != oldRow)
            SelectMonth();
    });
    // Clicking the row that is already current changes no row, so the signal above stays silent;
    // this one still takes over the month.
    connect(TukiPriceGrid, &QTableWidget::cellClicked, this, [this](int, int) { SelectMonth(); });
    for (int tab = 0; tab <= lastDrillTab(); ++tab)
        connect(Grids[std::size_t(tab)], &QTableWidget::cellDoubleClicked, this, [this, tab](int, int) { TukiPriceGridDblClick(tab); });

    // The lambda holds a reference to services, not a copy, so services must outlive the window.
    showReports = [&services](const QStringList &names) {
        if (services.printDlg)
            services.printDlg->ShowReports(names, 0);
    };
    // The two units register under different owner names. The job's variant arrives in PrintTab as
    // the kind, 1 to 7.
    if (services.printDlg)
        services.printDlg->Reports().attach(this, guest ? QStringLiteral("TfmGuestPrice") : QStringLiteral("TfmGuestPrice2"),
                                            QStringLiteral("PrintTab"), [this](const ReportJob &job) {
                                                return PrintTab(job.canvas, job.settings, job.variant());
                                            });

    const EnvOptions options = ReadEnvOptions(m_services.dm.ini());
    // Set before the first load, because Query reads the measure from this box.
    ComboBox1->setCurrentIndex(options.ItemIndex);
    ComboBox1->setEnabled(options.Chart);
    // The order matters: the month rows must exist before the last one can be made current, and
    // SelectMonth reads that row. The direct call also covers the case where setCurrentCell
    // changes no row.
    RefreshTab(0);
    TukiPriceGrid->setCurrentCell(TukiPriceGrid->rowCount() - 1, 1);
    SelectMonth();
    FitColumns();
}

// Builds the seven grids in tab order. The tab number is the common index of Grids, m_results,
// m_texts and kGridNames, so a new or moved tab must change in all of them.
void SegmentSalesWindow::SetupGrids()
{
    const QStringList captions = SegmentColumnNames(m_unit);
    for (int tab = 0; tab < 7; ++tab) {
        auto *grid = new StringGrid(PageControl1);
        grid->setObjectName(QString::fromLatin1(kGridNames[std::size_t(tab)]));
        const bool hourly = tab == 6;
        std::vector<GridColumn> cols{GridColumn(QStringLiteral("#"), 30)};
        cols.push_back(GridColumn(FixedName(AnalysisAxisNames, tab), 80).right());
        // The hourly tab has three value columns, the others eight. With the number and axis
        // columns that makes 5 and 10 columns.
        for (int c = 0; c < (hourly ? 3 : 8); ++c)
            cols.push_back(GridColumn(captions[c], 80).right());
        grid->setColumns(cols);
        // Row 0 is the header and rows 1 and 2 hold totals, so data starts at row 3. SelectMonth
        // and drawCell count on this.
        grid->setFixedRows(3);
        grid->setRowCount(4);
        grid->setDefaultRowHeight(19);
        grid->setReadOnly(true);
        grid->setRowSelect(true);
        grid->setStriped(true);
        grid->setStripeColor(kStripe);
        grid->setFixedColors(kFixedBorder, Qt::white);
        grid->setFrameShape(QFrame::NoFrame);
        // tab is captured by value, so each grid's handler keeps its own number after the loop has
        // moved on.
        grid->setDrawCellHandler([this, tab](QPainter &p, const QRect &r, int row, int col, bool selected) {
            return drawCell(tab, p, r, row, col, selected);
        });
        PageControl1->addTab(grid, FixedName(AnalysisKindNames, tab + 1));
        Grids[std::size_t(tab)] = grid;
    }
    PageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 70px; }"));
    TukiPriceGrid = Grids[0];
    DailyPriceGrid = Grids[1];
    WeekPriceGrid = Grids[2];
    GuestPriceGrid = Grids[3];
    AgePriceGrid = Grids[4];
    BunruiGrid = Grids[5];
    TimeZoneGrid = Grids[6];
    PageControl1->setCurrentIndex(0);
}

int SegmentSalesWindow::measure() const
{
    return SegmentMeasureIndex(ComboBox1->currentIndex());
}

// Read from the settings at each call rather than cached, so a change made in the option dialog
// shows at the next repaint.
bool SegmentSalesWindow::chart() const
{
    return ReadEnvOptions(m_services.dm.ini()).Chart;
}

// The hourly tab ends at column 4 and has no day-part columns. For the Party unit tab 5 goes
// without these bars as well.
bool SegmentSalesWindow::hasDayPartBars(int tab) const
{
    return tab != 6 && !(m_unit == SegmentUnit::Party && tab == 5);
}

// The last tab whose double click leads on: with the Guest unit the chain ends on tab 5, with the
// other unit on tab 6.
int SegmentSalesWindow::lastDrillTab() const
{
    return m_unit == SegmentUnit::Guest ? 4 : 5;
}

// Refresh takes no tab, so the target travels to Query in m_refreshTab. It goes back to -1
// afterwards so that a later refresh of the frame loads the visible tab.
void SegmentSalesWindow::RefreshTab(int tab)
{
    m_refreshTab = tab;
    Refresh(0);
    m_refreshTab = -1;
}

// Loads one tab. The period passed in is not used: the month tab takes its window from the
// settings, the others take the whole selected month.
void SegmentSalesWindow::Query(const DateRange &)
{
    const int tab = m_refreshTab >= 0 ? m_refreshTab : PageControl1->currentIndex();
    StringGrid *grid = Grids[std::size_t(tab)];
    grid->setUpdatesEnabled(false);
    // The destructor turns repainting on again on every way out, also when the query throws.
    struct Resume {
        StringGrid *grid;
        ~Resume() { grid->setUpdatesEnabled(true); }
    } resume{grid};
    // Kinds count from 1 and tabs from 0, so tab 0 is kind 1. PrintTab undoes the same shift.
    const SegmentKind kind = SegmentKind(tab + 1);
    DateRange period;
    if (kind == SegmentKind::Monthly) {
        // Kept in a member because the printed report states the window too.
        m_window = SegmentMonthWindow(ReadEnvOptions(m_services.dm.ini()).Between, today ? today() : QDate::currentDate());
        period = m_window;
    } else {
        period = GetMonthBounds(m_selectedMonth);
    }
    SegmentResult result = QuerySegments(queryDb(m_db), m_unit, kind, measure(), period);
    // Stored only once the query has returned, so a query that throws leaves the earlier result
    // and texts of this tab untouched.
    m_results[std::size_t(tab)] = std::move(result);
    fillGrid(tab);
}

void SegmentSalesWindow::fillGrid(int tab)
{
    StringGrid *grid = Grids[std::size_t(tab)];
    m_texts[std::size_t(tab)] = FillSegmentGrid(m_results[std::size_t(tab)]);
    const SegmentGridText &t = m_texts[std::size_t(tab)];
    // Text row 0 goes to grid row 1, below the header. Five text rows, for example, give six grid
    // rows.
    grid->setRowCount(int(t.rows.size()) + 1);
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        QStringList cells = t.rows[i];
        cells[0] = grid->cellText(int(i) + 1, 0);
        // value() gives an empty string past the end, so a short row still overwrites old text in
        // the remaining columns.
        for (int c = 1; c < grid->colCount(); ++c)
            grid->setCellText(int(i) + 1, c, cells.value(c));
    }
}

int SegmentSalesWindow::recordCount() const
{
    return int(m_results[std::size_t(PageControl1->currentIndex())].rows.size());
}

QStringList SegmentSalesWindow::reportNames() const
{
    const int tab = PageControl1->currentIndex();
    // An empty result offers no report name.
    if (m_results[std::size_t(tab)].isEmpty())
        return {};
    return {QStringLiteral("[A4横]　") + SegmentReportTitle(m_unit, SegmentKind(tab + 1))};
}

void SegmentSalesWindow::SelectMonth()
{
    // Rows 0 to 2 are header and totals, and the current row is -1 when there is none. Both cases
    // fall to row 3, the first month.
    const int row = std::max(TukiPriceGrid->currentRow(), 3);
    m_selectedMonth = SelectedMonthOf(TukiPriceGrid->cellText(row, 1));
    m_selectedMonthText = SelectedMonthText(m_selectedMonth);
    Label1->setText(m_selectedMonthText);
}

void SegmentSalesWindow::TukiPriceGridDblClick(int tab)
{
    if (tab < 0 || tab > lastDrillTab())
        return;
    const int next = tab == 5 ? 6 : tab + 1;
    // The next tab is loaded before it comes to the front. m_drilling then keeps the
    // currentChanged handler from querying it a second time, and since that handler also skips
    // FitColumns, it is called here.
    RefreshTab(next);
    m_drilling = true;
    PageControl1->setCurrentIndex(next);
    m_drilling = false;
    FitColumns();
}

void SegmentSalesWindow::eOptionExecute()
{
    m_services.dm.checkSessionAlive();
    WindowRegistry *registry = m_services.registry;
    if (!registry)
        return;
    std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmEnvOption"), m_services, this);
    if (!dialog)
        return;
    registry->applyPreset(QStringLiteral("TfmEnvOption"), dialog.get(), 4); // "資料・分析"
    // A runDialog hook, when set, takes the place of the modal exec and supplies the answer.
    const int answer = m_services.runDialog ? m_services.runDialog(*dialog) : dialog->exec();
    if (answer != QDialog::Accepted)
        return;
    ComboBox1->setEnabled(ReadEnvOptions(m_services.dm.ini()).Chart);
    // With m_refreshTab at -1 this reloads the visible tab.
    Refresh(0);
}

void SegmentSalesWindow::eHelpExecute()
{
    if (m_services.openHelp)
        m_services.openHelp(156);
}

void SegmentSalesWindow::closeEvent(QCloseEvent *event)
{
    // Saved before the base class handles the event, so the choice is kept even if the base
    // refuses the close.
    m_services.dm.ini().writeInteger(QStringLiteral("Analysis"), QStringLiteral("ItemIndex"), ComboBox1->currentIndex());
    ReportFrame::closeEvent(event);
}

void SegmentSalesWindow::FitColumns()
{
    // Null until the constructor has built the tabs; before that there are no grids to size.
    if (!PageControl1)
        return;
    for (int tab = 0; tab < 6; ++tab) {
        StringGrid *grid = Grids[std::size_t(tab)];
        const int client = grid->viewport()->width();
        // The scale is 0 at a width of 780 and 1 at 1478, which gives columns of 80 and 160
        // pixels. Narrow windows make it negative, and a column stops shrinking at 20.
        const double f = double(client - 780) / 698.0;
        int sum = 30;
        grid->setColWidth(0, 30);
        for (int c = 1; c < grid->colCount(); ++c) {
            const int w = std::max(20, RoundHalfEven(80 * f + 80));
            grid->setColWidth(c, w);
            sum += w;
        }
        // The axis column takes what is left, less 10 pixels. At 780 the nine columns and the
        // number column add up to 750, so it becomes 80 + 780 - 750 - 10 = 100.
        grid->setColWidth(1, std::max(40, grid->colWidth(1) + client - sum - 10));
    }
    // With only five columns the hourly grid would not fill the formula above, so it copies the
    // widths of the age grid. This must follow the loop that sets them.
    for (int c = 1; c < TimeZoneGrid->colCount(); ++c)
        TimeZoneGrid->setColWidth(c, AgePriceGrid->colWidth(c));
}

// Paints the total rows and the data cells and returns true for them. The header row and the
// number column return false, unpainted.
bool SegmentSalesWindow::drawCell(int tab, QPainter &p, const QRect &rect, int row, int col, bool selected)
{
    if (row == 0 || col == 0)
        return false;
    StringGrid *grid = Grids[std::size_t(tab)];
    const QString cell = grid->cellText(row, col);
    p.save();
    if (row <= 2) {
        const QString text = col == 1 ? cell : numberText(cell, u"#,##0.#");
        p.fillRect(rect, kTotalFill);
        p.setPen(Qt::white);
        p.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
        p.setPen(Qt::lightGray);
        p.drawLine(rect.topLeft(), rect.topRight());
        p.restore();
        return true;
    }
    // Selection wins over striping. Row 3 is white, row 4 striped, and so on.
    const QColor back = selected ? QColor(0xc8, 0xdc, 0xf0) : ((row - 3) % 2 == 1 ? kStripe : QColor(Qt::white));
    p.fillRect(rect, back);
    if (col == 1) {
        QString text = cell;
        if (tab == 0) {
            // Month cells hold a full date, which SelectMonth needs, but show only year and month.
            // Text that is no date shows today's month.
            QDate d = QDate::fromString(cell, QStringLiteral("yyyy/MM/dd"));
            if (!d.isValid())
                d = today ? today() : QDate::currentDate();
            text = d.toString(QStringLiteral("yyyy / MM"));
        }
        p.setPen(Qt::black);
        p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
        if (tab == 1 && !cell.isEmpty()) {
            // Weather entries count data rows, so grid row 3 is entry 0. A missing or empty entry
            // counts as code 0.
            const std::size_t i = std::size_t(row - 3);
            const auto &weather = m_texts[1].weather;
            const int code = i < weather.size() ? weather[i].value_or(0) : 0;
            p.drawImage(QPoint(rect.right() - 26, rect.top() + 2), WeatherPicture(code));
        }
        p.restore();
        return true;
    }
    const bool bars = chart();
    const int m = measure();
    const double max = m_texts[std::size_t(tab)].max[std::size_t(col)];
    bool ok = false;
    const qint64 value = cell.toLongLong(&ok);
    // Rounded up so that a small positive value still shows. A value of 50 against a maximum of
    // 200 in an 80 pixel cell gives 20 pixels; 1 against 10000 gives 1.
    const auto barWidth = [&] { return int(std::ceil(double(ok ? value : 0) * rect.width() / max)); };
    const bool measureColumn = bars && col == 2 + m;
    const bool dayPart = bars && col >= 5 && hasDayPartBars(tab);
    // max is tested first because barWidth divides by it.
    if ((measureColumn || dayPart) && (max <= 0 || barWidth() <= 0)) {
        // nothing to draw: no bar for 0 or less
    } else if (measureColumn) {
        p.setPen(m_pen);
        p.setBrush(m_brush);
        // The bar of the chosen measure takes the cell height less 2 pixels at top and bottom; a
        // day-part bar is a 6 pixel strip at the foot of the cell.
        p.drawRect(QRect(QPoint(rect.left(), rect.top() + 2), QPoint(rect.left() + barWidth(), rect.bottom() - 2)));
    } else if (dayPart) {
        p.setPen(m_pen);
        p.setBrush(m_brush);
        p.drawRect(QRect(QPoint(rect.left(), rect.bottom() - 7), QPoint(rect.left() + barWidth(), rect.bottom() - 2)));
    }
    p.setPen(measureColumn ? Qt::gray : Qt::black);
    // With charts on, day-part numbers move to the top of the cell to leave the foot to the strip.
    if (bars && col >= 5)
        p.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, numberText(cell, u"#,###.#"));
    else
        p.drawText(rect.adjusted(2, 2, -2, -2), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, numberText(cell, u"#,##0.#"));
    p.restore();
    return true;
}

// Prints the stored result of tab kind - 1. A kind outside 1 to 7 prints nothing and still returns
// true.
bool SegmentSalesWindow::PrintTab(TPrevX &canvas, const PrintSettings &settings, int kind)
{
    if (kind < 1 || kind > 7)
        return true;
    SegmentReportInput in;
    // A pointer into m_results, not a copy, so that tab must not be reloaded while the report is
    // being printed.
    in.result = &m_results[std::size_t(kind - 1)];
    in.storeNo = m_services.dm.foundInfo().StoreNo;
    in.storeName = m_services.dm.foundInfo().StoreName;
    in.today = today ? today() : QDate::currentDate();
    in.monthWindow = m_window;
    in.selectedMonthText = m_selectedMonthText;
    in.measureName = ComboBox1->currentText();
    in.weatherPicture = [](int code) { return WeatherPicture(code); };
    return PrintSegmentReport(canvas, settings, in);
}

// The base constructor has already loaded the month tab when this body runs, so an override of
// Query added in this class would not be reached by that first load.
TfmGuestPrice::TfmGuestPrice(Services &services, Db &db, QWidget *parent, QDate fixedToday)
    : SegmentSalesWindow(services, db, SegmentUnit::Guest, parent, fixedToday)
{
    setObjectName(QStringLiteral("fmGuestPrice"));
}

TfmGuestPrice2::TfmGuestPrice2(Services &services, Db &db, QWidget *parent, QDate fixedToday)
    : SegmentSalesWindow(services, db, SegmentUnit::Party, parent, fixedToday)
{
    setObjectName(QStringLiteral("fmGuestPrice2"));
}
