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

// A closed connection cannot tell what its user may do.
void requireOpen(Db &db)
{
    if (!db.connection().isOpen())
        throw DbError(db.isPostgres() ? DbErrorKind::ServerUnreachable : DbErrorKind::NoData, QStringLiteral("not connected"));
}

bool sqliteWritable(Db &db)
{
    if (db.isEmptyFolder())
        return false;
    requireOpen(db);
    sqlite3 *h = db.sqliteHandle();
    if (!h)
        throw DbError(DbErrorKind::NoData, QStringLiteral("not connected"));
    return sqlite3_db_readonly(h, "main") == 0 && writable(db.fileName()) && writable(db.folder());
}

// A privilege test on the server. The server refusing even the question for want of a privilege
// is a refusal as well; every other failure is raised.
bool postgresCheck(Db &db, const QString &sql)
{
    requireOpen(db);
    try {
        DbQuery q(db, sql);
        return q.first() && q.boolean(0);
    } catch (const DbError &e) {
        if (e.kind() == DbErrorKind::NoRights)
            return false;
        throw;
    }
}

} // namespace

bool CanModifyCardtbl(Db &db)
{
    if (db.isSqlite())
        return sqliteWritable(db) && db.tableExists(QStringLiteral("Cardtbl"));
    // to_regclass gives NULL for a missing table, and the privilege test NULL for a NULL table.
    return postgresCheck(db, QStringLiteral("SELECT COALESCE(has_table_privilege(to_regclass(quote_ident(current_schema()) "
                                            "|| '.cardtbl'), 'UPDATE'), false)"));
}

bool ProbeWriteRight(Db &db)
{
    if (db.isSqlite())
        return sqliteWritable(db);
    return postgresCheck(db, QStringLiteral("SELECT COALESCE(has_schema_privilege(current_schema(), 'CREATE'), false)"));
}

bool HasNoWriteRight(Db &db)
{
    return db.isPostgres() ? !ProbeWriteRight(db) : !CanModifyCardtbl(db);
}

bool CheckWriteRight(Db &db)
{
    try {
        if (CanModifyCardtbl(db))
            return true;
    } catch (const DbError &e) {
        ReportDbError(e);
        return false;
    }
    ShowMessage(MsgKind::Warning, MsgButtons::Ok, QStringLiteral("この操作を実行する権限がありません。"));
    return false;
}
