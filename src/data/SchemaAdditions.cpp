#include "data/SchemaAdditions.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/LockService.h"

bool IsAddedTable(const TableDef &table)
{
    // The first layout of 2.1 ends with Cardtbl, number 46.
    return table.required && table.number > 46;
}

QStringList AddMissingTables(Db &db, const std::function<void()> &beforeCommit)
{
    QStringList made;
    QList<const TableDef *> missing;
    for (const TableDef &t : GetMasterTableList())
        if (IsAddedTable(t) && !db.tableExists(t.name))
            missing << &t;
    if (missing.isEmpty())
        return made;
    DbTransaction tx(db);
    // Seats adding the tables at once take turns, so that the second finds what the first made.
    // On PostgreSQL two CREATE TABLE of one name, IF NOT EXISTS or not, can collide in the catalog
    // and fail; a lock held to the end of the transaction keeps them apart. SQLite's write
    // transaction is one at a time already.
    if (db.isPostgres())
        DbQuery(db, QStringLiteral("SELECT pg_advisory_xact_lock(?)")).bind(0, LockService::keyOf(QStringLiteral("AddMissingTables"))).exec();
    for (const TableDef *t : missing) {
        // Another seat may have made it meanwhile.
        if (db.tableExists(t->name))
            continue;
        // The table, its indexes and its version, as a new database makes them.
        for (const QString &sql : GetCreateTableSql(db.engine(), *t))
            db.exec(sql);
        WriteTableVersion(db, t->name, t->tableDescription, CurrentSchemaVersion);
        made << t->name;
    }
    if (beforeCommit)
        beforeCommit();
    tx.commit();
    return made;
}
