/*
 * Builds and runs the window in which one table's records are listed, shown and edited: a tool
 * bar, a list page, a detail page and a status display. A move in the list reaches the edit
 * session through listRowChanged and syncListRecord, and the session's state comes back to the
 * actions and the status display through updateState. Before the list, the page or the window
 * leaves an edited record, ConfirmSavePending settles it; a refusal puts the list or page back, or
 * keeps the window open. Two flags, m_listGuard and m_pageGuard, mark moves the code makes itself,
 * so that their signals are not taken for the user's. The session is reached through virtual
 * methods, so setupRegister has to run from the derived constructor, not from this one.
 */
#include "masters/ui/RegisterWindow.h"

#include "common/MainStatus.h"
#include "common/Messages.h"
#include "common/ui/WaitCursor.h"
#include "data/ActionProbe.h"
#include "data/DataModule.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/WriteRights.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/DataGrid.h"
#include "widgets/ui/DateBox.h"
#include "widgets/ui/GlyphIcon.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/SubWindowActivation.h"
#include "widgets/ui/TextBox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const int StatusPanelWidths[5] = {605, 80, 23, 50, 50};

QIcon glyphIcon(const QString &glyph, const QColor &colour)
{
    return RegisterActionIcon(glyph, colour);
}

} // namespace

QIcon RegisterActionIcon(const QString &glyph, const QColor &colour)
{
    QIcon icon;
    // One picture for each size, so the icon need not be scaled from a single one. The last
    // argument grows with the size: 4 for 20, 4.8 for 24 and 6.4 for 32.
    for (int size : {20, 24, 32})
        icon.addPixmap(GlyphPixmap(size, glyph, colour, size / 5.0));
    return icon;
}

RegisterStatusBar::RegisterStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar1"));
    setSizeGripEnabled(false);
    for (int i = 0; i < 5; ++i) {
        auto *panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setAlignment(i == 2 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        // Panel 0 has no least width and the only stretch, so it takes up what the others leave;
        // panels 1 to 4 keep their fixed widths when the window is resized.
        panel->setMinimumWidth(i == 0 ? 0 : StatusPanelWidths[i]);
        if (i != 0)
            panel->setFixedWidth(StatusPanelWidths[i]);
        addWidget(panel, i == 0 ? 1 : 0);
        Panel[i] = panel;
    }
    Panel[1]->setText(QStringLiteral("レコード"));
    Panel[3]->setText(QStringLiteral("ステイタス"));
}

void RegisterStatusBar::showState(const QString &word, int icon)
{
    Panel[3]->setText(word);
    Panel[2]->setPixmap(StatusIconPixmap(icon));
}

void RegisterStatusBar::showPosition(const QString &text)
{
    Panel[1]->setText(text);
}

TRegisterWindow::TRegisterWindow(Services &services, QWidget *parent) : QDialog(parent), m_services(services)
{
    // Closing hides the window without deleting it, so its lifetime stays with whoever created it
    // or with its parent.
    setAttribute(Qt::WA_DeleteOnClose, false);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(24, 24));
    const QColor write(0x2e, 0x7d, 0x32), undo(0x60, 0x7d, 0x8b), danger(0xc6, 0x28, 0x28), other(0x15, 0x65, 0xc0);
    // Makes an action, puts it at the end of the tool bar and returns it, so the order of the
    // calls below is the order of the buttons. An empty hint falls back to the caption.
    const auto action = [this](const char *name, const QString &caption, const QString &hint, const QIcon &icon) {
        auto *a = new QAction(icon, caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint.isEmpty() ? caption : hint);
        ToolBar1->addAction(a);
        return a;
    };
    eAdd = action("eAdd", QStringLiteral("新規"), QString(), glyphIcon(QStringLiteral("新"), write));
    eEdit = action("eEdit", QStringLiteral("編集"), QString(), glyphIcon(QStringLiteral("編"), write));
    ePost = action("ePost", QStringLiteral("保存"), QStringLiteral("登録保存"), glyphIcon(QStringLiteral("保"), other));
    eCancel = action("eCancel", QStringLiteral("ｷｬﾝｾﾙ"), QStringLiteral("キャンセル"), glyphIcon(QStringLiteral("戻"), undo));
    eDelete = action("eDelete", QStringLiteral("削除"), QString(), glyphIcon(QStringLiteral("削"), danger));
    ToolBar1->addSeparator();
    QStyle *s = style();
    eFirst = action("eFirst", QStringLiteral("最初のレコード"), QString(), s->standardIcon(QStyle::SP_MediaSkipBackward));
    ePrior = action("ePrior", QStringLiteral("前のレコード"), QString(), s->standardIcon(QStyle::SP_ArrowLeft));
    eNext = action("eNext", QStringLiteral("次のレコード"), QString(), s->standardIcon(QStyle::SP_ArrowRight));
    eLast = action("eLast", QStringLiteral("最後のレコード"), QString(), s->standardIcon(QStyle::SP_MediaSkipForward));
    ToolBar1->addSeparator();
    eRefresh = action("eRefresh", QStringLiteral("更新"), QString(), glyphIcon(QStringLiteral("更"), other));
    ePrint = action("ePrint", QStringLiteral("印刷"), QString(), glyphIcon(QStringLiteral("印"), other));
    eHelp = action("eHelp", QStringLiteral("ヘルプ"), QString(), glyphIcon(QStringLiteral("？"), QColor(0x00, 0x83, 0x8f)));
    eExit = action("eExit", QStringLiteral("閉じる"), QString(), glyphIcon(QStringLiteral("閉"), danger));
    // The moves are tagged 1 to 4 in this order, and the switch in eMoveExecute depends on it:
    // eFirst is 1 and eLast is 4. Their captions are long, so their buttons show the icon without
    // the text.
    int tag = 1;
    for (QAction *move : {eFirst, ePrior, eNext, eLast}) {
        move->setData(tag++);
        if (auto *button = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(move)))
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        connect(move, &QAction::triggered, this, [this, move] { eMoveExecute(move->data().toInt()); });
    }
    eEdit->setVisible(false);
    eRefresh->setVisible(false);
    connect(eAdd, &QAction::triggered, this, &TRegisterWindow::eAddExecute);
    connect(eEdit, &QAction::triggered, this, &TRegisterWindow::eEditExecute);
    connect(ePost, &QAction::triggered, this, &TRegisterWindow::ePostExecute);
    connect(eCancel, &QAction::triggered, this, &TRegisterWindow::eCancelExecute);
    connect(eDelete, &QAction::triggered, this, &TRegisterWindow::eDeleteExecute);
    connect(eRefresh, &QAction::triggered, this, &TRegisterWindow::eRefreshExecute);
    connect(ePrint, &QAction::triggered, this, &TRegisterWindow::ePrintExecute);
    connect(eHelp, &QAction::triggered, this, &TRegisterWindow::eHelpExecute);
    connect(eExit, &QAction::triggered, this, &QDialog::close);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    ListPage = new QWidget;
    auto *listLayout = new QVBoxLayout(ListPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    DBGrid1 = new DataGrid(ListPage);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    listLayout->addWidget(DBGrid1);
    DetailPage = new QWidget;
    DetailPage->setObjectName(QStringLiteral("DetailPage"));
    PageControl1->addTab(ListPage, QString());
    PageControl1->addTab(DetailPage, QString());
    // Connected after both tabs are in, because adding the first tab to an empty QTabWidget
    // already emits currentChanged.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TRegisterWindow::pageChanged);
    connect(DBGrid1, &DataGrid::currentRecordChanged, this, &TRegisterWindow::listRowChanged);
    // The page change goes through pageChanged like a click on the tab, so detailPageShown can
    // still refuse it.
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { PageControl1->setCurrentWidget(DetailPage); });

    auto *status = new RegisterStatusBar(this);
    StatusBar1 = status;
    // The panels are also kept here, so that the record position can be written without knowing
    // the status bar's own class.
    for (int i = 0; i < 5; ++i)
        StatusPanel[i] = status->Panel[i];

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(ToolBar1);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(StatusBar1);
}

TRegisterWindow::~TRegisterWindow() = default;

Db *TRegisterWindow::db() const
{
    return m_services.dm.db();
}

// The strip goes in directly above the page control, so a second strip lands below the first. The
// cast relies on the QVBoxLayout the constructor installed.
void TRegisterWindow::addStrip(QWidget *strip)
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->insertWidget(layout->indexOf(PageControl1), strip);
}

// Inserted at the top, so a strip added later stands above the earlier ones, the reverse of
// addStrip.
void TRegisterWindow::addListStrip(QWidget *strip)
{
    auto *layout = static_cast<QVBoxLayout *>(ListPage->layout());
    layout->insertWidget(0, strip);
}

// The grid is taken out of the page's column and put back at the same place inside a row, with the
// panel to its left and the stretch on the grid. Afterwards the grid is no longer a direct item of
// the column, so this is for one panel per window.
void TRegisterWindow::addListSide(QWidget *side)
{
    auto *layout = static_cast<QVBoxLayout *>(ListPage->layout());
    const int at = layout->indexOf(DBGrid1);
    layout->removeWidget(DBGrid1);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(side);
    row->addWidget(DBGrid1, 1);
    layout->insertLayout(at, row, 1);
}

// Returns the action unconnected; the caller connects its triggered signal. Several of them stand
// in the order they were added, all before ePrint.
QAction *TRegisterWindow::addToolAction(const char *name, const QString &caption, const QString &hint, const QString &glyph)
{
    auto *a = new QAction(glyphIcon(glyph, QColor(0x15, 0x65, 0xc0)), caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint.isEmpty() ? caption : hint);
    ToolBar1->insertAction(ePrint, a);
    return a;
}

// Stores the statement without running it. The quickListSql of the setup stays as it is and, where
// set, is still tried first with these parameters.
void TRegisterWindow::setListStatement(const QString &sql, const QVariantList &params)
{
    m_setup.listSql = sql;
    m_setup.listParams = params;
}

bool TRegisterWindow::setListQuery(const QString &sql, const QVariantList &params)
{
    setListStatement(sql, params);
    return openList();
}

// The setup is stored first, because the steps below read it back from m_setup. The write right is
// settled before the list is opened, since opening the list already shows the record of its
// current row. Controls have to be on the detail page and bound before this call.
void TRegisterWindow::setupRegister(const Setup &setup)
{
    m_setup = setup;
    setWindowTitle(setup.caption);
    PageControl1->setTabText(0, setup.listCaption);
    PageControl1->setTabText(1, setup.detailCaption);
    DBGrid1->setColumns(setup.columns);
    if (setup.titleColor.isValid())
        DBGrid1->setTitleColors(setup.titleColor, Qt::black);
    eEdit->setVisible(setup.editAction);
    eRefresh->setVisible(setup.refreshAction);
    StatusBar1->setVisible(setup.statePlace == StatePlace::OwnStatusBar);

    // Reference mode when the user may not write to the database.
    setSessionReadOnly(!db() || !CanModifyCardtbl(*db()));
    openList();

    if (setup.enterMovesFocus)
        for (QWidget *w : DetailPage->findChildren<QWidget *>())
            if (w->focusPolicy() != Qt::NoFocus)
                w->installEventFilter(this);
    PageControl1->setCurrentWidget(ListPage);
    m_lastPage = 0;
    updateState();
}

bool TRegisterWindow::probe()
{
    return ProbeBeforeAction(m_services.dm);
}

// --- List ----------------------------------------------------------------------------------------

bool TRegisterWindow::openList()
{
    // Without a database or a statement nothing is read and the result is false, yet the key
    // index, the listRead hook and the shown record are still brought in line with the grid.
    bool ok = false;
    if (db() && !m_setup.listSql.isEmpty()) {
        WaitCursor wait;
        // Filling the grid can change its current row. The guard keeps listRowChanged out of it,
        // and syncListRecord shows the record once at the end.
        m_listGuard = true;
        try {
            openListRows();
            ok = true;
        } catch (const std::exception &e) {
            // A failed read leaves a closed list rather than half a result; indexKeys then empties
            // the index and rowOfKey finds nothing. The guard is released before the error is
            // reported.
            DBGrid1->close();
            m_listGuard = false;
            ReportDbError(e);
        }
        m_listGuard = false;
    }
    indexKeys();
    listRead();
    syncListRecord();
    return ok;
}

void TRegisterWindow::openListRows()
{
    for (const QString *sql : {&m_setup.quickListSql, &m_setup.listSql}) {
        if (sql->isEmpty())
            continue;
        DbQuery q(*db(), *sql, false);
        // Parameters are bound by position, so both statements need the same placeholders in the
        // same order.
        for (int i = 0; i < m_setup.listParams.size(); ++i)
            q.sqlQuery().bindValue(i, m_setup.listParams[i]);
        DBGrid1->open(q);
        // Rows from the quicker statement end the search. If neither statement gives any, the grid
        // stays open on the empty result of the last one, which is different from a closed list.
        if (DBGrid1->recordCount() > 0)
            return;
    }
}

bool TRegisterWindow::refreshList(const QVariant &locate)
{
    if (!DBGrid1->isOpen())
        return openList();
    // The key is taken before the read, because row numbers may mean other records afterwards.
    const QVariant key = locate.isValid() ? locate : DBGrid1->currentValue(m_setup.keyField);
    bool ok = false;
    {
        WaitCursor wait;
        m_listGuard = true;
        try {
            if (m_setup.quickListSql.isEmpty()) {
                DBGrid1->refresh();
            } else {
                // Read as it was opened, the quicker statement first; the row number stays where it can.
                const int row = DBGrid1->currentRecord();
                try {
                    openListRows();
                } catch (...) {
                    DBGrid1->close();
                    throw;
                }
                // The old row number is a fallback for when the key is not found below. With row 9
                // current and 5 records read, row 4 becomes current; with none read, the value is
                // -1.
                DBGrid1->setCurrentRecord(std::min(row, DBGrid1->recordCount() - 1));
            }
            ok = true;
        } catch (const std::exception &e) {
            m_listGuard = false;
            ReportDbError(e);
        }
        // The index must be rebuilt before rowOfKey is asked, since the old one still holds the
        // row numbers from before the read.
        indexKeys();
        if (ok && key.isValid()) {
            const int row = rowOfKey(key);
            if (row >= 0)
                DBGrid1->setCurrentRecord(row);
        }
        m_listGuard = false;
    }
    listRead();
    syncListRecord();
    return ok;
}

// The move is made under the guard and the record is then shown directly, so no question is asked
// here. While a record is being edited, the list moves but the edited record stays shown.
bool TRegisterWindow::locateKey(const QVariant &key)
{
    const int row = rowOfKey(key);
    if (row < 0)
        return false;
    m_listGuard = true;
    DBGrid1->setCurrentRecord(row);
    m_listGuard = false;
    syncListRecord();
    return true;
}

void TRegisterWindow::indexKeys()
{
    m_numberKeys.clear();
    m_textKeys.clear();
    const int count = DBGrid1->isOpen() ? DBGrid1->recordCount() : 0;
    if (count == 0)
        return;
    // The key's type is judged by the first row and applied to the whole list; rowOfKey converts
    // the key it is given the same way.
    const int type = DBGrid1->value(0, m_setup.keyField).typeId();
    m_keysAreNumbers = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
        || type == QMetaType::ULongLong;
    if (m_keysAreNumbers)
        m_numberKeys.reserve(count);
    else
        m_textKeys.reserve(count);
    // The first row of a key wins, as a search from the top would find it.
    for (int r = count - 1; r >= 0; --r) {
        const QVariant v = DBGrid1->value(r, m_setup.keyField);
        if (v.isNull())
            continue;
        if (m_keysAreNumbers)
            m_numberKeys.insert(DbValue::toInt64(v), r);
        else
            m_textKeys.insert(DbValue::toText(v), r);
    }
}

int TRegisterWindow::rowOfKey(const QVariant &key) const
{
    if (!key.isValid() || key.isNull())
        return -1;
    return m_keysAreNumbers ? m_numberKeys.value(DbValue::toInt64(key), -1) : m_textKeys.value(DbValue::toText(key), -1);
}

// A record being edited is not replaced by the list's row. When no row is current, an empty
// optional is passed, which makes the session show no record.
void TRegisterWindow::syncListRecord()
{
    if (!sessionEditing()) {
        const int row = DBGrid1->currentRecord();
        showListRecord(row >= 0 ? std::optional<QVariant>(DBGrid1->value(row, m_setup.keyField)) : std::nullopt);
    }
    updateNavigation();
}

void TRegisterWindow::listRowChanged(int row)
{
    if (m_listGuard)
        return;
    m_services.dm.checkSessionAlive();
    // Both keys are taken before the question, because a save reads the list again and the number
    // in row may then belong to another record.
    const QVariant edited = recordKey();
    const QVariant target = row >= 0 ? DBGrid1->value(row, m_setup.keyField) : QVariant();
    // Landing on the row of the edited record itself needs no question. A new record has no key
    // yet, so moving to any row asks.
    if (m_setup.settleOnListMove && sessionEditing() && row >= 0 && !(edited.isValid() && rowOfKey(edited) == row)) {
        // Another row while a record is edited: the record is settled first.
        if (!ConfirmSavePending()) {
            // The list goes back to the edited record under the guard, or this move would ask
            // again. A new record has no row to return to, so the list stays on the chosen row
            // while the new record remains shown.
            m_listGuard = true;
            const int back = rowOfKey(edited);
            if (back >= 0)
                DBGrid1->setCurrentRecord(back);
            m_listGuard = false;
            updateNavigation();
            return;
        }
        // A save read the list again and moved it to the saved record: back to the row chosen.
        if (target.isValid() && !target.isNull() && DBGrid1->currentRecord() != rowOfKey(target)) {
            locateKey(target);
            return;
        }
    }
    syncListRecord();
}

void TRegisterWindow::updateNavigation()
{
    const int count = DBGrid1->isOpen() ? DBGrid1->recordCount() : 0;
    const int row = DBGrid1->currentRecord();
    if (count == 0 || row < 0) {
        for (QAction *a : {eFirst, ePrior, eNext, eLast})
            a->setEnabled(false);
        showRecordPosition(QString());
        return;
    }
    // Rows count from 0: with 10 records, row 0 turns off first and prior, and row 9 turns off
    // next and last.
    eFirst->setEnabled(row > 0);
    ePrior->setEnabled(row > 0);
    eNext->setEnabled(row < count - 1);
    eLast->setEnabled(row < count - 1);
    showRecordPosition(recordPositionText(row, count));
}

QString TRegisterWindow::recordPositionText(int row, int count) const
{
    return RecordPositionText(row + 1, count, count);
}

// --- State ---------------------------------------------------------------------------------------

void TRegisterWindow::updateState()
{
    const bool readOnly = sessionReadOnly();
    const EditState state = sessionState();
    const bool editing = state != EditState::Browse;
    eAdd->setEnabled(!readOnly);
    eEdit->setEnabled(!readOnly && !editing && sessionHasRecord());
    ePost->setEnabled(!readOnly && editing);
    eCancel->setEnabled(!readOnly && editing);
    eDelete->setEnabled(!readOnly);
    showStateWord(EditStateWord(state, readOnly), readOnly ? 1 : 0);
    stateChanged();
}

void TRegisterWindow::showStateWord(const QString &word, int icon)
{
    if (m_setup.statePlace == StatePlace::MainStatusBar) {
        // In the main status bar, reference mode shows its own mark in place of the word and the
        // icon.
        if (sessionReadOnly()) {
            ::ShowReadOnlyMark();
            return;
        }
        SetStatusPanelText(5, word);
        ShowStatusIcon(icon);
        return;
    }
    static_cast<RegisterStatusBar *>(StatusBar1)->showState(word, icon);
}

void TRegisterWindow::showRecordPosition(const QString &text)
{
    if (m_setup.statePlace == StatePlace::MainStatusBar)
        SetStatusPanelText(1, text);
    else
        StatusPanel[1]->setText(text);
}

bool TRegisterWindow::ConfirmSavePending()
{
    // With the server lost, a window that cannot save lets its record go unasked.
    const bool letGo = m_services.dm.serverLost() && !asksWhenServerLost();
    // A date still being typed is finished first, as leaving its box would: taken, it is the
    // record's to save; refused, the window stays with the reason shown.
    if (!FinishTypedDates(this) && !letGo)
        return false;
    try {
        // The question comes over the window it is about.
        if (sessionEditing() && !letGo)
            BringChildForward(this);
        // A yes to the question comes back into postRecord, so when this returns the list may have
        // been read again and its row numbers changed. Callers read rows and counts after this
        // call.
        const bool ok = confirmLeave(m_services.dm.serverLost());
        updateState();
        return ok;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
}

bool TRegisterWindow::postRecord()
{
    // A box still holding a text it cannot hold (1234.5 in whole yen) is refused before the save
    // reads anything.
    if (!BoxesHoldTheirRules(this, [this](QWidget *box) { bringForward(box); }) || !saveRecord()) {
        updateState();
        return false;
    }
    // The key is asked for after the save, since a new record has none until it is stored. Reading
    // the list again also loads the stored record back into the session.
    readListAfterSave(recordKey());
    recordSaved();
    updateState();
    return true;
}

void TRegisterWindow::bringForward(QWidget *widget)
{
    if (!widget) {
        PageControl1->setCurrentWidget(DetailPage);
        return;
    }
    // A page of a QTabWidget sits inside a QStackedWidget whose parent is the tab widget, so the
    // walk looks for that pair and remembers the child it came from, which is the page. It goes
    // from the inner pages to the outer ones, so a control on nested tabs ends up visible before
    // it gets the focus.
    for (QWidget *child = widget, *p = widget->parentWidget(); p; child = p, p = p->parentWidget()) {
        if (auto *stack = qobject_cast<QStackedWidget *>(p))
            if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget()))
                tabs->setCurrentWidget(child);
    }
    widget->setFocus();
}

// --- Actions -------------------------------------------------------------------------------------

void TRegisterWindow::eAddExecute()
{
    if (!probe())
        return;
    if (!m_services.dm.checkWriteRight())
        return;
    // The old record is settled before the page changes and the new one starts; a refusal leaves
    // the page and the record as they were.
    if (!ConfirmSavePending())
        return;
    PageControl1->setCurrentWidget(DetailPage);
    PageControl1->setFocus();
    startInsert();
    updateState();
}

void TRegisterWindow::eEditExecute()
{
    if (!probe())
        return;
    if (!m_services.dm.checkWriteRight())
        return;
    // No question is needed here: updateState enables eEdit only while nothing is being edited.
    PageControl1->setCurrentWidget(DetailPage);
    startEdit();
    updateState();
}

void TRegisterWindow::ePostExecute()
{
    // A save pressed while a long read runs is refused, and said so.
    if (m_services.flags.DatabaseOpening) {
        ShowWarning(QString::fromUtf16(DbTransaction::SavedNothingWhileRead));
        return;
    }
    if (!probe())
        return;
    // The date is taken before the state is asked, because a change to the record can itself start
    // the edit.
    if (!FinishTypedDates(this))
        return;
    if (sessionEditing())
        postRecord();
}

void TRegisterWindow::eCancelExecute()
{
    if (!probe())
        return;
    if (sessionEditing())
        cancelRecord();
    updateState();
}

void TRegisterWindow::eDeleteExecute()
{
    if (!probe())
        return;
    if (!m_services.dm.checkWriteRight())
        return;
    deleteRecord();
    updateNavigation();
    updateState();
}

bool TRegisterWindow::deleteRecord()
{
    const QString inUse = QStringLiteral("伝票で使用しているため削除できません。");
    if (!sessionHasRecord()) {
        ShowWarning(m_setup.nothingToDelete);
        return false;
    }
    // There is no stored row, so neither the use check nor a transaction is needed, and the list
    // is not read again.
    if (sessionState() == EditState::Insert) {
        // A record that was never stored: deleting it drops it.
        if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, m_setup.deleteQuestion) != MsgAnswer::Yes)
            return false;
        cancelRecord();
        return true;
    }
    try {
        // Use is checked before the question, so the user is not asked to confirm a delete that
        // will be refused.
        const QString refusal = recordUseRefusal();
        if (!refusal.isEmpty()) {
            ShowWarning(refusal);
            return false;
        }
    } catch (const std::exception &e) {
        // Not knowing whether the record is used never lets it be deleted.
        ReportDbError(e);
        return false;
    }
    if (ShowMessage(MsgKind::Warning, MsgButtons::YesNo, m_setup.deleteQuestion) != MsgAnswer::Yes)
        return false;
    try {
        // False here means that the record turned out to be in use after the check above had
        // passed, for instance when another user began using it while the question was open.
        if (!removeRecord()) {
            ShowWarning(inUseText());
            return false;
        }
    } catch (const std::exception &e) {
        TableDeleteError(e, [this] { refreshList(); });
        return false;
    }
    // The session holds no record by now, so reading the list again shows the row that becomes
    // current. The deleted key is no longer found, and the grid keeps the row it has after the
    // read.
    refreshList();
    return true;
}

QString TRegisterWindow::inUseText() const
{
    return QStringLiteral("伝票で使用しているため削除できません。");
}

// A window that can say more exactly what uses the record overrides this. An exception from
// recordUsed passes through to deleteRecord, which then refuses.
QString TRegisterWindow::recordUseRefusal()
{
    return recordUsed() ? inUseText() : QString();
}

void TRegisterWindow::eMoveExecute(int tag)
{
    m_services.dm.checkSessionAlive();
    if (ConfirmSavePending()) {
        // Count and row are read after the question, because a save may have read the list again.
        // The move itself shows the record through listRowChanged.
        const int count = DBGrid1->recordCount();
        const int row = DBGrid1->currentRecord();
        int to = row;
        switch (tag) {
        case 1: to = 0; break;
        case 2: to = row - 1; break;
        case 3: to = row + 1; break;
        case 4: to = count - 1; break;
        default: break;
        }
        // A target outside the list is dropped: at row 9 of 10, next gives 10 and nothing moves.
        // On an empty list no target is accepted.
        if (count > 0 && to != row && to >= 0 && to < count)
            DBGrid1->setCurrentRecord(to);
    }
    updateNavigation();
}

void TRegisterWindow::eRefreshExecute()
{
    if (!probe())
        return;
    if (ConfirmSavePending())
        refreshList();
}

void TRegisterWindow::ePrintExecute()
{
    if (!probe())
        return;
    if (!DBGrid1->isOpen() || DBGrid1->recordCount() == 0) {
        ShowWarning(QStringLiteral("印刷するデータはありません。"));
        return;
    }
    if (m_services.printDlg && !m_setup.reports.isEmpty())
        m_services.printDlg->ShowReports(m_setup.reports, 0);
}

void TRegisterWindow::eHelpExecute()
{
    if (m_services.openHelp)
        m_services.openHelp(m_setup.helpContext);
}

// QDialog sends close, accept and reject of a visible dialog through here, so this one question
// covers them all. Returning without calling the base keeps the window open.
void TRegisterWindow::done(int result)
{
    // However the window is closed, an edited record is settled first; the window stays when
    // that is refused.
    if (!ConfirmSavePending())
        return;
    if (m_setup.statePlace == StatePlace::MainStatusBar)
        ResetMainStatus();
    QDialog::done(result);
    // A child window goes with its register.
    if (QMdiSubWindow *sub = childWindow())
        sub->close();
}

// A window shown on its own has no child frame, even if it has a parent; both callers treat
// nullptr as that case.
QMdiSubWindow *TRegisterWindow::childWindow() const
{
    return isWindow() ? nullptr : qobject_cast<QMdiSubWindow *>(parentWidget());
}

void TRegisterWindow::keyPressEvent(QKeyEvent *event)
{
    // A child window is closed by its own close button and action, never by Escape.
    if (event->key() == Qt::Key_Escape && childWindow()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TRegisterWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    WhenOwnFrameActivated(this, [this] { childActivated(); });
}

// Child windows share the main status bar, so whichever is activated writes its own text, record
// position and state over those of the one before. A window with its own status bar has nothing to
// restore.
void TRegisterWindow::childActivated()
{
    if (m_setup.statePlace != StatePlace::MainStatusBar)
        return;
    // The window's own status text (a slip window's display period) comes back with it.
    SetStatusPanelText(0, ChildStatusText(this));
    updateNavigation();
    updateState();
    frameActivated();
}

// --- Events --------------------------------------------------------------------------------------

void TRegisterWindow::pageChanged(int index)
{
    // The signal comes after the page has changed, so a refusal has to switch back. That emits the
    // signal again, and the guard stops it from asking a second time.
    if (m_pageGuard)
        return;
    const int detail = PageControl1->indexOf(DetailPage);
    // Here m_lastPage is still the page being left. It moves on at the end, once the change has
    // been accepted, so it can also serve as the page to return to.
    if (m_lastPage == detail && index != detail && !ConfirmSavePending()) {
        m_pageGuard = true;
        PageControl1->setCurrentIndex(detail);
        m_pageGuard = false;
        return;
    }
    if (index == detail && m_lastPage != detail && !detailPageShown()) {
        m_pageGuard = true;
        PageControl1->setCurrentIndex(m_lastPage);
        m_pageGuard = false;
        return;
    }
    m_lastPage = index;
}

bool TRegisterWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (m_setup.enterMovesFocus && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && watched->isWidgetType()
            && DetailPage->isAncestorOf(static_cast<QWidget *>(watched))) {
            // While the combo's list is open, Enter belongs to it and picks the entry.
            if (auto *combo = qobject_cast<QComboBox *>(watched); combo && combo->view()->isVisible())
                return QDialog::eventFilter(watched, event);
            // A text the box cannot hold: the box says so and keeps the text to be corrected.
            if (auto *edit = qobject_cast<QLineEdit *>(watched); edit && !TextRuleRefusal(edit).isEmpty())
                return QDialog::eventFilter(watched, event);
            // Shift turns the direction round. Returning true uses up the key, so it reaches
            // neither the control nor a default button of the dialog; a multi-line box on the page
            // gets no line break from it.
            focusNextPrevChild(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
