#pragma once

#include "data/Db.h"

// How a transaction reads and writes.
enum class TxMode {
    Write,        // takes the write lock at once on SQLite (BEGIN IMMEDIATE)
    ReadSnapshot, // one consistent view of every table, read only on PostgreSQL
};

// One transaction: begun by the constructor, rolled back by the destructor unless committed.
// Inside another transaction of the same Db it becomes a savepoint, so that a routine can keep its
// own guard and still run within its caller's save.
class DbTransaction {
public:
    explicit DbTransaction(Db &db, TxMode mode = TxMode::Write);
    ~DbTransaction();
    DbTransaction(const DbTransaction &) = delete;
    DbTransaction &operator=(const DbTransaction &) = delete;

    void commit();
    void rollback();
    bool isActive() const { return m_active; }
    bool isNested() const { return m_level > 1; }

private:
    Db &m_db;
    int m_level;
    TxMode m_mode;
    bool m_active = true;
};
