/*
 * Registers the report windows by class name, each with a factory that creates it. A factory
 * returns nullptr while the data module has no database, so the window constructors can take the
 * Db by reference.
 */
#include "reports/ui/Registrations.h"

#include "data/DataModule.h"
#include "reports/ui/NotesWindows.h"
#include "reports/ui/PartnerLedgerWindow.h"
#include "reports/ui/SaleRecoScheWindow.h"
#include "reports/ui/SireTaxWindow.h"
#include "reports/ui/TotalsWindows.h"
#include "reports/ui/TrendWindows.h"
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
    // W appears in no parameter and cannot be deduced, so each call names it through operator(). A
    // call without a second argument gives the window ReportFrame::ApplyKeyPreset as its preset.
    const auto add = [&registry]<typename W>(const char *name, WindowRegistry::Preset preset = &ReportFrame::ApplyKeyPreset) {
        registry.addChild(QString::fromLatin1(name), [](Services &services, QWidget *parent) -> QWidget * {
            return services.dm.db() ? new W(services, *services.dm.db(), parent) : nullptr;
        }, std::move(preset));
    };
    add.operator()<TfmSalesTotal>("TfmSalesTotal");
    add.operator()<TfmSaleRanking>("TfmSaleRanking");
    add.operator()<TfmSiireTotal>("TfmSiireTotal");
    add.operator()<TfmSireTotal2>("TfmSireTotal2");
    add.operator()<TfmSiireRanking>("TfmSiireRanking");
    add.operator()<TfmSalesSuii>("TfmSalesSuii");
    add.operator()<TfmSiireSuii>("TfmSiireSuii", &TrendWindow::ApplyKeyRefresh);
    // An empty preset replaces the default for this window and the three after it.
    add.operator()<TfmSaleRecoSche>("TfmSaleRecoSche", {});
    add.operator()<TfmSaleAcceRece>("TfmSaleAcceRece", {});
    add.operator()<TfmSireAcceRece>("TfmSireAcceRece", {});
    add.operator()<TfmSireTax>("TfmSireTax", {});
}
