#include "stock/ui/Registrations.h"

#include "data/DataModule.h"
#include "stock/ui/PickSlipWindow.h"
#include "stock/ui/StockInquiryWindow.h"
#include "stock/ui/TanaSlipWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterStockWindows(WindowRegistry &registry)
{
    registry.addChild(QStringLiteral("TfmPickSlip"), [](Services &services, QWidget *parent) -> QWidget * {
        return services.dm.db() ? new TfmPickSlip(services, parent) : nullptr;
    });
    registry.addChild(
        QStringLiteral("TfmStock"),
        [](Services &services, QWidget *parent) -> QWidget * {
            return services.dm.db() ? new TfmStock(services, parent) : nullptr;
        },
        [](QWidget *window, int item) {
            if (auto *stock = qobject_cast<TfmStock *>(window))
                stock->ShowTab(item);
        });
    registry.addChild(QStringLiteral("TfmTanaSlip"), [](Services &services, QWidget *parent) -> QWidget * {
        return services.dm.db() ? new TfmTanaSlip(services, parent) : nullptr;
    });
}
