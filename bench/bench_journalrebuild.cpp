// The stock journal rebuild over a journal of about 2,000,000 rows: 150,000 sales lines over 2,000
// recipes of 12 foods, 100,000 purchase lines, 20,000 in/out lines and 24 stock-takes of 2,000
// lines. The floor is the same rows written by one INSERT ... SELECT per kind in one transaction,
// the sales rows from a table of the recipes already exploded into (sheet, food, factor), made
// before the clock starts, in the order of the slips and their lines as the rebuild writes them.
// (Left to itself, PostgreSQL would write them recipe by recipe, each food's rows together: that
// spares its indexes most of their work and numbers a slip's rows out of order.) On SQLite the
// journal's indexes are dropped and made again, and the connection has the settings the rebuild
// gives it. The rebuild and the floor run in alternating turns, the best of three of each counting;
// every turn replaces the full journal the turn before left, and the journal each side writes is
// checked row by row against the other's. The backup of the journal, which the rebuild dialog
// writes first, is timed apart.
// Usage: bench_journalrebuild [percent]     PostgreSQL is measured too when MENSALTO_TEST_PG names a
// server. A percent under 100 makes the slips (and so the journal) that much smaller, for a disk
// without room for the full journal on both engines; the recipes and foods stay as they are.

#include "BenchDatabases.h"
#include "Turns.h"

#include "common/RecipeUnfold.h"
#include "data/BackupFile.h"
#include "data/Db.h"
#include "data/DbBulkInsert.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/RecipeLoad.h"
#include "data/Schema.h"
#include "data/SqliteWorkSettings.h"
#include "stock/JournalRebuild.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <memory>

namespace {

constexpr int kFoods = 3000;
constexpr int kRecipes = 2000;
constexpr int kFoodsPerRecipe = 12;
int kSalesSlips = 50000;    // 3 lines each
int kPurchaseSlips = 20000; // 5 lines each
int kInOutSlips = 4000;     // 5 lines each
constexpr int kTakes = 24;
int kTakeLines = 2000;

void scaleTo(int percent)
{
    kSalesSlips = kSalesSlips * percent / 100;
    kPurchaseSlips = kPurchaseSlips * percent / 100;
    kInOutSlips = kInOutSlips * percent / 100;
    kTakeLines = kTakeLines * percent / 100;
}

const QDate kStart(2024, 1, 1);

void store(Db &db)
{
    CreateOrUpgradeDatabase(db);
    QRandomGenerator rng(20240501);
    DbTransaction tx(db);
    DbQuery(db, QStringLiteral("UPDATE FoundInfo SET StockFlg = ?")).bind(0, true).exec();
    {
        DbBulkInsert f(db, QStringLiteral("FoodsPri"), {QStringLiteral("ID"), QStringLiteral("FoodsName"), QStringLiteral("Number")});
        for (int id = 1; id <= kFoods; ++id)
            f.addRow(id, QStringLiteral("材料%1").arg(id), double(1 + rng.bounded(1000)) / 10.0);
        f.finish();
    }
    {
        DbBulkInsert m(db, QStringLiteral("CostMast"), {QStringLiteral("CostNo"), QStringLiteral("CostName"), QStringLiteral("GoodsFlg")});
        for (int c = 1; c <= kRecipes; ++c)
            m.addRow(c, QStringLiteral("商品%1").arg(c), true);
        m.finish();
        static const QString numbers[] = {QStringLiteral("120"), QStringLiteral("1/3"), QStringLiteral("0.5"),
                                          QStringLiteral("2"), QStringLiteral("35.5"), QStringLiteral("1/4")};
        DbBulkInsert d(db, QStringLiteral("CostDetl"), {QStringLiteral("CostNo"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID"),
                                                         QStringLiteral("NumberStr"), QStringLiteral("Yield"), QStringLiteral("clsid")});
        for (int c = 1; c <= kRecipes; ++c) {
            const int first = int(rng.bounded(kFoods - kFoodsPerRecipe));
            for (int i = 1; i <= kFoodsPerRecipe; ++i)
                d.addRow(c, i, first + i, numbers[rng.bounded(6)], 100.0, 1);
        }
        d.finish();
    }
    {
        DbBulkInsert m(db, QStringLiteral("SaleMast"), {QStringLiteral("ID"), QStringLiteral("SalesNo"), QStringLiteral("SalesDate")});
        DbBulkInsert d(db, QStringLiteral("SaleDetl"), {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("CostNo"),
                                                         QStringLiteral("Number")});
        for (int s = 1; s <= kSalesSlips; ++s) {
            m.addRow(s, s, kStart.addDays(s % 480));
            for (int i = 1; i <= 3; ++i)
                d.addRow(s, i, 1 + int(rng.bounded(kRecipes)), double(1 + rng.bounded(4)));
        }
        m.finish();
        d.finish();
    }
    {
        DbBulkInsert m(db, QStringLiteral("SireMast"), {QStringLiteral("ID"), QStringLiteral("SiireNo"), QStringLiteral("HachuDate"),
                                                         QStringLiteral("SiireDate"), QStringLiteral("Card")});
        DbBulkInsert d(db, QStringLiteral("SireDetl"), {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID"),
                                                         QStringLiteral("Number"), QStringLiteral("Kenpin")});
        for (int s = 1; s <= kPurchaseSlips; ++s) {
            const QDate day = kStart.addDays(s % 480);
            m.addRow(s, s, day.addDays(-2), day, QStringLiteral("入荷"));
            for (int i = 1; i <= 5; ++i)
                d.addRow(s, i, 1 + int(rng.bounded(kFoods)), double(1 + rng.bounded(20)), true);
        }
        m.finish();
        d.finish();
    }
    {
        DbBulkInsert m(db, QStringLiteral("ShipMast"), {QStringLiteral("ID"), QStringLiteral("ShipNo"), QStringLiteral("ShipDate")});
        DbBulkInsert d(db, QStringLiteral("ShipDetl"), {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID"),
                                                         QStringLiteral("Arrival"), QStringLiteral("Shipment")});
        for (int s = 1; s <= kInOutSlips; ++s) {
            m.addRow(s, s, kStart.addDays(s % 480));
            for (int i = 1; i <= 5; ++i)
                d.addRow(s, i, 1 + int(rng.bounded(kFoods)), 0.0, double(1 + rng.bounded(3)) / 3.0);
        }
        m.finish();
        d.finish();
    }
    {
        DbBulkInsert m(db, QStringLiteral("AdjuMast"), {QStringLiteral("ID"), QStringLiteral("CardNo"), QStringLiteral("AdjuDate")});
        DbBulkInsert d(db, QStringLiteral("AdjuDetl"), {QStringLiteral("ID"), QStringLiteral("ItemNo"), QStringLiteral("FoodsID"),
                                                         QStringLiteral("Difference"), QStringLiteral("Number")});
        for (int s = 1; s <= kTakes; ++s) {
            m.addRow(s, s, QDate(2024, 1, 1).addMonths(s).addDays(-1));
            for (int i = 1; i <= kTakeLines; ++i)
                d.addRow(s, i, i, double(int(rng.bounded(200)) - 100) / 40.0 + 0.01, 1.0);
        }
        m.finish();
        d.finish();
    }
    tx.commit();
}

// The recipes exploded into (sheet, food, factor), as the floor reads them.
void explode(Db &db)
{
    const RecipeGraph graph = LoadRecipeGraph(db);
    db.exec(QStringLiteral("CREATE TABLE Exploded (CostNo INTEGER, FoodsID INTEGER, Factor DOUBLE PRECISION)"));
    DbTransaction tx(db);
    DbBulkInsert e(db, QStringLiteral("Exploded"), {QStringLiteral("CostNo"), QStringLiteral("FoodsID"), QStringLiteral("Factor")});
    for (int c = 1; c <= kRecipes; ++c)
        for (const RecipeGraph::FoodFactor &f : graph.foodFactors(c))
            e.addRow(c, f.foodsId, f.factor);
    e.finish();
    tx.commit();
    db.exec(QStringLiteral("CREATE INDEX ExplodedCost ON Exploded (CostNo)"));
}

const char *const kColumns = "INSERT INTO Stockfoods (Card, CardID, ItemNo, FoodsID, NumberL, NumberR, OutInFlag, WillDate, "
                             "DueDate, Pros, CardNo) ";

double floorRun(Db &db)
{
    // The same connection settings as the rebuild's.
    SqliteWorkSettings settings(db, true, 524288);
    QElapsedTimer timer;
    timer.start();
    DbTransaction tx(db);
    const TableDef &journal = *FindTable(QStringLiteral("Stockfoods"));
    if (db.isSqlite())
        for (const IndexDef &index : journal.indexes)
            db.exec(QStringLiteral("DROP INDEX IF EXISTS ") + SqlIndexName(journal, index));
    db.exec(QStringLiteral("DELETE FROM Stockfoods WHERE Card <> '1'"));
    const QString cols = QString::fromLatin1(kColumns);
    db.exec(cols + QStringLiteral("SELECT '3', M.ID, D.ItemNo, E.FoodsID, 0, D.Number * E.Factor, 1, M.SalesDate, M.SalesDate, "
                                  "'売上', M.SalesNo FROM SaleDetl D JOIN SaleMast M ON M.ID = D.ID "
                                  "JOIN Exploded E ON E.CostNo = D.CostNo ORDER BY D.ID, D.ItemNo"));
    // Contents times quantity, rounded up to 4 decimals as the slips' journal rows are (an excess of
    // at most 1e-7 of the last unit counting as none); a stock-take's shortage and surplus each by
    // their size.
    const auto up = [&db](const QString &e) {
        const QString v = QStringLiteral("((%1) * 10000.0)").arg(e);
        const QString whole = db.isSqlite() ? QStringLiteral("CAST(%1 AS INTEGER)").arg(v) : QStringLiteral("trunc(%1)").arg(v);
        return QStringLiteral("((%1 + CASE WHEN %2 - %1 > 1e-7 THEN 1 ELSE 0 END) / 10000.0)").arg(whole, v);
    };
    db.exec(cols + QStringLiteral("SELECT '2', M.ID, D.ItemNo, D.FoodsID, %1, 0, D.Kenpin, M.HachuDate, "
                                  "M.SiireDate, M.Card, M.SiireNo FROM SireDetl D JOIN SireMast M ON M.ID = D.ID "
                                  "LEFT JOIN FoodsPri F ON F.ID = D.FoodsID").arg(up(QStringLiteral("F.Number * D.Number"))));
    db.exec(cols + QStringLiteral("SELECT '4', M.ID, D.ItemNo, D.FoodsID, %1, %2, 1, "
                                  "M.ShipDate, M.ShipDate, NULL, M.ShipNo FROM ShipDetl D JOIN ShipMast M ON M.ID = D.ID "
                                  "LEFT JOIN FoodsPri F ON F.ID = D.FoodsID")
                       .arg(up(QStringLiteral("F.Number * D.Arrival")), up(QStringLiteral("F.Number * D.Shipment"))));
    db.exec(cols + QStringLiteral("SELECT '5', M.ID, D.ItemNo, D.FoodsID, "
                                  "CASE WHEN D.Difference < 0 THEN %1 ELSE 0 END, "
                                  "CASE WHEN D.Difference > 0 THEN %2 ELSE 0 END, 1, M.AdjuDate, "
                                  "M.AdjuDate, NULL, M.CardNo FROM AdjuDetl D JOIN AdjuMast M ON M.ID = D.ID "
                                  "LEFT JOIN FoodsPri F ON F.ID = D.FoodsID WHERE D.Difference <> 0")
                       .arg(up(QStringLiteral("-D.Difference * F.Number")), up(QStringLiteral("D.Difference * F.Number"))));
    if (db.isSqlite())
        for (const QString &sql : GetCreateTableSql(db.engine(), journal))
            if (sql.contains(QStringLiteral(" INDEX ")))
                db.exec(sql);
    db.exec(QStringLiteral("UPDATE FoundInfo SET HistDate = NULL"));
    tx.commit();
    return timer.elapsed() / 1000.0;
}

// The rebuild; with steps, the seconds of each step are printed too.
double rebuildRun(Db &db, bool steps = false)
{
    QElapsedTimer timer;
    timer.start();
    JournalRebuildHooks hooks;
    QString last = QStringLiteral("lock");
    qint64 lastAt = 0;
    QStringList parts;
    if (steps)
        hooks.step = [&](const QString &text) {
            const qint64 now = timer.elapsed();
            parts << QStringLiteral("%1 %2").arg(last).arg((now - lastAt) / 1000.0, 0, 'f', 2);
            last = text;
            lastAt = now;
        };
    RebuildStockJournal(db, QDate(2024, 5, 1), hooks);
    const double seconds = timer.elapsed() / 1000.0;
    if (steps) {
        parts << QStringLiteral("%1 + indexes + commit %2").arg(last).arg(seconds - lastAt / 1000.0, 0, 'f', 2);
        std::printf("  steps: %s\n", parts.join(QStringLiteral(", ")).toUtf8().constData());
    }
    return seconds;
}

// PostgreSQL: each timed run starts from the same server state, the dead rows of the run before
// vacuumed away and its changes written out, so that neither pays for the other.
void settle(Db &db)
{
    if (!db.isPostgres())
        return;
    db.exec(QStringLiteral("VACUUM ANALYZE Stockfoods"));
    try {
        db.exec(QStringLiteral("CHECKPOINT"));
    } catch (const DbError &) {
        // Only a superuser may; the run goes on without it.
    }
}

qint64 journalRows(Db &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Stockfoods")).toLongLong();
}

// Every row of the journal, each value as text, in a fixed order, hashed by kind of slip (Card): the
// same for the same rows whatever order they were written in.
QMap<QString, QByteArray> journalDigest(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT Card, CardID, ItemNo, FoodsID, NumberL, NumberR, OutInFlag, WillDate, DueDate, "
                                 "Pros, CardNo FROM Stockfoods ORDER BY Card, CardID, ItemNo, FoodsID, NumberL, NumberR"));
    q.exec();
    QMap<QString, QByteArray> digests;
    QString card;
    std::optional<QCryptographicHash> hash;
    while (q.next()) {
        if (!hash || q.text(0) != card) {
            if (hash)
                digests.insert(card, hash->result());
            card = q.text(0);
            hash.emplace(QCryptographicHash::Sha1);
        }
        for (int c = 1; c < 11; ++c) {
            hash->addData(q.isNull(c) ? QByteArray("\\N") : q.value(c).toString().toUtf8());
            hash->addData(QByteArrayView("|"));
        }
    }
    if (hash)
        digests.insert(card, hash->result());
    return digests;
}

// The kinds of slip whose rows differ between the two journals.
QString differingKinds(const QMap<QString, QByteArray> &a, const QMap<QString, QByteArray> &b)
{
    QStringList kinds;
    for (const QString &k : a.keys() + b.keys())
        if (a.value(k) != b.value(k) && !kinds.contains(k))
            kinds << k;
    return kinds.isEmpty() ? QString() : QStringLiteral(" (THE FLOOR'S ROWS DIFFER, kinds %1)").arg(kinds.join(u','));
}

void measure(const char *engine, Db &db, const QString &backupDir)
{
    QElapsedTimer timer;
    timer.start();
    store(db);
    explode(db);
    std::printf("%s: data generated in %.1f s\n", engine, timer.elapsed() / 1000.0);
    rebuildRun(db); // fills the journal, so that every timed turn replaces 2,000,000 rows
    // Each turn starts from the full journal the turn before left, settled; the rows each side
    // writes are read back after its first turn (outside its time) to be compared.
    QMap<QString, QByteArray> programDigest, floorDigest;
    qint64 rows = 0, floorRows = 0;
    const TurnTimes t = BestOfAlternatingTurns(
        [&] {
            settle(db);
            const bool first = programDigest.isEmpty();
            const double s = rebuildRun(db, first);
            if (first) {
                rows = journalRows(db);
                programDigest = journalDigest(db);
            }
            return s;
        },
        [&] {
            settle(db);
            const double s = floorRun(db);
            if (floorDigest.isEmpty()) {
                floorRows = journalRows(db);
                floorDigest = journalDigest(db);
            }
            return s;
        });
    timer.restart();
    WriteBackupFile(db, QDir(backupDir).filePath(QStringLiteral("stockfoods.bkp")), QStringLiteral("入出庫履歴"),
                    {QStringLiteral("Stockfoods")});
    const double backup = timer.elapsed() / 1000.0;
    std::printf("%s: rebuild of %lld rows %.2f s, floor (%lld rows, INSERT ... SELECT) %.2f s, ratio %.2f%s; "
                "backup of the journal %.2f s\n",
                engine, rows, t.program, floorRows, t.floor, t.ratio(),
                qPrintable(differingKinds(programDigest, floorDigest)), backup);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1) {
        const int percent = QString::fromLocal8Bit(argv[1]).toInt();
        if (percent < 1 || percent > 100) {
            std::fprintf(stderr, "usage: bench_journalrebuild [percent of the full size, 1-100]\n");
            return 2;
        }
        scaleTo(percent);
    }
    try {
        QTemporaryDir dir;
        SqliteOptions o;
        o.create = true;
        std::unique_ptr<Db> db = Db::openFolder(dir.path(), o);
        measure("SQLite", *db, dir.path());
        db.reset();
        if (const auto server = BenchPostgresServer()) {
            BenchPostgresDatabase pg(*server);
            measure("PostgreSQL", *pg.open(), dir.path());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
