/*
 * Runs the shared picker for one line and turns the choice into a filled copy of that line. A food
 * is taken from what the picker holds, while a component sheet is first loaded from the database.
 * Nothing is written to the grid or the database here; the caller gets the result and applies it.
 */
#include "costing/ui/CostLinePicker.h"

#include "common/Conversions.h"
#include "costing/CostFormulas.h"
#include "costing/CostSheetStore.h"
#include "data/DataModule.h"
#include "data/DbError.h"
#include "masters/ui/CostDlg.h"
#include "widgets/ui/Services.h"

#include <QTabWidget>

std::optional<PickedCostLine> PickCostLine(Services &services, int sheetNo, const CostLine &current, int remarkMode,
                                           const std::function<int(QDialog &)> &runDialog,
                                           const std::function<bool()> &startEdit)
{
    TfmCostDlg &dlg = SharedCostDlg(services);
    // The dialog is shared, so mode, excluded sheet, page and filters are set anew before it runs;
    // otherwise those of an earlier use could still hold.
    dlg.setMode(TCostDlgMode::CostSheet);
    dlg.setExcludedSheet(sheetNo);
    dlg.PageControl1->setCurrentIndex(0);
    dlg.ClearFilters();
    if (runDialog(dlg) != QDialog::Accepted || dlg.picked() == TfmCostDlg::Picked::None)
        return std::nullopt;
    if (!startEdit())
        return std::nullopt;
    // Starting from the current line keeps the fields that the apply functions do not set.
    PickedCostLine out;
    out.line = current;
    Tdm &dm = services.dm;
    if (dlg.picked() == TfmCostDlg::Picked::Food) {
        const PickedFood &p = dlg.pickedFood();
        FoodForCost food;
        food.ID = int(p.ID);
        food.Number = p.Number;
        food.Unit = p.Unit;
        food.Price = p.Price;
        food.TaxChk = p.TaxChk;
        food.Taxation = p.Taxation;
        food.LastPrice = p.LastPrice;
        food.Yield = p.Yield;
        food.weight = p.Weight;
        for (int k = 0; k < NutrientCount; ++k)
            food.Ingr[k] = p.Ingr[k];
        ApplyIngredientLine(out.line, food, CostRulesFor(dm.foundInfo(), QDate::currentDate()));
        out.ingredient = true;
        out.itemCode = p.FoodsNo;
        out.name = p.FoodsName;
        switch (remarkMode) {
        case 0: out.remark = QString(); break;
        // A number of 10, unit kg and price 500 read as 10kg\500.
        case 1: out.remark = FormatFloat(p.Number) + p.Unit + QLatin1Char('\\') + p.Price.toString(); break;
        case 2: out.remark = p.SupplierName; break;
        case 3: out.remark = p.Memo.left(40); break;
        default: break;
        }
        return out;
    }
    const PickedSheet &p = dlg.pickedSheet();
    std::optional<CostSheetRecord> component;
    try {
        component = LoadCostSheet(*dm.db(), p.CostNo);
    } catch (const DbError &e) {
        dm.reportError(e);
        return std::nullopt;
    }
    // The sheet can be gone by now, deleted by another seat while the picker was open.
    if (!component)
        return std::nullopt;
    ApplyComponentLine(out.line, component->sheet);
    out.itemCode = p.GoodsCode;
    out.name = p.CostName;
    return out;
}
