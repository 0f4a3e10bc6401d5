#include "data/TableLock.h"

#include "data/Db.h"
#include "data/DbQuery.h"

#include <QElapsedTimer>
#include <QVariant>
#include <QtGlobal>

SqliteWait::SqliteWait(Db &db, int ms) : m_db(db.isSqlite() ? &db : nullptr)
{
    if (!m_db)
        return;
    m_before = db.sqliteBusyTimeoutMs();
    db.setSqliteBusyTimeoutMs(ms);
}

SqliteWait::~SqliteWait()
{
    if (m_db)
        m_db->setSqliteBusyTimeoutMs(m_before);
}

namespace {

// PostgreSQL: each table in a statement of its own, waiting only for what is left of the time, so
// that a run never waits longer than it was told however many tables it locks.
void lockTables(Db &db, const QStringList &tables, const QString &mode, const QElapsedTimer &since, int timeoutMs)
{
    for (const QString &table : tables) {
        const qint64 left = qMax<qint64>(1, qint64(timeoutMs) - since.elapsed());
        db.exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(left));
        db.exec(QStringLiteral("LOCK TABLE %1 IN %2 MODE").arg(table, mode));
    }
}

} // namespace

void BeginLocked(Db &db, std::optional<DbTransaction> &tx, const QStringList &tables, int timeoutMs,
                 const QStringList &readersToo)
{
    QElapsedTimer since;
    since.start();
    SqliteWait wait(db, timeoutMs);
    tx.emplace(db, TxMode::Write);
    if (!db.isPostgres())
        return;
    try {
        const QString before = db.scalar(QStringLiteral("SHOW lock_timeout")).toString();
        lockTables(db, readersToo, QStringLiteral("ACCESS EXCLUSIVE"), since, timeoutMs);
        lockTables(db, tables, QStringLiteral("SHARE ROW EXCLUSIVE"), since, timeoutMs);
        DbQuery(db, QStringLiteral("SELECT set_config('lock_timeout', ?, true)")).bind(0, before).exec();
    } catch (...) {
        tx.reset();
        throw;
    }
}
