// The customer balances for a month and for a fiscal year, and the year's ledger of the busiest
// customer, each next to its floor. The balances' floor: on SQLite, connections of its own, one per
// thread, each summing its share of each table's rowids by customer, the shares added up and joined to
// the customers' names; on PostgreSQL one statement, the three tables' rows in one UNION ALL grouped
// by customer (the server splits it over its workers) and joined to the customers. The ledger's
// floor: the customer's balance brought forward in one statement and its lines in one plain UNION
// ALL ... ORDER BY. The floors read through the sqlite3 C interface and libpq; program and floor
// take alternating turns, the best of three of each. At the end, SQLite's time for the balances over PostgreSQL's.
// Usage: bench_ledger [customers] [slips]   (default 10,000 customers, 200,000 slips of 5 lines =
// 1,000,000 slip lines, 120,000 invoices, 120,000 receipts). PostgreSQL is measured too when
// MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "EngineRows.h"
#include "FloorReads.h"
#include "Turns.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "reports/PartnerLedger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <vector>

namespace {

const QDate First(2024, 1, 1);
const int Days = 455; // to 2025-03-31

void fill(Db &db, int customers, int slips)
{
    DbTransaction tx(db);
    {
        DbBulkInsert bulk(db, QStringLiteral("Customer"),
                          {QStringLiteral("CustomerNo"), QStringLiteral("CustomerName"), QStringLiteral("FirstClaim")});
        for (int i = 0; i < customers; ++i)
            bulk.addRow(QStringLiteral("C%1").arg(i, 7, 10, QChar(u'0')), QStringLiteral("得意先 %1").arg(i),
                        Currency::fromYen(1000 * (i % 50)));
        bulk.finish();
    }
    {
        DbBulkInsert bulk(db, QStringLiteral("CostMast"), {QStringLiteral("CostName"), QStringLiteral("Unit")});
        for (int i = 0; i < 200; ++i)
            bulk.addRow(QStringLiteral("商品 %1").arg(i), QStringLiteral("皿"));
        bulk.finish();
    }
    {
        DbBulkInsert heads(db, QStringLiteral("SaleMast"),
                           {QStringLiteral("ID"), QStringLiteral("CustomerID"), QStringLiteral("SalesDate"),
                            QStringLiteral("SalesNo"), QStringLiteral("Fix_0"), QStringLiteral("SimeDate"),
                            QStringLiteral("Total")});
        DbBulkInsert lines(db, QStringLiteral("SaleDetl"),
                           {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("CostNo"), QStringLiteral("Number"),
                            QStringLiteral("Price"), QStringLiteral("SubTotal")});
        for (int s = 1; s <= slips; ++s) {
            // One slip in fifty (all on credit) is the busiest customer's; one in ten is a cash sale.
            const qint64 customer = s % 50 == 1 ? 1 : 1 + (s * 7919) % customers;
            const QDate date = First.addDays((s * 31) % Days);
            heads.addRow(qint64(s), customer, date, qint64(s), s % 10 == 0 ? 0 : 2, date, Currency::fromYen(4400));
            for (int l = 1; l <= 4; ++l)
                lines.addRow(qint64(s), l, 1 + (s + l) % 200, 1.0, Currency::fromYen(1000), Currency::fromYen(1000));
            lines.addRow(qint64(s), 9111, 0, 0.0, Currency::fromYen(400), Currency::fromYen(400));
        }
        heads.finish();
        lines.finish();
    }
    {
        DbBulkInsert heads(db, QStringLiteral("SaleClMat"),
                           {QStringLiteral("ID"), QStringLiteral("CustomerID"), QStringLiteral("SimeDate"), QStringLiteral("SihaDate")});
        DbBulkInsert lines(db, QStringLiteral("SaleClDel"),
                           {QStringLiteral("ID"), QStringLiteral("Date"), QStringLiteral("Card"), QStringLiteral("CardID"),
                            QStringLiteral("ItemNo"), QStringLiteral("SubTotal")});
        DbBulkInsert pays(db, QStringLiteral("MInnMast"),
                          {QStringLiteral("ID"), QStringLiteral("CustomerID"), QStringLiteral("MInnDate"), QStringLiteral("CardNo"),
                           QStringLiteral("SumMoney")});
        DbBulkInsert payLines(db, QStringLiteral("MInnDetl"),
                              {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("HowtoNo"), QStringLiteral("Money")});
        qint64 id = 0;
        for (int c = 1; c <= customers; ++c)
            for (int m = 0; m < 12; ++m) {
                ++id;
                const QDate closing = QDate(2024, 4, 1).addMonths(m + 1).addDays(-1);
                heads.addRow(id, qint64(c), closing, closing.addMonths(1));
                lines.addRow(id, closing, QStringLiteral("2"), qint64(0), 9201, Currency::fromYen(180));
                lines.addRow(id, closing, QStringLiteral("2"), qint64(0), 9202, Currency::fromYen(100));
                lines.addRow(id, closing, QStringLiteral("2"), qint64(0), 9203, Currency::fromYen(80));
                pays.addRow(id, qint64(c), closing.addDays(-10), id, Currency::fromYen(3000));
                payLines.addRow(id, 1, 101 + m % 3, Currency::fromYen(3000));
            }
        heads.finish();
        lines.finish();
        pays.finish();
        payLines.finish();
    }
    tx.commit();
}

double seconds(QElapsedTimer &t)
{
    const double s = t.nsecsElapsed() / 1e9;
    t.restart();
    return s;
}

void line(const char *engine, const char *what, double layer, double floor)
{
    std::printf("%-10s %-34s %9.4f s   floor %9.4f s   ratio %7.2f\n", engine, what, layer, floor, layer / floor);
}

// What the balances show of one customer: name, balance brought forward, debit, credit.
struct Balance {
    QString name;
    Currency opening, debit, credit;
    bool operator==(const Balance &) const = default;
};
using Balances = std::map<qint64, Balance>;

// Per customer: brought forward, debit, credit (raw money).
using FloorSums = std::unordered_map<qint64, std::array<qint64, 3>>;

// One statement of the floor over a rowid range (its last two parameters), its rows (customer, then
// brought forward, debit, credit with the given signs) added to `into`.
void floorGroupRange(sqlite3 *h, const char *sql, const QByteArray &from, const QByteArray &to, qint64 low, qint64 high,
                     std::array<int, 3> signs, FloorSums &into)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
        std::exit(1);
    }
    sqlite3_bind_text(st, 1, from.constData(), int(from.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, to.constData(), int(to.size()), SQLITE_STATIC);
    sqlite3_bind_int64(st, 3, low);
    sqlite3_bind_int64(st, 4, high);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::array<qint64, 3> &t = into[sqlite3_column_int64(st, 0)];
        for (int c = 0; c < 3; ++c)
            t[size_t(c)] += signs[size_t(c)] * sqlite3_column_int64(st, c + 1);
    }
    sqlite3_finalize(st);
}

// The balances on SQLite: each reader thread sums a share of the slips', the invoices' tax
// lines' and the payments' rowids by customer (the tables read in stored order by rowid range, each
// tax line finding its invoice by its key); the shares are added up and joined to the customers
// read on the caller's connection.
Balances floorBalancesSqlite(const floors::ReadConnections &readers, const QDate &from, const QDate &to)
{
    // Each row's amounts, added up by customer in a hash map as they come: SQLite groups only by
    // sorting the rows first.
    static const char *const slips =
        "SELECT CustomerID, CASE WHEN SalesDate < ?1 THEN Total ELSE 0 END, CASE WHEN SalesDate >= ?1 THEN Total ELSE 0 END, 0"
        " FROM SaleMast NOT INDEXED WHERE COALESCE(Fix_0, 0) <> 0 AND SalesDate <= ?2 AND rowid BETWEEN ?3 AND ?4";
    static const char *const taxes =
        "SELECT M.CustomerID, CASE WHEN M.SimeDate < ?1 THEN D.SubTotal ELSE 0 END, CASE WHEN M.SimeDate >= ?1 THEN D.SubTotal ELSE 0 END, 0"
        " FROM SaleClDel D CROSS JOIN SaleClMat M ON M.ID = D.ID"
        " WHERE D.ItemNo IN (9201, 9222) AND M.SimeDate <= ?2 AND D.rowid BETWEEN ?3 AND ?4";
    static const char *const payments =
        "SELECT CustomerID, CASE WHEN MInnDate < ?1 THEN SumMoney ELSE 0 END, 0, CASE WHEN MInnDate >= ?1 THEN SumMoney ELSE 0 END"
        " FROM MInnMast NOT INDEXED WHERE MInnDate <= ?2 AND rowid BETWEEN ?3 AND ?4";
    const QByteArray f = from.toString(Qt::ISODate).toUtf8();
    const QByteArray t = to.toString(Qt::ISODate).toUtf8();
    // A piece: one share of each table's rowids.
    const int n = readers.count();
    const char *const sqls[3] = {slips, taxes, payments};
    const std::vector<std::pair<qint64, qint64>> ranges[3] = {readers.ranges("SaleMast", n), readers.ranges("SaleClDel", n),
                                                              readers.ranges("MInnMast", n)};
    std::vector<FloorSums> shares = readers.run<FloorSums>(n, [&](sqlite3 *h, int i, FloorSums &share) {
        for (int k = 0; k < 3; ++k)
            floorGroupRange(h, sqls[k], f, t, ranges[k][size_t(i)].first, ranges[k][size_t(i)].second,
                            k == 2 ? std::array<int, 3>{-1, 1, 1} : std::array<int, 3>{1, 1, 1}, share);
    });
    FloorSums &all = shares.front();
    for (int i = 1; i < n; ++i)
        for (const auto &[customer, v] : shares[size_t(i)])
            for (size_t c = 0; c < 3; ++c)
                all[customer][c] += v[c];
    Balances out;
    sqlite3 *h = readers.first();
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    {
        floors::SqliteRows q(h, "SELECT ID, CustomerName, COALESCE(FirstClaim, 0) FROM Customer");
        while (q.next()) {
            const auto found = all.find(q.whole(0));
            const std::array<qint64, 3> v = found == all.end() ? std::array<qint64, 3>{0, 0, 0} : found->second;
            const QByteArrayView name = q.text(1);
            out.emplace(q.whole(0), Balance{QString::fromUtf8(name.data(), name.size()), Currency::fromRaw(q.whole(2) + v[0]),
                                            Currency::fromRaw(v[1]), Currency::fromRaw(v[2])});
        }
    }
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    return out;
}

// The balances on PostgreSQL in one statement: the three tables' rows up to the period's end in one
// UNION ALL (a parallel append of plain scans), grouped by customer and joined to the customers.
Balances floorBalancesPostgres(floors::PgReader &pg, const QDate &from, const QDate &to)
{
    const floors::PgReader::Result q = pg.query(
        "SELECT C.ID, C.CustomerName, COALESCE(C.FirstClaim, 0) + COALESCE(X.O, 0), COALESCE(X.D, 0), COALESCE(X.C, 0)"
        " FROM Customer C LEFT JOIN (SELECT U.P, SUM(U.O) AS O, SUM(U.D) AS D, SUM(U.C) AS C FROM ("
        "  SELECT CustomerID AS P, CASE WHEN SalesDate < $1 THEN Total ELSE 0 END AS O,"
        "   CASE WHEN SalesDate >= $1 THEN Total ELSE 0 END AS D, 0 AS C"
        "   FROM SaleMast WHERE COALESCE(Fix_0, 0) <> 0 AND SalesDate <= $2"
        "  UNION ALL SELECT M.CustomerID, CASE WHEN M.SimeDate < $1 THEN D.SubTotal ELSE 0 END,"
        "   CASE WHEN M.SimeDate >= $1 THEN D.SubTotal ELSE 0 END, 0"
        "   FROM SaleClDel D JOIN SaleClMat M ON M.ID = D.ID WHERE D.ItemNo IN (9201, 9222) AND M.SimeDate <= $2"
        "  UNION ALL SELECT CustomerID, CASE WHEN MInnDate < $1 THEN -SumMoney ELSE 0 END, 0,"
        "   CASE WHEN MInnDate >= $1 THEN SumMoney ELSE 0 END FROM MInnMast WHERE MInnDate <= $2"
        " ) U GROUP BY U.P) X ON X.P = C.ID",
        {floors::PgDay(from), floors::PgDay(to)});
    Balances out;
    for (int i = 0; i < q.rows(); ++i)
        out.emplace(q.whole(i, 0), Balance{QString::fromUtf8(q.text(i, 1)), Currency::fromRaw(q.whole(i, 2)), Currency::fromRaw(q.whole(i, 3)),
                                           Currency::fromRaw(q.whole(i, 4))});
    return out;
}

struct FloorLedger {
    int lines = 0;
    Currency opening;
    Currency debit;
    Currency credit;
};

// The customer's balance brought forward and its lines of the period with what the ledger shows of
// them (date, kind, slip, line, text, amounts), in the ledger's order: the period's first and last
// days ?1 and ?2, the customer ?3 ($1, $2, $3 on PostgreSQL).
const char *const LedgerOpeningSql =
    "SELECT (SELECT COALESCE(FirstClaim, 0) FROM Customer WHERE ID = ?3)"
    " + (SELECT COALESCE(SUM(Total), 0) FROM SaleMast WHERE CustomerID = ?3 AND SalesDate < ?1 AND COALESCE(Fix_0, 0) <> 0)"
    " + (SELECT COALESCE(SUM(D.SubTotal), 0) FROM SaleClDel D JOIN SaleClMat M ON D.ID = M.ID"
    "    WHERE M.CustomerID = ?3 AND M.SimeDate < ?1 AND D.ItemNo IN (9201, 9222))"
    " - (SELECT COALESCE(SUM(SumMoney), 0) FROM MInnMast WHERE CustomerID = ?3 AND MInnDate < ?1)";
const char *const LedgerLinesSql =
    "SELECT M.SalesDate, 2, M.SalesNo, D.ItemNo, C.CostName, D.SubTotal, 0"
    " FROM SaleDetl D JOIN SaleMast M ON D.ID = M.ID LEFT JOIN CostMast C ON D.CostNo = C.CostNo"
    " WHERE M.CustomerID = ?3 AND M.SalesDate BETWEEN ?1 AND ?2 AND D.ItemNo <> 9112 AND D.ItemNo <> 9113"
    " AND COALESCE(M.Fix_0, 0) <> 0"
    " UNION ALL SELECT M.SimeDate, 4, 0, M.ID, '', D.SubTotal, 0 FROM SaleClDel D JOIN SaleClMat M"
    " ON D.ID = M.ID WHERE M.CustomerID = ?3 AND M.SimeDate BETWEEN ?1 AND ?2 AND D.ItemNo IN (9201, 9222)"
    " UNION ALL SELECT M.MInnDate, 3, M.CardNo, D.ItemNo, H.HowtoName, 0, D.Money FROM MInnDetl D"
    " JOIN MInnMast M ON D.ID = M.ID LEFT JOIN HowToTo H ON D.HowtoNo = H.HowtoNo"
    " WHERE M.CustomerID = ?3 AND M.MInnDate BETWEEN ?1 AND ?2"
    " ORDER BY 1, 2, 3, 4";

// SQLite: through the sqlite3 C interface on the floor's first connection.
FloorLedger floorLedgerSqlite(const floors::ReadConnections &readers, qint64 customer, const QDate &from, const QDate &to)
{
    FloorLedger out;
    sqlite3 *h = readers.first();
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    {
        floors::SqliteRows q(h, LedgerOpeningSql, {floors::IsoText(from), floors::IsoText(to)}, {customer});
        if (q.next())
            out.opening = Currency::fromRaw(q.whole(0));
    }
    {
        floors::SqliteRows q(h, LedgerLinesSql, {floors::IsoText(from), floors::IsoText(to)}, {customer});
        while (q.next()) {
            q.day(0);
            q.whole(2);
            q.whole(3);
            q.text(4);
            out.debit += Currency::fromRaw(q.whole(5));
            out.credit += Currency::fromRaw(q.whole(6));
            ++out.lines;
        }
    }
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
    return out;
}

// PostgreSQL: through libpq, the same statements with $n for ?n.
FloorLedger floorLedgerPostgres(floors::PgReader &pg, qint64 customer, const QDate &from, const QDate &to)
{
    const std::vector<QByteArray> params{floors::PgDay(from), floors::PgDay(to), QByteArray::number(customer)};
    const auto dollars = [](const char *sql) { return QByteArray(sql).replace('?', '$'); };
    FloorLedger out;
    pg.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    {
        // The opening's statement has no last day: the customer is its second parameter.
        const QByteArray sql = QByteArray(LedgerOpeningSql).replace("?3", "$2").replace("?1", "$1");
        const floors::PgReader::Result q = pg.query(sql.constData(), {params[0], params[2]});
        if (q.rows() > 0)
            out.opening = Currency::fromRaw(q.whole(0, 0));
    }
    const floors::PgReader::Result q = pg.query(dollars(LedgerLinesSql).constData(), params);
    pg.exec("COMMIT");
    for (int i = 0; i < q.rows(); ++i) {
        q.day(i, 0);
        q.whole(i, 2);
        q.whole(i, 3);
        q.text(i, 4);
        out.debit += Currency::fromRaw(q.whole(i, 5));
        out.credit += Currency::fromRaw(q.whole(i, 6));
        ++out.lines;
    }
    return out;
}

// The program's best time for the balances of a month and of the fiscal year, by engine.
std::map<QString, std::array<double, 2>> programBalanceTimes;

void measure(const char *engine, Db &db)
{
    const LedgerSide &side = CustomerLedgerSide();
    // As many reader threads as the program may use.
    std::unique_ptr<floors::ReadConnections> readers;
    std::unique_ptr<floors::PgReader> pg;
    if (db.isSqlite())
        readers = std::make_unique<floors::ReadConnections>(db.sqliteHandle());
    else
        pg = std::make_unique<floors::PgReader>(db);
    const auto floorBalances = [&](const QDate &from, const QDate &to) {
        return readers ? floorBalancesSqlite(*readers, from, to) : floorBalancesPostgres(*pg, from, to);
    };
    QElapsedTimer t;
    t.start();
    struct Period {
        const char *name;
        QDate from, to;
    };
    floorBalances(QDate(2024, 10, 1), QDate(2024, 10, 31)); // warms the engine's cache for both
    int period = 0;
    for (const Period &p : {Period{"balances, one month", QDate(2024, 10, 1), QDate(2024, 10, 31)},
                            Period{"balances, fiscal year", QDate(2024, 4, 1), QDate(2025, 3, 31)}}) {
        // The best of three turns of each, alternating, the floor first and last by turns.
        double floor = 1e9, layer = 1e9;
        Balances floorRows;
        BalanceSummary s;
        for (int run = 0; run < 3; ++run) {
            for (int part = 0; part < 2; ++part) {
                t.restart();
                if ((run + part) % 2 == 0) {
                    floorRows = floorBalances(p.from, p.to);
                    floor = std::min(floor, seconds(t));
                } else {
                    s = BuildBalances(db, side, {p.from, p.to, false});
                    layer = std::min(layer, seconds(t));
                }
            }
        }
        Balances rows;
        for (const PartnerBalance &b : s.rows)
            rows.emplace(b.partnerId, Balance{b.name, b.opening, b.debit, b.credit});
        if (rows != floorRows || rows.size() != size_t(s.rows.size()))
            std::fprintf(stderr, "%s: %s differ: %lld rows, floor %zu\n", engine, p.name, qlonglong(s.rows.size()), floorRows.size());
        line(engine, p.name, layer, floor);
        programBalanceTimes[QString::fromLatin1(engine)][size_t(period++)] = layer;
    }
    // The best of three turns of each, alternating, the floor first and last by turns.
    FloorLedger f;
    Ledger ledger;
    const QDate from(2024, 4, 1), to(2025, 3, 31);
    const TurnTimes ledgerTimes = BestOfAlternatingTurns(
        [&] { ledger = BuildLedger(db, side, 1, {from, to, false}); },
        [&] { f = readers ? floorLedgerSqlite(*readers, 1, from, to) : floorLedgerPostgres(*pg, 1, from, to); });
    const double floor = ledgerTimes.floor, layer = ledgerTimes.program;
    if (ledger.lines.size() != f.lines + 1 || ledger.opening != f.opening || ledger.totalDebit != f.debit
        || ledger.totalCredit != f.credit || ledger.closing != f.opening + f.debit - f.credit)
        std::fprintf(stderr, "%s: the ledger holds %lld lines from %s to %s, the floor %d from %s to %s\n", engine,
                     qlonglong(ledger.lines.size()), qPrintable(ledger.opening.toString()), qPrintable(ledger.closing.toString()),
                     f.lines, qPrintable(f.opening.toString()), qPrintable((f.opening + f.debit - f.credit).toString()));
    std::printf("%-10s the busiest customer's year: %d lines\n", engine, f.lines);
    line(engine, "ledger, fiscal year", layer, floor);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int customers = argc > 1 ? std::max(10, std::atoi(argv[1])) : 10000;
    const int slips = argc > 2 ? std::max(100, std::atoi(argv[2])) : 200000;

    QTemporaryDir dir;
    FillAndMeasureOnEachEngine(
        dir.path(), [&](Db &db) { fill(db, customers, slips); },
        [&](const char *engine, Db &db) { measure(engine, db); });
    const auto sqlite = programBalanceTimes.find(QStringLiteral("SQLite"));
    const auto pg = programBalanceTimes.find(QStringLiteral("PostgreSQL"));
    if (sqlite != programBalanceTimes.end() && pg != programBalanceTimes.end())
        std::printf("SQLite's time over PostgreSQL's: balances, one month %.2f; balances, fiscal year %.2f\n",
                    sqlite->second[0] / pg->second[0], sqlite->second[1] / pg->second[1]);
    return 0;
}
