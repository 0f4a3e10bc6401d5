#include "data/WriteRights.h"

#include "common/Messages.h"
#include "data/Db.h"
#include "data/DbQuery.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <unistd.h>

namespace {

bool writable(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

bool sqliteWritable(Db &db)
{
    if (db.isEmptyFolder())
        return false;
    sqlite3 *h = db.sqliteHandle();
    if (!h || sqlite3_db_readonly(h, "main") != 0)
        return false;
    return writable(db.fileName()) && writable(db.folder());
}

bool postgresCheck(Db &db, const QString &sql)
{
    try {
        DbQuery q(db, sql);
        return q.first() && q.boolean(0);
    } catch (const DbError &) {
        return false;
    }
}

} // namespace

bool CanModifyCardtbl(Db &db)
{
    if (db.isSqlite())
        return sqliteWritable(db) && db.tableExists(QStringLiteral("Cardtbl"));
    return postgresCheck(db, QStringLiteral("SELECT has_table_privilege(CAST(current_schema() || '.cardtbl' AS text), 'UPDATE')"));
}

bool ProbeWriteRight(Db &db)
{
    if (db.isSqlite())
        return sqliteWritable(db);
    return postgresCheck(db, QStringLiteral("SELECT has_schema_privilege(current_schema(), 'CREATE')"));
}

bool HasNoWriteRight(Db &db)
{
    return db.isPostgres() ? !ProbeWriteRight(db) : !CanModifyCardtbl(db);
}

bool CheckWriteRight(Db &db)
{
    if (CanModifyCardtbl(db))
        return true;
    ShowMessage(MsgKind::Warning, MsgButtons::Ok, QStringLiteral("この操作を実行する権限がありません。"));
    return false;
}
