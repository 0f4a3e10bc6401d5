// Creation and seeding of a database of schema 2.1, and the walk over the master-table list that
// also upgrades older tables.

#include "data/Schema.h"
#include "data/SchemaUpgrade.h"

#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/SqlFunctions.h"

#include <QSet>

namespace {

// The payment-method codes: five classes of fifteen codes, twelve of them named.
struct PayClass {
    int first;
    const char16_t *word;
};
const PayClass PayClasses[] = {
    {101, u"現金"}, {201, u"振込"}, {301, u"手数料"}, {401, u"手形"}, {501, u"その他"},
};
struct NamedCode {
    int code;
    const char16_t *name;
};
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

void seedFoundInfo(Db &db)
{
    if (rowCount(db, QStringLiteral("FoundInfo")) > 0)
        return;
    const QString name = QString::fromUtf16(CurrentDbName);
    CheckColumnText(QStringLiteral("FoundInfo"), QStringLiteral("DbName"), name);
    DbQuery q(db, QStringLiteral("INSERT INTO FoundInfo (DbName, InstDate) VALUES (?, ?)"));
    q.bind(0, name).bind(1, QDate::currentDate()).exec();
}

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

void seedCardtbl(Db &db, const OldCounters &counters)
{
    QSet<QString> present;
    {
        DbQuery q(db, QStringLiteral("SELECT TableName FROM Cardtbl"));
        q.exec();
        while (q.next())
            present.insert(q.text(0).toLower());
    }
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
        const auto id = counters.lastIds.constFind(table);
        const auto no = counters.lastNumbers.constFind(table);
        if (id != counters.lastIds.constEnd())
            DbQuery(db, QStringLiteral("UPDATE Cardtbl SET CardID = ? WHERE TableName = ?")).bind(0, *id).bind(1, table).exec();
        if (no != counters.lastNumbers.constEnd())
            DbQuery(db, QStringLiteral("UPDATE Cardtbl SET CardNo = ? WHERE TableName = ?")).bind(0, *no).bind(1, table).exec();
    }
}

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

void createTable(Db &db, const TableDef &t)
{
    for (const QString &sql : GetCreateTableSql(db.engine(), t))
        db.exec(sql);
    WriteTableVersion(db, t.name, t.tableDescription, CurrentSchemaVersion);
}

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

} // namespace

void CreateOrUpgradeDatabase(Db &db, const std::function<void(int, int, const QString &)> &progress)
{
    try {
        DbTransaction tx(db);
        markAsOurs(db);
        const OldCounters counters = ReadOldCounters(db);
        const QList<TableDef> &list = GetMasterTableList();
        for (int i = 0; i < list.size(); ++i) {
            const TableDef &t = list[i];
            if (progress)
                progress(i + 1, int(list.size()), t.description);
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
        for (const TableDef &t : list) {
            if (!t.isOld())
                continue;
            db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + SqlName(t.name));
            if (db.tableExists(QString::fromUtf16(SchemaInfoTable)))
                DbQuery(db, QStringLiteral("DELETE FROM SchemaInfo WHERE lower(TableName) = lower(?)")).bind(0, t.name).exec();
        }
        tx.commit();
    } catch (const DbError &) {
        throw;
    } catch (const SilentAbort &) {
        throw;
    } catch (const std::exception &e) {
        throw DbError(DbErrorKind::Other, QString::fromUtf8(e.what()));
    }
}

QStringList AddMissingIndexes(Db &db)
{
    QSet<QString> present;
    {
        DbQuery q(db, db.isSqlite() ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")
                                    : QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()"));
        q.exec();
        while (q.next())
            present.insert(q.text(0).toLower());
    }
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
        if (!db.tableExists(table->name) || !(ReadTableVersion(db, table->name) == CurrentSchemaVersion))
            continue;
        const IndexDef &index = table->indexes[i];
        if (index.unique) {
            QStringList columns;
            for (const QString &c : index.columns)
                columns << SqlName(c);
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
