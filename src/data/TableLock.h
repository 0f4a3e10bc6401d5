#pragma once

#include "data/DbTransaction.h"

#include <QStringList>

#include <optional>

struct sqlite3;

// SQLite: how long this connection waits for another connection's lock while the object lives;
// the connection's own time is set back afterwards. Nothing on PostgreSQL.
class SqliteWait {
public:
    SqliteWait(Db &db, int ms);
    ~SqliteWait();
    SqliteWait(const SqliteWait &) = delete;
    SqliteWait &operator=(const SqliteWait &) = delete;

private:
    sqlite3 *m_handle;
    int m_before = 0;
};

// Begins a write transaction in tx and keeps every other writer off the tables until it ends, so
// that a long run reads and writes them without another seat's save in between: SQLite's write
// lock (BEGIN IMMEDIATE; it holds off every writer of the database), PostgreSQL's SHARE ROW
// EXCLUSIVE lock on each table (readers go on, writers wait). Either waits up to timeoutMs for
// writers already under way. Raises DbError when the lock is not had in time; tx stays empty then.
void BeginLocked(Db &db, std::optional<DbTransaction> &tx, const QStringList &tables, int timeoutMs);
