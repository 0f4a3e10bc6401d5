/*
 * Registers the stock windows with the window registry, each under the name it is opened by. A
 * factory first checks that a database is open and gives null when there is none, so a caller has
 * to handle a missing window. Child windows come back as plain pointers with the caller's widget
 * as their Qt parent, while the dialog comes back in a unique_ptr owned by the caller.
 */
#include "stock/ui/Registrations.h"

#include "data/DataModule.h"
#include "stock/ui/CostOfSalesWindows.h"
#include "stock/ui/JournalRebuildDialog.h"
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
    // The second callback hands the menu's item number to ShowTab, which clamps it to 0..2,
    // switches the tab and loads it.
    registry.addChild(
        QStringLiteral("TfmStock"),
        [](Services &services, QWidget *parent) -> QWidget * {
            return services.dm.db() ? new TfmStock(services, parent) : nullptr;
        },
        [](QWidget *window, int item) {
            // A window of another class fails the cast and is left as it is.
            if (auto *stock = qobject_cast<TfmStock *>(window))
                stock->ShowTab(item);
        });
    registry.addChild(QStringLiteral("TfmTanaSlip"), [](Services &services, QWidget *parent) -> QWidget * {
        return services.dm.db() ? new TfmTanaSlip(services, parent) : nullptr;
    });
    registry.addChild(QStringLiteral("TfmTanaRieki"), [](Services &services, QWidget *parent) -> QWidget * {
        return services.dm.db() ? new TfmTanaRieki(services, parent) : nullptr;
    });
    registry.addChild(QStringLiteral("TfmTanaGenka"), [](Services &services, QWidget *parent) -> QWidget * {
        return services.dm.db() ? new TfmTanaGenka(services, parent) : nullptr;
    });
    registry.addDialog(QStringLiteral("TfmFoodsHistory"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        if (!services.dm.db())
            return nullptr;
        return std::make_unique<TfmFoodsHistory>(services, parent);
    });
}
