#include "sales/ui/Registrations.h"

#include "data/DataModule.h"
#include "sales/ui/SalesSlipWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterSalesWindows(WindowRegistry &registry)
{
    registry.addChild(QStringLiteral("TfmSalesSlip"), [](Services &services, QWidget *parent) -> QWidget * {
        if (!services.dm.db())
            return nullptr;
        return new TfmSalesSlip(services, parent);
    });
}
