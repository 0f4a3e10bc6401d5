#include "data/SqliteParallelRead.h"

#include "data/Db.h"
#include "data/DbTransaction.h"
#include "data/SqlFunctions.h"
#include "data/SqliteBind.h"
#include "data/SqliteFilesBeside.h"

#include <QSqlError>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// A SQLite failure on a connection of a split read, carried to the caller's thread, where it is
// raised as the caller's connection raises its own.
struct ReadFailure {
    int code;
    QString message;
};

// How often a split read begins again when another connection committed while it began.
constexpr int BeginAttempts = 3;
// How long the caller waits for the other connections between two questions to its progress handler.
constexpr std::chrono::milliseconds ProgressEvery(20);

std::function<void()> &startHook()
{
    static std::function<void()> hook;
    return hook;
}

// Runs a statement to its end; false on any failure.
bool execAll(sqlite3 *h, const char *sql)
{
    return sqlite3_exec(h, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The first column of the statement's first row as an integer; nothing on any failure.
std::optional<qint64> integerOf(sqlite3 *h, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    std::optional<qint64> out;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return out;
}

// A first read in the connection's open transaction: from it on, the connection reads one state of
// the file. True when it holds that read.
bool takeSnapshot(sqlite3 *h)
{
    return integerOf(h, "SELECT COUNT(*) FROM (SELECT 1 FROM sqlite_master LIMIT 1)").has_value()
        && sqlite3_txn_state(h, "main") == SQLITE_TXN_READ;
}

// A read-only connection to the file with the program's SQL functions and read settings.
sqlite3 *openReader(const QString &uri, const char *vfs, int busyTimeoutMs)
{
    sqlite3 *h = nullptr;
    const QByteArray name = uri.toUtf8();
    if (sqlite3_open_v2(name.constData(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, vfs) != SQLITE_OK) {
        sqlite3_close_v2(h);
        return nullptr;
    }
    sqlite3_extended_result_codes(h, 1);
    sqlite3_busy_timeout(h, busyTimeoutMs);
    RegisterSqliteFunctions(h);
    // Pages read by read calls, never mapped, as on the program's own connections (Db).
    if (!execAll(h, "PRAGMA mmap_size = 0")) {
        sqlite3_close_v2(h);
        return nullptr;
    }
    return h;
}

// Ends a reader's transaction; false when it is still in one (it is then closed, not kept).
bool endTransaction(sqlite3 *h)
{
    if (!sqlite3_get_autocommit(h))
        execAll(h, "ROLLBACK");
    return sqlite3_get_autocommit(h) != 0;
}

} // namespace

std::vector<KeyRange> SplitKeyRange(qint64 low, qint64 high, int parts)
{
    std::vector<KeyRange> out;
    if (high < low)
        return out;
    parts = std::max(parts, 1);
    // The width in unsigned arithmetic: the whole range of qint64 does not fit a qint64.
    const quint64 width = quint64(high) - quint64(low) + 1; // 0 for the whole range of qint64
    const quint64 count = width == 0 ? quint64(parts) : std::min<quint64>(quint64(parts), width);
    const quint64 step = width == 0 ? (~quint64(0) / count) + 1 : width / count;
    const quint64 extra = width == 0 ? 0 : width % count;
    quint64 at = quint64(low);
    for (quint64 i = 0; i < count; ++i) {
        const quint64 size = step + (i < extra ? 1 : 0);
        const quint64 last = i + 1 == count ? quint64(high) : at + size - 1;
        out.push_back({qint64(at), qint64(last)});
        at = last + 1;
    }
    return out;
}

std::vector<KeyRange> SplitKeysByCount(const std::vector<qint64> &keys, int parts)
{
    const std::size_t count = std::max<std::size_t>(1, std::min(keys.size(), std::size_t(std::max(parts, 1))));
    std::vector<KeyRange> out;
    qint64 low = std::numeric_limits<qint64>::min();
    for (std::size_t i = 1; i < count; ++i) {
        const qint64 cut = keys[keys.size() * i / count]; // the first key of range i
        out.push_back({low, cut - 1});
        low = cut;
    }
    out.push_back({low, std::numeric_limits<qint64>::max()});
    return out;
}

int SqliteReadThreads()
{
    return std::clamp(QThread::idealThreadCount(), 1, MaxSqliteReadThreads);
}

SqliteStatement SqliteReadPart::prepare(const QString &sql, const QVariantList &params, std::vector<QByteArray> &held) const
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *made = nullptr;
    if (sqlite3_prepare_v2(handle, utf8.constData(), int(utf8.size()), &made, nullptr) != SQLITE_OK) {
        sqlite3_finalize(made);
        fail();
    }
    SqliteStatement st(made, sqlite3_finalize);
    if (BindSqliteParams(st.get(), params, held) != SQLITE_OK)
        fail();
    return st;
}

void SqliteReadPart::fail() const
{
    throw ReadFailure{sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle))};
}

SqliteReaderPool::~SqliteReaderPool()
{
    clear();
}

void SqliteReaderPool::clear()
{
    for (sqlite3 *h : m_idle)
        sqlite3_close_v2(h);
    m_idle.clear();
}

SqliteParallelRead::SqliteParallelRead(Db &db, int threads) : m_db(db)
{
    if (!m_db.inTransaction())
        m_ownRead = std::make_unique<DbReadTransaction>(m_db);
    if (!begin(threads))
        endReaders();
}

SqliteParallelRead::~SqliteParallelRead()
{
    endReaders();
    m_ownRead.reset();
}

void SqliteParallelRead::setStartHook(std::function<void()> hook)
{
    startHook() = std::move(hook);
}

bool SqliteParallelRead::begin(int threads)
{
    if (threads <= 1 || !m_db.isSqlite() || m_db.isEmptyFolder())
        return false;
    sqlite3 *h = m_db.sqliteHandle();
    if (!h)
        return false;
    // Rows written in an open save are seen by its own connection only.
    if (m_db.inWriteTransaction())
        return false;
    // The caller's snapshot is taken at its transaction's first read; one taken already may be of
    // a state the other connections can no longer read.
    if (sqlite3_txn_state(h, "main") != SQLITE_TXN_NONE)
        return false;
    const char *file = sqlite3_db_filename(h, "main");
    if (!file || !*file || sqlite3_db_readonly(h, "main") != 0)
        return false;
    // Temporary tables are the connection's own (and reading their list takes no snapshot).
    if (integerOf(h, "SELECT COUNT(*) FROM temp.sqlite_master").value_or(1) != 0)
        return false;
    if (sqlite3_txn_state(h, "main") != SQLITE_TXN_NONE)
        return false;
    // A file put in the database's place since the caller's connection opened it is another database.
    try {
        m_db.checkFileStillThere();
    } catch (const DbError &) {
        return false;
    }
    // The read transaction, the caller's or this one's own, has read nothing yet: it may be begun again.
    m_restartable = m_db.transactionDepth() == 1 && m_db.inReadTransaction();

    sqlite3_vfs *vfs = nullptr;
    sqlite3_file_control(h, "main", SQLITE_FCNTL_VFS_POINTER, &vfs);
    const char *vfsName = vfs && vfs != sqlite3_vfs_find(nullptr) ? vfs->zName : nullptr;
    const QString uri = sqlitefiles::sqliteUri(QString::fromUtf8(file), "ro") + (vfsName ? QStringLiteral("&vfs=") + QString::fromUtf8(vfsName) : QString());
    SqliteReaderPool &pool = m_db.sqliteReaderPool();
    if (pool.m_uri != uri) {
        pool.clear();
        pool.m_uri = uri;
    }
    const auto take = [&]() -> sqlite3 * {
        if (!pool.m_idle.empty()) {
            sqlite3 *r = pool.m_idle.back();
            pool.m_idle.pop_back();
            return r;
        }
        return openReader(uri, nullptr, m_db.sqliteBusyTimeoutMs());
    };
    // The connection that counts the commits of others, outside every transaction.
    sqlite3 *spare = take();
    if (!spare)
        return false;
    for (int i = 1; i < threads; ++i) {
        sqlite3 *r = take();
        if (!r)
            break;
        m_readers.push_back(r);
    }
    bool begun = false;
    if (!m_readers.empty()) {
        for (int attempt = 0; attempt < BeginAttempts && !begun; ++attempt) {
            if (attempt > 0) {
                for (sqlite3 *r : m_readers)
                    endTransaction(r);
                if (!m_restartable)
                    break;
                // The caller's transaction has read nothing but its snapshot's first page: begun again.
                try {
                    m_db.exec(QStringLiteral("COMMIT"));
                    m_db.exec(QStringLiteral("BEGIN DEFERRED"));
                } catch (const DbError &) {
                    break;
                }
            }
            begun = beginOnce(spare);
        }
    }
    pool.m_idle.push_back(spare);
    return begun;
}

bool SqliteParallelRead::beginOnce(sqlite3 *spare)
{
    sqlite3 *h = m_db.sqliteHandle();
    const std::optional<qint64> before = integerOf(spare, "PRAGMA data_version");
    if (!before || !takeSnapshot(h))
        return false;
    const std::optional<qint64> cache = integerOf(h, "PRAGMA cache_size");
    if (!cache)
        return false;
    if (startHook())
        startHook()();
    const QByteArray settings = QStringLiteral("PRAGMA cache_size = %1").arg(*cache).toUtf8();
    for (sqlite3 *r : m_readers)
        if (!execAll(r, settings.constData()) || !execAll(r, "BEGIN DEFERRED") || !takeSnapshot(r))
            return false;
    // No commit of another connection since `before`: every connection reads the state it held.
    const std::optional<qint64> after = integerOf(spare, "PRAGMA data_version");
    return after && *after == *before;
}

void SqliteParallelRead::endReaders()
{
    if (m_readers.empty())
        return;
    SqliteReaderPool &pool = m_db.sqliteReaderPool();
    for (sqlite3 *r : m_readers) {
        if (endTransaction(r))
            pool.m_idle.push_back(r);
        else
            sqlite3_close_v2(r);
    }
    m_readers.clear();
}

void SqliteParallelRead::run(int pieces, const std::function<void(const SqliteReadPart &part)> &work)
{
    if (pieces <= 0)
        return;
    const int count = std::min(connections(), pieces);
    std::vector<sqlite3 *> handles{m_db.sqliteHandle()};
    handles.insert(handles.end(), m_readers.begin(), m_readers.begin() + (count - 1));

    std::mutex mutex;
    std::condition_variable finished;
    int running = count - 1; // the other connections' threads still at work
    std::atomic<bool> stop{false};
    std::atomic<int> next{count}; // the first piece that no connection has taken
    std::exception_ptr firstFailure;
    const auto stopOthers = [&] {
        // The caller's own connection is never interrupted from here: it stops between pieces.
        if (!stop.exchange(true))
            for (int c = 1; c < count; ++c)
                sqlite3_interrupt(handles[size_t(c)]);
    };
    const auto doPieces = [&](int c) {
        try {
            for (int piece = c; piece < pieces && !stop.load(); piece = next.fetch_add(1))
                work(SqliteReadPart{piece, c, handles[size_t(c)]});
        } catch (...) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (!firstFailure)
                    firstFailure = std::current_exception();
            }
            stopOthers();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(size_t(count - 1));
    for (int c = 1; c < count; ++c)
        threads.emplace_back([&, c] {
            doPieces(c);
            const std::lock_guard<std::mutex> lock(mutex);
            --running;
            finished.notify_all();
        });
    doPieces(0);
    bool aborted = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (running > 0) {
            finished.wait_for(lock, ProgressEvery);
            if (running == 0)
                break;
            lock.unlock();
            if (stop.load()) {
                // A statement that was just starting when it was interrupted would read on to its end.
                for (int c = 1; c < count; ++c)
                    sqlite3_interrupt(handles[size_t(c)]);
            } else if (m_db.progressWantsAbort()) {
                aborted = true;
                stopOthers();
            }
            lock.lock();
        }
    }
    for (std::thread &t : threads)
        t.join();
    if (!firstFailure && aborted)
        firstFailure = std::make_exception_ptr(ReadFailure{SQLITE_INTERRUPT, QString::fromUtf8(sqlite3_errstr(SQLITE_INTERRUPT))});
    if (!firstFailure)
        return;
    try {
        std::rethrow_exception(firstFailure);
    } catch (const ReadFailure &f) {
        m_db.raise(QSqlError(QString(), f.message, QSqlError::StatementError, QString::number(f.code)));
    }
}
