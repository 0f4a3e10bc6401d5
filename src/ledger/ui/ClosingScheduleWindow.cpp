/*
 * Shows closings as a read-only nine-column grid that can be stepped through, opened in another
 * window and printed. RefreshSchedule loads m_rows with the current filters, and showRows copies
 * them to the grid in the same order, so a grid row number is also an index into m_rows. Zooming
 * relies on that match, and printing draws from the same m_rows without a new query. The side and
 * the texts handed to the constructor decide whose closings are loaded and how the window is
 * worded. The constructor builds the widgets and connections first and loads last.
 */
#include "ledger/ui/ClosingScheduleWindow.h"

#include "ledger/IssuedClosings.h"
#include "ledger/ui/IssuedClosingsWindow.h"

#include "common/EnvOption.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/NumberPicture.h"
#include "common/Periods.h"
#include "data/DataModule.h"
#include "data/Db.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/GlyphIcon.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMdiSubWindow>
#include <QTableWidget>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Leaving out ItemIsEditable keeps the cell read only while it can still be selected. The item has
// no owner until the caller hands it to setItem.
QTableWidgetItem *cell(const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// The conversion to double serves the display text only; the row keeps its own value.
QString money(Currency value)
{
    return FormatFloatPicture(value.toDouble(), u"#,##0");
}

} // namespace

// Services, database and side are kept as references, so they must outlive the window. The texts
// are moved into m_texts, which is why the body reads m_texts and no longer the parameter.
ClosingScheduleWindow::ClosingScheduleWindow(Services &services, Db &db, const ClosingRunSide &side,
                                             ScheduleWindowTexts texts, QWidget *parent)
    : TChildWindow(parent), m_services(services), m_db(db), m_side(side), m_texts(std::move(texts))
{
    setObjectName(m_texts.objectName);
    setWindowTitle(m_texts.caption);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Each action is a child of the window and is added to the toolbar at once, so the order of
    // these calls is the order of the buttons.
    const auto action = [this](const char *name, const QString &caption, const QString &glyph) {
        auto *a = new QAction(QIcon(GlyphPixmap(24, glyph, QColor(0x15, 0x65, 0xc0), 4)), caption, this);
        a->setObjectName(QString::fromLatin1(name));
        ToolBar1->addAction(a);
        return a;
    };
    // The four moves pass no glyph because they get the style's standard icons just below.
    eFirst = action("eFirst", QStringLiteral("最初のレコード"), QString());
    ePrior = action("ePrior", QStringLiteral("前のレコード"), QString());
    eNext = action("eNext", QStringLiteral("次のレコード"), QString());
    eLast = action("eLast", QStringLiteral("最後のレコード"), QString());
    eFirst->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    ePrior->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    eNext->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    eLast->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    // These buttons drop the caption that the toolbar style would put under the icon, so the
    // tooltip carries the text. The button can be looked up only after addAction has created it.
    for (QAction *a : {eFirst, ePrior, eNext, eLast}) {
        a->setToolTip(a->text());
        if (auto *button = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(a)))
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    // The numbers are the tags that moveTo decodes: first, previous, next, last. Change both
    // places together.
    eFirst->setData(1);
    ePrior->setData(2);
    eNext->setData(3);
    eLast->setData(4);
    ToolBar1->addSeparator();
    eOption = action("eOption", QStringLiteral("オプション"), QStringLiteral("設"));
    eZoom = action("eZoom", QStringLiteral("ズーム"), QStringLiteral("拡"));
    ePrint = action("ePrint", QStringLiteral("印刷"), QStringLiteral("印"));
    eExit = action("eExit", QStringLiteral("閉じる"), QStringLiteral("閉"));
    // The registry pointer may be null, and without a registered option dialog the button would
    // have nothing to open, so it is hidden.
    eOption->setVisible(services.registry && services.registry->has(QStringLiteral("TfmEnvOption")));
    root->addWidget(ToolBar1);

    auto *top = new QWidget(this);
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(6, 4, 6, 4);
    topRow->addWidget(new QLabel(m_texts.partnerCaption, top));
    DBLookupComboBox1 = new QComboBox(top);
    DBLookupComboBox1->setMinimumWidth(260);
    DBLookupComboBox1->setMaxVisibleItems(30);
    topRow->addWidget(DBLookupComboBox1);
    CheckBox1 = new QCheckBox(m_texts.allPartners, top);
    CheckBox1->setChecked(true);
    topRow->addWidget(CheckBox1);
    CheckBox2 = new QCheckBox(m_texts.withDone, top);
    topRow->addWidget(CheckBox2);
    topRow->addStretch();
    root->addWidget(top);

    // The count of nine must agree with the titles in m_texts, the widths below and the column
    // numbers in showRows.
    DBGridEx1 = new QTableWidget(0, 9, this);
    DBGridEx1->setObjectName(QStringLiteral("DBGridEx1"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(9);
    DBGridEx1->setFont(font);
    DBGridEx1->setHorizontalHeaderLabels(m_texts.titles);
    DBGridEx1->horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { background: %1; color: white; }").arg(m_texts.titleColor.name()));
    DBGridEx1->verticalHeader()->hide();
    DBGridEx1->verticalHeader()->setDefaultSectionSize(19);
    DBGridEx1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEx1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEx1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The 333 of column 2 is only its starting width; FitColumns recalculates it from the same
    // base.
    static const int widths[] = {80, 80, 333, 80, 80, 80, 80, 80, 40};
    for (int c = 0; c < 9; ++c)
        DBGridEx1->setColumnWidth(c, widths[c]);
    root->addWidget(DBGridEx1, 1);

    for (QAction *a : {eFirst, ePrior, eNext, eLast})
        connect(a, &QAction::triggered, this, [this, a] { moveTo(a->data().toInt()); });
    // The dialog is created anew for each call and freed at the end of the block. Accepting it
    // reloads the rows, since RefreshSchedule reads the period option again.
    connect(eOption, &QAction::triggered, this, [this] {
        const WindowRegistry *registry = m_services.registry;
        if (!registry)
            return;
        if (std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmEnvOption"), m_services, this)) {
            registry->applyPreset(QStringLiteral("TfmEnvOption"), dialog.get(), 0);
            if (dialog->exec() == QDialog::Accepted)
                RefreshSchedule();
        }
    });
    connect(eZoom, &QAction::triggered, this, &ClosingScheduleWindow::eZoomExecute);
    connect(ePrint, &QAction::triggered, this, &ClosingScheduleWindow::ePrintExecute);
    connect(eExit, &QAction::triggered, this, &ClosingScheduleWindow::closeWindow);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so the box
    // handler below can change the selection without a second load. Choosing a partner ends the
    // all-partners view.
    connect(DBLookupComboBox1, qOverload<int>(&QComboBox::activated), this, [this](int) {
        CheckBox1->setChecked(false);
        RefreshSchedule();
    });
    // Keeps box and list in agreement: ticking clears the chosen partner, and unticking with none
    // chosen takes the first one. With an empty list the index stays at -1. The clicked signal
    // ignores setChecked, so the partner handler does not end up here.
    connect(CheckBox1, &QCheckBox::clicked, this, [this](bool ticked) {
        if (ticked)
            DBLookupComboBox1->setCurrentIndex(-1);
        else if (DBLookupComboBox1->currentIndex() < 0 && DBLookupComboBox1->count() > 0)
            DBLookupComboBox1->setCurrentIndex(0);
        RefreshSchedule();
    });
    connect(CheckBox2, &QCheckBox::clicked, this, [this](bool) { RefreshSchedule(); });
    connect(DBGridEx1, &QTableWidget::currentCellChanged, this, [this] { UpdateNavActions(); });
    connect(DBGridEx1, &QTableWidget::cellDoubleClicked, this, [this] { eZoomExecute(); });

    // The print dialog is optional. The attached routine captures this window and draws whatever
    // rows it holds when the job runs.
    if (services.printDlg)
        services.printDlg->Reports().attach(this, m_texts.windowClass, m_texts.routine, [this](const ReportJob &job) {
            return PrintSchedule(job.canvas, job.settings);
        });
    // The partner list has to be filled before the load, which reads its filter from it.
    fillPartners();
    RefreshSchedule();
    resize(960, 600);
}

ClosingScheduleWindow::~ClosingScheduleWindow() = default;

void ClosingScheduleWindow::fillPartners()
{
    FillClosingPartners(DBLookupComboBox1, m_db, m_side);
}

qint64 ClosingScheduleWindow::partnerFilter() const
{
    return ChosenClosingPartner(CheckBox1, DBLookupComboBox1);
}

int ClosingScheduleWindow::currentRow() const
{
    return DBGridEx1->currentRow();
}

// Reloads the rows for the current period option, partner and done box. When another operation
// holds the busy flag it returns at once, leaving rows and grid as they were.
void ClosingScheduleWindow::RefreshSchedule()
{
    Tdm &dm = m_services.dm;
    BusyGuard busy(dm.flags);
    if (!busy.acquired())
        return;
    const int choice = ReadEnvOptions(m_services.settings).oBetween;
    const QDate start = GetPeriodStartDate(choice, dm.foundInfo().StartMonth);
    ShowMainGauge(100);
    // m_rows is assigned only after the load has returned, so a failing query leaves rows and grid
    // still matching each other.
    try {
        m_rows = LoadClosingSchedule(m_db, m_side, start, partnerFilter(), CheckBox2->isChecked());
        showRows();
    } catch (const std::exception &e) {
        // The grid keeps what it had.
        ReportDbError(e);
    }
    // Reached after success and after a reported error alike, so the gauge does not stay on
    // screen.
    HideMainGauge();
    FitColumns();
    // Needed besides the currentCellChanged connection: when row 0 stays current but the number of
    // rows changes, no signal comes and the moves and position would be stale.
    UpdateNavActions();
}

// Rewrites the whole grid from m_rows. setItem deletes the item it replaces, and setRowCount drops
// surplus rows, so nothing of the former list remains.
void ClosingScheduleWindow::showRows()
{
    DBGridEx1->setRowCount(int(m_rows.size()));
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (int r = 0; r < m_rows.size(); ++r) {
        const ScheduleRow &row = m_rows[r];
        DBGridEx1->setItem(r, 0, cell(row.SihaDate.toString(QStringLiteral("yyyy/MM/dd")), Qt::AlignCenter));
        DBGridEx1->setItem(r, 1, cell(row.SimeDate.toString(QStringLiteral("yyyy/MM/dd")), Qt::AlignCenter));
        DBGridEx1->setItem(r, 2, cell(row.partnerName));
        DBGridEx1->setItem(r, 3, cell(money(row.ZenClaim), right));
        DBGridEx1->setItem(r, 4, cell(money(row.payments), right));
        DBGridEx1->setItem(r, 5, cell(money(row.ConTotal), right));
        QTableWidgetItem *claim = cell(money(row.ConClaim), right);
        claim->setBackground(m_texts.claimColor);
        DBGridEx1->setItem(r, 6, claim);
        DBGridEx1->setItem(r, 7, cell(row.method, Qt::AlignCenter));
        QTableWidgetItem *paid = cell(row.done ? QStringLiteral("済") : QString(), Qt::AlignCenter);
        paid->setForeground(Qt::red);
        DBGridEx1->setItem(r, 8, paid);
    }
    // An empty list has no cell to make current.
    if (!m_rows.isEmpty())
        DBGridEx1->setCurrentCell(0, 0);
}

// Derives the moves and the position text from the current row. With 5 rows and row 4 current,
// next and last are off and the position passed on is 5 of 5. A row of -1 gives position 0 and
// leaves only the forward moves on.
void ClosingScheduleWindow::UpdateNavActions()
{
    const int count = DBGridEx1->rowCount();
    const int row = DBGridEx1->currentRow();
    if (count == 0) {
        for (QAction *a : {eFirst, ePrior, eNext, eLast})
            a->setEnabled(false);
        SetStatusPanelText(1, QString());
        return;
    }
    eFirst->setEnabled(row > 0);
    ePrior->setEnabled(row > 0);
    eNext->setEnabled(row < count - 1);
    eLast->setEnabled(row < count - 1);
    SetStatusPanelText(1, RecordPositionText(row + 1, count, count));
}

void ClosingScheduleWindow::moveTo(int tag)
{
    const int count = DBGridEx1->rowCount();
    const int row = DBGridEx1->currentRow();
    // Clamped at both ends: with 5 rows and row 4 current, tag 3 gives min(4, 5) = 4. In an empty
    // grid next and last give -1, which is skipped below, while first and previous are already
    // disabled.
    const int to = tag == 1 ? 0 : tag == 2 ? std::max(0, row - 1) : tag == 3 ? std::min(count - 1, row + 1) : count - 1;
    if (to >= 0)
        DBGridEx1->setCurrentCell(to, std::max(0, DBGridEx1->currentColumn()));
    UpdateNavActions();
}

void ClosingScheduleWindow::FitColumns()
{
    // Column 2 takes up the difference from a viewport of 942: at 1000 it becomes 391, and at 600
    // the result of -9 is raised to the minimum of 80.
    DBGridEx1->setColumnWidth(2, std::max(80, 333 + DBGridEx1->viewport()->width() - 942));
}

// Opens the current row's closing in the side's closings window. The checks cover a grid without a
// current row and rows whose ID is not positive, which have no closing to open.
void ClosingScheduleWindow::eZoomExecute()
{
    m_services.dm.checkSessionAlive();
    const int row = currentRow();
    if (row < 0 || row >= m_rows.size() || m_rows[row].ID <= 0)
        return;
    // An unset showChild and a window that cannot be provided end in the same warning.
    QWidget *target = m_services.showChild ? m_services.showChild(m_texts.closingsWindow) : nullptr;
    if (!target) {
        ShowWarning(QStringLiteral("目的のページは見つかりませんでした。"));
        return;
    }
    // The closings window says itself when the closing is not in its list, and closes.
    bool found = false;
    // The slot is found by name at run time, so a change to its name or argument types is not
    // caught by the compiler. The direct connection is required because a queued call cannot
    // deliver a return value.
    QMetaObject::invokeMethod(target, "zoomToRecord", Qt::DirectConnection, Q_RETURN_ARG(bool, found),
                              Q_ARG(qint64, m_rows[row].ID), Q_ARG(bool, true));
}

// Checks for rows before opening the print dialog. The drawing itself is done by PrintSchedule,
// which the constructor attached.
void ClosingScheduleWindow::ePrintExecute()
{
    m_services.dm.checkSessionAlive();
    if (m_rows.isEmpty()) {
        ShowWarning(QStringLiteral("印刷するデータはありません。"));
        return;
    }
    if (m_services.printDlg)
        m_services.printDlg->ShowReports({m_texts.layout.reportName}, 0);
}

// Draws the rows as last loaded, while the two boxes are read at the time of printing. After a
// successful print the last row becomes current, which also updates the moves through
// currentCellChanged.
bool ClosingScheduleWindow::PrintSchedule(TPrevX &canvas, const PrintSettings &settings)
{
    const bool drawn = PrintClosingSchedule(canvas, settings, m_services.dm.foundInfo(), m_texts.layout, m_rows,
                                            CheckBox2->isChecked(), CheckBox1->isChecked(), QDate::currentDate());
    if (drawn && !m_rows.isEmpty())
        DBGridEx1->setCurrentCell(int(m_rows.size()) - 1, 0);
    return drawn;
}

// Writes the status panels again, since other windows may have put their own texts there in the
// meantime.
void ClosingScheduleWindow::windowActivated()
{
    UpdateNavActions();
    SetStatusPanelText(5, QStringLiteral("参照"));
    ShowStatusIcon(1);
}

// The viewport has its real width only once the window is laid out, so the widths set in the
// constructor are corrected here.
void ClosingScheduleWindow::showEvent(QShowEvent *event)
{
    TChildWindow::showEvent(event);
    FitColumns();
}

void ClosingScheduleWindow::resizeEvent(QResizeEvent *event)
{
    TChildWindow::resizeEvent(event);
    FitColumns();
}
