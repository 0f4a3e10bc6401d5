#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class Db;
class DbReadTransaction;
struct sqlite3;
struct sqlite3_stmt;

// SQLite reads one statement on one thread. A read of much of a big table (the balances of every
// partner over a year) can instead be split by ranges of an integer key (the tables' IDs) over
// several connections to the same file, each read on its own thread, all of them in the snapshot
// the caller's own connection reads: the pieces added up give what one statement over the whole
// range gives.

// A range of an integer key, both ends included.
struct KeyRange {
    qint64 low = 0;
    qint64 high = -1;
    bool operator==(const KeyRange &) const = default;
};

// `low` to `high` cut into at most `parts` ranges of nearly the same width, ascending and without
// gaps; none when high < low.
std::vector<KeyRange> SplitKeyRange(qint64 low, qint64 high, int parts);

// The whole range of qint64 cut at `keys` (ascending, each once) into at most `parts` ranges that
// hold nearly the same number of them, ascending and without gaps: the first reaches down to the
// least qint64, the last up to the greatest. One range when there are no keys.
std::vector<KeyRange> SplitKeysByCount(const std::vector<qint64> &keys, int parts);

// At most this many connections read at once: beyond it the reads wait more for the disk and each
// other than they gain.
inline constexpr int MaxSqliteReadThreads = 4;
// How many connections a read is split over on this machine: its threads, at most
// MaxSqliteReadThreads. 1 reads on the caller's connection alone.
int SqliteReadThreads();

// A statement prepared on one connection of a split read, finalized with it.
using SqliteStatement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)>;

// One connection of a split read, as the work for one piece of it gets it.
struct SqliteReadPart {
    int piece = 0;             // which piece of the work this is
    int connection = 0;        // 0: the caller's own connection, on the caller's thread
    sqlite3 *handle = nullptr; // the connection to read on

    // `sql` prepared on the part's connection, `params` bound in order (DbValue::param values;
    // texts are kept alive in `held` until the statement is done). Raises as fail() does.
    SqliteStatement prepare(const QString &sql, const QVariantList &params, std::vector<QByteArray> &held) const;
    // Raises the connection's last failure. The read then stops on every connection, and the caller
    // gets it as the DbError its own connection raises for the same failure (Db::raise).
    [[noreturn]] void fail() const;
};

// The read-only connections a Db keeps for split reads (Db::sqliteReaderPool), opened as they are
// first needed and closed with the Db: opening one and reading its schema costs about as much as a
// small report.
class SqliteReaderPool {
public:
    SqliteReaderPool() = default;
    ~SqliteReaderPool();
    SqliteReaderPool(const SqliteReaderPool &) = delete;
    SqliteReaderPool &operator=(const SqliteReaderPool &) = delete;

private:
    friend class SqliteParallelRead;
    QString m_uri;                // the connections' file and file layer
    std::vector<sqlite3 *> m_idle; // not in use, outside any transaction
    void clear();
};

// A read of one snapshot over up to `threads` connections: the caller's and read-only ones of its
// own (SqliteReaderPool), each of these opened with the program's SQL functions and collations and
// its read settings, never touching the files this program keeps beside the database.
//
// Made at the start of a read: where the caller's connection has no transaction open, this begins a
// DbReadTransaction on it that lasts as long as this object (also when it reads on one connection);
// inside a DbReadTransaction it must come before the transaction's first read to split it. The snapshot is shared soundly: each connection begins its
// read, and a connection outside them asks SQLite's count of commits (PRAGMA data_version) before
// and after: unchanged, no other connection committed in between, so all of them read the same
// state; changed, it begins again (a few times, then reads on one connection).
//
// It reads on the caller's connection alone (connections() == 1) on PostgreSQL, where `threads` is
// 1, where the caller's snapshot is already taken (a read has been made in its transaction) or the
// connection is inside a transaction that writes (other connections would not see what it wrote),
// has temporary tables, is an in-memory, temporary or read-only database, or when a reader cannot
// be opened or begun.
class SqliteParallelRead {
public:
    explicit SqliteParallelRead(Db &db, int threads = SqliteReadThreads());
    ~SqliteParallelRead();
    SqliteParallelRead(const SqliteParallelRead &) = delete;
    SqliteParallelRead &operator=(const SqliteParallelRead &) = delete;

    // How many connections read (the caller's among them): 1 when the read is not split.
    int connections() const { return int(m_readers.size()) + 1; }
    Db &db() const { return m_db; }

    // Runs work for pieces 0 .. pieces-1, spread over the connections (connection c does piece c
    // first, then each takes the next piece not yet taken, so that one held up by other work on
    // the machine leaves its share to the others; connection 0 on the caller's thread, each other
    // on a thread of its own), and returns when all are done. Work on other threads must touch no Db, and
    // nothing the other pieces touch but under a lock: each piece keeps its own results, which the
    // caller merges after or the pieces add up under their lock as they are done.
    // While the caller waits, the connection's progress handler (Db::setProgressHandler) is asked
    // every few hundredths of a second; when it says stop, every connection's statement is
    // interrupted, as the caller's own would be. The first failure of any piece is raised here,
    // after every piece has stopped; a SQLite failure as the DbError of the caller's connection.
    void run(int pieces, const std::function<void(const SqliteReadPart &part)> &work);

    // For tests: called on every start of a split read, after the caller's connection has taken its
    // snapshot and before the other connections begin theirs.
    static void setStartHook(std::function<void()> hook);

private:
    bool begin(int threads);
    bool beginOnce(sqlite3 *spare);
    void endReaders();

    Db &m_db;
    std::unique_ptr<DbReadTransaction> m_ownRead;
    bool m_restartable = false; // the read transaction may be begun again (it has read nothing of its own)
    std::vector<sqlite3 *> m_readers;
};
