// The picker's lists on both engines: a suspended food is never offered, a typed name matches as
// it is written (a quote, "%" and "_" included), and the components offered for a sheet leave out
// layers 1 and 7, the sheet itself and every sheet that uses it, directly or further up.
#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "masters/CostPick.h"

#include <QTest>

// Runs the picker's statements and price calculation against small fixtures and compares the
// names, counts or amounts that come back. The tests that use a database open a new TestDatabase
// for the current engine, fill it through the insert helpers, build a statement from a
// CostPickFilter and load it, so no rows carry over between data rows. The sheet test also checks
// the two counting functions against the same fixture, and the price test works on a PickedFood in
// memory. The metatype declared here is what lets a CostPickFilter travel in a QTest data column.
Q_DECLARE_METATYPE(CostPickFilter)

class tst_CostPick : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are global test data: QtTest repeats each test function for each of them, on
    // top of the function's own rows. purchasePrice is repeated too, though it never fetches the
    // engine.
    void initTestCase_data() { AddEngineRows(); }
    void foods_data();
    void foods();
    void foodOrder_data();
    void foodOrder();
    void components_data();
    void components();
    void purchasePrice_data();
    void purchasePrice();
};

namespace {

// Hands back the highest ID after the insert, which is the new food's as long as IDs grow and
// nobody else inserts in between.
qint64 addFood(Db &db, const QString &no, const QString &name, int supplier, bool suspended, const QString &cls1 = QString())
{
    DbQuery q(db, QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, SupplierID, FreeBol, ClsLCode, Number, Price, Yield, Unit) "
                                 "VALUES (?, ?, ?, ?, ?, 1000, 5000000, 100, 'g')"));
    q.bind(0, no).bind(1, name).bind(2, supplier).bind(3, suspended).bind(4, cls1).exec();
    return db.scalar(QStringLiteral("SELECT MAX(ID) FROM FoodsPri")).toLongLong();
}

// The foods of the fixture, named by their names.
void addFoods(Db &db)
{
    // The codes are stored out of order, 0003 before 0001 and 0005 before 0002, so an order by ID
    // and an order by code give different lists in foodOrder.
    addFood(db, QStringLiteral("0003"), QStringLiteral("鶏もも"), 1, false, QStringLiteral("A"));
    addFood(db, QStringLiteral("0001"), QStringLiteral("豚バラ"), 1, true, QStringLiteral("A"));
    addFood(db, QStringLiteral("0005"), QStringLiteral("100%果汁"), 2, false);
    // This food and the next differ in one character; "_" taken as a wildcard would find both.
    addFood(db, QStringLiteral("0002"), QStringLiteral("A_B肉"), 2, false);
    addFood(db, QStringLiteral("0004"), QStringLiteral("AxB肉"), 2, false);
    addFood(db, QStringLiteral("0006"), QStringLiteral("O'Neil豚"), 1, false, QStringLiteral("B"));
    // A food whose flag was never set is not suspended.
    db.exec(QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName) VALUES ('0007', '昆布')"));
    // The INSERT names no FreeBol and so leaves it to the column's default; this UPDATE makes it
    // NULL whatever that default is.
    db.exec(QStringLiteral("UPDATE FoodsPri SET FreeBol = NULL WHERE FoodsNo = '0007'"));
}

// Keeps the order in which the rows were loaded. foodOrder relies on that; foods sorts the result
// itself.
QStringList foodNames(Db &db, const PickStatement &s)
{
    QStringList names;
    for (const PickedFood &f : LoadPickedFoods(db, s))
        names << f.FoodsName;
    return names;
}

// The layer goes into FreeInt. The returned CostNo is the highest one, so sheets have to be added
// one at a time, as components does.
int addSheet(Db &db, const QString &name, int layer, const QString &bunrui = QStringLiteral("01"))
{
    DbQuery q(db, QStringLiteral("INSERT INTO CostMast (CostName, BunruiNo, FreeInt, SauceCk, Genka, LossRate) VALUES (?, ?, ?, 0, 1000000, 0)"));
    q.bind(0, name).bind(1, bunrui).bind(2, layer).exec();
    return db.scalar(QStringLiteral("SELECT MAX(CostNo) FROM CostMast")).toInt();
}

// Makes the sheet "used" a line of the sheet "user": its CostNo goes into FoodsID, and the callers
// pass its layer as clsid. ItemNo is fixed at 1, so a second call for the same user would repeat
// that number.
void addUse(Db &db, int user, int used, int kind)
{
    DbQuery q(db, QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, FoodsID, clsid, NumberStr) VALUES (?, 1, ?, ?, '1')"));
    q.bind(0, user).bind(1, used).bind(2, kind).exec();
}

} // namespace

void tst_CostPick::foods_data()
{
    QTest::addColumn<CostPickFilter>("filter");
    QTest::addColumn<QStringList>("expected");
    const auto named = [](const QString &name) {
        CostPickFilter f;
        f.foodName = name;
        return f;
    };
    // Six of the seven foods: 豚バラ is suspended, while 昆布 with its NULL flag must appear.
    QTest::newRow("no filter: never the suspended food")
        << CostPickFilter() << QStringList{QStringLiteral("100%果汁"), QStringLiteral("AxB肉"), QStringLiteral("A_B肉"),
                                           QStringLiteral("O'Neil豚"), QStringLiteral("昆布"), QStringLiteral("鶏もも")};
    QTest::newRow("a quote matches itself") << named(QStringLiteral("'")) << QStringList{QStringLiteral("O'Neil豚")};
    // As a wildcard this would return all six foods.
    QTest::newRow("percent matches itself") << named(QStringLiteral("%")) << QStringList{QStringLiteral("100%果汁")};
    QTest::newRow("underscore matches itself") << named(QStringLiteral("A_B")) << QStringList{QStringLiteral("A_B肉")};
    // 豚バラ holds the character too, so this row shows that the name filter does not bring a
    // suspended food back.
    QTest::newRow("part of a name, suspended left out") << named(QStringLiteral("豚")) << QStringList{QStringLiteral("O'Neil豚")};
    CostPickFilter supplier;
    supplier.supplierID = 1;
    QTest::newRow("supplier") << supplier << QStringList{QStringLiteral("O'Neil豚"), QStringLiteral("鶏もも")};
    CostPickFilter cls;
    // Supplier 1 alone leaves two foods, as in the row above; class B then drops 鶏もも, which has
    // class A.
    cls.supplierID = 1;
    cls.clsLCode = QStringLiteral("B");
    QTest::newRow("supplier and class") << cls << QStringList{QStringLiteral("O'Neil豚")};
}

void tst_CostPick::foods()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(CostPickFilter, filter);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    addFoods(t.db());
    QStringList names;
    MT_TRY(names = foodNames(t.db(), FoodPickStatement(filter, 0, 0)));
    // By name, in the engines' shared collation.
    std::sort(names.begin(), names.end());
    // Both sides are sorted by QString's own comparison, so this test checks which foods come back
    // and how often, not their order.
    std::sort(expected.begin(), expected.end());
    QCOMPARE(names, expected);
}

void tst_CostPick::foodOrder_data()
{
    QTest::addColumn<int>("codeno");
    QTest::addColumn<QStringList>("expected");
    // IDs follow the order of storing: 0003, 0005, 0002, 0004, 0006, 0007, with the suspended 0001
    // missing.
    QTest::newRow("codeno 0: by ID") << 0
                                     << QStringList{QStringLiteral("鶏もも"), QStringLiteral("100%果汁"), QStringLiteral("A_B肉"),
                                                    QStringLiteral("AxB肉"), QStringLiteral("O'Neil豚"), QStringLiteral("昆布")};
    QTest::newRow("codeno 1: by code") << 1
                                       << QStringList{QStringLiteral("A_B肉"), QStringLiteral("鶏もも"), QStringLiteral("AxB肉"),
                                                      QStringLiteral("100%果汁"), QStringLiteral("O'Neil豚"), QStringLiteral("昆布")};
}

void tst_CostPick::foodOrder()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, codeno);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    addFoods(t.db());
    QStringList names;
    MT_TRY(names = foodNames(t.db(), FoodPickStatement(CostPickFilter(), 1, codeno)));
    // Compared unsorted, since the order is what is tested.
    QCOMPARE(names, expected);
}

void tst_CostPick::components_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("leftOut"); // for a cycle, the open sheet among them
    QTest::addColumn<int>("withoutLines");
    QTest::addColumn<int>("lastLayer");
    // Accounts for all eight sheets of the fixture: three offered, three left out for a cycle (the
    // open sheet, its user and the user's user), one of layer 1 and one of layer 7.
    QTest::newRow("every sheet that may be used")
        << QString() << QStringList{QStringLiteral("だし"), QStringLiteral("ソース'A'"), QStringLiteral("自分を使う別系統")} << 3
        << 1 << 1;
    QTest::newRow("a quote in the name") << QStringLiteral("'A'") << QStringList{QStringLiteral("ソース'A'")} << 0 << 0 << 0;
    // The counts must treat "%" literally as well; as a wildcard it would give 3, 1 and 1 here.
    QTest::newRow("percent finds nothing") << QStringLiteral("%") << QStringList{} << 0 << 0 << 0;
    // The name filter applies to the counts: 開いている調書 and 使う調書 match, さらに上 is left out of the list
    // too but does not hold the text.
    QTest::newRow("only sheets left out match") << QStringLiteral("調書") << QStringList{} << 2 << 0 << 0;
    QTest::newRow("only sheets left out for their layer") << QStringLiteral("層") << QStringList{} << 0 << 1 << 1;
}

void tst_CostPick::components()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    QFETCH(int, leftOut);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    const int open = addSheet(db, QStringLiteral("開いている調書"), 2);
    const int user = addSheet(db, QStringLiteral("使う調書"), 3);
    addUse(db, user, open, 2);
    const int userOfUser = addSheet(db, QStringLiteral("さらに上"), 4);
    // さらに上 reaches the open sheet only through 使う調書, so finding it takes a second step up.
    addUse(db, userOfUser, user, 3);
    addSheet(db, QStringLiteral("一層"), 1);
    addSheet(db, QStringLiteral("七層"), 7);
    addSheet(db, QStringLiteral("だし"), 2);
    addSheet(db, QStringLiteral("ソース'A'"), 3);
    // A sheet that uses itself (left from old data) does not stop the walk over the users.
    const int loop = addSheet(db, QStringLiteral("自分を使う別系統"), 3);
    // The sheet uses itself but not the open one, so it stays among the sheets offered.
    addUse(db, loop, loop, 3);
    CostPickFilter filter;
    filter.costName = name;
    QStringList names;
    MT_TRY(for (const PickedSheet &s : LoadPickedSheets(db, ComponentPickStatement(filter, open, 0, 0))) names << s.CostName);
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(names, expected);
    // Starts at a value no count can have, so an assignment that never happened cannot pass for an
    // expected 0.
    int counted = -1;
    MT_TRY(counted = CountCycleLeftOut(db, filter, open));
    QCOMPARE(counted, leftOut);
    QFETCH(int, withoutLines);
    QFETCH(int, lastLayer);
    LayerLeftOut byLayer;
    MT_TRY(byLayer = CountLayerLeftOut(db, filter, open));
    QCOMPARE(byLayer.withoutLines, withoutLines);
    QCOMPARE(byLayer.lastLayer, lastLayer);
}

void tst_CostPick::purchasePrice_data()
{
    QTest::addColumn<bool>("priceIncludesTax");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("slipShowsGross");
    QTest::addColumn<qint64>("net");   // ten-thousandths
    QTest::addColumn<qint64>("shown");
    // 1,000 with 10 % tax included: 909.0909... net.
    QTest::newRow("slip supplier rounds half away") << true << 0 << false << qint64(9090000) << qint64(9090000);
    // The tax taken out of 1,000 yen leaves 909.0909; this mode goes up to 910 yen, stored as
    // 9100000, where mode 0 gives 909.
    QTest::newRow("slip supplier rounds up") << true << 2 << false << qint64(9100000) << qint64(9100000);
    QTest::newRow("slip supplier keeps decimals") << true << -1 << false << qint64(9090909) << qint64(9090909);
    // Shown is the price as entered, 1,000 yen, and not the rounded net with tax added again: 910
    // and 10 % would make 1,001.
    QTest::newRow("gross slip shows the price with tax") << true << 2 << true << qint64(9100000) << qint64(10000000);
    // Here the net is the entered 1,000 yen and the tax is added for display: 1,100.
    QTest::newRow("price without tax on a gross slip") << false << 0 << true << qint64(10000000) << qint64(11000000);
}

void tst_CostPick::purchasePrice()
{
    QFETCH(bool, priceIncludesTax);
    QFETCH(int, mode);
    QFETCH(bool, slipShowsGross);
    QFETCH(qint64, net);
    QFETCH(qint64, shown);
    PickedFood food;
    food.Price = Currency::fromYen(1000);
    food.TaxChk = priceIncludesTax;
    food.Taxation = QStringLiteral("課税");
    const PickedPurchasePrice p = PurchasePriceOfPick(food, slipShowsGross, mode, TaxCalendar(), QDate(2024, 6, 1));
    QCOMPARE(p.net.raw(), net);
    QCOMPARE(p.shown.raw(), shown);
}

// Starts a QCoreApplication without a GUI, so a test added here cannot create widgets.
QTEST_GUILESS_MAIN(tst_CostPick)
#include "tst_costpick.moc"
