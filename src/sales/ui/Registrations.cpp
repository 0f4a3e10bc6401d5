#include "sales/ui/Registrations.h"

#include "data/DataModule.h"
#include "sales/ui/SaleClaimWriWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterSalesWindows(WindowRegistry &registry)
{
    registry.addChild(QStringLiteral("TfmSaleClaimWri"), [](Services &services, QWidget *parent) -> QWidget * {
        if (!services.dm.db())
            return nullptr;
        return new TfmSaleClaimWri(services, *services.dm.db(), parent);
    });
}
