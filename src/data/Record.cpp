// Rows as values per column of the schema description, and the write rules of each column.

#include "data/Record.h"

#include "data/DbQuery.h"

#include <cmath>

namespace {

// Bool is left out on purpose of the list: integer columns accept it by a test of their own in
// ColumnValue, while a floating-point column refuses it.
bool isIntegral(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void wrongKind(const ColumnDef &column, const QVariant &value)
{
    // A value of the wrong kind is reported as std::invalid_argument, apart from the DbError that
    // storedValue raises for a number out of range.
    throw std::invalid_argument(QStringLiteral("a value of type %1 for column %2")
                                    .arg(QString::fromLatin1(value.typeName()), column.name)
                                    .toStdString());
}

// Unchecked: v must hold a QString, so callers rule out NULL first. The reference points into v
// and lives no longer than it does.
const QString &textOf(const QVariant &v)
{
    return *static_cast<const QString *>(v.constData());
}

} // namespace

// ---- values as a Record holds them ------------------------------------------------------------

QVariant ColumnValue(const ColumnDef &column, const QVariant &value)
{
    // Nulls of any type become the one untyped null, so a NULL looks the same whatever column it
    // came from.
    if (!value.isValid() || value.isNull())
        return QVariant();
    const int id = value.typeId();
    // Only conversions that keep the meaning are made. A text is not parsed into a number nor a
    // double cut to an integer; each break leads to the exception at the end.
    switch (column.type) {
    case ColType::VarChar:
    case ColType::Memo:
        if (id == QMetaType::QString)
            return value;
        break;
    case ColType::Boolean:
        if (id == QMetaType::Bool)
            return value;
        if (isIntegral(id))
            return QVariant(value.toLongLong() != 0);
        break;
    case ColType::SmallInt:
    case ColType::Word:
    case ColType::Integer:
    case ColType::AutoInc:
    case ColType::RecordId:
        if (id == QMetaType::LongLong)
            return value;
        // Integer columns of all widths hold a qlonglong. Whether the number fits the column is
        // not asked here but in storedValue, when it is written.
        if (isIntegral(id) || id == QMetaType::Bool)
            return QVariant(qlonglong(value.toLongLong()));
        break;
    case ColType::Float:
        if (id == QMetaType::Double)
            return value;
        if (id == QMetaType::Float || isIntegral(id))
            return QVariant(value.toDouble());
        break;
    case ColType::Money:
    case ColType::Decimal:
        // Nothing but Currency is taken, not even a double, so binary rounding cannot slip into an
        // amount unnoticed.
        if (id == qMetaTypeId<Currency>())
            return value;
        break;
    case ColType::Date:
        if (id == QMetaType::QDate)
            return value.toDate().isValid() ? value : QVariant();
        break;
    case ColType::Time:
        if (id == QMetaType::QTime)
            return value.toTime().isValid() ? value : QVariant();
        break;
    case ColType::Timestamp:
        if (id == QMetaType::QDateTime)
            return value.toDateTime().isValid() ? value : QVariant();
        // A date alone stands for its midnight.
        if (id == QMetaType::QDate)
            return value.toDate().isValid() ? QVariant(QDateTime(value.toDate(), QTime(0, 0))) : QVariant();
        break;
    case ColType::Blob:
    case ColType::Graphic:
        // A null array is NULL, an empty one is a value; fromDb keeps to the same distinction.
        if (id == QMetaType::QByteArray)
            return value.toByteArray().isNull() ? QVariant() : value;
        break;
    }
    wrongKind(column, value);
}

namespace RecordDetail {

// Applies the column's write rules to a value that ColumnValue has already brought to the column's
// kind; the casts below rely on that. It settles NULL against empty or zero and raises DbError for
// numbers the column cannot hold.
QVariant storedValue(const TableDef &table, const ColumnDef &column, bool key, const QVariant &value,
                     const QString &caption)
{
    if (column.isText()) {
        if (value.isNull() || textOf(value).isEmpty()) {
            // A column with a text default reads NULL as that default: an emptied text stays "".
            const bool hasTextDefault = column.defaultKind == DefaultKind::Value && !textOf(column.defaultValue).isEmpty();
            // Elsewhere an empty text is written as NULL. A key part or a NOT NULL column cannot
            // take that, so there even a NULL becomes "".
            return column.noNull || key || hasTextDefault ? QVariant(QStringLiteral("")) : QVariant();
        }
        CheckColumnText(table, column, textOf(value), caption);
        return value;
    }
    if (value.isNull()) {
        // A NULL for a NOT NULL column is replaced by the zero of its type, in the same form
        // ColumnValue would give it.
        if (!column.noNull)
            return value;
        switch (column.type) {
        case ColType::Boolean: return QVariant(false);
        case ColType::Float: return QVariant(0.0);
        case ColType::Money:
        case ColType::Decimal: return QVariant::fromValue(Currency());
        default: return QVariant(qlonglong(0));
        }
    }
    switch (column.type) {
    case ColType::SmallInt:
    case ColType::Word:
    case ColType::Integer:
    case ColType::AutoInc:
    case ColType::RecordId: {
        const qint64 n = value.toLongLong();
        // Zero means "nothing entered" in a nullZero column and is written as NULL.
        if (n == 0 && column.nullZero)
            return QVariant();
        // The 32-bit limits stand for Integer, AutoInc and RecordId; the two narrower types
        // replace them. 40000 passes for a Word (0 to 65535) but is refused for a SmallInt (up to
        // 32767).
        qint64 low = std::numeric_limits<qint32>::min();
        qint64 high = std::numeric_limits<qint32>::max();
        if (column.type == ColType::SmallInt) {
            low = std::numeric_limits<qint16>::min();
            high = std::numeric_limits<qint16>::max();
        } else if (column.type == ColType::Word) {
            low = 0;
            high = std::numeric_limits<quint16>::max();
        }
        if (n < low || n > high)
            throw DbError(DbErrorKind::OutOfRange, QStringLiteral("%1は%2から%3までの整数です。")
                                                       .arg(ColumnMessageName(table, column, caption))
                                                       .arg(low)
                                                       .arg(high));
        return value;
    }
    case ColType::Float: {
        const double d = value.toDouble();
        // Tested before the zero rule, so NaN and the infinities raise an error instead of
        // reaching the database.
        if (!std::isfinite(d))
            throw DbError(DbErrorKind::OutOfRange,
                          QStringLiteral("%1に無効な数値が入力されました。").arg(ColumnMessageName(table, column, caption)));
        if (d == 0 && column.nullZero)
            return QVariant();
        return value;
    }
    case ColType::Money:
    case ColType::Decimal:
        if (column.nullZero && value.value<Currency>().isZero())
            return QVariant();
        return value;
    default:
        return value;
    }
}

// Picks the DbValue::param overload by the column's type, not the variant's, so value must already
// be of the column's kind. No write rule is applied here.
QVariant param(const ColumnDef &column, const QVariant &value)
{
    if (value.isNull())
        return DbValue::param(Null);
    switch (column.type) {
    case ColType::VarChar:
    case ColType::Memo:
        return DbValue::param(textOf(value));
    case ColType::Boolean:
        return DbValue::param(value.toBool());
    case ColType::SmallInt:
    case ColType::Word:
    case ColType::Integer:
    case ColType::AutoInc:
    case ColType::RecordId:
        return DbValue::param(qint64(value.toLongLong()));
    case ColType::Float:
        return DbValue::param(value.toDouble());
    case ColType::Money:
    case ColType::Decimal:
        return DbValue::param(value.value<Currency>());
    case ColType::Date:
        return DbValue::param(value.toDate());
    case ColType::Time:
        return DbValue::param(value.toTime());
    case ColType::Timestamp:
        // A timestamp not yet resolved is still text; it is bound back unchanged rather than
        // parsed and formatted again.
        if (value.typeId() == QMetaType::QString)
            return value; // as the engine gave it (Record::resolve)
        return DbValue::param(value.toDateTime());
    case ColType::Blob:
    case ColType::Graphic:
        return DbValue::param(value.toByteArray());
    }
    return value;
}

// The way back from the database: whatever type the driver returned is converted to the one
// ColumnValue uses for the column, so values read and values set can be handled alike.
QVariant fromDb(const ColumnDef &column, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (column.type) {
    case ColType::VarChar:
    case ColType::Memo:
        return DbValue::toText(value);
    case ColType::Boolean:
        return DbValue::toBool(value);
    case ColType::SmallInt:
    case ColType::Word:
    case ColType::Integer:
    case ColType::AutoInc:
    case ColType::RecordId:
        return qlonglong(DbValue::toInt64(value));
    case ColType::Float:
        return DbValue::toReal(value);
    case ColType::Money:
    case ColType::Decimal:
        return QVariant::fromValue(DbValue::toMoney(value));
    case ColType::Date: {
        const QDate d = DbValue::toDate(value);
        // An invalid date is kept as NULL, as ColumnValue does; times and timestamps below follow
        // the same rule.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case ColType::Time: {
        const QTime t = DbValue::toTime(value);
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case ColType::Timestamp: {
        const QDateTime t = DbValue::toTimestamp(value);
        return t.isValid() ? QVariant(t) : QVariant();
    }
    case ColType::Blob:
    case ColType::Graphic: {
        // Empty bytes are not NULL.
        QByteArray b = value.toByteArray();
        // QByteArray("") is empty but not null, so ColumnValue would not turn it into NULL later.
        if (b.isNull())
            b = QByteArray("");
        return b;
    }
    }
    return QVariant();
}

} // namespace RecordDetail

// Three steps in a fixed order: ColumnValue fixes the kind, storedValue applies the write rules,
// param binds. Whether the column is a key part is looked up by name, ignoring case.
QVariant ColumnParam(const TableDef &table, const ColumnDef &column, const QVariant &value, const QString &caption)
{
    const bool key = table.primaryKey.contains(column.name, Qt::CaseInsensitive);
    return RecordDetail::param(column, RecordDetail::storedValue(table, column, key, ColumnValue(column, value), caption));
}

// For a caller that already knows whether the column is a key part: the same steps without the
// lookup, and with no caption for error messages.
QVariant ColumnParam(const TableDef &table, const ColumnDef &column, bool key, const QVariant &value)
{
    return RecordDetail::param(column, RecordDetail::storedValue(table, column, key, ColumnValue(column, value), QString()));
}

// For comparing rather than writing, so storedValue is left out: 0 stays 0 in a nullZero column,
// "" is not turned into NULL, and no range is checked.
QVariant ColumnLookupParam(const ColumnDef &column, const QVariant &value)
{
    return RecordDetail::param(column, ColumnValue(column, value));
}

// ---- Record ------------------------------------------------------------------------------------

Record::Record(const TableDef &table)
    : m_table(&table), m_values(table.columns.size()), m_stored(table.columns.size())
{
}

// Fills the current values from the column defaults for the given day and leaves m_stored all
// NULL. The record keeps a pointer to table, which must outlive it.
Record Record::fresh(const TableDef &table, const QDate &today)
{
    Record r(table);
    for (qsizetype i = 0; i < table.columns.size(); ++i)
        r.m_values[i] = ColumnValue(table.columns[i], table.columns[i].defaultFor(today));
    return r;
}

int Record::indexOf(const QString &column) const
{
    const QList<ColumnDef> &columns = m_table->columns;
    // An exact match is tried first; only a name that differs falls through to the table's own
    // lookup. An unknown name throws, so the index returned is never negative.
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].name == column)
            return int(i);
    const int i = m_table->columnIndex(column);
    if (i < 0)
        throw std::invalid_argument(QStringLiteral("no column %1 in %2").arg(column, m_table->name).toStdString());
    return i;
}

void Record::setValue(int index, const QVariant &value)
{
    const ColumnDef &c = m_table->columns.at(index);
    // The common case first: a text for a text column, a whole number for an integer column.
    const int id = value.typeId();
    // ColumnValue would return these as they are, so the call is saved. A typed null can be stored
    // this way, so test for NULL with isNull(), not isValid().
    if ((id == QMetaType::QString && c.isText()) || (id == QMetaType::LongLong && RecordDetail::fits<qint64>(c.type)))
        m_values[index] = value;
    else
        m_values[index] = ColumnValue(c, value);
}

// Turns the engine's text into a QDateTime in the list handed in. A text that gives no valid time
// becomes NULL.
void Record::resolveTimestamp(QList<QVariant> &values, int index) const
{
    const QDateTime t = DbValue::toTimestamp(values.at(index));
    values[index] = t.isValid() ? QVariant(t) : QVariant();
}

// The guard of the typed readers below: fits says whether the column's type suits the C++ type
// asked for, and what names it in the message. They call it for the check and ignore the result.
const ColumnDef &Record::columnAt(int index, bool (*fits)(ColType), const char *what) const
{
    const ColumnDef &c = m_table->columns.at(index);
    if (!fits(c.type))
        throw std::invalid_argument(
            QStringLiteral("%1.%2 is not a %3 column").arg(m_table->name, c.name, QLatin1String(what)).toStdString());
    return c;
}

QString Record::text(int index) const
{
    columnAt(index, RecordDetail::fits<QString>, "text");
    const QVariant &v = value(index);
    // NULL reads as an empty text that is not null. The order matters, as textOf may only be
    // called on a variant that holds a text.
    if (v.isNull() || textOf(v).isNull())
        return QStringLiteral("");
    return textOf(v);
}

qint64 Record::int64(int index) const
{
    columnAt(index, RecordDetail::fits<qint64>, "integer");
    // NULL reads as 0 here, as 0.0 in real() and as false in boolean(); a caller that must tell
    // them apart has to look at value().
    return value(index).toLongLong();
}

int Record::integer(int index) const
{
    const qint64 n = int64(index);
    // A record can hold more than the column takes until it is written, so 3000000000 throws here
    // instead of wrapping to a wrong number.
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        throw std::out_of_range("integer out of range");
    return int(n);
}

double Record::real(int index) const
{
    columnAt(index, RecordDetail::fits<double>, "floating-point");
    return value(index).toDouble();
}

bool Record::boolean(int index) const
{
    columnAt(index, RecordDetail::fits<bool>, "Boolean");
    return value(index).toBool();
}

Currency Record::money(int index) const
{
    columnAt(index, RecordDetail::fits<Currency>, "money");
    // NULL gives a default Currency, the same amount storedValue writes for it in a NOT NULL
    // column.
    return value(index).value<Currency>();
}

QDate Record::date(int index) const
{
    columnAt(index, RecordDetail::fits<QDate>, "date");
    // NULL reads as an invalid date, so check isValid() before calculating with it; time() and
    // timestamp() behave likewise.
    return value(index).toDate();
}

QTime Record::time(int index) const
{
    columnAt(index, RecordDetail::fits<QTime>, "time");
    return value(index).toTime();
}

QDateTime Record::timestamp(int index) const
{
    columnAt(index, RecordDetail::fits<QDateTime>, "timestamp");
    return value(index).toDateTime();
}

QByteArray Record::blob(int index) const
{
    columnAt(index, RecordDetail::fits<QByteArray>, "blob");
    // NULL gives a null array and an empty blob an empty one; isNull() tells them apart, isEmpty()
    // does not.
    return value(index).toByteArray();
}
