#pragma once

#include <QList>
#include <QString>

class Db;

// The lock on one customer's (or supplier's) account. Whatever changes what a closing of that
// partner gathers (saving or deleting its slips) and the closing run itself hold it, so that an
// invoice or payment statement and the slips it holds are never changed at the same time. Taken
// before the work's transaction begins and kept until after it ends.
enum class PartnerSide { Customer, Supplier };

// The name under which the lock service holds a partner's lock.
QString PartnerLockName(PartnerSide side, qint64 partnerId);

// Holds the locks of some partners of one side for its lifetime (partners of ID 0 or below are
// left out, repeats taken once). acquired() is false, and nothing is held, when another seat
// holds one of them.
class PartnerLock {
public:
    PartnerLock(Db &db, PartnerSide side, QList<qint64> partnerIds);
    ~PartnerLock();
    PartnerLock(const PartnerLock &) = delete;
    PartnerLock &operator=(const PartnerLock &) = delete;

    bool acquired() const { return m_acquired; }

private:
    void release();
    Db &m_db;
    QStringList m_names;
    bool m_acquired = false;
};
