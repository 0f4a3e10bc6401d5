// The bulk change of taxation classes over 100,000 foods of 100 suppliers, every supplier ticked,
// next to its floor: one plain UPDATE of every food's class to the same new class, with a bound value, in
// one transaction, on the engine's own interface (the sqlite3 C interface on the program's connection,
// libpq on a connection of the floor's own), the statement prepared once.
// Usage: bench_taxclass        PostgreSQL is measured too when MENSALTO_TEST_PG names a server.

#include "BenchDatabases.h"
#include "PreparedFloor.h"
#include "Turns.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/Schema.h"
#include "maintenance/TaxClassChange.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFoods = 100000;
constexpr int kSuppliers = 100;
const QDateTime kStored(QDate(2024, 1, 1), QTime(9, 0));

void store(Db &db)
{
    CreateOrUpgradeDatabase(db);
    DbTransaction tx(db);
    DbBulkInsert s(db, QStringLiteral("Supplier"), {"ID", "SupplierName"});
    for (int i = 1; i <= kSuppliers; ++i)
        s.addRow(i, QStringLiteral("仕入先%1").arg(i));
    s.finish();
    DbBulkInsert f(db, QStringLiteral("FoodsPri"), {"ID", "SupplierID", "FoodsName", "Taxation", "LastDate"});
    for (int i = 1; i <= kFoods; ++i)
        f.addRow(i, 1 + i % kSuppliers, QStringLiteral("材料%1").arg(i), QStringLiteral("課税"), kStored);
    f.finish();
    tx.commit();
}

// Every food back to the class and time stamp it was stored with, outside the timing.
void reset(Db &db)
{
    DbTransaction tx(db);
    DbQuery(db, QStringLiteral("UPDATE FoodsPri SET Taxation = ?, LastDate = ?")).bind(0, QStringLiteral("課税")).bind(1, kStored).exec();
    tx.commit();
}

// How many foods hold the class.
qint64 foodsOfClass(Db &db, const QString &taxation)
{
    DbQuery q(db, QStringLiteral("SELECT COUNT(*) FROM FoodsPri WHERE Taxation = ?"));
    q.bind(0, taxation);
    return q.first() ? q.int64(0) : -1;
}

void measure(const char *engine, Db &db)
{
    TaxClassChange change;
    change.foodsClass = QStringLiteral("軽８％");
    for (int i = 1; i <= kSuppliers; ++i)
        change.suppliers << i;
    // The floor sets the class the change sets. Each turn starts from the stored state, every food
    // back to 課税 (reset outside the timing), and program and floor take alternating turns, the
    // best of three of each counting.
    int n = 0;
    qint64 programChanged = 0, floorChanged = 0;
    const std::unique_ptr<floors::Floor> plain = floors::FloorOf(db);
    constexpr int Update = 1;
    plain->prepare(Update, "UPDATE FoodsPri SET Taxation = $1", 1);
    const QList<QByteArray> newClass{floors::text(change.foodsClass)};
    const char *begin = db.isSqlite() ? "BEGIN IMMEDIATE" : "BEGIN";
    const TurnTimes best = BestOfAlternatingTurns(
        [&] {
            reset(db);
            const double s = TimedSeconds([&] { n = ApplyTaxClass(db, change); });
            programChanged = foodsOfClass(db, change.foodsClass);
            return s;
        },
        [&] {
            reset(db);
            const double s = TimedSeconds([&] {
                plain->exec(begin);
                plain->run(Update, newClass);
                plain->exec("COMMIT");
            });
            floorChanged = foodsOfClass(db, change.foodsClass);
            return s;
        });
    const double run = best.program, floor = best.floor;
    if (programChanged != kFoods || floorChanged != kFoods)
        std::fprintf(stderr, "%s: %lld foods changed, the floor %lld, of %d\n", engine, static_cast<long long>(programChanged),
                     static_cast<long long>(floorChanged), kFoods);
    std::printf("%-10s change %7.3f s (%d rows)  floor %7.3f s  ratio %.2f\n", engine, run, n, floor, run / floor);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("taxation classes: %d foods of %d suppliers\n", kFoods, kSuppliers);
    QTemporaryDir dir;
    {
        SqliteOptions o;
        o.create = true;
        std::unique_ptr<Db> db = Db::openFolder(dir.path(), o);
        store(*db);
        measure("SQLite", *db);
    }
    if (const auto server = BenchPostgresServer()) {
        BenchPostgresDatabase pg(*server);
        std::unique_ptr<Db> db = pg.open();
        store(*db);
        measure("PostgreSQL", *db);
    }
    return 0;
}
