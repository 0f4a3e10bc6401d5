#include "data/DbTransaction.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {
QString savepointName(int level)
{
    return QStringLiteral("mensalto_sp%1").arg(level);
}
} // namespace

DbTransaction::DbTransaction(Db &db, TxMode mode) : m_db(db), m_level(db.m_txDepth + 1), m_mode(mode)
{
    // SQLite would take a save inside a read as the read's own, to be kept or lost with it (or fail to
    // begin it, or refuse its first write); a server refuses every write of a READ ONLY transaction.
    if (mode == TxMode::Write && db.inReadTransaction())
        throw DbError(DbErrorKind::Other, QString::fromUtf16(SavedNothingWhileRead));
    // Nothing is saved into a file that is no longer the database at the path.
    if (m_level == 1 && mode == TxMode::Write)
        db.checkFileStillThere();
    QString sql;
    if (m_level > 1)
        sql = QStringLiteral("SAVEPOINT ") + savepointName(m_level);
    else if (db.isSqlite())
        sql = mode == TxMode::Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN DEFERRED");
    else
        sql = mode == TxMode::Write ? QStringLiteral("BEGIN")
                                    : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    db.exec(sql);
    db.m_txDepth = m_level;
    if (m_level == 1)
        db.m_txReads = mode == TxMode::ReadSnapshot;
}

DbTransaction::~DbTransaction()
{
    if (m_active) {
        try {
            rollback();
        } catch (...) {
            // The connection is gone or broken; nothing more can be undone from here.
        }
    }
}

void DbTransaction::commit()
{
    if (!m_active)
        return;
    if (m_db.m_txDepth != m_level)
        throw std::logic_error("transactions must end in the reverse order of their beginning");
    if (m_level == 1 && m_db.transactionFailed()) {
        // PostgreSQL would turn this COMMIT into a silent rollback: say so instead.
        rollback();
        throw DbError(DbErrorKind::Other, QStringLiteral("処理中にエラーが発生したため、変更は保存されませんでした。"));
    }
    if (m_level == 1 && m_mode == TxMode::Write) {
        try {
            m_db.checkFileStillThere();
        } catch (const DbError &) {
            rollback();
            throw;
        }
    }
    m_db.exec(m_level > 1 ? QStringLiteral("RELEASE SAVEPOINT ") + savepointName(m_level) : QStringLiteral("COMMIT"));
    if (m_level == 1)
        ++m_db.m_commits;
    m_active = false;
    m_db.m_txDepth = m_level - 1;
}

void DbTransaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    m_db.m_txDepth = m_level - 1;
    if (m_level > 1) {
        m_db.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepointName(m_level));
        m_db.exec(QStringLiteral("RELEASE SAVEPOINT ") + savepointName(m_level));
    } else {
        QSqlQuery q(m_db.connection());
        if (!q.exec(QStringLiteral("ROLLBACK"))) {
            // SQLite may have rolled back already (after a full disk, say); that is what we want.
            const QString text = q.lastError().databaseText();
            if (!text.contains(QLatin1String("no transaction is active")))
                m_db.raise(q.lastError());
        }
    }
}
