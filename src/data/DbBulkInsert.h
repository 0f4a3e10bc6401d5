#pragma once

#include "data/DbQuery.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantList>

#include <memory>

struct sqlite3;

// Inserts many rows into one table as fast as the engine allows: a prepared statement reused for
// every row on SQLite, COPY on PostgreSQL (rows are buffered and sent in chunks, each one whole COPY,
// so that the connection stays free for other work and other inserts between add() calls). It runs
// inside the caller's transaction. Values are given as DbValue::param()
// gives them (see DbQuery.h), so any value a DbQuery binds can be added.
class DbBulkInsert {
public:
    DbBulkInsert(Db &db, const QString &table, const QStringList &columns);
    ~DbBulkInsert();
    DbBulkInsert(const DbBulkInsert &) = delete;
    DbBulkInsert &operator=(const DbBulkInsert &) = delete;

    // One row: one value per column, in the columns' order.
    void add(const QVariantList &values);
    template <typename... T> void addRow(const T &...values) { add(QVariantList{DbValue::param(values)...}); }
    // Sends what is buffered and ends the insert; raises DbError when the engine refused a row.
    void finish();
    qint64 rowCount() const { return m_rows; }

private:
    void flush();
    void insertSqlite(const QVariantList &values);
    [[noreturn]] void raiseSqlite();
    Db &m_db;
    QString m_table;
    QStringList m_columns;
    sqlite3 *m_sqlite = nullptr;       // SQLite: the connection and the prepared insert
    void *m_statement = nullptr;
    void *m_conn = nullptr;            // PostgreSQL: the connection's PGconn during COPY
    QByteArray m_buffer;
    qint64 m_rows = 0;
};
