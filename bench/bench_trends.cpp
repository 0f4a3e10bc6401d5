// The sales trend by customer over one fiscal year and the collection schedule, each next to its
// floor: the trend's amounts by customer and month in one GROUP BY written apart from the program
// (on SQLite the lines read in stored order, each finding its slip by its key, as the program reads
// them; on PostgreSQL grouped on each date truncated to its month), and the schedule's invoices in
// one plain SELECT read whole with every column as its type, checked to list the same invoices in
// the same order with the same claims. The floors read on a connection of their own through the
// sqlite3 C interface or libpq.
// Usage: bench_trends [lines] [customers]   (default 1,000,000 sales lines of 10,000 customers over
// the fiscal year April 2024 to March 2025, and 10,000 customers x 12 months = 120,000 invoices).
// PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "EngineRows.h"
#include "FloorReads.h"
#include "Turns.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "ledger/ClosingSchedule.h"
#include "reports/Trends.h"
#include "sales/IssuedInvoices.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

constexpr int LinesPerSlip = 4;
// What the schedule's floor read of the columns it does not compare, kept so that reading them
// stays in its work.
volatile qint64 g_floorRead = 0;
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

void line(const char *engine, const char *what, double layer, double floor)
{
    std::printf("%-10s %-34s %9.4f s   floor %9.4f s   ratio %7.2f\n", engine, what, layer, floor, layer / floor);
}

void measure(const char *engine, Db &db)
{
    // Program and floor of each take alternating turns, the best of three of each counting; they
    // only read, so every turn starts from the same database.
    // The trend by customer, amount: the program's rows pivoted into months, against the amounts by
    // customer and month summed as an engineer who knows the engine would (on SQLite the lines read
    // in stored order, each finding its slip by its key, the month cut from the stored text; on PostgreSQL each date truncated to its month as a timestamp, a plain
    // eight-byte key; each group's month made a number only after summing; the year, which spans
    // the table, scanned plainly, in parallel where the server chooses; the names joined to the
    // groups after summing; the rows kept as read, the check's maps made after the timing).
    std::vector<TrendRow> trendRows;
    // The floor's groups as read: customer, name, month (year * 12 + month - 1) and amount; laid
    // into maps for the check after the timing.
    struct FloorGroup {
        qint64 id;
        QString name;
        int month;
        qint64 amount;
    };
    std::vector<FloorGroup> floorRows;
    const bool sqlite = db.isSqlite();
    // The floors read on a connection of their own: a read-only SQLite one through the sqlite3 C
    // interface (the program's page cache, no memory map), a libpq one on PostgreSQL.
    std::unique_ptr<floors::ReadConnections> reader;
    std::unique_ptr<floors::PgReader> pg;
    if (sqlite)
        reader = std::make_unique<floors::ReadConnections>(db.sqliteHandle(), 1);
    else
        pg = std::make_unique<floors::PgReader>(db);
    sqlite3 *floor = reader ? reader->first() : nullptr;
    const auto [trend, trendFloor] = BestOfAlternatingTurns(
        [&] { trendRows = QueryTrend(db, TrendSide::Sales, 0, TrendMeasure::Amount, Year, 0); },
        [&] {
            floorRows.clear();
            if (sqlite) {
                floors::SqliteRows q(
                    floor, // the floor's own connection
                    "SELECT T.CustomerID, P.CustomerName, CAST(substr(T.m, 1, 4) AS INTEGER) * 12 + CAST(substr(T.m, 6, 2) AS INTEGER) - 1,"
                    " T.amount FROM (SELECT M.CustomerID, substr(M.SalesDate, 1, 7) AS m,"
                    " SUM(COALESCE(D.SubTotal, 0) + ABS(COALESCE(D.Henpin, 0)) + ABS(COALESCE(D.Waribiki, 0))) AS amount"
                    " FROM SaleDetl D NOT INDEXED CROSS JOIN SaleMast M ON M.ID = D.ID WHERE M.SalesDate BETWEEN ?1 AND ?2"
                    " AND D.ItemNo < 9000 GROUP BY M.CustomerID, 2) T JOIN Customer P ON P.ID = T.CustomerID",
                    {floors::IsoText(Year.from), floors::IsoText(Year.to)});
                while (q.next()) {
                    const QByteArrayView name = q.text(1);
                    floorRows.push_back({q.whole(0), QString::fromUtf8(name.data(), name.size()), int(q.whole(2)), q.whole(3)});
                }
                return;
            }
            const floors::PgReader::Result q = pg->query(
                "SELECT T.CustomerID, P.CustomerName, CAST(date_part('year', T.m) AS integer) * 12 + CAST(date_part('month', T.m) AS integer) - 1,"
                " T.amount FROM (SELECT M.CustomerID, date_trunc('month', CAST(M.SalesDate AS timestamp)) AS m,"
                " SUM(COALESCE(D.SubTotal, 0) + ABS(COALESCE(D.Henpin, 0)) + ABS(COALESCE(D.Waribiki, 0))) AS amount"
                " FROM SaleDetl D JOIN SaleMast M ON M.ID = D.ID WHERE M.SalesDate BETWEEN $1 AND $2"
                " AND D.ItemNo < 9000 GROUP BY M.CustomerID, 2) T JOIN Customer P ON P.ID = T.CustomerID",
                {floors::PgDay(Year.from), floors::PgDay(Year.to)});
            for (int i = 0; i < q.rows(); ++i)
                floorRows.push_back({q.whole(i, 0), QString::fromUtf8(q.text(i, 1)), int(q.whole(i, 2)), q.whole(i, 3)});
        });
    std::map<std::pair<qint64, int>, qint64> floorAmounts;
    std::map<qint64, QString> floorNames;
    for (const FloorGroup &g : floorRows) {
        floorNames[g.id] = g.name;
        floorAmounts[{g.id, g.month}] = g.amount;
    }
    const int first = Year.from.year() * 12 + Year.from.month() - 1;
    std::size_t cells = 0;
    bool same = trendRows.size() == floorNames.size() && floorAmounts.size() == floorRows.size();
    for (const TrendRow &r : trendRows) {
        same = same && floorNames.count(r.id) && floorNames[r.id] == r.name;
        for (int m = 0; m < 12; ++m) {
            const auto at = floorAmounts.find({r.id, first + m});
            const bool inFloor = at != floorAmounts.end();
            same = same && inFloor == r.amounts[std::size_t(m)].has_value()
                   && (!inFloor || at->second == r.amounts[std::size_t(m)]->raw());
            cells += inFloor;
        }
    }
    if (!same || cells != floorAmounts.size())
        std::fprintf(stderr, "%s: the trend differs from its floor\n", engine);
    const std::size_t trendCount = trendRows.size();
    const int floorGroups = int(floorAmounts.size());
    QList<ScheduleRow> scheduleList;
    std::vector<std::pair<qint64, qint64>> floorList; // each invoice's ID and claim, in the floor's order
    const auto [schedule, scheduleFloor] = BestOfAlternatingTurns(
        [&] { scheduleList = LoadClosingSchedule(db, InvoiceSide(), QDate(2024, 4, 1), 0, true); },
        [&] {
            // Every column read as its type, as the schedule reads it.
            static const char *const sql =
                "SELECT M.ID, M.CustomerID, M.SihaDate, M.SimeDate, P.CustomerName, M.ZenClaim, M.ConInMoney, "
                "M.ConTotal, M.ConClaim, M.MinnFlg, H.HowtoNo, H.Bunrui, H.HowtoName "
                "FROM SaleClMat M LEFT JOIN Customer P ON P.ID = M.CustomerID "
                "LEFT JOIN HowToTo H ON H.HowtoNo = P.Fix_4 "
                "WHERE (COALESCE(M.MinnFlg, 0) = 0 OR M.SimeDate >= ?1) "
                "ORDER BY M.SihaDate, M.CustomerID, M.SimeDate, M.ID";
            floorList.clear();
            qint64 read = 0; // what the other columns came to, so that reading them is not left out
            if (sqlite) {
                floors::SqliteRows q(floor, sql, {floors::IsoText(QDate(2024, 4, 1))});
                while (q.next()) {
                    floorList.emplace_back(q.whole(0), q.whole(8));
                    read += q.whole(1) + q.day(2).day() + q.day(3).day() + q.text(4).size() + q.whole(5) + q.whole(6) + q.whole(7)
                            + q.whole(9) + q.whole(10) + q.text(11).size() + q.text(12).size();
                }
            } else {
                const floors::PgReader::Result q = pg->query(QByteArray(sql).replace("?1", "$1").constData(), {floors::PgDay(QDate(2024, 4, 1))});
                for (int i = 0; i < q.rows(); ++i) {
                    floorList.emplace_back(q.whole(i, 0), q.whole(i, 8));
                    read += q.whole(i, 1) + q.day(i, 2).day() + q.day(i, 3).day() + q.text(i, 4).size() + q.whole(i, 5) + q.whole(i, 6)
                            + q.whole(i, 7) + (q.text(i, 9) == "t") + q.whole(i, 10) + q.text(i, 11).size() + q.text(i, 12).size();
                }
            }
            g_floorRead = read;
        });
    bool sameSchedule = qsizetype(floorList.size()) == scheduleList.size();
    for (qsizetype i = 0; sameSchedule && i < scheduleList.size(); ++i)
        sameSchedule = floorList[std::size_t(i)] == std::pair<qint64, qint64>{scheduleList[i].ID, scheduleList[i].ConClaim.raw()};
    if (!sameSchedule)
        std::fprintf(stderr, "%s: the collection schedule differs from its floor\n", engine);
    const qsizetype scheduleRows = scheduleList.size();
    const int floorInvoices = int(floorList.size());
    std::printf("%-10s %lld customers in the trend (%d groups), %lld invoices listed (floor %d)\n", engine,
                qlonglong(trendCount), floorGroups, qlonglong(scheduleRows), floorInvoices);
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
