/*
 * Runs a statement for a list of keys in pieces, and hands each row found to a callback. The keys
 * are sorted, freed of duplicates, cut and padded, so that lists of many lengths share a few
 * statement texts, which the connection can keep prepared. On SQLite the rows are stepped on the
 * engine's own statement and KeyListRow reads its columns directly; elsewhere the same row object
 * wraps a DbQuery. Reads without a key list share the SQLite reader.
 */
#include "data/KeyList.h"

#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/SqliteBind.h"

#include <QSqlError>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

// Each piece is filled up to the next power of two by repeating its last key, which changes
// nothing in an IN list. Keys 9, 3, 9, 5 become 3, 5, 9 and then 3, 5, 9, 9. An empty list gives
// no pieces, so no statement runs at all.
QList<QList<qint64>> KeyListPieces(QList<qint64> keys)
{
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    QList<QList<qint64>> pieces;
    for (qsizetype at = 0; at < keys.size(); at += KeyListLongest) {
        QList<qint64> piece = keys.mid(at, KeyListLongest);
        qsizetype padded = 1;
        while (padded < piece.size())
            padded *= 2;
        while (piece.size() < padded)
            piece << piece.last();
        pieces << piece;
    }
    return pieces;
}

// A count of 3 gives "?, ?, ?".
QString KeyListMarks(qsizetype count)
{
    QString marks;
    marks.reserve(count * 3);
    for (qsizetype i = 0; i < count; ++i)
        marks += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return marks;
}

// The marks replace %1 in the text. The leading values are bound first, so their placeholders must
// stand before the key list. The statement runs once per piece: an ORDER BY or an aggregate holds
// within a piece, not over all the keys.
void RunForKeyList(Db &db, const QString &sql, const QList<qint64> &keys, const std::function<void(DbQuery &)> &eachRow,
                   const QVariantList &leading)
{
    for (const QList<qint64> &piece : KeyListPieces(keys)) {
        DbQuery q(db, sql.arg(KeyListMarks(piece.size())), Kept);
        int position = 0;
        for (const QVariant &v : leading)
            q.sqlQuery().bindValue(position++, v);
        for (qint64 key : piece)
            q.bind(position++, key);
        q.exec();
        if (eachRow)
            while (q.next())
                eachRow(q);
        q.finish();
    }
}

QVariant KeyListRow::value(int column) const
{
    if (m_query)
        return m_query->value(column);
    return SqliteColumnValue(m_st, column);
}

bool KeyListRow::isNull(int column) const
{
    if (m_query)
        return m_query->isNull(column);
    return sqlite3_column_type(m_st, column) == SQLITE_NULL;
}

bool KeyListRow::boolean(int column) const
{
    return DbValue::toBool(value(column));
}

QTime KeyListRow::time(int column) const
{
    return DbValue::toTime(value(column));
}

// Keeps the last text of each column, as bytes and decoded, so a value repeated from row to row is
// decoded once and its QString shared: "A", "A", "B" costs two decodings. A NULL reads as an empty
// text.
QString KeyListRow::text(int column) const
{
    if (m_st) {
        switch (sqlite3_column_type(m_st, column)) {
        case SQLITE_NULL:
            return QStringLiteral("");
        case SQLITE_TEXT: {
            if (column >= m_lastBytes.size()) {
                m_lastBytes.resize(column + 1);
                m_lastText.resize(column + 1);
            }
            const auto *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(m_st, column));
            const int length = sqlite3_column_bytes(m_st, column);
            QByteArray &last = m_lastBytes[column];
            // The null check tells a column not yet read from one whose last text was empty; by
            // their bytes alone the two compare equal.
            if (!last.isNull() && QByteArrayView(utf8, length) == QByteArrayView(last))
                return m_lastText[column];
            last = QByteArray(utf8, length);
            // Decoded here from the engine's own bytes: asking the engine for UTF-16 would have it
            // convert the text and keep a second copy of it.
            m_lastText[column] = QString::fromUtf8(utf8, length);
            return m_lastText[column];
        }
        default:
            break;
        }
    }
    return DbValue::toText(value(column));
}

qint64 KeyListRow::int64(int column) const
{
    if (m_st) {
        switch (sqlite3_column_type(m_st, column)) {
        case SQLITE_NULL:
            return 0;
        case SQLITE_INTEGER:
            return sqlite3_column_int64(m_st, column);
        default:
            break;
        }
    }
    return DbValue::toInt64(value(column));
}

int KeyListRow::integer(int column) const
{
    if (m_st && sqlite3_column_type(m_st, column) == SQLITE_INTEGER) {
        const qint64 i = sqlite3_column_int64(m_st, column);
        // A number beyond int goes on to DbValue::toInt; a plain cast would, for instance, make
        // 4294967297 into 1.
        if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max())
            return int(i);
    }
    return DbValue::toInt(value(column));
}

double KeyListRow::real(int column) const
{
    if (m_st) {
        switch (sqlite3_column_type(m_st, column)) {
        case SQLITE_NULL:
            return 0.0;
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_st, column);
        case SQLITE_INTEGER:
            return double(sqlite3_column_int64(m_st, column));
        default:
            break;
        }
    }
    return DbValue::toReal(value(column));
}

QDate KeyListRow::date(int column) const
{
    if (m_st && sqlite3_column_type(m_st, column) == SQLITE_TEXT) {
        // "yyyy-MM-dd" read in place; any other text as DbValue reads it.
        const auto *s = sqlite3_column_text(m_st, column);
        const int bytes = sqlite3_column_bytes(m_st, column);
        const auto digits = [&](int at, int count) {
            int n = 0;
            for (int i = at; i < at + count; ++i) {
                if (s[i] < '0' || s[i] > '9')
                    return -1;
                n = n * 10 + (s[i] - '0');
            }
            return n;
        };
        // The length is tested first, so that no index runs past the text. "2019-10-01" gives
        // 2019, 10 and 1; anything after the tenth byte is ignored. Digits that name no real day,
        // as in 2019-02-30, give an invalid QDate here without reaching DbValue.
        if (bytes >= 10 && s[4] == '-' && s[7] == '-') {
            const int y = digits(0, 4);
            const int m = digits(5, 2);
            const int d = digits(8, 2);
            if (y >= 0 && m >= 0 && d >= 0)
                return QDate(y, m, d);
        }
    }
    return DbValue::toDate(value(column));
}

namespace {

// A kept statement of the connection, given back reset when done with.
struct KeptSqlite {
    Db &db;
    QString sql;
    sqlite3_stmt *st;
    // Runs also when binding, stepping or the callback throws, so the statement goes back to the
    // connection on every way out.
    ~KeptSqlite() { db.giveBackSqliteStatement(sql, st); }
};

} // namespace

namespace {

// Runs one statement text on the engine's own handle: the leading values bound first, then the keys.
void readSqlite(Db &db, const QString &text, const QList<qint64> &keys, const std::function<void(const KeyListRow &)> &eachRow,
                const QVariantList &leading, std::vector<QByteArray> &held)
{
    const KeptSqlite kept{db, text, db.takeSqliteStatement(text)};
    // The engine counts parameters from 1, where bindValue counts from 0.
    int at = 1;
    held.clear();
    for (const QVariant &v : leading) {
        int rc = SQLITE_OK;
        if (!BindSqliteNumber(kept.st, at, v, rc)) {
            // SQLITE_STATIC makes the engine read these bytes in place. When the vector grows, the
            // byte arrays move but their buffers stay where they are, so texts bound earlier
            // remain valid.
            held.push_back(v.toString().toUtf8());
            rc = sqlite3_bind_text(kept.st, at, held.back().constData(), int(held.back().size()), SQLITE_STATIC);
        }
        if (rc != SQLITE_OK)
            RaiseSqliteError(db);
        ++at;
    }
    for (qint64 key : keys)
        if (sqlite3_bind_int64(kept.st, at++, key) != SQLITE_OK)
            RaiseSqliteError(db);
    // One row object serves the whole run, since it carries the texts remembered from the row
    // before. It shows the statement's current row, so a callback must take what it needs before
    // returning.
    const KeyListRow row(kept.st);
    int rc;
    while ((rc = sqlite3_step(kept.st)) == SQLITE_ROW)
        eachRow(row);
    // A failure may come after some rows have already been handed over.
    if (rc != SQLITE_DONE)
        RaiseSqliteError(db);
}

} // namespace

void ReadForKeyList(Db &db, const QString &sql, const QList<qint64> &keys,
                    const std::function<void(const KeyListRow &)> &eachRow, const QVariantList &leading)
{
    if (!db.sqliteHandle()) {
        RunForKeyList(db, sql, keys, [&](DbQuery &q) { eachRow(KeyListRow(&q)); }, leading);
        return;
    }
    std::vector<QByteArray> held; // the bound texts, alive until the statement is done
    for (const QList<qint64> &piece : KeyListPieces(keys))
        readSqlite(db, sql.arg(KeyListMarks(piece.size())), piece, eachRow, leading, held);
}

// The text is used as it stands, with no %1 to fill, and the statement runs once. On SQLite it is
// a run of readSqlite with no keys.
void ReadRows(Db &db, const QString &sql, const std::function<void(const KeyListRow &)> &eachRow, const QVariantList &leading)
{
    if (!db.sqliteHandle()) {
        DbQuery q(db, sql);
        int position = 0;
        for (const QVariant &v : leading)
            q.sqlQuery().bindValue(position++, v);
        q.exec();
        while (q.next())
            eachRow(KeyListRow(&q));
        return;
    }
    std::vector<QByteArray> held;
    readSqlite(db, sql, {}, eachRow, leading, held);
}
