#pragma once

#include <QList>
#include <QString>

class Db;

// The lock on one customer's (or supplier's) account. Slip saves and deletes of the partner hold it
// shared, so that they never wait for one another; a closing of the partner (and the cancelling of
// one) holds it alone, so that an invoice or payment statement and the slips it holds are never
// changed at the same time. Taken before the work's transaction begins and kept until after it
// ends.
enum class PartnerSide { Customer, Supplier };
enum class PartnerLockMode {
    Shared, // saving or deleting the partner's slips
    Sole,   // closing the partner's account
};

// The register whose row lock is the partner's lock ("Customer", "Supplier").
QString PartnerLockTable(PartnerSide side);
// The name under which the lock service holds a partner's lock.
QString PartnerLockName(PartnerSide side, qint64 partnerId);

// Holds the locks of some partners of one side for its lifetime (partners of ID 0 or below are
// left out, repeats taken once). acquired() is false, and nothing is held, when another seat
// holds one of them in a way that keeps this mode out.
class PartnerLock {
public:
    PartnerLock(Db &db, PartnerSide side, QList<qint64> partnerIds, PartnerLockMode mode);
    ~PartnerLock();
    PartnerLock(const PartnerLock &) = delete;
    PartnerLock &operator=(const PartnerLock &) = delete;

    bool acquired() const { return m_acquired; }
    // Raises DbError RelatedBusy naming the partners' table (ReportDbError: another seat holds
    // data this work needs) when the lock was not acquired.
    void raiseWhenBusy(const QString &partnerTable) const;

private:
    void release();
    Db &m_db;
    QStringList m_names;
    bool m_acquired = false;
};
