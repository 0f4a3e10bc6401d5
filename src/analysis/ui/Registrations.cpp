/*
 * Fills the window registry with factories keyed by name; a window is built only when its factory
 * runs, and each factory returns null if the data module has no database.
 */
#include "analysis/ui/Registrations.h"

#include "analysis/ui/PastWeatherDialog.h"
#include "analysis/ui/PredictionWindow.h"
#include "analysis/ui/SegmentSalesWindows.h"
#include "analysis/ui/TaxWorksheetWindow.h"
#include "analysis/ui/YearComparisonWindows.h"
#include "data/DataModule.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterAnalysisWindows(WindowRegistry &registry)
{
    registry.addDialog(QStringLiteral("TfmTenki"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        if (!services.dm.db())
            return nullptr;
        // The date is read each time the factory runs, not at registration, so a session running
        // past midnight gets the new day.
        return std::make_unique<TfmTenki>(services, QDate::currentDate(), parent);
    });
    // W appears in no parameter, so it can't be deduced and must be given through operator()<W>.
    const auto addChild = [&registry]<typename W>(const char *name) {
        registry.addChild(QString::fromLatin1(name), [](Services &services, QWidget *parent) -> QWidget * {
            return services.dm.db() ? new W(services, *services.dm.db(), parent) : nullptr;
        });
    };
    addChild.operator()<TfmGuestPrice>("TfmGuestPrice");
    addChild.operator()<TfmGuestPrice2>("TfmGuestPrice2");
    addChild.operator()<TfmZennenhi>("TfmZennenhi");
    addChild.operator()<TfmZennenhi2>("TfmZennenhi2");
    // Registered directly because this constructor takes no Db, which addChild would pass.
    registry.addChild(QStringLiteral("TfmPrediction"), [](Services &services, QWidget *parent) -> QWidget * {
        return services.dm.db() ? new TfmPrediction(services, parent) : nullptr;
    });
    addChild.operator()<Tfmtaxes2>("Tfmtaxes2");
}
