/*
 * Runs a report window from its choices to its filled grids. The handlers of the period, key,
 * party and second choice all lead to Refresh, which locks the window, gives Query the pickers'
 * period and then settles the status text, row count and column widths. Query and recordCount come
 * from the derived screen, while m_stopped carries the outcome of the last read on to the status
 * bar. ReportGridPanel keeps a totals row aligned with its result grid, and the CSV export reads
 * that result grid back.
 */
#include "widgets/ui/ReportFrame.h"

#include "common/Conversions.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/RunFlags.h"
#include "common/WorkInProgress.h"
#include "common/ui/WaitCursor.h"
#include "data/ActionProbe.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/GlyphIcon.h"
#include "widgets/ui/GridHelpers.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

void FitReportColumns(StringGrid &grid, const ColumnFit &fit)
{
    const int client = grid.viewport()->width();
    // The span is held at 1 or more so that the division is always defined. With deduct 790, span
    // 753 and a client width of 1000, f is 210 / 753, about 0.279, and a base of 272 becomes 348.
    // At a client width of 790 the columns have their base widths; below that f is negative and
    // they shrink, but not under 1 pixel.
    const double f = double(client - fit.deduct) / double(std::max(fit.span, 1));
    for (const auto &[col, base] : fit.scaled)
        if (col < grid.colCount())
            grid.setColWidth(col, std::max(1, int(std::nearbyint(base * (1.0 + f)))));
    if (fit.stretchColumn < 0 || fit.stretchColumn >= grid.colCount())
        return;
    int sum = 0;
    // The sum includes the stretch column itself, so the difference to the client width is added
    // to its present width: client 1000, sum 940 and a stretch column of 150 give 210. When the
    // others leave too little room it stops at 40, and the columns together may then be wider than
    // the client area.
    for (int c = 0; c < grid.colCount(); ++c)
        sum += std::max(grid.colWidth(c), 0);
    const int width = grid.colWidth(fit.stretchColumn) + (client - sum);
    grid.setColWidth(fit.stretchColumn, std::max(40, width));
}

// --- ReportGridPanel ---------------------------------------------------------------------------

ReportGridPanel::ReportGridPanel(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Grid = new StringGrid(this);
    Grid->setObjectName(QStringLiteral("ResultGrid"));
    Grid->setReadOnly(true);
    Grid->setRowSelect(true);
    Totals = new StringGrid(this);
    Totals->setObjectName(QStringLiteral("MOStringGrid2"));
    Totals->setReadOnly(true);
    Totals->setFixedRows(0);
    Totals->setRowNumbers(false);
    Totals->setStriped(false);
    Totals->setRowCount(1);
    // The totals grid shows no scroll bars, yet its horizontal one still holds the scroll position
    // that the result grid's bar sets below.
    Totals->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Totals->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Totals->setFixedHeight(Totals->defaultRowHeight() + 4);
    Totals->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(Grid, 1);
    layout->addWidget(Totals);
    setTotalsColor(QColor(0x00, 0x66, 0x99));
    // The totals stay under their columns when the grid scrolls sideways.
    connect(Grid->horizontalScrollBar(), &QScrollBar::valueChanged, Totals->horizontalScrollBar(), &QScrollBar::setValue);
    // The viewport is watched rather than the grid because its width is what the fit uses, and it
    // also changes when a vertical scroll bar comes or goes.
    Grid->viewport()->installEventFilter(this);
}

void ReportGridPanel::setColumnFit(const ColumnFit &fit)
{
    // Kept for eventFilter, which applies the rule again at each resize; a direct call of
    // fitColumns fits once and is not remembered.
    m_fit = fit;
    fitColumns(fit);
}

bool ReportGridPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Grid->viewport() && event->type() == QEvent::Resize && m_fit)
        fitColumns(*m_fit);
    // The resize is only observed here; passing it on lets the viewport handle it as usual.
    return QWidget::eventFilter(watched, event);
}

void ReportGridPanel::setColumns(const std::vector<GridColumn> &columns)
{
    Grid->setColumns(columns);
    // The titles are cleared in a copy, since csvTable later reads them from the result grid's
    // columns.
    std::vector<GridColumn> foot = columns;
    for (GridColumn &c : foot)
        c.title.clear();
    Totals->setColumns(foot);
    Totals->setRowCount(1);
}

void ReportGridPanel::setTotalsColor(const QColor &color)
{
    // Reaches the columns the totals grid has at the time of the call, changing the colours in
    // each specification and leaving its other settings as they were.
    for (int c = 0; c < Totals->colCount(); ++c) {
        GridColumn column = Totals->columnSpec(c);
        column.colors(color, Qt::white);
        Totals->setColumn(c, column);
    }
    Totals->setFixedColors(color, Qt::white);
    Totals->setStyleSheet(QStringLiteral("QTableWidget { background: %1; color: white; }").arg(color.name()));
}

void ReportGridPanel::sizeRows(int records)
{
    SizeGridToQuery(records, *Grid);
    // The old sums are wiped together with the rows, so a query that writes no totals leaves none
    // from the previous period.
    for (int c = 0; c < Totals->colCount(); ++c)
        Totals->setCellText(0, c, QString());
}

void ReportGridPanel::fitColumns(const ColumnFit &fit)
{
    FitReportColumns(*Grid, fit);
    // Copies the finished widths, so it has to follow the fit. Equal widths and the linked scroll
    // position together keep each total under its column.
    for (int c = 0; c < Grid->colCount() && c < Totals->colCount(); ++c)
        Totals->setColWidth(c, Grid->colWidth(c));
}

CsvTable ReportGridPanel::csvTable() const
{
    CsvTable table;
    // A grid of 4 columns and 11 rows gives 3 titles and 10 rows of 3 texts. The totals grid is
    // not exported.
    for (int c = 1; c < Grid->colCount(); ++c)
        table.titles << Grid->columnSpec(c).title;
    for (int r = 1; r < Grid->rowCount(); ++r) {
        QStringList row;
        for (int c = 1; c < Grid->colCount(); ++c)
            row << Grid->cellText(r, c);
        table.rows << row;
    }
    return table;
}

// --- ReportFrame --------------------------------------------------------------------------------

ReportFrame::ReportFrame(Tdm &dm, ReportFrameSetup setup, QWidget *parent)
    : TChildWindow(parent), m_dm(dm), m_setup(std::move(setup))
{
    // The setup argument has been moved from, so the constructor reads m_setup. Controls the setup
    // leaves out stay null, which the handlers test for. No refresh starts here, because Query is
    // pure virtual until the derived screen exists.
    setWindowTitle(m_setup.caption);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel1"));
    auto *top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(6, 2, 6, 2);
    auto *periodLabel = new QLabel(QStringLiteral("表示期間"), TopPanel);
    top->addWidget(periodLabel);
    const auto picker = [this](const char *name) {
        auto *edit = new DateBox(TopPanel);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        edit->setCalendarPopup(true);
        edit->setMinimumWidth(110);
        return edit;
    };
    StartDate = picker("StartDate");
    top->addWidget(StartDate);
    auto *tilde = new QLabel(QStringLiteral("～"), TopPanel);
    top->addWidget(tilde);
    EndDate = picker("EndDate");
    top->addWidget(EndDate);
    PeriodBar = new QToolBar(TopPanel);
    PeriodBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_periodGroup = new QActionGroup(this);
    m_periodGroup->setExclusive(true);
    // The tag travels in the action's data to eRefreshExecute, which uses it as the period code.
    // Tag 0 is a plain button; the others are checkable and exclude each other.
    const auto periodAction = [this](const char *name, const QString &caption, int tag) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setData(tag);
        if (tag != 0) {
            a->setCheckable(true);
            m_periodGroup->addAction(a);
        }
        PeriodBar->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { eRefreshExecute(a); });
        return a;
    };
    eRefresh = periodAction("eRefresh", QStringLiteral("更新"), 0);
    eRefresh->setIcon(QIcon(GlyphPixmap(20, QStringLiteral("更"), QColor(0x15, 0x65, 0xc0), 4)));
    QAction *periodSeparator = PeriodBar->addSeparator();
    eKongetu = periodAction("eKongetu", QStringLiteral("今月"), PresetThisMonth);
    Action2 = periodAction("Action2", QStringLiteral("先月"), PresetLastMonth);
    Action3 = periodAction("Action3", QStringLiteral("今年度"), PresetThisFiscalYear);
    // setChecked does not emit triggered, so marking this month starts no read.
    eKongetu->setChecked(true);
    // The controls are hidden, not left out, so period() and setPeriod still work through the
    // pickers on such a screen.
    if (!m_setup.periodPickers) {
        for (QWidget *w : {static_cast<QWidget *>(periodLabel), static_cast<QWidget *>(StartDate), static_cast<QWidget *>(tilde),
                           static_cast<QWidget *>(EndDate)})
            w->hide();
        for (QAction *a : {periodSeparator, eKongetu, Action2, Action3})
            a->setVisible(false);
    }
    top->addWidget(PeriodBar);
    top->addStretch();
    ActionBar = new QToolBar(TopPanel);
    ActionBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const auto tool = [this](const char *name, const QString &caption, const QString &glyph) {
        auto *a = new QAction(QIcon(GlyphPixmap(24, glyph, QColor(0x15, 0x65, 0xc0), 4)), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        ActionBar->addAction(a);
        return a;
    };
    if (m_setup.csv) {
        eCsv = tool("eCsv", QStringLiteral("CSV"), QStringLiteral("C"));
        eCsv->setToolTip(QStringLiteral("CSV出力"));
        connect(eCsv, &QAction::triggered, this, &ReportFrame::eCsvExecute);
    }
    ePrint = tool("ePrint", QStringLiteral("印刷"), QStringLiteral("印"));
    eExit = tool("eExit", QStringLiteral("閉じる"), QStringLiteral("閉"));
    connect(ePrint, &QAction::triggered, this, &ReportFrame::ePrintExecute);
    connect(eExit, &QAction::triggered, this, &ReportFrame::eExitExecute);
    top->addWidget(ActionBar);
    root->addWidget(TopPanel);

    KeyPanel = new QWidget(this);
    KeyPanel->setObjectName(QStringLiteral("TopPanel2"));
    m_keyLayout = new QHBoxLayout(KeyPanel);
    m_keyLayout->setContentsMargins(6, 2, 6, 2);
    if (!m_setup.keys.isEmpty()) {
        m_keyLayout->addWidget(new QLabel(QStringLiteral("項目"), KeyPanel));
        ComboBox1 = new QComboBox(KeyPanel);
        ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
        ComboBox1->addItems(m_setup.keys);
        ComboBox1->setCurrentIndex(0);
        m_keyLayout->addWidget(ComboBox1);
        // activated comes only from a choice by the user. Setting the index in code, as
        // ApplyKeyPreset does, therefore starts no refresh by itself.
        connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int) { ComboBox1Select(); });
    }
    if (!m_setup.partyLabel.isEmpty()) {
        m_keyLayout->addWidget(new QLabel(m_setup.partyLabel, KeyPanel));
        DBLookupComboBox1 = new QComboBox(KeyPanel);
        DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
        DBLookupComboBox1->setMinimumWidth(240);
        DBLookupComboBox1->setMaxVisibleItems(30);
        m_keyLayout->addWidget(DBLookupComboBox1);
        CheckBox1 = new QCheckBox(m_setup.allPartiesCaption, KeyPanel);
        CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
        CheckBox1->setChecked(true);
        m_keyLayout->addWidget(CheckBox1);
        connect(DBLookupComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int) { DBLookupComboBox1Click(); });
        // clicked, unlike toggled, stays silent on setChecked, so DBLookupComboBox1Click can
        // untick the box without causing a second refresh.
        connect(CheckBox1, &QCheckBox::clicked, this, [this](bool) { CheckBox1Click(); });
        // The starting state follows the rule of ComboBox1Select; a screen without a key list
        // counts as being on key 0.
        const bool byParty = !m_setup.partyOnEveryKey && (!ComboBox1 || ComboBox1->currentIndex() == 0);
        DBLookupComboBox1->setEnabled(!byParty);
        CheckBox1->setEnabled(!byParty);
    }
    if (!m_setup.secondLabel.isEmpty()) {
        m_keyLayout->addWidget(new QLabel(m_setup.secondLabel, KeyPanel));
        ComboBox2 = new QComboBox(KeyPanel);
        ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
        ComboBox2->addItems(m_setup.secondItems);
        ComboBox2->setCurrentIndex(0);
        m_keyLayout->addWidget(ComboBox2);
        connect(ComboBox2, qOverload<int>(&QComboBox::activated), this, [this](int) { ComboBox2Select(); });
    }
    m_keyLayout->addStretch();
    root->addWidget(KeyPanel);

    GridPanel = new QWidget(this);
    GridPanel->setObjectName(QStringLiteral("GridPanel"));
    m_bodyLayout = new QVBoxLayout(GridPanel);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    root->addWidget(GridPanel, 1);
    busyPanels = {TopPanel, KeyPanel, GridPanel};

    // Needs both pickers, so it comes after they are built.
    setPeriod(GetPresetPeriod(PresetThisMonth, m_dm.foundInfo().StartMonth, {}, todayDate()));
    resize(960, 600);
}

ReportFrame::~ReportFrame() = default;

Db &ReportFrame::queryDb(Db &db) const
{
    return m_dm.readingConnection(db);
}

DateRange ReportFrame::period() const
{
    return {StartDate->date(), EndDate->date()};
}

void ReportFrame::setPeriod(const DateRange &range)
{
    // No picker signal is connected in this class, so a new period reaches the grids only with the
    // next Refresh.
    StartDate->setDate(range.from);
    EndDate->setDate(range.to);
}

void ReportFrame::setBody(QWidget *body)
{
    // The layout makes GridPanel the body's parent, which is where csvTable and ShowStopped look
    // for grid panels.
    m_bodyLayout->addWidget(body);
}

QAction *ReportFrame::addToolAction(const char *name, const QString &caption, const QString &glyph)
{
    auto *a = new QAction(QIcon(GlyphPixmap(24, glyph, QColor(0x15, 0x65, 0xc0), 4)), caption, this);
    a->setObjectName(QString::fromLatin1(name));
    // Each new action goes directly before the same fixed one, so they keep their order of adding:
    // A, then B, then eCsv if there is one, then ePrint.
    ActionBar->insertAction(eCsv ? eCsv : ePrint, a);
    return a;
}

void ReportFrame::Refresh(int periodCode)
{
    // A second refresh asked during this window's own does nothing; one asked while another
    // window reads is refused, and said so.
    if (m_refreshing || RefusedWhileBusy(m_dm))
        return;
    // Declared before the other scope objects and so destroyed after them: the panels are enabled
    // again while the busy flag is still held.
    BusyGuard busy(m_dm.flags);
    if (!busy.acquired())
        return;
    m_refreshing = true;
    for (QWidget *w : std::as_const(busyPanels))
        w->setEnabled(false);
    QElapsedTimer timer;
    timer.start();
    WaitCursor wait;
    ShowMainGauge(100);
    // The destructor undoes the locking on every way out, including an exception that the handlers
    // below do not catch.
    struct Restore {
        ReportFrame *self;
        ~Restore()
        {
            self->m_refreshing = false;
            HideMainGauge();
            for (QWidget *w : std::as_const(self->busyPanels))
                w->setEnabled(true);
        }
    } restore{this};

    // The pickers move first and Query receives what they then hold, so the period shown is the
    // period read.
    setPeriod(GetPresetPeriod(periodCode, m_dm.foundInfo().StartMonth, period(), todayDate()));
    bool stopped = false;
    // Counted before the call, so a query that fails or is stopped counts as well.
    ++m_queries;
    try {
        if (m_dm.db()) {
            // The query reads on the reading connection (queryDb): on SQLite one of its own, so that
            // the window events it lets run use the main one, which is inside no statement meanwhile.
            Db &reading = m_dm.readDb();
            // The close of this window or of the program meanwhile stops the query as a cancel
            // does (the close of another window leaves it alone).
            const WorkInProgress read(this, [this] { m_dm.flags.ProgressAborted = true; });
            // Stands outside the inner try because the handler still has to ask it whether the
            // read was aborted.
            QueryProgressScope progress(reading, m_dm.flags);
            try {
                Query(period());
            } catch (...) {
                // Any exception during an abort is taken as the stop itself; otherwise it is
                // rethrown unchanged to the outer handler. A Query that returns normally counts as
                // complete, even if an abort was asked for late.
                if (!progress.aborted())
                    throw;
                stopped = true; // nothing failed: the window says it holds no figures
            }
        } else {
            // Without a database the query runs with no progress scope, so it can fail but not end
            // as stopped.
            Query(period());
        }
    } catch (const std::exception &e) {
        // The cycle goes on after an error: the row count is shown and the columns are fitted as
        // after a good read.
        ReportDbError(e);
    }
    // m_stopped still tells of the previous refresh here. The status text is cleared only if that
    // one was stopped, so a text set for another reason stays. The new value must be stored before
    // ShowRecordCount, which leaves the count blank after a stop.
    if (stopped)
        ShowStopped();
    else if (m_stopped)
        setStatusText(QString());
    m_stopped = stopped;
    ShowRecordCount();
    FitColumns();
    // The time runs from before the query until after the column fit, in seconds: 1530 ms is
    // passed on as 1.53.
    if (m_dm.flags.ShowElapsedTime)
        SetMainStatusText(FloatToStrSafe(double(timer.elapsed()) / 1000.0));
}

void ReportFrame::setParties(const QList<ReportParty> &parties)
{
    if (!DBLookupComboBox1)
        return;
    // The choice is remembered by ID, since clearing the list loses it and positions may differ in
    // the new one. 0 stands for no choice, so a party's ID must be above 0 to be restored.
    const qint64 chosen = DBLookupComboBox1->currentIndex() >= 0 ? DBLookupComboBox1->currentData().toLongLong() : 0;
    DBLookupComboBox1->clear();
    for (const ReportParty &p : parties)
        DBLookupComboBox1->addItem(p.name, p.id);
    // Adding to an empty combo box selects its first item, so no choice has to be set explicitly.
    // findData also gives -1 when the party is no longer listed.
    DBLookupComboBox1->setCurrentIndex(chosen > 0 ? DBLookupComboBox1->findData(chosen) : -1);
}

int ReportFrame::keyIndex() const
{
    return ComboBox1 ? ComboBox1->currentIndex() : 0;
}

qint64 ReportFrame::partyFilter() const
{
    // The null test comes first because the other tests use the lookup, and CheckBox1 is created
    // along with it. With party 42 chosen and the box unticked, key 1 gives 42, while key 0 gives
    // 0 unless partyOnEveryKey is set.
    if (!DBLookupComboBox1 || (keyIndex() == 0 && !m_setup.partyOnEveryKey) || CheckBox1->isChecked() || DBLookupComboBox1->currentIndex() < 0)
        return 0;
    return DBLookupComboBox1->currentData().toLongLong();
}

void ReportFrame::ComboBox1Select()
{
    if (DBLookupComboBox1) {
        // The same key rule as in partyFilter, so the party controls are enabled just where their
        // choice has an effect.
        const bool byParty = keyIndex() == 0 && !m_setup.partyOnEveryKey;
        DBLookupComboBox1->setEnabled(!byParty);
        CheckBox1->setEnabled(!byParty);
    }
    Refresh(0);
}

void ReportFrame::ApplyKeyPreset(QWidget *window, int item)
{
    auto *frame = qobject_cast<ReportFrame *>(window);
    if (!frame)
        return;
    // An item outside the list keeps the current key, but the refresh below still runs. A window
    // of another type is left alone.
    if (frame->ComboBox1 && item >= 0 && item < frame->ComboBox1->count())
        frame->ComboBox1->setCurrentIndex(item);
    frame->ComboBox1Select();
}

void ReportFrame::ComboBox2Select()
{
    Refresh(0);
}

void ReportFrame::CheckBox1Click()
{
    if (!CheckBox1 || !DBLookupComboBox1)
        return;
    // Ticking the box clears the lookup. With an empty list, unticking leaves no party chosen and
    // partyFilter stays at 0.
    if (CheckBox1->isChecked())
        DBLookupComboBox1->setCurrentIndex(-1);
    else if (DBLookupComboBox1->currentIndex() < 0 && DBLookupComboBox1->count() > 0)
        DBLookupComboBox1->setCurrentIndex(0);
    Refresh(0);
}

void ReportFrame::DBLookupComboBox1Click()
{
    // Choosing a party must untick the box, or partyFilter would go on returning 0.
    if (CheckBox1)
        CheckBox1->setChecked(false);
    Refresh(0);
}

void ReportFrame::eRefreshExecute(QAction *sender)
{
    m_dm.checkSessionAlive();
    // A period typed and not yet finished is the one to show; refused, nothing is read.
    if (!FinishTypedDates(this))
        return;
    // eRefresh carries 0 and keeps the typed period, as does a call without a sender; the preset
    // actions carry their own codes.
    Refresh(sender ? sender->data().toInt() : 0);
}

void ReportFrame::ePrintExecute()
{
    m_dm.checkSessionAlive();
    if (m_setup.refuseEmptyPrint && recordCount() == 0) {
        ShowWarning(QStringLiteral("印刷するデータはありません。"));
        return;
    }
    const QStringList names = reportNames();
    // Having no report for the current key, or no showReports set, ends the print without a
    // message.
    if (names.isEmpty() || !showReports)
        return;
    showReports(names);
}

CsvTable ReportFrame::csvTable() const
{
    // Only direct children are searched, so a panel nested inside another body widget is not found
    // and the table is empty. With several panels the first one found is exported.
    for (QWidget *w : GridPanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (auto *panel = qobject_cast<ReportGridPanel *>(w))
            return panel->csvTable();
    return {};
}

bool ReportFrame::ExportCsv(const QString &path)
{
    // An empty message means the file was written; anything else is the reason shown to the user.
    const QString message = WriteCsvFile(WithCsvExtension(path), csvTable());
    if (message.isEmpty())
        return true;
    ShowWarning(message);
    return false;
}

void ReportFrame::eCsvExecute()
{
    // A missing csvFileName is treated like a cancelled choice. ExportCsv reports its own failure,
    // so its result is not used.
    const QString path = csvFileName ? csvFileName() : QString();
    if (path.isEmpty())
        return;
    ExportCsv(path);
}

void ReportFrame::eExitExecute()
{
    closeWindow();
}

void ReportFrame::ShowRecordCount()
{
    // A stopped read counted nothing: no count rather than a 0 taken for the figure.
    SetStatusPanelText(1, m_stopped ? QString() : QString::number(recordCount()));
}

void ReportFrame::ShowStopped()
{
    // Clears whatever rows and totals the query had filled before it stopped, in each panel placed
    // directly in GridPanel.
    for (QWidget *w : GridPanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (auto *panel = qobject_cast<ReportGridPanel *>(w))
            panel->sizeRows(0);
    setStatusText(QString::fromUtf16(ReportStoppedText));
}

void ReportFrame::windowActivated()
{
    ShowRecordCount();
    SetStatusPanelText(5, QStringLiteral("参照"));
    ShowStatusIcon(1);
}

void ReportFrame::showEvent(QShowEvent *event)
{
    TChildWindow::showEvent(event);
    // Fitted again once the window is shown, because widths measured before its first layout need
    // not be the final ones.
    FitColumns();
}

void ReportFrame::resizeEvent(QResizeEvent *event)
{
    TChildWindow::resizeEvent(event);
    // The base class handles the new size first. FitColumns does nothing unless a screen overrides
    // it; a panel given setColumnFit follows its own viewport.
    FitColumns();
}
