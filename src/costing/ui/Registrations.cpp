/*
 * Enters two windows in the registry under their class names, each with a function that creates it
 * on demand. Both functions return null while there is no database, so callers must expect to get
 * no window.
 */
#include "costing/ui/Registrations.h"

#include "costing/ui/CostRecalcDialog.h"
#include "costing/ui/GenkaWindow.h"
#include "data/DataModule.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterCostingWindows(WindowRegistry &registry)
{
    registry.addDialog(QStringLiteral("TfmCostRecalc"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        if (!services.dm.db())
            return nullptr;
        return std::make_unique<TfmCostRecalc>(services.dm, services.progress, parent);
    });
    // The goods register hands over a sheet number to show, or 0 for a new sheet.
    registry.addChild(
        QStringLiteral("TfmGenka"),
        [](Services &services, QWidget *parent) -> QWidget * {
            if (!services.dm.db())
                return nullptr;
            return new TfmGenka(services, parent);
        },
        [](QWidget *window, int costNo) {
            // A window of another class is ignored, because qobject_cast then gives null.
            if (auto *w = qobject_cast<TfmGenka *>(window))
                w->ShowSheet(costNo);
        });
}
