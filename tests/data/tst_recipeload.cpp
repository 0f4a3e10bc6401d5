// Loading the recipes from CostMast and CostDetl on both engines and unfolding them.
#include "TestDatabase.h"

#include "common/Conversions.h"
#include "data/RecipeLoad.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"

namespace {

// The sheet number doubles as the sheet's name, so each sheet added here can be told apart in the
// table. The batch size in sauce matters to the expected results for sheet 2, added with sauceCk
// set and 4.
void addSheet(Db &db, int costNo, bool sauceCk, double sauce)
{
    DbQuery(db, QStringLiteral("INSERT INTO CostMast (CostNo, CostName, SauceCk, Sauce) VALUES (?, ?, ?, ?)"))
        .bind(0, costNo)
        .bind(1, QStringLiteral("原価%1").arg(costNo))
        .bind(2, sauceCk)
        .bind(3, sauce)
        .exec();
}

// The arguments are not in column order: clsid comes third here but is bound last, at index 5. In
// this data clsid 1 makes foodsId a food, while 2 and 3 make it the CostNo of another sheet.
void addLine(Db &db, int costNo, int itemNo, int clsid, int foodsId, const QString &number, double yield)
{
    DbQuery(db, QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, FoodsID, NumberStr, Yield, clsid) "
                               "VALUES (?, ?, ?, ?, ?, ?)"))
        .bind(0, costNo)
        .bind(1, itemNo)
        .bind(2, foodsId)
        .bind(3, number)
        .bind(4, yield)
        .bind(5, clsid)
        .exec();
}

// Turns the unfolded foods into texts such as "11=62.5", keeping the order CalcUnfoldedQty gives,
// so one list comparison checks foods, quantities and order together.
QStringList unfolded(const RecipeGraph &g, int costNo, double quantity)
{
    QStringList out;
    for (const UnfoldedFood &u : CalcUnfoldedQty(g, costNo, quantity))
        out << QString::number(u.foodsId) + u'=' + FormatFloat(u.qty);
    return out;
}

// Goods 1: food 10 and half of component 2 (4 portions: food 11 and two of component 3, which
// holds food 12 and an empty component 4). Goods 5 is unrelated; sheets 6 and 7 contain each other.
void fillRecipes(Db &db)
{
    DbTransaction tx(db);
    addSheet(db, 1, false, 0);
    addSheet(db, 2, true, 4);
    addSheet(db, 3, false, 0);
    addSheet(db, 4, false, 0);
    addSheet(db, 5, false, 0);
    addSheet(db, 6, false, 0);
    addSheet(db, 7, false, 0);
    // Item 2 goes in before item 1, yet food 10 is expected first, so the result must not follow
    // the order of insertion.
    addLine(db, 1, 2, 2, 2, QStringLiteral("1/2"), 100);
    addLine(db, 1, 1, 1, 10, QStringLiteral("50"), 100);
    // For 2 of goods 1, half of component 2 twice is 1 portion of 4, or 0.25 of the sheet. Food 11
    // is then 200 * 0.25 / 0.80 = 62.5.
    addLine(db, 2, 1, 1, 11, QStringLiteral("200"), 80);
    // Yield counts on a component line too: 2 * 0.25 / 0.50 = 1 of component 3, hence 30 of food
    // 12. Without it the result would be 15.
    addLine(db, 2, 2, 3, 3, QStringLiteral("2"), 50);
    addLine(db, 3, 1, 1, 12, QStringLiteral("30"), 100);
    addLine(db, 3, 2, 2, 4, QStringLiteral("1"), 100);
    addLine(db, 5, 1, 1, 13, QStringLiteral("1"), 100);
    addLine(db, 6, 1, 2, 7, QStringLiteral("1"), 100);
    addLine(db, 7, 1, 2, 6, QStringLiteral("1"), 100);
    tx.commit();
}

} // namespace

class tst_RecipeLoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void wholeSetAndReachableSheets();
    void cycleInTheDatabase();
};

void tst_RecipeLoad::wholeSetAndReachableSheets()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fillRecipes(t.db());
    const QStringList expected{"10=100", "11=62.5", "12=30"};

    // The whole set includes the cycle of sheets 6 and 7, which must not stop sheets 1 and 5 from
    // unfolding.
    const RecipeGraph all = LoadRecipeGraph(t.db());
    QCOMPARE(unfolded(all, 1, 2.0), expected);
    QCOMPARE(unfolded(all, 5, 3.0), QStringList{"13=3"});

    // The same sheet asked for twice must not double the quantities.
    const RecipeGraph some = LoadRecipeGraph(t.db(), {1, 1});
    QCOMPARE(unfolded(some, 1, 2.0), expected);
    for (int costNo : {1, 2, 3, 4})
        QVERIFY(some.hasSheet(costNo));
    QVERIFY(!some.hasSheet(5));
    QVERIFY(!some.hasSheet(6));
    // An empty list of sheets gives a graph without foods for sheet 1, not the whole set.
    QVERIFY(LoadRecipeGraph(t.db(), {}).foodFactors(1).empty());
}

void tst_RecipeLoad::cycleInTheDatabase()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    fillRecipes(t.db());
    // Loading the sheets below a cycle ends, and unfolding it is refused.
    const RecipeGraph some = LoadRecipeGraph(t.db(), {6, 5});
    QVERIFY(some.hasSheet(7));
    QVERIFY_THROWS_EXCEPTION(RecipeCycleError, CalcUnfoldedQty(some, 6, 1.0));
    // Sheet 5 was loaded along with the cycle and still unfolds: the refusal belongs to the sheet
    // asked for, not to the graph.
    QCOMPARE(unfolded(some, 5, 1.0), QStringList{"13=1"});
}


QTEST_GUILESS_MAIN(tst_RecipeLoad)
#include "tst_recipeload.moc"
