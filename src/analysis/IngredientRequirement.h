#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Db;

// The ingredients that the forecasts of a range of days need, against stock and open orders, with
// the quantity to order of each.

// Portions of a forecast total: the nearest whole number, halves to even (2.5 gives 2, 3.5 gives 4).
double ForecastPortions(double total);

// Purchase units of a quantity in content units: quantity / contents per unit, rounded up at the
// third decimal; a fraction of at most 1e-7 of the last decimal counts as none (1.1 at 10 per unit
// gives 0.110). Nothing for contents of 0 or less.
std::optional<double> RequiredPurchaseUnits(double contentsQuantity, double contentsPerUnit);

// The quantity to order of an ingredient: shortfall s = required - available (stock and open
// orders), target stock T (0 when none):
//   s <= 0           0
//   0 < s < T        Ceil(T) - Ceil(s), but never below Ceil(s)
//   s >= T           Ceil(s)
// Ceil rounds up to a whole number and ignores a fraction of at most 1e-7.
int OrderQuantity(double required, double available, double target);

// One ingredient of the requirement.
struct RequirementLine {
    int FoodsID = 0;
    QString FoodsNo;
    QString FoodsName;
    qint64 SupplierID = 0;
    double Contents = 0; // content units per purchase unit (FoodsPri.Number)
    QString Unit;        // content unit
    QString SiireUnit;   // purchase unit
    // In purchase units, at three decimals; nothing where the journal has no row.
    std::optional<double> stock;   // counting rows on or before the first day
    std::optional<double> ordered; // open orders "発注"
    std::optional<double> onHold;  // open orders "保留"
    double required = 0;
    double target = 0; // TekiZai, purchase units
    int order = 0;
};

struct Requirement {
    bool noForecasts = false;      // no forecast in the range
    QList<RequirementLine> lines;  // by FoodsID
    QStringList zeroContentFoods;  // needed foods whose contents per unit are 0: left out
};

// Steps of the unfolding for a progress display: called with (done, total) per forecast item; a
// false answer stops the calculation (nothing is given back).
using RequirementProgress = std::function<bool(int done, int total)>;

// The requirement of the forecasts of from..to: each menu item's forecast total as whole portions,
// unfolded through the recipes into content units per food, summed per food and turned into
// purchase units; stock and open orders as of `from`. Raises DbError, RecipeCycleError.
std::optional<Requirement> CalcRequirement(Db &db, const QDate &from, const QDate &to,
                                           const RequirementProgress &progress = {});
