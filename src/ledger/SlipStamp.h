#pragma once

#include "data/Record.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <QList>
#include <QStringList>
#include <QVariantList>

#include <optional>

class Db;
class DbQuery;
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
    template <typename Query> void addLine(const Query &q, int first, int count)
    {
        ++m_rows;
        m_line.clear();
        for (int c = first; c < first + count; ++c)
            addValue(q.value(c));
        m_hash.addData(m_line);
    }
    QByteArray result();

private:
    void addValue(const QVariant &v);
    QCryptographicHash m_hash;
    QByteArray m_line; // the bytes of the line being added, kept to reuse its room
    qint64 m_rows = 0;
};

// The header row of slip id in mastTable, with the digest of its lines; nothing when there is no
// such slip. Raises DbError.
std::optional<Record> LoadSlipHead(Db &db, const QString &mastTable, const QString &detlTable, qint64 id);

// Within the save's or delete's transaction, once the header row is written (so that its row lock
// is held on a server): raises DbError ChangedByOther when the lines of the slip are no longer
// those the header was read with. A header read without the digest is a programming error
// (std::logic_error).
void CheckSlipLinesAsRead(Db &db, const QString &detlTable, const Record &asRead);
// The same check, giving the lines it read: each line's values of SlipLinesColumns as the engine
// gave them, in ItemNo order (for a save that writes only the lines that changed).
QList<QVariantList> StoredSlipLinesAsRead(Db &db, const QString &detlTable, const Record &asRead);
