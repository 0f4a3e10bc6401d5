// Cost of sales from the stock-takes on both engines: the month figures and rates worked out by
// hand on a small shop, which stock-take gives a month's value, the loss ranking, the goods using a
// food, and the two monthly lists and the loss ranking as printed.
#include "../print/PageItems.h"
#include "LedgerFixture.h"
#include "KeepPicture.h"
#include "TestDatabase.h"

#include "data/DbQuery.h"
#include "stock/CostOfSales.h"
#include "stock/CostOfSalesReports.h"

using namespace ledgerfix;

namespace {

// Every window in these tests and the head of both printed reports use this fixed day, so the
// expected months don't move with the clock. A change here shifts them all: from 2024-05-15 the
// windows -24, -12 and -1 all end in May 2024.
const QDate Today(2024, 5, 15);

// Fills a test's database with plain INSERTs, so a test states exactly the rows it depends on. It
// keeps only a reference to the database and must not outlive the TestDatabase it was made from.
// Columns an INSERT leaves out take the schema's defaults.
struct Shop {
    Db &db;

    // A count with its total value and no lines, which is enough for the month figures. The loss
    // ranking works from the lines instead, and its test uses take() with takeLine().
    void stockTake(const QDate &date, const char *value)
    {
        insertReturning(db, QStringLiteral("INSERT INTO AdjuMast (AdjuDate, EditAdju, SumPrice) VALUES (?, '棚卸', ?) RETURNING ID"),
                        {DbValue::param(date), DbValue::param(yen(value))});
    }
    // The card decides whether the slip counts as bought: of the three cards april() uses, only 入荷
    // reaches the month's Sire.
    void purchase(const QDate &date, const QString &card, const char *net)
    {
        insertReturning(db, QStringLiteral("INSERT INTO SireMast (SiireDate, Card, JunTotal) VALUES (?, ?, ?) RETURNING ID"),
                        {DbValue::param(date), DbValue::param(card), DbValue::param(yen(net))});
    }
    void sale(const QDate &date, const char *net, const char *cost)
    {
        insertReturning(db, QStringLiteral("INSERT INTO SaleMast (SalesDate, JunTotal, Genka) VALUES (?, ?, ?) RETURNING ID"),
                        {DbValue::param(date), DbValue::param(yen(net)), DbValue::param(yen(cost))});
    }
    // The contents are the pieces (個) in one purchase unit (箱). With 12, a difference of 1.5 boxes
    // is later shown as 1 box and 6 pieces.
    int food(const QString &no, double contents)
    {
        return int(insertReturning(db,
                                   QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, SiireUnit) "
                                                  "VALUES (?, ?, ?, '個', '箱') RETURNING ID"),
                                   {DbValue::param(no), DbValue::param(QStringLiteral("材料") + no),
                                    DbValue::param(contents)}));
    }
    // Writes the head alone, without a value, and returns its ID; the lines are added with
    // takeLine() under that ID.
    qint64 take(const QDate &date)
    {
        return insertReturning(db, QStringLiteral("INSERT INTO AdjuMast (AdjuDate, EditAdju) VALUES (?, '棚卸') RETURNING ID"),
                               {DbValue::param(date)});
    }
    // The difference is in purchase units and the price is for one such unit, so 1.5 at 700 is a
    // loss of 1,050. A positive difference means stock is missing, a negative one that more was
    // counted than the book holds. The contents are stored on the line itself, apart from the
    // food's own Number.
    void takeLine(qint64 takeId, int itemNo, int foodsId, double difference, double contents, const char *price)
    {
        DbQuery(db, QStringLiteral("INSERT INTO AdjuDetl (ID, ItemNo, FoodsID, Difference, Number, CostPrice) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"))
            .bind(0, takeId)
            .bind(1, itemNo)
            .bind(2, foodsId)
            .bind(3, difference)
            .bind(4, contents)
            .bind(5, yen(price))
            .exec();
    }
    // With goods false the sheet is a component for other sheets and not something sold; the
    // caller then passes 0 as its goods number.
    int sheet(const QString &name, int goodsNo, bool goods)
    {
        return int(insertReturning(db, QStringLiteral("INSERT INTO CostMast (CostName, GoodsNo, GoodsFlg) VALUES (?, ?, ?) RETURNING CostNo"),
                                   {DbValue::param(name), DbValue::param(goodsNo), DbValue::param(goods)}));
    }
    // clsid says what foodsId refers to: 1 for a food, 2 for the CostNo of another sheet. The
    // number is stored as text, so a test can enter "1/2" or something that is no number at all.
    // Note that clsid is bound last, after the fixed yield of 100.
    void recipeLine(int costNo, int itemNo, int clsid, int foodsId, const QString &number)
    {
        DbQuery(db, QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, FoodsID, NumberStr, Yield, clsid) "
                                   "VALUES (?, ?, ?, ?, 100, ?)"))
            .bind(0, costNo)
            .bind(1, itemNo)
            .bind(2, foodsId)
            .bind(3, number)
            .bind(4, clsid)
            .exec();
    }
};

// March closes with a count of 120,000; April receives 300,000 (an order of 50,000 does not count),
// sells 960,000 at a recipe cost of 280,000 and counts 100,000 at its end.
void april(Shop &s)
{
    // Dated the last day of March, this count closes March and so becomes April's opening value.
    s.stockTake(QDate(2024, 3, 31), "120000");
    s.purchase(QDate(2024, 4, 8), QStringLiteral("入荷"), "300000");
    s.purchase(QDate(2024, 4, 20), QStringLiteral("発注"), "50000");
    // A third kind of card that must stay out of the purchases too: were both it and the order
    // counted, April's Sire would be 357,000 instead of 300,000.
    s.purchase(QDate(2024, 4, 22), QStringLiteral("保留"), "7000");
    s.sale(QDate(2024, 4, 15), "900000", "250000");
    // Dated the last day of the month, so a month end that left out its final day would give sales
    // of 900,000 instead of 960,000.
    s.sale(QDate(2024, 4, 30), "60000", "30000");
    s.stockTake(QDate(2024, 4, 30), "100000");
}

// Returns a pointer into the caller's list, or nullptr when the month is not in it. The list must
// stay alive and unchanged while the pointer is in use, so don't pass a temporary and keep the
// result.
const CostOfSalesMonth *monthOf(const QList<CostOfSalesMonth> &months, int year, int month)
{
    for (const CostOfSalesMonth &m : months)
        if (m.YearNo == year && m.MonthNo == month)
            return &m;
    return nullptr;
}

// Puts a month's nine amounts and then its five rates into one list, so that a single comparison
// checks them all. The order here must match the expected lists in monthFigures(). A rate that
// doesn't exist becomes an empty text.
QStringList figures(const CostOfSalesMonth &m)
{
    return {m.Sale.toString(),      m.ZenTana.toString(),   m.Sire.toString(),          m.Tana.toString(),
            m.Siyou().toString(),   m.Genka.toString(),     m.JituRieki().toString(),   m.TanaRieki().toString(),
            m.Lossgaku().toString(), RateText(m.JituRate()), RateText(m.TanaRate()),   RateText(m.CostRate()),
            RateText(m.SaleRate()), RateText(m.LossRate())};
}

// A month for the report tests, made without a database. The recipe cost is fixed at 100 and the
// stock and purchase amounts keep their defaults; a test sets the ones it wants to see printed.
CostOfSalesMonth monthRow(int year, int month, const char *sale)
{
    CostOfSalesMonth m;
    m.YearNo = year;
    m.MonthNo = month;
    m.Sale = yen(sale);
    m.Genka = yen("100");
    return m;
}

// Must stay below Today: objects in one source file are initialized in the order they are defined,
// and this one copies that date.
const StockReportHead Head{QStringLiteral("001  本店"), Today};

} // namespace

class tst_CostOfSales : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test takes global rows from this slot and repeats each test function for every one of
    // them. The tests read the current row with QFETCH_GLOBAL. rateTexts() needs no engine and is
    // simply repeated.
    void initTestCase_data() { AddEngineRows(); }
    void monthFigures_data();
    void monthFigures();
    void decemberCountOpensJanuary();
    void windowLimitsTheMonths();
    void clearedMonthsShowNothing_data();
    void clearedMonthsShowNothing();
    void rateTexts_data();
    void rateTexts();
    void lossRanking();
    void goodsUsingFood();
    void monthListPrintsOnPages();
    void lossRankingPrintsTheMonthRange();
};

void tst_CostOfSales::monthFigures_data()
{
    // Both rows expect the same figures, which is the point of the second one: a count on the
    // first of April must change nothing.
    QTest::addColumn<bool>("openingCount");
    QTest::newRow("one count a month") << false;
    QTest::newRow("an opening count on 04-01 as well") << true;
}

void tst_CostOfSales::monthFigures()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, openingCount);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    april(s);
    // 90,000 differs from both the March count (120,000) and the one on 04-30 (100,000). Taking it
    // as April's opening or closing value would therefore show up in ZenTana or Tana.
    if (openingCount)
        s.stockTake(QDate(2024, 4, 1), "90000");

    QList<CostOfSalesMonth> months;
    MT_TRY(months = CostOfSalesMonths(t.db(), CostOfSalesMonthWindow(-24, Today)));
    QCOMPARE(months.size(), 3); // March, April and May (opened by April's count)
    // April by hand: used 120,000 + 300,000 - 100,000 = 320,000. The actual profit is 960,000 -
    // 320,000 = 640,000 (66.7%), the profit by recipe cost 960,000 - 280,000 = 680,000 (70.8%).
    // The loss is 320,000 - 280,000 = 40,000 (4.2%), and the two cost rates are 320,000 and
    // 280,000 over the sales, 33.3% and 29.2%.
    const CostOfSalesMonth *a = monthOf(months, 2024, 4);
    QVERIFY(a);
    // Sale, ZenTana, Sire, Tana, Siyou, Genka, JituRieki, TanaRieki, Lossgaku, then the rates.
    QCOMPARE(figures(*a), QStringList({"960000", "120000", "300000", "100000", "320000", "280000", "640000", "680000",
                                       "40000", "66.7%", "70.8%", "33.3%", "29.2%", "4.2%"}));
    // Months without sales have no rates.
    const CostOfSalesMonth *may = monthOf(months, 2024, 5);
    QVERIFY(may);
    // May has no count of its own, so its closing value is 0 and the whole opening 100,000 passes
    // as used. That gives a profit of -100,000 and a loss of 100,000. With sales of 0 there is
    // nothing to divide by, hence five empty rates.
    QCOMPARE(figures(*may), QStringList({"0", "100000", "0", "0", "100000", "0", "-100000", "0", "100000", "", "", "", "",
                                         ""}));
    // March is listed for its count alone, without sales or purchases, and comes first because the
    // list runs from the oldest month.
    QCOMPARE(months.first().MonthNo, 3);
    QCOMPARE(months.first().Tana.toString(), QStringLiteral("120000"));
}

void tst_CostOfSales::decemberCountOpensJanuary()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    // Entered before the earlier count of 12-10, so that picking the row inserted last instead of
    // the latest date would give 70,000 and fail.
    s.stockTake(QDate(2023, 12, 31), "50000");
    s.stockTake(QDate(2023, 12, 10), "70000"); // earlier in the month: not the month's value
    s.sale(QDate(2024, 1, 10), "10000", "3000");
    QList<CostOfSalesMonth> months;
    MT_TRY(months = CostOfSalesMonths(t.db(), CostOfSalesMonthWindow(-24, Today)));
    // January's opening value has to come from the previous year, which looking for month number
    // minus one within the same year would miss.
    const CostOfSalesMonth *jan = monthOf(months, 2024, 1);
    QVERIFY(jan);
    QCOMPARE(jan->ZenTana.toString(), QStringLiteral("50000"));
    QCOMPARE(monthOf(months, 2023, 12)->Tana.toString(), QStringLiteral("50000"));
}

void tst_CostOfSales::windowLimitsTheMonths()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    // Between -12 from 2024-05-15: June 2023 to May 2024. May 2023's count still opens June.
    s.stockTake(QDate(2023, 5, 31), "80000");
    // Lies in May 2023, one month before the window, so neither this sale nor that month's count
    // may produce a row of its own.
    s.sale(QDate(2023, 5, 20), "1000", "0");
    s.sale(QDate(2023, 6, 20), "2000", "0");
    QList<CostOfSalesMonth> months;
    MT_TRY(months = CostOfSalesMonths(t.db(), CostOfSalesMonthWindow(-12, Today)));
    // June 2023 is the only month left: it has a sale and an opening value, but no closing count
    // that would open July.
    QCOMPARE(months.size(), 1);
    QCOMPARE(months[0].MonthNo, 6);
    QCOMPARE(months[0].ZenTana.toString(), QStringLiteral("80000"));
    // The window of -12 covers twelve months with the current one included, so it starts in June
    // and not in May.
    QCOMPARE(CostOfSalesPeriodText(CostOfSalesMonthWindow(-12, Today)), QStringLiteral("2023年06月～2024年05月"));
}

void tst_CostOfSales::clearedMonthsShowNothing_data()
{
    QTest::addColumn<QDate>("cleared");     // FoundInfo.DelDate; invalid: never cleared
    QTest::addColumn<QStringList>("slips"); // "take <date> <value>", "buy <date> <net>", "sale <date> <net> <cost>"
    QTest::addColumn<int>("between");       // the window: months back from 2024-05-15
    // The expected rows, one text for each month in the format the test builds from the result.
    // Months not named here must be absent. In each text, used is opening + bought - closing.
    QTest::addColumn<QStringList>("months");
    // Cleared up to 03-31: the count of that day stays, the slips up to it are gone.
    const QStringList april{"buy 2024-04-08 300000", "sale 2024-04-15 960000 280000", "take 2024-04-30 100000"};
    // The local list april hides the function april() in this body. Its slips are shared by
    // several rows, with one count of 100,000 at the end of April.
    QTest::newRow("a count in the cleared month opens the next")
        << QDate(2024, 3, 31) << QStringList{"take 2024-03-31 120000"} + april << -24
        << QStringList{"2024-04 sale 960000 opening 120000 bought 300000 closing 100000 used 320000",
                       "2024-05 sale 0 opening 100000 bought 0 closing 0 used 100000"};
    // The clear kept February's count: March, the month after it, is cleared and shows nothing;
    // April has no count before it and opens with none, as it did before the clear.
    QTest::newRow("none in the cleared month: the month after the cleared date as before the clear")
        << QDate(2024, 3, 31) << QStringList{"take 2024-02-29 80000"} + april << -24
        << QStringList{"2024-04 sale 960000 opening 0 bought 300000 closing 100000 used 200000",
                       "2024-05 sale 0 opening 100000 bought 0 closing 0 used 100000"};
    // Never cleared, the same slips: March opens with February's count.
    QTest::newRow("never cleared: the month after each count")
        << QDate() << QStringList{"take 2024-02-29 80000"} + april << -24
        << QStringList{"2024-02 sale 0 opening 0 bought 0 closing 80000 used -80000",
                       "2024-03 sale 0 opening 80000 bought 0 closing 0 used 80000",
                       "2024-04 sale 960000 opening 0 bought 300000 closing 100000 used 200000",
                       "2024-05 sale 0 opening 100000 bought 0 closing 0 used 100000"};
    // Cleared up to 04-30, the count of that day kept: May, the one month shown, opens with it.
    QTest::newRow("the kept count opens the window's one month")
        << QDate(2024, 4, 30) << QStringList{"take 2024-04-30 70000", "sale 2024-05-10 50000 20000"} << -1
        << QStringList{"2024-05 sale 50000 opening 70000 bought 0 closing 0 used 70000"};
    // A slip a restored copy left in a cleared month shows nothing either.
    QTest::newRow("a slip left in a cleared month")
        << QDate(2024, 3, 31) << QStringList{"take 2024-03-31 120000", "sale 2024-03-15 1000 500", "buy 2024-02-10 700"} + april
        << -24
        << QStringList{"2024-04 sale 960000 opening 120000 bought 300000 closing 100000 used 320000",
                       "2024-05 sale 0 opening 100000 bought 0 closing 0 used 100000"};
}

// The months on both sides of a cleared date: those up to it show nothing (their slips are gone),
// those after it what they showed before the clear, each opened by the count of the month before
// (the count the clear kept among them). One list feeds both windows and their three reports.
void tst_CostOfSales::clearedMonthsShowNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, cleared);
    QFETCH(QStringList, slips);
    QFETCH(int, between);
    QFETCH(QStringList, months);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    // One food holding one piece is enough, because the ranking only has to show whether a month
    // has any loss at all.
    const int food = s.food(QStringLiteral("A"), 1);
    for (const QString &slip : slips) {
        // The fields are the kind, the date, the amount and, for a sale only, the cost; f[3] is
        // read in the last branch alone, as the other kinds have three fields.
        const QStringList f = slip.split(u' ');
        const QDate date = QDate::fromString(f[1], Qt::ISODate);
        // The head is written here and not by stockTake() or take(), because this count needs both
        // a value for the month figures and its ID for a line in the loss ranking.
        if (f[0] == u"take")
            s.takeLine(insertReturning(t.db(), QStringLiteral("INSERT INTO AdjuMast (AdjuDate, EditAdju, SumPrice) VALUES (?, '棚卸', ?) "
                                                              "RETURNING ID"),
                                       {DbValue::param(date), DbValue::param(yen(qPrintable(f[2])))}),
                       1, food, 1, 1, "100"); // a loss of 100 in the month of each count
        else if (f[0] == u"buy")
            s.purchase(date, QStringLiteral("入荷"), qPrintable(f[2]));
        else
            s.sale(date, qPrintable(f[2]), qPrintable(f[3]));
    }
    // Only the date is set and no clear is run, so the slips of a row describe what a clear has
    // left behind. An invalid date is stored as NULL, which stands for never cleared.
    DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET DelDate = ?"))
        .bind(0, cleared.isValid() ? std::optional<QDate>(cleared) : std::nullopt)
        .exec();

    QList<CostOfSalesMonth> got;
    MT_TRY(got = CostOfSalesMonths(t.db(), CostOfSalesMonthWindow(between, Today)));
    QStringList texts;
    for (const CostOfSalesMonth &m : got)
        texts << QStringLiteral("%1-%2 sale %3 opening %4 bought %5 closing %6 used %7")
                     .arg(m.YearNo)
                     .arg(m.MonthNo, 2, 10, QLatin1Char('0'))
                     .arg(m.Sale.toString(), m.ZenTana.toString(), m.Sire.toString(), m.Tana.toString(), m.Siyou().toString());
    // Compares the whole list, so a missing month, an extra one or a wrong order fails as well as
    // a wrong amount.
    QCOMPARE(texts, months);
    // The loss ranking of a cleared month is empty too; that of a month shown is not.
    for (const QString &slip : slips) {
        const QDate date = QDate::fromString(slip.section(u' ', 1, 1), Qt::ISODate);
        if (!slip.startsWith(u"take"))
            continue;
        QList<LossRankingRow> losses;
        MT_TRY(losses = LossRanking(t.db(), date.year(), date.month()));
        // The cleared date itself belongs to the cleared time: with 03-31, the count of 03-31
        // gives no rows although it is still stored, while that of 04-30 gives its one line.
        QCOMPARE(losses.size(), cleared.isValid() && date <= cleared ? 0 : 1);
    }
}

void tst_CostOfSales::rateTexts_data()
{
    // When hasRate is false the test passes no value at all, and the number in this column is
    // ignored.
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("hasRate");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("print");
    // The printed form is padded on the left to 13 characters, with a blank before the percent
    // sign, so the column stays aligned; the screen form has no padding.
    QTest::newRow("66.67") << 640000.0 / 960000.0 * 100 << true << "66.7%" << "       66.7 %";
    QTest::newRow("35.24") << 35.24 << true << "35.2%" << "       35.2 %";
    // -12.25 is exact in binary and so a true tie: it must round away from zero to -12.3, where
    // rounding to the even digit would give -12.2.
    QTest::newRow("negative") << -12.25 << true << "-12.3%" << "      -12.3 %";
    // On paper a missing rate is 13 blanks, as wide as a printed one, and not an empty text.
    QTest::newRow("no sales") << 0.0 << false << "" << "             ";
}

void tst_CostOfSales::rateTexts()
{
    QFETCH(double, rate);
    QFETCH(bool, hasRate);
    QFETCH(QString, screen);
    QFETCH(QString, print);
    const std::optional<double> r = hasRate ? std::optional<double>(rate) : std::nullopt;
    QCOMPARE(RateText(r), screen);
    QCOMPARE(RatePrintText(r), print);
}

void tst_CostOfSales::lossRanking()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    const int a = s.food(QStringLiteral("A"), 12);
    const int b = s.food(QStringLiteral("B"), 1);
    const int c = s.food(QStringLiteral("C"), 5);
    const int d = s.food(QStringLiteral("D"), 1);
    const qint64 april = s.take(QDate(2024, 4, 30));
    s.takeLine(april, 1, a, 1.5, 12, "700");    // 1 box and 6 pieces, 1050
    s.takeLine(april, 2, b, 0.3333, 1, "3000"); // 999.9 cut to 999
    s.takeLine(april, 3, c, -2, 5, "9000");     // counted more than the book: no loss
    s.takeLine(april, 4, d, 0.5, 1, "2100");    // 1050 as A: after A by food
    // 9 at 9,000 is a loss of 81,000, which would lead the list if the ranking for April took in
    // lines from another month.
    const qint64 may = s.take(QDate(2024, 5, 31));
    s.takeLine(may, 1, b, 9, 1, "9000");        // another month

    QList<LossRankingRow> rows;
    MT_TRY(rows = LossRanking(t.db(), 2024, 4));
    QStringList got;
    for (const LossRankingRow &r : rows)
        got << QStringLiteral("%1 %2+%3 %4").arg(r.FoodsNo).arg(r.ACase).arg(r.ABara).arg(r.SaiPrice.toString());
    // The largest loss comes first, with equal ones ordered by food: A and D at 1,050, then B. The
    // 1.5 boxes of 12 split into 1 box and 0.5 x 12 = 6 pieces. C is left out for its negative
    // difference.
    QCOMPARE(got, QStringList({"A 1+6 1050", "D 0+0.5 1050", "B 0+0.333 999"}));
}

void tst_CostOfSales::goodsUsingFood()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    const int m = s.food(QStringLiteral("M"), 1);
    const int other = s.food(QStringLiteral("N"), 1);
    const int halves = s.sheet(QStringLiteral("定食"), 30, true);
    s.recipeLine(halves, 1, 1, m, QStringLiteral("1/2"));
    // A different food between the two lines of M: its 5 must not enter the sum, which is 1/2 +
    // 0.25 = 0.75.
    s.recipeLine(halves, 2, 1, other, QStringLiteral("5"));
    s.recipeLine(halves, 3, 1, m, QStringLiteral("0.25"));
    const int one = s.sheet(QStringLiteral("丼"), 20, true);
    s.recipeLine(one, 1, 1, m, QStringLiteral("1"));
    // Neither "abc" nor "1/0" yields a quantity. Both count as 0, yet the goods stay in the list
    // with the texts as entered, so the user can see them.
    const int odd = s.sheet(QStringLiteral("汁"), 10, true);
    s.recipeLine(odd, 1, 1, m, QStringLiteral("abc"));
    s.recipeLine(odd, 2, 1, m, QStringLiteral("1/0"));
    // Uses the food directly but is not goods, so it gets no row, even though its 9 would be the
    // largest quantity.
    const int component = s.sheet(QStringLiteral("たれ"), 0, false);
    s.recipeLine(component, 1, 1, m, QStringLiteral("9"));
    const int viaComponent = s.sheet(QStringLiteral("焼肉"), 40, true);
    // Reaches the food only through the component. These goods are not listed either: the search
    // covers a sheet's own lines and doesn't follow components.
    s.recipeLine(viaComponent, 1, 2, component, QStringLiteral("1"));

    QList<GoodsUsingFoodRow> rows;
    MT_TRY(rows = GoodsUsingFood(t.db(), m));
    QStringList got;
    for (const GoodsUsingFoodRow &r : rows)
        got << QStringLiteral("%1 %2 %3 %4").arg(r.GoodsNo).arg(r.CostName, r.NumberStr).arg(r.quantity);
    // The order is by quantity, largest first: 1, 0.75, 0. By goods number it would be 10, 20, 30.
    QCOMPARE(got, QStringList({"20 丼 1 1", "30 定食 1/2 + 0.25 0.75", "10 汁 abc + 1/0 0"}));
}

void tst_CostOfSales::monthListPrintsOnPages()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: the report is drawn from rows in memory and reads no database");
    QList<CostOfSalesMonth> months;
    // Counts 25 months on from April 2022, one more than the 24 rows a page holds. For i = 9, (4 +
    // 9 - 1) / 12 = 1 and 12 % 12 + 1 = 1, which is January 2023; i = 24 gives April 2024. The
    // first month has no sales, for the check of the blank rates.
    for (int i = 0; i < 25; ++i)
        months << monthRow(2022 + (4 + i - 1) / 12, (4 + i - 1) % 12 + 1, i == 0 ? "0" : "3000");
    // Gives the second month the rates of the worked example. Without opening or closing stock,
    // the purchases of 320,000 are all used: 640,000 / 960,000 = 66.7%, and by recipe cost 680,000
    // / 960,000 = 70.8%.
    months[1].Sale = yen("960000");
    months[1].Genka = yen("280000");
    months[1].Sire = yen("320000");
    TPrevX canvas;
    const PrintSettings settings;
    const ListReport report = CostOfSalesMonthReport(CostOfSalesList::ProfitRate, Head, months);
    QVERIFY(report.Draw(canvas, settings));
    KeepReport(canvas, QStringLiteral("tanarieki"));
    QCOMPARE(canvas.PageCount(), 2);
    QCOMPARE(canvas.Title, QStringLiteral("[A4横]　棚卸原価計算（利益率）"));
    const int m = settings.MarginTopUnits();
    const int left = settings.MarginLeftUnits();
    // The title, the period and the column headings must be repeated on each page. The page number
    // is padded to three places, as in "Page:  1/  2".
    for (int p = 0; p < 2; ++p) {
        const TPrevPage &page = canvas.Page(p);
        QVERIFY(FindText(page, QStringLiteral("棚卸原価計算（利益率）")));
        QVERIFY(FindText(page, QStringLiteral("Page:%1/  2").arg(p + 1, 3)));
        QVERIFY(FindText(page, QStringLiteral("期間：2022年4月～2024年4月")));
        QVERIFY(FindText(page, QStringLiteral("実際総利益")));
    }
    // Row 2 (May 2022): the month, the money columns and the rates from their columns' left edges.
    const int y2 = m + 300 + 60;
    // Rows are 60 units apart and the first one's text is at 300 below the top margin. Each text
    // comes with its x position in front, so these checks cover the place as well as the content.
    const QStringList row2 = TextsAtRow(canvas.Page(0), y2);
    QCOMPARE(row2.first(), QStringLiteral("%1 2022 / 05").arg(left + 50));
    QVERIFY(row2.contains(QStringLiteral("%1       960,000").arg(left + 240)));
    QVERIFY2(row2.contains(QStringLiteral("%1        66.7 %").arg(left + 2184)), qPrintable(row2.join('|')));
    QVERIFY(row2.contains(QStringLiteral("%1        70.8 %").arg(left + 2427)));
    // The month without sales prints no rate: blanks in its place.
    QCOMPARE(TextsAtRow(canvas.Page(0), m + 300).last(), QStringLiteral("%1 ").arg(left + 2427) + QString(13, u' '));
    // The frame closes page 1 under row 24 with a thick line; page 2 holds the 25th month alone.
    const QString frame = QStringLiteral("rect %1,%2-%3,%4 w%5")
                              .arg(left)
                              .arg(m + 228)
                              .arg(left + 2670)
                              .arg(m + 288 + 24 * 60)
                              .arg(settings.Pen(3));
    QVERIFY2(DescribePage(canvas.Page(0)).contains(frame), qPrintable(DescribePage(canvas.Page(0)).join('\n')));
    QCOMPARE(TextsAtRow(canvas.Page(1), m + 300).first(), QStringLiteral("%1 2024 / 04").arg(left + 50));
    // Nothing may stand where a second row would be.
    QCOMPARE(TextsAtRow(canvas.Page(1), m + 360), QStringList());

    // The same months drawn as the other list, checked only for its own title and its loss column.
    TPrevX costRate;
    QVERIFY(CostOfSalesMonthReport(CostOfSalesList::CostRate, Head, months).Draw(costRate, settings));
    QVERIFY(FindText(costRate.Page(0), QStringLiteral("棚卸原価率")));
    QVERIFY(FindText(costRate.Page(0), QStringLiteral("ロス額")));
}

void tst_CostOfSales::lossRankingPrintsTheMonthRange()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("not run again on PostgreSQL: the report is drawn from rows in memory and reads no database");
    // The ranking takes these months for its period line only, from the first to the last; their
    // amounts are not checked here.
    const QList<CostOfSalesMonth> months{monthRow(2024, 3, "1"), monthRow(2024, 4, "1"), monthRow(2024, 5, "1")};
    QList<LossRankingRow> rows;
    // The rows are handed over already worked out: 1 box and 6 pieces of 12 at 700 are 1,050. The
    // report prints them as they are, and the rank is the place in the list.
    for (int i = 1; i <= 3; ++i) {
        LossRankingRow r;
        r.FoodsNo = QStringLiteral("F%1").arg(i);
        r.FoodsName = QStringLiteral("材料%1").arg(i);
        r.Number = 12;
        r.Unit = QStringLiteral("個");
        r.SiireUnit = QStringLiteral("箱");
        r.ACase = 1;
        r.ABara = 6;
        r.CostPrice = yen("700");
        r.SaiPrice = yen("1050");
        rows << r;
    }
    TPrevX canvas;
    const PrintSettings settings;
    QVERIFY(LossRankingReport(Head, months, rows).Draw(canvas, settings));
    KeepReport(canvas, QStringLiteral("lossranking"));
    QCOMPARE(canvas.PageCount(), 1);
    const TPrevPage &page = canvas.Page(0);
    QVERIFY(FindText(page, QStringLiteral("材料別棚卸ロス順位表")));
    QVERIFY(FindText(page, QStringLiteral("期間：2024年3月～2024年5月")));
    const int m = settings.MarginTopUnits();
    const int left = settings.MarginLeftUnits();
    // The third row, two steps of 60 below the first. The blanks belong to the expected texts,
    // since the columns are padded to a fixed width in which a Japanese character takes two
    // places.
    QCOMPARE(TextsAtRow(page, m + 300 + 120),
             QStringList({QStringLiteral("%1   3").arg(left + 10), QStringLiteral("%1 F3        ").arg(left + 90),
                          QStringLiteral("%1 材料3").arg(left + 290) + QString(34 - 5, u' ') /* bytes: 材料 counts 4 */,
                          QStringLiteral("%1    12 個/箱  ").arg(left + 920), QStringLiteral("%1     1").arg(left + 1175),
                          QStringLiteral("%1       6").arg(left + 1280), QStringLiteral("%1        700").arg(left + 1415),
                          QStringLiteral("%1       1,050").arg(left + 1600)}));
    // Without rows there is nothing to print, and Draw says so by returning false.
    QVERIFY(!LossRankingReport(Head, months, {}).Draw(canvas, settings));

    // A long purchase unit shows whole: the contents give up places of their padding.
    rows[0].Unit = QStringLiteral("本");
    rows[0].SiireUnit = QStringLiteral("ケース");
    TPrevX cases;
    QVERIFY(LossRankingReport(Head, months, rows).Draw(cases, settings));
    KeepReport(cases, QStringLiteral("lossranking-units"));
    // Both forms fill 13 places: "12 個/箱" has three blanks before it and two after, "12 本/ケース" has
    // one before it and none after.
    QVERIFY2(TextsAtRow(cases.Page(0), m + 300).contains(QStringLiteral("%1  12 本/ケース").arg(left + 920)),
             qPrintable(TextsAtRow(cases.Page(0), m + 300).join(u'|')));
}

// Supplies main(). The .moc file has to be included below, because the class with Q_OBJECT is
// declared in this source file and not in a header.
QTEST_MAIN(tst_CostOfSales)
#include "tst_costofsales.moc"
