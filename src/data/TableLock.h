#pragma once

#include "data/DbTransaction.h"

#include <QStringList>

#include <optional>

// SQLite: how long this connection waits for another connection's lock while the object lives;
// the connection's own time comes back afterwards, and its way of waiting stays as it was.
// Nothing on PostgreSQL.
class SqliteWait {
public:
    SqliteWait(Db &db, int ms);
    ~SqliteWait();
    SqliteWait(const SqliteWait &) = delete;
    SqliteWait &operator=(const SqliteWait &) = delete;

private:
    Db *m_db;
    int m_before = 0;
};

// Begins a write transaction in tx and keeps every other writer off the tables until it ends, so
// that a long run reads and writes them without another seat's save in between: SQLite's write
// lock (BEGIN IMMEDIATE; it holds off every writer of the database), PostgreSQL's SHARE ROW
// EXCLUSIVE lock on each of `tables` (readers go on, writers wait). The tables of `readersToo` are
// locked first and against readers as well (ACCESS EXCLUSIVE): a save that reads one of them
// inside its own transaction either ends before the run takes its locks or reads what the run
// committed. SQLite's write lock does the same for saves, which take it before they read.
// The locks are waited for up to timeoutMs in all, for seats whose saves are under way; later
// statements of the transaction wait as the connection does. Raises DbError (kind RelatedBusy)
// when the locks are not had in time; tx stays empty then.
void BeginLocked(Db &db, std::optional<DbTransaction> &tx, const QStringList &tables, int timeoutMs,
                 const QStringList &readersToo = {});
