#pragma once

#include "data/Db.h"

#include <optional>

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

// A transaction of its own for work that may also run inside a caller's transaction: begun only
// when none is open. Inside one, the work simply joins it (no savepoint, no extra round trip): a
// failure raises, and the caller's rollback undoes the work with everything else. For work that
// its callers never recover from halfway (a few statements of a save).
class OwnTransaction {
public:
    explicit OwnTransaction(Db &db)
    {
        if (!db.inTransaction())
            m_tx.emplace(db);
    }
    void commit()
    {
        if (m_tx)
            m_tx->commit();
    }

private:
    std::optional<DbTransaction> m_tx;
};
