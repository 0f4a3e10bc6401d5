#include "common/StockArithmetic.h"

#include <QTest>

class tst_StockArithmetic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stockTakeLine_data();
    void stockTakeLine();
    void stockTakeLineRefusesNoPerCase();
    void splitIntoCases_data();
    void splitIntoCases();
    void splitCaseFraction_data();
    void splitCaseFraction();
    void multiplyTexts_data();
    void multiplyTexts();
};

void tst_StockArithmetic::stockTakeLine_data()
{
    QTest::addColumn<QStringList>("inputs"); // book cases, book loose, counted cases, counted loose, per case
    QTest::addColumn<QStringList>("outputs"); // counted cases, loose; difference cases, loose; counted and difference in cases
    QTest::newRow("count below book") << QStringList{"3", "4", "2", "10", "12"} << QStringList{"2", "10", "0", "6", "2.833", "0.5"};
    QTest::newRow("count above book") << QStringList{"3", "4", "4", "0", "12"} << QStringList{"4", "0", "0", "-8", "4", "-0.667"};
    QTest::newRow("loose beyond a case") << QStringList{"0", "30", "0", "25", "12"} << QStringList{"2", "1", "0", "5", "2.083", "0.417"};
    QTest::newRow("fractional pieces") << QStringList{"1", "0.5", "0", "0.25", "2"} << QStringList{"0", "0.25", "1", "0.25", "0.125", "1.125"};
    QTest::newRow("unreadable texts count 0") << QStringList{"x", "", "1", "abc", "6"} << QStringList{"1", "0", "-1", "0", "1", "-1"};
    QTest::newRow("loose rounding to a case is carried") << QStringList{"3", "0", "0", "23.9999", "12"} << QStringList{"2", "0", "1", "0", "2", "1"};
    QTest::newRow("carried below zero") << QStringList{"0", "0", "0", "23.9999", "12"} << QStringList{"2", "0", "-2", "0", "2", "-2"};
    QTest::newRow("roles swapped: difference in the count") << QStringList{"3", "4", "0", "6", "12"} << QStringList{"0", "6", "2", "10", "0.5", "2.833"};
}

void tst_StockArithmetic::stockTakeLine()
{
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, outputs);
    const std::optional<StockTakeLine> line = CalcStockTakeLine(inputs[0], inputs[1], inputs[2], inputs[3], inputs[4]);
    QVERIFY(line);
    QCOMPARE(QStringList({line->countCases, line->countLoose, line->diffCases, line->diffLoose, line->countInCases, line->diffInCases}),
             outputs);
}

void tst_StockArithmetic::stockTakeLineRefusesNoPerCase()
{
    QVERIFY(!CalcStockTakeLine(u"3", u"4", u"2", u"10", u"0"));
    QVERIFY(!CalcStockTakeLine(u"3", u"4", u"2", u"10", u""));
    QVERIFY(!CalcStockTakeLine(u"1e308", u"0", u"0", u"0", u"1e308"));
}

void tst_StockArithmetic::splitIntoCases_data()
{
    QTest::addColumn<double>("qty");
    QTest::addColumn<double>("perCase");
    QTest::addColumn<double>("inCases");
    QTest::addColumn<double>("cases");
    QTest::addColumn<double>("loose");
    QTest::newRow("25 at 12") << 25.0 << 12.0 << 2.083 << 2.0 << 1.0;
    QTest::newRow("whole cases") << 24.0 << 12.0 << 2.0 << 2.0 << 0.0;
    QTest::newRow("less than a case") << 5.0 << 12.0 << 0.417 << 0.0 << 5.0;
    QTest::newRow("negative") << -25.0 << 12.0 << -2.083 << -2.0 << -1.0;
    QTest::newRow("rounds up to whole cases") << 23.9999 << 12.0 << 2.0 << 2.0 << 0.0;
    QTest::newRow("cases from the exact quotient") << 2999.6 << 1000.0 << 3.0 << 2.0 << 999.6;
    QTest::newRow("negative, exact quotient") << -2999.6 << 1000.0 << -3.0 << -2.0 << -999.6;
    QTest::newRow("negative loose carried") << -23.9999 << 12.0 << -2.0 << -2.0 << 0.0;
    QTest::newRow("fractional pieces") << 7.5 << 3.0 << 2.5 << 2.0 << 1.5;
    QTest::newRow("no pieces per case") << 25.0 << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("no quantity") << 0.0 << 12.0 << 0.0 << 0.0 << 0.0;
}

void tst_StockArithmetic::splitIntoCases()
{
    QFETCH(double, qty);
    QFETCH(double, perCase);
    QFETCH(double, inCases);
    QFETCH(double, cases);
    QFETCH(double, loose);
    const CaseSplit s = SplitIntoCases(qty, perCase);
    QCOMPARE(s.inCases, inCases);
    QCOMPARE(s.cases, cases);
    QCOMPARE(s.loose + 0.0, loose); // + 0.0: -0 compares equal to 0
}

void tst_StockArithmetic::splitCaseFraction_data()
{
    QTest::addColumn<double>("inCases");
    QTest::addColumn<double>("perCase");
    QTest::addColumn<double>("cases");
    QTest::addColumn<double>("loose");
    QTest::newRow("half a case") << 0.5 << 12.0 << 0.0 << 6.0;
    QTest::newRow("negative") << -1.25 << 12.0 << -1.0 << -3.0;
    QTest::newRow("typed case total") << 2.083 << 12.0 << 2.0 << 0.996;
    QTest::newRow("no pieces per case") << 1.5 << 0.0 << 0.0 << 0.0;
    QTest::newRow("no quantity") << 0.0 << 12.0 << 0.0 << 0.0;
}

void tst_StockArithmetic::splitCaseFraction()
{
    QFETCH(double, inCases);
    QFETCH(double, perCase);
    QFETCH(double, cases);
    QFETCH(double, loose);
    const CaseSplit s = SplitCaseFraction(inCases, perCase);
    QCOMPARE(s.cases + 0.0, cases);
    QCOMPARE(s.loose, loose);
}

void tst_StockArithmetic::multiplyTexts_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("product");
    QTest::newRow("cut at four decimals") << "1.23456" << "1" << 1.2345;
    QTest::newRow("negative cut toward zero") << "-0.33333" << "3" << -0.9999;
    QTest::newRow("exact") << "2.5" << "4" << 10.0;
    QTest::newRow("no number") << "abc" << "4" << 0.0;
    QTest::newRow("too large to cut") << "1e200" << "1e100" << 1e300;
}

void tst_StockArithmetic::multiplyTexts()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, product);
    QCOMPARE(MultiplyTexts(a, b), product);
}

QTEST_APPLESS_MAIN(tst_StockArithmetic)
#include "tst_stockarithmetic.moc"
