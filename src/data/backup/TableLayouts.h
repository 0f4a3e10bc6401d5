#pragma once

#include "data/Db.h"
#include "data/Schema.h"

#include <QList>
#include <QSqlDatabase>
#include <QStringList>

// How a table is laid out: its columns as a database's catalogue gives them, and as a backup
// writes and restores them.
namespace backup {

// A column as a database's catalogue gives it.
struct CatalogColumn {
    QString name;
    QString type;
    bool identity = false;
    int pkPosition = 0; // 1-based position in the primary key, 0 outside it
};

// The columns of a SQLite table (of a live database or of a backup file).
QList<CatalogColumn> sqliteCatalog(const QSqlDatabase &connection, const QString &table, const Db *db);
// The catalogue's columns of each of the tables (names as stored), in their order: one query for
// all of them.
QList<QList<CatalogColumn>> postgresCatalogs(Db &db, const QStringList &tables);
QList<CatalogColumn> liveCatalog(Db &db, const QString &table);

// How a table is laid out in a backup: the schema's description of a table of 2.1 (with any further
// columns an upgrade kept), or, for anything else, what the catalogue says.
struct TableLayout {
    TableDef def;
    bool described = false;
};

TableLayout makeLayout(const QString &storedName, const QList<CatalogColumn> &columns);
QStringList createSql(DbEngine engine, const TableLayout &layout);
// Whether a live table has the layout's columns, in its order, stored alike.
bool sameLayout(const QList<CatalogColumn> &live, const TableDef &def);
QStringList selectColumns(const TableDef &def);

} // namespace backup
