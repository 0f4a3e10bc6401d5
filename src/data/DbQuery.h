#pragma once

#include "common/Currency.h"
#include "data/Db.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QTime>
#include <QVariant>

#include <optional>

// A NULL parameter.
struct DbNull {};
inline constexpr DbNull Null{};

// Conversions between program values and what the engines store. Money is the count of
// ten-thousandths (BIGINT), Booleans 0/1 (SMALLINT), dates "yyyy-MM-dd", times "HH:mm:ss[.zzz]",
// timestamps "yyyy-MM-dd HH:mm:ss[.zzz]" (ISO text on SQLite; DATE, TIME, TIMESTAMP on PostgreSQL);
// an invalid date, time or timestamp is NULL.
namespace DbValue {
QVariant param(DbNull);
QVariant param(int v);
QVariant param(qint64 v);
QVariant param(double v);
QVariant param(bool v);
QVariant param(const QString &v);
QVariant param(const char16_t *v);
QVariant param(Currency v);
QVariant param(QDate v);
QVariant param(QTime v);
QVariant param(const QDateTime &v);
QVariant param(const QByteArray &v);
template <typename T> QVariant param(const std::optional<T> &v) { return v ? param(*v) : param(Null); }

// Whether a value as the engine gives it back from its column (`stored`) is what a write of `param`
// (as param() above gives it) stores there: NULL only for NULL, numbers of the same kind and the
// same value (a double bit for bit, so that 0 and -0 differ), texts alike, a date of a PostgreSQL
// DATE column as its text. False whenever in doubt: a write that finds the same value again
// changes nothing a reader sees.
bool isStoredAs(const QVariant &stored, const QVariant &param);

// Readers: NULL gives "", 0, false, an invalid date; texts of numbers (PostgreSQL's NUMERIC sums,
// which the connection hands over as text) are read exactly, their whole part for an integer, and
// one beyond 64 bits raises DbError (OutOfRange).
QString toText(const QVariant &v);
int toInt(const QVariant &v);
qint64 toInt64(const QVariant &v);
double toReal(const QVariant &v);
bool toBool(const QVariant &v);
Currency toMoney(const QVariant &v);
QDate toDate(const QVariant &v);
QTime toTime(const QVariant &v);
QDateTime toTimestamp(const QVariant &v);
QByteArray toBlob(const QVariant &v);

// The readers above over a row of another reader than DbQuery: `Row` gives value(column) as the
// Qt driver hands it over.
template <typename Row>
class RowReaders {
public:
    QString text(int column) const { return toText(row().value(column)); }
    qint64 int64(int column) const { return toInt64(row().value(column)); }
    bool boolean(int column) const { return toBool(row().value(column)); }
    Currency money(int column) const { return toMoney(row().value(column)); }
    QDate date(int column) const { return toDate(row().value(column)); }

private:
    const Row &row() const { return static_cast<const Row &>(*this); }
};
} // namespace DbValue

// Asks a DbQuery for a statement that its connection keeps prepared (Db::takeQuery): for statements
// that the program runs again and again with other values, such as those of a slip save.
struct KeepPrepared {};
inline constexpr KeepPrepared Kept{};

// A prepared statement. Parameters are bound by position (0-based, "?") or by name (":Name");
// every failure raises DbError. A query must not outlive its Db.
class DbQuery {
public:
    DbQuery(Db &db, const QString &sql, bool forwardOnly = true);
    // The connection's kept statement of this text, given back when the query goes.
    DbQuery(Db &db, const QString &sql, KeepPrepared, bool forwardOnly = true);
    ~DbQuery();
    DbQuery(const DbQuery &) = delete;
    DbQuery &operator=(const DbQuery &) = delete;

    template <typename T> DbQuery &bind(int position, const T &value)
    {
        m_query.bindValue(position, DbValue::param(value));
        return *this;
    }
    template <typename T> DbQuery &bind(const QString &name, const T &value)
    {
        m_query.bindValue(name, DbValue::param(value));
        return *this;
    }

    // Runs the statement with the bound parameters; the parameters stay bound for the next run.
    DbQuery &exec();
    // Moves to the next row of the result; false after the last. A failure on the way (a damaged
    // page, an input/output error, a sum beyond range, a lost server) raises DbError: a loop over
    // the rows either reads them all or raises.
    bool next();
    // exec(), then true when there is a first row, which becomes the current one.
    bool first();
    int numRowsAffected() const { return m_query.numRowsAffected(); }
    QVariant lastInsertId() const { return m_query.lastInsertId(); }
    // Releases the result so that the statement can be run again without holding read locks.
    void finish() { m_query.finish(); }

    int columnCount() const;
    int columnIndex(const QString &name) const;
    QString columnName(int column) const;

    QVariant value(int column) const { return m_query.value(column); }
    QVariant value(const QString &name) const { return m_query.value(name); }
    bool isNull(int column) const { return m_query.isNull(column); }
    bool isNull(const QString &name) const { return m_query.isNull(name); }

    template <typename Col> QString text(Col c) const { return DbValue::toText(value(c)); }
    template <typename Col> int integer(Col c) const { return DbValue::toInt(value(c)); }
    template <typename Col> qint64 int64(Col c) const { return DbValue::toInt64(value(c)); }
    template <typename Col> double real(Col c) const { return DbValue::toReal(value(c)); }
    template <typename Col> bool boolean(Col c) const { return DbValue::toBool(value(c)); }
    template <typename Col> Currency money(Col c) const { return DbValue::toMoney(value(c)); }
    template <typename Col> QDate date(Col c) const { return DbValue::toDate(value(c)); }
    template <typename Col> QTime time(Col c) const { return DbValue::toTime(value(c)); }
    template <typename Col> QDateTime timestamp(Col c) const { return DbValue::toTimestamp(value(c)); }
    template <typename Col> QByteArray blob(Col c) const { return DbValue::toBlob(value(c)); }

    QSqlQuery &sqlQuery() { return m_query; }
    Db &db() const { return *m_db; }

private:
    Db *m_db;
    QSqlQuery m_query;
    QString m_keptSql; // the text it is kept under; empty when the query is its own
};
