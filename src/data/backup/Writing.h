#pragma once

#include "data/BackupFile.h"
#include "data/Db.h"

#include <QList>
#include <QString>

// Writing a backup file under its temporary name, from either engine.
namespace backup {

class BackgroundSync;

// The live tables to back up: name as stored, and name in the backup (the schema's spelling).
struct SourceTable {
    QString stored;
    QString name;
};

// The tables of the request that the database holds, each once, in the order asked.
QList<SourceTable> resolveTables(Db &db, const QStringList &requested);
// FoundInfo's table version in the database; 0.0 when it has none.
TableVersion sourceVersion(Db &db);
// Raises DatabaseDamaged when the database fails its own check (SQLite; a server checks its own).
void blameDamagedSource(Db &db);

// From SQLite: the online backup of the whole file inside one read transaction, then everything
// that was not asked for is dropped from the copy. While the pages are copied, connections reading
// the same snapshot check the database (quick_check) and compute the table checksums; the copy
// holds those very pages, so they are its own. `checked` tells whether that happened (else the
// checksums are computed from the written file and the caller checks the file).
BackupInfo writeFromSqlite(Db &db, const QString &temp, BackupInfo info, const QList<SourceTable> &tables,
                           const BackupProgress &progress, bool &checked, BackgroundSync &sync);

// From PostgreSQL: every table read by COPY inside one read-only snapshot. Once the file is whole,
// the structure of its every page is checked (PRAGMA quick_check); raises BackupRefused (the file
// damaged) when that finds a problem.
BackupInfo writeFromPostgres(Db &db, const QString &temp, const QString &target, BackupInfo info, const QList<SourceTable> &tables,
                             const BackupProgress &progress, BackgroundSync &sync);

} // namespace backup
