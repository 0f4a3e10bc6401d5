/*
 * Enters five purchasing windows in the registry, each as a function that makes the window when
 * called. The functions capture nothing and take services and parent as arguments, so they stay
 * usable after the registration has returned. Each yields null instead of a window while no
 * database is open.
 */
#include "purchasing/ui/Registrations.h"

#include "data/DataModule.h"
#include "purchasing/ui/SiireSlipWindow.h"
#include "purchasing/ui/SireClaimIssWindow.h"
#include "purchasing/ui/SireClaimWriWindow.h"
#include "purchasing/ui/SireDbitSlipWindow.h"
#include "purchasing/ui/SireRecoScheWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterPurchasingWindows(WindowRegistry &registry)
{
    // The name is the key a window is asked for by, so it must match the text used by the caller.
    registry.addChild(QStringLiteral("TfmSiireSlip"), [](Services &services, QWidget *parent) -> QWidget * {
        if (!services.dm.db())
            return nullptr;
        return new TfmSiireSlip(services, parent);
    });
    registry.addChild(QStringLiteral("TfmSireClaimWri"), [](Services &services, QWidget *parent) -> QWidget * {
        if (!services.dm.db())
            return nullptr;
        // This constructor takes the database by reference, so the null test above must come
        // before the dereference.
        return new TfmSireClaimWri(services, *services.dm.db(), parent);
    });
    registry.addChild(QStringLiteral("TfmSireDbitSlip"), [](Services &services, QWidget *parent) -> QWidget * {
        return services.dm.db() ? new TfmSireDbitSlip(services, parent) : nullptr;
    });
    registry.addChild(QStringLiteral("TfmSireClaimIss"), [](Services &services, QWidget *parent) -> QWidget * {
        return services.dm.db() ? new TfmSireClaimIss(services, parent) : nullptr;
    });
    registry.addChild(QStringLiteral("TfmSireRecoSche"), [](Services &services, QWidget *parent) -> QWidget * {
        if (!services.dm.db())
            return nullptr;
        return new TfmSireRecoSche(services, *services.dm.db(), parent);
    });
}
