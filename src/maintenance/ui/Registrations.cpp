#include "maintenance/ui/Registrations.h"

#include "maintenance/ui/DataCopyDialog.h"
#include "maintenance/ui/UpdateTaxDialog.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterMaintenanceWindows(WindowRegistry &registry)
{
    registry.addDialog(QStringLiteral("TfmDataCopy"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<TfmDataCopy>(services, parent);
    });
    registry.addDialog(QStringLiteral("TfmUpdateTax"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<TfmUpdateTax>(services.dm, parent);
    });
}
