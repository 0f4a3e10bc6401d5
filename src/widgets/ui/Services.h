#pragma once

#include <functional>

#include <QString>

class IniFile;
class QDialog;
class QWidget;
class Tdm;
class TfmPrevBox;
class TfmPrintDlg;
class TfmProgBarDlg;
class WindowRegistry;
struct RunFlags;

// What the program hands every window it opens, in place of global window pointers: the data
// module (with the database, the settings object and the run's flags), the windows that live for
// the whole run, and the registry through which a window opens another one. A pointer is null
// where that window does not exist (in tests, or before it is created at start-up).
//
// Messages still go through ShowMessage and the status bar through MainStatus(): the program
// installs one sink for each at start-up, as Qt installs its one application object.
struct Services {
    explicit Services(Tdm &dm);

    Tdm &dm;
    IniFile &settings;
    RunFlags &flags;

    WindowRegistry *registry = nullptr;
    QWidget *mainWindow = nullptr;
    TfmProgBarDlg *progress = nullptr;
    TfmPrevBox *preview = nullptr;
    TfmPrintDlg *printDlg = nullptr;
    // Opens the help page of a window's context number (nothing happens where it is not set).
    std::function<void(int context)> openHelp;
    // Shows the child window of a window class as the main window's action does (created when it
    // does not exist, else brought to the front) and gives it; null where it cannot be opened.
    std::function<QWidget *(const QString &windowClass)> showChild;
    // Closes the child window of a window class when it is open (it may ask its own questions
    // first); true when none of that class is open afterwards.
    std::function<bool(const QString &windowClass)> closeChild;
    // The main window's open sequence (connect, check, enable the menu); for dialogs that close the
    // database and must open it again themselves. Null where there is no main window.
    std::function<bool()> openDatabase;
    // Shows a modal dialog as the main window's actions do (tests answer it with a script) and
    // gives its result. Null where there is no main window: the dialog's own exec() then.
    std::function<int(QDialog &)> runDialog;
};
