// The schema description itself: the master-table list, the copyable list, each table's layout
// against the published column counts, and the text checks of the data layer.
#include "TestDatabase.h"

#include "data/FoundInfo.h"
#include "data/Schema.h"

// Checks the schema description against expected names, counts and texts written out by hand; no
// slot here creates a database. Each _data slot fills a table of rows, and Qt Test runs the slot
// of the same name once per row, which fetches its values by column name. Tables are reached
// through FindTable, and the layout and text checks go on from the TableDef it returns. Text goes
// through two routes, TextFitsColumn and CheckColumnText, which must agree. The slots share no
// state, so their order does not matter.
class tst_SchemaList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void masterTableList();
    void copyableList();
    void tableLayouts_data();
    void tableLayouts();
    void oldTablesHaveNoScript();
    void textChecks_data();
    void textChecks();
    void unknownColumnIsAProgrammingError();
    void foundInfoRowCoversEveryColumn();
};

void tst_SchemaList::masterTableList()
{
    const QList<TableDef> &list = GetMasterTableList();
    // 47 is the sum of the 43 required tables and the 4 old ones checked below, so a new table
    // changes two of these numbers.
    QCOMPARE(list.size(), 47);
    // Numbers start at 1 and follow the position without gaps: index 0 holds number 1 and index 46
    // holds number 47.
    for (int i = 0; i < list.size(); ++i)
        QCOMPARE(list[i].number, i + 1);
    QStringList old;
    for (const TableDef &t : list)
        if (t.isOld())
            old << t.name;
    // The inner parentheses keep the preprocessor from splitting the braced list at its commas.
    // The comparison is sensitive to order, so the old tables must also stand in this sequence in
    // the list.
    QCOMPARE(old, (QStringList{u"CardID"_qs, u"Post"_qs, u"Goods"_qs, u"Messages"_qs}));

    const QStringList required = GetRequiredTables();
    QCOMPARE(required.size(), 43);
    QCOMPARE(required.first(), u"FoundInfo"_qs);
    QCOMPARE(required.last(), u"AdjuKuri"_qs);

    // Progress labels and Cardtbl rows show the list's own texts, which differ from some tables'.
    QCOMPARE(FindTable(u"costmast"_qs)->description, u"原価表題"_qs);
    // The same table carries two texts, 原価表題 as description and 原価調書表題 as tableDescription. The
    // line above finds it in lower case, so FindTable ignores case.
    QCOMPARE(FindTable(u"CostMast"_qs)->tableDescription, u"原価調書表題"_qs);
    QCOMPARE(FindTable(u"PrediDay"_qs)->description, u"材料算出転記"_qs);
    QCOMPARE(FindTable(u"Messages"_qs)->description, u"仕入摘要"_qs);
    // A name outside the list gives a null pointer.
    QVERIFY(!FindTable(u"SchemaInfo"_qs));
}

void tst_SchemaList::copyableList()
{
    const QStringList expected = {
        u"FoundInfo,基本情報"_qs, u"Customer,得意先台帳"_qs, u"Supplier,仕入先台帳"_qs, u"FoodsPri,材料台帳"_qs,
        u"CostMast,原価台帳"_qs,  u"ClsCusto,得意先分類"_qs, u"ClsSuppl,仕入先分類"_qs, u"ClsFoods1,材料分類１"_qs,
        u"ClsFoods2,材料分類２"_qs, u"Storage,材料保管庫"_qs, u"ClsMenu,商品分類"_qs,   u"ClsDish,商品区分"_qs,
        u"HowToTo,入出金区分"_qs, u"SaleNote,販売摘要"_qs,  u"SireNote,仕入摘要"_qs,  u"Employee,従業員"_qs,
        u"PricUnit,単位"_qs,      u"ZipDic,郵便番号"_qs,
    };
    // Each entry joins name and copyDescription, so one comparison covers membership, order and
    // text. This text is a field of its own: CostMast reads 原価台帳 here but 原価表題 in description. The
    // result of FindTable is used directly, so a copyable name has to be in the master list.
    QStringList actual;
    for (const QString &name : GetCopyableTables())
        actual << name + u',' + FindTable(name)->copyDescription;
    QCOMPARE(actual, expected);
}

void tst_SchemaList::tableLayouts_data()
{
    // Column count (RecordID not counted), first and last column, key.
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("key");
    // The table name serves both as row tag and as first value, so a failing row is reported under
    // its table.
    auto row = [](const char *t, int n, const char *first, const char *last, const char *key) {
        QTest::newRow(t) << QString::fromLatin1(t) << n << QString::fromLatin1(first) << QString::fromLatin1(last)
                         << QString::fromLatin1(key);
    };
    // Although RecordID is the key and the first column of this table, the count of 92 leaves it
    // out and the first column expected is StoreNo.
    row("FoundInfo", 92, "StoreNo", "ReduTaxNote", "RecordID");
    row("ZipDic", 4, "ZipCode", "Address2", "ZipCode");
    row("Supplier", 50, "ID", "NeedSupp", "ID");
    row("Customer", 50, "ID", "Fix2Uses", "ID");
    row("FoodsPri", 54, "ID", "Price2", "ID");
    // A key of several columns is written with commas and no spaces, in key order, because the
    // test joins primaryKey in just that way.
    row("CostDetl", 23, "CostNo", "Ingr8", "CostNo,ItemNo,FoodsID");
    row("CostMast", 53, "CostNo", "Price2", "CostNo");
    row("ClsSuppl", 4, "Code", "FreeBol", "Code");
    row("ClsCusto", 4, "Code", "FreeBol", "Code");
    row("ClsMenu", 4, "BunruiNo", "FreeBol", "BunruiNo");
    row("ClsDish", 4, "KubunNo", "FreeBol", "KubunNo");
    row("ClsFoods1", 4, "Code", "FreeBol", "Code");
    row("ClsFoods2", 4, "Code", "FreeBol", "Code");
    row("Storage", 4, "Code", "FreeBol", "Code");
    row("HowToTo", 5, "HowtoNo", "FreeBol", "HowtoNo");
    row("Employee", 13, "Code", "FreeBol", "Code");
    row("SaleNote", 3, "SalesNote", "FreeBol", "SalesNote");
    row("PricUnit", 3, "Tani", "FreeBol", "Tani");
    row("SireNote", 3, "SireNote", "FreeBol", "SireNote");
    row("SaleMast", 36, "ID", "Tax2", "ID");
    row("SaleDetl", 17, "ID", "FreeBol", "ID,ItemNo");
    row("MInnMast", 15, "ID", "FreeBol", "ID");
    row("MInnDetl", 10, "ID", "FreeBol", "ID,ItemNo");
    row("SaleClMat", 16, "ID", "FreeBol", "ID");
    row("SaleClDel", 16, "ID", "FreeBol", "ID,Date,Card,CardID,ItemNo");
    row("SireMast", 29, "ID", "Tax2", "ID");
    row("SireDetl", 16, "ID", "FreeBol", "ID,ItemNo");
    row("MOutMast", 15, "ID", "FreeBol", "ID");
    row("MOutDetl", 10, "ID", "FreeBol", "ID,ItemNo");
    row("BuysClMat", 16, "ID", "FreeBol", "ID");
    row("BuysClDel", 16, "ID", "FreeBol", "ID,Date,Card,CardID,ItemNo");
    row("Stockfoods", 11, "Card", "CardNo", "RecordID");
    row("AdjuMast", 16, "ID", "FreeBol", "ID");
    row("AdjuDetl", 16, "ID", "FreeBol", "ID,ItemNo");
    row("ShipMast", 9, "ID", "FreeBol", "ID");
    row("ShipDetl", 10, "ID", "FreeBol", "ID,ItemNo");
    row("Predicti", 6, "Date", "FreeBol", "Date,CostNo,GoodsNo");
    row("PrediDay", 3, "Date", "FreeBol", "Date");
    row("ClsFree1", 4, "Code", "FreeBol", "Code");
    row("ClsFree2", 4, "Code", "FreeBol", "Code");
    row("tenki", 6, "Adate", "free1", "Adate");
    row("Cardtbl", 8, "ID", "LastUser", "ID");
}

void tst_SchemaList::tableLayouts()
{
    QFETCH(QString, table);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, key);
    const TableDef *t = FindTable(table);
    // A null pointer ends the row here, before the lines below read through it.
    QVERIFY(t);
    QVERIFY(t->required);
    // This list leaves RecordID out, unlike columns, which is why the check at the end of the slot
    // reads columns to find it.
    const QStringList copied = t->copiedColumnNames();
    QCOMPARE(copied.size(), count);
    QCOMPARE(copied.first(), first);
    QCOMPARE(copied.last(), last);
    QCOMPARE(t->primaryKey.join(u','), key);
    // RecordID is the first column where a table has one, and only there.
    QCOMPARE(t->hasRecordId(), key == u"RecordID");
    if (t->hasRecordId())
        QCOMPARE(t->columns.first().name, u"RecordID"_qs);
}

// FindTable still knows the four old tables, but they yield an empty list of statements for both
// engines. The upgrade test therefore builds its old tables from TableDefs of its own, with
// required set.
void tst_SchemaList::oldTablesHaveNoScript()
{
    for (const char16_t *name : {u"CardID", u"Post", u"Goods", u"Messages"}) {
        QVERIFY(GetCreateTableSql(DbEngine::SQLite, *FindTable(QString::fromUtf16(name))).isEmpty());
        QVERIFY(GetCreateTableSql(DbEngine::PostgreSQL, *FindTable(QString::fromUtf16(name))).isEmpty());
    }
}

void tst_SchemaList::textChecks_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message"); // empty: accepted
    // Holds a DbErrorKind as int. Accepted rows give 0, which is not compared, because the kind is
    // read only when an error was caught.
    QTest::addColumn<int>("kind");
    const int tooLong = int(DbErrorKind::TooLong);
    const int cannot = int(DbErrorKind::CannotEncode);
    QTest::newRow("code of four letters") << u"ClsCusto"_qs << u"Code"_qs << u"AB-9"_qs << QString() << 0;
    QTest::newRow("code of five letters")
        << u"ClsCusto"_qs << u"Code"_qs << u"AB-99"_qs << u"得意先分類(ClsCusto)のCodeは4バイトまでです。"_qs << tooLong;
    // The limit counts bytes of the code page, not characters or UTF-8 bytes: ten kana are 10 x 2
    // = 20 bytes and just fit, while in UTF-8 they would take 30.
    QTest::newRow("ten double-byte characters") << u"ClsCusto"_qs << u"ClsName"_qs << QString(10, u'あ') << QString() << 0;
    QTest::newRow("eleven double-byte characters")
        << u"ClsCusto"_qs << u"ClsName"_qs << QString(11, u'あ') << u"得意先分類(ClsCusto)のClsNameは20バイトまでです。"_qs
        << tooLong;
    QTest::newRow("half-width katakana are single bytes")
        << u"PricUnit"_qs << u"Tani"_qs << u"ｶｯﾌﾟｾｯ"_qs << QString() << 0;
    // Four half-width characters and one full-width one make 4 + 2 = 6 bytes, exactly the limit.
    QTest::newRow("a full-width unit is two bytes")
        << u"PricUnit"_qs << u"Tani"_qs << u"ｶｯﾌﾟ㍑"_qs << QString() << 0;
    QTest::newRow("seven half-width characters")
        << u"PricUnit"_qs << u"Tani"_qs << u"ｶｯﾌﾟｾｯﾄ"_qs << u"単位(PricUnit)のTaniは6バイトまでです。"_qs << tooLong;
    QTest::newRow("names without regard to case")
        << u"customer"_qs << u"customername"_qs << u"株式会社　山田商店①"_qs << QString() << 0;
    // This character lies outside the basic plane and takes two UTF-16 units, so the message has
    // to quote the pair as one character.
    QTest::newRow("a character outside the code page")
        << u"Customer"_qs << u"CustomerName"_qs << u"𠮷野家"_qs
        << u"得意先台帳(Customer)のCustomerNameに使用できない文字「𠮷」が含まれています。"_qs << cannot;
    // 41 x 2 = 82 bytes against a limit of 80.
    QTest::newRow("the master-list description names the table")
        << u"CostMast"_qs << u"CostName"_qs << QString(41, u'牛') << u"原価表題(CostMast)のCostNameは80バイトまでです。"_qs
        << tooLong;
    QTest::newRow("a NUL character")
        << u"ClsCusto"_qs << u"ClsName"_qs << (u"飲食"_qs + QChar(0) + u"店"_qs)
        << u"得意先分類(ClsCusto)のClsNameに使用できない文字（NUL）が含まれています。"_qs << cannot;
    // A memo of 10000 code-page bytes passes, since only the characters are checked, not the
    // length.
    QTest::newRow("a memo has no length") << u"CostMast"_qs << u"Resipi"_qs << QString(5000, u'塩') << QString() << 0;
    QTest::newRow("a memo still needs the code page")
        << u"CostMast"_qs << u"Resipi"_qs << u"塩少々🧂"_qs
        << u"原価表題(CostMast)のResipiに使用できない文字「🧂」が含まれています。"_qs << cannot;
}

void tst_SchemaList::textChecks()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(int, kind);
    // The check of many values at a time says the same of the text in UTF-8.
    const ColumnDef *c = FindTable(table)->column(column);
    const QByteArray utf8 = text.toUtf8();
    // A length of 0 stands for no limit, as a memo has. The size passed is that of the UTF-8 text,
    // yet the length is still counted in code-page bytes.
    QCOMPARE(TextFitsColumn(utf8.constData(), utf8.size(), c->type == ColType::VarChar ? c->length : 0), message.isEmpty());
    try {
        CheckColumnText(table, column, text);
        // Reached only when nothing was thrown, so a row that expects a message fails here. An
        // accepted row that throws fails in the handler instead, against its empty message.
        QVERIFY2(message.isEmpty(), "the text was accepted");
    } catch (const DbError &e) {
        QCOMPARE(e.message(), message);
        QCOMPARE(int(e.kind()), kind);
        // ReportDbError shows the message as it is.
        QCOMPARE(DbErrorText(e), message);
    }
}

void tst_SchemaList::unknownColumnIsAProgrammingError()
{
    // An unknown table or column raises std::invalid_argument, not DbError, so a handler for
    // DbError does not catch it and show it as a fault in the entered text.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CheckColumnText(u"Customer"_qs, u"NoSuchColumn"_qs, u"x"_qs));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CheckColumnText(u"Customer"_qs, u"Fix_1"_qs, u"x"_qs));
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, CheckColumnText(u"NoSuchTable"_qs, u"Code"_qs, u"x"_qs));
}

void tst_SchemaList::foundInfoRowCoversEveryColumn()
{
    QStringList members;
    for (const FoundInfoMember &m : FoundInfoMembers())
        members << QString::fromLatin1(m.column);
    // Names and order must both match. Here columnNames is used, which includes RecordID, so the
    // row structure needs a member for that as well.
    QCOMPARE(members, FindTable(u"FoundInfo"_qs)->columnNames());

    const FoundInfoRow d = DefaultFoundInfo();
    QCOMPARE(d.StartMonth, 1);
    QCOMPARE(d.Bundleday_H, 31);
    QCOMPARE(d.Paymoon_S, 1);
    QCOMPARE(d.FreeInt, 3);
    QCOMPARE(d.A6, u"植物繊維"_qs);
    QCOMPARE(d.B1, u"kcal"_qs);
    QCOMPARE(d.TaxDate, QDate(2019, 10, 1));
    // A date without a default is an invalid QDate.
    QVERIFY(!d.InstDate.isValid());
    QCOMPARE(d.RecordID, 0);
}

// Runs on QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_SchemaList)
#include "tst_schemalist.moc"
