#include "app/ui/WindowRegistry.h"

// One line per window of the subsystems built so far, for example:
//   registry.addChild(QStringLiteral("TfmSalesSlip"),
//                     [](Tdm &dm, QWidget *parent) { return new TfmSalesSlip(dm, parent); });
//   registry.addDialog(QStringLiteral("TfmCustomer"),
//                      [](Tdm &dm, QWidget *parent) { return std::make_unique<TfmCustomer>(dm, parent); });
void RegisterWindows(WindowRegistry &registry)
{
    Q_UNUSED(registry);
}
