#pragma once

#include "masters/EditSession.h"
#include "masters/ui/FieldBinder.h"
#include "widgets/ui/DataGrid.h"

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QStatusBar>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>

class QAction;
class QLabel;
class QMdiSubWindow;
class QTabWidget;
class QToolBar;
struct Services;
class Db;

// The picture of a tool-bar action of the registers: a glyph in a colour.
QIcon RegisterActionIcon(const QString &glyph, const QColor &colour);

// The status bar of a register shown on its own: 0 empty, 1 the record position, 2 the state
// picture, 3 the state word ("新規", "変更", "参照"), 4 empty.
class RegisterStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit RegisterStatusBar(QWidget *parent = nullptr);
    QLabel *Panel[5];
    // The state word and picture (0 editable, 1 reference only).
    void showState(const QString &word, int icon);
    void showPosition(const QString &text);
};

// The frame every register window shares: a tool bar of actions, a page control with the list
// page (a read-only list grid) and the detail page, and the display of the edit state. The window
// keeps one record in an edit session (TRegisterOf below); this frame runs what every register
// does the same way: add, save, cancel, delete, the four moves, refresh, print, help and close,
// the question before an edited record is left, the page change, Enter and Shift+Enter on the
// detail page, the record position and the reference mode of a user who may not write. A register
// that lives as a child window of the main window is this frame placed in the child area and
// follows the rules of every child window (widgets/ui/ChildWindow.h): closing it closes its child
// frame, and activating it shows its state and status text in the main window's status bar. A new
// register derives from TRegisterOf below; a new slip window from masters/ui/SlipWindow.
class TRegisterWindow : public QDialog {
    Q_OBJECT
public:
    // Where the edit state shows: the window's own status bar (registers shown modally) or the
    // main window's status bar (panel 5, the icon slot, the record position in panel 1).
    enum class StatePlace { OwnStatusBar, MainStatusBar };

    explicit TRegisterWindow(Services &services, QWidget *parent = nullptr);
    ~TRegisterWindow() override;

    Services &services() { return m_services; }
    // The attached database; nullptr when there is none.
    Db *db() const;

    // Tool bar, in this order: 新規, (編集), 保存, ｷｬﾝｾﾙ, 削除, -, the four moves, -, (更新), 印刷,
    // ヘルプ, 閉じる. 編集 and 更新 are hidden unless a register shows them.
    QToolBar *ToolBar1;
    QAction *eAdd;
    QAction *eEdit;
    QAction *ePost;
    QAction *eCancel;
    QAction *eDelete;
    QAction *eFirst;
    QAction *ePrior;
    QAction *eNext;
    QAction *eLast;
    QAction *eRefresh;
    QAction *ePrint;
    QAction *eHelp;
    QAction *eExit;

    QTabWidget *PageControl1;
    QWidget *ListPage;
    DataGrid *DBGrid1;
    QWidget *DetailPage;
    // The own status bar: 0 empty, 1 record position, 2 state picture, 3 state word, 4 empty.
    QStatusBar *StatusBar1;
    QLabel *StatusPanel[5];

    EditState editState() const { return sessionState(); }
    bool referenceOnly() const { return sessionReadOnly(); }

    // Before the record being inserted or edited is left: true at once when the server was lost
    // or nothing is being edited; else asks "編集中のデータを保存しますか？": Yes saves (and stays on
    // a refused save), No drops the edit.
    bool ConfirmSavePending();
    // Saves the record being inserted or edited (the checks, then one transaction); on success
    // the list is read again and moves to it. False when refused or failed: the edit stays.
    bool postRecord();
    // Deletes the record shown: refused with a message when there is none or other rows use it
    // (also when that cannot be found out); asks first; one transaction.
    bool deleteRecord();
    // Moving the list to another row while a record is inserted or edited asks first (the question
    // of ConfirmSavePending); a refused save keeps the list on the edited record.

    // The list: runs the statement (none yet: the list stays closed until the window gives one), or
    // runs it again and moves to the row of `key` (by default the current row's); a failure is shown.
    bool openList();
    bool refreshList(const QVariant &key = QVariant());
    // Moves the list to the row whose key field equals key; false when there is none.
    bool locateKey(const QVariant &key);
    // The list's row of a key, or -1 (the list keeps an index of its keys).
    int rowOfKey(const QVariant &key) const;

    // 新規 .. 閉じる, as the actions run them.
    void eAddExecute();
    void eEditExecute();
    void ePostExecute();
    void eCancelExecute();
    void eDeleteExecute();
    // tag: 1 first, 2 prior, 3 next, 4 last.
    void eMoveExecute(int tag);
    void eRefreshExecute();
    void ePrintExecute();
    void eHelpExecute();

    void done(int result) override;

protected:
    struct Setup {
        QString caption;                 // the window's caption
        QString listCaption = QStringLiteral("一覧表");
        QString detailCaption;           // the detail page's caption
        QColor titleColor;               // the list's title band
        QString listSql;                 // the statement of the list
        // A quicker statement of the same list (the same parameters), read first where a window
        // has one: it gives either the rows of listSql in their order or no rows at all, when
        // listSql is read instead.
        QString quickListSql;
        QString keyField = QStringLiteral("ID");
        std::vector<DataColumn> columns; // the list's columns
        QStringList reports;             // the report names 印刷 offers
        int helpContext = 0;
        QString deleteQuestion;          // asked before a delete
        QString nothingToDelete = QStringLiteral("削除するデータはありません。");
        QVariantList listParams;         // bound to the list's statement in order
        StatePlace statePlace = StatePlace::OwnStatusBar;
        bool editAction = false;
        bool refreshAction = false;
        // Enter and Shift+Enter on the detail page move to the next and the previous control; off
        // where the controls of the page answer Enter themselves.
        bool enterMovesFocus = true;
        // Moving the list to another row while a record is edited settles the edit first (the
        // question of ConfirmSavePending); off, the list moves freely and the edited record stays
        // shown until the window settles it (a window whose detail page shows its record only when
        // that page is shown, see detailPageShown).
        bool settleOnListMove = true;
    };
    // Called by the window's constructor once its controls exist: titles, the list, the state,
    // the write right (reference mode) and the Enter moves.
    void setupRegister(const Setup &setup);
    // Puts a strip of controls (a search box) between the tool bar and the pages.
    void addStrip(QWidget *strip);
    // Puts controls on the list page: a strip above the grid, a panel left of it.
    void addListStrip(QWidget *strip);
    void addListSide(QWidget *side);
    // An action of the register's own, placed on the tool bar before 印刷.
    QAction *addToolAction(const char *name, const QString &caption, const QString &hint, const QString &glyph);
    // A list whose statement changes (another order, another filter): the statement and its
    // parameters (as DbValue::param gives them) that the next openList runs.
    void setListStatement(const QString &sql, const QVariantList &params = {});
    // Another statement for the list (a changed filter or order): the list is read with it.
    bool setListQuery(const QString &sql, const QVariantList &params = {});

    // --- What the record's session supplies (TRegisterOf) ----------------------------------------
    virtual EditState sessionState() const = 0;
    bool sessionEditing() const { return sessionState() != EditState::Browse; }
    // The question before leaving an edited record (ConfirmSavePending).
    virtual bool confirmLeave(bool serverLost) = 0;
    // The question is asked even with the server lost (the save connects again first).
    virtual bool asksWhenServerLost() const { return false; }
    virtual bool sessionReadOnly() const = 0;
    virtual void setSessionReadOnly(bool on) = 0;
    virtual bool sessionHasRecord() const = 0;
    // The record of the list's current row (nothing: no row) is read and shown.
    virtual void showListRecord(const std::optional<QVariant> &key) = 0;
    // A new record with its defaults is started and shown; false when none could be started.
    virtual bool startInsert() = 0;
    // Starts editing the record shown.
    virtual bool startEdit() = 0;
    // The checks and the store; a refused check brings its field forward. True when stored.
    virtual bool saveRecord() = 0;
    virtual void cancelRecord() = 0;
    // The key of the record being shown (an invalid QVariant while it is new).
    virtual QVariant recordKey() const = 0;
    // Whether other rows use the record (raises when that cannot be found out).
    virtual bool recordUsed() = 0;
    // The refusal shown for a record other rows use.
    virtual QString inUseText() const;
    // What a delete is refused with because other rows use the record; empty when none do (raises
    // when that cannot be found out).
    virtual QString recordUseRefusal();
    // Deletes the stored record shown, in one transaction; false when it turned out to be in use.
    virtual bool removeRecord() = 0;

    // --- Hooks of the window -----------------------------------------------------------------
    // The state changed (insert, edit, browse, reference): colour hints and the like.
    virtual void stateChanged() {}
    // The record was stored.
    virtual void recordSaved() {}
    // The list after a record was stored, on the record of `key`: read again (refreshList); a window
    // whose list depends on more than its statement opens it anew.
    virtual void readListAfterSave(const QVariant &key) { refreshList(key); }
    // The list was opened or read again.
    virtual void listRead() {}
    // Shown again as the active child window, after the state went back into the main status bar.
    virtual void frameActivated() {}
    // Brings the detail page, the tab that holds the field's control and the control forward.
    virtual void focusField(const QString &column) = 0;
    // The detail page is being shown (by the user or the window): false sends the page control back
    // to the page it came from, as when the record to show could not be settled or read.
    virtual bool detailPageShown() { return true; }
    // The record position shown for the list's row (from 0) of count rows: "3/10(10)".
    virtual QString recordPositionText(int row, int count) const;
    // Makes every page that holds the widget the current one of its page control, then focuses it.
    void bringForward(QWidget *widget);

    // The state display, the writing actions and the moves follow the session.
    void updateState();
    void updateNavigation();
    // The session probe before a user's action (ProbeBeforeAction): false while a long operation
    // runs, said while a read lets events run.
    bool probe();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // The child window that holds this register in the main window's child area, or nullptr.
    QMdiSubWindow *childWindow() const;

private:
    void pageChanged(int index);
    void listRowChanged(int row);
    // Shown again as the active child window: its state goes back into the main status bar.
    void childActivated();
    // The session shows the list's current row (unless it is editing); the moves follow.
    void syncListRecord();
    // Opens the list's grid on quickListSql, or on listSql where that gives no rows. Raises DbError.
    void openListRows();
    // Reads the list's keys into the index of rowOfKey.
    void indexKeys();
    void showStateWord(const QString &word, int icon);
    void showRecordPosition(const QString &text);

    Services &m_services;
    Setup m_setup;
    int m_lastPage = 0;
    bool m_pageGuard = false;
    bool m_listGuard = false;
    bool m_keysAreNumbers = true;
    QHash<qint64, int> m_numberKeys;
    QHash<QString, int> m_textKeys;
};

// The frame over an edit session of one record struct. The window supplies how a record is read,
// started, checked, stored, tested for use and deleted; the frame keeps the session, shows the
// record through its field bindings and follows the state.
template <typename Row> class TRegisterOf : public TRegisterWindow {
public:
    explicit TRegisterOf(Services &services, QWidget *parent = nullptr)
        : TRegisterWindow(services, parent),
          m_fields([this](const std::function<void(Row &)> &apply) { return changeRecord(apply); },
                   [this]() -> const Row & { return m_session.current(); })
    {
        m_fields.setChanged([this](const QString &column) { fieldChanged(column); });
    }

    const EditSession<Row> &session() const { return m_session; }

protected:
    // --- What the window supplies ------------------------------------------------------------
    virtual std::optional<Row> loadRow(const QVariant &key) = 0;
    virtual Row newRow() = 0;
    virtual std::optional<Refusal> checkRow(const Row &row) = 0;
    virtual void storeRow(Row &row) = 0;
    virtual QVariant keyOf(const Row &row) const = 0;
    virtual bool rowUsed(const Row &row) = 0;
    virtual bool removeRow(const Row &row) = 0;
    // A field was changed by the user (after the session took it).
    virtual void fieldChanged(const QString &column) { Q_UNUSED(column); }

    // Shows the session's record in the controls.
    void showRecord()
    {
        m_fields.show(m_session.current());
        applyFieldAccess();
        updateState();
    }
    // A change the window makes to the record (starting the edit); false when it was not taken.
    bool changeRecord(const std::function<void(Row &)> &apply)
    {
        if (!m_session.change(apply))
            return false;
        updateState();
        return true;
    }

    // --- The session's side of the frame --------------------------------------------------------
    EditState sessionState() const override { return m_session.state(); }
    bool sessionReadOnly() const override { return m_session.readOnly(); }
    void setSessionReadOnly(bool on) override
    {
        m_session.setReadOnly(on);
        applyFieldAccess();
    }
    bool sessionHasRecord() const override { return m_session.hasRecord(); }
    bool confirmLeave(bool serverLost) override
    {
        return ::ConfirmSavePending(m_session, serverLost, [this] { return postRecord(); });
    }
    void showListRecord(const std::optional<QVariant> &key) override
    {
        std::optional<Row> row;
        if (key) {
            try {
                row = loadRow(*key);
            } catch (const std::exception &e) {
                ReportDbError(e);
            }
        }
        if (row)
            m_session.browse(*row);
        else
            m_session.browseNothing();
        showRecord();
    }
    bool startInsert() override
    {
        Row fresh;
        try {
            fresh = newRow();
        } catch (const std::exception &e) {
            ReportDbError(e);
            return false;
        }
        if (!m_session.insert(fresh))
            return false;
        showRecord();
        return true;
    }
    bool startEdit() override
    {
        const bool ok = m_session.edit();
        updateState();
        return ok;
    }
    bool saveRecord() override
    {
        Refusal refusal;
        const SaveResult r = m_session.save([this](const Row &row) { return checkRow(row); },
                                            [this](Row &row) { storeRow(row); }, &refusal);
        if (r == SaveResult::Refused)
            focusField(refusal.field);
        if (r != SaveResult::Saved) {
            updateState();
            return false;
        }
        showRecord();
        return true;
    }
    void cancelRecord() override
    {
        m_session.cancel();
        showRecord();
    }
    QVariant recordKey() const override
    {
        if (m_session.inserting() || !m_session.hasRecord())
            return QVariant();
        return keyOf(m_session.original());
    }
    bool recordUsed() override { return rowUsed(m_session.original()); }
    bool removeRecord() override
    {
        if (!removeRow(m_session.original()))
            return false;
        m_session.browseNothing();
        return true;
    }

    // The controls take input only where a record is shown and the user may write.
    virtual void applyFieldAccess()
    {
        const bool writable = !m_session.readOnly() && m_session.hasRecord();
        for (QWidget *w : m_fields.widgets()) {
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                edit->setReadOnly(!writable);
            else
                w->setEnabled(writable);
        }
    }

    QWidget *fieldWidget(const QString &column) const { return m_fields.widget(column); }
    void focusField(const QString &column) override { bringForward(m_fields.widget(column)); }

    EditSession<Row> m_session;
    FieldBinder<Row> m_fields;
};
