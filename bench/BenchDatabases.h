#pragma once

// The databases a benchmark measures on: a SQLite file in a folder of its own, and, when
// MENSALTO_TEST_PG names a server, a PostgreSQL database made for the run and dropped after it.

#include "data/Db.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QDir>

#include <memory>
#include <optional>

// The server MENSALTO_TEST_PG names (its maintenance database "postgres" unless it names one); none
// when unset.
inline std::optional<PgConnectParams> BenchPostgresServer()
{
    if (qEnvironmentVariableIsEmpty("MENSALTO_TEST_PG"))
        return std::nullopt;
    PgConnectParams server = PgConnectParams::fromConnInfo(qEnvironmentVariable("MENSALTO_TEST_PG"));
    if (server.database.isEmpty())
        server.database = QStringLiteral("postgres");
    return server;
}

// A new, empty database on the server for the life of the object; dropped at the end, together
// with any connection still open to it.
class BenchPostgresDatabase {
public:
    explicit BenchPostgresDatabase(const PgConnectParams &server, const QString &suffix = {}) : m_server(server)
    {
        m_params = server;
        m_params.database = QStringLiteral("mt_bench_%1%2").arg(QCoreApplication::applicationPid()).arg(suffix);
        Db::openPostgres(m_server)->exec(QStringLiteral("CREATE DATABASE %1").arg(m_params.database));
    }
    ~BenchPostgresDatabase()
    {
        try {
            Db::openPostgres(m_server)->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_params.database));
        } catch (...) {
            // The server went away: nothing is left to drop by us.
        }
    }
    BenchPostgresDatabase(const BenchPostgresDatabase &) = delete;
    BenchPostgresDatabase &operator=(const BenchPostgresDatabase &) = delete;

    const PgConnectParams &params() const { return m_params; }
    std::unique_ptr<Db> open() const { return Db::openPostgres(m_params); }
    // A connection to the database with the program's schema made in it.
    std::unique_ptr<Db> openWithSchema() const
    {
        std::unique_ptr<Db> db = open();
        CreateOrUpgradeDatabase(*db);
        return db;
    }

private:
    PgConnectParams m_server;
    PgConnectParams m_params;
};

// A new SQLite database in `folder` (made when missing), with the program's schema.
inline std::unique_ptr<Db> NewBenchSqlite(const QString &folder)
{
    QDir().mkpath(folder);
    SqliteOptions o;
    o.create = true;
    std::unique_ptr<Db> db = Db::openFolder(folder, o);
    CreateOrUpgradeDatabase(*db);
    return db;
}

// The usual round of a benchmark: a new SQLite database in `folder` is filled by `fill(db)`, its
// planner statistics refreshed (unless `analyzeSqlite` is false) and measured by
// `measure(engineName, db)`; then the same on a new PostgreSQL database when MENSALTO_TEST_PG names
// a server.
template <typename Fill, typename Measure>
void FillAndMeasureOnEachEngine(const QString &folder, Fill fill, Measure measure, bool analyzeSqlite = true)
{
    {
        std::unique_ptr<Db> db = NewBenchSqlite(folder);
        fill(*db);
        if (analyzeSqlite)
            db->exec(QStringLiteral("ANALYZE"));
        measure("SQLite", *db);
    }
    if (const auto server = BenchPostgresServer()) {
        BenchPostgresDatabase pg(*server);
        std::unique_ptr<Db> db = pg.openWithSchema();
        fill(*db);
        db->exec(QStringLiteral("ANALYZE"));
        measure("PostgreSQL", *db);
    }
}
