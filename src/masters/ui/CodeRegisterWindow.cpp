/*
 * Shows the pages of one code register in an editable grid and turns cell edits, cursor moves,
 * keys and toolbar buttons into calls on m_register, which holds the rows and the edit state.
 * After a call that may change the rows the grid is filled again from m_register, and updateState
 * and showPosition bring the buttons and the status bar into line. m_syncing is set while the code
 * itself fills the grid or moves the cursor, so that the grid's signals are not taken for the
 * user's. Leaving an edited row posts it, and done settles what is still being edited on the pages
 * before the window closes.
 */
#include "masters/ui/CodeRegisterWindow.h"

#include "common/Messages.h"
#include "common/ui/WaitCursor.h"
#include "data/ActionProbe.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "data/WriteRights.h"
#include "masters/ui/RegisterWindow.h"
#include "print/ReportRegistry.h"
#include "print/ui/PrintDialog.h"
#include "widgets/TextRules.h"
#include "widgets/ui/ChildWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/StringGrid.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmCodeRegister::TfmCodeRegister(Services &services, const CodeMember &member, QWidget *parent)
    : QDialog(parent), m_services(services), m_register(*services.dm.db(), member)
{
    // The object name is the window class without its first letter: "TfmClsCustom" gives
    // "fmClsCustom".
    setObjectName(member.windowClass.mid(1));
    setWindowTitle(member.caption);
    m_register.setWriteRightTest([this] { return m_services.dm.mayNotChangeData(); });

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->setToolButtonStyle(member.buttonCaptions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    const QColor write(0x2e, 0x7d, 0x32), undo(0x60, 0x7d, 0x8b), danger(0xc6, 0x28, 0x28), other(0x15, 0x65, 0xc0);
    const auto action = [this, &member](const char *name, const char16_t *caption, const char16_t *hint, const char16_t *glyph,
                                        const QColor &colour) {
        auto *a = new QAction(RegisterActionIcon(QString::fromUtf16(glyph), colour),
                              QString::fromUtf16(member.buttonCaptions ? caption : hint), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(QString::fromUtf16(hint));
        ToolBar1->addAction(a);
        return a;
    };
    Btn_Add = action("Btn_Add", u"新規", u"行追加", u"新", write);
    Btn_Post = action("Btn_Post", u"保存", u"登録保存", u"保", other);
    Btn_Cancel = action("Btn_Cancel", u"ｷｬﾝｾﾙ", u"キャンセル", u"戻", undo);
    Btn_Del = action("Btn_Del", u"削除", u"削除", u"削", danger);
    ToolBar1->addSeparator();
    Btn_Print = action("Btn_Print", u"印刷", u"印刷", u"印", other);
    Btn_Close = action("Btn_Close", u"閉じる", u"閉じる", u"閉", danger);
    Btn_Print->setVisible(!member.reportName.isEmpty());
    // The payment methods are only named: no row is added or deleted.
    Btn_Add->setVisible(!member.fixedRows);
    Btn_Del->setVisible(!member.fixedRows);
    connect(Btn_Add, &QAction::triggered, this, &TfmCodeRegister::Btn_AddClick);
    connect(Btn_Post, &QAction::triggered, this, &TfmCodeRegister::Btn_PostClick);
    connect(Btn_Cancel, &QAction::triggered, this, &TfmCodeRegister::Btn_CancelClick);
    connect(Btn_Del, &QAction::triggered, this, &TfmCodeRegister::Btn_DelClick);
    connect(Btn_Print, &QAction::triggered, this, &TfmCodeRegister::Btn_PrintClick);
    connect(Btn_Close, &QAction::triggered, this, &TfmCodeRegister::Btn_CloseClick);

    auto *strip = new QWidget(this);
    auto *sl = new QHBoxLayout(strip);
    sl->setContentsMargins(4, 2, 4, 2);
    PageLabel = new QLabel(member.pageLabel, strip);
    ComboBox1 = new QComboBox(strip);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    for (const CodePage &p : member.pages)
        ComboBox1->addItem(p.name);
    ComboBox1->setMinimumWidth(140);
    sl->addWidget(PageLabel);
    sl->addWidget(ComboBox1);
    sl->addStretch();
    strip->setVisible(member.pages.size() > 1);
    // activated is raised for a choice by the user, not for setCurrentIndex, so ComboBox1Select
    // can set the index itself without being called again.
    connect(ComboBox1, &QComboBox::activated, this, [this](int) { ComboBox1Select(); });

    DBGridEx1 = new StringGrid(this);
    DBGridEx1->setObjectName(QStringLiteral("DBGridEx1"));
    DBGridEx1->setRowNumbers(false);
    DBGridEx1->setFixedColors(palette().color(QPalette::Button), palette().color(QPalette::ButtonText));
    DBGridEx1->setCellMovement(0);
    DBGridEx1->setEditPredicate([this](int row, int col) { return editable(row, col); });
    // Key presses reach the grid while mouse events reach its viewport, so eventFilter has to be
    // installed on both.
    DBGridEx1->installEventFilter(this);
    DBGridEx1->viewport()->installEventFilter(this);
    if (!member.resizableColumns)
        DBGridEx1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(DBGridEx1, &StringGrid::cellEdited, this, [this](int row, int col, const QString &) { cellEdited(row, col); });
    connect(DBGridEx1, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int prevRow, int prevCol) { currentCellChanged(row, prevRow, prevCol); });

    StatusBar1 = new RegisterStatusBar(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(ToolBar1);
    layout->addWidget(strip);
    layout->addWidget(DBGridEx1, 1);
    layout->addWidget(StatusBar1);
    // As wide as the grid's columns.
    resize(member.pages.front().oneColumn() ? 12 + 300 + 40 : 12 + 60 + 280 + 40, 460);

    // The print dialog calls back into PrintList with the canvas and settings of the job, so
    // Btn_PrintClick needs no more than the report name.
    if (!member.reportName.isEmpty() && services.printDlg) {
        services.printDlg->Reports().attach(this, member.windowClass, member.reportRoutine, [this](const ReportJob &job) {
            return PrintList(job.canvas, job.settings);
        });
    }

    // Reference mode when the user may not write to the database.
    m_register.setReadOnly(!CanModifyCardtbl(*services.dm.db()));
    try {
        m_register.read();
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
    // Setting the index raises no activated signal, so the first page is shown by an explicit
    // call, after the rows have been read and the read-only mode is set.
    ComboBox1->setCurrentIndex(0);
    ComboBox1Select();
}

TfmCodeRegister::~TfmCodeRegister() = default;

bool TfmCodeRegister::probe()
{
    return ProbeBeforeAction(m_services.dm);
}

CodeRegister::Column TfmCodeRegister::columnOf(int col) const
{
    return col == keyCol() ? CodeRegister::KeyColumn : CodeRegister::TextColumn;
}

// Grid row 0 holds the titles, so the first row of the page is 0 here. The result is negative when
// the cursor is on the titles or nowhere, and callers have to allow for that.
int TfmCodeRegister::currentRow() const
{
    return DBGridEx1->currentRow() - 1;
}

// --- The grid ------------------------------------------------------------------------------------

void TfmCodeRegister::ComboBox1Select(int page)
{
    // A cell whose text is refused keeps its editor open with it, on the page shown.
    if (!DBGridEx1->commitEditor()) {
        // The combo already shows the user's new choice when this runs, so it is set back to the
        // page the register is still on.
        ComboBox1->setCurrentIndex(m_register.page());
        return;
    }
    if (page >= 0 && page < ComboBox1->count())
        ComboBox1->setCurrentIndex(page);
    m_register.setPage(std::max(0, ComboBox1->currentIndex()));
    const CodePage &def = m_register.pageDef();
    const CodeMember &m = m_register.member();
    std::vector<GridColumn> columns{GridColumn(QString(), 12)};
    GridColumn key(def.keyTitle, def.oneColumn() ? 300 : 60);
    if (m.fixedRows) {
        key.centred();
    } else {
        key.text(def.keyBytes, m.codeKeys ? CharFilter(KeyFilters::UpperAlnumHyphen) : CharFilter());
        if (m.codeKeys)
            key.noInputMethod();
    }
    columns.push_back(key);
    if (!def.oneColumn())
        columns.push_back(GridColumn(def.textTitle, 280).text(def.textBytes));
    m_syncing = true;
    DBGridEx1->setColumns(columns);
    m_syncing = false;
    // A page can be left with its row still being edited, so coming back to it puts the cursor on
    // that row; otherwise the cursor starts at the first.
    fillGrid(m_register.editing() ? m_register.editRow() : 0);
    StatusBar1->showPosition(QString());
    updateState();
}

// Rewrites the shown page from the register, which also wipes out text in the grid that the
// register did not take. A negative row leaves the cursor for the caller to place. m_syncing is
// cleared at the end, not restored, so a caller that needs it longer has to set it again.
void TfmCodeRegister::fillGrid(int row)
{
    m_syncing = true;
    const int rows = m_register.rowCount();
    // An empty page shows one empty line to type into.
    DBGridEx1->setRowCount(std::max(rows, 1) + 1);
    for (int i = 0; i < std::max(rows, 1); ++i) {
        const CodeRow r = i < rows ? m_register.row(i) : CodeRow();
        DBGridEx1->setCellText(gridRow(i), keyCol(), r.key);
        if (!m_register.pageDef().oneColumn())
            DBGridEx1->setCellText(gridRow(i), textCol(), r.text);
    }
    // The row is held within the page: with 4 rows a wanted row 6 becomes 3, and on an empty page
    // it becomes 0, the empty line. The column is kept unless it lies left of the key.
    if (row >= 0)
        DBGridEx1->setCurrentCell(gridRow(std::min(row, std::max(rows, 1) - 1)), std::max(DBGridEx1->currentColumn(), keyCol()));
    m_syncing = false;
    showPosition();
}

// Moves the cursor without the effects of currentCellChanged, which could otherwise post the row
// being edited. The buttons are not refreshed here, so callers follow with updateState.
void TfmCodeRegister::setCursor(int row, int col)
{
    m_syncing = true;
    DBGridEx1->setCurrentCell(gridRow(row), col);
    m_syncing = false;
    showPosition();
}

bool TfmCodeRegister::editable(int row, int col)
{
    const int r = row - 1;
    if (r < 0 || col < keyCol())
        return false;
    if (r >= m_register.rowCount()) {
        // The empty line of an empty page: typing into it adds a row.
        return r == 0 && !m_register.readOnly() && !m_register.member().fixedRows;
    }
    // Asked also whenever the cursor moves: quietly; a user's attempt is told (eventFilter).
    return m_register.mayChange(r, columnOf(col), false);
}

// The first, quiet call of mayChange finds out whether the key is locked; then it is asked again
// with its last argument true, which tells the user. Text cells and the empty line pass without a
// message.
void TfmCodeRegister::tellRefusedCell()
{
    const int row = currentRow();
    const int col = DBGridEx1->currentColumn();
    if (row >= 0 && row < m_register.rowCount() && col == keyCol() && !m_register.mayChange(row, CodeRegister::KeyColumn, false))
        m_register.mayChange(row, CodeRegister::KeyColumn, true);
}

void TfmCodeRegister::cellEdited(int row, int col)
{
    if (m_syncing)
        return;
    const int r = row - 1;
    const QString text = DBGridEx1->cellText(row, col);
    // Text typed into the empty line of an empty page: the row must exist in the register before
    // change can address it, so it is added first. If that is refused, the refill blanks the line
    // again.
    if (r >= m_register.rowCount()) {
        if (!m_register.add()) {
            fillGrid(0);
            return;
        }
    }
    if (!m_register.change(r, columnOf(col), text)) {
        fillGrid(currentRow());
        return;
    }
    updateState();
}

void TfmCodeRegister::currentCellChanged(int row, int prevRow, int prevCol)
{
    if (m_syncing)
        return;
    m_services.dm.checkSessionAlive();
    const int edit = m_register.editRow();
    if (edit >= 0 && row - 1 != edit) {
        // Leaving the edited row saves it, with every guard; a refused save keeps the cursor there.
        const int target = row - 1;
        // The cursor has already moved when the signal arrives, so a refused save has to move it
        // back: to the column it left if it came from the edited row, otherwise to the key.
        if (m_register.post() != SaveResult::Saved) {
            fillGrid(-1);
            setCursor(edit, prevRow - 1 == edit ? prevCol : keyCol());
            updateState();
            return;
        }
        fillGrid(-1);
        // The target was taken before the post and may lie beyond the page afterwards: with target
        // 5 and 4 rows the cursor goes to row 3.
        setCursor(std::min(target, std::max(m_register.rowCount(), 1) - 1), std::max(DBGridEx1->currentColumn(), keyCol()));
    }
    showPosition();
    updateState();
}

bool TfmCodeRegister::eventFilter(QObject *watched, QEvent *event)
{
    // A double click or a typed character on a code that may not change says why.
    if (watched == DBGridEx1->viewport() && event->type() == QEvent::MouseButtonDblClick && !DBGridEx1->isEditing())
        tellRefusedCell();
    if (watched == DBGridEx1 && event->type() == QEvent::KeyPress && !DBGridEx1->isEditing()) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool typing = key->key() == Qt::Key_F2
            || (!key->text().isEmpty() && key->text().at(0).isPrint() && !(key->modifiers() & Qt::ControlModifier));
        if (typing)
            tellRefusedCell();
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
            Btn_DelClick();
            return true;
        }
        const int row = currentRow();
        // Down on the last row is swallowed even when no row is added. If that row is itself a new
        // one still in the Insert state, no other is added, so holding the key down does not pile
        // up unfilled rows.
        if (key->key() == Qt::Key_Down && row == m_register.rowCount() - 1 && row >= 0) {
            // Moving past the last row adds one (never on the payment methods, or without writing).
            if (!m_register.readOnly() && !m_register.member().fixedRows
                && !(m_register.state() == EditState::Insert && m_register.editRow() == row))
                Btn_AddClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// --- Actions -------------------------------------------------------------------------------------

void TfmCodeRegister::Btn_AddClick()
{
    if (!probe() || !DBGridEx1->commitEditor())
        return;
    const bool added = m_register.add();
    fillGrid(-1);
    // A refused add can leave another row in edit; the cursor then goes to that row, the one that
    // has to be finished first.
    if (added)
        setCursor(m_register.editRow(), keyCol());
    else if (m_register.editing())
        setCursor(m_register.editRow(), keyCol());
    DBGridEx1->setFocus();
    updateState();
}

void TfmCodeRegister::Btn_PostClick()
{
    // The open cell editor is committed before the post, so that the text being typed belongs to
    // the saved row.
    if (!probe() || !DBGridEx1->commitEditor())
        return;
    if (m_register.member().saveChecksWriteRight && !m_services.dm.checkWriteRight())
        return;
    if (!m_register.editing())
        return;
    // Kept because editRow no longer gives the row once the post has ended the edit. If the row is
    // still being edited after the post, the cursor goes back to it.
    const int row = m_register.editRow();
    m_register.post();
    fillGrid(-1);
    setCursor(m_register.editing() ? m_register.editRow() : std::min(row, std::max(m_register.rowCount(), 1) - 1),
              std::max(DBGridEx1->currentColumn(), keyCol()));
    updateState();
}

void TfmCodeRegister::Btn_CancelClick()
{
    if (!probe())
        return;
    // Dropped, not committed: the text in the open editor belongs to the changes being given up.
    DBGridEx1->cancelEditor();
    const int row = currentRow();
    m_register.cancel();
    // An added row may be gone after the cancel: from row 4 of a page that now has 4 rows the
    // cursor goes to row 3. On a page left empty the -1 is raised to 0, the empty line.
    fillGrid(std::max(0, std::min(row, m_register.rowCount() - 1)));
    updateState();
}

void TfmCodeRegister::Btn_DelClick()
{
    if (!probe() || !DBGridEx1->commitEditor())
        return;
    const int row = currentRow();
    if (row < 0 || row >= m_register.rowCount()) {
        if (m_register.member().fixedRows)
            ShowWarning(PayMethodFixedMessage);
        return;
    }
    m_register.remove(row);
    fillGrid(std::max(0, std::min(row, m_register.rowCount() - 1)));
    updateState();
}

void TfmCodeRegister::Btn_PrintClick()
{
    if (!probe())
        return;
    if (!m_register.hasRows()) {
        ShowWarning(QStringLiteral("印刷するデータはありません。"));
        return;
    }
    if (m_services.printDlg)
        m_services.printDlg->ShowReports({m_register.member().reportName}, 0);
}

void TfmCodeRegister::Btn_CloseClick()
{
    // close leads through QDialog's reject to done, so rows still being edited are settled there
    // and need no check here.
    close();
}

bool TfmCodeRegister::PrintList(TPrevX &canvas, const PrintSettings &settings)
{
    Db *db = m_services.dm.db();
    if (!db)
        return false;
    WaitCursor wait;
    return PrintCodeList(*db, m_register.member(), canvas, settings);
}

void TfmCodeRegister::done(int result)
{
    // Every page's edited row is settled first, as in the other registers; the window stays when
    // a save is refused, or a cell's text is (its editor stays open with it).
    const bool lost = m_services.dm.serverLost();
    // With the server lost the open text is dropped, so that a refused cell cannot hold the window
    // open.
    if (lost)
        DBGridEx1->cancelEditor();
    else if (!DBGridEx1->commitEditor())
        return;
    for (int p = 0; p < m_register.pageCount(); ++p) {
        if (!m_register.pageEditing(p))
            continue;
        // The page is shown before its row is settled, since confirmLeave takes no page number and
        // the user should see the row in question.
        if (m_register.page() != p)
            ComboBox1Select(p);
        if (!lost)
            BringChildForward(this);
        // A refusal ends the loop with the cursor on the row concerned; QDialog::done is not
        // reached, so the dialog stays open. Pages handled before this one stay settled.
        if (!m_register.confirmLeave(lost)) {
            fillGrid(-1);
            setCursor(m_register.editRow(), keyCol());
            updateState();
            return;
        }
        fillGrid(0);
        updateState();
    }
    QDialog::done(result);
}

// --- Display -------------------------------------------------------------------------------------

void TfmCodeRegister::updateState()
{
    // In reference mode both buttons stay off and the edit state is not asked.
    if (m_register.readOnly()) {
        StatusBar1->showState(QStringLiteral("参照"), 1);
        Btn_Post->setEnabled(false);
        Btn_Cancel->setEnabled(false);
        return;
    }
    const EditState state = m_register.state();
    StatusBar1->showState(EditStateWord(state, false), 0);
    Btn_Post->setEnabled(state != EditState::Browse);
    Btn_Cancel->setEnabled(state != EditState::Browse);
}

// The position counts from 1: cursor row 2 of 8 is passed on as 3. On the empty line of an empty
// page the count is 0, so the text is cleared.
void TfmCodeRegister::showPosition()
{
    const int count = m_register.rowCount();
    const int row = currentRow();
    StatusBar1->showPosition(count > 0 && row >= 0 && row < count ? RecordPositionText(row + 1, count, count) : QString());
}
