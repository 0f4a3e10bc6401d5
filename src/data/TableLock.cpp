#include "data/TableLock.h"

#include "data/Db.h"

#include <sqlite3.h>

#include <QVariant>
#include <QtGlobal>

SqliteWait::SqliteWait(Db &db, int ms) : m_handle(db.isSqlite() ? db.sqliteHandle() : nullptr)
{
    if (!m_handle)
        return;
    m_before = db.scalar(QStringLiteral("PRAGMA busy_timeout")).toInt();
    sqlite3_busy_timeout(m_handle, ms);
}

SqliteWait::~SqliteWait()
{
    if (m_handle)
        sqlite3_busy_timeout(m_handle, m_before);
}

void BeginLocked(Db &db, std::optional<DbTransaction> &tx, const QStringList &tables, int timeoutMs)
{
    SqliteWait wait(db, timeoutMs);
    tx.emplace(db, TxMode::Write);
    if (db.isPostgres() && !tables.isEmpty()) {
        try {
            db.exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(qMax(1, timeoutMs)));
            db.exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(tables.join(QStringLiteral(", "))));
        } catch (...) {
            tx.reset();
            throw;
        }
    }
}
