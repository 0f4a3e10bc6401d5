/*
 * Common ground of the slip windows: a list of slips for a chosen period, and a page showing one
 * slip with its lines. The state runs from Browse to Edit on the first change taken, and back to
 * Browse when the slip is stored, dropped or read again; Insert marks a slip not stored yet.
 * Derived windows pass in their own reading, storing and deleting as functions, while the code
 * here keeps the order of checks, the busy guard and the state around them. The status text is
 * remembered so that it can be shown again.
 */
#include "masters/ui/SlipWindow.h"

#include "common/IniFile.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/Periods.h"
#include "common/RunFlags.h"
#include "common/ui/WaitCursor.h"
#include "data/DbError.h"
#include "data/DbTransaction.h"
#include "data/FoundInfo.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/TextBox.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/WindowRegistry.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QVBoxLayout>
#include <QTabWidget>
#include <QToolBar>

// Besides filling the Setup, this keeps the statement, its parameter function and the period
// choice, which openByPeriod() needs later to build the list again. A caller passing start gets
// the first day of the period; it is a null date when periodStart() could not find one.
TSlipWindow::Setup TSlipWindow::slipSetup(const QString &caption, const QString &listSql,
                                          const std::function<QVariantList(const QDate &)> &params, int helpContext,
                                          const QString &deleteQuestion, QDate *start)
{
    m_listSql = listSql;
    m_listParams = params;
    m_periodChoice = periodChoiceSetting();
    const QDate first = periodStart(m_periodChoice);
    if (start)
        *start = first;
    Setup setup;
    setup.caption = caption;
    setup.listCaption = QStringLiteral("一覧表");
    setup.detailCaption = QStringLiteral("伝票");
    setup.titleColor = QColor(0xd6, 0xe4, 0xf0);
    setup.listSql = listSql;
    setup.listParams = params(first);
    setup.helpContext = helpContext;
    setup.deleteQuestion = deleteQuestion;
    setup.statePlace = StatePlace::MainStatusBar;
    setup.refreshAction = true;
    return setup;
}

bool TSlipWindow::showPeriodList()
{
    showPeriodText(m_periodChoice);
    if (DBGrid1->recordCount() == 0)
        return false;
    // The list opens on its last record: with 5 records that is index 4. The empty list has
    // returned above, so the index can't become -1.
    DBGrid1->setCurrentRecord(DBGrid1->recordCount() - 1);
    return true;
}

QAction *TSlipWindow::addOptionsAction()
{
    QAction *option = addToolAction("eOption", QStringLiteral("オプション"), QString(), QStringLiteral("設"));
    WindowRegistry *registry = services().registry;
    // Without a registered options dialog the button would lead nowhere, so it is hidden.
    option->setVisible(registry && registry->has(QStringLiteral("TfmEnvOption")));
    return option;
}

QVBoxLayout *TSlipWindow::slipPageLayout(QWidget *header)
{
    auto *detail = new QVBoxLayout(DetailPage);
    detail->setContentsMargins(2, 2, 2, 2);
    detail->setSpacing(2);
    detail->addWidget(header);
    return detail;
}

QSplitter *TSlipWindow::layOutSlipPage(QWidget *header, QWidget *lines, QWidget *picker, const QString &section)
{
    QVBoxLayout *detail = slipPageLayout(header);
    auto *splitter = new QSplitter(Qt::Horizontal, DetailPage);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->addWidget(lines);
    splitter->addWidget(picker);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setChildrenCollapsible(false);
    detail->addWidget(splitter, 1);
    // Moving the splitter changes the room of both sides without a resize of the window, so the
    // grids are laid out here too.
    connect(splitter, &QSplitter::splitterMoved, this, [this] { layoutGrids(); });
    resize(1100, 680);
    const int panelWidth = services().settings.readInteger(section, QStringLiteral("SelectPanelWidth"), 240);
    // Uses the width just set by resize(). At 1100 wide and a stored panel width of 240 the sides
    // get 860 and 240; a stored 50 is raised to 120, while the lines get 1050. The lines side is
    // asked for at least 400.
    splitter->setSizes({std::max(400, width() - panelWidth), std::max(120, panelWidth)});
    return splitter;
}

// False means the change must not go into the slip. While the page is being filled (m_showing)
// nothing is put back, as the change comes from the filling itself; when editing is refused,
// showAgain restores what was shown before.
bool TSlipWindow::takeChange(const std::function<void()> &showAgain)
{
    if (m_showing)
        return false;
    if (!beginEdit()) {
        showAgain();
        return false;
    }
    return true;
}

bool TSlipWindow::takeHeaderChange()
{
    return takeChange([this] { showSlipHead(); });
}

void TSlipWindow::putBackCell(StringGrid *grid, int row, int col, const QString &text)
{
    // Has to stand before the write and live until the function ends, so that the cell is set as
    // part of a page fill and not as a user's change.
    const PageFill filling(*this);
    grid->setCellText(row, col, text);
}

// No key, no connection, a read that gives false and an exception all end alike: the page is
// cleared and false returned. Only after true may the caller show the slip it has read.
bool TSlipWindow::readListedSlip(const std::optional<QVariant> &key, const std::function<bool(Db &, qint64 id)> &read)
{
    bool found = false;
    if (key && db()) {
        BusyGuard busy(services().flags);
        WaitCursor wait;
        try {
            found = read(*db(), key->toLongLong());
        } catch (const std::exception &e) {
            ReportDbError(e);
            found = false;
        }
    }
    if (!found) {
        clearSlipPage();
        updateState();
        return false;
    }
    m_hasRecord = true;
    m_state = EditState::Browse;
    DetailPage->setEnabled(true);
    return true;
}

bool TSlipWindow::beginEdit()
{
    if (m_readOnly || !sessionHasRecord())
        return false;
    // Edit and Insert stay as they are: a second change must not turn a new slip into an edited
    // one.
    if (m_state == EditState::Browse) {
        m_state = EditState::Edit;
        updateState();
    }
    return true;
}

bool TSlipWindow::confirmLeave(bool)
{
    // Asked whatever the server's state: a lost server is connected again before the slip is
    // saved, so a slip is never given up unasked.
    // A date typed and refused keeps the window, with the reason shown, before anything is asked.
    if (!FinishTypedDates(this))
        return false;
    // Comes before the state is tested, so that a value still in the cell editor is taken, or
    // refused, before the slip is judged unchanged.
    if (!linesGrid()->commitEditor())
        return false;
    if (m_state == EditState::Browse)
        return true;
    const MsgAnswer answer = ShowMessage(m_leaveQuestionKind, MsgButtons::YesNo, SavePendingQuestion);
    if (answer == MsgAnswer::Yes) {
        // As 保存 does: a connection lost meanwhile (the server restarted) is made again first;
        // not tried twice in one action that was told already that the server is away.
        if (!LostServerReportsQuiet())
            services().dm.checkSessionAlive();
        return postRecord();
    }
    if (answer == MsgAnswer::No) {
        cancelRecord();
        return true;
    }
    // Neither Yes nor No: the window stays and the slip keeps its changes.
    return false;
}

void TSlipWindow::cancelRecord()
{
    // Set first, so that the slip is shown again as one not being edited. The current list row is
    // read anew, which also drops a new slip; without a row the key is nullopt.
    m_state = EditState::Browse;
    const int row = DBGrid1->currentRecord();
    showListRecord(row >= 0 ? std::optional<QVariant>(DBGrid1->value(row, QStringLiteral("ID"))) : std::nullopt);
    showPeriodTextAgain();
}

void TSlipWindow::showPeriodTextAgain()
{
    if (!m_periodText.isEmpty())
        setStatusText(m_periodText);
    updateNavigation();
}

// An invalid QVariant stands for a slip that has no stored row yet, or for no slip at all.
QVariant TSlipWindow::recordKey() const
{
    if (m_state == EditState::Insert || !m_hasRecord)
        return QVariant();
    return QVariant(slipID());
}

void TSlipWindow::focusField(const QString &column)
{
    Q_UNUSED(column);
    PageControl1->setCurrentWidget(DetailPage);
}

bool TSlipWindow::storeSlip(const std::function<bool(Db &)> &store, const std::function<void()> &adopt)
{
    // Only a date taken is saved: one typed and refused stops the save, with the reason shown; so
    // does a box holding a text its rule refuses (focus still in it: a toolbar button or shortcut).
    if (!FinishTypedDates(this) || !BoxesHoldTheirRules(this) || !linesGrid()->commitEditor())
        return false;
    // Nothing changed counts as saved, so a caller that goes on after a save isn't held up.
    if (m_state == EditState::Browse)
        return true;
    if (!db())
        return false;
    BusyGuard busy(services().flags);
    if (!busy.acquired()) {
        // A long read runs (the save was asked by the close's question): refused, and said so.
        ShowWarning(QString::fromUtf16(DbTransaction::SavedNothingWhileRead));
        return false;
    }
    bool stored = false;
    {
        WaitCursor wait;
        stored = store(*db());
    }
    if (!stored)
        return false;
    // Reached only when store() gave true; otherwise the state stays Edit or Insert and the user
    // can try again. The state is settled before adopt() runs, so adopt() already sees a stored
    // slip.
    m_state = EditState::Browse;
    m_hasRecord = true;
    adopt();
    return true;
}

void TSlipWindow::deleteSlip(const QString &question, const std::function<bool(Db &)> &remove)
{
    if (!probe())
        return;
    if (!services().dm.checkWriteRight())
        return;
    if (m_state == EditState::Insert) {
        // A slip that was never stored: deleting it drops it.
        if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, question) == MsgAnswer::Yes)
            cancelRecord();
        updateState();
        return;
    }
    if (!db())
        return;
    // The inner block ends the busy guard and the wait cursor before the list is read again below.
    bool deleted = false;
    {
        BusyGuard busy(services().flags);
        WaitCursor wait;
        deleted = remove(*db());
    }
    if (deleted) {
        // The slip shown is gone, so the page must stop counting as a record before refreshList()
        // moves to another one. With an empty list there is none to move to, and the page is
        // cleared.
        m_state = EditState::Browse;
        m_hasRecord = false;
        refreshList();
        if (DBGrid1->recordCount() == 0)
            clearSlipPage();
    }
    updateNavigation();
    updateState();
}

void TSlipWindow::showEvent(QShowEvent *event)
{
    TRegisterWindow::showEvent(event);
    if (QMdiSubWindow *sub = childWindow(); sub && !m_maximized) {
        // The frame is opened on the first show only; later shows leave the size the user gave it.
        m_maximized = true;
        if (m_maximiseOwnFrame)
            OpenChildFrame(sub);
    }
    // The window's status text comes back whenever the window does.
    SetChildStatusText(this, m_statusText);
    layoutGrids();
}

void TSlipWindow::resizeEvent(QResizeEvent *event)
{
    TRegisterWindow::resizeEvent(event);
    layoutGrids();
}

int TSlipWindow::runDialog(QDialog &dialog)
{
    // A dialogRunner, when set, takes the place of exec() and supplies the result code.
    return dialogRunner ? dialogRunner(dialog) : dialog.exec();
}

void TSlipWindow::showPeriodText(int choice)
{
    // Kept apart from m_statusText, so that showPeriodTextAgain() can bring the period back after
    // another text was shown.
    m_periodText = PeriodStatusText(choice);
    setStatusText(m_periodText);
}

void TSlipWindow::setStatusText(const QString &text)
{
    m_statusText = text;
    SetChildStatusText(this, text);
}

void TSlipWindow::useWordToolBar()
{
    const std::pair<QAction *, const char16_t *> moves[] = {{eFirst, u"先頭"}, {ePrior, u"前へ"}, {eNext, u"次へ"}, {eLast, u"最後"}};
    for (const auto &[move, caption] : moves)
        move->setText(QString::fromUtf16(caption));
    for (QAction *a : ToolBar1->actions()) {
        a->setIcon(QIcon());
        // Copies the text, so the captions must have been changed before this loop.
        a->setToolTip(a->text());
    }
    // With its icon taken away, a Qt tool button in this style draws its text instead. The invalid
    // icon size and the spacing of -1 below give both back to the style's defaults.
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->setIconSize(QSize());
    layout()->setSpacing(-1);
}

// True only when the dialog was accepted; a missing registry or dialog gives false, the same as a
// cancel. The page is preset before the dialog runs, and the dialog is destroyed on return.
bool RunOptionsDialog(Services &services, QWidget *parent, int page, const std::function<int(QDialog &)> &run)
{
    WindowRegistry *registry = services.registry;
    if (!registry)
        return false;
    std::unique_ptr<QDialog> dialog = registry->createDialog(QStringLiteral("TfmEnvOption"), services, parent);
    if (!dialog)
        return false;
    registry->applyPreset(QStringLiteral("TfmEnvOption"), dialog.get(), page);
    return run(*dialog) == QDialog::Accepted;
}

bool TSlipWindow::runOptionsDialog(int page)
{
    // Pending changes are settled before the options open, since new options may rebuild the page.
    // showOptionsDialog() leaves these checks out, for a caller that has made them.
    if (!probe() || !ConfirmSavePending())
        return false;
    return showOptionsDialog(page);
}

bool TSlipWindow::showOptionsDialog(int page)
{
    return RunOptionsDialog(services(), this, page, [this](QDialog &dialog) { return runDialog(dialog); });
}

void TSlipWindow::openByPeriod(QDate *start)
{
    BusyGuard busy(services().flags);
    if (!busy.acquired())
        return;
    WaitCursor wait;
    const int choice = periodChoiceSetting();
    // The list is read again only for a changed period: going from choice 0 to 2 builds a new
    // statement, 2 to 2 keeps the list and its current row. optionsChanged() runs in both cases.
    if (choice != m_periodChoice) {
        m_periodChoice = choice;
        const QDate first = periodStart(choice);
        if (start)
            *start = first;
        setListStatement(m_listSql, m_listParams(first));
        openList();
        showPeriodList();
    }
    optionsChanged();
    // Limited to Browse, so that a slip being entered isn't wiped because the list is empty.
    if (m_state == EditState::Browse && (!DBGrid1->isOpen() || DBGrid1->recordCount() == 0))
        clearSlipPage();
    layoutGrids();
}

int TSlipWindow::periodChoiceSetting()
{
    return services().settings.readInteger(QStringLiteral("Whole"), QStringLiteral("oBetween"), 0);
}

// Gives a null date without a connection or when the read fails, after reporting the error;
// callers pass that date on to the list parameters, so a parameter function must cope with it.
QDate TSlipWindow::periodStart(int choice)
{
    try {
        return db() ? GetPeriodStartDate(choice, ReadFoundInfo(*db()).StartMonth) : QDate();
    } catch (const std::exception &e) {
        ReportDbError(e);
        return QDate();
    }
}
