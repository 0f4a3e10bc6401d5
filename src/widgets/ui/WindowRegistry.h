#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QWidget;
struct Services;

// The windows the main window's actions open, by window class name ("TfmSalesSlip"). Each area
// registers its own windows from its own folder (RegisterMastersWindows(registry), ...); the
// program calls those once at start-up. An action whose window is not registered stays hidden.
// Every factory gets the run's services and the main window as parent.
class WindowRegistry {
public:
    // A modal dialog: created on each call, shown modally, released.
    using DialogFactory = std::function<std::unique_ptr<QDialog>(Services &services, QWidget *parent)>;
    // A child window: the widget placed in the main window's child area, once per class; it is
    // deleted when it closes.
    using ChildFactory = std::function<QWidget *(Services &services, QWidget *parent)>;
    // The preset an action applies before the window is shown (for example the item index of the
    // window's breakdown list and the rerun of its view); item is the action's preset number.
    using Preset = std::function<void(QWidget *window, int item)>;
    // A window created once at start-up and kept (the print dialog, the preview, ...).
    using StartupWindow = std::function<void(Services &services)>;
    // The automatic backup when the program ends with a local database; an exception keeps the
    // main window open.
    using ExitBackup = std::function<void(Services &services)>;

    void addDialog(const QString &windowClass, DialogFactory create, Preset preset = {});
    void addChild(const QString &windowClass, ChildFactory create, Preset preset = {});
    void addStartupWindow(const QString &name, StartupWindow create);
    void setExitBackup(ExitBackup backup) { m_exitBackup = std::move(backup); }

    bool has(const QString &windowClass) const { return m_windows.contains(windowClass); }
    bool isChild(const QString &windowClass) const;
    std::unique_ptr<QDialog> createDialog(const QString &windowClass, Services &services, QWidget *parent) const;
    QWidget *createChild(const QString &windowClass, Services &services, QWidget *parent) const;
    // The window classes registered, sorted.
    QStringList windowClasses() const;
    void applyPreset(const QString &windowClass, QWidget *window, int item) const;
    const std::vector<std::pair<QString, StartupWindow>> &startupWindows() const { return m_startup; }
    const ExitBackup &exitBackup() const { return m_exitBackup; }

private:
    struct Entry {
        DialogFactory dialog;
        ChildFactory child;
        Preset preset;
    };
    QHash<QString, Entry> m_windows;
    std::vector<std::pair<QString, StartupWindow>> m_startup;
    ExitBackup m_exitBackup;
};
