/*
 * Hands the window registry the means to make the master windows by name, so that a caller needs
 * the name and not the class. The dialog and child factories run later, when a window is asked
 * for, and test the database connection at that moment; without one they give back null. The code
 * registers are entered by a loop over CodeMembers(), so a new member there gets its window
 * without a change here.
 */
#include "masters/ui/Registrations.h"

#include "data/DataModule.h"
#include "masters/CodeRegister.h"
#include "masters/ui/CodeRegisterWindow.h"
#include "masters/ui/CostDlg.h"
#include "masters/ui/CustomerWindow.h"
#include "masters/ui/SupplierWindow.h"
#include "masters/ui/TankaWindow.h"
#include "masters/ui/GoodsWindow.h"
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
    registry.addChild(QStringLiteral("TfmGoods"), [](Services &services, QWidget *parent) -> QWidget * {
        if (!services.dm.db())
            return nullptr;
        // The dialogs are owned by whoever receives the unique_ptr; this one is a bare pointer, so
        // its lifetime hangs on the parent handed in.
        return new TfmGoods(services, parent);
    });
    // The code registers: one dialog class made for each member; a preset picks the page.
    for (const CodeMember &member : CodeMembers()) {
        // Both the pointer and the lambda that copies it outlive the loop, so the list behind
        // CodeMembers() must stay in place as long as the registry can open windows.
        const CodeMember *m = &member;
        registry.addDialog(
            member.windowClass,
            [m](Services &services, QWidget *parent) -> std::unique_ptr<QDialog> {
                if (!services.dm.db())
                    return nullptr;
                return std::make_unique<TfmCodeRegister>(services, *m, parent);
            },
            [](QWidget *window, int item) {
                // A window of another class, or null, makes the cast give null, and the preset is
                // then passed over.
                if (auto *w = qobject_cast<TfmCodeRegister *>(window))
                    w->ComboBox1Select(item);
            });
    }
    // The ingredient and component picker lives for the whole run, so its filters are kept.
    registry.addStartupWindow(QStringLiteral("TfmCostDlg"), [](Services &services) { SharedCostDlg(services); });
}
