#pragma once

#include "common/Messages.h"
#include "masters/ui/RegisterWindow.h"

#include <QDate>
#include <QScopedValueRollback>
#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QSplitter;
class QVBoxLayout;
class StringGrid;

struct Services;

// The options dialog ("TfmEnvOption", where the program has one) on its page `page`, run through
// `run`: true when the user accepted it. A slip window's "オプション" calls it, after any edited slip
// is settled.
bool RunOptionsDialog(Services &services, QWidget *parent, int page, const std::function<int(QDialog &)> &run);

// The frame the slip windows share (sales, purchase, stock in/out, stock-take): a register window
// whose record is one slip, a header and a grid of lines, held by the window itself rather than an
// edit session. A new slip window derives from it; a list or figure screen takes
// widgets/ui/ChildWindow instead, a register masters/ui/RegisterWindow. It keeps the slip's edit
// state and runs what every slip window does the same way: the setup of the list of the display
// period and its opening again after the options, the session's side of the register frame (the
// question before an edited slip is left, cancel, the key, the slip page on a field), the reading of
// the listed slip, the edit started by the first change of a control (and the slip shown again when
// none may start), the delete and the save around the slip's own store, and the options dialog. It
// follows the rules of every child window (widgets/ui/ChildWindow.h): its frame opens maximised and
// closes with it, and its status text (the display period) comes back with the window. The window
// keeps what is its own: its header and grids, its figures, its row commands and reports.
//
// Where a slip window's users know it otherwise, the frame has an option rather than a second copy
// of its sequence: the tool bar of words (useWordToolBar), the kind of the question box
// (m_leaveQuestionKind), a frame made elsewhere left at the window's own size (m_maximiseOwnFrame),
// and from the register frame the Enter moves (Setup::enterMovesFocus), a list that moves freely
// while a slip is edited (Setup::settleOnListMove) with the slip read when its page is shown
// (detailPageShown), the position text (recordPositionText) and the list after a save
// (readListAfterSave). The purchase slip window uses them all.
class TSlipWindow : public TRegisterWindow {
    Q_OBJECT
public:
    using TRegisterWindow::TRegisterWindow;

    // Tests answer the window's dialogs through this instead of a modal loop.
    std::function<int(QDialog &)> dialogRunner;

    // The window's status text (the display period, or what the window shows there instead).
    QString statusText() const { return m_statusText; }

protected:
    // What each slip window supplies: its line grid, the ID of the slip shown, the layout of its
    // grids, the empty, disabled slip page and the slip's header shown again in its controls.
    virtual StringGrid *linesGrid() const = 0;
    virtual qint64 slipID() const = 0;
    virtual void layoutGrids() = 0;
    virtual void clearSlipPage() = 0;
    virtual void showSlipHead() = 0;
    // What the options change beyond the display period (read after the list of the period).
    virtual void optionsChanged() {}

    EditState sessionState() const override { return m_state; }
    bool confirmLeave(bool serverLost) override;
    bool asksWhenServerLost() const override { return true; }
    bool sessionReadOnly() const override { return m_readOnly; }
    bool sessionHasRecord() const override { return m_hasRecord || m_state == EditState::Insert; }
    bool startEdit() override { return beginEdit(); }
    void cancelRecord() override;
    QVariant recordKey() const override;
    bool recordUsed() override { return false; }
    bool removeRecord() override { return false; }
    void focusField(const QString &column) override;
    void listRead() override { updateNavigation(); }

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // The setup every slip window starts from: its caption, list statement, help context and delete
    // question; the pages "一覧表" and "伝票", the list's title colour, the state in the main status
    // bar and 更新 shown; the list of the display period ([Whole] oBetween): `params` of the period's
    // first day, which goes to `start` when given (an unreadable first day is reported and left
    // open).
    Setup slipSetup(const QString &caption, const QString &listSql, const std::function<QVariantList(const QDate &)> &params,
                    int helpContext, const QString &deleteQuestion, QDate *start = nullptr);
    // After setupRegister: the display period becomes the status text and the list goes to its last
    // slip; false when the list holds none.
    bool showPeriodList();
    // "オプション" on the tool bar, offered where the program has its options dialog.
    QAction *addOptionsAction();
    // The slip page's layout, the header at its top.
    QVBoxLayout *slipPageLayout(QWidget *header);
    // The slip page of a window whose lines have a picker at their right: the header above, the
    // lines and the picker side by side in the splitter returned (the lines take what the picker
    // leaves, neither collapses, moving the divider lays the grids out again). The window takes its
    // first size and the picker the width [section] SelectPanelWidth keeps (240 by default).
    QSplitter *layOutSlipPage(QWidget *header, QWidget *lines, QWidget *picker, const QString &section);

    // Starts the edit of the slip shown; false when the user may not write or no slip is shown.
    bool beginEdit();
    // A control of the slip page changed: false when the change is the window's own filling of the
    // page, or when no edit may start, and then `showAgain` puts the slip back into the controls.
    bool takeChange(const std::function<void()> &showAgain);
    // The same for a control of the header: the header is shown again.
    bool takeHeaderChange();
    // Marks the page as being filled while it lives, so that the controls' change signals edit
    // nothing; the mark before comes back after.
    class PageFill : public QScopedValueRollback<bool> {
    public:
        explicit PageFill(TSlipWindow &window) : QScopedValueRollback<bool>(window.m_showing, true) {}
    };
    // A cell's text put back (the page being filled) after an edit that was not taken.
    void putBackCell(StringGrid *grid, int row, int col, const QString &text);
    // Reads the slip of the list row `key` (nothing: no row) under the busy flag and the wait
    // cursor: `read` answers whether it found it; a failure is shown. Read: the slip is the stored
    // one shown and browsed, its page enabled. Not read: the page is emptied and the state shown.
    bool readListedSlip(const std::optional<QVariant> &key, const std::function<bool(Db &, qint64 id)> &read);
    // Stores the slip being inserted or edited: `store` writes it (under the wait cursor) and
    // answers whether it was stored; `adopt` then takes the stored slip into the page. True when
    // stored, or when nothing was being edited.
    bool storeSlip(const std::function<bool(Db &)> &store, const std::function<void()> &adopt);
    // "削除": a slip never stored is dropped after `question`; a stored one goes through `remove`
    // and the list is read again.
    void deleteSlip(const QString &question, const std::function<bool(Db &)> &remove);
    // The list of the display period again, under the busy flag and the wait cursor (nothing while
    // another long operation runs): when the choice of [Whole] oBetween differs from the one the
    // list was opened with, the list is opened again on the statement of slipSetup for the period's
    // first day (which goes to `start` when given), on its last slip, and the period is the status
    // text again; then the window's optionsChanged. An empty list empties the page of a slip not
    // being edited, and the grids are laid out again.
    void openByPeriod(QDate *start = nullptr);
    // Runs a dialog of the window (through dialogRunner when set).
    int runDialog(QDialog &dialog);
    // The window's status text: kept, shown now and whenever the window is shown again.
    void setStatusText(const QString &text);
    // The display period of the choice as the status text, shown again after a cancel.
    void showPeriodText(int choice);
    // After a cancel: what the status bar said of the slip left (a supplier's terms, the count of a
    // new stock-take's lines) goes with it; the display period and the position come back.
    void showPeriodTextAgain();
    // The tool bar of words a window's users may know instead of the pictures: the captions alone
    // (the moves as 先頭, 前へ, 次へ, 最後, each hint its caption), and the pages at the style's
    // spacing below it. Called once the window's own actions are on the tool bar.
    void useWordToolBar();
    // "オプション": the options dialog on its `page`, after any pending save is settled; true when
    // the user accepted it, so that the window shows the options again.
    bool runOptionsDialog(int page = 0);
    // The options dialog alone (RunOptionsDialog through the window's runDialog).
    bool showOptionsDialog(int page);

    EditState m_state = EditState::Browse;
    bool m_readOnly = false;
    bool m_hasRecord = false;
    // Set while the page is being filled, so that the controls' change signals edit nothing.
    bool m_showing = false;
    int m_periodChoice = -1; // the display period the list was opened with
    // The first show of a window in a child frame made elsewhere maximises the frame; off, the
    // frame keeps the size the window asks for (its sizeHint).
    bool m_maximiseOwnFrame = true;
    // The kind of the box that asks "編集中のデータを保存しますか？" before an edited slip is left.
    MsgKind m_leaveQuestionKind = MsgKind::Warning;

private:
    int periodChoiceSetting();
    // The first day of the display period; an unreadable one is reported and left open.
    QDate periodStart(int choice);

    bool m_maximized = false;
    QString m_statusText;
    QString m_periodText;
    QString m_listSql;
    std::function<QVariantList(const QDate &)> m_listParams;
};
