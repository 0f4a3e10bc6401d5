#pragma once

// The floors' reads on the engines' own interfaces, apart from the program's reading code: a
// statement of the sqlite3 C interface, and a libpq connection of the floor's own whose results are
// read as libpq gives them (every value as its text).

#include "FloorValues.h"
#include "data/Db.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace floors {

// A statement on a SQLite connection, its parameters bound in order: texts first, then integers.
class SqliteRows {
public:
    SqliteRows(sqlite3 *h, const char *sql, std::vector<std::string> texts = {}, const std::vector<qint64> &numbers = {})
        : m_h(h), m_texts(std::move(texts))
    {
        if (sqlite3_prepare_v2(h, sql, -1, &m_st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(h));
            std::exit(2);
        }
        int at = 1;
        for (const std::string &t : m_texts)
            sqlite3_bind_text(m_st, at++, t.c_str(), int(t.size()), SQLITE_STATIC);
        for (const qint64 n : numbers)
            sqlite3_bind_int64(m_st, at++, n);
    }
    ~SqliteRows() { sqlite3_finalize(m_st); }
    SqliteRows(const SqliteRows &) = delete;
    SqliteRows &operator=(const SqliteRows &) = delete;

    // The next row; false after the last (a failure ends the benchmark).
    bool next()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE) {
            std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(m_h));
            std::exit(2);
        }
        return false;
    }
    // Runs the statement again with `number` bound at parameter `at` (from 1).
    void again(int at, qint64 number)
    {
        sqlite3_reset(m_st);
        sqlite3_bind_int64(m_st, at, number);
    }
    int type(int c) const { return sqlite3_column_type(m_st, c); }
    bool null(int c) const { return type(c) == SQLITE_NULL; }
    qint64 whole(int c) const { return sqlite3_column_int64(m_st, c); }
    double real(int c) const { return sqlite3_column_double(m_st, c); }
    QByteArrayView text(int c) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_st, c));
        return QByteArrayView(p, sqlite3_column_bytes(m_st, c));
    }
    QDate day(int c) const
    {
        const QByteArrayView t = text(c);
        return IsoDayOfText(t.data(), t.size());
    }

private:
    sqlite3 *m_h;
    sqlite3_stmt *m_st = nullptr;
    std::vector<std::string> m_texts;
};

inline std::string IsoText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

// A libpq connection of the floor's own to the database `db` works on, opened outside the timing.
class PgReader {
public:
    explicit PgReader(const Db &db) : m_conn(PQconnectdb(db.pgParams().toConnInfo(true).toUtf8().constData()))
    {
        if (PQstatus(m_conn) != CONNECTION_OK)
            fail();
        exec("SET datestyle TO 'ISO, YMD'");
    }
    ~PgReader() { PQfinish(m_conn); }
    PgReader(const PgReader &) = delete;
    PgReader &operator=(const PgReader &) = delete;

    void exec(const char *sql)
    {
        PGresult *r = PQexec(m_conn, sql);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        if (!ok)
            fail();
    }

    // The rows of `sql` ($1, $2, ... for `params`, each as its text), as libpq gives them.
    class Result {
    public:
        explicit Result(PGresult *r) : m_r(r) {}
        ~Result() { PQclear(m_r); }
        Result(const Result &) = delete;
        Result &operator=(const Result &) = delete;
        int rows() const { return PQntuples(m_r); }
        int columns() const { return PQnfields(m_r); }
        bool null(int row, int c) const { return PQgetisnull(m_r, row, c); }
        QByteArrayView text(int row, int c) const { return QByteArrayView(PQgetvalue(m_r, row, c), PQgetlength(m_r, row, c)); }
        qint64 whole(int row, int c) const { return WholeOfText(text(row, c)); }
        double real(int row, int c) const { return std::strtod(PQgetvalue(m_r, row, c), nullptr); }
        QDate day(int row, int c) const { return IsoDayOfText(PQgetvalue(m_r, row, c), PQgetlength(m_r, row, c)); }

    private:
        PGresult *m_r;
    };

    Result query(const char *sql, const std::vector<QByteArray> &params = {})
    {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.isNull() ? nullptr : p.constData());
        PGresult *r = PQexecParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            PQclear(r);
            fail();
        }
        return Result(r);
    }

    // The rows of `sql` ($1, $2, ... for `params`) handed to `eachRow(result, row)` one by one as the
    // server sends them, never all held at once (libpq's single-row mode, as a forward-only read
    // streams them); the count of rows.
    template <typename EachRow>
    qint64 stream(const char *sql, const std::vector<QByteArray> &params, const EachRow &eachRow)
    {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.isNull() ? nullptr : p.constData());
        if (!PQsendQueryParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0) || !PQsetSingleRowMode(m_conn))
            fail();
        qint64 rows = 0;
        bool ok = true;
        while (PGresult *r = PQgetResult(m_conn)) {
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_SINGLE_TUPLE) {
                const Result row(r);
                eachRow(row, 0);
                ++rows;
                continue;
            }
            if (status != PGRES_TUPLES_OK)
                ok = false;
            PQclear(r);
        }
        if (!ok)
            fail();
        return rows;
    }

    // A statement that returns no rows, with its parameters.
    void command(const char *sql, const std::vector<QByteArray> &params)
    {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.isNull() ? nullptr : p.constData());
        PGresult *r = PQexecParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok)
            fail();
    }

    // `sql` prepared on the connection as `name`, for queryPrepared.
    void prepare(const char *name, const char *sql)
    {
        PGresult *r = PQprepare(m_conn, name, sql, 0, nullptr);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok)
            fail();
    }
    Result queryPrepared(const char *name, const std::vector<QByteArray> &params)
    {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.isNull() ? nullptr : p.constData());
        PGresult *r = PQexecPrepared(m_conn, name, int(values.size()), values.data(), nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            PQclear(r);
            fail();
        }
        return Result(r);
    }

private:
    [[noreturn]] void fail()
    {
        std::fprintf(stderr, "floor: %s\n", PQerrorMessage(m_conn));
        std::exit(2);
    }

    PGconn *m_conn;
};

// `sql` with each "?" in turn made "$1", "$2", ... (the statements so written hold no "?" else).
inline QByteArray PgNumbered(const QString &sql)
{
    QByteArray out;
    int n = 0;
    for (const char c : sql.toUtf8())
        out += c == '?' ? '$' + QByteArray::number(++n) : QByteArray(1, c);
    return out;
}

inline QByteArray PgDay(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
}

} // namespace floors
