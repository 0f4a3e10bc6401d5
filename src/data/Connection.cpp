#include "data/Connection.h"

#include "common/AppPaths.h"
#include "data/DbQuery.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

QString ResolveLocalFolder(const TSessionSettings &s)
{
    if (s.LocalDatabase == QString::fromUtf16(SampleDatabaseName))
        return GetSampleDatabaseDir();
    return s.LocalDatabase.trimmed();
}

PgConnectParams PostgresParams(const TSessionSettings &s, const LoginOverride &login)
{
    PgConnectParams p;
    p.host = s.RemoteHost.trimmed();
    if (p.host.isEmpty())
        p.host = s.RemoteAddress.trimmed();
    p.port = s.RemotePort ? s.RemotePort : DefaultPostgresPort;
    p.database = s.RemoteDatabase.trimmed();
    p.user = login.given ? login.user : s.RemoteUser;
    p.password = login.given ? login.password : s.RemotePassword;
    // The settings' timeout (環境オプション › DB設定 › タイムアウト, in seconds) is how long a
    // connection attempt waits for the server to answer: libpq's connect_timeout. Zero there would
    // mean waiting for ever, so the least is a second.
    p.connectTimeoutSec = std::max(1, int(s.RemoteTimeout));
    p.keepalives = s.RemotePing;
    p.keepaliveIdleSec = std::max(1, int(s.RemotePingInterval));
    return p;
}

std::unique_ptr<Db> ConnectDatabase(const TSessionSettings &s, const LoginOverride &login)
{
    const int sessionType = s.SessionType;
    if (sessionType == 1)
        return Db::openPostgres(PostgresParams(s, login));
    if (sessionType != 0)
        return nullptr;
    SqliteOptions o;
    o.busyTimeoutMs = std::max(1000, int(s.LockRetryCount) * int(s.LockWaitTime));
    return Db::openFolder(ResolveLocalFolder(s), o);
}

QStringList ListServerDatabases(Db &server)
{
    // By oid: the privilege test gives NULL for a database dropped meanwhile, where its name would
    // raise "database does not exist".
    // The server's own database "postgres" holds no store: it is not offered.
    DbQuery q(server, QStringLiteral("SELECT datname FROM pg_database WHERE datallowconn AND NOT datistemplate "
                                     "AND datname <> 'postgres' AND has_database_privilege(oid, 'CONNECT') ORDER BY datname"));
    q.exec();
    QStringList names;
    while (q.next())
        names << q.text(0);
    return names;
}

bool CheckSessionAlive(Db *db)
{
    if (!db)
        return false; // nothing attached: nothing to probe, nothing to report
    try {
        if (!db->connection().isOpen())
            throw DbError(db->isPostgres() ? DbErrorKind::ServerUnreachable : DbErrorKind::NoData,
                          QStringLiteral("not connected"));
        if (db->isPostgres())
            db->scalar(QStringLiteral("SELECT CURRENT_TIMESTAMP"));
        return true;
    } catch (const std::exception &e) {
        ReportDbError(e);
        return false;
    }
}
