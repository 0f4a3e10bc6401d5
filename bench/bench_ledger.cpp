// The customer balances for a month and for a fiscal year, and the year's ledger of the busiest
// customer, each next to its floor: the same sums in one statement, each table grouped by customer
// and the groups joined to the customers' names, and the
// customer's balance brought forward in one statement and its lines in one plain UNION ALL ...
// ORDER BY.
// Usage: bench_ledger [customers] [slips]   (default 10,000 customers, 200,000 slips of 5 lines =
// 1,000,000 slip lines, 120,000 invoices, 120,000 receipts). PostgreSQL is measured too when
// MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "reports/PartnerLedger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>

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

// The same sums as the balances, in one statement, by customer (compared key by key with the
// program's rows): each table grouped by customer on its own, the groups joined to the customers
// with their names and opening balances. On SQLite the slips and payments up to the period's end
// (most of their tables) are read in stored order and the invoices' tax lines each find their
// invoice by its key, as one who knows the engine would.
Balances floorBalances(Db &db, const QDate &from, const QDate &to)
{
    const QString scan = db.isSqlite() ? QStringLiteral(" NOT INDEXED") : QString();
    const QString join = db.isSqlite() ? QStringLiteral("CROSS JOIN") : QStringLiteral("JOIN");
    DbQuery q(db, QStringLiteral(
                      "SELECT C.ID, C.CustomerName, COALESCE(C.FirstClaim, 0) + COALESCE(S.O, 0) + COALESCE(T.O, 0) - COALESCE(P.O, 0),"
                      " COALESCE(S.D, 0) + COALESCE(T.D, 0), COALESCE(P.C, 0) FROM Customer C"
                      " LEFT JOIN (SELECT CustomerID AS ID, SUM(CASE WHEN SalesDate < ? THEN Total ELSE 0 END) AS O,"
                      "  SUM(CASE WHEN SalesDate >= ? THEN Total ELSE 0 END) AS D FROM SaleMast%1"
                      "  WHERE COALESCE(Fix_0, 0) <> 0 AND (SalesDate < ? OR SalesDate BETWEEN ? AND ?) GROUP BY CustomerID) S"
                      "  ON S.ID = C.ID"
                      " LEFT JOIN (SELECT M.CustomerID AS ID, SUM(CASE WHEN M.SimeDate < ? THEN D.SubTotal ELSE 0 END) AS O,"
                      "  SUM(CASE WHEN M.SimeDate >= ? THEN D.SubTotal ELSE 0 END) AS D"
                      "  FROM SaleClDel D %2 SaleClMat M ON M.ID = D.ID"
                      "  WHERE D.ItemNo IN (9201, 9222) AND (M.SimeDate < ? OR M.SimeDate BETWEEN ? AND ?) GROUP BY M.CustomerID) T"
                      "  ON T.ID = C.ID"
                      " LEFT JOIN (SELECT CustomerID AS ID, SUM(CASE WHEN MInnDate < ? THEN SumMoney ELSE 0 END) AS O,"
                      "  SUM(CASE WHEN MInnDate >= ? THEN SumMoney ELSE 0 END) AS C FROM MInnMast%1"
                      "  WHERE MInnDate < ? OR MInnDate BETWEEN ? AND ? GROUP BY CustomerID) P"
                      "  ON P.ID = C.ID")
                      .arg(scan, join));
    int at = 0;
    for (int part = 0; part < 3; ++part, at += 5)
        q.bind(at, from).bind(at + 1, from).bind(at + 2, from).bind(at + 3, from).bind(at + 4, to);
    q.exec();
    Balances out;
    while (q.next())
        out.emplace(q.int64(0), Balance{q.text(1), q.money(2), q.money(3), q.money(4)});
    return out;
}

struct FloorLedger {
    int lines = 0;
    Currency opening;
    Currency debit;
    Currency credit;
};

// The customer's balance brought forward and its lines of the period with what the ledger shows of
// them (date, kind, slip, line, text, amounts), in the ledger's order.
FloorLedger floorLedger(Db &db, qint64 customer, const QDate &from, const QDate &to)
{
    FloorLedger out;
    {
        DbQuery q(db, QStringLiteral(
                          "SELECT (SELECT COALESCE(FirstClaim, 0) FROM Customer WHERE ID = ?)"
                          " + (SELECT COALESCE(SUM(Total), 0) FROM SaleMast WHERE CustomerID = ? AND SalesDate < ?"
                          "    AND COALESCE(Fix_0, 0) <> 0)"
                          " + (SELECT COALESCE(SUM(D.SubTotal), 0) FROM SaleClDel D JOIN SaleClMat M ON D.ID = M.ID"
                          "    WHERE M.CustomerID = ? AND M.SimeDate < ? AND D.ItemNo IN (9201, 9222))"
                          " - (SELECT COALESCE(SUM(SumMoney), 0) FROM MInnMast WHERE CustomerID = ? AND MInnDate < ?)"));
        q.bind(0, customer).bind(1, customer).bind(2, from).bind(3, customer).bind(4, from).bind(5, customer).bind(6, from);
        q.exec();
        if (q.next())
            out.opening = q.money(0);
    }
    DbQuery q(db, QStringLiteral(
                      "SELECT M.SalesDate, 2, M.SalesNo, D.ItemNo, C.CostName, D.SubTotal, 0"
                      " FROM SaleDetl D JOIN SaleMast M ON D.ID = M.ID LEFT JOIN CostMast C ON D.CostNo = C.CostNo"
                      " WHERE M.CustomerID = ? AND M.SalesDate BETWEEN ? AND ? AND D.ItemNo <> 9112 AND D.ItemNo <> 9113"
                      " AND COALESCE(M.Fix_0, 0) <> 0"
                      " UNION ALL SELECT M.SimeDate, 4, 0, M.ID, '', D.SubTotal, 0 FROM SaleClDel D JOIN SaleClMat M"
                      " ON D.ID = M.ID WHERE M.CustomerID = ? AND M.SimeDate BETWEEN ? AND ? AND D.ItemNo IN (9201, 9222)"
                      " UNION ALL SELECT M.MInnDate, 3, M.CardNo, D.ItemNo, H.HowtoName, 0, D.Money FROM MInnDetl D"
                      " JOIN MInnMast M ON D.ID = M.ID LEFT JOIN HowToTo H ON D.HowtoNo = H.HowtoNo"
                      " WHERE M.CustomerID = ? AND M.MInnDate BETWEEN ? AND ?"
                      " ORDER BY 1, 2, 3, 4"));
    int at = 0;
    for (int part = 0; part < 3; ++part, at += 3)
        q.bind(at, customer).bind(at + 1, from).bind(at + 2, to);
    q.exec();
    while (q.next()) {
        q.date(0);
        q.int64(2);
        q.int64(3);
        q.text(4);
        out.debit += q.money(5);
        out.credit += q.money(6);
        ++out.lines;
    }
    return out;
}

void measure(const char *engine, Db &db)
{
    const LedgerSide &side = CustomerLedgerSide();
    QElapsedTimer t;
    t.start();
    struct Period {
        const char *name;
        QDate from, to;
    };
    floorBalances(db, QDate(2024, 10, 1), QDate(2024, 10, 31)); // warms the engine's cache for both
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
                    floorRows = floorBalances(db, p.from, p.to);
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
    }
    // The best of three runs of each, alternating.
    double floor = 1e9, layer = 1e9;
    FloorLedger f;
    Ledger ledger;
    for (int run = 0; run < 3; ++run) {
        t.restart();
        f = floorLedger(db, 1, QDate(2024, 4, 1), QDate(2025, 3, 31));
        floor = std::min(floor, seconds(t));
        ledger = BuildLedger(db, side, 1, {QDate(2024, 4, 1), QDate(2025, 3, 31), false});
        layer = std::min(layer, seconds(t));
    }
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
    return 0;
}
