#include "app/ui/Program.h"

#include "app/SampleDatabase.h"

Program::Program()
{
    RegisterWindows(registry);
    fmMain = std::make_unique<TfmMain>(dm, registry);
    dm.loginPrompt = [this](QString &user, QString &password) { return RemoteLoginDialog(fmMain.get(), user, password); };
    fmConnection = std::make_unique<TfmConnection>(dm, fmMain.get());
    fmMain->setConnectionDialog(fmConnection.get());
    progress = std::make_unique<TfmProgBarDlg>(fmMain.get());
    fmProgBarDlg = progress.get();
    prevBox = std::make_unique<TfmPrevBox>(fmMain.get());
    fmPrevBox = prevBox.get();
    printDlg = std::make_unique<TfmPrintDlg>(dm.ini(), *prevBox, fmMain.get());
    fmPrintDlg = printDlg.get();
    for (const auto &[name, create] : registry.startupWindows())
        create(dm, fmMain.get());
    fmMain->refreshActionVisibility();
    // A first start gets a sample database to open.
    EnsureSampleDatabase();
}

Program::~Program()
{
    dm.loginPrompt = nullptr;
    printDlg.reset();
    prevBox.reset();
    progress.reset();
    fmConnection.reset();
    fmMain.reset();
}
