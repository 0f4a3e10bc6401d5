#include "data/backup/Checksums.h"

#include "data/BackupFile.h"
#include "data/DbError.h"
#include "data/backup/BackupNames.h"
#include "data/backup/BackupReader.h"
#include "data/backup/ChecksumFraming.h"

#include <openssl/evp.h>

#include <QString>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace backup {

namespace {

// ---- checksums --------------------------------------------------------------------------------

// A table's checksum is SHA-256 over its rows in rowid order: every value framed with its storage
// class (and, for texts and bytes, its length), each row ended by a line feed. A table is read in
// pieces, disjoint ranges of its rowids, by several connections at once; each piece frames its rows
// into bytes of its own, and the pieces feed the table's one digest in rowid order, so that the
// digest is the one a single pass in rowid order gives.

// What the readers of one run share: each table's digest, the piece that feeds it now, the rows
// counted, and the first failure.
struct SumRun {
    struct Table {
        EVP_MD_CTX *context = nullptr;
        int head = 0; // the piece whose bytes go into the digest now; those before it are in
        qint64 rows = 0;
        std::map<int, std::pair<std::vector<char>, qint64>> parked; // ended pieces after the head: bytes, rows
    };
    std::mutex mutex;
    std::condition_variable turn;
    std::vector<Table> tables;
    QString failure; // guarded by mutex, as are the heads and what is parked
    size_t parkedBytes = 0;
    std::atomic<bool> failed{false};
    const std::atomic<bool> *cancel = nullptr;

    explicit SumRun(size_t count) : tables(count)
    {
        for (Table &t : tables) {
            t.context = EVP_MD_CTX_new();
            EVP_DigestInit_ex(t.context, EVP_sha256(), nullptr);
        }
    }
    ~SumRun()
    {
        for (Table &t : tables)
            EVP_MD_CTX_free(t.context);
    }
    SumRun(const SumRun &) = delete;
    SumRun &operator=(const SumRun &) = delete;

    bool stopped() const { return failed.load() || (cancel && cancel->load()); }
    void fail(const QString &message)
    {
        {
            std::lock_guard lock(mutex);
            if (failure.isEmpty())
                failure = message;
            failed = true;
        }
        turn.notify_all();
    }
    QString hex(size_t table)
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(tables[table].context, digest, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
    }
};

// The rows of one piece, framed into bytes. While the piece feeds its table's digest they stream
// into it through a small buffer; before then they are held (up to a bound, then the reader waits
// for its turn).
class PieceFrames {
public:
    PieceFrames(SumRun &run, int table, int piece) : m_run(run), m_table(table), m_piece(piece) { m_buffer.reserve(Flush + 4096); }

    void add(sqlite3_value *value) { frameValue(m_buffer, value); }
    // Ends a row; false when the run has stopped (a failure elsewhere, or cancelled).
    bool endRow()
    {
        m_buffer.push_back('\n');
        if (m_buffer.size() < Flush)
            return true;
        if (!m_turn && m_buffer.size() < Hold) {
            std::lock_guard lock(m_run.mutex);
            m_turn = m_run.tables[m_table].head == m_piece;
        }
        if (!m_turn && m_buffer.size() < Hold)
            return true;
        return waitTurn() && feed();
    }
    // Puts the rest into the digest and hands it to the next piece; false when the run has stopped.
    // A piece that ends before its turn leaves its bytes for the piece before it to put in, and its
    // reader goes on; while too much is left so, it waits for its turn instead.
    bool finish(qint64 rows)
    {
        std::unique_lock lock(m_run.mutex);
        SumRun::Table &t = m_run.tables[m_table];
        m_run.turn.wait(lock, [&] { return t.head == m_piece || m_run.parkedBytes + m_buffer.size() <= Park || m_run.stopped(); });
        if (m_run.stopped())
            return false;
        if (t.head != m_piece) {
            m_run.parkedBytes += m_buffer.size();
            t.parked.emplace(m_piece, std::pair{std::move(m_buffer), rows});
            return true;
        }
        // Its turn: its own bytes, then those of the ended pieces after it.
        feed();
        t.rows += rows;
        ++t.head;
        for (auto it = t.parked.find(t.head); it != t.parked.end(); it = t.parked.find(t.head)) {
            EVP_DigestUpdate(t.context, it->second.first.data(), it->second.first.size());
            t.rows += it->second.second;
            m_run.parkedBytes -= it->second.first.size();
            t.parked.erase(it);
            ++t.head;
        }
        lock.unlock();
        m_run.turn.notify_all();
        return true;
    }

private:
    // Holding more than this, a piece waits for its turn: what the readers hold stays bounded.
    static constexpr size_t Flush = 64 * 1024, Hold = 8 * 1024 * 1024, Park = 64 * 1024 * 1024;
    bool waitTurn()
    {
        if (m_turn)
            return !m_run.stopped();
        std::unique_lock lock(m_run.mutex);
        // The piece before this one is being read by a reader that never waits: it ends, or fails
        // and wakes everyone.
        m_run.turn.wait(lock, [&] { return m_run.tables[m_table].head == m_piece || m_run.stopped(); });
        m_turn = m_run.tables[m_table].head == m_piece;
        return m_turn && !m_run.stopped();
    }
    bool feed()
    {
        if (!m_buffer.empty())
            EVP_DigestUpdate(m_run.tables[m_table].context, m_buffer.data(), m_buffer.size());
        m_buffer.clear();
        if (m_buffer.capacity() > 2 * Flush) {
            m_buffer.shrink_to_fit();
            m_buffer.reserve(Flush + 4096);
        }
        return true;
    }
    SumRun &m_run;
    const int m_table, m_piece;
    bool m_turn = false;
    std::vector<char> m_buffer;
};

// Where the rows of the piece being read go, and what keeps them honest: each row must come after
// the one before in rowid order.
struct RowSink {
    PieceFrames *frames = nullptr;
    qint64 last = 0;
    qint64 rows = 0;
    const std::atomic<bool> *cancel = nullptr;

    bool cancelled() { return ++rows % 4096 == 0 && cancel && cancel->load(); }
};

// mensalto_checksum_row(rowid, value, ...): adds the values (not the rowid) as one row to the
// frames of the connection's sink. The rows reach it inside the engine, one call a row, rather than
// as result rows read value by value through the interface.
void checksumRow(sqlite3_context *context, int count, sqlite3_value **values)
{
    auto *sink = static_cast<RowSink *>(sqlite3_user_data(context));
    const qint64 rowid = sqlite3_value_int64(values[0]);
    if (sink->rows > 0 && rowid <= sink->last) {
        sqlite3_result_error(context, "rows out of key order", -1);
        return;
    }
    if (sink->cancelled()) {
        sqlite3_result_error(context, "cancelled", -1);
        return;
    }
    sink->last = rowid;
    for (int c = 1; c < count; ++c)
        sink->frames->add(values[c]);
    if (!sink->frames->endRow()) {
        sqlite3_result_error(context, "stopped", -1);
        return;
    }
    sqlite3_result_int(context, 1);
}

[[noreturn]] void raiseReader(sqlite3 *h, int rc, const QString &table)
{
    const QString message = QString::fromUtf8(sqlite3_errmsg(h));
    throw DbError(ClassifySqliteError(sqlite3_extended_errcode(h) ? sqlite3_extended_errcode(h) : rc, message),
                  table + QStringLiteral(": ") + message, QString::number(rc));
}

// One piece of a table: the rows whose rowid lies in [from, to].
struct Piece {
    int table;
    int index;
    qint64 from, to;
};

// Reads the rows of one piece (of a table named as the file stores it) on connection h into its
// frames. Raises DbError.
void readPiece(sqlite3 *h, SumRun &run, const Piece &piece, const QString &table)
{
    PieceFrames frames(run, piece.table, piece.index);
    RowSink sink;
    sink.frames = &frames;
    sink.cancel = run.cancel;
    sqlite3_stmt *st = nullptr;
    bool registered = false;
    auto fail = [&](int rc) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(h));
        const int code = sqlite3_extended_errcode(h);
        sqlite3_finalize(st);
        if (registered)
            sqlite3_create_function_v2(h, "mensalto_checksum_row", -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
        throw DbError(ClassifySqliteError(code ? code : rc, message), table + QStringLiteral(": ") + message, QString::number(rc));
    };
    const QString name = quotedStoredName(table);
    const QString range = QStringLiteral(" WHERE rowid >= ?1 AND rowid <= ?2");
    int rc = sqlite3_prepare_v2(h, (QStringLiteral("SELECT * FROM ") + name + range + QStringLiteral(" ORDER BY rowid")).toUtf8().constData(),
                                -1, &st, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    const int columns = sqlite3_column_count(st);
    // The rows go through the function where it takes that many values, else row by row.
    if (columns < sqlite3_limit(h, SQLITE_LIMIT_FUNCTION_ARG, -1)
        && sqlite3_create_function_v2(h, "mensalto_checksum_row", -1, SQLITE_UTF8, &sink, checksumRow, nullptr, nullptr, nullptr)
            == SQLITE_OK) {
        registered = true;
        QStringList arguments{QStringLiteral("rowid")};
        for (int c = 0; c < columns; ++c)
            arguments << quotedStoredName(QString::fromUtf8(sqlite3_column_name(st, c)));
        sqlite3_finalize(st);
        st = nullptr;
        // NOT INDEXED: the table's own tree, in rowid order, never an index and a seek a row.
        const QByteArray sql = (QStringLiteral("SELECT count(mensalto_checksum_row(") + arguments.join(u',') + QStringLiteral(")) FROM ")
                                + name + QStringLiteral(" NOT INDEXED") + range)
                                   .toUtf8();
        rc = sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_int64(st, 1, piece.from);
            sqlite3_bind_int64(st, 2, piece.to);
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
        }
        if (rc != SQLITE_DONE)
            fail(rc);
        sqlite3_finalize(st);
        st = nullptr;
        registered = false;
        sqlite3_create_function_v2(h, "mensalto_checksum_row", -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    } else {
        sqlite3_bind_int64(st, 1, piece.from);
        sqlite3_bind_int64(st, 2, piece.to);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c)
                frames.add(sqlite3_column_value(st, c));
            if (!frames.endRow() || sink.cancelled())
                fail(SQLITE_INTERRUPT);
        }
        if (rc != SQLITE_DONE)
            fail(rc);
        sqlite3_finalize(st);
        st = nullptr;
    }
    if (!frames.finish(sink.rows))
        fail(SQLITE_INTERRUPT);
}

// The pieces a table whose rowids lie in `span` is read in: about `perPiece` rowids each, at most
// `most` of them; the first starts at the lowest rowid there can be and the last ends at the
// highest, so that together they cover every row, each once.
void planPieces(std::vector<Piece> &pieces, int table, std::optional<std::pair<qint64, qint64>> span, quint64 perPiece, int most)
{
    using Wide = unsigned __int128;
    int count = 1;
    quint64 width = 0; // rowids in the span, less one
    if (span && perPiece > 0) {
        width = quint64(span->second) - quint64(span->first);
        count = width / perPiece >= quint64(most) ? most : int(width / perPiece + 1);
    }
    // Where piece i starts: the lowest rowid, and i / count of the way along the span.
    const auto start = [&](int i) { return qint64(quint64(span->first) + quint64((Wide(width) + 1) * Wide(i) / Wide(count))); };
    for (int i = 0; i < count; ++i) {
        const qint64 from = i == 0 ? std::numeric_limits<qint64>::min() : start(i);
        const qint64 to = i + 1 == count ? std::numeric_limits<qint64>::max() : qint64(quint64(start(i + 1)) - 1);
        pieces.push_back(Piece{table, i, from, to});
    }
}

} // namespace

// How many connections read rows for the checksums at once.
int checksumReaders()
{
    return int(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)) - 1;
}

QStringList tableChecksums(const std::vector<sqlite3 *> &readers, const QStringList &tables, const std::atomic<bool> *cancel,
                           QList<qint64> *rowCounts, quint64 perPiece)
{
    // The span of each table's rowids (read from the ends of its tree).
    std::vector<std::pair<std::optional<std::pair<qint64, qint64>>, int>> spans;
    for (int t = 0; t < tables.size(); ++t) {
        sqlite3_stmt *st = nullptr;
        // Each end by a query of its own: the engine reads an end of the tree for one, but scans
        // the whole table for both.
        const QString name = quotedStoredName(tables[t]);
        const QByteArray sql = (QStringLiteral("SELECT (SELECT min(rowid) FROM ") + name + QStringLiteral("), (SELECT max(rowid) FROM ") + name
                                + u')')
                                   .toUtf8();
        int rc = sqlite3_prepare_v2(readers.front(), sql.constData(), -1, &st, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(st);
        if (rc != SQLITE_ROW) {
            sqlite3_finalize(st);
            raiseReader(readers.front(), rc, tables[t]);
        }
        std::optional<std::pair<qint64, qint64>> span;
        if (sqlite3_column_type(st, 0) != SQLITE_NULL)
            span = std::pair{sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1)};
        spans.push_back({span, t});
        sqlite3_finalize(st);
    }
    const auto width = [](const auto &s) { return s.first ? quint64(s.first->second) - quint64(s.first->first) : 0; };
    std::stable_sort(spans.begin(), spans.end(), [&](const auto &a, const auto &b) { return width(a) > width(b); });
    // A piece of a few thousand rows costs one seek more than reading them in one pass: small
    // tables are read whole.
    constexpr quint64 FewestPerPiece = 8192;
    const int readerCount = int(readers.size());
    std::vector<Piece> pieces;
    for (const auto &s : spans) {
        const quint64 per = perPiece > 0 ? perPiece
            : readerCount > 1              ? std::max(FewestPerPiece, width(s) / quint64(readerCount * 8) + 1)
                                           : 0;
        planPieces(pieces, s.second, s.first, per, perPiece > 0 ? 4096 : readerCount * 8);
    }

    SumRun run(size_t(tables.size()));
    run.cancel = cancel;
    std::atomic<size_t> next{0};
    std::vector<std::jthread> workers;
    for (size_t w = 0; w < std::min(readers.size(), pieces.size()); ++w) {
        workers.emplace_back([&, h = readers[w]] {
            for (;;) {
                const size_t k = next++;
                if (k >= pieces.size())
                    return;
                if (run.failed.load())
                    return;
                try {
                    readPiece(h, run, pieces[k], tables[pieces[k].table]);
                } catch (const DbError &e) {
                    run.fail(e.message());
                } catch (const std::exception &e) {
                    run.fail(QString::fromUtf8(e.what()));
                }
            }
        });
    }
    for (std::jthread &w : workers)
        w.join();
    if (!run.failure.isEmpty())
        throw DbError(DbErrorKind::Other, run.failure);
    if (cancel && cancel->load())
        throw DbError(DbErrorKind::Other, QStringLiteral("cancelled"));
    QStringList sums;
    for (int t = 0; t < tables.size(); ++t)
        sums << run.hex(size_t(t));
    if (rowCounts) {
        rowCounts->clear();
        for (const SumRun::Table &t : run.tables)
            *rowCounts << t.rows;
    }
    return sums;
}

} // namespace backup

QString TableChecksum(sqlite3 *file, const QString &table)
{
    if (!file)
        throw DbError(DbErrorKind::Other, QStringLiteral("no SQLite file to read"));
    return backup::tableChecksums({file}, {table}, nullptr).value(0);
}

QStringList TableChecksums(const QString &fileName, const QStringList &tables, quint64 rowidsPerPiece)
{
    return backup::tableChecksums(backup::fileReaders(fileName, backup::checksumReaders()).handles, tables, nullptr, nullptr, rowidsPerPiece);
}
