// Verifying and optimising every required table of a database of schema 2.1 holding N sales slip
// lines (8 lines a slip), on SQLite and, when MENSALTO_TEST_PG names a server, on PostgreSQL, next
// to the floor of the same work done in one go: one whole-file PRAGMA integrity_check and one
// VACUUM (SQLite), one VACUUM ANALYZE of the database (PostgreSQL). The limit is 1.5 times the floor.
// The program and the floor run in alternating turns, the best of three of each counting; every turn
// starts from the database as the turn before left it, compacted and analysed.
// Usage: bench_dbrepair [N]   (default 1,000,000)

#include "SalesLines.h"
#include "Turns.h"

#include "maintenance/DbRepair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

double seconds(QElapsedTimer &timer)
{
    const double s = timer.nsecsElapsed() / 1e9;
    timer.restart();
    return s;
}

// The best of each part, and of the parts together (the ratio's).
void print(const char *engine, double verify, double optimise, double floorVerify, double floorOptimise, const TurnTimes &t)
{
    const double program = t.program;
    const double floor = t.floor;
    std::printf("%-10s verify %8.3f s  optimise %8.3f s  together %8.3f s   floor: check %8.3f s  compact %8.3f s  together "
                "%8.3f s   ratio %.2f (limit 1.5)\n",
                engine, verify, optimise, program, floorVerify, floorOptimise, floor, floor > 0 ? program / floor : 0.0);
}

void measure(const char *engine, Db &db)
{
    const RepairTarget target = RepairTarget::of(db);
    // Both are measured on the same settled database: compacted (SQLite), hint bits set and the
    // visibility map made (PostgreSQL) by one pass beforehand.
    db.exec(db.isSqlite() ? QStringLiteral("VACUUM") : QStringLiteral("VACUUM ANALYZE"));
    QElapsedTimer timer;
    double verify = 1e9, optimiseSeconds = 1e9, floorVerify = 1e9, floorOptimise = 1e9;
    const TurnTimes t = BestOfAlternatingTurns(
        [&] {
            timer.restart();
            const RepairOutcome repair = VerifyAndRepairTables(target);
            const double v = seconds(timer);
            const OptimizeOutcome optimise = OptimizeTables(target);
            const double o = seconds(timer);
            if (repair.verdict() != u"正常" || optimise.verdict() != u"完了")
                throw DbError(DbErrorKind::Other, QStringLiteral("verdicts %1 and %2").arg(repair.verdict(), optimise.verdict()));
            verify = std::min(verify, v);
            optimiseSeconds = std::min(optimiseSeconds, o);
            return v + o;
        },
        [&] {
            timer.restart();
            double v = 0;
            if (db.isSqlite()) {
                if (db.scalar(QStringLiteral("PRAGMA integrity_check")).toString() != u"ok")
                    throw DbError(DbErrorKind::Other, QStringLiteral("the generated database is not sound"));
                v = seconds(timer);
                db.exec(QStringLiteral("VACUUM"));
            } else {
                db.exec(QStringLiteral("VACUUM ANALYZE"));
            }
            const double o = seconds(timer);
            floorVerify = std::min(floorVerify, v);
            floorOptimise = std::min(floorOptimise, o);
            return v + o;
        });
    print(engine, verify, optimiseSeconds, floorVerify, floorOptimise, t);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    try {
        SqliteOptions o;
        o.create = true;
        auto db = Db::openFolder(dir.path(), o);
        CreateOrUpgradeDatabase(*db);
        FillSalesLines(*db, n);
        db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        measure("SQLite", *db);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "SQLite: %s\n", e.what());
        return 1;
    }

    if (qEnvironmentVariableIsEmpty("MENSALTO_TEST_PG"))
        return 0;
    PgConnectParams server = PgConnectParams::fromConnInfo(qEnvironmentVariable("MENSALTO_TEST_PG"));
    if (server.database.isEmpty())
        server.database = QStringLiteral("postgres");
    const QString name = QStringLiteral("mt_bench_dbrepair_%1").arg(QCoreApplication::applicationPid());
    int rc = 0;
    try {
        Db::openPostgres(server)->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name));
        PgConnectParams p = server;
        p.database = name;
        auto db = Db::openPostgres(p);
        CreateOrUpgradeDatabase(*db);
        FillSalesLines(*db, n);
        measure("PostgreSQL", *db);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "PostgreSQL: %s\n", e.what());
        rc = 1;
    }
    try {
        Db::openPostgres(server)->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    } catch (const std::exception &) {
    }
    return rc;
}
