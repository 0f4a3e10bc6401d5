/*
 * Checks the arithmetic of stock quantities and money against results worked out by hand:
 * splitting into cases, cutting products, valuing stock, and adding and dividing exact decimals.
 * Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once for
 * each row, which fetches the columns by name. The tables for sums and quotients write their input
 * as short text terms, which sumOf turns into a DecimalSum. The rows share no state, so they can
 * be added or reordered freely.
 */
#include "common/StockArithmetic.h"

#include "common/Conversions.h"
#include "common/Rounding.h"

#include <QTest>

#include <limits>

namespace {

// Gives the double a figure parses to, so "0.1" enters a sum as the double nearest to 0.1. That is
// the input whose decimal the sum has to find again.
double figure(const QString &text)
{
    return ParseFloat(text).value();
}

// A sum of terms, each written as its kind and figure: "q0.1" a quantity, "m100.1234" an amount of
// money, "p100.1234*0.123" a price times a quantity, "s(q0.1;q0.2)" a sum added as a whole.
DecimalSum sumOf(const QStringList &terms)
{
    // Terms are added from left to right, and the order matters to the tests: it decides whether
    // the sum or the new term has to be scaled to more decimals.
    DecimalSum sum;
    for (const QString &t : terms) {
        const QString f = t.mid(1);
        switch (t.at(0).unicode()) {
        case 'q':
            sum.add(figure(f));
            break;
        case 'm':
            // The parsed amount is used without a check, so the tables may hold only text that
            // Currency::parse accepts.
            sum.add(*Currency::parse(f));
            break;
        case 'p':
            // The text before the first asterisk is the price and the rest is the quantity:
            // "p100.1234*0.123" gives 100.1234 and 0.123.
            sum.addProduct(*Currency::parse(f.section(u'*', 0, 0)), figure(f.section(u'*', 1)));
            break;
        case 's':
            // The brackets are dropped and the inside is split at its semicolons: "(q0.1;q0.2)"
            // becomes q0.1 and q0.2. An inner sum of several terms would be cut at its own
            // semicolons, so such sums go one level deep.
            sum.add(sumOf(f.mid(1, f.size() - 2).split(u';')));
            break;
        default:
            // A mistyped kind stops the whole run here and does not pass as a term left out.
            qFatal("no such term");
        }
    }
    return sum;
}

} // namespace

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
    void decimalSum_data();
    void decimalSum();
    void quotient_data();
    void quotient();
};

void tst_StockArithmetic::splitIntoCases_data()
{
    QTest::addColumn<double>("qty");
    QTest::addColumn<double>("perCase");
    // The quantity in cases is rounded to 3 decimals: 25 / 12 = 2.08333.. gives 2.083 and 5 / 12 =
    // 0.41666.. gives 0.417.
    QTest::addColumn<double>("inCases");
    QTest::addColumn<double>("cases");
    QTest::addColumn<double>("loose");
    QTest::newRow("25 at 12") << 25.0 << 12.0 << 2.083 << 2.0 << 1.0;
    QTest::newRow("whole cases") << 24.0 << 12.0 << 2.0 << 2.0 << 0.0;
    QTest::newRow("less than a case") << 5.0 << 12.0 << 0.417 << 0.0 << 5.0;
    QTest::newRow("negative") << -25.0 << 12.0 << -2.083 << -2.0 << -1.0;
    // 23.9999 over 12 leaves 11.9999 loose, which counts as a full case: 2 cases and nothing
    // loose.
    QTest::newRow("rounds up to whole cases") << 23.9999 << 12.0 << 2.0 << 2.0 << 0.0;
    // The whole cases do not come from the rounded figure. 2999.6 / 1000 = 2.9996 shows as 3.0 in
    // cases, yet only 2 are full and 999.6 pieces stay loose.
    QTest::newRow("cases from the exact quotient") << 2999.6 << 1000.0 << 3.0 << 2.0 << 999.6;
    QTest::newRow("negative, exact quotient") << -2999.6 << 1000.0 << -3.0 << -2.0 << -999.6;
    QTest::newRow("negative loose carried") << -23.9999 << 12.0 << -2.0 << -2.0 << 0.0;
    QTest::newRow("fractional pieces") << 7.5 << 3.0 << 2.5 << 2.0 << 1.5;
    // With 0 pieces per case nothing is divided and all three results are 0, the loose pieces too,
    // although the quantity is 25.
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
    // QCOMPARE allows doubles a relative difference of about one in 10^12, which absorbs the
    // binary remainder of a figure such as 999.6. An expected 0 has to be met exactly.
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
    // The exact product is -0.99999. Cutting toward zero gives -0.9999, where rounding would give
    // -1.
    QTest::newRow("negative cut toward zero") << "-0.33333" << "3" << -0.9999;
    QTest::newRow("exact") << "2.5" << "4" << 10.0;
    // Text that is no number counts as 0 and raises no error.
    QTest::newRow("no number") << "abc" << "4" << 0.0;
    // 1e300 is far too large to be scaled for cutting, so the product comes back as it is.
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
    // The value equals digits divided by 10 to the power of decimals: 85.101 is 85101 with 3
    // decimals.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("decimals");
    QTest::newRow("85.101 as typed") << 85.101 << "85101" << 3;
    // The binary product 0.085101 * 1000 may land beside the double nearest to 85.101. Rounding to
    // 9 decimals brings it back, so the short decimal is found again.
    QTest::newRow("a product snapped back") << RoundHalfTo(9, 0.085101 * 1000) << "85101" << 3;
    // Zeros in front of the decimal point stay in the digits: 1000 is 1000 with 0 decimals, never
    // 1 with a negative count.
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
    // The cast is only there to print the digits, and the table's values all fit in 64 bits.
    QCOMPARE(QString::number(qint64(d->digits)), digits);
    QCOMPARE(d->decimals, decimals);
    // Infinity and numbers as large as 1e20 have no exact decimal and give an empty result, so a
    // caller has to check before using it. These two checks do not depend on the row.
    QVERIFY(!ExactDecimalOf(std::numeric_limits<double>::infinity()));
    QVERIFY(!ExactDecimalOf(1e20));
}

void tst_StockArithmetic::stockValue_data()
{
    // The modes used here are 0 for halves away from zero, 1 toward zero, 2 up, and -1 for keeping
    // 4 decimals.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("price");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("perCase");
    QTest::addColumn<QString>("value");
    // 1980 x 85.101 / 1000 = 168.49998, which rounds to 168. Rounding to 4 decimals on the way
    // would make it 168.5 and then 169, so the value may be rounded only once.
    QTest::newRow("168.49998 half away") << 0 << "1980" << 85.101 << 1000.0 << "168";
    QTest::newRow("118.99998 toward zero") << 1 << "1980" << 60.101 << 1000.0 << "118";
    QTest::newRow("118.99998 up") << 2 << "1980" << 60.101 << 1000.0 << "119";
    // 2400 x 94 / 12 is exactly 18800. Taking 94 pieces as 7.833 cases first would give 18799.2.
    QTest::newRow("94 pieces at 12 a case") << 0 << "2400" << 94.0 << 12.0 << "18800";
    QTest::newRow("a half") << 0 << "1" << 0.5 << 1.0 << "1";
    QTest::newRow("a negative half") << 0 << "1" << -0.5 << 1.0 << "-1";
    // Up means toward the larger number, not away from zero: -1.5 becomes -1.
    QTest::newRow("negative up") << 2 << "3" << -0.5 << 1.0 << "-1";
    QTest::newRow("kept at 4 decimals") << -1 << "1980" << 85.101 << 1000.0 << "168.5";
    QTest::newRow("price with decimals") << 0 << "100.5" << 1.5 << 1.0 << "151";
    // Contents of 0 make the value 0 and do not cause a division by zero.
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
    // Dividing by 450 and multiplying again can miss -115 by a last binary digit. Without the
    // rounding to 9 decimals such a trace could count as a fifth decimal and be cut or raised.
    QTest::newRow("-115 from a binary product") << RoundHalfTo(9, -115.0 / 450 * 450) << -115.0 << -115.0;
    QTest::newRow("beyond 4 decimals") << 0.87655 << 0.8765 << 0.8766;
    // Both columns agree for a negative quantity, since cutting goes toward zero and rounding up
    // goes toward the larger number: -114.99995 gives -114.9999 either way.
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
    // The flag picks the rounding: false cuts and true rounds up.
    QCOMPARE(JournalQuantity(contents, false), cut);
    QCOMPARE(JournalQuantity(contents, true), up);
}

void tst_StockArithmetic::decimalSum_data()
{
    QTest::addColumn<QStringList>("terms");
    QTest::addColumn<QString>("value"); // the nearest double, as its shortest text
    QTest::addColumn<bool>("exact");
    QTest::addColumn<bool>("zero");
    // In doubles 0.1 + 0.2 - 0.3 is 5.551115123125783e-17.
    QTest::newRow("0.1 + 0.2 - 0.3 is 0") << QStringList{"q0.1", "q0.2", "q-0.3"} << "0" << true << true;
    QTest::newRow("zero terms add nothing") << QStringList{"q0", "m0", "p0*5", "p5*0"} << "0" << true << true;
    // 100.1234 + 0.00001: the sum's 4 decimals grow to the term's 5.
    QTest::newRow("a finer term scales the sum") << QStringList{"m100.1234", "q0.00001"} << "100.12341" << true << false;
    // 0.00001 + 100: the term's 4 decimals grow to the sum's 5.
    QTest::newRow("a coarser term is scaled to the sum") << QStringList{"q0.00001", "m100"} << "100.00001" << true << false;
    // 0.25 + 0.75 is 1.00, whose zeros do not count as decimals; adding 0.5 gives 1.5.
    QTest::newRow("trailing zeros are no decimals") << QStringList{"q0.25", "q0.75", "q0.5"} << "1.5" << true << false;
    // 1001234 x 123 ten-millionths.
    QTest::newRow("a product exactly") << QStringList{"p100.1234*0.123"} << "12.3151782" << true << false;
    // 1980 x 0.085101 = 168.49998, and the sign of the quantity carries over to the product.
    QTest::newRow("a product of a negative quantity") << QStringList{"p1980*-0.085101"} << "-168.49998" << true << false;
    QTest::newRow("below 1, negative: leading zeros") << QStringList{"q-85.10045", "q85.1"} << "-0.00045" << true << false;
    QTest::newRow("a sum added as a whole") << QStringList{"s(q0.1;q0.2)", "q-0.3"} << "0" << true << true;
    // 1e17 scaled to the 30 decimals of 1e-30 leaves 127 bits: the rest in long double.
    QTest::newRow("a term 30 decimals finer than 1e17") << QStringList{"q1e17", "q1e-30"} << "1e+17" << false << false;
    // 1e18 is already too large for an exact decimal, while 1e17 in the row above still has one.
    // The sum goes on in long double and reports itself as not exact.
    QTest::newRow("a quantity of 1e18 has no decimal") << QStringList{"q1e18", "q0.5"} << "1e+18" << false << false;
    QTest::newRow("nor one of 31 decimals") << QStringList{"q1e-31", "q2"} << "2" << false << false;
    QTest::newRow("a product of such a quantity") << QStringList{"p2*1e18"} << "2e+18" << false << false;
    // Adding an inexact sum makes the receiving sum inexact, although its own term 1 was exact.
    QTest::newRow("an inexact sum added") << QStringList{"q1", "s(q1e18)"} << "1e+18" << false << false;
    // isZero looks at the value alone: a sum can be inexact and still be 0.
    QTest::newRow("inexact, and 0") << QStringList{"q1e18", "q-1e18"} << "0" << false << true;
}

// The exact sum of quantities and amounts: every branch of its decimals, worked by hand.
void tst_StockArithmetic::decimalSum()
{
    QFETCH(QStringList, terms);
    QFETCH(QString, value);
    QFETCH(bool, exact);
    QFETCH(bool, zero);
    const DecimalSum sum = sumOf(terms);
    // The result is compared as text because a comparison of doubles would let small differences
    // pass.
    QCOMPARE(FormatFloat(sum.toDouble()), value);
    QCOMPARE(sum.isExact(), exact);
    QCOMPARE(sum.isZero(), zero);
}

void tst_StockArithmetic::quotient_data()
{
    QTest::addColumn<QStringList>("numerator");
    QTest::addColumn<QStringList>("denominator");
    QTest::addColumn<QString>("quotient"); // ten-thousandths, halves to even; "÷0": refused
    // A count of 0.123 at 100.1234 and a purchase of 0.877 at 100: 100.0151782 over 1, 7 decimals
    // over 0 (e = 0 + 4 - 7 < 0), 100.0152 (not 1000.1518).
    QTest::newRow("e < 0: 0.123 at 100.1234 and 0.877 at 100") << QStringList{"p100.1234*0.123", "m87.7"}
                                                               << QStringList{"q0.123", "q0.877"} << "100.0152";
    // 0.00005 over 1: 5 over 10 ten-thousandths, half to even 0; 0.00015: 15 over 10, 2.
    QTest::newRow("e < 0: a half to even, down") << QStringList{"q0.00005"} << QStringList{"q1"} << "0";
    // 15 over 10 is 1.5 ten-thousandths and goes to the even 2, while 0.5 in the row above goes to
    // the even 0.
    QTest::newRow("e < 0: a half to even, up") << QStringList{"q0.00015"} << QStringList{"q1"} << "0.0002";
    // 1.2345 over 3: 4 decimals over 0 (e = 0), 12345 / 3 ten-thousandths.
    QTest::newRow("e = 0") << QStringList{"m1.2345"} << QStringList{"q3"} << "0.4115";
    // (10 x 100 + 20 x 130.01) / 30 = 3600.2 / 30 = 120.00666..: 1 decimal over 0 (e = 3).
    QTest::newRow("e > 0: 10 at 100 and 20 at 130.01") << QStringList{"p100*10", "p130.01*20"} << QStringList{"q10", "q20"}
                                                       << "120.0067";
    // 1 decimal over 5 gives e = 5 + 4 - 1 = 8: 1025 x 10^8 / 5125 = 20000000 ten-thousandths,
    // which is 2000.
    QTest::newRow("e > 0: a quantity of decimals") << QStringList{"m102.5"} << QStringList{"q0.05125"} << "2000";
    QTest::newRow("negative") << QStringList{"m-10"} << QStringList{"q3"} << "-3.3333";
    // In doubles this divisor would be about 5.55e-17, and the division would go through with a
    // huge result. The exact sum is 0, so it is refused.
    QTest::newRow("a divisor of 0.1 + 0.2 - 0.3") << QStringList{"m3"} << QStringList{"q0.1", "q0.2", "q-0.3"} << "÷0";
    // 3.000..1 (30 decimals) over 12345678901234567: its scale 10^26 leaves 127 bits.
    QTest::newRow("a scale beyond 127 bits: long double") << QStringList{"m3", "q1e-30"} << QStringList{"q12345678901234567"}
                                                          << "0";
    // The term of 31 decimals makes the sum inexact without changing the money: 10 / 4 is still
    // 2.5.
    QTest::newRow("an inexact numerator: long double") << QStringList{"m10", "q1e-31"} << QStringList{"q4"} << "2.5";
    QTest::newRow("an inexact denominator: long double") << QStringList{"m10"} << QStringList{"q4", "q1e-31"} << "2.5";
}

// The quotient of two exact sums as money: each branch of its scaling, worked by hand.
void tst_StockArithmetic::quotient()
{
    QFETCH(QStringList, numerator);
    QFETCH(QStringList, denominator);
    QFETCH(QString, quotient);
    // The refusal is an exception and not a value, so these rows are checked apart and return. The
    // comparison below would let the exception escape from the test.
    if (quotient == u"÷0") {
        QVERIFY_THROWS_EXCEPTION(CurrencyDivisionByZero, DecimalSum::quotient(sumOf(numerator), sumOf(denominator)));
        return;
    }
    QCOMPARE(DecimalSum::quotient(sumOf(numerator), sumOf(denominator)).toString(), quotient);
}

// The tests run without an application object, as pure arithmetic needs neither an event loop nor
// a GUI.
QTEST_APPLESS_MAIN(tst_StockArithmetic)
#include "tst_stockarithmetic.moc"
