// Creating a database of schema 2.1 on each engine: its tables as the catalogue lists them, the seed
// rows, column defaults, reruns and failures half way.
#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "data/Schema.h"
#include "data/SchemaAdditions.h"

#include <QMap>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <thread>

#include <time.h>

// Checks database creation and upgrade by building a fresh TestDatabase in each test, changing or
// damaging it, and comparing the result with the table descriptions in the program or with lists
// written out here. The rows from initTestCase_data make Qt Test repeat the tests for each engine,
// and a test picks up its engine with QFETCH_GLOBAL. Helper functions turn what the two catalogues
// report into common lower-case words, so one expectation serves both engines. The tests share no
// database, only the process time zone, which initTestCase must set before the first default date
// is taken.
class tst_Schema : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Rows added here are global: they multiply with a test's own data rows, so the 18 codes of
    // howToToCodes run 18 times on each engine.
    void initTestCase_data() { AddEngineRows(); }
    void createsEveryRequiredTable();
    void tablesFollowTheDescription();
    void cardtblRows();
    void howToToCodes_data();
    void howToToCodes();
    void priceUnits();
    void foundInfoDefaults_data();
    void foundInfoDefaults();
    void columnDefaults_data();
    void columnDefaults();
    void secondRunChangesNothing();
    void missingTablesAndRowsAreCompleted();
    void tablesAddedSinceAreMadeAtOpen();
    void twoSeatsAddTheTableAtOnce();
    void missingIndexesAreAdded_data();
    void missingIndexesAreAdded();
    void failureHalfWayLeavesNoTable_data();
    void failureHalfWayLeavesNoTable();
    void identityContinuesAfterCopiedRows();
};

namespace {

// Reduces a type name from either catalogue to one common word, so "VARCHAR(40)" and "character
// varying(40)" both become "varchar". An unknown type comes back as declared, so a failed
// comparison shows the real name. Lengths are lost here; tablesFollowTheDescription checks them
// separately.
QString typeClass(const QString &declared)
{
    const QString t = declared.toLower();
    // Matched by prefix because the length follows the name; the other types must match in full.
    if (t.startsWith(u"varchar") || t.startsWith(u"character varying"))
        return QStringLiteral("varchar");
    if (t == u"text")
        return QStringLiteral("text");
    if (t == u"smallint")
        return QStringLiteral("smallint");
    if (t == u"integer")
        return QStringLiteral("integer");
    if (t == u"bigint")
        return QStringLiteral("bigint");
    if (t == u"real" || t == u"double precision")
        return QStringLiteral("real");
    if (t == u"date")
        return QStringLiteral("date");
    if (t == u"time" || t == u"time without time zone")
        return QStringLiteral("time");
    if (t == u"timestamp" || t == u"timestamp without time zone")
        return QStringLiteral("timestamp");
    if (t == u"blob" || t == u"bytea")
        return QStringLiteral("bytes");
    return declared;
}

// The counterpart of typeClass for the description: both must use the same words. Several kinds
// share one storage class: Boolean is stored as smallint, Money and Decimal as bigint, and both
// AutoInc and RecordId as integer. A new ColType needs a case here, or its columns are expected to
// have an empty class.
QString expectedClass(const ColumnDef &c)
{
    switch (c.type) {
    case ColType::VarChar: return QStringLiteral("varchar");
    case ColType::Memo: return QStringLiteral("text");
    case ColType::Boolean:
    case ColType::SmallInt: return QStringLiteral("smallint");
    case ColType::Word:
    case ColType::Integer:
    case ColType::AutoInc:
    case ColType::RecordId: return QStringLiteral("integer");
    case ColType::Money:
    case ColType::Decimal: return QStringLiteral("bigint");
    case ColType::Float: return QStringLiteral("real");
    case ColType::Date: return QStringLiteral("date");
    case ColType::Time: return QStringLiteral("time");
    case ColType::Timestamp: return QStringLiteral("timestamp");
    case ColType::Blob:
    case ColType::Graphic: return QStringLiteral("bytes");
    }
    return {};
}

// Index name -> its columns, and the primary key under "PRIMARY", all in lower case.
QMap<QString, QStringList> catalogueIndexes(Db &db, const QString &table)
{
    QMap<QString, QStringList> out;
    if (db.isSqlite()) {
        // Origin 'c' keeps the indexes made by CREATE INDEX and leaves out those SQLite makes
        // itself for a primary key or a UNIQUE constraint. Ordering by seqno matters because the
        // columns are appended to the list as they arrive.
        DbQuery q(db, QStringLiteral("SELECT il.name, ii.name FROM pragma_index_list(?) il "
                                     "JOIN pragma_index_info(il.name) ii WHERE il.origin = 'c' ORDER BY il.name, ii.seqno"));
        q.bind(0, table).exec();
        while (q.next())
            out[q.text(0).toLower()] << q.text(1).toLower();
        DbQuery pk(db, QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk"));
        pk.bind(0, table).exec();
        while (pk.next())
            out[QStringLiteral("PRIMARY")] << pk.text(0).toLower();
    } else {
        // indkey holds the column numbers of an index. Unnesting it with ordinality keeps their
        // positions, so k.ord restores the column order after the join with pg_attribute.
        // to_regclass folds an unquoted name to lower case as SQL does, and gives NULL for an
        // unknown table, which then yields no rows.
        DbQuery q(db, QStringLiteral("SELECT CASE WHEN x.indisprimary THEN 'PRIMARY' ELSE i.relname END, a.attname "
                                     "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
                                     "JOIN LATERAL unnest(x.indkey) WITH ORDINALITY AS k(attnum, ord) ON true "
                                     "JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum "
                                     "WHERE x.indrelid = to_regclass(CAST(? AS text)) ORDER BY 1, k.ord"));
        q.bind(0, table).exec();
        // The word PRIMARY stays in capitals, since it is the key the caller looks for, while real
        // index names are lowered.
        while (q.next())
            out[q.text(0) == u"PRIMARY" ? q.text(0) : q.text(0).toLower()] << q.text(1).toLower();
    }
    return out;
}

QStringList lower(const QStringList &list)
{
    QStringList out;
    for (const QString &s : list)
        out << s.toLower();
    return out;
}

// A set of lowered names, because PostgreSQL folds unquoted names to lower case and the listing
// order is of no interest.
QSet<QString> tableSet(Db &db)
{
    QSet<QString> names;
    for (const QString &n : db.tableNames())
        names.insert(n.toLower());
    return names;
}

// Writes a value as the data tables spell it. NULL becomes the word "NULL", so it cannot pass for
// an empty text, and a date becomes ISO text such as 2019-10-01.
QString textOf(DbQuery &q, int i)
{
    if (q.isNull(i))
        return QStringLiteral("NULL");
    const QVariant v = q.value(i);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    return v.toString();
}

// Reads any single whole number, not just a COUNT. A NULL comes out as 0, so a test for NULL has
// to ask db.scalar directly, as missingTablesAndRowsAreCompleted does for the CardNo of SaleMast.
qint64 count(Db &db, const QString &sql)
{
    return db.scalar(sql).toLongLong();
}

} // namespace

void tst_Schema::initTestCase()
{
    // Run in a time zone whose date differs from UTC's at this moment, so that a default taken from
    // the UTC clock shows; and at least an hour away from its midnight, so that the date stays the
    // same while the program runs (UTC-12 before 11:00 UTC, UTC+14 from then on).
    const int utcHour = QDateTime::currentDateTimeUtc().time().hour();
    // The signs in these zone names are reversed: Etc/GMT+12 is UTC-12. At 10:59 UTC it is 22:59
    // of the day before there; at 11:00 UTC the other zone, UTC+14, reads 01:00 of the next day.
    // Those are the two moments nearest to midnight.
    qputenv("TZ", utcHour < 11 ? "Etc/GMT+12" : "Etc/GMT-14");
    // Makes the C library read TZ again; changing the environment alone need not affect a zone it
    // has already loaded.
    tzset();
}

// Starts from an empty database and checks the progress reports, the exact set of tables and the
// version rows.
void tst_Schema::createsEveryRequiredTable()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine);
    QStringList labels;
    MT_TRY(CreateOrUpgradeDatabase(t.db(), [&](int i, int n, const QString &d) {
        labels << QStringLiteral("%1/%2 %3").arg(i).arg(n).arg(d);
    }));
    // Steps count from 1 while the list counts from 0, so labels[40] holds step 41.
    QCOMPARE(labels.size(), 47);
    QCOMPARE(labels.first(), u"1/47 基本情報"_qs);
    QCOMPARE(labels[40], u"41/47 売上予想数"_qs);
    QCOMPARE(labels.last(), u"47/47 棚卸繰越仕入"_qs);

    // SchemaInfo is not in the list of required tables, so it is added by hand. Comparing whole
    // sets also catches a table that should not be there.
    QSet<QString> expected{u"schemainfo"_qs};
    for (const QString &name : GetRequiredTables())
        expected.insert(name.toLower());
    QCOMPARE(tableSet(t.db()), expected);
    for (const QString &name : GetRequiredTables()) {
        QCOMPARE(ReadTableVersion(t.db(), name), std::optional(CurrentSchemaVersion));
        // The name is bound exactly as the description spells it and the comparison is
        // case-sensitive, so SchemaInfo must store that spelling and not a lowered one.
        DbQuery q(t.db(), QStringLiteral("SELECT Description FROM SchemaInfo WHERE TableName = ?"));
        q.bind(0, name);
        QVERIFY(q.first());
        QCOMPARE(q.text(0), FindTable(name)->tableDescription);
    }
    QVERIFY(TablesAtCurrentVersion(t.db()));
    QVERIFY(!RequiredTableMissing(t.db()));
    QCOMPARE(DetectDbVersion(t.db()), 210);
    // The application id is a field of the SQLite file header and has no PostgreSQL counterpart.
    if (t->isSqlite())
        QCOMPARE(t->scalar(QStringLiteral("PRAGMA application_id")).toLongLong(), qint64(Db::ApplicationId));
}

void tst_Schema::tablesFollowTheDescription()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    for (const QString &name : GetRequiredTables()) {
        const TableDef &def = *FindTable(name);
        const QList<DbColumnInfo> columns = ReadDbColumns(t.db(), name);
        // Name and type class are joined into one text per column and compared as ordered lists,
        // so a missing, extra, moved or retyped column fails.
        QStringList actual, wanted;
        for (const DbColumnInfo &c : columns)
            actual << c.name.toLower() + u' ' + typeClass(c.type);
        for (const ColumnDef &c : def.columns)
            wanted << c.name.toLower() + u' ' + expectedClass(c);
        QCOMPARE(actual, wanted);
        // Reading def.columns by the same index relies on the comparison above, which leaves the
        // test when the two lists differ in length.
        for (int i = 0; i < columns.size(); ++i) {
            const ColumnDef &c = def.columns[i];
            // Checks the length that typeClass dropped: a VarChar of length 40 must be declared
            // with "(40)" in the catalogue.
            if (c.type == ColType::VarChar)
                QVERIFY2(columns[i].type.contains(QStringLiteral("(%1)").arg(c.length)), qPrintable(name + u'.' + c.name));
        }
        const QMap<QString, QStringList> indexes = catalogueIndexes(t.db(), name);
        // The complete map is compared, so an index too many fails as well as one missing. The
        // PRIMARY entry is always expected, hence a required table described without a primary key
        // would fail here.
        QMap<QString, QStringList> wantedIndexes;
        wantedIndexes[QStringLiteral("PRIMARY")] = lower(def.primaryKey);
        for (const IndexDef &ix : def.indexes)
            wantedIndexes[SqlIndexName(def, ix).toLower()] = lower(ix.columns);
        QCOMPARE(indexes, wantedIndexes);
    }
}

// Expects one row for each master table, in the order of GetMasterTableList, with the three card
// columns still NULL.
void tst_Schema::cardtblRows()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // The IDs follow the order of insertion, so sorting by them lets the rows be compared with the
    // list position by position.
    DbQuery q(t.db(), QStringLiteral("SELECT TableName, Description, CardID, CardNo, LastTime FROM Cardtbl ORDER BY ID"));
    q.exec();
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1,%2,%3,%4,%5").arg(q.text(0), q.text(1), textOf(q, 2), textOf(q, 3), textOf(q, 4));
    QStringList expected;
    for (const TableDef &def : GetMasterTableList())
        expected << def.name + u',' + def.description + QStringLiteral(",NULL,NULL,NULL");
    QCOMPARE(rows, expected);
}

// A sample from the five groups of codes, where the hundreds digit decides the group text in
// Bunrui. It holds the twelve codes that have a name and some nameless ones, among them the last
// code of three groups.
void tst_Schema::howToToCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("bunrui");
    QTest::addColumn<QString>("name"); // "NULL" for none
    const struct {
        int code;
        const char16_t *bunrui;
        const char16_t *name;
    } rows[] = {
        {101, u"現金", u"現金"},         {102, u"現金", u"小切手"},       {103, u"現金", u"集金"},
        {104, u"現金", u"NULL"},         {115, u"現金", u"NULL"},         {201, u"振込", u"XXXX銀行　○○支店"},
        {202, u"振込", u"NULL"},         {301, u"手数料", u"振込手数料"}, {302, u"手数料", u"送金手数料"},
        {303, u"手数料", u"振替手数料"}, {304, u"手数料", u"支払手数料"}, {315, u"手数料", u"NULL"},
        {401, u"手形", u"約束手形"},     {402, u"手形", u"為替手形"},     {403, u"手形", u"NULL"},
        {501, u"その他", u"相殺"},       {502, u"その他", u"値引き"},     {515, u"その他", u"NULL"},
    };
    for (const auto &r : rows)
        QTest::newRow(qPrintable(QString::number(r.code))) << r.code << QString::fromUtf16(r.bunrui) << QString::fromUtf16(r.name);
}

void tst_Schema::howToToCodes()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, code);
    QFETCH(QString, bunrui);
    QFETCH(QString, name);
    TestDatabase t(engine, TestSchema::Current);
    // Five groups of 15 codes make 75 rows, and 12 of them carry a name.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM HowToTo")), 75);
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM HowToTo WHERE HowtoName IS NOT NULL")), 12);
    // Integer division finds the group of the code: 515 / 100 * 100 is 500, so the range runs from
    // 501 to 515 and must hold 15 rows.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM HowToTo WHERE HowtoNo BETWEEN %1 AND %2").arg(code / 100 * 100 + 1).arg(code / 100 * 100 + 15)), 15);
    DbQuery q(t.db(), QStringLiteral("SELECT Bunrui, HowtoName FROM HowToTo WHERE HowtoNo = ?"));
    q.bind(0, code);
    QVERIFY(q.first());
    QCOMPARE(q.text(0), bunrui);
    QCOMPARE(textOf(q, 1), name);
}

void tst_Schema::priceUnits()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // In the order they were inserted (the Japanese order of the key would mix them).
    DbQuery q(t.db(), t->isSqlite() ? QStringLiteral("SELECT Tani FROM PricUnit ORDER BY rowid")
                                    : QStringLiteral("SELECT Tani FROM PricUnit ORDER BY ctid"));
    q.exec();
    // The words are compared character by character, so half-width katakana, the full-width ｍ and
    // the single space must be stored unchanged.
    QStringList words;
    while (q.next())
        words << q.text(0);
    const QStringList expected = {u" "_qs,  u"-"_qs,  u"g"_qs,  u"kg"_qs, u"ｍ"_qs,  u"ml"_qs,   u"L"_qs,   u"cc"_qs,
                                  u"p"_qs,  u"ｶｯﾌﾟ"_qs, u"ｹｰｽ"_qs, u"ｾｯﾄ"_qs, u"ﾊﾟｯｸ"_qs, u"ﾋﾞﾝ"_qs, u"㍑"_qs,  u"巻"_qs,
                                  u"組"_qs, u"切"_qs, u"冊"_qs, u"缶"_qs, u"個"_qs, u"皿"_qs,   u"束"_qs,  u"袋"_qs,
                                  u"樽"_qs, u"杯"_qs, u"箱"_qs, u"品"_qs, u"本"_qs};
    QCOMPARE(words, expected);
}

void tst_Schema::foundInfoDefaults_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value"); // "NULL", or the value as text; "today" for the local date
    const char16_t *const rows[][2] = {
        {u"DbName", u"mensalto210"}, {u"InstDate", u"today"},   {u"StartMonth", u"1"},      {u"Purcform_S", u"0"},
        {u"Bundleday_S", u"31"},     {u"Paymoon_S", u"1"},      {u"Payday_S", u"31"},       {u"Howtopay_S", u"NULL"},
        {u"Taxjob_S", u"0"},         {u"TaxFrac_S", u"0"},      {u"Purcform_H", u"0"},      {u"Bundleday_H", u"31"},
        {u"Paymoon_H", u"1"},        {u"Payday_H", u"31"},      {u"Taxjob_H", u"0"},        {u"TaxFrac_H", u"0"},
        {u"GenkaBeam1", u"0"},       {u"Beam1End", u"0"},       {u"HachuKin", u"0"},        {u"StockFlg", u"0"},
        {u"DelDate", u"NULL"},       {u"UpDate", u"NULL"},      {u"FreeInt", u"3"},         {u"FreeInta", u"100"},
        {u"FreeBol", u"0"},          {u"Flg1", u"0"},           {u"Flg2", u"0"},            {u"A1", u"エネルギー"},
        {u"A2", u"たんぱく質"},      {u"A3", u"脂質"},          {u"A4", u"炭水化物"},       {u"A5", u"塩分"},
        {u"A6", u"植物繊維"},        {u"A7", u"NULL"},          {u"B1", u"kcal"},           {u"B2", u"g"},
        {u"B6", u"g"},               {u"B8", u"NULL"},          {u"TaxDate", u"2019-10-01"}, {u"StoreName", u"NULL"},
    };
    // The column name doubles as the name of the data row, so a failure names the column at fault.
    for (const auto &r : rows)
        QTest::newRow(qPrintable(QString::fromUtf16(r[0]))) << QString::fromUtf16(r[0]) << QString::fromUtf16(r[1]);
}

void tst_Schema::foundInfoDefaults()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, column);
    QFETCH(QString, value);
    TestDatabase t(engine, TestSchema::Current);
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM FoundInfo")), 1);
    // A column name cannot be a bound parameter, so it goes into the statement text by way of
    // SqlName. UpDate, for one, is also an SQL keyword.
    DbQuery q(t.db(), QStringLiteral("SELECT %1 FROM FoundInfo").arg(SqlName(column)));
    QVERIFY(q.first());
    // Compared as dates in local time. Under the zone set by initTestCase a default taken from UTC
    // would be a day off.
    if (value == u"today")
        QCOMPARE(q.date(0), QDate::currentDate());
    else
        QCOMPARE(textOf(q, 0), value);
}

void tst_Schema::columnDefaults_data()
{
    // A row inserted with nothing but its defaults.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value"); // as in foundInfoDefaults
    const char16_t *const rows[][3] = {
        {u"Customer", u"Fix_1", u"31"},     {u"Customer", u"Fix_3", u"31"},    {u"Customer", u"Fix21", u"31"},
        {u"Customer", u"Fix23", u"31"},     {u"Customer", u"Fix2Uses", u"0"},  {u"Customer", u"Fix_2", u"NULL"},
        {u"Customer", u"SalesRate", u"100"}, {u"Supplier", u"Fix_1", u"31"},   {u"Supplier", u"Fix23", u"31"},
        {u"Supplier", u"Fix2Uses", u"0"},   {u"FoodsPri", u"Number", u"0"},    {u"FoodsPri", u"Price", u"0"},
        {u"FoodsPri", u"Yield", u"100"},    {u"FoodsPri", u"TaxChk", u"0"},    {u"FoodsPri", u"Ingr1", u"0"},
        {u"FoodsPri", u"Ingr8", u"0"},      {u"FoodsPri", u"FreeBol", u"0"},   {u"ShipMast", u"ShipDate", u"today"},
        {u"AdjuMast", u"PriceRate", u"100"}, {u"Stockfoods", u"NumberL", u"0"}, {u"CostMast", u"GoodsFlg", u"0"},
    };
    for (const auto &r : rows)
        QTest::newRow(qPrintable(QString::fromUtf16(r[0]) + u'.' + QString::fromUtf16(r[1])))
            << QString::fromUtf16(r[0]) << QString::fromUtf16(r[1]) << QString::fromUtf16(r[2]);
}

// Inserts one row without naming a column and reads back a single column of it.
void tst_Schema::columnDefaults()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, value);
    TestDatabase t(engine, TestSchema::Current);
    // This works only while every column of the table is either nullable or has a default. The
    // table must also hold no seed rows, since first() below reads whichever row comes first.
    MT_TRY(t->exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)));
    DbQuery q(t.db(), QStringLiteral("SELECT %1 FROM %2").arg(SqlName(column), table));
    QVERIFY(q.first());
    if (value == u"today") {
        QCOMPARE(q.date(0), QDate::currentDate());
    } else {
        QString actual = textOf(q, 0);
        // A fractional column may give its default as "100.0" or "0.0" where the list says 100 or
        // 0. Cutting two characters makes "100.0" into "100"; other texts are left alone so that a
        // real difference still shows.
        if (actual == u"0.0" || actual == u"100.0")
            actual.chop(2);
        QCOMPARE(actual, value);
    }
}

// Compares complete dumps taken before and after a second run on a finished database, with a
// user's row added and a seed row removed.
void tst_Schema::secondRunChangesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    t->exec(QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('C1', 'ABC')"));
    // The units are not refilled while their table exists, unlike the codes of HowToTo, whose
    // missing rows do come back in missingTablesAndRowsAreCompleted.
    t->exec(QStringLiteral("DELETE FROM PricUnit WHERE Tani = 'kg'")); // a user's choice stays
    const QStringList before = DumpDatabase(t.db());
    MT_TRY(CreateOrUpgradeDatabase(t.db()));
    QCOMPARE(DumpDatabase(t.db()), before);
}

// Damages a finished database in several ways at once and checks that one run repairs the gaps
// without touching what the user entered or edited.
void tst_Schema::missingTablesAndRowsAreCompleted()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    db.exec(QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('C1', 'ABC')"));
    db.exec(QStringLiteral("DROP TABLE PricUnit"));
    db.exec(QStringLiteral("DROP TABLE tenki"));
    // The version rows go as well, so that the two tables look as if they had never been made.
    db.exec(QStringLiteral("DELETE FROM SchemaInfo WHERE TableName IN ('PricUnit', 'tenki')"));
    // One code with a name and one without: both must return, 102 with its name and 515 with its
    // group text.
    db.exec(QStringLiteral("DELETE FROM HowToTo WHERE HowtoNo IN (102, 515)"));
    // The row still exists under its key, so the seed text must not overwrite the edited name.
    db.exec(QStringLiteral("UPDATE HowToTo SET HowtoName = 'お札' WHERE HowtoNo = 101"));
    db.exec(QStringLiteral("DELETE FROM Cardtbl WHERE TableName = 'SaleMast'"));
    db.exec(QStringLiteral("UPDATE Cardtbl SET CardNo = 7 WHERE TableName = 'SireMast'"));
    db.exec(QStringLiteral("DELETE FROM FoundInfo"));
    QVERIFY(RequiredTableMissing(db));

    MT_TRY(CreateOrUpgradeDatabase(db));
    QVERIFY(!RequiredTableMissing(db));
    QVERIFY(TablesAtCurrentVersion(db));
    // A table made anew gets its full list of 29 units.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM PricUnit")), 29);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Customer")), 1);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM HowToTo")), 75);
    QCOMPARE(db.scalar(QStringLiteral("SELECT HowtoName FROM HowToTo WHERE HowtoNo = 101")).toString(), u"お札"_qs);
    QCOMPARE(db.scalar(QStringLiteral("SELECT HowtoName FROM HowToTo WHERE HowtoNo = 102")).toString(), u"小切手"_qs);
    QCOMPARE(db.scalar(QStringLiteral("SELECT Bunrui FROM HowToTo WHERE HowtoNo = 515")).toString(), u"その他"_qs);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Cardtbl")), 47);
    // The edited row of SireMast keeps its 7, while the deleted row of SaleMast returns below with
    // CardNo NULL, as on first creation.
    QCOMPARE(count(db, QStringLiteral("SELECT CardNo FROM Cardtbl WHERE TableName = 'SireMast'")), 7);
    QVERIFY(db.scalar(QStringLiteral("SELECT CardNo FROM Cardtbl WHERE TableName = 'SaleMast'")).isNull());
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM FoundInfo")), 1);
    QCOMPARE(DetectDbVersion(db), 210);
}

// A database of 2.1 made before a table was added to it still counts as complete, and gets the
// table (empty, at 2.1) when a user who may write opens it; its other tables stay as they were.
void tst_Schema::tablesAddedSinceAreMadeAtOpen()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    db.exec(QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('C1', 'ABC')"));
    // Dropping the table together with its SchemaInfo row imitates a database in which AdjuKuri
    // never existed.
    db.exec(QStringLiteral("DROP TABLE AdjuKuri"));
    db.exec(QStringLiteral("DELETE FROM SchemaInfo WHERE TableName = 'AdjuKuri'"));
    QVERIFY(!RequiredTableMissing(db));
    QVERIFY(TablesAtCurrentVersion(db));
    // The result lists the tables made by this call, so the repeated call further down must return
    // an empty list.
    QCOMPARE(AddMissingTables(db), QStringList{QStringLiteral("AdjuKuri")});
    QVERIFY(db.tableExists(QStringLiteral("AdjuKuri")));
    QCOMPARE(ReadTableVersion(db, QStringLiteral("AdjuKuri")), std::optional(CurrentSchemaVersion));
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM AdjuKuri")), 0);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Customer")), 1);
    QCOMPARE(AddMissingTables(db), QStringList());
    // Dropping a table of the first layout still leaves the database incomplete.
    db.exec(QStringLiteral("DROP TABLE tenki"));
    QVERIFY(RequiredTableMissing(db));
    // AddMissingTables does not mend an incomplete database: tenki stays missing here. Making it
    // again is the work of CreateOrUpgradeDatabase.
    QCOMPARE(AddMissingTables(db), QStringList());
}

// Two seats open a database made before AdjuKuri at once: the second waits while the first has made
// the table and not yet committed, then finds it made. One table, and no error on either seat (on
// PostgreSQL two CREATE TABLE of one name would collide in the catalogue).
void tst_Schema::twoSeatsAddTheTableAtOnce()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    t->exec(QStringLiteral("DROP TABLE AdjuKuri"));
    t->exec(QStringLiteral("DELETE FROM SchemaInfo WHERE TableName = 'AdjuKuri'"));
    // These three are atomic because both threads use them while the second seat runs. The plain
    // list and text below are written by that thread and read only after join.
    std::atomic<bool> done{false};
    std::atomic<bool> waiting{false};   // SQLite: the second seat met the first one's lock
    std::atomic<qint64> seatProcess{0}; // PostgreSQL: the second seat's server process
    // Preset to a value that cannot be right, so a second seat that never ran is not taken for one
    // that found nothing to add.
    QStringList secondMade{QStringLiteral("not run")};
    QString failure;
    std::thread seat;
    // A connection of its own for looking at the locks, since the first seat's is in the middle of
    // its transaction and the second seat's is blocked.
    std::unique_ptr<Db> observer = engine == DbEngine::PostgreSQL ? t.connect() : nullptr;
    bool finishedEarly = false;
    QStringList firstMade;
    // The callback runs inside the first seat's transaction, with the table made and not
    // committed. Holding it there forces the two seats to overlap without relying on timing.
    MT_TRY(firstMade = AddMissingTables(t.db(), [&] {
        seat = std::thread([&] {
            // An exception leaving a thread function would end the whole program, so its text is
            // carried out and checked after join.
            try {
                auto db = t.connect();
                // SQLite calls the busy handler when it meets another connection's lock, which is
                // the sign the first seat waits for. The handler must be a plain C function, so
                // the lambda captures nothing and gets the flag through the void pointer.
                if (db->isSqlite())
                    sqlite3_busy_handler(
                        db->sqliteHandle(),
                        [](void *flag, int) {
                            static_cast<std::atomic<bool> *>(flag)->store(true);
                            sqlite3_sleep(1);
                            // A value other than zero tells SQLite to try again, so the second
                            // seat keeps trying until the first commits instead of failing as
                            // busy.
                            return 1;
                        },
                        &waiting);
                else
                    seatProcess = db->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
                secondMade = AddMissingTables(*db);
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            // Set after a failure too; otherwise the loop below would wait for ever on a second
            // seat that had stopped with an error.
            done = true;
        });
        // The first seat commits only once the second is seen waiting for it.
        while (!done && !waiting) {
            if (observer && seatProcess != 0) {
                // A lock request that is not granted means that this server process is blocked.
                // The query starts once the second seat has published its process number, which is
                // 0 until then.
                DbQuery q(*observer, QStringLiteral("SELECT COUNT(*) FROM pg_locks WHERE pid = ? AND NOT granted"));
                q.bind(0, qint64(seatProcess));
                waiting = q.first() && q.int64(0) > 0;
            }
            if (!waiting)
                QThread::msleep(1);
        }
        // A second seat already done at this point never waited for the first, so the overlap did
        // not happen.
        finishedEarly = done;
    }));
    // The thread exists only if the callback was called; joining a thread that was never started
    // would throw.
    if (seat.joinable())
        seat.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(!finishedEarly);
    QCOMPARE(firstMade, QStringList{QStringLiteral("AdjuKuri")});
    QCOMPARE(secondMade, QStringList());
    QVERIFY(t->tableExists(QStringLiteral("AdjuKuri")));
    // Counted without regard to case, so a second version row in another spelling would be noticed
    // too.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SchemaInfo WHERE lower(TableName) = 'adjukuri'")), 1);
}

void tst_Schema::failureHalfWayLeavesNoTable_data()
{
    QTest::addColumn<bool>("viewInTheWay");
    QTest::newRow("failure raised between two tables") << false;
    QTest::newRow("a statement fails") << true;
}

// Breaks the creation either by an exception from the progress callback or by a statement that the
// engine refuses, and expects the database to be exactly as it was.
void tst_Schema::failureHalfWayLeavesNoTable()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, viewInTheWay);
    TestDatabase t(engine);
    if (viewInTheWay) // the index of SireMast cannot be made on a view of that name
        t->exec(QStringLiteral("CREATE VIEW SireMast AS SELECT 1 AS ID"));
    // Taken after the view is made, so the view itself must survive the failed run.
    const QStringList before = DumpDatabase(t.db());
    int reached = 0;
    try {
        // The callback's exception has to pass out through CreateOrUpgradeDatabase, which must
        // undo the steps before it on the way.
        CreateOrUpgradeDatabase(t.db(), [&](int i, int, const QString &) {
            reached = i;
            if (!viewInTheWay && i == 24)
                throw DbError(DbErrorKind::Other, QStringLiteral("injected"));
        });
        // Reached only when nothing was thrown, which would make the checks below meaningless.
        QFAIL("the creation did not fail");
    } catch (const DbError &e) {
        if (!viewInTheWay)
            QCOMPARE(e.message(), u"injected"_qs);
    }
    // A step is reported before its statements run: SireMast is step 30, so 30 is seen although
    // its index then fails. The injected error stops at step 24.
    QCOMPARE(reached, viewInTheWay ? 30 : 24);
    QCOMPARE(DumpDatabase(t.db()), before);
    QVERIFY(!t->inTransaction());
    // Nothing is left half done: the next run completes the database.
    if (viewInTheWay)
        t->exec(QStringLiteral("DROP VIEW SireMast"));
    // Runs on the same connection, so a transaction left open or a leftover table would show here.
    MT_TRY(CreateOrUpgradeDatabase(t.db()));
    QVERIFY(TablesAtCurrentVersion(t.db()));
    QVERIFY(!RequiredTableMissing(t.db()));
}

void tst_Schema::identityContinuesAfterCopiedRows()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    const TableDef &sale = *FindTable(u"SaleMast"_qs);
    // Inserts a row and returns the number it was given, or -1 when no row comes back.
    auto nextId = [&] {
        DbQuery q(db, u"INSERT INTO SaleMast DEFAULT VALUES RETURNING ID"_qs);
        return q.first() ? q.int64(0) : -1;
    };
    MT_TRY(ResyncIdentity(db, sale, 41)); // an empty table: numbering starts after 41
    QCOMPARE(nextId(), 42);
    // On PostgreSQL a number given explicitly does not move the identity counter, so without the
    // resync the next row would get 43 and numbering would later run into 70.
    db.exec(u"INSERT INTO SaleMast (ID) VALUES (70)"_qs); // a row copied in with its number
    // The highest of the stored rows and the given floor counts: 70 against 5 gives 71 next.
    MT_TRY(ResyncIdentity(db, sale, 5));                 // never lowered
    QCOMPARE(nextId(), 71);
    db.exec(u"DELETE FROM SaleMast"_qs);
    // The table is empty and no floor is given, yet numbering goes on after 71, the last number
    // handed out, so the number of a deleted row is not used again.
    MT_TRY(ResyncIdentity(db, sale));
    QCOMPARE(nextId(), 72);
    // RecordID counts the same way.
    MT_TRY(ResyncIdentity(db, *FindTable(u"Stockfoods"_qs), 9));
    QCOMPARE(db.scalar(u"INSERT INTO Stockfoods DEFAULT VALUES RETURNING RecordID"_qs).toLongLong(), 10);
}

// The moc output is included after this because the Q_OBJECT class is declared in a .cpp. The test
// functions defined further down need only their declarations up to here.
QTEST_GUILESS_MAIN(tst_Schema)
#include "tst_schema.moc"

void tst_Schema::missingIndexesAreAdded_data()
{
    QTest::addColumn<bool>("sameClosingTwice");
    // The names are listed in the order in which AddMissingIndexes must report them, since the
    // lists are compared as they stand.
    QTest::addColumn<QStringList>("made");
    QTest::newRow("no rows in the way") << false
                                        << QStringList{QStringLiteral("SaleClMat_SihaDate"), QStringLiteral("SaleClMat_OneClosing")};
    // Two invoices of one closing, made before the key existed: they stay, without the key.
    QTest::newRow("two invoices of one closing") << true << QStringList{QStringLiteral("SaleClMat_SihaDate")};
}

// A database made by a build whose description lacked some indexes gets them at the next open.
void tst_Schema::missingIndexesAreAdded()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, sameClosingTwice);
    QFETCH(QStringList, made);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    QStringList added;
    // A database just created has its indexes already, so nothing may be added.
    MT_TRY(added = AddMissingIndexes(db));
    QCOMPARE(added, QStringList());

    db.exec(QStringLiteral("DROP INDEX SaleClMat_OneClosing"));
    db.exec(QStringLiteral("DROP INDEX SaleClMat_SihaDate"));
    // Run twice, this text gives two rows with the same customer and dates, which the key
    // SaleClMat_OneClosing forbids.
    const QString invoice = QStringLiteral("INSERT INTO SaleClMat (CustomerID, SimeDate, SihaDate) VALUES (1, '2024-10-31', '2024-11-30')");
    db.exec(invoice);
    if (sameClosingTwice)
        db.exec(invoice);
    // With the duplicate rows present the unique index cannot be built. It must be passed over
    // without an error, and the other index is still made.
    MT_TRY(added = AddMissingIndexes(db));
    QCOMPARE(added, made);
    // The rows must be kept: a duplicate is not deleted to make room for the key.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM SaleClMat")), sameClosingTwice ? 2 : 1);
    // The same invoice being refused shows that the index came back as a unique one and not merely
    // under its old name.
    if (!sameClosingTwice)
        QVERIFY_THROWS_EXCEPTION(DbError, db.exec(invoice));
    // Nothing is reported the second time, even where the duplicates still keep the key from being
    // made, so opening such a database again raises no error.
    MT_TRY(added = AddMissingIndexes(db));
    QCOMPARE(added, QStringList());
}
