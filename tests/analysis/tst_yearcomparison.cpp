// The year-on-year figures per guest and per party on both engines: the year page's ratios,
// growth and cumulative ratio, the years shown, the month page with its total row, counts above
// 16 bits, and the two reports' pages and cells.
#include "TestDatabase.h"

#include "analysis/YearComparison.h"
#include "data/DbQuery.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

#include <QTest>

namespace {

// Writes a few sales slips into a scratch database, asks QueryYearComparison and
// QueryMonthComparison for their rows and compares these with expected figures, on the engine that
// the global test data names. yearText() and monthText() flatten a row to one line, so that a
// whole result is compared as a list of strings. Rows also go to PrintYearComparison and
// PrintMonthComparison, which draw on a TPrevX canvas that pageTexts() reads back. Tests that need
// a database make their own, so none depends on the order they run in; percentOf and
// yearReportPages do without one.
void addSlip(Db &db, QDate date, qint64 yen, int man, int woman = 0)
{
    DbQuery q(db, QStringLiteral("INSERT INTO SaleMast (SalesDate, SumTotal, Man, Woman) VALUES (?, ?, ?, ?)"));
    q.bind(0, date).bind(1, Currency::fromYen(yen)).bind(2, man).bind(3, woman).exec();
}

// 2022: 1,000,000 yen and 100 guests in May; 2023: 1,000,000 / 100 in May and 200,000 / 30 in
// July; 2024: 300,000 / 20 in January. Three slips in 2022, two each later.
void addYears(Db &db)
{
    // The 60 guests stand as 30 in Man and 30 in Woman, so May comes to 100 guests only when both
    // columns are added.
    addSlip(db, QDate(2022, 5, 1), 600000, 30, 30);
    addSlip(db, QDate(2022, 5, 20), 300000, 20);
    addSlip(db, QDate(2022, 5, 31), 100000, 20);
    addSlip(db, QDate(2023, 5, 1), 500000, 50);
    // With this slip May 2023 equals May 2022 in money and guests but has two slips against three,
    // so per party the count ratio is 66.66 where per guest it is 100.00.
    addSlip(db, QDate(2023, 5, 2), 500000, 25, 25);
    addSlip(db, QDate(2023, 7, 1), 200000, 30);
    addSlip(db, QDate(2024, 1, 10), 300000, 10, 10);
}

// A missing ratio becomes "-", which keeps it apart from a real ratio of 0.00. The ratios arrive
// already cut to two places, so the rounding of QString::number does not change them: 66.66 stays
// 66.66.
QString pct(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'f', 2) : QStringLiteral("-");
}

QString yearText(const YearComparisonRow &r)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
        .arg(r.year)
        .arg(r.sumPrice.toString(), pct(r.paSumPrice), QString::number(r.numGuest), pct(r.paNumGuest),
             r.custPrice ? r.custPrice->toString() : QStringLiteral("-"), pct(r.paCustPrice), pct(r.paZougenhi), pct(r.paRuikeihi));
}

// The ze fields are the year before and the co fields the year asked for, so 1000000/1200000 reads
// from 2022 to 2023. The total row shows 計 where the others show their month.
QString monthText(const MonthComparisonRow &r)
{
    return QStringLiteral("%1 %2/%3 %4 %5/%6 %7 %8/%9 %10")
        .arg(r.total ? QStringLiteral("計") : QString::number(r.month))
        .arg(r.zeSumPrice.toString(), r.coSumPrice.toString(), pct(r.paSumPrice))
        .arg(r.zeNumGuest)
        .arg(r.coNumGuest)
        .arg(pct(r.paNumGuest), r.zeCustPrice ? r.zeCustPrice->toString() : QStringLiteral("-"),
             r.coCustPrice ? r.coCustPrice->toString() : QStringLiteral("-"), pct(r.paCustPrice));
}

QStringList pageTexts(const TPrevX &canvas, int page)
{
    QStringList out;
    for (const PageItem &item : canvas.Page(page).items)
        if (item.kind == PageItemKind::Text)
            out << item.text;
    return out;
}

} // namespace

Q_DECLARE_METATYPE(SegmentUnit)

class tst_YearComparison : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // These rows are global data: Qt Test runs the test functions once for each of them, and
    // QFETCH_GLOBAL picks up the engine.
    void initTestCase_data() { AddEngineRows(); }
    void years_data();
    void years();
    void noSalesYetThisYear();
    void noSalesAtAll();
    void months_data();
    void months();
    void countsAbove16Bits();
    void yearEdgesAndExactSums();
    void sumsBeyondRangeRaise_data();
    void sumsBeyondRangeRaise();
    void percentOf_data();
    void percentOf();
    void yearReportPages_data();
    void yearReportPages();
    void reportCells();
};

void tst_YearComparison::years_data()
{
    QTest::addColumn<SegmentUnit>("unit");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("expected");
    // For 2023, 1,200,000 / 1,000,000 is 120.00, growth is the 200,000 gained over 1,000,000, and
    // the cumulative ratio is the running sum over the one before, 2,200,000 / 1,000,000. For 2024
    // that is 2,500,000 / 2,200,000, cut to 113.63. The spend of 2023 shows as 9230, but 162.50
    // comes from the finer 9230.76: 15000 / 9230 would give 162.51.
    QTest::newRow("guests") << SegmentUnit::Guest << QDate(2024, 6, 1)
                            << QStringList{"2022 1000000 - 100 - 10000 - - -",
                                           "2023 1200000 120.00 130 130.00 9230 92.30 20.00 220.00",
                                           "2024 300000 25.00 20 15.38 15000 162.50 -75.00 113.63"};
    // A party is one slip: 1,000,000 over three slips is 333333, and the 400000 of 2023 is 120.00
    // percent of it. Growth and cumulative ratio rest on money alone and match the rows above.
    QTest::newRow("parties") << SegmentUnit::Party << QDate(2024, 6, 1)
                             << QStringList{"2022 1000000 - 3 - 333333 - - -",
                                            "2023 1200000 120.00 3 100.00 400000 120.00 20.00 220.00",
                                            "2024 300000 25.00 1 33.33 300000 75.00 -75.00 113.63"};
    // Seen from 2023, the 2024 slips are not a year of their own.
    QTest::newRow("a year earlier") << SegmentUnit::Guest << QDate(2023, 12, 31)
                                    << QStringList{"2022 1000000 - 100 - 10000 - - -",
                                                   "2023 1200000 120.00 130 130.00 9230 92.30 20.00 220.00"};
}

void tst_YearComparison::years()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(SegmentUnit, unit);
    QFETCH(QDate, today);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    addYears(t.db());
    std::vector<YearComparisonRow> rows;
    MT_TRY(rows = QueryYearComparison(t.db(), unit, today));
    QStringList got;
    for (const auto &r : rows)
        got << yearText(r);
    QCOMPARE(got, expected);
    // The spend ratio of a year is the one of its month page's total row.
    for (const auto &r : rows) {
        std::vector<MonthComparisonRow> months;
        MT_TRY(months = QueryMonthComparison(t.db(), unit, r.year));
        QVERIFY(!months.empty() && months.front().total);
        // Compared as text, so that 2022, with no year before it, matches as "-" on both sides.
        QCOMPARE(pct(months.front().paCustPrice), pct(r.paCustPrice));
    }
}

void tst_YearComparison::sumsBeyondRangeRaise_data()
{
    QTest::addColumn<QStringList>("slips"); // "yyyy-MM-dd yen", one slip each
    QTest::addColumn<int>("monthsOf");      // 0: the year page; else the month page of that year
    // Money is a 64-bit count of ten-thousandths of a yen, so it ends near 922,337,203,685,477
    // yen. Three of these amounts, 900 trillion, still fit and the fourth goes over. The leading
    // blank parts the amount from the date.
    const QString large = QStringLiteral(" 300000000000000");
    QTest::newRow("the years' running sums")
        << QStringList{"2020-05-01" + large, "2021-05-01" + large, "2022-05-01" + large, "2023-05-01" + large} << 0;
    // The running sum of the two is 0 and fits; the change from one to the other is 1,200 trillion
    // yen and does not.
    QTest::newRow("the growth over a year of the other sign")
        << QStringList{QStringLiteral("2022-05-01 -600000000000000"), QStringLiteral("2023-05-01 600000000000000")} << 0;
    QTest::newRow("the year's total of its months")
        << QStringList{"2023-01-01" + large, "2023-02-01" + large, "2023-03-01" + large, "2023-04-01" + large} << 2023;
}

// Every year's and month's sum is within the range of money, but a figure made from them is not:
// the page raises rather than show a wrapped figure.
void tst_YearComparison::sumsBeyondRangeRaise()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QStringList, slips);
    QFETCH(int, monthsOf);
    TestDatabase t(engine, TestSchema::Current);
    for (const QString &slip : slips)
        addSlip(t.db(), QDate::fromString(slip.section(u' ', 0, 0), Qt::ISODate), slip.section(u' ', 1).toLongLong(), 1);
    if (monthsOf)
        QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, QueryMonthComparison(t.db(), SegmentUnit::Guest, monthsOf));
    else
        QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, QueryYearComparison(t.db(), SegmentUnit::Guest, QDate(2024, 6, 1)));
}

// A year with no slips still gets its row when it is the current one and an earlier year has
// sales.
void tst_YearComparison::noSalesYetThisYear()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addSlip(t.db(), QDate(2023, 3, 1), 50000, 5);
    std::vector<YearComparisonRow> rows;
    MT_TRY(rows = QueryYearComparison(t.db(), SegmentUnit::Guest, QDate(2024, 2, 1)));
    QCOMPARE(rows.size(), std::size_t(2));
    // 0 / 50,000 gives 0.00 and a growth of -100.00; the running sum stays at 50,000, hence
    // 100.00. With no guests there is no spend per guest, yet its ratio is 0.00 and not missing.
    QCOMPARE(yearText(rows[1]), QStringLiteral("2024 0 0.00 0 0.00 - 0.00 -100.00 100.00"));
}

// Without slips even the current year gets no row and the month page no total, and both reports
// answer false to an empty list.
void tst_YearComparison::noSalesAtAll()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    std::vector<YearComparisonRow> years;
    std::vector<MonthComparisonRow> months;
    MT_TRY(years = QueryYearComparison(t.db(), SegmentUnit::Guest, QDate(2024, 2, 1)));
    MT_TRY(months = QueryMonthComparison(t.db(), SegmentUnit::Guest, 2024));
    QVERIFY(years.empty());
    QVERIFY(months.empty());
    TPrevX canvas;
    QVERIFY(!PrintYearComparison(canvas, PrintSettings(), YearReportInput(), years));
    QVERIFY(!PrintMonthComparison(canvas, PrintSettings(), YearReportInput(), 2024, months));
}

void tst_YearComparison::months_data()
{
    QTest::addColumn<SegmentUnit>("unit");
    QTest::addColumn<int>("year");
    QTest::addColumn<QStringList>("expected");
    // Months with sales in either year are listed, after the total. The total's spend keeps two
    // decimals, 1,200,000 / 130 cut to 9230.76, while a month's is cut to whole yen: 200,000 / 30
    // is 6666.
    QTest::newRow("2023 guests") << SegmentUnit::Guest << 2023
                                 << QStringList{"計 1000000/1200000 120.00 100/130 130.00 10000/9230.76 92.30",
                                                "5 1000000/1000000 100.00 100/100 100.00 10000/10000 100.00",
                                                "7 0/200000 - 0/30 - -/6666 -"};
    // January has nothing before it, so its ratios are missing; May and July have nothing in 2024,
    // so theirs are 0.00, the spend ratio included.
    QTest::newRow("2024 guests") << SegmentUnit::Guest << 2024
                                 << QStringList{"計 1200000/300000 25.00 130/20 15.38 9230.76/15000 162.50",
                                                "1 0/300000 - 0/20 - -/15000 -",
                                                "5 1000000/0 0.00 100/0 0.00 10000/- 0.00",
                                                "7 200000/0 0.00 30/0 0.00 6666/- 0.00"};
    QTest::newRow("2023 parties") << SegmentUnit::Party << 2023
                                  << QStringList{"計 1000000/1200000 120.00 3/3 100.00 333333.33/400000 120.00",
                                                 "5 1000000/1000000 100.00 3/2 66.66 333333/500000 150.00",
                                                 "7 0/200000 - 0/1 - -/200000 -"};
    QTest::newRow("no year") << SegmentUnit::Guest << 0 << QStringList{};
}

void tst_YearComparison::months()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(SegmentUnit, unit);
    QFETCH(int, year);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    addYears(t.db());
    std::vector<MonthComparisonRow> rows;
    MT_TRY(rows = QueryMonthComparison(t.db(), unit, year));
    QStringList got;
    for (const auto &r : rows)
        got << monthText(r);
    QCOMPARE(got, expected);
}

// Man sums to 30,000 and Woman to 10,000, each within a signed 16-bit number, but the 40,000 they
// make together is not and would wrap to -25,536.
void tst_YearComparison::countsAbove16Bits()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addSlip(t.db(), QDate(2023, 8, 1), 2000000, 20000);
    addSlip(t.db(), QDate(2023, 8, 2), 2000000, 10000, 10000);
    std::vector<YearComparisonRow> rows;
    MT_TRY(rows = QueryYearComparison(t.db(), SegmentUnit::Guest, QDate(2023, 9, 1)));
    QCOMPARE(rows.size(), std::size_t(1));
    QCOMPARE(rows[0].numGuest, qint64(40000));
    QCOMPARE(rows[0].custPrice, std::optional<Currency>(Currency::fromYen(100)));
    std::vector<MonthComparisonRow> months;
    MT_TRY(months = QueryMonthComparison(t.db(), SegmentUnit::Guest, 2023));
    QCOMPARE(months[0].coNumGuest, qint64(40000));
    TPrevX canvas;
    YearReportInput in;
    QVERIFY(PrintYearComparison(canvas, PrintSettings(), in, rows));
    QVERIFY(pageTexts(canvas, 0).contains(QStringLiteral("         40,000")));
}

// Slips on the first and last days of the years fall in their own year and month, and sums beyond
// the 53 bits of a double stay exact to the ten-thousandth of a yen.
void tst_YearComparison::yearEdgesAndExactSums()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // A double steps by 16 at this size, so the 1 or 3 added to it would be lost if the sums went
    // through floating point.
    const qint64 large = qint64(9) << 53; // ten-thousandths of a yen
    DbQuery q(t.db(), QStringLiteral("INSERT INTO SaleMast (SalesDate, SumTotal, Man) VALUES (?, ?, 1)"));
    // The small amounts 1, 3 and 5 tell which year a New Year slip was counted in: 2024 must come
    // to large + 3, and the 5 of 2025 must turn up nowhere.
    const std::vector<std::pair<QDate, qint64>> slips{{QDate(2022, 12, 31), large}, {QDate(2023, 1, 1), 1},
                                                      {QDate(2023, 12, 31), large}, {QDate(2024, 1, 1), 3},
                                                      {QDate(2024, 12, 31), large}, {QDate(2025, 1, 1), 5}};
    for (const auto &[date, raw] : slips)
        q.bind(0, date).bind(1, Currency::fromRaw(raw)).exec();
    std::vector<YearComparisonRow> years;
    MT_TRY(years = QueryYearComparison(t.db(), SegmentUnit::Guest, QDate(2024, 6, 1)));
    QCOMPARE(years.size(), std::size_t(3));
    QCOMPARE(years[0].sumPrice.raw(), large);
    QCOMPARE(years[1].sumPrice.raw(), large + 1);
    // The slip of 31 December counts although the day given is 1 June: a year is summed to its
    // end.
    QCOMPARE(years[2].sumPrice.raw(), large + 3);
    QCOMPARE(years[2].numGuest, qint64(2));
    std::vector<MonthComparisonRow> months;
    MT_TRY(months = QueryMonthComparison(t.db(), SegmentUnit::Guest, 2024));
    QCOMPARE(months.size(), std::size_t(3));
    QCOMPARE(months[0].coSumPrice.raw(), large + 3);
    QCOMPARE(months[0].zeSumPrice.raw(), large + 1);
    QCOMPARE(months[1].month, 1);
    QCOMPARE(months[1].coSumPrice.raw(), 3);
    QCOMPARE(months[1].zeSumPrice.raw(), 1);
    QCOMPARE(months[2].month, 12);
    QCOMPARE(months[2].coSumPrice.raw(), large);
    QCOMPARE(months[2].zeSumPrice.raw(), large);
    QCOMPARE(months[2].coNumGuest, qint64(1));
}

void tst_YearComparison::percentOf_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<QString>("expected");
    QTest::newRow("exact") << 1200000.0 << 1000000.0 << "120.00";
    // 2 / 3 is 66.666...; rounding would give 66.67.
    QTest::newRow("cut, not rounded") << 2.0 << 3.0 << "66.66";
    // Rounding down instead of toward zero would give -66.67.
    QTest::newRow("negative cut toward zero") << -2.0 << 3.0 << "-66.66";
    // No ratio at all, rather than infinity.
    QTest::newRow("zero divisor") << 5.0 << 0.0 << "-";
    QTest::newRow("zero") << 0.0 << 7.0 << "0.00";
}

void tst_YearComparison::percentOf()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QTEST(pct(PercentOf(a, b)), "expected");
}

// A page holds 26 years, so these row counts sit on both sides of the first and second page
// breaks.
void tst_YearComparison::yearReportPages_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    QTest::newRow("26") << 26 << 1;
    QTest::newRow("27") << 27 << 2;
    QTest::newRow("52") << 52 << 2;
    QTest::newRow("53") << 53 << 3;
}

void tst_YearComparison::yearReportPages()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    std::vector<YearComparisonRow> list;
    for (int i = 0; i < rows; ++i) {
        YearComparisonRow r;
        r.year = 1950 + i;
        r.sumPrice = Currency::fromYen(1000);
        list.push_back(r);
    }
    TPrevX canvas;
    YearReportInput in;
    QVERIFY(PrintYearComparison(canvas, PrintSettings(), in, list));
    QCOMPARE(canvas.PageCount(), pages);
    const QStringList last = pageTexts(canvas, pages - 1);
    QVERIFY(last.contains(QStringLiteral("Page:%1/%2").arg(pages, 3).arg(pages, 3)));
    QVERIFY(last.contains(QString::number(1950 + rows - 1)));
    QVERIFY(last.contains(QStringLiteral("売上前年比（客単価）")));
    int years = 0;
    // A year cell is four characters long and 1950 or more; an amount of 1000 would be below that
    // even without a separator. The last page of 53 rows has 53 - 2 * 26 = 1 year.
    for (const QString &s : last)
        years += s.size() == 4 && s.toInt() >= 1950 ? 1 : 0;
    QCOMPARE(years, rows - (pages - 1) * 26);
}

void tst_YearComparison::reportCells()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addYears(t.db());
    std::vector<YearComparisonRow> years;
    std::vector<MonthComparisonRow> months;
    MT_TRY(years = QueryYearComparison(t.db(), SegmentUnit::Party, QDate(2024, 6, 1)));
    MT_TRY(months = QueryMonthComparison(t.db(), SegmentUnit::Guest, 2023));
    YearReportInput in;
    in.unit = SegmentUnit::Party;
    in.storeNo = QStringLiteral("7");
    in.storeName = QStringLiteral("駅前店");
    in.today = QDate(2024, 6, 1);
    TPrevX canvas;
    QVERIFY(PrintYearComparison(canvas, PrintSettings(), in, years));
    QCOMPARE(canvas.Orientation(), DMORIENT_LANDSCAPE);
    QStringList texts = pageTexts(canvas, 0);
    QVERIFY(texts.contains(QStringLiteral("売上前年比（組単価）")));
    QVERIFY(texts.contains(QStringLiteral("期間：2022年～2024年")));
    QVERIFY(texts.contains(QStringLiteral("組数")));
    QVERIFY(texts.contains(QStringLiteral("      120.00 ％")));
    QVERIFY(texts.contains(QStringLiteral("      -75.00 ％")));
    // 2022 has no year before: its ratios are not printed.
    QCOMPARE(texts.filter(QStringLiteral("％")).size(), 10);

    // The months were counted per guest, so the unit must change with them: the title follows it.
    in.unit = SegmentUnit::Guest;
    QVERIFY(PrintMonthComparison(canvas, PrintSettings(), in, 2023, months));
    // One page after a second report on the same canvas: printing starts the canvas afresh.
    QCOMPARE(canvas.PageCount(), 1);
    texts = pageTexts(canvas, 0);
    QVERIFY(texts.contains(QStringLiteral("売上前年同月比（客単価）")));
    QVERIFY(texts.contains(QStringLiteral("期間：2023年（前年 2022年）")));
    QVERIFY(texts.contains(QStringLiteral("合計")));
    QVERIFY(texts.contains(QStringLiteral("      9,230.76")));
    QVERIFY(texts.contains(QStringLiteral("2023/07")));
    QVERIFY(texts.contains(QStringLiteral("         6,666")));
}

QTEST_MAIN(tst_YearComparison)
#include "tst_yearcomparison.moc"
