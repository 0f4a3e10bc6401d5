#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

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
    // Several names at once, all or none: true when this connection now holds each of them (shared
    // or alone as asked); false, with nothing more held, when another connection keeps one of them
    // out, whose name goes to refused when given. On PostgreSQL the names this connection does not
    // hold yet are tried in one statement, so that a save that locks a row per line pays one round
    // trip for all of them. Repeated names are taken once.
    bool tryLockAll(const QStringList &names, bool shared, QString *refused = nullptr);
    // Gives back one taking of the name, shared or alone.
    void unlock(const QString &name);
    // Gives back one taking of each name; those freed altogether go in one statement on PostgreSQL.
    void unlockEach(const QStringList &names);
    void unlockAll();
    bool holds(const QString &name) const { return m_held.contains(name); }
    // PostgreSQL, after the connection was made again: takes every lock held before once more
    // (the server freed them with the old session). A lock another connection took meanwhile is
    // no longer held; the first such name goes to refused and the answer is false.
    bool takeHeldAgain(QString *refused = nullptr);

    // The 63-bit key a name maps to.
    static qint64 keyOf(const QString &name);

private:
    bool take(const QString &name, bool shared);
    // PostgreSQL: the advisory locks of keys taken (take) or given back in one statement; the keys
    // the server refused.
    QList<qint64> pgLockKeys(const QList<qint64> &keys, bool shared, bool take);
    bool openLockFile();

    Db &m_db;
    int m_fd = -1;
    QHash<QString, int> m_held; // name -> nesting count
    QHash<QString, bool> m_shared; // name -> held shared
};
