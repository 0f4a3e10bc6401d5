/*
 * Reads a table's columns from a live or backup database, settles how the table is laid out, and
 * builds the SQL to create it. Both engines' catalogues are brought to one form, CatalogColumn,
 * from which makeLayout takes the schema's description where the columns agree with it, or else
 * rebuilds one through columnFrom. createSql and selectColumns work from the result, and
 * sameLayout tests a live table against it. Types are compared by storageKey, not by their text.
 */
#include "data/backup/TableLayouts.h"

#include "data/DbQuery.h"
#include "data/backup/BackupNames.h"
#include "data/backup/Messages.h"
#include "data/backup/StorageKeys.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace backup {

static void run(QSqlQuery &q, const Db *db)
{
    if (!q.exec())
        raiseSql(q.lastError(), db);
}

static void prepare(QSqlQuery &q, const QString &sql, const Db *db)
{
    if (!q.prepare(sql))
        raiseSql(q.lastError(), db);
}

// The columns of a SQLite table (of a live database or of a backup file).
QList<CatalogColumn> sqliteCatalog(const QSqlDatabase &connection, const QString &table, const Db *db)
{
    // Identity depends on the number of key columns and on the table's own SQL, so it is filled in
    // only after both queries. A table that isn't there gives an empty list.
    QList<CatalogColumn> columns;
    {
        QSqlQuery q(connection);
        q.setForwardOnly(true);
        prepare(q, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?) ORDER BY cid"), db);
        q.addBindValue(table);
        run(q, db);
        while (q.next())
            columns << CatalogColumn{q.value(0).toString(), q.value(1).toString(), false, q.value(2).toInt()};
    }
    QSqlQuery s(connection);
    s.setForwardOnly(true);
    prepare(s, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"), db);
    s.addBindValue(table);
    run(s, db);
    const bool autoIncrement = s.next() && s.value(0).toString().contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    int keyColumns = 0;
    for (const CatalogColumn &c : columns)
        keyColumns += c.pkPosition > 0 ? 1 : 0;
    // SQLite allows AUTOINCREMENT only on a lone INTEGER PRIMARY KEY, hence the tests for a single
    // key column and the key i.
    for (CatalogColumn &c : columns)
        c.identity = autoIncrement && keyColumns == 1 && c.pkPosition == 1 && storageKey(c.type) == u"i";
    return columns;
}

// The catalogue's columns of each of the tables (names as stored), in their order: one query for
// all of them.
QList<QList<CatalogColumn>> postgresCatalogs(Db &db, const QStringList &tables)
{
    // The names travel as one text parameter, split at chr(10) and numbered from 1. An unknown
    // name makes to_regclass null and joins no rows. System columns have a negative attnum and
    // dropped ones stay in pg_attribute, so both are filtered out. With indkey holding 3 and 1
    // from subscript 0, column 3 gets 0 + 1 - 0 = 1 and column 1 gets 2; a column outside the key
    // gets 0.
    DbQuery q(db, QStringLiteral(
        "SELECT t.position, a.attname, format_type(a.atttypid, a.atttypmod), "
        "CASE WHEN a.attidentity <> '' OR COALESCE(pg_get_expr(d.adbin, d.adrelid), '') LIKE 'nextval(%' "
        "THEN 1 ELSE 0 END, "
        // indkey counts from 0
        "COALESCE(array_position(CAST(i.indkey AS int2[]), a.attnum) + 1 - array_lower(CAST(i.indkey AS int2[]), 1), 0) "
        "FROM unnest(string_to_array(CAST(? AS text), chr(10))) WITH ORDINALITY AS t(name, position) "
        "JOIN pg_attribute a ON a.attrelid = to_regclass(t.name) "
        "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
        "LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
        "WHERE a.attnum > 0 AND NOT a.attisdropped "
        "ORDER BY t.position, a.attnum"));
    QStringList names;
    for (const QString &t : tables)
        names << quotedStoredName(t);
    q.bind(0, names.join(u'\n')).exec();
    // Sized beforehand, so a table without rows keeps its place as an empty list.
    QList<QList<CatalogColumn>> columns(tables.size());
    while (q.next()) {
        const qsizetype at = q.int64(0) - 1;
        if (at >= 0 && at < columns.size())
            columns[at] << CatalogColumn{q.text(1), q.text(2), q.integer(3) != 0, q.integer(4)};
    }
    return columns;
}

static QList<CatalogColumn> postgresCatalog(Db &db, const QString &table)
{
    return postgresCatalogs(db, {table}).value(0);
}

QList<CatalogColumn> liveCatalog(Db &db, const QString &table)
{
    return db.isSqlite() ? sqliteCatalog(db.connection(), table, &db) : postgresCatalog(db, table);
}

// Goes back from key to ColType with some loss: Boolean returns as SmallInt, Decimal as Money and
// Graphic as Blob, though their keys stay the same. An unrecognised type such as uuid becomes
// Memo.
static ColumnDef columnFrom(const CatalogColumn &c)
{
    ColumnDef col;
    col.name = c.name;
    const QString key = storageKey(c.type);
    if (key.startsWith(u'v')) {
        col.type = ColType::VarChar;
        col.length = key.mid(1).toInt();
    } else if (key == u"s") {
        col.type = ColType::SmallInt;
    } else if (key == u"i") {
        col.type = c.identity ? (sameName(c.name, QStringLiteral("RecordID")) ? ColType::RecordId : ColType::AutoInc)
                              : ColType::Integer;
    } else if (key == u"b") {
        col.type = ColType::Money;
    } else if (key == u"f") {
        col.type = ColType::Float;
    } else if (key == u"d") {
        col.type = ColType::Date;
    } else if (key == u"t") {
        col.type = ColType::Time;
    } else if (key == u"ts") {
        col.type = ColType::Timestamp;
    } else if (key == u"l") {
        col.type = ColType::Blob;
    } else {
        col.type = ColType::Memo;
    }
    return col;
}

TableLayout makeLayout(const QString &storedName, const QList<CatalogColumn> &columns)
{
    TableLayout layout;
    const TableDef *known = FindTable(storedName);
    auto findColumn = [&](const QString &name) -> const CatalogColumn * {
        for (const CatalogColumn &c : columns)
            if (sameName(c.name, name))
                return &c;
        return nullptr;
    };
    // The schema's description holds only if each of its columns is found by name with the same
    // key; one that is missing or differs sends the whole table to the rebuild below. Order isn't
    // tested here, but it is in sameLayout.
    bool described = known && !known->isOld() && !known->columns.isEmpty();
    for (int i = 0; described && i < known->columns.size(); ++i) {
        const CatalogColumn *c = findColumn(known->columns[i].name);
        described = c && storageKey(c->type) == storageKey(known->columns[i]);
    }
    if (described) {
        layout.def = *known;
        layout.described = true;
        for (const CatalogColumn &c : columns)
            if (!known->column(c.name))
                layout.def.columns << columnFrom(c);
        return layout;
    }
    layout.def.name = known ? known->name : storedName;
    layout.def.required = true;
    QList<const CatalogColumn *> key;
    for (const CatalogColumn &c : columns) {
        layout.def.columns << columnFrom(c);
        if (c.pkPosition > 0)
            key << &c;
    }
    // Columns come in table order, which need not be key order: A at position 2 and B at position
    // 1 must give the key B, A.
    std::sort(key.begin(), key.end(), [](const CatalogColumn *a, const CatalogColumn *b) { return a->pkPosition < b->pkPosition; });
    for (const CatalogColumn *c : key)
        layout.def.primaryKey << c->name;
    return layout;
}

QStringList createSql(DbEngine engine, const TableLayout &layout)
{
    if (layout.described)
        return GetCreateTableSql(engine, layout.def);
    const TableDef &def = layout.def;
    const bool sqlite = engine == DbEngine::SQLite;
    QStringList parts;
    for (const ColumnDef &c : def.columns)
        parts << SqlName(c.name) + u' ' + SqlColumnType(engine, c);
    // SQLite accepts AUTOINCREMENT only within a column's own PRIMARY KEY clause, and a table can
    // have just one primary key, so an identity column rules out the separate clause.
    if (!def.primaryKey.isEmpty() && !(sqlite && def.identityColumn())) {
        QStringList key;
        for (const QString &k : def.primaryKey)
            key << SqlName(k);
        parts << QStringLiteral("PRIMARY KEY (") + key.join(QStringLiteral(", ")) + u')';
    }
    return {QStringLiteral("CREATE TABLE ") + SqlName(def.name) + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + u')'};
}

bool sameLayout(const QList<CatalogColumn> &live, const TableDef &def)
{
    // Equal counts keep the index below within both lists.
    if (live.size() != def.columns.size())
        return false;
    for (int i = 0; i < live.size(); ++i) {
        const ColumnDef &c = def.columns[i];
        if (!sameName(live[i].name, c.name) || storageKey(live[i].type) != storageKey(c) || live[i].identity != c.isIdentity())
            return false;
    }
    return true;
}

QStringList selectColumns(const TableDef &def)
{
    // Names follow the definition's column order, so value n of a row selected with them belongs
    // to column n.
    QStringList names;
    for (const ColumnDef &c : def.columns)
        names << SqlName(c.name);
    return names;
}

} // namespace backup
