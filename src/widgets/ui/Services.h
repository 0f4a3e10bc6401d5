#pragma once

#include <functional>

class IniFile;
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
};
