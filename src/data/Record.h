#pragma once

#include "common/Currency.h"
#include "data/Schema.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <QVariant>

#include <limits>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

// One row of a table of the schema description: a value per column, in the table's column order,
// plus the values as last read from or written to the database (what RecordGateway compares with
// to notice a change by another seat). Values are held as the program's types:
//   VARCHAR, MEMO                      QString
//   BOOLEAN                            bool
//   SMALLINT, WORD, INTEGER, identity  qint64 (int is taken too)
//   FLOAT                              double (integers are taken too)
//   MONEY, DECIMAL                     Currency
//   DATE, TIME, TIMESTAMP              QDate, QTime, QDateTime (a QDate is taken for a timestamp)
//   BLOB, GRAPHIC                      QByteArray
// or NULL. An invalid date, time or timestamp and a null QByteArray are NULL. A value of another
// kind is a programming error (std::invalid_argument), and so is a column the table does not have.
class Record {
public:
    // Every column NULL.
    explicit Record(const TableDef &table);
    // A row for insert: every column holds its default (today for a TODAY default), NULL where it
    // has none.
    static Record fresh(const TableDef &table, const QDate &today = QDate::currentDate());

    const TableDef &table() const { return *m_table; }
    // The position of a column, without regard to case.
    int indexOf(const QString &column) const;

    const QVariant &value(int index) const
    {
        resolve(m_values, index);
        return m_values.at(index);
    }
    const QVariant &value(const QString &column) const { return value(indexOf(column)); }
    void setValue(int index, const QVariant &value);
    void setValue(const QString &column, const QVariant &value) { setValue(indexOf(column), value); }
    // Any program value of the list above: set(u"FirstClaim"_qs, Currency::fromYen(500)).
    template <typename T> void set(const QString &column, const T &value)
    {
        setValue(indexOf(column), QVariant::fromValue(value));
    }
    void setNull(const QString &column) { setValue(indexOf(column), QVariant()); }
    bool isNull(int index) const { return value(index).isNull(); }
    bool isNull(const QString &column) const { return isNull(indexOf(column)); }

    // Typed reads: NULL gives "", 0, false, an invalid date, time or timestamp, empty bytes. Asking a
    // column for a type it does not hold is a programming error (std::invalid_argument).
    QString text(const QString &column) const { return text(indexOf(column)); }
    int integer(const QString &column) const { return integer(indexOf(column)); }
    qint64 int64(const QString &column) const { return int64(indexOf(column)); }
    double real(const QString &column) const { return real(indexOf(column)); }
    bool boolean(const QString &column) const { return boolean(indexOf(column)); }
    Currency money(const QString &column) const { return money(indexOf(column)); }
    QDate date(const QString &column) const { return date(indexOf(column)); }
    QTime time(const QString &column) const { return time(indexOf(column)); }
    QDateTime timestamp(const QString &column) const { return timestamp(indexOf(column)); }
    QByteArray blob(const QString &column) const { return blob(indexOf(column)); }
    QString text(int index) const;
    int integer(int index) const;
    qint64 int64(int index) const;
    double real(int index) const;
    bool boolean(int index) const;
    Currency money(int index) const;
    QDate date(int index) const;
    QTime time(int index) const;
    QDateTime timestamp(int index) const;
    QByteArray blob(int index) const;

    // A digest of the rows that belong to this one (a slip's lines) as they were when this row was
    // read or written with them, so that a save can tell that another seat changed them meanwhile.
    // Empty when none was taken. The gateway neither reads nor writes it.
    const QByteArray &partsStamp() const { return m_partsStamp; }
    void setPartsStamp(const QByteArray &stamp) { m_partsStamp = stamp; }

    // True once the row was read from the database or written to it (and not deleted since).
    bool isStored() const { return m_isStored; }
    // A column's value as last read or written.
    const QVariant &storedValue(int index) const
    {
        resolve(m_stored, index);
        return m_stored.at(index);
    }

private:
    friend class RecordGateway;
    // A row as read: the values (one per column, as a Record holds them) are also the stored ones.
    Record(const TableDef &table, QList<QVariant> &&values)
        : m_table(&table), m_values(std::move(values)), m_stored(m_values), m_isStored(true)
    {
    }
    const ColumnDef &columnAt(int index, bool (*fits)(ColType), const char *what) const;
    // A timestamp read from SQLite stays the engine's text until it is asked for: the gateway
    // compares and stamps the version column by that text, and turning a text into a local
    // QDateTime costs a time-zone look-up.
    void resolve(QList<QVariant> &values, int index) const
    {
        if (values.at(index).typeId() == QMetaType::QString && m_table->columns.at(index).type == ColType::Timestamp)
            resolveTimestamp(values, index);
    }
    void resolveTimestamp(QList<QVariant> &values, int index) const;

    const TableDef *m_table;
    mutable QList<QVariant> m_values;
    mutable QList<QVariant> m_stored;
    QByteArray m_partsStamp;
    bool m_isStored = false;
};

// A program value as a column of its type holds it in a Record (see Record): raises
// std::invalid_argument for a value of another kind.
QVariant ColumnValue(const ColumnDef &column, const QVariant &value);

// What a write binds for a column: the column's write rules applied to the value (ColumnDef in
// data/Schema.h: empty texts and nullzero numbers as NULL, NULL of a nonull column as 0, false or
// ""), then checked (texts by CheckColumnText, integers against their type's range, numbers
// finite) and converted as DbValue::param converts. A refused value raises DbError (CannotEncode,
// TooLong or OutOfRange) whose message names the table and the column, and the field's caption
// when one is given.
QVariant ColumnParam(const TableDef &table, const ColumnDef &column, const QVariant &value,
                     const QString &caption = QString());
// The same for a caller that knows whether the column is part of the table's primary key (rows
// made many at a time).
QVariant ColumnParam(const TableDef &table, const ColumnDef &column, bool key, const QVariant &value);
// What a lookup binds for a column (a key, a WHERE value): the value converted as DbValue::param
// converts, without the write rules.
QVariant ColumnLookupParam(const ColumnDef &column, const QVariant &value);

// ---- plain structs as records ---------------------------------------------------------------------

// One member of a plain struct T and the column it holds.
template <typename T>
using RecordField = std::variant<QString T::*, int T::*, bool T::*, double T::*, Currency T::*, QDate T::*,
                                 QDateTime T::*, qint64 T::*, QByteArray T::*, QTime T::*>;
template <typename T> struct RecordMember {
    const char *column;
    RecordField<T> field;
};

namespace RecordDetail {
// What a write stores for a value as a Record holds it: the write rules applied and checked, as
// ColumnParam says (key: the column is part of the table's primary key).
QVariant storedValue(const TableDef &table, const ColumnDef &column, bool key, const QVariant &value,
                     const QString &caption);
// A value as a Record holds it, converted as DbValue::param converts.
QVariant param(const ColumnDef &column, const QVariant &value);
// A value as the engine returned it (the driver's types, texts of dates) as a Record holds it.
QVariant fromDb(const ColumnDef &column, const QVariant &value);

// Whether a Record's value is already the member's value (as Record::setValue would store it).
template <typename M> bool holds(const QVariant &v, const M &member)
{
    if constexpr (std::is_same_v<M, int> || std::is_same_v<M, qint64>)
        return v.typeId() == QMetaType::LongLong && *static_cast<const qlonglong *>(v.constData()) == member;
    else if constexpr (std::is_same_v<M, QString> || std::is_same_v<M, bool> || std::is_same_v<M, Currency>)
        return v.typeId() == qMetaTypeId<M>() && *static_cast<const M *>(v.constData()) == member;
    else
        return false; // floating point, dates, times and bytes: always set
}

// Whether a member of type M can hold a column of type t.
template <typename M> bool fits(ColType t)
{
    if constexpr (std::is_same_v<M, QString>)
        return t == ColType::VarChar || t == ColType::Memo;
    else if constexpr (std::is_same_v<M, int> || std::is_same_v<M, qint64>)
        return t == ColType::SmallInt || t == ColType::Word || t == ColType::Integer || t == ColType::AutoInc
            || t == ColType::RecordId;
    else if constexpr (std::is_same_v<M, bool>)
        return t == ColType::Boolean;
    else if constexpr (std::is_same_v<M, double>)
        return t == ColType::Float;
    else if constexpr (std::is_same_v<M, Currency>)
        return t == ColType::Money || t == ColType::Decimal;
    else if constexpr (std::is_same_v<M, QDate>)
        return t == ColType::Date;
    else if constexpr (std::is_same_v<M, QTime>)
        return t == ColType::Time;
    else if constexpr (std::is_same_v<M, QDateTime>)
        return t == ColType::Timestamp;
    else
        return t == ColType::Blob || t == ColType::Graphic;
}
} // namespace RecordDetail

// How the members of a plain struct map to the columns of one table, so that a window keeps its
// own struct (struct CustomerRow) and loads and saves it through RecordGateway without SQL. The
// column names are looked up once. write() sets the mapped columns only: the others keep what was
// read, so an update never blanks a column the struct does not know.
template <typename T> class RecordMapping {
public:
    // Raises std::invalid_argument for a column the table does not have, or a member whose type
    // cannot hold its column.
    RecordMapping(const TableDef &table, std::vector<RecordMember<T>> members) : m_table(&table)
    {
        for (const RecordMember<T> &m : members) {
            const int index = table.columnIndex(QString::fromLatin1(m.column));
            if (index < 0)
                throw std::invalid_argument(std::string("no column ") + m.column + " in " + table.name.toStdString());
            const ColType type = table.columns[index].type;
            const bool ok = std::visit([&](auto member) {
                using M = std::remove_cvref_t<decltype(std::declval<T &>().*member)>;
                return RecordDetail::fits<M>(type);
            }, m.field);
            if (!ok)
                throw std::invalid_argument(std::string("member type does not fit column ") + m.column);
            m_members.push_back({index, m.field});
        }
    }

    const TableDef &table() const { return *m_table; }

    // Every mapped member from the record: NULL as "", 0, false or an invalid date.
    void read(const Record &record, T &row) const
    {
        check(record);
        for (const Mapped &m : m_members) {
            std::visit([&](auto member) {
                using M = std::remove_cvref_t<decltype(row.*member)>;
                if constexpr (std::is_same_v<M, QString>)
                    row.*member = record.text(m.index);
                else if constexpr (std::is_same_v<M, int>)
                    row.*member = record.integer(m.index);
                else if constexpr (std::is_same_v<M, qint64>)
                    row.*member = record.int64(m.index);
                else if constexpr (std::is_same_v<M, bool>)
                    row.*member = record.boolean(m.index);
                else if constexpr (std::is_same_v<M, double>)
                    row.*member = record.real(m.index);
                else if constexpr (std::is_same_v<M, Currency>)
                    row.*member = record.money(m.index);
                else if constexpr (std::is_same_v<M, QDate>)
                    row.*member = record.date(m.index);
                else if constexpr (std::is_same_v<M, QTime>)
                    row.*member = record.time(m.index);
                else if constexpr (std::is_same_v<M, QDateTime>)
                    row.*member = record.timestamp(m.index);
                else
                    row.*member = record.blob(m.index);
            }, m.field);
        }
    }
    T read(const Record &record) const
    {
        T row{};
        read(record, row);
        return row;
    }

    // Every mapped column from the struct; the record's other columns stay as they are.
    void write(const T &row, Record &record) const
    {
        check(record);
        for (const Mapped &m : m_members)
            std::visit([&](auto member) {
                // A column that already holds the value is left alone (a read row stays shared).
                if (!RecordDetail::holds(record.value(m.index), row.*member))
                    record.setValue(m.index, QVariant::fromValue(row.*member));
            }, m.field);
    }

private:
    struct Mapped {
        int index;
        RecordField<T> field;
    };
    void check(const Record &record) const
    {
        if (&record.table() != m_table && record.table().name != m_table->name)
            throw std::invalid_argument("a record of another table");
    }
    const TableDef *m_table;
    std::vector<Mapped> m_members;
};
