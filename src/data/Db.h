#pragma once

#include "data/DbError.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
class LockService;
class QSqlQuery;
class SqliteReaderPool;

enum class DbEngine { SQLite, PostgreSQL };

// What users read about a file at the database's place that cannot be read as one: damaged (a
// SQLite file whose pages fail), or another program's file; the file is named.
QString NotOursText(const QString &fileName);

// Drops the Qt PostgreSQL driver's "Unable to free statement" warnings (a statement freed after its
// connection was lost) from the Qt message output; every other message goes on to the handler that
// was installed before. Done once per process, by the first server connection.
void QuietStatementFreeWarnings();

// Where a PostgreSQL database is and how to reach it.
struct PgConnectParams {
    QString host;     // host name; when empty, address is used
    QString address;  // numeric address
    int port = 5432;
    QString database;
    QString user;
    QString password;
    int connectTimeoutSec = 30;
    bool keepalives = true;
    int keepaliveIdleSec = 60;

    // Reads libpq's "key=value key=value" form (host, hostaddr, port, dbname, user, password).
    static PgConnectParams fromConnInfo(const QString &connInfo);
    // The libpq conninfo text of these parameters (password left out unless asked).
    QString toConnInfo(bool withPassword) const;
    QString hostOrAddress() const { return host.isEmpty() ? address : host; }
};

struct SqliteOptions {
    bool create = false;        // create the file when missing (never by plain connecting)
    int busyTimeoutMs = 1000;   // how long a statement waits for another connection's lock
    QString vfs = {};           // the SQLite file layer to open the file through (registered), else the default
};

// One connection to one database of this program: a SQLite file inside a folder (the local,
// single-machine store) or a PostgreSQL database (shared by several seats). Every statement the
// program builds runs unchanged on both. A Db is used on the thread that opened it.
class Db {
public:
    static constexpr char16_t SqliteFileName[] = u"mensalto.db";
    // Marks a SQLite file as one of this program's databases (PRAGMA application_id).
    static constexpr int ApplicationId = 0x4D4E534C;
    // The table that holds the database's identity (a UUID given when the database is first opened
    // by this program) and the mark of the last restore. It is the program's own bookkeeping:
    // tableNames() leaves it out, and backups neither copy nor restore it.
    static constexpr char16_t IdentityTable[] = u"DbIdentity";
    // Beside mensalto.db: the identity of the database that the write-ahead journal beside it
    // belongs to, written when a connection that may write opens the database.
    static constexpr char16_t JournalOwnerSuffix[] = u"-id";

    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    // The database of a folder. A folder without a database file opens as an empty, read-only
    // database (nothing is created) unless options.create is set; a missing folder raises NoData.
    static std::unique_ptr<Db> openFolder(const QString &folder, const SqliteOptions &options = {});
    // A SQLite file by its path; raises NoData when it is missing and options.create is not set.
    static std::unique_ptr<Db> openSqliteFile(const QString &fileName, const SqliteOptions &options = {});
    static std::unique_ptr<Db> openPostgres(const PgConnectParams &params);
    // Another connection to the same database.
    std::unique_ptr<Db> openAnother() const;
    // PostgreSQL: connects this same connection to its database again, after the server went away
    // or was restarted, with params (the parameters it was opened with, or another login for the
    // same database). A trial connection goes first, so that while the server is still away or
    // refuses the login this connection stays as it was. The named locks it held are taken again
    // (a lock another seat took meanwhile is given up and raised as RowLocked, with the connection
    // back). Not inside a transaction. Raises DbError as openPostgres does.
    // keepWaiting: as for reachPostgres; while it runs the connection is beingReplaced().
    void reconnect(const PgConnectParams &params, const std::function<bool()> &keepWaiting = {});
    // Reaches the server with the parameters and logs in, then closes that session again: the
    // trial before a connection is opened. keepWaiting runs between short waits for the server's
    // answer (the window lives meanwhile) and gives the attempt up by returning false
    // (SilentAbort); the settings' timeout still ends it. Without keepWaiting it waits as libpq
    // does. Given keepWaiting, the login goes on whatever event loop runs meanwhile (a box opened
    // during the wait). A refusal raises the DbError that opening would raise.
    static void reachPostgres(const PgConnectParams &params, const std::function<bool()> &keepWaiting);

    static QString databaseFileIn(const QString &folder);

    DbEngine engine() const { return m_engine; }
    bool isSqlite() const { return m_engine == DbEngine::SQLite; }
    bool isPostgres() const { return m_engine == DbEngine::PostgreSQL; }
    // A folder without a database file: connected, but holding nothing.
    bool isEmptyFolder() const { return m_emptyFolder; }
    // SQLite: the folder and the file; PostgreSQL: empty.
    const QString &folder() const { return m_folder; }
    const QString &fileName() const { return m_fileName; }
    const PgConnectParams &pgParams() const { return m_pg; }
    // The folder, or the server database as "host:port/name".
    QString location() const;

    // The identity of the database (empty when it has none yet, for example a file another program
    // made, or a server database this user may not write).
    const QString &identity() const { return m_identity; }
    // Gives the database an identity when it has none (a server database on first use). Never
    // raises: a database that cannot take one keeps an empty identity.
    const QString &ensureIdentity();
    // What the open found and did that the user should hear of (a journal of another database
    // moved aside, say); the data module shows them once.
    const QStringList &openNotices() const { return m_notices; }

    // SQLite: the file at the path is still the one this connection writes (same device and
    // inode). Raises DbError naming the path when it was deleted, moved or replaced, so that
    // nothing is reported as saved that the next start would not find. Nothing on PostgreSQL.
    void checkFileStillThere() const;

    QSqlDatabase connection() const { return m_db; }
    sqlite3 *sqliteHandle() const;
    // SQLite: how long a statement of this connection waits for another connection's lock. The
    // connection's own wait (it lets seats take turns) reads it at every try, so a change holds from
    // the next statement on. Nothing on PostgreSQL.
    int sqliteBusyTimeoutMs() const { return m_sqliteOptions.busyTimeoutMs; }
    void setSqliteBusyTimeoutMs(int ms) { m_sqliteOptions.busyTimeoutMs = ms; }

    // Runs one statement without parameters (DDL, PRAGMA, SET). Raises DbError.
    void exec(const QString &sql);
    // The first column of the first row of a statement without parameters (null when no row).
    QVariant scalar(const QString &sql);

    // Names of the tables of the database as stored (PostgreSQL folds them to lower case).
    QStringList tableNames();
    bool tableExists(const QString &name);

    bool inTransaction() const { return m_txDepth > 0; }
    int transactionDepth() const { return m_txDepth; }
    // The open transaction (its outermost level) only reads (DbReadTransaction, TxMode::ReadSnapshot):
    // nothing may be saved inside it, and a DbTransaction that would write is refused.
    bool inReadTransaction() const { return m_txDepth > 0 && m_txReads; }
    // The open transaction (its outermost level) may write.
    bool inWriteTransaction() const { return m_txDepth > 0 && !m_txReads; }
    // PostgreSQL: a statement of the open transaction failed, so it can only be rolled back.
    bool transactionFailed() const;

    LockService &locks();

    // A statement of this connection met a lost server or a full server (set by translate).
    bool serverLost() const { return m_serverLost; }

    // The DbError for a failed statement or connection of this database.
    DbError translate(const class QSqlError &error) const;
    [[noreturn]] void raise(const class QSqlError &error) const;

    // Statements kept prepared for the life of the connection, so that work repeated by the
    // thousand (slip saves, the closing of every partner) prepares each statement once: taken
    // idle when one of the same text is, else prepared now, and given back when done (reset, its
    // parameters cleared). Two users of one text at the same time each get their own. The ones
    // prepared before the connection was lost or reopened are thrown away, never run. Raise
    // DbError when a statement cannot be prepared.
    // SQLite: the engine's own statement on sqliteHandle().
    sqlite3_stmt *takeSqliteStatement(const QString &sql);
    void giveBackSqliteStatement(const QString &sql, sqlite3_stmt *statement);
    // Either engine: a Qt query of the connection, prepared.
    QSqlQuery takeQuery(const QString &sql, bool forwardOnly);
    void giveBackQuery(const QString &sql, QSqlQuery &query);
    // How many statements the connection has prepared for keeping, and how many transactions it
    // has committed (for tests and benchmarks).
    qint64 keptPrepareCount() const { return m_keptPrepares; }
    qint64 commitCount() const { return m_commits; }

    // Aborts a long SQLite statement when the callback answers true (polled every few thousand
    // virtual-machine steps); nullptr removes it. PostgreSQL statements are not interrupted.
    using ProgressCallback = bool (*)(void *context);
    void setProgressHandler(ProgressCallback callback, void *context);
    // The progress handler's answer now (true: stop the work), asked on this connection's thread
    // while it waits for work of its own done on other connections; false when none is set.
    bool progressWantsAbort();

    // While the progress handler runs (it may let window events run from inside this connection's
    // own statement), the connection takes no other statement: SQLite forbids it. Every statement
    // prepared, run or stepped on it meanwhile is refused before it reaches the engine: through
    // this class and DbQuery, and on SQLite any prepare at all (an authorizer that denies every
    // one while the handler runs). The refusal is the DbError of a busy database, with
    // StatementRefusedText for the user; nothing of the refused work is done.
    static constexpr char16_t StatementRefusedText[] =
        u"データベースの処理中のため、この操作は実行できませんでした。\n処理が終わってから、もう一度実行してください。";
    bool insideProgressHandler() const { return m_handlerDepth > 0; }
    // Raises the refusal when the progress handler runs, or while the connection is being
    // connected again (beingReplaced); what names the statement.
    void refuseInsideProgressHandler(const QString &what) const
    {
        if (m_handlerDepth > 0 || m_replacing > 0)
            refuseStatement(what);
    }
    // While window events run during the replacement of the connection's session (the wait for
    // the server in reconnect, the login box asked meanwhile), the session is the old, lost one:
    // every statement on the connection is refused as inside the progress handler, so that no
    // window reads, writes or reports a failure on it.
    bool beingReplaced() const { return m_replacing > 0; }
    class ReplacingScope {
    public:
        explicit ReplacingScope(Db &db) : m_db(db) { ++m_db.m_replacing; }
        ~ReplacingScope() { --m_db.m_replacing; }
        ReplacingScope(const ReplacingScope &) = delete;
        ReplacingScope &operator=(const ReplacingScope &) = delete;

    private:
        Db &m_db;
    };
    // Called with the statement's text for every refusal, before the error is raised (the test
    // programs make it fail the test). Returns the hook set before.
    using RefusedStatementHook = void (*)(const QString &what);
    static RefusedStatementHook setRefusedStatementHook(RefusedStatementHook hook);

    // SQLite: the read-only connections kept for reads split over threads (SqliteParallelRead.h),
    // opened on first use and closed with this connection.
    SqliteReaderPool &sqliteReaderPool();

private:
    friend class DbTransaction;
    Db(DbEngine engine, QString connectionName);
    [[noreturn]] void refuseStatement(const QString &what) const;
    DbError refusal(const QString &what) const;
    bool callProgressHandler();
    static int progressTrampoline(void *self);
    static int refuseInsideHandler(void *self, int action, const char *, const char *, const char *, const char *);
    void configureSqlite(const SqliteOptions &options, bool readOnly);
    void takeSqliteIdentity(bool readOnly);
    void configurePostgres();
    void setPostgresOptions(const PgConnectParams &params);

    DbEngine m_engine;
    QString m_connectionName;
    QSqlDatabase m_db;
    QString m_folder;
    QString m_fileName;
    PgConnectParams m_pg;
    SqliteOptions m_sqliteOptions;
    bool m_emptyFolder = false;
    QString m_identity;
    QStringList m_notices;
    quint64 m_fileDevice = 0;
    quint64 m_fileInode = 0;
    int m_txDepth = 0;
    bool m_txReads = false; // the outermost open transaction only reads
    mutable bool m_serverLost = false;
    std::unique_ptr<LockService> m_locks;
    struct KeptStatements;
    std::unique_ptr<KeptStatements> m_kept;
    qint64 m_keptPrepares = 0;
    qint64 m_commits = 0;
    ProgressCallback m_progressCallback = nullptr;
    void *m_progressContext = nullptr;
    int m_handlerDepth = 0; // the progress handler is running (nested calls counted)
    int m_replacing = 0;    // window events run while the session is replaced (ReplacingScope)
    std::unique_ptr<SqliteReaderPool> m_readerPool;
    KeptStatements &kept();
    void dropKeptStatements();
};
