#pragma once

// The floors' reads of a SQLite file shared out over threads: read-only connections of the floor's
// own, one per thread, each reading in a transaction of its own for one turn (the benchmarks write
// nothing while they read), each thread taking the next piece of the work not yet taken.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace floors {

class ReadConnections {
public:
    // As many as the program may read on: the machine's threads, at most four.
    explicit ReadConnections(const QString &fileName, int count = std::clamp(QThread::idealThreadCount(), 1, 4))
    {
        for (int i = 0; i < count; ++i) {
            sqlite3 *h = nullptr;
            if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &h, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
                != SQLITE_OK) {
                std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
                std::exit(1);
            }
            m_handles.push_back(h);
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

    // Runs piece(handle, i, share) for i = 0 .. pieces-1 over the connections' threads; each thread
    // has a share of its own that its pieces fill. The shares come back in the threads' order.
    template <typename Share>
    std::vector<Share> run(int pieces, const std::function<void(sqlite3 *, int, Share &)> &piece) const
    {
        std::vector<Share> shares(m_handles.size());
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (size_t t = 0; t < m_handles.size(); ++t)
            threads.emplace_back([&, t] {
                sqlite3 *h = m_handles[t];
                sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
                for (int i = next++; i < pieces; i = next++)
                    piece(h, i, shares[t]);
                sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
            });
        for (std::thread &t : threads)
            t.join();
        return shares;
    }

private:
    std::vector<sqlite3 *> m_handles;
};

// `low` to `high` in `parts` ranges of about the same width.
inline std::vector<std::pair<qint64, qint64>> FloorRanges(qint64 low, qint64 high, int parts)
{
    std::vector<std::pair<qint64, qint64>> out;
    const qint64 width = std::max<qint64>(1, (high - low + parts) / parts);
    for (qint64 at = low; at <= high; at += width)
        out.emplace_back(at, std::min(high, at + width - 1));
    return out;
}

// Keys with up to two real sums.
using KeyedSums = std::vector<std::pair<qint64, std::array<double, 2>>>;

// Runs a statement whose last two parameters are a key range, after the texts `texts` (dates as
// the file holds them); each row (key, then `sums` reals) appended to `into`.
inline void FloorGroupedRows(sqlite3 *h, const char *sql, const std::vector<QByteArray> &texts, qint64 low, qint64 high, int sums,
                             KeyedSums &into)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
        std::exit(1);
    }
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
