// The upgrade of databases of schema 1.0 to 2.0. Each table that needs it is rebuilt: the old table
// is set aside, the 2.1 table is created from the schema description, the rows are copied over with
// renamed columns followed and values converted to the new types, and the old table is dropped.
// The same steps run on both engines and inside the caller's one transaction.

#include "data/SchemaUpgrade.h"

#include "common/Currency.h"
#include "data/DbQuery.h"

#include <QSet>

const OldCounterField OldCounterFields[8] = {
    {u"SaleMast", u"SalesID"},  {u"MInnMast", u"MoneyInnID"}, {u"SaleClMat", u"SaleClaimID"}, {u"SireMast", u"SiireID"},
    {u"MOutMast", u"MoneyOutID"}, {u"BuysClMat", u"BuyClaimID"}, {u"ShipMast", u"ShipmID"},    {u"AdjuMast", u"AdjuID"},
};

namespace {

const QString SourceName = QStringLiteral("mensalto_upgrade_source");

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

const DbColumnInfo *findColumn(const QList<DbColumnInfo> &columns, const QString &name)
{
    for (const DbColumnInfo &c : columns)
        if (sameName(c.name, name))
            return &c;
    return nullptr;
}

bool isFloating(const QString &declaredType)
{
    const QString t = declaredType.toUpper();
    return t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB") || t.contains(u"NUMERIC")
        || t.contains(u"DECIMAL");
}

// An old value as the new column stores it. Texts must fit the new column.
QVariant convert(const TableDef &table, const ColumnDef &column, const QString &sourceType, const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return DbValue::param(Null);
    switch (column.type) {
    case ColType::VarChar:
    case ColType::Memo: {
        const QString text = DbValue::toText(v);
        CheckColumnText(table.name, column.name, text);
        return DbValue::param(text);
    }
    case ColType::Boolean:
        return DbValue::param(DbValue::toBool(v));
    case ColType::SmallInt:
    case ColType::Word:
    case ColType::Integer:
    case ColType::AutoInc:
    case ColType::RecordId:
        return DbValue::param(DbValue::toInt64(v));
    case ColType::Float:
        return DbValue::param(DbValue::toReal(v));
    case ColType::Money:
    case ColType::Decimal:
        if (isFloating(sourceType))
            return DbValue::param(Currency::fromDouble(DbValue::toReal(v)));
        return DbValue::param(Currency::fromRaw(DbValue::toInt64(v)));
    case ColType::Date:
        return DbValue::param(DbValue::toDate(v));
    case ColType::Time:
        return DbValue::param(DbValue::toTime(v));
    case ColType::Timestamp:
        return DbValue::param(DbValue::toTimestamp(v));
    case ColType::Blob:
    case ColType::Graphic:
        return DbValue::param(DbValue::toBlob(v));
    }
    return v;
}

struct CopiedColumn {
    QString target;
    QString source;
    QString sourceType;
    const ColumnDef *column; // nullptr for a column the description does not know
};

// Which old column fills each new one. Old columns that were renamed or that the upgrade leaves
// out are consumed; any other column of the old table is kept as it is.
QList<CopiedColumn> mapColumns(const TableDef &target, const QList<DbColumnInfo> &source, bool keepUnknown)
{
    QList<CopiedColumn> mapping;
    QSet<QString> used;
    for (const ColumnDef &c : target.columns) {
        const DbColumnInfo *s = findColumn(source, c.name);
        for (qsizetype i = 0; !s && i < c.formerNames.size(); ++i)
            s = findColumn(source, c.formerNames[i]);
        if (s) {
            mapping << CopiedColumn{c.name, s->name, s->type, &c};
            used.insert(s->name.toLower());
        }
    }
    if (!keepUnknown)
        return mapping;
    QSet<QString> known;
    for (const ColumnDef &c : target.columns)
        for (const QString &f : c.formerNames)
            known.insert(f.toLower());
    for (const QString &d : target.droppedColumns)
        known.insert(d.toLower());
    for (const DbColumnInfo &s : source) {
        const QString lower = s.name.toLower();
        if (!used.contains(lower) && !known.contains(lower))
            mapping << CopiedColumn{s.name, s.name, s.type, nullptr};
    }
    return mapping;
}

QString quotedStored(const QString &name)
{
    // A column name as the catalogue gave it; quoted so that PostgreSQL keeps its case.
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

void copyRows(Db &db, const TableDef &target, const QList<CopiedColumn> &mapping, bool skipExistingKeys)
{
    if (mapping.isEmpty())
        return;
    QStringList select, insert, marks;
    for (const CopiedColumn &m : mapping) {
        select << quotedStored(m.source);
        insert << (m.column ? SqlName(m.target) : quotedStored(m.target));
        marks << QStringLiteral("?");
    }
    // PostgreSQL: a scrollable query has all rows at hand, so the inserts may use the connection.
    DbQuery read(db, QStringLiteral("SELECT ") + select.join(u',') + QStringLiteral(" FROM ") + SourceName, db.isSqlite());
    read.exec();
    DbQuery write(db, QStringLiteral("INSERT INTO ") + SqlName(target.name) + QStringLiteral(" (") + insert.join(u',')
                          + QStringLiteral(") VALUES (") + marks.join(u',') + u')'
                          + (skipExistingKeys ? QStringLiteral(" ON CONFLICT DO NOTHING") : QString()));
    while (read.next()) {
        for (int i = 0; i < mapping.size(); ++i) {
            const CopiedColumn &m = mapping[i];
            const QVariant v = read.value(i);
            write.sqlQuery().bindValue(i, m.column ? convert(target, *m.column, m.sourceType, v) : v);
        }
        write.exec();
    }
}

void dropVersion(Db &db, const QString &table)
{
    if (db.tableExists(QString::fromUtf16(SchemaInfoTable)))
        DbQuery(db, QStringLiteral("DELETE FROM SchemaInfo WHERE lower(TableName) = lower(?)")).bind(0, table).exec();
}

// Rebuilds the table `source` as `target` in the 2.1 layout. With merge, target already exists in
// the 2.1 layout and receives the rows whose keys it does not hold yet. Numbering continues after
// every number used so far and after lastId.
void rebuild(Db &db, const TableDef &target, const QString &source, bool merge, qint64 lastId)
{
    db.exec(QStringLiteral("ALTER TABLE ") + SqlName(source) + QStringLiteral(" RENAME TO ") + SourceName);
    const QList<DbColumnInfo> sourceColumns = ReadDbColumns(db, SourceName);
    const QStringList sql = GetCreateTableSql(db.engine(), target);
    db.exec(sql.first());
    const QList<CopiedColumn> mapping = mapColumns(target, sourceColumns, !merge);
    for (const CopiedColumn &m : mapping)
        if (!m.column)
            db.exec(QStringLiteral("ALTER TABLE ") + SqlName(target.name) + QStringLiteral(" ADD COLUMN ")
                    + quotedStored(m.target) + u' ' + m.sourceType);
    copyRows(db, target, mapping, merge);
    ResyncIdentity(db, target, lastId);
    db.exec(QStringLiteral("DROP TABLE ") + SourceName);
    for (qsizetype i = 1; i < sql.size(); ++i)
        db.exec(sql[i]);
    if (!sameName(source, target.name))
        dropVersion(db, source);
    WriteTableVersion(db, target.name, target.tableDescription, CurrentSchemaVersion);
}

// The conversions of data that follow the rebuild of a table.
void convertData(Db &db, const TableDef &t)
{
    const QString &n = t.name;
    if (n == u"FoundInfo") {
        DbQuery q(db, QStringLiteral("UPDATE FoundInfo SET DbName = ?, \"UpDate\" = ? "
                                     "WHERE RecordID = (SELECT MIN(RecordID) FROM FoundInfo)"));
        q.bind(0, QString::fromUtf16(CurrentDbName)).bind(1, QDate::currentDate()).exec();
    } else if (n == u"FoodsPri") {
        db.exec(QStringLiteral("UPDATE FoodsPri SET FreeBol = 0 WHERE FreeBol IS NULL"));
    } else if (n == u"CostDetl") {
        // The line kind of older layouts: 材 a food, 単 a component sheet.
        db.exec(QStringLiteral("UPDATE CostDetl SET clsid = 1 WHERE clsid IS NULL AND Kubun = '材'"));
        db.exec(QStringLiteral("UPDATE CostDetl SET clsid = 2 WHERE clsid IS NULL AND Kubun = '単'"));
    } else if (n == u"CostMast") {
        if (db.tableExists(QStringLiteral("CostDetl")))
            db.exec(QStringLiteral("DELETE FROM CostDetl WHERE NOT EXISTS "
                                    "(SELECT 1 FROM CostMast M WHERE M.CostNo = CostDetl.CostNo)"));
    } else if (n == u"SaleMast" || n == u"SireMast") {
        // The tax headers of schema 1.x.
        db.exec(QStringLiteral("DELETE FROM %1 WHERE Card = '税'").arg(n));
    } else if (n == u"SaleDetl" || n == u"SireDetl") {
        db.exec(QStringLiteral("DELETE FROM %1 WHERE ItemNo = 9222").arg(n));
    } else if (n == u"SaleClDel" || n == u"BuysClDel") {
        const QString header = n == u"SaleClDel" ? QStringLiteral("SaleClMat") : QStringLiteral("BuysClMat");
        if (db.tableExists(header))
            db.exec(QStringLiteral("DELETE FROM %1 WHERE NOT EXISTS (SELECT 1 FROM %2 B WHERE B.ID = %1.ID)")
                         .arg(n, header));
    } else if (n == u"Stockfoods") {
        static const char16_t *const words[][2] = {
            {u"1", u"繰越"}, {u"2", u"仕入"}, {u"3", u"売上"}, {u"4", u"入出"},
            {u"5", u"調整"}, {u"1", u"kari"}, {u"1", u"kuri"},
        };
        DbQuery q(db, QStringLiteral("UPDATE Stockfoods SET Card = ? WHERE Card = ?"));
        for (const auto &w : words)
            q.bind(0, QString::fromUtf16(w[0])).bind(1, QString::fromUtf16(w[1])).exec();
    }
}

// The goods register of schema 1.x becomes the goods flag and number of the cost sheets.
void foldGoods(Db &db)
{
    struct Row {
        std::optional<qint64> goodsNo;
        std::optional<qint64> costNo;
    };
    std::vector<Row> rows;
    {
        DbQuery q(db, QStringLiteral("SELECT GoodsNo, CostNo FROM Goods"));
        q.exec();
        while (q.next())
            rows.push_back({q.isNull(0) ? std::nullopt : std::optional(q.int64(0)),
                            q.isNull(1) ? std::nullopt : std::optional(q.int64(1))});
    }
    DbQuery upd(db, QStringLiteral("UPDATE CostMast SET GoodsFlg = 1, GoodsNo = ? WHERE CostNo = ?"));
    for (const Row &r : rows)
        upd.bind(0, r.goodsNo).bind(1, r.costNo).exec();
    db.exec(QStringLiteral("DROP TABLE Goods"));
    dropVersion(db, QStringLiteral("Goods"));
}

} // namespace

OldCounters ReadOldCounters(Db &db)
{
    OldCounters counters;
    if (!db.tableExists(QStringLiteral("FoundInfo")) || !db.tableExists(QStringLiteral("CardID")))
        return counters;
    const TableVersion v = ReadTableVersion(db, QStringLiteral("FoundInfo")).value_or(TableVersion{});
    if (v.major != 1 || v.minor >= 7)
        return counters;
    const QList<DbColumnInfo> columns = ReadDbColumns(db, QStringLiteral("CardID"));
    if (!findColumn(columns, QStringLiteral("StoreNo")))
        return counters;
    QStringList fields;
    for (const OldCounterField &f : OldCounterFields)
        if (findColumn(columns, QString::fromUtf16(f.field)))
            fields << QString::fromUtf16(f.field);
    if (fields.isEmpty())
        return counters;
    for (const char16_t *row : {u"ID", u"NO"}) {
        DbQuery q(db, QStringLiteral("SELECT ") + fields.join(u',') + QStringLiteral(" FROM CardID WHERE StoreNo = ? LIMIT 1"));
        q.bind(0, QString::fromUtf16(row));
        if (!q.first())
            continue;
        QHash<QString, qint64> &into = row == QStringView(u"ID") ? counters.lastIds : counters.lastNumbers;
        for (const OldCounterField &f : OldCounterFields) {
            const int i = int(fields.indexOf(QString::fromUtf16(f.field)));
            if (i >= 0 && !q.isNull(i))
                into.insert(QString::fromUtf16(f.table), q.int64(i));
        }
    }
    return counters;
}

void UpgradeTable(Db &db, const TableDef &entry, const OldCounters &counters)
{
    if (entry.name == u"CardID")
        return; // read by ReadOldCounters, dropped at the end
    if (entry.name == u"Goods") {
        if (db.tableExists(QStringLiteral("CostMast")))
            foldGoods(db);
        return;
    }
    const TableDef *target = &entry;
    bool merge = false;
    if (entry.isOld()) {
        // Post becomes ZipDic, Messages SireNote.
        target = nullptr;
        for (const TableDef &t : GetMasterTableList())
            if (sameName(t.formerName, entry.name))
                target = &t;
        if (!target)
            return;
        if (db.tableExists(target->name)) {
            if (NeedsUpgrade(ReadTableVersion(db, target->name)))
                rebuild(db, *target, target->name, false, 0);
            merge = true;
        }
    }
    rebuild(db, *target, entry.name, merge, counters.lastIds.value(target->name, 0));
    convertData(db, *target);
}
