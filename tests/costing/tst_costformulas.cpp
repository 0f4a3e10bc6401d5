// The cost-sheet formulas on typed rows: the line rules, the roll-up, the price fields, the rate
// table and the nutrient list.
#include "common/Conversions.h"
#include "costing/CostFormulas.h"
#include "costing/CostMoney.h"
#include "data/FoundInfo.h"

#include <QTest>

namespace {

// Turns a decimal text into money without passing through a double, so expected values are exact.
// The result of the parse is dereferenced at once: the text must be a valid number.
Currency yen(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

// Two days on either side of the change of the standard consumption tax rate: 10 % applies on the
// first, 8 % on the second.
const QDate kAfterTaxDate(2024, 4, 1);
const QDate kBeforeTaxDate(2019, 9, 30);

// Fills only what the roll-up reads from a simple row. The quantity stays a text because it may be
// a fraction such as "1/3" or no number at all; amount and nutrients keep their defaults.
CostLine line(int itemNo, int clsid, int foodsId, const char *number, const char *price)
{
    CostLine l;
    l.ItemNo = itemNo;
    l.clsid = clsid;
    l.FoodsID = foodsId;
    l.NumberStr = QString::fromLatin1(number);
    l.Price = yen(price);
    return l;
}

// Turns the set of changed fields into a comma-separated text in a fixed order, so a comparison
// doesn't depend on the order in which fields were written. An empty text means that nothing
// changed.
QString fieldNames(SheetFields f)
{
    QStringList names;
    if (f & SheetField::SumTotal)
        names << "SumTotal";
    if (f & SheetField::Genka)
        names << "Genka";
    if (f & SheetField::Perfoods)
        names << "Perfoods";
    if (f & SheetField::FreeInt)
        names << "FreeInt";
    // Nutrient fields are numbered from 1, as in the names Ingr1, Ingr2 and so on.
    for (int k = 1; k <= NutrientCount; ++k)
        if (f & IngrField(k))
            names << QStringLiteral("Ingr%1").arg(k);
    return names.join(u',');
}

} // namespace

// The tests call the formulas directly on structs built in memory. Most read a table from the slot
// ending in _data; those without one walk a single sheet or line through several steps, where
// later checks build on the state left by earlier ones.
class tst_CostFormulas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rollUp_data();
    void rollUp();
    void rollUpWritesOnlyWhatChanged();
    void rollUpSkipsRowsWithoutItem();
    void rollUpOverflowChangesNothing_data();
    void rollUpOverflowChangesNothing();
    void ingredientLine_data();
    void ingredientLine();
    void componentLine();
    void priceFields_data();
    void priceFields();
    void rateTable_data();
    void rateTable();
    void nutrientList();
    void unitCostDecimals_data();
    void unitCostDecimals();
};

// Lines as "itemNo clsid foodsId numberStr price".
void tst_CostFormulas::rollUp_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<double>("lossRate");
    QTest::addColumn<double>("sauce"); // -1: empty
    QTest::addColumn<QString>("amounts");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<Currency>("sumTotal");
    QTest::addColumn<Currency>("genka");
    QTest::addColumn<Currency>("perfoods");
    QTest::addColumn<int>("layer");

    // 300 x 1/3 gives exactly 100, although the quantity is shown as 0.3333. Multiplying by the
    // shown quantity would give 99.99, so the amount has to come from the fraction itself.
    QTest::newRow("a third of 300") << QStringList{"1 1 5 1/3 300"} << 0.0 << -1.0 << "100" << "0.3333"
                                    << yen("100") << yen("100") << yen("0") << 2;
    // The loss raises the cost by division: 800 / (1 - 0.20) = 1000, not 800 x 1.20 = 960. Divided
    // by 4 portions that is 250.
    QTest::newRow("loss 20 on 800") << QStringList{"1 1 5 2 400"} << 20.0 << 4.0 << "800" << "2" << yen("800")
                                    << yen("1000") << yen("250") << 2;
    // At a loss of 100 % the divisor is zero. Cost and cost per portion become 0, while the sum of
    // the amounts stays 800.
    QTest::newRow("loss 100 gives 0") << QStringList{"1 1 5 2 400"} << 100.0 << 4.0 << "800" << "2" << yen("800")
                                      << yen("0") << yen("0") << 2;
    // Zero portions would also divide by zero; only the cost per portion becomes 0.
    QTest::newRow("0 portions give 0 per portion")
        << QStringList{"1 1 5 1 300"} << 0.0 << 0.0 << "300" << "1" << yen("300") << yen("300") << yen("0") << 2;
    // The layer is one more than the highest kind among the lines. Plain ingredients have kind 1
    // and give layer 2; without lines it is 1.
    QTest::newRow("no lines: layer 1") << QStringList{} << 0.0 << -1.0 << "" << "0" << yen("0") << yen("0") << yen("0")
                                       << 1;
    // 10 + 0.5 x 120.5 = 70.25, and a third of it rounds to 23.4167. The kind 6 of the second line
    // makes the layer 7.
    QTest::newRow("a layer-6 component makes layer 7")
        << QStringList{"1 1 5 1 10", "2 6 40 0.5 120.5"} << 0.0 << 3.0 << "10,60.25" << "1.5" << yen("70.25")
        << yen("70.25") << yen("23.4167") << 7;
    // 0.123456 x 3 = 0.370368 rounds half away to 0.3704; the quantity is cut to 0.1234.
    QTest::newRow("amounts half away, quantities cut")
        << QStringList{"1 1 5 0.123456 3", "3 1 6 x 100"} << 0.0 << -1.0 << "0.3704,0" << "0.1234"
        << yen("0.3704") << yen("0.3704") << yen("0") << 2;
}

void tst_CostFormulas::rollUp()
{
    QFETCH(QStringList, lines);
    QFETCH(double, lossRate);
    QFETCH(double, sauce);
    QFETCH(QString, amounts);
    QFETCH(QString, quantity);
    QFETCH(Currency, sumTotal);
    QFETCH(Currency, genka);
    QFETCH(Currency, perfoods);
    QFETCH(int, layer);

    CostSheet sheet;
    sheet.LossRate = lossRate;
    // The value -1 stands for an empty number of portions: the flag stays off and the field unset.
    // A given 0 is different and sets both.
    sheet.SauceCk = sauce >= 0;
    if (sauce >= 0)
        sheet.Sauce = sauce;
    std::vector<CostLine> rows;
    for (const QString &text : lines) {
        // The fields are split at single blanks, so none of the five may contain one or be left
        // out.
        const QStringList f = text.split(u' ');
        // qPrintable points into a temporary that lives until the end of this statement. That is
        // long enough, because line() copies the characters into a QString.
        rows.push_back(line(f[0].toInt(), f[1].toInt(), f[2].toInt(), qPrintable(f[3]), qPrintable(f[4])));
    }
    // The rows are changed too: each gets its amount, which the loop below collects in row order.
    // An empty list therefore gives an empty text.
    const SheetRecalc r = RecalcSheet(sheet, rows);
    QStringList got;
    for (const CostLine &l : rows)
        got << l.SubTotal.toString();
    QCOMPARE(got.join(u','), amounts);
    QCOMPARE(r.quantityText, quantity);
    // The total is returned and also stored in the sheet; both must agree.
    QCOMPARE(r.amountTotal.toString(), sumTotal.toString());
    QCOMPARE(sheet.SumTotal.toString(), sumTotal.toString());
    QCOMPARE(sheet.Genka.toString(), genka.toString());
    QCOMPARE(sheet.Perfoods.toString(), perfoods.toString());
    QCOMPARE(sheet.FreeInt, layer);
}

void tst_CostFormulas::rollUpWritesOnlyWhatChanged()
{
    CostSheet sheet;
    std::vector<CostLine> rows{line(1, 1, 5, "2", "100"), line(2, 1, 6, "1", "50")};
    // Nutrients are totalled by quantity: 2 x 1.5 + 1 x 2 = 5.
    rows[0].Ingr3 = yen("1.5");
    rows[1].Ingr3 = yen("2");
    const SheetRecalc first = RecalcSheet(sheet, rows);
    // Perfoods is missing from the list because it was 0 and, with no portions given, is still 0.
    // Only a field whose value differs is reported.
    QCOMPARE(fieldNames(first.changed), QStringLiteral("SumTotal,Genka,FreeInt,Ingr3"));
    QCOMPARE(sheet.Ingr3.toString(), QStringLiteral("5"));

    // Unchanged lines leave the sheet untouched.
    QCOMPARE(fieldNames(RecalcSheet(sheet, rows).changed), QString());

    // One nutrient of one line changed: only that total.
    rows[1].Ingr7 = yen("0.25");
    QCOMPARE(fieldNames(RecalcSheet(sheet, rows).changed), QStringLiteral("Ingr7"));
    // The second row has the quantity 1, so its 0.25 goes into the total as it is.
    QCOMPARE(sheet.Ingr7.toString(), QStringLiteral("0.25"));
}

void tst_CostFormulas::rollUpSkipsRowsWithoutItem()
{
    CostSheet sheet;
    // An item number of 0 marks a row without an item. If this one counted, it would add 300 to
    // the sum and its kind 6 would make the layer 7.
    std::vector<CostLine> rows{line(1, 1, 5, "2", "100"), line(2, 6, 0, "3", "100")};
    // A value the formula would not produce, to show that the skipped row keeps its amount.
    rows[1].SubTotal = yen("7");
    RecalcSheet(sheet, rows);
    QCOMPARE(sheet.SumTotal.toString(), QStringLiteral("200"));
    QCOMPARE(sheet.FreeInt, 2); // the row's kind does not count without an item
    QCOMPARE(rows[1].SubTotal.toString(), QStringLiteral("7"));
}

void tst_CostFormulas::rollUpOverflowChangesNothing_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("price");
    QTest::addColumn<double>("lossRate");
    // Two amounts that fit, whose sum does not.
    QTest::newRow("sum of the amounts") << "900000000000000" << "1" << 0.0;
    // One amount beyond money: never 0 in its place.
    QTest::newRow("quantity x unit cost") << "1000" << "12345678901234" << 0.0;
    // The fraction is worth 1000, so the same overflow is expected on the path that handles
    // fractions.
    QTest::newRow("fraction x unit cost") << "2000/2" << "12345678901234" << 0.0;
    // The cost after a loss of 99.99 %.
    QTest::newRow("cost after loss") << "1" << "900000000000" << 99.99;
}

void tst_CostFormulas::rollUpOverflowChangesNothing()
{
    QFETCH(QString, number);
    QFETCH(QString, price);
    QFETCH(double, lossRate);
    CostSheet sheet;
    // Known old values: 5 in the sheet here, and the default 0 as amount of the first row. Both
    // must survive the failed calculation.
    sheet.SumTotal = yen("5");
    sheet.LossRate = lossRate;
    // The byte arrays are kept in variables because their pointers are used in two statements
    // below.
    const QByteArray n = number.toLatin1();
    const QByteArray p = price.toLatin1();
    // The first row alone is valid and comes to 200. It stands before the failing row, so amounts
    // written row by row during the calculation would be noticed.
    std::vector<CostLine> rows{line(1, 1, 5, "2", "100"), line(2, 1, 6, n.constData(), p.constData())};
    // Only this case needs a third row: 900,000,000,000,000 fits into money, twice as much does
    // not.
    if (number == QStringLiteral("900000000000000"))
        rows.push_back(line(3, 1, 6, n.constData(), p.constData()));
    QVERIFY_THROWS_EXCEPTION(CurrencyOverflow, RecalcSheet(sheet, rows));
    QCOMPARE(sheet.SumTotal.toString(), QStringLiteral("5"));
    // The amount that could be calculated is not stored either. Results may be written only once
    // the whole sheet has been worked out without overflow.
    QCOMPARE(rows[0].SubTotal.toString(), QStringLiteral("0"));
}

void tst_CostFormulas::ingredientLine_data()
{
    QTest::addColumn<QString>("taxation");
    QTest::addColumn<bool>("taxChk");
    QTest::addColumn<bool>("flg1");
    QTest::addColumn<QDate>("today");
    // The contents of the purchased unit: price and food value are divided by it, and then by the
    // usable share, the yield in percent.
    QTest::addColumn<double>("number");
    QTest::addColumn<double>("yield");
    QTest::addColumn<Currency>("price");
    QTest::addColumn<Currency>("expected");
    QTest::addColumn<Currency>("ingr");     // of a food value of 500
    QTest::addColumn<Currency>("byWeight"); // the same per 100 g of 250 g

    // 1080 / 1.08 = 1000 without tax; / 1000 g = 1; / 0.80 = 1.25. The food value takes the same
    // way without the tax step: 500 / 1000 / 0.80 = 0.625. By weight it starts from 500 x 250 /
    // 100 = 1250 and gives 1.5625.
    QTest::newRow("reduced rate, price with tax") << "軽８％" << true << false << kAfterTaxDate << 1000.0 << 80.0
                                                  << yen("1080") << yen("1.25") << yen("0.625") << yen("1.5625");
    // With Flg1 the tax stays in the price: 1080 / 1000 / 0.80 = 1.35. The food values are not
    // affected.
    QTest::newRow("taken as stored") << "軽８％" << true << true << kAfterTaxDate << 1000.0 << 80.0 << yen("1080")
                                     << yen("1.35") << yen("0.625") << yen("1.5625");
    // The tax is taken out at 10 %: 1100 / 1.10 = 1000.
    QTest::newRow("standard rate after the tax date") << "課税" << true << false << kAfterTaxDate << 1000.0 << 80.0
                                                      << yen("1100") << yen("1.25") << yen("0.625") << yen("1.5625");
    // The same taxation text means 8 % on the earlier day, so the rate depends on the date in the
    // rules and not on the text alone.
    QTest::newRow("standard rate before it") << "課税" << true << false << kBeforeTaxDate << 1000.0 << 80.0
                                             << yen("1080") << yen("1.25") << yen("0.625") << yen("1.5625");
    // The price is marked as being without tax, so nothing is taken out: 1100 / 1000 / 0.80 =
    // 1.375.
    QTest::newRow("price without tax") << "課税" << false << false << kAfterTaxDate << 1000.0 << 80.0 << yen("1100")
                                       << yen("1.375") << yen("0.625") << yen("1.5625");
    // Results are rounded to four decimals: 1 / 3 = 0.3333 and 500 / 3 = 166.6667.
    QTest::newRow("a third at currency precision") << "非課税" << false << false << kAfterTaxDate << 3.0 << 100.0
                                                   << yen("1") << yen("0.3333") << yen("166.6667") << yen("416.6667");
    // Contents of 0, and a yield of 0 in the next row, would be divisors of zero. Price and food
    // values become 0 instead.
    QTest::newRow("contents 0") << "課税" << false << false << kAfterTaxDate << 0.0 << 80.0 << yen("1100") << yen("0")
                                << yen("0") << yen("0");
    QTest::newRow("yield 0") << "課税" << false << false << kAfterTaxDate << 1000.0 << 0.0 << yen("1100") << yen("0")
                             << yen("0") << yen("0");
}

void tst_CostFormulas::ingredientLine()
{
    QFETCH(QString, taxation);
    QFETCH(bool, taxChk);
    QFETCH(bool, flg1);
    QFETCH(QDate, today);
    QFETCH(double, number);
    QFETCH(double, yield);
    QFETCH(Currency, price);
    QFETCH(Currency, expected);
    QFETCH(Currency, ingr);
    QFETCH(Currency, byWeight);

    FoodForCost food;
    food.ID = 42;
    food.Number = number;
    food.Unit = QStringLiteral("g");
    food.Price = price;
    food.TaxChk = taxChk;
    food.Taxation = taxation;
    food.Yield = yield;
    // The food holds its values in an array counted from 0, the line in fields counted from 1:
    // index 0 arrives in Ingr1.
    food.Ingr[0] = yen("500");
    CostRules rules;
    rules.Flg1 = flg1;
    rules.today = today;
    CostLine l;
    // The quantity belongs to the line and not to the food. It is set beforehand because applying
    // a food must not overwrite it.
    l.NumberStr = QStringLiteral("3");
    ApplyIngredientLine(l, food, rules);
    QCOMPARE(l.Price.toString(), expected.toString());
    // Kind 1 marks an ingredient, and the item number is then that of the food.
    QCOMPARE(l.clsid, 1);
    QCOMPARE(l.FoodsID, 42);
    QCOMPARE(l.Unit, QStringLiteral("g"));
    QCOMPARE(l.Yield, yield);
    QCOMPARE(l.NumberStr, QStringLiteral("3"));
    QCOMPARE(l.Ingr1.toString(), ingr.toString());

    // Flg2 switches to food values per 100 g, scaled by the weight of the food. The line is used
    // again on purpose of comparison: a second call replaces the values and adds nothing to them.
    rules.Flg2 = true;
    food.weight = 250;
    ApplyIngredientLine(l, food, rules);
    QCOMPARE(l.Ingr1.toString(), byWeight.toString());
}

// A cost sheet used as a line of another one. Its layer becomes the kind of the line, from which
// the roll-up then derives the layer of the sheet above; its own number becomes the item number.
void tst_CostFormulas::componentLine()
{
    CostSheet sauce;
    sauce.CostNo = 12;
    sauce.FreeInt = 6;
    sauce.Genka = yen("200");
    sauce.Perfoods = yen("50");
    sauce.Unit = QStringLiteral("皿");
    sauce.Tani = QStringLiteral("人前");
    sauce.LossRate = 20;
    // The number of portions is set while its flag is still off, so the first call must ignore it:
    // the full cost of 200 and the unit of the whole are taken.
    sauce.Sauce = 4;
    sauce.Ingr2 = yen("100");

    CostLine l;
    ApplyComponentLine(l, sauce);
    QCOMPARE(l.clsid, 6);
    QCOMPARE(l.FoodsID, 12);
    QCOMPARE(l.Price.toString(), QStringLiteral("200"));
    QCOMPARE(l.Unit, QStringLiteral("皿"));
    // The yield is what the loss leaves over: 100 - 20.
    QCOMPARE(l.Yield, 80.0);
    QCOMPARE(l.Ingr2.toString(), QStringLiteral("125")); // 100 / 1 x 100 / 80

    // With the flag on, the line counts in portions: cost per portion, the other unit, and
    // nutrients divided by 4.
    sauce.SauceCk = true;
    ApplyComponentLine(l, sauce);
    QCOMPARE(l.Price.toString(), QStringLiteral("50"));
    QCOMPARE(l.Unit, QStringLiteral("人前"));
    QCOMPARE(l.Ingr2.toString(), QStringLiteral("31.25")); // 100 / 4 x 100 / 80

    // A total loss leaves a yield of 0, which can't be divided by: the nutrients become 0.
    sauce.LossRate = 100;
    ApplyComponentLine(l, sauce);
    QCOMPARE(l.Ingr2.toString(), QStringLiteral("0"));
}

void tst_CostFormulas::priceFields_data()
{
    QTest::addColumn<Currency>("price");
    QTest::addColumn<bool>("taxFlg");
    QTest::addColumn<QString>("taxation");
    QTest::addColumn<Currency>("genka");
    QTest::addColumn<int>("layer");
    QTest::addColumn<Currency>("taxPrice");
    QTest::addColumn<double>("genkaRate");
    QTest::addColumn<QString>("caption");
    // 1100 holds 10 % tax on the day used, which leaves 1000; a cost of 250 is 25 % of that.
    QTest::newRow("price with tax") << yen("1100") << true << "課税" << yen("250") << 3 << yen("1000") << 25.0
                                    << "三層構成品";
    QTest::newRow("price without tax") << yen("1000") << false << "課税" << yen("400") << 7 << yen("1000") << 40.0
                                       << "七層構成品";
    // Without a price there is no base for the cost rate, so it is 0 although the cost is 400. The
    // margin is still the rest up to 100.
    QTest::newRow("price 0") << yen("0") << true << "課税" << yen("400") << 1 << yen("0") << 0.0 << "一層構成品";
    // Layer 8 has no name: the caption is empty, and the other fields are calculated as usual.
    QTest::newRow("layer out of range") << yen("500") << false << "非課税" << yen("100") << 8 << yen("500") << 20.0
                                        << "";
}

void tst_CostFormulas::priceFields()
{
    QFETCH(Currency, price);
    QFETCH(bool, taxFlg);
    QFETCH(QString, taxation);
    QFETCH(Currency, genka);
    QFETCH(int, layer);
    QFETCH(Currency, taxPrice);
    QFETCH(double, genkaRate);
    QFETCH(QString, caption);
    CostSheet sheet;
    sheet.Price = price;
    sheet.TaxFlg = taxFlg;
    sheet.Taxation = taxation;
    sheet.Genka = genka;
    sheet.FreeInt = layer;
    const SheetPriceFields f = CalcSheetFields(sheet, TaxCalendar(), kAfterTaxDate);
    QCOMPARE(f.TaxPrice.toString(), taxPrice.toString());
    QCOMPARE(f.GenkaRate, genkaRate);
    // The margin is checked as the complement of the cost rate in every row, also where the price
    // is 0.
    QCOMPARE(f.Riekiritu, 100.0 - genkaRate);
    QCOMPARE(f.KaisouComp, caption);
}

void tst_CostFormulas::rateTable_data()
{
    QTest::addColumn<QString>("rates");
    QTest::addColumn<Currency>("taxPrice");
    QTest::addColumn<Currency>("genka");
    QTest::addColumn<QStringList>("expected");
    // The selling price is 80 % of 1000 = 800. The cost rate is 300 / 800 = 37.5 %, and the margin
    // the remaining 62.5 %.
    QTest::newRow("rate 80") << "80" << yen("1000") << yen("300")
                             << QStringList{" 80 ％   37.5 ％   62.5 ％    800.0 円"};
    // A rate that can't be read counts as 100 and is still printed as typed: its line has the same
    // figures as the one above.
    QTest::newRow("thousands and a rate that is no number")
        << "100,x" << yen("12000") << yen("3000")
        << QStringList{"100 ％   25.0 ％   75.0 ％  12,000.0 円", "  x ％   25.0 ％   75.0 ％  12,000.0 円"};
    // With no price the margin is 0 here too, unlike in the price fields of a sheet, where it
    // becomes 100.
    QTest::newRow("price 0: zeros") << "100,90" << yen("0") << yen("300")
                                    << QStringList{"100 ％    0.0 ％    0.0 ％      0.0 円",
                                                   " 90 ％    0.0 ％    0.0 ％      0.0 円"};
    // A rate of 0 makes the selling price the zero divisor, with the same result.
    QTest::newRow("rate 0: zeros") << "0" << yen("1000") << yen("300")
                                   << QStringList{"  0 ％    0.0 ％    0.0 ％      0.0 円"};
}

void tst_CostFormulas::rateTable()
{
    QFETCH(QString, rates);
    QFETCH(Currency, taxPrice);
    QFETCH(Currency, genka);
    QFETCH(QStringList, expected);
    // An old entry that has to disappear: the table replaces the list instead of adding to it.
    QStringList lines{"old"};
    FillRateTable(false, lines, rates, taxPrice, genka);
    QCOMPARE(lines, expected);
    // With true the same lines follow a heading and a rule. The list still holds the first result,
    // so this call must clear it as well.
    FillRateTable(true, lines, rates, taxPrice, genka);
    QCOMPARE(lines.mid(2), expected);
    QCOMPARE(lines[0], QStringLiteral("  掛率    原価率  粗利益率     卸値"));
    QCOMPARE(lines[1], QString(38, u'-'));
}

void tst_CostFormulas::nutrientList()
{
    FoundInfoRow company = DefaultFoundInfo();
    company.A1 = QStringLiteral("エネルギー");
    company.B1 = QStringLiteral("kcal");
    // A nutrient without a name gets no line, even with a value: Ingr2 is 9 below and doesn't
    // appear. The names from the fourth on are emptied likewise, so two lines remain.
    company.A2 = QString();
    // Too long on purpose: names are cut or padded to 14 bytes, here seven characters of two
    // bytes. Numbers and units therefore start in the same column on each line.
    company.A3 = QStringLiteral("とても長い栄養成分の名前");
    company.B3 = QStringLiteral("g");
    for (QString *a : {&company.A4, &company.A5, &company.A6, &company.A7, &company.A8})
        a->clear();
    CostSheet sheet;
    sheet.Ingr1 = yen("1234.56");
    sheet.Ingr2 = yen("9");
    sheet.Ingr3 = yen("0.04");
    QStringList lines{"old"};
    FillNutrientList(lines, NutrientLabelsFor(company), sheet);
    // The values have one decimal, so 1234.56 becomes 1,234.6 and 0.04 becomes 0.0. The unit is
    // padded to four places.
    QCOMPARE(lines, (QStringList{"エネルギー     1,234.6 kcal", "とても長い栄養     0.0 g   "}));
}

void tst_CostFormulas::unitCostDecimals_data()
{
    QTest::addColumn<QString>("cost");
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("shown");
    // With no decimals this would be shown as 0, so all four of its own are used. 0.495 needs just
    // three, without a trailing zero.
    QTest::newRow("0.4582 at 0") << "0.4582" << 0 << 4;
    QTest::newRow("0.495 at 0") << "0.495" << 0 << 3;
    QTest::newRow("0.5 at 0 (a tie that could round to 0)") << "0.5" << 0 << 1;
    // Just above the tie it rounds to 1, which is not zero, so the setting holds.
    QTest::newRow("0.5001 at 0") << "0.5001" << 0 << 0;
    QTest::newRow("1.2345 at 0") << "1.2345" << 0 << 0;
    QTest::newRow("35.7503 at 0") << "35.7503" << 0 << 0;
    // The size decides and not the sign: -0.3 would be shown as 0 as well.
    QTest::newRow("-0.3 at 0") << "-0.3" << 0 << 1;
    // A real zero may be shown as 0 and keeps the setting.
    QTest::newRow("0 at 0") << "0" << 0 << 0;
    QTest::newRow("0.04 at 1") << "0.04" << 1 << 2;
    QTest::newRow("0.06 at 1") << "0.06" << 1 << 1;
    QTest::newRow("0.0004 at 3") << "0.0004" << 3 << 4;
    // An exact tie at three decimals is treated like a value that would vanish and gets a fourth;
    // 0.0006 rounds to 0.001 and keeps three.
    QTest::newRow("0.0005 at 3") << "0.0005" << 3 << 4;
    QTest::newRow("0.0006 at 3") << "0.0006" << 3 << 3;
    QTest::newRow("0.003 at 2 keeps at least the setting") << "0.003" << 2 << 3;
}

// The decimals of the setting, except where they would show a unit cost that is not zero as 0.
void tst_CostFormulas::unitCostDecimals()
{
    QFETCH(QString, cost);
    QFETCH(int, setting);
    QFETCH(int, shown);
    const Currency value = *Currency::parse(cost);
    QCOMPARE(UnitCostDecimals(value, setting), shown);
    // Never 0 for a cost that is not.
    QCOMPARE(value.format(shown).toDouble() == 0.0, value.isZero());
}

// Runs the tests without an application object; the formulas here need neither an event loop nor a
// window.
QTEST_APPLESS_MAIN(tst_CostFormulas)
#include "tst_costformulas.moc"
