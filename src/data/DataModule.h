#pragma once

#include "common/IniFile.h"
#include "common/RunFlags.h"
#include "data/Connection.h"
#include "data/Db.h"
#include "data/FoundInfo.h"
#include "common/SessionSettings.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What the login box asks for and gives back.
struct LoginRequest {
    QString user;
    QString password;
    // The server database to log in to; shown and changed only when askDatabase is set.
    QString database;
    bool askDatabase = false;
};

// The wait while a connection attempt waits for the server's answer: the window goes on living and
// the user may give up (キャンセル).
class ServerWait {
public:
    virtual ~ServerWait() = default;
    // An attempt to reach the server at where ("host:port") starts.
    virtual void begin(const QString &where) = 0;
    // Runs between short waits for the server's answer: false when the user gave up.
    virtual bool keepWaiting() = 0;
    // The attempt is over, whatever came of it.
    virtual void end() = 0;
};

// The data module: one per program run, created first and passed to every window that works on the
// database. It owns the settings object, the connection settings of the run, the login given at a
// prompt, the session (local, or reaching a database server) and the one attached database, and the
// shared data that windows read from it (reloaded by the open sequence).
class Tdm {
public:
    Tdm();
    ~Tdm();
    Tdm(const Tdm &) = delete;
    Tdm &operator=(const Tdm &) = delete;

    // The settings object: every window reads and writes its keys here; the main window writes it
    // to disk.
    IniFile &ini() { return m_ini; }
    const IniFile &ini() const { return m_ini; }

    // The run's flags: the busy flag, the lost server, the cancel button.
    RunFlags flags;

    // The connection settings of this run and the copy taken before a connection dialog, to put
    // back when it is cancelled.
    TSessionSettings sessionSettings;
    TSessionSettings savedSession;
    // The login answered at a prompt in this run; it takes the place of the settings' user and
    // password for every later connection.
    LoginOverride login;
    // Recently used local database folders, most recent first (at most RecentFolderCount).
    QStringList recentFolders;
    // Remote (server) databases may be chosen ([Option] UserRemotePoss).
    bool remoteSessionAllowed = false;

    // Asks for a user name and password (and, where the seat chooses it, the database) when the
    // seat has none yet or the server refused the ones given. The request comes in filled with
    // what to propose. False when the user cancels. Set by the program; without it the server's
    // refusal is reported as it is.
    std::function<bool(LoginRequest &request)> loginPrompt;
    // Shown while a connection attempt waits for the server; without it the attempt blocks.
    ServerWait *serverWait = nullptr;

    // Reads [Session Info] and [Local Database] into the run's settings (the remote permission is
    // read when the settings object is loaded).
    void readSettings();
    // Writes the connection settings and the recent folders into the settings object (not to disk).
    // A session type given up for this run only (see fallBackToLocal) is written as configured.
    void writeSettings();

    // --- Session -------------------------------------------------------------------------------
    // Closes the database and the session and takes the session type of the settings. Never
    // raises.
    void applySessionSettings();
    // Activates the session: locally nothing to do; with a server, reaches it (asking for a login
    // when it wants one) and reads the list of its databases. Raises DbError, or SilentAbort when
    // the login was cancelled.
    void activateSession();
    bool sessionActive() const { return m_sessionActive; }
    // The session type the session was configured with (0 local, 1 server).
    int sessionType() const { return m_sessionType; }
    // The databases the server offers (after a remote activateSession).
    const QStringList &serverDatabases() const { return m_serverDatabases; }

    // --- Database ------------------------------------------------------------------------------
    // Attaches the database the settings name. A failure is reported (ReportDbError) and gives
    // false; the previous database is closed either way.
    bool connectDatabase();
    // Closes the database (windows must hold no query on it).
    void disconnect();
    Db *db() { return m_db.get(); }
    bool connected() const { return m_db != nullptr; }
    // The connection long reads run on (the reports' and the tax worksheet's queries). On SQLite,
    // whose reads let window events run: another connection to the attached database, opened on
    // first use and kept, closed with the database and whenever that is closed, replaced or
    // connected again; window events during such a read use db(), which is then inside no statement
    // of its engine, and the read sees what is committed only. On a server, where no window event
    // runs inside a statement: db() itself, so that a seat holds one session. Raises DbError when no
    // database is attached or the other connection cannot be opened.
    Db &readDb();
    // The connection a long read of `db` runs on: readDb() when db is the attached database, else
    // db itself.
    Db &readingConnection(Db &db);
    // The database in use as the status bar names it: "サンプルデータ", another local folder's
    // path, or the server ("host:port") and its database.
    QString locationText() const;

    // The session type becomes local after a failed connection. The type configured before stays
    // what the settings file keeps, until a database opens or the user chooses again.
    void fallBackToLocal();
    // This run works locally only because the configured server failed (fallBackToLocal).
    bool fellBackToLocal() const { return m_configuredSessionType && *m_configuredSessionType != sessionSettings.SessionType; }
    // The session type the settings file keeps: the configured one while this run fell back.
    int savedSessionType() const { return m_configuredSessionType ? *m_configuredSessionType : sessionSettings.SessionType; }
    // The user chose a connection (dialog OK): the settings file keeps what is chosen now.
    void choiceStored() { m_configuredSessionType.reset(); }

    // --- Shared data ---------------------------------------------------------------------------
    // Rereads the shared data of the attached database (the company row). Raises on failure and
    // then keeps what it held before.
    void reload();
    bool loaded() const { return m_loaded; }
    // The company row as last loaded (the schema's defaults until then).
    const FoundInfoRow &foundInfo() const { return m_foundInfo; }
    const QString &storeName() const { return m_foundInfo.StoreName; }
    // Stock keeping is on in the company settings.
    bool stockKeeping() const { return m_foundInfo.StockFlg; }

    // Shows the message of a failure of this module's database (ReportDbError) and remembers a lost
    // or full server.
    void reportError(const std::exception &e);
    // The database server was lost or full: the flag, or the attached connection met it.
    bool serverLost() const;

    // --- Probes and rights ---------------------------------------------------------------------
    // The session probe: false (with the error shown) when the database is lost; false and silent
    // when none is attached. A server database whose connection was lost (the server stopped and
    // started again, say) is connected again here with the login the seat holds; a login is asked
    // for only when the server refuses that one. When the server is still away the one message is
    // shown, and the rest of the same action says nothing more of it. Connecting again is work:
    // the busy flag is set while it runs (and its wait lets window events run), a probe asked then
    // answers false at once, and the connection takes no statement meanwhile
    // (Db::beingReplaced). Under other work (the busy flag set, or WorkInProgress) the lost
    // connection is only said, not replaced.
    bool checkSessionAlive();
    // Whether a window may read again, unasked, what it shows (on coming to the front): not while
    // other work runs or the connection is being made again, and not while the server is known to
    // be lost (the user's next action connects again; a read that can only fail would say so at
    // every activation, and each box closed activates the window again). db: the connection the
    // window reads, the attached database when null; false without one.
    bool mayReadUnasked(const Db *db = nullptr) const;
    // The rights tests of WriteRights.h on the attached database. A server connection found lost
    // is connected again first, as the session probe does (unless the action was told already
    // that the server is away). A database that cannot answer (a server still away, say) is shown
    // through ReportDbError and gives the answer that stops the work, as a refusal does.
    // True when the user may not do maintenance (no database counts as no right). No message for
    // a refusal.
    bool hasNoWriteRight();
    // True when the user may not change data (enter slips, keep registers); no database counts as
    // no right. No message for a refusal.
    bool mayNotChangeData();
    // Write-rights test with the message "この操作を実行する権限がありません。".
    bool checkWriteRight();
    // Server-side rights probe (DDL); false without a database. No message for a refusal.
    bool probeWriteRight();
    // The last hasNoWriteRight or probeWriteRight met a failure (already shown), not a refusal: the
    // caller adds no "no right" message of its own.
    bool rightsTestFailed() const { return m_rightsTestFailed; }

    // The database a remote session reached the server through (chosen at the login box when the
    // settings name none); empty before.
    const QString &contactDatabase() const { return m_contactDatabase; }

    // Opens a database of the server on a connection of its own, leaving the attached one and the
    // settings as they are (the new-database dialog examines its target so). A seat with no user
    // name or database asks for them first; while the server refuses the login (a wrong name or
    // password, no pg_hba.conf line, no right to connect, no such database) its reason is shown
    // and the login box asked again. Raises DbError, or SilentAbort when the login or the wait was
    // cancelled; a cancelled login box leaves the login held before as it was.
    std::unique_ptr<Db> openServerDatabase(QString database);

private:
    // Opens the server database of params behind the wait (serverWait).
    std::unique_ptr<Db> openPostgresWaiting(const PgConnectParams &params);
    // Runs work behind the wait (begin, keepWaiting between waits, end).
    void waitingForServer(const PgConnectParams &params, const std::function<void(const std::function<bool()> &)> &work);
    // Connects the attached server database again, asking for a login while the server refuses
    // the one given. Raises DbError, or SilentAbort when the login was cancelled.
    void reconnectServer();

    // Runs a rights test (see hasNoWriteRight): failedAnswer when it cannot be answered.
    bool askRights(const std::function<bool(Db &)> &test, bool failedAnswer);

    // Closes the reading connection, or has readDb() open a new one when a read on it is under way.
    void dropReader();

    IniFile m_ini;
    std::unique_ptr<Db> m_db;
    std::unique_ptr<Db> m_reader; // readDb(); goes before m_db
    bool m_readerStale = false;   // opened for a database or session that has gone since
    bool m_sessionActive = false;
    int m_sessionType = 0;
    QStringList m_serverDatabases;
    QString m_contactDatabase;
    std::optional<std::uint8_t> m_configuredSessionType;
    bool m_loaded = false;
    bool m_rightsTestFailed = false;
    bool m_reconnecting = false;
    FoundInfoRow m_foundInfo;
};

// --- Recent folders ([Local Database] Directory0 .. Directory15) --------------------------------

inline constexpr int RecentFolderCount = 16;

// Reads the non-empty keys Directory0 to Directory15 in key order when the settings file exists on
// disk; a folder already read is not added again.
QStringList ReadRecentFolders(const IniFile &ini);
// Writes the list to Directory0.. and removes the keys after it, so that no older entry comes back.
void WriteRecentFolders(IniFile &ini, const QStringList &folders);
// Puts text at the top of items (an empty text stands for the sample database): an entry already
// in the list moves up, a new one is inserted; the list keeps at most RecentFolderCount entries.
void PushRecentFolder(QStringList &items, QString &text);
// Whether two entries of the list name the same folder.
bool SameFolderEntry(const QString &a, const QString &b);

// --- Long statements ----------------------------------------------------------------------------

// The shared query-progress handler: the status gauge takes percentDone (when not negative),
// pending window events run, and a pressed cancel button (flags.ProgressAborted) is answered with true
// (abort) and cleared.
bool QueryProgress(RunFlags &flags, int percentDone = -1);

// Polls QueryProgress while long statements run on a SQLite database (every few thousand steps of
// a statement); a cancel makes the statement fail and aborted() true. On PostgreSQL, callers call
// QueryProgress between their steps.
class QueryProgressScope {
public:
    QueryProgressScope(Db &db, RunFlags &flags);
    ~QueryProgressScope();
    QueryProgressScope(const QueryProgressScope &) = delete;
    QueryProgressScope &operator=(const QueryProgressScope &) = delete;
    bool aborted() const { return m_aborted; }

private:
    static bool poll(void *self);
    Db &m_db;
    RunFlags &m_flags;
    bool m_aborted = false;
    qint64 m_lastEvents = 0;
};

// --- Data-set failure handlers -----------------------------------------------------------------

// The handlers windows use for failures of an edit, a post or a delete of a row: each shows its
// own text (or the general one of ReportDbError) and, for a row changed or held by another user,
// calls refresh where the situation wants the shown data reread. The caller then ends the failed
// operation without a further message.
void TableEditError(const std::exception &e, const std::function<void()> &refresh);
void TablePostError(const std::exception &e, const std::function<void()> &refresh);
void TableDeleteError(const std::exception &e, const std::function<void()> &refresh);

// The record-position text of list windows: "3/12(12)".
QString RecordPositionText(int currentRow, int rowCount, int rangeCount);
