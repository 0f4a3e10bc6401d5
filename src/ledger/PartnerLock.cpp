#include "ledger/PartnerLock.h"

#include "data/Db.h"
#include "data/DbError.h"
#include "data/LockService.h"
#include "data/RowLocks.h"

#include <algorithm>

QString PartnerLockName(PartnerSide side, qint64 partnerId)
{
    // The register row's lock, which a delete of the partner takes alone.
    return RowLockName(side == PartnerSide::Customer ? QStringLiteral("Customer") : QStringLiteral("Supplier"), partnerId);
}

PartnerLock::PartnerLock(Db &db, PartnerSide side, QList<qint64> partnerIds, PartnerLockMode mode) : m_db(db)
{
    std::sort(partnerIds.begin(), partnerIds.end());
    partnerIds.erase(std::unique(partnerIds.begin(), partnerIds.end()), partnerIds.end());
    for (qint64 id : partnerIds) {
        if (id <= 0)
            continue;
        const QString name = PartnerLockName(side, id);
        const bool taken = mode == PartnerLockMode::Shared ? m_db.locks().tryLockShared(name)
                                                           : m_db.locks().tryLock(name);
        if (!taken) {
            release();
            return;
        }
        m_names << name;
    }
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
    while (!m_names.isEmpty())
        m_db.locks().unlock(m_names.takeLast());
}

void PartnerLock::raiseWhenBusy(const QString &partnerTable) const
{
    if (!m_acquired)
        throw DbError(DbErrorKind::RelatedBusy, partnerTable);
}
