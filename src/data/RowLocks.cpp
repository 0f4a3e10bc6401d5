/*
 * Takes locks on register rows through the lock service of a Db, all together or not at all, and
 * gives them back on destruction. The constructors lead into the last one, which turns tables and
 * keys into a list of distinct lock names and has RetryForAWhile call takeAll until it succeeds or
 * the time is up. A busy row does not raise by itself: the caller must ask acquired() or call
 * raiseWhenBusy() before it relies on the locks.
 */
#include "data/RowLocks.h"

#include "data/Db.h"
#include "data/DbError.h"
#include "data/LockService.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <utility>

QString RowLockName(const QString &table, qint64 key)
{
    return table + u'/' + QString::number(key);
}

RowLocks::RowLocks(Db &db, const QString &table, QList<qint64> keys, Mode mode)
    : RowLocks(db, {RowLockKeys{table, std::move(keys)}}, mode, 0)
{
}

RowLocks::RowLocks(Db &db, const QList<RowLockKeys> &rows, Mode mode) : RowLocks(db, rows, mode, 0) {}

RowLocks::RowLocks(Db &db, const QString &table, QList<qint64> keys, Mode mode, int waitMs,
                   const std::function<void()> &whileWaiting)
    : RowLocks(db, {RowLockKeys{table, std::move(keys)}}, mode, waitMs, whileWaiting)
{
}

RowLocks::RowLocks(Db &db, const QList<RowLockKeys> &rows, Mode mode, int waitMs,
                   const std::function<void()> &whileWaiting)
    : m_db(db), m_mode(mode)
{
    for (const RowLockKeys &r : rows) {
        if (m_table.isEmpty())
            m_table = r.table;
        QList<qint64> keys = r.keys;
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        for (qint64 key : keys) {
            if (key <= 0)
                continue;
            const QString name = RowLockName(r.table, key);
            if (m_tableOf.contains(name))
                continue;
            m_wanted << name;
            m_tableOf.insert(name, r.table);
        }
    }
    m_acquired = RetryForAWhile([this] { return takeAll(); }, waitMs, whileWaiting);
}

RowLocks::~RowLocks()
{
    try {
        release();
    } catch (...) {
        // The connection is gone; its locks went with it.
    }
}

bool RowLocks::takeAll()
{
    QString refused;
    if (!m_db.locks().tryLockAll(m_wanted, m_mode == Mode::Shared, &refused)) {
        // The refused lock's name leads back to its table, which raiseWhenBusy names; an unknown
        // name leaves m_table as it was.
        m_table = m_tableOf.value(refused, m_table);
        return false;
    }
    m_names = m_wanted;
    return true;
}

void RowLocks::release()
{
    const QStringList names = std::exchange(m_names, {});
    m_db.locks().unlockEach(names);
}

void RowLocks::raiseWhenBusy() const
{
    if (!m_acquired)
        throw DbError(DbErrorKind::RelatedBusy, m_table);
}

bool RetryForAWhile(const std::function<bool()> &attempt, int waitMs, const std::function<void()> &whileWaiting)
{
    // A waitMs of 0 or less still gives one attempt, because the deadline is looked at after it.
    const QDeadlineTimer deadline(std::max(0, waitMs));
    for (;;) {
        if (attempt())
            return true;
        if (deadline.hasExpired())
            return false;
        if (whileWaiting)
            whileWaiting();
        // Sleeps 1 to 10 ms, and no longer than the time left: with 4 ms to go it sleeps 4 and
        // then makes a last attempt.
        QThread::msleep(std::min<qint64>(10, std::max<qint64>(1, deadline.remainingTime())));
    }
}
