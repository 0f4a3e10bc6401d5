#pragma once

#include "app/ui/EndRequests.h"
#include "app/ui/EnvOptionDialog.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MessageBoxSink.h"
#include "common/ui/ProgBarDlg.h"
#include "data/DataModule.h"
#include "data/ui/ConnectionDialog.h"
#include "data/ui/ServerWaitDialog.h"
#include "print/ui/PreviewWindow.h"
#include "print/ui/PrintDialog.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QTranslator>

#include <memory>

// The objects of one program run, created in start-up order: Qt's Japanese texts, the data module,
// the main window, the connection dialog, the progress dialog, the preview window, the print
// dialog, then the windows later subsystems keep for the whole run.
// Messages are shown in message boxes. Show fmMain and run the event loop.
class Program {
public:
    Program();
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Qt's own texts in Japanese, installed before any window is made.
    QTranslator qtJapanese;
    MessageBoxSink messages;
    Tdm dm;
    WindowRegistry registry;
    // What every window is handed; filled in as the start-up windows are created.
    Services services{dm};
    std::unique_ptr<TfmMain> fmMain;
    std::unique_ptr<TfmConnection> fmConnection;
    std::unique_ptr<ServerWaitDialog> serverWait;
    std::unique_ptr<TfmProgBarDlg> progress;
    std::unique_ptr<TfmPrevBox> prevBox;
    std::unique_ptr<TfmPrintDlg> printDlg;
    std::unique_ptr<TfmEnvOption> envOption;
    // SIGTERM, SIGINT and SIGHUP close the main window.
    std::unique_ptr<EndRequests> endRequests;
};
