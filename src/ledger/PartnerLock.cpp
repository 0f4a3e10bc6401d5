/*
 * Turns partner IDs into row lock names and takes them together through the connection's lock
 * service. When they cannot be had, the constructor does not raise: it leaves the object without
 * names, so a caller must ask acquired() or raiseWhenBusy() before its work.
 */
#include "ledger/PartnerLock.h"

#include "data/Db.h"
#include "data/DbError.h"
#include "data/LockService.h"
#include "data/RowLocks.h"

#include <algorithm>
#include <utility>

QString PartnerLockTable(PartnerSide side)
{
    return side == PartnerSide::Customer ? QStringLiteral("Customer") : QStringLiteral("Supplier");
}

QString PartnerLockName(PartnerSide side, qint64 partnerId)
{
    // The register row's lock, which a delete of the partner takes alone.
    return RowLockName(PartnerLockTable(side), partnerId);
}

PartnerLock::PartnerLock(Db &db, PartnerSide side, QList<qint64> partnerIds, PartnerLockMode mode) : m_db(db)
{
    // std::unique drops only neighbouring repeats, hence the sort: {7, 0, 7} becomes {0, 7}, and
    // one name remains, that of 7.
    std::sort(partnerIds.begin(), partnerIds.end());
    partnerIds.erase(std::unique(partnerIds.begin(), partnerIds.end()), partnerIds.end());
    QStringList names;
    for (qint64 id : partnerIds)
        if (id > 0)
            names << PartnerLockName(side, id);
    if (!m_db.locks().tryLockAll(names, mode == PartnerLockMode::Shared))
        return;
    // Recorded only after success, so the destructor unlocks nothing that was not taken.
    m_names = names;
    m_acquired = true;
}

PartnerLock::~PartnerLock()
{
    try {
        release();
    } catch (...) {
        // The connection is gone; its locks went with it.
    }
}

void PartnerLock::release()
{
    const QStringList names = std::exchange(m_names, {});
    m_db.locks().unlockEach(names);
}

void PartnerLock::raiseWhenBusy(const QString &partnerTable) const
{
    if (!m_acquired)
        throw DbError(DbErrorKind::RelatedBusy, partnerTable);
}
