#include "costing/ui/Registrations.h"

#include "costing/ui/CostRecalcDialog.h"
#include "data/DataModule.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterCostingWindows(WindowRegistry &registry)
{
    registry.addDialog(QStringLiteral("TfmCostRecalc"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        if (!services.dm.db())
            return nullptr;
        return std::make_unique<TfmCostRecalc>(services.dm, services.progress, parent);
    });
}
