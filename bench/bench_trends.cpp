// The sales trend by customer over one fiscal year and the collection schedule, each next to its
// floor: the trend's grouped statement (customer and month) and the schedule's SELECT, each read
// whole with every column as its type.
// Usage: bench_trends [lines] [customers]   (default 1,000,000 sales lines of 10,000 customers over
// the fiscal year April 2024 to March 2025, and 10,000 customers x 12 months = 120,000 invoices).
// PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "ledger/ClosingSchedule.h"
#include "reports/Trends.h"
#include "sales/IssuedInvoices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int LinesPerSlip = 4;
const DateRange Year{QDate(2024, 4, 1), QDate(2025, 3, 31)};

void fill(Db &db, int lines, int customers)
{
    DbTransaction tx(db);
    {
        DbBulkInsert bulk(db, QStringLiteral("Customer"),
                          {QStringLiteral("CustomerNo"), QStringLiteral("CustomerName"), QStringLiteral("Fix_4")});
        for (int i = 0; i < customers; ++i)
            bulk.addRow(QStringLiteral("C%1").arg(i, 7, 10, QChar(u'0')), QStringLiteral("得意先 %1").arg(i), 201 + i % 3);
        bulk.finish();
    }
    const int slips = (lines + LinesPerSlip - 1) / LinesPerSlip;
    {
        DbBulkInsert head(db, QStringLiteral("SaleMast"),
                          {QStringLiteral("ID"), QStringLiteral("SalesNo"), QStringLiteral("CustomerID"), QStringLiteral("SalesDate")});
        for (int s = 1; s <= slips; ++s)
            head.addRow(s, s, qint64(s % customers + 1), Year.from.addDays(s % 365));
        head.finish();
    }
    {
        DbBulkInsert detail(db, QStringLiteral("SaleDetl"),
                            {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("CostNo"), QStringLiteral("Number"),
                             QStringLiteral("Price"), QStringLiteral("SubTotal"), QStringLiteral("Henpin"),
                             QStringLiteral("Waribiki")});
        for (int i = 0; i < lines; ++i) {
            const double number = 1 + i % 3;
            const Currency price = Currency::fromYen(380 + i % 500);
            detail.addRow(qint64(i / LinesPerSlip + 1), i % LinesPerSlip + 1, qint64(i % 997 + 1), number, price,
                          Currency::fromDouble(price.toDouble() * number), Currency(), Currency());
        }
        detail.finish();
    }
    ResyncIdentity(db, *FindTable(QStringLiteral("SaleMast")));
    {
        DbBulkInsert bulk(db, QStringLiteral("SaleClMat"),
                          {QStringLiteral("CustomerID"), QStringLiteral("SimeDate"), QStringLiteral("SihaDate"),
                           QStringLiteral("ZenClaim"), QStringLiteral("ConInMoney"), QStringLiteral("Kurikosi"),
                           QStringLiteral("ConPrice"), QStringLiteral("ConTax"), QStringLiteral("ConTotal"),
                           QStringLiteral("ConClaim"), QStringLiteral("MinnFlg")});
        for (int i = 0; i < customers; ++i)
            for (int m = 0; m < 12; ++m) {
                const QDate closing = Year.from.addMonths(m + 1).addDays(-1);
                bulk.addRow(qint64(i + 1), closing, closing.addMonths(1), Currency::fromYen(10000),
                            Currency::fromYen(5000), Currency::fromYen(5000), Currency::fromYen(20000),
                            Currency::fromYen(2000), Currency::fromYen(22000), Currency::fromYen(27000), m < 6);
            }
        bulk.finish();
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

// The best of three runs of each, alternating, so that neither gets a colder cache.
template <typename A, typename B> std::pair<double, double> bestOf(A layer, B floor)
{
    QElapsedTimer t;
    double bestLayer = 1e9, bestFloor = 1e9;
    for (int run = 0; run < 3; ++run) {
        t.restart();
        floor();
        bestFloor = std::min(bestFloor, seconds(t));
        layer();
        bestLayer = std::min(bestLayer, seconds(t));
    }
    return {bestLayer, bestFloor};
}

void measure(const char *engine, Db &db)
{
    QElapsedTimer t;
    t.start();
    // The trend by customer, amount: the grouped statement read whole, then the same through the
    // query object with its pivot into months.
    std::size_t trendRows = 0;
    int floorGroups = 0;
    const auto [trend, trendFloor] = bestOf(
        [&] { trendRows = QueryTrend(db, TrendSide::Sales, 0, TrendMeasure::Amount, Year, 0).size(); },
        [&] {
            DbQuery q(db, TrendSql(TrendSide::Sales, 0, TrendMeasure::Amount, false));
            q.bind(0, Year.from).bind(1, Year.to);
            q.exec();
            floorGroups = 0;
            while (q.next()) {
                q.int64(0);
                q.text(1);
                q.integer(2);
                q.money(3);
                ++floorGroups;
            }
        });
    std::size_t scheduleRows = 0;
    int floorInvoices = 0;
    const auto [schedule, scheduleFloor] = bestOf(
        [&] { scheduleRows = LoadClosingSchedule(db, InvoiceSide(), QDate(2024, 4, 1), 0, true).size(); },
        [&] {
            DbQuery q(db, QStringLiteral(
                              "SELECT M.ID, M.CustomerID, M.SihaDate, M.SimeDate, P.CustomerName, M.ZenClaim, M.ConInMoney, "
                              "M.ConTotal, M.ConClaim, M.MinnFlg, H.HowtoNo, H.Bunrui, H.HowtoName "
                              "FROM SaleClMat M LEFT JOIN Customer P ON P.ID = M.CustomerID "
                              "LEFT JOIN HowToTo H ON H.HowtoNo = P.Fix_4 "
                              "WHERE (COALESCE(M.MinnFlg, 0) = 0 OR M.SimeDate >= ?) "
                              "ORDER BY M.SihaDate, M.CustomerID, M.SimeDate, M.ID"));
            q.bind(0, QDate(2024, 4, 1));
            q.exec();
            floorInvoices = 0;
            while (q.next()) {
                // Every column read as its type, as the schedule reads it.
                q.int64(0);
                q.int64(1);
                q.date(2);
                q.date(3);
                q.text(4);
                for (int c = 5; c < 9; ++c)
                    q.money(c);
                q.boolean(9);
                q.integer(10);
                q.text(11);
                q.text(12);
                ++floorInvoices;
            }
        });
    std::printf("%-10s %lld customers in the trend (%d groups), %lld invoices listed (floor %d)\n", engine,
                qlonglong(trendRows), floorGroups, qlonglong(scheduleRows), floorInvoices);
    line(engine, "sales trend by customer, a year", trend, trendFloor);
    line(engine, "collection schedule, with collected", schedule, scheduleFloor);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(100, std::atoi(argv[1])) : 1000000;
    const int customers = argc > 2 ? std::max(10, std::atoi(argv[2])) : 10000;

    QTemporaryDir dir;
    FillAndMeasureOnEachEngine(
        dir.path(), [&](Db &db) { fill(db, lines, customers); },
        [&](const char *engine, Db &db) { measure(engine, db); }, false);
    return 0;
}
