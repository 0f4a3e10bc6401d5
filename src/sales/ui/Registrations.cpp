/*
 * Makes the four sales windows available by name: each entry pairs a class name with a factory
 * that builds the window under the given parent. A factory gives nullptr while no database is
 * open, so whoever asks for a window must expect to get none.
 */
#include "sales/ui/Registrations.h"

#include "data/DataModule.h"
#include "sales/ui/SaleClaimIssWindow.h"
#include "sales/ui/SaleDepoSlipWindow.h"
#include "sales/ui/SaleClaimWriWindow.h"
#include "sales/ui/SalesSlipWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterSalesWindows(WindowRegistry &registry)
{
    registry.addChild(QStringLiteral("TfmSaleDepoSlip"), [](Services &services, QWidget *parent) -> QWidget * {
        return services.dm.db() ? new TfmSaleDepoSlip(services, parent) : nullptr;
    });
    registry.addChild(QStringLiteral("TfmSaleClaimIss"), [](Services &services, QWidget *parent) -> QWidget * {
        return services.dm.db() ? new TfmSaleClaimIss(services, parent) : nullptr;
    });
    registry.addChild(QStringLiteral("TfmSaleClaimWri"), [](Services &services, QWidget *parent) -> QWidget * {
        if (!services.dm.db())
            return nullptr;
        // This window takes the database itself as a reference, so the null check has to come
        // before the dereference.
        return new TfmSaleClaimWri(services, *services.dm.db(), parent);
    });
    registry.addChild(QStringLiteral("TfmSalesSlip"), [](Services &services, QWidget *parent) -> QWidget * {
        if (!services.dm.db())
            return nullptr;
        return new TfmSalesSlip(services, parent);
    });
}
