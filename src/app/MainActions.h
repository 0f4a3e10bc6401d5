#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The main window's actions as data: what each one opens, how, and what the two database states do
// to it. The window builds its menu bar, tool bar and handlers from these tables.

enum class ActionKind {
    Maintenance, // modal maintenance dialog: rights test, children closed first, open sequence after
    Register,    // modal register dialog
    Child,       // child window, at most one per window class
    Stock,       // the stock inquiry child window, with the stock-keeping question
    Command,     // an action with its own handler
    Edit,        // standard edit command on the focused editor
    Window,      // arrangement of the child windows
    SubMenu,     // carries a sub-menu; does nothing itself
};

// When a maintenance dialog's action reruns the open sequence.
enum class AfterDialog { Never, OnOk, Always };

// What a database state does to an action.
enum class StateRule { Keep, On, Off, Invisible };

struct MainActionDef {
    QString name;    // the action's name (also its object name)
    QString caption; // menu text with its accelerator
    ActionKind kind = ActionKind::Command;
    QString window;  // the window class it opens, empty when none
    int preset = -1; // item index the action presets in the window, -1 none
    AfterDialog after = AfterDialog::Never;
    StateRule state0 = StateRule::Keep;
    StateRule state20 = StateRule::Keep;
    bool alwaysHidden = false; // in the action list, never shown
    QString shortcut;          // portable key text ("Ctrl+Z")
};

const std::vector<MainActionDef> &MainActionDefs();
const MainActionDef *FindMainAction(const QString &name);

// The action states of the main window.
inline constexpr int StateNoDatabase = 0;
inline constexpr int StateDatabaseOpen = 20;
StateRule ActionStateRule(const MainActionDef &def, int state);

// Menu bar: the top menus in order, each with its entries: action names, "-" for a separator; an
// entry naming a SubMenu action opens that action's sub-menu.
struct MainMenuDef {
    QString name;  // object name of the menu
    QString title; // with its accelerator
    QStringList entries;
};
const std::vector<MainMenuDef> &MainMenus();
QStringList SubMenuEntries(const QString &subMenuAction);
// Tool bar buttons left to right, "-" between groups.
QStringList ToolBarEntries();

// The standard edit actions (EditUndo1 .. EditSelectAll1) work on the focused text box and are
// enabled by what it allows, whatever the database state; with no text box focused all are off.
struct EditTargetState {
    bool present = false;          // a text box has the focus
    bool readOnly = false;
    bool hasText = false;
    bool hasSelection = false;
    bool canUndo = false;
    bool clipboardHasText = false;
};
bool EditActionEnabled(const QString &action, const EditTargetState &target);
// The child-window actions (WindowCascade1 .. WindowClose1) need an open child window; 閉じる needs
// a current one.
bool WindowActionEnabled(const QString &action, int openChildren, bool currentChild);

// What a maintenance action says when the chosen place holds no database to work on.
inline constexpr char16_t NoDataToMaintainText[] =
    u"当システムのデータが存在しません。\r\n[保守]―[新規作成]でデータベースを作成してください。";

// The address of the maker's web page.
QString HomePageAddress();
