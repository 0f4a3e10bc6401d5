#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Db;

// Locks on rows of the registers (a customer, a food, a goods item) through the lock service, so
// that a delete of the row and a save that refers to it never overlap: the save holds the rows it
// refers to shared for the length of its transaction, the delete holds its row alone.

// How long a delete of a register row waits for the saves that hold the row's lock shared.
inline constexpr int RegisterDeleteWaitMs = 2000;

// The name under which the lock service holds a row's lock: "<table>/<key>" ("Customer/12").
QString RowLockName(const QString &table, qint64 key);

// Some rows of one table.
struct RowLockKeys {
    QString table;
    QList<qint64> keys;
};

// Holds the locks of some rows of one or more tables for its lifetime (keys of 0 or below are left
// out, repeats taken once), all of them taken together (LockService::tryLockAll). acquired() is
// false, and nothing is held, when another connection holds one of them in a way that keeps this
// mode out.
class RowLocks {
public:
    enum class Mode { Shared, Sole };
    // Tries each lock once.
    RowLocks(Db &db, const QString &table, QList<qint64> keys, Mode mode);
    RowLocks(Db &db, const QList<RowLockKeys> &rows, Mode mode);
    // Tries again for up to waitMs when a lock is busy; whileWaiting (when given) is called
    // between tries, for the progress shown meanwhile.
    RowLocks(Db &db, const QString &table, QList<qint64> keys, Mode mode, int waitMs,
             const std::function<void()> &whileWaiting = {});
    RowLocks(Db &db, const QList<RowLockKeys> &rows, Mode mode, int waitMs,
             const std::function<void()> &whileWaiting = {});
    ~RowLocks();
    RowLocks(const RowLocks &) = delete;
    RowLocks &operator=(const RowLocks &) = delete;

    bool acquired() const { return m_acquired; }
    // Raises DbError RelatedBusy naming the table of a row that was busy when the locks were not
    // acquired.
    void raiseWhenBusy() const;

private:
    bool takeAll();
    void release();

    Db &m_db;
    QString m_table; // the table of the busy row (the first table until a try failed)
    QStringList m_wanted;
    QHash<QString, QString> m_tableOf; // lock name -> its table
    QStringList m_names;
    Mode m_mode;
    bool m_acquired = false;
};

// Tries `attempt` until it gives true or waitMs has passed, pausing a few milliseconds between
// tries and calling whileWaiting (when given) in each pause. True when an attempt succeeded.
bool RetryForAWhile(const std::function<bool()> &attempt, int waitMs, const std::function<void()> &whileWaiting = {});
