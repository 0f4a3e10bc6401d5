#include "TestDatabase.h"

#include "data/SqlFunctions.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QRandomGenerator>

QList<DbEngine> TestEngines()
{
    QList<DbEngine> engines{DbEngine::SQLite};
    if (PostgresAvailable())
        engines << DbEngine::PostgreSQL;
    return engines;
}

bool PostgresAvailable()
{
    return !qEnvironmentVariableIsEmpty("MENSALTO_TEST_PG");
}

PgConnectParams TestPostgresServer()
{
    PgConnectParams p = PgConnectParams::fromConnInfo(qEnvironmentVariable("MENSALTO_TEST_PG"));
    if (p.database.isEmpty())
        p.database = QStringLiteral("postgres");
    if (p.user.isEmpty())
        p.user = QStringLiteral("postgres");
    p.connectTimeoutSec = 10;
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

void RunAsPostgresSuperuser(const QString &sql)
{
    std::unique_ptr<Db> admin = Db::openPostgres(TestPostgresServer());
    admin->exec(sql);
}

namespace {
QString newDatabaseName()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("mt_%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1))
        .arg(QRandomGenerator::global()->bounded(1000000));
}
} // namespace

TestDatabase::TestDatabase(DbEngine engine) : m_engine(engine)
{
    if (engine == DbEngine::SQLite) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            throw std::runtime_error("cannot create a temporary folder");
        SqliteOptions o;
        o.create = true;
        o.busyTimeoutMs = 5000;
        m_db = Db::openFolder(m_dir->path(), o);
        return;
    }
    m_pg = TestPostgresServer();
    const QString name = newDatabaseName();
    RunAsPostgresSuperuser(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name));
    m_pg.database = name;
    m_db = Db::openPostgres(m_pg);
    EnsurePostgresSqlFunctions(*m_db, true);
}

TestDatabase::~TestDatabase()
{
    m_db.reset();
    if (m_engine == DbEngine::PostgreSQL && !m_pg.database.isEmpty()) {
        try {
            RunAsPostgresSuperuser(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pg.database));
        } catch (const std::exception &e) {
            qWarning("could not drop test database %s: %s", qPrintable(m_pg.database), e.what());
        }
    }
}

std::unique_ptr<Db> TestDatabase::connect() const
{
    if (m_engine == DbEngine::PostgreSQL)
        return Db::openPostgres(m_pg);
    SqliteOptions o;
    o.busyTimeoutMs = 5000;
    return Db::openFolder(m_dir->path(), o);
}

void TestDatabase::reopen()
{
    m_db.reset();
    m_db = connect();
}

QString TestDatabase::childLocation() const
{
    if (m_engine == DbEngine::PostgreSQL)
        return QStringLiteral("postgres:") + m_pg.toConnInfo(true);
    return QStringLiteral("sqlite:") + Db::databaseFileIn(m_dir->path());
}
