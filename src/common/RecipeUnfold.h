#pragma once

#include "common/Currency.h"
#include "common/Rounding.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <bit>
#include <cstdint>

#include <stdexcept>
#include <unordered_map>
#include <vector>

// Recipe unfolding: the foods that a quantity of a goods item (a cost sheet in `CostMast`)
// consumes through its recipe lines (`CostDetl`), down through every level of component sheets.
//
// A line is a food (`clsid` 1: `FoodsID` is a `FoodsPri.ID`) or a component (`clsid` 2 to 7:
// `FoodsID` is another sheet's `CostNo`). Every path from the goods item down to a food line gives
// one food quantity: the sold quantity times the product of the line factors on the path, where a
// line's factor is its quantity text (a fraction such as 1/3 allowed) x 100 / its yield at currency
// precision, and each component sheet on the path that is portioned (`SauceCk`) divides by its
// portions (`Sauce`; 0 portions give nothing). The goods item's own portions never divide. The
// result is cut toward zero at 4 decimals; paths that give 0 are left out.
//
// Only food lines are leaves: a component whose sheet has no lines (or does not exist) adds
// nothing. A recipe in which a sheet contains itself, directly or through its components, is
// refused with RecipeCycleError.

namespace CostLineKind {
inline constexpr int Food = 1;
} // namespace CostLineKind

// A sheet that contains itself. chain lists the sheet numbers from the repeated sheet down to it
// again (3, 5, 3).
class RecipeCycleError : public std::runtime_error {
public:
    explicit RecipeCycleError(QList<int> chain);
    const QList<int> &chain() const { return m_chain; }

private:
    QList<int> m_chain;
};

struct RecipeLine {
    int itemNo = 0;
    int clsid = 0;
    int foodsId = 0;
    QString numberStr;
    double yield = 0;
};

struct UnfoldedFood {
    int foodsId = 0;
    double qty = 0;
    bool operator==(const UnfoldedFood &) const = default;
};

// The recipes held in memory, with the per-unit factors of each goods item worked out once and
// kept. Fill it from the database with LoadRecipeGraph (data/RecipeLoad.h) or by hand, then unfold any number of
// lines. Not for use from several threads at once.
class RecipeGraph {
public:
    // A sheet of `CostMast`. Lines may be added before or after their sheet.
    void addSheet(int costNo, bool sauceCk, double sauce);
    // A line of sheet costNo; lines are taken in the order of itemNo (then foodsId).
    void addLine(int costNo, const RecipeLine &line);
    bool hasSheet(int costNo) const;

    struct FoodFactor {
        int foodsId;
        double factor;
    };
    // One entry per path from the sheet down to a food line whose factor is not 0, in the order of
    // the lines. Empty for a sheet without lines or unknown. Raises RecipeCycleError.
    const std::vector<FoodFactor> &foodFactors(int costNo) const;
    // The same for a goods item: empty as well for lines whose sheet is not in `CostMast`.
    const std::vector<FoodFactor> &goodsFactors(int costNo) const;

    // --- Walks over the component lines (kind above 1) -----------------------------------------
    // None of them raises for a recipe that contains itself: each sheet is visited once.

    // The sheets with a component line that uses costNo, in ascending order.
    QList<int> sheetsUsing(int costNo) const;
    // Every sheet that uses costNo at any height (directly or through other sheets), each once, in
    // ascending order; costNo itself only when it contains itself.
    QList<int> sheetsAbove(int costNo) const;
    // Every sheet that component lines name below costNo, down to `levels` levels (level 1: the
    // sheet's own component lines), each once, in ascending order; costNo itself is left out.
    QList<int> sheetsBelow(int costNo, int levels = 6) const;
    // Whether a component line for componentNo in sheet costNo makes the recipe contain itself: the
    // chain costNo, componentNo, ..., costNo (one shortest way back), or an empty list when not.
    QList<int> wouldCloseCycle(int costNo, int componentNo) const;
    // Every group of sheets that contain one another: per group, closed chains (first sheet = last
    // sheet) that together name each sheet of the group; each chain is a shortest way round from its
    // smallest sheet not yet named. Groups in the order of their smallest sheet.
    QList<QList<int>> cycles() const;

    // One line of the structure of a sheet, in the order a tree shows it (depth first, lines by
    // itemNo): level 1 for the sheet's own lines, level k + 1 for the lines of the sheet that a
    // component line of level k uses, down to `levels` levels. A line appears once under each line
    // that leads to it, however many sheets share it.
    struct PathLine {
        int level;
        int costNo; // the sheet the line belongs to
        RecipeLine line;
    };
    std::vector<PathLine> structure(int costNo, int levels = 6) const;

private:
    enum class State { New, Busy, Done };
    struct Sheet {
        bool inMast = false;
        bool sauceCk = false;
        double sauce = 0;
        std::vector<RecipeLine> lines;
        bool sorted = true;
        State state = State::New;
        std::vector<FoodFactor> asGoods;     // the sheet unfolded as the sold item
        std::vector<FoodFactor> asComponent; // the same divided by its portions when portioned
    };
    const std::vector<FoodFactor> &resolved(int costNo, Sheet &sheet) const;
    void resolve(int costNo, Sheet *root) const;
    void invalidate();
    void build(Sheet &sheet) const;
    const std::vector<FoodFactor> &componentFactors(const Sheet &sheet) const;
    static void sortLines(Sheet &sheet);
    // The lines of a sheet by itemNo (then foodsId); empty for an unknown sheet.
    const std::vector<RecipeLine> &sortedLines(int costNo) const;
    // The sheets named by component lines, per sheet, each once, ascending.
    std::unordered_map<int, std::vector<int>> componentEdges() const;

    mutable std::unordered_map<int, Sheet> m_sheets;
    mutable bool m_resolved = false;
};

// The foods that `quantity` of goods item costNo consumes, one entry per path (the caller sums
// them per food). Raises RecipeCycleError for a recipe that contains itself.
QList<UnfoldedFood> CalcUnfoldedQty(const RecipeGraph &graph, int costNo, double quantity);

// The same entries handed one by one to visit(foodsId, qty), with nothing kept: for the loops over
// every sold line of a period.
namespace UnfoldDetail {
// Whether quantity x f, taken in extended precision and stored as a double, is the plain double
// product for every double f: so when quantity's significand has at most 11 bits (whole numbers up
// to 2048, halves, quarters ...; its lowest 42 stored bits 0), for then the exact product has at
// most 53 + 11 = 64 bits, fits the extended significand, and is rounded once, as the double
// product is. Infinities and the usual NaN pass too: both ways give no number.
inline bool plainProductIsExact(double quantity)
{
    return (std::bit_cast<std::uint64_t>(quantity) & ((std::uint64_t(1) << 42) - 1)) == 0;
}

// Each factor times quantity (in double when plain, else in extended precision), cut toward zero
// at 4 decimals, handed to visit unless 0 or beyond the range of the cut (NaN), which give nothing.
template <bool Plain, typename Visit>
void cutEach(const std::vector<RecipeGraph::FoodFactor> &factors, double quantity, Visit &visit)
{
    for (const RecipeGraph::FoodFactor &ff : factors) {
        const double product =
            Plain ? quantity * ff.factor : static_cast<double>(static_cast<long double>(quantity) * ff.factor);
        const double qty = RoundingDetail::downToFourOrNaN(product);
        if (qty != 0.0 && qty == qty)
            visit(ff.foodsId, qty);
    }
}
} // namespace UnfoldDetail

template <typename Visit> void ForEachUnfoldedFood(const RecipeGraph &graph, int costNo, double quantity, Visit &&visit)
{
    const std::vector<RecipeGraph::FoodFactor> &factors = graph.goodsFactors(costNo);
    // One loop for each way of multiplying, so that the common one keeps its values in registers.
    if (UnfoldDetail::plainProductIsExact(quantity))
        UnfoldDetail::cutEach<true>(factors, quantity, visit);
    else
        UnfoldDetail::cutEach<false>(factors, quantity, visit);
}

// A recipe quantity text: "a/b" gives a / b (each part 0 when not a number), any other text its
// number; 0 when it is no number or the division fails (such as a divisor of 0).
double FractionTextToFloat(QStringView s);

// The yield formulas of the costing windows, exact on the currency counts and rounded to the
// nearest ten-thousandth (halves to even); 0 when the computation fails (a zero divisor, a result
// out of range).
//   QtyByYield, IngrByYield:  value x 100 / yield
//   IngrPerPortionByYield:    ingr / portions x 100 / yield
Currency QtyByYield(Currency qty, Currency yield);
Currency IngrByYield(Currency ingr, Currency yield);
Currency IngrPerPortionByYield(Currency ingr, Currency portions, Currency yield);
// weight / 100 x ingr / number x 100 / yield in extended precision; 0 when it fails.
double IngrForWeight(double ingr, double weight, double number, double yield);
