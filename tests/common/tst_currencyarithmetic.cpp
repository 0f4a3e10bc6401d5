/*
 * Checks mulDiv(), times() and dividedBy() of Currency on raw counts, so that the rounding shows
 * directly in whole numbers. One table holds integer ratios, the other a product and a quotient
 * for the same factor. failures() covers results out of range, a factor that is no number and zero
 * divisors, and ends with two results right at the edge of the range.
 */
#include "common/Currency.h"

#include <QTest>

#include <limits>

// Products and quotients of money: exact on the count, rounded to the nearest count, halves to even.
class tst_CurrencyArithmetic : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mulDiv_data();
    void mulDiv();
    void timesAndDividedBy_data();
    void timesAndDividedBy();
    void failures();
};

void tst_CurrencyArithmetic::mulDiv_data()
{
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<qint64>("numerator");
    QTest::addColumn<qint64>("denominator");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("tie to even, up") << qint64(5) << qint64(110) << qint64(100) << qint64(6);     // 5.5
    QTest::newRow("tie to even, down") << qint64(15) << qint64(110) << qint64(100) << qint64(16); // 16.5
    QTest::newRow("negative tie to even") << qint64(-25) << qint64(110) << qint64(100) << qint64(-28); // -27.5
    // 10000000 x 100 / 110 is 9090909.09, so the part below half is dropped.
    QTest::newRow("above half") << qint64(10000000) << qint64(100) << qint64(110) << qint64(9090909);
    QTest::newRow("negative divisor") << qint64(7) << qint64(1) << qint64(-2) << qint64(-4); // -3.5
    // The product leaves the 64-bit range before the quotient comes back into it.
    QTest::newRow("wide intermediate") << std::numeric_limits<qint64>::max() << qint64(100) << qint64(110)
                                       << qint64(8384883669867978006);
}

void tst_CurrencyArithmetic::mulDiv()
{
    QFETCH(qint64, raw);
    QFETCH(qint64, numerator);
    QFETCH(qint64, denominator);
    QFETCH(qint64, expected);
    QCOMPARE(Currency::fromRaw(raw).mulDiv(numerator, denominator).raw(), expected);
}

void tst_CurrencyArithmetic::timesAndDividedBy_data()
{
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<double>("factor");
    QTest::addColumn<qint64>("product");
    QTest::addColumn<qint64>("quotient");
    QTest::newRow("whole") << qint64(1234500) << 3.0 << qint64(3703500) << qint64(411500);
    // 3 x 0.5 is 1.5 and goes up to the even 2; 3 / 0.5 is exactly 6.
    QTest::newRow("half factor, ties to even") << qint64(3) << 0.5 << qint64(2) << qint64(6);
    QTest::newRow("tie of the product, to even") << qint64(5) << 0.5 << qint64(2) << qint64(10);
    // 0.1 is slightly above one tenth: 5 x 0.1 lies above the half.
    QTest::newRow("inexact factor") << qint64(5) << 0.1 << qint64(1) << qint64(50);
    QTest::newRow("negative") << qint64(-10000) << 1.5 << qint64(-15000) << qint64(-6667);
    // The quotient is about 1.2e38, far beyond a 64-bit count, while the product rounds to 0. The
    // next row turns the two around.
    QTest::newRow("tiny factor") << qint64(123456789) << 1e-30 << qint64(0) << std::numeric_limits<qint64>::min();
    QTest::newRow("huge divisor") << qint64(123456789) << 1e300 << std::numeric_limits<qint64>::min() << qint64(0);
}

void tst_CurrencyArithmetic::timesAndDividedBy()
{
    QFETCH(qint64, raw);
    QFETCH(double, factor);
    QFETCH(qint64, product);
    QFETCH(qint64, quotient);
    const Currency c = Currency::fromRaw(raw);
    // The minimum stands for "out of range".
    if (product == std::numeric_limits<qint64>::min())
        QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, c.times(factor));
    else
        QCOMPARE(c.times(factor).raw(), product);
    // Product and quotient are judged apart, because one may overflow while the other is an
    // ordinary number. No row can therefore ask for the smallest count as a real result.
    if (quotient == std::numeric_limits<qint64>::min())
        QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, c.dividedBy(factor));
    else
        QCOMPARE(c.dividedBy(factor).raw(), quotient);
}

void tst_CurrencyArithmetic::failures()
{
    const Currency max = Currency::fromRaw(std::numeric_limits<qint64>::max());
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, max.mulDiv(110, 100));
    // A ten-millionth more is enough: it adds about 9.2e11 counts to a value that has no room
    // left.
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, max.times(1.0000001));
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, max.dividedBy(0.9));
    // A NaN factor is reported as out of range. NaN compares false with any limit, so a range
    // check must be written in a form that refuses it.
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, Currency::fromYen(1).times(std::numeric_limits<double>::quiet_NaN()));
    QVERIFY_THROWS_EXCEPTION(CurrencyDivisionByZero, Currency::fromYen(1).mulDiv(1, 0));
    QVERIFY_THROWS_EXCEPTION(CurrencyDivisionByZero, Currency::fromYen(1).dividedBy(0.0));
    // The largest count needs 63 bits and a double holds 53, so a product taken in plain double
    // would come out as 2^63 and overflow.
    QCOMPARE(max.times(1.0), max);
    QCOMPARE(max.dividedBy(-1.0).raw(), -std::numeric_limits<qint64>::max());
}

QTEST_APPLESS_MAIN(tst_CurrencyArithmetic)
#include "tst_currencyarithmetic.moc"
