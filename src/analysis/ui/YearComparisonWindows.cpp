/*
 * Shows sales by calendar year against the year before, and the months of a chosen year against
 * those a year earlier, on two tabs. A refresh goes through Query, which reads the rows of one tab
 * into a vector and rewrites that tab's grid from it. The current row of the year grid sets
 * m_year, which the month query uses, so the year has to be selected before the months are read.
 * Cells hold plain values as text; column masks and drawCell give them their visible form. The
 * reports print from the vectors the last queries left.
 */
#include "analysis/ui/YearComparisonWindows.h"

#include "common/NumberPicture.h"
#include "data/DataModule.h"
#include "print/PrevX.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTabWidget>

namespace {

const QColor kFixedBorder(0, 114, 168);
const QColor kStripe(219, 234, 242);
const QColor kTotalFill(89, 146, 191);

// Turning the pickers off matches Query, which ignores the range passed to it: the years depend on
// today's date and the months on the selected year.
ReportFrameSetup frameSetup(SegmentUnit unit)
{
    ReportFrameSetup s;
    s.caption = QStringLiteral("売上前年比") + SegmentUnitSuffix(unit);
    s.periodPickers = false;
    return s;
}

QString percentValue(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'f', 2) : QString();
}

QString spendValue(const std::optional<Currency> &v)
{
    return v ? v->toString() : QString();
}

// Column fitting of one grid: Round(base x (1 + (w - reference) / span)) from column 1 on, then
// column 1 takes what is left but the slack.
void fitGrid(StringGrid &grid, int base, int reference, int span, int slack)
{
    const int w = grid.viewport()->width();
    int sum = grid.colWidth(0);
    for (int c = 1; c < grid.colCount(); ++c) {
        // With base 82, reference 780 and span 698, a viewport of 1129 gives 82 x 1.5 = 123. The
        // floor of 20 keeps columns visible in a very narrow window, where the factor may drop to
        // zero or below.
        const int width = std::max(20, RoundHalfEven(base * (1.0 + double(w - reference) / span)));
        grid.setColWidth(c, width);
        sum += width;
    }
    // Absorbs the rounding of the other columns. In the same example, a 30 wide column 0 and nine
    // columns of 123 make 1137, so with a slack of 10 column 1 becomes 123 + 1129 - 1137 - 10 =
    // 105 and the total is 1119.
    grid.setColWidth(1, std::max(40, grid.colWidth(1) + w - sum - slack));
}

} // namespace

YearComparisonWindow::YearComparisonWindow(Services &services, Db &db, SegmentUnit unit, QWidget *parent, QDate fixedToday)
    : ReportFrame(services.dm, frameSetup(unit), parent), m_services(services), m_db(db), m_unit(unit)
{
    // Must be set before RefreshYears at the end of the constructor, since Query asks it for the
    // date. Left empty, the system clock is used.
    if (fixedToday.isValid())
        today = [fixedToday] { return fixedToday; };
    Label1 = new QLabel(KeyPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(120);
    Label1->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; font-size: 14px; }"));
    keyLayout()->insertWidget(0, Label1);

    eOption = addToolAction("eOption", QStringLiteral("オプション"), QStringLiteral("オ"));
    eHelp = addToolAction("eHelp", QStringLiteral("ヘルプ"), QStringLiteral("？"));
    connect(eOption, &QAction::triggered, this, &YearComparisonWindow::eOptionExecute);
    connect(eHelp, &QAction::triggered, this, &YearComparisonWindow::eHelpExecute);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    setBody(PageControl1);
    // The grids are built before the signals are connected, so adding tabs and header cells
    // triggers none of the handlers below.
    SetupGrids();
    // The month page is rebuilt whenever the user leaves the year page.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        // NenGridDblClick has already loaded the months when it changes the tab, so the handler
        // would only repeat the query.
        if (m_switching)
            return;
        m_services.dm.checkSessionAlive();
        if (page == 1)
            RefreshMonths();
        FitColumns();
    });
    connect(NenGrid, &QTableWidget::cellClicked, this, [this](int, int) {
        SelectYear();
        ShowSelectedYear();
    });
    // Covers moves made with the keyboard or by code, which cellClicked does not report. A move
    // along the same row is ignored because the year stays the same.
    connect(NenGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int oldRow, int) {
        if (row != oldRow) {
            SelectYear();
            ShowSelectedYear();
        }
    });
    connect(NenGrid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { NenGridDblClick(); });

    // The lambda refers to the caller's Services object, as m_services does, so that object has to
    // outlive the window.
    showReports = [&services](const QStringList &names) {
        if (services.printDlg)
            services.printDlg->ShowReports(names, 0);
    };
    if (services.printDlg) {
        // Both windows register the same two routine names, so the owner name is what tells their
        // entries apart.
        const QString owner = unit == SegmentUnit::Guest ? QStringLiteral("TfmZennenhi") : QStringLiteral("TfmZennenhi2");
        services.printDlg->Reports().attach(this, owner, QStringLiteral("PrintYearComparison"),
                                            [this](const ReportJob &job) { return PrintYearComparison(job.canvas, job.settings); });
        services.printDlg->Reports().attach(this, owner, QStringLiteral("PrintMonthComparison"),
                                            [this](const ReportJob &job) { return PrintMonthComparison(job.canvas, job.settings); });
    }
    RefreshYears();
    FitColumns();
}

// Builds both grids with two header rows, so data starts at row 2; the fill methods, SelectYear
// and drawCell all rely on that offset. The column order set here must also match the cell lists
// in the fill methods.
void YearComparisonWindow::SetupGrids()
{
    const QStringList names = SegmentMeasureNames(m_unit);
    const QString amount = QStringLiteral("#,##0");
    const QString percent = QStringLiteral("##0.00 %");
    const auto figure = [](const QString &title, const QString &mask) { return GridColumn(title, 82).right().masked(mask); };

    NenGrid = new StringGrid(PageControl1);
    NenGrid->setObjectName(QStringLiteral("NenGrid"));
    NenGrid->setColumns({GridColumn(QStringLiteral("#"), 30), GridColumn(QStringLiteral("年"), 82).centred(),
                         figure(names[0], amount), figure(names[0], percent), figure(names[1], amount), figure(names[1], percent),
                         figure(names[2], amount), figure(names[2], percent), figure(QStringLiteral("増減比"), percent),
                         figure(QStringLiteral("累計比"), percent)});
    NenGrid->setFixedRows(2);
    NenGrid->setRowCount(4);
    const QStringList yearSub = {QStringLiteral("#"), QStringLiteral("年"), QStringLiteral("実績"), QStringLiteral("対前年比"),
                                 QStringLiteral("実績"), QStringLiteral("対前年比"), QStringLiteral("実績"), QStringLiteral("対前年比"),
                                 QStringLiteral("増減比"), QStringLiteral("累計比")};
    for (int c = 0; c < yearSub.size(); ++c)
        NenGrid->setCellText(1, c, yearSub[c]);
    for (int c : {0, 1, 8, 9})
        NenGrid->setHeaderSpan(0, c, 2, 1);
    for (int c : {2, 4, 6})
        NenGrid->setHeaderSpan(0, c, 1, 2);

    TukiGrid = new StringGrid(PageControl1);
    TukiGrid->setObjectName(QStringLiteral("TukiGrid"));
    std::vector<GridColumn> monthCols{GridColumn(QStringLiteral("#"), 30), GridColumn(QStringLiteral("年月"), 73).centred()};
    // Each measure takes three columns: last year, this year, ratio. Group g starts at column 2 +
    // 3g, so the ratios fall in columns 4, 7 and 10, the numbers drawCell tests for.
    for (int g = 0; g < 3; ++g) {
        monthCols.push_back(figure(names[g], amount));
        monthCols.push_back(figure(names[g], amount));
        monthCols.push_back(figure(names[g], percent));
    }
    TukiGrid->setColumns(monthCols);
    // One more than the two header rows: the total in row 2 stays in place while the months
    // scroll.
    TukiGrid->setFixedRows(3);
    TukiGrid->setRowCount(4);
    const QStringList monthSub = {QStringLiteral("#"),    QStringLiteral("年月"), QStringLiteral("前年"), QStringLiteral("今年"),
                                  QStringLiteral("対前年比"), QStringLiteral("前年"), QStringLiteral("今年"), QStringLiteral("対前年比"),
                                  QStringLiteral("前年"), QStringLiteral("今年"), QStringLiteral("対前年比")};
    for (int c = 0; c < monthSub.size(); ++c)
        TukiGrid->setCellText(1, c, monthSub[c]);
    for (int c : {0, 1})
        TukiGrid->setHeaderSpan(0, c, 2, 1);
    for (int c : {2, 5, 8})
        TukiGrid->setHeaderSpan(0, c, 1, 3);

    for (StringGrid *grid : {NenGrid, TukiGrid}) {
        grid->setDefaultRowHeight(20);
        grid->setReadOnly(true);
        grid->setRowSelect(true);
        grid->setStriped(true);
        grid->setStripeColor(kStripe);
        grid->setFixedColors(kFixedBorder, Qt::white);
        grid->setFrameShape(QFrame::NoFrame);
        grid->setDrawCellHandler([this, grid](QPainter &p, const QRect &r, int row, int col, bool) { return drawCell(grid, p, r, row, col); });
    }
    PageControl1->addTab(NenGrid, QStringLiteral("年別"));
    PageControl1->addTab(TukiGrid, QStringLiteral("月別"));
    PageControl1->setCurrentIndex(0);
}

// Tags the work so that Query loads the years whichever tab is in front, then returns to Active,
// where the tab decides.
void YearComparisonWindow::RefreshYears()
{
    m_work = Work::Years;
    Refresh(0);
    m_work = Work::Active;
}

// The tag matters on a double click, when the year tab is still the current one and Query would
// otherwise load the years again.
void YearComparisonWindow::RefreshMonths()
{
    m_work = Work::Months;
    Refresh(0);
    m_work = Work::Active;
}

void YearComparisonWindow::Query(const DateRange &)
{
    const Work work = m_work != Work::Active ? m_work : (PageControl1->currentIndex() == 0 ? Work::Years : Work::Months);
    if (work == Work::Years) {
        m_years = QueryYearComparison(queryDb(m_db), m_unit, today ? today() : QDate::currentDate());
        FillYearGrid();
        // Called directly because refilling the grid may leave the current row number unchanged,
        // and then no signal reports the new content.
        SelectYear();
        ShowSelectedYear();
    } else {
        // No year selected: the month page stays empty.
        m_months = m_year > 0 ? QueryMonthComparison(queryDb(m_db), m_unit, m_year) : std::vector<MonthComparisonRow>{};
        // Kept apart from m_year, which moves with each selection on the year page while the
        // loaded month rows stay as they are.
        m_monthsYear = m_year;
        FillMonthGrid();
    }
}

// Without data one blank row remains under the headers. Otherwise year i goes to row i + 2, so
// five years make seven rows, and the last becomes the current one. Column 0 is given its own text
// back to leave it unchanged.
void YearComparisonWindow::FillYearGrid()
{
    NenGrid->setUpdatesEnabled(false);
    if (m_years.empty()) {
        NenGrid->setRowCount(3);
        NenGrid->clearRow(2);
    } else {
        NenGrid->setRowCount(int(m_years.size()) + 2);
        for (std::size_t i = 0; i < m_years.size(); ++i) {
            const YearComparisonRow &r = m_years[i];
            const int row = int(i) + 2;
            NenGrid->setRowTexts(row, {NenGrid->cellText(row, 0), QString::number(r.year), r.sumPrice.toString(),
                                       percentValue(r.paSumPrice), QString::number(r.numGuest), percentValue(r.paNumGuest),
                                       spendValue(r.custPrice), percentValue(r.paCustPrice), percentValue(r.paZougenhi),
                                       percentValue(r.paRuikeihi)});
        }
        NenGrid->setCurrentCell(NenGrid->rowCount() - 1, 1);
    }
    NenGrid->setUpdatesEnabled(true);
}

// Without data both the frozen total row and one month row are kept and blanked. Otherwise a total
// and twelve months, 13 entries, would fill rows 2 to 14.
void YearComparisonWindow::FillMonthGrid()
{
    TukiGrid->setUpdatesEnabled(false);
    if (m_months.empty()) {
        TukiGrid->setRowCount(4);
        TukiGrid->clearRow(2);
        TukiGrid->clearRow(3);
        for (int c = 1; c < TukiGrid->colCount(); ++c)
            TukiGrid->setCellText(2, c, QString());
    } else {
        TukiGrid->setRowCount(int(m_months.size()) + 2);
        for (std::size_t i = 0; i < m_months.size(); ++i) {
            const MonthComparisonRow &r = m_months[i];
            const int row = int(i) + 2;
            // The first entry only keeps list index and column number equal; the copy loop starts
            // at 1. Dates are stored in full because drawCell parses this exact pattern before
            // shortening it.
            QStringList cells = {TukiGrid->cellText(row, 0),
                                 r.total ? QStringLiteral("合計 ") : r.condays().toString(QStringLiteral("yyyy/MM/dd")),
                                 r.zeSumPrice.toString(),
                                 r.coSumPrice.toString(),
                                 percentValue(r.paSumPrice),
                                 QString::number(r.zeNumGuest),
                                 QString::number(r.coNumGuest),
                                 percentValue(r.paNumGuest),
                                 spendValue(r.zeCustPrice),
                                 spendValue(r.coCustPrice),
                                 percentValue(r.paCustPrice)};
            for (int c = 1; c < cells.size(); ++c)
                TukiGrid->setCellText(row, c, cells[c]);
        }
    }
    TukiGrid->setUpdatesEnabled(true);
}

// Takes the year from the text of the current row. On the month page it does nothing, so the year
// chosen earlier survives the tab change.
void YearComparisonWindow::SelectYear()
{
    if (PageControl1->currentIndex() != 0)
        return;
    bool ok = false;
    const int row = NenGrid->currentRow();
    const int year = row >= 2 ? NenGrid->cellText(row, 1).toInt(&ok) : 0;
    // Header rows, blank cells and numbers outside 1 to 65535 all give 0, which Query treats as no
    // selection.
    m_year = ok && year > 0 && year <= 65535 ? year : 0;
    // QDate has no year 0, so without a selection this date is invalid and m_yearDate keeps its
    // former value.
    const QDate date(m_year, 1, 1);
    if (date.isValid())
        m_yearDate = date;
}

void YearComparisonWindow::ShowSelectedYear()
{
    Label1->setText(m_yearDate.isValid() ? m_yearDate.toString(QStringLiteral("  yyyy 年")) : QString());
}

// The order matters: SelectYear works only while the year page is current, and the months are
// loaded before the tab changes. The flag then stops the tab handler from loading them twice,
// which leaves FitColumns to be called here.
void YearComparisonWindow::NenGridDblClick()
{
    SelectYear();
    ShowSelectedYear();
    RefreshMonths();
    m_switching = true;
    PageControl1->setCurrentIndex(1);
    m_switching = false;
    FitColumns();
}

// Counts entries, not grid rows, so the blank row of an empty grid is left out; a total entry on
// the month page is counted.
int YearComparisonWindow::recordCount() const
{
    return PageControl1->currentIndex() == 0 ? int(m_years.size()) : int(m_months.size());
}

QStringList YearComparisonWindow::reportNames() const
{
    const QString suffix = SegmentUnitSuffix(m_unit);
    if (PageControl1->currentIndex() == 0)
        return {QStringLiteral("[A4横]　売上前年比") + suffix};
    return {QStringLiteral("[A4横]　売上前年同月比") + suffix};
}

void YearComparisonWindow::eOptionExecute()
{
    m_services.dm.checkSessionAlive();
    WindowRegistry *registry = m_services.registry;
    if (!registry)
        return;
    // The unique_ptr deletes the dialog on return. Having this window as parent does no harm,
    // since a QObject leaves its parent when destroyed.
    std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmEnvOption"), m_services, this);
    if (!dialog)
        return;
    registry->applyPreset(QStringLiteral("TfmEnvOption"), dialog.get(), 4); // "資料・分析"
    // A runDialog hook, when set, replaces the modal exec and supplies the answer. The refresh
    // below runs with Work::Active and so reloads only the tab in front.
    const int answer = m_services.runDialog ? m_services.runDialog(*dialog) : dialog->exec();
    // The per-party screen refreshes whatever the dialog's answer.
    if (answer == QDialog::Accepted || m_unit == SegmentUnit::Party)
        Refresh(0);
}

void YearComparisonWindow::eHelpExecute()
{
    if (m_services.openHelp)
        m_services.openHelp(158);
}

// Does nothing until the tab widget exists. At the reference width the factor is 1 and columns
// from 2 on get their base width.
void YearComparisonWindow::FitColumns()
{
    if (!PageControl1)
        return;
    const bool guest = m_unit == SegmentUnit::Guest;
    fitGrid(*NenGrid, guest ? 82 : 98, guest ? 780 : 928, guest ? 698 : 882, guest ? 10 : 11);
    fitGrid(*TukiGrid, guest ? 73 : 89, guest ? 780 : 928, guest ? 698 : 882, guest ? 10 : 11);
}

// Returning false leaves the cell to the grid's own drawing; true means it was fully painted here.
// Only the total row and the date column of the month grid are handled.
bool YearComparisonWindow::drawCell(StringGrid *grid, QPainter &p, const QRect &rect, int row, int col)
{
    if (grid != TukiGrid || row < 2)
        return false;
    const QString cell = grid->cellText(row, col);
    if (row == 2) {
        if (col == 0)
            return false;
        p.save();
        p.fillRect(rect, kTotalFill);
        p.setPen(Qt::lightGray);
        p.drawLine(rect.topLeft(), rect.topRight());
        QString text = cell;
        // Painting here bypasses the column masks, so the total row formats its own numbers.
        // Columns 8 and 9 get two decimals, e.g. 1234.5 shows as 1,234.50, while their mask has
        // none. Empty cells stay empty instead of turning into 0.
        if (col >= 2 && !cell.isEmpty()) {
            const bool percent = col == 4 || col == 7 || col == 10;
            const bool spend = col == 8 || col == 9;
            text = FormatFloatPicture(cell.toDouble(), percent ? u"#0.00 %" : (spend ? u"#,##0.00" : u"#,##0"));
        }
        p.setPen(Qt::white);
        p.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
        p.restore();
        return true;
    }
    if (col != 1)
        return false;
    p.save();
    // The whole cell is painted here, so the stripe has to be repeated by hand: row 3, the first
    // month, is white, row 4 striped, row 5 white.
    p.fillRect(rect, (row - 3) % 2 == 1 ? kStripe : QColor(Qt::white));
    // "2024/03/01" is drawn as "2024/03"; text that is not a date is drawn as it stands.
    const QDate d = QDate::fromString(cell, QStringLiteral("yyyy/MM/dd"));
    p.setPen(Qt::black);
    p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, d.isValid() ? d.toString(QStringLiteral("yyyy/MM")) : cell);
    p.restore();
    return true;
}

// Takes the date from the same source as Query, so a fixed date applies to the reports as well.
YearReportInput YearComparisonWindow::reportInput() const
{
    YearReportInput in;
    in.unit = m_unit;
    in.storeNo = m_services.dm.foundInfo().StoreNo;
    in.storeName = m_services.dm.foundInfo().StoreName;
    in.today = today ? today() : QDate::currentDate();
    return in;
}

bool YearComparisonWindow::PrintYearComparison(TPrevX &canvas, const PrintSettings &settings)
{
    // The leading :: is needed: the member of the same name hides the free function. Nothing is
    // queried again, so the paper shows the rows last loaded.
    return ::PrintYearComparison(canvas, settings, reportInput(), m_years);
}

bool YearComparisonWindow::PrintMonthComparison(TPrevX &canvas, const PrintSettings &settings)
{
    // Passes m_monthsYear, not m_year, so the year given to the report belongs to the rows printed
    // even after another year is selected.
    return ::PrintMonthComparison(canvas, settings, reportInput(), m_monthsYear, m_months);
}

// Differs from its sibling only in the unit and the object name. The name is set after the base
// constructor has run, so code there cannot rely on it.
TfmZennenhi::TfmZennenhi(Services &services, Db &db, QWidget *parent, QDate fixedToday)
    : YearComparisonWindow(services, db, SegmentUnit::Guest, parent, fixedToday)
{
    setObjectName(QStringLiteral("fmZennenhi"));
}

TfmZennenhi2::TfmZennenhi2(Services &services, Db &db, QWidget *parent, QDate fixedToday)
    : YearComparisonWindow(services, db, SegmentUnit::Party, parent, fixedToday)
{
    setObjectName(QStringLiteral("fmZennenhi2"));
}
