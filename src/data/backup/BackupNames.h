#pragma once

#include <QString>

// Names of tables and columns as a backup takes them from a database or a file.
namespace backup {

// Table and column names go into SQL text: only plain identifiers are accepted from a file.
bool plainIdentifier(const QString &name);
// The tables of the backup's own bookkeeping and SQLite's, never backed up as data.
bool reservedTableName(const QString &name);
bool sameName(const QString &a, const QString &b);
// A name as it is stored, quoted for SQL text.
QString quotedStoredName(const QString &name);
// The metadata table's name (SchemaInfo).
QString schemaInfoName();

} // namespace backup
