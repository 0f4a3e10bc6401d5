#include "app/ui/WindowRegistry.h"

#include "app/Help.h"

#include "common/ui/CompanyInfoDialog.h"
#include "widgets/ui/GradientButton.h"
#include "data/DataModule.h"
#include "data/ui/ExitBackup.h"
#include "data/ui/NewDatabaseDialog.h"
#include "data/ui/UpdateDatabaseDialog.h"

#include <QDialog>

// One line per window of the subsystems built so far, for example:
//   registry.addChild(QStringLiteral("TfmSalesSlip"),
//                     [](Tdm &dm, QWidget *parent) { return new TfmSalesSlip(dm, parent); });
//   registry.addDialog(QStringLiteral("TfmCustomer"),
//                      [](Tdm &dm, QWidget *parent) { return std::make_unique<TfmCustomer>(dm, parent); });
void RegisterWindows(WindowRegistry &registry)
{
    registry.addDialog(QStringLiteral("TfmInfoCom"), [](Tdm &dm, QWidget *parent) -> std::unique_ptr<QDialog> {
        if (!dm.db())
            return nullptr;
        auto dialog = std::make_unique<TfmInfoCom>(*dm.db(), parent);
        QObject::connect(dialog.get(), &TfmInfoCom::helpRequested, dialog.get(), [](int context) { OpenHelpPage(context); });
        // The payment-method register is not built yet: its buttons stay hidden until it is.
        dialog->plButton33->hide();
        dialog->plButton34->hide();
        return dialog;
    });
    registry.addDialog(QStringLiteral("TfmNewDatabase"),
                       [](Tdm &dm, QWidget *parent) { return std::make_unique<TfmNewDatabase>(dm, parent); });
    registry.addDialog(QStringLiteral("TfmUpdateDatabase"),
                       [](Tdm &dm, QWidget *parent) { return std::make_unique<TfmUpdateDatabase>(dm, parent); });
    // At exit: the backup dialog once it is registered, or the silent backup.
    registry.setExitBackup([&registry](Tdm &dm, QWidget *mainWindow) {
        RunExitBackup(dm, [&] {
            if (std::unique_ptr<QDialog> dialog = registry.createDialog(QStringLiteral("TfmBackup"), dm, mainWindow))
                dialog->exec();
        });
    });
}
