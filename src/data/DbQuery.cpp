/*
 * Turns program values into what the engines store and back, and runs prepared statements with
 * them. Values bound through DbQuery::bind() pass param(), which reduces them to integers,
 * doubles, texts or blobs, with dates and times as ISO text. Columns come back through the readers
 * (toText() to toBlob()), which take the driver's own types as well as texts. exec() runs the
 * statement, next() steps to a row, and the readers work on that current row. Errors of the Qt
 * query go to Db::raise(), and a statement borrowed from the connection is handed back by the
 * destructor.
 */
#include "data/DbQuery.h"

#include "common/Conversions.h"

#include <QSqlError>
#include <QSqlRecord>

#include <cmath>
#include <cstring>
#include <utility>

namespace DbValue {

namespace {
// The NULL bound for Null and for invalid dates, times and timestamps. It carries the text type,
// the same type as the ISO texts it stands in for.
const QVariant kNullText = QVariant(QMetaType::fromType<QString>());

// Dates and times as fixed ISO texts, written and read digit by digit: rows are read and written by
// the hundred thousand, and QDate::toString / fromString go through the locale's format parser.
void appendDigits(QString &out, int value, int width)
{
    // Filled from the right, so leading zeros come by themselves: 7 with width 2 gives "07". The
    // buffer limits width to 4, which a year needs.
    char16_t buffer[4];
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    out.append(reinterpret_cast<const QChar *>(buffer), width);
}

QString isoDate(QDate d)
{
    // Four digits hold only the years 1 to 9999; other years go to Qt's formatter.
    if (d.year() < 1 || d.year() > 9999)
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    QString out;
    // Room for a whole timestamp, 10 + 1 + 12 characters, so that param(QDateTime) can append the
    // time without growing the text.
    out.reserve(23);
    appendDigits(out, d.year(), 4);
    out += u'-';
    appendDigits(out, d.month(), 2);
    out += u'-';
    appendDigits(out, d.day(), 2);
    return out;
}

// "HH:mm:ss", or "HH:mm:ss.zzz" when there are milliseconds.
void appendTime(QString &out, QTime t)
{
    appendDigits(out, t.hour(), 2);
    out += u':';
    appendDigits(out, t.minute(), 2);
    out += u':';
    appendDigits(out, t.second(), 2);
    if (t.msec()) {
        out += u'.';
        appendDigits(out, t.msec(), 3);
    }
}

// The number of n digits at s[at], or -1.
int digitsAt(QStringView s, qsizetype at, int n)
{
    // A text that ends too early gives -1 like a wrong character, so callers may pass texts of any
    // length.
    if (at + n > s.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "yyyy-MM-dd" at the start of s.
QDate parseIsoDate(QStringView s)
{
    const int y = digitsAt(s, 0, 4);
    const int m = digitsAt(s, 5, 2);
    const int d = digitsAt(s, 8, 2);
    // The digit tests come first: a day read at 8 and 9 proves at least ten characters, so s[4]
    // and s[7] exist. What follows the tenth character is ignored here, so "2024-05-17 08:30:00"
    // gives 17 May 2024.
    if (y < 0 || m < 0 || d < 0 || s[4] != u'-' || s[7] != u'-')
        return QDate::fromString(s.left(10).toString(), QStringLiteral("yyyy-MM-dd"));
    return QDate(y, m, d);
}

// "HH:mm:ss" or "HH:mm:ss.zzz"; other forms as Qt's ISO parser reads them.
QTime parseIsoTime(QStringView s)
{
    // The length is tested before any character is read. "08:30:05.250" gives 250 ms; a fraction
    // of another length, as in "08:30:05.25", goes to Qt's parser below.
    if ((s.size() == 8 || (s.size() == 12 && s[8] == u'.')) && s[2] == u':' && s[5] == u':') {
        const int h = digitsAt(s, 0, 2);
        const int m = digitsAt(s, 3, 2);
        const int sec = digitsAt(s, 6, 2);
        const int ms = s.size() == 12 ? digitsAt(s, 9, 3) : 0;
        if (h >= 0 && m >= 0 && sec >= 0 && ms >= 0)
            return QTime(h, m, sec, ms);
    }
    const QString text = s.toString();
    QTime t = QTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QTime::fromString(text, Qt::ISODate);
    return t;
}
// An optional sign and digits.
bool isWholeNumberText(QStringView s)
{
    if (!s.isEmpty() && (s[0] == u'-' || s[0] == u'+'))
        s = s.mid(1);
    // A sign alone is no number.
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

QVariant param(DbNull) { return kNullText; }
QVariant param(int v) { return QVariant(v); }
QVariant param(qint64 v) { return QVariant(qlonglong(v)); }
QVariant param(double v)
{
    // NaN and the infinities are refused here, before they can reach a statement.
    if (!std::isfinite(v))
        throw InvalidFloatOperation();
    return QVariant(v);
}
QVariant param(bool v) { return QVariant(v ? 1 : 0); }
// Qt's SQL drivers bind a null QString as NULL, so it is replaced by an empty text. A text column
// gets NULL only when the caller asks for it with Null or an empty std::optional.
QVariant param(const QString &v) { return v.isNull() ? QVariant(QStringLiteral("")) : QVariant(v); }
QVariant param(const char16_t *v) { return QVariant(QString::fromUtf16(v)); }
// The raw count is bound unscaled, so no rounding enters: 12.5 goes out as 125000, and toMoney()
// takes it back the same way.
QVariant param(Currency v) { return QVariant(qlonglong(v.raw())); }

QVariant param(QDate v)
{
    if (!v.isValid())
        return kNullText;
    return QVariant(isoDate(v));
}

QVariant param(QTime v)
{
    if (!v.isValid())
        return kNullText;
    QString out;
    out.reserve(12);
    appendTime(out, v);
    return QVariant(out);
}

QVariant param(const QDateTime &v)
{
    if (!v.isValid())
        return kNullText;
    QString out = isoDate(v.date());
    out += u' ';
    appendTime(out, v.time());
    return QVariant(out);
}

QVariant param(const QByteArray &v)
{
    // A null array becomes NULL, while an empty array that is not null stays a blob of no bytes.
    if (v.isNull())
        return QVariant(QMetaType::fromType<QByteArray>());
    return QVariant(v);
}

bool isStoredAs(const QVariant &stored, const QVariant &param)
{
    // Nulls are settled here, so the comparisons below work on real values only.
    if (stored.isNull() || param.isNull())
        return stored.isNull() && param.isNull();
    const auto integral = [](int type) {
        return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Short
            || type == QMetaType::Long || type == QMetaType::UInt || type == QMetaType::UShort;
    };
    const int kind = param.typeId();
    const int storedKind = stored.typeId();
    // In the unsigned case the sign is tested before the cast: -1 as quint64 would be
    // 18446744073709551615 and could equal a large stored value.
    if (integral(kind)) {
        // The Qt driver gives a BIGINT of PostgreSQL unsigned unless it is negative.
        if (storedKind == QMetaType::ULongLong)
            return param.toLongLong() >= 0 && stored.toULongLong() == quint64(param.toLongLong());
        return integral(storedKind) && stored.toLongLong() == param.toLongLong();
    }
    if (kind == QMetaType::Double) {
        if (storedKind != QMetaType::Double)
            return false;
        const double a = stored.toDouble(), b = param.toDouble();
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
    if (kind == QMetaType::QString) {
        if (storedKind == QMetaType::QString)
            return *static_cast<const QString *>(stored.constData()) == *static_cast<const QString *>(param.constData());
        // The date is turned into the ISO text that a write would bind. The qualified name is
        // needed because the parameter hides the function param().
        if (storedKind == QMetaType::QDate)
            return DbValue::param(stored.toDate()) == param;
        return false;
    }
    if (kind == QMetaType::QByteArray)
        return storedKind == QMetaType::QByteArray && stored.toByteArray() == param.toByteArray();
    // Kinds not handled above count as different, which costs at most a write that changes
    // nothing.
    return false;
}

QString toText(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("");
    return v.toString();
}

qint64 toInt64(const QVariant &v)
{
    if (v.isNull())
        return 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // The limit lies just below 2^63 (about 9.223e18), so the cast that follows stays in
        // range. The fraction is dropped toward zero: -2.7 gives -2.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            throw InvalidFloatOperation();
        return qint64(std::trunc(d));
    }
    default: {
        // A text is tried as an exact integer first, then by its whole part: "123.75" gives 123,
        // "12345678901234567890.5" raises SumOutOfRange(), and a text that is no number gives 0.
        const QString s = v.toString();
        if (const auto i = ParseInteger(s))
            return *i;
        // A NUMERIC with decimals: cut toward zero.
        const qsizetype dot = s.indexOf(u'.');
        const QStringView whole = dot >= 0 ? QStringView(s).left(dot) : QStringView(s);
        if (dot >= 0) {
            if (const auto i = ParseInteger(whole))
                return *i;
        }
        // A number all the same, but beyond 64 bits (a sum of many large amounts): never a
        // wrapped or zero value.
        if (isWholeNumberText(whole.trimmed()))
            throw SumOutOfRange();
        return 0;
    }
    }
}

int toInt(const QVariant &v)
{
    const qint64 i = toInt64(v);
    // Checked rather than narrowed: 3000000000 raises std::out_of_range, whereas a text beyond 64
    // bits has already raised DbError in toInt64().
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        throw std::out_of_range("integer out of range");
    return int(i);
}

double toReal(const QVariant &v)
{
    if (v.isNull())
        return 0.0;
    if (v.typeId() == QMetaType::QString) {
        const auto d = ParseFloat(v.toString());
        return d ? *d : 0.0;
    }
    return v.toDouble();
}

bool toBool(const QVariant &v)
{
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        // Only these words mean true; other texts are read as numbers, so "0.5", cut to 0, is
        // false.
        if (s.compare(QStringLiteral("t"), Qt::CaseInsensitive) == 0 || s.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return true;
        return toInt64(v) != 0;
    }
    return toInt64(v) != 0;
}

Currency toMoney(const QVariant &v)
{
    return Currency::fromRaw(toInt64(v));
}

QDate toDate(const QVariant &v)
{
    if (v.isNull())
        return QDate();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString s = v.toString();
    if (s.size() < 10)
        return QDate::fromString(s, QStringLiteral("yyyy-MM-dd"));
    return parseIsoDate(s);
}

QTime toTime(const QVariant &v)
{
    if (v.isNull())
        return QTime();
    if (v.typeId() == QMetaType::QTime)
        return v.toTime();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().time();
    const QString s = v.toString();
    // The dash tells "2024-05-17 08:30:00" from "08:30:05.250", which is also longer than ten
    // characters but has a digit at that place.
    if (s.size() > 10 && s[4] == u'-')
        return parseIsoTime(QStringView(s).mid(11)); // a timestamp text: keep its time
    return parseIsoTime(s);
}

QDateTime toTimestamp(const QVariant &v)
{
    if (v.isNull())
        return QDateTime();
    if (v.typeId() == QMetaType::QDateTime) {
        QDateTime d = v.toDateTime();
        // Stored without a zone: keep the wall-clock value.
        return QDateTime(d.date(), d.time());
    }
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    const QString s = v.toString();
    // An unreadable date makes the whole timestamp invalid, whereas a missing or unreadable time
    // counts as midnight: "2024-05-17" gives 00:00 on that day.
    const QDate d = s.size() < 10 ? QDate() : parseIsoDate(s);
    if (!d.isValid())
        return QDateTime();
    const QTime t = s.size() > 11 ? parseIsoTime(QStringView(s).mid(11)) : QTime(0, 0);
    return QDateTime(d, t.isValid() ? t : QTime(0, 0));
}

QByteArray toBlob(const QVariant &v)
{
    if (v.isNull())
        return QByteArray();
    return v.toByteArray();
}

} // namespace DbValue

DbQuery::DbQuery(Db &db, const QString &sql, bool forwardOnly) : m_db(&db), m_query(db.connection())
{
    // Asked before the prepare, just as exec() and next() ask before they touch the engine.
    db.refuseInsideProgressHandler(sql);
    m_query.setForwardOnly(forwardOnly);
    if (!m_query.prepare(sql))
        db.raise(m_query.lastError());
}

// m_keptSql is both the key under which the statement is given back and the mark that it is
// borrowed; the other constructor leaves it empty.
DbQuery::DbQuery(Db &db, const QString &sql, KeepPrepared, bool forwardOnly)
    : m_db(&db), m_query(db.takeQuery(sql, forwardOnly)), m_keptSql(sql)
{
}

DbQuery::~DbQuery()
{
    if (m_keptSql.isEmpty())
        return;
    // An exception must not leave a destructor: it would end the program.
    try {
        m_db->giveBackQuery(m_keptSql, m_query);
    } catch (...) {
        // A query that cannot be kept is simply freed.
    }
}

DbQuery &DbQuery::exec()
{
    m_db->refuseInsideProgressHandler(m_query.lastQuery());
    // Prepared on a session that has ended since (the server restarted and the connection was
    // made again): prepared anew on the session in use, with the values bound. The old statement
    // is never run there, nor freed there.
    if (m_query.driver() != m_db->connection().driver()) {
        // Copied before m_query is replaced, then bound again by position.
        const QVariantList values = m_query.boundValues();
        QSqlQuery fresh(m_db->connection());
        fresh.setForwardOnly(m_query.isForwardOnly());
        if (!fresh.prepare(m_query.lastQuery()))
            m_db->raise(fresh.lastError());
        for (int i = 0; i < values.size(); ++i)
            fresh.bindValue(i, values[i]);
        // Swapped in only once the new statement is prepared and bound. After a failed prepare
        // m_query still has its old driver, so the next exec() tries again.
        m_query = std::move(fresh);
    }
    if (!m_query.exec())
        m_db->raise(m_query.lastError());
    return *this;
}

bool DbQuery::next()
{
    m_db->refuseInsideProgressHandler(m_query.lastQuery());
    if (m_query.next())
        return true;
    // The end of the rows, or a step that failed: only the failure leaves an error behind.
    if (m_query.lastError().isValid())
        m_db->raise(m_query.lastError());
    return false;
}

bool DbQuery::first()
{
    // Each call runs the statement anew, so calling first() twice executes it twice.
    exec();
    return next();
}

int DbQuery::columnCount() const
{
    // record() builds a description of the columns on each call, so a loop over many rows should
    // ask once beforehand.
    return m_query.record().count();
}

int DbQuery::columnIndex(const QString &name) const
{
    // Gives -1 when no column has the name; Qt compares the names without regard to case.
    return m_query.record().indexOf(name);
}

QString DbQuery::columnName(int column) const
{
    return m_query.record().fieldName(column);
}
