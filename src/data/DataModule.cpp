#include "data/DataModule.h"

#include "common/RunFlags.h"
#include "common/AppPaths.h"
#include "common/MainStatus.h"
#include "common/Messages.h"
#include "data/BackupFile.h"
#include "data/BackupService.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/WriteRights.h"
#include "common/WorkInProgress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

const QString kLocalDatabase = QStringLiteral("Local Database");

QString sampleName()
{
    return QString::fromUtf16(SampleDatabaseName);
}

// A refusal of the login that another user name, password or database may cure: a wrong name or
// password, no pg_hba.conf line for this seat, user and database, no right to connect to the
// database, or (where the seat chooses it) a database the server does not have.
bool isLoginRefusal(const DbError &e, bool databaseChosen)
{
    if (e.passwordRequired() || e.kind() == DbErrorKind::AccessDenied)
        return true;
    if (e.kind() == DbErrorKind::NoRights)
        return e.message().contains(QLatin1String("permission denied for database"), Qt::CaseInsensitive);
    return databaseChosen && e.kind() == DbErrorKind::NoData && e.nativeCode() == u"3D000";
}

} // namespace

Tdm::Tdm() = default;
Tdm::~Tdm() = default;

void Tdm::readSettings()
{
    sessionSettings = ReadSessionSettings(m_ini);
    recentFolders = ReadRecentFolders(m_ini);
    m_configuredSessionType.reset();
}

void Tdm::writeSettings()
{
    TSessionSettings s = sessionSettings;
    if (m_configuredSessionType)
        s.SessionType = *m_configuredSessionType;
    WriteSessionSettings(m_ini, s);
    WriteRecentFolders(m_ini, recentFolders);
}

// --- Session -----------------------------------------------------------------------------------

void Tdm::applySessionSettings()
{
    disconnect();
    m_sessionActive = false;
    m_serverDatabases.clear();
    m_contactDatabase.clear();
    m_sessionType = sessionSettings.SessionType;
}

void Tdm::waitingForServer(const PgConnectParams &params, const std::function<void(const std::function<bool()> &)> &work)
{
    if (!serverWait) {
        work({});
        return;
    }
    struct Scope {
        ServerWait &wait;
        ~Scope() { wait.end(); }
    } scope{*serverWait};
    serverWait->begin(QStringLiteral("%1:%2").arg(params.hostOrAddress()).arg(params.port));
    ServerWait *wait = serverWait;
    work([wait] { return wait->keepWaiting(); });
}

std::unique_ptr<Db> Tdm::openPostgresWaiting(const PgConnectParams &params)
{
    // The trial reaches the server and logs in behind the wait; the connection itself then opens
    // at once.
    waitingForServer(params, [&](const std::function<bool()> &keepWaiting) {
        if (keepWaiting)
            Db::reachPostgres(params, keepWaiting);
    });
    return Db::openPostgres(params);
}

std::unique_ptr<Db> Tdm::openServerDatabase(QString database)
{
    database = database.trimmed();
    // The login held when asked: a login box cancelled here gives it back, so that the session it
    // serves (another database of the same server, say) goes on as it was.
    const LoginOverride held = login;
    QString user = login.given ? login.user : sessionSettings.RemoteUser;
    // Without a user name libpq would log in with the system's, and without a database reach one
    // named after the user: a seat that has not both asks before its first contact.
    bool ask = user.trimmed().isEmpty() || database.isEmpty();
    for (;;) {
        if (ask) {
            if (!loginPrompt) {
                DbError e(DbErrorKind::AccessDenied, QStringLiteral("no user name or database to log in with"));
                e.setUserText(QStringLiteral("データベースサーバに接続するユーザー名とデータベース名が決まっていません。"));
                throw e;
            }
            LoginRequest request;
            request.user = user;
            request.database = database;
            request.askDatabase = true;
            if (!loginPrompt(request)) {
                login = held;
                throw SilentAbort();
            }
            login.given = true;
            login.user = request.user.trimmed().left(64);
            login.password = request.password.left(64);
            user = login.user;
            database = request.database.trimmed().left(255);
            ask = false;
            if (user.isEmpty() || database.isEmpty()) {
                ShowMessage(MsgKind::Warning, MsgButtons::Ok, QStringLiteral("ユーザー名とデータベース名を入力してください。"));
                ask = true;
                continue;
            }
        }
        TSessionSettings s = sessionSettings;
        s.RemoteDatabase = database;
        try {
            return openPostgresWaiting(PostgresParams(s, login));
        } catch (const DbError &e) {
            if (!loginPrompt || !isLoginRefusal(e, true))
                throw;
            if (!e.passwordRequired())
                ReportDbError(e); // what the server refused, said; then the login box again
            ask = true;
        }
    }
}

void Tdm::activateSession()
{
    if (m_sessionActive)
        return;
    if (m_sessionType == 1) {
        // The server is reached through the store's database (never the server's own: the
        // store's pg_hba.conf lines let its users into the store's database only).
        std::unique_ptr<Db> server = openServerDatabase(sessionSettings.RemoteDatabase);
        m_contactDatabase = server->pgParams().database;
        m_serverDatabases = ListServerDatabases(*server);
    } else if (m_sessionType != 0) {
        return;
    }
    m_sessionActive = true;
}

// --- Database ----------------------------------------------------------------------------------

bool Tdm::connectDatabase()
{
    disconnect();
    const int type = sessionSettings.SessionType;
    try {
        if (type == 1) {
            m_db = openServerDatabase(sessionSettings.RemoteDatabase);
            // The database the login box named, when the settings named none or another.
            sessionSettings.RemoteDatabase = m_db->pgParams().database;
        } else if (type == 0) {
            m_db = ConnectDatabase(sessionSettings, login);
        } else {
            return false;
        }
        m_sessionType = type;
        m_sessionActive = true;
        if (m_db) {
            for (const QString &notice : m_db->openNotices())
                ShowMessage(MsgKind::Warning, MsgButtons::Ok, notice);
            // Backups being written when their process was killed (the journal's backup of a
            // rebuild, a safety backup) leave their temporary files beside the database or among
            // the safety backups.
            if (m_db->isSqlite())
                RemoveStaleTemporaryFiles(m_db->folder());
            RemoveStaleTemporaryFiles(SafetyBackupDirName());
        }
        return m_db != nullptr;
    } catch (const std::exception &e) {
        m_db.reset();
        reportError(e);
        return false;
    }
}

void Tdm::reportError(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e)) {
        if (db->kind() == DbErrorKind::ServerUnreachable || db->kind() == DbErrorKind::TooManyConnections)
            flags.ServerLost = true;
    }
    ReportDbError(e);
}

bool Tdm::serverLost() const
{
    return flags.ServerLost || (m_db && m_db->serverLost());
}

void Tdm::disconnect()
{
    m_loaded = false;
    m_foundInfo = FoundInfoRow();
    dropReader();
    m_db.reset();
}

void Tdm::dropReader()
{
    if (m_reader && m_reader->insideProgressHandler())
        m_readerStale = true; // its read is under way: replaced once that is over
    else
        m_reader.reset();
}

Db &Tdm::readDb()
{
    if (m_reader && (m_readerStale || !m_db || m_reader->serverLost()) && !m_reader->insideProgressHandler())
        m_reader.reset();
    if (!m_db)
        throw DbError(DbErrorKind::NoData, QStringLiteral("no database attached"));
    // A server's statement lets no window event run while it reads: the seat reads on the session
    // it works on and holds no other, as a role's CONNECTION LIMIT and the server's max_connections
    // count them.
    if (m_db->isPostgres())
        return *m_db;
    if (!m_reader) {
        m_reader = m_db->openAnother();
        m_readerStale = false;
    }
    return *m_reader;
}

Db &Tdm::readingConnection(Db &db)
{
    return m_db && &db == m_db.get() ? readDb() : db;
}

QString Tdm::locationText() const
{
    if (!m_db)
        return QString();
    // Named as the user knows it: the server and its database, the sample data by its name, any
    // other folder by its path.
    if (m_db->isPostgres()) {
        const PgConnectParams &p = m_db->pgParams();
        return QStringLiteral("サーバ %1:%2 のデータベース %3").arg(p.hostOrAddress()).arg(p.port).arg(p.database);
    }
    if (QDir::cleanPath(m_db->folder()) == QDir::cleanPath(GetSampleDatabaseDir()))
        return sampleName();
    return QDir::toNativeSeparators(m_db->folder());
}

void Tdm::fallBackToLocal()
{
    if (!m_configuredSessionType)
        m_configuredSessionType = sessionSettings.SessionType;
    sessionSettings.SessionType = 0;
    applySessionSettings();
}

// --- Shared data -------------------------------------------------------------------------------

void Tdm::reload()
{
    if (!m_db)
        throw DbError(DbErrorKind::NoData, QStringLiteral("no database attached"));
    FoundInfoRow company = ReadFoundInfo(*m_db);
    m_foundInfo = std::move(company);
    m_loaded = true;
    m_configuredSessionType.reset(); // a database opened: what works now is what the file keeps
}

// --- Probes and rights -------------------------------------------------------------------------

bool Tdm::checkSessionAlive()
{
    // Asked by a window event that the wait for the server let run: the connection is being
    // replaced, nothing is probed, and the work asked is not done (the busy flag says so).
    if (m_reconnecting)
        return false;
    QuietLostServerReports(false); // a new action: its own failure is told
    if (!m_db || !m_db->isPostgres())
        return CheckSessionAlive(m_db.get());
    if (!m_db->serverLost() && m_db->connection().isOpen()) {
        try {
            m_db->scalar(QStringLiteral("SELECT CURRENT_TIMESTAMP"));
            return true;
        } catch (const DbError &e) {
            if (e.kind() != DbErrorKind::ServerUnreachable) {
                reportError(e);
                return false;
            }
        }
    }
    // The connection is gone. Under other work (a probe of a window event it let run) the
    // connection is that work's: it is not replaced there, and the next action connects again.
    if (flags.DatabaseOpening || WorkInProgress::any()) {
        reportError(DbError(DbErrorKind::ServerUnreachable, QStringLiteral("the database server was lost")));
        QuietLostServerReports(true);
        return false;
    }
    // The server may be back (restarted), so try once to reach it.
    try {
        reconnectServer();
        flags.ServerLost = false;
        return true;
    } catch (const std::exception &e) {
        if (!m_db->serverLost())
            flags.ServerLost = false; // connected again, only a lock of this seat was lost
        reportError(e);
        // The server still away, or the wait for it given up: the rest of the action, which goes
        // on regardless, fails for the same reason without a word more.
        const auto *db = dynamic_cast<const DbError *>(&e);
        if ((db && db->kind() == DbErrorKind::ServerUnreachable) || dynamic_cast<const SilentAbort *>(&e))
            QuietLostServerReports(true);
        return false;
    }
}

bool Tdm::mayReadUnasked(const Db *db) const
{
    if (!db)
        db = m_db.get();
    if (!db || flags.DatabaseOpening || m_reconnecting || db->beingReplaced() || db->serverLost())
        return false;
    return db != m_db.get() || !flags.ServerLost;
}

void Tdm::reconnectServer()
{
    // The reading connection's session is gone with the main one's; the next read opens another with
    // the login the main one then holds.
    dropReader();
    // Work like any other: while the session is replaced (the wait for the server and a login box
    // let window events run) every handler finds the program busy, and the old session takes no
    // statement.
    const BusyGuard busy(flags);
    const QScopedValueRollback<bool> reconnecting(m_reconnecting, true);
    PgConnectParams params = m_db->pgParams();
    for (;;) {
        try {
            waitingForServer(params, [&](const std::function<bool()> &keepWaiting) { m_db->reconnect(params, keepWaiting); });
            return;
        } catch (const DbError &e) {
            if (!isLoginRefusal(e, false) || !loginPrompt)
                throw;
            // The box and the login box let window events run: the old session takes nothing.
            const Db::ReplacingScope replacing(*m_db);
            if (!e.passwordRequired())
                ReportDbError(e); // the name or password held was refused: say so, then ask
            LoginRequest request;
            request.user = params.user;
            request.database = params.database;
            if (!loginPrompt(request))
                throw SilentAbort();
            login.given = true;
            login.user = request.user.trimmed().left(64);
            login.password = request.password.left(64);
            params.user = login.user;
            params.password = login.password;
        }
    }
}

bool Tdm::askRights(const std::function<bool(Db &)> &test, bool failedAnswer)
{
    m_rightsTestFailed = false;
    if (!m_db)
        return failedAnswer;
    for (bool again = true;; again = false) {
        try {
            return test(*m_db);
        } catch (const DbError &e) {
            // A server connection lost meanwhile (the server restarted while a dialog stood open)
            // is connected again as the session probe does, and asked once more; unless this
            // action has been told already that the server is away.
            if (again && e.kind() == DbErrorKind::ServerUnreachable && m_db->isPostgres() && !m_reconnecting
                && !LostServerReportsQuiet()) {
                if (checkSessionAlive())
                    continue;
                m_rightsTestFailed = true; // said by the probe
                return failedAnswer;
            }
            m_rightsTestFailed = true;
            reportError(e);
            return failedAnswer;
        }
    }
}

bool Tdm::hasNoWriteRight()
{
    return askRights([](Db &db) { return HasNoWriteRight(db); }, true);
}

bool Tdm::mayNotChangeData()
{
    return askRights([](Db &db) { return !CanModifyCardtbl(db); }, true);
}

bool Tdm::checkWriteRight()
{
    if (m_db)
        return CheckWriteRight(*m_db);
    ShowMessage(MsgKind::Warning, MsgButtons::Ok, QStringLiteral("この操作を実行する権限がありません。"));
    return false;
}

bool Tdm::probeWriteRight()
{
    return askRights([](Db &db) { return ProbeWriteRight(db); }, false);
}

// --- Recent folders ----------------------------------------------------------------------------

bool SameFolderEntry(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    if (a == sampleName() || b == sampleName() || a.isEmpty() || b.isEmpty())
        return false;
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

QStringList ReadRecentFolders(const IniFile &ini)
{
    QStringList list;
    if (ini.fileName().isEmpty() || !QFile::exists(ini.fileName()))
        return list;
    for (int i = 0; i < RecentFolderCount; ++i) {
        const QString value = ini.readString(kLocalDatabase, QStringLiteral("Directory%1").arg(i));
        if (value.isEmpty())
            continue;
        const bool known = std::any_of(list.cbegin(), list.cend(), [&](const QString &f) { return SameFolderEntry(f, value); });
        if (!known)
            list << value;
    }
    return list;
}

void WriteRecentFolders(IniFile &ini, const QStringList &folders)
{
    const int n = std::min<int>(folders.size(), RecentFolderCount);
    for (int i = 0; i < n; ++i)
        ini.writeString(kLocalDatabase, QStringLiteral("Directory%1").arg(i), folders[i]);
    for (int i = n; i < RecentFolderCount; ++i)
        if (ini.valueExists(kLocalDatabase, QStringLiteral("Directory%1").arg(i)))
            ini.deleteKey(kLocalDatabase, QStringLiteral("Directory%1").arg(i));
}

void PushRecentFolder(QStringList &items, QString &text)
{
    if (text.isEmpty())
        text = sampleName();
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        if (SameFolderEntry(items[i], text))
            items.removeAt(i);
    items.prepend(text);
    while (items.size() > RecentFolderCount)
        items.removeLast();
}

// --- Long statements ---------------------------------------------------------------------------

bool QueryProgress(RunFlags &flags, int percentDone)
{
    if (percentDone >= 0)
        SetMainGaugeProgress(percentDone);
    bool abort = false;
    if (flags.ProgressAborted) {
        abort = true;
        flags.ProgressAborted = false;
    }
    LetEventsRun();
    if (flags.ProgressAborted) { // pressed while the events ran
        abort = true;
        flags.ProgressAborted = false;
    }
    return abort;
}

QueryProgressScope::QueryProgressScope(Db &db, RunFlags &flags) : m_db(db), m_flags(flags)
{
    m_db.setProgressHandler(&QueryProgressScope::poll, this);
}

QueryProgressScope::~QueryProgressScope()
{
    m_db.setProgressHandler(nullptr, nullptr);
}

bool QueryProgressScope::poll(void *self)
{
    auto *scope = static_cast<QueryProgressScope *>(self);
    // Window events run a few times a second; the cancel flag is looked at every time.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    bool abort = false;
    if (now - scope->m_lastEvents >= 50) {
        scope->m_lastEvents = now;
        abort = QueryProgress(scope->m_flags, -1);
    } else if (scope->m_flags.ProgressAborted) {
        scope->m_flags.ProgressAborted = false;
        abort = true;
    }
    if (abort)
        scope->m_aborted = true;
    return abort;
}

// --- Data-set failure handlers -----------------------------------------------------------------

namespace {

enum class DataSetOp { Edit, Post, Delete };

void refreshSafely(const std::function<void()> &refresh)
{
    if (!refresh)
        return;
    try {
        refresh();
    } catch (const std::exception &e) {
        ReportDbError(e);
    }
}

void handleDataSetError(DataSetOp op, const std::exception &e, const std::function<void()> &refresh)
{
    const auto *db = dynamic_cast<const DbError *>(&e);
    auto warn = [](const QString &text) { ShowMessage(MsgKind::Warning, MsgButtons::Ok, text); };
    if (!db) {
        ReportDbError(e);
        return;
    }
    switch (db->kind()) {
    case DbErrorKind::ChangedByOther:
        if (op == DataSetOp::Post) {
            warn(QStringLiteral("別のユーザーによって修正あるいは削除されました。編集中のデータをキャンセルする必要があります。"));
        } else {
            warn(QStringLiteral("別のユーザーによって修正あるいは削除されました。表示データを更新します。"));
            refreshSafely(refresh);
        }
        return;
    case DbErrorKind::Duplicate:
        if (op == DataSetOp::Post)
            warn(QStringLiteral("入力データが重複しています。コードの重複は認められません。"));
        else
            ReportDbError(e);
        return;
    case DbErrorKind::RelatedBusy:
        warn(QStringLiteral("別のユーザーが関連データを処理中で実行できませんでした。"));
        return;
    case DbErrorKind::RowLocked:
        warn(QStringLiteral("別のユーザーがこのページを編集中です。"));
        if (op != DataSetOp::Post)
            refreshSafely(refresh);
        return;
    default:
        ReportDbError(e);
        return;
    }
}

} // namespace

void TableEditError(const std::exception &e, const std::function<void()> &refresh)
{
    handleDataSetError(DataSetOp::Edit, e, refresh);
}

void TablePostError(const std::exception &e, const std::function<void()> &refresh)
{
    handleDataSetError(DataSetOp::Post, e, refresh);
}

void TableDeleteError(const std::exception &e, const std::function<void()> &refresh)
{
    handleDataSetError(DataSetOp::Delete, e, refresh);
}

QString RecordPositionText(int currentRow, int rowCount, int rangeCount)
{
    return QString::number(currentRow) + u'/' + QString::number(rowCount) + u'(' + QString::number(rangeCount) + u')';
}
