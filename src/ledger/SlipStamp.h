#pragma once

#include "data/Record.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>
#include <QList>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class Db;
class DbQuery;
class GatewayStatement;
class ListStatement;
class RecordGateway;

// A slip is its header row and the lines stored under the header's ID. The header row alone does
// not show that another seat changed only a line (a remark, two quantities swapped so that the
// totals stay the same), so the header as read carries a digest of its lines as read
// (Record::partsStamp), and a save or delete compares it with the lines stored at that moment.

// The digest of the lines of slip id in detlTable: every column of every line, in key order.
// Raises DbError.
QByteArray SlipLinesStamp(Db &db, const QString &detlTable, qint64 id);

// Inserts the lines of slip id into `details` (the slip's lines table), the slip holding no other
// lines (a new slip, or one whose lines were deleted), and gives the digest of its lines as
// SlipLinesStamp gives it: on a server from the rows the insert itself gives back, without a read
// of its own. Raises DbError.
QByteArray InsertSlipLines(Db &db, RecordGateway &details, qint64 id, QList<Record> &lines);

// Every column of detlTable in its stored order, each prefixed with `alias.` when an alias is
// given: the columns a digest of lines is taken over, for a query that reads the lines anyway.
QStringList SlipLinesColumns(const QString &detlTable, const QString &alias = QString());

// The same digest as SlipLinesStamp, built line by line from a query of one's own that reads the
// SlipLinesColumns of every line of the slip, ordered by ItemNo.
class SlipLinesDigest
{
public:
    SlipLinesDigest();
    // The line in the columns [first, first + count) of the query's current row: of a DbQuery, or
    // of a GatewayStatement or ListStatement (whose values are those the Qt driver gives: the
    // digest is the same either way).
    template <typename Query> void addLine(const Query &q, int first, int count);
    // A line already made into its bytes by AppendSlipLine.
    void addLineBytes(QByteArrayView line);
    QByteArray result();

    // The bytes a line is digested as: each value as its kind and its bytes (a text or blob after
    // its length), so that NULL, 0 and "" differ.
    static void appendValue(QByteArray &out, const QVariant &v);

private:
    QCryptographicHash m_hash;
    QByteArray m_line; // the bytes of the line being added, kept to reuse its room
    qint64 m_rows = 0;
};

// A line as SQLite stores the values a save binds (DbValue::param of each), in the bytes a read of
// it gives (AppendSlipLine): the engine keeps an integer as INTEGER, a double as REAL and a text as
// TEXT, read back in the kinds SqliteColumnValue makes. A line as read that is the same byte for
// byte holds in each column what binding the value stores there, as DbValue::isStoredAs finds it
// value by value, without a QVariant made of either.
class SqliteStoredLine {
public:
    void clear();
    void addNull();
    void add(int v) { add(qint64(v)); }
    void add(qint64 v);
    void add(Currency v) { add(qint64(v.raw())); }
    // A double that is not finite is refused by its write: the line is then never the same.
    void add(double v);
    // A null text is bound as "".
    void add(const QString &v);
    // Whether `line` as read holds this line.
    bool isStoredIn(QByteArrayView line) const;

private:
    QByteArray m_bytes;
    bool m_known = true;
};

// Appends the bytes of the line in the columns [first, first + count) of the query's current row.
template <typename Query> void AppendSlipLine(QByteArray &out, const Query &q, int first, int count)
{
    for (int c = first; c < first + count; ++c)
        SlipLinesDigest::appendValue(out, q.value(c));
}
// The same of a ListStatement or GatewayStatement; on SQLite straight from the engine's values, each taken as the Qt
// driver would hand it over (SqliteColumnValue) without being made a QVariant.
void AppendSlipLine(QByteArray &out, const ListStatement &q, int first, int count);
void AppendSlipLine(QByteArray &out, const GatewayStatement &q, int first, int count);

template <typename Query> void SlipLinesDigest::addLine(const Query &q, int first, int count)
{
    m_line.resize(0); // keeps its room
    AppendSlipLine(m_line, q, first, count);
    addLineBytes(m_line);
}

// The header row of slip id in mastTable, with the digest of its lines; nothing when there is no
// such slip. Raises DbError.
std::optional<Record> LoadSlipHead(Db &db, const QString &mastTable, const QString &detlTable, qint64 id);

// Within the save's or delete's transaction, once the header row is written (so that its row lock
// is held on a server): raises DbError ChangedByOther when the lines of the slip are no longer
// those the header was read with. A header read without the digest is a programming error
// (std::logic_error).
void CheckSlipLinesAsRead(Db &db, const QString &detlTable, const Record &asRead);

// The lines of a slip as a save finds them stored: read once, for the check that they are those
// its header was read with (as CheckSlipLinesAsRead), each kept as its ItemNo and its bytes of the
// digest, so that the digest of the lines after the save comes from the lines kept as read and
// those written (SlipLinesStampAfterSave) without reading them all again.
class StoredSlipLines {
public:
    // Within the save's transaction, once the header row is written: reads the lines of the slip
    // asRead names in ItemNo order, calling seen(row, itemNo, line) for each with the statement on
    // it (row.value(c) gives column c of SlipLinesColumns as the engine gives it), its ItemNo and
    // its bytes of the digest (AppendSlipLine), and then raises DbError ChangedByOther when they are no longer
    // those the header was read with. `seen` must not write. A header read without the digest is
    // a programming error (std::logic_error).
    StoredSlipLines(Db &db, const QString &detlTable, const Record &asRead,
                    const std::function<void(const ListStatement &row, qint64 itemNo, QByteArrayView line)> &seen);
    // The bytes of the k-th line as read.
    QByteArrayView line(qsizetype k) const;

private:
    QByteArray m_bytes;        // every line's bytes, one after the other
    QList<qsizetype> m_ends;   // where each line's bytes end
};

// The digest of the lines of slip id after a save that left it the lines numbered 1 to
// keptOf.size(): line n is stored line keptOf[n - 1] of `stored` as read, unchanged, or, where
// keptOf gives -1, a line the save wrote, read here by its number. What SlipLinesStamp gives then.
// Raises DbError.
QByteArray SlipLinesStampAfterSave(Db &db, const QString &detlTable, qint64 id, const StoredSlipLines &stored,
                                   const QList<qsizetype> &keptOf);
