/*
 * Checks the tax arithmetic: which percentage holds for a tax class on a date, how tax is added to
 * an amount, taken out of it or worked out alone, and which unit price is picked. A TaxCalendar
 * made from a tax date settles the rate, and the other routines take that calendar along with a
 * class, a date and a rounding mode. The rates test therefore comes first, since the amounts in
 * the later tables rest on its percentages. Apart from that test, the calendars are built with the
 * default tax date. Amounts are compared as text, down to the last of their 4 decimals.
 */
#include "common/Tax.h"

#include <QTest>

#include <limits>

namespace {

// Reads an amount from text, so that 0.0005 becomes a Currency without passing through a double.
// The parsed result is used without a check, so only valid amounts may be written in the tables.
Currency yen(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

// The class names come from the program's own constants, so the tables follow them if they change.
// Called without a length, fromUtf16 reads up to the closing zero.
const QString Standard = QString::fromUtf16(TaxClassStandard);
const QString Reduced = QString::fromUtf16(TaxClassReduced);
const QString Exempt = QString::fromUtf16(TaxClassExempt);

} // namespace

class tst_Tax : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rates_data();
    void rates();
    void taxRoutines_data();
    void taxRoutines();
    void periodTests_data();
    void periodTests();
    void splitNetGross_data();
    void splitNetGross();
    void pickUnitPrice_data();
    void pickUnitPrice();
    void overflowRaises();
};

// The rows stand on both sides of each change of rate, since an error of one day shows only there.
void tst_Tax::rates_data()
{
    QTest::addColumn<QDate>("taxDate");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("rate");
    // The default tax date is 2019-10-01, as the rows on that day and the day before show.
    const QDate def = TaxCalendar::defaultTaxDate();
    QTest::newRow("before 1987-04-01") << def << Standard << QDate(1987, 3, 31) << 0;
    // Before the tax date the class plays no part: even the exempt class is taxed at 3, 5 and 8 %
    // in those periods.
    QTest::newRow("first day of 3 %") << def << Exempt << QDate(1987, 4, 1) << 3;
    QTest::newRow("last day of 3 %") << def << Standard << QDate(1997, 3, 31) << 3;
    QTest::newRow("first day of 5 %") << def << Reduced << QDate(1997, 4, 1) << 5;
    QTest::newRow("last day of 5 %") << def << Exempt << QDate(2014, 3, 31) << 5;
    QTest::newRow("first day of 8 %") << def << Exempt << QDate(2014, 4, 1) << 8;
    QTest::newRow("day before the tax date, empty class") << def << QString() << QDate(2019, 9, 30) << 8;
    QTest::newRow("tax date, standard") << def << Standard << QDate(2019, 10, 1) << 10;
    QTest::newRow("tax date, reduced") << def << Reduced << QDate(2019, 10, 1) << 8;
    QTest::newRow("tax date, exempt") << def << Exempt << QDate(2019, 10, 1) << 0;
    // The class is compared as it stands. This name ends in a blank that is not trimmed, so it
    // matches no class and gets 0.
    QTest::newRow("tax date, unknown class") << def << QStringLiteral("課税 ") << QDate(2019, 10, 1) << 0;
    // An empty date falls in no period and gives 0 %.
    QTest::newRow("empty date") << def << Standard << QDate() << 0;
    // The tax date comes from the company row.
    QTest::newRow("later tax date keeps 8 %") << QDate(2021, 4, 1) << Standard << QDate(2021, 3, 31) << 8;
    // Moving the tax date moves the end of the 8 % period with it: 8 % up to 2021-03-31 and the
    // rate of the class from 2021-04-01.
    QTest::newRow("later tax date, from it") << QDate(2021, 4, 1) << Standard << QDate(2021, 4, 1) << 10;
    QTest::newRow("empty tax date is the default") << QDate() << Standard << QDate(2019, 10, 1) << 10;
    // The fixed periods are tried before the tax date.
    QTest::newRow("early tax date, 5 % period stays") << QDate(2010, 1, 1) << Exempt << QDate(2012, 1, 1) << 5;
    // 2015-01-01 would be in the 8 % period with the default calendar. With a tax date in 2010
    // that period is gone, so the class decides and exempt gives 0.
    QTest::newRow("early tax date, after the fixed periods") << QDate(2010, 1, 1) << Exempt << QDate(2015, 1, 1) << 0;
}

void tst_Tax::rates()
{
    QFETCH(QDate, taxDate);
    QFETCH(QString, kind);
    QFETCH(QDate, date);
    QFETCH(int, rate);
    QCOMPARE(TaxCalendar(taxDate).ratePercent(kind, date), rate);
}

void tst_Tax::taxRoutines_data()
{
    // The first column names the routine to call, so one table can hold the same amounts for the
    // four of them.
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QString>("kind");
    // Mode 0 rounds halves away from zero, 1 cuts toward zero and 2 rounds up, each to whole yen.
    // -1 keeps 4 decimals.
    QTest::addColumn<int>("mode");
    QTest::addColumn<Currency>("amount");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<Currency>("expected");
    const QDate y2020(2020, 1, 1);
    const QDate before(2019, 9, 30);
    const QDate from(2019, 10, 1);

    QTest::newRow("add: standard before the tax date") << "add" << Standard << 0 << yen("1000") << before << yen("1080");
    QTest::newRow("add: standard on the tax date") << "add" << Standard << 0 << yen("1000") << from << yen("1100");
    QTest::newRow("add: reduced on the tax date") << "add" << Reduced << 0 << yen("1000") << from << yen("1080");
    QTest::newRow("add: exempt on the tax date") << "add" << Exempt << 0 << yen("1000") << from << yen("1000");
    QTest::newRow("add: exempt before the tax date") << "add" << Exempt << 0 << yen("1000") << before << yen("1080");
    QTest::newRow("add: 3 % period") << "add" << Exempt << 0 << yen("1000") << QDate(1989, 1, 1) << yen("1030");
    QTest::newRow("add: 5 % period") << "add" << Standard << 0 << yen("1000") << QDate(1997, 4, 1) << yen("1050");
    QTest::newRow("add: no tax, still to whole yen") << "add" << Standard << 0 << yen("100.5") << QDate(1987, 3, 31)
                                                     << yen("101");
    QTest::newRow("add: no tax, mode -1 keeps decimals") << "add" << Standard << -1 << yen("100.5")
                                                         << QDate(1987, 3, 31) << yen("100.5");
    // 10 % on 0.0005 gives 0.00055, which is 5.5 ten-thousandths, and the half goes to the even 6.
    // In the next row 16.5 goes to the even 16, where rounding halves away would give 17.
    QTest::newRow("add: half to even, 5.5 counts") << "add" << Standard << -1 << yen("0.0005") << y2020 << yen("0.0006");
    QTest::newRow("add: half to even, 16.5 counts") << "add" << Standard << -1 << yen("0.0015") << y2020 << yen("0.0016");
    // -1005 with 10 % is -1105.5. Half away gives -1106, while cutting and rounding up both give
    // -1105.
    QTest::newRow("add: negative, half away") << "add" << Standard << 0 << yen("-1005") << y2020 << yen("-1106");
    QTest::newRow("add: negative, toward zero") << "add" << Standard << 1 << yen("-1005") << y2020 << yen("-1105");
    QTest::newRow("add: negative, up") << "add" << Standard << 2 << yen("-1005") << y2020 << yen("-1105");
    // A mode outside the usual ones is not treated alike everywhere: here mode 3 keeps 1105.5,
    // while TaxOnNet with mode 3 rounds 100.5 to 101.
    QTest::newRow("add: mode 3 keeps the decimals") << "add" << Standard << 3 << yen("1005") << y2020 << yen("1105.5");

    // 1000 / 1.1 = 909.0909.., which is 909 for modes 0 and 1, 910 for mode 2 and 909.0909 for
    // mode -1.
    QTest::newRow("remove: mode 0") << "remove" << Standard << 0 << yen("1000") << y2020 << yen("909");
    QTest::newRow("remove: mode 1") << "remove" << Standard << 1 << yen("1000") << y2020 << yen("909");
    QTest::newRow("remove: mode 2") << "remove" << Standard << 2 << yen("1000") << y2020 << yen("910");
    QTest::newRow("remove: mode -1") << "remove" << Standard << -1 << yen("1000") << y2020 << yen("909.0909");
    QTest::newRow("remove: mode 5") << "remove" << Standard << 5 << yen("1000") << y2020 << yen("909.0909");
    QTest::newRow("remove: mode 4 keeps the decimals") << "remove" << Standard << 4 << yen("1000") << y2020
                                                       << yen("909.0909");
    QTest::newRow("remove: reduced") << "remove" << Reduced << 0 << yen("1080") << y2020 << yen("1000");
    // The rounding applies even when there is no tax to take out: 1000.4 becomes 1000.
    QTest::newRow("remove: exempt") << "remove" << Exempt << 0 << yen("1000.4") << y2020 << yen("1000");
    // The exempt class still bears 8 % on this date: 1000 / 1.08 = 925.92.., cut to 925.
    QTest::newRow("remove: 8 % period, exempt class") << "remove" << Exempt << 1 << yen("1000") << before << yen("925");

    QTest::newRow("on net: mode 0") << "onNet" << Standard << 0 << yen("1005") << y2020 << yen("101");
    QTest::newRow("on net: mode 1") << "onNet" << Standard << 1 << yen("1005") << y2020 << yen("100");
    QTest::newRow("on net: mode 2") << "onNet" << Standard << 2 << yen("1005") << y2020 << yen("101");
    QTest::newRow("on net: mode -1") << "onNet" << Standard << -1 << yen("1005") << y2020 << yen("100.5");
    QTest::newRow("on net: mode 5") << "onNet" << Standard << 5 << yen("1005") << y2020 << yen("100.5");
    QTest::newRow("on net: mode 3 rounds to whole yen") << "onNet" << Standard << 3 << yen("1005") << y2020 << yen("101");
    // Rounding up goes toward the larger number, so -100.5 becomes -100.
    QTest::newRow("on net: negative, up") << "onNet" << Standard << 2 << yen("-1005") << y2020 << yen("-100");
    QTest::newRow("on net: exempt") << "onNet" << Exempt << 0 << yen("1000") << y2020 << yen("0");
    QTest::newRow("on net: exempt before the tax date") << "onNet" << Exempt << 0 << yen("1000") << before << yen("80");
    QTest::newRow("on net: before 1987") << "onNet" << Standard << 0 << yen("1000") << QDate(1987, 3, 31) << yen("0");

    // The tax inside a gross amount is amount x rate / (100 + rate): 1100 x 10 / 110 = 100.
    QTest::newRow("in gross: standard") << "inGross" << Standard << 0 << yen("1100") << y2020 << yen("100");
    QTest::newRow("in gross: reduced") << "inGross" << Reduced << 0 << yen("1080") << y2020 << yen("80");
    QTest::newRow("in gross: mode -1") << "inGross" << Standard << -1 << yen("1000") << y2020 << yen("90.9091");
    // 90.909.. goes up to 91. RemoveTax with the same amount and mode gives 910, and 910 + 91 is
    // 1001: the two round on their own and need not add up to the gross amount.
    QTest::newRow("in gross: mode 2") << "inGross" << Standard << 2 << yen("1000") << y2020 << yen("91");
    QTest::newRow("in gross: 5 % period") << "inGross" << Standard << 0 << yen("1050") << QDate(2000, 1, 1) << yen("50");
    QTest::newRow("in gross: exempt") << "inGross" << Exempt << 0 << yen("1100") << y2020 << yen("0");
}

void tst_Tax::taxRoutines()
{
    QFETCH(QString, routine);
    QFETCH(QString, kind);
    QFETCH(int, mode);
    QFETCH(Currency, amount);
    QFETCH(QDate, date);
    QFETCH(Currency, expected);
    const TaxCalendar calendar;
    Currency result;
    // The final else takes every name not listed, so a mistyped routine in the table would run
    // TaxInGross and not fail by itself.
    if (routine == u"add")
        result = AddTax(calendar, kind, mode, amount, date);
    else if (routine == u"remove")
        result = RemoveTax(calendar, kind, mode, amount, date);
    else if (routine == u"onNet")
        result = TaxOnNet(calendar, kind, mode, amount, date);
    else
        result = TaxInGross(calendar, kind, mode, amount, date);
    QCOMPARE(result.toString(), expected.toString());
}

// A new period depends on the date alone, while the reduced rate needs both the reduced class and
// a date in the new period.
void tst_Tax::periodTests_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("newPeriod");
    QTest::addColumn<bool>("reduced");
    // The rate is 8 % on this day as well, yet it is not the reduced rate: the two kinds of 8 %
    // are told apart by the period.
    QTest::newRow("reduced class before the tax date") << Reduced << QDate(2019, 9, 30) << false << false;
    QTest::newRow("reduced class on the tax date") << Reduced << QDate(2019, 10, 1) << true << true;
    QTest::newRow("standard class on the tax date") << Standard << QDate(2019, 10, 1) << true << false;
    QTest::newRow("empty date") << Reduced << QDate() << false << false;
}

void tst_Tax::periodTests()
{
    QFETCH(QString, kind);
    QFETCH(QDate, date);
    QFETCH(bool, newPeriod);
    QFETCH(bool, reduced);
    const TaxCalendar calendar;
    QCOMPARE(IsNewTaxPeriod(calendar, date), newPeriod);
    QCOMPARE(IsReducedRate(calendar, kind, date), reduced);
}

void tst_Tax::splitNetGross_data()
{
    QTest::addColumn<QString>("kind");
    // This flag says which side the amount is. That side comes back unchanged and the other one is
    // worked out from it with the mode.
    QTest::addColumn<bool>("amountIsGross");
    QTest::addColumn<int>("mode");
    QTest::addColumn<Currency>("amount");
    QTest::addColumn<Currency>("gross");
    QTest::addColumn<Currency>("net");
    QTest::newRow("gross amount") << Standard << true << 0 << yen("1100") << yen("1100") << yen("1000");
    QTest::newRow("net amount") << Standard << false << 0 << yen("1000") << yen("1100") << yen("1000");
    QTest::newRow("gross amount, mode -1") << Standard << true << -1 << yen("1000") << yen("1000") << yen("909.0909");
    // 999 x 1.08 = 1078.92, which mode 1 cuts to 1078.
    QTest::newRow("net amount, reduced, mode 1") << Reduced << false << 1 << yen("999") << yen("1078") << yen("999");
    QTest::newRow("exempt") << Exempt << true << 0 << yen("500") << yen("500") << yen("500");
}

void tst_Tax::splitNetGross()
{
    QFETCH(QString, kind);
    QFETCH(bool, amountIsGross);
    QFETCH(int, mode);
    QFETCH(Currency, amount);
    QFETCH(Currency, gross);
    QFETCH(Currency, net);
    const GrossNet r = SplitNetGross(TaxCalendar(), kind, amountIsGross, mode, amount, QDate(2020, 1, 1));
    QCOMPARE(r.gross.toString(), gross.toString());
    QCOMPARE(r.net.toString(), net.toString());
}

void tst_Tax::pickUnitPrice_data()
{
    // Type 0 asks for the standard price, 1 for the last one and 2 for the average.
    QTest::addColumn<int>("priceType");
    QTest::addColumn<bool>("priceIsGross");
    QTest::addColumn<Currency>("lastPrice");
    QTest::addColumn<Currency>("avgPrice");
    QTest::addColumn<Currency>("expected");
    // The standard price is 1100 in every row: net 1000 when it includes tax.
    QTest::newRow("standard, gross price") << 0 << true << yen("120") << yen("130") << yen("1000");
    // A standard price without tax is used as it is; with tax, 1100 / 1.1 gives 1000.
    QTest::newRow("standard, net price") << 0 << false << yen("120") << yen("130") << yen("1100");
    // Tax is taken out of the standard price only: the last price stays 120 although the flag says
    // gross.
    QTest::newRow("last") << 1 << true << yen("120") << yen("130") << yen("120");
    // A price of 0 counts as missing. The choice then falls back from the average to the last
    // price and from there to the standard price.
    QTest::newRow("last missing") << 1 << true << yen("0") << yen("130") << yen("1000");
    QTest::newRow("average") << 2 << true << yen("120") << yen("130") << yen("130");
    QTest::newRow("average missing, last") << 2 << true << yen("120") << yen("0") << yen("120");
    QTest::newRow("average and last missing") << 2 << true << yen("0") << yen("0") << yen("1000");
    // An unknown type gives 0 and does not fall back to the standard price.
    QTest::newRow("other type") << 3 << true << yen("120") << yen("130") << yen("0");
}

void tst_Tax::pickUnitPrice()
{
    QFETCH(int, priceType);
    QFETCH(bool, priceIsGross);
    QFETCH(Currency, lastPrice);
    QFETCH(Currency, avgPrice);
    QFETCH(Currency, expected);
    const Currency r = PickUnitPrice(TaxCalendar(), priceType, 0, Standard, QDate(2020, 1, 1), priceIsGross, yen("1100"),
                                     lastPrice, avgPrice);
    QCOMPARE(r.toString(), expected.toString());
}

void tst_Tax::overflowRaises()
{
    // An amount whose tax-inclusive value is beyond the currency range is refused, never returned
    // untaxed or wrapped.
    const Currency max = Currency::fromRaw(std::numeric_limits<qint64>::max());
    const QDate d(2020, 1, 1);
    // The largest amount is 922337203685477.5807, so 10 % more cannot be held, whatever the
    // rounding.
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, AddTax(TaxCalendar(), Standard, -1, max, d));
    // The amount is passed as net here, so the gross side has to be worked out and runs over in
    // the same way.
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, SplitNetGross(TaxCalendar(), Standard, false, 0, max, d));
    // The result fits although the largest raw value times 100 would not fit in 64 bits. Taking
    // tax out must therefore not fail or wrap on a step in between.
    QCOMPARE(RemoveTax(TaxCalendar(), Standard, -1, max, d).toString(), QStringLiteral("838488366986797.8006"));
    // 83848836698679.78 is cut by mode 1. The largest amount works here too, as the tax inside it
    // is only an eleventh of it.
    QCOMPARE(TaxInGross(TaxCalendar(), Standard, 1, max, d).toString(), QStringLiteral("83848836698679"));
}

QTEST_APPLESS_MAIN(tst_Tax)
#include "tst_tax.moc"
