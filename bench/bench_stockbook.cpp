// The stock journal, read and written.
//  1. Book stock: the stock of every food at a date over J journal rows (default 2,000,000) of 2,000
//     foods, through BookStockAt (exact sums of ten-thousandths), next to the floor of one plain
//     GROUP BY sum of the same rows read into memory.
//  2. In/out slips: N slips (default 20,000) of 10 lines saved one by one with stock keeping on
//     through the in/out slip service (checks, number, header, lines, journal rows, one
//     transaction each), next to the floor of the same header, line and journal rows written by
//     prepared inserts with one commit per slip.
// Usage: bench_stockbook [J] [N]. PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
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

#include <cstdio>
#include <cstdlib>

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

double bookStockFloor(Db &db, const QDate &asOf, QHash<int, double> &out)
{
    QElapsedTimer timer;
    timer.start();
    DbQuery q(db, QStringLiteral("SELECT FoodsID, SUM(COALESCE(NumberL, 0) - COALESCE(NumberR, 0)) FROM Stockfoods "
                                 "WHERE OutInFlag = 1 AND DueDate <= ? GROUP BY FoodsID"));
    q.bind(0, asOf).exec();
    while (q.next())
        out.insert(q.integer(0), q.real(1));
    return timer.nsecsElapsed() / 1e9;
}

void measureBookStock(const char *engine, Db &db, int rows)
{
    const Foods foods = prepare(db);
    fillJournal(db, foods, rows);
    db.exec(db.isSqlite() ? QStringLiteral("ANALYZE") : QStringLiteral("ANALYZE Stockfoods")); // PostgreSQL prepares no ANALYZE
    const QDate asOf = kFirstDay.addDays(700);
    // Each read three times, in turns, the best time counting, so that neither pays for a cold
    // cache alone.
    double best = 1e9;
    double floorBest = 1e9;
    QHash<int, double> stock;
    QHash<int, double> floorStock;
    for (int round = 0; round < 6; ++round) {
        if (round % 2 == 0) {
            QElapsedTimer timer;
            timer.start();
            stock = BookStockAt(db, asOf);
            best = std::min(best, timer.nsecsElapsed() / 1e9);
        } else {
            floorStock.clear();
            floorBest = std::min(floorBest, bookStockFloor(db, asOf, floorStock));
        }
    }
    std::printf("%-10s journal rows %9d  book stock of %lld foods %6.3f s  GROUP BY floor %6.3f s (%lld foods)  "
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

double slipsViaService(Db &db, int n, const Foods &foods)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        InOutSlipEdit edit = slipAt(i, foods);
        if (!SaveInOutSlip(db, edit)) {
            std::fprintf(stderr, "slip %d was not saved\n", i);
            return -1;
        }
    }
    return timer.nsecsElapsed() / 1e9;
}

// The same rows by prepared inserts, one commit per slip as the service makes; the lines' figures
// are worked out before the clock starts.
double slipsViaInserts(Db &db, int n, const Foods &foods)
{
    QList<InOutSlipEdit> slips;
    QList<QList<StockMove>> moves;
    slips.reserve(n);
    for (int i = 0; i < n; ++i) {
        slips << slipAt(i, foods);
        slips.back().slip.ShipNo = i + 1;
        moves << InOutMovesOf(slips.back().slip);
    }
    DbQuery head(db, QStringLiteral("INSERT INTO ShipMast (ShipNo, ShipDate, EditAdju, Memo) VALUES (?, ?, ?, ?) RETURNING ID"));
    DbQuery line(db, QStringLiteral("INSERT INTO ShipDetl (ID, ItemNo, FoodsID, Arrival, Shipment, EditShip) "
                                    "VALUES (?, ?, ?, ?, ?, ?)"));
    DbQuery move(db, QStringLiteral("INSERT INTO Stockfoods (Card, CardID, ItemNo, WillDate, DueDate, FoodsID, NumberL, "
                                    "NumberR, OutInFlag, CardNo) VALUES ('4', ?, ?, ?, ?, ?, ?, ?, 1, ?)"));
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        const InOutSlip &s = slips[i].slip;
        DbTransaction tx(db);
        head.bind(0, s.ShipNo).bind(1, s.ShipDate).bind(2, s.EditAdju).bind(3, s.Memo);
        const qint64 id = head.first() ? head.int64(0) : 0;
        head.finish();
        for (const InOutLine &l : s.lines) {
            line.bind(0, id).bind(1, l.ItemNo).bind(2, l.FoodsID).bind(3, InOutQuantity(l.Arrival).value_or(0));
            line.bind(4, InOutQuantity(l.Shipment).value_or(0)).bind(5, l.EditShip).exec();
        }
        for (const StockMove &m : moves[i]) {
            move.bind(0, id).bind(1, m.ItemNo).bind(2, m.WillDate).bind(3, m.DueDate).bind(4, m.FoodsID);
            move.bind(5, m.NumberL).bind(6, m.NumberR).bind(7, m.CardNo).exec();
        }
        tx.commit();
    }
    return timer.nsecsElapsed() / 1e9;
}

qint64 rowCount(Db &db, const char *table)
{
    DbQuery q(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table)));
    return q.first() ? q.int64(0) : 0;
}

void measureSlips(const char *engine, Db &serviceDb, Db &floorDb, int n)
{
    const Foods foods = prepare(serviceDb);
    const double service = slipsViaService(serviceDb, n, foods);
    const Foods floorFoods = prepare(floorDb);
    const double floor = slipsViaInserts(floorDb, n, floorFoods);
    std::printf("%-10s in/out slips %7d  service %7.2f s (%7.0f slips/s, %lld lines, %lld journal rows)  "
                "insert floor %7.2f s (%7.0f slips/s, %lld journal rows)  ratio %.2f\n",
                engine, n, service, n / service, static_cast<long long>(rowCount(serviceDb, "ShipDetl")),
                static_cast<long long>(rowCount(serviceDb, "Stockfoods")), floor, n / floor,
                static_cast<long long>(rowCount(floorDb, "Stockfoods")), service / floor);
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
        measureSlips("SQLite", *serviceDb, *floorDb, slips);
    }
    if (const auto server = BenchPostgresServer()) {
        {
            BenchPostgresDatabase pg(*server);
            measureBookStock("PostgreSQL", *pg.open(), journalRows);
        }
        if (slips > 0) {
            BenchPostgresDatabase service(*server, QStringLiteral("_slips"));
            BenchPostgresDatabase floor(*server, QStringLiteral("_floor"));
            measureSlips("PostgreSQL", *service.open(), *floor.open(), slips);
        }
    }
    return 0;
}
