// The sales totals by goods (2,000 goods) and by customer (100,000 customers) and the purchase
// totals by supplier (500) and ranking by ingredient (1,000) for the last month and the last fiscal
// year of a store's history, each next to its floor: a plain GROUP BY of the same sums with the
// names joined to the grouped keys, compared key by key (name and every figure). A ranking is timed
// as its window makes it, the rows and their ranking lines (share, running amount and share), next
// to the floor's own lines made from its sums, compared position by position. Prices vary from
// line to line, so that a ranking is more than ties (the keys that tie are counted and printed).
//
// The store is shaped like a real one: its slips were entered day by day, so their IDs (and the
// lines' rowids) follow their dates, over several fiscal years of history ending on 2025-03-31.
// The SQLite file carries no planner statistics, as a user's file has none (the program gathers
// none); PostgreSQL's are gathered, as its autovacuum would. The live database is read without a
// memory map, as the program reads it.
//
// On SQLite the floor is the faster of two plans written the way one who knows the engine would:
// the slips found through their date index, each slip's lines through their key ("by date"), or
// every line read in stored order, each finding its slip by its rowid ("stored order"). Each
// figure is the best of three turns of the program and its floors in alternation.
//
// Usage: bench_totals [sales lines] [purchase lines] [years of history, e.g. 1,3,8,10]
// (default 2,000,000 sales lines, 500,000 purchase lines, 10 years). PostgreSQL is measured too
// when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "reports/Totals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace {

const QDate Last(2025, 3, 31);
const int Customers = 100000;
const int Goods = 2000;
const int Suppliers = 500;
const int Foods = 1000;
const int LinesPerSlip = 5;

// The date of the `s`-th of `slips` slips (from 0) entered evenly from `first` to Last.
QDate dateOf(const QDate &first, qint64 s, qint64 slips)
{
    return first.addDays(s * (first.daysTo(Last) + 1) / slips);
}

void fill(Db &db, int salesLines, int purchaseLines, int years)
{
    const QDate first(Last.year() - years, 4, 1);
    DbTransaction tx(db);
    {
        DbBulkInsert bulk(db, QStringLiteral("Customer"), {QStringLiteral("CustomerNo"), QStringLiteral("CustomerName")});
        for (int i = 0; i < Customers; ++i)
            bulk.addRow(QStringLiteral("C%1").arg(i, 7, 10, QChar(u'0')), QStringLiteral("得意先 %1").arg(i));
        bulk.finish();
    }
    db.exec(QStringLiteral("INSERT INTO ClsMenu (BunruiNo, BunruiName) VALUES ('01', '料理')"));
    {
        DbBulkInsert bulk(db, QStringLiteral("CostMast"), {QStringLiteral("CostName"), QStringLiteral("BunruiNo")});
        for (int i = 0; i < Goods; ++i)
            bulk.addRow(QStringLiteral("商品 %1").arg(i), QStringLiteral("01"));
        bulk.finish();
    }
    {
        DbBulkInsert heads(db, QStringLiteral("SaleMast"),
                           {QStringLiteral("ID"), QStringLiteral("CustomerID"), QStringLiteral("SalesDate"), QStringLiteral("SalesNo")});
        DbBulkInsert lines(db, QStringLiteral("SaleDetl"),
                           {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("CostNo"), QStringLiteral("Number"),
                            QStringLiteral("Price"), QStringLiteral("SubTotal"), QStringLiteral("Genka"), QStringLiteral("Henpin")});
        const qint64 slips = salesLines / LinesPerSlip;
        for (qint64 s = 1; s <= slips; ++s) {
            heads.addRow(s, 1 + (s * 7919) % Customers, dateOf(first, s - 1, slips), s);
            for (int l = 1; l <= LinesPerSlip; ++l) {
                const bool ret = (s + l) % 40 == 0;
                const double n = ret ? -1.0 : 1.0 + l % 3;
                // Prices that differ from line to line, so that the keys of a ranking seldom tie.
                const qint64 price = 100 + (s * 7919 + l * 613) % 49999;
                lines.addRow(s, l, 1 + (s * 13 + l) % Goods, n, Currency::fromYen(price), Currency::fromYen(qint64(price * n)),
                             Currency::fromYen(price * 2 / 5), ret ? Currency::fromYen(-price) : Currency());
            }
        }
        heads.finish();
        lines.finish();
    }
    {
        DbBulkInsert bulk(db, QStringLiteral("Supplier"), {QStringLiteral("SupplierNo"), QStringLiteral("SupplierName")});
        for (int i = 0; i < Suppliers; ++i)
            bulk.addRow(QStringLiteral("S%1").arg(i), QStringLiteral("仕入先 %1").arg(i));
        bulk.finish();
        DbBulkInsert foods(db, QStringLiteral("FoodsPri"), {QStringLiteral("FoodsName")});
        for (int i = 0; i < Foods; ++i)
            foods.addRow(QStringLiteral("材料 %1").arg(i));
        foods.finish();
    }
    {
        DbBulkInsert heads(db, QStringLiteral("SireMast"),
                           {QStringLiteral("ID"), QStringLiteral("SupplierID"), QStringLiteral("SiireDate"), QStringLiteral("SiireNo"),
                            QStringLiteral("Card")});
        DbBulkInsert lines(db, QStringLiteral("SireDetl"),
                           {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID"), QStringLiteral("Number"),
                            QStringLiteral("Price"), QStringLiteral("SubTotal"), QStringLiteral("JunPrice")});
        const qint64 slips = purchaseLines / LinesPerSlip;
        for (qint64 s = 1; s <= slips; ++s) {
            heads.addRow(s, 1 + s % Suppliers, dateOf(first, s - 1, slips), s,
                         s % 10 == 0 ? QStringLiteral("発注") : QStringLiteral("入荷"));
            for (int l = 1; l <= LinesPerSlip; ++l) {
                const qint64 price = 80 + (s * 7919 + l * 613) % 4999;
                lines.addRow(s, l, 1 + (s * 7 + l) % Foods, 1.5 + l, Currency::fromYen(price), Currency::fromDouble(double(price) * (1.5 + l)),
                             Currency::fromYen(price * 9 / 10));
            }
        }
        heads.finish();
        lines.finish();
    }
    tx.commit();
}

double seconds(QElapsedTimer &t)
{
    const double s = t.nsecsElapsed() / 1e9;
    t.restart();
    return s;
}

// What a total shows of one key: its name, the quantity and the money figures.
struct Figures {
    QString name;
    double quantity = 0;
    std::vector<Currency> money;
    bool operator==(const Figures &o) const = default;
};
using Result = std::map<qint64, Figures>;

Currency product(double raw)
{
    return Currency::fromRaw(std::llround(raw));
}

// One screen and the floor of its work: the sums of the lines (alias D) of the slips (alias M) in
// the period by `key`, the names of the keys from `names` (alias N, its key and name columns).
struct Case {
    const char *name;
    QString lineTable, slipTable, dateColumn, slipCondition;
    QString key;
    QString names, nameKey, nameColumn, namesJoin;
    QStringList sums;                                     // the sum columns, in what the floor reads
    std::function<Figures(DbQuery &, int at)> figures;    // a floor row's figures from column `at` on
    std::function<std::vector<TotalsRow>(Db &, const DateRange &)> program;
    std::function<Figures(const TotalsRow &)> shown;      // what the program's row shows
    bool ranking = false;                                 // the window shows the ranking lines of the rows
};

// The plainest GROUP BY of the case: grouped first, the names joined to the grouped keys after.
// `storedOrder` (SQLite): every line read in stored order, each finding its slip by its rowid;
// else the slips of the period found by their date, then their lines.
Result floorOf(Db &db, const Case &c, const DateRange &p, bool storedOrder)
{
    QStringList sums, outer;
    for (qsizetype i = 0; i < c.sums.size(); ++i) {
        sums << QStringLiteral("SUM(%1) AS s%2").arg(c.sums[i]).arg(i);
        outer << QStringLiteral("G.s%1").arg(i);
    }
    const QString from = !db.isSqlite()  ? QStringLiteral("%1 D JOIN %2 M ON D.ID = M.ID")
                         : storedOrder ? QStringLiteral("%1 D NOT INDEXED CROSS JOIN %2 M ON D.ID = M.ID")
                                       : QStringLiteral("%2 M CROSS JOIN %1 D ON D.ID = M.ID");
    DbQuery q(db, QStringLiteral("SELECT G.k, N.%1, %2 FROM (SELECT %3 AS k, %4 FROM %5 WHERE M.%6 BETWEEN ? AND ?%7"
                                 " AND D.ItemNo < 9000 GROUP BY %3) G JOIN %8 N ON N.%9 = G.k %10")
                      .arg(c.nameColumn, outer.join(u','), c.key, sums.join(u','), from.arg(c.lineTable, c.slipTable), c.dateColumn,
                           c.slipCondition, c.names, c.nameKey, c.namesJoin));
    q.bind(0, p.from).bind(1, p.to).exec();
    Result out;
    while (q.next()) {
        Figures f = c.figures(q, 2);
        f.name = q.text(1);
        out.emplace(q.int64(0), std::move(f));
    }
    return out;
}

const QString salesQuantity = QStringLiteral("CASE WHEN D.Price > 0 THEN D.Number ELSE 0 END");
const QStringList salesSums{salesQuantity, QStringLiteral("D.SubTotal + ABS(COALESCE(D.Henpin, 0)) + ABS(COALESCE(D.Waribiki, 0))"),
                            QStringLiteral("COALESCE(D.Henpin, 0)"), QStringLiteral("COALESCE(D.Waribiki, 0)"),
                            QStringLiteral("D.SubTotal"), QStringLiteral("D.Genka * D.Number")};

Figures salesFigures(DbQuery &q, int at)
{
    Figures f;
    f.quantity = q.real(at);
    for (int m = 1; m <= 4; ++m)
        f.money.push_back(q.money(at + m));
    f.money.push_back(f.money[3] - product(q.real(at + 5)));
    return f;
}

Figures shownTotals(const TotalsRow &r)
{
    return {r.key, r.quantity, r.money};
}

Figures shownRanking(const TotalsRow &r)
{
    return {r.key, 0, r.money};
}

std::vector<Case> cases()
{
    const QString sales = QStringLiteral("SaleDetl"), slips = QStringLiteral("SaleMast"), date = QStringLiteral("SalesDate");
    const QString buys = QStringLiteral("SireDetl"), buySlips = QStringLiteral("SireMast"), buyDate = QStringLiteral("SiireDate");
    const QString received = QStringLiteral(" AND M.Card = '入荷'");
    return {
        {"sales totals by goods", sales, slips, date, {}, QStringLiteral("D.CostNo"), QStringLiteral("CostMast"),
         QStringLiteral("CostNo"), QStringLiteral("CostName"), QStringLiteral("JOIN ClsMenu K ON K.BunruiNo = N.BunruiNo"), salesSums,
         salesFigures, [](Db &db, const DateRange &p) { return QuerySalesTotals(db, 1, p, 0); }, shownTotals},
        {"sales totals by customer", sales, slips, date, {}, QStringLiteral("M.CustomerID"), QStringLiteral("Customer"),
         QStringLiteral("ID"), QStringLiteral("CustomerName"), {}, salesSums, salesFigures,
         [](Db &db, const DateRange &p) { return QuerySalesTotals(db, 0, p, 0); }, shownTotals},
        {"sales ranking by customer", sales, slips, date, {}, QStringLiteral("M.CustomerID"), QStringLiteral("Customer"),
         QStringLiteral("ID"), QStringLiteral("CustomerName"), {}, {QStringLiteral("D.SubTotal")},
         [](DbQuery &q, int at) { return Figures{{}, 0, {q.money(at)}}; },
         [](Db &db, const DateRange &p) { return QuerySalesRanking(db, 0, false, p, 0); }, shownRanking, true},
        {"purchase totals by supplier", buys, buySlips, buyDate, received, QStringLiteral("M.SupplierID"), QStringLiteral("Supplier"),
         QStringLiteral("ID"), QStringLiteral("SupplierName"), {},
         {QStringLiteral("D.Number"), QStringLiteral("D.SubTotal + ABS(COALESCE(D.Henpin, 0)) + ABS(COALESCE(D.Waribiki, 0))"),
          QStringLiteral("COALESCE(D.Henpin, 0)"), QStringLiteral("COALESCE(D.Waribiki, 0)"), QStringLiteral("D.SubTotal"),
          QStringLiteral("D.JunPrice * D.Number")},
         [](DbQuery &q, int at) {
             Figures f;
             f.quantity = q.real(at);
             for (int m = 1; m <= 4; ++m)
                 f.money.push_back(q.money(at + m));
             f.money.push_back(product(q.real(at + 5)));
             return f;
         },
         [](Db &db, const DateRange &p) { return QueryPurchaseTotals(db, 0, p, 0); }, shownTotals},
        {"purchase ranking by ingredient", buys, buySlips, buyDate, received, QStringLiteral("D.FoodsID"), QStringLiteral("FoodsPri"),
         QStringLiteral("ID"), QStringLiteral("FoodsName"), {}, {QStringLiteral("D.JunPrice * D.Number")},
         [](DbQuery &q, int at) { return Figures{{}, 0, {product(q.real(at))}}; },
         [](Db &db, const DateRange &p) { return QueryPurchaseRanking(db, 1, p, 0); }, shownRanking, true},
    };
}

// A ranking's lines as the floor makes them from its sums: largest amount first, each line's share
// of the total in percent to 4 decimals (half away from zero), the running amount and share.
struct FloorRank {
    Currency amount, cumulative;
    double share = 0, cumulativeShare = 0;
};

std::vector<FloorRank> floorRankLines(const Result &sums)
{
    std::vector<Currency> amounts;
    amounts.reserve(sums.size());
    qint64 total = 0;
    for (const auto &[key, f] : sums) {
        amounts.push_back(f.money.front());
        total += f.money.front().raw();
    }
    std::sort(amounts.begin(), amounts.end(), [](Currency a, Currency b) { return a.raw() > b.raw(); });
    std::vector<FloorRank> lines;
    lines.reserve(amounts.size());
    qint64 running = 0;
    double runningShare = 0;
    for (Currency a : amounts) {
        FloorRank l;
        l.amount = a;
        l.share = total == 0 ? 0.0 : std::round(double(a.raw()) / double(total) * 100.0 * 10000.0) / 10000.0;
        running += a.raw();
        runningShare = std::round((runningShare + l.share) * 10000.0) / 10000.0;
        l.cumulative = Currency::fromRaw(running);
        l.cumulativeShare = runningShare;
        lines.push_back(l);
    }
    return lines;
}

// The ranking lines agree position by position (ties may list their keys in either order: the
// figures of a position are the same).
bool sameLines(const std::vector<RankLine> &program, const std::vector<FloorRank> &floor)
{
    if (program.size() != floor.size())
        return false;
    for (size_t i = 0; i < floor.size(); ++i)
        if (program[i].amount != floor[i].amount || program[i].cumulative != floor[i].cumulative
            || std::fabs(program[i].share - floor[i].share) > 1e-6 || std::fabs(program[i].cumulativeShare - floor[i].cumulativeShare) > 1e-6)
            return false;
    return true;
}

// The number of keys whose amount equals the one before in the ranking.
int ties(const std::vector<FloorRank> &lines)
{
    int n = 0;
    for (size_t i = 1; i < lines.size(); ++i)
        n += lines[i].amount == lines[i - 1].amount;
    return n;
}

bool measure(const char *engine, Db &db, int years)
{
    const DateRange month{QDate(2024, 10, 1), QDate(2024, 10, 31)};
    const DateRange year{QDate(2024, 4, 1), Last};
    bool same = true;
    for (const Case &c : cases())
        for (const auto &[periodName, period] : {std::pair{"month", month}, std::pair{"year", year}}) {
            // Turns: each floor, then the program; the best of three of each.
            const int plans = db.isSqlite() ? 2 : 1;
            double floor[2] = {1e9, 1e9}, layer = 1e9;
            Result floorRows[2], rows;
            std::vector<FloorRank> floorLines[2];
            std::vector<RankLine> lines;
            QElapsedTimer t;
            for (int turn = 0; turn < 3; ++turn) {
                for (int plan = 0; plan < plans; ++plan) {
                    t.restart();
                    floorRows[plan] = floorOf(db, c, period, plan == 1);
                    if (c.ranking)
                        floorLines[plan] = floorRankLines(floorRows[plan]);
                    floor[plan] = std::min(floor[plan], seconds(t));
                }
                // What the window does: the rows, and for a ranking its lines.
                const std::vector<TotalsRow> result = c.program(db, period);
                if (c.ranking)
                    lines = RankLines(result);
                layer = std::min(layer, seconds(t));
                rows.clear();
                for (const TotalsRow &r : result)
                    rows.emplace(r.keyId, c.shown(r));
            }
            if (c.ranking)
                for (int plan = 0; plan < plans; ++plan)
                    if (!sameLines(lines, floorLines[plan])) {
                        same = false;
                        std::fprintf(stderr, "%s: %s, %s: the ranking lines differ from floor %d\n", engine, c.name, periodName, plan);
                    }
            for (int plan = 0; plan < plans; ++plan)
                if (rows != floorRows[plan]) {
                    same = false;
                    std::fprintf(stderr, "%s: %s, %s differ from floor %d: %zu keys, the floor %zu\n", engine, c.name, periodName, plan,
                                 rows.size(), floorRows[plan].size());
                }
            const int fastest = plans == 2 && floor[1] < floor[0] ? 1 : 0;
            std::printf("%-10s %2d years  %-32s %-5s %6zu keys %8.4f s   floor %8.4f s%-15s ratio %5.2f", engine, years, c.name,
                        periodName, rows.size(), layer, floor[fastest],
                        plans == 1 ? "" : fastest ? " (stored order)" : " (by date)", layer / floor[fastest]);
            if (c.ranking)
                std::printf("   (%d ties)", ties(floorLines[fastest]));
            std::printf("\n");
            std::fflush(stdout);
        }
    return same;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int salesLines = argc > 1 ? std::max(100, std::atoi(argv[1])) : 2000000;
    const int purchaseLines = argc > 2 ? std::max(100, std::atoi(argv[2])) : 500000;
    QList<int> yearsList;
    for (const QString &y : QString::fromLocal8Bit(argc > 3 ? argv[3] : "10").split(u','))
        yearsList << std::max(1, y.toInt());

    bool same = true;
    for (int years : yearsList) {
        QTemporaryDir dir;
        FillAndMeasureOnEachEngine(
            dir.path(), [&](Db &db) { fill(db, salesLines, purchaseLines, years); },
            [&](const char *engine, Db &db) { same = measure(engine, db, years) && same; }, false);
    }
    return same ? 0 : 1;
}
