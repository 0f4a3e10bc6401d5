#include "masters/ui/Registrations.h"

#include "data/DataModule.h"
#include "masters/ui/CustomerWindow.h"
#include "masters/ui/SupplierWindow.h"
#include "masters/ui/TankaWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterMastersWindows(WindowRegistry &registry)
{
    registry.addDialog(QStringLiteral("TfmCustomer"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        if (!services.dm.db())
            return nullptr;
        return std::make_unique<TfmCustomer>(services, parent);
    });
    registry.addDialog(QStringLiteral("TfmSupplier"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        if (!services.dm.db())
            return nullptr;
        return std::make_unique<TfmSupplier>(services, parent);
    });
    registry.addDialog(QStringLiteral("TfmTanka"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        if (!services.dm.db())
            return nullptr;
        return std::make_unique<TfmTanka>(services, parent);
    });
}
