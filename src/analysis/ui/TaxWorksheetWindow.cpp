/*
 * Builds tax worksheets for a fiscal period, shows them on tabs and prints them. The year list and
 * the two date pickers set m_start and m_end; RefreshWorksheets reads the rows for that period
 * once into m_rows, and the fill methods derive each visible sheet from them. The tax change date
 * decides which pair of standard sheets is in use, so it must be loaded before a refresh. Reports
 * are built from the same rows and from the m_shown values, which keep the period and year that
 * were read even if the pickers have moved since.
 */
#include "analysis/ui/TaxWorksheetWindow.h"

#include "analysis/TaxWorksheetReports.h"
#include "common/Conversions.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/RunFlags.h"
#include "common/TextFormat.h"
#include "common/WorkInProgress.h"
#include "common/ui/WaitCursor.h"
#include "data/ActionProbe.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/FoundInfo.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/GlyphIcon.h"
#include "widgets/ui/ReportFrame.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// These are positions in PageControl1, so they must follow the order of the tabs added in the
// constructor. The report names in ePrintExecute are in this order too.
constexpr int TabSimplified = 0;
constexpr int TabInclusive = 1;
constexpr int TabExclusive = 2;
constexpr int TabRevisedInclusive = 3;
constexpr int TabRevisedExclusive = 4;

QAction *toolAction(QWidget *owner, const char *name, const QString &caption, const QString &glyph)
{
    auto *a = new QAction(QIcon(GlyphPixmap(24, glyph, QColor(0x15, 0x65, 0xc0), 4)), caption, owner);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// Makes a DateBox but returns it as its base type; both pickers share the format and the calendar
// popup.
QDateEdit *picker(QWidget *parent, const char *name)
{
    auto *d = new DateBox(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    d->setCalendarPopup(true);
    return d;
}

// Gives the tab page a layout without margins so that the grid fills it and follows its size.
StringGrid *grid(QWidget *tab, const char *name)
{
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *g = new StringGrid(tab);
    g->setObjectName(QString::fromLatin1(name));
    g->setReadOnly(true);
    g->setRowSelect(true);
    g->setStriped(true);
    g->setStripeColor(TaxStripeColor());
    g->setFixedColors(QColor(Qt::lightGray), QColor(Qt::black));
    layout->addWidget(g);
    return g;
}

// Columns of a standard-taxation grid: "#", the four text columns, the amounts right-aligned.
void standardColumns(StringGrid *g, bool revised)
{
    const QStringList titles = StandardSheetTitles(revised);
    // One width per title, read without a bounds check: the title list must not be longer than 10
    // entries when revised and 8 when not.
    const std::vector<int> widths = revised ? std::vector<int>{80, 50, 50, 171, 90, 90, 90, 90, 90, 90}
                                            : std::vector<int>{80, 45, 45, 204, 90, 90, 90, 90};
    std::vector<GridColumn> columns{GridColumn(QStringLiteral("#"), 30)};
    for (int c = 0; c < titles.size(); ++c) {
        GridColumn col(titles[c], widths[size_t(c)]);
        // Titles 0 to 3 are text. The "#" column shifts them by one, so amounts start at grid
        // column 5, which drawTotalCell and FitColumns rely on.
        if (c >= 4)
            col = col.right().masked(QStringLiteral("#,##0"));
        columns.push_back(col);
    }
    g->setColumns(columns);
    // The fixed rows are the title rows plus the total row below them. The total is therefore row
    // 2 when revised and row 1 otherwise, as in fillStandard and drawTotalCell.
    g->setFixedRows(revised ? 3 : 2);
    if (revised) {
        // The titles of the text and non-taxable columns stand over both title rows; the taxable
        // titles stand once over their two rates.
        for (int c : {0, 1, 2, 3, 4, 9, 10})
            g->setHeaderSpan(0, c, 2, 1);
        g->setHeaderSpan(0, 5, 1, 2);
        g->setHeaderSpan(0, 7, 1, 2);
        g->setCellText(1, 5, QStringLiteral("標準課税10％"));
        g->setCellText(1, 6, QStringLiteral("軽減課税8％"));
        g->setCellText(1, 7, QStringLiteral("標準課税10％"));
        g->setCellText(1, 8, QStringLiteral("軽減課税8％"));
    }
}

} // namespace

// Builds the controls, connects them, then loads in a fixed order: year list, period, tax date,
// worksheets. Each step reads what the one before it has set.
Tfmtaxes2::Tfmtaxes2(Services &services, Db &db, QWidget *parent, QDate today)
    : TChildWindow(parent, &services), m_services(services), m_db(db), m_today(today)
{
    setObjectName(QStringLiteral("fmtaxes2"));
    setWindowTitle(QStringLiteral("課税資料"));
    // The window deletes itself when closed, so it must be created with new, and pointers to it
    // end with the close.
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TopPanel1 = new QWidget(this);
    TopPanel1->setObjectName(QStringLiteral("TopPanel1"));
    auto *top = new QHBoxLayout(TopPanel1);
    top->setContentsMargins(4, 4, 4, 4);
    top->addWidget(new QLabel(QStringLiteral("　事業年度"), TopPanel1));
    Nendo = new QComboBox(TopPanel1);
    Nendo->setObjectName(QStringLiteral("Nendo"));
    Nendo->setMinimumContentsLength(8);
    top->addWidget(Nendo);
    top->addWidget(new QLabel(QStringLiteral("　期間"), TopPanel1));
    DateTimePicker1 = picker(TopPanel1, "DateTimePicker1");
    DateTimePicker2 = picker(TopPanel1, "DateTimePicker2");
    top->addWidget(DateTimePicker1);
    top->addWidget(new QLabel(QStringLiteral("～"), TopPanel1));
    top->addWidget(DateTimePicker2);
    Button1 = new QPushButton(QStringLiteral("表示更新"), TopPanel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    top->addWidget(Button1);
    top->addStretch(1);
    ToolBar = new QToolBar(TopPanel1);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ePrint = toolAction(this, "ePrint", QStringLiteral("印刷"), QStringLiteral("印"));
    eHelp = toolAction(this, "eHelp", QStringLiteral("ヘルプ"), QStringLiteral("？"));
    eExit = toolAction(this, "eExit", QStringLiteral("閉じる"), QStringLiteral("閉"));
    ToolBar->addAction(ePrint);
    ToolBar->addAction(eHelp);
    ToolBar->addAction(eExit);
    top->addWidget(ToolBar);
    layout->addWidget(TopPanel1);

    MasterPanel = new QWidget(this);
    MasterPanel->setObjectName(QStringLiteral("MasterPanel"));
    auto *master = new QVBoxLayout(MasterPanel);
    master->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(MasterPanel);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    const auto tab = [this](const char *name, const QString &caption) {
        auto *w = new QWidget(PageControl1);
        w->setObjectName(QString::fromLatin1(name));
        PageControl1->addTab(w, caption);
        return w;
    };
    TabSheet1 = tab("TabSheet1", QStringLiteral("簡易課税"));
    TabSheet2 = tab("TabSheet2", QStringLiteral("本則課税（税込）"));
    // Two pairs of tabs share their captions. RefreshWorksheets shows only one pair at a time, so
    // the user does not see both.
    TabSheet3 = tab("TabSheet3", QStringLiteral("本則課税（税抜）"));
    TabSheet4 = tab("TabSheet4", QStringLiteral("本則課税（税込）"));
    TabSheet5 = tab("TabSheet5", QStringLiteral("本則課税（税抜）"));
    StrGridEx1 = grid(TabSheet1, "StrGridEx1");
    StrGridEx2 = grid(TabSheet2, "StrGridEx2");
    StrGridEx3 = grid(TabSheet3, "StrGridEx3");
    StrGridEx4 = grid(TabSheet4, "StrGridEx4");
    StrGridEx5 = grid(TabSheet5, "StrGridEx5");
    StrGridEx1->setColumns({GridColumn(QStringLiteral("#"), 30), GridColumn(QStringLiteral("項目"), 420),
                            GridColumn(QStringLiteral("金額"), 160).right().masked(QStringLiteral("#,##0"))});
    standardColumns(StrGridEx2, false);
    standardColumns(StrGridEx3, false);
    standardColumns(StrGridEx4, true);
    standardColumns(StrGridEx5, true);
    // g is captured by value, so drawTotalCell can tell from the pointer whether the grid has one
    // or two title rows.
    for (StringGrid *g : {StrGridEx2, StrGridEx3, StrGridEx4, StrGridEx5})
        g->setDrawCellHandler([this, g](QPainter &painter, const QRect &rect, int row, int col, bool) {
            return drawTotalCell(g, painter, rect, row, col);
        });
    master->addWidget(PageControl1);
    layout->addWidget(MasterPanel, 1);

    // activated comes only from the user. Setting the index in code, as FillYearCombo and
    // SyncYearFromPickers do, starts no reload.
    connect(Nendo, &QComboBox::activated, this, [this] { NendoSelect(); });
    // dateChanged, unlike activated, also fires on setDate from code, which is why
    // SetFiscalYearPeriod raises m_syncing.
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this] { DateTimePicker1Change(); });
    connect(DateTimePicker2, &QDateEdit::dateChanged, this, [this] { DateTimePicker1Change(); });
    DateTimePicker1->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(ePrint, &QAction::triggered, this, [this] { ePrintExecute(); });
    connect(eHelp, &QAction::triggered, this, [this] { eHelpExecute(); });
    connect(eExit, &QAction::triggered, this, [this] { eExitExecute(); });
    // A page that has not been in front may not have its final size yet, so the columns are fitted
    // again on each change of tab.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { FitColumns(); });
    eHelp->setEnabled(bool(m_services.openHelp));

    // services is held by reference and must outlive the window.
    showReports = [&services](const QStringList &names) {
        if (services.printDlg)
            services.printDlg->ShowReports(names, 0);
    };
    // Three report entries serve the five sheets. The two standard ones use the job's variant to
    // choose, with 2 meaning the tax-exclusive sheet.
    if (services.printDlg) {
        ReportRegistry &reports = services.printDlg->Reports();
        const QString owner = QStringLiteral("Tfmtaxes2");
        reports.attach(this, owner, QStringLiteral("PrintSimplified"),
                       [this](const ReportJob &job) { return PrintSimplified(job.canvas, job.settings); });
        reports.attach(this, owner, QStringLiteral("PrintStandard"), [this](const ReportJob &job) {
            return PrintStandard(job.canvas, job.settings, job.variant());
        });
        reports.attach(this, owner, QStringLiteral("PrintStandardRevised"), [this](const ReportJob &job) {
            return PrintStandardRevised(job.canvas, job.settings, job.variant());
        });
    }

    // FormCreate
    m_fiscalStartMonth = services.dm.foundInfo().StartMonth;
    // A start month outside 1 to 12, such as 0 or 13, counts as January.
    if (m_fiscalStartMonth < 1 || m_fiscalStartMonth > 12)
        m_fiscalStartMonth = 1;
    m_businessCategory = services.dm.foundInfo().FreeInt;
    FillYearCombo();
    SetFiscalYearPeriod();
    PageControl1->setCurrentIndex(TabSimplified);
    LoadTaxDate();
    RefreshWorksheets();
}

Tfmtaxes2::~Tfmtaxes2() = default;

// The date given to the constructor wins; an invalid one means the system date.
QDate Tfmtaxes2::todayDate() const
{
    return m_today.isValid() ? m_today : QDate::currentDate();
}

void Tfmtaxes2::FillYearCombo()
{
    const TaxYearList list = TaxYearItems(todayDate(), m_fiscalStartMonth);
    Nendo->clear();
    Nendo->addItems(list.items);
    Nendo->setCurrentIndex(list.selected);
}

void Tfmtaxes2::SetFiscalYearPeriod()
{
    const TaxPeriod p = TaxYearPeriod(Nendo->currentText(), m_fiscalStartMonth);
    // Text that yields no period leaves dates and pickers as they were.
    if (!p.start.isValid())
        return;
    m_start = p.start;
    m_end = p.end;
    // Without the flag, setting the first picker would call SyncYearFromPickers, which would copy
    // the old date of the second picker into m_end, and the next line would then set that old end
    // again.
    m_syncing = true;
    DateTimePicker1->setDate(m_start);
    DateTimePicker2->setDate(m_end);
    m_syncing = false;
    showPeriod();
}

// Runs when the user edits a date. It takes over the period and the matching year but reads no
// figures; that waits for Button1.
void Tfmtaxes2::SyncYearFromPickers()
{
    m_start = DateTimePicker1->date();
    m_end = DateTimePicker2->date();
    // A year the list does not hold leaves it without a choice, which blocks refresh and print.
    Nendo->setCurrentIndex(Nendo->findText(TaxYearItemOf(m_start, m_fiscalStartMonth)));
    showPeriod();
}

// After a stopped read the status line says so instead of naming a period, until another refresh
// resets m_stopped.
void Tfmtaxes2::showPeriod()
{
    setStatusText(m_stopped ? QString::fromUtf16(ReportFrame::ReportStoppedText) : PeriodText());
}

void Tfmtaxes2::LoadTaxDate()
{
    try {
        m_taxChangeDate = LoadTaxCalendar(m_db).taxDate();
    } catch (const std::exception &e) {
        // The error is reported and the earlier date stays in use, so the window still opens.
        ReportDbError(e);
    }
}

void Tfmtaxes2::NendoSelect()
{
    // The period must be set first, since the refresh reads m_start and m_end.
    SetFiscalYearPeriod();
    RefreshWorksheets();
}

void Tfmtaxes2::DateTimePicker1Change()
{
    if (!m_syncing)
        SyncYearFromPickers();
}

void Tfmtaxes2::Button1Click()
{
    // The start must lie strictly before the end and a year must be chosen; otherwise the click
    // does nothing.
    if (m_start < m_end && !Nendo->currentText().isEmpty())
        RefreshWorksheets();
}

// Reads the rows for the current period, switches to the fitting pair of tabs and fills the
// sheets. While another read holds the busy flag it returns before touching anything.
void Tfmtaxes2::RefreshWorksheets()
{
    // Another window's read runs: said, nothing read.
    if (RefusedWhileBusy(m_services.dm))
        return;
    BusyGuard busy(m_services.flags);
    if (!busy.acquired())
        return;
    // Window events can run during the read, so the controls are disabled to keep the period and
    // the tabs from changing under it.
    TopPanel1->setEnabled(false);
    MasterPanel->setEnabled(false);
    QElapsedTimer timer;
    timer.start();
    WaitCursor wait;
    ShowMainGauge(100);
    // Undoes the gauge and the disabled panels on every way out. Being declared last, it runs
    // before the wait cursor and the busy guard are released.
    struct Restore {
        Tfmtaxes2 *self;
        ~Restore()
        {
            SetMainGaugeProgress(0);
            HideMainGauge();
            self->TopPanel1->setEnabled(true);
            self->MasterPanel->setEnabled(true);
        }
    } restore{this};

    m_revised = TaxSheetRevised(m_start, m_taxChangeDate);
    // Taken before the visibility changes, because hiding the current tab makes the tab widget
    // choose another one.
    const int current = PageControl1->currentIndex();
    PageControl1->setTabVisible(TabInclusive, !m_revised);
    PageControl1->setTabVisible(TabExclusive, !m_revised);
    PageControl1->setTabVisible(TabRevisedInclusive, m_revised);
    PageControl1->setTabVisible(TabRevisedExclusive, m_revised);
    // The same list of the other pair stays in front.
    if (current != TabSimplified) {
        // Keeps the inclusive or exclusive choice across the pairs: tab 2 becomes 4 when the
        // period turns out revised, and 4 becomes 2 the other way.
        const bool exclusiveTab = current == TabExclusive || current == TabRevisedExclusive;
        PageControl1->setCurrentIndex(m_revised ? (exclusiveTab ? TabRevisedExclusive : TabRevisedInclusive)
                                                : (exclusiveTab ? TabExclusive : TabInclusive));
    }

    m_rows.clear();
    // Frozen here for the report heading, since the pickers can be changed afterwards without a
    // new read.
    m_shownStart = m_start;
    m_shownEnd = m_end;
    m_shownYear = Nendo->currentText();
    bool stopped = false;
    try {
        // Read on the reading connection: on SQLite one of its own, so that the window events it
        // lets run use the main one, which is inside no statement meanwhile.
        Db &reading = m_services.dm.readingConnection(m_db);
        // The close of this window or of the program meanwhile stops the query as a cancel does.
        const WorkInProgress read(this, [this] { m_services.flags.ProgressAborted = true; });
        QueryProgressScope progress(reading, m_services.flags);
        // The inner try sits inside the progress scope because the handler asks that scope whether
        // the user stopped the query. Anything else is thrown on to the outer handler, which
        // reports it.
        try {
            m_rows = BuildTaxWorksheet(reading, m_start, m_end, m_revised, todayDate());
        } catch (...) {
            if (!progress.aborted())
                throw;
            m_rows.clear(); // stopped: nothing failed, and the window says it holds no figures
            stopped = true;
        }
    } catch (const std::exception &e) {
        // A failed aggregation leaves every tab empty.
        m_rows.clear();
        ReportDbError(e);
    }
    // Filling can fail as well, since the tax-exclusive sheets read the store settings from the
    // database.
    try {
        fillSimplified();
        if (m_revised) {
            fillStandard(StrGridEx4, StandardSheet::RevisedInclusive);
            fillStandard(StrGridEx5, StandardSheet::RevisedExclusive);
        } else {
            fillStandard(StrGridEx2, StandardSheet::Inclusive);
            fillStandard(StrGridEx3, StandardSheet::Exclusive);
        }
    } catch (const std::exception &e) {
        // With m_rows empty, fillStandard skips that database read, so the second pass only blanks
        // the grids and no half-filled sheet remains.
        m_rows.clear();
        fillSimplified();
        fillStandard(m_revised ? StrGridEx4 : StrGridEx2, m_revised ? StandardSheet::RevisedInclusive : StandardSheet::Inclusive);
        fillStandard(m_revised ? StrGridEx5 : StrGridEx3, m_revised ? StandardSheet::RevisedExclusive : StandardSheet::Exclusive);
        ReportDbError(e);
    }
    m_stopped = stopped;
    // Must follow m_stopped, which decides the text.
    showPeriod();
    FitColumns();
    if (m_services.flags.ShowElapsedTime)
        SetMainStatusText(FloatToStrSafe(double(timer.elapsed()) / 1000.0));
}

// Reads the store settings from the database at each call, so it uses current values and can
// throw. convertAt, when given, is a single date for the conversion of all rows.
TaxExclusion Tfmtaxes2::exclusion(std::optional<QDate> convertAt)
{
    const FoundInfoRow info = ReadFoundInfo(m_db);
    return TaxExclusion{TaxCalendar(info.TaxDate), info.Beam1End, convertAt};
}

void Tfmtaxes2::fillSimplified()
{
    // The lines are kept in m_simplified so that PrintSimplified prints exactly what the grid
    // shows.
    m_simplified = SimplifiedWorksheet(m_rows, m_businessCategory, m_start, m_taxChangeDate);
    // The header plus at least one row. With no lines that row stays blank, which ePrintExecute
    // takes as a sign that there is nothing to print.
    StrGridEx1->setRowCount(std::max<int>(int(m_simplified.size()), 1) + 1);
    for (int r = 1; r < StrGridEx1->rowCount(); ++r)
        StrGridEx1->clearRow(r);
    for (size_t i = 0; i < m_simplified.size(); ++i)
        StrGridEx1->setRowTexts(int(i) + 1, {QString(), m_simplified[i].caption, m_simplified[i].amount});
    StrGridEx1->viewport()->update();
}

// Writes one standard sheet. The first line lands on the fixed total row and the rest follow below
// it.
void Tfmtaxes2::fillStandard(StringGrid *g, StandardSheet sheet)
{
    const bool revised = sheet == StandardSheet::RevisedInclusive || sheet == StandardSheet::RevisedExclusive;
    const int totalRow = revised ? 2 : 1;
    const bool exclusive = sheet == StandardSheet::Exclusive || sheet == StandardSheet::RevisedExclusive;
    std::vector<StandardSheetLine> lines;
    // No rows means no lines, and the settings are not read either; the error path of
    // RefreshWorksheets depends on this.
    if (!m_rows.empty())
        lines = StandardSheetLines(m_rows, sheet, exclusive ? exclusion() : TaxExclusion{});
    // At least the total row and one blank row. A revised sheet without lines has 2 + 2 = 4 rows;
    // an unrevised one with five lines has 1 + 5 = 6.
    g->setRowCount(totalRow + std::max<int>(int(lines.size()), 2));
    // The total row is blanked cell by cell from column 1, because the clearing loop below starts
    // under it.
    for (int c = 1; c < g->colCount(); ++c)
        g->setCellText(totalRow, c, QString());
    for (int r = totalRow + 1; r < g->rowCount(); ++r)
        g->clearRow(r);
    for (size_t i = 0; i < lines.size(); ++i) {
        const StandardSheetLine &l = lines[i];
        QStringList texts{QString(), l.total ? QString() : ShortDateText(l.date), l.card, l.ctype, l.name};
        // An absent amount becomes blank text, which keeps it apart from a real 0.
        for (const std::optional<Currency> &v : l.amounts)
            texts << (v ? v->toString() : QString());
        g->setRowTexts(totalRow + int(i), texts);
    }
    g->viewport()->update();
}

// Paints the total row in its own colours and returns true. Other rows and the "#" column return
// false, unpainted.
bool Tfmtaxes2::drawTotalCell(StringGrid *g, QPainter &painter, const QRect &rect, int row, int col)
{
    const bool revised = g == StrGridEx4 || g == StrGridEx5;
    const int totalRow = revised ? 2 : 1;
    if (row != totalRow || col < 1)
        return false;
    painter.save();
    painter.fillRect(rect, TaxGridTotalColor());
    painter.setPen(QColor(Qt::lightGray));
    painter.drawLine(rect.topLeft(), rect.topRight());
    QString text;
    // Amounts start at column 5. The caption in column 4 is drawn on the unrevised sheets only,
    // and other text columns get just the background.
    if (col == 4 && !revised)
        text = QStringLiteral("合計 ");
    else if (col >= 5)
        text = FormatNumber(StrToCurrSafe(g->cellText(row, col)), 0, true);
    if (!text.isEmpty()) {
        painter.setPen(Qt::white);
        painter.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    painter.restore();
    return true;
}

void Tfmtaxes2::FitColumns()
{
    // The partner column takes the width the other columns leave.
    for (StringGrid *g : {StrGridEx2, StrGridEx3, StrGridEx4, StrGridEx5}) {
        int others = 0;
        for (int c = g->fixedCols(); c < g->colCount(); ++c)
            if (c != 4)
                others += std::max(0, g->colWidth(c));
        // With the other columns at 530, a viewport of 900 leaves 370. At 600 only 70 would be
        // left, so the minimum of 100 applies.
        g->setColWidth(4, std::max(100, g->viewport()->width() - others));
    }
}

// Period and year come from the last read, not from the pickers, so the heading matches the
// printed figures. Store number and name are read afresh.
TaxReportHead Tfmtaxes2::reportHead()
{
    TaxReportHead head;
    const FoundInfoRow info = ReadFoundInfo(m_db);
    head.storeNo = info.StoreNo;
    head.storeName = info.StoreName;
    head.yearItem = m_shownYear;
    head.start = m_shownStart;
    head.end = m_shownEnd;
    head.today = todayDate();
    return head;
}

void Tfmtaxes2::ePrintExecute()
{
    m_services.dm.checkSessionAlive();
    // Checks the period now chosen; a start equal to the end is accepted here, unlike in
    // Button1Click.
    if (Nendo->currentText().isEmpty() || m_start > m_end) {
        ShowWarning(QStringLiteral("期間が不正です。"));
        return;
    }
    const int tab = PageControl1->currentIndex();
    // The simplified sheet is judged by its first caption cell, the standard sheets by the rows
    // read.
    const bool empty = tab == TabSimplified ? StrGridEx1->cellText(1, 1).isEmpty() : m_rows.empty();
    if (empty) {
        ShowWarning(QStringLiteral("印刷するデータはありません。"));
        return;
    }
    // Picked by tab index, so the order must match the tab constants.
    static const QStringList names{QStringLiteral("[A4横]　簡易課税"), QStringLiteral("[A4横]　本則課税（税込）"),
                                   QStringLiteral("[A4横]　本則課税（税抜）"),
                                   QStringLiteral("[A4横]　本則課税（税込）消費税改正"),
                                   QStringLiteral("[A4横]　本則課税（税抜）消費税改正")};
    if (showReports)
        showReports({names.value(tab)});
}

bool Tfmtaxes2::PrintSimplified(TPrevX &canvas, const PrintSettings &settings)
{
    return PrintTaxSimplified(canvas, settings, reportHead(), m_simplified);
}

bool Tfmtaxes2::PrintStandard(TPrevX &canvas, const PrintSettings &settings, int variant)
{
    // Refuses when the rows were read for the revised sheets, which PrintStandardRevised prints.
    // The two methods exclude each other through m_revised.
    if (m_revised || m_rows.empty())
        return false;
    const bool exclusive = variant == 2;
    // The lines are worked out again from m_rows with the same arguments as in fillStandard. For
    // the exclusive sheet the store settings are read again too.
    const std::vector<StandardSheetLine> lines =
        StandardSheetLines(m_rows, exclusive ? StandardSheet::Exclusive : StandardSheet::Inclusive,
                           exclusive ? exclusion() : TaxExclusion{});
    return PrintTaxStandard(canvas, settings, reportHead(), lines, exclusive);
}

bool Tfmtaxes2::PrintStandardRevised(TPrevX &canvas, const PrintSettings &settings, int variant)
{
    if (!m_revised || m_rows.empty())
        return false;
    // Variant 2 is the exclusive sheet; other values print the inclusive one.
    const bool exclusive = variant == 2;
    // The list by rate converts every row, its total too, at the period start.
    const std::vector<StandardSheetLine> lines =
        StandardSheetLines(m_rows, exclusive ? StandardSheet::RevisedExclusive : StandardSheet::RevisedInclusive,
                           exclusive ? exclusion(m_shownStart) : TaxExclusion{});
    return PrintTaxStandardRevised(canvas, settings, reportHead(), lines, exclusive);
}

void Tfmtaxes2::eHelpExecute()
{
    if (m_services.openHelp)
        m_services.openHelp(160);
}

void Tfmtaxes2::eExitExecute()
{
    closeWindow();
}

bool Tfmtaxes2::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the first picker goes on to the next control.
    if (watched == DateTimePicker1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Moves the focus as the Tab key would. Returning true uses up the key press, so
            // neither the picker nor a default button sees it.
            DateTimePicker2->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return TChildWindow::eventFilter(watched, event);
}

// Takes over the shared status line when the window comes to the front.
void Tfmtaxes2::windowActivated()
{
    // The date is read again when a read without a user request is allowed. A changed date takes
    // effect at the next refresh; the sheets shown are not rebuilt here.
    if (m_services.dm.mayReadUnasked(&m_db))
        LoadTaxDate();
    showPeriod();
    SetStatusPanelText(1, QString());
    SetStatusPanelText(5, QStringLiteral("参照"));
    ShowStatusIcon(1);
}

void Tfmtaxes2::showEvent(QShowEvent *event)
{
    TChildWindow::showEvent(event);
    // The viewport width is known only once the window is laid out, so the base class handles the
    // event first. The same order holds in resizeEvent.
    FitColumns();
}

void Tfmtaxes2::resizeEvent(QResizeEvent *event)
{
    TChildWindow::resizeEvent(event);
    FitColumns();
}
