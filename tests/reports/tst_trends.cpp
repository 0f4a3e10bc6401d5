// The twelve-month trends of sales and purchases on both engines: the fiscal year from the start
// month and today, the monthly sums of each key and measure over a small book, what never counts
// (tax lines, held or ordered purchases, a day after the year), and the landscape report.
#include "KeepPicture.h"
#include "TestDatabase.h"

#include "../print/PageItems.h"
#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "print/PrintSettings.h"
#include "reports/Trends.h"

#include <QTest>

// Checks the trend functions of reports/Trends without a window: the year arithmetic, the monthly
// query and the printing. Each test takes its cases from its _data slot, and the engine rows
// multiply them, so a case runs once per engine. The two query tests write a book into a new
// TestDatabase, call QueryTrend for the fiscal year 2023 and compare describe()'s one-line form of
// each row with the expected texts. The year and report tests need no database: they work on plain
// dates and on a TrendReport filled by hand.
class tst_Trends : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void fiscalYear_data();
    void fiscalYear();
    void salesTrend_data();
    void salesTrend();
    void purchaseTrend_data();
    void purchaseTrend();
    void report_data();
    void report();
};

namespace {

// Binds the values by position, so their order must follow the placeholders. Gives the new key for
// a statement with RETURNING, and 0 for a plain one.
qint64 insert(Db &db, const QString &sql, const QVariantList &values = {})
{
    DbQuery q(db, sql);
    for (int i = 0; i < values.size(); ++i)
        q.sqlQuery().bindValue(i, values[i]);
    if (sql.contains(QStringLiteral("RETURNING")))
        return q.first() ? q.int64(0) : 0;
    q.exec();
    return 0;
}

QVariant yen(double v)
{
    return DbValue::param(Currency::fromDouble(v));
}

QVariant day(int y, int m, int d)
{
    return DbValue::param(QDate(y, m, d));
}

// Both ends belong to the year: the books put one slip on 2024-03-31, which counts, and one on
// 2024-04-01, which does not.
const DateRange Year2023{QDate(2023, 4, 1), QDate(2024, 3, 31)};

// Each row as "name: month=value ..." over the months that hold a value (1 = the year's first).
QStringList describe(const std::vector<TrendRow> &rows, TrendMeasure measure)
{
    // Turns rows into strings so that a failing comparison prints readable text. Only empty cells
    // are skipped: a month whose lines sum to zero gives "0" and stays, as in "9=0".
    QStringList out;
    for (const TrendRow &r : rows) {
        QStringList cells;
        for (int i = 0; i < 12; ++i) {
            const QString text = TrendCellText(r, i, measure);
            // Months are numbered from the start of the year, so for Year2023 1 is April, 9 is
            // December and 12 is March.
            if (!text.isEmpty())
                cells << QStringLiteral("%1=%2").arg(i + 1).arg(text);
        }
        out << r.name + QStringLiteral(": ") + cells.join(u' ');
    }
    return out;
}

// Sales of the fiscal year 2023 (April 2023 to March 2024):
//   customer A: 2023-04-10 G1 1000 x 3; 2024-03-31 G2 500 x 2, a discount G3 1 x -300 and the
//               slip's tax line 9111 (a mode-1 slip); 2024-04-01 G1 1000 x 9 (the next year);
//   customer B: 2023-12-01 G2 500 x 1 with Henpin and Waribiki left NULL, a return G1 -1 x 1000 and
//               G2 2 x 0 given free (no quantity: not a positive price);
//   goods G1 and G2 of class 01 (定食), G3 of no class.
struct SalesBook {
    // Customer keys, given by the database; b serves as the party filter of the sales cases.
    qint64 a = 0, b = 0;
};

// Fills the sales tables and returns the customers' keys. The slips are chosen so that each rule
// of the query changes a sum if it is dropped.
SalesBook salesBook(Db &db)
{
    SalesBook k;
    k.a = insert(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('A', 'A商店') RETURNING ID"));
    k.b = insert(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('B', 'B食堂') RETURNING ID"));
    insert(db, QStringLiteral("INSERT INTO ClsMenu (BunruiNo, BunruiName) VALUES ('01', '定食')"));
    const auto goods = [&](const char *name, const char *cls) {
        return insert(db, QStringLiteral("INSERT INTO CostMast (CostName, BunruiNo) VALUES (?, ?) RETURNING CostNo"),
                      {QString::fromUtf8(name), QString::fromUtf8(cls)});
    };
    const qint64 g1 = goods("G1", "01"), g2 = goods("G2", "01"), g3 = goods("G3", "");
    // Raised by the slip lambda, so the slips get the numbers 1 to 4 in the order they are made.
    int number = 0;
    const auto slip = [&](qint64 customer, const QVariant &date, int taxJob = 0) {
        return insert(db, QStringLiteral("INSERT INTO SaleMast (SalesNo, SalesDate, CustomerID, TaxJob) VALUES (?, ?, ?, ?) RETURNING ID"),
                      {++number, date, customer, taxJob});
    };
    // Henpin and Waribiki repeat the negative amount already in SubTotal; taking them off again is
    // what adds a return or a discount back. For the discount of March: -300 - (-300) = 0.
    const auto line = [&](qint64 id, int itemNo, qint64 cost, double n, double price, double henpin, double waribiki) {
        insert(db, QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number, Price, SubTotal, Henpin, Waribiki)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
               {id, itemNo, cost, n, yen(price), yen(n * price), yen(henpin), yen(waribiki)});
    };
    const qint64 april = slip(k.a, day(2023, 4, 10));
    line(april, 1, g1, 3, 1000, 0, 0);
    const qint64 march = slip(k.a, day(2024, 3, 31), 1);
    line(march, 1, g2, 2, 500, 0, 0);
    line(march, 2, g3, 1, -300, 0, -300);
    // The tax line has no CostNo. If it counted, March would show 1070 in place of 1000 and a
    // quantity of 3 in place of 2.
    insert(db, QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, Number, Price, SubTotal) VALUES (?, 9111, 1, ?, ?)"),
           {march, yen(70), yen(70)});
    // One day past the year's end: if it slipped in, customer A would gain 9000 and a quantity of
    // 9.
    line(slip(k.a, day(2024, 4, 1)), 1, g1, 9, 1000, 0, 0);
    const qint64 dec = slip(k.b, day(2023, 12, 1));
    // Written without the lambda because Henpin and Waribiki must stay NULL. In SQL 500 minus NULL
    // is NULL, and SUM skips it, so a query that does not turn NULL into 0 would lose these 500.
    insert(db, QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number, Price, SubTotal) VALUES (?, 1, ?, 1, ?, ?)"),
           {dec, g2, yen(500), yen(500)});
    // In the amount the return comes back to 0 once Henpin is taken off; in the quantity its -1
    // counts.
    line(dec, 2, g1, -1, 1000, -1000, 0);
    // Given away at price 0: it adds nothing to the amount, and its 2 pieces are kept out of the
    // quantity.
    line(dec, 3, g2, 2, 0, 0, 0);
    return k;
}

} // namespace

// Each row gives a start month and a day, then the year that must be preselected, its first and
// last day and the month titles in order.
void tst_Trends::fiscalYear_data()
{
    QTest::addColumn<int>("startMonth");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("titles");
    // February comes before the start month, so the running year began in the calendar year
    // before: 2024 - 1 = 2023.
    QTest::newRow("April, today in February: last calendar year")
        << 4 << QDate(2024, 2, 10) << QStringLiteral("2023年度") << QDate(2023, 4, 1) << QDate(2024, 3, 31)
        << QStringLiteral("4月 5月 6月 7月 8月 9月 10月 11月 12月 1月 2月 3月");
    // The edge of the rule: the first day of the start month already belongs to the new year.
    QTest::newRow("April, today in April: this year") << 4 << QDate(2024, 4, 1) << QStringLiteral("2024年度")
                                                       << QDate(2024, 4, 1) << QDate(2025, 3, 31)
                                                       << QStringLiteral("4月 5月 6月 7月 8月 9月 10月 11月 12月 1月 2月 3月");
    // No month comes before January, so the year is always today's calendar year, and the period
    // ends in the same one.
    QTest::newRow("January: the calendar year") << 1 << QDate(2024, 2, 10) << QStringLiteral("2024年度")
                                                << QDate(2024, 1, 1) << QDate(2024, 12, 31)
                                                << QStringLiteral("1月 2月 3月 4月 5月 6月 7月 8月 9月 10月 11月 12月");
    // The last day is the day before the next start, 2024-03-01, and so follows the length of
    // February.
    QTest::newRow("March start ends on February's last day, leap year")
        << 3 << QDate(2023, 5, 1) << QStringLiteral("2023年度") << QDate(2023, 3, 1) << QDate(2024, 2, 29)
        << QStringLiteral("3月 4月 5月 6月 7月 8月 9月 10月 11月 12月 1月 2月");
}

void tst_Trends::fiscalYear()
{
    QFETCH(int, startMonth);
    QFETCH(QDate, today);
    QFETCH(QString, chosen);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, titles);
    const TrendYears years = TrendYearList(startMonth, today);
    QCOMPARE(years.items.size(), 6);
    // The list is counted from today's calendar year, not from the fiscal year chosen: in 2024 it
    // starts with 2019年度, even in the case where 2023年度 is selected.
    QCOMPARE(years.items.first(), QStringLiteral("%1年度").arg(today.year() - 5));
    // value() gives an empty string for an index outside the list, so a wrong current fails the
    // comparison instead of the access.
    QCOMPARE(years.items.value(years.current), chosen);
    // Goes back from the label to the year, as TrendYearOf has to read the same text that
    // TrendYearList wrote.
    const DateRange period = TrendPeriod(TrendYearOf(chosen), startMonth);
    QCOMPARE(period.from, from);
    QCOMPARE(period.to, to);
    QCOMPARE(TrendMonthTitles(period.from.month()).join(u' '), titles);
}

// The key picks the rows: 0 customers, 1 goods, 2 goods classes. onlyB passes customer B as the
// party filter.
void tst_Trends::salesTrend_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("quantity");
    QTest::addColumn<bool>("onlyB");
    QTest::addColumn<QStringList>("expected");
    // B's December is 500 for the sale, 0 for the return (-1000 with 1000 added back) and 0 for
    // the free item.
    QTest::newRow("customers, amount: returns and discounts added back, no tax line, not 2024-04-01")
        << 0 << false << false << QStringList{QStringLiteral("A商店: 1=3000 12=1000"), QStringLiteral("B食堂: 9=500")};
    // B's December is 1 - 1 = 0, the 2 free pieces left out.
    QTest::newRow("customers, quantity: no discount line")
        << 0 << true << false << QStringList{QStringLiteral("A商店: 1=3 12=2"), QStringLiteral("B食堂: 9=0")};
    // Asks for B alone and still expects both customers, the same rows as without a filter.
    QTest::newRow("customers: the party filter never applies")
        << 0 << false << true << QStringList{QStringLiteral("A商店: 1=3000 12=1000"), QStringLiteral("B食堂: 9=500")};
    // G1 sums to 0 in December and G3 to 0 in March. The rows and cells still appear because those
    // months have lines.
    QTest::newRow("goods, amount") << 1 << false << false
                                   << QStringList{QStringLiteral("G1: 1=3000 9=0"), QStringLiteral("G2: 9=500 12=1000"),
                                                  QStringLiteral("G3: 12=0")};
    // G1 shows -1 in December: a quantity may go below zero where only a return was booked. G3
    // stays at 0, as its discount line has a quantity but no positive price.
    QTest::newRow("goods, quantity") << 1 << true << false
                                     << QStringList{QStringLiteral("G1: 1=3 9=-1"), QStringLiteral("G2: 9=1 12=2"),
                                                    QStringLiteral("G3: 12=0")};
    // With goods as the key the filter does apply: A's April and March amounts disappear, and G3,
    // sold to A only, has no row.
    QTest::newRow("goods of one customer") << 1 << false << true
                                           << QStringList{QStringLiteral("G1: 9=0"), QStringLiteral("G2: 9=500")};
    // G1 and G2 merge into one row: December is G1's 0 and G2's 500.
    QTest::newRow("goods classes: goods without a class left out")
        << 2 << false << false << QStringList{QStringLiteral("定食: 1=3000 9=500 12=1000")};
}

// Customer A: 3,000 (1000 x 3) in April 2023; in March 2024 500 x 2 with a 1 x -300 discount:
// amounts 3,000 and 1,000 (the discount added back), quantities 3 and 2 (the discount's positive
// quantity left out). B's return is added back too. Zero stays a value: the month had lines.
void tst_Trends::salesTrend()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, key);
    QFETCH(bool, quantity);
    QFETCH(bool, onlyB);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    const SalesBook book = salesBook(t.db());
    // The same measure goes to the query and to describe(), which needs it to write the cells.
    const TrendMeasure measure = quantity ? TrendMeasure::Quantity : TrendMeasure::Amount;
    // A party id of 0 asks for no filter.
    QCOMPARE(describe(QueryTrend(t.db(), TrendSide::Sales, key, measure, Year2023, onlyB ? book.b : 0), measure),
             expected);
}

// The key picks the rows: 0 suppliers, 1 ingredients. onlyC passes supplier C as the party filter.
void tst_Trends::purchaseTrend_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("quantity");
    QTest::addColumn<bool>("onlyC");
    QTest::addColumn<QStringList>("expected");
    // B's October, month 7, is 10 x 200 = 2000, and the discount's -100 is added back. C's June,
    // month 3, is 2 x 300.
    QTest::newRow("suppliers, amount: received slips only")
        << 0 << false << false << QStringList{QStringLiteral("B商事: 7=2000"), QStringLiteral("C水産: 3=600")};
    // 10 + 1 = 11. This differs from the sales side, where a discount's quantity is left out.
    QTest::newRow("suppliers, quantity: a discount line counts")
        << 0 << true << false << QStringList{QStringLiteral("B商事: 7=11"), QStringLiteral("C水産: 3=2")};
    // Both suppliers delivered the same ingredient, so their months meet in one row; the next case
    // keeps C's part only.
    QTest::newRow("ingredients") << 1 << false << false
                                 << QStringList{QStringLiteral("玉ねぎ: 3=600 7=2000")};
    QTest::newRow("ingredients of one supplier") << 1 << false << true << QStringList{QStringLiteral("玉ねぎ: 3=600")};
}

// Supplier B: a received slip of 2023-10-05 (mode 1) of 10 x 200 with a discount line 1 x -100 and
// its tax line 9111; a held (保留) and an ordered (発注) slip in the year that never count. Supplier C:
// a received slip of 2023-06-20 of 2 x 300 with NULL returns and discounts.
void tst_Trends::purchaseTrend()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, key);
    QFETCH(bool, quantity);
    QFETCH(bool, onlyC);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    const qint64 b = insert(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName) VALUES ('B', 'B商事') RETURNING ID"));
    const qint64 c = insert(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName) VALUES ('C', 'C水産') RETURNING ID"));
    const qint64 food = insert(db, QStringLiteral("INSERT INTO FoodsPri (FoodsName) VALUES ('玉ねぎ') RETURNING ID"));
    int number = 0;
    // The card decides whether a slip counts. Each slip made here is in mode 1, so the mode cannot
    // be what separates them.
    const auto slip = [&](qint64 supplier, const char *card, const QVariant &date) {
        return insert(db, QStringLiteral("INSERT INTO SireMast (SiireNo, Card, SupplierID, SiireDate, Taxjob) VALUES (?, ?, ?, ?, 1) RETURNING ID"),
                      {++number, QString::fromUtf8(card), supplier, date});
    };
    const auto line = [&](qint64 id, int itemNo, double n, double price, double henpin, double waribiki) {
        insert(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, Price, SubTotal, Henpin, Waribiki) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
               {id, itemNo, food, n, yen(price), yen(n * price), yen(henpin), yen(waribiki)});
    };
    const qint64 received = slip(b, "入荷", day(2023, 10, 5));
    line(received, 1, 10, 200, 0, 0);
    line(received, 2, 1, -100, 0, -100);
    // The tax line names no ingredient and leaves its quantity NULL. If it counted, October would
    // be 2190.
    insert(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, Price, SubTotal) VALUES (?, 9111, ?, ?)"),
           {received, yen(190), yen(190)});
    // A date inside the year, so only the card can keep it out: its 5 x 200 would raise October to
    // 3000. The ordered slip after it would add a month 8.
    line(slip(b, "保留", day(2023, 10, 6)), 1, 5, 200, 0, 0);
    line(slip(b, "発注", day(2023, 11, 6)), 1, 5, 200, 0, 0);
    // Returns and discounts stay NULL here, so the 600 appears only if the query reads NULL as 0.
    insert(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, Price, SubTotal) VALUES (?, 1, ?, 2, ?, ?)"),
           {slip(c, "入荷", day(2023, 6, 20)), food, yen(300), yen(600)});
    const TrendMeasure measure = quantity ? TrendMeasure::Quantity : TrendMeasure::Amount;
    QCOMPARE(describe(QueryTrend(db, TrendSide::Purchases, key, measure, Year2023, onlyC ? c : 0), measure), expected);
}

// The cases sit on both sides of the page break, which falls after 30 rows.
void tst_Trends::report_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("lastPage");
    QTest::newRow("an empty year: one page, its one empty row, page 1 of 0") << 0 << 1 << QStringLiteral("Page:  1/  0");
    QTest::newRow("30 rows on one page") << 30 << 1 << QStringLiteral("Page:  1/  1");
    QTest::newRow("31 rows on two") << 31 << 2 << QStringLiteral("Page:  2/  2");
}

// The report reads the grid: each cell rounded to whole units, halves away from zero.
void tst_Trends::report()
{
    QFETCH_GLOBAL(DbEngine, engine);
    // The report touches no database, but the global engine rows still run it once for each of
    // them.
    Q_UNUSED(engine);
    QFETCH(int, records);
    QFETCH(int, pages);
    QFETCH(QString, lastPage);
    TrendReport r;
    r.reportName = QStringLiteral("普通紙Ａ４（売上推移表[得意先別]）");
    r.heading = QStringLiteral("得意先別売上推移表");
    r.nameTitle = QStringLiteral("得意先");
    r.storeNo = QStringLiteral("001");
    r.storeName = QStringLiteral("本店");
    r.period = Year2023;
    r.measure = QStringLiteral("売上金額");
    r.today = QDate(2024, 2, 10);
    // The titles are passed apart from the period, so they have to start with the period's first
    // month, April.
    r.monthTitles = TrendMonthTitles(4);
    // With no records one row of empty cells is still added, while r.records stays 0. That pair is
    // what prints one page and counts "1/  0".
    for (int i = 0; i < std::max(records, 1); ++i) {
        QStringList cells{records ? QStringLiteral("得意先%1").arg(i + 1) : QString()};
        // Only the first month holds a value, which exposes two things: the rounding of 12345.5,
        // and what the report prints for the eleven blank cells.
        for (int k = 0; k < 12; ++k)
            cells << (records && k == 0 ? QStringLiteral("12345.5") : QString());
        r.rows << cells;
    }
    r.records = records;
    PrintSettings settings;
    // With both margins at 0 the positions read below, such as 260 for the first row, are those of
    // the layout itself.
    settings.MarginLeft = 0;
    settings.MarginTop = 0;
    TPrevX canvas;
    QVERIFY(PrintTrend(canvas, settings, r));
    KeepReport(canvas, QStringLiteral("sales-trend-%1").arg(records));
    QCOMPARE(canvas.PageCount(), pages);
    QCOMPARE(canvas.Title, r.reportName);
    const TPrevPage &first = canvas.Page(0);
    QVERIFY(FindText(first, QStringLiteral("得意先別売上推移表")));
    QVERIFY(FindText(first, QStringLiteral("期間：2023年4月1日～2024年3月31日　＜集計：売上金額＞")));
    QVERIFY(FindText(first, QStringLiteral("3月")));
    // The last page is checked, so with 31 rows both the page number and the page count have to
    // reach 2.
    QVERIFY(FindText(canvas.Page(pages - 1), lastPage));
    // Element 0 is the name and element 1 the first month, each as its position and then its text.
    const QStringList row = TextsAtRow(first, 260);
    if (records == 0) {
        // An empty cell prints as 0, padded to ten characters.
        QCOMPARE(row.value(1), QStringLiteral("575          0"));
    } else {
        // The half goes away from zero: 12345.5 becomes 12,346.
        QCOMPARE(row.value(1), QStringLiteral("575     12,346"));
        // Rows are 52 apart, so the 30th lies at 260 + 52 x 29 = 1768 and has to be filled on the
        // first page in both cases.
        QVERIFY(TextsAtRow(first, 260 + 52 * 29).size() > 1);
        // Looks at the second row of the last page. With 31 records that page has one row, so
        // nothing stands there; with 30 it is a full row, the name and twelve months, 13 texts.
        QCOMPARE(TextsAtRow(canvas.Page(pages - 1), 260 + 52).size(), records == 31 ? 0 : 13);
    }
}

QTEST_MAIN(tst_Trends)
#include "tst_trends.moc"
