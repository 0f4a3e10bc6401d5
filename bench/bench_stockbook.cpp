// The stock journal, read and written.
//  1. Book stock: the stock of every food at a date over J journal rows (default 2,000,000) of 2,000
//     foods, through BookStockAt (exact sums of ten-thousandths), next to the floor of the same
//     rows summed per food and read into memory (on PostgreSQL one plain GROUP BY; on SQLite food
//     by food through the journal's food-and-date index over ranges of food IDs on read-only
//     connections of its own, a thread each, as the program reads it on several), checked food by
//     food; alternating turns, the best of three of each.
//  2. In/out slips: N slips (default 20,000) of 10 lines saved one by one with stock keeping on
//     through the in/out slip service (checks, number, header, lines, journal rows, one
//     transaction each), next to the floor of the same header, line and journal rows (read back
//     from the service's database before its clock starts) written straight on the engine (the
//     sqlite3 C interface, libpq), one prepared statement a row, the number taken from the counter
//     and one commit per slip; both databases must then hold the same rows. A commit waits for the
//     disk, so the two take alternating turns of all N slips, the best of three of each counting,
//     and meet the same load of a shared disk; each turn starts from no slips (the turn before
//     undone). This process's processor time of the best turn is printed beside each.
// Usage: bench_stockbook [J] [N]. PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "EngineRows.h"
#include "FloorReads.h"
#include "PreparedFloor.h"
#include "Turns.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "stock/InOutSlipService.h"
#include "stock/StockBook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int kFoods = 2000;
constexpr int kLinesPerSlip = 10;
const QDate kFirstDay(2024, 1, 1);

struct Foods {
    QList<int> ids;
    QList<double> contents;
};

Foods prepare(Db &db)
{
    CreateOrUpgradeDatabase(db);
    Foods r;
    DbTransaction tx(db);
    DbQuery f(db, QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, SiireUnit) "
                                 "VALUES (?, ?, ?, 'g', '袋') RETURNING ID"));
    for (int i = 1; i <= kFoods; ++i) {
        const double contents = i % 4 == 0 ? 0.333 : 1000;
        f.bind(0, QStringLiteral("F%1").arg(i)).bind(1, QStringLiteral("材料 %1").arg(i)).bind(2, contents);
        if (f.first()) {
            r.ids << f.integer(0);
            r.contents << contents;
        }
        f.finish();
    }
    DbQuery(db, QStringLiteral("UPDATE FoundInfo SET StockFlg = ?")).bind(0, true).exec();
    tx.commit();
    return r;
}

// ---- 1. book stock -----------------------------------------------------------------------------

void fillJournal(Db &db, const Foods &foods, int rows)
{
    DbTransaction tx(db);
    DbBulkInsert moves(db, QStringLiteral("Stockfoods"),
                       {QStringLiteral("Card"), QStringLiteral("CardID"), QStringLiteral("ItemNo"),
                        QStringLiteral("WillDate"), QStringLiteral("DueDate"), QStringLiteral("FoodsID"),
                        QStringLiteral("NumberL"), QStringLiteral("NumberR"), QStringLiteral("OutInFlag"),
                        QStringLiteral("CardNo")});
    for (int i = 0; i < rows; ++i) {
        const QDate date = kFirstDay.addDays(i % 730);
        const int food = foods.ids[int(quint64(i) * 2654435761u % quint64(foods.ids.size()))];
        const double quantity = double(1 + i % 50000) / 10000.0 * 37;
        const bool in = i % 3 != 0;
        moves.addRow(QString::number(2 + i % 4), 1 + i / kLinesPerSlip, 1 + i % kLinesPerSlip, date, date, food,
                     in ? quantity : 0.0, in ? 0.0 : quantity, i % 17 != 0, 1 + i / kLinesPerSlip);
    }
    moves.finish();
    tx.commit();
}

// SQLite: each food of the journal from `low` to `high` found by one seek into the food index, then
// its rows up to `day` summed by a seek into the food-and-date index, which covers the sum: a
// food's rows after the date are never read, where a GROUP BY over a range of foods walks all of
// them (and compares every row's food with its group's). Foods without such rows are left out.
void floorFoodByFood(sqlite3 *h, const QByteArray &day, qint64 low, qint64 high, floors::KeyedSums &into)
{
    sqlite3_stmt *nextFood = nullptr, *foodSum = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT FoodsID FROM Stockfoods WHERE FoodsID BETWEEN ? AND ? ORDER BY FoodsID LIMIT 1", -1,
                           &nextFood, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(h, "SELECT SUM(COALESCE(NumberL, 0) - COALESCE(NumberR, 0)) FROM Stockfoods "
                                 "WHERE FoodsID = ? AND DueDate <= ? AND OutInFlag = 1",
                              -1, &foodSum, nullptr) != SQLITE_OK)
        floors::FloorFail(h);
    sqlite3_bind_text(foodSum, 2, day.constData(), int(day.size()), SQLITE_STATIC);
    for (qint64 from = low; from <= high;) {
        sqlite3_bind_int64(nextFood, 1, from);
        sqlite3_bind_int64(nextFood, 2, high);
        const int found = sqlite3_step(nextFood);
        if (found != SQLITE_ROW) {
            if (found != SQLITE_DONE)
                floors::FloorFail(h);
            break;
        }
        const qint64 food = sqlite3_column_int64(nextFood, 0);
        sqlite3_reset(nextFood);
        sqlite3_bind_int64(foodSum, 1, food);
        if (sqlite3_step(foodSum) != SQLITE_ROW)
            floors::FloorFail(h);
        if (sqlite3_column_type(foodSum, 0) != SQLITE_NULL)
            into.emplace_back(food, std::array<double, 2>{sqlite3_column_double(foodSum, 0), 0});
        sqlite3_reset(foodSum);
        if (food == high)
            break;
        from = food + 1;
    }
    sqlite3_finalize(nextFood);
    sqlite3_finalize(foodSum);
}

double bookStockFloor(floors::PgReader *pg, const QDate &asOf, QHash<int, double> &out, const floors::ReadConnections *readers)
{
    QElapsedTimer timer;
    timer.start();
    if (readers) {
        // As the program reads SQLite on several connections, so does the floor: ranges of food
        // IDs, read food by food, on read-only connections of its own, a thread each.
        const auto ranges = readers->ranges("Stockfoods", readers->count() * 3, "FoodsID");
        const QByteArray day = asOf.toString(Qt::ISODate).toUtf8();
        const auto shares = readers->run<floors::KeyedSums>(int(ranges.size()), [&](sqlite3 *h, int i, floors::KeyedSums &share) {
            floorFoodByFood(h, day, ranges[size_t(i)].first, ranges[size_t(i)].second, share);
        });
        for (const floors::KeyedSums &share : shares)
            for (const auto &[food, sums] : share)
                out.insert(int(food), sums[0]);
        return timer.nsecsElapsed() / 1e9;
    }
    // PostgreSQL: one plain GROUP BY through libpq.
    const floors::PgReader::Result q = pg->query("SELECT FoodsID, SUM(COALESCE(NumberL, 0) - COALESCE(NumberR, 0)) FROM Stockfoods "
                                                 "WHERE OutInFlag = 1 AND DueDate <= $1 GROUP BY FoodsID",
                                                 {floors::PgDay(asOf)});
    for (int i = 0; i < q.rows(); ++i)
        out.insert(int(q.whole(i, 0)), q.real(i, 1));
    return timer.nsecsElapsed() / 1e9;
}

void measureBookStock(const char *engine, Db &db, int rows)
{
    const Foods foods = prepare(db);
    fillJournal(db, foods, rows);
    db.exec(db.isSqlite() ? QStringLiteral("ANALYZE") : QStringLiteral("ANALYZE Stockfoods")); // PostgreSQL prepares no ANALYZE
    const QDate asOf = kFirstDay.addDays(700);
    // Program and floor in alternating turns, the best of three of each counting, so that neither
    // pays for a cold cache alone. Both only read.
    QHash<int, double> stock;
    QHash<int, double> floorStock;
    std::unique_ptr<floors::ReadConnections> readers;
    std::unique_ptr<floors::PgReader> pg;
    if (db.isSqlite())
        readers = std::make_unique<floors::ReadConnections>(db.sqliteHandle());
    else
        pg = std::make_unique<floors::PgReader>(db);
    const TurnTimes times = BestOfAlternatingTurns([&] { stock = BookStockAt(db, asOf); },
                                                   [&] {
                                                       floorStock.clear();
                                                       return bookStockFloor(pg.get(), asOf, floorStock, readers.get());
                                                   });
    const double best = times.program, floorBest = times.floor;
    // The book stock shows thousandths: each food within their rounding of the floor's sum.
    bool same = stock.size() == floorStock.size();
    for (auto it = floorStock.cbegin(); same && it != floorStock.cend(); ++it)
        same = stock.contains(it.key()) && std::fabs(stock.value(it.key()) - it.value()) <= 0.0005 + 1e-9;
    if (!same)
        std::fprintf(stderr, "%s: the book stock differs from its floor\n", engine);
    std::printf("%-10s journal rows %9d  book stock of %lld foods %6.3f s  floor %6.3f s (%lld foods)  "
                "ratio %.2f\n",
                engine, rows, static_cast<long long>(stock.size()), best, floorBest,
                static_cast<long long>(floorStock.size()), best / floorBest);
    std::fflush(stdout);
}

// ---- 2. in/out slips -----------------------------------------------------------------------------

InOutSlipEdit slipAt(int i, const Foods &foods)
{
    InOutSlipEdit edit;
    edit.slip.ShipDate = kFirstDay.addDays(i % 365);
    edit.slip.EditAdju = QStringLiteral("廃棄処分");
    edit.slip.Memo = QStringLiteral("月末調整 %1").arg(i);
    for (int k = 0; k < kLinesPerSlip; ++k) {
        const int index = int((quint64(i) * kLinesPerSlip + k) * 2654435761u % quint64(foods.ids.size()));
        InOutLine l;
        l.ItemNo = k + 1;
        l.FoodsID = foods.ids[index];
        l.Number = foods.contents[index];
        l.Arrival = k % 2 ? QStringLiteral("1.5") : QString();
        l.Shipment = k % 3 ? QString() : QStringLiteral("0.25");
        l.EditShip = QStringLiteral("賞味期限切れ");
        edit.slip.lines << l;
    }
    return edit;
}

// Wall-clock and this process's processor time, in seconds.
struct Times {
    double wall = 0;
    double cpu = 0;
};

class Clock {
public:
    Clock() : m_cpu(std::clock()) { m_wall.start(); }
    void addTo(Times &t) const
    {
        t.wall += m_wall.nsecsElapsed() / 1e9;
        t.cpu += double(std::clock() - m_cpu) / CLOCKS_PER_SEC;
    }

private:
    QElapsedTimer m_wall;
    std::clock_t m_cpu;
};

// Slips from..to - 1, saved one by one through the service.
bool slipsViaService(Db &db, int from, int to, const Foods &foods, Times &times)
{
    const Clock clock;
    for (int i = from; i < to; ++i) {
        InOutSlipEdit edit = slipAt(i, foods);
        if (!SaveInOutSlip(db, edit)) {
            std::fprintf(stderr, "slip %d was not saved\n", i);
            return false;
        }
    }
    clock.addTo(times);
    return true;
}

// ---- the in/out slips' floor, written apart from the program ----------------------------------

using namespace floors;

// A slip as the service stored it: its header, its lines and its journal rows, each as the texts
// of its columns.
struct StoredSlip {
    QList<QByteArray> head;                 // ShipDate, EditAdju, Memo
    QList<QList<QByteArray>> lines, moves;  // ItemNo, FoodsID, Arrival, Shipment, EditShip; ItemNo, dates, food, quantities
};

QByteArray cellText(const QVariant &v)
{
    if (v.isNull())
        return QByteArray();
    if (v.typeId() == QMetaType::Double)
        return QByteArray::number(v.toDouble(), 'g', 17);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate).toUtf8();
    return v.toString().toUtf8();
}

// The service's rows of the slips from ID fromId on, read back before the floor's clock starts,
// slip by slip in the order saved; fromId moves past the last of them.
QList<StoredSlip> storedSlips(Db &db, qint64 &fromId)
{
    QList<StoredSlip> slips;
    QHash<qint64, qsizetype> at;
    const qint64 first = fromId;
    DbQuery h(db, QStringLiteral("SELECT ID, ShipDate, EditAdju, Memo FROM ShipMast WHERE ID >= ? ORDER BY ID"));
    h.bind(0, first).exec();
    while (h.next()) {
        fromId = h.int64(0) + 1;
        at.insert(h.int64(0), slips.size());
        slips.push_back({{cellText(h.value(1)), cellText(h.value(2)), cellText(h.value(3))}, {}, {}});
    }
    DbQuery l(db, QStringLiteral("SELECT ID, ItemNo, FoodsID, Arrival, Shipment, EditShip FROM ShipDetl WHERE ID >= ? "
                                 "ORDER BY ID, ItemNo"));
    l.bind(0, first).exec();
    while (l.next())
        slips[at.value(l.int64(0))].lines.push_back(
            {cellText(l.value(1)), cellText(l.value(2)), cellText(l.value(3)), cellText(l.value(4)), cellText(l.value(5))});
    DbQuery m(db, QStringLiteral("SELECT CardID, ItemNo, WillDate, DueDate, FoodsID, NumberL, NumberR, OutInFlag "
                                 "FROM Stockfoods WHERE Card = '4' AND CardID >= ? ORDER BY CardID, ItemNo"));
    m.bind(0, first).exec();
    while (m.next())
        slips[at.value(m.int64(0))].moves.push_back({cellText(m.value(1)), cellText(m.value(2)), cellText(m.value(3)),
                                                     cellText(m.value(4)), cellText(m.value(5)), cellText(m.value(6)),
                                                     cellText(m.value(7))});
    return slips;
}

enum InOutStatement { Counter, Header, Line, Move };

// The floor: the same rows written straight on the engine, a statement each prepared once, one
// transaction per slip taking the next number from the counter as the service does.
void prepareInserts(Floor &floor)
{
    floor.prepare(Counter, "UPDATE Cardtbl SET CardNo = COALESCE(CardNo, 0) + 1 WHERE TableName = 'ShipMast' "
                           "RETURNING CardNo", 0);
    floor.prepare(Header, "INSERT INTO ShipMast (ShipNo, ShipDate, EditAdju, Memo) VALUES ($1, $2, $3, $4) RETURNING ID", 4);
    floor.prepare(Line, "INSERT INTO ShipDetl (ID, ItemNo, FoodsID, Arrival, Shipment, EditShip) "
                        "VALUES ($1, $2, $3, $4, $5, $6)", 6);
    floor.prepare(Move, "INSERT INTO Stockfoods (Card, CardID, ItemNo, WillDate, DueDate, FoodsID, NumberL, NumberR, "
                        "OutInFlag, CardNo) VALUES ('4', $1, $2, $3, $4, $5, $6, $7, $8, $9)", 9);
}

void slipsViaInserts(Floor &floor, const QList<StoredSlip> &slips, Times &times)
{
    const Clock clock;
    for (const StoredSlip &s : slips) {
        floor.exec("BEGIN");
        const QByteArray no = text(floor.run(Counter, {}));
        const QByteArray id = text(floor.run(Header, {no, s.head[0], s.head[1], s.head[2]}));
        for (const QList<QByteArray> &l : s.lines)
            floor.run(Line, QList<QByteArray>{id} + l);
        for (const QList<QByteArray> &m : s.moves)
            floor.run(Move, QList<QByteArray>{id} + m + QList<QByteArray>{no});
        floor.exec("COMMIT");
    }
    clock.addTo(times);
}

// The rows both wrote, numbers and figures, for the check that they are the same.
QByteArray slipRows(Db &db)
{
    QByteArray all;
    for (const QList<QByteArray> &row : {
             QList<QByteArray>{"SELECT ShipNo, ShipDate, EditAdju, Memo FROM ShipMast ORDER BY ShipNo"},
             QList<QByteArray>{"SELECT M.ShipNo, D.ItemNo, D.FoodsID, D.Arrival, D.Shipment, D.EditShip FROM ShipDetl D "
                               "JOIN ShipMast M ON M.ID = D.ID ORDER BY M.ShipNo, D.ItemNo"},
             QList<QByteArray>{"SELECT CardNo, ItemNo, WillDate, DueDate, FoodsID, NumberL, NumberR, OutInFlag "
                               "FROM Stockfoods WHERE Card = '4' ORDER BY CardNo, ItemNo"}}) {
        DbQuery q(db, QString::fromLatin1(row[0]));
        q.exec();
        while (q.next()) {
            for (int c = 0; c < q.columnCount(); ++c)
                all += cellText(q.value(c)) + '\t';
            all += '\n';
        }
    }
    return all;
}

qint64 rowCount(Db &db, const char *table)
{
    DbQuery q(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table)));
    return q.first() ? q.int64(0) : 0;
}

// The slip tables and the counter as prepared: what every turn starts from.
struct SlipStart {
    bool counterRow = false;
    std::optional<qint64> counter;
};

SlipStart slipStart(Db &db)
{
    SlipStart start;
    DbQuery c(db, QStringLiteral("SELECT CardNo FROM Cardtbl WHERE TableName = 'ShipMast'"));
    start.counterRow = c.first();
    if (start.counterRow && !c.isNull(0))
        start.counter = c.int64(0);
    return start;
}

// The turn's slips, lines and journal rows deleted and the counter put back, outside the timing.
// The engine's own ID counters are not wound back: they only name the new rows.
void undoSlips(Db &db, const SlipStart &start)
{
    DbTransaction tx(db);
    DbQuery(db, QStringLiteral("DELETE FROM Stockfoods")).exec();
    DbQuery(db, QStringLiteral("DELETE FROM ShipDetl")).exec();
    DbQuery(db, QStringLiteral("DELETE FROM ShipMast")).exec();
    if (start.counterRow)
        DbQuery(db, QStringLiteral("UPDATE Cardtbl SET CardNo = ? WHERE TableName = 'ShipMast'")).bind(0, start.counter).exec();
    else
        DbQuery(db, QStringLiteral("DELETE FROM Cardtbl WHERE TableName = 'ShipMast'")).exec();
    tx.commit();
}

// How a commit waits for the disk on the connection; set to `level` ("off": not at all).
QString commitWait(Db &db)
{
    return db.scalar(db.isSqlite() ? QStringLiteral("PRAGMA synchronous") : QStringLiteral("SHOW synchronous_commit")).toString();
}

void setCommitWait(Db &db, const QString &level)
{
    db.exec((db.isSqlite() ? QStringLiteral("PRAGMA synchronous = %1") : QStringLiteral("SET synchronous_commit = %1")).arg(level));
}

void measureSlips(const char *engine, Db &serviceDb, Db &floorDb, const std::function<std::unique_ptr<Floor>()> &makeFloor,
                  int n)
{
    const Foods foods = prepare(serviceDb);
    prepare(floorDb);
    const SlipStart serviceStart = slipStart(serviceDb);
    const SlipStart floorStart = slipStart(floorDb);
    // The service's slips once, untimed and without waiting for the disk, for the rows the floor
    // writes again; then undone.
    const QString level = commitWait(serviceDb);
    setCommitWait(serviceDb, QStringLiteral("off"));
    Times untimed;
    if (!slipsViaService(serviceDb, 0, n, foods, untimed))
        return;
    setCommitWait(serviceDb, level);
    qint64 nextId = 1;
    const QList<StoredSlip> slips = storedSlips(serviceDb, nextId);
    const QByteArray rows = slipRows(serviceDb);
    undoSlips(serviceDb, serviceStart);
    const std::unique_ptr<Floor> f = makeFloor();
    prepareInserts(*f);
    // A commit waits for the disk: program and floor take alternating turns of all N slips, so
    // that both meet the same load of a shared disk, the best of three of each counting. Each
    // turn starts from its database as prepared (the turn before undone) and its rows are checked
    // against the first run's.
    Times service, floor;
    bool same = true;
    qint64 serviceLines = 0, serviceMoves = 0, floorMoves = 0;
    BestOfAlternatingTurns(
        [&] {
            Times t;
            if (!slipsViaService(serviceDb, 0, n, foods, t))
                same = false;
            if (service.wall == 0 || t.wall < service.wall)
                service = t;
            same = same && slipRows(serviceDb) == rows;
            serviceLines = rowCount(serviceDb, "ShipDetl");
            serviceMoves = rowCount(serviceDb, "Stockfoods");
            undoSlips(serviceDb, serviceStart);
            return t.wall;
        },
        [&] {
            Times t;
            slipsViaInserts(*f, slips, t);
            if (floor.wall == 0 || t.wall < floor.wall)
                floor = t;
            same = same && slipRows(floorDb) == rows;
            floorMoves = rowCount(floorDb, "Stockfoods");
            undoSlips(floorDb, floorStart);
            return t.wall;
        });
    if (!same)
        std::fprintf(stderr, "%s: the floor's rows and the service's differ\n", engine);
    std::printf("%-10s in/out slips %7d  service %7.2f s (processor %6.2f s, %lld lines, %lld journal rows)  "
                "insert floor %7.2f s (processor %6.2f s, %lld journal rows)  ratio %.2f\n",
                engine, n, service.wall, service.cpu, static_cast<long long>(serviceLines),
                static_cast<long long>(serviceMoves), floor.wall, floor.cpu, static_cast<long long>(floorMoves),
                service.wall / floor.wall);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int journalRows = argc > 1 ? std::atoi(argv[1]) : 2000000;
    const int slips = argc > 2 ? std::atoi(argv[2]) : 20000;
    SqliteOptions o;
    o.create = true;
    {
        QTemporaryDir dir;
        auto db = Db::openFolder(dir.path(), o);
        measureBookStock("SQLite", *db, journalRows);
    }
    if (slips > 0) {
        QTemporaryDir serviceDir;
        QTemporaryDir floorDir;
        auto serviceDb = Db::openFolder(serviceDir.path(), o);
        auto floorDb = Db::openFolder(floorDir.path(), o);
        sqlite3 *floorHandle = floorDb->sqliteHandle();
        measureSlips("SQLite", *serviceDb, *floorDb, [&] { return std::make_unique<SqliteFloor>(floorHandle); }, slips);
    }
    if (const auto server = BenchPostgresServer()) {
        {
            BenchPostgresDatabase pg(*server);
            measureBookStock("PostgreSQL", *pg.open(), journalRows);
        }
        if (slips > 0) {
            BenchPostgresDatabase service(*server, QStringLiteral("_slips"));
            BenchPostgresDatabase floor(*server, QStringLiteral("_floor"));
            measureSlips("PostgreSQL", *service.open(), *floor.open(),
                         [&] { return std::make_unique<PostgresFloor>(floor.params()); }, slips);
        }
    }
    return 0;
}
