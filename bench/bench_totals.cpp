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
// every line read in stored order, each finding its slip by its rowid ("stored order"); each plan
// also the plain parallel way, on connections of the floor's own, each thread its GROUP BY over a
// slice (of the period's days, or of the lines' rowids), the slices' sums added key by key. Each
// figure is the best of three turns of the program and its floors in alternation. After both
// engines of a history, SQLite's time of each screen over PostgreSQL's is printed.
//
// Usage: bench_totals [sales lines] [purchase lines] [years of history, e.g. 1,3,8,10]
// (default 2,000,000 sales lines, 500,000 purchase lines, 10 years). PostgreSQL is measured too
// when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "FloorReads.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "reports/Totals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>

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
    std::function<Figures(const std::vector<QVariant> &)> figures; // a floor row's figures from its sums
    std::function<std::vector<TotalsRow>(Db &, const DateRange &)> program;
    std::function<Figures(const TotalsRow &)> shown;      // what the program's row shows
    bool ranking = false;                                 // the window shows the ranking lines of the rows
};

// The floor's SQL of the case: grouped first, the names joined to the grouped keys after, the
// period's dates bound first and second, then `slice` (a condition with its own parameters).
QString floorSql(bool sqlite, const Case &c, bool storedOrder, const QString &slice = {})
{
    QStringList sums, outer;
    for (qsizetype i = 0; i < c.sums.size(); ++i) {
        sums << QStringLiteral("SUM(%1) AS s%2").arg(c.sums[i]).arg(i);
        outer << QStringLiteral("G.s%1").arg(i);
    }
    const QString from = !sqlite       ? QStringLiteral("%1 D JOIN %2 M ON D.ID = M.ID")
                         : storedOrder ? QStringLiteral("%1 D NOT INDEXED CROSS JOIN %2 M ON D.ID = M.ID")
                                       : QStringLiteral("%2 M CROSS JOIN %1 D ON D.ID = M.ID");
    return QStringLiteral("SELECT G.k, N.%1, %2 FROM (SELECT %3 AS k, %4 FROM %5 WHERE M.%6 BETWEEN ? AND ?%7"
                          " AND D.ItemNo < 9000%11 GROUP BY %3) G JOIN %8 N ON N.%9 = G.k %10")
        .arg(c.nameColumn, outer.join(u','), c.key, sums.join(u','), from.arg(c.lineTable, c.slipTable), c.dateColumn,
             c.slipCondition, c.names, c.nameKey, c.namesJoin, slice);
}

// The plainest GROUP BY of the case on the program's connection. `storedOrder` (SQLite): every
// line read in stored order, each finding its slip by its rowid; else the slips of the period found
// by their date, then their lines.
Result floorOf(Db &db, const Case &c, const DateRange &p, bool storedOrder)
{
    DbQuery q(db, floorSql(db.isSqlite(), c, storedOrder));
    q.bind(0, p.from).bind(1, p.to).exec();
    Result out;
    std::vector<QVariant> values(size_t(c.sums.size()));
    while (q.next()) {
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = q.value(int(i) + 2);
        Figures f = c.figures(values);
        f.name = q.text(1);
        out.emplace(q.int64(0), std::move(f));
    }
    return out;
}

// The plain parallel way on SQLite: read-only connections of the floor's own to the file, as many
// as the program may read on, each on a thread of its own running the floor's GROUP BY over a slice
// of the work, the slices' sums then added key by key as SUM adds (integers exactly, a real making
// the sum real). "By date": the period's days cut into even runs; "stored
// order": the lines' rowids from the least to the greatest cut into even runs.

// A SUM of one slice, and of the slices added so far.
struct SliceSum {
    bool any = false;
    bool real = false;
    qint64 integer = 0;
    double approx = 0;
};

struct SliceRow {
    QString name;
    std::vector<SliceSum> sums;
};


// One slice's GROUP BY: `bounds` bound after the period's dates, as integers or texts.
std::map<qint64, SliceRow> floorSlice(sqlite3 *h, const QByteArray &sql, const QDate &from, const QDate &to,
                                      const std::vector<qint64> &bounds, int sumCount)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        floors::FloorFail(h);
    const QByteArray fromText = from.toString(Qt::ISODate).toUtf8(), toText = to.toString(Qt::ISODate).toUtf8();
    sqlite3_bind_text(st, 1, fromText.constData(), int(fromText.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, toText.constData(), int(toText.size()), SQLITE_STATIC);
    for (size_t i = 0; i < bounds.size(); ++i)
        sqlite3_bind_int64(st, int(i) + 3, bounds[i]);
    std::map<qint64, SliceRow> rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        SliceRow &row = rows[sqlite3_column_int64(st, 0)];
        row.name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        row.sums.resize(size_t(sumCount));
        for (int i = 0; i < sumCount; ++i) {
            SliceSum &sum = row.sums[size_t(i)];
            switch (sqlite3_column_type(st, i + 2)) {
            case SQLITE_NULL: break;
            case SQLITE_INTEGER:
                sum.any = true;
                sum.integer = sqlite3_column_int64(st, i + 2);
                sum.approx = double(sum.integer);
                break;
            default:
                sum.any = sum.real = true;
                sum.approx = sqlite3_column_double(st, i + 2);
                break;
            }
        }
    }
    if (rc != SQLITE_DONE)
        floors::FloorFail(h);
    sqlite3_finalize(st);
    return rows;
}

Result floorInSlices(const floors::ReadConnections &connections, const Case &c, const DateRange &p, bool storedOrder)
{
    const int sumCount = int(c.sums.size());
    const int slices = connections.count();
    std::vector<DateRange> periods(static_cast<size_t>(slices), p);
    std::vector<std::vector<qint64>> bounds(static_cast<size_t>(slices));
    if (storedOrder) {
        const QByteArray table = c.lineTable.toUtf8();
        const auto ranges = connections.ranges(table.constData(), slices);
        for (int i = 0; i < slices; ++i)
            bounds[size_t(i)] = {ranges[size_t(i)].first, ranges[size_t(i)].second};
    } else {
        const qint64 days = p.from.daysTo(p.to) + 1;
        for (int i = 0; i < slices; ++i)
            periods[size_t(i)] = {p.from.addDays(days * i / slices), p.from.addDays(days * (i + 1) / slices - 1)};
    }
    const QByteArray sql =
        floorSql(true, c, storedOrder, storedOrder ? QStringLiteral(" AND D.rowid BETWEEN ? AND ?") : QString()).toUtf8();
    std::vector<std::map<qint64, SliceRow>> sliceRows =
        connections.run<std::map<qint64, SliceRow>>(slices, [&](sqlite3 *h, int i, std::map<qint64, SliceRow> &rows) {
            const DateRange &d = periods[size_t(i)];
            if (d.from <= d.to)
                rows = floorSlice(h, sql, d.from, d.to, bounds[size_t(i)], sumCount);
        });
    std::map<qint64, SliceRow> all = std::move(sliceRows[0]);
    for (int i = 1; i < slices; ++i)
        for (auto &[key, row] : sliceRows[size_t(i)]) {
            const auto [at, isNew] = all.try_emplace(key, row);
            if (isNew)
                continue;
            for (int s = 0; s < sumCount; ++s) {
                SliceSum &sum = at->second.sums[size_t(s)];
                const SliceSum &more = row.sums[size_t(s)];
                if (!more.any)
                    continue;
                sum.any = true;
                sum.real = sum.real || more.real;
                sum.approx += more.approx;
                if (__builtin_add_overflow(sum.integer, more.integer, &sum.integer)) {
                    std::fprintf(stderr, "floor: a sum beyond 64 bits\n");
                    std::exit(2);
                }
            }
        }
    Result out;
    std::vector<QVariant> values(static_cast<size_t>(sumCount));
    for (const auto &[key, row] : all) {
        for (int s = 0; s < sumCount; ++s) {
            const SliceSum &sum = row.sums[size_t(s)];
            values[size_t(s)] = !sum.any ? QVariant() : sum.real ? QVariant(sum.approx) : QVariant(qlonglong(sum.integer));
        }
        Figures f = c.figures(values);
        f.name = row.name;
        out.emplace(key, std::move(f));
    }
    return out;
}

const QString salesQuantity = QStringLiteral("CASE WHEN D.Price > 0 THEN D.Number ELSE 0 END");
const QStringList salesSums{salesQuantity, QStringLiteral("D.SubTotal + ABS(COALESCE(D.Henpin, 0)) + ABS(COALESCE(D.Waribiki, 0))"),
                            QStringLiteral("COALESCE(D.Henpin, 0)"), QStringLiteral("COALESCE(D.Waribiki, 0)"),
                            QStringLiteral("D.SubTotal"), QStringLiteral("D.Genka * D.Number")};

Figures salesFigures(const std::vector<QVariant> &v)
{
    Figures f;
    f.quantity = DbValue::toReal(v[0]);
    for (size_t m = 1; m <= 4; ++m)
        f.money.push_back(DbValue::toMoney(v[m]));
    f.money.push_back(f.money[3] - product(DbValue::toReal(v[5])));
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
         [](const std::vector<QVariant> &v) { return Figures{{}, 0, {DbValue::toMoney(v[0])}}; },
         [](Db &db, const DateRange &p) { return QuerySalesRanking(db, 0, false, p, 0); }, shownRanking, true},
        {"purchase totals by supplier", buys, buySlips, buyDate, received, QStringLiteral("M.SupplierID"), QStringLiteral("Supplier"),
         QStringLiteral("ID"), QStringLiteral("SupplierName"), {},
         {QStringLiteral("D.Number"), QStringLiteral("D.SubTotal + ABS(COALESCE(D.Henpin, 0)) + ABS(COALESCE(D.Waribiki, 0))"),
          QStringLiteral("COALESCE(D.Henpin, 0)"), QStringLiteral("COALESCE(D.Waribiki, 0)"), QStringLiteral("D.SubTotal"),
          QStringLiteral("D.JunPrice * D.Number")},
         [](const std::vector<QVariant> &v) {
             Figures f;
             f.quantity = DbValue::toReal(v[0]);
             for (size_t m = 1; m <= 4; ++m)
                 f.money.push_back(DbValue::toMoney(v[m]));
             f.money.push_back(product(DbValue::toReal(v[5])));
             return f;
         },
         [](Db &db, const DateRange &p) { return QueryPurchaseTotals(db, 0, p, 0); }, shownTotals},
        {"purchase ranking by ingredient", buys, buySlips, buyDate, received, QStringLiteral("D.FoodsID"), QStringLiteral("FoodsPri"),
         QStringLiteral("ID"), QStringLiteral("FoodsName"), {}, {QStringLiteral("D.JunPrice * D.Number")},
         [](const std::vector<QVariant> &v) { return Figures{{}, 0, {product(DbValue::toReal(v[0]))}}; },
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

// The program's time of each screen ("case, period") on each engine, for SQLite's over PostgreSQL's.
using ScreenTimes = std::map<std::string, std::map<std::string, double>>;

bool measure(const char *engine, Db &db, int years, ScreenTimes &times)
{
    const DateRange month{QDate(2024, 10, 1), QDate(2024, 10, 31)};
    const DateRange year{QDate(2024, 4, 1), Last};
    std::optional<floors::ReadConnections> connections;
    if (db.isSqlite())
        connections.emplace(db.sqliteHandle());
    bool same = true;
    for (const Case &c : cases())
        for (const auto &[periodName, period] : {std::pair{"month", month}, std::pair{"year", year}}) {
            // Turns: each floor, then the program; the best of three of each. On SQLite the floors are
            // by date and in stored order, each on the program's connection and in slices over the
            // floor's own connections.
            static const char *const planNames[] = {" (by date)", " (stored order)", " (by date, sliced)", " (stored, sliced)"};
            const int plans = db.isSqlite() ? 4 : 1;
            double floor[4] = {1e9, 1e9, 1e9, 1e9}, layer = 1e9;
            Result floorRows[4], rows;
            std::vector<FloorRank> floorLines[4];
            std::vector<RankLine> lines;
            QElapsedTimer t;
            for (int turn = 0; turn < 3; ++turn) {
                for (int plan = 0; plan < plans; ++plan) {
                    t.restart();
                    floorRows[plan] = plan < 2 ? floorOf(db, c, period, plan == 1) : floorInSlices(*connections, c, period, plan == 3);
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
            times[engine][std::string(c.name) + ", " + periodName] = layer;
            const int fastest = int(std::min_element(floor, floor + plans) - floor);
            std::printf("%-10s %2d years  %-32s %-5s %6zu keys %8.4f s   floor %8.4f s%-19s ratio %5.2f", engine, years, c.name,
                        periodName, rows.size(), layer, floor[fastest], plans == 1 ? "" : planNames[fastest], layer / floor[fastest]);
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
        ScreenTimes times;
        FillAndMeasureOnEachEngine(
            dir.path(), [&](Db &db) { fill(db, salesLines, purchaseLines, years); },
            [&](const char *engine, Db &db) { same = measure(engine, db, years, times) && same; }, false);
        // SQLite's time of each screen over PostgreSQL's, when both were measured.
        const auto sqlite = times.find("SQLite"), pg = times.find("PostgreSQL");
        if (sqlite == times.end() || pg == times.end())
            continue;
        double lowest = 1e9, highest = 0;
        for (const auto &[screen, seconds] : sqlite->second) {
            const auto other = pg->second.find(screen);
            if (other == pg->second.end() || other->second <= 0)
                continue;
            const double ratio = seconds / other->second;
            lowest = std::min(lowest, ratio);
            highest = std::max(highest, ratio);
            std::printf("SQLite/PostgreSQL %2d years  %-38s %8.4f s / %8.4f s   ratio %5.2f\n", years, screen.c_str(), seconds,
                        other->second, ratio);
        }
        std::printf("SQLite/PostgreSQL %2d years  lowest-highest ratio %.2f-%.2f\n", years, lowest, highest);
        std::fflush(stdout);
    }
    return same ? 0 : 1;
}
