#include "data/DbQuery.h"

#include "common/Conversions.h"

#include <QSqlError>
#include <QSqlRecord>

#include <cmath>

namespace DbValue {

namespace {
const QVariant kNullText = QVariant(QMetaType::fromType<QString>());
}

QVariant param(DbNull) { return kNullText; }
QVariant param(int v) { return QVariant(v); }
QVariant param(qint64 v) { return QVariant(qlonglong(v)); }
QVariant param(double v)
{
    if (!std::isfinite(v))
        throw InvalidFloatOperation();
    return QVariant(v);
}
QVariant param(bool v) { return QVariant(v ? 1 : 0); }
QVariant param(const QString &v) { return v.isNull() ? QVariant(QStringLiteral("")) : QVariant(v); }
QVariant param(const char16_t *v) { return QVariant(QString::fromUtf16(v)); }
QVariant param(Currency v) { return QVariant(qlonglong(v.raw())); }

QVariant param(QDate v)
{
    if (!v.isValid())
        return kNullText;
    return QVariant(v.toString(QStringLiteral("yyyy-MM-dd")));
}

QVariant param(QTime v)
{
    if (!v.isValid())
        return kNullText;
    return QVariant(v.toString(v.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss")));
}

QVariant param(const QDateTime &v)
{
    if (!v.isValid())
        return kNullText;
    return QVariant(param(v.date()).toString() + u' ' + param(v.time()).toString());
}

QVariant param(const QByteArray &v)
{
    if (v.isNull())
        return QVariant(QMetaType::fromType<QByteArray>());
    return QVariant(v);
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
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            throw InvalidFloatOperation();
        return qint64(std::trunc(d));
    }
    default: {
        const QString s = v.toString();
        if (const auto i = ParseInteger(s))
            return *i;
        // A NUMERIC with decimals: cut toward zero.
        const qsizetype dot = s.indexOf(u'.');
        if (dot >= 0) {
            if (const auto i = ParseInteger(QStringView(s).left(dot)))
                return *i;
        }
        return 0;
    }
    }
}

int toInt(const QVariant &v)
{
    const qint64 i = toInt64(v);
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
    return QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
}

QTime toTime(const QVariant &v)
{
    if (v.isNull())
        return QTime();
    if (v.typeId() == QMetaType::QTime)
        return v.toTime();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().time();
    QString s = v.toString();
    if (s.size() > 10 && s[4] == u'-')
        s = s.mid(11); // a timestamp text: keep its time
    QTime t = QTime::fromString(s, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QTime::fromString(s, Qt::ISODate);
    return t;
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
    const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return QDateTime();
    const QTime t = s.size() > 11 ? toTime(QVariant(s.mid(11))) : QTime(0, 0);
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
    m_query.setForwardOnly(forwardOnly);
    if (!m_query.prepare(sql))
        db.raise(m_query.lastError());
}

DbQuery &DbQuery::exec()
{
    if (!m_query.exec())
        m_db->raise(m_query.lastError());
    return *this;
}

bool DbQuery::first()
{
    exec();
    return m_query.next();
}

int DbQuery::columnCount() const
{
    return m_query.record().count();
}

int DbQuery::columnIndex(const QString &name) const
{
    return m_query.record().indexOf(name);
}

QString DbQuery::columnName(int column) const
{
    return m_query.record().fieldName(column);
}
