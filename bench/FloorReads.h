#pragma once

// The floors' reads of a SQLite file shared out over threads, written apart from the program's split
// reads: read-only connections of the floor's own to the file, one per thread, opened once and kept
// for the run, each reading in a transaction of its own for one run of pieces (the benchmarks write
// nothing while they read), each thread taking the next piece of the work not yet taken, so that one
// held up by other work on the machine leaves its pieces to the others.
//
// Each connection reads as the program's do: pages by read calls (no memory map), the page cache of
// the program's connection, and a wait for a lock rather than a failure at once. They know none of
// the program's SQL functions or collations: no floor's statement on them needs one (a floor that
// orders by the text columns' collation asks the program's connection for that step).

#include <QByteArray>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace floors {

[[noreturn]] inline void FloorFail(sqlite3 *h)
{
    std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
    std::exit(2);
}

class ReadConnections {
public:
    // `count` connections to the file the program's connection reads; by default as many as the
    // program may read on: the machine's threads, at most four.
    explicit ReadConnections(sqlite3 *programConnection, int count = std::clamp(QThread::idealThreadCount(), 1, 4))
    {
        const char *file = sqlite3_db_filename(programConnection, "main");
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(programConnection, "PRAGMA cache_size", -1, &st, nullptr) != SQLITE_OK || sqlite3_step(st) != SQLITE_ROW)
            FloorFail(programConnection);
        const QByteArray settings = "PRAGMA mmap_size = 0; PRAGMA cache_size = " + QByteArray::number(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        for (int i = 0; i < count; ++i) {
            sqlite3 *h = nullptr;
            if (sqlite3_open_v2(file, &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "the floor cannot open %s: %s\n", file, sqlite3_errmsg(h));
                std::exit(2);
            }
            m_handles.push_back(h);
            sqlite3_busy_timeout(h, 10000);
            if (sqlite3_exec(h, settings.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                FloorFail(h);
        }
    }
    ~ReadConnections()
    {
        for (sqlite3 *h : m_handles)
            sqlite3_close_v2(h);
    }
    ReadConnections(const ReadConnections &) = delete;
    ReadConnections &operator=(const ReadConnections &) = delete;
    int count() const { return int(m_handles.size()); }
    // The first connection, for a read on the caller's own thread (in a transaction of the caller's).
    sqlite3 *first() const { return m_handles.front(); }

    // The keys `column` of `table` (an integer key) from the least to the greatest cut into `parts`
    // ranges of about the same width, both ends included, ascending and without gaps (a range is
    // empty, its first above its last, where there are fewer keys than parts; all of them for an
    // empty table). The least and greatest are read on the first connection as two seeks: MIN and
    // MAX in one SELECT would read every row.
    std::vector<std::pair<qint64, qint64>> ranges(const char *table, int parts, const char *column = "rowid") const
    {
        const std::string sql = std::string("SELECT (SELECT MIN(") + column + ") FROM " + table + "), (SELECT MAX(" + column + ") FROM " + table + ")";
        sqlite3 *h = m_handles.front();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) != SQLITE_OK || sqlite3_step(st) != SQLITE_ROW)
            FloorFail(h);
        qint64 low = 0, high = -1;
        if (sqlite3_column_type(st, 0) != SQLITE_NULL) {
            low = sqlite3_column_int64(st, 0);
            high = sqlite3_column_int64(st, 1);
        }
        sqlite3_finalize(st);
        std::vector<std::pair<qint64, qint64>> out;
        const qint64 width = high - low + 1;
        for (qint64 k = 0; k < parts; ++k)
            out.emplace_back(low + width * k / parts, low + width * (k + 1) / parts - 1);
        return out;
    }

    // Runs piece(handle, i, share) for i = 0 .. pieces-1 on the connections, each on a thread of
    // its own; each piece fills a share of its own. The shares come back in the pieces' order.
    template <typename Share, typename Piece>
    std::vector<Share> run(int pieces, const Piece &piece) const
    {
        std::vector<Share> shares(size_t(std::max(pieces, 0)));
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (size_t t = 0; t < m_handles.size() && int(t) < pieces; ++t)
            threads.emplace_back([&, t] {
                sqlite3 *h = m_handles[t];
                if (sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
                    FloorFail(h);
                for (int i = next++; i < pieces; i = next++)
                    piece(h, i, shares[size_t(i)]);
                sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
            });
        for (std::thread &t : threads)
            t.join();
        return shares;
    }

private:
    std::vector<sqlite3 *> m_handles;
};

// Keys with up to two real sums.
using KeyedSums = std::vector<std::pair<qint64, std::array<double, 2>>>;

// Runs a statement whose last two parameters are a key range, after the texts `texts` (dates as
// the file holds them); each row (key, then `sums` reals) appended to `into`.
inline void FloorGroupedRows(sqlite3 *h, const char *sql, const std::vector<QByteArray> &texts, qint64 low, qint64 high, int sums,
                             KeyedSums &into)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK)
        FloorFail(h);
    int at = 1;
    for (const QByteArray &t : texts)
        sqlite3_bind_text(st, at++, t.constData(), int(t.size()), SQLITE_STATIC);
    if (sqlite3_bind_parameter_count(st) >= at + 1) {
        sqlite3_bind_int64(st, at, low);
        sqlite3_bind_int64(st, at + 1, high);
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::array<double, 2> v{0, 0};
        for (int c = 0; c < sums; ++c)
            v[size_t(c)] = sqlite3_column_double(st, c + 1);
        into.emplace_back(sqlite3_column_int64(st, 0), v);
    }
    sqlite3_finalize(st);
}

} // namespace floors
