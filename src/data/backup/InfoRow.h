#pragma once

#include "data/BackupFile.h"
#include "data/Db.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>

// What a backup file says of itself: its BackupInfo row, and the rows of SchemaInfo it holds.
namespace backup {

class BackupReader;

void writeInfoRow(Db &file, const BackupInfo &info);
// The BackupInfo row of an open file. Raises BackupRefused.
BackupInfo readInfoRow(const BackupReader &reader, const QString &fileName);

// SchemaInfo rows of a file or database, by lower-case table name.
struct SchemaRow {
    QString table;
    QString description;
    TableVersion version;
};

QHash<QString, SchemaRow> readSchemaRows(const QSqlDatabase &connection, const Db *db);
// SchemaInfo in a file being written.
void createSchemaInfo(Db &file);

} // namespace backup
