// Creation and seeding of a database of schema 2.1, and the walk over the master-table list that
// also upgrades older tables.

#include "data/Schema.h"
#include "data/SchemaUpgrade.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/SqlFunctions.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// The payment-method codes: five classes of fifteen codes, twelve of them named.
struct PayClass {
    int first;
    const char16_t *word;
};
// seedHowToTo counts fifteen codes up from each first number: 101 to 115, 201 to 215 and so on,
// which gives the 75 codes. The word is written to Bunrui in each row of the class.
const PayClass PayClasses[] = {
    {101, u"現金"}, {201, u"振込"}, {301, u"手数料"}, {401, u"手形"}, {501, u"その他"},
};
struct NamedCode {
    int code;
    const char16_t *name;
};
// Codes of a class that are not listed here still get a row, but without a name: 101 to 103 are
// named, 104 to 115 are not.
const NamedCode NamedPayCodes[] = {
    {101, u"現金"},         {102, u"小切手"},       {103, u"集金"},         {201, u"XXXX銀行　○○支店"},
    {301, u"振込手数料"},   {302, u"送金手数料"},   {303, u"振替手数料"},   {304, u"支払手数料"},
    {401, u"約束手形"},     {402, u"為替手形"},     {501, u"相殺"},         {502, u"値引き"},
};

// The unit words a new PricUnit table receives, in order (half-width katakana are single bytes).
const char16_t *const DefaultPriceUnits[] = {
    u" ",  u"-",  u"g",  u"kg", u"ｍ",  u"ml", u"L",  u"cc", u"p",  u"ｶｯﾌﾟ", u"ｹｰｽ", u"ｾｯﾄ", u"ﾊﾟｯｸ", u"ﾋﾞﾝ", u"㍑",
    u"巻", u"組", u"切", u"冊", u"缶", u"個", u"皿", u"束", u"袋", u"樽",  u"杯",  u"箱",  u"品",   u"本",
};

qint64 rowCount(Db &db, const QString &table)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + SqlName(table)).toLongLong();
}

// Adds the row only to an empty table. A table that already holds a row is left as it is, whatever
// DbName that row carries.
void seedFoundInfo(Db &db)
{
    if (rowCount(db, QStringLiteral("FoundInfo")) > 0)
        return;
    const QString name = QString::fromUtf16(CurrentDbName);
    CheckColumnText(QStringLiteral("FoundInfo"), QStringLiteral("DbName"), name);
    DbQuery q(db, QStringLiteral("INSERT INTO FoundInfo (DbName, InstDate) VALUES (?, ?)"));
    q.bind(0, name).bind(1, QDate::currentDate()).exec();
}

// Collects the codes already in the table and inserts the others, so rows that exist keep their
// class word and name. Running it again on a complete table inserts nothing.
void seedHowToTo(Db &db)
{
    QSet<int> present;
    {
        DbQuery q(db, QStringLiteral("SELECT HowtoNo FROM HowToTo"));
        q.exec();
        while (q.next())
            if (!q.isNull(0))
                present.insert(q.integer(0));
    }
    DbQuery ins(db, QStringLiteral("INSERT INTO HowToTo (HowtoNo, Bunrui, HowtoName) VALUES (?, ?, ?)"));
    for (const PayClass &cls : PayClasses) {
        for (int code = cls.first; code < cls.first + 15; ++code) {
            if (present.contains(code))
                continue;
            const QString word = QString::fromUtf16(cls.word);
            // Stays empty for a code without an entry in NamedPayCodes, and is then bound as an
            // empty optional rather than as "".
            std::optional<QString> name;
            for (const NamedCode &n : NamedPayCodes)
                if (n.code == code)
                    name = QString::fromUtf16(n.name);
            CheckColumnText(QStringLiteral("HowToTo"), QStringLiteral("Bunrui"), word);
            if (name)
                CheckColumnText(QStringLiteral("HowToTo"), QStringLiteral("HowtoName"), *name);
            ins.bind(0, code).bind(1, word).bind(2, name).exec();
        }
    }
}

// Gives each entry of the master list, old tables included, a row unless one exists under that
// name in any letter case. The counters of schema 1.x go only into rows inserted by this call; a
// row that was already there keeps the numbers it has.
void seedCardtbl(Db &db, const OldCounters &counters)
{
    QSet<QString> present;
    {
        DbQuery q(db, QStringLiteral("SELECT TableName FROM Cardtbl"));
        q.exec();
        while (q.next())
            present.insert(q.text(0).toLower());
    }
    // Holds the names as the master list spells them. The lookup below respects case, so a name in
    // OldCounterFields must be spelled the same way, or its counters are passed over.
    QSet<QString> inserted;
    DbQuery ins(db, QStringLiteral("INSERT INTO Cardtbl (TableName, Description) VALUES (?, ?)"));
    for (const TableDef &t : GetMasterTableList()) {
        if (present.contains(t.name.toLower()))
            continue;
        CheckColumnText(QStringLiteral("Cardtbl"), QStringLiteral("TableName"), t.name);
        CheckColumnText(QStringLiteral("Cardtbl"), QStringLiteral("Description"), t.description);
        ins.bind(0, t.name).bind(1, t.description).exec();
        inserted.insert(t.name);
    }
    // The counters of schema 1.x go into the rows made now.
    for (const OldCounterField &f : OldCounterFields) {
        const QString table = QString::fromUtf16(f.table);
        if (!inserted.contains(table))
            continue;
        // The two counters are independent: a table may have one, both or neither, and a column
        // without an old counter is not touched.
        const auto id = counters.lastIds.constFind(table);
        const auto no = counters.lastNumbers.constFind(table);
        if (id != counters.lastIds.constEnd())
            DbQuery(db, QStringLiteral("UPDATE Cardtbl SET CardID = ? WHERE TableName = ?")).bind(0, *id).bind(1, table).exec();
        if (no != counters.lastNumbers.constEnd())
            DbQuery(db, QStringLiteral("UPDATE Cardtbl SET CardNo = ? WHERE TableName = ?")).bind(0, *no).bind(1, table).exec();
    }
}

// Inserts the words without looking at what the table holds, so it may run only on a table just
// created. On an existing one it would bring back words that a user had deleted.
void seedPricUnit(Db &db)
{
    DbQuery ins(db, QStringLiteral("INSERT INTO PricUnit (Tani) VALUES (?)"));
    for (const char16_t *word : DefaultPriceUnits) {
        const QString w = QString::fromUtf16(word);
        CheckColumnText(QStringLiteral("PricUnit"), QStringLiteral("Tani"), w);
        ins.bind(0, w).exec();
    }
}

// Fills what a table of fixed content lacks; the unit words only go into a new PricUnit.
void seed(Db &db, const TableDef &t, bool createdNow, const OldCounters &counters)
{
    if (t.name == u"FoundInfo")
        seedFoundInfo(db);
    else if (t.name == u"HowToTo")
        seedHowToTo(db);
    else if (t.name == u"Cardtbl")
        seedCardtbl(db, counters);
    else if (t.name == u"PricUnit" && createdNow)
        seedPricUnit(db);
}

// The statements come in the order they must run, the table before its indexes. The version stamp
// belongs to the creation: CreateOrUpgradeDatabase seeds a table only when its recorded version
// reads as the current one.
void createTable(Db &db, const TableDef &t)
{
    for (const QString &sql : GetCreateTableSql(db.engine(), t))
        db.exec(sql);
    WriteTableVersion(db, t.name, t.tableDescription, CurrentSchemaVersion);
}

// Runs before any table is made, because on PostgreSQL the text columns are declared with a
// collation that must exist by then. On SQLite it writes the application id into the file, and
// only when a different one is there.
void markAsOurs(Db &db)
{
    if (db.isPostgres()) {
        // The collation and functions that the tables and statements use.
        EnsurePostgresSqlFunctions(db, true);
        return;
    }
    if (db.scalar(QStringLiteral("PRAGMA application_id")).toLongLong() != Db::ApplicationId)
        db.exec(QStringLiteral("PRAGMA application_id = %1").arg(Db::ApplicationId));
}

// "COLLATE ja" in a stored declaration, the name bare or quoted.
const QRegularExpression &collateJa()
{
    // The leading white space is part of the match, so "VARCHAR(10) COLLATE ja NOT NULL" becomes
    // "VARCHAR(10) NOT NULL". The lookahead at the end keeps a longer collation name that merely
    // begins with ja from matching.
    static const QRegularExpression re(QStringLiteral(R"(\s+COLLATE\s+(?:ja|"ja"|'ja'|`ja`|\[ja\])(?![\w]))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString withoutCollation(QString sql)
{
    return sql.remove(collateJa());
}

// An identifier as stored in the catalogue, quoted for SQLite.
QString quotedIdentifier(const QString &name)
{
    // A quote inside the name is doubled: a"b becomes "a""b".
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// True when the table's row number is one of its columns (INTEGER PRIMARY KEY), so that copying
// the columns copies it.
bool rowNumberIsColumn(Db &db, const QString &table)
{
    DbQuery q(db, QStringLiteral("SELECT type, pk FROM pragma_table_info(?)"));
    q.bind(0, table).exec();
    int keys = 0;
    bool integer = false;
    while (q.next())
        if (q.integer(1) > 0) {
            ++keys;
            integer = q.text(0).compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) == 0;
        }
    return keys == 1 && integer;
}

// Works by renaming the table away, creating it anew under its own name and copying the rows.
// Whatever the drop of the old table takes with it, the index statements and the identity counter,
// has to be read first. Expects the caller's transaction, since a stop halfway would leave the
// rows under the temporary name.
void rebuildWithoutCollation(Db &db, const QString &table, const QString &tableSql)
{
    const QString source = QStringLiteral("mensalto_collated_source");
    QStringList indexSql;
    {
        // Indexes that SQLite makes itself for a PRIMARY KEY or UNIQUE clause have no SQL text.
        // They are left out here because CREATE TABLE brings them back.
        DbQuery q(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                                     "AND sql IS NOT NULL ORDER BY name"));
        q.bind(0, table).exec();
        while (q.next())
            indexSql << q.text(0);
    }
    // SQLite creates sqlite_sequence with the first AUTOINCREMENT table, so a query on it in a
    // file without one would fail.
    const bool sequenced =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_sequence'")).toLongLong() > 0;
    std::optional<qint64> counter;
    if (sequenced) {
        DbQuery q(db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
        q.bind(0, table);
        if (q.first() && !q.isNull(0))
            counter = q.int64(0);
    }
    const QString name = quotedIdentifier(table);
    // Where no column stands for the row number, rowid is copied explicitly: INSERT INTO "T"
    // (rowid, "A","B") SELECT rowid, "A","B". Otherwise the key column already carries it, and
    // naming both would give the same value twice.
    const QString rowNumber = rowNumberIsColumn(db, table) ? QString() : QStringLiteral("rowid, ");
    QStringList columns;
    {
        DbQuery q(db, QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
        q.bind(0, table).exec();
        while (q.next())
            columns << quotedIdentifier(q.text(0));
    }
    // The stored CREATE statement contains the original name, so that name must be free before the
    // statement runs again.
    db.exec(QStringLiteral("ALTER TABLE ") + name + QStringLiteral(" RENAME TO ") + source);
    db.exec(withoutCollation(tableSql));
    db.exec(QStringLiteral("INSERT INTO ") + name + QStringLiteral(" (") + rowNumber + columns.join(u',')
            + QStringLiteral(") SELECT ") + rowNumber + columns.join(u',') + QStringLiteral(" FROM ") + source
            + QStringLiteral(" ORDER BY rowid"));
    // The old indexes followed the renamed table and still hold their names, so the drop has to
    // come before they are created again.
    db.exec(QStringLiteral("DROP TABLE ") + source);
    for (const QString &sql : indexSql)
        db.exec(withoutCollation(sql));
    if (counter) {
        // The counter goes on from where it stood, not from the highest number left in the table.
        DbQuery(db, QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = ? AND seq < ?"))
            .bind(0, *counter).bind(1, table).bind(2, *counter).exec();
        // The update above covers an entry that the copy made: with a counter of 120 and 97 as the
        // highest row copied, 97 is raised to 120. Where the table has no entry, the update
        // matches nothing and this adds one.
        DbQuery(db, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?, ? "
                                   "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?)"))
            .bind(0, table).bind(1, *counter).bind(2, table).exec();
    }
}

} // namespace

// Reads the stored SQL of tables and indexes alike; for an index tbl_name is the table it belongs
// to, so a collation named only in an index also lists its table.
QStringList CollatedTables(Db &db)
{
    QStringList tables;
    if (!db.isSqlite())
        return tables;
    DbQuery q(db, QStringLiteral("SELECT type, tbl_name, sql FROM sqlite_master WHERE type IN ('table', 'index') "
                                 "AND sql IS NOT NULL ORDER BY tbl_name"));
    q.exec();
    while (q.next()) {
        const QString table = q.text(1);
        // A table appears once however many of its declarations match. SQLite's own sqlite_ tables
        // are passed over, as they cannot be renamed or created by a statement.
        if (!tables.contains(table) && !table.startsWith(QStringLiteral("sqlite_")) && q.text(2).contains(collateJa()))
            tables << table;
    }
    return tables;
}

QStringList RebuildCollatedTables(Db &db, const std::function<void(int, int, const QString &)> &progress)
{
    // This first look is made outside a transaction, so a file with nothing to rebuild is opened
    // without taking the write lock.
    if (!db.isSqlite() || CollatedTables(db).isEmpty())
        return {};
    // The list is read again under the write lock: another seat opening the same file at the same
    // time may have rebuilt the tables while this one waited for the lock.
    DbTransaction tx(db);
    const QStringList tables = CollatedTables(db);
    for (int i = 0; i < tables.size(); ++i) {
        DbQuery q(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND tbl_name = ?"));
        q.bind(0, tables[i]);
        const QString sql = q.first() ? q.text(0) : QString();
        // The query must be closed before the rebuild: SQLite refuses to drop a table while a
        // statement is still reading.
        q.finish();
        if (!sql.isEmpty())
            rebuildWithoutCollation(db, tables[i], sql);
        if (progress)
            progress(i + 1, int(tables.size()), tables[i]);
    }
    tx.commit();
    return tables;
}

void CreateOrUpgradeDatabase(Db &db, const std::function<void(int, int, const QString &)> &progress)
{
    try {
        DbTransaction tx(db);
        markAsOurs(db);
        // Read before the walk changes anything, then handed to both the table upgrade and the
        // seeding of Cardtbl.
        const OldCounters counters = ReadOldCounters(db);
        const QList<TableDef> &list = GetMasterTableList();
        for (int i = 0; i < list.size(); ++i) {
            const TableDef &t = list[i];
            if (progress)
                progress(i + 1, int(list.size()), t.description);
            // True only for a table made in this pass; an upgraded PricUnit therefore keeps its
            // own words and gets none of the defaults.
            bool createdNow = false;
            if (db.tableExists(t.name)) {
                if (NeedsUpgrade(ReadTableVersion(db, t.name)))
                    UpgradeTable(db, t, counters);
            } else if (!t.isOld()) {
                createTable(db, t);
                createdNow = true;
            }
            // Tables of a later version are left as they are.
            if (!t.isOld() && db.tableExists(t.name) && ReadTableVersion(db, t.name) == CurrentSchemaVersion)
                seed(db, t, createdNow, counters);
        }
        // A second walk, after every entry has been handled, because the upgrade of a later table
        // may still read an old one.
        for (const TableDef &t : list) {
            if (!t.isOld())
                continue;
            db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + SqlName(t.name));
            // The metadata entry goes with the table. The check comes first because a DELETE on a
            // missing SchemaInfo would fail and roll everything back.
            if (db.tableExists(QString::fromUtf16(SchemaInfoTable)))
                DbQuery(db, QStringLiteral("DELETE FROM SchemaInfo WHERE lower(TableName) = lower(?)")).bind(0, t.name).exec();
        }
        // Tables of 2.1 made by earlier builds still declare the collation.
        RebuildCollatedTables(db);
        tx.commit();
    } catch (const DbError &) {
        throw;
    } catch (const SilentAbort &) {
        throw;
    } catch (const std::exception &e) {
        // Gives callers a single error type to handle: other standard exceptions arrive as DbError
        // of kind Other with their text.
        throw DbError(DbErrorKind::Other, QString::fromUtf8(e.what()));
    }
}

QStringList AddMissingIndexes(Db &db)
{
    // Names are compared in lower case, since PostgreSQL folds unquoted names and SQLite keeps
    // them as written.
    QSet<QString> present;
    {
        DbQuery q(db, db.isSqlite() ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")
                                    : QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()"));
        q.exec();
        while (q.next())
            present.insert(q.text(0).toLower());
    }
    // The position is kept rather than the index itself because it also finds the statement: index
    // 0 is item 1 of GetCreateTableSql, after the CREATE TABLE at item 0.
    QList<std::pair<const TableDef *, int>> missing; // a table and the position of its index
    for (const TableDef &t : GetMasterTableList()) {
        if (t.isOld())
            continue;
        for (int i = 0; i < t.indexes.size(); ++i)
            if (!present.contains(SqlIndexName(t, t.indexes[i]).toLower()))
                missing.push_back({&t, i});
    }
    QStringList made;
    if (missing.isEmpty())
        return made;
    DbTransaction tx(db);
    for (const auto &[table, i] : missing) {
        // A table that does not exist or is recorded at another version is passed over, since the
        // description fits only the current layout.
        if (!db.tableExists(table->name) || !(ReadTableVersion(db, table->name) == CurrentSchemaVersion))
            continue;
        const IndexDef &index = table->indexes[i];
        if (index.unique) {
            QStringList columns;
            for (const QString &c : index.columns)
                columns << SqlName(c);
            // Finds any group of two or more rows with equal values in the index's columns; one
            // such group is enough to leave the index out. GROUP BY counts NULL as equal to NULL
            // here. The index stays missing by name, so a later call tries again once the rows
            // differ.
            DbQuery dup(db, QStringLiteral("SELECT 1 FROM ") + SqlName(table->name) + QStringLiteral(" GROUP BY ")
                                + columns.join(QStringLiteral(", ")) + QStringLiteral(" HAVING COUNT(*) > 1"));
            if (dup.first())
                continue;
        }
        // The table's own statements: the table first, then one per index in their order.
        db.exec(GetCreateTableSql(db.engine(), *table).value(1 + i));
        made << SqlIndexName(*table, index);
    }
    tx.commit();
    return made;
}
