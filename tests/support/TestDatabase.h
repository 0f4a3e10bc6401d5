#pragma once

#include "data/Db.h"

#include <QList>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

Q_DECLARE_METATYPE(DbEngine)

// The engines storage tests run on: SQLite always, PostgreSQL when MENSALTO_TEST_PG names a server
// (libpq "key=value" text; ./test.sh starts a throwaway cluster and sets it).
QList<DbEngine> TestEngines();
bool PostgresAvailable();
// The server of MENSALTO_TEST_PG, with the maintenance database "postgres".
PgConnectParams TestPostgresServer();
QString EngineName(DbEngine engine);

// For initTestCase_data(): a column "engine" and one row per engine, so that every test function
// runs once on each. Read it with QFETCH_GLOBAL(DbEngine, engine).
void AddEngineRows();

// What a fresh test database holds.
enum class TestSchema {
    Empty,   // nothing
    Current, // the complete schema 2.1 with its seed rows, as CreateOrUpgradeDatabase leaves it
};

// Connections of the fixture wait for another connection's lock for as long as it takes (SQLite's
// busy timeout, PostgreSQL's lock_timeout): a test never depends on a guess at how slow the
// machine is, and one that hangs is ended by its own time limit.
inline constexpr int TestBusyTimeoutMs = std::numeric_limits<int>::max();

// A fresh database for one test: a SQLite file in a temporary folder, or a new PostgreSQL database
// that is dropped again afterwards. TestSchema::Current copies a template that each test process
// builds once (a SQLite file; a PostgreSQL template database dropped when the process ends).
class TestDatabase {
public:
    explicit TestDatabase(DbEngine engine, TestSchema schema = TestSchema::Empty);
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    Db &db() { return *m_db; }
    Db *operator->() { return m_db.get(); }
    DbEngine engine() const { return m_engine; }
    // Another connection to the same database.
    std::unique_ptr<Db> connect() const;
    // Closes the fixture's own connection (for tests that must be the only user).
    void closeConnection() { m_db.reset(); }
    void reopen();
    // PostgreSQL: ends every other session on this database and waits until they are gone. The
    // server process of a killed client holds its locks until it notices the client went, which
    // on a loaded machine can take a while; tests that take locks right after a kill call this.
    // SQLite: nothing (a dead process's locks go with it).
    void endOtherSessions();

    // SQLite: the folder that holds mensalto.db.
    QString folder() const { return m_dir ? m_dir->path() : QString(); }
    // PostgreSQL: where the database is.
    const PgConnectParams &pgParams() const { return m_pg; }
    // A text that DbChild understands: "sqlite:<file>" or "postgres:<conninfo>".
    QString childLocation() const;

private:
    DbEngine m_engine;
    std::unique_ptr<QTemporaryDir> m_dir;
    PgConnectParams m_pg;
    std::unique_ptr<Db> m_db;
};

// Runs SQL on a PostgreSQL server as its superuser (for creating roles and databases in tests).
void RunAsPostgresSuperuser(const QString &sql);

// A login role with a password, named for this process alone (test programs run side by side on
// one server), dropped again when it goes.
class TestRole {
public:
    explicit TestRole(const QString &password);
    ~TestRole();
    TestRole(const TestRole &) = delete;
    TestRole &operator=(const TestRole &) = delete;
    const QString &name() const { return m_name; }

private:
    QString m_name;
};

// A user who may read the test database and change nothing in it. On PostgreSQL a login role of its
// own (user(), password()) that may read every table there is now. On SQLite, where the rights come
// from the file, the test itself with the database file and its folder made read-only; root, who may
// write any file, gets the file made immutable instead. The fixture's own connection is opened again
// on the read-only file. why() is empty when the user is ready, else it says why not and the test
// skips with it. The rights are given back when it goes.
class ReadOnlyUser {
public:
    explicit ReadOnlyUser(TestDatabase &t);
    ~ReadOnlyUser();
    ReadOnlyUser(const ReadOnlyUser &) = delete;
    ReadOnlyUser &operator=(const ReadOnlyUser &) = delete;
    const QString &why() const { return m_why; }
    // Empty on SQLite: the test's own user.
    QString user() const;
    QString password() const;

private:
    TestDatabase &m_t;
    std::unique_ptr<TestRole> m_role;
    QString m_immutable;
    QString m_why;
};

// Fails the current test with the text of a DbError (or any exception) that the expression raises.
#define MT_TRY(expression)                                                                         \
    do {                                                                                            \
        try {                                                                                       \
            expression;                                                                             \
        } catch (const std::exception &mtException) {                                               \
            QFAIL(qPrintable(QStringLiteral("unexpected exception: ") + QString::fromUtf8(mtException.what()))); \
        }                                                                                           \
    } while (false)

// Everything a database holds, as text lines: each table with its columns and types, its indexes,
// and its rows in a fixed order. Two dumps are equal when the databases hold the same. A read that
// fails (a damaged page) raises DbError rather than give the rows before it.
QStringList DumpDatabase(Db &db);
