/*
 * Sends a statement straight to libpq on the connection the Qt driver already holds, and keeps the
 * server's result to convert one value at a time when asked. The "?" marks are renumbered and the
 * parameters turned into texts first; either step can decline, and since nothing has been sent by
 * then, the caller can still run the statement through Qt. A successful result passes to the
 * object, which works out each column's Qt type once and reads every later value by it.
 */
#include "data/PostgresRows.h"

#include "data/PostgresHandle.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlError>
#include <QTime>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The type identifiers of the server's built-in types, as its catalogue numbers them.
enum : unsigned {
    BoolOid = 16,
    ByteaOid = 17,
    Int8Oid = 20,
    Int2Oid = 21,
    RegprocOid = 24,
    Int4Oid = 23,
    OidOid = 26,
    XidOid = 28,
    CidOid = 29,
    Float4Oid = 700,
    Float8Oid = 701,
    AbstimeOid = 702,
    ReltimeOid = 703,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    TimeTzOid = 1266,
    NumericOid = 1700,
};

// The type the Qt driver gives a column of the server's type.
QMetaType typeOf(unsigned oid)
{
    switch (oid) {
    case BoolOid:
        return QMetaType(QMetaType::Bool);
    case Int8Oid:
        return QMetaType(QMetaType::LongLong);
    case Int2Oid:
    case Int4Oid:
    case OidOid:
    case RegprocOid:
    case XidOid:
    case CidOid:
        return QMetaType(QMetaType::Int);
    // NUMERIC counts as a double here whatever the precision policy; value() applies the policy. A
    // NULL in such a column is therefore a null double even under HighPrecision.
    case NumericOid:
    case Float4Oid:
    case Float8Oid:
        return QMetaType(QMetaType::Double);
    case AbstimeOid:
    case ReltimeOid:
    case DateOid:
        return QMetaType(QMetaType::QDate);
    case TimeOid:
    case TimeTzOid:
        return QMetaType(QMetaType::QTime);
    case TimestampOid:
    case TimestampTzOid:
        return QMetaType(QMetaType::QDateTime);
    case ByteaOid:
        return QMetaType(QMetaType::QByteArray);
    // Types not listed come out as the server's own text for them, since the result is asked for
    // in text format.
    default:
        return QMetaType(QMetaType::QString);
    }
}

// A value as a parameter's text; false for a kind this path does not send.
bool paramText(const QVariant &v, QByteArray &out, bool &null)
{
    // A null text is a NULL, as the Qt driver sends it.
    null = v.isNull() || (v.typeId() == QMetaType::QString && static_cast<const QString *>(v.constData())->isNull());
    // Only the flag matters for a NULL and out stays as it was. An empty text that is not null
    // goes on and is sent as ''.
    if (null)
        return true;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
        out = QByteArray::number(v.toLongLong());
        return true;
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Declined rather than written out, so NaN and the infinities are left to the Qt driver.
        if (!std::isfinite(d))
            return false;
        // The fewest digits that read back as the same double: 0.1 goes out as "0.1", without a
        // tail of binary rounding.
        out = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        return true;
    }
    case QMetaType::QString:
        out = static_cast<const QString *>(v.constData())->toUtf8();
        return true;
    default:
        return false;
    }
}

} // namespace

// One pass over the UTF-8 bytes, which may be compared singly because no byte of a multi-byte
// character equals an ASCII quote or mark. With one parameter, "a = ? AND b = '?'" becomes "a = $1
// AND b = '?'".
std::optional<QByteArray> PostgresNumberedStatement(const QString &sql, int params)
{
    const QByteArray in = sql.toUtf8();
    QByteArray out;
    out.reserve(in.size() + 8);
    int marks = 0;
    char quote = 0; // the quote of the text or name being read
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (quote) {
            if (c == '\\')
                return std::nullopt;
            // A doubled quote needs no case of its own: in 'it''s ?' the second quote closes the
            // text and the third opens it again, so the mark stays quoted.
            if (c == quote)
                quote = 0;
            out += c;
            continue;
        }
        switch (c) {
        case '\'':
        case '"':
            quote = c;
            out += c;
            break;
        case '$':
            return std::nullopt;
        case '-':
            // A comment may hold quotes and question marks that mean nothing, so a statement with
            // one is declined; a lone minus is copied.
            if (i + 1 < in.size() && in[i + 1] == '-')
                return std::nullopt;
            out += c;
            break;
        case '/':
            if (i + 1 < in.size() && in[i + 1] == '*')
                return std::nullopt;
            out += c;
            break;
        case '?':
            out += '$';
            out += QByteArray::number(++marks);
            break;
        default:
            out += c;
        }
    }
    // Also declines a quote left open. A statement with ":name" and one value has 0 marks against
    // 1 parameter and ends here.
    if (quote || marks != params)
        return std::nullopt;
    return out;
}

std::unique_ptr<PostgresRows> PostgresRows::read(Db &db, const QString &sql, const QVariantList &params,
                                                 QSql::NumericalPrecisionPolicy policy)
{
    PGconn *conn = PostgresHandle(db);
    if (!conn)
        return nullptr;
    const std::optional<QByteArray> statement = PostgresNumberedStatement(sql, int(params.size()));
    if (!statement)
        return nullptr;
    // texts owns the bytes that values points into. Both have their full size before the loop, so
    // no text moves after its address is taken, and both must live until the call returns.
    std::vector<QByteArray> texts(size_t(params.size()));
    std::vector<const char *> values(size_t(params.size()), nullptr);
    for (qsizetype i = 0; i < params.size(); ++i) {
        bool null = false;
        if (!paramText(params[i], texts[size_t(i)], null))
            return nullptr;
        if (!null)
            values[size_t(i)] = texts[size_t(i)].constData();
    }
    // No parameter types are given, so the server infers them; no lengths either, as texts end at
    // their zero byte. The last 0 asks for the results as text, which value() parses.
    PGresult *r = PQexecParams(conn, statement->constData(), int(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 0);
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    // PGRES_COMMAND_OK is a statement that returns no rows; it becomes an object with no rows and
    // no columns.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        // Raised as the connection raises the Qt driver's failures, so that a lost server is
        // noticed the same way; a connection that broke on the way says so by its state.
        const DbError e = PostgresResultError(conn, r);
        QString state = e.nativeCode();
        if (state.isEmpty() && PQstatus(conn) == CONNECTION_BAD)
            state = QStringLiteral("08006");
        // Has to leave by throwing: r was already cleared above and must not reach the constructor
        // below.
        db.raise(QSqlError(QString(), e.message(), QSqlError::StatementError, state));
    }
    return std::unique_ptr<PostgresRows>(new PostgresRows(r, policy));
}

PostgresRows::PostgresRows(pg_result *result, QSql::NumericalPrecisionPolicy policy)
    : m_result(result), m_policy(policy), m_rows(PQntuples(result))
{
    const int columns = PQnfields(result);
    m_oids.reserve(size_t(columns));
    m_types.reserve(size_t(columns));
    for (int c = 0; c < columns; ++c) {
        m_oids.push_back(PQftype(result, c));
        m_types.push_back(typeOf(m_oids.back()));
    }
}

PostgresRows::~PostgresRows()
{
    // Values handed out were copied or converted, so they stay good after the result is freed.
    PQclear(m_result);
}

QString PostgresRows::columnName(int column) const
{
    return QString::fromUtf8(PQfname(m_result, column));
}

QVariant PostgresRows::value(int row, int column) const
{
    // Out of range gives an invalid variant, whereas a NULL is a valid one that carries the
    // column's type.
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return {};
    const QMetaType type = m_types[size_t(column)];
    // Must come before the text is read: libpq gives an empty string for a NULL, which would pass
    // for 0 or an empty text.
    if (PQgetisnull(m_result, row, column))
        return QVariant(type, nullptr);
    const char *val = PQgetvalue(m_result, row, column);
    const int length = PQgetlength(m_result, row, column);
    switch (type.id()) {
    case QMetaType::Bool:
        return QVariant(bool(val[0] == 't'));
    case QMetaType::QString:
        return QString::fromUtf8(val, length);
    case QMetaType::LongLong: {
        const QByteArray digits = QByteArray::fromRawData(val, length);
        // An unsigned value unless it is negative, as the Qt driver reads it.
        return val[0] == '-' ? QVariant(digits.toLongLong()) : QVariant(digits.toULongLong());
    }
    case QMetaType::Int:
        return std::atoi(val);
    case QMetaType::Double: {
        const bool numeric = m_oids[size_t(column)] == NumericOid;
        // The exact digits, so "12.30" keeps its last zero. The policy touches NUMERIC alone; real
        // and double precision columns are always doubles.
        if (numeric && m_policy == QSql::HighPrecision)
            return QString::fromLatin1(val, length);
        bool ok = false;
        double d = QByteArray::fromRawData(val, length).toDouble(&ok);
        if (!ok) {
            if (qstricmp(val, "NaN") == 0)
                d = std::numeric_limits<double>::quiet_NaN();
            else if (qstricmp(val, "Infinity") == 0)
                d = std::numeric_limits<double>::infinity();
            else if (qstricmp(val, "-Infinity") == 0)
                d = -std::numeric_limits<double>::infinity();
            else
                return QVariant();
        }
        // The cast drops the fraction: 12.9 gives 12 and -12.9 gives -12.
        if (numeric && m_policy == QSql::LowPrecisionInt64)
            return QVariant(qlonglong(d));
        if (numeric && m_policy == QSql::LowPrecisionInt32)
            return QVariant(int(d));
        return QVariant(d);
    }
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QString::fromLatin1(val, length), Qt::ISODate));
    case QMetaType::QTime:
        return QVariant(QTime::fromString(QString::fromLatin1(val, length), Qt::ISODate));
    case QMetaType::QDateTime: {
        // The stored time as the machine's local time; a zone of hours alone is made "+09:00".
        QString text = QString::fromLatin1(val, length);
        // Too short for a date, such as "infinity"; it also keeps the index below within the text.
        if (text.size() < 10)
            return QVariant(QDateTime());
        // "2024-05-01 10:00:00+09" has its sign third from the end and gets ":00"; in "+05:30"
        // that place holds the colon, so the text is left alone.
        const QChar sign = text[text.size() - 3];
        if (sign == u'-' || sign == u'+')
            text += QStringLiteral(":00");
        return QVariant(QDateTime::fromString(text, Qt::ISODate).toLocalTime());
    }
    case QMetaType::QByteArray: {
        size_t bytes = 0;
        unsigned char *data = PQunescapeBytea(reinterpret_cast<const unsigned char *>(val), &bytes);
        // Copied with its length, since the bytes may include zeros, before libpq's buffer is
        // freed.
        QByteArray out(reinterpret_cast<const char *>(data), qsizetype(bytes));
        PQfreemem(data);
        return QVariant(out);
    }
    default:
        return QVariant();
    }
}
