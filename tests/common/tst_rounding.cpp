/*
 * Checks RoundCurrByMode on Currency amounts, and RoundUpTo, RoundDownTo, RoundHalfTo and
 * RoundToInt on doubles, including inputs at which they raise. Qt Test calls a _data slot first,
 * then the slot of the same name once per row, and QFETCH reads the columns by name and type.
 * RoundDownTo at 4 decimals is also held against a second calculation in long double: fixed edge
 * rows and a random sweep send a value down both paths and compare the bits. The test slots share
 * no state, so rows can be added or reordered.
 */
#include "common/Rounding.h"
#include "data/DbError.h"

#include <QRandomGenerator>
#include <QTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

Currency yen(const char *text)
{
    // The parse result is dereferenced directly, so text must be a valid amount. Starting from
    // text keeps an amount such as 1.005 exact, which a double could not.
    return *Currency::parse(QString::fromLatin1(text));
}

// Cutting toward zero at 4 decimals worked in extended precision, step by step as the rounders
// describe it: the reference the double arithmetic must match bit for bit. NaN for "raises".
double downToFourExtended(double value)
{
    // The product is formed in long double and then rounded to double before the cut, so that
    // second rounding is part of the reference. It tells more than plain double arithmetic only
    // where long double is the wider type.
    const double v = static_cast<double>(static_cast<long double>(value) * 10000.0L);
    // Written as a negated range test so that NaN, for which both comparisons are false, also ends
    // here. The lower bound is included and the upper is not, because int64 holds -2^63 but not
    // 2^63; casting a value outside that range would be undefined behaviour.
    if (!(v >= -9223372036854775808.0L && v < 9223372036854775808.0L))
        return std::numeric_limits<double>::quiet_NaN();
    // The integer cast drops the fraction toward zero, and the sign of a zero with it: -0.00005
    // gives v = -0.5, then 0, then +0.0.
    return static_cast<double>(static_cast<long double>(static_cast<std::int64_t>(v)) / 10000.0L);
}

double downToFour(double value)
{
    try {
        // The raised error becomes NaN, the same marker the reference uses, so one comparison
        // covers results and refusals.
        return RoundDownTo(4, value);
    } catch (const InvalidFloatOperation &) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

// The same bits (the sign of 0 included; every NaN alike).
bool sameDouble(double a, double b)
{
    // Comparing bits tells +0 from -0, which == would not. NaN needs its own test because NaNs may
    // differ in their bits.
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace

// Qt Test finds the test slots through moc and pairs a test with its rows by the _data suffix, so
// both names must change together.
class tst_Rounding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundCurrByMode_data();
    void roundCurrByMode();
    void roundCurrByModeOverflowRaises();
    void decimalRounders_data();
    void decimalRounders();
    void decimalRoundersOutOfRange();
    void roundToInt_data();
    void roundToInt();
    void downToFourAsExtended_data();
    void downToFourAsExtended();
    void downToFourSweep_data();
    void downToFourSweep();
};

void tst_Rounding::roundCurrByMode_data()
{
    // Column names and types must match the QFETCH calls in roundCurrByMode, and the values of a
    // row follow the order of the columns.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<Currency>("value");
    QTest::addColumn<Currency>("expected");
    QTest::newRow("half away, half up") << 0 << 0 << yen("12.5") << yen("13");
    QTest::newRow("half away, negative half") << 0 << 0 << yen("-12.5") << yen("-13");
    QTest::newRow("half away, just below half") << 0 << 0 << yen("12.4999") << yen("12");
    QTest::newRow("half away, 2 decimals") << 0 << 2 << yen("12.345") << yen("12.35");
    // The exact count decides: 1.005 yen is a tie at 2 decimals (unlike the double 1.005).
    QTest::newRow("half away, 1.005 at 2 decimals") << 0 << 2 << yen("1.005") << yen("1.01");
    // Negative decimals round to the left of the point: 1245 is 124.5 tens, which goes to 125
    // tens, or 1250.
    QTest::newRow("half away, tens") << 0 << -1 << yen("1245") << yen("1250");
    QTest::newRow("toward zero") << 1 << 0 << yen("12.9999") << yen("12");
    QTest::newRow("toward zero, negative") << 1 << 0 << yen("-12.9") << yen("-12");
    QTest::newRow("toward zero keeps an exact value") << 1 << 2 << yen("0.29") << yen("0.29");
    QTest::newRow("toward zero at 4 decimals") << 1 << 4 << yen("0.0029") << yen("0.0029");
    // 0.0001 is the smallest step a Currency holds, and it is still enough to move up a whole
    // unit.
    QTest::newRow("up, smallest excess") << 2 << 0 << yen("12.0001") << yen("13");
    QTest::newRow("up, whole stays") << 2 << 0 << yen("12") << yen("12");
    QTest::newRow("up, negative moves toward plus infinity") << 2 << 0 << yen("-12.9") << yen("-12");
    QTest::newRow("up, 1 decimal") << 2 << 1 << yen("1.2301") << yen("1.3");
    // At -3 decimals the unit is 1000, so an excess of 0.0001 is 1e-7 of a unit and is ignored,
    // while 0.0002 in the next row is 2e-7 and lifts the value to 13000.
    QTest::newRow("up, excess of 1e-7 unit counts as none") << 2 << -3 << yen("12000.0001") << yen("12000");
    QTest::newRow("up, excess above 1e-7 unit") << 2 << -3 << yen("12000.0002") << yen("13000");
    // Modes 3, 4 and 7 ignore decimals: here 12.345 becomes 12 and not 12.35.
    QTest::newRow("mode 3 rounds to whole units at 2 decimals") << 3 << 2 << yen("12.345") << yen("12");
    QTest::newRow("mode 4, half") << 4 << 2 << yen("12.5") << yen("13");
    QTest::newRow("mode 7, negative half") << 7 << 3 << yen("-2.5") << yen("-3");
    QTest::newRow("mode 5 leaves the value") << 5 << 0 << yen("12.5") << yen("12.5");
    QTest::newRow("mode -1 leaves the value") << -1 << 0 << yen("12.3456") << yen("12.3456");
    QTest::newRow("many decimals leave the value") << 0 << 6 << yen("1.2345") << yen("1.2345");
    QTest::newRow("largest value, toward zero")
        << 1 << 0 << Currency::fromRaw(std::numeric_limits<qint64>::max()) << yen("922337203685477");
}

void tst_Rounding::roundCurrByMode()
{
    QFETCH(int, mode);
    QFETCH(int, decimals);
    QFETCH(Currency, value);
    QFETCH(Currency, expected);
    // Comparing the text makes a failing row print both amounts.
    QCOMPARE(RoundCurrByMode(mode, decimals, value).toString(), expected.toString());
}

void tst_Rounding::roundCurrByModeOverflowRaises()
{
    // The raw count is in ten-thousandths, so max is 922337203685477.5807 and min is
    // -922337203685477.5808.
    const Currency max = Currency::fromRaw(std::numeric_limits<qint64>::max());
    const Currency min = Currency::fromRaw(std::numeric_limits<qint64>::min());
    // Rounding max to the next whole unit would need 922337203685478, whose raw count does not fit
    // in 64 bits.
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, RoundCurrByMode(0, 0, max));
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, RoundCurrByMode(2, 0, max));
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, RoundCurrByMode(0, 0, min));
    // Mode 2 moves toward plus infinity, so min shrinks in magnitude to a value that fits, where
    // mode 0 had to grow it and raised.
    QCOMPARE(RoundCurrByMode(2, 0, min).toString(), QStringLiteral("-922337203685477"));
}

void tst_Rounding::decimalRounders_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("up: excess below 1e-7") << "up" << 0 << 2.00000001 << 2.0;
    QTest::newRow("up: small excess") << "up" << 0 << 2.0001 << 3.0;
    QTest::newRow("up: negative toward plus infinity") << "up" << 0 << -2.5 << -2.0;
    QTest::newRow("up: 2 decimals") << "up" << 2 << 1.231 << 1.24;
    // The product 28.999999999999996 goes up to 29 and returns as 0.29; cutting the same product
    // down gives 0.28.
    QTest::newRow("up: whole value stays") << "up" << 2 << 0.29 << 0.29;
    QTest::newRow("up: hundreds") << "up" << -2 << 1201.0 << 1300.0;
    QTest::newRow("down: negative toward zero") << "down" << 0 << -2.7 << -2.0;
    QTest::newRow("down: 2 decimals") << "down" << 2 << 1.239 << 1.23;
    QTest::newRow("down: thousands") << "down" << -3 << 12345.0 << 12000.0;
    // 0.29 x 100 is stored as 28.999999999999996: the double, not the decimal text, decides.
    QTest::newRow("down: 0.29 at 2 decimals") << "down" << 2 << 0.29 << 0.28;
    QTest::newRow("down: 4 decimals") << "down" << 4 << 0.9999 << 0.9999;
    QTest::newRow("half: 2.5") << "half" << 0 << 2.5 << 3.0;
    QTest::newRow("half: -2.5") << "half" << 0 << -2.5 << -3.0;
    // 1.005 x 100 is 100.49999999999999 as a double, below the tie, so the result is 1.0 where the
    // Currency row for 1.005 gives 1.01.
    QTest::newRow("half: 1.005 at 2 decimals") << "half" << 2 << 1.005 << 1.0;
    // 2.675 x 100 is stored as exactly 267.5, a tie that goes away from zero.
    QTest::newRow("half: 2.675 at 2 decimals") << "half" << 2 << 2.675 << 2.68;
    // Adding 0.5 to this value in double gives exactly 1.0, so rounding by adding a half and
    // cutting would return 1. The row holds the rounder to 0.
    QTest::newRow("half: largest double below one half") << "half" << 0 << 0.49999999999999994 << 0.0;
    QTest::newRow("half: just below a negative half") << "half" << 0 << -2.4999999999999996 << -2.0;
    QTest::newRow("half: zero") << "half" << 2 << 0.0 << 0.0;
    QTest::newRow("half: tens") << "half" << -1 << -1245.0 << -1250.0;
    // RoundHalfTo answers 0 here, while RoundUpTo raises for the same 1e19 in
    // decimalRoundersOutOfRange.
    QTest::newRow("half: beyond the whole-number range gives 0") << "half" << 0 << 1e19 << 0.0;
    QTest::newRow("half: not a number gives 0") << "half" << 2 << std::numeric_limits<double>::quiet_NaN() << 0.0;
}

void tst_Rounding::decimalRounders()
{
    QFETCH(QString, routine);
    QFETCH(int, decimals);
    QFETCH(double, value);
    QFETCH(double, expected);
    double result = 0;
    // Any name other than up or down runs RoundHalfTo, so a new row must spell its routine
    // exactly.
    if (routine == u"up")
        result = RoundUpTo(decimals, value);
    else if (routine == u"down")
        result = RoundDownTo(decimals, value);
    else
        result = RoundHalfTo(decimals, value);
    // Exact double comparison: the result is w / 10^decimals, the double nearest to the decimal.
    QCOMPARE(result, expected);
}

void tst_Rounding::decimalRoundersOutOfRange()
{
    QVERIFY_THROWS_EXCEPTION(InvalidFloatOperation, RoundUpTo(0, 1e19));
    // The scaled value is what must fit: -1e18 is within 64 bits, but times 100 it is -1e20.
    QVERIFY_THROWS_EXCEPTION(InvalidFloatOperation, RoundDownTo(2, -1e18));
    QVERIFY_THROWS_EXCEPTION(InvalidFloatOperation, RoundDownTo(0, std::numeric_limits<double>::infinity()));
    QCOMPARE(RoundDownTo(0, 9.2e18), 9.2e18);
}

void tst_Rounding::roundToInt_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("inRange");
    QTest::addColumn<int>("expected");
    QTest::newRow("half up") << 2.5 << true << 3;
    QTest::newRow("negative half") << -2.5 << true << -3;
    QTest::newRow("below half") << 2.4999999999999996 << true << 2;
    QTest::newRow("largest double below one half") << 0.49999999999999994 << true << 0;
    // The limit applies after rounding: 2147483647.4 rounds to the largest int and passes, while
    // 2147483647.5 would become 2147483648 and raises.
    QTest::newRow("largest") << 2147483647.4 << true << std::numeric_limits<int>::max();
    QTest::newRow("smallest") << -2147483648.4 << true << std::numeric_limits<int>::min();
    QTest::newRow("above the range") << 2147483647.5 << false << 0;
    QTest::newRow("below the range") << -2147483648.5 << false << 0;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false << 0;
}

void tst_Rounding::roundToInt()
{
    QFETCH(double, value);
    QFETCH(bool, inRange);
    QFETCH(int, expected);
    // For rows out of range the expected column is a filler and is not compared.
    if (inRange)
        QCOMPARE(RoundToInt(value), expected);
    else
        QVERIFY_THROWS_EXCEPTION(std::range_error, RoundToInt(value));
}


// RoundDownTo(4, ...) works in double; it must give what the extended steps give, bit for bit.
void tst_Rounding::downToFourAsExtended_data()
{
    QTest::addColumn<double>("value");
    const double inf = std::numeric_limits<double>::infinity();
    const double limit = 9223372036854775808.0 / 10000.0; // where v reaches 2^63
    QTest::newRow("exact ten-thousandth") << 0.9999;
    QTest::newRow("a hair below a ten-thousandth") << std::nextafter(0.0003, 0.0);
    QTest::newRow("a hair above a ten-thousandth") << std::nextafter(0.0003, 1.0);
    // The double below 1 times 10000 rounds to about 9999.999999999998, not to 10000, so the cut
    // gives 0.9999.
    QTest::newRow("a hair below 1") << std::nextafter(1.0, 0.0);
    QTest::newRow("negative exact") << -12.3456;
    QTest::newRow("negative, a hair toward zero") << std::nextafter(-12.3456, 0.0);
    QTest::newRow("negative, a hair away from zero") << std::nextafter(-12.3456, -100.0);
    QTest::newRow("negative below a ten-thousandth gives 0") << -0.00005;
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative zero") << -0.0;
    QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min();
    QTest::newRow("smallest normal, negative") << -std::numeric_limits<double>::min();
    QTest::newRow("2^53 / 10^4") << 9007199254740992.0 / 10000.0;
    QTest::newRow("huge, just within the range") << std::nextafter(limit, 0.0);
    // The smallest value whose v is 2^63 (no 64-bit whole number) and the largest below it.
    const double first = [limit] {
        // Steps down until the double product drops below 2^63, then one step back up. Doubles are
        // 0.125 apart here: limit is 922337203685477.625, and the next one down, ending in .5,
        // already gives 2^63 - 1024, so first comes out equal to limit.
        double x = limit;
        while (x * 10000.0 >= 9223372036854775808.0)
            x = std::nextafter(x, 0.0);
        return std::nextafter(x, 1e300);
    }();
    QTest::newRow("huge, v at 2^63") << first;
    QTest::newRow("huge, v just below 2^63") << std::nextafter(first, 0.0);
    // -2^63 does fit in 64 bits, so this row yields a number where its positive twin raises.
    QTest::newRow("huge negative, v at -2^63") << -first;
    QTest::newRow("huge, at the range") << limit;
    QTest::newRow("huge negative, at the range") << -limit;
    QTest::newRow("huge negative, just beyond the range") << std::nextafter(-limit, -inf);
    QTest::newRow("largest double") << std::numeric_limits<double>::max();
    QTest::newRow("infinity") << inf;
    QTest::newRow("minus infinity") << -inf;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
}

void tst_Rounding::downToFourAsExtended()
{
    QFETCH(double, value);
    const double got = downToFour(value);
    const double want = downToFourExtended(value);
    // QCOMPARE on doubles allows a small relative difference, so the bit check goes through
    // QVERIFY2. 17 significant digits are enough to identify the exact double in the message.
    QVERIFY2(sameDouble(got, want), qPrintable(QStringLiteral("%1: %2, extended %3")
                                                   .arg(value, 0, 'g', 17)
                                                   .arg(got, 0, 'g', 17)
                                                   .arg(want, 0, 'g', 17)));
}

// Random values of each kind, compared with the extended steps.
void tst_Rounding::downToFourSweep_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("any bits of any size") << "bits";
    QTest::newRow("ten-thousandths and their neighbours") << "decimals";
    QTest::newRow("products of quantities and factors") << "products";
    QTest::newRow("near the end of the range") << "huge";
}

void tst_Rounding::downToFourSweep()
{
    QFETCH(QString, kind);
    // A fixed seed gives the same values on each run, so a failure can be repeated. The generator
    // restarts for each row, which keeps the kinds independent of one another.
    QRandomGenerator rng(20261215);
    for (int i = 0; i < 200000; ++i) {
        double value = 0;
        if (kind == u"bits") {
            // Exponents from 2^-40 to 2^70, any significand, either sign.
            const std::uint64_t exponent = 1023 - 40 + rng.bounded(111);
            // Bit 63 is the sign, the next 11 bits the exponent and the low 52 the significand.
            // The biased exponent stays within 983 to 1093, so no zero, subnormal, infinity or NaN
            // arises here; the fixed rows cover those. The largest sizes pass the 64-bit range and
            // test the raising path.
            value = std::bit_cast<double>((std::uint64_t(rng.bounded(2)) << 63) | (exponent << 52)
                                          | (rng.generate64() & ((std::uint64_t(1) << 52) - 1)));
        } else if (kind == u"decimals") {
            // The remainder is made signed before the subtraction, which would otherwise wrap.
            // Values run from -5000000 to 4999999.9999.
            const double d = double(qint64(rng.generate64() % 100000000000ULL) - 50000000000LL) / 10000.0;
            // From -3 to 3 neighbouring doubles away; 0 keeps the ten-thousandth itself.
            const int step = int(rng.bounded(7)) - 3;
            value = d;
            for (int s = 0; s < std::abs(step); ++s)
                value = std::nextafter(value, step < 0 ? -1e300 : 1e300);
        } else if (kind == u"products") {
            const double q = double(1 + rng.bounded(5000)) / double(1 + rng.bounded(8));
            const double f = double(rng.bounded(100000000)) / 10000.0 / double(1 + rng.bounded(30));
            value = static_cast<double>(static_cast<long double>(q) * f);
        } else {
            // The factor lies between 1 - 1e-12 and 1, which puts the value within about 922 of
            // either end of the range.
            value = (rng.bounded(2) ? 1.0 : -1.0) * 9223372036854775808.0 / 10000.0
                    * (1.0 - rng.generateDouble() * 1e-12);
        }
        const double got = downToFour(value);
        const double want = downToFourExtended(value);
        // QFAIL returns from the slot, so a row stops at its first mismatch, and the message is
        // built only then.
        if (!sameDouble(got, want))
            QFAIL(qPrintable(QStringLiteral("%1: %2, extended %3")
                                 .arg(value, 0, 'g', 17)
                                 .arg(got, 0, 'g', 17)
                                 .arg(want, 0, 'g', 17)));
    }
}

// No application object is created, so tests added here must not depend on one. The moc file is
// included because the Q_OBJECT class is defined in this source and not in a header.
QTEST_APPLESS_MAIN(tst_Rounding)
#include "tst_rounding.moc"
