/*
 * Gives each test a database of its own on SQLite or PostgreSQL, and removes it afterwards. A
 * database with the full schema is copied from a template which the process builds on first use
 * under a mutex, so the schema is not created again for each test. PostgreSQL databases and roles
 * are made and dropped over short superuser connections, and their names carry the process id so
 * that programs running side by side do not collide. Clean-up in destructors catches exceptions,
 * as a throw there would end the program. DumpDatabase turns the contents into text, so that two
 * states can be compared.
 */
#include "TestDatabase.h"

#include "data/Schema.h"
#include "data/SqlFunctions.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

QList<DbEngine> TestEngines()
{
    QList<DbEngine> engines{DbEngine::SQLite};
    if (PostgresAvailable())
        engines << DbEngine::PostgreSQL;
    return engines;
}

bool PostgresAvailable()
{
    // A variable that is set but empty counts as no server, the same as one not set.
    return !qEnvironmentVariableIsEmpty("MENSALTO_TEST_PG");
}

PgConnectParams TestPostgresServer()
{
    PgConnectParams p = PgConnectParams::fromConnInfo(qEnvironmentVariable("MENSALTO_TEST_PG"));
    // Only what the variable leaves out is filled in. Without a database name libpq would try one
    // named after the user.
    if (p.database.isEmpty())
        p.database = QStringLiteral("postgres");
    if (p.user.isEmpty())
        p.user = QStringLiteral("postgres");
    p.connectTimeoutSec = 120; // a loaded machine may be slow to start a server process
    return p;
}

QString EngineName(DbEngine engine)
{
    return engine == DbEngine::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
}

void AddEngineRows()
{
    QTest::addColumn<DbEngine>("engine");
    for (DbEngine e : TestEngines())
        QTest::newRow(qPrintable(EngineName(e))) << e;
}

// Opens a connection for each call and closes it on return. It goes to the server's maintenance
// database, since PostgreSQL refuses to drop the database a session is connected to, and it opens
// no transaction, as CREATE DATABASE and DROP DATABASE are refused inside one.
void RunAsPostgresSuperuser(const QString &sql)
{
    std::unique_ptr<Db> admin = Db::openPostgres(TestPostgresServer());
    admin->exec(sql);
}

// The process id and a counter make the name: the first two roles of process 4711 are
// mt_role_4711_0 and mt_role_4711_1. The password is put between single quotes as it stands, so it
// must hold no quote itself.
TestRole::TestRole(const QString &password)
{
    static QAtomicInteger<int> counter;
    m_name = QStringLiteral("mt_role_%1_%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1));
    // Process ids are used again, so a role left by an earlier process may bear this name, and
    // CREATE ROLE would then fail.
    RunAsPostgresSuperuser(QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_name));
    RunAsPostgresSuperuser(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(m_name, password));
}

TestRole::~TestRole()
{
    try {
        RunAsPostgresSuperuser(QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_name));
    } catch (const std::exception &) {
        // still granted something in a database not dropped yet: the throwaway cluster keeps it
    }
}

// Keeps a reference to the test database, which must outlive this object. On SQLite the fixture's
// connection is closed and replaced, so a Db reference taken from it earlier is no longer valid.
ReadOnlyUser::ReadOnlyUser(TestDatabase &t) : m_t(t)
{
    if (t.engine() == DbEngine::PostgreSQL) {
        m_role = std::make_unique<TestRole>(password());
        // Without USAGE on the schema the role could not reach the tables, whatever SELECT rights
        // it had. The fixture's own connection keeps its full rights; the test logs in as user()
        // to be the limited one.
        t->exec(QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(m_role->name()));
        t->exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(m_role->name()));
        return;
    }
    t.closeConnection(); // the last connection folds the journal back into the file
    const QString file = Db::databaseFileIn(t.folder());
    if (::geteuid() == 0) {
        // A chattr that is missing or crashes also gives a value other than 0, so it ends here
        // too, with the reason set and the fixture connected again.
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), file}) != 0) {
            m_why = QStringLiteral("not run as root on a file system that keeps no immutable files: root may write "
                                   "any other file, so a SQLite file cannot be made read-only for it");
            t.reopen();
            return;
        }
        // Set only once the flag is on, so the destructor knows whether there is one to take off.
        m_immutable = file;
    } else {
        // The folder is closed to writing as well, because SQLite creates its journal files beside
        // the database.
        if (::chmod(QFile::encodeName(file).constData(), 0444) != 0 || ::chmod(QFile::encodeName(t.folder()).constData(), 0555) != 0)
            m_why = QStringLiteral("cannot make the SQLite file and its folder read-only: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    t.reopen();
}

// On PostgreSQL this works over the fixture's own connection, which must be open at that point.
ReadOnlyUser::~ReadOnlyUser()
{
    if (m_role) {
        try {
            // PostgreSQL refuses to drop a role that still holds rights. This body runs before
            // m_role is destroyed, so the rights are gone when ~TestRole drops the role.
            m_t->exec(QStringLiteral("REVOKE ALL ON ALL TABLES IN SCHEMA public FROM %1").arg(m_role->name()));
            m_t->exec(QStringLiteral("REVOKE ALL ON SCHEMA public FROM %1").arg(m_role->name()));
        } catch (const std::exception &) {
            // the role stays in the throwaway cluster
        }
        return;
    }
    // The flag has to go first: an immutable file refuses a change of mode, and the temporary
    // folder could not be deleted with it inside.
    if (!m_immutable.isEmpty())
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_immutable});
    ::chmod(QFile::encodeName(m_t.folder()).constData(), 0700);
    ::chmod(QFile::encodeName(Db::databaseFileIn(m_t.folder())).constData(), 0600);
}

QString ReadOnlyUser::user() const
{
    return m_role ? m_role->name() : QString();
}

QString ReadOnlyUser::password() const
{
    return m_t.engine() == DbEngine::PostgreSQL ? QStringLiteral("pw") : QString();
}

namespace {
// Process id, counter and a random number, for example mt_4711_0_52031. The random part keeps the
// name clear of a database left by an earlier process with the same id. These names do not match
// the mt_tpl_ pattern by which stale templates are found.
QString newDatabaseName()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("mt_%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1))
        .arg(QRandomGenerator::global()->bounded(1000000));
}
} // namespace

namespace {

// The schema templates of this process, built on first use.
QMutex templateMutex;
// Holds the template's folder until the process ends, when its destructor deletes it. It stays
// empty until the template is complete, so a build that throws is tried again by the next call.
std::unique_ptr<QTemporaryDir> sqliteTemplateDir;
QString postgresTemplate;

QString sqliteTemplateFile()
{
    // Held through the whole build, so a second thread waits for the finished template and does
    // not start another.
    QMutexLocker lock(&templateMutex);
    if (!sqliteTemplateDir) {
        auto dir = std::make_unique<QTemporaryDir>();
        if (!dir->isValid())
            throw std::runtime_error("cannot create a temporary folder");
        SqliteOptions o;
        o.create = true;
        {
            // The inner block closes the connection before the file is offered for copying.
            std::unique_ptr<Db> db = Db::openFolder(dir->path(), o);
            CreateOrUpgradeDatabase(*db);
            // Moves what is still in the write-ahead log into the main file, since only that one
            // file is copied.
            db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        sqliteTemplateDir = std::move(dir);
    }
    return Db::databaseFileIn(sqliteTemplateDir->path());
}

// Runs as a Qt post routine when the application object is destroyed. A failure is only logged, as
// no test is left to report it.
void dropPostgresTemplate()
{
    if (postgresTemplate.isEmpty())
        return;
    try {
        RunAsPostgresSuperuser(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(postgresTemplate));
    } catch (const std::exception &e) {
        qWarning("could not drop template database %s: %s", qPrintable(postgresTemplate), e.what());
    }
    postgresTemplate.clear();
}

// Templates left behind by test processes that ended without cleaning up.
void dropStaleTemplates()
{
    std::unique_ptr<Db> admin = Db::openPostgres(TestPostgresServer());
    QStringList stale;
    {
        // The query ends with this block, before the same connection is used to drop anything.
        QSqlQuery q(admin->connection());
        // The backslashes make the underscores literal, as LIKE otherwise takes each for any one
        // character.
        q.exec(QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE 'mt\\_tpl\\_%'"));
        while (q.next()) {
            const QString name = q.value(0).toString();
            // The third part of the name is the process id: mt_tpl_4711_52 gives 4711. With no
            // /proc/4711 its owner has ended, while the template of a running process is kept.
            const QString pid = name.section(u'_', 2, 2);
            if (!pid.isEmpty() && !QFileInfo::exists(QStringLiteral("/proc/") + pid))
                stale << name;
        }
    }
    for (const QString &name : stale) {
        try {
            admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        } catch (const std::exception &) {
            // Another process got there first.
        }
    }
}

QString postgresTemplateName()
{
    QMutexLocker lock(&templateMutex);
    if (postgresTemplate.isEmpty()) {
        dropStaleTemplates();
        const QString name = QStringLiteral("mt_tpl_%1_%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QRandomGenerator::global()->bounded(1000000));
        // template0 accepts an encoding other than its own and holds no local additions, which
        // template1 may.
        RunAsPostgresSuperuser(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name));
        // The name is recorded and the clean-up registered before the schema is built, so the
        // database is dropped at exit even if the build throws.
        postgresTemplate = name;
        qAddPostRoutine(dropPostgresTemplate);
        PgConnectParams p = TestPostgresServer();
        p.database = name;
        qint64 builder = 0;
        {
            std::unique_ptr<Db> db = Db::openPostgres(p);
            // The server process id is asked for while the connection is open, to wait for exactly
            // that process below.
            builder = db->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
            CreateOrUpgradeDatabase(*db);
        }
        // The server process of the closed connection ends a moment later, and a copy of the
        // template is refused while it is still there: wait until it has ended (the limit only
        // reports one that never ends).
        RunAsPostgresSuperuser(QStringLiteral("SELECT pg_terminate_backend(pid, 600000) FROM pg_stat_activity "
                                              "WHERE pid = %1 AND datname = '%2'")
                                   .arg(builder)
                                   .arg(name));
    }
    return postgresTemplate;
}

} // namespace

// Throws when the database cannot be made, so a test that has the object has an open connection.
TestDatabase::TestDatabase(DbEngine engine, TestSchema schema) : m_engine(engine)
{
    if (engine == DbEngine::SQLite) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            throw std::runtime_error("cannot create a temporary folder");
        // The copy must come before the file is opened: opening would create it, and QFile::copy
        // does not overwrite an existing file.
        if (schema == TestSchema::Current
            && !QFile::copy(sqliteTemplateFile(), Db::databaseFileIn(m_dir->path())))
            throw std::runtime_error("cannot copy the schema template");
        SqliteOptions o;
        o.create = true;
        o.busyTimeoutMs = TestBusyTimeoutMs;
        m_db = Db::openFolder(m_dir->path(), o);
        return;
    }
    m_pg = TestPostgresServer();
    const QString name = newDatabaseName();
    // Asking for the template's name builds it if need be, so the first test with the current
    // schema takes longer than the rest.
    const QString from = schema == TestSchema::Current ? postgresTemplateName() : QStringLiteral("template0");
    RunAsPostgresSuperuser(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 ENCODING 'UTF8'").arg(name, from));
    m_pg.database = name;
    m_db = connect();
    EnsurePostgresSqlFunctions(*m_db, true);
}

TestDatabase::~TestDatabase()
{
    // Closed before the database is dropped, and on SQLite before m_dir deletes the folder with
    // the file.
    m_db.reset();
    if (m_engine == DbEngine::PostgreSQL && !m_pg.database.isEmpty()) {
        try {
            // FORCE ends sessions a test has left open, which would otherwise make the drop fail.
            RunAsPostgresSuperuser(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pg.database));
        } catch (const std::exception &e) {
            qWarning("could not drop test database %s: %s", qPrintable(m_pg.database), e.what());
        }
    }
}

std::unique_ptr<Db> TestDatabase::connect() const
{
    if (m_engine == DbEngine::PostgreSQL) {
        std::unique_ptr<Db> db = Db::openPostgres(m_pg);
        // In PostgreSQL 0 turns the limit off, so a statement waits for a lock without end.
        db->exec(QStringLiteral("SET lock_timeout TO 0"));
        return db;
    }
    SqliteOptions o;
    o.busyTimeoutMs = TestBusyTimeoutMs;
    return Db::openFolder(m_dir->path(), o);
}

void TestDatabase::reopen()
{
    // The old connection goes first, so the two are never open together.
    m_db.reset();
    m_db = connect();
}

void TestDatabase::endOtherSessions()
{
    if (m_engine != DbEngine::PostgreSQL)
        return;
    // With the fixture's connection closed this is 0, which is no server process's id, so no
    // session is spared on its account.
    const qint64 own = m_db ? m_db->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong() : 0;
    // The limit only reports a session that never ends.
    RunAsPostgresSuperuser(QStringLiteral("SELECT pg_terminate_backend(pid, 600000) FROM pg_stat_activity "
                                          "WHERE datname = '%1' AND pid <> %2 AND pid <> pg_backend_pid()")
                               .arg(m_pg.database)
                               .arg(own));
}

QString TestDatabase::childLocation() const
{
    if (m_engine == DbEngine::PostgreSQL)
        return QStringLiteral("postgres:") + m_pg.toConnInfo(true);
    return QStringLiteral("sqlite:") + Db::databaseFileIn(m_dir->path());
}

// Throws if a read fails. Tests dump before and after an action and compare the lists, so the
// order must not depend on how the engine stores things: tables, indexes and rows are each sorted.
QStringList DumpDatabase(Db &db)
{
    QStringList lines;
    QStringList tables = db.tableNames();
    // Compared in lower case, so the case of a name does not decide its place.
    std::sort(tables.begin(), tables.end(), [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    for (const QString &table : tables) {
        QStringList columns;
        for (const DbColumnInfo &c : ReadDbColumns(db, table))
            columns << c.name + u' ' + c.type;
        lines << QStringLiteral("table %1 (%2)").arg(table, columns.join(QStringLiteral(", ")));
        QSqlQuery ix(db.connection());
        if (db.isSqlite()) {
            ix.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? ORDER BY name"));
        } else {
            ix.prepare(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE schemaname = current_schema() "
                                      "AND tablename = ? ORDER BY indexname"));
        }
        ix.addBindValue(table);
        if (!ix.exec())
            db.raise(ix.lastError());
        while (ix.next())
            lines << QStringLiteral("  index ") + ix.value(0).toString();
        // A step that failed ends the rows as their end does: only the failure leaves an error.
        if (ix.lastError().isValid())
            db.raise(ix.lastError());
        QSqlQuery rows(db.connection());
        rows.setForwardOnly(true);
        // The quotes keep the case of the table name, which PostgreSQL would otherwise fold to
        // lower case.
        if (!rows.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(table)))
            db.raise(rows.lastError());
        QStringList values;
        while (rows.next()) {
            QStringList row;
            for (int i = 0; i < rows.record().count(); ++i) {
                const QVariant v = rows.value(i);
                // NULL is written out to tell it from an empty text, and bytes become hex: 1, NULL
                // and the bytes 0A FF give "  row 1|NULL|0aff".
                if (v.isNull())
                    row << QStringLiteral("NULL");
                else if (v.typeId() == QMetaType::QByteArray)
                    row << QString::fromLatin1(v.toByteArray().toHex());
                else
                    row << v.toString();
            }
            values << QStringLiteral("  row ") + row.join(u'|');
        }
        if (rows.lastError().isValid())
            db.raise(rows.lastError());
        // Without ORDER BY the engine may give rows in any order. Sorting the finished lines needs
        // no key, and equal rows each keep their line.
        values.sort();
        lines << values;
    }
    return lines;
}
