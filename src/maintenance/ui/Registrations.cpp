/*
 * Enters the maintenance dialogs into the window registry, each as a name with a function that
 * builds the dialog. The functions capture nothing: services and parent arrive as arguments when a
 * dialog is built. Some dialogs take the whole Services object, while others get only the parts
 * they need and have their callbacks set after construction.
 */
#include "maintenance/ui/Registrations.h"

#include "data/DataModule.h"
#include "maintenance/ui/BackupWindow.h"
#include "maintenance/ui/DataClearDialog.h"
#include "maintenance/ui/DataCopyDialog.h"
#include "maintenance/ui/DbRepairWindow.h"
#include "maintenance/ui/ExportWindow.h"
#include "maintenance/ui/ImportWindow.h"
#include "maintenance/ui/RestoreWindow.h"
#include "maintenance/ui/UpdateTaxDialog.h"
#include "widgets/ui/Services.h"
#include "widgets/ui/WindowRegistry.h"

void RegisterMaintenanceWindows(WindowRegistry &registry)
{
    // The return type is spelled out because the lambda would otherwise return a pointer to the
    // derived class; the entries without it rely on the conversion to a QDialog pointer.
    registry.addDialog(QStringLiteral("TfmDataCopy"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<TfmDataCopy>(services, parent);
    });
    registry.addDialog(QStringLiteral("TfmDataClear"), [](Services &services, QWidget *parent) {
        auto dialog = std::make_unique<TfmDataClear>(services.dm, services.progress, parent);
        // The constructor gets only the data module and the progress dialog, so the help callback
        // has to be set before the dialog is handed over.
        dialog->openHelp = services.openHelp;
        return dialog;
    });
    registry.addDialog(QStringLiteral("TfmUpdateTax"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<TfmUpdateTax>(services.dm, parent);
    });
    registry.addDialog(QStringLiteral("TfmBackup"), [](Services &services, QWidget *parent) {
        auto dialog = std::make_unique<TfmBackup>(services.dm, services.progress, parent);
        dialog->openHelp = services.openHelp;
        return dialog;
    });
    registry.addDialog(QStringLiteral("TfmRestore"), [](Services &services, QWidget *parent) {
        auto dialog = std::make_unique<TfmRestore>(services.dm, services.progress, parent);
        dialog->openHelp = services.openHelp;
        return dialog;
    });
    registry.addDialog(QStringLiteral("TfmdbRepair"), [](Services &services, QWidget *parent) {
        auto dialog = std::make_unique<TfmdbRepair>(services.dm, parent);
        dialog->openHelp = services.openHelp;
        // The repair dialog also gets the function that opens the database, so it can reconnect
        // without knowing Services.
        dialog->reopenDatabase = services.openDatabase;
        return dialog;
    });
    registry.addDialog(QStringLiteral("TfmImport"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        auto w = std::make_unique<TfmImport>(services, parent);
        // Adds the maximized flag to the state and keeps the other bits; the import window is the
        // only one here to open this way.
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
        return w;
    });
    registry.addDialog(QStringLiteral("TfmExport"), [](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<TfmExport>(services, parent);
    });
}
