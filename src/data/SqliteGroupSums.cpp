#include "data/SqliteGroupSums.h"

#include "data/Db.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/SqliteBind.h"

#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>

namespace {

// One column's running sum, as SQLite's SUM keeps it.
struct Sum {
    qint64 integer = 0;
    double real = 0;
    bool any = false;      // a value that is not NULL was added
    bool approx = false;   // a real was added: the sum is real
    bool overflow = false; // the integers went beyond 64 bits

    void add(sqlite3_stmt *st, int column)
    {
        switch (sqlite3_column_type(st, column)) {
        case SQLITE_NULL: return;
        case SQLITE_INTEGER: {
            const qint64 v = sqlite3_column_int64(st, column);
            real += double(v);
            if (!approx && !overflow && __builtin_add_overflow(integer, v, &integer))
                approx = overflow = true;
            break;
        }
        default:
            real += sqlite3_column_double(st, column);
            approx = true;
            break;
        }
        any = true;
    }

    // Adds what another piece of the rows added up.
    void merge(const Sum &other)
    {
        if (!other.any)
            return;
        real += other.real;
        overflow = overflow || other.overflow;
        approx = approx || other.approx || overflow;
        if (!approx && __builtin_add_overflow(integer, other.integer, &integer))
            approx = overflow = true;
        any = true;
    }

    QVariant value() const
    {
        if (!any)
            return QVariant();
        if (approx)
            return QVariant(real);
        return QVariant(qlonglong(integer));
    }
};

using Statement = SqliteStatement;

Statement prepared(Db &db, const QString &sql, const QVariantList &params, std::vector<QByteArray> &held)
{
    sqlite3 *h = db.sqliteHandle();
    if (!h)
        throw DbError(DbErrorKind::Other, QStringLiteral("not a SQLite connection"));
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *made = nullptr;
    if (sqlite3_prepare_v2(h, utf8.constData(), int(utf8.size()), &made, nullptr) != SQLITE_OK) {
        sqlite3_finalize(made);
        RaiseSqliteError(db);
    }
    Statement st(made, sqlite3_finalize);
    if (BindSqliteParams(st.get(), params, held) != SQLITE_OK)
        RaiseSqliteError(db);
    return st;
}

// The running sums of a read by an integer key: each key's sums side by side in one array, the keys
// in the order first met, found through an open-addressing table of their places (linear probing).
// Rows come in the order the engine stores them, the keys scattered among them: a node per key and
// an array per node (a hash map of vectors) cost several times the adding itself.
class KeySums {
public:
    KeySums() = default;

    // Sets how many sums a key has, while no key has been met.
    void setColumns(int columns)
    {
        if (m_keys.empty())
            m_columns = size_t(std::max(columns, 0));
    }

    size_t size() const { return m_keys.size(); }
    size_t columns() const { return m_columns; }
    qint64 key(size_t entry) const { return m_keys[entry]; }
    const Sum *sums(size_t entry) const { return m_sums.data() + entry * m_columns; }

    // The key's sums, each empty where the key is new.
    Sum *of(qint64 key)
    {
        if ((m_keys.size() + 1) * 2 > m_places.size())
            grow();
        const size_t mask = m_places.size() - 1;
        for (size_t at = slot(key, mask);; at = (at + 1) & mask) {
            const std::uint32_t entry = m_places[at];
            if (entry == Free) {
                m_places[at] = std::uint32_t(m_keys.size());
                m_keys.push_back(key);
                m_sums.resize(m_sums.size() + m_columns);
                return m_sums.data() + m_sums.size() - m_columns;
            }
            if (m_keys[entry] == key)
                return m_sums.data() + size_t(entry) * m_columns;
        }
    }

    // Adds what another piece of the rows added up, key by key.
    void add(const KeySums &other)
    {
        if (m_columns < other.m_columns && m_keys.empty())
            m_columns = other.m_columns;
        const size_t columns = std::min(m_columns, other.m_columns);
        for (size_t e = 0; e < other.size(); ++e) {
            Sum *into = of(other.key(e));
            const Sum *from = other.sums(e);
            for (size_t c = 0; c < columns; ++c)
                into[c].merge(from[c]);
        }
    }

private:
    static constexpr std::uint32_t Free = std::numeric_limits<std::uint32_t>::max();

    static size_t slot(qint64 key, size_t mask)
    {
        // Fibonacci hashing: neighbouring keys (the IDs of a table) spread over the table.
        return size_t((quint64(key) * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
    }

    void grow()
    {
        const size_t capacity = std::max<size_t>(64, m_places.size() * 2);
        m_places.assign(capacity, Free);
        const size_t mask = capacity - 1;
        for (size_t e = 0; e < m_keys.size(); ++e) {
            size_t at = slot(m_keys[e], mask);
            while (m_places[at] != Free)
                at = (at + 1) & mask;
            m_places[at] = std::uint32_t(e);
        }
    }

    size_t m_columns = 0;
    std::vector<qint64> m_keys;
    std::vector<Sum> m_sums;             // m_columns a key, in the keys' order
    std::vector<std::uint32_t> m_places; // a place in m_keys, or Free
};

using Groups = KeySums;

// Adds the row's columns from `first` on to the key's sums.
void addRow(Groups &groups, qint64 key, sqlite3_stmt *st, int first, int columns)
{
    Sum *sums = groups.of(key);
    for (int c = 0; c < columns; ++c)
        sums[c].add(st, first + c);
}

// The masters that count, each with its key (none when the key is the line's, or when the
// master's is not an integer), looked up for every line read: by the ID's place in an array when the
// IDs fill enough of their span (a period's slips entered day by day do), else hashed.
class CountingMasters {
public:
    void add(qint64 id, std::optional<qint64> key)
    {
        m_hashed.emplace(id, key);
        m_lowest = std::min(m_lowest, id);
        m_highest = std::max(m_highest, id);
    }

    // Ends the adding: the array is made when it costs no more than a few entries per master.
    void finish()
    {
        constexpr double Spread = 4;
        if (m_hashed.empty() || double(m_highest) - double(m_lowest) + 1 > double(m_hashed.size()) * Spread)
            return;
        const size_t span = size_t(m_highest - m_lowest) + 1;
        m_state.assign(span, Absent);
        m_key.assign(span, 0);
        for (const auto &[id, key] : m_hashed) {
            const size_t at = size_t(id - m_lowest);
            m_state[at] = key ? Keyed : Counted;
            m_key[at] = key.value_or(0);
        }
        m_hashed = {};
        m_dense = true;
    }

    bool empty() const { return m_lowest > m_highest; }
    qint64 lowest() const { return m_lowest; }
    qint64 highest() const { return m_highest; }
    qint64 count() const
    {
        if (!m_dense)
            return qint64(m_hashed.size());
        return qint64(std::count_if(m_state.begin(), m_state.end(), [](unsigned char s) { return s != Absent; }));
    }

    // Whether the master counts, and its key through `key` (none: the master's key is not an integer).
    bool find(qint64 id, std::optional<qint64> &key) const
    {
        if (m_dense) {
            if (id < m_lowest || id > m_highest)
                return false;
            const size_t at = size_t(id - m_lowest);
            if (m_state[at] == Absent)
                return false;
            key = m_state[at] == Keyed ? std::optional(m_key[at]) : std::nullopt;
            return true;
        }
        const auto it = m_hashed.find(id);
        if (it == m_hashed.end())
            return false;
        key = it->second;
        return true;
    }

    // The IDs in ascending order.
    std::vector<qint64> ids() const
    {
        std::vector<qint64> out;
        if (m_dense) {
            for (size_t at = 0; at < m_state.size(); ++at)
                if (m_state[at] != Absent)
                    out.push_back(m_lowest + qint64(at));
            return out;
        }
        out.reserve(m_hashed.size());
        for (const auto &m : m_hashed)
            out.push_back(m.first);
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    enum : unsigned char { Absent, Counted, Keyed };
    std::unordered_map<qint64, std::optional<qint64>> m_hashed;
    std::vector<unsigned char> m_state;
    std::vector<qint64> m_key;
    bool m_dense = false;
    qint64 m_lowest = std::numeric_limits<qint64>::max();
    qint64 m_highest = std::numeric_limits<qint64>::min();
};

// Adds each row of the statement (its key first) to its key's sums; SQLite's last result code.
int addRows(Groups &groups, sqlite3_stmt *st)
{
    const int columns = sqlite3_column_count(st) - 1;
    groups.setColumns(columns);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        if (sqlite3_column_type(st, 0) == SQLITE_INTEGER)
            addRow(groups, sqlite3_column_int64(st, 0), st, 1, columns);
    return rc;
}

// The sums of the pieces of a read added up in the pieces' order (the first piece's become them).
Groups merged(std::vector<Groups> &pieces)
{
    if (pieces.empty())
        return Groups();
    Groups &all = pieces.front();
    for (size_t i = 1; i < pieces.size(); ++i)
        all.add(pieces[i]);
    return std::move(all);
}

// Raises SumOutOfRange where a key's integers went beyond 64 bits.
void checkRange(const Groups &groups)
{
    for (size_t e = 0; e < groups.size(); ++e)
        for (size_t c = 0; c < groups.columns(); ++c)
            if (groups.sums(e)[c].overflow)
                throw SumOutOfRange();
}

std::map<qint64, std::vector<QVariant>> finished(const Groups &groups)
{
    checkRange(groups);
    std::map<qint64, std::vector<QVariant>> out;
    for (size_t e = 0; e < groups.size(); ++e) {
        std::vector<QVariant> values;
        values.reserve(groups.columns());
        for (size_t c = 0; c < groups.columns(); ++c)
            values.push_back(groups.sums(e)[c].value());
        out.emplace(groups.key(e), std::move(values));
    }
    return out;
}

} // namespace

std::map<qint64, std::vector<QVariant>> SqliteGroupSums(Db &db, const QString &sql, const QVariantList &params)
{
    std::vector<QByteArray> held; // the bound texts, alive until the statement is done
    const Statement st = prepared(db, sql, params, held);
    Groups groups;
    if (addRows(groups, st.get()) != SQLITE_DONE)
        RaiseSqliteError(db);
    return finished(groups);
}

namespace {

// Runs each of `reads` over the split read's connections, once for each of its ranges, its
// parameters bound first and the piece's range after them: the first read's pieces, then the
// next one's, taken by the connections one after another without waiting for each other in
// between. Each piece's statement goes to `readPiece` (read, range, statement), which returns
// SQLite's last result code. `alongside`, when set, runs first on the caller's connection (piece 0
// of SqliteParallelRead::run).
template <typename Read>
void runInParts(SqliteParallelRead &read, const std::vector<SqlitePiecedRead> &reads, const std::function<void()> &alongside,
                Read &&readPiece)
{
    std::vector<std::pair<size_t, size_t>> pieces; // read, range
    for (size_t r = 0; r < reads.size(); ++r)
        for (size_t k = 0; k < reads[r].ranges.size(); ++k)
            pieces.emplace_back(r, k);
    // Each read's statement is prepared once on each connection and reset for its next piece there.
    struct Prepared {
        std::vector<QByteArray> held; // the bound texts, alive until the statement is done
        std::optional<Statement> statement;
    };
    std::vector<Prepared> prepared(size_t(read.connections()) * reads.size());
    const int first = alongside ? 1 : 0;
    read.run(int(pieces.size()) + first, [&](const SqliteReadPart &part) {
        if (part.piece < first) {
            alongside();
            return;
        }
        const auto [r, k] = pieces[size_t(part.piece - first)];
        const SqlitePiecedRead &of = reads[r];
        Prepared &p = prepared[size_t(part.connection) * reads.size() + r];
        if (!p.statement)
            p.statement.emplace(part.prepare(of.sql, of.params, p.held));
        sqlite3_stmt *st = p.statement->get();
        sqlite3_reset(st);
        const int rangeAt = int(of.params.size()) + 1;
        sqlite3_bind_int64(st, rangeAt, of.ranges[k].low);
        sqlite3_bind_int64(st, rangeAt + 1, of.ranges[k].high);
        if (readPiece(r, k, st) != SQLITE_DONE)
            part.fail();
    });
}

// The sums of one read's pieces, each piece added to those before it as soon as they all are: in
// the pieces' order, as when they are added up after the read, yet mostly while other pieces are
// still being read.
class PiecesInOrder {
public:
    explicit PiecesInOrder(size_t pieces) : m_pieces(pieces), m_read(pieces, false) {}

    Groups &piece(size_t at) { return m_pieces[at]; }

    // On the piece's thread, once it has been read whole: the thread that finds the pieces before
    // it added adds it, and then those read meanwhile; one thread at a time.
    void read(size_t at)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_read[at] = true;
        if (m_adding)
            return; // the thread adding takes it in its turn
        m_adding = true;
        while (m_next < m_pieces.size() && m_read[m_next]) {
            const size_t next = m_next++;
            lock.unlock();
            if (next == 0) {
                m_all = std::move(m_pieces[0]);
            } else {
                m_all.add(m_pieces[next]);
                m_pieces[next] = Groups();
            }
            lock.lock();
        }
        m_adding = false;
    }

    // The sums of all pieces, once all have been read.
    const Groups &all() const { return m_all; }

private:
    std::mutex m_mutex;
    std::vector<Groups> m_pieces;
    std::vector<bool> m_read;
    size_t m_next = 0; // the first piece not yet added
    bool m_adding = false;
    Groups m_all;
};

// The sums of each of `reads` read in pieces, added up in the pieces' order.
std::vector<std::unique_ptr<PiecesInOrder>> groupSumsInParts(SqliteParallelRead &read, const std::vector<SqlitePiecedRead> &reads,
                                                             const std::function<void()> &alongside)
{
    std::vector<std::unique_ptr<PiecesInOrder>> sums;
    for (const SqlitePiecedRead &r : reads)
        sums.push_back(std::make_unique<PiecesInOrder>(r.ranges.size()));
    runInParts(read, reads, alongside, [&](size_t r, size_t k, sqlite3_stmt *st) {
        const int rc = addRows(sums[r]->piece(k), st);
        if (rc == SQLITE_DONE)
            sums[r]->read(k);
        return rc;
    });
    return sums;
}

} // namespace

std::map<qint64, std::vector<QVariant>> SqliteGroupSumsInParts(SqliteParallelRead &read, const QString &sql,
                                                               const QVariantList &params, const std::vector<KeyRange> &ranges,
                                                               const std::function<void()> &alongside)
{
    return finished(groupSumsInParts(read, {SqlitePiecedRead{sql, params, ranges}}, alongside).front()->all());
}

std::vector<SqliteKeyedSums> SqliteGroupSumsInParts(SqliteParallelRead &read, const std::vector<SqlitePiecedRead> &reads,
                                                    const std::function<void()> &alongside)
{
    const std::vector<std::unique_ptr<PiecesInOrder>> sums = groupSumsInParts(read, reads, alongside);
    std::vector<SqliteKeyedSums> out(sums.size());
    for (size_t r = 0; r < sums.size(); ++r) {
        const Groups &groups = sums[r]->all();
        checkRange(groups);
        SqliteKeyedSums &to = out[r];
        to.columns = int(groups.columns());
        to.keys.reserve(groups.size());
        to.values.reserve(groups.size() * groups.columns());
        for (size_t e = 0; e < groups.size(); ++e) {
            to.keys.push_back(groups.key(e));
            for (size_t c = 0; c < groups.columns(); ++c)
                to.values.push_back(groups.sums(e)[c].value());
        }
    }
    return out;
}

std::vector<qint64> SqliteKeysInParts(SqliteParallelRead &read, const QString &sql, const QVariantList &params,
                                      const std::vector<KeyRange> &ranges)
{
    std::vector<std::vector<qint64>> pieces(ranges.size());
    runInParts(read, {SqlitePiecedRead{sql, params, ranges}}, {}, [&](size_t, size_t piece, sqlite3_stmt *st) {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            if (sqlite3_column_type(st, 0) == SQLITE_INTEGER)
                pieces[piece].push_back(sqlite3_column_int64(st, 0));
        return rc;
    });
    std::vector<qint64> out;
    for (const std::vector<qint64> &keys : pieces)
        out.insert(out.end(), keys.begin(), keys.end());
    return out;
}

SqliteRowReader::SqliteRowReader(Db &db, const QString &sql, const QVariantList &params) : m_db(&db)
{
    m_statement = prepared(db, sql, params, m_held).release();
}

SqliteRowReader::SqliteRowReader(const SqliteReadPart &part, const QString &sql, const QVariantList &params) : m_part(&part)
{
    m_statement = part.prepare(sql, params, m_held).release();
}

SqliteRowReader::~SqliteRowReader()
{
    sqlite3_finalize(m_statement);
}

bool SqliteRowReader::next()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE) {
        if (m_part)
            m_part->fail();
        RaiseSqliteError(*m_db);
    }
    return false;
}

SqliteRowReader::Type SqliteRowReader::type(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER: return Type::Integer;
    case SQLITE_FLOAT: return Type::Real;
    case SQLITE_TEXT: return Type::Text;
    case SQLITE_BLOB: return Type::Blob;
    default: return Type::Null;
    }
}

qint64 SqliteRowReader::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

std::string_view SqliteRowReader::text(int column) const
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return bytes ? std::string_view(bytes, std::size_t(sqlite3_column_bytes(m_statement, column))) : std::string_view();
}

bool SqliteRowReader::integerSum(int first, int count, qint64 &sum) const
{
    sum = 0;
    for (int c = first; c < first + count; ++c) {
        switch (sqlite3_column_type(m_statement, c)) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER:
            if (__builtin_add_overflow(sum, sqlite3_column_int64(m_statement, c), &sum))
                return false;
            break;
        default: return false;
        }
    }
    return true;
}

LineReading ChooseLineReading(qint64 masters, qint64 lowest, qint64 highest, qint64 tableLowest, qint64 tableHighest)
{
    if (masters <= 0 || highest < lowest || tableHighest < tableLowest)
        return LineReading::EachMaster;
    // The work of each reading in lines read in stored order: a line reached through the key index
    // costs about RangeLine of those, a master's lines looked up by their ID about MasterLookup.
    constexpr double RangeLine = 2.5;
    constexpr double MasterLookup = 6;
    const double everything = double(tableHighest) - double(tableLowest) + 1;
    const double range = (double(highest) - double(lowest) + 1) * RangeLine;
    const double each = double(masters) * MasterLookup;
    if (everything <= range && everything <= each)
        return LineReading::Everything;
    return range <= each ? LineReading::IdRange : LineReading::EachMaster;
}

std::map<qint64, std::vector<QVariant>> SqliteJoinedGroupSums(Db &db, const QString &masters, const QVariantList &masterParams,
                                                              const JoinedLines &lines, bool keyOfMaster,
                                                              std::optional<LineReading> reading, int threads)
{
    // One read over all the statements: SQLite would otherwise begin and end a transaction for each
    // statement run, each master looked up, at a cost many times the lookup's own. The reads see one
    // state of the file, too, the lines' pieces read on the other connections among them.
    SqliteParallelRead read(db, threads);
    std::vector<QByteArray> held;
    CountingMasters counting;
    {
        const Statement st = prepared(db, masters, masterParams, held);
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            if (sqlite3_column_type(st.get(), 0) != SQLITE_INTEGER)
                continue;
            std::optional<qint64> key;
            if (keyOfMaster && sqlite3_column_type(st.get(), 1) == SQLITE_INTEGER)
                key = sqlite3_column_int64(st.get(), 1);
            counting.add(sqlite3_column_int64(st.get(), 0), key);
        }
        if (rc != SQLITE_DONE)
            RaiseSqliteError(db);
    }
    if (counting.empty())
        return {};
    counting.finish();
    const qint64 lowest = counting.lowest(), highest = counting.highest();
    // The least and greatest of `column` in the table of lines: two seeks.
    const auto span = [&](const QString &column) -> std::optional<KeyRange> {
        const Statement st =
            prepared(db, QStringLiteral("SELECT (SELECT MIN(%1) FROM %2), (SELECT MAX(%1) FROM %2)").arg(column, lines.table), {}, held);
        if (sqlite3_step(st.get()) != SQLITE_ROW)
            RaiseSqliteError(db);
        if (sqlite3_column_type(st.get(), 0) != SQLITE_INTEGER || sqlite3_column_type(st.get(), 1) != SQLITE_INTEGER)
            return std::nullopt;
        return KeyRange{sqlite3_column_int64(st.get(), 0), sqlite3_column_int64(st.get(), 1)};
    };
    if (!reading) {
        const std::optional<KeyRange> ids = span(QStringLiteral("ID"));
        reading = ids ? ChooseLineReading(counting.count(), lowest, highest, ids->low, ids->high) : LineReading::Everything;
    }
    // The lines are read in pieces, one after another in the order one statement would read them, a
    // piece on each connection of the read: the whole table by ranges of its rowids, the key's range
    // by ranges of the master IDs, the masters looked up one by one in runs of neighbouring IDs.
    const int parts = read.connections();
    std::vector<KeyRange> ranges;
    std::vector<qint64> ids;
    bool bounded = true; // the statement's two parameters are the piece's range
    QString sql = QStringLiteral("SELECT %1 FROM %2 D").arg(lines.columns, lines.table);
    QStringList where;
    switch (*reading) {
    case LineReading::Everything:
        sql += QStringLiteral(" NOT INDEXED");
        if (parts > 1) {
            if (const std::optional<KeyRange> rows = span(QStringLiteral("rowid")))
                ranges = SplitKeyRange(rows->low, rows->high, parts);
            where << QStringLiteral("D.rowid BETWEEN ? AND ?");
        } else {
            ranges = {KeyRange{}};
            bounded = false;
        }
        break;
    case LineReading::IdRange:
        ranges = SplitKeyRange(lowest, highest, parts);
        where << QStringLiteral("D.ID BETWEEN ? AND ?");
        break;
    case LineReading::EachMaster:
        ids = counting.ids();
        for (int p = 0; p < parts; ++p)
            if (const size_t from = ids.size() * size_t(p) / size_t(parts), to = ids.size() * size_t(p + 1) / size_t(parts); from < to)
                ranges.push_back({qint64(from), qint64(to) - 1}); // places in `ids`
        where << QStringLiteral("D.ID = ?");
        bounded = false;
        break;
    }
    if (!lines.where.isEmpty())
        where << QStringLiteral("(%1)").arg(lines.where);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    const int first = keyOfMaster ? 1 : 2;
    std::vector<Groups> pieces(ranges.size());
    read.run(int(ranges.size()), [&](const SqliteReadPart &part) {
        std::vector<QByteArray> texts;
        const Statement st = part.prepare(sql, {}, texts);
        const int columns = sqlite3_column_count(st.get()) - first;
        Groups &groups = pieces[size_t(part.piece)];
        groups.setColumns(columns);
        // Adds the statement's rows up to its end.
        const auto addRows = [&] {
            int rc;
            std::optional<qint64> masterKey;
            while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
                if (sqlite3_column_type(st.get(), 0) != SQLITE_INTEGER || !counting.find(sqlite3_column_int64(st.get(), 0), masterKey))
                    continue;
                if (keyOfMaster) {
                    if (masterKey)
                        addRow(groups, *masterKey, st.get(), first, columns);
                } else if (sqlite3_column_type(st.get(), 1) == SQLITE_INTEGER) {
                    addRow(groups, sqlite3_column_int64(st.get(), 1), st.get(), first, columns);
                }
            }
            if (rc != SQLITE_DONE)
                part.fail();
        };
        const KeyRange &range = ranges[size_t(part.piece)];
        if (*reading == LineReading::EachMaster) {
            for (qint64 at = range.low; at <= range.high; ++at) {
                sqlite3_reset(st.get());
                sqlite3_bind_int64(st.get(), 1, ids[size_t(at)]);
                addRows();
            }
            return;
        }
        if (bounded) {
            sqlite3_bind_int64(st.get(), 1, range.low);
            sqlite3_bind_int64(st.get(), 2, range.high);
        }
        addRows();
    });
    return finished(merged(pieces));
}

std::unordered_map<qint64, QString> SqliteTextsOfKeys(Db &db, const QString &select, const std::vector<qint64> &keys)
{
    std::unordered_map<qint64, QString> texts;
    if (keys.empty())
        return texts;
    // A key looked up costs about as much as DenseShare rows read in key order.
    constexpr double DenseShare = 8;
    const bool range = double(keys.size()) * DenseShare >= double(keys.back()) - double(keys.front()) + 1;
    const DbReadTransaction transaction(db); // as in SqliteJoinedGroupSums
    std::vector<QByteArray> held;
    const Statement st = prepared(db, select + (range ? QStringLiteral(" BETWEEN ? AND ?") : QStringLiteral(" = ?")), {}, held);
    const auto take = [&] {
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            if (sqlite3_column_type(st.get(), 0) != SQLITE_INTEGER)
                continue;
            const qint64 key = sqlite3_column_int64(st.get(), 0);
            if (!range || std::binary_search(keys.begin(), keys.end(), key))
                texts.emplace(key, DbValue::toText(SqliteColumnValue(st.get(), 1)));
        }
        if (rc != SQLITE_DONE)
            RaiseSqliteError(db);
    };
    if (range) {
        sqlite3_bind_int64(st.get(), 1, keys.front());
        sqlite3_bind_int64(st.get(), 2, keys.back());
        take();
    } else {
        for (const qint64 key : keys) {
            sqlite3_reset(st.get());
            sqlite3_bind_int64(st.get(), 1, key);
            take();
        }
    }
    return texts;
}

std::vector<KeyRange> SqliteRowidPieces(SqliteParallelRead &read, const QString &table)
{
    // Two seeks into the table's key: one statement asking MIN and MAX together would read every
    // row, SQLite seeks only for a lone MIN or MAX.
    DbQuery span(read.db(), QStringLiteral("SELECT (SELECT MIN(rowid) FROM %1), (SELECT MAX(rowid) FROM %1)").arg(table));
    span.exec();
    if (!span.next() || span.isNull(0))
        return {};
    constexpr int PiecesPerConnection = 3;
    return SplitKeyRange(span.int64(0), span.int64(1), read.connections() * PiecesPerConnection);
}
