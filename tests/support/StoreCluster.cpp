/*
 * Starts a private PostgreSQL cluster and turns it into a shop's server by running the shipped
 * server scripts, so that tests log in under the same access rules as a real seat. The constructor
 * does all the work and throws nothing for a failed script: the outcome is left in two texts, one
 * for no cluster and one for a failed set-up, which a test reads before anything else. After that,
 * seat() gives the settings which ownerConnection() completes with a login.
 */
#include "StoreCluster.h"

#include "BuildPaths.h"

#include "common/Currency.h"
#include "data/Connection.h"
#include "data/DbQuery.h"
#include "data/Schema.h"

#include <QFile>
#include <QRegularExpression>

namespace {

QString readText(const QString &path)
{
    // A file that cannot be opened gives an empty text, not an error.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString scriptPath(const QString &name)
{
    return SourceFolder() + QStringLiteral("/scripts/server/") + name;
}

} // namespace

StoreCluster::StoreCluster() : m_cluster(std::make_unique<PrivateCluster>())
{
    if (!m_cluster->failure().isEmpty()) {
        m_unavailable = QStringLiteral("no private PostgreSQL cluster: ") + m_cluster->failure();
        return;
    }
    // The result is not needed here, since setUp() leaves its reason in m_setupError.
    setUp();
}

TSessionSettings StoreCluster::seat() const
{
    TSessionSettings s;
    s.SessionType = 1;
    s.RemoteAddress = QStringLiteral("127.0.0.1");
    s.RemotePort = std::uint16_t(m_cluster->port());
    s.RemoteTimeout = 60;
    return s;
}

std::unique_ptr<Db> StoreCluster::ownerConnection() const
{
    TSessionSettings s = seat();
    s.RemoteDatabase = QString::fromUtf16(StoreDatabase);
    s.RemoteUser = QStringLiteral("mensalto_owner");
    s.RemotePassword = QStringLiteral("owner-secret");
    return ConnectDatabase(s);
}

qint64 StoreCluster::AddCafeAndSetMeal(Db &owner)
{
    DbQuery(owner, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, Fix_0, Fix_1, Fix_2, Fix_3, Taxjob, TaxFrac) "
                                  "VALUES ('A1', '喫茶ポプラ', 2, 20, 1, 10, 0, 0)"))
        .exec();
    DbQuery goods(owner, QStringLiteral("INSERT INTO CostMast (CostName, Price, Genka, TaxFlg, Taxation, GoodsNo, GoodsFlg, Unit) "
                                        "VALUES ('定食', ?, ?, ?, '課税', 101, ?, '皿')"));
    goods.bind(0, Currency::fromYen(2400)).bind(1, Currency::fromYen(800)).bind(2, false).bind(3, true);
    goods.exec();
    // The insert gives no ID back, so it is looked up by the customer number just entered.
    return owner.scalar(QStringLiteral("SELECT ID FROM Customer WHERE CustomerNo = 'A1'")).toLongLong();
}

bool StoreCluster::setUp()
{
    QString out;
    // The README's command, as it stands, for the store's database and then a second one.
    const QString store = QString::fromUtf16(StoreDatabase);
    const QString store2 = QString::fromUtf16(StoreDatabase2);
    // The second run overrides the script's store variable, and starts only if the first
    // succeeded, so `out` holds the output of the run that failed.
    if (!m_cluster->psql({}, &out, scriptPath(QStringLiteral("store.sql")))
        || !m_cluster->psql({QStringLiteral("-v"), QStringLiteral("store=") + store2}, &out, scriptPath(QStringLiteral("store.sql")))) {
        m_setupError = QStringLiteral("store.sql: ") + out;
        return false;
    }
    // The README's lines with loopback for the shop's network, once for each database, after the
    // superuser's own lines: the cluster's loose lines go.
    QStringList lines;
    const QStringList readme = readText(scriptPath(QStringLiteral("pg_hba.conf"))).split(u'\n');
    for (const QString &database : {store, store2}) {
        for (QString line : readme) {
            // Comments, blank lines and "local" lines are dropped here.
            if (!line.startsWith(QLatin1String("host")))
                continue;
            line.replace(QStringLiteral("192.168.1.0/24"), QStringLiteral("127.0.0.1/32"));
            // Only the database field changes: with mensalto2, "host  mensalto  x" becomes "host
            // mensalto2  x". The blank required after the name leaves longer names such as
            // mensalto_owner alone.
            line.replace(QRegularExpression(QStringLiteral("^host(\\s+)mensalto(\\s)")), QStringLiteral("host\\1%1\\2").arg(database));
            lines << line;
        }
    }
    m_lines = lines.join(u'\n') + u'\n';
    const QString hba = QStringLiteral("local all postgres trust\nhost  all postgres 127.0.0.1/32 trust\n") + m_lines;
    QFile file(m_cluster->dataDir() + QStringLiteral("/pg_hba.conf"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(hba.toUtf8()) <= 0) {
        m_setupError = QStringLiteral("cannot write pg_hba.conf");
        return false;
    }
    // Closing flushes the buffered text, which must be on disk before the server is told to read
    // the file again.
    file.close();
    if (!m_cluster->psql({QStringLiteral("-c"), QStringLiteral("SELECT pg_reload_conf()")}, &out)) {
        m_setupError = out;
        return false;
    }
    // The owner makes the store's tables (保守 › 新規作成 does the same).
    try {
        // This logs in over the new lines, so it has to follow the reload. The temporary
        // connection closes when the statement ends.
        CreateOrUpgradeDatabase(*ownerConnection());
    } catch (const std::exception &e) {
        m_setupError = QStringLiteral("the owner's tables: ") + QString::fromUtf8(e.what());
        return false;
    }
    return true;
}
