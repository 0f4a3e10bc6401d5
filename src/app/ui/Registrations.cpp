/*
 * Tells the window registry how to create the core dialogs and what to do for the backup at exit,
 * and calls the other areas to add theirs. What is stored are creator functions: they run when a
 * window is asked for and read the services, the open database and the registry as they are at
 * that moment. Dialogs are handed back as unique_ptr, so the caller owns them.
 */
#include "app/ui/Registrations.h"

#include "app/Help.h"
#include "app/ui/CompanyInfoDialog.h"
#include "app/ui/EnvOptionDialog.h"
#include "analysis/ui/Registrations.h"
#include "costing/ui/Registrations.h"
#include "data/DataModule.h"
#include "data/ui/ExitBackup.h"
#include "data/ui/NewDatabaseDialog.h"
#include "data/ui/UpdateDatabaseDialog.h"
#include "maintenance/ui/Registrations.h"
#include "masters/ui/Registrations.h"
#include "purchasing/ui/Registrations.h"
#include "reports/ui/Registrations.h"
#include "sales/ui/Registrations.h"
#include "stock/ui/Registrations.h"
#include "widgets/ui/FolderBrowser.h"
#include "widgets/ui/GradientButton.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

#include <QDialog>
#include <QTabWidget>

void RegisterCoreWindows(WindowRegistry &registry)
{
    registry.addDialog(QStringLiteral("TfmInfoCom"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        // The dialog works on an open database; without one the creator gives null, which callers
        // of createDialog have to expect.
        if (!services.dm.db())
            return nullptr;
        auto dialog = std::make_unique<TfmInfoCom>(*services.dm.db(), parent);
        QObject::connect(dialog.get(), &TfmInfoCom::helpRequested, dialog.get(), [](int context) { ShowHelpPage(context); });
        // The payment-method buttons open its register, where the program has one.
        WindowRegistry *windows = services.registry;
        // Looked up when the dialog is created, not when it is registered, so a register that
        // another area adds after the core windows still counts.
        if (windows && windows->has(QStringLiteral("TfmClsHowto"))) {
            // The dialog is also the context object, so the connection ends with it. services is
            // captured by reference and must outlive the dialog. The register's creator may still
            // give null, hence the check before exec().
            QObject::connect(dialog.get(), &TfmInfoCom::payMethodRegisterRequested, dialog.get(),
                             [&services, windows, d = dialog.get()] {
                                 if (std::unique_ptr<QDialog> r = windows->createDialog(QStringLiteral("TfmClsHowto"), services, d))
                                     r->exec();
                             });
        } else {
            dialog->plButton33->hide();
            dialog->plButton34->hide();
        }
        return dialog;
    });
    // The options dialog as another window opens it, on the page given (the food register on "台帳");
    // the main window's own action keeps using the one made at start-up.
    registry.addDialog(
        QStringLiteral("TfmEnvOption"),
        [](Services &services, QWidget *parent) {
            // A separate instance over the same settings file and session settings as the start-up
            // one, with the same remote-session permission applied.
            auto dialog = std::make_unique<TfmEnvOption>(services.dm.ini(), services.dm.sessionSettings, parent);
            dialog->setRemoteSessionAllowed(services.dm.remoteSessionAllowed);
            return dialog;
        },
        [](QWidget *window, int page) {
            // The registry hands over a plain QWidget; a window of another type is left alone.
            if (auto *dialog = qobject_cast<TfmEnvOption *>(window))
                dialog->PageControl1->setCurrentIndex(page);
        });
    registry.addDialog(QStringLiteral("TfmNewDatabase"), [](Services &services, QWidget *parent) {
        auto dialog = std::make_unique<TfmNewDatabase>(services.dm, services.progress, parent);
        // The raw pointer stays valid after the unique_ptr is returned, because the dialog itself
        // does not move, and the callback is its member and goes with it.
        dialog->browseFolder = [d = dialog.get()](const QString &title, const QString &start) {
            return BrowseForFolder(d, title, start);
        };
        return dialog;
    });
    registry.addDialog(QStringLiteral("TfmUpdateDatabase"), [](Services &services, QWidget *parent) {
        return std::make_unique<TfmUpdateDatabase>(services.dm, services.progress, parent);
    });
    // At exit: the backup dialog for the choice that shows it (without a registered one, that
    // choice backs up silently).
    registry.setExitBackup([&registry](Services &services) {
        // The callback's result tells RunExitBackup whether a backup dialog was shown: false when
        // none could be created, true once it has been closed, whatever was done in it. The dialog
        // runs through services.runDialog when that is set, otherwise by its own exec().
        RunExitBackup(services.dm, services.progress, [&] {
            std::unique_ptr<QDialog> dialog = registry.createDialog(QStringLiteral("TfmBackup"), services, services.mainWindow);
            if (!dialog)
                return false;
            if (services.runDialog)
                services.runDialog(*dialog);
            else
                dialog->exec();
            return true;
        });
    });
}

// Every area adds to the same registry. This has to run before the start-up windows are created
// and the main window decides which actions to show.
void RegisterAllWindows(WindowRegistry &registry)
{
    RegisterCoreWindows(registry);
    RegisterMastersWindows(registry);
    RegisterSalesWindows(registry);
    RegisterPurchasingWindows(registry);
    RegisterCostingWindows(registry);
    RegisterStockWindows(registry);
    RegisterReportsWindows(registry);
    RegisterAnalysisWindows(registry);
    RegisterMaintenanceWindows(registry);
}
