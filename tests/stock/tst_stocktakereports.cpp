// The three printed lists of a stock-take: paging, the head of every supplier or of one, group rows,
// the case display of the detail, and one supplier's saved lines, on both engines.
#include "TestDatabase.h"
#include "LedgerFixture.h"
#include "../print/PageItems.h"

#include "common/Conversions.h"
#include "common/Messages.h"
#include "common/StockArithmetic.h"
#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "print/PrintSettings.h"
#include "stock/StockTake.h"
#include "stock/StockTakeReports.h"

using namespace ledgerfix;

namespace {

// Builds stock-take lines in memory or through a test database, prints them to a TPrevX canvas and
// checks the texts found on its pages. Three of the tests fill a StockTakePrint by hand with
// food() and group(), so they need no database. The supplier test instead builds, edits and saves
// a stock-take, then reads its lines back for printing. Take date and print date are fixed values
// handed to the code under test, so expected texts do not depend on the day of the run.
const QDate TakeDate(2024, 4, 10);
const QDate Today(2024, 4, 12);

// Book and counted quantity are equal, in whole units and in the case split alike, so a line made
// here has no difference to report. The value follows from the price: 2.5 at 100 gives 250.
TanaLine food(const QString &name, double book, const char *price)
{
    TanaLine l;
    l.FoodsID = 1;
    l.FoodsName = name;
    l.Number = 12;
    l.Unit = QStringLiteral("個");
    l.SiireUnit = QStringLiteral("箱");
    l.book = l.counted = book;
    // With contents of 12, a quantity of 2.5 purchase units splits into 2 cases and 6 loose, since
    // half of 12 is 6.
    const CaseSplit s = SplitTanaQuantity(book, 12);
    l.bookCases = l.countCases = s.cases;
    l.bookLoose = l.countLoose = s.loose;
    l.price = yen(price);
    l.value = l.price.times(book);
    return l;
}

// A group row carries only the flag and the bracketed caption; its quantity and price fields keep
// their defaults.
TanaLine group(const QString &name)
{
    TanaLine g;
    g.isGroup = true;
    g.caption = QStringLiteral("【%1】").arg(name);
    return g;
}

// Matches a part of any one text on the page, so padding around the wanted words does not matter.
// A phrase spread over two separately printed texts is not found.
bool containsText(const TPrevPage &page, const QString &part)
{
    for (const QString &t : PageTexts(page))
        if (t.contains(part))
            return true;
    return false;
}

} // namespace

// Qt Test calls a slot once for each row of the slot with the same name plus _data; detailInCases
// has no such partner and runs once.
class tst_StockTakeReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gridLinesAndPaging_data();
    void gridLinesAndPaging();
    void detailInCases();
    void contentsShowWhole_data();
    void contentsShowWhole();
    void oneSupplier_data();
    void oneSupplier();
};

void tst_StockTakeReports::gridLinesAndPaging_data()
{
    // The enum travels as a plain int and is cast back in the test, so it needs no metatype
    // registration. QFETCH must name the same type as the column here.
    QTest::addColumn<int>("report");
    QTest::addColumn<int>("perPage");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("showsTotal");
    QTest::newRow("count sheet") << int(StockTakeReport::CountSheet) << 40 << "棚卸準備表" << false;
    QTest::newRow("list") << int(StockTakeReport::List) << 40 << "棚　卸　表" << true;
    QTest::newRow("detail") << int(StockTakeReport::Detail) << 30 << "棚 卸 明 細 表" << true;
}

// Every report prints the grid's rows with their group captions, numbered "Page:%3d/%3d"; one row
// more than a page holds starts a second page; an empty grid prints nothing.
void tst_StockTakeReports::gridLinesAndPaging()
{
    QFETCH(int, report);
    QFETCH(int, perPage);
    QFETCH(QString, title);
    QFETCH(bool, showsTotal);
    StockTakePrint p;
    p.AdjuDate = TakeDate;
    // The total is deliberately unlike the sum of the lines, which is 400 for 40 rows of 10, so
    // finding 3,363 shows that the report prints this field and does not add up the rows.
    p.total = yen("3363");
    p.lines << group(QStringLiteral("野菜"));
    // The caption row takes up a place too: 1 + 40 rows on a page of 40 leave just 材料40 for page
    // two, and with 30 per page just 材料30.
    for (int i = 1; i <= perPage; ++i)
        p.lines << food(QStringLiteral("材料%1").arg(i), 1, "10");
    FoundInfoRow company;
    company.StoreName = QStringLiteral("本店");
    const PrintSettings settings;
    TPrevX canvas;
    QVERIFY(PrintStockTakeReport(StockTakeReport(report), p, canvas, settings, company, Today));
    QCOMPARE(canvas.PageCount(), 2);
    QVERIFY(FindText(canvas.Page(0), title));
    QVERIFY(FindText(canvas.Page(0), QStringLiteral("Page:  1/  2")));
    QVERIFY(FindText(canvas.Page(1), QStringLiteral("Page:  2/  2")));
    QVERIFY(containsText(canvas.Page(0), QStringLiteral("【野菜】")));
    QVERIFY(containsText(canvas.Page(1), QStringLiteral("材料%1").arg(perPage)));
    QVERIFY(!containsText(canvas.Page(1), QStringLiteral("材料%1 ").arg(perPage - 1)));
    // Comparing with the flag checks both ways: the total must appear on the list and the detail,
    // and must be absent from the count sheet.
    QCOMPARE(containsText(canvas.Page(0), QStringLiteral("棚卸評価額：3,363")), showsTotal);
    // The reports space this heading differently, so either spelling passes.
    QVERIFY(containsText(canvas.Page(0), QStringLiteral("実施日：") + LongDateText(TakeDate)) ||
            containsText(canvas.Page(0), QStringLiteral("実 施 日：") + LongDateText(TakeDate)));

    TPrevX empty;
    // This also removes the caption row. No supplier name is set here, unlike in oneSupplier,
    // where the list still prints a page without lines.
    p.lines.clear();
    QVERIFY(!PrintStockTakeReport(StockTakeReport(report), p, empty, settings, company, Today));
    QCOMPARE(empty.PageCount(), 0);
}

// The detail in the case display prints 2.5 purchase units of contents 12 as 2 and 6, in book and
// counted; group rows print their caption alone.
void tst_StockTakeReports::detailInCases()
{
    StockTakePrint p;
    p.AdjuDate = TakeDate;
    p.caseDisplay = true;
    p.lines << group(QStringLiteral("乾物")) << food(QStringLiteral("のり"), 2.5, "100");
    TPrevX canvas;
    QVERIFY(PrintStockTakeReport(StockTakeReport::Detail, p, canvas, PrintSettings(), FoundInfoRow(), Today));
    const QStringList texts = PageTexts(canvas.Page(0));
    // The count takes whole texts, so the leading blanks matter: cases are five wide and loose
    // units seven. Two hits are one for book and one for counted.
    QCOMPARE(texts.count(QStringLiteral("    2")), 2);
    QCOMPARE(texts.count(QStringLiteral("      6")), 2);
    QCOMPARE(texts.count(QStringLiteral("    0")), 1); // difference cases; its loose 0 too
    // Also a whole-text match: the caption must stand alone in its text, padded to the width of
    // 50.
    QVERIFY(texts.contains(Fmt(u"%-50.50s", QStringLiteral("【乾物】"))));
}

void tst_StockTakeReports::contentsShowWhole_data()
{
    QTest::addColumn<double>("contents");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("purchaseUnit");
    QTest::addColumn<QString>("text");
    QTest::newRow("short units keep five places") << 12.0 << "個" << "箱" << "   12 個/箱    ";
    QTest::newRow("decimal contents") << 0.5 << "kg" << "袋" << "  0.5 kg/袋   ";
    // With the number held at five places the text would be 5 + 1 + 2 + 1 + 6 = 15 bytes, counting
    // two for a Japanese character, and a cut at 13 would lose the last one. Giving up leading
    // blanks keeps the unit whole.
    QTest::newRow("a long unit takes the padding") << 6.0 << "本" << "ケース" << "  6 本/ケース  ";
}

// The contents text of the grid and of the three printed lists shows the purchase unit whole
// within the 13 bytes the lists give it ("6 本/ケー" was cut).
void tst_StockTakeReports::contentsShowWhole()
{
    QFETCH(double, contents);
    QFETCH(QString, unit);
    QFETCH(QString, purchaseUnit);
    QFETCH(QString, text);
    TanaLine l = food(QStringLiteral("ビール"), 1, "100");
    l.Number = contents;
    l.Unit = unit;
    l.SiireUnit = purchaseUnit;
    QCOMPARE(TanaContentsText(l), text);
    // Only the trimmed text is looked for, as the blanks around it may differ between the grid and
    // the lists.
    const QString whole = text.trimmed();
    for (const StockTakeReport report : {StockTakeReport::CountSheet, StockTakeReport::List, StockTakeReport::Detail}) {
        StockTakePrint p;
        p.AdjuDate = TakeDate;
        p.lines << l;
        TPrevX canvas;
        QVERIFY(PrintStockTakeReport(report, p, canvas, PrintSettings(), FoundInfoRow(), Today));
        QVERIFY2(containsText(canvas.Page(0), whole), qPrintable(PageTexts(canvas.Page(0)).join(u'|')));
    }
}

void tst_StockTakeReports::oneSupplier_data()
{
    QTest::addColumn<bool>("withFoods");
    QTest::newRow("a supplier with foods") << true;
    QTest::newRow("a supplier without foods") << false;
}

// For one supplier the reports print the saved lines of its foods, without group rows and with
// "----" for the total; without lines the count sheet prints nothing and the list an empty page.
void tst_StockTakeReports::oneSupplier()
{
    QFETCH(bool, withFoods);
    for (const DbEngine engine : TestEngines()) {
        // Each engine gets its own database inside the loop, so no rows carry over from one to the
        // next.
        TestDatabase t(engine, TestSchema::Current);
        const qint64 mine = insertReturning(t.db(), QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName) VALUES ('1', '丸一') RETURNING ID"), {});
        const qint64 other = insertReturning(t.db(), QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName) VALUES ('2', '山二') RETURNING ID"), {});
        const auto addFood = [&](const QString &name, qint64 supplier) {
            return insertReturning(t.db(),
                                   QStringLiteral("INSERT INTO FoodsPri (FoodsName, Number, Unit, SiireUnit, SupplierID) "
                                                  "VALUES (?, 12, '個', '箱', ?) RETURNING ID"),
                                   {DbValue::param(name), DbValue::param(supplier)});
        };
        addFood(QStringLiteral("のり"), mine);
        // The second supplier's food goes into the same stock-take, so its absence from the print
        // shows that the lines are filtered.
        addFood(QStringLiteral("こんぶ"), other);
        DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET TaxFrac_S = 1")).exec();
        StockTakeEdit e;
        e.take.AdjuDate = TakeDate;
        e.take.EditAdju = QStringLiteral("４月棚卸");
        e.take.SortCls1 = StockTakeSort::BySupplier;
        e.take.lines = BuildStockTakeLines(t.db(), TakeDate, 0, 100, StockTakeSort::BySupplier, 0, 0);
        // Only the count and the price are changed; the line's value is left alone, so the 83
        // expected below has to come from saving or reading back: 2.5 × 33.5 = 83.75.
        for (TanaLine &l : e.take.lines)
            if (!l.isGroup) {
                l.counted = 2.5;
                l.price = yen("33.5");
            }
        ScriptedMessages messages;
        // Saving has to come first, because the print lines are read from the database by the
        // stock-take's ID.
        QVERIFY(SaveStockTake(t.db(), e));

        StockTakePrint p;
        p.AdjuDate = TakeDate;
        // The name has to be set, as it is dereferenced below. 三番 is not among the suppliers
        // inserted here, so the heading takes its text from this field.
        p.supplierName = withFoods ? QStringLiteral("丸一") : QStringLiteral("三番");
        // The ID lies well past both inserted suppliers, so no food added here belongs to it.
        p.lines = StockTakePrintLines(t.db(), e.take.ID, withFoods ? mine : other + 100);
        QCOMPARE(p.lines.size(), withFoods ? 1 : 0);
        if (withFoods) {
            QCOMPARE(p.lines[0].FoodsName, QStringLiteral("のり"));
            QCOMPARE(p.lines[0].value.toString(), QStringLiteral("83")); // 83.75 toward zero
        }
        TPrevX sheet;
        // The same empty lines give different results: the count sheet returns false, while the
        // list succeeds with one page.
        QCOMPARE(PrintStockTakeReport(StockTakeReport::CountSheet, p, sheet, PrintSettings(), FoundInfoRow(), Today), withFoods);
        TPrevX list;
        QVERIFY(PrintStockTakeReport(StockTakeReport::List, p, list, PrintSettings(), FoundInfoRow(), Today));
        QCOMPARE(list.PageCount(), 1);
        QVERIFY(FindText(list.Page(0), QStringLiteral("棚卸評価額： ----")));
        QVERIFY(FindText(list.Page(0), u'<' + *p.supplierName + u'>'));
        QCOMPARE(containsText(list.Page(0), QStringLiteral("のり")), withFoods);
        QVERIFY(!containsText(list.Page(0), QStringLiteral("こんぶ")));
        // The opening bracket stands for any group caption, so this holds whatever the group would
        // be called.
        QVERIFY(!containsText(list.Page(0), QStringLiteral("【")));
    }
}

// The class with Q_OBJECT lives in this .cpp, so its moc output has to be included after it for
// the test to link.
QTEST_MAIN(tst_StockTakeReports)
#include "tst_stocktakereports.moc"
