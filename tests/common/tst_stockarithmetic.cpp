#include "common/StockArithmetic.h"

#include "common/Rounding.h"

#include <QTest>

#include <limits>

class tst_StockArithmetic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitIntoCases_data();
    void splitIntoCases();
    void multiplyTexts_data();
    void multiplyTexts();
    void exactDecimal_data();
    void exactDecimal();
    void stockValue_data();
    void stockValue();
    void journalQuantity_data();
    void journalQuantity();
};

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

void tst_StockArithmetic::exactDecimal_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("decimals");
    QTest::newRow("85.101 as typed") << 85.101 << "85101" << 3;
    QTest::newRow("a product snapped back") << RoundHalfTo(9, 0.085101 * 1000) << "85101" << 3;
    QTest::newRow("whole") << 1000.0 << "1000" << 0;
    QTest::newRow("negative") << -114.99995 << "-11499995" << 5;
    QTest::newRow("small") << 1e-5 << "1" << 5;
    QTest::newRow("zero") << 0.0 << "0" << 0;
}

// A double is read as the shortest decimal that gives it back.
void tst_StockArithmetic::exactDecimal()
{
    QFETCH(double, value);
    QFETCH(QString, digits);
    QFETCH(int, decimals);
    const std::optional<ExactDecimal> d = ExactDecimalOf(value);
    QVERIFY(d);
    QCOMPARE(QString::number(qint64(d->digits)), digits);
    QCOMPARE(d->decimals, decimals);
    QVERIFY(!ExactDecimalOf(std::numeric_limits<double>::infinity()));
    QVERIFY(!ExactDecimalOf(1e20));
}

void tst_StockArithmetic::stockValue_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("price");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("perCase");
    QTest::addColumn<QString>("value");
    QTest::newRow("168.49998 half away") << 0 << "1980" << 85.101 << 1000.0 << "168";
    QTest::newRow("118.99998 toward zero") << 1 << "1980" << 60.101 << 1000.0 << "118";
    QTest::newRow("118.99998 up") << 2 << "1980" << 60.101 << 1000.0 << "119";
    QTest::newRow("94 pieces at 12 a case") << 0 << "2400" << 94.0 << 12.0 << "18800";
    QTest::newRow("a half") << 0 << "1" << 0.5 << 1.0 << "1";
    QTest::newRow("a negative half") << 0 << "1" << -0.5 << 1.0 << "-1";
    QTest::newRow("negative up") << 2 << "3" << -0.5 << 1.0 << "-1";
    QTest::newRow("kept at 4 decimals") << -1 << "1980" << 85.101 << 1000.0 << "168.5";
    QTest::newRow("price with decimals") << 0 << "100.5" << 1.5 << 1.0 << "151";
    QTest::newRow("no contents") << 0 << "100" << 5.0 << 0.0 << "0";
}

// A stock's value: the exact product rounded once by the mode.
void tst_StockArithmetic::stockValue()
{
    QFETCH(int, mode);
    QFETCH(QString, price);
    QFETCH(double, quantity);
    QFETCH(double, perCase);
    QFETCH(QString, value);
    QCOMPARE(StockValue(mode, *Currency::parse(price), quantity, perCase).toString(), value);
}

void tst_StockArithmetic::journalQuantity_data()
{
    QTest::addColumn<double>("contents");
    QTest::addColumn<double>("cut");
    QTest::addColumn<double>("up");
    QTest::newRow("2.877 as it is") << 2.877 << 2.877 << 2.877;
    QTest::newRow("-115 from a binary product") << RoundHalfTo(9, -115.0 / 450 * 450) << -115.0 << -115.0;
    QTest::newRow("beyond 4 decimals") << 0.87655 << 0.8765 << 0.8766;
    QTest::newRow("negative beyond 4 decimals") << -114.99995 << -114.9999 << -114.9999;
    QTest::newRow("below a ten-thousandth") << 0.00001 << 0.0 << 0.0001;
}

// The journal takes a quantity of at most 4 decimals as it is; beyond them the save cuts and the
// rebuild rounds up, on the exact decimal.
void tst_StockArithmetic::journalQuantity()
{
    QFETCH(double, contents);
    QFETCH(double, cut);
    QFETCH(double, up);
    QCOMPARE(JournalQuantity(contents, false), cut);
    QCOMPARE(JournalQuantity(contents, true), up);
}

QTEST_APPLESS_MAIN(tst_StockArithmetic)
#include "tst_stockarithmetic.moc"
