#include "ledger/SlipStamp.h"

#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/GatewayStatement.h"
#include "data/ListStatement.h"
#include "data/RecordGateway.h"
#include "data/Schema.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

QStringList SlipLinesColumns(const QString &detlTable, const QString &alias)
{
    const TableDef *table = FindTable(detlTable);
    if (!table)
        throw std::invalid_argument("no lines table " + detlTable.toStdString());
    QStringList columns;
    for (const ColumnDef &c : table->columns)
        columns << (alias.isEmpty() ? SqlName(c.name) : alias + u'.' + SqlName(c.name));
    return columns;
}

// The bytes of a value of a line digested (SlipLinesDigest): its kind (QMetaType) as one byte, one
// from 255 on as 255 and its four bytes, then a number's eight bytes, or a text's length in QChar
// or a blob's in bytes as four bytes and then its bytes; NULL as the kind 0, which no value has.
// Each value ends where its bytes say, so that lines the same byte for byte hold the same values.
namespace {
namespace SlipValueBytes {
constexpr char Null = 0;
// The room a number takes.
constexpr qsizetype Number = 1 + 8;
// Writes a number of a kind below 255 at p; gives where it ends.
template <typename T> char *putNumber(char *p, qint32 type, T value)
{
    static_assert(sizeof value == 8);
    *p = char(type);
    std::memcpy(p + 1, &value, sizeof value);
    return p + Number;
}
// Writes the kind and the length of a text or blob at p (room for 9 bytes); gives where it ends.
inline char *putHead(char *p, qint32 type, qsizetype length)
{
    if (type < 255) {
        *p++ = char(type);
    } else {
        *p++ = char(255);
        std::memcpy(p, &type, sizeof type);
        p += sizeof type;
    }
    const qint32 n = qint32(length);
    std::memcpy(p, &n, sizeof n);
    return p + sizeof n;
}
} // namespace SlipValueBytes
} // namespace

// BLAKE2b: a slip of some hundred lines hashes several times faster than with SHA-256, and the
// digest is only ever compared within the program (never stored).
SlipLinesDigest::SlipLinesDigest() : m_hash(QCryptographicHash::Blake2b_256) {}

namespace {

template <typename T> void appendNumber(QByteArray &out, qint32 type, T value)
{
    char bytes[SlipValueBytes::Number];
    SlipValueBytes::putNumber(bytes, type, value);
    out.append(bytes, sizeof bytes);
}

void appendBytes(QByteArray &out, qint32 type, const char *bytes, qsizetype length, qsizetype size)
{
    char head[9];
    out.append(head, SlipValueBytes::putHead(head, type, length) - head);
    out.append(bytes, size);
}

void appendText(QByteArray &out, const QChar *text, qsizetype size)
{
    appendBytes(out, QMetaType::QString, reinterpret_cast<const char *>(text), size, size * qsizetype(sizeof(QChar)));
}

} // namespace

void SlipLinesDigest::appendValue(QByteArray &out, const QVariant &v)
{
    if (v.isNull()) {
        out.append(SlipValueBytes::Null);
        return;
    }
    const qint32 type = v.typeId();
    switch (type) {
    case QMetaType::QString: {
        const QString text = v.toString();
        appendText(out, text.constData(), text.size());
        break;
    }
    case QMetaType::Double:
        appendNumber(out, type, v.toDouble());
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Bool:
        appendNumber(out, type, qint64(v.toLongLong()));
        break;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
        appendNumber(out, type, quint64(v.toULongLong()));
        break;
    default: {
        const QByteArray other = type == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
        appendBytes(out, type, other.constData(), other.size(), other.size());
        break;
    }
    }
}

void SlipLinesDigest::addLineBytes(QByteArrayView line)
{
    ++m_rows;
    m_hash.addData(line);
}

void SqliteStoredLine::clear()
{
    m_bytes.resize(0); // keeps its room
    m_known = true;
}

void SqliteStoredLine::addNull()
{
    m_bytes.append(SlipValueBytes::Null);
}

void SqliteStoredLine::add(qint64 v)
{
    appendNumber(m_bytes, QMetaType::LongLong, v);
}

void SqliteStoredLine::add(double v)
{
    if (!std::isfinite(v))
        m_known = false;
    appendNumber(m_bytes, QMetaType::Double, v);
}

void SqliteStoredLine::add(const QString &v)
{
    appendText(m_bytes, v.constData(), v.size());
}

bool SqliteStoredLine::isStoredIn(QByteArrayView line) const
{
    return m_known && line == QByteArrayView(m_bytes);
}

namespace {

// Writes the bytes of a line of SQLite's statement into `out` from `at` on, growing it as needed;
// gives where they end. Each value in the kind SqliteColumnValue makes of the engine's.
qsizetype writeSqliteLine(QByteArray &out, qsizetype at, sqlite3_stmt *st, int first, int count)
{
    using namespace SlipValueBytes;
    // Room for the value at `at` and the rest of the line, its capacity grown by doubling.
    const auto room = [&](qsizetype bytes) {
        if (out.size() < at + bytes) {
            const qsizetype need = at + bytes + count * Number;
            if (out.capacity() < need)
                out.reserve(std::max(need, 2 * out.capacity()));
            out.resize(need);
        }
        return out.data() + at;
    };
    for (int c = first; c < first + count; ++c) {
        // The value of the current row as the statement holds it: read through it, the
        // connection's lock is taken once rather than at each call (a statement is used on one
        // thread only).
        sqlite3_value *v = sqlite3_column_value(st, c);
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            putNumber(room(Number), QMetaType::LongLong, qint64(sqlite3_value_int64(v)));
            at += Number;
            break;
        case SQLITE_FLOAT:
            putNumber(room(Number), QMetaType::Double, sqlite3_value_double(v));
            at += Number;
            break;
        case SQLITE_TEXT: {
            // An empty text is empty in any encoding: the engine need not make it UTF-16.
            const void *text = sqlite3_value_bytes(v) == 0 ? nullptr : sqlite3_value_text16(v);
            const qsizetype bytes = text ? sqlite3_value_bytes16(v) & ~1 : 0;
            char *start = room(Number + bytes);
            char *p = putHead(start, QMetaType::QString, bytes / 2);
            if (bytes > 0)
                std::memcpy(p, text, size_t(bytes));
            at += p + bytes - start;
            break;
        }
        case SQLITE_BLOB: {
            const void *blob = sqlite3_value_blob(v);
            const qsizetype bytes = blob ? sqlite3_value_bytes(v) : 0;
            char *start = room(Number + bytes);
            char *p = putHead(start, QMetaType::QByteArray, bytes);
            if (bytes > 0)
                std::memcpy(p, blob, size_t(bytes));
            at += p + bytes - start;
            break;
        }
        default:
            *room(1) = SlipValueBytes::Null;
            at += 1;
            break;
        }
    }
    return at;
}

} // namespace

namespace {

template <typename Statement> void appendStatementLine(QByteArray &out, const Statement &q, int first, int count)
{
    if (sqlite3_stmt *st = q.sqliteStatement()) {
        out.resize(writeSqliteLine(out, out.size(), st, first, count));
        return;
    }
    for (int c = first; c < first + count; ++c)
        SlipLinesDigest::appendValue(out, q.value(c));
}

} // namespace

void AppendSlipLine(QByteArray &out, const ListStatement &q, int first, int count)
{
    appendStatementLine(out, q, first, count);
}

void AppendSlipLine(QByteArray &out, const GatewayStatement &q, int first, int count)
{
    appendStatementLine(out, q, first, count);
}

QByteArray SlipLinesDigest::result()
{
    m_hash.addData(QByteArray::number(m_rows));
    return m_hash.result();
}

namespace {

QString linesSelect(const QString &detlTable, const QString &where)
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY ItemNo").arg(SlipLinesColumns(detlTable).join(u", "), detlTable, where);
}

// The digest of the lines of slip id. With `kept`, each line's bytes are appended to it and
// `seen` is called with the statement on the line and where its bytes end in `kept`.
QByteArray linesStamp(Db &db, const QString &detlTable, qint64 id, QByteArray *kept,
                      const std::function<void(const ListStatement &, qsizetype)> &seen)
{
    const int count = int(SlipLinesColumns(detlTable).size());
    // Read on the engine's own interface: a slip may have thousands of lines, read at each save.
    ListStatement q(db, linesSelect(detlTable, QStringLiteral("ID = ?")), {DbValue::param(id)});
    SlipLinesDigest digest;
    QByteArray line;
    QByteArray &out = kept ? *kept : line;
    while (q.next()) {
        const qsizetype from = kept ? out.size() : 0;
        out.resize(from);
        AppendSlipLine(out, q, 0, count);
        digest.addLineBytes(QByteArrayView(out).sliced(from));
        if (seen)
            seen(q, out.size());
    }
    return digest.result();
}

[[noreturn]] void raiseChanged(const Record &asRead)
{
    const TableDef &t = asRead.table();
    throw DbError(DbErrorKind::ChangedByOther,
                  QStringLiteral("%1(%2)の明細は別のユーザーによって修正あるいは削除されました。").arg(t.description, t.name));
}

void checkLinesAsRead(Db &db, const QString &detlTable, const Record &asRead, QByteArray *kept,
                      const std::function<void(const ListStatement &, qsizetype)> &seen)
{
    if (asRead.partsStamp().isEmpty())
        throw std::logic_error("a slip header read without the stamp of its lines");
    if (linesStamp(db, detlTable, asRead.int64(QStringLiteral("ID")), kept, seen) != asRead.partsStamp())
        raiseChanged(asRead);
}

} // namespace

QByteArray SlipLinesStamp(Db &db, const QString &detlTable, qint64 id)
{
    return linesStamp(db, detlTable, id, nullptr, {});
}

QByteArray InsertSlipLines(Db &db, RecordGateway &details, qint64 id, QList<Record> &lines)
{
    const TableDef &table = details.table();
    const QStringList columns = SlipLinesColumns(table.name);
    // Each line given back as its values, digested in key order as SlipLinesStamp reads them.
    struct Line {
        qint64 itemNo = 0;
        QList<QVariant> values;
        const QVariant &value(int column) const { return values[column]; }
    };
    QList<Line> back;
    const int itemNo = table.columnIndex(QStringLiteral("ItemNo"));
    const bool given = details.insertAll(lines, columns.join(u", "), [&](const GatewayStatement &st) {
        Line &l = back.emplace_back();
        l.values.reserve(columns.size());
        for (int c = 0; c < columns.size(); ++c)
            l.values << st.value(c);
        l.itemNo = DbValue::toInt64(l.values[itemNo]);
    });
    if (!given)
        return SlipLinesStamp(db, table.name, id);
    std::sort(back.begin(), back.end(), [](const Line &a, const Line &b) { return a.itemNo < b.itemNo; });
    SlipLinesDigest digest;
    for (const Line &l : back)
        digest.addLine(l, 0, int(columns.size()));
    return digest.result();
}

std::optional<Record> LoadSlipHead(Db &db, const QString &mastTable, const QString &detlTable, qint64 id)
{
    RecordGateway heads(db, mastTable);
    std::optional<Record> record = heads.load(id);
    if (record)
        record->setPartsStamp(SlipLinesStamp(db, detlTable, id));
    return record;
}

void CheckSlipLinesAsRead(Db &db, const QString &detlTable, const Record &asRead)
{
    checkLinesAsRead(db, detlTable, asRead, nullptr, {});
}

StoredSlipLines::StoredSlipLines(Db &db, const QString &detlTable, const Record &asRead,
                                 const std::function<void(const ListStatement &row, qint64 itemNo, QByteArrayView line)> &seen)
{
    const int itemNo = FindTable(detlTable)->columnIndex(QStringLiteral("ItemNo"));
    checkLinesAsRead(db, detlTable, asRead, &m_bytes, [&](const ListStatement &row, qsizetype end) {
        const qsizetype from = m_ends.isEmpty() ? 0 : m_ends.last();
        m_ends << end;
        if (seen)
            seen(row, row.int64(itemNo), QByteArrayView(m_bytes).sliced(from, end - from));
    });
}

QByteArrayView StoredSlipLines::line(qsizetype k) const
{
    const qsizetype from = k == 0 ? 0 : m_ends[k - 1];
    return QByteArrayView(m_bytes).sliced(from, m_ends[k] - from);
}

QByteArray SlipLinesStampAfterSave(Db &db, const QString &detlTable, qint64 id, const StoredSlipLines &stored,
                                   const QList<qsizetype> &keptOf)
{
    QList<qint64> written;
    for (qsizetype n = 0; n < keptOf.size(); ++n)
        if (keptOf[n] < 0)
            written << n + 1;
    // Most lines written: one read of them all costs less than a read of each.
    if (written.size() > keptOf.size() / 4)
        return SlipLinesStamp(db, detlTable, id);
    const int count = int(SlipLinesColumns(detlTable).size());
    const int itemNoAt = FindTable(detlTable)->columnIndex(QStringLiteral("ItemNo"));
    // The lines written, as stored, read by their numbers (in ascending order) through the same
    // reader as SlipLinesStamp, so that each gives the bytes a read of all lines gives it.
    QList<QByteArray> writtenLines;
    writtenLines.reserve(written.size());
    const auto take = [&](const auto &q) {
        QByteArray &line = writtenLines.emplace_back();
        AppendSlipLine(line, q, 0, count);
        if (DbValue::toInt64(q.value(itemNoAt)) != written[writtenLines.size() - 1])
            throw std::logic_error("a line written was not read back");
    };
    if (!written.isEmpty()) {
        if (db.isPostgres()) {
            // One round trip for them all.
            QStringList numbers;
            for (qint64 n : std::as_const(written))
                numbers << QString::number(n);
            ListStatement q(db, linesSelect(detlTable, QStringLiteral("ID = ? AND ItemNo = ANY(CAST(? AS INTEGER[]))")),
                            {DbValue::param(id), DbValue::param(u'{' + numbers.join(u',') + u'}')});
            while (q.next() && writtenLines.size() < written.size())
                take(q);
        } else {
            // SQLite: each by its key, on one statement.
            GatewayStatement q(db, linesSelect(detlTable, QStringLiteral("ID = ? AND ItemNo = ?")));
            q.bind(0, DbValue::param(id));
            for (qint64 n : std::as_const(written)) {
                q.bind(1, DbValue::param(n));
                if (q.first())
                    take(q);
                q.finish();
            }
        }
        if (writtenLines.size() != written.size())
            throw std::logic_error("a line written was not read back");
    }
    SlipLinesDigest digest;
    qsizetype w = 0;
    for (qsizetype n = 0; n < keptOf.size(); ++n)
        digest.addLineBytes(keptOf[n] < 0 ? QByteArrayView(writtenLines[w++]) : stored.line(keptOf[n]));
    return digest.result();
}
