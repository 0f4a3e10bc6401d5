// The cost-ledger update on rows held in memory: its formulas, its layers and counts, and its log.
#include "costing/CostLedgerLog.h"
#include "costing/CostLedgerUpdate.h"
#include "LedgerGolden.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <set>

namespace {

Currency yen(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

const QDateTime kNow(QDate(2024, 5, 1), QTime(9, 30, 0));

// Keeps what the update hands over; lines named in failLines are refused.
class MemoryWriter : public CostLedgerWriter {
public:
    std::set<std::pair<int, int>> failLines; // (CostNo, ItemNo)
    QStringList written;

    void writeFoodPrices(const std::vector<const LedgerFood *> &foods) override
    {
        for (const LedgerFood *f : foods)
            written << QStringLiteral("food %1").arg(f->ID);
    }
    std::vector<bool> writeIngredientLines(const std::vector<const LedgerLine *> &lines) override
    {
        std::vector<bool> ok;
        for (const LedgerLine *l : lines) {
            ok.push_back(!failLines.contains({l->CostNo, l->ItemNo}));
            if (ok.back())
                written << QStringLiteral("line %1.%2").arg(l->CostNo).arg(l->ItemNo);
        }
        return ok;
    }
    void writeSheets(const std::vector<const LedgerSheet *> &sheets) override
    {
        for (const LedgerSheet *s : sheets)
            written << QStringLiteral("sheet %1").arg(s->CostNo);
    }
    void writeComponentLines(const std::vector<const LedgerLine *> &lines) override
    {
        for (const LedgerLine *l : lines)
            written << QStringLiteral("line %1.%2").arg(l->CostNo).arg(l->ItemNo);
    }
};

LedgerFood food(int id, const char *price, double number, double yield)
{
    LedgerFood f;
    f.ID = id;
    f.Unit = QStringLiteral("g");
    f.Price = yen(price);
    f.Number = number;
    f.Yield = yield;
    f.Taxation = QStringLiteral("課税");
    return f;
}

LedgerSheet sheet(int costNo, const char *name)
{
    LedgerSheet s;
    s.CostNo = costNo;
    s.CostName = QString::fromUtf8(name);
    s.LossRate = 0;
    return s;
}

LedgerLine line(int costNo, int itemNo, int clsid, int foodsId, const char *number)
{
    LedgerLine l;
    l.CostNo = costNo;
    l.ItemNo = itemNo;
    l.clsid = clsid;
    l.FoodsID = foodsId;
    l.NumberStr = QString::fromLatin1(number);
    return l;
}

// Food 1 (1000 per 1000 g, yield 100, 500 of nutrient 1); food 2 bought last at 999 without tax.
// Sheet 10, a sauce of 200 g of food 1 in 4 portions; sheet 20, a dish of half a sauce portion
// with a loss of 20 %.
CostLedgerData rollUpFixture()
{
    CostLedgerData d;
    d.foods.push_back(food(1, "1000", 1000, 100));
    d.foods[0].LastPrice = yen("1000");
    d.foods[0].Ingr[0] = yen("500");
    d.foods.push_back(food(2, "0", 1, 100));
    d.foods[1].TaxChk = true;
    d.foods[1].LastPrice = yen("999");
    LedgerSheet sauce = sheet(10, "ソース");
    sauce.SauceCk = true;
    sauce.Sauce = 4;
    sauce.Tani = QStringLiteral("人前");
    LedgerSheet dish = sheet(20, "料理");
    dish.LossRate = 20;
    dish.Unit = QStringLiteral("皿");
    d.sheets = {dish, sauce};
    d.lines = {line(20, 1, 2, 10, "1/2"), line(10, 1, 1, 1, "200")};
    return d;
}

CostLedgerOptions allSteps()
{
    CostLedgerOptions o;
    o.lastToStandard = o.foodsToLines = o.rollUp = true;
    return o;
}

QStringList run(CostLedgerData &d, const CostLedgerOptions &options, MemoryWriter &writer)
{
    QStringList log = CostLedgerLogHeader(kNow);
    RunCostLedgerSteps(d, options, kNow, writer, {}, log);
    return log;
}

const LedgerSheet &sheetNo(const CostLedgerData &d, int costNo)
{
    return *std::find_if(d.sheets.begin(), d.sheets.end(), [costNo](const LedgerSheet &s) { return s.CostNo == costNo; });
}

const LedgerLine &lineOf(const CostLedgerData &d, int costNo, int itemNo)
{
    return *std::find_if(d.lines.begin(), d.lines.end(),
                         [=](const LedgerLine &l) { return l.CostNo == costNo && l.ItemNo == itemNo; });
}



// Plants a fault in the roll-up fixture.
using Plant = std::function<void(CostLedgerData &)>;

QStringList golden(const char *text)
{
    return QString::fromUtf8(text).split(u'\n');
}

} // namespace

Q_DECLARE_METATYPE(Plant)

class tst_CostLedger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rollUpAndItsLog();
    void passTakesTheSumsAtItsStart();
    void secondRunWritesNothing();
    void stepsNotAsked();
    void lastPriceToStandard_data();
    void lastPriceToStandard();
    void foodValuesIntoLines_data();
    void foodValuesIntoLines();
    void failedLineIsLeftAsItWas();
    void eightLayers();
    void impossibleFiguresRefused_data();
    void impossibleFiguresRefused();
    void manyFaultsInTheLog();
    void impossibleFoodsRefused_data();
    void impossibleFoodsRefused();
    void portionsAndQuantities();
    void logFileInCp932WithCrLf();
};

void tst_CostLedger::rollUpAndItsLog()
{
    CostLedgerData d = rollUpFixture();
    MemoryWriter w;
    const QStringList log = run(d, allSteps(), w);
    QCOMPARE(log, golden(kFirstRun));
    QCOMPARE(w.written, (QStringList{"food 2", "line 10.1", "sheet 10", "sheet 20", "line 20.1"}));

    const LedgerSheet &sauce = sheetNo(d, 10);
    QCOMPARE(sauce.SumTotal.toString(), QStringLiteral("200"));
    QCOMPARE(sauce.Genka.toString(), QStringLiteral("200"));
    QCOMPARE(sauce.Perfoods.toString(), QStringLiteral("50"));
    QCOMPARE(sauce.FreeInt, 2);
    QCOMPARE(sauce.LastDate, kNow);
    const LedgerLine &use = lineOf(d, 20, 1);
    QCOMPARE(use.Price.toString(), QStringLiteral("50"));
    QCOMPARE(use.SubTotal.toString(), QStringLiteral("25"));
    QCOMPARE(use.Unit, QStringLiteral("人前"));
    QCOMPARE(use.Ingr[0].toString(), QStringLiteral("25"));
    QCOMPARE(use.clsid, 2);
    const LedgerSheet &dish = sheetNo(d, 20);
    QCOMPARE(dish.Genka.toString(), QStringLiteral("31.25"));
    QCOMPARE(dish.FreeInt, 3);
}

// Sheet 40 still names sheet 30 by its old layer, so both are rolled in the pass of layer 3: sheet 40
// is rolled on the sums its lines had when the pass began, not on the line the pass just refreshed
// from sheet 30; the next pass, where the refreshed line puts it, rolls it on the new sum.
void tst_CostLedger::passTakesTheSumsAtItsStart()
{
    CostLedgerData d;
    d.foods.push_back(food(1, "1000", 1000, 100));
    d.sheets = {sheet(10, "ソース"), sheet(30, "中間"), sheet(40, "料理")};
    d.lines = {line(10, 1, 1, 1, "200"), line(30, 1, 2, 10, "1"), line(40, 1, 2, 30, "1")};
    MemoryWriter w;
    const QStringList log = run(d, allSteps(), w);
    const auto section = [&](int layer) {
        const qsizetype from = log.indexOf(QStringLiteral("< %1 層構成品 >").arg(layer));
        const qsizetype to = log.indexOf(QStringLiteral("< %1 層構成品 >").arg(layer + 1));
        return log.mid(from, to - from);
    };
    const auto sheetLine = [](const QStringList &lines, int costNo) {
        for (const QString &l : lines)
            if (l.startsWith(QStringLiteral("ID=%1 ,").arg(costNo)))
                return l.split(QStringLiteral(" , "));
        return QStringList();
    };
    // Layer 3: sheet 30 from 0 to 200; sheet 40 keeps the material sum it began the pass with.
    QCOMPARE(sheetLine(section(3), 30).value(1), QStringLiteral("0→200"));
    QCOMPARE(sheetLine(section(3), 40).value(1), QStringLiteral("0→0"));
    QCOMPARE(sheetLine(section(3), 40).last(), QStringLiteral("0→3"));
    // Layer 4: the refreshed line counts.
    QCOMPARE(sheetLine(section(4), 40).value(1), QStringLiteral("0→200"));
    QCOMPARE(sheetLine(section(4), 40).last(), QStringLiteral("3→4"));
    QCOMPARE(sheetNo(d, 40).Genka.toString(), QStringLiteral("200"));
    QCOMPARE(sheetNo(d, 40).FreeInt, 4);
    QCOMPARE(lineOf(d, 40, 1).clsid, 3);
}

void tst_CostLedger::secondRunWritesNothing()
{
    CostLedgerData d = rollUpFixture();
    MemoryWriter first;
    run(d, allSteps(), first);
    MemoryWriter second;
    const QStringList log = run(d, allSteps(), second);
    QCOMPARE(second.written, QStringList());
    QVERIFY(log.contains(QStringLiteral("2 レコード中 0 件の処理をしました。")));
    QCOMPARE(log.count(QStringLiteral("1 レコード中 0 件の処理をしました。")), 3);
    QCOMPARE(log.count(QStringLiteral("1 件上位階層明細に反映しました。")), 1);
    QVERIFY(!log.join(u'\n').contains(QStringLiteral("ID=10 ,")));
}

void tst_CostLedger::stepsNotAsked()
{
    CostLedgerData d = rollUpFixture();
    MemoryWriter w;
    const QStringList log = run(d, CostLedgerOptions(), w);
    const QString hyphens(39, u'-');
    QCOMPARE(log, (QStringList{"原価台帳更新　2024/05/01 09:30:00", "",
                               hyphens, "1. 材料台帳単価（最終単価→標準単価）", hyphens, "更新処理なし", "",
                               hyphens, "2. 原価台帳単価（材料台帳→原価台帳）", hyphens, "更新処理なし", "",
                               hyphens, "3. 階層構成の更新", hyphens, "更新処理なし", "",
                               hyphens, "4. ７層を超える組立品のチェック", hyphens, "７層を超える組立品はありません。", ""}));
    QCOMPARE(w.written, QStringList());
}

void tst_CostLedger::lastPriceToStandard_data()
{
    QTest::addColumn<QString>("lastPrice"); // empty: never bought
    QTest::addColumn<bool>("taxChk");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("999, half away") << "999" << true << 0 << "1099";
    QTest::newRow("999, toward zero") << "999" << true << 1 << "1098";
    QTest::newRow("999, up") << "999" << true << 2 << "1099";
    QTest::newRow("1001, half away") << "1001" << true << 0 << "1101";
    QTest::newRow("1001, toward zero") << "1001" << true << 1 << "1101";
    QTest::newRow("1001, up") << "1001" << true << 2 << "1102";
    QTest::newRow("without tax") << "999" << false << 2 << "999";
    QTest::newRow("never bought") << "" << true << 0 << "500";
    QTest::newRow("bought at 0") << "0" << true << 0 << "500";
}

void tst_CostLedger::lastPriceToStandard()
{
    QFETCH(QString, lastPrice);
    QFETCH(bool, taxChk);
    QFETCH(int, mode);
    QFETCH(QString, expected);
    CostLedgerData d;
    d.foods.push_back(food(7, "500", 1, 100));
    d.foods[0].TaxChk = taxChk;
    d.foods[0].TaxFrac = mode;
    if (!lastPrice.isEmpty())
        d.foods[0].LastPrice = Currency::parse(lastPrice);
    CostLedgerOptions o;
    o.lastToStandard = true;
    MemoryWriter w;
    const QStringList log = run(d, o, w);
    QCOMPARE(d.foods[0].Price.toString(), expected);
    QCOMPARE(w.written.size(), expected == u"500" ? 0 : 1);
    QVERIFY(log.contains(QStringLiteral("1 レコード中 %1 件の処理をしました。").arg(w.written.size())));
}

// Food 3: 1080 with tax (reduced rate), 1000 contents, yield 80, last bought at 700, nutrient 1 of
// 400 (per 100 g of its 250 g with Flg2). The line uses 3 of it.
void tst_CostLedger::foodValuesIntoLines_data()
{
    QTest::addColumn<bool>("flg1");
    QTest::addColumn<bool>("flg2");
    QTest::addColumn<bool>("useLast");
    QTest::addColumn<bool>("foodGone");
    QTest::addColumn<QString>("expected"); // unit, price, yield, amount, nutrient 1
    QTest::newRow("standard price net of tax") << false << false << false << false << "g 1.25 80 3.75 0.5";
    QTest::newRow("standard price as stored") << true << false << false << false << "g 1.35 80 4.05 0.5";
    QTest::newRow("last price as stored") << false << false << true << false << "g 0.875 80 2.625 0.5";
    QTest::newRow("nutrients per 100 g") << false << true << false << false << "g 1.25 80 3.75 1.25";
    QTest::newRow("food gone: zeroed") << false << false << false << true << " 0 0 0 0";
}

void tst_CostLedger::foodValuesIntoLines()
{
    QFETCH(bool, flg1);
    QFETCH(bool, flg2);
    QFETCH(bool, useLast);
    QFETCH(bool, foodGone);
    QFETCH(QString, expected);
    CostLedgerData d;
    d.Flg1 = flg1;
    d.Flg2 = flg2;
    LedgerFood f = food(3, "1080", 1000, 80);
    f.TaxChk = true;
    f.Taxation = QStringLiteral("軽８％");
    f.LastPrice = yen("700");
    f.Ingr[0] = yen("400");
    f.weight = 250;
    if (!foodGone)
        d.foods.push_back(f);
    d.sheets.push_back(sheet(1, "A"));
    LedgerLine l = line(1, 1, 1, 3, "3");
    l.Unit = QStringLiteral("kg");
    l.Price = yen("9");
    l.Yield = 100;
    l.SubTotal = yen("27");
    d.lines.push_back(l);
    CostLedgerOptions o;
    o.foodsToLines = true;
    o.useLastPrice = useLast;
    MemoryWriter w;
    const QStringList log = run(d, o, w);
    const LedgerLine &got = d.lines[0];
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(got.Unit, got.Price.toString())
                 .arg(got.Yield)
                 .arg(got.SubTotal.toString(), got.Ingr[0].toString()),
             expected);
    QCOMPARE(w.written, QStringList{"line 1.1"});
    QVERIFY(log.contains(useLast ? QStringLiteral("最終仕入単価で更新") : QStringLiteral("標準単価で更新")));
}

// The line of sheet 10 cannot be written: the log says so, the count keeps it, the line stays as it
// was, and the roll-up sums what the database holds.
void tst_CostLedger::failedLineIsLeftAsItWas()
{
    CostLedgerData d = rollUpFixture();
    d.lines.push_back(line(10, 2, 1, 1, "100"));
    MemoryWriter w;
    w.failLines = {{10, 1}};
    const QStringList log = run(d, allSteps(), w);
    QVERIFY(log.contains(QStringLiteral("ID=10 , Row=1 , 失敗")));
    QVERIFY(log.contains(QStringLiteral("2 レコード中 2 件の処理をしました。")));
    QCOMPARE(lineOf(d, 10, 1).SubTotal.toString(), QStringLiteral("0"));
    QCOMPARE(lineOf(d, 10, 1).Unit, QString());
    QCOMPARE(lineOf(d, 10, 2).SubTotal.toString(), QStringLiteral("100"));
    QCOMPARE(sheetNo(d, 10).SumTotal.toString(), QStringLiteral("100"));
    QVERIFY(!w.written.contains(QStringLiteral("line 10.1")));
}

// Sheets 1 .. 8 each use the one before as a component stored with kind 2 (sheet 1 holds a food).
void tst_CostLedger::eightLayers()
{
    CostLedgerData d;
    d.foods.push_back(food(1, "1000", 1000, 100));
    d.lines.push_back(line(1, 1, 1, 1, "10"));
    for (int no = 1; no <= 8; ++no) {
        d.sheets.push_back(sheet(no, "段"));
        if (no > 1)
            d.lines.push_back(line(no, 1, 2, no - 1, "1"));
    }
    CostLedgerOptions o;
    o.rollUp = true;
    MemoryWriter w;
    const QStringList log = run(d, o, w);

    QList<int> layers;
    for (int no = 1; no <= 8; ++no)
        layers << sheetNo(d, no).FreeInt;
    QCOMPARE(layers, (QList<int>{2, 3, 4, 5, 6, 7, 7, 7}));
    QCOMPARE(lineOf(d, 8, 1).clsid, 7);
    const qsizetype step4 = log.indexOf(QStringLiteral("4. ７層を超える組立品のチェック"));
    QCOMPARE(log.mid(step4 + 2),
             (QStringList{"ID= 7", "ID= 8", "2 件の商品が７層を超えています。修正が必要です。", ""}));
    // Layer 3 takes sheets 2 to 8 at once (all stored with kind 2).
    QVERIFY(log.contains(QStringLiteral("7 レコード中 7 件の処理をしました。")));
}

void tst_CostLedger::impossibleFiguresRefused_data()
{
    QTest::addColumn<Plant>("plant");
    QTest::addColumn<QStringList>("faults");
    const auto dishLoss = [](std::optional<double> rate) {
        return Plant([rate](CostLedgerData &d) { d.sheets[0].LossRate = rate; });
    };
    QTest::newRow("loss 150") << dishLoss(150) << QStringList{"ID=20「料理」の減損率が 150 です（0 以上 100 未満が必要です）。"};
    QTest::newRow("loss 100") << dishLoss(100) << QStringList{"ID=20「料理」の減損率が 100 です（0 以上 100 未満が必要です）。"};
    QTest::newRow("loss -10") << dishLoss(-10) << QStringList{"ID=20「料理」の減損率が -10 です（0 以上 100 未満が必要です）。"};
    QTest::newRow("empty loss rate") << dishLoss(std::nullopt) << QStringList{"ID=20「料理」の減損率が空です。"};
    QTest::newRow("portions 0") << Plant([](CostLedgerData &d) { d.sheets[1].Sauce = 0; })
                                << QStringList{"ID=10「ソース」は店内調理品ですが、仕上容量が 0 です（0 より大きい数値が必要です）。"};
    QTest::newRow("portions empty")
        << Plant([](CostLedgerData &d) { d.sheets[1].Sauce.reset(); })
        << QStringList{"ID=10「ソース」は店内調理品ですが、仕上容量が空です（0 より大きい数値が必要です）。"};
    // The sauce holds the dish, which holds the sauce; with it a sheet of loss 150 that holds a
    // food only, and the faults in the order of the sheets.
    QTest::newRow("cycle and loss")
        << Plant([](CostLedgerData &d) {
               d.lines.push_back(line(10, 2, 3, 20, "1"));
               LedgerSheet other = sheet(5, "前菜");
               other.LossRate = 150;
               d.sheets.push_back(other);
               d.lines.push_back(line(5, 1, 1, 1, "10"));
           })
        << QStringList{"ID=5「前菜」の減損率が 150 です（0 以上 100 未満が必要です）。",
                       "原価台帳の構成が循環しています（ID= 10 → 20 → 10）。構成を修正してください。"};
}

// Figures that give no cost stop the run before it writes anything, whatever step they would meet
// first, and the message names every sheet at fault.
void tst_CostLedger::impossibleFiguresRefused()
{
    QFETCH(Plant, plant);
    QFETCH(QStringList, faults);
    CostLedgerData d = rollUpFixture();
    plant(d);
    MemoryWriter w;
    QStringList log = CostLedgerLogHeader(kNow);
    try {
        RunCostLedgerSteps(d, allSteps(), kNow, w, {}, log);
        QFAIL("the run went on");
    } catch (const CostLedgerStop &e) {
        QCOMPARE(e.faults(), faults);
        QCOMPARE(e.message(), QString::fromUtf16(CostLedgerStopHeading) + u'\n' + faults.join(u'\n'));
    }
    QCOMPARE(log, CostLedgerLogHeader(kNow) + QStringList{QString::fromUtf16(CostLedgerStopHeading)} + faults);
    QCOMPARE(w.written, QStringList());
    QCOMPARE(sheetNo(d, 10).Genka.toString(), QStringLiteral("0"));
    QCOMPARE(d.foods[1].Price.toString(), QStringLiteral("0"));

    // Without the roll-up the figures are not used: the other steps run, and the check of step 4
    // still names a cycle.
    CostLedgerOptions o = allSteps();
    o.rollUp = false;
    const QStringList without = run(d, o, w);
    QVERIFY(w.written.contains(QStringLiteral("food 2")));
    for (const QString &fault : faults)
        QCOMPARE(without.contains(fault), fault.startsWith(QStringLiteral("原価台帳の構成が循環")));
}

void tst_CostLedger::impossibleFoodsRefused_data()
{
    QTest::addColumn<Plant>("plant");
    QTest::addColumn<bool>("foodsToLines");
    QTest::addColumn<bool>("rollUp");
    QTest::addColumn<QStringList>("faults"); // empty: the run goes on
    const auto onion = [](double number, double yield) {
        return Plant([=](CostLedgerData &d) {
            d.foods[0].FoodsName = QStringLiteral("玉ねぎ");
            d.foods[0].Number = number;
            d.foods[0].Yield = yield;
        });
    };
    const QString key = QStringLiteral("材料 ID=1「玉ねぎ」（ID=10「ソース」で使用）");
    const QString fix = QStringLiteral("材料台帳で 0 より大きい数値にしてください。");
    QTest::newRow("yield -90") << onion(1000, -90) << true << true << QStringList{key + "の歩留りが -90 です。" + fix};
    QTest::newRow("yield 0") << onion(1000, 0) << true << false << QStringList{key + "の歩留りが 0 です。" + fix};
    QTest::newRow("contents 0") << onion(0, 100) << true << true << QStringList{key + "の内容量が 0 です。" + fix};
    QTest::newRow("contents -5 and yield -1")
        << onion(-5, -1) << true << false << QStringList{key + "の内容量が -5 です。" + fix, key + "の歩留りが -1 です。" + fix};
    // The food values go into the lines in step 2 only.
    QTest::newRow("without step 2") << onion(0, -90) << false << true << QStringList{};
    QTest::newRow("a food no sheet uses") << Plant([](CostLedgerData &d) {
        d.foods[1].Number = 0;
        d.foods[1].Yield = -90;
    }) << true << true << QStringList{};
    QTest::newRow("with a sheet's fault, the sheet's first")
        << Plant([=](CostLedgerData &d) {
               onion(1000, -90)(d);
               d.sheets[0].LossRate = 150;
           })
        << true << true
        << QStringList{"ID=20「料理」の減損率が 150 です（0 以上 100 未満が必要です）。", key + "の歩留りが -90 です。" + fix};
}

// A food that an ingredient line uses, holding contents or a yield of 0 or less (stored by another
// program), stops the run before it writes anything, naming the food and a sheet that uses it.
void tst_CostLedger::impossibleFoodsRefused()
{
    QFETCH(Plant, plant);
    QFETCH(bool, foodsToLines);
    QFETCH(bool, rollUp);
    QFETCH(QStringList, faults);
    CostLedgerData d = rollUpFixture();
    plant(d);
    CostLedgerOptions o = allSteps();
    o.foodsToLines = foodsToLines;
    o.rollUp = rollUp;
    MemoryWriter w;
    QStringList log = CostLedgerLogHeader(kNow);
    try {
        RunCostLedgerSteps(d, o, kNow, w, {}, log);
        QVERIFY2(faults.isEmpty(), "the run went on");
        QVERIFY(w.written.contains(QStringLiteral("food 2")));
    } catch (const CostLedgerStop &e) {
        QCOMPARE(e.faults(), faults);
        QCOMPARE(log, CostLedgerLogHeader(kNow) + QStringList{QString::fromUtf16(CostLedgerStopHeading)} + faults);
        QCOMPARE(w.written, QStringList());
    }
}

// A fault on a sheet beyond the refusal's count is in the log, not in the message.
void tst_CostLedger::manyFaultsInTheLog()
{
    CostLedgerData d = rollUpFixture();
    for (int no = 101; no <= 125; ++no) {
        LedgerSheet s = sheet(no, "皿");
        s.LossRate = 100;
        d.sheets.push_back(s);
        d.lines.push_back(line(no, 1, 1, 1, "1"));
    }
    MemoryWriter w;
    QStringList log;
    try {
        RunCostLedgerSteps(d, allSteps(), kNow, w, {}, log);
        QFAIL("the run went on");
    } catch (const CostLedgerStop &e) {
        QCOMPARE(e.faults().size(), 25);
        QStringList shown = e.message().split(u'\n');
        QCOMPARE(shown.size(), 22);
        QCOMPARE(shown[20], QStringLiteral("ID=120「皿」の減損率が 100 です（0 以上 100 未満が必要です）。"));
        QCOMPARE(shown.last(), QStringLiteral("ほか 5 件（すべてログにあります）"));
        QCOMPARE(log.last(), QStringLiteral("ID=125「皿」の減損率が 100 です（0 以上 100 未満が必要です）。"));
    }
}

// A sheet with 0 portions that is not portioned costs 0 per portion, and the lines using it take its
// cost after loss; a quantity that is no number counts 0; the run goes on.
void tst_CostLedger::portionsAndQuantities()
{
    CostLedgerData d = rollUpFixture();
    d.sheets[1].SauceCk = false;
    d.sheets[1].Sauce = 0;
    d.sheets[1].Unit = QStringLiteral("g");
    d.lines.push_back(line(20, 2, 2, 10, "abc"));
    MemoryWriter w;
    run(d, allSteps(), w);
    QCOMPARE(sheetNo(d, 10).Genka.toString(), QStringLiteral("200"));
    QCOMPARE(sheetNo(d, 10).Perfoods.toString(), QStringLiteral("0"));
    QCOMPARE(lineOf(d, 20, 1).Price.toString(), QStringLiteral("200"));
    QCOMPARE(lineOf(d, 20, 1).SubTotal.toString(), QStringLiteral("100"));
    QCOMPARE(lineOf(d, 20, 2).SubTotal.toString(), QStringLiteral("0"));
    QCOMPARE(sheetNo(d, 20).FreeInt, 3);
}

void tst_CostLedger::logFileInCp932WithCrLf()
{
    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, LoadCostLedgerLog(dir.path()));
    SaveCostLedgerLog({"first run", "", "more"}, dir.path());
    CostLedgerData d = rollUpFixture();
    MemoryWriter w;
    const QStringList log = run(d, allSteps(), w);
    SaveCostLedgerLog(log, dir.path());

    QFile file(dir.filePath(QStringLiteral("原価台帳更新ログ.log")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // "原価台帳更新" in code page 932, and every line ended by CR LF, the last (empty) one too.
    QVERIFY(bytes.startsWith(QByteArray::fromHex("8CB489BF91E492A08D589056")));
    QVERIFY(bytes.endsWith("\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42\r\n\r\n")); // "りません。"
    QCOMPARE(bytes.count("\r\n"), log.size());
    QCOMPARE(bytes.count('\n'), log.size());
    QCOMPARE(LoadCostLedgerLog(dir.path()), log.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

QTEST_APPLESS_MAIN(tst_CostLedger)
#include "tst_costledger.moc"
