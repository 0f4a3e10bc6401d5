#pragma once

#include "data/DbQuery.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantList>

#include <memory>

// Inserts many rows into one table as fast as the engine allows: the engine's own prepared
// statement reused for every row on SQLite, COPY on PostgreSQL. It runs inside the caller's transaction; nothing else may
// use the connection between the first add() and finish(). Values are given as DbValue::param()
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
    void flush(bool last);
    Db &m_db;
    QString m_table;
    QStringList m_columns;
    struct sqlite3_stmt *m_statement = nullptr; // SQLite: the engine's own prepared statement
    bool m_sqlite = false;
    void *m_conn = nullptr;            // PostgreSQL: the connection's PGconn during COPY
    bool m_copying = false;
    QByteArray m_buffer;
    qint64 m_rows = 0;
};
