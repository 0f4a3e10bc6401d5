#include "maintenance/ui/Registrations.h"

#include "maintenance/ui/ExportWindow.h"
#include "maintenance/ui/ImportWindow.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterMaintenanceWindows(WindowRegistry &registry)
{
    registry.addDialog(QStringLiteral("TfmImport"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        auto w = std::make_unique<TfmImport>(services, parent);
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
        return w;
    });
    registry.addDialog(QStringLiteral("TfmExport"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<TfmExport>(services, parent);
    });
}
