/*
 * Lists the closings still open up to an end date, runs the ticked ones and previews a single one
 * on a second page. ListOpenClosings fills m_groups and puts group i in grid row i + 1, below the
 * heading; ticking, running and previewing all go back to the group through that offset. Switching
 * pages drives the preview: pageChanged has ShowInvoicePreview compute the statement and
 * SetListMode switch the buttons. After a run with ticked groups the list is loaded again, so
 * m_groups and the grid are replaced together.
 */
#include "ledger/ui/ClosingWindow.h"

#include <QCoreApplication>

#include "common/Conversions.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/RunFlags.h"
#include "common/ui/WaitCursor.h"
#include "data/ActionProbe.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/WriteRights.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "common/WorkInProgress.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Column numbers of MainGrid, in the order in which the constructor passes the columns to
// setColumns. The grid has two more hidden columns after these. Inserting a column means changing
// both places.
enum MainCol { ColNo, ColCheck, ColClosing, ColPartnerNo, ColPartner, ColTotal, ColDue, ColSlips, ColPartnerId };

// A missing amount gives an empty cell, which keeps it apart from an amount of zero.
QString moneyText(const std::optional<Currency> &v)
{
    return v ? v->toString() : QString();
}

} // namespace

ClosingWindow::ClosingWindow(Services &services, const ClosingRunSide &side, ClosingWindowWords words, QWidget *parent)
    : TChildWindow(parent), m_services(services), m_side(side), m_words(std::move(words))
{
    setObjectName(m_words.objectName);
    setWindowTitle(m_words.title);
    // Closing the window deletes it, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("表示期間"), this));
    // A fixed text and not an input: the list has no lower date limit, and only EndDate is passed
    // to the query.
    auto *start = new QLineEdit(QStringLiteral("導入時"), this);
    start->setReadOnly(true);
    start->setEnabled(false);
    start->setFixedWidth(80);
    top->addWidget(start);
    top->addWidget(new QLabel(QStringLiteral("～"), this));
    EndDate = new DateBox(QDate::currentDate(), this);
    EndDate->setObjectName(QStringLiteral("EndDate"));
    EndDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    EndDate->setCalendarPopup(true);
    top->addWidget(EndDate);
    eRefresh = new QPushButton(QStringLiteral("更新"), this);
    eRefresh->setObjectName(QStringLiteral("eRefresh"));
    top->addWidget(eRefresh);
    top->addStretch();
    fhelp = new QPushButton(QStringLiteral("ヘルプ"), this);
    fexit = new QPushButton(QStringLiteral("閉じる"), this);
    top->addWidget(fhelp);
    top->addWidget(fexit);
    layout->addLayout(top);

    auto *second = new QHBoxLayout;
    Btn_Claim1 = new QPushButton(m_words.issueButton, this);
    Btn_Claim1->setObjectName(QStringLiteral("Btn_Claim1"));
    second->addWidget(Btn_Claim1);
    second->addWidget(new QLabel(m_words.partnerCaption, this));
    Edit1 = new QLineEdit(this);
    Edit1->setReadOnly(true);
    Edit1->setMinimumWidth(240);
    second->addWidget(Edit1);
    Btn_Select = new QPushButton(QStringLiteral("締切 全選択"), this);
    Btn_Select->setObjectName(QStringLiteral("Btn_Select"));
    second->addWidget(Btn_Select);
    second->addStretch();
    layout->addLayout(second);

    PageControl1 = new QTabWidget(this);
    TabSheet1 = new QWidget(PageControl1);
    TabSheet2 = new QWidget(PageControl1);
    PageControl1->addTab(TabSheet1, QStringLiteral("一覧表"));
    PageControl1->addTab(TabSheet2, QStringLiteral("明細表"));
    layout->addWidget(PageControl1, 1);

    MainGrid = new StringGrid(TabSheet1);
    MainGrid->setObjectName(QStringLiteral("MainGrid"));
    // Must follow the order of MainCol. Captions are read with value(), which gives an empty title
    // if the list of words is too short. The hidden columns have width 0.
    MainGrid->setColumns({
        GridColumn(QStringLiteral("#"), 30),
        GridColumn(QStringLiteral("締切"), 40).check(),
        GridColumn(QStringLiteral("締日"), 80).centred(),
        GridColumn(m_words.listCaptions.value(0), 0).hidden(),
        GridColumn(m_words.listCaptions.value(1), 515),
        GridColumn(m_words.listCaptions.value(2), 100).right().masked(QStringLiteral("#,###")),
        GridColumn(m_words.listCaptions.value(3), 80).centred(),
        GridColumn(QStringLiteral("伝票枚数"), 80).right(),
        GridColumn(m_words.listCaptions.value(4), 0).hidden(),
        GridColumn(QString(), 0).hidden(),
        GridColumn(QString(), 0).hidden(),
    });
    // One heading row and one data row; the grid keeps this minimum even when there are no groups.
    MainGrid->setRowCount(2);
    auto *l1 = new QVBoxLayout(TabSheet1);
    l1->setContentsMargins(0, 0, 0, 0);
    l1->addWidget(MainGrid);

    Label4 = new QLabel(TabSheet2);
    Label4->setMinimumWidth(216);
    SubTotalGrid = new StringGrid(TabSheet2);
    SubTotalGrid->setObjectName(QStringLiteral("SubTotalGrid"));
    // ShowInvoicePreview writes seven totals to columns 0 to 6, so the captions have to come in
    // that same order.
    std::vector<GridColumn> totals;
    for (const QString &title : m_words.totalsCaptions)
        totals.push_back(GridColumn(title, 90).right().masked(QStringLiteral("#,##0")));
    // Without row numbers and fixed columns, the first total can stand in column 0.
    SubTotalGrid->setRowNumbers(false);
    SubTotalGrid->setFixedCols(0);
    SubTotalGrid->setColumns(totals);
    SubTotalGrid->setRowCount(2);
    SubTotalGrid->setReadOnly(true);
    SubTotalGrid->setFixedHeight(50);
    SubDetlGrid = new StringGrid(TabSheet2);
    SubDetlGrid->setObjectName(QStringLiteral("SubDetlGrid"));
    // The order must match the ten texts that ShowInvoicePreview passes for each row. Column 4,
    // the item name, is the one that adjustColumnWidths stretches.
    SubDetlGrid->setColumns({
        GridColumn(QStringLiteral("#"), 30),
        GridColumn(QStringLiteral("日付"), 80).centred(),
        GridColumn(QStringLiteral("伝票"), 40).centred(),
        GridColumn(QStringLiteral("伝票番号"), 80).right(),
        GridColumn(m_words.itemCaption, 332),
        GridColumn(QStringLiteral("数量"), 80).right(),
        GridColumn(QStringLiteral("単位"), 30),
        GridColumn(QStringLiteral("単価"), 80).right().masked(QStringLiteral("#,###")),
        GridColumn(QStringLiteral("金額"), 80).right().masked(QStringLiteral("#,###")),
        GridColumn(QStringLiteral("残高"), 90).right().masked(QStringLiteral("#,##0")),
    });
    SubDetlGrid->setRowCount(2);
    SubDetlGrid->setReadOnly(true);
    SubDetlGrid->setRowSelect(true);
    auto *l2 = new QVBoxLayout(TabSheet2);
    l2->setContentsMargins(0, 0, 0, 0);
    l2->addWidget(Label4);
    l2->addWidget(SubTotalGrid);
    l2->addWidget(SubDetlGrid, 1);

    // Goes back to the list page before loading. If the detail page was open, this runs
    // pageChanged, which restores the list's buttons and clears the partner name.
    connect(eRefresh, &QPushButton::clicked, this, [this] {
        m_services.dm.checkSessionAlive();
        PageControl1->setCurrentIndex(0);
        ListOpenClosings();
    });
    connect(fhelp, &QPushButton::clicked, this, [this] {
        if (m_services.openHelp)
            m_services.openHelp(m_words.helpContext);
    });
    connect(fexit, &QPushButton::clicked, this, &ClosingWindow::closeWindow);
    connect(Btn_Claim1, &QPushButton::clicked, this, &ClosingWindow::Btn_Claim1Click);
    connect(Btn_Select, &QPushButton::clicked, this, &ClosingWindow::Btn_SelectClick);
    // Keeps the button's caption in step with single ticks: with none left it offers to select
    // all, and from the first tick on it offers to clear all.
    connect(MainGrid, &StringGrid::cellEdited, this, [this](int, int col) {
        if (col == ColCheck)
            Btn_Select->setText(CountChecked() == 0 ? QStringLiteral("締切 全選択") : QStringLiteral("締切 全解除"));
    });
    // A double click in the tick column is left to the ticking and does not open the preview.
    connect(MainGrid, &QTableWidget::cellDoubleClicked, this, [this](int, int col) {
        if (col != ColCheck)
            MainGridDblClick();
    });
    // Connected only after the pages exist, because adding the first tab already changes the
    // current page and would run pageChanged too early.
    connect(PageControl1, &QTabWidget::currentChanged, this, &ClosingWindow::pageChanged);
    resize(960, 560);
    ListOpenClosings();
}

ClosingWindow::~ClosingWindow() = default;

// Asked from the data module at each use and not stored. It can be null, so callers test it before
// they dereference it.
Db *ClosingWindow::db() const
{
    return m_services.dm.db();
}

bool ClosingWindow::probe()
{
    return ProbeBeforeAction(m_services.dm);
}

// Returns the grid row, not the index into m_groups, or -1 when the row holds no group. With 3
// groups, rows 1 to 3 are valid; with none, the blank row 1 gives -1. Callers subtract 1 to reach
// the group.
int ClosingWindow::currentGroupRow() const
{
    const int row = MainGrid->currentRow();
    return row >= 1 && row <= m_groups.size() ? row : -1;
}

// Loads the open closings up to EndDate and rebuilds the list with every tick cleared. Without a
// database, or while another operation holds the busy flag, the old list stays.
void ClosingWindow::ListOpenClosings()
{
    if (!db())
        return;
    BusyGuard busy(m_services.flags);
    if (!busy.acquired())
        return;
    WaitCursor wait;
    MainGrid->setUpdatesEnabled(false);
    // Cleared before the query, so a failed load ends in an empty list and not in groups from the
    // previous date.
    m_groups.clear();
    QList<ClosingGroup> overflowing;
    try {
        // The leading :: is needed because the member of the same name hides the free function;
        // without it the call would not compile.
        m_groups = ::ListOpenClosings(*db(), m_side, EndDate->date(), &overflowing);
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    // One row more than there are groups, for the heading: 5 groups give 6 rows, and none still
    // give 2.
    MainGrid->setRowCount(std::max<int>(2, int(m_groups.size()) + 1));
    // Blanks the rows first, so that the spare row of an empty list does not show an old group.
    for (int r = 1; r < MainGrid->rowCount(); ++r)
        MainGrid->clearRow(r);
    for (int i = 0; i < m_groups.size(); ++i) {
        const ClosingGroup &g = m_groups[i];
        const int r = i + 1;
        MainGrid->setChecked(r, ColCheck, false);
        MainGrid->setCellText(r, ColClosing, ShortDateText(g.closing));
        MainGrid->setCellText(r, ColPartner, g.partnerName);
        MainGrid->setCellText(r, ColTotal, g.total.toString());
        MainGrid->setCellText(r, ColDue, ShortDateText(g.due));
        MainGrid->setCellText(r, ColSlips, QString::number(g.slips));
        MainGrid->setCellText(r, ColPartnerId, QString::number(g.partnerId));
    }
    MainGrid->setUpdatesEnabled(true);
    // With no groups the grid is disabled, so the blank row cannot be ticked.
    MainGrid->setEnabled(!m_groups.isEmpty());
    Btn_Select->setEnabled(!m_groups.isEmpty());
    // The ticks are gone, so the caption must go back to selecting all; Btn_SelectClick decides by
    // it.
    Btn_Select->setText(QStringLiteral("締切 全選択"));
    SetStatusPanelText(1, QString::number(MainGrid->rowCount() - 1));
    // Closings that the load reported as overflowing are announced last, once the grid is filled
    // and repainting again.
    if (const QString why = OverflowingClosingsMessage(m_side, overflowing); !why.isEmpty())
        ShowWarning(why);
}

// Counts over the groups and not over the grid rows, which leaves out the heading and the blank
// row of an empty list.
int ClosingWindow::CountChecked() const
{
    int n = 0;
    for (int r = 1; r <= m_groups.size(); ++r)
        n += MainGrid->isChecked(r, ColCheck) ? 1 : 0;
    return n;
}

// Sets only the boxes; the caller has to change the button's caption to match.
void ClosingWindow::SetAllChecks(bool checked)
{
    for (int r = 1; r <= m_groups.size(); ++r)
        MainGrid->setChecked(r, ColCheck, checked);
}

// The caption itself is the state: its text decides whether to tick or to clear. The same wording
// is set in the constructor, in ListOpenClosings and after a single tick, so it must be changed
// everywhere at once. With 1 of 5 rows ticked the caption offers clearing, so a click unticks that
// row and does not tick the other four.
void ClosingWindow::Btn_SelectClick()
{
    if (Btn_Select->text() == QStringLiteral("締切 全選択")) {
        SetAllChecks(true);
        Btn_Select->setText(QStringLiteral("締切 全解除"));
    } else {
        SetAllChecks(false);
        Btn_Select->setText(QStringLiteral("締切 全選択"));
    }
}

// Runs the closings for the ticked groups, dated today. The session, the database and the write
// right are checked before anything is collected or changed.
void ClosingWindow::Btn_Claim1Click()
{
    m_services.dm.checkSessionAlive();
    if (!db() || !m_services.dm.checkWriteRight())
        return;
    // Holds copies of the groups, so the list stays valid when m_groups is rebuilt afterwards. A
    // tick in row 3 takes m_groups[2].
    QList<ClosingGroup> ticked;
    for (int r = 1; r <= m_groups.size(); ++r)
        if (MainGrid->isChecked(r, ColCheck))
            ticked << m_groups[r - 1];
    {
        // The block ends the wait cursor before the reload, which sets its own. The gauge's
        // maximum is the number of ticked groups, matching the count that the progress callback
        // reports.
        WaitCursor wait;
        ShowMainGauge(int(ticked.size()));
        RunClosings(
            *db(), m_side, ticked, QDate::currentDate(), [](int done) { SetMainGaugeProgress(done); },
            [] { LetEventsRun(QEventLoop::ExcludeUserInputEvents); });
        HideMainGauge();
    }
    // The run changes which closings are open, so the list is read again. With nothing ticked it
    // is left alone.
    if (!ticked.isEmpty())
        ListOpenClosings();
}

// Fills the detail page for the current group. Both grids are emptied first, so with no group, or
// after a failed computation, the figures of the previous partner are not left standing.
void ClosingWindow::ShowInvoicePreview()
{
    WaitCursor wait;
    for (int r = 1; r < SubTotalGrid->rowCount(); ++r)
        SubTotalGrid->clearRow(r);
    // Shrinking to two rows drops the old detail lines, and clearing row 1 empties the one that
    // remains.
    SubDetlGrid->setRowCount(2);
    SubDetlGrid->clearRow(1);
    const int row = currentGroupRow();
    if (row < 0 || !db()) {
        Label4->clear();
        return;
    }
    // A reference into m_groups, valid only as long as the list is not reloaded within this
    // method.
    const ClosingGroup &g = m_groups[row - 1];
    Label4->setText(g.closing.toString(QStringLiteral("yyyy年MM月dd日")) + QStringLiteral("締切分"));
    try {
        const ClosingStatement st = ComputeClosing(*db(), m_side, g.partnerId, g.closing, g.due);
        const ClosingTotals &t = st.totals;
        // This order decides which caption each figure stands under; it has to agree with
        // m_words.totalsCaptions.
        const Currency totals[] = {t.ZenClaim, t.paid, t.Kurikosi, t.ConPrice, t.ConTax, t.ConTotal, t.ConClaim};
        for (int c = 0; c < 7; ++c)
            SubTotalGrid->setCellText(1, c, totals[c].toString());
        const QList<ClosingPreviewRow> rows = ClosingPreviewRows(m_side, st);
        // Detail line i goes to grid row i + 1 below the heading; a statement without lines keeps
        // one blank row.
        SubDetlGrid->setRowCount(std::max<int>(2, int(rows.size()) + 1));
        for (int i = 0; i < rows.size(); ++i) {
            const ClosingPreviewRow &p = rows[i];
            SubDetlGrid->setRowTexts(i + 1, {QString(), p.date, p.slip, p.cardNo, p.name, p.number, p.unit,
                                             moneyText(p.price), moneyText(p.amount), moneyText(p.balance)});
        }
        // The figures are still shown in this case; the label gains a note that the closing cannot
        // be issued because it lies before one already issued.
        if (st.beforeLatest)
            Label4->setText(Label4->text() + QStringLiteral("（発行済みの") + m_side.documentWord
                            + QStringLiteral("より前のため発行できません）"));
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
}

// Only switches the page; the change signal then runs pageChanged, which loads the preview.
void ClosingWindow::MainGridDblClick()
{
    if (currentGroupRow() < 0)
        return;
    PageControl1->setCurrentWidget(TabSheet2);
}

// Sets the controls shared by both pages. The partner name appears only beside the preview, while
// running and ticking are possible only in the list, and ticking only if it has groups.
void ClosingWindow::SetListMode(bool listMode)
{
    const int row = currentGroupRow();
    Edit1->setText(listMode || row < 0 ? QString() : m_groups[row - 1].partnerName);
    Btn_Claim1->setEnabled(listMode);
    Btn_Select->setEnabled(listMode && !m_groups.isEmpty());
}

// Runs after the tab has already changed, so refusing the detail page means switching back.
void ClosingWindow::pageChanged(int index)
{
    m_services.dm.checkSessionAlive();
    if (index == 1 && currentGroupRow() < 0) {
        // Without a group there is nothing to preview.
        QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(0);
        m_lastPage = 0;
        return;
    }
    m_lastPage = index;
    if (index == 1) {
        ShowInvoicePreview();
        SetListMode(false);
        // The detail grid gets its real width only when its page is shown, so the columns are
        // fitted now.
        adjustColumnWidths();
    } else {
        SetListMode(true);
    }
}

void ClosingWindow::adjustColumnWidths()
{
    // The name columns take the width the window gains over its design width of 932.
    MainGrid->setColWidth(ColPartner, std::max(200, 515 + MainGrid->viewport()->width() - 932));
    SubDetlGrid->setColWidth(4, std::max(160, 332 + SubDetlGrid->viewport()->width() - 932));
}

void ClosingWindow::resizeEvent(QResizeEvent *event)
{
    TChildWindow::resizeEvent(event);
    adjustColumnWidths();
}

// Fits the columns once the window has its layout, since the widths set in the constructor do not
// know the viewport.
void ClosingWindow::showEvent(QShowEvent *event)
{
    TChildWindow::showEvent(event);
    adjustColumnWidths();
}
