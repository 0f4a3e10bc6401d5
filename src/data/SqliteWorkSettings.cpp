#include "data/SqliteWorkSettings.h"

#include "data/Db.h"

#include <QVariant>

SqliteWorkSettings::SqliteWorkSettings(Db &db, bool journalsInMemory, int cacheKibibytes) : m_db(db)
{
    if (!db.isSqlite())
        return;
    // Settings for speed only: one the connection refuses leaves the work as it would be without.
    try {
        m_cacheBefore = db.scalar(QStringLiteral("PRAGMA cache_size")).toLongLong();
        // A negative size counts kibibytes, a positive one pages; a cache smaller than the
        // connection's is not asked for.
        const qint64 before = m_cacheBefore < 0
                                  ? -m_cacheBefore
                                  : m_cacheBefore * db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong() / 1024;
        if (before < cacheKibibytes) {
            db.exec(QStringLiteral("PRAGMA cache_size = %1").arg(-qint64(cacheKibibytes)));
            m_cacheSet = true;
        }
        // SQLite refuses another temporary store inside a transaction.
        if (journalsInMemory && !db.inTransaction()) {
            m_tempStoreBefore = db.scalar(QStringLiteral("PRAGMA temp_store")).toLongLong();
            if (m_tempStoreBefore != 2) {
                db.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
                m_tempStoreSet = true;
            }
        }
    } catch (const DbError &) {
    }
}

SqliteWorkSettings::~SqliteWorkSettings()
{
    try {
        restore();
    } catch (...) {
        // The connection is gone, and its settings with it.
    }
}

void SqliteWorkSettings::restore()
{
    if (m_tempStoreSet) {
        m_tempStoreSet = false;
        m_db.exec(QStringLiteral("PRAGMA temp_store = %1").arg(m_tempStoreBefore));
    }
    if (m_cacheSet) {
        m_cacheSet = false;
        m_db.exec(QStringLiteral("PRAGMA cache_size = %1").arg(m_cacheBefore));
    }
}
