// Recipe unfolding: N sold lines (default 100,000) over a recipe set of 2,000 cost sheets whose
// recipes nest up to seven levels of lines, turned into food quantities. Measured: loading the
// recipes into memory and unfolding every line through it. The floor is what an engineer would write
// without the program: the recipe rows read once through SQLite's C API into plain maps, each goods
// item's food factors worked out once by a memoised walk, every sold line multiplied out (on
// PostgreSQL the same rows read through libpq), each step in the program's precision; it must give
// the same food quantities, one by one in the same order (checked outside the clock).
// Program and floor take alternating turns, the best of three of each counting. The six-level
// join per sold line (timed on a sample and given per line) is printed as a second line for
// reference. Usage: bench_unfold [N]
// PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "Turns.h"
#include "data/RecipeLoad.h"
#include "data/Db.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kSheets = 2000;
constexpr int kLayers = 7;
constexpr int kFoods = 3000;

struct Sheet {
    int costNo;
    bool portioned;
    double portions;
};

struct Line {
    int costNo;
    int itemNo;
    int clsid;
    int foodsId;
    QString numberStr;
    double yield;
};

struct RecipeSet {
    QList<Sheet> sheets;
    QList<Line> lines;
    QList<int> goods; // the sheets that are sold
};

// Layer 1 sheets hold only foods; a sheet of layer L > 1 holds foods, one component of layer L - 1
// and sometimes one of a lower layer, so that its recipe is L levels of lines deep.
RecipeSet makeRecipes()
{
    QRandomGenerator rng(20260101);
    RecipeSet set;
    QList<QList<int>> byLayer(kLayers + 1);
    static const QString numbers[] = {QStringLiteral("120"), QStringLiteral("1/3"), QStringLiteral("0.5"),
                                      QStringLiteral("2"), QStringLiteral("35.5"), QStringLiteral("1/4")};
    for (int costNo = 1; costNo <= kSheets; ++costNo) {
        // More sheets in the lower layers, as in a real menu.
        const int layer = std::min(kLayers, 1 + int(std::log2(1.0 + rng.bounded(127))) );
        const int lowest = [&] {
            int l = layer;
            while (l > 1 && byLayer[l - 1].isEmpty())
                --l;
            return l;
        }();
        const bool portioned = rng.bounded(3) == 0;
        set.sheets.push_back({costNo, portioned, portioned ? double(2 + rng.bounded(20)) : 0.0});
        int item = 0;
        const int foods = 3 + int(rng.bounded(5));
        for (int i = 0; i < foods; ++i)
            set.lines.push_back({costNo, ++item, 1, 1 + int(rng.bounded(kFoods)), numbers[rng.bounded(6)],
                                 double(70 + rng.bounded(31))});
        if (lowest > 1) {
            const QList<int> &below = byLayer[lowest - 1];
            set.lines.push_back({costNo, ++item, lowest, below[rng.bounded(below.size())], numbers[rng.bounded(6)], 100.0});
            if (lowest > 2 && rng.bounded(2) == 0) {
                const QList<int> &lower = byLayer[1 + rng.bounded(lowest - 2)];
                set.lines.push_back({costNo, ++item, 2, lower[rng.bounded(lower.size())], QStringLiteral("1"), 100.0});
            }
        }
        byLayer[lowest] << costNo;
        if (lowest > 1 || rng.bounded(4) == 0)
            set.goods << costNo;
    }
    return set;
}

void store(Db &db, const RecipeSet &set)
{
    CreateOrUpgradeDatabase(db);
    DbTransaction tx(db);
    DbQuery m(db, QStringLiteral("INSERT INTO CostMast (CostNo, CostName, SauceCk, Sauce) VALUES (?, ?, ?, ?)"));
    for (const Sheet &s : set.sheets)
        m.bind(0, s.costNo).bind(1, QStringLiteral("原価 %1").arg(s.costNo)).bind(2, s.portioned).bind(3, s.portions).exec();
    DbQuery d(db, QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, FoodsID, NumberStr, Yield, clsid) VALUES (?, ?, ?, ?, ?, ?)"));
    for (const Line &l : set.lines)
        d.bind(0, l.costNo).bind(1, l.itemNo).bind(2, l.foodsId).bind(3, l.numberStr).bind(4, l.yield).bind(5, l.clsid).exec();
    tx.commit();
}

// The sold lines: goods and quantities.
int soldGoods(const RecipeSet &set, int i)
{
    return set.goods[int((quint64(i) * 2654435761u) % quint64(set.goods.size()))];
}

struct Timing {
    double load;
    double unfold;
    qint64 foods;
    double total;
};

Timing viaGraph(Db &db, const RecipeSet &set, int n)
{
    QElapsedTimer timer;
    timer.start();
    const RecipeGraph graph = LoadRecipeGraph(db);
    const double load = timer.nsecsElapsed() / 1e9;
    timer.restart();
    qint64 foods = 0;
    double total = 0;
    for (int i = 0; i < n; ++i) {
        ForEachUnfoldedFood(graph, soldGoods(set, i), 1 + i % 5, [&](int, double qty) {
            ++foods;
            total += qty;
        });
    }
    return {load, timer.nsecsElapsed() / 1e9, foods, total};
}

QByteArray sixLevelJoin()
{
    QByteArray columns = "A.CostNo";
    const char *lines = "BCDEFG";
    const char *sheets = "HIJKLM";
    for (const char *field : {"ItemNo", "FoodsID", "NumberStr", "Yield"})
        for (int k = 0; k < 6; ++k)
            columns += QByteArray(",") + lines[k] + '.' + field + " as " + field + QByteArray::number(k + 1);
    for (const char *field : {"SauceCk", "Sauce"})
        for (int k = 0; k < 6; ++k)
            columns += QByteArray(",") + sheets[k] + '.' + field + " as " + field + QByteArray::number(k + 1);
    QByteArray joins = " FROM CostMast A LEFT OUTER JOIN CostDetl B ON A.CostNo = B.CostNo "
                       "LEFT OUTER JOIN CostMast H ON B.CostNo = H.CostNo";
    for (int k = 1; k < 6; ++k) {
        const char up = lines[k - 1];
        const char me = lines[k];
        joins += QByteArray(" LEFT OUTER JOIN CostDetl ") + me + " ON " + up + ".FoodsID = " + me + ".CostNo AND " + up +
                 ".clsid > 1 LEFT OUTER JOIN CostMast " + sheets[k] + " ON " + me + ".CostNo = " + sheets[k] + ".CostNo";
    }
    return "SELECT " + columns + joins + " WHERE A.CostNo = ? ORDER BY 1,2,3,4,5,6";
}

// Seconds per sold line for running the join and reading every row.
double sqliteFloorPerLine(const QString &file, const RecipeSet &set, int sample, qint64 &rows)
{
    sqlite3 *h = nullptr;
    sqlite3_open(file.toUtf8().constData(), &h);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sixLevelJoin().constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(h));
        sqlite3_close(h);
        return -1;
    }
    QElapsedTimer timer;
    timer.start();
    rows = 0;
    for (int i = 0; i < sample; ++i) {
        sqlite3_bind_int(st, 1, soldGoods(set, i));
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < 37; ++c)
                (void)sqlite3_column_double(st, c);
            ++rows;
        }
        sqlite3_reset(st);
    }
    const double s = timer.nsecsElapsed() / 1e9 / sample;
    sqlite3_finalize(st);
    sqlite3_close(h);
    return s;
}

// The floor: one read of the recipe rows, then plain C++.
struct FloorResult {
    double seconds = 0;
    qint64 foods = 0;
    double total = 0; // the sum of every unfolded quantity, to compare with the program
};

double fractionOf(const char *text)
{
    if (!text)
        return 0;
    const char *slash = std::strchr(text, '/');
    if (!slash)
        return std::atof(text);
    const double b = std::atof(slash + 1);
    return b == 0 ? 0 : std::atof(text) / b;
}

struct FloorLine {
    int clsid;
    int item;
    long double factor;
};
struct FloorSheet {
    bool portioned = false;
    double portions = 0;
    std::vector<FloorLine> lines;
    bool done = false;
    std::vector<std::pair<int, double>> asGoods;
};
using FloorSheets = std::unordered_map<int, FloorSheet>;

// A number held in ten-thousandths, nearest, halves to even (the rounding mode's default).
long long tenThousandths(double v)
{
    const long double x = static_cast<long double>(v) * 10000.0L;
    return std::isfinite(x) && std::fabs(x) < 9.2e18L ? std::llrint(x) : 0;
}

// A recipe line's quantity per unit of its sheet, from its stored number and yield: both in
// ten-thousandths, number x 100 / yield rounded to the nearest ten-thousandth (halves to even),
// given in extended precision.
long double lineFactor(const char *numberStr, double yield)
{
    const __int128 n = static_cast<__int128>(tenThousandths(fractionOf(numberStr))) * 1000000;
    const __int128 d = tenThousandths(yield);
    if (d == 0)
        return 0;
    __int128 q = n / d;
    const __int128 r2 = (n % d) * 2;
    const __int128 ad = d < 0 ? -d : d;
    const __int128 ar2 = r2 < 0 ? -r2 : r2;
    if (ar2 > ad || (ar2 == ad && (q & 1) != 0))
        q += (n < 0) != (d < 0) ? -1 : 1;
    return static_cast<long double>(static_cast<long long>(q)) / 10000.0L;
}

const char *const kSheetRows = "SELECT CostNo, SauceCk, Sauce FROM CostMast";
const char *const kLineRows = "SELECT CostNo, clsid, FoodsID, NumberStr, Yield FROM CostDetl ORDER BY CostNo, ItemNo, FoodsID";

// The recipe rows read once through the sqlite3 C interface.
FloorSheets sqliteSheets(const QString &file)
{
    FloorSheets sheets;
    sqlite3 *h = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h, kSheetRows, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        FloorSheet &s = sheets[sqlite3_column_int(st, 0)];
        s.portioned = sqlite3_column_int(st, 1) != 0;
        s.portions = sqlite3_column_double(st, 2);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(h, kLineRows, -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        sheets[sqlite3_column_int(st, 0)].lines.push_back(
            {sqlite3_column_int(st, 1), sqlite3_column_int(st, 2),
             lineFactor(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)), sqlite3_column_double(st, 4))});
    sqlite3_finalize(st);
    sqlite3_close(h);
    return sheets;
}

// The same rows read once through libpq, on a connection opened before the clock starts (the
// program reads on its open connection too).
FloorSheets postgresSheets(PGconn *conn)
{
    FloorSheets sheets;
    PGresult *r = PQexec(conn, kSheetRows);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        std::fprintf(stderr, "postgres: %s\n", PQresultErrorMessage(r));
    for (int i = 0; i < PQntuples(r); ++i) {
        FloorSheet &s = sheets[std::atoi(PQgetvalue(r, i, 0))];
        s.portioned = std::atoi(PQgetvalue(r, i, 1)) != 0;
        s.portions = std::atof(PQgetvalue(r, i, 2));
    }
    PQclear(r);
    r = PQexec(conn, kLineRows);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        std::fprintf(stderr, "postgres: %s\n", PQresultErrorMessage(r));
    for (int i = 0; i < PQntuples(r); ++i)
        sheets[std::atoi(PQgetvalue(r, i, 0))].lines.push_back(
            {std::atoi(PQgetvalue(r, i, 1)), std::atoi(PQgetvalue(r, i, 2)),
             lineFactor(PQgetisnull(r, i, 3) ? nullptr : PQgetvalue(r, i, 3), std::atof(PQgetvalue(r, i, 4)))});
    PQclear(r);
    return sheets;
}

// Each goods item's food factors worked out once by a memoised walk, every sold line multiplied
// out: each step a product (or a component's division by its portions) in extended precision kept
// as a double, the sold quantity (a whole number) times the factor cut toward zero at 4 decimals.
// Each food quantity that is not 0 goes to take(food, qty).
template <typename Take> void walkFloor(FloorSheets &sheets, const RecipeSet &set, int n, Take &&take)
{
    // A sheet's foods per unit sold; a component divides by its portions when portioned.
    std::function<const std::vector<std::pair<int, double>> &(FloorSheet &)> factors = [&](FloorSheet &s)
        -> const std::vector<std::pair<int, double>> & {
        if (s.done)
            return s.asGoods;
        s.done = true;
        for (const FloorLine &l : s.lines) {
            if (l.factor == 0)
                continue;
            if (l.clsid <= 1) {
                s.asGoods.emplace_back(l.item, static_cast<double>(l.factor));
                continue;
            }
            const auto it = sheets.find(l.item);
            if (it == sheets.end())
                continue;
            FloorSheet &c = it->second;
            if (c.portioned && c.portions == 0)
                continue;
            const auto &below = factors(c);
            for (const auto &[food, f] : below) {
                const double g = c.portioned ? static_cast<double>(static_cast<long double>(f) / c.portions) : f;
                if (g == 0 || !std::isfinite(g))
                    continue;
                const double v = static_cast<double>(l.factor * g);
                if (v != 0 && std::isfinite(v))
                    s.asGoods.emplace_back(food, v);
            }
        }
        return s.asGoods;
    };
    for (int i = 0; i < n; ++i) {
        const auto it = sheets.find(soldGoods(set, i));
        if (it == sheets.end())
            continue;
        const double sold = 1 + i % 5;
        for (const auto &[food, f] : factors(it->second)) {
            const double q = std::trunc(sold * f * 10000.0) / 10000.0;
            if (q != 0)
                take(food, q);
        }
    }
}

// The floor's whole work, timed: the recipe rows read by `read`, then the walk.
FloorResult walkFloorTimed(const std::function<FloorSheets()> &read, const RecipeSet &set, int n)
{
    FloorResult r;
    QElapsedTimer timer;
    timer.start();
    FloorSheets sheets = read();
    walkFloor(sheets, set, n, [&r](int, double q) {
        ++r.foods;
        r.total += q;
    });
    r.seconds = timer.nsecsElapsed() / 1e9;
    return r;
}

// The program's food quantities and the floor's compared one by one, in order, outside the clock.
bool sameFoods(Db &db, const RecipeSet &set, int n, FloorSheets sheets)
{
    const RecipeGraph graph = LoadRecipeGraph(db);
    std::vector<std::pair<int, double>> program;
    for (int i = 0; i < n; ++i)
        ForEachUnfoldedFood(graph, soldGoods(set, i), 1 + i % 5, [&](int food, double qty) { program.emplace_back(food, qty); });
    std::size_t at = 0;
    bool same = true;
    walkFloor(sheets, set, n, [&](int food, double qty) {
        same = same && at < program.size() && program[at].first == food && program[at].second == qty;
        ++at;
    });
    return same && at == program.size();
}

// The best of three alternating turns of the program (loading the recipes and unfolding every
// line) and of the floor. Both only read.
template <typename Floor> std::pair<Timing, FloorResult> bestTurns(Db &db, const RecipeSet &set, int n, Floor floor)
{
    Timing best{};
    FloorResult walk;
    bool first = true, firstFloor = true;
    BestOfAlternatingTurns(
        [&] {
            const Timing t = viaGraph(db, set, n);
            if (first || t.load + t.unfold < best.load + best.unfold)
                best = t;
            first = false;
            return t.load + t.unfold;
        },
        [&] {
            const FloorResult f = floor();
            if (firstFloor || f.seconds < walk.seconds)
                walk = f;
            firstFloor = false;
            return f.seconds;
        });
    return {best, walk};
}

void report(const char *engine, int n, const Timing &t, const FloorResult &floor, bool sameFoods, double joinPerLine)
{
    const double total = t.load + t.unfold;
    std::printf("%-10s lines %7d  load %6.3f s  unfold %6.3f s  (%10.0f lines/s, %lld food rows)", engine, n, t.load,
                t.unfold, n / total, static_cast<long long>(t.foods));
    const bool same = sameFoods && floor.total == t.total && floor.foods == t.foods;
    std::printf("  floor (rows read once, plain walk) %6.3f s  ratio %.2f%s", floor.seconds, total / floor.seconds,
                same ? "" : "  RESULTS DIFFER");
    if (!same)
        std::printf(" (program %lld rows, %.4f; floor %lld rows, %.4f)", static_cast<long long>(t.foods), t.total,
                    static_cast<long long>(floor.foods), floor.total);
    std::printf("\n");
    if (joinPerLine > 0)
        std::printf("%-10s six-level join per sold line: %10.0f lines/s (the program's ratio to it %.3f)\n", "", 1.0 / joinPerLine,
                    total / (joinPerLine * n));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const RecipeSet set = makeRecipes();
    std::printf("recipes: %d sheets, %lld lines, %lld goods\n", kSheets, static_cast<long long>(set.lines.size()),
                static_cast<long long>(set.goods.size()));

    QTemporaryDir dir;
    {
        SqliteOptions o;
        o.create = true;
        auto db = Db::openFolder(dir.path(), o);
        store(*db, set);
        const QString file = Db::databaseFileIn(dir.path());
        const auto [sqlite, walk] = bestTurns(*db, set, n, [&] { return walkFloorTimed([&] { return sqliteSheets(file); }, set, n); });
        qint64 floorRows = 0;
        const int sample = std::min(n, 2000);
        const double join = sqliteFloorPerLine(file, set, sample, floorRows);
        report("SQLite", n, sqlite, walk, sameFoods(*db, set, n, sqliteSheets(file)), join);
    }

    if (const auto server = BenchPostgresServer()) {
        BenchPostgresDatabase pg(*server, QStringLiteral("_unfold"));
        auto db = pg.open();
        store(*db, set);
        PGconn *conn = PQconnectdb(pg.params().toConnInfo(true).toUtf8().constData());
        const auto [best, walk] = bestTurns(*db, set, n, [&] { return walkFloorTimed([&] { return postgresSheets(conn); }, set, n); });
        const bool same = sameFoods(*db, set, n, postgresSheets(conn));
        PQfinish(conn);
        report("PostgreSQL", n, best, walk, same, -1);
    }
    return 0;
}
