/*
 * Breaks a recipe sheet down into the foods it uses, through the sheets it names as components,
 * and answers questions about how sheets depend on each other. Sheets and lines are added first;
 * the first request for factors then resolves that sheet and those below it and keeps the results
 * until the next addition. The dependency queries use no stored factors: they build an edge map
 * from the lines and search it, and so also work on data with cycles, where resolving throws. The
 * functions at the end do the yield and portion arithmetic.
 */
#include "common/RecipeUnfold.h"

#include "common/Conversions.h"
#include "common/Rounding.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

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
        // For example, "1/2" with a yield of 80 gives 0.5 x 100 / 80 = 0.625.
        return QtyByYield(Currency::fromDouble(FractionTextToFloat(line.numberStr)), Currency::fromDouble(line.yield));
    } catch (const std::exception &) {
        return Currency();
    }
}

// Currency counts ten-thousandths, so a raw 6250 becomes 0.625. The count is widened before the
// division to keep the quotient in extended precision.
long double extended(Currency c)
{
    return static_cast<long double>(c.raw()) / 10000.0L;
}

// Decides how foodsId is to be read: as another sheet's number when this is true, as a food's
// number otherwise.
bool isComponent(const RecipeLine &line)
{
    return line.clsid > CostLineKind::Food;
}

} // namespace

// The base class is initialised before m_chain, so the message is built while chain still holds
// its numbers; only then is it moved from. The message text is UTF-8.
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
    // The entry may exist already because lines can be added before their sheet; those lines are
    // kept.
    Sheet &s = m_sheets[costNo];
    s.inMast = true;
    s.sauceCk = sauceCk;
    s.sauce = sauce;
}

void RecipeGraph::addLine(int costNo, const RecipeLine &line)
{
    invalidate();
    // Creates the entry when the sheet has not been added yet. inMast is left alone, as only
    // addSheet marks a sheet as present.
    Sheet &s = m_sheets[costNo];
    s.lines.push_back(line);
    s.sorted = false;
}

// A change makes every worked-out result stale.
void RecipeGraph::invalidate()
{
    // Nothing has been worked out since the last reset, so loading many lines does not walk all
    // the sheets for each one.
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

// Also answers for a number that has lines but was never given to addSheet; goodsFactors returns
// an empty list for that case. Both throw RecipeCycleError when a cycle is met on the way down.
const std::vector<RecipeGraph::FoodFactor> &RecipeGraph::foodFactors(int costNo) const
{
    static const std::vector<FoodFactor> none;
    const auto it = m_sheets.find(costNo);
    return it == m_sheets.end() ? none : resolved(costNo, it->second);
}

const std::vector<RecipeGraph::FoodFactor> &RecipeGraph::goodsFactors(int costNo) const
{
    static const std::vector<FoodFactor> none;
    const auto it = m_sheets.find(costNo);
    return it == m_sheets.end() || !it->second.inMast ? none : resolved(costNo, it->second);
}

const std::vector<RecipeGraph::FoodFactor> &RecipeGraph::resolved(int costNo, Sheet &sheet) const
{
    if (sheet.state != State::Done) {
        // Set before the walk, because a walk that throws may leave sheets below it in state Done,
        // and the next change must reset those too.
        m_resolved = true;
        resolve(costNo, &sheet);
    }
    return sheet.asGoods;
}

const std::vector<RecipeGraph::FoodFactor> &RecipeGraph::componentFactors(const Sheet &sheet) const
{
    // A sheet with sauceCk set enters its users divided by its sauce value. When that value is 0,
    // asComponent stays empty and the sheet adds no food to them.
    return sheet.sauceCk ? sheet.asComponent : sheet.asGoods;
}

// Works out the sheet and every sheet below it, depth first without recursion, each once.
void RecipeGraph::resolve(int costNo, Sheet *root) const
{
    // Takes the place of a recursive call: next is the line at which the sheet's walk resumes once
    // the sheet below it is finished.
    struct Frame {
        int costNo;
        Sheet *sheet;
        std::size_t next;
    };
    std::vector<Frame> stack;
    // The lines are sorted before the walk begins since next is a position in them, and build
    // later emits the factors in the same order.
    const auto enter = [&stack](int no, Sheet *s) {
        sortLines(*s);
        s->state = State::Busy;
        stack.push_back({no, s, 0});
    };
    enter(costNo, root);
    while (!stack.empty()) {
        Frame &top = stack.back();
        Sheet *below = nullptr;
        int belowNo = 0;
        while (top.next < top.sheet->lines.size()) {
            // The position moves on before any descent, so the same line is not taken again on
            // return.
            const RecipeLine &line = top.sheet->lines[top.next++];
            if (line.clsid <= CostLineKind::Food)
                continue;
            const auto it = m_sheets.find(line.foodsId);
            if (it == m_sheets.end() || it->second.state == State::Done)
                continue;
            // Busy marks a sheet that is still on the stack, so meeting it again closes a cycle.
            // With 5, 7, 9 on the stack and 9 naming 7, the chain is 7, 9, 7; sheet 5 only leads
            // into the cycle and is left out.
            if (it->second.state == State::Busy) {
                QList<int> chain;
                bool inCycle = false;
                for (const Frame &f : stack) {
                    inCycle = inCycle || f.costNo == line.foodsId;
                    if (inCycle)
                        chain << f.costNo;
                }
                chain << line.foodsId;
                // A sheet left Busy would look like a cycle to a later walk that merely reaches
                // it.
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
        // Reached only when no line is left to descend into, so every existing component sheet is
        // Done and its factors can be read.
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
    // One allocation per sheet: growing thousands of these step by step costs more than the walk.
    std::size_t paths = 0;
    // An upper limit, as lines and products that come to zero are skipped below.
    for (const RecipeLine &line : sheet.lines) {
        if (line.clsid <= CostLineKind::Food) {
            ++paths;
        } else if (const auto it = m_sheets.find(line.foodsId); it != m_sheets.end()) {
            paths += componentFactors(it->second).size();
        }
    }
    sheet.asGoods.reserve(paths);
    for (const RecipeLine &line : sheet.lines) {
        // A quantity or yield that gives no usable factor drops the line together with everything
        // beneath it.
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
        // Each path keeps its own entry, so a food reached in two ways is listed twice and users
        // must add the entries up. A line factor of 0.5 over a component's 0.2 gives 0.1.
        for (const FoodFactor &below : componentFactors(it->second)) {
            const double f = static_cast<double>(qe * below.factor);
            if (f != 0.0 && std::isfinite(f))
                sheet.asGoods.push_back({below.foodsId, f});
        }
    }
    // With a sauce value of 4, a food at 2.0 in asGoods stands at 0.5 in asComponent. asGoods
    // itself stays undivided for requests about the sheet itself.
    if (sheet.sauceCk && sheet.sauce != 0.0) {
        sheet.asComponent.reserve(sheet.asGoods.size());
        for (const FoodFactor &ff : sheet.asGoods) {
            const double f = static_cast<double>(static_cast<long double>(ff.factor) / sheet.sauce);
            if (f != 0.0 && std::isfinite(f))
                sheet.asComponent.push_back({ff.foodsId, f});
        }
    }
}

void RecipeGraph::sortLines(Sheet &sheet)
{
    if (sheet.sorted)
        return;
    // The stable sort leaves lines equal in both itemNo and foodsId in the order they were added.
    std::stable_sort(sheet.lines.begin(), sheet.lines.end(), [](const RecipeLine &a, const RecipeLine &b) {
        return a.itemNo != b.itemNo ? a.itemNo < b.itemNo : a.foodsId < b.foodsId;
    });
    sheet.sorted = true;
}

const std::vector<RecipeLine> &RecipeGraph::sortedLines(int costNo) const
{
    static const std::vector<RecipeLine> none;
    const auto it = m_sheets.find(costNo);
    if (it == m_sheets.end())
        return none;
    // Sorts the stored lines on first use although the method is const. The returned reference
    // shows later additions, and adding a line may invalidate iterators into it.
    sortLines(it->second);
    return it->second.lines;
}

// Maps each sheet to the sheets its lines name, ascending and without repeats; cycles() relies on
// that order for its binary search. Sheets without components have no entry, and a target need not
// exist as a sheet.
std::unordered_map<int, std::vector<int>> RecipeGraph::componentEdges() const
{
    std::unordered_map<int, std::vector<int>> edges;
    for (const auto &[costNo, sheet] : m_sheets) {
        std::vector<int> targets;
        for (const RecipeLine &line : sheet.lines)
            if (isComponent(line))
                targets.push_back(line.foodsId);
        if (targets.empty())
            continue;
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        edges.emplace(costNo, std::move(targets));
    }
    return edges;
}

// Direct users only, ascending; sheetsAbove follows the same relation to the top.
QList<int> RecipeGraph::sheetsUsing(int costNo) const
{
    QList<int> users;
    for (const auto &[no, sheet] : m_sheets)
        if (std::any_of(sheet.lines.begin(), sheet.lines.end(),
                        [costNo](const RecipeLine &l) { return isComponent(l) && l.foodsId == costNo; }))
            users << no;
    std::sort(users.begin(), users.end());
    return users;
}

QList<int> RecipeGraph::sheetsAbove(int costNo) const
{
    // The edges are turned round, so that one breadth-first pass goes from a sheet to its users,
    // their users and so on.
    std::unordered_map<int, std::vector<int>> usedBy;
    for (const auto &[no, targets] : componentEdges())
        for (int target : targets)
            usedBy[target].push_back(no);
    // The start is not put into seen, so costNo appears in the result exactly when it lies on a
    // cycle.
    std::unordered_set<int> seen;
    std::vector<int> queue{costNo};
    // Goes by index because the queue grows, and may move in memory, during the loop.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const auto it = usedBy.find(queue[i]);
        if (it == usedBy.end())
            continue;
        for (int user : it->second)
            if (seen.insert(user).second)
                queue.push_back(user);
    }
    QList<int> above(seen.begin(), seen.end());
    std::sort(above.begin(), above.end());
    return above;
}

QList<int> RecipeGraph::sheetsBelow(int costNo, int levels) const
{
    // Breadth first: a sheet is reached first at its lowest level, so whatever lies within the
    // levels on any way down is reached within them here.
    const auto edges = componentEdges();
    // Here the start counts as seen, so costNo is not in the result even when a cycle leads back
    // to it.
    std::unordered_set<int> seen{costNo};
    std::vector<int> frontier{costNo};
    QList<int> below;
    for (int level = 1; level <= levels && !frontier.empty(); ++level) {
        std::vector<int> next;
        for (int sheet : frontier) {
            const auto it = edges.find(sheet);
            if (it == edges.end())
                continue;
            for (int target : it->second)
                if (seen.insert(target).second) {
                    next.push_back(target);
                    below << target;
                }
        }
        frontier = std::move(next);
    }
    std::sort(below.begin(), below.end());
    return below;
}

namespace {

// A shortest way from `from` to `to` over the edges, not counting `from` as reached before its
// first step: from, ..., to; empty when there is none. `allowed` (when given) limits the sheets
// passed through.
QList<int> shortestWay(const std::unordered_map<int, std::vector<int>> &edges, int from, int to,
                       const std::unordered_set<int> *allowed = nullptr)
{
    // Holds for each reached sheet the one it was reached from. With 1→2, 2→3, 3→1 and both ends
    // 1, sheet 3 finds the target; going back over 3 and 2 and adding the start gives 1, 2, 3, 1.
    std::unordered_map<int, int> cameFrom;
    std::vector<int> queue{from};
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const int sheet = queue[i];
        const auto it = edges.find(sheet);
        if (it == edges.end())
            continue;
        for (int target : it->second) {
            if (allowed && !allowed->contains(target))
                continue;
            // Tested before the skip of from below, as otherwise a way from a sheet back to itself
            // would not be found.
            if (target == to) {
                QList<int> way{to};
                for (int back = sheet; back != from; back = cameFrom.at(back))
                    way.prepend(back);
                way.prepend(from);
                return way;
            }
            if (target == from || cameFrom.contains(target))
                continue;
            cameFrom.emplace(target, sheet);
            queue.push_back(target);
        }
    }
    return {};
}

} // namespace

QList<int> RecipeGraph::wouldCloseCycle(int costNo, int componentNo) const
{
    if (componentNo == costNo)
        return {costNo, costNo};
    // The sheet's own lines do not matter: a way from the component back to the sheet closes the
    // cycle whatever the sheet holds.
    const QList<int> back = shortestWay(componentEdges(), componentNo, costNo);
    if (back.isEmpty())
        return {};
    // If 3 uses 2 and 2 uses 1, adding 3 to sheet 1 finds the way 3, 2, 1 and returns 1, 3, 2, 1.
    return QList<int>{costNo} + back;
}

QList<QList<int>> RecipeGraph::cycles() const
{
    const auto edges = componentEdges();
    std::vector<int> nodes;
    for (const auto &[no, targets] : edges) {
        nodes.push_back(no);
        nodes.insert(nodes.end(), targets.begin(), targets.end());
    }
    // Sorted because the edge map has no fixed order; the walk then takes the same course for the
    // same data.
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());

    // Strongly connected groups (Tarjan), without recursion.
    std::unordered_map<int, int> index, low;
    std::unordered_set<int> onStack;
    std::vector<int> stack;
    std::vector<std::vector<int>> groups;
    // index numbers the sheets as they are first visited; low is the smallest index found to be
    // reachable from a sheet within the groups still open. Where both are equal once all targets
    // are done, the sheet is the root of its group.
    int counter = 0;
    struct Frame {
        int node;
        std::size_t next;
    };
    static const std::vector<int> noTargets;
    const auto targetsOf = [&edges](int node) -> const std::vector<int> & {
        const auto it = edges.find(node);
        return it == edges.end() ? noTargets : it->second;
    };
    for (int root : nodes) {
        if (index.contains(root))
            continue;
        std::vector<Frame> frames{{root, 0}};
        index[root] = low[root] = counter++;
        stack.push_back(root);
        onStack.insert(root);
        while (!frames.empty()) {
            Frame &f = frames.back();
            const std::vector<int> &targets = targetsOf(f.node);
            if (f.next < targets.size()) {
                const int t = targets[f.next++];
                if (!index.contains(t)) {
                    index[t] = low[t] = counter++;
                    stack.push_back(t);
                    onStack.insert(t);
                    frames.push_back({t, 0}); // invalidates f
                } else if (onStack.contains(t)) {
                    low[f.node] = std::min(low[f.node], index[t]);
                }
                continue;
            }
            const int node = f.node;
            frames.pop_back();
            // Does what the return from a recursive call would do: the finished sheet's low is
            // handed to the sheet that led to it.
            if (!frames.empty())
                low[frames.back().node] = std::min(low[frames.back().node], low[node]);
            if (low[node] != index[node])
                continue;
            std::vector<int> group;
            int member;
            // Everything above the root on the stack belongs to its group.
            do {
                member = stack.back();
                stack.pop_back();
                onStack.erase(member);
                group.push_back(member);
            } while (member != node);
            const auto &own = targetsOf(node);
            // A group of one is a cycle only when the sheet names itself.
            if (group.size() > 1 || std::binary_search(own.begin(), own.end(), node)) {
                std::sort(group.begin(), group.end());
                groups.push_back(std::move(group));
            }
        }
    }
    std::sort(groups.begin(), groups.end());

    QList<QList<int>> chains;
    for (const std::vector<int> &group : groups) {
        const std::unordered_set<int> members(group.begin(), group.end());
        std::unordered_set<int> named;
        // Gives chains until each member of the group is named in at least one. With 1→2, 2→1, 2→3
        // and 3→2, sheet 1 gives 1, 2, 1 and sheet 3 gives 3, 2, 3. Within such a group a way back
        // always exists, so no chain is empty.
        for (int start : group) {
            if (named.contains(start))
                continue;
            const QList<int> chain = shortestWay(edges, start, start, &members);
            for (int no : chain)
                named.insert(no);
            chains << chain;
        }
    }
    return chains;
}

std::vector<RecipeGraph::PathLine> RecipeGraph::structure(int costNo, int levels) const
{
    std::vector<PathLine> out;
    // Each component line comes before the lines beneath it. The level limit alone ends the
    // descent, so a cycle is repeated down to that depth instead of raising an error.
    const std::function<void(int, int)> walk = [&](int sheet, int level) {
        for (const RecipeLine &line : sortedLines(sheet)) {
            out.push_back({level, sheet, line});
            if (isComponent(line) && level < levels)
                walk(line.foodsId, level + 1);
        }
    };
    if (levels > 0)
        walk(costNo, 1);
    return out;
}

QList<UnfoldedFood> CalcUnfoldedQty(const RecipeGraph &graph, int costNo, double quantity)
{
    QList<UnfoldedFood> result;
    // Fetched first to size the result; a cycle throws here.
    const auto &factors = graph.goodsFactors(costNo);
    result.reserve(qsizetype(factors.size()));
    ForEachUnfoldedFood(graph, costNo, quantity, [&result](int foodsId, double qty) { result.push_back({foodsId, qty}); });
    return result;
}

// Text without a slash is read as a plain number. Unreadable parts count as 0, so "1/" gives 0
// instead of a division by zero.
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
        // An amount of 200 at yield 80 is 2000000 x 10^6 / 800000 = 2500000 counts, or 250. The
        // product is taken in 128 bits because raw counts above about 9.2 x 10^12 would overflow
        // 64 bits.
        return Currency::fromQuotient(static_cast<__int128>(ingr.raw()) * 1000000, yield.raw());
    } catch (const std::exception &) {
        return Currency();
    }
}

Currency IngrPerPortionByYield(Currency ingr, Currency portions, Currency yield)
{
    // (ingr / portions) x 100 / (yield / 10^4) in counts: ingr x 10^10 / (portions x yield).
    try {
        // 1000 over 4 portions at yield 80 gives 10^17 / (40000 x 800000) = 3125000 counts, or
        // 312.5. One single quotient avoids rounding between the two divisions.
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
    // ingr is taken per 100 of weight: 500 with weight 60, number 2 and yield 80 gives 300 / 2 x
    // 100 / 80 = 187.5. The steps run in extended precision and are rounded to double once.
    const long double r = static_cast<long double>(weight) / 100.0L * ingr / number * 100.0L / yield;
    const double d = static_cast<double>(r);
    return std::isfinite(d) ? d : 0.0;
}
