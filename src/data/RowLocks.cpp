#include "data/RowLocks.h"

#include "data/Db.h"
#include "data/DbError.h"
#include "data/LockService.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

QString RowLockName(const QString &table, qint64 key)
{
    return table + u'/' + QString::number(key);
}

RowLocks::RowLocks(Db &db, const QString &table, QList<qint64> keys, Mode mode)
    : RowLocks(db, table, std::move(keys), mode, 0)
{
}

RowLocks::RowLocks(Db &db, const QString &table, QList<qint64> keys, Mode mode, int waitMs,
                   const std::function<void()> &whileWaiting)
    : m_db(db), m_table(table), m_mode(mode)
{
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (qint64 key : keys)
        if (key > 0)
            m_wanted << RowLockName(table, key);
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
    for (const QString &name : m_wanted) {
        const bool taken = m_mode == Mode::Shared ? m_db.locks().tryLockShared(name) : m_db.locks().tryLock(name);
        if (!taken) {
            release();
            return false;
        }
        m_names << name;
    }
    return true;
}

void RowLocks::release()
{
    while (!m_names.isEmpty())
        m_db.locks().unlock(m_names.takeLast());
}

void RowLocks::raiseWhenBusy() const
{
    if (!m_acquired)
        throw DbError(DbErrorKind::RelatedBusy, m_table);
}

bool RetryForAWhile(const std::function<bool()> &attempt, int waitMs, const std::function<void()> &whileWaiting)
{
    const QDeadlineTimer deadline(std::max(0, waitMs));
    for (;;) {
        if (attempt())
            return true;
        if (deadline.hasExpired())
            return false;
        if (whileWaiting)
            whileWaiting();
        QThread::msleep(std::min<qint64>(10, std::max<qint64>(1, deadline.remainingTime())));
    }
}
