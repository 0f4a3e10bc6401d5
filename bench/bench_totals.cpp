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
// The floors are written apart from the program, on the engines' own interfaces. On SQLite, as the
// program sums the lines in hash maps on several connections of one snapshot, the floor sums them
// in hash maps on read-only connections of its own through the sqlite3 C interface: the period's
// slips found through their date index, their lines read in pieces by the threads (through the
// lines' key by ranges of slip IDs, or in stored order when the slips span most of the table), the
// pieces' sums added key by key, the names read last. On PostgreSQL it is the plain GROUP BY with
// the names joined to the grouped keys, through libpq. Program and floor take alternating turns
// (Turns.h), the best of three of each. After both engines of a history, SQLite's time of each
// screen over PostgreSQL's is printed.
//
// Usage: bench_totals [sales lines] [purchase lines] [years of history, e.g. 1,3,8,10]
// (default 2,000,000 sales lines, 500,000 purchase lines, 10 years). PostgreSQL is measured too
// when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "EngineRows.h"
#include "FloorReads.h"
#include "Turns.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h" // DbValue
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "reports/Totals.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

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

// PostgreSQL's floor: the plain GROUP BY of the case, grouped first, the names joined to the
// grouped keys after, the period's dates $1 and $2.
QByteArray pgFloorSql(const Case &c)
{
    QStringList sums, outer;
    for (qsizetype i = 0; i < c.sums.size(); ++i) {
        sums << QStringLiteral("SUM(%1) AS s%2").arg(c.sums[i]).arg(i);
        outer << QStringLiteral("G.s%1").arg(i);
    }
    return QStringLiteral("SELECT G.k, N.%1, %2 FROM (SELECT %3 AS k, %4 FROM %5 D JOIN %6 M ON D.ID = M.ID WHERE M.%7 BETWEEN $1 AND $2%8"
                          " AND D.ItemNo < 9000 GROUP BY %3) G JOIN %9 N ON N.%10 = G.k %11")
        .arg(c.nameColumn, outer.join(u','), c.key, sums.join(u','), c.lineTable, c.slipTable, c.dateColumn, c.slipCondition, c.names)
        .arg(c.nameKey, c.namesJoin)
        .toUtf8();
}

// A number of libpq's text: a whole number (SUM of integers) or a real.
QVariant pgNumber(const floors::PgReader::Result &r, int row, int c)
{
    if (r.null(row, c))
        return QVariant();
    const QByteArrayView v = r.text(row, c);
    for (const char ch : v)
        if (ch == '.' || ch == 'e' || ch == 'E' || ch == 'n' || ch == 'N')
            return QVariant(r.real(row, c));
    return QVariant(qlonglong(r.whole(row, c)));
}

Result pgFloor(floors::PgReader &pg, const Case &c, const DateRange &p)
{
    const floors::PgReader::Result q = pg.query(pgFloorSql(c).constData(), {floors::PgDay(p.from), floors::PgDay(p.to)});
    Result out;
    std::vector<QVariant> values(size_t(c.sums.size()));
    for (int i = 0; i < q.rows(); ++i) {
        for (size_t s = 0; s < values.size(); ++s)
            values[s] = pgNumber(q, i, int(s) + 2);
        Figures f = c.figures(values);
        f.name = QString::fromUtf8(q.text(i, 1));
        out.emplace(q.whole(i, 0), std::move(f));
    }
    return out;
}

// SQLite's floor, on read-only connections of its own through the sqlite3 C interface: the slips of
// the period found through their date index (each with its key when the key is the slip's), then
// the lines of those slips read in pieces by the threads, each summing its rows by key in a hash
// map (SQLite would sort every line for a GROUP BY), the pieces' maps added up, and the names of
// the keys read last. The lines are read through their key's index by ranges of slip IDs, or, when
// the period's slips span most of the table, in stored order by ranges of rowids.

// A SUM as SQL keeps it: integers exactly, a real among them making it real; none for no value.
struct FloorSum {
    bool any = false;
    bool real = false;
    qint64 integer = 0;
    double approx = 0;
    void add(const floors::SqliteRows &row, int c)
    {
        switch (row.type(c)) {
        case SQLITE_NULL: return;
        case SQLITE_INTEGER: {
            const qint64 v = row.whole(c);
            if (__builtin_add_overflow(integer, v, &integer)) {
                std::fprintf(stderr, "floor: a sum beyond 64 bits\n");
                std::exit(2);
            }
            approx += double(v);
            break;
        }
        default:
            real = true;
            approx += row.real(c);
            break;
        }
        any = true;
    }
    void add(const FloorSum &o)
    {
        if (!o.any)
            return;
        any = true;
        real = real || o.real;
        approx += o.approx;
        if (__builtin_add_overflow(integer, o.integer, &integer)) {
            std::fprintf(stderr, "floor: a sum beyond 64 bits\n");
            std::exit(2);
        }
    }
    QVariant value() const { return !any ? QVariant() : real ? QVariant(approx) : QVariant(qlonglong(integer)); }
};

using FloorSums = std::unordered_map<qint64, std::vector<FloorSum>>;

// The column after "M." or "D." of a key such as "M.CustomerID".
std::string keyColumn(const QString &key)
{
    return key.mid(2).toStdString();
}

Result sqliteFloor(const floors::ReadConnections &connections, const Case &c, const DateRange &p)
{
    const bool keyOfSlip = c.key.startsWith(QLatin1String("M."));
    const std::string slipTable = c.slipTable.toStdString(), lineTable = c.lineTable.toStdString();
    // The period's slips, each with its key when the key is the slip's.
    std::unordered_map<qint64, qint64> slips;
    qint64 lowest = std::numeric_limits<qint64>::max(), highest = std::numeric_limits<qint64>::min();
    qint64 tableLowest = 0, tableHighest = -1;
    sqlite3 *h = connections.first();
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    {
        const std::string sql = "SELECT ID, " + (keyOfSlip ? keyColumn(c.key) : std::string("0")) + " FROM " + slipTable + " M WHERE "
                                + c.dateColumn.toStdString() + " BETWEEN ?1 AND ?2" + c.slipCondition.toStdString();
        floors::SqliteRows rows(h, sql.c_str(), {floors::IsoText(p.from), floors::IsoText(p.to)});
        while (rows.next()) {
            if (keyOfSlip && rows.null(1))
                continue;
            const qint64 id = rows.whole(0);
            slips.emplace(id, rows.whole(1));
            lowest = std::min(lowest, id);
            highest = std::max(highest, id);
        }
        // The span of slip IDs in the lines, two seeks into their key's index.
        const std::string span = "SELECT (SELECT MIN(ID) FROM " + lineTable + "), (SELECT MAX(ID) FROM " + lineTable + ")";
        floors::SqliteRows ids(h, span.c_str());
        if (ids.next() && !ids.null(0)) {
            tableLowest = ids.whole(0);
            tableHighest = ids.whole(1);
        }
    }
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    if (slips.empty())
        return {};

    // The lines: three pieces a connection, so that one held up leaves its share to the others.
    const bool storedOrder = double(highest - lowest + 1) * 2 >= double(tableHighest - tableLowest + 1);
    const int pieces = connections.count() * 3;
    std::vector<std::pair<qint64, qint64>> ranges;
    if (storedOrder) {
        const QByteArray table = c.lineTable.toUtf8();
        ranges = connections.ranges(table.constData(), pieces);
    } else {
        const qint64 width = highest - lowest + 1;
        for (qint64 k = 0; k < pieces; ++k)
            ranges.emplace_back(lowest + width * k / pieces, lowest + width * (k + 1) / pieces - 1);
    }
    std::string sql = "SELECT D.ID, " + (keyOfSlip ? std::string("0") : "D." + keyColumn(c.key));
    for (const QString &s : c.sums)
        sql += ", " + s.toStdString();
    sql += " FROM " + lineTable + (storedOrder ? " D NOT INDEXED WHERE D.rowid BETWEEN ?1 AND ?2" : " D WHERE D.ID BETWEEN ?1 AND ?2")
           + " AND D.ItemNo < 9000";
    const int sumCount = int(c.sums.size());
    std::vector<FloorSums> shares = connections.run<FloorSums>(int(ranges.size()), [&](sqlite3 *handle, int i, FloorSums &sums) {
        const auto [low, high] = ranges[size_t(i)];
        if (low > high)
            return;
        floors::SqliteRows rows(handle, sql.c_str(), {}, {low, high});
        while (rows.next()) {
            const auto slip = slips.find(rows.whole(0));
            if (slip == slips.end() || (!keyOfSlip && rows.null(1)))
                continue;
            std::vector<FloorSum> &into = sums[keyOfSlip ? slip->second : rows.whole(1)];
            if (into.empty())
                into.resize(size_t(sumCount));
            for (int s = 0; s < sumCount; ++s)
                into[size_t(s)].add(rows, s + 2);
        }
    });
    FloorSums all = std::move(shares.front());
    for (size_t i = 1; i < shares.size(); ++i)
        for (auto &[key, sums] : shares[i]) {
            const auto [at, added] = all.try_emplace(key, std::move(sums));
            if (!added)
                for (int s = 0; s < sumCount; ++s)
                    at->second[size_t(s)].add(sums[size_t(s)]);
        }

    // The names of the keys: read by the range of the keys where they lie close together, else
    // looked up one by one. A key without a name (or without the join's row) is left out.
    std::vector<qint64> keys;
    keys.reserve(all.size());
    for (const auto &entry : all)
        keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());
    const bool dense = double(keys.size()) * 8 >= double(keys.back() - keys.front() + 1);
    const std::string names = "SELECT N." + c.nameKey.toStdString() + ", N." + c.nameColumn.toStdString() + " FROM " + c.names.toStdString()
                              + " N " + c.namesJoin.toStdString() + " WHERE N." + c.nameKey.toStdString()
                              + (dense ? " BETWEEN ?1 AND ?2" : " = ?1");
    Result out;
    std::vector<QVariant> values(static_cast<size_t>(sumCount));
    const auto take = [&](floors::SqliteRows &rows) {
        while (rows.next()) {
            const auto at = all.find(rows.whole(0));
            if (at == all.end())
                continue;
            for (int s = 0; s < sumCount; ++s)
                values[size_t(s)] = at->second[size_t(s)].value();
            Figures f = c.figures(values);
            const QByteArrayView name = rows.text(1);
            f.name = QString::fromUtf8(name.data(), name.size());
            out.emplace(at->first, std::move(f));
        }
    };
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    if (dense) {
        floors::SqliteRows rows(h, names.c_str(), {}, {keys.front(), keys.back()});
        take(rows);
    } else {
        floors::SqliteRows rows(h, names.c_str(), {}, {keys.front()});
        take(rows);
        for (size_t k = 1; k < keys.size(); ++k) {
            rows.again(1, keys[k]);
            take(rows);
        }
    }
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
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
    std::optional<floors::PgReader> pg;
    if (db.isSqlite())
        connections.emplace(db.sqliteHandle());
    else
        pg.emplace(db);
    bool same = true;
    for (const Case &c : cases())
        for (const auto &[periodName, period] : {std::pair{"month", month}, std::pair{"year", year}}) {
            // The floor's sums, and for a ranking its lines made from them.
            Result floorRows, rows;
            std::vector<FloorRank> floorLines;
            std::vector<RankLine> lines;
            const auto floorTurn = [&] {
                floorRows = connections ? sqliteFloor(*connections, c, period) : pgFloor(*pg, c, period);
                if (c.ranking)
                    floorLines = floorRankLines(floorRows);
            };
            // What the window does: the rows, and for a ranking its lines.
            std::vector<TotalsRow> result;
            const auto programTurn = [&] {
                result = c.program(db, period);
                if (c.ranking)
                    lines = RankLines(result);
            };
            const TurnTimes best = BestOfAlternatingTurns(programTurn, floorTurn);
            for (const TotalsRow &r : result)
                rows.emplace(r.keyId, c.shown(r));
            if (c.ranking && !sameLines(lines, floorLines)) {
                same = false;
                std::fprintf(stderr, "%s: %s, %s: the ranking lines differ from the floor's\n", engine, c.name, periodName);
            }
            if (rows != floorRows) {
                same = false;
                std::fprintf(stderr, "%s: %s, %s differ from the floor: %zu keys, the floor %zu\n", engine, c.name, periodName, rows.size(),
                             floorRows.size());
            }
            times[engine][std::string(c.name) + ", " + periodName] = best.program;
            std::printf("%-10s %2d years  %-32s %-5s %6zu keys %8.4f s   floor %8.4f s   ratio %5.2f", engine, years, c.name, periodName,
                        rows.size(), best.program, best.floor, best.ratio());
            if (c.ranking)
                std::printf("   (%d ties)", ties(floorLines));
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
