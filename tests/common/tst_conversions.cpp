/*
 * Checks the forgiving text converters against tables of inputs: text to int, money, double, bool,
 * date and comma-text items, and values back to text. Qt Test calls initTestCase first and then
 * the slots in the order declared; a slot with a _data partner runs once per row of that table and
 * takes the columns by name with QFETCH. The German default set at the start stays in force for
 * the whole run, so a converter that followed the locale would fail. Unreadable input is expected
 * to give a fallback such as 0, false, an invalid date or an empty string.
 */
#include "common/Conversions.h"

#include <QLocale>
#include <QTest>

#include <clocale>
#include <cmath>
#include <limits>

class tst_Conversions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void numbers_data();
    void numbers();
    void typedNumbers_data();
    void typedNumbers();
    void booleans_data();
    void booleans();
    void floatText_data();
    void floatText();
    void commaField_data();
    void commaField();
    void quotedItems();
    void dates_data();
    void dates();
    void dateTexts();
    void truncFloatText_data();
    void truncFloatText();
};

void tst_Conversions::initTestCase()
{
    // A locale with "," as the decimal point and "." for thousands must not change how numbers and
    // dates are read or written.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Covers the C library's side, such as strtod and printf, which QLocale does not touch.
    // setlocale returns null and changes nothing where the locale is not installed; the result is
    // not checked, so the tests then run with just Qt's default set to German.
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // where the system has it
}

void tst_Conversions::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("integer");
    // Money is compared by its raw count of ten-thousandths: 42 is 42 * 10000 = 420000. Integer
    // comparison keeps a wrong last digit from being hidden by rounding.
    QTest::addColumn<qint64>("moneyRaw");
    QTest::addColumn<double>("real");
    QTest::newRow("empty") << "" << 0 << qint64(0) << 0.0;
    QTest::newRow("blanks only") << "   " << 0 << qint64(0) << 0.0;
    QTest::newRow("garbage") << "abc" << 0 << qint64(0) << 0.0;
    // A valid start is not enough: the whole text has to be a number, so the result is 0 and not
    // 12.
    QTest::newRow("digits then garbage") << "12x" << 0 << qint64(0) << 0.0;
    QTest::newRow("whole number with blanks") << " 42 " << 42 << qint64(420000) << 42.0;
    QTest::newRow("negative") << "-7" << -7 << qint64(-70000) << -7.0;
    // The integer reader does not truncate: 1.5 is no integer text, so it gives 0 and not 1.
    QTest::newRow("decimal point") << "1.5" << 0 << qint64(15000) << 1.5;
    // Under the German default a locale-aware reader would take this as 1.5.
    QTest::newRow("decimal comma is no number") << "1,5" << 0 << qint64(0) << 0.0;
    QTest::newRow("thousands commas are no number") << "1,234" << 0 << qint64(0) << 0.0;
    // QChar::isDigit accepts these characters too, so a check built on it would let them through.
    QTest::newRow("full-width digits") << "１２" << 0 << qint64(0) << 0.0;
    // One above the int maximum 2147483647: the integer falls back to 0 without wrapping or
    // clamping, while the money count, 2147483648 * 10000, still fits 64 bits.
    QTest::newRow("beyond 32 bits") << "2147483648" << 0 << qint64(21474836480000) << 2147483648.0;
    QTest::newRow("32-bit minimum") << "-2147483648" << std::numeric_limits<int>::min() << qint64(-21474836480000)
                                    << -2147483648.0;
    // Exponents are read for money and doubles, 1500 * 10000 = 15000000, but not for integers,
    // although 1500 is whole.
    QTest::newRow("exponent") << "1.5e3" << 0 << qint64(15000000) << 1500.0;
    // A double holds 1e300, but its count of ten-thousandths does not fit 64 bits, so money gives
    // 0 instead of the largest amount.
    QTest::newRow("money beyond range") << "1e300" << 0 << qint64(0) << 1e300;
    // 0.00015 * 10000 = 1.5 counts, rounded to 2. Half-up and half-to-even agree here, so the row
    // does not settle which one applies.
    QTest::newRow("fifth decimal rounds money") << "0.00015" << 0 << qint64(2) << 0.00015;
    QTest::newRow("infinity is no number") << "inf" << 0 << qint64(0) << 0.0;
    QTest::newRow("nan is no number") << "nan" << 0 << qint64(0) << 0.0;
    QTest::newRow("overflowing double") << "1e999" << 0 << qint64(0) << 0.0;
}

void tst_Conversions::numbers()
{
    QFETCH(QString, text);
    QFETCH(int, integer);
    QFETCH(qint64, moneyRaw);
    QFETCH(double, real);
    QCOMPARE(StrToIntSafe(text), integer);
    QCOMPARE(StrToCurrSafe(text).raw(), moneyRaw);
    // QCOMPARE on doubles is fuzzy, allowing a relative difference of about 1e-12, but an expected
    // 0.0 is met by zero alone, so the fallback rows stay exact.
    QCOMPARE(StrToFloatSafe(text), real);
    QCOMPARE(StrToExtSafe(text), real);
}

// Table columns are stored and fetched by metatype. The macro has to stand outside any namespace
// and before the first addColumn with this type.
Q_DECLARE_METATYPE(NumberKind)

// What a cell or box takes as a number of its kind; the fallbacks above would read the rest as 0.
void tst_Conversions::typedNumbers_data()
{
    QTest::addColumn<NumberKind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("holds");
    // Four kinds with six bad and three good texts each make 36 rows. NumberKind::None is left out
    // because it takes text that is no number, as the last row shows.
    for (NumberKind kind : {NumberKind::Integer, NumberKind::Float, NumberKind::Money, NumberKind::Fraction}) {
        const QByteArray k = QByteArray::number(int(kind));
        for (const char *bad : {"1.2.3", "5-", "-", "1.000.5", "1,000", "."})
            QTest::addRow("kind %s: %s", k.constData(), bad) << kind << QString::fromLatin1(bad) << false;
        // An empty box counts as holding a number, so a caller that requires a value has to test
        // for emptiness itself.
        QTest::addRow("kind %s: empty", k.constData()) << kind << QString() << true;
        QTest::addRow("kind %s: blanks", k.constData()) << kind << QStringLiteral("  ") << true;
        QTest::addRow("kind %s: signed", k.constData()) << kind << QStringLiteral("-12") << true;
    }
    QTest::newRow("integer: decimals") << NumberKind::Integer << "1.5" << false;
    QTest::newRow("integer: 32-bit top") << NumberKind::Integer << "2147483647" << true;
    QTest::newRow("integer: beyond 32 bits") << NumberKind::Integer << "2147483648" << false;
    QTest::newRow("float: decimals") << NumberKind::Float << "-0.125" << true;
    // The largest 64-bit count, 9223372036854775807, divided by 10000. Near this size doubles lie
    // 0.125 apart, so .5807 and .5808 become the same double; telling this row from the next takes
    // exact decimal arithmetic.
    QTest::newRow("money: top of the range") << NumberKind::Money << "922337203685477.5807" << true;
    QTest::newRow("money: one count beyond") << NumberKind::Money << "922337203685477.5808" << false;
    // Counting digits would not do as a range check: this has 15 digits like the top of the range,
    // but times 10000 it is about 9.99e18, above the 9.22e18 that 64 bits hold.
    QTest::newRow("money: 15 nines") << NumberKind::Money << "999999999999999" << false;
    QTest::newRow("money: 16 digits") << NumberKind::Money << "1234567890123456" << false;
    QTest::newRow("fraction") << NumberKind::Fraction << "1/3" << true;
    QTest::newRow("fraction over 0") << NumberKind::Fraction << "1/0" << false;
    QTest::newRow("fraction of a bad number") << NumberKind::Fraction << "1.2.3/2" << false;
    // An empty text holds as a whole, but an empty divisor after the slash does not.
    QTest::newRow("fraction without a divisor") << NumberKind::Fraction << "3/" << false;
    QTest::newRow("any text") << NumberKind::None << "5-" << true;
}

void tst_Conversions::typedNumbers()
{
    QFETCH(NumberKind, kind);
    QFETCH(QString, text);
    QFETCH(bool, holds);
    QCOMPARE(NumberTextHolds(kind, text), holds);
}

void tst_Conversions::booleans_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("value");
    QTest::newRow("True") << "True" << true;
    QTest::newRow("upper case") << "TRUE" << true;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("minus one") << "-1" << true;
    // The number is read with its decimals: going through the integer reader, 0.5 would become 0
    // and then false.
    QTest::newRow("fraction") << "0.5" << true;
    QTest::newRow("garbage") << "yes" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_Conversions::booleans()
{
    QFETCH(QString, text);
    QFETCH(bool, value);
    QCOMPARE(StrToBoolSafe(text), value);
}

// The expected form has at most 15 significant digits, no trailing zeros, a point whatever the
// locale, and an E without plus sign or padding.
void tst_Conversions::floatText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    // The sum is stored as 0.30000000000000004; cut to 15 significant digits it is
    // 0.300000000000000, and the zeros are dropped.
    QTest::newRow("sum with binary noise") << 0.1 + 0.2 << "0.3";
    QTest::newRow("negative") << -12.5 << "-12.5";
    QTest::newRow("whole") << 1500.0 << "1500";
    QTest::newRow("fifteen integer digits") << 123456789012345.0 << "123456789012345";
    // Sixteen integer digits exceed the 15 kept, so the form turns scientific and the last digits
    // 56 round to 6.
    QTest::newRow("sixteen integer digits") << 1234567890123456.0 << "1.23456789012346E15";
    QTest::newRow("large") << 1e20 << "1E20";
    QTest::newRow("small fixed") << 0.0001 << "0.0001";
    // The switch to scientific form lies below 0.00001, whereas printf's %g would already switch
    // here.
    QTest::newRow("smallest fixed") << 0.00001 << "0.00001";
    QTest::newRow("small scientific") << 0.0000015 << "1.5E-6";
    // The form is chosen after rounding: at 15 digits this becomes 1000000000000000, which has 16
    // integer digits and so turns scientific.
    QTest::newRow("rounded up to next power") << 999999999999999.9 << "1E15";
    QTest::newRow("third") << 1.0 / 3 << "0.333333333333333";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "";
}

void tst_Conversions::floatText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(FloatToStrSafe(value), text);
}

// Indexes count from 0. An item that does not exist gives "0", while one that exists but is empty
// gives an empty string; callers can tell the two apart.
void tst_Conversions::commaField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("field");
    QTest::newRow("blank separates") << "a b,c" << 1 << "b";
    QTest::newRow("comma separates") << "a b,c" << 2 << "c";
    QTest::newRow("missing item") << "a b,c" << 5 << "0";
    QTest::newRow("empty text") << "" << 0 << "0";
    QTest::newRow("negative index") << "a" << -1 << "0";
    QTest::newRow("prefecture code") << "13 東京都" << 0 << "13";
    // A run of blanks is one separator, so the name is item 1 and no empty item arises between the
    // two blanks.
    QTest::newRow("padded prefecture code") << "2  青森県" << 1 << "青森県";
    QTest::newRow("weather point code") << "1100 稚内（宗谷地方）" << 0 << "1100";
    QTest::newRow("full-width blank does not separate") << "東京　都" << 0 << "東京　都";
    QTest::newRow("empty between commas") << "a,,b" << 1 << "";
    QTest::newRow("after empty item") << "a,,b" << 2 << "b";
    QTest::newRow("trailing comma") << "a," << 1 << "";
    QTest::newRow("blanks around comma") << "a , b" << 1 << "b";
    QTest::newRow("leading blanks") << "   x y" << 0 << "x";
    QTest::newRow("quotes group blanks") << "\"a b\",c" << 0 << "a b";
    QTest::newRow("quotes group commas") << "x,\"1,234\",y" << 1 << "1,234";
    // After the opening quote each pair of quotes stands for one: two before hi, two after it, and
    // the last quote closes the item.
    QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\"" << 0 << "say \"hi\"";
    QTest::newRow("unclosed quote runs to the end") << "\"a, b" << 0 << "a, b";
    QTest::newRow("forecast line") << "2024/04/01,1,18.5,9.2,30" << 3 << "9.2";
}

void tst_Conversions::commaField()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(QString, field);
    QCOMPARE(GetCommaField(index, text), field);
}

void tst_Conversions::quotedItems()
{
    // What an item holds after a closing quote is an item of its own.
    QCOMPARE(SplitCommaText(u"\"ab\"cd,e"), QStringList({"ab", "cd", "e"}));
    // A comma makes an item on both its sides even when nothing stands there; blanks alone make
    // none, as the next check shows.
    QCOMPARE(SplitCommaText(u",a"), QStringList({"", "a"}));
    QCOMPARE(SplitCommaText(u" "), QStringList());
    // The length is given so that the view runs past the NUL; splitting still stops there and b is
    // lost.
    QCOMPARE(SplitCommaText(QStringView(u"a\0b", 3)), QStringList({"a"}));
}

void tst_Conversions::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("short form") << "2024/04/01" << QDate(2024, 4, 1);
    QTest::newRow("without leading zeros") << "2024/4/1" << QDate(2024, 4, 1);
    QTest::newRow("blanks around") << " 2024/12/31 " << QDate(2024, 12, 31);
    QTest::newRow("two-digit year") << "24/2/29" << QDate(2024, 2, 29);
    // Without a year the reference date's year is used as it is: 3/5 lies before the reference
    // 2023/7/15 and still becomes 2023, not the next March.
    QTest::newRow("month and day") << "3/5" << QDate(2023, 3, 5);
    // 2023 is no leap year, and the date is refused rather than carried over to March 1.
    QTest::newRow("no such day") << "2023/2/29" << QDate();
    QTest::newRow("month 13") << "2024/13/1" << QDate();
    QTest::newRow("ISO form") << "2024-04-01" << QDate();
    QTest::newRow("three-digit year") << "024/4/1" << QDate();
    QTest::newRow("empty part") << "2024//1" << QDate();
    QTest::newRow("trailing slash") << "2024/4/1/" << QDate();
    QTest::newRow("empty") << "" << QDate();
    QTest::newRow("garbage") << "today" << QDate();
}

void tst_Conversions::dates()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    // The fixed reference date keeps the month-and-day row from depending on the day the test
    // runs.
    QCOMPARE(StrToDateSafe(text, QDate(2023, 7, 15)), date);
    // What is written must read back as the same day, so 24/2/29 goes out as 2024/02/29 and
    // returns unchanged.
    if (date.isValid())
        QCOMPARE(StrToDateSafe(ShortDateText(date), QDate(2023, 7, 15)), date);
}

void tst_Conversions::dateTexts()
{
    QCOMPARE(ShortDateText(QDate(2024, 4, 1)), QStringLiteral("2024/04/01"));
    QCOMPARE(LongDateText(QDate(2024, 4, 1)), QStringLiteral("2024年4月1日"));
    QCOMPARE(ShortDateText(QDate()), QString());
}

// Digits are cut, not rounded: 1.2399 gives 1.23 where rounding gives 1.24, and -1.2399 gives
// -1.23 where rounding down gives -1.24.
void tst_Conversions::truncFloatText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("cut");
    QTest::newRow("two decimals") << "1.2399" << 2 << "1.23";
    QTest::newRow("negative toward zero") << "-1.2399" << 2 << "-1.23";
    QTest::newRow("whole") << "7.9" << 0 << "7";
    QTest::newRow("no number") << "x" << 2 << "0";
    // A number beyond what can be cut comes back whole, in the scientific form that FloatToStrSafe
    // also writes.
    QTest::newRow("too large to cut") << "1e300" << 2 << "1E300";
}

void tst_Conversions::truncFloatText()
{
    QFETCH(QString, text);
    QFETCH(int, decimals);
    QFETCH(QString, cut);
    QCOMPARE(TruncFloatText(text, decimals), cut);
}

QTEST_APPLESS_MAIN(tst_Conversions)
#include "tst_conversions.moc"
