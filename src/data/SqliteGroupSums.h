#pragma once

#include "data/SqliteParallelRead.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

class Db;
struct sqlite3_stmt;

// SQLite: the rows of a statement read column by column as the engine holds them, for code that
// adds them up in C++ itself (SqliteGroupSums and the like): no QVariant, no copy of a text.
// `params` are bound in order (DbValue::param values). A failure raises DbError.
class SqliteRowReader {
public:
    enum class Type { Integer, Real, Text, Blob, Null };

    SqliteRowReader(Db &db, const QString &sql, const QVariantList &params);
    // The same on one connection of a split read: a failure raises as the part's fail() does.
    SqliteRowReader(const SqliteReadPart &part, const QString &sql, const QVariantList &params);
    ~SqliteRowReader();
    SqliteRowReader(const SqliteRowReader &) = delete;
    SqliteRowReader &operator=(const SqliteRowReader &) = delete;

    // Steps to the next row; false after the last.
    bool next();
    Type type(int column) const;
    qint64 integer(int column) const;
    // A text's UTF-8 bytes, valid until the next call of next().
    std::string_view text(int column) const;
    // The statement, for reading its current row otherwise (SqliteStatementRow).
    sqlite3_stmt *statement() const { return m_statement; }
    // The columns from `first` on added up as COALESCE(a, 0) + COALESCE(b, 0) + ... adds them when
    // each holds an integer or NULL; false when one holds something else or the sum goes beyond 64
    // bits (where SQLite's sum turns real).
    bool integerSum(int first, int count, qint64 &sum) const;

private:
    Db *m_db = nullptr;                      // the caller's connection, or
    const SqliteReadPart *m_part = nullptr;  // a connection of a split read
    std::vector<QByteArray> m_held; // the bound texts, alive until the statement is done
    sqlite3_stmt *m_statement = nullptr;
};

// SQLite: the sums of a statement's rows grouped by its first column, an integer key (ID), added up
// while the rows are read in the order the engine gives them. SQLite groups only by sorting every
// row first, which costs more than reading the rows when they are a million; this keeps one running
// sum per key instead. Each column after the key is summed as SQL's SUM does on SQLite: NULLs are
// skipped, integers add up exactly (beyond 64 bits: DbError), a real among them makes the sum real,
// and a key with no value in a column has a NULL sum. A text is added as a real (the number columns
// it is meant for hold none: their affinity stores a number given as text as the number). Rows whose key is not an integer are left
// out. `params` are bound in order (DbValue::param values). Keys come out in ascending order.
std::map<qint64, std::vector<QVariant>> SqliteGroupSums(Db &db, const QString &sql, const QVariantList &params);

// How the lines of the master rows that count are read, for SqliteJoinedGroupSums.
enum class LineReading {
    Everything, // the whole table of lines in stored order
    IdRange,    // the lines whose master ID lies from the least to the greatest master that counts,
                // through the index that the lines' key (master ID first) has
    EachMaster, // each master's lines looked up by its ID, in ascending order
};

// The reading that costs least for `masters` masters that count, of IDs from `lowest` to
// `highest`, in a table of lines whose master IDs run from `tableLowest` to `tableHighest`. A store
// enters its slips day by day, so the slips of a period mostly have neighbouring IDs: their lines
// lie together, and walking their key range costs little more than reading just them. Where the
// IDs are scattered, each master's lines are looked up; where they spread over most of the table,
// the table is read whole.
LineReading ChooseLineReading(qint64 masters, qint64 lowest, qint64 highest, qint64 tableLowest, qint64 tableHighest);

// The table of lines that SqliteJoinedGroupSums reads, aliased D: `columns` gives each line's master
// ID (D.ID), its key unless the key is the master's, then the columns to sum; `where` is the lines'
// own condition, without parameters. The table has an index led by the master ID.
struct JoinedLines {
    QString table;
    QString columns;
    QString where;
};

// The same for lines joined to their master rows in the program rather than by the engine: SQLite
// would look each line's master up in the masters' table, or walk the masters and look up each
// one's lines, whatever share of the table they are. `masters` gives the ID of each master row that
// counts (and, with `keyOfMaster`, the key after it), its parameters bound in order; the lines are
// read as `reading` says, or as ChooseLineReading finds best when none is given. A line counts with
// its master (an inner join on the ID); IDs and keys that are not integers match nothing.
// The lines are read in pieces over a split read of up to `threads` connections (SqliteParallelRead),
// the pieces' sums added up in the order one statement reads the lines: integer sums are the same;
// a real sum is added in another grouping, which can change only its last digits where the values
// are not exact in binary. Within a transaction that has already read, it reads on one connection.
std::map<qint64, std::vector<QVariant>> SqliteJoinedGroupSums(Db &db, const QString &masters, const QVariantList &masterParams,
                                                              const JoinedLines &lines, bool keyOfMaster,
                                                              std::optional<LineReading> reading = std::nullopt,
                                                              int threads = SqliteReadThreads());

// The text of each of `keys` (ascending, without repeats) as `select` gives it: "SELECT key, text
// FROM ... WHERE key", completed here by " = ?" for keys looked up one by one, or by
// " BETWEEN ? AND ?" for the rows from the least key to the greatest read at once, when the keys
// are dense enough among them. A key that `select` does not find has no text. A NULL text is "".
std::unordered_map<qint64, QString> SqliteTextsOfKeys(Db &db, const QString &select, const std::vector<qint64> &keys);

// SqliteGroupSums of a statement read by key ranges over a split read's
// connections: `sql` ends with the condition on the range (its last two parameters, e.g.
// "... AND M.ID BETWEEN ? AND ?"), `params` are bound before them, and it is run once for each
// of `ranges`; the sums of the pieces are added up in the ranges' order. Integer sums are exact
// (beyond 64 bits: SumOutOfRange); real ones may differ from one statement's in the last digits,
// as they are added in another order. `alongside`, when given, is run on the caller's thread and
// connection while the other connections read their first pieces (other work of the same read
// that would otherwise wait for the sums), before that connection takes pieces of its own.
std::map<qint64, std::vector<QVariant>> SqliteGroupSumsInParts(SqliteParallelRead &read, const QString &sql,
                                                               const QVariantList &params, const std::vector<KeyRange> &ranges,
                                                               const std::function<void()> &alongside = {});

// One statement of a read in pieces: `sql` ends with the condition on the piece's range (its last
// two parameters, e.g. "... AND M.rowid BETWEEN ? AND ?"), `params` are bound before them, and it is
// run once for each of `ranges`.
struct SqlitePiecedRead {
    QString sql;
    QVariantList params;
    std::vector<KeyRange> ranges;
};

// The sums by key of one statement read in pieces: the keys in the order first met (the pieces
// taken in their order), each key's values side by side (NULL, an integer or a real, as
// SqliteGroupSums gives them).
struct SqliteKeyedSums {
    int columns = 0;
    std::vector<qint64> keys;
    std::vector<QVariant> values; // `columns` a key
    const QVariant &value(size_t entry, int column) const { return values[entry * size_t(columns) + size_t(column)]; }
};

// The same for several statements in one go over the split read's connections: the first
// statement's pieces, then the next one's, taken by the connections one after another, so that
// none waits for the others between two statements. Each statement's sums are added up as
// SqliteGroupSumsInParts adds them, a piece's being added to those before it while the others are
// still read. One SqliteKeyedSums for each of `reads`, in their order.
std::vector<SqliteKeyedSums> SqliteGroupSumsInParts(SqliteParallelRead &read, const std::vector<SqlitePiecedRead> &reads,
                                                    const std::function<void()> &alongside = {});

// The integers of the first column of a statement's rows, read by key ranges over a split read's
// connections as SqliteGroupSumsInParts reads them (`sql` with the range's condition as its last
// two parameters, run once for each of `ranges`): the pieces' rows one after the other in the
// ranges' order, each piece's in the order its statement gives them. Rows whose first column is
// not an integer are left out.
std::vector<qint64> SqliteKeysInParts(SqliteParallelRead &read, const QString &sql, const QVariantList &params,
                                      const std::vector<KeyRange> &ranges);

// The rowids of `table` from the least to the greatest, cut into the ranges of a read in pieces
// over `read`'s connections: a few a connection, so that one held up by other work on the machine
// leaves the rest to the others. None for an empty table.
std::vector<KeyRange> SqliteRowidPieces(SqliteParallelRead &read, const QString &table);
