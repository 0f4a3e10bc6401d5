// The rules of a food that need no database: a save keeps 50 bytes of the name without splitting a
// character, a food needs a name and contents and a yield above 0, a new food's defaults, the price "←単価代入" takes from the last
// purchase, and how the list report writes the contents.
#include "masters/Food.h"

#include "common/Cp932.h"

#include <QTest>

#include <limits>

// Checks the food rules on plain FoodRow values in memory, with no state carried from one slot to
// the next. Qt Test runs a slot once for each row its _data twin adds, and QFETCH reads the
// columns back by name and type, so the two must agree. The rule tests start from NewFood and
// change just the fields a case needs, so that one rule decides the result. CheckFood answers with
// an empty optional when the food passes, else with a Refusal that holds the message and the
// field.
class tst_FoodRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nameCut_data();
    void nameCut();
    void aFoodNeedsAName();
    void contentsAndYieldAboveZero_data();
    void contentsAndYieldAboveZero();
    void newFood();
    void priceFromLastPurchase_data();
    void priceFromLastPurchase();
    void contentsText_data();
    void contentsText();
};

void tst_FoodRules::nameCut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kept");
    // Seven characters nine times make 63, cut to 60. The text varies along its length, so a cut
    // that kept the wrong end would show.
    const QString ascii60 = QStringLiteral("Tomato-").repeated(9).left(60);
    QTest::newRow("60 single-byte characters keep 50") << ascii60 << ascii60.left(50);
    // A kanji takes two bytes in code page 932, here bytes 50 and 51, so it goes whole and 49
    // bytes stay.
    QTest::newRow("byte 50 starts a kanji: 49 bytes") << QString(49, u'a') + QStringLiteral("鶏もも肉")
                                                       << QString(49, u'a');
    QTest::newRow("a kanji ends on byte 50") << QString(48, u'a') + QStringLiteral("鶏もも肉") << QString(48, u'a') + QStringLiteral("鶏");
    QTest::newRow("25 kanji fit") << QString(25, u'豚') << QString(25, u'豚');
    // Counted in UTF-8 these would be three bytes each and only 16 would fit.
    QTest::newRow("half-width katakana are single bytes") << QString(60, u'ｱ') << QString(50, u'ｱ');
    QTest::newRow("a short name stays") << QStringLiteral("玉ねぎ") << QStringLiteral("玉ねぎ");
}

void tst_FoodRules::nameCut()
{
    QFETCH(QString, name);
    QFETCH(QString, kept);
    const QString cut = CutFoodName(name);
    QCOMPARE(cut, kept);
    QVERIFY(Cp932ByteLength(cut) <= FoodNameBytes);
}

void tst_FoodRules::aFoodNeedsAName()
{
    // A new food breaks two rules, no name and contents 0; the refusal names FoodsName, so the
    // name is tested first.
    FoodRow r = NewFood(0, false);
    const std::optional<Refusal> refusal = CheckFood(r);
    QVERIFY(refusal);
    QCOMPARE(refusal->message, QStringLiteral("材料名が必要です。"));
    QCOMPARE(refusal->field, QStringLiteral("FoodsName"));
    r.FoodsName = QStringLiteral("玉ねぎ");
    r.Number = 1;
    QVERIFY(!CheckFood(r));
}

void tst_FoodRules::contentsAndYieldAboveZero_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<double>("yield");
    QTest::addColumn<QString>("field"); // empty: saved
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("contents 0") << 0.0 << 100.0 << "Number";
    QTest::newRow("contents -2") << -2.0 << 100.0 << "Number";
    // A comparison with NaN is false, so a check written as "number <= 0" would let this value
    // through.
    QTest::newRow("contents not a number") << nan << 100.0 << "Number";
    QTest::newRow("contents 0.0001") << 0.0001 << 100.0 << "";
    QTest::newRow("yield 0") << 1.0 << 0.0 << "Yield";
    QTest::newRow("yield -90") << 1.0 << -90.0 << "Yield";
    QTest::newRow("yield 0.5") << 1.0 << 0.5 << "";
}

// Every line cost of a food divides by its contents and its yield: neither may be 0 or less.
void tst_FoodRules::contentsAndYieldAboveZero()
{
    QFETCH(double, number);
    QFETCH(double, yield);
    QFETCH(QString, field);
    FoodRow r = NewFood(0, false);
    r.FoodsName = QStringLiteral("玉ねぎ");
    r.Number = number;
    r.Yield = yield;
    const std::optional<Refusal> refusal = CheckFood(r);
    // An accepted food has no Refusal to read, so the field and the message are compared only past
    // this return.
    if (field.isEmpty()) {
        QVERIFY(!refusal);
        return;
    }
    QVERIFY(refusal);
    QCOMPARE(refusal->field, field);
    QCOMPARE(refusal->message, field == QStringLiteral("Number") ? QStringLiteral("内容量には0より大きい数値を入力して下さい。")
                                                                 : QStringLiteral("歩留り(%)には0より大きい数値を入力して下さい。"));
}

void tst_FoodRules::newFood()
{
    const FoodRow r = NewFood(7, true);
    QCOMPARE(r.SupplierID, 7);
    // Contents of 0 do not pass CheckFood, so they have to be filled in first; the default yield
    // of 100 passes.
    QCOMPARE(r.Number, 0.0);
    QCOMPARE(r.Price, Currency());
    QCOMPARE(r.Yield, 100.0);
    QVERIFY(r.TaxChk);
    QCOMPARE(r.Taxation, QStringLiteral("課税"));
    QVERIFY(!r.NoStkFlg && !r.MarkFlg0 && !r.FreeBol);
    QVERIFY(!NewFood(0, false).TaxChk);
}

void tst_FoodRules::priceFromLastPurchase_data()
{
    QTest::addColumn<bool>("taxIncluded");
    QTest::addColumn<QString>("taxation");
    QTest::addColumn<int>("rounding");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("lastPrice");
    QTest::addColumn<QString>("price");
    const QDate now(2024, 6, 3);
    // Without tax nothing is rounded either: all four decimals stay.
    QTest::newRow("tax-exclusive: the last price as it is") << false << "課税" << 0 << now << "1234.5678" << "1234.5678";
    QTest::newRow("tax-inclusive: plus 10 %") << true << "課税" << 0 << now << "1000" << "1100";
    QTest::newRow("rounded half up") << true << "課税" << 0 << now << "1234" << "1357";
    // 1235 * 1.1 = 1358.5, which half up would turn into 1359.
    QTest::newRow("rounded down") << true << "課税" << 1 << now << "1235" << "1358";
    // 1234 * 1.1 = 1357.4, which rounding 0 takes to 1357 in the row for half up.
    QTest::newRow("rounded up") << true << "課税" << 2 << now << "1234" << "1358";
    QTest::newRow("reduced rate") << true << "軽８％" << 0 << now << "1000" << "1080";
    QTest::newRow("untaxed") << true << "非課税" << 0 << now << "1000" << "1000";
    // The date outweighs the class: 1000 * 1.08 = 1080 even for a food marked untaxed.
    QTest::newRow("before the tax date every class pays 8 %") << true << "非課税" << 0 << QDate(2019, 9, 30) << "1000" << "1080";
    QTest::newRow("never bought") << true << "課税" << 0 << now << "0" << "0";
}

void tst_FoodRules::priceFromLastPurchase()
{
    QFETCH(bool, taxIncluded);
    QFETCH(QString, taxation);
    QFETCH(int, rounding);
    QFETCH(QDate, today);
    QFETCH(QString, lastPrice);
    QFETCH(QString, price);
    FoodRow r = NewFood(1, taxIncluded);
    r.Taxation = taxation;
    // No row expects 999, so a result taken from the present price would fail.
    r.Price = Currency::fromYen(999);
    r.LastPrice = *Currency::parse(lastPrice);
    QCOMPARE(PriceFromLastPurchase(r, TaxCalendar(), rounding, today), *Currency::parse(price));
}

void tst_FoodRules::contentsText_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("a quarter kilogram") << 0.25 << "0.25";
    QTest::newRow("a whole number") << 1000.0 << "1,000";
    QTest::newRow("one decimal") << 1.5 << "1.5";
    QTest::newRow("three decimals at most") << 0.1234 << "0.123";
    // Half to even would give 0 here.
    QTest::newRow("rounded half away from zero") << 0.0005 << "0.001";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("large with decimals") << 12345.678 << "12,345.678";
}

void tst_FoodRules::contentsText()
{
    QFETCH(double, number);
    QFETCH(QString, text);
    QCOMPARE(FoodContentsText(number), text);
}

QTEST_MAIN(tst_FoodRules)
#include "tst_foodrules.moc"
