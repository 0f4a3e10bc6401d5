/*
 * Turns COPY lines into SQLite values and inserts them with multi-row statements, while summing a
 * SHA-256 over the same values. For each batch read() must run before write(): it splits the
 * lines, chooses a storage class per field and appends the framed values to a buffer that flush()
 * feeds to the digest. Values point into the batch's lines or held strings, so the batch must stay
 * untouched until write() returns. The checksum is given up for good at the first value or row
 * order that SQLite might store differently, but the rows are still written.
 */
#include "data/backup/CopyWriter.h"

#include "data/DbQuery.h"
#include "data/backup/ChecksumFraming.h"
#include "data/backup/CopyText.h"
#include "data/backup/TableLayouts.h"

#include <QDate>
#include <QHash>
#include <QSqlError>
#include <QTime>

#include <charconv>
#include <cmath>
#include <cstring>

namespace backup {

CopyWriter::CopyWriter(Db &file, const TableDef &def) : m_file(file), m_h(file.sqliteHandle()), m_def(def), m_context(EVP_MD_CTX_new())
{
    EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr);
    const int columns = int(def.columns.size());
    // A limit of -1 only asks for the current one. Each row needs a variable per column, so with
    // 32766 variables a table of 20 columns could take 1638 rows and is held to 64, while one of
    // 1000 columns gets 32.
    m_groupRows = std::clamp(sqlite3_limit(m_h, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / std::max(1, columns), 1, 64);
    // The size is tested after a whole row, so the buffer runs past Flush by up to one row; the
    // extra room spares ordinary rows a reallocation.
    m_frames.reserve(Flush + 4096);
    // How the file declared each column, and which one is the rowid, if any.
    QHash<QString, std::pair<QString, int>> declared;
    {
        DbQuery q(file, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"));
        q.bind(0, def.name);
        q.exec();
        while (q.next())
            declared.insert(q.text(0).toLower(), {q.text(1), q.integer(2)});
    }
    // In table_info pk is 0 for a column outside the primary key and otherwise its position in the
    // key, counted from 1. Only a key of a single column can stand for the rowid.
    int keys = 0;
    for (const auto &d : std::as_const(declared))
        keys += d.second > 0 ? 1 : 0;
    // A table the file does not have yields no declared columns, and without their affinities
    // nothing can be said about how values are stored.
    m_summing = !declared.isEmpty();
    for (const ColumnDef &c : def.columns) {
        const auto it = declared.constFind(c.name.toLower());
        m_summing = m_summing && it != declared.constEnd();
        const QString type = it != declared.constEnd() ? it->first : QString();
        m_affinity << affinityOf(type);
        // A key of one integer column may be the rowid: its values must rise row by row.
        if (keys == 1 && it != declared.constEnd() && it->second == 1 && affinityOf(type) == Affinity::Integer)
            m_rowidColumn = int(m_affinity.size()) - 1;
    }
}

CopyWriter::~CopyWriter()
{
    // Finalizing a null statement does nothing, so it does not matter which of the two were
    // prepared.
    for (sqlite3_stmt *st : {m_group, m_rest})
        sqlite3_finalize(st);
    EVP_MD_CTX_free(m_context);
}

// The batch's lines into values, the rows into the checksum. A value
// that cannot be read leaves its failure in the batch.
void CopyWriter::read(CopyBatch &batch)
{
    try {
        const int width = int(m_def.columns.size());
        // Clearing a batch leaves its old values in place; the resize to exactly this batch's rows
        // keeps a short last batch from binding leftovers.
        batch.values.resize(batch.lines.size() * size_t(width));
        CopyValue *v = batch.values.data();
        for (const auto &[line, n] : batch.lines) {
            readLine(batch, v, line, n);
            v += width;
            if (m_summing) {
                // The line feed closes the row's frames in the checksum.
                m_frames.push_back('\n');
                if (m_frames.size() >= Flush)
                    flush();
            }
        }
    } catch (...) {
        // The values may be half filled now, so the caller has to look at the failure before it
        // calls write().
        batch.failure = std::current_exception();
    }
}

// The batch's rows into the table. Raises DbError.
void CopyWriter::write(const CopyBatch &batch)
{
    const int rows = int(batch.lines.size());
    if (rows == 0)
        return;

    // Full batches share one statement that is prepared once. Any other row count needs its own
    // SQL text: with groups of 64, 130 rows run the full statement twice and then one for 2 rows.
    sqlite3_stmt *&st = rows == m_groupRows ? m_group : m_rest;
    if (!st)
        st = prepare(rows);
    int at = 1;
    for (const CopyValue &v : batch.values) {
        int rc = SQLITE_OK;
        switch (v.kind) {
        case CopyValue::Null: rc = sqlite3_bind_null(st, at); break;
        case CopyValue::Integer: rc = sqlite3_bind_int64(st, at, v.integer); break;
        case CopyValue::Real: rc = sqlite3_bind_double(st, at, v.real); break;
        // SQLITE_STATIC makes SQLite use the batch's memory without copying it. The pointers left
        // in a reused statement are harmless after the batch is cleared, because every parameter
        // is bound anew before the next step.
        case CopyValue::Text: rc = sqlite3_bind_text(st, at, v.bytes, v.size, SQLITE_STATIC); break;
        case CopyValue::Bytes: rc = sqlite3_bind_blob(st, at, v.bytes, v.size, SQLITE_STATIC); break;
        }
        if (rc != SQLITE_OK)
            raise();
        ++at;
    }
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) {
        // The message and code are fetched before the reset, while they still describe the failed
        // step.
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_h));
        const int code = sqlite3_extended_errcode(m_h);
        sqlite3_reset(st);
        m_file.raise(QSqlError(QString(), message, QSqlError::StatementError, QString::number(code)));
    }
    sqlite3_reset(st);
    if (st == m_rest) {
        sqlite3_finalize(m_rest);
        m_rest = nullptr;
    }
}

// Once every batch is read: the checksum, or empty when the rows could not be followed as the
// file stores them.
QString CopyWriter::checksum()
{
    if (!m_summing)
        return QString();
    flush();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context, digest, &length);
    // The digest context is used up once finalized, so a second call gives an empty string instead
    // of touching it again.
    m_summing = false;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

sqlite3_stmt *CopyWriter::prepare(int rows)
{
    // Two columns and three rows give (?,?),(?,?),(?,?); the parameters count from 1 row by row,
    // the same order in which the batch holds its values.
    QStringList marks;
    for (qsizetype i = 0; i < m_def.columns.size(); ++i)
        marks << QStringLiteral("?");
    const QString row = u'(' + marks.join(u',') + u')';
    QStringList values;
    for (int i = 0; i < rows; ++i)
        values << row;
    const QByteArray sql = (QStringLiteral("INSERT INTO ") + SqlName(m_def.name) + QStringLiteral(" (") + selectColumns(m_def).join(u',')
                            + QStringLiteral(") VALUES ") + values.join(u','))
                               .toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v3(m_h, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        raise();
    return st;
}

void CopyWriter::raise()
{
    m_file.raise(QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(m_h)), QSqlError::StatementError,
                           QString::number(sqlite3_extended_errcode(m_h))));
}

void CopyWriter::flush()
{
    if (!m_frames.empty())
        EVP_DigestUpdate(m_context, m_frames.data(), m_frames.size());
    m_frames.clear();
}

// Whether the value is stored as it is bound (the column's affinity keeps a value of its
// storage class) and its row comes in rowid order: else the checksum cannot follow.
void CopyWriter::follow(bool kept)
{
    // Nothing turns summing on again: one value that is not kept spoils the sum of the whole
    // table.
    if (!kept)
        m_summing = false;
}

void CopyWriter::readLine(CopyBatch &batch, CopyValue *values, const char *line, int n)
{
    qsizetype begin = 0;
    // A tab inside a value arrives escaped as \t, so a raw tab can only separate fields.
    const qsizetype end = n > 0 && line[n - 1] == '\n' ? n - 1 : n;
    for (int c = 0; c < int(m_def.columns.size()); ++c) {
        qsizetype stop = begin;
        while (stop < end && line[stop] != '\t')
            ++stop;
        readField(batch, values[c], c, line + begin, stop - begin);
        begin = stop + 1;
    }
}

// A text or bytes the batch holds for as long as its values are bound.
const char *CopyWriter::hold(CopyBatch &batch, QByteArray bytes)
{
    // The array shares its characters with the caller's copy, so they outlive the caller's local
    // variable without being copied.
    batch.held.push_back(std::move(bytes));
    return batch.held.back().constData();
}

void CopyWriter::text(CopyValue &v, int column, const char *p, qsizetype n)
{
    v.kind = CopyValue::Text;
    v.bytes = p;
    v.size = int(n);
    const Affinity a = m_affinity[column];
    // A numeric affinity would turn the text "12" into the number 12, but leaves "abc" alone. When
    // in doubt the text counts as changed, which only costs the checksum.
    follow(a == Affinity::Text || a == Affinity::Blob || !couldBeNumber(p, n));
    if (m_summing)
        frameBytes(m_frames, 'T', p, quint32(n));
}

void CopyWriter::integer(CopyValue &v, int column, qint64 i)
{
    v.kind = CopyValue::Integer;
    v.integer = i;
    const Affinity a = m_affinity[column];
    // Text affinity would store the integer as text and real affinity as a floating-point number.
    follow(a == Affinity::Integer || a == Affinity::Numeric || a == Affinity::Blob);
    if (column == m_rowidColumn) {
        // Keys 5 and 9 can be followed, but a 7 after them ends the summing, as the file would
        // give the row back between the two. The flag lets the first key be anything, negative
        // included.
        follow(!m_anyRowid || i > m_lastRowid);
        m_anyRowid = true;
        m_lastRowid = i;
    }
    if (m_summing)
        frameInteger(m_frames, i);
}

void CopyWriter::real(CopyValue &v, int column, double d)
{
    v.kind = CopyValue::Real;
    v.real = d;
    // Integer and numeric affinity would store 3.0 as the integer 3, so neither is accepted.
    const Affinity a = m_affinity[column];
    // A negative zero is stored as a zero.
    follow((a == Affinity::Real || a == Affinity::Blob) && !(d == 0 && std::signbit(d)));
    if (m_summing)
        frameReal(m_frames, d);
}

void CopyWriter::null(CopyValue &v, int column)
{
    v.kind = CopyValue::Null;
    // SQLite puts a number of its own in place of a NULL rowid, which cannot be known here.
    follow(column != m_rowidColumn);
    if (m_summing)
        frameNull(m_frames);
}

void CopyWriter::bytes(CopyValue &v, const char *p, qsizetype n)
{
    // No affinity converts a blob, so there is nothing to follow.
    v.kind = CopyValue::Bytes;
    v.bytes = p;
    v.size = int(n);
    if (m_summing)
        frameBytes(m_frames, 'B', p, quint32(n));
}

void CopyWriter::readField(CopyBatch &batch, CopyValue &v, int column, const char *p, qsizetype n)
{
    // NULL has to be recognized before the escapes are undone: a text that really reads \N arrives
    // as \\N, three characters long.
    if (n == 2 && p[0] == '\\' && p[1] == 'N') {
        null(v, column);
        return;
    }
    const bool escaped = std::memchr(p, '\\', size_t(n)) != nullptr;
    const ColType type = m_def.columns[column].type;
    if (holdsInteger(type)) {
        qint64 i = 0;
        const auto [stop, error] = std::from_chars(p, p + n, i);
        // The number must fill the whole field and fit 64 bits; "12.0" stops at the point and
        // takes the general way below.
        if (error == std::errc() && stop == p + n && n > 0 && p[0] != '+') {
            integer(v, column, i);
            return;
        }
    }
    switch (type) {
    case ColType::VarChar:
    case ColType::Memo: {
        if (escaped) {
            const QByteArray unescaped = unescapeCopy(p, n);
            n = unescaped.size();
            p = hold(batch, unescaped);
        }
        // A text is kept byte for byte when it is UTF-8 as it stands; anything else goes the
        // way of a record's text.
        const bool bom = n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0;
        // Decoding replaces invalid sequences with U+FFFD and drops a leading byte order mark, so
        // both the pointer and the length are taken from the result.
        if (bom || !QByteArrayView(p, n).isValidUtf8()) {
            const QByteArray utf8 = QString::fromUtf8(p, n).toUtf8();
            n = utf8.size();
            p = hold(batch, utf8);
        }
        text(v, column, p, n);
        return;
    }
    case ColType::Float:
        if (!escaped) {
            const double d = QByteArrayView(p, n).toDouble();
            if (!std::isfinite(d))
                DbValue::param(d); // raises as a record's value would
            real(v, column, d);
            return;
        }
        break;
    case ColType::Date:
        // The pattern comes first, as it ensures the digits that digitsOf reads are there.
        // 2024-02-30 fits it but is no date, and goes the general way.
        if (fieldLike(p, n, "9999-99-99") && QDate(digitsOf(p, 4), digitsOf(p + 5, 2), digitsOf(p + 8, 2)).isValid()) {
            text(v, column, p, n);
            return;
        }
        break;
    case ColType::Time:
        if (fieldLike(p, n, "99:99:99") && QTime(digitsOf(p, 2), digitsOf(p + 3, 2), digitsOf(p + 6, 2)).isValid()) {
            text(v, column, p, n);
            return;
        }
        break;
    default: break;
    }
    // Anything else as a record's value.
    const QVariant value = fromCopyText(unescapeCopy(p, n), type);
    if (value.isNull()) {
        null(v, column);
        return;
    }
    // The storage class follows the type the conversion produced, not the type of the column.
    switch (value.typeId()) {
    case QMetaType::Double: real(v, column, value.toDouble()); return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UInt: integer(v, column, value.toLongLong()); return;
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        bytes(v, hold(batch, b), b.size());
        return;
    }
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        text(v, column, hold(batch, utf8), utf8.size());
    }
    }
}

} // namespace backup
