#pragma once

#include "data/DbQuery.h"

#include <QByteArray>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

struct sqlite3;

// Inserts many rows into one table as fast as the engine allows: on SQLite rows are gathered and
// written by a prepared statement of many rows at a time, on PostgreSQL by COPY (rows are buffered and
// sent in chunks, each one whole COPY, so that the connection stays free for other work and other
// inserts between add() calls). It runs inside the caller's transaction. Values are given as
// DbValue::param() gives them (see DbQuery.h), so any value a DbQuery binds can be added. A row the
// engine refuses is reported by the add() that sends its group, or by finish().
//
// On a server a chunk is sent whole and its answer waited for, so that the connection is free
// between two add() calls. An insert that has the connection to itself until finish() may be made
// Overlapped: its chunks go on one COPY that stays open until finish(), so that the server writes
// one chunk while the caller makes the next, as it would read a file. A row the server refused is
// then reported by finish(), which must come before the commit; nothing else may use the
// connection meanwhile. An overlapped insert dropped unfinished abandons its COPY, which fails the
// transaction.
enum class BulkSending { Waited, Overlapped };

class DbBulkInsert {
public:
    DbBulkInsert(Db &db, const QString &table, const QStringList &columns, BulkSending sending = BulkSending::Waited);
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
    void endCopy();
    void readAnswer();
    void appendCopyValue(qsizetype column, const QVariant &v);
    void *prepareSqlite(int rows);
    void writeSqlite(void *statement, qsizetype from, qsizetype rows);
    void bindSqlite(void *statement, int at, qsizetype column, const QVariant &v);
    [[noreturn]] void raiseSqlite();
    Db &m_db;
    QString m_table;
    QStringList m_columns;
    // SQLite: the connection, the statements of a whole group and of one row, the rows gathered
    // for the next group and the bytes bound until its step. Both engines: each column's last
    // text as sent (kinds, dates and names repeat from row to row).
    sqlite3 *m_sqlite = nullptr;
    void *m_group = nullptr;
    void *m_single = nullptr;
    int m_groupRows = 0;
    QList<QVariantList> m_gathered;
    std::vector<QByteArray> m_held;
    QList<QString> m_lastText;
    QList<QByteArray> m_lastUtf8;
    void *m_conn = nullptr; // PostgreSQL: the connection's PGconn during COPY
    QByteArray m_buffer;
    bool m_overlapped = false;
    bool m_copyOpen = false;  // a COPY was started and not ended
    bool m_answerDue = false; // a COPY was ended whose answer has not been read
    qint64 m_rows = 0;
    bool m_finished = false;
};
