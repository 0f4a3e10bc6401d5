#pragma once

#include <QHash>
#include <QString>

class Db;

// Named locks shared by every seat of one database, for work that must run alone (marking issued
// invoices, editing the forecast, ...). A lock belongs to the connection that took it and is freed
// by unlock(), by closing the connection or by the end of its process, so a crashed seat never
// leaves one behind.
//
// PostgreSQL: session advisory locks. SQLite: byte-range locks of the open file description on the
// file "mensalto.lck" in the database folder.
class LockService {
public:
    explicit LockService(Db &db);
    ~LockService();
    LockService(const LockService &) = delete;
    LockService &operator=(const LockService &) = delete;

    // True when this connection now holds the lock; false when another connection holds it (or
    // the lock file cannot be written). Taking a lock this connection holds already succeeds.
    bool tryLock(const QString &name);
    // The lock shared with other holders of it shared: refused only while a connection holds it
    // alone (tryLock), and it keeps tryLock of the name from others. A connection takes one name
    // either shared or alone, not both.
    bool tryLockShared(const QString &name);
    // Gives back one taking of the name, shared or alone.
    void unlock(const QString &name);
    void unlockAll();
    bool holds(const QString &name) const { return m_held.contains(name); }

    // The 63-bit key a name maps to.
    static qint64 keyOf(const QString &name);

private:
    bool take(const QString &name, bool shared);
    bool openLockFile();

    Db &m_db;
    int m_fd = -1;
    QHash<QString, int> m_held; // name -> nesting count
    QHash<QString, bool> m_shared; // name -> held shared
};
