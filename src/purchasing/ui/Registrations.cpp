#include "purchasing/ui/Registrations.h"

#include "data/DataModule.h"
#include "purchasing/ui/SiireSlipWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterPurchasingWindows(WindowRegistry &registry)
{
    registry.addChild(QStringLiteral("TfmSiireSlip"), [](Services &services, QWidget *parent) -> QWidget * {
        if (!services.dm.db())
            return nullptr;
        return new TfmSiireSlip(services, parent);
    });
}
