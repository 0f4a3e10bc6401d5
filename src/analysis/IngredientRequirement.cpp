/*
 * Turns the stored forecasts of a range of days into order quantities per food. CalcRequirement
 * drives the steps: it sums the forecasts per menu item, unfolds whole portions through the
 * recipes into a map of content units per food, and joins that map with the register rows and the
 * stock positions. Content units become purchase units only at the end, by the helpers above it.
 * The requirement is rounded up there, so that it is not understated.
 */
#include "analysis/IngredientRequirement.h"

#include "common/RecipeUnfold.h"
#include "common/Rounding.h"
#include "data/DbQuery.h"
#include "data/KeyList.h"
#include "data/RecipeLoad.h"
#include "purchasing/PurchaseState.h"
#include "stock/StockBook.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Whole units up, a fraction of at most 1e-7 counting as none.
double ceilWhole(double v)
{
    return RoundUpTo(0, v);
}

std::optional<double> inPurchaseUnits(std::optional<double> contents, double perUnit)
{
    // A missing quantity stays missing instead of becoming 0, so a line can still show that the
    // journal has no row.
    if (!contents || perUnit <= 0)
        return std::nullopt;
    return RoundHalfTo(3, *contents / perUnit);
}

} // namespace

double ForecastPortions(double total)
{
    // A total of 0.5 gives 0, and CalcRequirement then skips the item.
    return std::nearbyint(total); // the default rounding mode: halves to even
}

std::optional<double> RequiredPurchaseUnits(double contentsQuantity, double contentsPerUnit)
{
    // The negated test also refuses NaN, which a plain <= 0 would let through.
    if (!(contentsPerUnit > 0))
        return std::nullopt;
    return RoundUpTo(3, contentsQuantity / contentsPerUnit);
}

int OrderQuantity(double required, double available, double target)
{
    const double s = required - available;
    if (s <= 0)
        return 0;
    const double need = ceilWhole(s);
    // For required 3.2, available 1 and target 10, s is 2.2 and need 3, so 7 are ordered. With
    // target 4 the difference would be 1, so need wins and 3 are ordered.
    if (target > s)
        return int(std::max(ceilWhole(target) - need, need));
    return int(need);
}

std::optional<Requirement> CalcRequirement(Db &db, const QDate &from, const QDate &to,
                                           const RequirementProgress &progress)
{
    Requirement result;
    // Forecast totals per menu item.
    QList<std::pair<int, double>> forecasts;
    {
        // Days are summed before rounding: two days of 1.5 make 3 portions, while rounding each
        // day first would make 4.
        DbQuery q(db, QStringLiteral("SELECT CostNo, SUM(Number) FROM Predicti WHERE Date >= ? AND Date <= ? "
                                     "GROUP BY CostNo ORDER BY CostNo"));
        q.bind(0, from).bind(1, to).exec();
        while (q.next())
            forecasts.append({q.integer(0), q.real(1)});
    }
    if (forecasts.isEmpty()) {
        result.noForecasts = true;
        return result;
    }

    // Unfolded through the recipes, loaded once, into content units per food.
    QList<int> costNos;
    for (const auto &f : forecasts)
        costNos << f.first;
    const RecipeGraph graph = LoadRecipeGraph(db, costNos);
    // The ordered map makes the result lines come out by FoodsID.
    std::map<int, double> contents; // FoodsID -> content units
    int done = 0;
    for (const auto &[costNo, total] : forecasts) {
        const double portions = ForecastPortions(total);
        if (portions > 0) {
            // One food can be reached through several recipes and items, so its quantities add up.
            ForEachUnfoldedFood(graph, costNo, portions, [&contents](int foodsId, double qty) {
                if (foodsId > 0 && qty > 0)
                    contents[foodsId] += qty;
            });
        }
        // Items of 0 portions are reported too, so done reaches the total.
        if (progress && !progress(++done, int(forecasts.size())))
            return std::nullopt;
    }
    // Forecasts exist but need no food: the lines stay empty and noForecasts stays false.
    if (contents.empty())
        return result;

    const QHash<int, StockPosition> positions =
        StockPositionsAt(db, from, QString::fromUtf16(PurchaseCard::Ordered), QString::fromUtf16(PurchaseCard::OnHold));

    // The foods' register rows, read by lists of keys.
    QHash<int, RequirementLine> registered;
    {
        QList<qint64> ids;
        for (const auto &entry : contents)
            ids << entry.first;
        RunForKeyList(db,
                      QStringLiteral("SELECT ID, FoodsNo, FoodsName, SupplierID, Number, Unit, SiireUnit, TekiZai "
                                     "FROM FoodsPri WHERE ID IN (%1)"),
                      ids, [&registered](DbQuery &food) {
                          RequirementLine l;
                          l.FoodsID = food.integer(0);
                          l.FoodsNo = food.text(1);
                          l.FoodsName = food.text(2);
                          l.SupplierID = food.int64(3);
                          l.Contents = food.real(4);
                          l.Unit = food.text(5);
                          l.SiireUnit = food.text(6);
                          l.target = food.real(7);
                          registered.insert(l.FoodsID, l);
                      });
    }
    for (const auto &[foodsId, quantity] : contents) {
        const auto found = registered.constFind(foodsId);
        if (found == registered.cend())
            continue; // a recipe line of a food no longer in the register
        RequirementLine l = *found;
        const std::optional<double> required = RequiredPurchaseUnits(quantity, l.Contents);
        if (!required) {
            // Without contents per unit nothing can be converted, so the food is reported by name
            // instead of getting a line.
            result.zeroContentFoods << l.FoodsName;
            continue;
        }
        l.required = *required;
        const StockPosition p = positions.value(foodsId);
        l.stock = inPurchaseUnits(p.stock, l.Contents);
        l.ordered = inPurchaseUnits(p.ordered, l.Contents);
        l.onHold = inPurchaseUnits(p.onHold, l.Contents);
        // Here a missing quantity counts as 0.
        const double available = l.stock.value_or(0) + l.ordered.value_or(0) + l.onHold.value_or(0);
        l.order = OrderQuantity(l.required, available, l.target);
        result.lines << l;
    }
    return result;
}
