#include "data/Db.h"

#include "data/DbQuery.h"
#include "data/LockService.h"
#include "data/PostgresConnectError.h"
#include "data/PostgresHandle.h"
#include "data/SqlFunctions.h"
#include "data/SqliteFilesBeside.h"
#include "data/SqliteParallelRead.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QMultiHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <poll.h>
#include <mutex>
#include <unistd.h>
#include <utility>

using namespace sqlitefiles;

namespace {

QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("mensalto-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// The connections of a server database's later sessions (see Db::reconnect) are named after its
// first one.
QString laterSessionPrefix(const QString &firstConnection)
{
    return firstConnection + u'/';
}

bool isProgramDatabase(const QString &fileName)
{
    return QFileInfo(fileName).fileName() == QString::fromUtf16(Db::SqliteFileName);
}

// Why connecting with the parameters failed (PostgresConnectError.h).
DbError connectFailure(const PgConnectParams &p, const QSqlError &error)
{
    return DiagnosePostgresConnect(p.user, p.database, p.toConnInfo(false), error);
}

bool hasSqliteHeader(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

// Waiting for another connection's lock: SQLite's own handler sleeps up to 100 ms between tries, so
// that a connection that saves again and again keeps taking the lock before the waiting ones wake.
// This one tries again every millisecond (after two seconds every ten), so that seats take turns,
// until the busy timeout has passed.
int busyWait(void *context, int count)
{
    const int timeoutMs = *static_cast<const int *>(context);
    const qint64 waitedMs = count < 2000 ? count : 2000 + qint64(count - 2000) * 10;
    if (waitedMs >= timeoutMs)
        return 0;
    ::usleep(count < 2000 ? 1000 : 10000);
    return 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------

Db::Db(DbEngine engine, QString connectionName) : m_engine(engine), m_connectionName(std::move(connectionName)) {}

Db::~Db()
{
    m_locks.reset();
    m_readerPool.reset();
    if (m_db.isValid()) {
        if (m_txDepth > 0) {
            QSqlQuery q(m_db);
            q.exec(QStringLiteral("ROLLBACK"));
        }
        dropKeptStatements();
        m_db.close();
    }
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    const QString later = laterSessionPrefix(m_connectionName);
    for (const QString &name : QSqlDatabase::connectionNames())
        if (name.startsWith(later))
            QSqlDatabase::removeDatabase(name);
}

QString NotOursText(const QString &fileName)
{
    const QString name = QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath());
    if (QFileInfo(fileName).isFile() && hasSqliteHeader(fileName))
        return QStringLiteral("データベースファイル %1 が壊れています。").arg(name);
    return QStringLiteral("認証エラー：このデータは当システムのデータではありません。\n%1 はデータベースファイルではありません"
                          "（別のプログラムのファイルです）。")
        .arg(name);
}

QString Db::databaseFileIn(const QString &folder)
{
    return QDir(folder).filePath(QString::fromUtf16(SqliteFileName));
}

std::unique_ptr<Db> Db::openFolder(const QString &folder, const SqliteOptions &options)
{
    const QFileInfo dir(folder);
    if (folder.trimmed().isEmpty() || !dir.exists() || !dir.isDir())
        throw DbError(DbErrorKind::NoData, QStringLiteral("フォルダがありません: %1").arg(folder));
    const QString file = databaseFileIn(dir.absoluteFilePath());
    if (QFileInfo::exists(file) || options.create)
        return openSqliteFile(file, options);

    // A folder without a database: connected to nothing, and nothing is written.
    std::unique_ptr<Db> db(new Db(DbEngine::SQLite, nextConnectionName()));
    db->m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), db->m_connectionName);
    db->m_db.setDatabaseName(QStringLiteral(":memory:"));
    db->m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db->m_db.open())
        db->raise(db->m_db.lastError());
    db->m_folder = dir.absoluteFilePath();
    db->m_fileName = file;
    db->m_emptyFolder = true;
    db->m_sqliteOptions = options;
    RegisterSqliteFunctions(db->sqliteHandle());
    return db;
}

std::unique_ptr<Db> Db::openSqliteFile(const QString &fileName, const SqliteOptions &options)
{
    const QFileInfo info(fileName);
    if (!info.exists()) {
        if (!options.create)
            throw DbError(DbErrorKind::NoData, QStringLiteral("データベースファイルがありません: %1").arg(fileName));
        if (!info.dir().exists())
            throw DbError(DbErrorKind::NoData, QStringLiteral("フォルダがありません: %1").arg(info.absolutePath()));
    } else if (!info.isFile()) {
        DbError e(DbErrorKind::NotOurs, QStringLiteral("データベースファイルではありません: %1").arg(fileName));
        e.setUserText(NotOursText(fileName));
        throw e;
    }

    // SQLite's files beside the database that this user cannot open: the open is refused before
    // anything beside the database is mended or moved.
    if (info.exists())
        refuseFilesOfAnotherUser(info.absoluteFilePath());
    QStringList notices;
    if (info.exists() && isProgramDatabase(fileName)) {
        const QString notice = guardJournal(info.absoluteFilePath());
        if (!notice.isEmpty())
            notices << notice;
    }
    // Files beside the database that keep it from being written, and could not be mended: the
    // database opens read-only (and says so) rather than writable with every save refused.
    const QString blocked = info.exists() ? mendFilesBeside(info.absoluteFilePath()) : QString();
    if (!blocked.isEmpty())
        notices << blocked;

    const auto attempt = [&](const char *mode) {
        std::unique_ptr<Db> db(new Db(DbEngine::SQLite, nextConnectionName()));
        db->m_fileName = info.absoluteFilePath();
        db->m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), db->m_connectionName);
        db->m_db.setDatabaseName(sqliteUri(fileName, mode) + (options.vfs.isEmpty() ? QString() : QStringLiteral("&vfs=") + options.vfs));
        db->m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(options.busyTimeoutMs));
        if (!db->m_db.open())
            db->raise(db->m_db.lastError());
        db->m_folder = info.absolutePath();
        db->m_fileName = info.absoluteFilePath();
        db->m_sqliteOptions = options;
        sqlite3 *h = db->sqliteHandle();
        sqlite3_extended_result_codes(h, 1);
        RegisterSqliteFunctions(h);
        db->m_notices = notices;
        const FileId id = fileIdOf(db->m_fileName);
        db->m_fileDevice = id.device;
        db->m_fileInode = id.inode;
        db->configureSqlite(options, sqlite3_db_readonly(h, "main") == 1);
        return db;
    };
    if (blocked.isEmpty()) {
        try {
            return attempt(options.create ? "rwc" : "rw");
        } catch (const DbError &e) {
            if (options.create || mayWrite(info.absolutePath()) || (e.kind() != DbErrorKind::NoRights && e.kind() != DbErrorKind::NoData))
                throw;
        }
    }
    // A read-only folder or medium. SQLite reads a database in WAL mode with its journal when it can
    // reach the shared-memory file; otherwise only an unchanging (immutable) read is possible, and
    // that ignores the journal: it is taken only when there is no journal to ignore.
    try {
        return attempt("ro");
    } catch (const DbError &) {
    }
    if (fileSize(info.absoluteFilePath() + QStringLiteral("-wal")) > 0)
        throw DbError(DbErrorKind::Other,
                      QStringLiteral("データベース %1 を開けません。フォルダが読み取り専用で、まだデータベースに反映されていない"
                                     "保存データ（ジャーナルファイル）が残っているためです。\nフォルダに書き込みできる状態で開き直してください。")
                          .arg(QDir::toNativeSeparators(info.absoluteFilePath())));
    return attempt("ro&immutable=1");
}

void Db::configureSqlite(const SqliteOptions &options, bool readOnly)
{
    sqlite3_busy_handler(sqliteHandle(), busyWait, &m_sqliteOptions.busyTimeoutMs);
    // Reading the header tells a file that is not a database at once.
    const qint64 appId = scalar(QStringLiteral("PRAGMA application_id")).toLongLong();
    const qint64 tables = scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")).toLongLong();
    exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    exec(QStringLiteral("PRAGMA synchronous = FULL"));
    // Pages are read with read calls, never through a mapping of the file: a file shortened from
    // outside (a failing disk, a USB stick or network folder that goes away) then gives a read
    // error that is reported, where a mapped page beyond the file's new end would end the process
    // (SIGBUS) and every unsaved window with it. Said even where the library's default maps.
    exec(QStringLiteral("PRAGMA mmap_size = 0"));
    // The journal mode is stored in the file: set it only on our own databases and new ones, never
    // on somebody else's file that was opened by mistake.
    bool ours = appId == ApplicationId || tables == 0;
    if (!ours) {
        QSqlQuery q(m_db);
        ours = q.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = 'foundinfo'"))
            && q.next();
    }
    if (ours && !readOnly) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    }
    if (ours && isProgramDatabase(m_fileName))
        takeSqliteIdentity(readOnly);
    // A file made by this open exists only from its first write on: its device and inode are taken
    // now, so that checkFileStillThere watches it too.
    if (m_fileInode == 0) {
        const FileId id = fileIdOf(m_fileName);
        m_fileDevice = id.device;
        m_fileInode = id.inode;
    }
}

void Db::takeSqliteIdentity(bool readOnly)
{
    {
        QSqlQuery q(m_db);
        if (q.exec(QString::fromLatin1(IdentitySelect)) && q.next())
            m_identity = q.value(0).toString();
    }
    if (readOnly)
        return;
    if (m_identity.isEmpty()) {
        // The database is given its identity once, and it is folded into the file at once, so that
        // it can be read from the file alone whatever journal lies beside it.
        try {
            exec(QStringLiteral("BEGIN IMMEDIATE"));
            exec(QStringLiteral("CREATE TABLE IF NOT EXISTS DbIdentity (Name VARCHAR(20) NOT NULL PRIMARY KEY, "
                                "Value VARCHAR(80) NOT NULL)"));
            QSqlQuery q(m_db);
            if (q.exec(QString::fromLatin1(IdentitySelect)) && q.next()) {
                m_identity = q.value(0).toString();
            } else {
                m_identity = QUuid::createUuid().toString(QUuid::WithoutBraces);
                DbQuery ins(*this, QStringLiteral("INSERT INTO DbIdentity (Name, Value) VALUES ('database', ?)"));
                ins.bind(0, m_identity).exec();
            }
            q.finish();
            exec(QStringLiteral("COMMIT"));
        } catch (const DbError &) {
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
            m_identity.clear();
            return;
        }
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    // Only an identity that the file itself holds may be recorded beside the journal: a journal is
    // never taken for a stranger's because its database had not yet been checkpointed.
    if (identityInMainFile(m_fileName) == m_identity) {
        const QString notice = writeOwner(m_fileName, m_identity);
        if (!notice.isEmpty())
            m_notices << notice;
    }
}

const QString &Db::ensureIdentity()
{
    if (!m_identity.isEmpty() || m_emptyFolder || !isPostgres())
        return m_identity;
    try {
        const bool present = scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE "
                                                   "table_schema = current_schema() AND table_name = 'dbidentity'"))
                                 .toLongLong()
            > 0;
        if (present) {
            DbQuery q(*this, QString::fromLatin1(IdentitySelect));
            if (q.first()) {
                m_identity = q.text(0);
                return m_identity;
            }
        }
    } catch (const DbError &) {
        return m_identity;
    }
    if (m_txDepth > 0)
        return m_identity;
    try {
        exec(QStringLiteral("CREATE TABLE IF NOT EXISTS DbIdentity (Name VARCHAR(20) NOT NULL PRIMARY KEY, "
                            "Value VARCHAR(80) NOT NULL)"));
        DbQuery ins(*this, QStringLiteral("INSERT INTO DbIdentity (Name, Value) VALUES ('database', ?) ON CONFLICT DO NOTHING"));
        ins.bind(0, QUuid::createUuid().toString(QUuid::WithoutBraces)).exec();
        DbQuery q(*this, QString::fromLatin1(IdentitySelect));
        if (q.first())
            m_identity = q.text(0);
    } catch (const DbError &) {
        m_identity.clear();
    }
    return m_identity;
}

void Db::checkFileStillThere() const
{
    if (!isSqlite() || m_emptyFolder || m_fileInode == 0)
        return;
    const FileId now = fileIdOf(m_fileName);
    if (now.exists && now.device == m_fileDevice && now.inode == m_fileInode)
        return;
    throw DbError(DbErrorKind::Other,
                  QStringLiteral("データベースファイル %1 が見つかりません（削除、移動または置き換えられました）。\n"
                                 "この変更は保存されていません。データベースを開き直してください。")
                      .arg(QDir::toNativeSeparators(m_fileName)));
}

namespace {
QtMessageHandler g_previousHandler = nullptr;

// PostgreSQL's Qt driver frees each prepared statement of a query when the query goes; once the
// connection is lost (or made again) that fails, and the driver writes "Unable to free statement:
// ..." to standard error for every statement. Nothing can be done about it and the loss has been
// told to the user already: those lines are dropped, everything else goes on as before.
void dropStatementFreeWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Unable to free statement")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        std::fputs(qPrintable(qFormatLogMessage(type, context, message) + u'\n'), stderr);
}
} // namespace

void QuietStatementFreeWarnings()
{
    static std::once_flag once;
    std::call_once(once, [] { g_previousHandler = qInstallMessageHandler(dropStatementFreeWarnings); });
}

std::unique_ptr<Db> Db::openPostgres(const PgConnectParams &params)
{
    QuietStatementFreeWarnings();
    std::unique_ptr<Db> db(new Db(DbEngine::PostgreSQL, nextConnectionName()));
    db->m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), db->m_connectionName);
    db->setPostgresOptions(params);
    if (!db->m_db.open())
        throw connectFailure(params, db->m_db.lastError());
    db->configurePostgres();
    return db;
}

void Db::setPostgresOptions(const PgConnectParams &params)
{
    m_pg = params;
    m_db.setHostName(params.hostOrAddress());
    m_db.setPort(params.port);
    m_db.setDatabaseName(params.database);
    m_db.setUserName(params.user);
    m_db.setPassword(params.password);
    QStringList options;
    options << QStringLiteral("connect_timeout=%1").arg(qMax(1, params.connectTimeoutSec));
    if (params.keepalives) {
        options << QStringLiteral("keepalives=1") << QStringLiteral("keepalives_idle=%1").arg(qMax(1, params.keepaliveIdleSec));
    } else {
        options << QStringLiteral("keepalives=0");
    }
    options << QStringLiteral("application_name=mensalto");
    m_db.setConnectOptions(options.join(u';'));
    // NUMERIC values (the sums of money columns) as their exact text, never a double.
    m_db.setNumericalPrecisionPolicy(QSql::HighPrecision);
}

void Db::reachPostgres(const PgConnectParams &params, const std::function<bool()> &keepWaiting)
{
    // The same parameters as the connection itself (the password included).
    PgConnectParams trialParams = params;
    trialParams.connectTimeoutSec = qMax(1, params.connectTimeoutSec);
    const QByteArray conninfo = trialParams.toConnInfo(true).toUtf8() + " application_name=mensalto";
    PGconn *trial = nullptr;
    QString message;
    if (!keepWaiting) {
        trial = PQconnectdb(conninfo.constData());
    } else {
        // libpq's own connect blocks; polled, the wait is cut into short steps, and the timeout
        // is kept here (libpq keeps it only for its blocking connect).
        trial = PQconnectStart(conninfo.constData());
        const QDeadlineTimer deadline(std::chrono::seconds(trialParams.connectTimeoutSec));
        PostgresPollingStatusType state = trial && PQstatus(trial) != CONNECTION_BAD ? PGRES_POLLING_WRITING : PGRES_POLLING_FAILED;
        const auto pending = [&state] { return state == PGRES_POLLING_READING || state == PGRES_POLLING_WRITING; };
        // One step of the login when the server has answered (or waits for more), at most waitMs
        // long.
        const auto step = [&](int waitMs) {
            pollfd socket{PQsocket(trial), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
            const int ready = socket.fd < 0 ? 1 : ::poll(&socket, 1, waitMs);
            if (ready != 0)
                state = PQconnectPoll(trial);
            return ready != 0;
        };
        // The login goes on whatever event loop runs meanwhile: a box opened by a window event
        // during the wait runs one of its own, which would otherwise hold the login where it is
        // until the box is closed (and the server gives the half-made session up).
        QTimer meanwhile;
        meanwhile.setInterval(20);
        QObject::connect(&meanwhile, &QTimer::timeout, [&] {
            while (pending() && step(0)) {
            }
        });
        if (QCoreApplication::instance())
            meanwhile.start();
        while (pending()) {
            if (!step(50) && deadline.hasExpired()) {
                message = QStringLiteral("timeout expired");
                break;
            }
            if (!pending())
                break;
            if (!keepWaiting()) {
                PQfinish(trial);
                throw SilentAbort();
            }
        }
    }
    const bool ok = trial && PQstatus(trial) == CONNECTION_OK;
    if (message.isEmpty() && trial)
        message = QString::fromUtf8(PQerrorMessage(trial)).trimmed();
    PQfinish(trial);
    if (!ok)
        throw connectFailure(params, QSqlError(QString(), message, QSqlError::ConnectionError));
}

void Db::reconnect(const PgConnectParams &params, const std::function<bool()> &keepWaiting)
{
    if (!isPostgres())
        return;
    if (m_txDepth > 0)
        throw DbError(DbErrorKind::Other, QStringLiteral("reconnect inside a transaction"));
    {
        // Window events run during the wait: none of them works on this connection meanwhile.
        std::function<bool()> waiting;
        if (keepWaiting)
            waiting = [this, &keepWaiting] {
                const ReplacingScope replacing(*this);
                return keepWaiting();
            };
        reachPostgres(params, waiting);
    }
    // The statements prepared on the old session go with it, before it is closed: the new session's
    // handle may well sit at the old one's address, and would pass for it.
    dropKeptStatements();
    m_db.close();
    // The new session gets a connection of its own. A statement prepared on the old one and still
    // held (by a query a window keeps, say) stays bound to the old, closed connection: freeing it
    // (the driver's DEALLOCATE) never reaches the new session, inside its transaction or out, and
    // DbQuery prepares it anew before running it again. The old connections are removed with the
    // Db.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), laterSessionPrefix(m_connectionName) + nextConnectionName());
    setPostgresOptions(params);
    if (!m_db.open()) {
        m_serverLost = true;
        throw connectFailure(params, m_db.lastError());
    }
    m_serverLost = false;
    configurePostgres();
    if (m_locks) {
        QString refused;
        if (!m_locks->takeHeldAgain(&refused))
            throw DbError(DbErrorKind::RowLocked, QStringLiteral("lock taken by another connection: %1").arg(refused));
    }
}

void Db::configurePostgres()
{
    exec(QStringLiteral("SET client_min_messages TO warning"));
    exec(QStringLiteral("SET datestyle TO 'ISO, YMD'"));
    exec(QStringLiteral("SET lock_timeout TO 10000"));
    // The session runs in the program's time zone, so that CURRENT_DATE (the default of date
    // columns such as ShipMast.ShipDate) is the local date of this seat.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (!zone.isEmpty()) {
        DbQuery q(*this, QStringLiteral("SELECT set_config('TimeZone', ?, false)"));
        q.bind(0, QString::fromLatin1(zone));
        try {
            q.exec();
        } catch (const DbError &) {
            // A zone name the server does not know: it keeps its own.
        }
    }
    EnsurePostgresSqlFunctions(*this, false);
}

std::unique_ptr<Db> Db::openAnother() const
{
    if (isPostgres())
        return openPostgres(m_pg);
    if (m_emptyFolder)
        return openFolder(m_folder, m_sqliteOptions);
    SqliteOptions o = m_sqliteOptions;
    o.create = false;
    return openSqliteFile(m_fileName, o);
}

bool Db::transactionFailed() const
{
    if (!isPostgres())
        return false;
    PGconn *conn = PostgresHandle(m_db);
    return conn && PQtransactionStatus(conn) == PQTRANS_INERROR;
}

QString Db::location() const
{
    if (isSqlite())
        return m_folder;
    return QStringLiteral("%1:%2/%3").arg(m_pg.hostOrAddress()).arg(m_pg.port).arg(m_pg.database);
}

sqlite3 *Db::sqliteHandle() const
{
    if (!isSqlite())
        return nullptr;
    const QVariant v = m_db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

void Db::exec(const QString &sql)
{
    refuseInsideProgressHandler(sql);
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        raise(q.lastError());
}

QVariant Db::scalar(const QString &sql)
{
    refuseInsideProgressHandler(sql);
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        raise(q.lastError());
    if (!q.next()) {
        if (q.lastError().isValid())
            raise(q.lastError());
        return QVariant();
    }
    return q.value(0);
}

QStringList Db::tableNames()
{
    const QString sql = isSqlite()
        ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                         "AND lower(name) <> 'dbidentity' ORDER BY name")
        : QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                         "AND table_type = 'BASE TABLE' AND table_name <> 'dbidentity' ORDER BY table_name");
    refuseInsideProgressHandler(sql);
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        raise(q.lastError());
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    if (q.lastError().isValid())
        raise(q.lastError());
    return names;
}

bool Db::tableExists(const QString &name)
{
    const QString sql = isSqlite()
        ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)")
        : QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                         "AND table_type = 'BASE TABLE' AND table_name = lower(?)");
    DbQuery q(*this, sql);
    q.bind(0, name);
    return q.first();
}

// ---- statements kept for the connection's life ------------------------------------------------------

struct Db::KeptStatements {
    // The engine handle the statements were prepared on: another one means the connection was
    // closed and opened again, and the statements are the old session's.
    const void *handle = nullptr;
    QMultiHash<QString, sqlite3_stmt *> sqliteIdle;
    QMultiHash<QString, QSqlQuery> queryIdle;
    // Queries of an old session, destroyed once no transaction is open (PostgreSQL's driver frees a
    // statement with a DEALLOCATE, which must not fail inside a transaction of the new session).
    QList<QSqlQuery> stale;
};

namespace {
// Enough for every statement of a save or a closing; beyond it, a statement is freed when given back.
constexpr int MaxIdleKept = 400;

const void *driverHandle(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || !(v.metaType().flags() & QMetaType::IsPointer))
        return nullptr;
    return *static_cast<void *const *>(v.constData());
}

QString queryKey(const QString &sql, bool forwardOnly)
{
    return (forwardOnly ? QStringLiteral("f:") : QStringLiteral("s:")) + sql;
}
} // namespace

Db::KeptStatements &Db::kept()
{
    if (!m_kept)
        m_kept = std::make_unique<KeptStatements>();
    KeptStatements &k = *m_kept;
    const void *handle = driverHandle(m_db);
    if (handle != k.handle || m_serverLost) {
        // Prepared on a session that is gone: never run again.
        for (sqlite3_stmt *st : std::as_const(k.sqliteIdle))
            sqlite3_finalize(st);
        k.sqliteIdle.clear();
        for (const QSqlQuery &q : std::as_const(k.queryIdle))
            k.stale << q;
        k.queryIdle.clear();
        k.handle = handle;
    }
    if (!k.stale.isEmpty() && m_txDepth == 0)
        k.stale.clear();
    return k;
}

void Db::dropKeptStatements()
{
    if (!m_kept)
        return;
    for (sqlite3_stmt *st : std::as_const(m_kept->sqliteIdle))
        sqlite3_finalize(st);
    m_kept.reset();
}

sqlite3_stmt *Db::takeSqliteStatement(const QString &sql)
{
    refuseInsideProgressHandler(sql);
    KeptStatements &k = kept();
    const auto it = k.sqliteIdle.find(sql);
    if (it != k.sqliteIdle.end()) {
        sqlite3_stmt *st = it.value();
        k.sqliteIdle.erase(it);
        return st;
    }
    sqlite3 *h = sqliteHandle();
    if (!h)
        throw DbError(DbErrorKind::Other, QStringLiteral("not a SQLite connection"));
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v3(h, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(h);
        const QString message = QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_finalize(st);
        throw DbError(ClassifySqliteError(code, message), message, QString::number(code));
    }
    ++m_keptPrepares;
    return st;
}

void Db::giveBackSqliteStatement(const QString &sql, sqlite3_stmt *statement)
{
    if (!statement)
        return;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    KeptStatements &k = kept();
    if (k.handle != sqliteHandle() || k.sqliteIdle.size() >= MaxIdleKept) {
        sqlite3_finalize(statement);
        return;
    }
    k.sqliteIdle.insert(sql, statement);
}

QSqlQuery Db::takeQuery(const QString &sql, bool forwardOnly)
{
    refuseInsideProgressHandler(sql);
    KeptStatements &k = kept();
    const QString key = queryKey(sql, forwardOnly);
    const auto it = k.queryIdle.find(key);
    if (it != k.queryIdle.end()) {
        QSqlQuery q = std::move(it.value());
        k.queryIdle.erase(it);
        return q;
    }
    QSqlQuery q(m_db);
    q.setForwardOnly(forwardOnly);
    if (!q.prepare(sql))
        raise(q.lastError());
    ++m_keptPrepares;
    return q;
}

void Db::giveBackQuery(const QString &sql, QSqlQuery &query)
{
    query.finish();
    KeptStatements &k = kept();
    const void *handle = driverHandle(m_db);
    if (!handle || k.handle != handle || k.queryIdle.size() >= MaxIdleKept) {
        if (m_txDepth > 0)
            k.stale << query;
        query = QSqlQuery();
        return;
    }
    k.queryIdle.insert(queryKey(sql, query.isForwardOnly()), query);
    query = QSqlQuery();
}

LockService &Db::locks()
{
    if (!m_locks)
        m_locks = std::make_unique<LockService>(*this);
    return *m_locks;
}

DbError Db::translate(const QSqlError &error) const
{
    QString message = error.databaseText();
    if (message.isEmpty())
        message = error.text();
    if (isSqlite()) {
        int code = error.nativeErrorCode().toInt();
        int ioCode = 0;
        if (sqlite3 *h = sqliteHandle()) {
            const int extended = sqlite3_extended_errcode(h);
            if (extended != SQLITE_OK && (extended & 0xff) == (code & 0xff))
                code = extended;
            ioCode = sqlite3_system_errno(h);
        }
        // A prepare the authorizer denied because the progress handler runs.
        if (m_handlerDepth > 0 && (code & 0xff) == SQLITE_AUTH)
            return refusal(message);
        const DbErrorKind kind = ClassifySqliteError(code, message);
        DbError e(kind, message, QString::number(code), kind == DbErrorKind::IoError ? (ioCode ? ioCode : code) : 0);
        if ((code & 0xff) == SQLITE_FULL && !ioCode)
            e = DbError(kind, message, QString::number(code), ENOSPC);
        if (kind == DbErrorKind::NotOurs && !m_fileName.isEmpty())
            e.setUserText(NotOursText(m_fileName));
        return e;
    }
    const QString state = error.nativeErrorCode();
    DbErrorKind kind = ClassifyPostgresError(state, message);
    if (kind == DbErrorKind::Other && !m_db.isOpen())
        kind = DbErrorKind::ServerUnreachable;
    if (kind == DbErrorKind::ServerUnreachable || kind == DbErrorKind::TooManyConnections)
        m_serverLost = true;
    return DbError(kind, message, state);
}

void Db::raise(const QSqlError &error) const
{
    throw translate(error);
}

namespace {
Db::RefusedStatementHook g_refusedStatementHook = nullptr;
} // namespace

int Db::progressTrampoline(void *self)
{
    return static_cast<Db *>(self)->callProgressHandler() ? 1 : 0;
}

bool Db::callProgressHandler()
{
    if (!m_progressCallback)
        return false;
    struct Inside {
        int &depth;
        explicit Inside(int &d) : depth(d) { ++depth; }
        ~Inside() { --depth; }
    } inside(m_handlerDepth);
    return m_progressCallback(m_progressContext);
}

int Db::refuseInsideHandler(void *self, int, const char *, const char *, const char *, const char *)
{
    const Db &db = *static_cast<const Db *>(self);
    if (db.m_handlerDepth == 0)
        return SQLITE_OK;
    if (g_refusedStatementHook)
        g_refusedStatementHook(QStringLiteral("a statement prepared on the connection's own handle"));
    return SQLITE_DENY;
}

void Db::setProgressHandler(ProgressCallback callback, void *context)
{
    sqlite3 *h = sqliteHandle();
    if (!h)
        return;
    m_progressCallback = callback;
    m_progressContext = context;
    sqlite3_progress_handler(h, callback ? 4000 : 0, callback ? &Db::progressTrampoline : nullptr, this);
    // Asked at every prepare while the handler is installed: it denies them all while the handler
    // runs, whatever prepares them (Qt's driver, a handle used directly).
    sqlite3_set_authorizer(h, callback ? &Db::refuseInsideHandler : nullptr, this);
}

bool Db::progressWantsAbort()
{
    return callProgressHandler();
}

Db::RefusedStatementHook Db::setRefusedStatementHook(RefusedStatementHook hook)
{
    return std::exchange(g_refusedStatementHook, hook);
}

DbError Db::refusal(const QString &what) const
{
    DbError e(DbErrorKind::RelatedBusy,
              (m_handlerDepth > 0 ? QStringLiteral("statement refused: its connection is inside its own statement, whose progress handler runs: ")
                                  : QStringLiteral("statement refused: its connection is being connected again: "))
                  + what,
              QString::number(SQLITE_BUSY));
    e.setUserText(QString::fromUtf16(StatementRefusedText));
    return e;
}

void Db::refuseStatement(const QString &what) const
{
    if (g_refusedStatementHook)
        g_refusedStatementHook(what);
    throw refusal(what);
}

SqliteReaderPool &Db::sqliteReaderPool()
{
    if (!m_readerPool)
        m_readerPool = std::make_unique<SqliteReaderPool>();
    return *m_readerPool;
}
