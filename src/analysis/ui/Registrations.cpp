#include "analysis/ui/Registrations.h"

#include "analysis/ui/PastWeatherDialog.h"
#include "analysis/ui/TaxWorksheetWindow.h"
#include "data/DataModule.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterAnalysisWindows(WindowRegistry &registry)
{
    registry.addDialog(QStringLiteral("TfmTenki"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        if (!services.dm.db())
            return nullptr;
        return std::make_unique<TfmTenki>(services, QDate::currentDate(), parent);
    });
    registry.addChild(QStringLiteral("Tfmtaxes2"), [](Services &services, QWidget *parent) -> QWidget * {
        return services.dm.db() ? new Tfmtaxes2(services, *services.dm.db(), parent) : nullptr;
    });
}
