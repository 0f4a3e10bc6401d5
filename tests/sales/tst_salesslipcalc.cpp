// The figures of a sales slip with worked numbers: line amounts by rounding mode, discounts and
// returns, the taxable bases by class and date, tax and totals in each tax mode, and the prices of
// goods items in the slip's tax mode.
#include "common/Messages.h"
#include "sales/SalesSlipCalc.h"

#include <QTest>

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid number. A typo in a test
// table would be undefined behaviour here, not a failed comparison.
Currency yen(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

const QString Standard = QString::fromUtf16(TaxClassStandard);
const QString Reduced = QString::fromUtf16(TaxClassReduced);
const QString Exempt = QString::fromUtf16(TaxClassExempt);

// The counter gives every row a CostNo of its own, starting at 1. That number is what makes a row
// a goods line: a plain SaleDetlRow{} has none and is left out of the sums. ItemNo keeps its
// default, as the calculation tests don't depend on it.
SaleDetlRow line(const QString &taxation, const char *price, double quantity, const char *cost = "0")
{
    static int costNo = 0;
    SaleDetlRow l;
    l.CostNo = ++costNo;
    l.Taxation = taxation;
    l.Price = yen(price);
    l.Number = quantity;
    l.Genka = yen(cost);
    return l;
}

// The calendar is not set, so the tax-change date is the one SalesTaxContext starts with. The
// rounding codes behave as lineAmount_data shows: 0 rounds half away from zero, 1 toward zero and
// 2 up, toward the larger number.
SalesTaxContext context(int taxMode, QDate taxDate, int rounding = 0)
{
    SalesTaxContext c;
    c.taxMode = taxMode;
    c.taxDate = taxDate;
    c.rounding = rounding;
    return c;
}

// The two dates stand on either side of the tax change. At NewPeriod the standard class is taxed
// at 10 % and the reduced class at 8 %; at OldPeriod there is one rate of 8 % for every class.
const QDate NewPeriod(2024, 4, 30);
const QDate OldPeriod(2019, 9, 30);

} // namespace

using Lines = QList<SaleDetlRow>;
// Makes the list known to QMetaType, so that a whole set of rows can be one column of a data
// table.
Q_DECLARE_METATYPE(Lines)
Q_DECLARE_METATYPE(SaleTotals)

class tst_SalesSlipCalc : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with the _data slot of the same name: the _data slot fills a table
    // first, then the test runs once for each row in it. A slot without such a partner runs once.
    void lineAmount_data();
    void lineAmount();
    void slipTotals_data();
    void slipTotals();
    void rowsWithoutGoodsCountNowhere();
    void numberOutOfRangeChangesNothing();
    void priceForTaxMode_data();
    void priceForTaxMode();
    void repriceQuestion_data();
    void repriceQuestion();
    void askRepriceRemembersYesOnly();
    void repriceLines();
};

void tst_SalesSlipCalc::lineAmount_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<int>("rounding");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("returned");
    // 99 x 0.5 is 49.5, the exact middle, so the three modes can be told apart: 50, 49 and 50.
    QTest::newRow("99 x 0.5, half away") << "99" << 0.5 << 0 << "50" << "0" << "0";
    QTest::newRow("99 x 0.5, toward zero") << "99" << 0.5 << 1 << "49" << "0" << "0";
    QTest::newRow("99 x 0.5, up") << "99" << 0.5 << 2 << "50" << "0" << "0";
    // The negative product -49.5 separates "away from zero" from "up": mode 0 gives -50, while
    // mode 2 goes toward the larger number and gives -49, the same as mode 1.
    QTest::newRow("99 x -0.5, half away") << "99" << -0.5 << 0 << "-50" << "0" << "-50";
    QTest::newRow("99 x -0.5, toward zero") << "99" << -0.5 << 1 << "-49" << "0" << "-49";
    QTest::newRow("99 x -0.5, up") << "99" << -0.5 << 2 << "-49" << "0" << "-49";
    // The signs of the two factors decide where an amount is also counted. A negative price puts
    // it under Waribiki, a negative quantity under Henpin. The amount goes there with its own
    // sign, so -300 x 1 is a discount of -300.
    QTest::newRow("discount") << "-300" << 1.0 << 0 << "-300" << "-300" << "0";
    QTest::newRow("return") << "500" << -2.0 << 0 << "-1000" << "0" << "-1000";
    // With both factors negative the amount is positive and counts in both: -300 x -1 = 300 takes
    // back a discount of 300 and is a return of 300.
    QTest::newRow("discount returned") << "-300" << -1.0 << 0 << "300" << "300" << "300";
    // The product is held at four decimals before it is rounded: 1 x 2.00001 is 2.0000, so rounding
    // up gives 2, not 3.
    QTest::newRow("product held at four decimals, up") << "1" << 2.00001 << 2 << "2" << "0" << "0";
    // 0.3334 x 3 = 1.0002 still has a fraction at four decimals, so rounding up gives 2, unlike
    // the row above, whose excess is lost before the rounding.
    QTest::newRow("fraction of a yen up") << "0.3334" << 3.0 << 2 << "2" << "0" << "0";
    // A quantity that is 0 at four decimals is no return.
    QTest::newRow("tiny negative quantity") << "100" << -0.00001 << 0 << "0" << "0" << "0";
}

// CalcSalesSlip writes SubTotal, Waribiki and Henpin into the rows it is given and returns their
// sums. With a single line on the slip, row and totals must agree, so each expected figure is
// checked in both places. The OnInvoice mode keeps tax out of the picture.
void tst_SalesSlipCalc::lineAmount()
{
    QFETCH(QString, price);
    QFETCH(double, quantity);
    QFETCH(int, rounding);
    QFETCH(QString, amount);
    QFETCH(QString, discount);
    QFETCH(QString, returned);
    // The byte array from toLatin1() lives until the end of this statement, which is long enough:
    // yen has turned the text into a number by then.
    Lines lines{line(Standard, price.toLatin1().constData(), quantity)};
    const SaleTotals t = CalcSalesSlip(lines, context(SalesTaxMode::OnInvoice, NewPeriod, rounding));
    QCOMPARE(lines[0].SubTotal.toString(), amount);
    QCOMPARE(lines[0].Waribiki.toString(), discount);
    QCOMPARE(lines[0].Henpin.toString(), returned);
    QCOMPARE(t.SumTotal.toString(), amount);
    QCOMPARE(t.Waribiki.toString(), discount);
    QCOMPARE(t.Henpin.toString(), returned);
}

void tst_SalesSlipCalc::slipTotals_data()
{
    QTest::addColumn<int>("taxMode");
    QTest::addColumn<QDate>("taxDate");
    QTest::addColumn<int>("rounding");
    QTest::addColumn<Lines>("lines");
    // SumTotal, SumPrice1, SumPrice2, SumPrice3, Tax1, Tax2, Tax, Total
    QTest::addColumn<QStringList>("figures");
    QTest::addColumn<QString>("taxText");

    // 3000 at 10 % is 300 and 1000 at 8 % is 80; the exempt 200 bears no tax. Tax is added on top
    // in this mode: 4200 + 380 = 4580.
    const Lines three{line(Standard, "1000", 3), line(Reduced, "500", 2), line(Exempt, "200", 1)};
    QTest::newRow("per slip, three classes") << SalesTaxMode::PerSlip << NewPeriod << 0 << three
                                             << QStringList{"4200", "3000", "1000", "200", "300", "80", "380", "4580"}
                                             << "380";
    QTest::newRow("per slip, standard only")
        << SalesTaxMode::PerSlip << NewPeriod << 0 << Lines{line(Standard, "1000", 3)}
        << QStringList{"3000", "3000", "0", "0", "300", "0", "300", "3300"} << "300";
    // In the included mode the tax is taken out of the base and not added to it: 1080 x 8 / 108 =
    // 80, and Total stays 1080.
    QTest::newRow("included, reduced 1080")
        << SalesTaxMode::Included << NewPeriod << 0 << Lines{line(Reduced, "1080", 1)}
        << QStringList{"1080", "0", "1080", "0", "0", "80", "80", "1080"} << "80";
    // The bases by class are still filled although no tax is worked out, and Total is the plain
    // sum of the lines.
    QTest::newRow("on invoice: no tax") << SalesTaxMode::OnInvoice << NewPeriod << 0 << three
                                        << QStringList{"4200", "3000", "1000", "200", "0", "0", "0", "4200"} << "---";
    QTest::newRow("no tax mode: no tax, no total")
        << SalesTaxMode::None << NewPeriod << 0 << three
        << QStringList{"4200", "3000", "1000", "200", "0", "0", "0", "0"} << "---";
    // Before the tax-change date a reduced line is taxed with the standard base at that date's 8 %.
    QTest::newRow("before the tax date, reduced in the standard base")
        << SalesTaxMode::PerSlip << OldPeriod << 0 << Lines{line(Reduced, "500", 2), line(Exempt, "200", 1)}
        << QStringList{"1200", "1000", "0", "200", "80", "0", "80", "1280"} << "80";
    // Before the date an empty class falls into the standard base too: 1080 + 540 = 1620, and 1620
    // x 8 / 108 = 120.
    QTest::newRow("before the tax date, included")
        << SalesTaxMode::Included << OldPeriod << 0 << Lines{line(Reduced, "1080", 1), line(QString(), "540", 1)}
        << QStringList{"1620", "1620", "0", "0", "120", "0", "120", "1620"} << "120";
    // The tax text is "0" and not "---": this mode does work out tax, it just has no taxable base
    // here.
    QTest::newRow("empty class is non-taxable from the tax date")
        << SalesTaxMode::PerSlip << NewPeriod << 0 << Lines{line(QString(), "700", 1)}
        << QStringList{"700", "0", "0", "700", "0", "0", "0", "700"} << "0";
    // The customer's rounding applies to every line and every tax.
    QTest::newRow("toward zero on lines and tax")
        << SalesTaxMode::PerSlip << NewPeriod << 1 << Lines{line(Standard, "99", 0.5), line(Reduced, "105", 1)}
        << QStringList{"154", "49", "105", "0", "4", "8", "12", "166"} << "12";
    QTest::newRow("up on lines and tax")
        << SalesTaxMode::PerSlip << NewPeriod << 2 << Lines{line(Standard, "99", 0.5), line(Reduced, "105", 1)}
        << QStringList{"155", "50", "105", "0", "5", "9", "14", "169"} << "14";
}

// QFETCH makes a local copy of the rows, so CalcSalesSlip can write its amounts into them without
// touching the table. The eight figures are compared as one list, and their order must match the
// order in which the table gives them.
void tst_SalesSlipCalc::slipTotals()
{
    QFETCH(int, taxMode);
    QFETCH(QDate, taxDate);
    QFETCH(int, rounding);
    QFETCH(Lines, lines);
    QFETCH(QStringList, figures);
    QFETCH(QString, taxText);
    const SaleTotals t = CalcSalesSlip(lines, context(taxMode, taxDate, rounding));
    const QStringList got{t.SumTotal.toString(), t.SumPrice1.toString(), t.SumPrice2.toString(),
                          t.SumPrice3.toString(), t.Tax1.toString(), t.Tax2.toString(),
                          t.Tax.toString(), t.Total.toString()};
    QCOMPARE(got, figures);
    // The text needs the mode as well as the tax, because a tax of 0 reads "0" in a mode that
    // works out tax and "---" in one that does not.
    QCOMPARE(TaxTotalText(taxMode, t.Tax), taxText);
    QCOMPARE(t.KNumber, int(lines.size()));
}

// Rows without a goods item count in no sum and keep what they hold; cost, profit, quantities and
// net sums follow the goods lines.
void tst_SalesSlipCalc::rowsWithoutGoodsCountNowhere()
{
    Lines lines{line(Standard, "1000", 3, "400"), SaleDetlRow{}, line(Reduced, "500", 1.5, "120.5")};
    // The row gets values that would show up if it were counted: 7 x 999 would add 6993 to the
    // sum, and its SubTotal of 12 would be overwritten.
    lines[1].ItemNo = 2;
    lines[1].Number = 7;
    lines[1].Price = yen("999");
    lines[1].SubTotal = yen("12");
    // The net unit prices are input to the calculation. CalcSalesSlip multiplies the stored
    // JunPrice by the quantity and does not derive it from Price.
    lines[0].JunPrice = yen("909.0909");
    lines[2].JunPrice = yen("462.963");
    const SaleTotals t = CalcSalesSlip(lines, context(SalesTaxMode::Included, NewPeriod));
    QCOMPARE(lines[1].SubTotal, yen("12"));
    QCOMPARE(t.KNumber, 2);
    QCOMPARE(t.SumTotal, yen("3750"));
    QCOMPARE(t.Genka, yen("1380.75"));  // 400 x 3 + 120.5 x 1.5
    // Profit is SumTotal less cost, 3750 - 1380.75. In an included slip it therefore contains the
    // tax; JunTotal plays no part in it.
    QCOMPARE(t.Rieki, yen("2369.25"));
    QCOMPARE(t.DNumber, 4.5);
    QCOMPARE(t.JunTotal, yen("3421.7172")); // 2727.2727 + 694.4445 (694.4445 held at four decimals)
    QCOMPARE(t.SumPrice1, yen("3000"));
    QCOMPARE(t.SumPrice2, yen("750"));
    QCOMPARE(t.Tax1, yen("273"));  // 3000 x 10 / 110 = 272.73
    QCOMPARE(t.Tax2, yen("56"));   // 750 x 8 / 108 = 55.56
}

// A slip is calculated completely or not at all. The first line is valid and comes first, so it
// would already hold 3000 if the amounts were written while the loop was still running into the
// overflow of the second.
void tst_SalesSlipCalc::numberOutOfRangeChangesNothing()
{
    ScriptedMessages messages;
    Lines lines{line(Standard, "1000", 3), line(Standard, "90000000000000", 1e6)};
    const Lines before = lines;
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, CalcSalesSlip(lines, context(SalesTaxMode::PerSlip, NewPeriod)));
    // RecalcSlip turns the exception into a warning and a false result. The single recorded text
    // below also shows that CalcSalesSlip itself displays nothing.
    QVERIFY(!RecalcSlip(lines, context(SalesTaxMode::PerSlip, NewPeriod)));
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("無効な数値が入力されました。")});
    QCOMPARE(messages.messages().front().kind, MsgKind::Warning);
    QCOMPARE(lines[0].SubTotal, before[0].SubTotal);
    QCOMPARE(lines[0].SubTotal, Currency());
}

// includesTax tells whether the register price is gross. slipPrice is what the line should show in
// the slip's mode, netPrice what it should keep as the price without tax.
void tst_SalesSlipCalc::priceForTaxMode_data()
{
    QTest::addColumn<int>("taxMode");
    QTest::addColumn<QDate>("taxDate");
    QTest::addColumn<int>("rounding");
    QTest::addColumn<QString>("price");
    QTest::addColumn<bool>("includesTax");
    QTest::addColumn<QString>("taxation");
    QTest::addColumn<QString>("slipPrice");
    QTest::addColumn<QString>("netPrice");
    QTest::newRow("net price into an included slip") << 0 << NewPeriod << 0 << "1000" << false << Standard << "1100" << "1000";
    QTest::newRow("gross price into an excluded slip") << 1 << NewPeriod << 0 << "1100" << true << Standard << "1000" << "1000";
    QTest::newRow("gross reduced into an invoice slip") << 2 << NewPeriod << 0 << "1080" << true << Reduced << "1000" << "1000";
    QTest::newRow("net price stays net") << 1 << NewPeriod << 0 << "1000" << false << Standard << "1000" << "1000";
    // The rounding is applied to the net price, not to the tax taken off: 1000 x 100 / 110 =
    // 909.09 gives 909 toward zero. Cutting the tax of 90.91 to 90 instead would leave 910.
    QTest::newRow("gross price, rounded down") << 1 << NewPeriod << 1 << "1000" << true << Standard << "909" << "909";
    QTest::newRow("gross price, rounded up") << 2 << NewPeriod << 2 << "1000" << true << Standard << "910" << "910";
    // Without a mode the slip price is passed through as it is, but the net price is still worked
    // out from the gross 1000.
    QTest::newRow("no mode keeps the price") << -1 << NewPeriod << 0 << "1000" << true << Standard << "1000" << "909";
    QTest::newRow("exempt has no tax from the tax date") << 0 << NewPeriod << 0 << "500" << false << Exempt << "500" << "500";
    // Before the tax change the class makes no difference, so even an exempt item gets 8 %: 500 x
    // 1.08 = 540.
    QTest::newRow("exempt taxed at 8 % before it") << 0 << OldPeriod << 0 << "500" << false << Exempt << "540" << "500";
}

void tst_SalesSlipCalc::priceForTaxMode()
{
    QFETCH(int, taxMode);
    QFETCH(QDate, taxDate);
    QFETCH(int, rounding);
    QFETCH(QString, price);
    QFETCH(bool, includesTax);
    QFETCH(QString, taxation);
    QFETCH(QString, slipPrice);
    QFETCH(QString, netPrice);
    const SalesTaxContext c = context(taxMode, taxDate, rounding);
    const Currency p = *Currency::parse(price);
    QCOMPARE(PriceForTaxMode(c, p, includesTax, taxation).toString(), slipPrice);
    QCOMPARE(NetUnitPrice(c, p, includesTax, taxation).toString(), netPrice);
    // A price typed on the line is gross in an included slip.
    const Currency typed = PriceForTaxMode(c, p, includesTax, taxation);
    // Without a mode nothing says whether a typed price is gross or net (here 1000 shown against
    // 909 net), so the way back to the net price is checked for the real modes only.
    if (taxMode >= 0)
        QCOMPARE(NetOfTypedPrice(c, typed, taxation).toString(), netPrice);
}

// Only a change between included (0) and either excluded mode (1 or 2) alters what a unit price
// means, so only that raises a question. An empty text in the table stands for no question.
void tst_SalesSlipCalc::repriceQuestion_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("question");
    const QString toIncluded = QStringLiteral("消費税が税抜きから税込みに変更されました。単価の変更をしますか。");
    const QString toExcluded = QStringLiteral("消費税が税込みから税抜きに変更されました。単価の変更をしますか。");
    QTest::newRow("included to per slip") << 1 << 0 << toExcluded;
    QTest::newRow("included to invoice") << 2 << 0 << toExcluded;
    QTest::newRow("per slip to included") << 0 << 1 << toIncluded;
    QTest::newRow("invoice to included") << 0 << 2 << toIncluded;
    QTest::newRow("between the excluded modes") << 2 << 1 << QString();
    QTest::newRow("included stays") << 0 << 0 << QString();
    QTest::newRow("no mode shown") << -1 << 0 << QString();
}

void tst_SalesSlipCalc::repriceQuestion()
{
    QFETCH(int, shown);
    QFETCH(int, last);
    QFETCH(QString, question);
    QCOMPARE(RepriceQuestion(shown, last).value_or(QString()), question);
}

// After No the prices stay in the old mode and the question comes again at the next change; after
// Yes the prices are in the new mode.
void tst_SalesSlipCalc::askRepriceRemembersYesOnly()
{
    ScriptedMessages messages;
    // The mode is handed over by reference and records the mode the prices are in, which is not
    // always the mode the slip shows.
    int last = SalesTaxMode::Included;
    messages.answer(MsgAnswer::No);
    QVERIFY(!AskRepriceOnTaxChange(SalesTaxMode::PerSlip, last));
    QCOMPARE(last, SalesTaxMode::Included);
    messages.answer(MsgAnswer::Yes);
    // The refused change left last at Included, so going on to another excluded mode is still a
    // change from included prices and asks again.
    QVERIFY(AskRepriceOnTaxChange(SalesTaxMode::OnInvoice, last));
    QCOMPARE(last, SalesTaxMode::OnInvoice);
    // Both modes are excluded, so no question appears. The count of two messages below confirms
    // that false came without asking and not from a No.
    QVERIFY(!AskRepriceOnTaxChange(SalesTaxMode::PerSlip, last));
    QCOMPARE(messages.messages().size(), size_t(2));
    QCOMPARE(messages.messages()[0].buttons, MsgButtons::YesNo);
    QCOMPARE(messages.messages()[0].kind, MsgKind::Warning);
    messages.answer(MsgAnswer::Yes);
    QVERIFY(AskRepriceOnTaxChange(SalesTaxMode::Included, last));
    QCOMPARE(messages.last(), QStringLiteral("消費税が税抜きから税込みに変更されました。単価の変更をしますか。"));
    QCOMPARE(last, SalesTaxMode::Included);
}

// RepriceLines looks the goods up by CostNo and replaces the line's price, even a typed one such
// as 777. A line whose goods are missing from the hash keeps both its prices.
void tst_SalesSlipCalc::repriceLines()
{
    Lines lines{line(Standard, "777", 1), line(Reduced, "555", 1), SaleDetlRow{}};
    lines[0].CostNo = 10;
    lines[1].CostNo = 11; // no longer in the register
    lines[1].JunPrice = yen("514");
    QHash<int, GoodsPrice> goods;
    goods.insert(10, GoodsPrice{yen("1100"), true, Standard});
    RepriceLines(lines, context(SalesTaxMode::PerSlip, NewPeriod), goods);
    QCOMPARE(lines[0].Price, yen("1000"));
    QCOMPARE(lines[0].JunPrice, yen("1000"));
    QCOMPARE(lines[1].Price, yen("555"));
    QCOMPARE(lines[1].JunPrice, yen("514"));
    // The second change starts again from the register's 1100 and not from the 1000 on the line,
    // so switching back and forth does not pile up rounding errors.
    RepriceLines(lines, context(SalesTaxMode::Included, NewPeriod), goods);
    QCOMPARE(lines[0].Price, yen("1100"));
    QCOMPARE(lines[0].JunPrice, yen("1000"));
}

// The guiless main starts a QCoreApplication, so the test needs no display. The moc file is
// included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_SalesSlipCalc)
#include "tst_salesslipcalc.moc"
