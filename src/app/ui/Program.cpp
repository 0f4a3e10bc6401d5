/*
 * Builds the objects of one run, connects them to each other and takes them apart again. The
 * constructor fills the registry and then the services step by step, so that the start-up windows,
 * created near the end, find the progress, preview and print dialogs already there. The data
 * module and the grids get callbacks that lead back into these objects, and the destructor
 * withdraws them before the objects go.
 */
#include "app/ui/Program.h"

#include "app/Help.h"
#include "app/QtCatalogue.h"
#include "app/SampleDatabase.h"
#include "app/ui/Registrations.h"
#include "common/EnvOption.h"
#include "widgets/ui/FolderBrowser.h"
#include "widgets/ui/StringGrid.h"

#include <QCoreApplication>

Program::Program()
{
    if (LoadQtJapaneseCatalogue(qtJapanese))
        QCoreApplication::installTranslator(&qtJapanese);
    RegisterAllWindows(registry);
    services.registry = &registry;
    services.openHelp = [](int context) { ShowHelpPage(context); };
    fmMain = std::make_unique<TfmMain>(services, registry);
    services.mainWindow = fmMain.get();
    dm.loginPrompt = [this](LoginRequest &request) { return RemoteLoginDialog(fmMain.get(), request); };
    serverWait = std::make_unique<ServerWaitDialog>(fmMain.get());
    dm.serverWait = serverWait.get();
    fmConnection = std::make_unique<TfmConnection>(dm, fmMain.get());
    fmConnection->browseFolder = [this](const QString &title, const QString &start) {
        return BrowseForFolder(fmConnection.get(), title, start);
    };
    fmMain->setConnectionDialog(fmConnection.get());
    progress = std::make_unique<TfmProgBarDlg>(dm.flags, fmMain.get());
    services.progress = progress.get();
    prevBox = std::make_unique<TfmPrevBox>(fmMain.get());
    services.preview = prevBox.get();
    printDlg = std::make_unique<TfmPrintDlg>(dm.ini(), *prevBox, fmMain.get());
    services.printDlg = printDlg.get();
    envOption = std::make_unique<TfmEnvOption>(dm.ini(), dm.sessionSettings, fmMain.get());
    envOption->setRemoteSessionAllowed(dm.remoteSessionAllowed);
    fmMain->setEnvOptionDialog(envOption.get());
    // Every grid's Enter key follows the options dialog's choice at the moment it is pressed.
    StringGrid::SetCellMovementSource([this] { return ReadEnvOptions(dm.ini()).CellMovement; });
    // Has to follow the assignments to services above: each creator is handed that structure as it
    // stands now.
    for (const auto &[name, create] : registry.startupWindows())
        create(services);
    fmMain->refreshActionVisibility();
    // A first start gets a sample database to open.
    EnsureSampleDatabase();
    // A window closed already (by the user, while the request waited for a question) stays so.
    endRequests = std::make_unique<EndRequests>([this] {
        if (!fmMain->closed())
            fmMain->close();
    });
}

Program::~Program()
{
    // Goes first, as its callback uses fmMain.
    endRequests.reset();
    // dm is a member and outlives the windows deleted below, so it must not keep a callback or
    // pointer to them.
    dm.loginPrompt = nullptr;
    dm.serverWait = nullptr;
    StringGrid::SetCellMovementSource({});
    // The main window holds this dialog as a plain pointer, unlike the connection dialog, whose
    // QPointer clears itself.
    fmMain->setEnvOptionDialog(nullptr);
    // The dialogs go before fmMain, their parent: a Qt parent deletes its remaining children, and
    // the unique_ptrs would then delete them a second time. printDlg precedes prevBox, which it
    // was given by reference.
    envOption.reset();
    printDlg.reset();
    prevBox.reset();
    progress.reset();
    fmConnection.reset();
    serverWait.reset();
    fmMain.reset();
}
