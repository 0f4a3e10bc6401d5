// Foods as the register stores, guards, lists and prints them, on SQLite and PostgreSQL: a save
// keeps 50 bytes of the name and the last purchase price the purchase slips wrote meanwhile; the
// duplicate-code test; what uses a food, found by the slip lines whether or not stock keeping wrote
// journal rows, listed in order and at most ten, and a food with only carry-forward rows deleted
// with them; the food search as bound conditions (a quote and "*", "%" and "_" as typed); the four
// list orders; and the list report's pages and columns.
#include "../print/PageItems.h"
#include "TestDatabase.h"

#include "common/Cp932.h"
#include "common/TextFormat.h"
#include "data/CompanyInfo.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "masters/Food.h"
#include "masters/Supplier.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

// Runs the food functions against a real database, every test once per engine. A test opens its
// own TestDatabase, fills it through the helpers below, calls the function under test and reads
// the result back, so tests share no rows and need no order. Suppliers and foods go in through
// SaveSupplier and SaveFood, while slips, journal rows and recipe lines are inserted with plain
// SQL, which lets a test build a state such as a slip without its journal row. The list tests
// describe what they want in a FoodListView, which FoodListQuery turns into a statement and
// PrintFoodList into pages that are examined item by item.
class tst_Foods : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Data added here is global: Qt Test repeats each test function, with all its own rows, for
    // each engine row, and QFETCH_GLOBAL reads the engine.
    void initTestCase_data() { AddEngineRows(); }
    void saveCutsTheName_data();
    void saveCutsTheName();
    void refusedTextWritesNothing();
    void saveKeepsTheLastPurchasePrice();
    void codeDuplicates_data();
    void codeDuplicates();
    void whereUsed_data();
    void whereUsed();
    void usesInOrderAtMostTen();
    void search_data();
    void search();
    void listOrders_data();
    void listOrders();
    void listReportPages_data();
    void listReportPages();
    void listReportColumns();
};

namespace {

// SaveSupplier takes the row by reference and puts the new ID into it, which is what the callers
// need to link foods to the supplier.
qint64 addSupplier(Db &db, const QString &no, const QString &name)
{
    SupplierRow r = NewSupplier(DefaultFoundInfo());
    r.SupplierNo = no;
    r.SupplierName = name;
    SaveSupplier(db, r);
    return r.ID;
}

// Supplier 0 stands for none. The contents stay at the 0 of a new food, which CheckFood refuses:
// SaveFood stores it all the same, so a caller that takes user input has to call CheckFood itself.
qint64 addFood(Db &db, const QString &no, const QString &name, qint64 supplier = 0)
{
    FoodRow r = NewFood(int(supplier), false);
    r.FoodsNo = no;
    r.FoodsName = name;
    SaveFood(db, r);
    return r.ID;
}

// Binds the values by position from 0, so their order must be that of the question marks in the
// statement.
void run(Db &db, const QString &sql, const QVariantList &values)
{
    DbQuery q(db, sql);
    for (int i = 0; i < values.size(); ++i)
        q.sqlQuery().bindValue(i, values[i]);
    q.exec();
}

// A slip header with its number and one line of the food; gives the header's ID.
qint64 addSlip(Db &db, const char *header, const char *numberColumn, const char *detail, qint64 number, qint64 food)
{
    // Table and column names cannot be bound as parameters, so they are put into the text; they
    // come from literals in the tests. RETURNING gives the generated ID in the same statement on
    // both engines.
    DbQuery h(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (?) RETURNING ID").arg(QLatin1String(header), QLatin1String(numberColumn)));
    h.bind(0, number);
    if (!h.first())
        return 0;
    const qint64 id = h.int64(0);
    // Closes the INSERT before the next statement uses the connection; in SQLite a statement left
    // open can hold back its commit.
    h.finish();
    // The line points to its header by ID, not by slip number. The two differ: the slip numbered
    // 105 may well have ID 1.
    run(db, QStringLiteral("INSERT INTO %1 (ID, ItemNo, FoodsID) VALUES (?, 1, ?)").arg(QLatin1String(detail)), {id, food});
    return id;
}

// Card holds the kind of slip as text: "1" is a carry-forward, "2" a purchase and "3" a sale.
// CardNo is the printed slip number, not the header ID that addSlip returns.
void addJournal(Db &db, const char *card, qint64 cardNo, qint64 food)
{
    run(db, QStringLiteral("INSERT INTO Stockfoods (Card, CardNo, FoodsID, OutInFlag) VALUES (?, ?, ?, 1)"),
        {QString::fromLatin1(card), cardNo, food});
}

// The clsid tells what the number in FoodsID belongs to: 1 is a food, 2 a component. Both count
// from their own table, so the same number can mean either.
void addCostLine(Db &db, qint64 costNo, int item, qint64 food, int clsid)
{
    run(db, QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, FoodsID, clsid) VALUES (?, ?, ?, ?)"), {costNo, item, food, clsid});
}

// Gives one column of the list in the order the statement returns its rows, with no sorting here,
// so a comparison with the result tests the ORDER BY as well as the conditions. The parameters are
// bound in the order FoodListQuery lists them.
QStringList listed(Db &db, const FoodListView &view, const char *column = "FoodsName")
{
    const FoodListStatement st = FoodListQuery(view);
    DbQuery q(db, st.sql);
    for (int i = 0; i < st.params.size(); ++i)
        q.sqlQuery().bindValue(i, st.params[i]);
    q.exec();
    QStringList out;
    while (q.next())
        out << q.text(QString::fromLatin1(column));
    return out;
}

} // namespace

void tst_Foods::saveCutsTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::newRow("60 single-byte characters: the first 50") << QString(60, u'x') << QString(50, u'x');
    QTest::newRow("byte 50 starts a kanji: 49 bytes") << QString(49, u'x') + QStringLiteral("鶏もも肉") << QString(49, u'x');
}

void tst_Foods::saveCutsTheName()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, name);
    QFETCH(QString, stored);
    TestDatabase t(engine, TestSchema::Current);
    FoodRow r = NewFood(0, false);
    r.FoodsName = name;
    MT_TRY(SaveFood(t.db(), r));
    // The cut name is also written back to the caller's row, so what a screen holds after the save
    // matches the table.
    QCOMPARE(r.FoodsName, stored);
    const std::optional<FoodRow> read = LoadFood(t.db(), r.ID);
    QVERIFY(read);
    QCOMPARE(read->FoodsName, stored);
    // The defaults of a new food went in with it.
    QCOMPARE(read->Yield, 100.0);
    QCOMPARE(read->Taxation, QStringLiteral("課税"));
    QVERIFY(read->LastDate.isValid());
}

void tst_Foods::refusedTextWritesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // The food exists already, so the refused save below is an update and the old row can be read
    // back afterwards.
    const qint64 id = addFood(t.db(), QStringLiteral("100"), QStringLiteral("玉ねぎ"));
    FoodRow r = *LoadFood(t.db(), id);
    r.FoodsName = QStringLiteral("玉ねぎ");
    // The kanji have codes in code page 932, the cup has none; one such character is enough to
    // refuse the whole save.
    r.Memo = QStringLiteral("北海道産☕");
    try {
        SaveFood(t.db(), r);
        QFAIL("a text code page 932 lacks was stored");
    } catch (const DbError &e) {
        // The error text carries the label of the field at fault, so the user can tell which input
        // to change.
        QVERIFY2(DbErrorText(e).contains(QStringLiteral("備考")), qPrintable(DbErrorText(e)));
    }
    // The memo is still the empty one of the first save, so not even the part before the cup was
    // stored.
    QCOMPARE(LoadFood(t.db(), id)->Memo, QString());
}

void tst_Foods::saveKeepsTheLastPurchasePrice()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 id = addFood(t.db(), QStringLiteral("100"), QStringLiteral("玉ねぎ"));
    // Loaded before the other seat writes, so this copy holds an outdated last purchase price when
    // it is saved.
    FoodRow mine = *LoadFood(t.db(), id);

    // A purchase slip saved on another seat writes the price it paid.
    std::unique_ptr<Db> other = t.connect();
    DbQuery(*other, QStringLiteral("UPDATE FoodsPri SET LastPrice = ? WHERE ID = ?")).bind(0, Currency::fromYen(180)).bind(1, id).exec();

    // Changing the sales side of the row makes the save write prices. Had it written LastPrice
    // from memory too, the 180 would be lost.
    mine.Price = Currency::fromYen(200);
    MT_TRY(SaveFood(t.db(), mine));
    const FoodRow read = *LoadFood(t.db(), id);
    QCOMPARE(read.Price, Currency::fromYen(200));
    QCOMPARE(read.LastPrice, Currency::fromYen(180));
    // The save also refreshes the caller's row; otherwise a price taken from it afterwards would
    // start from the outdated value.
    QCOMPARE(mine.LastPrice, Currency::fromYen(180));
}

void tst_Foods::codeDuplicates_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("tested"); // the food saved: "onion" (has A100), "salt" (no code), "new"
    QTest::addColumn<bool>("perSupplier");
    QTest::addColumn<bool>("duplicate");
    QTest::newRow("another food has it") << "A100" << "salt" << false << true;
    // The row of the food being saved is left out by its ID, or saving a food unchanged would
    // always be refused.
    QTest::newRow("only the food itself has it") << "A100" << "onion" << false << false;
    QTest::newRow("a new food, another has it") << "A100" << "new" << false << true;
    // The salt belongs to the first supplier and B200 to the second, so with the test narrowed to
    // the first supplier there is no match.
    QTest::newRow("per supplier: another supplier's food has it") << "B200" << "salt" << true << false;
    QTest::newRow("per supplier: the same supplier's food has it") << "A100" << "new" << true << true;
    QTest::newRow("nobody has it") << "C300" << "new" << false << false;
    // The salt is stored without a code, so a plain comparison would find it as a match for the
    // onion's empty code.
    QTest::newRow("an empty code is never a duplicate") << "" << "onion" << false << false;
}

void tst_Foods::codeDuplicates()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, code);
    QFETCH(QString, tested);
    QFETCH(bool, perSupplier);
    QFETCH(bool, duplicate);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s1 = addSupplier(t.db(), QStringLiteral("S1"), QStringLiteral("青果の丸十"));
    const qint64 s2 = addSupplier(t.db(), QStringLiteral("S2"), QStringLiteral("魚河岸"));
    const qint64 onion = addFood(t.db(), QStringLiteral("A100"), QStringLiteral("玉ねぎ"), s1);
    addFood(t.db(), QStringLiteral("B200"), QStringLiteral("鯵"), s2);
    const qint64 salt = addFood(t.db(), QString(), QStringLiteral("塩"), s1);
    // The food saved belongs to the first supplier.
    const qint64 id = tested == u"onion" ? onion : tested == u"salt" ? salt : 0;
    // An ID of 0 matches no stored food, so nothing is left out for a new one. Without a supplier
    // the code is looked for among the foods of all of them.
    QCOMPARE(IsFoodCodeDuplicate(t.db(), id, code, perSupplier ? std::optional<int>(int(s1)) : std::nullopt), duplicate);
}

void tst_Foods::whereUsed_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("nothing") << "" << QStringList();
    QTest::newRow("a recipe line") << "cost" << QStringList{QStringLiteral("原価台帳　12")};
    QTest::newRow("a component line with the same number") << "component" << QStringList();
    QTest::newRow("a purchase slip, stock keeping off") << "purchase" << QStringList{QStringLiteral("仕入伝票　105")};
    // The slip line and the journal row tell of the same slip 105, which must be listed once.
    QTest::newRow("a purchase slip, stock keeping on") << "purchase+journal" << QStringList{QStringLiteral("仕入伝票　105")};
    // A sale through a recipe leaves no slip line with the food here, so the journal row is the
    // only trace of it.
    QTest::newRow("sold through a recipe, stock keeping on") << "sales" << QStringList{QStringLiteral("売上伝票　88")};
    QTest::newRow("a stock in/out slip, stock keeping off") << "inout" << QStringList{QStringLiteral("入出庫伝票　7")};
    QTest::newRow("a stock-take, stock keeping off") << "stocktake" << QStringList{QStringLiteral("棚卸伝票　3")};
    QTest::newRow("carry-forward rows only") << "carry" << QStringList();
    // A kind without a name of its own still counts as a use and blocks the deletion; it appears
    // under a general label with its number.
    QTest::newRow("a journal row of no known kind") << "unknown" << QStringList{QStringLiteral("入出庫履歴　9")};
}

void tst_Foods::whereUsed()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, setup);
    QFETCH(QStringList, lines);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 food = addFood(t.db(), QStringLiteral("100"), QStringLiteral("玉ねぎ"));
    const qint64 other = addFood(t.db(), QStringLiteral("200"), QStringLiteral("人参"));
    // Stock keeping is on for exactly those setups that write journal rows of the food, as in a
    // register where the rows come from stock keeping.
    const bool journal = setup.endsWith(u"+journal") || setup == u"sales" || setup == u"carry" || setup == u"unknown";
    FoundInfoRow company = ReadFoundInfo(t.db());
    company.StockFlg = journal;
    SaveFoundInfo(t.db(), company);
    if (setup == u"cost")
        addCostLine(t.db(), 12, 1, food, 1);
    if (setup == u"component")
        addCostLine(t.db(), 12, 1, food, 2);
    // This holds for both purchase setups; the one with "+journal" then gets its journal row with
    // the same number as well.
    if (setup.startsWith(u"purchase"))
        addSlip(t.db(), "SireMast", "SiireNo", "SireDetl", 105, food);
    if (setup == u"purchase+journal")
        addJournal(t.db(), "2", 105, food);
    if (setup == u"sales")
        addJournal(t.db(), "3", 88, food);
    if (setup == u"inout")
        addSlip(t.db(), "ShipMast", "ShipNo", "ShipDetl", 7, food);
    if (setup == u"stocktake")
        addSlip(t.db(), "AdjuMast", "CardNo", "AdjuDetl", 3, food);
    // Two rows, so that a deletion that removed only the first would leave one behind and fail the
    // count below.
    if (setup == u"carry") {
        addJournal(t.db(), "1", 0, food);
        addJournal(t.db(), "1", 0, food);
    }
    if (setup == u"unknown")
        addJournal(t.db(), "9", 9, food);
    // What uses another food never counts, nor does its carry-forward row go.
    addSlip(t.db(), "SireMast", "SiireNo", "SireDetl", 500, other);
    // Its number and kind equal those of the first food's carry-forward rows; only FoodsID sets
    // them apart, so a deletion without that condition would take this row too.
    addJournal(t.db(), "1", 0, other);
    addCostLine(t.db(), 40, 1, other, 1);

    QCOMPARE(ListFoodUsage(t.db(), food), lines);
    QStringList uses;
    // DeleteFood looks for uses itself and deletes only when it finds none. On a refusal it fills
    // the list with the same lines ListFoodUsage gives, and after a deletion the list is empty.
    QCOMPARE(DeleteFood(t.db(), *LoadFood(t.db(), food), &uses), lines.isEmpty() ? DeleteResult::Deleted : DeleteResult::InUse);
    QCOMPARE(uses, lines);
    QCOMPARE(bool(LoadFood(t.db(), food)), !lines.isEmpty());
    // A query that gives no row yields -1, which can't be mistaken for a count of 0.
    const auto journalRows = [&](qint64 id) {
        DbQuery q(t.db(), QStringLiteral("SELECT COUNT(*) FROM Stockfoods WHERE FoodsID = ?"));
        q.bind(0, id);
        return q.first() ? q.integer(0) : -1;
    };
    // The other setups are not counted: where the food is in use, its journal rows have to stay.
    if (setup == u"carry")
        QCOMPARE(journalRows(food), 0);
    QCOMPARE(journalRows(other), 1);
    QVERIFY(LoadFood(t.db(), other));
}

void tst_Foods::usesInOrderAtMostTen()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 food = addFood(t.db(), QStringLiteral("100"), QStringLiteral("玉ねぎ"));
    // Twelve cost sheets, one of them with the food twice: ten lines, by sheet number.
    for (int costNo : {30, 19, 25, 21, 28, 20, 23, 27, 22, 24, 29, 26})
        addCostLine(t.db(), costNo, 1, food, 1);
    // Listed twice, sheet 19 would take two of the ten places and the list would end at 27.
    addCostLine(t.db(), 19, 2, food, 1);
    addSlip(t.db(), "SireMast", "SiireNo", "SireDetl", 1, food);
    QStringList sheets;
    // 19 to 28 makes ten lines. Sheets 29 and 30 fall off the end, and so does the purchase slip,
    // since recipes come before slips.
    for (int costNo = 19; costNo <= 28; ++costNo)
        sheets << QStringLiteral("原価台帳　%1").arg(costNo);
    QCOMPARE(ListFoodUsage(t.db(), food), sheets);

    // Fewer: the kinds in their order, by number within each.
    t->exec(QStringLiteral("DELETE FROM CostDetl WHERE CostNo > 20"));
    // Sheets 19 and 20 are left. The rest goes in against the expected order, the stock-take
    // before the purchase and sale 50 before sale 4, so the order of insertion can't pass for the
    // right one.
    addSlip(t.db(), "AdjuMast", "CardNo", "AdjuDetl", 2, food);
    addSlip(t.db(), "SireMast", "SiireNo", "SireDetl", 9, food);
    addJournal(t.db(), "3", 50, food);
    addJournal(t.db(), "3", 4, food);
    QCOMPARE(ListFoodUsage(t.db(), food),
             (QStringList{QStringLiteral("原価台帳　19"), QStringLiteral("原価台帳　20"), QStringLiteral("仕入伝票　1"),
                          QStringLiteral("仕入伝票　9"), QStringLiteral("売上伝票　4"), QStringLiteral("売上伝票　50"),
                          QStringLiteral("棚卸伝票　2")}));
}

void tst_Foods::search_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cls1");
    QTest::addColumn<QString>("cls2");
    QTest::addColumn<QString>("storage");
    QTest::addColumn<QStringList>("found"); // names, in code order
    // ミニトマト holds the text but does not begin with it, so it is missing. The name トマト appears
    // twice because two suppliers have a food called that.
    QTest::newRow("a name finds the names that begin with it")
        << "" << "トマト" << "" << "" << "" << QStringList{"トマト", "トマト", "トマト*缶", "トマトピューレ"};
    QTest::newRow("an asterisk is a character") << "" << "トマト*" << "" << "" << "" << QStringList{"トマト*缶"};
    QTest::newRow("a quote") << "" << "O'N" << "" << "" << "" << QStringList{"O'Neil Beef"};
    QTest::newRow("a percent sign is a character") << "" << "100%" << "" << "" << "" << QStringList{"100%果汁"};
    // As a wildcard this would find both 100%果汁 and 1_0果汁, which begin with 1.
    QTest::newRow("a percent sign matches no other text") << "" << "1%" << "" << "" << "" << QStringList();
    QTest::newRow("an underscore is a character") << "" << "1_" << "" << "" << "" << QStringList{"1_0果汁"};
    // As a wildcard the underscore would match the middle 0 of 100%果汁 too.
    QTest::newRow("an underscore matches no other character") << "" << "1_0" << "" << "" << "" << QStringList{"1_0果汁"};
    // LIKE in SQLite ignores the case of ASCII letters by default while PostgreSQL heeds it; the
    // search has to behave alike on both.
    QTest::newRow("letters keep their case") << "" << "o'n" << "" << "" << "" << QStringList();
    // Filled fields narrow each other: code 1001 alone fits two foods, and class A leaves the
    // first supplier's.
    QTest::newRow("a code and a class together") << "1001" << "" << "A" << "" << "" << QStringList{"トマト"};
    QTest::newRow("class 2") << "" << "" << "" << "X" << "" << QStringList{"トマト"};
    QTest::newRow("a storage place") << "" << "" << "" << "" << "S2" << QStringList{"トマトピューレ"};
    // An empty field adds no condition; it does not look for foods whose field is empty.
    QTest::newRow("nothing filled: every food")
        << "" << "" << "" << "" << ""
        << QStringList{"トマト", "トマト", "ミニトマト", "トマト*缶", "トマトピューレ", "O'Neil Beef", "100%果汁", "1_0果汁"};
}

void tst_Foods::search()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, cls1);
    QFETCH(QString, cls2);
    QFETCH(QString, storage);
    QFETCH(QStringList, found);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s1 = addSupplier(t.db(), QStringLiteral("S1"), QStringLiteral("青果の丸十"));
    const qint64 s2 = addSupplier(t.db(), QStringLiteral("S2"), QStringLiteral("八百屋"));
    // The names come as UTF-16 because fromLatin1 could not carry the kana; the codes are plain
    // ASCII.
    const auto add = [&](const char *no, const char16_t *foodName, const char *c1, const char *c2, const char *place, qint64 supplier) {
        FoodRow r = NewFood(int(supplier), false);
        r.FoodsNo = QString::fromLatin1(no);
        r.FoodsName = QString::fromUtf16(foodName);
        r.ClsLCode = QString::fromLatin1(c1);
        r.ClsMCode = QString::fromLatin1(c2);
        r.StorageCode = QString::fromLatin1(place);
        SaveFood(t.db(), r);
    };
    add("1001", u"トマト", "A", "X", "S1", s1);
    add("1002", u"ミニトマト", "A", "", "", s1);
    add("1003", u"トマト*缶", "B", "", "", s1);
    add("1004", u"トマトピューレ", "", "", "S2", s1);
    add("1005", u"O'Neil Beef", "", "", "", s1);
    add("1006", u"100%果汁", "", "", "", s1);
    add("1007", u"1_0果汁", "", "", "", s1);
    // The same code and name from another supplier, of another class.
    add("1001", u"トマト", "B", "", "", s2);

    FoodListView view;
    view.order = FoodListOrder::ByCode;
    // Two foods share code 1001, so their order among themselves is open, but they also share the
    // name and the compared list is the same either way.
    view.codeno = 1;
    view.filter = FoodFilter{code, name, cls1, cls2, storage};
    QStringList names;
    MT_TRY(names = listed(t.db(), view));
    QCOMPARE(names, found);
}

void tst_Foods::listOrders_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("codeno");
    QTest::addColumn<int>("selectSort");
    QTest::addColumn<QStringList>("codes");
    // Foods, in the order they were added (their IDs): B2 う, A1 い (supplier 2), C3 あ, A2 え.
    QTest::newRow("one supplier by name") << 0 << 1 << 0 << QStringList{"C3", "B2", "A2"};
    // The selectSort column picks name (0) or code (1) within one supplier. In the other orders it
    // stays 0, as the order itself decides.
    QTest::newRow("one supplier by code") << 0 << 1 << 1 << QStringList{"A2", "B2", "C3"};
    // With codeno 0 the ID takes the place of the typed code, here and in the orders by supplier
    // and by code.
    QTest::newRow("one supplier by ID") << 0 << 0 << 1 << QStringList{"B2", "C3", "A2"};
    QTest::newRow("by supplier, then code") << 1 << 1 << 0 << QStringList{"A2", "B2", "C3", "A1"};
    QTest::newRow("by supplier, then ID") << 1 << 0 << 0 << QStringList{"B2", "C3", "A2", "A1"};
    QTest::newRow("by code") << 2 << 1 << 0 << QStringList{"A1", "A2", "B2", "C3"};
    QTest::newRow("by ID") << 2 << 0 << 0 << QStringList{"B2", "A1", "C3", "A2"};
    QTest::newRow("by name") << 3 << 0 << 0 << QStringList{"C3", "A1", "B2", "A2"};
}

void tst_Foods::listOrders()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, order);
    QFETCH(int, codeno);
    QFETCH(int, selectSort);
    QFETCH(QStringList, codes);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s1 = addSupplier(t.db(), QStringLiteral("S1"), QStringLiteral("青果の丸十"));
    const qint64 s2 = addSupplier(t.db(), QStringLiteral("S2"), QStringLiteral("魚河岸"));
    // The order of these calls sets the IDs. It differs from both code and name order, so that no
    // two sort keys give the same list for the first supplier.
    addFood(t.db(), QStringLiteral("B2"), QStringLiteral("う"), s1);
    addFood(t.db(), QStringLiteral("A1"), QStringLiteral("い"), s2);
    addFood(t.db(), QStringLiteral("C3"), QStringLiteral("あ"), s1);
    addFood(t.db(), QStringLiteral("A2"), QStringLiteral("え"), s1);
    FoodListView view;
    view.order = order;
    // Set for all the orders, yet only order 0 narrows by it: the others still list A1 of the
    // second supplier.
    view.supplierID = s1;
    view.codeno = codeno;
    view.selectSort = selectSort;
    QCOMPARE(listed(t.db(), view, "FoodsNo"), codes);
}

void tst_Foods::listReportPages_data()
{
    QTest::addColumn<int>("foods");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rowsOnLastPage");
    QTest::newRow("40 foods: one page") << 40 << 1 << 40;
    // A page holds 40 foods, so 41 is the smallest number that needs a second head.
    QTest::newRow("41 foods: the second page holds one") << 41 << 2 << 1;
}

void tst_Foods::listReportPages()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, foods);
    QFETCH(int, pages);
    QFETCH(int, rowsOnLastPage);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 s1 = addSupplier(t.db(), QStringLiteral("S1"), QStringLiteral("青果の丸十"));
    {
        // One transaction round all the inserts saves a commit per food, and it shows that
        // SaveFood works inside one its caller opened. The block ends it before the list is read.
        DbTransaction tx(t.db());
        for (int i = 1; i <= foods; ++i)
            addFood(t.db(), QStringLiteral("F%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("材料%1").arg(i, 3, 10, QChar(u'0')), s1);
        // Narrowed away by the search below.
        addFood(t.db(), QStringLiteral("X001"), QStringLiteral("別の材料"), s1);
        tx.commit();
    }
    FoodListView view;
    view.order = FoodListOrder::ByName;
    view.codeno = 1;
    // The filter compares the beginning of the name, so 別の材料 is dropped although it contains the
    // text.
    view.filter = FoodFilter{QString(), QStringLiteral("材料"), {}, {}, {}};
    TPrevX canvas;
    PrintSettings settings;
    QVERIFY(PrintFoodList(t.db(), canvas, settings, view, ReadFoundInfo(t.db()), QString(), QDate(2024, 6, 3)));
    QCOMPARE(canvas.PageCount(), pages);
    QCOMPARE(canvas.Title, QStringLiteral("材料一覧表"));
    // The report adds the margins to its positions, so they are added to the expected ones as
    // well.
    const int mx = settings.MarginLeftUnits();
    int row = 0;
    for (int p = 0; p < pages; ++p) {
        const TPrevPage &page = canvas.Page(p);
        // Every page has its whole head.
        QVERIFY(FindText(page, Fmt(u"Page:%3d/%3d", p + 1, pages)));
        QVERIFY(FindText(page, QStringLiteral("材料一覧表")));
        QVERIFY(FindText(page, QStringLiteral("材料コード")));
        // Food codes are told from the heads by their column, 10 units in from the margin, and the
        // leading F. They are trimmed because the report pads them to 13.
        QStringList codes;
        for (const PageItem &item : page.items)
            if (item.kind == PageItemKind::Text && item.from.x() == 10 + mx && item.text.startsWith(u'F'))
                codes << item.text.trimmed();
        QCOMPARE(codes.size(), p + 1 == pages ? rowsOnLastPage : 40);
        // The count runs on across pages, so a food lost or repeated at the page break shows at
        // once. The zero-padded numbers make name order equal to counting order, F009 before F010.
        for (const QString &code : codes)
            QCOMPARE(code, QStringLiteral("F%1").arg(++row, 3, 10, QChar(u'0')));
    }
    QCOMPARE(row, foods);

    // A search that finds nothing prints nothing.
    view.filter = FoodFilter{QString(), QStringLiteral("存在しない"), {}, {}, {}};
    TPrevX empty;
    // A false result with no page at all lets the caller tell an empty search from a printed list.
    QVERIFY(!PrintFoodList(t.db(), empty, settings, view, ReadFoundInfo(t.db()), QString()));
    QCOMPARE(empty.PageCount(), 0);
}

void tst_Foods::listReportColumns()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // Read first and changed in two fields, so the save leaves the rest of the company record as
    // it was.
    FoundInfoRow company = ReadFoundInfo(t.db());
    company.StoreNo = QStringLiteral("S01");
    company.StoreName = QStringLiteral("本店");
    SaveFoundInfo(t.db(), company);
    const qint64 s1 = addSupplier(t.db(), QStringLiteral("S1"), QStringLiteral("青果の丸十"));
    FoodRow r = NewFood(int(s1), true);
    r.FoodsNo = QStringLiteral("ABCDEFGHIJKLMN");
    // 22 kanji fill exactly the 44 bytes of the column, so the two kana after them must vanish
    // from the print though they are stored: all 24 characters make 48 bytes.
    r.FoodsName = QString(22, u'鶏') + QStringLiteral("もも");
    r.Number = 0.25;
    r.Unit = QStringLiteral("kg");
    r.Price = *Currency::parse(u"1234.5");
    r.SiireUnit = QStringLiteral("ﾊﾟｯｸ");
    r.Yield = 85;
    SaveFood(t.db(), r);
    // The counterpart of the first food: no price, no purchase unit, tax excluded and the default
    // yield, to show how empty values print.
    FoodRow plain = NewFood(int(s1), false);
    plain.FoodsNo = QStringLiteral("B1");
    plain.FoodsName = QStringLiteral("塩");
    plain.Number = 1000;
    plain.Unit = QStringLiteral("g");
    SaveFood(t.db(), plain);

    PrintSettings settings;
    const int mx = settings.MarginLeftUnits();
    const int my = settings.MarginTopUnits();
    // Collects the texts at one height as "x text" in the order they were drawn, with the margins
    // taken off, so the expectations below hold for any margin.
    const auto texts = [&](const TPrevPage &page, int y) {
        QStringList out;
        for (const PageItem &item : page.items)
            if (item.kind == PageItemKind::Text && item.from.y() == y + my)
                out << QStringLiteral("%1 %2").arg(item.from.x() - mx).arg(item.text);
        return out;
    };

    // The foods of one supplier, by code: the supplier line, the food codes.
    FoodListView view;
    view.order = FoodListOrder::OfSupplier;
    view.supplierID = s1;
    view.codeno = 1;
    view.selectSort = 1;
    TPrevX canvas;
    QVERIFY(PrintFoodList(t.db(), canvas, settings, view, ReadFoundInfo(t.db()), QStringLiteral("青果の丸十"), QDate(2024, 6, 3)));
    const TPrevPage &page = canvas.Page(0);
    QCOMPARE(texts(page, 128), (QStringList{QStringLiteral("1580 Page:  1/  1"), QStringLiteral("0 仕入先：青果の丸十")}));
    // The comparison above has found this text on the page already and would have ended the test
    // otherwise, so the pointer can be used without a check.
    QCOMPARE(FindText(page, QStringLiteral("仕入先：青果の丸十"))->font.Size, 12.0);
    QVERIFY(FindText(page, QStringLiteral("仕入先：青果の丸十"))->font.Bold);
    QCOMPARE(texts(page, 177), (QStringList{QStringLiteral("0 S01  本店"),
                                            QStringLiteral("1230 ") + Fmt(u"%32.32s", u"作成日：2024年6月3日")}));
    QVERIFY(FindText(page, QStringLiteral("材料コード")));
    // The code cut to 13, the name to 44 bytes on a character boundary, the contents with their
    // decimals, the price in whole yen, the tax word, the purchase unit and the yield.
    QCOMPARE(texts(page, 295), (QStringList{QStringLiteral("10 ABCDEFGHIJKLM"), QStringLiteral("260 ") + QString(22, u'鶏'),
                                            QStringLiteral("1070     0.25 kg  "), QStringLiteral("1310     1,235"),
                                            QStringLiteral("1500 込"), QStringLiteral("1560 ﾊﾟｯｸ  "), QStringLiteral("1690   85%")}));
    // The next food stands 59 units lower. Its empty purchase unit still prints as six blanks, so
    // a row has seven texts whatever its values.
    QCOMPARE(texts(page, 295 + 59), (QStringList{QStringLiteral("10 B1           "), QStringLiteral("260 ") + Fmt(u"%-44.44s", u"塩"),
                                                 QStringLiteral("1070    1,000 g   "), QStringLiteral("1310         0"),
                                                 QStringLiteral("1500 抜"), QStringLiteral("1560       "), QStringLiteral("1690  100%")}));
    // The column rules run from 220 to 2639, drawn once for the page and not per food. The 40th
    // food starts at 295 + 39 * 59 = 2596, still inside them.
    const QStringList items = DescribePage(page);
    for (int x : {250, 1060, 1300, 1480, 1550, 1680})
        QVERIFY2(items.contains(QStringLiteral("line %1,%2-%1,%3 w3").arg(x + mx).arg(220 + my).arg(2639 + my)), qPrintable(QString::number(x)));
    // This title is printed at 75 percent of its width, in the column between the rules at 1550
    // and 1680.
    const PageItem *unitTitle = FindText(page, QStringLiteral("仕入単位"));
    QVERIFY(unitTitle);
    QCOMPARE(unitTitle->from.x(), 1560 + mx);
    QCOMPARE(unitTitle->widthPercent, 75);

    // By name with the ID as the code: no supplier line, the ID right-aligned under "材料ID".
    view.order = FoodListOrder::ByName;
    // The same view is used again, so supplierID and selectSort keep their values; the order by
    // name must pay them no heed. The supplier name passed below must not appear either.
    view.codeno = 0;
    TPrevX byName;
    QVERIFY(PrintFoodList(t.db(), byName, settings, view, ReadFoundInfo(t.db()), QStringLiteral("青果の丸十"), QDate(2024, 6, 3)));
    const TPrevPage &second = byName.Page(0);
    // The page number is the only text left at this height.
    QCOMPARE(texts(second, 128), QStringList{QStringLiteral("1580 Page:  1/  1")});
    QVERIFY(FindText(second, QStringLiteral("材料ID")));
    const QString idText = QStringLiteral("10 ") + Fmt(u"%13.13s", QString::number(plain.ID));
    // How 塩 and 鶏 sort depends on the collation of the engine, so the food may stand in either of
    // the two rows.
    QVERIFY(texts(second, 295).contains(idText) || texts(second, 295 + 59).contains(idText));
}

QTEST_MAIN(tst_Foods)
#include "tst_foods.moc"
