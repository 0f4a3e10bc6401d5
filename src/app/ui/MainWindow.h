#pragma once

#include "app/MainActions.h"
#include "app/OpenDatabase.h"
#include "app/VersionInfo.h"
#include "common/MainStatus.h"

#include <QDate>
#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QDialog;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QStatusBar;
class QToolBar;
class Tdm;
class TfmEnvOption;
class WindowRegistry;
struct Services;
#include "data/ui/ConnectionDialog.h"

// The main window "販売仕入《メンサルト》": a frame for the child windows, with the menu bar and tool bar
// of every action, and the status bar (seven panels, the gauge and the icon slot) that all windows
// write to. It attaches the database when it is first shown and gives every window it opens the
// data module.
class TfmMain : public QMainWindow, public MainStatusSink, public MainWindowState {
    Q_OBJECT
public:
    TfmMain(Services &services, WindowRegistry &registry, QWidget *parent = nullptr);
    ~TfmMain() override;

    Tdm &dm() { return m_dm; }
    // Whether the window's close went through (the database closed, the settings saved).
    bool closed() const { return m_closed; }
    TVersionInfo VersionInfo;
    QString IniFileName;

    // The connection dialog created at start-up (one for the run).
    void setConnectionDialog(TfmConnection *dialog) { fmConnection = dialog; }
    TfmConnection *connectionDialog() const { return fmConnection; }
    // The options dialog created at start-up (one for the run); without it a registered one is
    // created for each call.
    void setEnvOptionDialog(TfmEnvOption *dialog) { fmEnvOption = dialog; }
    Services &services() { return m_services; }

    // Runs a modal dialog and gives its result; tests put a script here.
    std::function<int(QDialog &)> dialogRunner;

    // --- Life cycle ----------------------------------------------------------------------------
    // The start-up connect: reads the connection settings and recent folders, then the open
    // sequence.
    void StartSession();
    bool OpenDatabase();
    void SetActionState(int state);
    int actionState() const { return m_state; }
    // Writes the connection settings and recent folders into the settings object and the settings
    // object to disk.
    void SaveSettings();

    // --- Child windows -------------------------------------------------------------------------
    // Asks to close every child window and closes them; false when the user declines or a child
    // stays open.
    bool ConfirmCloseChildren();
    void AllCloseExecute();
    // The child window of a window class when it is open, else null.
    QWidget *childWindow(const QString &windowClass) const;
    QMdiArea *mdiArea() const { return m_mdi; }
    int openChildCount() const;

    // --- Actions -------------------------------------------------------------------------------
    QAction *action(const QString &name) const { return m_actions.value(name, nullptr); }
    QMenu *menu(const QString &name) const { return m_menus.value(name, nullptr); }
    QToolBar *toolBar() const { return ToolBar1; }
    // Runs the action's handler (what choosing it in the menu does).
    void execute(const QString &actionName);
    // Shows the actions whose windows exist and hides the others (after windows were registered).
    void refreshActionVisibility();
    // The edit actions follow the focused text box and the clipboard, the window actions the open
    // child windows (kept up to date by the window itself).
    void UpdateEditActions();
    void UpdateWindowActions();

    void edbOpenExecute();
    void NewDataExecute();
    void EnvOptionExecute();
    void InfComExecute();
    void AboutCmdExecute();
    void ExitCmdExecute();
    // "Web天気取得": the forecast of the store's weather place into the weather log.
    void FetchWeather();
    // The day the forecast's days are read on: the program's clock unless a test sets it.
    std::function<QDate()> weatherToday;

    // --- Status bar ----------------------------------------------------------------------------
    QStatusBar *StatusBar1 = nullptr;
    QProgressBar *Gauge1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *statusPanel(int index) const;
    int statusIconIndex() const { return m_statusIcon; }
    void ShowStatusIcon(int index) { showStatusIcon(index); }
    // Panel 5 "参照" and the read-only icon, while a database is open.
    void ShowReadOnlyMark();

    void setPanelText(int panel, const QString &text) override;
    QString panelText(int panel) const override;
    void showStatusIcon(int index) override;
    void showGauge(int maximum) override;
    void setGaugeProgress(int value) override;
    void hideGauge() override;
    void showReadOnlyMark() override { ShowReadOnlyMark(); }

    void setActionState(int state) override { SetActionState(state); }
    void setCaption(const QString &caption) override { setWindowTitle(caption); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void buildActions();
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void StatusBar1Resize();
    QMenu *buildSubMenu(QMenu *parent, const QString &subMenuAction);
    bool windowAvailable(const MainActionDef &def) const;
    int runDialog(QDialog &dialog);
    bool closeChildren();
    void deleteClosedChildren();

    void runMaintenance(const MainActionDef &def);
    void runRegister(const MainActionDef &def);
    void runChild(const MainActionDef &def);
    void runStock(const MainActionDef &def);
    void runEditCommand(const MainActionDef &def);
    void runWindowCommand(const MainActionDef &def);
    QWidget *showChild(const MainActionDef &def);
    void closeChild(const QString &windowClass);
    void followFocus(QWidget *now);

    Services &m_services;
    Tdm &m_dm;
    WindowRegistry &m_registry;
    QMdiArea *m_mdi = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QWidget *m_statusPanels = nullptr;
    QList<QLabel *> m_panels;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    QList<QAction *> m_toolBarItems;
    QHash<QString, QPointer<QMdiSubWindow>> m_children;
    QPointer<TfmConnection> fmConnection;
    // The text box the edit actions work on, and the signals that tell its changes.
    QPointer<QObject> m_editTarget;
    QList<QMetaObject::Connection> m_editConnections;
    TfmEnvOption *fmEnvOption = nullptr;
    MainStatusSink *m_previousSink = nullptr;
    int m_state = StateNoDatabase;
    int m_statusIcon = -1;
    bool m_shown = false;
    bool m_closed = false;
};
