/*
 * Checks Currency as a 64-bit count of ten-thousandths: from text to count, from count to text,
 * and at the ends of the range. The two _data slots fill tables, and QTest then runs parse() or
 * format() once for each row. Both tables reach the largest and the smallest count, and format()
 * ends by parsing its own text again, which ties the two directions together.
 */
#include "common/Currency.h"

#include <QTest>

class tst_Currency : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void format_data();
    void format();
    void overflowRaises();
};

void tst_Currency::parse_data()
{
    // Columns come before rows, and a row streams its values in column order with the column's own
    // type, hence qint64() around plain numbers.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("raw");
    QTest::newRow("whole") << "1234" << true << qint64(12340000);
    QTest::newRow("blanks and sign") << "  -12.5 " << true << qint64(-125000);
    QTest::newRow("plus") << "+0.0001" << true << qint64(1);
    QTest::newRow("four decimals") << "1.2345" << true << qint64(12345);
    // A count is 0.0001, so 0.00005 is half a count and goes to the even 0, while 0.00015 is 1.5
    // counts and goes to 2.
    QTest::newRow("fifth decimal rounds half to even, down") << "0.00005" << true << qint64(0);
    QTest::newRow("fifth decimal rounds half to even, up") << "0.00015" << true << qint64(2);
    QTest::newRow("above half") << "0.000051" << true << qint64(1);
    QTest::newRow("negative half") << "-0.00015" << true << qint64(-2);
    QTest::newRow("leading point") << ".5" << true << qint64(5000);
    QTest::newRow("largest") << "922337203685477.5807" << true << std::numeric_limits<qint64>::max();
    QTest::newRow("smallest") << "-922337203685477.5808" << true << std::numeric_limits<qint64>::min();
    QTest::newRow("too large") << "922337203685477.5808" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("letters") << "12a" << false << qint64(0);
    QTest::newRow("two points") << "1.2.3" << false << qint64(0);
    QTest::newRow("comma") << "1,000" << false << qint64(0);
    QTest::newRow("sign only") << "-" << false << qint64(0);
}

void tst_Currency::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, raw);
    const auto c = Currency::parse(text);
    QCOMPARE(c.has_value(), valid);
    // On a mismatch QCOMPARE has already left the function, so c holds a value whenever this reads
    // it.
    if (valid)
        QCOMPARE(c->raw(), raw);
}

void tst_Currency::format_data()
{
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("thousands");
    QTest::addColumn<QString>("formatted");
    QTest::addColumn<QString>("shortest");
    QTest::newRow("yen") << qint64(12345670000) << 0 << true << "1,234,567" << "1234567";
    QTest::newRow("cut half up") << qint64(15000) << 0 << false << "2" << "1.5";
    // format() takes halves away from zero, unlike parse(): 15000 counts are 1.5 and show as 2,
    // and -2.5 shows as -3.
    QTest::newRow("negative half away") << qint64(-25000) << 0 << false << "-3" << "-2.5";
    QTest::newRow("two decimals") << qint64(12345) << 2 << false << "1.23" << "1.2345";
    // A value that rounds to zero loses its sign in format(), while toString() keeps the sign and
    // all four decimals.
    QTest::newRow("small negative to zero") << qint64(-1) << 0 << false << "0" << "-0.0001";
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << 4 << true << "922,337,203,685,477.5807"
                             << "922337203685477.5807";
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << 4 << false << "-922337203685477.5808"
                              << "-922337203685477.5808";
}

void tst_Currency::format()
{
    QFETCH(qint64, raw);
    QFETCH(int, decimals);
    QFETCH(bool, thousands);
    QFETCH(QString, formatted);
    QFETCH(QString, shortest);
    const Currency c = Currency::fromRaw(raw);
    QCOMPARE(c.format(decimals, thousands), formatted);
    QCOMPARE(c.toString(), shortest);
    QCOMPARE(Currency::parse(c.toString())->raw(), raw);
}

void tst_Currency::overflowRaises()
{
    const Currency max = Currency::fromRaw(std::numeric_limits<qint64>::max());
    const Currency min = Currency::fromRaw(std::numeric_limits<qint64>::min());
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, max + Currency::fromRaw(1));
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, min - Currency::fromRaw(1));
    // The negative range reaches one count further than the positive one, so the smallest value
    // has no counterpart.
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, -min);
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, max * 2);
    // The yen number itself fits, but times 10000 it is about ten times the largest count.
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, Currency::fromYen(std::numeric_limits<qint64>::max() / 1000));
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, Currency::fromDouble(1e300));
    QCOMPARE(Currency::fromDouble(1234.5678).raw(), 12345678);
    QCOMPARE(Currency::fromDouble(-0.1).raw(), -1000);
    QCOMPARE((Currency::fromYen(3) - Currency::fromYen(5)).raw(), -20000);
}

QTEST_APPLESS_MAIN(tst_Currency)
#include "tst_currency.moc"
