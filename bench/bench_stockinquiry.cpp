// The stock inquiry over J journal rows (default 2,000,000) of 2,000 foods, each next to the floor
// of the plain GROUP BY (or plain SELECT) of the same rows read into memory, measured in the same
// run:
//  1. the stock list at a date (valued, by food);
//  2. the in/out summary of one month (carry-over and flows per food);
//  3. the history of one food with 1,200 movements in that month (20 readings a turn); its floor
//     reads the food's rows before the month (the carry-over) and the month's rows by slip.
// Usage: bench_stockinquiry [J]. PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "Turns.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "stock/StockInquiry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kFoods = 2000;
constexpr int kHistoryMoves = 1200;
constexpr int kHistoryTurns = 20;
const QDate kFirstDay(2024, 1, 1);
const QDate kMonthStart(2025, 11, 1);
const QDate kMonthEnd(2025, 11, 30);

QList<int> prepare(Db &db, int rows)
{
    CreateOrUpgradeDatabase(db);
    QList<int> ids;
    DbTransaction tx(db);
    DbQuery f(db, QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, SiireUnit, Price, TaxChk) "
                                 "VALUES (?, ?, ?, 'g', '袋', ?, ?) RETURNING ID"));
    for (int i = 1; i <= kFoods; ++i) {
        f.bind(0, QStringLiteral("F%1").arg(i, 5, 10, QLatin1Char('0')))
            .bind(1, QStringLiteral("材料 %1").arg(i))
            .bind(2, i % 4 == 0 ? 0.333 : 1000)
            .bind(3, Currency::fromYen(100 + i % 900))
            .bind(4, i % 2 == 0);
        if (f.first())
            ids << f.integer(0);
        f.finish();
    }
    DbBulkInsert moves(db, QStringLiteral("Stockfoods"),
                       {QStringLiteral("Card"), QStringLiteral("CardID"), QStringLiteral("ItemNo"),
                        QStringLiteral("WillDate"), QStringLiteral("DueDate"), QStringLiteral("FoodsID"),
                        QStringLiteral("NumberL"), QStringLiteral("NumberR"), QStringLiteral("OutInFlag"),
                        QStringLiteral("CardNo")});
    for (int i = 0; i < rows - kHistoryMoves; ++i) {
        const QDate date = kFirstDay.addDays(i % 730);
        const int food = ids[int(quint64(i) * 2654435761u % quint64(ids.size()))];
        const double quantity = double(1 + i % 50000) / 10000.0 * 37;
        const bool in = i % 3 != 0;
        moves.addRow(QString::number(2 + i % 4), 1 + i / 10, 1 + i % 10, date, date, food, in ? quantity : 0.0,
                     in ? 0.0 : quantity, i % 17 != 0, 1 + i / 10);
    }
    // The food whose history is read: 1,200 sales of one month, one slip each.
    for (int k = 0; k < kHistoryMoves; ++k) {
        const QDate date = kMonthStart.addDays(k % 30);
        moves.addRow(QStringLiteral("3"), 10000000 + k, 1, date, date, ids[0], 0.0, 1.5, true, 10000000 + k);
    }
    moves.finish();
    tx.commit();
    // A plain statement: PostgreSQL prepares no ANALYZE.
    db.exec(db.isSqlite() ? QStringLiteral("ANALYZE") : QStringLiteral("ANALYZE Stockfoods"));
    return ids;
}

// The best of three turns each, alternating, so that neither pays for a cold cache alone.
void compare(const char *engine, const char *what, const std::function<long long()> &work,
             const std::function<long long()> &floorWork)
{
    long long n = 0, floorN = 0;
    const TurnTimes t = BestOfAlternatingTurns([&] { n = work(); }, [&] { floorN = floorWork(); });
    std::printf("%-10s %-22s %6lld rows %7.3f s  floor %7.3f s (%lld rows)  ratio %.2f\n", engine, what, n, t.program,
                t.floor, floorN, t.ratio());
    if (n != floorN)
        std::fprintf(stderr, "%s: %s differs from its floor\n", engine, what);
    std::fflush(stdout);
}

long long readAll(DbQuery &q, int columns)
{
    long long n = 0;
    QList<QVariant> keep;
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            keep << q.value(c);
        ++n;
    }
    return n;
}

void measure(const char *engine, Db &db, int rows)
{
    const QList<int> ids = prepare(db, rows);
    const QDate asOf = kFirstDay.addDays(700);
    compare(
        engine, "stock list",
        [&] {
            return (long long)StockInquiry::stockList(db, asOf, StockInquiry::GroupNone, std::nullopt, StockPriceStandard)
                .rows.size();
        },
        [&] {
            DbQuery q(db, QStringLiteral("SELECT FoodsID, SUM(COALESCE(NumberL, 0) - COALESCE(NumberR, 0)) FROM "
                                         "Stockfoods WHERE OutInFlag = 1 AND DueDate <= ? GROUP BY FoodsID"));
            q.bind(0, asOf).exec();
            return readAll(q, 2);
        });
    compare(
        engine, "in/out summary (month)",
        [&] {
            return (long long)StockInquiry::inOutSummary(db, kMonthStart, kMonthEnd, StockInquiry::GroupNone, std::nullopt)
                .rows.size();
        },
        [&] {
            DbQuery before(db, QStringLiteral("SELECT FoodsID, SUM(COALESCE(NumberL, 0) - COALESCE(NumberR, 0)) FROM "
                                              "Stockfoods WHERE OutInFlag = 1 AND DueDate < ? GROUP BY FoodsID"));
            before.bind(0, kMonthStart).exec();
            // Read before the next statement: PostgreSQL keeps one result at a time. The foods
            // listed are those with rows before the end.
            QHash<qint64, std::array<double, 3>> foods;
            while (before.next())
                foods[before.int64(0)][0] = before.real(1);
            DbQuery flows(db, QStringLiteral("SELECT FoodsID, SUM(COALESCE(NumberL, 0)), SUM(COALESCE(NumberR, 0)) FROM "
                                             "Stockfoods WHERE OutInFlag = 1 AND DueDate >= ? AND DueDate <= ? "
                                             "GROUP BY FoodsID"));
            flows.bind(0, kMonthStart).bind(1, kMonthEnd).exec();
            while (flows.next()) {
                auto &f = foods[flows.int64(0)];
                f[1] = flows.real(1);
                f[2] = flows.real(2);
            }
            return (long long)foods.size();
        });
    // A reading of a few milliseconds: each turn reads it kHistoryTurns times, so that the machine's
    // other work weighs less.
    compare(
        engine, "history (1,200 moves)",
        [&] {
            long long n = 0;
            for (int i = 0; i < kHistoryTurns; ++i)
                n = (long long)StockInquiry::history(db, ids[0], kMonthStart, kMonthEnd).lines.size();
            return n;
        },
        [&] {
            long long n = 0;
            for (int i = 0; i < kHistoryTurns; ++i) {
                // The history reads the food's rows before the month too: its carry-over. Both
                // statements are prepared once on the connection, as the history's are.
                DbQuery before(db, QStringLiteral("SELECT SUM(COALESCE(NumberL, 0) - COALESCE(NumberR, 0)) FROM Stockfoods "
                                                  "WHERE FoodsID = ? AND OutInFlag = 1 AND DueDate < ?"), Kept);
                before.bind(0, ids[0]).bind(1, kMonthStart).exec();
                readAll(before, 1);
                DbQuery q(db, QStringLiteral("SELECT DueDate, Card, CardNo, SUM(NumberL), SUM(NumberR) FROM Stockfoods "
                                             "WHERE FoodsID = ? AND OutInFlag = 1 AND DueDate >= ? AND DueDate <= ? "
                                             "GROUP BY DueDate, Card, CardNo ORDER BY 1, 2, 3"), Kept);
                q.bind(0, ids[0]).bind(1, kMonthStart).bind(2, kMonthEnd).exec();
                n = readAll(q, 5);
            }
            // The history shows at most its limit of lines.
            return std::min<long long>(n, StockInquiry::HistoryLineLimit);
        });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int journalRows = argc > 1 ? std::atoi(argv[1]) : 2000000;
    SqliteOptions o;
    o.create = true;
    {
        QTemporaryDir dir;
        auto db = Db::openFolder(dir.path(), o);
        measure("SQLite", *db, journalRows);
    }
    if (!qEnvironmentVariableIsEmpty("MENSALTO_TEST_PG")) {
        PgConnectParams server = PgConnectParams::fromConnInfo(qEnvironmentVariable("MENSALTO_TEST_PG"));
        if (server.database.isEmpty())
            server.database = QStringLiteral("postgres");
        const QString name = QStringLiteral("mt_bench_inquiry_%1").arg(QCoreApplication::applicationPid());
        {
            auto admin = Db::openPostgres(server);
            admin->exec(QStringLiteral("CREATE DATABASE %1").arg(name));
        }
        {
            PgConnectParams p = server;
            p.database = name;
            auto db = Db::openPostgres(p);
            measure("PostgreSQL", *db, journalRows);
        }
        auto admin = Db::openPostgres(server);
        admin->exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name));
    }
    return 0;
}
