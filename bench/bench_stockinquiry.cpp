// The stock inquiry over J journal rows (default 2,000,000) of 2,000 foods, each next to the floor
// of the plain GROUP BY (or plain SELECT) of the same rows read into memory, measured in the same
// run:
//  1. the stock list at a date (valued, by food);
//  2. the in/out summary of one month (carry-over and flows per food);
//  On SQLite the floors of 1 and 2 read on connections of their own, as many as the program may
//  read on, each on a thread: the grouped sums by ranges of the food IDs, each thread taking the
//  next range not yet read (the month's flows, read through the food-and-date index, as one piece
//  among them).
//  3. the history of one food with 1,200 movements in that month (20 readings a turn); its floor
//     reads the food's rows before the month (the carry-over) and the month's rows by slip.
//  The floors read through the sqlite3 C interface and libpq, on connections of their own.
// Usage: bench_stockinquiry [J]. PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "EngineRows.h"
#include "FloorReads.h"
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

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

// Each food's figure of the program next to the floor's sum in content units: the program shows it
// rounded at three decimals, in content units or, with inPurchaseUnits, in purchase units (of the
// food's `numbers` content units each), so that the two agree within half of each shown last digit.
// Prints the first foods that differ.
int differing(const char *engine, const char *what, const QHash<qint64, double> &program,
              const QHash<qint64, double> &floorSums, const QHash<qint64, double> &numbers, bool inPurchaseUnits)
{
    int wrong = 0;
    for (auto it = floorSums.cbegin(); it != floorSums.cend(); ++it) {
        const double number = inPurchaseUnits ? numbers.value(it.key()) : 1.0;
        const auto shown = program.constFind(it.key());
        // Content rounded at three decimals, then in purchase units rounded at three decimals.
        const double tolerance = 0.0005 + (inPurchaseUnits ? 0.0005 * number : 0.0) + 1e-9;
        const double content = shown == program.constEnd() ? 0.0 : *shown * number;
        if (shown == program.constEnd() || std::abs(content - *it) > tolerance) {
            if (++wrong <= 3)
                std::fprintf(stderr, "%s: %s of food %lld: program %.4f, floor %.4f\n", engine, what,
                             static_cast<long long>(it.key()), content, *it);
        }
    }
    if (program.size() != floorSums.size())
        ++wrong;
    if (wrong)
        std::fprintf(stderr, "%s: %s differs from its floor for %d foods\n", engine, what, wrong);
    return wrong;
}

// One line of the floor's history: the movements of one slip on one day.
struct SlipDay {
    QDate date;
    QString kind;
    qint64 slip = 0;
    QString partner;
    qint64 in = 0, out = 0; // ten-thousandths of a content unit
};

QByteArray floorDate(const QDate &d)
{
    return d.toString(Qt::ISODate).toUtf8();
}

// The floor's history: the carry-over summed by the engine over the food's rows before the month
// (the journal's index on food, date, flag and quantities covers it: no row is looked up), then the
// month's rows in the index's date order, the slips of a day ordered by the engine as it hands them
// on, each slip's quantities summed here and the reading stopped at the first slip beyond the
// limit. The counterpart of a slip (that of its first line) is looked up by its kind's key, only
// for the rows of that kind. Both statements are prepared once on the floor's own connection: a
// read-only SQLite one (sqlite3 C interface) or a libpq one. Parameters: the food, the month's
// first and last days.
const char *const HistoryBeforeSql = "SELECT SUM(COALESCE(NumberL, 0) - COALESCE(NumberR, 0)) FROM Stockfoods "
                                     "WHERE FoodsID = $1 AND OutInFlag = 1 AND DueDate < $2";
const char *const HistoryRowsSql = "SELECT J.DueDate, J.Card, J.CardNo, J.NumberL, J.NumberR, CASE J.Card "
                                   "WHEN '2' THEN (SELECT V.SupplierName FROM SireMast H, Supplier V "
                                   "WHERE H.ID = J.CardID AND V.ID = H.SupplierID) "
                                   "WHEN '3' THEN (SELECT K.CustomerName FROM SaleMast H, Customer K "
                                   "WHERE H.ID = J.CardID AND K.ID = H.CustomerID) "
                                   "WHEN '4' THEN (SELECT L.EditShip FROM ShipDetl L WHERE L.ID = J.CardID AND L.ItemNo = J.ItemNo) "
                                   "WHEN '5' THEN (SELECT T.EditAdju FROM AdjuMast T WHERE T.ID = J.CardID) END "
                                   "FROM Stockfoods J WHERE J.FoodsID = $1 AND J.OutInFlag = 1 AND J.DueDate >= $2 "
                                   "AND J.DueDate <= $3 ORDER BY J.DueDate, J.Card, J.CardNo, J.ItemNo";

class HistoryFloor {
public:
    HistoryFloor(sqlite3 *h, floors::PgReader *pg) : m_h(h), m_pg(pg)
    {
        if (m_pg) {
            m_pg->prepare("before", HistoryBeforeSql);
            m_pg->prepare("rows", HistoryRowsSql);
            return;
        }
        // SQLite takes $1 as a named parameter: bound by position, in the order first written.
        if (sqlite3_prepare_v3(h, HistoryBeforeSql, -1, SQLITE_PREPARE_PERSISTENT, &m_before, nullptr) != SQLITE_OK
            || sqlite3_prepare_v3(h, HistoryRowsSql, -1, SQLITE_PREPARE_PERSISTENT, &m_rows, nullptr) != SQLITE_OK)
            floors::FloorFail(h);
    }
    ~HistoryFloor()
    {
        sqlite3_finalize(m_before);
        sqlite3_finalize(m_rows);
    }
    HistoryFloor(const HistoryFloor &) = delete;
    HistoryFloor &operator=(const HistoryFloor &) = delete;

    qint64 read(int food, std::vector<SlipDay> &days)
    {
        days.clear();
        const auto add = [&](const QDate &date, QByteArrayView kind, qint64 slip, QByteArrayView partner, double in, double out) {
            if (days.empty() || days.back().date != date || days.back().kind != QLatin1StringView(kind) || days.back().slip != slip) {
                if (int(days.size()) == StockInquiry::HistoryLineLimit)
                    return false;
                days.push_back({date, QString::fromUtf8(kind), slip, QString::fromUtf8(partner), 0, 0});
            }
            days.back().in += std::llround(in * 10000.0);
            days.back().out += std::llround(out * 10000.0);
            return true;
        };
        if (m_pg) {
            const std::vector<QByteArray> params{QByteArray::number(food), floorDate(kMonthStart), floorDate(kMonthEnd)};
            const floors::PgReader::Result before = m_pg->queryPrepared("before", {params[0], params[1]});
            const floors::PgReader::Result rows = m_pg->queryPrepared("rows", params);
            const qint64 carried = before.rows() && !before.null(0, 0) ? std::llround(before.real(0, 0) * 10000.0) : 0;
            for (int i = 0; i < rows.rows(); ++i)
                if (!add(rows.day(i, 0), rows.text(i, 1), rows.whole(i, 2), rows.text(i, 5), rows.real(i, 3), rows.real(i, 4)))
                    break;
            return carried;
        }
        const QByteArray start = floorDate(kMonthStart), end = floorDate(kMonthEnd);
        sqlite3_exec(m_h, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_int64(m_before, 1, food);
        sqlite3_bind_text(m_before, 2, start.constData(), int(start.size()), SQLITE_STATIC);
        qint64 carried = 0;
        if (sqlite3_step(m_before) == SQLITE_ROW && sqlite3_column_type(m_before, 0) != SQLITE_NULL)
            carried = std::llround(sqlite3_column_double(m_before, 0) * 10000.0);
        sqlite3_reset(m_before);
        sqlite3_bind_int64(m_rows, 1, food);
        sqlite3_bind_text(m_rows, 2, start.constData(), int(start.size()), SQLITE_STATIC);
        sqlite3_bind_text(m_rows, 3, end.constData(), int(end.size()), SQLITE_STATIC);
        const auto text = [&](int c) {
            return QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(m_rows, c)), sqlite3_column_bytes(m_rows, c));
        };
        while (sqlite3_step(m_rows) == SQLITE_ROW) {
            const QByteArrayView date = text(0);
            if (!add(floors::IsoDayOfText(date.data(), date.size()), text(1), sqlite3_column_int64(m_rows, 2), text(5),
                     sqlite3_column_double(m_rows, 3), sqlite3_column_double(m_rows, 4)))
                break;
        }
        sqlite3_reset(m_rows);
        sqlite3_exec(m_h, "COMMIT", nullptr, nullptr, nullptr);
        return carried;
    }

private:
    sqlite3 *m_h = nullptr;
    floors::PgReader *m_pg = nullptr;
    sqlite3_stmt *m_before = nullptr;
    sqlite3_stmt *m_rows = nullptr;
};

// The history's lines next to the floor's, line by line: the same slip and day, its quantities
// and running stock in purchase units within the last shown digit, and its counterpart.
int differingHistory(const StockInquiry::StockHistory &h, qint64 carried, const std::vector<SlipDay> &days, double number)
{
    int wrong = 0;
    const double tolerance = 0.0005 + 0.0005 / number + 1e-9; // purchase units
    auto near = [&](double shown, qint64 tenThousandths) {
        return std::abs(shown - double(tenThousandths) / 10000.0 / number) <= tolerance;
    };
    if (!near(h.carryOver, carried) || h.lines.size() != qsizetype(days.size()))
        ++wrong;
    qint64 stock = carried;
    for (qsizetype i = 0; i < std::min(h.lines.size(), qsizetype(days.size())); ++i) {
        const StockInquiry::HistoryLine &l = h.lines[i];
        const SlipDay &d = days[size_t(i)];
        stock += d.in - d.out;
        if (l.date != d.date || l.card != d.kind || l.cardNo != d.slip || l.counterpart != d.partner || !near(l.in, d.in)
            || !near(l.out, d.out) || !near(l.stock, stock))
            ++wrong;
    }
    return wrong;
}


// The floor's sums by food from the pieces of its threads.
QHash<qint64, double> floorMerged(const std::vector<floors::KeyedSums> &shares)
{
    QHash<qint64, double> out;
    for (const floors::KeyedSums &share : shares)
        for (const auto &[food, sums] : share)
            out.insert(food, sums[0]);
    return out;
}

struct SummaryShare {
    floors::KeyedSums before, flows;
};

void measure(const char *engine, Db &db, int rows)
{
    const QList<int> ids = prepare(db, rows);
    // The floors' connections of their own: read-only SQLite ones, or a libpq one.
    std::unique_ptr<floors::ReadConnections> readers;
    std::unique_ptr<floors::PgReader> pg;
    if (db.isSqlite())
        readers = std::make_unique<floors::ReadConnections>(db.sqliteHandle());
    else
        pg = std::make_unique<floors::PgReader>(db);
    HistoryFloor historyFloor(readers ? readers->first() : nullptr, pg.get());
    QHash<qint64, double> numbers;
    {
        DbQuery q(db, QStringLiteral("SELECT ID, Number FROM FoodsPri"));
        q.exec();
        while (q.next())
            numbers.insert(q.int64(0), q.real(1));
    }
    const QDate asOf = kFirstDay.addDays(700);
    StockInquiry::StockListResult list;
    QHash<qint64, double> listFloor;
    compare(
        engine, "stock list",
        [&] {
            list = StockInquiry::stockList(db, asOf, StockInquiry::GroupNone, std::nullopt, StockPriceStandard);
            return (long long)list.rows.size();
        },
        [&] {
            if (readers) {
                const auto ranges = readers->ranges("Stockfoods", readers->count() * 3, "FoodsID");
                const QByteArray day = floorDate(asOf);
                listFloor = floorMerged(readers->run<floors::KeyedSums>(int(ranges.size()), [&](sqlite3 *h, int i, floors::KeyedSums &share) {
                    floors::FloorGroupedRows(h, "SELECT FoodsID, SUM(COALESCE(NumberL, 0) - COALESCE(NumberR, 0)) FROM Stockfoods "
                                                "WHERE OutInFlag = 1 AND DueDate <= ? AND FoodsID BETWEEN ? AND ? GROUP BY FoodsID",
                                             {day}, ranges[size_t(i)].first, ranges[size_t(i)].second, 1, share);
                }));
                return (long long)listFloor.size();
            }
            const floors::PgReader::Result q = pg->query("SELECT FoodsID, SUM(COALESCE(NumberL, 0) - COALESCE(NumberR, 0)) FROM "
                                                         "Stockfoods WHERE OutInFlag = 1 AND DueDate <= $1 GROUP BY FoodsID",
                                                         {floorDate(asOf)});
            listFloor.clear();
            for (int i = 0; i < q.rows(); ++i)
                listFloor.insert(q.whole(i, 0), q.real(i, 1));
            return (long long)listFloor.size();
        });
    {
        QHash<qint64, double> shown;
        for (const StockInquiry::StockListRow &r : list.rows)
            shown.insert(r.line.food.ID, r.line.quantity);
        differing(engine, "stock list", shown, listFloor, numbers, false);
    }
    StockInquiry::InOutResult summary;
    QHash<qint64, std::array<double, 3>> summaryFloor;
    compare(
        engine, "in/out summary (month)",
        [&] {
            summary = StockInquiry::inOutSummary(db, kMonthStart, kMonthEnd, StockInquiry::GroupNone, std::nullopt);
            return (long long)summary.rows.size();
        },
        [&] {
            if (readers) {
                const auto ranges = readers->ranges("Stockfoods", readers->count() * 3, "FoodsID");
                const QByteArray start = floorDate(kMonthStart), end = floorDate(kMonthEnd);
                const std::vector<SummaryShare> shares = readers->run<SummaryShare>(int(ranges.size()) + 1, [&](sqlite3 *h, int i, SummaryShare &share) {
                    if (i == 0)
                        floors::FloorGroupedRows(h, "SELECT FoodsID, SUM(COALESCE(NumberL, 0)), SUM(COALESCE(NumberR, 0)) FROM Stockfoods "
                                                    "WHERE OutInFlag = 1 AND DueDate >= ? AND DueDate <= ? GROUP BY FoodsID",
                                                 {start, end}, 0, 0, 2, share.flows);
                    else
                        floors::FloorGroupedRows(h, "SELECT FoodsID, SUM(COALESCE(NumberL, 0) - COALESCE(NumberR, 0)) FROM Stockfoods "
                                                    "WHERE OutInFlag = 1 AND DueDate < ? AND FoodsID BETWEEN ? AND ? GROUP BY FoodsID",
                                                 {start}, ranges[size_t(i - 1)].first, ranges[size_t(i - 1)].second, 1, share.before);
                });
                summaryFloor.clear();
                for (const SummaryShare &share : shares)
                    for (const auto &[food, sums] : share.before)
                        summaryFloor[food][0] = sums[0];
                for (const SummaryShare &share : shares)
                    for (const auto &[food, sums] : share.flows) {
                        auto &f = summaryFloor[food];
                        f[1] = sums[0];
                        f[2] = sums[1];
                    }
                return (long long)summaryFloor.size();
            }
            // The foods listed are those with rows before the end.
            QHash<qint64, std::array<double, 3>> &foods = summaryFloor;
            foods.clear();
            const floors::PgReader::Result before =
                pg->query("SELECT FoodsID, SUM(COALESCE(NumberL, 0) - COALESCE(NumberR, 0)) FROM "
                          "Stockfoods WHERE OutInFlag = 1 AND DueDate < $1 GROUP BY FoodsID",
                          {floorDate(kMonthStart)});
            for (int i = 0; i < before.rows(); ++i)
                foods[before.whole(i, 0)][0] = before.real(i, 1);
            const floors::PgReader::Result flows =
                pg->query("SELECT FoodsID, SUM(COALESCE(NumberL, 0)), SUM(COALESCE(NumberR, 0)) FROM "
                          "Stockfoods WHERE OutInFlag = 1 AND DueDate >= $1 AND DueDate <= $2 GROUP BY FoodsID",
                          {floorDate(kMonthStart), floorDate(kMonthEnd)});
            for (int i = 0; i < flows.rows(); ++i) {
                auto &f = foods[flows.whole(i, 0)];
                f[1] = flows.real(i, 1);
                f[2] = flows.real(i, 2);
            }
            return (long long)foods.size();
        });
    {
        // Carry-over, in, out and the stock at the end, each food's figures one by one.
        std::array<QHash<qint64, double>, 4> shown, sums;
        for (const StockInquiry::InOutRow &r : summary.rows) {
            shown[0].insert(r.food.ID, r.carryOver);
            shown[1].insert(r.food.ID, r.in);
            shown[2].insert(r.food.ID, r.out);
            shown[3].insert(r.food.ID, r.stock);
        }
        for (auto it = summaryFloor.cbegin(); it != summaryFloor.cend(); ++it) {
            sums[0].insert(it.key(), (*it)[0]);
            sums[1].insert(it.key(), (*it)[1]);
            sums[2].insert(it.key(), (*it)[2]);
            sums[3].insert(it.key(), (*it)[0] + (*it)[1] - (*it)[2]);
        }
        const char *figures[] = {"summary's carry-over", "summary's in", "summary's out", "summary's stock"};
        for (int i = 0; i < 4; ++i)
            differing(engine, figures[i], shown[size_t(i)], sums[size_t(i)], numbers, true);
    }
    // A reading of a few milliseconds: each turn reads it kHistoryTurns times, so that the machine's
    // other work weighs less.
    StockInquiry::StockHistory history;
    std::vector<SlipDay> days;
    qint64 carried = 0;
    compare(
        engine, "history (1,200 moves)",
        [&] {
            for (int i = 0; i < kHistoryTurns; ++i)
                history = StockInquiry::history(db, ids[0], kMonthStart, kMonthEnd);
            return (long long)history.lines.size();
        },
        [&] {
            for (int i = 0; i < kHistoryTurns; ++i)
                carried = historyFloor.read(ids[0], days);
            return (long long)days.size();
        });
    if (const int wrong = differingHistory(history, carried, days, numbers.value(ids[0])))
        std::fprintf(stderr, "%s: the history differs from its floor in %d lines\n", engine, wrong);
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
