/*
 * Runs numbered prepared statements with text parameters on either engine, so a benchmark can time
 * the same work without the program's own database layer. FloorOf picks the engine; the caller
 * then prepares each statement under a number, turns values into text with the text() overloads
 * and calls run, rows or scan. A null QByteArray among the parameters stands for SQL NULL.
 * Transactions are left to the caller through exec. The SQLite floor works inside the program's
 * own connection and its transaction, while the PostgreSQL floor has a separate connection that
 * sees only what others have committed. Engine errors are thrown as std::runtime_error.
 */
#pragma once

// The floor of write benchmarks: the same rows written the plainest way, statements prepared once
// and run with their parameters as text, through the engine's own C API (SQLite) or libpq
// (PostgreSQL), committed as often as the program commits.

#include "common/Currency.h"
#include "data/Db.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace floors {

class Floor {
public:
    virtual ~Floor() = default;
    virtual void exec(const char *sql) = 0;
    // Runs a prepared statement; the first column of its first row as a number (0 without one).
    virtual qint64 run(int statement, const QList<QByteArray> &params) = 0;
    // Runs a prepared statement; every row it returns, each value as text.
    virtual QList<QList<QByteArray>> rows(int statement, const QList<QByteArray> &params) = 0;
    // Runs a prepared statement; each row it returns handed to row, its values as the engine's own
    // text, seen only during the call.
    virtual void scan(int statement, const QList<QByteArray> &params,
                      const std::function<void(const QList<QByteArrayView> &)> &row) = 0;
    // SQL with $1, $2, ... for its parameters.
    virtual void prepare(int statement, const QByteArray &sql, int paramCount) = 0;
    // Lets a caller prepare each number once: PostgreSQL refuses a second statement of the same
    // name on one connection.
    virtual bool prepared(int statement) const = 0;
};

class SqliteFloor : public Floor {
public:
    // The raw handle of a connection of the program (it knows the database's collation).
    explicit SqliteFloor(sqlite3 *handle) : m_db(handle) {}
    ~SqliteFloor() override
    {
        // Only the statements belong to the floor, the connection does not. They must be finalized
        // before the program closes that connection, so the floor has to go first.
        for (sqlite3_stmt *st : m_statements)
            sqlite3_finalize(st);
    }
    void exec(const char *sql) override
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    void prepare(int statement, const QByteArray &sql, int) override
    {
        // SQLite counts the parameters itself, so the count is ignored. It treats $1 as a name and
        // numbers names by first appearance, so the SQL must first mention them in the order $1,
        // $2, ... for bindAll's positions to match.
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        m_statements.insert(statement, st);
    }
    qint64 run(int statement, const QList<QByteArray> &params) override
    {
        sqlite3_stmt *st = m_statements.value(statement);
        bindAll(st, params);
        qint64 value = 0;
        const int rc = sqlite3_step(st);
        // One step is enough: SQLite makes all the changes of an INSERT, UPDATE or DELETE with
        // RETURNING before it hands out the first row. A statement without rows goes straight to
        // SQLITE_DONE and leaves 0.
        if (rc == SQLITE_ROW)
            value = sqlite3_column_int64(st, 0);
        else if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        // Ends the execution, so that the statement can be bound again and no longer holds its
        // read of the database open. Reset keeps the bindings: a later call with fewer parameters
        // would reuse the old values for the rest.
        sqlite3_reset(st);
        return value;
    }
    QList<QList<QByteArray>> rows(int statement, const QList<QByteArray> &params) override
    {
        sqlite3_stmt *st = m_statements.value(statement);
        bindAll(st, params);
        QList<QList<QByteArray>> out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QList<QByteArray> row;
            // A NULL column comes back as a null QByteArray, an empty text as an empty one that is
            // not null.
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row << QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
            out << row;
        }
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(st);
        return out;
    }
    void scan(int statement, const QList<QByteArray> &params,
              const std::function<void(const QList<QByteArrayView> &)> &row) override
    {
        sqlite3_stmt *st = m_statements.value(statement);
        bindAll(st, params);
        // One list serves all rows; only the views in it are replaced.
        QList<QByteArrayView> values(sqlite3_column_count(st));
        int rc;
        // Rows are handed over while the statement is still running, and each step invalidates the
        // views of the row before. The callback must copy what it keeps and must not run this same
        // statement number.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int c = 0; c < values.size(); ++c)
                values[c] = QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
            row(values);
        }
        // Reset comes before the check so that a failed scan leaves the statement usable too; rc
        // already holds the outcome, and reset reports the same error again.
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    bool prepared(int statement) const override { return m_statements.contains(statement); }

private:
    static void bindAll(sqlite3_stmt *st, const QList<QByteArray> &params)
    {
        for (int i = 0; i < params.size(); ++i) {
            // Null and empty differ here: a null array is bound as NULL, an empty one as ''.
            // Numbers also go in as text and become numbers through the affinity of the column
            // they are stored in or compared with.
            if (params[i].isNull())
                sqlite3_bind_null(st, i + 1);
            else
                sqlite3_bind_text(st, i + 1, params[i].constData(), int(params[i].size()), SQLITE_TRANSIENT);
        }
    }

    sqlite3 *m_db = nullptr;
    QHash<int, sqlite3_stmt *> m_statements;
};

class PostgresFloor : public Floor {
public:
    explicit PostgresFloor(const PgConnectParams &p) : m_conn(PQconnectdb(p.toConnInfo(true).toUtf8().constData()))
    {
        // Makes dates come back as yyyy-MM-dd whatever the server's default. Being the first
        // command, it is also where a failed connection shows, as an exception.
        exec("SET datestyle TO 'ISO, YMD'");
    }
    ~PostgresFloor() override { PQfinish(m_conn); }
    void exec(const char *sql) override
    {
        PGresult *r = PQexec(m_conn, sql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        // The message read below belongs to the connection, not to the result, so it outlives
        // PQclear.
        PQclear(r);
        if (!ok)
            throw std::runtime_error(PQerrorMessage(m_conn));
    }
    void prepare(int statement, const QByteArray &sql, int paramCount) override
    {
        // The number in decimal is the statement's name on the server. Without given types the
        // server infers each parameter's type from the SQL, which is how a text such as "12" can
        // fill an integer column.
        PGresult *r = PQprepare(m_conn, QByteArray::number(statement).constData(), sql.constData(), paramCount, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok)
            throw std::runtime_error(PQerrorMessage(m_conn));
        m_prepared.insert(statement);
    }
    qint64 run(int statement, const QList<QByteArray> &params) override
    {
        // Pointers into params, valid for the call only. With no lengths or formats passed, libpq
        // reads each as zero-terminated text and a null pointer as NULL.
        QList<const char *> values;
        for (const QByteArray &p : params)
            values << (p.isNull() ? nullptr : p.constData());
        PGresult *r = PQexecPrepared(m_conn, QByteArray::number(statement).constData(), int(values.size()),
                                     values.constData(), nullptr, nullptr, 0);
        qint64 value = 0;
        // The value has to be read before PQclear frees the result. A NULL arrives as an empty
        // text and gives 0, as on SQLite.
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
            value = QByteArray(PQgetvalue(r, 0, 0)).toLongLong();
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        if (!ok)
            throw std::runtime_error(PQerrorMessage(m_conn));
        return value;
    }
    QList<QList<QByteArray>> rows(int statement, const QList<QByteArray> &params) override
    {
        QList<const char *> values;
        for (const QByteArray &p : params)
            values << (p.isNull() ? nullptr : p.constData());
        PGresult *r = PQexecPrepared(m_conn, QByteArray::number(statement).constData(), int(values.size()),
                                     values.constData(), nullptr, nullptr, 0);
        QList<QList<QByteArray>> out;
        // Stricter than run: a statement that returns no row set (PGRES_COMMAND_OK) counts as a
        // failure here and in scan.
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        for (int i = 0; ok && i < PQntuples(r); ++i) {
            QList<QByteArray> row;
            // libpq gives NULL as an empty text, so unlike on SQLite the caller cannot tell the
            // two apart.
            for (int c = 0; c < PQnfields(r); ++c)
                row << QByteArray(PQgetvalue(r, i, c), PQgetlength(r, i, c));
            out << row;
        }
        PQclear(r);
        if (!ok)
            throw std::runtime_error(PQerrorMessage(m_conn));
        return out;
    }
    void scan(int statement, const QList<QByteArray> &params,
              const std::function<void(const QList<QByteArrayView> &)> &row) override
    {
        QList<const char *> values;
        for (const QByteArray &p : params)
            values << (p.isNull() ? nullptr : p.constData());
        // The whole result is in memory before the first callback, where SQLite steps row by row.
        // The views point into it and die at PQclear.
        PGresult *r = PQexecPrepared(m_conn, QByteArray::number(statement).constData(), int(values.size()),
                                     values.constData(), nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        QList<QByteArrayView> fields(ok ? PQnfields(r) : 0);
        for (int i = 0; ok && i < PQntuples(r); ++i) {
            for (int c = 0; c < fields.size(); ++c)
                fields[c] = QByteArrayView(PQgetvalue(r, i, c), PQgetlength(r, i, c));
            row(fields);
        }
        PQclear(r);
        if (!ok)
            throw std::runtime_error(PQerrorMessage(m_conn));
    }
    bool prepared(int statement) const override { return m_prepared.contains(statement); }

private:
    QSet<int> m_prepared;
    PGconn *m_conn;
};

// The floor of a connection of the program: its own handle on SQLite, a libpq connection to the
// same database on PostgreSQL.
inline std::unique_ptr<Floor> FloorOf(Db &db)
{
    if (db.isSqlite())
        return std::make_unique<SqliteFloor>(db.sqliteHandle());
    return std::make_unique<PostgresFloor>(db.pgParams());
}

inline QByteArray text(qint64 v) { return QByteArray::number(v); }
inline QByteArray text(int v) { return QByteArray::number(v); }
// A string literal would also choose this overload, since a pointer converts to bool before it
// converts to QString; wrap texts in QString.
inline QByteArray text(bool v) { return v ? QByteArray("1") : QByteArray("0"); }
inline QByteArray text(Currency v) { return QByteArray::number(v.raw()); }
// 17 significant digits bring back exactly the same double: 0.1 is written as 0.10000000000000001.
inline QByteArray text(double v) { return QByteArray::number(v, 'g', 17); }
// An invalid date becomes a null array and so is stored as NULL.
inline QByteArray text(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")).toUtf8() : QByteArray(); }
inline QByteArray text(const QString &s) { return s.toUtf8(); }

} // namespace floors
