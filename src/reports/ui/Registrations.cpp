#include "reports/ui/Registrations.h"

#include "data/DataModule.h"
#include "reports/ui/PartnerLedgerWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterReportsWindows(WindowRegistry &registry)
{
    registry.addChild(QStringLiteral("TfmSaleLedger"), [](Services &services, QWidget *parent) -> QWidget * {
        return services.dm.db() ? new TfmSaleLedger(services, *services.dm.db(), parent) : nullptr;
    });
    registry.addChild(QStringLiteral("TfmSiireLedger"), [](Services &services, QWidget *parent) -> QWidget * {
        return services.dm.db() ? new TfmSiireLedger(services, *services.dm.db(), parent) : nullptr;
    });
}
