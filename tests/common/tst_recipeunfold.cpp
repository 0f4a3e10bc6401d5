/*
 * Checks the unfolding of recipes into foods and the walks over the graph of cost sheets.
 * makeGraph() turns short texts into a RecipeGraph, CalcUnfoldedQty() multiplies quantities down
 * the paths from a sheet to its food lines, and unfolded() and listText() turn results into text
 * that a table can hold. Other slots cover cycles, the walks up and down, and the helpers for
 * fractions and yields. The last two slots compare quantities bit for bit with extended precision,
 * using fixed seeds so that each run sees the same numbers.
 */
#include "common/Conversions.h"
#include "common/RecipeUnfold.h"

#include <QRandomGenerator>
#include <QTest>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Sheets as "costNo sauceCk sauce", lines as "costNo itemNo clsid foodsId numberStr yield".
RecipeGraph makeGraph(const QStringList &sheets, const QStringList &lines)
{
    RecipeGraph g;
    for (const QString &s : sheets) {
        const QStringList f = s.split(u' ');
        // The third field is the number of portions the sheet makes. It divides only when sauceCk
        // is 1; sheets written with 0 0 would otherwise give nothing.
        g.addSheet(f[0].toInt(), f[1] == u"1", f[2].toDouble());
    }
    for (const QString &s : lines) {
        // Fields are split at single blanks, so a fraction must be written without blanks, as 1/3.
        // A clsid of 1 makes a food line, where the fourth field is a food number; with the other
        // values used here it names a component sheet.
        const QStringList f = s.split(u' ');
        RecipeLine line;
        line.itemNo = f[1].toInt();
        line.clsid = f[2].toInt();
        line.foodsId = f[3].toInt();
        line.numberStr = f[4];
        line.yield = f[5].toDouble();
        g.addLine(f[0].toInt(), line);
    }
    return g;
}

// "foodsId=qty" per path, in order.
QStringList unfolded(const RecipeGraph &g, int costNo, double quantity)
{
    QStringList out;
    for (const UnfoldedFood &u : CalcUnfoldedQty(g, costNo, quantity))
        out << QString::number(u.foodsId) + u'=' + FormatFloat(u.qty);
    return out;
}

// The text must be a valid amount, since an empty result has no value to take.
Currency yen(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

} // namespace

class tst_RecipeUnfold : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unfold_data();
    void unfold();
    void portionsDivideOnlyAsComponent();
    void cycleIsRefused_data();
    void cycleIsRefused();
    void linesAddedLaterAreSeen();
    void fractionText_data();
    void fractionText();
    void yieldHelpers_data();
    void yieldHelpers();
    void ingrForWeight();
    void walks_data();
    void walks();
    void cycles_data();
    void cycles();
    void structureKeepsEveryLine();
    void quantitiesAsExtended_data();
    void quantitiesAsExtended();
    void plainProductIsExact_data();
    void plainProductIsExact();
};

// A line passes on number x 100 / yield, and a portioned component divides by its portions. In the
// three-level row component 2 gets 2 x 1/2 / 4 = 0.25, so food 11 is 0.25 x 200 x 100 / 80 = 62.5.
// Component 3 gets 0.25 x 2 x 100 / 50 = 1, so food 12 is 30 and food 13 is 0.25.
void tst_RecipeUnfold::unfold_data()
{
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("food line with yield") << QStringList{"1 0 0"} << QStringList{"1 1 1 100 200 80"} << 3.0
                                          << QStringList{"100=750"};
    QTest::newRow("portioned component")
        << QStringList{"1 0 0", "2 1 10"} << QStringList{"1 1 2 2 2 100", "2 1 1 100 500 100"} << 3.0
        << QStringList{"100=300"};
    QTest::newRow("the goods item's own portions never divide")
        << QStringList{"1 1 4", "2 1 10"} << QStringList{"1 1 2 2 2 100", "2 1 1 100 500 100"} << 3.0
        << QStringList{"100=300"};
    // A third times 3 is expected as 0.9999, not 1: the result is not rounded up at the end. The
    // row for returns shows the same on the negative side.
    QTest::newRow("fraction text, cut at 4 decimals") << QStringList{"1 0 0"} << QStringList{"1 1 1 100 1/3 100"} << 3.0
                                                      << QStringList{"100=0.9999"};
    // Text that gives no usable number counts as 0, and a food with quantity 0 is left out of the
    // list; the other lines still come through.
    QTest::newRow("fraction by zero and text give nothing")
        << QStringList{"1 0 0"} << QStringList{"1 1 1 100 1/0 100", "1 2 1 101 abc 100", "1 3 1 102 2 100"} << 1.0
        << QStringList{"102=2"};
    QTest::newRow("yield 0 gives nothing") << QStringList{"1 0 0"} << QStringList{"1 1 1 100 5 0"} << 1.0
                                           << QStringList{};
    QTest::newRow("portioned component with 0 portions gives nothing")
        << QStringList{"1 0 0", "2 1 0"} << QStringList{"1 1 2 2 1 100", "2 1 1 100 5 100"} << 1.0 << QStringList{};
    QTest::newRow("goods item without lines") << QStringList{"1 0 0"} << QStringList{} << 1.0 << QStringList{};
    // Lines alone do not make a goods item: sheet 1 was not added, so its line is not unfolded.
    QTest::newRow("unknown goods item") << QStringList{} << QStringList{"1 1 1 100 5 100"} << 1.0 << QStringList{};
    // Only food lines are leaves: an empty or missing component is never booked as a food.
    QTest::newRow("component without lines adds nothing")
        << QStringList{"1 0 0", "2 0 0"} << QStringList{"1 1 2 2 1 100", "1 2 2 9 1 100", "1 3 1 100 1 100"} << 2.0
        << QStringList{"100=2"};
    // 0.5 x 0.0001 is half of the smallest quantity; cut and not rounded, it becomes 0 and is
    // dropped.
    QTest::newRow("product below 0.0001 is cut to nothing")
        << QStringList{"1 0 0"} << QStringList{"1 1 1 100 0.0001 100"} << 0.5 << QStringList{};
    QTest::newRow("negative quantity (returns)") << QStringList{"1 0 0"} << QStringList{"1 1 1 100 1/3 100"} << -3.0
                                                 << QStringList{"100=-0.9999"};
    // Item 2 is added before item 1, yet the result goes by itemNo, and the two quantities of the
    // same food are not summed.
    QTest::newRow("each path separately, in line order")
        << QStringList{"1 0 0"} << QStringList{"1 2 1 100 3 100", "1 1 1 100 2 100"} << 1.0
        << QStringList{"100=2", "100=3"};
    // Goods 1: food 10 (50) and half of component 2, which makes 4 portions of food 11 (200 at
    // yield 80) and of component 3 (2 at yield 50), which holds food 12 (30) and food 13 (1/4).
    QTest::newRow("three levels with yields and portions")
        << QStringList{"1 0 0", "2 1 4", "3 0 0"}
        << QStringList{"1 1 1 10 50 100", "1 2 2 2 1/2 100", "2 1 1 11 200 80", "2 2 3 3 2 50", "3 1 1 12 30 100",
                       "3 2 1 13 1/4 100"}
        << 2.0 << QStringList{"10=100", "11=62.5", "12=30", "13=0.25"};
    // Seven levels of lines: every level unfolds, down to the food.
    QTest::newRow("seven levels")
        << QStringList{"1 0 0", "2 0 0", "3 0 0", "4 0 0", "5 0 0", "6 0 0", "7 0 0"}
        << QStringList{"1 1 7 2 2 100", "2 1 6 3 2 100", "3 1 5 4 2 100", "4 1 4 5 2 100", "5 1 3 6 2 100",
                       "6 1 2 7 2 100", "7 1 1 500 2 100"}
        << 1.0 << QStringList{"500=128"};
}

void tst_RecipeUnfold::unfold()
{
    QFETCH(QStringList, sheets);
    QFETCH(QStringList, lines);
    QFETCH(double, quantity);
    QFETCH(QStringList, expected);
    const RecipeGraph g = makeGraph(sheets, lines);
    QCOMPARE(unfolded(g, 1, quantity), expected);
    // A second unfolding uses the kept factors and gives the same.
    QCOMPARE(unfolded(g, 1, quantity), expected);
}

void tst_RecipeUnfold::portionsDivideOnlyAsComponent()
{
    // Sheet 2 (10 portions) sold by itself, and used by goods 1 and goods 3 (in either order).
    const RecipeGraph g = makeGraph({"1 0 0", "2 1 10", "3 0 0"},
                                    {"1 1 2 2 1 100", "2 1 1 100 500 100", "3 1 2 2 3 100"});
    // Sheet 2 is asked for by itself, then through goods 1 and 3, then by itself again. Sold alone
    // it gives the full 500; as a component it gives a tenth of that, 50, and three times that for
    // goods 3. A factor kept for one role must not be used in the other.
    QCOMPARE(unfolded(g, 2, 1.0), QStringList{"100=500"});
    QCOMPARE(unfolded(g, 1, 1.0), QStringList{"100=50"});
    QCOMPARE(unfolded(g, 3, 1.0), QStringList{"100=150"});
    QCOMPARE(unfolded(g, 2, 2.0), QStringList{"100=1000"});
}

void tst_RecipeUnfold::cycleIsRefused_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("chain");
    // The chain starts and ends with the sheet that repeats. Going down from 1 by 2 and 3 leads
    // back to 2, so sheet 1 is not in the chain.
    QTest::newRow("through two components")
        << QStringList{"1 1 1 100 1 100", "1 2 2 2 1 100", "2 1 3 3 1 100", "3 1 2 2 1 100"} << QList<int>{2, 3, 2};
    QTest::newRow("sheet contains itself") << QStringList{"1 1 2 1 1 100"} << QList<int>{1, 1};
    QTest::newRow("deep below") << QStringList{"1 1 2 2 1 100", "2 1 2 3 1 100", "3 1 2 4 1 100", "4 1 2 1 1 100"}
                                << QList<int>{1, 2, 3, 4, 1};
}

void tst_RecipeUnfold::cycleIsRefused()
{
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, chain);
    // Sheet 9 lies outside the cycle and has a food line of its own, to show that a refusal does
    // not spoil the rest of the graph.
    const RecipeGraph g = makeGraph({"1 0 0", "2 0 0", "3 0 0", "4 0 0", "9 0 0"}, lines + QStringList{"9 1 1 100 1 100"});
    try {
        CalcUnfoldedQty(g, 1, 1.0);
        // QFAIL returns from the slot, and it is reached only if no exception came.
        QFAIL("a recipe that contains itself was unfolded");
    } catch (const RecipeCycleError &e) {
        QCOMPARE(e.chain(), chain);
        QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("循環")));
    }
    // Asked again it is refused again; other goods still unfold.
    QVERIFY_THROWS_EXCEPTION(RecipeCycleError, CalcUnfoldedQty(g, 1, 1.0));
    QCOMPARE(unfolded(g, 9, 1.0), QStringList{"100=1"});
}

void tst_RecipeUnfold::linesAddedLaterAreSeen()
{
    RecipeGraph g = makeGraph({"1 0 0", "2 0 0"}, {"1 1 2 2 2 100", "2 1 1 100 5 100"});
    QCOMPARE(unfolded(g, 1, 1.0), QStringList{"100=10"});
    RecipeLine line;
    line.itemNo = 2;
    line.clsid = 1;
    line.foodsId = 101;
    line.numberStr = QStringLiteral("1");
    line.yield = 100;
    // The line goes into sheet 2, but the factors already used belong to sheet 1 above it. They
    // must be worked out again, or the next call would still give 100=10 alone. The new food comes
    // to 2 x 1 = 2.
    g.addLine(2, line);
    QCOMPARE(unfolded(g, 1, 1.0), (QStringList{"100=10", "101=2"}));
}

void tst_RecipeUnfold::fractionText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("number") << "2.5" << 2.5;
    QTest::newRow("fraction") << "1/4" << 0.25;
    QTest::newRow("fraction with blanks") << " 3 / 4 " << 0.75;
    QTest::newRow("division by zero") << "1/0" << 0.0;
    QTest::newRow("text part counts 0") << "x/2" << 0.0;
    // The text is divided at the first slash, which leaves 2/3 as the divisor. As text that is no
    // number and counts 0, and a division by 0 gives 0.
    QTest::newRow("second slash makes the divisor no number") << "1/2/3" << 0.0;
    QTest::newRow("no number") << "abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
}

void tst_RecipeUnfold::fractionText()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(FractionTextToFloat(text), expected);
}

void tst_RecipeUnfold::yieldHelpers_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<Currency>("a");
    QTest::addColumn<Currency>("b");
    QTest::addColumn<Currency>("c");
    QTest::addColumn<Currency>("expected");
    QTest::newRow("qty by yield") << "qty" << yen("200") << yen("80") << Currency() << yen("250");
    QTest::newRow("qty by yield, a third") << "qty" << yen("1") << yen("300") << Currency() << yen("0.3333");
    // 0.0001 x 100 / 40 = 0.00025: a tie, to the even count.
    QTest::newRow("qty by yield, tie to even") << "qty" << yen("0.0001") << yen("40") << Currency() << yen("0.0002");
    QTest::newRow("qty by yield, zero yield") << "qty" << yen("5") << yen("0") << Currency() << yen("0");
    QTest::newRow("ingr by yield") << "ingr" << yen("12.5") << yen("50") << Currency() << yen("25");
    // The true quotient, 9e20, is far beyond Currency; the helper answers 0 instead of passing on
    // an exception.
    QTest::newRow("ingr by yield, out of range gives 0")
        << "ingr" << yen("900000000000000") << yen("0.0001") << Currency() << yen("0");
    // 100 / 3 x 100 / 80 is 41.66667 and is rounded once. Rounding to 33.3333 on the way would
    // give 41.6666.
    QTest::newRow("per portion") << "portion" << yen("100") << yen("3") << yen("80") << yen("41.6667");
    QTest::newRow("per portion, zero portions") << "portion" << yen("100") << yen("0") << yen("80") << yen("0");
    QTest::newRow("per portion, negative") << "portion" << yen("-100") << yen("8") << yen("100") << yen("-12.5");
}

void tst_RecipeUnfold::yieldHelpers()
{
    QFETCH(QString, routine);
    QFETCH(Currency, a);
    QFETCH(Currency, b);
    QFETCH(Currency, c);
    QFETCH(Currency, expected);
    Currency r;
    // The name in the row chooses the helper. Any name but qty and ingr takes the last branch, the
    // only one that uses c.
    if (routine == u"qty")
        r = QtyByYield(a, b);
    else if (routine == u"ingr")
        r = IngrByYield(a, b);
    else
        r = IngrPerPortionByYield(a, b, c);
    QCOMPARE(r.toString(), expected.toString());
}

void tst_RecipeUnfold::ingrForWeight()
{
    QCOMPARE(IngrForWeight(10, 250, 2, 50), 25.0);
    // A zero as third or fourth argument gives plain 0, not infinity or NaN.
    QCOMPARE(IngrForWeight(10, 250, 0, 50), 0.0);
    QCOMPARE(IngrForWeight(10, 250, 2, 0), 0.0);
}

namespace {

QString listText(const QList<int> &list)
{
    QStringList parts;
    for (int v : list)
        parts << QString::number(v);
    return parts.join(u' ');
}

} // namespace

// Sheet 1 uses 2 and 3; 2 uses 4; 3 uses 4 and 5; then 5 uses 6, 6 uses 7, 7 uses 8, 8 uses 12 and
// 12 uses 13, the seventh level below 1; 4 holds a food that carries the number 1 (no component).
// Sheet 9 is alone.
void tst_RecipeUnfold::walks_data()
{
    QTest::addColumn<QString>("walk");
    QTest::addColumn<int>("costNo");
    // The meaning of this column depends on the walk: the level limit for below, the component to
    // be added for cycle, and nothing for the other two.
    QTest::addColumn<int>("other");
    QTest::addColumn<QString>("expected");
    QTest::newRow("users") << "using" << 4 << 0 << "2 3";
    QTest::newRow("a food line with the same number is no use") << "using" << 1 << 0 << "";
    QTest::newRow("above, each once") << "above" << 4 << 0 << "1 2 3";
    QTest::newRow("above the top") << "above" << 1 << 0 << "";
    // Sheet 12 is on the sixth level and is the last one listed; 13 on the seventh falls outside
    // the limit.
    QTest::newRow("below, six levels") << "below" << 1 << 6 << "2 3 4 5 6 7 8 12";
    QTest::newRow("below, two levels") << "below" << 1 << 2 << "2 3 4 5";
    QTest::newRow("below a food-only sheet") << "below" << 4 << 6 << "";
    QTest::newRow("using itself closes a cycle") << "cycle" << 9 << 9 << "9 9";
    // If 6 took 1 as a component, the way would run 6, 1, 3, 5 and back to 6. The result is that
    // chain; an empty list means that no cycle would arise.
    QTest::newRow("a sheet above as component closes a cycle") << "cycle" << 6 << 1 << "6 1 3 5 6";
    QTest::newRow("a sheet beside does not") << "cycle" << 2 << 3 << "";
    QTest::newRow("a sheet below does not") << "cycle" << 1 << 8 << "";
}

void tst_RecipeUnfold::walks()
{
    QFETCH(QString, walk);
    QFETCH(int, costNo);
    QFETCH(int, other);
    QFETCH(QString, expected);
    const RecipeGraph g = makeGraph({"1 0 0", "2 0 0", "3 0 0", "4 0 0", "5 0 0", "6 0 0", "7 0 0", "8 0 0", "9 0 0"},
                                    {"1 1 3 2 1 100", "1 2 3 3 1 100", "2 1 2 4 1 100", "3 1 2 4 2 100",
                                     "3 2 5 5 1 100", "4 1 1 1 1 100", "5 1 4 6 1 100", "6 1 3 7 1 100",
                                     "7 1 2 8 1 100", "8 1 1 10 1 100", "8 2 2 12 1 100", "12 1 2 13 1 100",
                                     "9 1 1 11 1 100"});
    QList<int> result;
    if (walk == u"using")
        result = g.sheetsUsing(costNo);
    else if (walk == u"above")
        result = g.sheetsAbove(costNo);
    else if (walk == u"below")
        result = g.sheetsBelow(costNo, other);
    else
        result = g.wouldCloseCycle(costNo, other);
    QCOMPARE(listText(result), expected);
}

void tst_RecipeUnfold::cycles_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("none") << QStringList{"1 1 2 2 1 100", "2 1 1 5 1 100"} << QStringList{};
    // Sheet 3 only leads into the ring and is not on it, so it is not named.
    QTest::newRow("two sheets using each other, and one above them")
        << QStringList{"1 1 2 2 1 100", "2 1 2 1 1 100", "3 1 3 1 1 100"} << QStringList{"1 2 1"};
    QTest::newRow("itself") << QStringList{"4 1 2 4 1 100"} << QStringList{"4 4"};
    // 5 → 6 → 7 → 5 and 6 → 8 → 6: one group, named by two chains.
    QTest::newRow("two rings sharing a sheet")
        << QStringList{"5 1 2 6 1 100", "6 1 2 7 1 100", "6 2 2 8 1 100", "7 1 2 5 1 100", "8 1 2 6 1 100"}
        << QStringList{"5 6 7 5", "8 6 8"};
    QTest::newRow("two groups") << QStringList{"3 1 2 2 1 100", "2 1 2 3 1 100", "9 1 2 9 1 100"}
                                << QStringList{"2 3 2", "9 9"};
}

void tst_RecipeUnfold::cycles()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    // No sheets are added: cycles() works from the lines alone. In the loop at the end
    // sheetsBelow() only has to return, and its result is not looked at; a walk without an end
    // would hang the test.
    const RecipeGraph g = makeGraph({}, lines);
    QStringList found;
    for (const QList<int> &chain : g.cycles())
        found << listText(chain);
    QCOMPARE(found, expected);
    // The walks end on a cycle.
    for (const QString &line : lines)
        g.sheetsBelow(line.section(u' ', 0, 0).toInt());
}

// Sheet 1: line 1 uses sheet 2, line 2 uses sheet 3; sheets 2 and 3 both start with line 1 of kind
// 1. Every line shows under its own parent, however equal its number and kind to the one before.
void tst_RecipeUnfold::structureKeepsEveryLine()
{
    // Item 2 of sheet 1 is added first. structure() still goes by itemNo and shows the lines of a
    // component right below it, before the next line of the parent.
    const RecipeGraph g = makeGraph({"1 0 0", "2 0 0", "3 0 0"},
                                    {"1 2 2 3 1 100", "1 1 2 2 1 100", "2 1 1 20 1 100", "3 1 1 30 1 100",
                                     "3 2 1 31 1 100"});
    // Written as level:sheet.item>number, so 2:3.1>30 is item 1 of sheet 3 on level 2.
    QStringList shown;
    for (const RecipeGraph::PathLine &p : g.structure(1))
        shown << QStringLiteral("%1:%2.%3>%4").arg(p.level).arg(p.costNo).arg(p.line.itemNo).arg(p.line.foodsId);
    QCOMPARE(shown, (QStringList{"1:1.1>2", "2:2.1>20", "1:1.2>3", "2:3.1>30", "2:3.2>31"}));

    // A sheet that contains itself shows down to the level limit and no further.
    const RecipeGraph loop = makeGraph({"1 0 0"}, {"1 1 2 1 1 100"});
    // The sheet has one line, so each level adds exactly one, and six lines mean six levels. No
    // exception comes here, unlike in CalcUnfoldedQty().
    QCOMPARE(int(loop.structure(1).size()), 6);
    QCOMPARE(loop.structure(1).back().level, 6);
}

// Every unfolded quantity is quantity x factor in extended precision stored as a double, then cut
// toward zero at 4 decimals in extended precision: the unfolding must give exactly that, bit for
// bit, whatever way it computes. Goods 1 holds food lines of random quantities and yields and a
// portioned component (7 portions) with as many more, so that the factors use every bit.
void tst_RecipeUnfold::quantitiesAsExtended_data()
{
    QTest::addColumn<double>("quantity");
    QTest::newRow("1") << 1.0;
    QTest::newRow("3") << 3.0;
    // A double has 53 significant bits, the x87 extended format 64. A quantity of up to 11 bits
    // times a factor therefore fits extended exactly, and storing it as a double rounds once. With
    // the 13 bits of 5001 or 3071.5 the product can be rounded twice, which may change the last
    // bit.
    QTest::newRow("2047, 11 bits") << 2047.0;
    QTest::newRow("2048") << 2048.0;
    QTest::newRow("halves") << 12.5;
    QTest::newRow("negative whole (returns)") << -5.0;
    QTest::newRow("5001, 13 bits") << 5001.0;
    QTest::newRow("3071.5, 13 bits") << 3071.5;
    QTest::newRow("0.3") << 0.3;
    QTest::newRow("1.2345") << 1.2345;
    QTest::newRow("negative 2.7") << -2.7;
    QTest::newRow("huge: every product out of range") << 1e300;
}

void tst_RecipeUnfold::quantitiesAsExtended()
{
    QFETCH(double, quantity);
    RecipeGraph g;
    g.addSheet(1, false, 0);
    g.addSheet(2, true, 7);
    QRandomGenerator rng(4711);
    // Item numbers run on over both sheets, so none repeats and the order within a sheet is the
    // order of adding.
    int item = 0;
    for (int i = 0; i < 6000; ++i) {
        RecipeLine line;
        line.itemNo = ++item;
        line.clsid = CostLineKind::Food;
        line.foodsId = 100 + i;
        line.numberStr = QStringLiteral("%1/%2").arg(1 + rng.bounded(99999)).arg(1 + rng.bounded(997));
        line.yield = 50 + rng.bounded(51);
        g.addLine(i % 2 ? 2 : 1, line);
    }
    // Sheet 2 hangs below sheet 1 by this line, so its foods are also divided by 3 and by 7. The
    // line has the highest item number, which puts those foods after the ones of sheet 1 itself.
    g.addLine(1, {++item, 2, 2, QStringLiteral("1/3"), 100});

    QList<UnfoldedFood> expected;
    // The factors come from the graph itself, so this checks only the last step: quantity times
    // factor, and the cut.
    for (const RecipeGraph::FoodFactor &ff : g.goodsFactors(1)) {
        const double v = static_cast<double>(static_cast<long double>(
                             static_cast<double>(static_cast<long double>(quantity) * ff.factor))
                         * 10000.0L);
        // A value outside the 64-bit range must be skipped before the cast, which would be
        // undefined for it. The negated form also catches NaN. The upper limit is 2^63 and is
        // excluded, because the largest 64-bit number has no exact double.
        if (!(v >= -9223372036854775808.0L && v < 9223372036854775808.0L))
            continue;
        // The cast to an integer cuts toward zero: 1.7 counts become 1 and -1.7 become -1.
        const double qty = static_cast<double>(static_cast<long double>(static_cast<std::int64_t>(v)) / 10000.0L);
        if (qty != 0.0)
            expected.push_back({ff.foodsId, qty});
    }
    // Keeps the comparison from passing on nearly empty lists; only the row with 1e300 may have
    // none.
    QVERIFY(quantity > 1e100 || expected.size() > 5000);
    const QList<UnfoldedFood> got = CalcUnfoldedQty(g, 1, quantity);
    QCOMPARE(got.size(), expected.size());
    // The bits are compared because QCOMPARE takes nearly equal doubles as equal.
    for (qsizetype i = 0; i < got.size(); ++i)
        if (got[i].foodsId != expected[i].foodsId
            || std::bit_cast<std::uint64_t>(got[i].qty) != std::bit_cast<std::uint64_t>(expected[i].qty))
            QFAIL(qPrintable(QStringLiteral("food %1: %2, extended %3")
                                 .arg(expected[i].foodsId)
                                 .arg(got[i].qty, 0, 'g', 17)
                                 .arg(expected[i].qty, 0, 'g', 17)));
}

// The quantities the unfolding multiplies in double must give the extended product for any factor;
// random quantities of up to 16 bits (so that the check's limit is crossed) times random factors.
void tst_RecipeUnfold::plainProductIsExact_data()
{
    QTest::addColumn<int>("scale"); // the quantity is a whole number / 2^scale
    QTest::newRow("whole numbers") << 0;
    QTest::newRow("halves") << 1;
    QTest::newRow("1/256") << 8;
}

void tst_RecipeUnfold::plainProductIsExact()
{
    QFETCH(int, scale);
    QRandomGenerator rng(1215);
    int plain = 0;
    for (int i = 0; i < 400000; ++i) {
        // A whole number from 1 to 65536 divided by a power of two, which moves the exponent and
        // leaves the significant bits as they are.
        const double quantity = std::ldexp(double(1 + rng.bounded(1 << 16)), -scale) * (rng.bounded(2) ? 1 : -1);
        if (!UnfoldDetail::plainProductIsExact(quantity))
            continue;
        ++plain;
        // Builds a positive double from random bits: the exponent gives 2^-20 to 2^19, and all 52
        // fraction bits are random. Products stay far from overflow and from the subnormal range,
        // so a difference can only come from rounding.
        const double factor = std::bit_cast<double>((std::uint64_t(1023 - 20 + rng.bounded(40)) << 52)
                                                    | (rng.generate64() & ((std::uint64_t(1) << 52) - 1)));
        const double extended = static_cast<double>(static_cast<long double>(quantity) * factor);
        if (std::bit_cast<std::uint64_t>(quantity * factor) != std::bit_cast<std::uint64_t>(extended))
            QFAIL(qPrintable(QStringLiteral("%1 x %2: %3, extended %4")
                                 .arg(quantity, 0, 'g', 17)
                                 .arg(factor, 0, 'g', 17)
                                 .arg(quantity * factor, 0, 'g', 17)
                                 .arg(extended, 0, 'g', 17)));
    }
    // A check that refused nearly every quantity would skip the comparisons and pass, so a minimum
    // of accepted ones is demanded.
    QVERIFY(plain > 1000);
}

QTEST_APPLESS_MAIN(tst_RecipeUnfold)
#include "tst_recipeunfold.moc"
