#pragma once

#include "data/Db.h"

#include <optional>

// How a transaction reads and writes.
enum class TxMode {
    Write,        // takes the write lock at once on SQLite (BEGIN IMMEDIATE)
    ReadSnapshot, // one consistent view of every table, for reading only: nothing is saved inside it
                  // (SQLite: BEGIN DEFERRED; PostgreSQL: REPEATABLE READ, READ ONLY)
};

// One transaction: begun by the constructor, rolled back by the destructor unless committed.
// Inside another transaction of the same Db it becomes a savepoint, so that a routine can keep its
// own guard and still run within its caller's save.
// A transaction that writes is refused inside one that only reads (a long read lets window events
// run, and one of them may start a save): the constructor raises DbError with SavedNothingWhileRead
// before anything is sent, so that the save is told and nothing of it is written.
class DbTransaction {
public:
    static constexpr char16_t SavedNothingWhileRead[] =
        u"データを読み込んでいる間は保存できません。変更は保存されていません。\n読み込みが終わってから、もう一度保存してください。";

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
// when none is open. Inside one that writes, the work simply joins it (no savepoint, no extra round
// trip): a failure raises, and the caller's rollback undoes the work with everything else. Inside
// one that only reads, it is refused as DbTransaction is. For work that its callers never recover
// from halfway (a few statements of a save).
class OwnTransaction {
public:
    explicit OwnTransaction(Db &db)
    {
        if (!db.inWriteTransaction())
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

// A read of several statements that sees one state of the database: on SQLite one read transaction
// instead of one begun and ended by the engine for every statement run (and every key looked up),
// on PostgreSQL one snapshot (REPEATABLE READ, READ ONLY). It is a DbTransaction of TxMode::ReadSnapshot
// begun when no transaction is open; inside an open one the read simply joins it (a save's own reads
// see what it has written so far). It ends with its scope, or by end(); ending a read never raises.
// While it is open the connection saves nothing: a DbTransaction begun meanwhile is refused (see
// DbTransaction).
class DbReadTransaction {
public:
    explicit DbReadTransaction(Db &db)
    {
        if (!db.inTransaction())
            m_tx.emplace(db, TxMode::ReadSnapshot);
    }
    ~DbReadTransaction() { end(); }
    DbReadTransaction(const DbReadTransaction &) = delete;
    DbReadTransaction &operator=(const DbReadTransaction &) = delete;

    // True when this read began the transaction (none was open), false when it joined one.
    bool ownsTransaction() const { return m_tx.has_value(); }
    void end()
    {
        if (!m_tx)
            return;
        try {
            m_tx->commit();
        } catch (...) {
            // A read has nothing to keep: what could not be ended is rolled back.
        }
        m_tx.reset();
    }

private:
    std::optional<DbTransaction> m_tx;
};
