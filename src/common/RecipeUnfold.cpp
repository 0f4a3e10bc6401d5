#include "common/RecipeUnfold.h"

#include "common/Conversions.h"
#include "common/Rounding.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

QString chainText(const QList<int> &chain)
{
    QStringList parts;
    for (int costNo : chain)
        parts << QString::number(costNo);
    return parts.join(QStringLiteral(" → "));
}

// A line's factor: its quantity x 100 / its yield, both first held at currency precision; 0 when
// the text is no number or the computation fails.
Currency lineFactor(const RecipeLine &line)
{
    try {
        return QtyByYield(Currency::fromDouble(FractionTextToFloat(line.numberStr)), Currency::fromDouble(line.yield));
    } catch (const std::exception &) {
        return Currency();
    }
}

long double extended(Currency c)
{
    return static_cast<long double>(c.raw()) / 10000.0L;
}

} // namespace

RecipeCycleError::RecipeCycleError(QList<int> chain)
    : std::runtime_error(QStringLiteral("原価台帳の構成が循環しています（ID= %1）。構成を修正してください。")
                             .arg(chainText(chain))
                             .toStdString())
    , m_chain(std::move(chain))
{
}

void RecipeGraph::addSheet(int costNo, bool sauceCk, double sauce)
{
    invalidate();
    Sheet &s = m_sheets[costNo];
    s.inMast = true;
    s.sauceCk = sauceCk;
    s.sauce = sauce;
}

void RecipeGraph::addLine(int costNo, const RecipeLine &line)
{
    invalidate();
    m_sheets[costNo].lines.push_back(line);
}

// A change makes every worked-out result stale.
void RecipeGraph::invalidate()
{
    if (!m_resolved)
        return;
    for (auto &entry : m_sheets)
        entry.second.state = State::New;
    m_resolved = false;
}

bool RecipeGraph::hasSheet(int costNo) const
{
    const auto it = m_sheets.find(costNo);
    return it != m_sheets.end() && it->second.inMast;
}

const std::vector<RecipeGraph::FoodFactor> &RecipeGraph::foodFactors(int costNo) const
{
    static const std::vector<FoodFactor> none;
    const auto it = m_sheets.find(costNo);
    if (it == m_sheets.end())
        return none;
    if (it->second.state != State::Done) {
        m_resolved = true;
        resolve(costNo, &it->second);
    }
    return it->second.asGoods;
}

const std::vector<RecipeGraph::FoodFactor> &RecipeGraph::componentFactors(const Sheet &sheet) const
{
    return sheet.sauceCk ? sheet.asComponent : sheet.asGoods;
}

// Works out the sheet and every sheet below it, depth first without recursion, each once.
void RecipeGraph::resolve(int costNo, Sheet *root) const
{
    struct Frame {
        int costNo;
        Sheet *sheet;
        std::size_t next;
    };
    std::vector<Frame> stack;
    const auto enter = [&stack](int no, Sheet *s) {
        std::stable_sort(s->lines.begin(), s->lines.end(), [](const RecipeLine &a, const RecipeLine &b) {
            return a.itemNo != b.itemNo ? a.itemNo < b.itemNo : a.foodsId < b.foodsId;
        });
        s->state = State::Busy;
        stack.push_back({no, s, 0});
    };
    enter(costNo, root);
    while (!stack.empty()) {
        Frame &top = stack.back();
        Sheet *below = nullptr;
        int belowNo = 0;
        while (top.next < top.sheet->lines.size()) {
            const RecipeLine &line = top.sheet->lines[top.next++];
            if (line.clsid <= CostLineKind::Food)
                continue;
            const auto it = m_sheets.find(line.foodsId);
            if (it == m_sheets.end() || it->second.state == State::Done)
                continue;
            if (it->second.state == State::Busy) {
                QList<int> chain;
                bool inCycle = false;
                for (const Frame &f : stack) {
                    inCycle = inCycle || f.costNo == line.foodsId;
                    if (inCycle)
                        chain << f.costNo;
                }
                chain << line.foodsId;
                for (const Frame &f : stack)
                    f.sheet->state = State::New;
                throw RecipeCycleError(chain);
            }
            below = &it->second;
            belowNo = line.foodsId;
            break;
        }
        if (below) {
            enter(belowNo, below); // invalidates top
            continue;
        }
        build(*top.sheet);
        top.sheet->state = State::Done;
        stack.pop_back();
    }
}

// The factors of a sheet whose component sheets are all worked out. The order of the operations
// is fixed: the factor of a path is built from its food line upward, each step a product in
// extended precision stored as a double, each portioned component dividing right after its own
// line's factor.
void RecipeGraph::build(Sheet &sheet) const
{
    sheet.asGoods.clear();
    sheet.asComponent.clear();
    for (const RecipeLine &line : sheet.lines) {
        const Currency q = lineFactor(line);
        if (q.isZero())
            continue;
        const long double qe = extended(q);
        if (line.clsid <= CostLineKind::Food) {
            sheet.asGoods.push_back({line.foodsId, static_cast<double>(qe)});
            continue;
        }
        const auto it = m_sheets.find(line.foodsId);
        if (it == m_sheets.end())
            continue; // a component that does not exist holds no food
        for (const FoodFactor &below : componentFactors(it->second)) {
            const double f = static_cast<double>(qe * below.factor);
            if (f != 0.0 && std::isfinite(f))
                sheet.asGoods.push_back({below.foodsId, f});
        }
    }
    if (sheet.sauceCk && sheet.sauce != 0.0) {
        sheet.asComponent.reserve(sheet.asGoods.size());
        for (const FoodFactor &ff : sheet.asGoods) {
            const double f = static_cast<double>(static_cast<long double>(ff.factor) / sheet.sauce);
            if (f != 0.0 && std::isfinite(f))
                sheet.asComponent.push_back({ff.foodsId, f});
        }
    }
}

QList<UnfoldedFood> CalcUnfoldedQty(const RecipeGraph &graph, int costNo, double quantity)
{
    QList<UnfoldedFood> result;
    if (!graph.hasSheet(costNo))
        return result;
    const auto &factors = graph.foodFactors(costNo);
    result.reserve(qsizetype(factors.size()));
    for (const RecipeGraph::FoodFactor &ff : factors) {
        double qty = 0;
        try {
            qty = RoundDownTo(4, static_cast<double>(static_cast<long double>(quantity) * ff.factor));
        } catch (const std::exception &) {
            qty = 0;
        }
        if (qty != 0.0)
            result.push_back({ff.foodsId, qty});
    }
    return result;
}

double FractionTextToFloat(QStringView s)
{
    const qsizetype slash = s.indexOf(u'/');
    if (slash < 0)
        return ParseFloat(s).value_or(0.0);
    const double a = ParseFloat(s.left(slash)).value_or(0.0);
    const double b = ParseFloat(s.mid(slash + 1)).value_or(0.0);
    if (b == 0.0)
        return 0.0;
    const double r = a / b;
    return std::isfinite(r) ? r : 0.0;
}

Currency QtyByYield(Currency qty, Currency yield)
{
    return IngrByYield(qty, yield);
}

Currency IngrByYield(Currency ingr, Currency yield)
{
    // (ingr / 10^4) x 100 / (yield / 10^4) in counts: ingr x 10^6 / yield.
    try {
        return Currency::fromQuotient(static_cast<__int128>(ingr.raw()) * 1000000, yield.raw());
    } catch (const std::exception &) {
        return Currency();
    }
}

Currency IngrPerPortionByYield(Currency ingr, Currency portions, Currency yield)
{
    // (ingr / portions) x 100 / (yield / 10^4) in counts: ingr x 10^10 / (portions x yield).
    try {
        return Currency::fromQuotient(static_cast<__int128>(ingr.raw()) * 10000000000LL,
                                      static_cast<__int128>(portions.raw()) * yield.raw());
    } catch (const std::exception &) {
        return Currency();
    }
}

double IngrForWeight(double ingr, double weight, double number, double yield)
{
    if (number == 0.0 || yield == 0.0)
        return 0.0;
    const long double r = static_cast<long double>(weight) / 100.0L * ingr / number * 100.0L / yield;
    const double d = static_cast<double>(r);
    return std::isfinite(d) ? d : 0.0;
}
