// Upgrading databases laid out as versions 1.0 to 2.0 to schema 2.1. Each old layout is written
// below as the changes the upgrade undoes (old names, old sizes, columns added or dropped since);
// every table gets two rows of distinct values, and a few rows exercise the data conversions.
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/DbQuery.h"
#include "data/Schema.h"
#include "data/SlipCounter.h"

#include <QHash>

// Builds databases in old layouts, upgrades them and compares the result with the 2.1 schema. An
// old layout starts from the 2.1 TableDefs, and small helpers turn each one back while recording
// in sourceOf which old column feeds which new one. buildOldDatabase creates and fills those
// tables; after CreateOrUpgradeDatabase, checkGenericRows recomputes the same values from the same
// layout and follows sourceOf to see where they arrived. Rows written by hand cover the
// conversions, and upgrade() checks them itself. The failure test compares full dumps from before
// and after an upgrade that throws.
class tst_SchemaUpgrade : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global test data: each test slot runs once per engine row for each of its own rows and reads
    // the engine with QFETCH_GLOBAL.
    void initTestCase_data() { AddEngineRows(); }
    void upgrade_data();
    void upgrade();
    void failureLeavesTheDatabaseAsItWas_data();
    void failureLeavesTheDatabaseAsItWas();
};

namespace {

// Selects the branch in oldLayout and the expectations in upgrade(). It travels through the test
// data as an int.
enum class Family {
    V1,       // 1.0 to 1.6: counters in CardID; Post, Goods and Messages
    V17,      // 1.7 and 1.8: Cardtbl instead of CardID
    V20,      // 2.0: the tables of 2.1 without the latest columns
};

// One table of an old layout and where its columns go.
struct OldTable {
    TableDef def;                    // the old layout
    // Empty for CardID and Goods, whose contents go into other tables; checkGenericRows skips such
    // a table.
    QString target;                  // the 2.1 table it becomes
    // A 2.1 column without an entry here is expected to hold its default value, or NULL if it has
    // none.
    QHash<QString, QString> sourceOf; // 2.1 column -> old column
    // False for tables that buildOldDatabase fills by hand. They are still created, but get no
    // generic rows and no generic check.
    bool genericRows = true;
};

// Reads a specification of name and type parted by one blank: "StoreName VARCHAR(30)" gives the
// name StoreName, type VarChar and length 30.
ColumnDef column(const QString &text)
{
    const QString name = text.section(u' ', 0, 0);
    const QString type = text.section(u' ', 1, 1);
    ColumnDef c;
    c.name = name;
    static const QHash<QString, ColType> types = {
        {u"FLOAT"_qs, ColType::Float},       {u"SMALLINT"_qs, ColType::SmallInt}, {u"INTEGER"_qs, ColType::Integer},
        {u"WORD"_qs, ColType::Word},         {u"MONEY"_qs, ColType::Money},       {u"BOOLEAN"_qs, ColType::Boolean},
        {u"DATE"_qs, ColType::Date},         {u"TIMESTAMP"_qs, ColType::Timestamp}, {u"MEMO"_qs, ColType::Memo},
    };
    if (type.startsWith(u"VARCHAR(")) {
        c.type = ColType::VarChar;
        // Dropping the 8 characters of "VARCHAR(" leaves "30)", and dropping the last one leaves
        // the number.
        c.length = type.mid(8).chopped(1).toInt();
    } else {
        // A word missing from the hash yields the zero value of ColType without an error, so a new
        // type has to be entered there before a layout uses it.
        c.type = types.value(type);
    }
    return c;
}

OldTable from21(const QString &name)
{
    OldTable t;
    // A copy, so the changes made to it by the helpers below do not touch the master list.
    t.def = *FindTable(name);
    t.target = t.def.name;
    for (const ColumnDef &c : t.def.columns)
        t.sourceOf.insert(c.name, c.name);
    // The old layout knows nothing of later renames, and takes no date from the clock.
    for (ColumnDef &c : t.def.columns) {
        c.formerNames.clear();
        if (c.defaultKind == DefaultKind::Today)
            c.defaultKind = DefaultKind::None;
    }
    return t;
}

// Describes a table by hand when 2.1 has none of that name. sourceOf stays empty, so a caller that
// wants the generic rows checked must fill it afterwards.
OldTable oldTable(const QString &name, const QString &target, const QStringList &columns, const QString &key)
{
    OldTable t;
    t.def.name = name;
    t.def.required = true; // for GetCreateTableSql
    for (const QString &c : columns)
        t.def.columns << column(c);
    t.def.primaryKey = QStringList{key};
    t.target = target;
    return t;
}

// Takes a column out of the old layout together with the sourceOf entries that point to it, so the
// check expects a default or NULL in 2.1. The name is the one the column has in the old layout at
// that moment.
void forget(OldTable &t, const QString &col)
{
    const int i = t.def.columnIndex(col);
    // In a helper the macro records the failure and returns from the helper only; the caller
    // carries on.
    QVERIFY2(i >= 0, qPrintable(col));
    t.def.columns.removeAt(i);
    // The loop header has no increment, because erase already returns the next iterator.
    for (auto it = t.sourceOf.begin(); it != t.sourceOf.end();)
        it = it.value().compare(col, Qt::CaseInsensitive) == 0 ? t.sourceOf.erase(it) : std::next(it);
}

// Removes a column and every one after it.
void cutFrom(OldTable &t, const QString &col)
{
    const int i = t.def.columnIndex(col);
    QVERIFY2(i >= 0, qPrintable(col));
    // Columns are taken from the end, so index i stays valid throughout. Anything appended earlier
    // would be cut too, which is why the layouts call cutFrom before added.
    while (t.def.columns.size() > i)
        forget(t, t.def.columns.last().name);
}

void remove(OldTable &t, const QStringList &cols)
{
    for (const QString &c : cols)
        forget(t, c);
}

// The 2.1 column newName was called oldName (with the old type when given).
void renamed(OldTable &t, const QString &newName, const QString &oldName, const QString &oldType = {})
{
    // The column keeps its position and, without an old type, its type; only the name and the
    // source of the 2.1 column change. For example, ZipCode of 2.1 then reads from PostNo.
    const int i = t.def.columnIndex(newName);
    QVERIFY2(i >= 0, qPrintable(newName));
    t.def.columns[i].name = oldName;
    if (!oldType.isEmpty()) {
        const ColumnDef c = column(oldName + u' ' + oldType);
        t.def.columns[i].type = c.type;
        t.def.columns[i].length = c.length;
    }
    t.sourceOf[newName] = oldName;
}

// Changes type and length but leaves sourceOf alone, since the column still feeds the 2.1 column
// of the same name.
void retyped(OldTable &t, const QStringList &cols, const QString &oldType)
{
    for (const QString &name : cols) {
        const int i = t.def.columnIndex(name);
        QVERIFY2(i >= 0, qPrintable(name));
        const ColumnDef c = column(name + u' ' + oldType);
        t.def.columns[i].type = c.type;
        t.def.columns[i].length = c.length;
        // A default of the 2.1 type need not suit the old one, so the old column gets none.
        t.def.columns[i].defaultKind = DefaultKind::None;
    }
}

// Appends columns that exist only in the old layout. They get no sourceOf entry, so their values
// are not looked for after the upgrade unless the caller maps them.
void added(OldTable &t, const QStringList &specs)
{
    for (const QString &s : specs)
        t.def.columns << column(s);
}

// Both ends are included: 0 to 9 gives ten specifications.
QStringList numbered(const QString &pattern, int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << pattern.arg(i);
    return out;
}

// The old layout of a database of the given family.
QList<OldTable> oldLayout(Family family)
{
    QList<OldTable> tables;
    const bool v1 = family != Family::V20;
    auto plain = [&](const char16_t *name) { tables << from21(QString::fromUtf16(name)); };

    // Families V1 and V17 share this branch and differ only in their counter table, CardID or
    // Cardtbl.
    if (v1) {
        OldTable f = from21(u"FoundInfo"_qs);
        cutFrom(f, u"UpDate"_qs);
        renamed(f, u"ZipCode"_qs, u"PostNo"_qs);
        retyped(f, {u"StoreName"_qs}, u"VARCHAR(30)"_qs);
        retyped(f, {u"eMail"_qs, u"SeikyuF1"_qs, u"SeikyuF2"_qs}, u"VARCHAR(40)"_qs);
        retyped(f, {u"SeikyuM1"_qs, u"SeikyuM2"_qs, u"HachuM2"_qs}, u"VARCHAR(60)"_qs);
        tables << f;
        if (family == Family::V1) {
            // StoreNo is followed by eight counters in the order of the headers array in
            // upgrade(), which matches them by index.
            QStringList cardId{u"StoreNo VARCHAR(2)"_qs};
            for (const char *field : {"SalesID", "MoneyInnID", "SaleClaimID", "SiireID", "MoneyOutID", "BuyClaimID",
                                      "ShipmID", "AdjuID"})
                cardId << QString::fromLatin1(field) + u" INTEGER"_qs;
            OldTable c = oldTable(u"CardID"_qs, QString(), cardId, u"StoreNo"_qs);
            c.genericRows = false;
            // Must stay the second table of the layout, since buildOldDatabase takes the counter
            // columns from layout[1].
            tables << c;
        }
        OldTable post = oldTable(u"Post"_qs, u"ZipDic"_qs,
                                 {u"PostNo VARCHAR(8)"_qs, u"Capital VARCHAR(8)"_qs, u"City VARCHAR(40)"_qs}, u"PostNo"_qs);
        // ZipDic has four columns and only three have a source, so the fourth is expected to hold
        // its default or NULL.
        post.sourceOf = {{u"ZipCode"_qs, u"PostNo"_qs}, {u"Address0"_qs, u"Capital"_qs}, {u"Address2"_qs, u"City"_qs}};
        tables << post;

        for (const QString &name : {u"Supplier"_qs, u"Customer"_qs}) {
            OldTable p = from21(name);
            cutFrom(p, u"Fix20"_qs);
            renamed(p, u"ZipCode"_qs, u"PostNo"_qs);
            // In Supplier the memo also had another name, while in Customer only its type
            // differed.
            if (name == u"Supplier")
                renamed(p, u"Memo"_qs, u"Bikou"_qs, u"VARCHAR(60)"_qs);
            else
                retyped(p, {u"Memo"_qs}, u"VARCHAR(60)"_qs);
            retyped(p, {u"eMail"_qs, u"Companny"_qs, u"Address1"_qs, u"Address2"_qs}, u"VARCHAR(40)"_qs);
            retyped(p, {u"Person"_qs}, u"VARCHAR(14)"_qs);
            retyped(p, {name == u"Supplier" ? u"SupplierName"_qs : u"CustomerName"_qs}, u"VARCHAR(30)"_qs);
            added(p, {u"FreeBol BOOLEAN"_qs});
            tables << p;
        }

        OldTable foods = from21(u"FoodsPri"_qs);
        cutFrom(foods, u"RotoFlg"_qs);
        renamed(foods, u"Memo"_qs, u"Note"_qs, u"VARCHAR(60)"_qs);
        retyped(foods, {u"FoodsName"_qs}, u"VARCHAR(40)"_qs);
        added(foods, numbered(u"Ingredi%1 FLOAT"_qs, 0, 9));
        // The nutrients were stored in another order.
        const int order[] = {0, 2, 5, 3, 1, 7, 4, 6};
        // Ingr1 comes from Ingredi0, Ingr2 from Ingredi2, Ingr3 from Ingredi5, and so on through
        // order. Ingredi8 and Ingredi9 feed nothing. The same array serves the recipe lines and
        // the cost sheets below.
        for (int i = 0; i < 8; ++i)
            foods.sourceOf[QStringLiteral("Ingr%1").arg(i + 1)] = QStringLiteral("Ingredi%1").arg(order[i]);
        tables << foods;

        OldTable detl = from21(u"CostDetl"_qs);
        cutFrom(detl, u"clsid"_qs);
        added(detl, QStringList{u"FoodsName VARCHAR(40)"_qs} + numbered(u"Ingredi%1 FLOAT"_qs, 0, 9));
        for (int i = 0; i < 8; ++i)
            detl.sourceOf[QStringLiteral("Ingr%1").arg(i + 1)] = QStringLiteral("Ingredi%1").arg(order[i]);
        tables << detl;

        OldTable cost = from21(u"CostMast"_qs);
        cutFrom(cost, u"GoodsNo"_qs);
        renamed(cost, u"NoStkFlg"_qs, u"Print"_qs);
        retyped(cost, {u"CostName"_qs}, u"VARCHAR(40)"_qs);
        added(cost, {u"Hendou_1 MONEY"_qs, u"Hendou_2 MONEY"_qs, u"Syuseiti_1 FLOAT"_qs, u"Syuseiti_2 FLOAT"_qs});
        added(cost, numbered(u"Memo_%1 MEMO"_qs, 3, 6) + numbered(u"Ingredi%1 FLOAT"_qs, 0, 9));
        for (int i = 0; i < 8; ++i)
            cost.sourceOf[QStringLiteral("Ingr%1").arg(i + 1)] = QStringLiteral("Ingredi%1").arg(order[i]);
        tables << cost;
        // No target: the upgrade writes the number from here into GoodsNo of the cost sheet with
        // the same CostNo, which upgrade() checks with a single row.
        tables << oldTable(u"Goods"_qs, QString(), {u"GoodsNo INTEGER"_qs, u"CostNo INTEGER"_qs}, u"CostNo"_qs);
        tables.last().genericRows = false;

        for (const char16_t *name : {u"ClsSuppl", u"ClsCusto", u"ClsMenu", u"ClsDish", u"ClsFoods1", u"ClsFoods2",
                                     u"Storage", u"HowToTo", u"SaleNote", u"PricUnit"}) {
            OldTable c = from21(QString::fromUtf16(name));
            remove(c, {u"FreeInt"_qs, u"FreeBol"_qs});
            // This table gets its 75 payment codes in buildOldDatabase instead.
            if (c.def.name == u"HowToTo")
                c.genericRows = false;
            if (c.def.name == u"ClsMenu")
                added(c, {u"Aisle VARCHAR(10)"_qs}); // a column the upgrade does not know
            tables << c;
        }

        OldTable emp = from21(u"Employee"_qs);
        cutFrom(emp, u"FreeInt"_qs);
        // The old width matters to the failure test, which stores sixteen kana here that do not
        // fit the new column.
        retyped(emp, {u"Name"_qs}, u"VARCHAR(16)"_qs);
        added(emp, QStringList{u"No INTEGER"_qs, u"Pays MONEY"_qs} + numbered(u"Wages%1 MONEY"_qs, 1, 4));
        tables << emp;

        // The whole table was renamed along with its key column. SireNote is therefore missing
        // from the list of class tables above.
        OldTable messages = oldTable(u"Messages"_qs, u"SireNote"_qs, {u"Messages VARCHAR(40)"_qs}, u"Messages"_qs);
        messages.sourceOf = {{u"SireNote"_qs, u"Messages"_qs}};
        tables << messages;

        OldTable sale = from21(u"SaleMast"_qs);
        cutFrom(sale, u"Man"_qs);
        renamed(sale, u"Memo"_qs, u"Note"_qs, u"VARCHAR(60)"_qs);
        added(sale, {u"Pros VARCHAR(6)"_qs, u"ClaimID INTEGER"_qs, u"MinnID INTEGER"_qs, u"MinnDate DATE"_qs,
                     u"Weather SMALLINT"_qs, u"Ondo FLOAT"_qs, u"Sex SMALLINT"_qs, u"People SMALLINT"_qs,
                     u"Guest SMALLINT"_qs, u"FreeInta INTEGER"_qs, u"FreeFlta FLOAT"_qs, u"FreeStra VARCHAR(20)"_qs,
                     u"FreeBola BOOLEAN"_qs});
        tables << sale;

        for (const char16_t *name : {u"SaleDetl", u"MInnDetl", u"SaleClDel", u"SireDetl", u"MOutDetl", u"BuysClDel",
                                     u"ShipDetl"}) {
            OldTable d = from21(QString::fromUtf16(name));
            cutFrom(d, u"FreeInt"_qs);
            if (d.def.name == u"SaleClDel")
                retyped(d, {u"CostName"_qs}, u"VARCHAR(40)"_qs);
            tables << d;
        }
        for (const char16_t *name : {u"MInnMast", u"MOutMast", u"SaleClMat", u"BuysClMat"}) {
            OldTable m = from21(QString::fromUtf16(name));
            cutFrom(m, u"FreeInt"_qs);
            // Parts the payment headers from the invoice headers: MInnMast and MOutMast end in
            // Mast, but SaleClMat and BuysClMat end in Mat and take the other branch.
            if (m.def.name.endsWith(u"Mast")) {
                retyped(m, {u"Memo"_qs}, u"VARCHAR(60)"_qs);
                added(m, {u"Pros VARCHAR(6)"_qs, u"ClaimID INTEGER"_qs});
                if (m.def.name == u"MOutMast")
                    added(m, {u"LastDate TIMESTAMP"_qs});
            } else {
                added(m, {u"ClaimNo INTEGER"_qs});
            }
            tables << m;
        }

        OldTable sire = from21(u"SireMast"_qs);
        cutFrom(sire, u"FreeInt"_qs);
        // The column shares its old name with the table that became SireNote.
        renamed(sire, u"SireNote"_qs, u"Messages"_qs);
        retyped(sire, {u"Memo"_qs}, u"VARCHAR(60)"_qs);
        added(sire, {u"Pros VARCHAR(6)"_qs, u"ClaimID INTEGER"_qs, u"MOutID INTEGER"_qs, u"MOutDate DATE"_qs,
                     u"FreeInta INTEGER"_qs, u"FreeFlta FLOAT"_qs, u"FreeStra VARCHAR(20)"_qs, u"FreeBola BOOLEAN"_qs});
        tables << sire;

        OldTable stock = from21(u"Stockfoods"_qs);
        // Of the five old item numbers only the first has a 2.1 column; ItemNo_2 to ItemNo_5 are
        // added below without a mapping.
        renamed(stock, u"ItemNo"_qs, u"ItemNo_1"_qs);
        added(stock, numbered(u"ItemNo_%1 WORD"_qs, 2, 5) + QStringList{u"FreeInt INTEGER"_qs, u"FreeBol BOOLEAN"_qs});
        tables << stock;

        OldTable adju = from21(u"AdjuMast"_qs);
        remove(adju, {u"SortCls2"_qs, u"PriceRate"_qs});
        cutFrom(adju, u"FreeInt"_qs);
        retyped(adju, {u"Memo"_qs}, u"VARCHAR(60)"_qs);
        tables << adju;
        OldTable adjd = from21(u"AdjuDetl"_qs);
        remove(adjd, {u"EvalPrice"_qs});
        cutFrom(adjd, u"FreeInt"_qs);
        tables << adjd;
        OldTable ship = from21(u"ShipMast"_qs);
        remove(ship, {u"EditAdju"_qs});
        cutFrom(ship, u"FreeInt"_qs);
        retyped(ship, {u"Memo"_qs}, u"VARCHAR(60)"_qs);
        tables << ship;
        for (const char16_t *name : {u"Predicti", u"PrediDay"}) {
            OldTable p = from21(QString::fromUtf16(name));
            remove(p, {u"FreeInt"_qs, u"FreeBol"_qs});
            tables << p;
        }
        plain(u"ClsFree1");
        plain(u"ClsFree2");
        OldTable tenki = from21(u"tenki"_qs);
        // Old and new types differ here, so the check reads the old whole numbers as the type of
        // the 2.1 column.
        retyped(tenki, {u"kionH"_qs, u"kionL"_qs}, u"SMALLINT"_qs);
        tables << tenki;
        if (family == Family::V17) {
            plain(u"Cardtbl");
            // buildOldDatabase writes one row per table of the master list instead.
            tables.last().genericRows = false;
        }
        return tables;
    }

    // 2.0: the layout of 2.1 without the columns added last.
    for (const QString &name : GetRequiredTables()) {
        // Starts as an exact copy of 2.1, and only the few tables named below lose columns. There
        // are no renames, so the remaining columns map to themselves.
        OldTable t = from21(name);
        if (name == u"FoundInfo")
            cutFrom(t, u"TaxDate"_qs);
        else if (name == u"SaleMast" || name == u"SireMast")
            cutFrom(t, u"SumPrice1"_qs);
        else if (name == u"FoodsPri" || name == u"CostMast")
            remove(t, {u"Price2"_qs});
        if (name == u"HowToTo" || name == u"Cardtbl")
            t.genericRows = false;
        tables << t;
    }
    return tables;
}

// The value every table gets in row r (1 or 2) of column number i: distinct per column, and the
// same in key and reference columns so that slips keep their lines.
QVariant genericValue(const OldTable &t, int i, int r)
{
    const ColumnDef &c = t.def.columns[i];
    // Integer keys are just the row number, so slip 1 and its lines share an ID. Other integers
    // are r * 1000 + i, so row 2 of column 7 holds 2007.
    const bool key = t.def.primaryKey.contains(c.name, Qt::CaseInsensitive);
    switch (c.type) {
    case ColType::VarChar: {
        static const QString kana = u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"_qs;
        // Column 0 of row 1 holds あ1, a key that later statements use literally. The kana start
        // again after 46 columns.
        const QString text = kana[i % kana.size()] + QString::number(r);
        // One kana and one digit take 3 bytes in the code page, so a shorter column gets the digit
        // alone.
        return c.length >= 3 ? text : QString::number(r);
    }
    case ColType::Memo: return QStringLiteral("メモ%1の%2").arg(i).arg(r);
    // The two rows always differ in a given column, so a flag that was lost or set to a constant
    // shows up.
    case ColType::Boolean: return (r + i) % 2;
    case ColType::SmallInt:
    case ColType::Word:
    case ColType::Integer: return key ? r : r * 1000 + i;
    case ColType::AutoInc:
    case ColType::RecordId: return r;
    // Row 1 of column 5 holds 1.05.
    case ColType::Float: return r + i / 100.0;
    case ColType::Money:
    case ColType::Decimal: return qlonglong(r) * 10000 + i;
    // The row is the month and the day stays within 1 to 28, so the date is valid in January and
    // February.
    case ColType::Date: return QDate(2020, r, i % 28 + 1);
    case ColType::Time: return QTime(r, i % 60);
    case ColType::Timestamp: return QDateTime(QDate(2021, r, 1), QTime(10, i % 60));
    case ColType::Blob:
    // Starts with bytes that are not valid UTF-8, so a blob handled as text on the way would not
    // come back equal.
    case ColType::Graphic: return QByteArray("\x01\xfe", 2) + QByteArray::number(r);
    }
    return {};
}

// Dates and times are bound in the form DbValue::param gives them; other values are bound
// unchanged. Keys in the WHERE clause of checkGenericRows take the same way, so they compare equal
// to what was stored.
QVariant bindable(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate: return DbValue::param(v.toDate());
    case QMetaType::QTime: return DbValue::param(v.toTime());
    case QMetaType::QDateTime: return DbValue::param(v.toDateTime());
    default: return v;
    }
}

// Values are matched to columns by position, and an invalid QVariant serves as NULL. Names go
// through SqlName because some, such as UpDate, are SQL keywords.
void insertRow(Db &db, const QString &table, const QStringList &columns, const QVariantList &values)
{
    QStringList names, marks;
    for (const QString &c : columns) {
        names << SqlName(c);
        marks << QStringLiteral("?");
    }
    DbQuery q(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(SqlName(table), names.join(u','), marks.join(u',')));
    for (int i = 0; i < values.size(); ++i)
        q.sqlQuery().bindValue(i, bindable(values[i]));
    q.exec();
}

struct Version {
    // Written as the version of each table, whereas dbName goes into the first company row and
    // detected is what DetectDbVersion must return.
    TableVersion version;
    QString dbName;
    int detected;
    Family family;
};

// Builds the old database: its tables, their version, two rows each and the rows of the
// conversions.
void buildOldDatabase(Db &db, const Version &v, const QList<OldTable> &layout)
{
    for (const OldTable &t : layout) {
        TableDef def = t.def;
        QList<IndexDef> indexes;
        // The indexes were copied from 2.1 and may name columns this layout has dropped or
        // renamed. Only those whose columns are all still present are created.
        for (const IndexDef &ix : def.indexes) {
            bool ok = true;
            for (const QString &c : ix.columns)
                ok = ok && def.column(c);
            if (ok)
                indexes << ix;
        }
        def.indexes = indexes;
        for (const QString &sql : GetCreateTableSql(db.engine(), def))
            db.exec(sql);
        WriteTableVersion(db, def.name, def.description, v.version);
        // Skips the rows only after the table and its version are in place, since the statements
        // below the loop insert into it.
        if (!t.genericRows)
            continue;
        for (int r = 1; r <= 2; ++r) {
            QVariantList values;
            for (int i = 0; i < def.columns.size(); ++i)
                values << genericValue(t, i, r);
            // Only the first company row carries the real name. The second keeps its generic text,
            // which shows later that the upgrade stamps one row.
            if (def.name == u"FoundInfo" && r == 1)
                values[def.columnIndex(u"DbName"_qs)] = v.dbName;
            insertRow(db, def.name, def.columnNames(), values);
        }
    }
    // The payment codes as an old database holds them, one renamed by its user.
    for (int cls = 1; cls <= 5; ++cls)
        for (int code = cls * 100 + 1; code <= cls * 100 + 15; ++code)
            insertRow(db, u"HowToTo"_qs, {u"HowtoNo"_qs, u"Bunrui"_qs, u"HowtoName"_qs},
                      {code, u"区分%1"_qs.arg(cls), code == 101 ? QVariant(u"現金払い"_qs) : QVariant()});
    if (v.family == Family::V1) {
        // CardID holds two rows, ID for the automatic numbers and NO for the card numbers. Counter
        // i gets 500 + i and 900 + i, so SiireID at index 3 holds 503 and 903.
        QVariantList id{u"ID"_qs}, no{u"NO"_qs};
        for (int i = 0; i < 8; ++i) {
            id << 500 + i;
            no << 900 + i;
        }
        QStringList columns;
        for (const ColumnDef &c : layout[1].def.columns)
            columns << c.name;
        insertRow(db, u"CardID"_qs, columns, id);
        insertRow(db, u"CardID"_qs, columns, no);
    } else {
        // One row per master table, 47 in all, with a card number only for SaleMast, so both a set
        // and an empty counter are covered.
        for (const TableDef &t : GetMasterTableList())
            insertRow(db, u"Cardtbl"_qs, {u"TableName"_qs, u"Description"_qs, u"CardNo"_qs},
                      {t.name, t.description, t.name == u"SaleMast" ? QVariant(321) : QVariant()});
    }
    if (v.family != Family::V20) {
        // Sheet 1 becomes goods number 77, while sheet 2 has no entry and must come out without a
        // number.
        insertRow(db, u"Goods"_qs, {u"GoodsNo"_qs, u"CostNo"_qs}, {77, 1});
        // Recipe lines with the old line kinds, and one whose sheet is gone.
        insertRow(db, u"CostDetl"_qs, {u"CostNo"_qs, u"ItemNo"_qs, u"FoodsID"_qs, u"Kubun"_qs}, {1, 10, 1, u"材"_qs});
        // Expected to end as clsid 2, while the line above ends as 1. Sheet 99 in the next line
        // has no header in CostMast.
        insertRow(db, u"CostDetl"_qs, {u"CostNo"_qs, u"ItemNo"_qs, u"FoodsID"_qs, u"Kubun"_qs}, {1, 11, 5, u"単"_qs});
        insertRow(db, u"CostDetl"_qs, {u"CostNo"_qs, u"ItemNo"_qs, u"FoodsID"_qs, u"Kubun"_qs}, {99, 1, 1, u"材"_qs});
        // Tax headers and tax lines of schema 1.x.
        insertRow(db, u"SaleMast"_qs, {u"ID"_qs, u"Card"_qs}, {10, u"税"_qs});
        // The line belongs to slip 1, which exists, so it has to be removed for its item number
        // and not for a missing header.
        insertRow(db, u"SaleDetl"_qs, {u"ID"_qs, u"ItemNo"_qs}, {1, 9222});
        insertRow(db, u"SireMast"_qs, {u"ID"_qs, u"Card"_qs}, {10, u"税"_qs});
        insertRow(db, u"SireDetl"_qs, {u"ID"_qs, u"ItemNo"_qs}, {1, 9222});
        // Stock movements by their old words.
        const char16_t *words[] = {u"繰越", u"仕入", u"売上", u"入出", u"調整", u"kari", u"kuri"};
        // Numbers 10 to 16 lie above the generic rows 1 and 2, so the test can read these seven
        // back alone and in this order.
        int rec = 10;
        for (const char16_t *w : words)
            insertRow(db, u"Stockfoods"_qs, {u"RecordID"_qs, u"Card"_qs}, {rec++, QString::fromUtf16(w)});
    }
    // Invoice and statement lines whose header is gone.
    for (const char16_t *table : {u"SaleClDel", u"BuysClDel"})
        insertRow(db, QString::fromUtf16(table), {u"ID"_qs, u"Date"_qs, u"Card"_qs, u"CardID"_qs, u"ItemNo"_qs},
                  {99, QDate(2020, 5, 31), u"1"_qs, 1, 1});
}

// A value as text, read as the given type.
QString norm(const QVariant &v, ColType type)
{
    // NULL gets a text of its own, so it differs from an empty string and from 0.
    if (v.isNull() || !v.isValid())
        return QStringLiteral("NULL");
    switch (type) {
    case ColType::VarChar:
    case ColType::Memo: return DbValue::toText(v);
    // Twelve significant digits hide differences in the last places of a double.
    case ColType::Float: return QString::number(DbValue::toReal(v), 'g', 12);
    case ColType::Date: return DbValue::toDate(v).toString(Qt::ISODate);
    case ColType::Time: return DbValue::toTime(v).toString(Qt::ISODate);
    case ColType::Timestamp: return DbValue::toTimestamp(v).toString(Qt::ISODate);
    case ColType::Blob:
    case ColType::Graphic: return QString::fromLatin1(DbValue::toBlob(v).toHex());
    // Integers, booleans and money all compare as whole numbers, money by its raw value.
    default: return QString::number(DbValue::toInt64(v));
    }
}

// The value an old value becomes in a 2.1 column.
QString expectedValue(const QVariant &old, ColType oldType, const ColumnDef &target)
{
    // A float that becomes money must be converted with Currency, because reading it as an integer
    // would cut it off. In other cases it is enough to read the old value as the new type.
    if ((target.type == ColType::Money || target.type == ColType::Decimal) && oldType == ColType::Float)
        return QString::number(Currency::fromDouble(old.toDouble()).raw());
    return norm(old, target.type);
}

// A Value default as norm() shows it.
QString defaultText(const ColumnDef &c)
{
    // The default is held as a C++ value, not as the database returns it, so money, booleans and
    // dates are turned into the same text here that norm() gives for a stored value.
    const QVariant &v = c.defaultValue;
    switch (c.type) {
    case ColType::Money:
    case ColType::Decimal: return QString::number(v.value<Currency>().raw());
    case ColType::Boolean: return v.toBool() ? u"1"_qs : u"0"_qs;
    case ColType::Date: return v.toDate().toString(Qt::ISODate);
    default: return norm(v, c.type);
    }
}

// Also used to read one integer column, such as GoodsNo or clsid, where the query selects a single
// row.
qint64 count(Db &db, const QString &sql)
{
    return db.scalar(sql).toLongLong();
}

// Checks that the two generic rows of each old table arrived in the 2.1 table, column by column.
void checkGenericRows(Db &db, const QList<OldTable> &layout)
{
    // Columns that conversions of the upgrade set.
    const QSet<QString> converted = {u"FoundInfo.DbName"_qs, u"FoundInfo.UpDate"_qs, u"CostMast.GoodsFlg"_qs,
                                     u"CostMast.GoodsNo"_qs};
    for (const OldTable &t : layout) {
        if (!t.genericRows || t.target.isEmpty())
            continue;
        const TableDef &target = *FindTable(t.target);
        for (int r = 1; r <= 2; ++r) {
            // Find the row by its key.
            QStringList where;
            QVariantList keys;
            for (const QString &k : target.primaryKey) {
                // The 2.1 key is traced back to its old column, so a ZipDic row is looked up by
                // the value generated for PostNo.
                const QString source = t.sourceOf.value(k, k);
                const int i = t.def.columnIndex(source);
                where << SqlName(k) + QStringLiteral(" = ?");
                keys << bindable(genericValue(t, i, r));
            }
            DbQuery q(db, QStringLiteral("SELECT * FROM %1 WHERE %2").arg(SqlName(target.name), where.join(QStringLiteral(" AND "))));
            for (int i = 0; i < keys.size(); ++i)
                q.sqlQuery().bindValue(i, keys[i]);
            // Ends the whole check at the first missing row; upgrade() notices through
            // currentTestFailed.
            QVERIFY2(q.first(), qPrintable(QStringLiteral("%1 row %2 is missing").arg(target.name).arg(r)));
            for (const ColumnDef &c : target.columns) {
                // The columns in converted are left out because upgrade() tests their new contents
                // directly.
                const QString label = target.name + u'.' + c.name;
                if (converted.contains(label) || (target.name == u"FoundInfo" && r == 1 && c.name == u"DbName"))
                    continue;
                const QString actual = norm(q.value(c.name), c.type);
                QString expected;
                const auto source = t.sourceOf.constFind(c.name);
                // A source counts only while the old layout still has that column. Otherwise the
                // column is treated as new and must hold its default value or NULL.
                if (source != t.sourceOf.constEnd() && t.def.column(*source)) {
                    const int i = t.def.columnIndex(*source);
                    expected = expectedValue(genericValue(t, i, r), t.def.columns[i].type, c);
                } else if (c.defaultKind == DefaultKind::Value) {
                    expected = defaultText(c);
                } else {
                    expected = QStringLiteral("NULL");
                }
                QVERIFY2(actual == expected,
                         qPrintable(QStringLiteral("%1 row %2: %3, expected %4").arg(label).arg(r).arg(actual, expected)));
            }
        }
    }
}

} // namespace

void tst_SchemaUpgrade::upgrade_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("dbName");
    QTest::addColumn<int>("detected");
    QTest::addColumn<int>("family");
    // The detected number is major * 100 + minor * 10, so 1.5 gives 150.
    QTest::newRow("1.0") << 1 << 0 << u"Vmoov100"_qs << 100 << int(Family::V1);
    QTest::newRow("1.5") << 1 << 5 << u"vmov150"_qs << 150 << int(Family::V1);
    QTest::newRow("1.6 vmov") << 1 << 6 << u"vmov160"_qs << 160 << int(Family::V1);
    // Version 1.6 appears twice because its databases occur under two names.
    QTest::newRow("1.6 mensalto") << 1 << 6 << u"mensalto160"_qs << 160 << int(Family::V1);
    QTest::newRow("1.7") << 1 << 7 << u"mensalto170"_qs << 170 << int(Family::V17);
    QTest::newRow("1.8") << 1 << 8 << u"mensalto180"_qs << 180 << int(Family::V17);
    QTest::newRow("2.0") << 2 << 0 << u"mensalto200"_qs << 200 << int(Family::V20);
}

void tst_SchemaUpgrade::upgrade()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, dbName);
    QFETCH(int, detected);
    QFETCH(int, family);
    const Version v{{major, minor}, dbName, detected, Family(family)};
    TestDatabase t(engine);
    Db &db = t.db();
    // The same layout builds the old database and later checks it, so both sides compute equal
    // generic values.
    const QList<OldTable> layout = oldLayout(v.family);
    MT_TRY(buildOldDatabase(db, v, layout));
    // Confirms the starting point: the database must be taken for the old version, or the upgrade
    // below would prove nothing.
    QCOMPARE(DetectDbVersion(db), detected);
    QVERIFY(!TablesAtCurrentVersion(db));

    const QDate upgradeDay = QDate::currentDate();
    MT_TRY(CreateOrUpgradeDatabase(db));
    const QDate checkDay = QDate::currentDate(); // the same day unless midnight came in between

    QCOMPARE(DetectDbVersion(db), 210);
    QVERIFY(TablesAtCurrentVersion(db));
    QVERIFY(!RequiredTableMissing(db));
    // A table that the given family never had passes as well, so one list does for all versions.
    for (const char *old : {"CardID", "Post", "Goods", "Messages"}) {
        QVERIFY2(!db.tableExists(QString::fromLatin1(old)), old);
        QVERIFY(!ReadTableVersion(db, QString::fromLatin1(old)));
    }
    // Every table in the layout of 2.1 (ClsMenu keeps the column the upgrade does not know).
    for (const QString &name : GetRequiredTables()) {
        // Both lists are put in lower case, so the spelling of names does not count but their
        // order does.
        QStringList actual;
        for (const DbColumnInfo &c : ReadDbColumns(db, name))
            actual << c.name.toLower();
        QStringList wanted;
        for (const QString &c : FindTable(name)->columnNames())
            wanted << c.toLower();
        if (name == u"ClsMenu" && v.family != Family::V20)
            wanted << u"aisle"_qs;
        QCOMPARE(actual, wanted);
    }
    // With FreeInt and FreeBol gone, Aisle is column 2 of the old table, so its generic value in
    // row 1 is う1.
    if (v.family != Family::V20)
        QCOMPARE(db.scalar(u"SELECT Aisle FROM ClsMenu WHERE BunruiNo = 'あ1'"_qs).toString(), u"う1"_qs);
    checkGenericRows(db, layout);
    // A failed check inside the helper only returned from the helper, so the test has to stop here
    // itself.
    if (QTest::currentTestFailed())
        return;

    // The company row is stamped; its new columns have their defaults.
    DbQuery f(db, u"SELECT DbName, \"UpDate\", TaxDate, A1 FROM FoundInfo ORDER BY RecordID"_qs);
    QVERIFY(f.first());
    QCOMPARE(f.text(0), u"mensalto210"_qs);
    QVERIFY(f.date(1) == upgradeDay || f.date(1) == checkDay);
    QCOMPARE(f.date(2), QDate(2019, 10, 1));
    QVERIFY(f.next()); // only the first row
    // FoundInfo is first in both kinds of layout: it is added first for 1.x, and GetRequiredTables
    // begins with it for 2.0.
    const OldTable &oldFoundInfo = layout.first();
    QCOMPARE(f.text(0), genericValue(oldFoundInfo, oldFoundInfo.def.columnIndex(u"DbName"_qs), 2).toString());
    f.finish();

    // Payment codes keep their names.
    QCOMPARE(count(db, u"SELECT COUNT(*) FROM HowToTo"_qs), 75);
    // The 75 codes are 5 classes of 15. Code 101 is the one inserted with a name, which the
    // upgrade must not replace.
    QCOMPARE(db.scalar(u"SELECT HowtoName FROM HowToTo WHERE HowtoNo = 101"_qs).toString(), u"現金払い"_qs);

    // Counters: from CardID in 1.0 to 1.6, kept in Cardtbl afterwards.
    QCOMPARE(count(db, u"SELECT COUNT(*) FROM Cardtbl"_qs), 47);
    // In the order of the CardID counters, so index i leads to the old values 500 + i and 900 + i.
    const char *const headers[] = {"SaleMast", "MInnMast", "SaleClMat", "SireMast", "MOutMast", "BuysClMat", "ShipMast", "AdjuMast"};
    for (int i = 0; i < 8; ++i) {
        const QString table = QString::fromLatin1(headers[i]);
        DbQuery c(db, u"SELECT CardID, CardNo FROM Cardtbl WHERE TableName = ?"_qs);
        c.bind(0, table);
        QVERIFY(c.first());
        // The ID the next header should get. With CardID it is one past the old counter, 501 + i.
        // Otherwise it is 3, after the generic rows 1 and 2, except for SaleMast and SireMast in
        // 1.7 and 1.8, where it is 11.
        qint64 nextId = 0;
        if (v.family == Family::V1) {
            QCOMPARE(c.int64(0), 500 + i);
            QCOMPARE(c.int64(1), 900 + i);
            nextId = 501 + i;
        } else {
            QVERIFY(c.isNull(0));
            QCOMPARE(c.isNull(1), table != u"SaleMast");
            // After the highest number used, the deleted tax headers (10) included.
            nextId = v.family == Family::V20 || (table != u"SaleMast" && table != u"SireMast") ? 3 : 11;
        }
        c.finish();
        // Lets the database assign the ID and reads it back in the same statement. The new headers
        // stay in the tables for the rest of the test.
        DbQuery ins(db, QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING ID").arg(table));
        QVERIFY(ins.first());
        QVERIFY2(ins.int64(0) == nextId, qPrintable(QStringLiteral("%1: %2").arg(table).arg(ins.int64(0))));
    }
    // The next card number is one more than the stored one: 900 becomes 901 and 321 becomes 322.
    QCOMPARE(NextCounterValue(db, u"SaleMast"_qs), std::optional<qint64>(v.family == Family::V1 ? 901 : 322));

    // The conversions below concern only data that buildOldDatabase writes for 1.x.
    if (v.family == Family::V20)
        return;
    // Goods folded into the cost sheets.
    QCOMPARE(count(db, u"SELECT GoodsNo FROM CostMast WHERE CostNo = 1 AND GoodsFlg = 1"_qs), 77);
    QCOMPARE(count(db, u"SELECT COUNT(*) FROM CostMast WHERE CostNo = 2 AND GoodsFlg = 0 AND GoodsNo IS NULL"_qs), 1);
    // Line kinds; the line whose sheet is gone was deleted.
    QCOMPARE(count(db, u"SELECT clsid FROM CostDetl WHERE ItemNo = 10"_qs), 1);
    QCOMPARE(count(db, u"SELECT clsid FROM CostDetl WHERE ItemNo = 11"_qs), 2);
    QCOMPARE(count(db, u"SELECT COUNT(*) FROM CostDetl WHERE CostNo = 99"_qs), 0);
    // The two generic lines plus items 10 and 11.
    QCOMPARE(count(db, u"SELECT COUNT(*) FROM CostDetl"_qs), 4);
    // Old tax headers and tax lines, and lines of vanished invoices, are gone.
    QCOMPARE(count(db, u"SELECT COUNT(*) FROM SaleMast WHERE Card = '税'"_qs), 0);
    QCOMPARE(count(db, u"SELECT COUNT(*) FROM SireMast WHERE Card = '税'"_qs), 0);
    QCOMPARE(count(db, u"SELECT COUNT(*) FROM SaleDetl WHERE ItemNo = 9222"_qs), 0);
    QCOMPARE(count(db, u"SELECT COUNT(*) FROM SireDetl WHERE ItemNo = 9222"_qs), 0);
    // The generic lines of invoices 1 and 2 remain, and the line of invoice 99 is gone.
    QCOMPARE(count(db, u"SELECT COUNT(*) FROM SaleClDel"_qs), 2);
    QCOMPARE(count(db, u"SELECT COUNT(*) FROM BuysClDel"_qs), 2);
    // Stock movement kinds.
    DbQuery s(db, u"SELECT Card FROM Stockfoods WHERE RecordID >= 10 ORDER BY RecordID"_qs);
    s.exec();
    QStringList kinds;
    while (s.next())
        kinds << s.text(0);
    // The five words 繰越, 仕入, 売上, 入出 and 調整 become 1 to 5 in that order, and both kari and kuri
    // become 1 like 繰越.
    QCOMPARE(kinds, (QStringList{u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"5"_qs, u"1"_qs, u"1"_qs}));
    // Two generic rows and the seven with the old words: nothing is deleted here.
    QCOMPARE(count(db, u"SELECT COUNT(*) FROM Stockfoods"_qs), 9);

    // A second run changes nothing.
    const QStringList after = DumpDatabase(db);
    // The headers inserted above are already in the first dump, so any difference comes from this
    // second run.
    MT_TRY(CreateOrUpgradeDatabase(db));
    QCOMPARE(DumpDatabase(db), after);
}

void tst_SchemaUpgrade::failureLeavesTheDatabaseAsItWas_data()
{
    // A keyword that the test compares to choose how to provoke the error; message is the exact
    // text expected.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::newRow("failure between two tables") << u"injected"_qs << u"injected"_qs;
    QTest::newRow("an old text too long for its new column")
        << u"long"_qs << u"従業員(Employee)のNameは24バイトまでです。"_qs;
    QTest::newRow("an old text the code page cannot hold")
        << u"encode"_qs << u"得意先台帳(Customer)のCustomerNameに使用できない文字「𠮷」が含まれています。"_qs;
}

void tst_SchemaUpgrade::failureLeavesTheDatabaseAsItWas()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, failure);
    QFETCH(QString, message);
    TestDatabase t(engine);
    Db &db = t.db();
    // One version of family V1 is enough here, as the rows vary the kind of failure.
    const Version v{{1, 5}, u"vmov150"_qs, 150, Family::V1};
    MT_TRY(buildOldDatabase(db, v, oldLayout(v.family)));
    if (failure == u"long") // sixteen characters fitted the old column of sixteen
        db.exec(u"UPDATE Employee SET Name = 'あいうえおかきくけこさしすせそた' WHERE Code = 'あ1'"_qs);
    // Changes the second customer, so the first one has a name that converts before the error is
    // met.
    if (failure == u"encode")
        db.exec(u"UPDATE Customer SET CustomerName = '𠮷野' WHERE ID = 2"_qs);
    // Taken after the updates above, so the bad text itself belongs to the state that must
    // survive.
    const QStringList before = DumpDatabase(db);
    try {
        // The progress callback throws at step 30, when earlier tables have already been handled,
        // so their changes must be undone too. For the other rows it does nothing, and the error
        // comes from the upgrade itself.
        CreateOrUpgradeDatabase(db, [&](int i, int, const QString &) {
            if (failure == u"injected" && i == 30)
                throw DbError(DbErrorKind::Other, u"injected"_qs);
        });
        // Reached only if no exception came; the macro then ends the test as failed.
        QFAIL("the upgrade did not fail");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), message);
    }
    // The dumps must be equal, so no table may be left converted, renamed or dropped.
    QCOMPARE(DumpDatabase(db), before);
    QCOMPARE(DetectDbVersion(db), 150);
}

// No GUI application is created, and the moc file included below belongs to the class defined in
// this source file.
QTEST_GUILESS_MAIN(tst_SchemaUpgrade)
#include "tst_schemaupgrade.moc"
