// Stock-takes: the lines built from book stock, their valuation and total average, the line
// arithmetic of both displays, the journal rows of a saved stock-take, save, reload and delete with
// their checks, on both engines.
#include "StockTakeMeanwhile.h"
#include "RowWrites.h"
#include "TestDatabase.h"
#include "LedgerFixture.h"

#include "common/Conversions.h"
#include "common/Messages.h"
#include "common/Rounding.h"
#include "data/DbQuery.h"
#include "ledger/SlipStamp.h"
#include "ledger/StockJournal.h"
#include "stock/CostOfSales.h"
#include "stock/JournalRebuild.h"
#include "stock/StockBook.h"
#include "stock/StockTake.h"
#include "stock/StockTakeReports.h"

using namespace ledgerfix;

namespace {

const QString Purchase = QString::fromUtf16(StockMoveKind::Purchase);
const QString InOut = QString::fromUtf16(StockMoveKind::InOut);
const QString Take = QString::fromUtf16(StockMoveKind::StockTake);
const QDate TakeDate(2024, 4, 10);

StockMove row(int itemNo, int foodsId, double in, double out, const QDate &date)
{
    StockMove m;
    m.ItemNo = itemNo;
    m.FoodsID = foodsId;
    m.NumberL = in;
    m.NumberR = out;
    m.WillDate = date;
    m.DueDate = date;
    return m;
}

struct Shop {
    Db &db;

    int food(const QString &name, double contents, const char *price, bool taxIncluded, const char *lastPrice = "0")
    {
        return int(insertReturning(db,
                                   QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, SiireUnit, Price, "
                                                  "TaxChk, Taxation, LastPrice) VALUES (?, ?, ?, 'g', '袋', ?, ?, ?, ?) "
                                                  "RETURNING ID"),
                                   {DbValue::param(QStringLiteral("F-") + name), DbValue::param(name),
                                    DbValue::param(contents), DbValue::param(yen(price)), DbValue::param(taxIncluded),
                                    DbValue::param(Standard), DbValue::param(yen(lastPrice))}));
    }
    void setFood(int id, const QString &column, const QVariant &value)
    {
        DbQuery q(db, QStringLiteral("UPDATE FoodsPri SET %1 = ? WHERE ID = ?").arg(column));
        q.sqlQuery().bindValue(0, value);
        q.sqlQuery().bindValue(1, id);
        q.exec();
    }
    void setCompany(const QString &column, const QVariant &value)
    {
        DbQuery q(db, QStringLiteral("UPDATE FoundInfo SET %1 = ?").arg(column));
        q.sqlQuery().bindValue(0, value);
        q.exec();
    }
    void stockKeeping(bool on) { setCompany(QStringLiteral("StockFlg"), DbValue::param(on)); }
    // A received (or not) purchase line of quantity purchase units at a net price.
    void purchase(int foodsId, const QDate &date, double quantity, const char *price, bool received = true)
    {
        const qint64 id = insertReturning(db, QStringLiteral("INSERT INTO SireMast (SiireDate) VALUES (?) RETURNING ID"),
                                          {DbValue::param(date)});
        DbQuery(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, Kenpin, JunPrice) VALUES (?, 1, ?, ?, ?, ?)"))
            .bind(0, id)
            .bind(1, foodsId)
            .bind(2, quantity)
            .bind(3, received)
            .bind(4, yen(price))
            .exec();
    }
    // A stock-take written straight into its tables with one counted line.
    void earlierCount(const QDate &date, int foodsId, double counted, const char *price)
    {
        const qint64 id = insertReturning(db, QStringLiteral("INSERT INTO AdjuMast (AdjuDate, EditAdju) VALUES (?, '前回') RETURNING ID"),
                                          {DbValue::param(date)});
        DbQuery(db, QStringLiteral("INSERT INTO AdjuDetl (ID, ItemNo, FoodsID, Zaiko, CostPrice) VALUES (?, 1, ?, ?, ?)"))
            .bind(0, id)
            .bind(1, foodsId)
            .bind(2, counted)
            .bind(3, yen(price))
            .exec();
    }
};

// Food F: 1000 g a bag at 1000 yen with tax, 2050 g in stock on 04-10 (2.05 bags); food G: one
// piece a "bag" at 1000 yen without tax, 1.5 in stock.
struct FoodsFG {
    int f = 0;
    int g = 0;
    FoodsFG(Shop &s, const char *gPrice = "1000")
    {
        f = s.food(QStringLiteral("F"), 1000, "1000", true);
        g = s.food(QStringLiteral("G"), 1, gPrice, false);
        AddStockMoves(s.db, Purchase, 1, {row(1, f, 3000, 0, QDate(2024, 4, 1)), row(2, g, 1.5, 0, QDate(2024, 4, 1))});
        AddStockMoves(s.db, InOut, 3, {row(1, f, 0, 950, QDate(2024, 4, 10))});
    }
};

const TanaLine *lineOf(const QList<TanaLine> &lines, int foodsId)
{
    for (const TanaLine &l : lines)
        if (!l.isGroup && l.FoodsID == foodsId)
            return &l;
    return nullptr;
}

StockTakeEdit newTake(Db &db, const QDate &date = TakeDate, int basis = StockTakeBasis::Standard, int rate = 100)
{
    StockTakeEdit e;
    e.take.AdjuDate = date;
    e.take.EditAdju = QStringLiteral("４月棚卸");
    e.take.PriceType = basis;
    e.take.PriceRate = rate;
    e.take.lines = BuildStockTakeLines(db, date, basis, rate, 0, 0, 0);
    return e;
}

struct DetlRow {
    int itemNo;
    int foodsId;
    double stock;
    double zaiko;
    double difference;
    QString costPrice;
    bool operator==(const DetlRow &) const = default;
};

QList<DetlRow> detlRows(Db &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT ItemNo, FoodsID, Stock, Zaiko, Difference, CostPrice FROM AdjuDetl WHERE ID = ? ORDER BY ItemNo"));
    q.bind(0, id).exec();
    QList<DetlRow> out;
    while (q.next())
        out << DetlRow{q.integer(0), q.integer(1), q.real(2), q.real(3), q.real(4), q.money(5).toString()};
    return out;
}

QString sumPrice(Db &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT SumPrice FROM AdjuMast WHERE ID = ?"));
    q.bind(0, id);
    return q.first() ? q.money(0).toString() : QStringLiteral("none");
}

const QString ChangedByOther = QStringLiteral("別のユーザーによって修正あるいは削除されました。\r\n編集中のデータをキャンセルする必要があります。");

// What one seat changes in a stock-take of foods F (line 1, priced) and G (line 2, 0 yen).
enum class TakeChange { NoteOfLine1, NoteOfLine2, Memo, CountOfFreeFood, CountOfPricedFood };

void change(StockTakeEdit &e, TakeChange what, const QString &seat)
{
    switch (what) {
    case TakeChange::NoteOfLine1:
        e.take.lines[0].Note = seat + QStringLiteral("の摘要");
        break;
    case TakeChange::NoteOfLine2:
        e.take.lines[1].Note = seat + QStringLiteral("の摘要");
        break;
    case TakeChange::Memo:
        e.take.Memo = seat + QStringLiteral("の備考");
        break;
    case TakeChange::CountOfFreeFood:
        QVERIFY(RecalcTanaLine(e.take.lines[1], TanaCell::Counted, QStringLiteral("0.502"), 0, 2));
        break;
    case TakeChange::CountOfPricedFood:
        QVERIFY(RecalcTanaLine(e.take.lines[0], TanaCell::Counted, QStringLiteral("2"), 0, 1));
        break;
    }
}

// What a seat changes before saving a stored stock-take again.
enum class TakeEdit {
    Nothing,
    OneCount,
    Note,
    LineColumn, // one figure of line 2 given another value
    GroupedByClass,
    OrderByName,
    FoodRemoved,
    StockKeepingOff,
    SpareColumnSet, // a column the program does not write set in line 1 by another program
    TwoCounts,
    CountTenth,       // line 2 counted 0.1
    NegativeFraction, // the difference of line 2 a negative fraction
    MinusZero,        // the difference of line 2 (stored 0 before) -0
    NoteCleared,      // the note of line 4, given before, a null text
};

// Foods numbered 1 to 5 named E to A, 10 to 50 pieces in stock, and a stock-take of them saved
// with two counts short; with TakeEdit::SpareColumnSet `column` of its line 1 then set by another
// program. The stock-take loaded again is `loaded`.
void savedFiveFoods(Shop &s, TakeEdit edit, const QString &column, std::optional<StockTakeEdit> &loaded)
{
    Db &db = s.db;
    s.stockKeeping(true);
    QList<int> ids;
    for (const char *name : {"E", "D", "C", "B", "A"})
        ids << s.food(QString::fromLatin1(name), 1, "100", false);
    QList<StockMove> bought;
    for (int i = 0; i < ids.size(); ++i)
        bought << row(i + 1, ids[i], 10.0 * (i + 1), 0, QDate(2024, 4, 1));
    AddStockMoves(db, Purchase, 1, bought);
    StockTakeEdit first = newTake(db);
    QVERIFY(RecalcTanaLine(first.take.lines[0], TanaCell::Counted, QStringLiteral("9"), 0, 1));
    QVERIFY(RecalcTanaLine(first.take.lines[2], TanaCell::Counted, QStringLiteral("28"), 0, 3));
    if (edit == TakeEdit::NoteCleared)
        first.take.lines[3].Note = QStringLiteral("棚の奥");
    QVERIFY(SaveStockTake(db, first));
    const qint64 id = first.take.ID;
    if (edit == TakeEdit::SpareColumnSet) {
        DbQuery set(db, QStringLiteral("UPDATE AdjuDetl SET %1 = ? WHERE ID = ? AND ItemNo = 1").arg(column));
        if (column == u"ClsNum" || column == u"FreeStr")
            set.bind(0, QStringLiteral("x"));
        else
            set.bind(0, 1);
        set.bind(1, id).exec();
    }
    loaded = LoadStockTake(db, id, 0);
    QVERIFY(loaded);
}

// What a seat changes in the stock-take savedFiveFoods saved before saving it again.
void editTake(Shop &s, StockTakeEdit &e, TakeEdit edit, const QString &column)
{
    switch (edit) {
    case TakeEdit::Nothing:
    case TakeEdit::SpareColumnSet:
        break;
    case TakeEdit::OneCount:
        QVERIFY(RecalcTanaLine(e.take.lines[1], TanaCell::Counted, QStringLiteral("19"), 0, 2));
        break;
    case TakeEdit::TwoCounts:
        QVERIFY(RecalcTanaLine(e.take.lines[1], TanaCell::Counted, QStringLiteral("19"), 0, 2));
        QVERIFY(RecalcTanaLine(e.take.lines[4], TanaCell::Counted, QStringLiteral("45"), 0, 5));
        break;
    case TakeEdit::CountTenth:
        QVERIFY(RecalcTanaLine(e.take.lines[1], TanaCell::Counted, QStringLiteral("0.1"), 0, 2));
        break;
    case TakeEdit::NegativeFraction:
        e.take.lines[1].difference = -0.375;
        break;
    case TakeEdit::MinusZero:
        e.take.lines[1].difference = -0.0;
        break;
    case TakeEdit::Note:
        e.take.lines[3].Note = QStringLiteral("棚の奥");
        break;
    case TakeEdit::NoteCleared:
        e.take.lines[3].Note = QString();
        break;
    case TakeEdit::LineColumn: {
        TanaLine &l = e.take.lines[1];
        if (column == u"Stock")
            l.book += 0.5;
        else if (column == u"Zaiko")
            l.counted += 0.5;
        else if (column == u"Difference")
            l.difference += 0.5;
        else if (column == u"CostPrice")
            l.price = yen("120");
        else
            l.Number = 2;
        break;
    }
    case TakeEdit::GroupedByClass:
        e.take.SortCls1 = StockTakeSort::ByClass;
        e.take.lines = SortTanaLines(e.take.lines, e.take.SortCls1, 0, 0);
        break;
    case TakeEdit::OrderByName:
        e.take.SortCls2 = StockTakeSort::ByName;
        e.take.lines = SortTanaLines(e.take.lines, 0, e.take.SortCls2, 0);
        break;
    case TakeEdit::FoodRemoved:
        e.take.lines.removeAt(1);
        break;
    case TakeEdit::StockKeepingOff:
        s.stockKeeping(false);
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(TakeChange)
Q_DECLARE_METATYPE(TakeEdit)

class tst_StockTake : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void valuation_data();
    void valuation();
    void totalAverage_data();
    void totalAverage();
    void rateAppliedOnce_data();
    void rateAppliedOnce();
    void totalAverageOfExactCounts_data();
    void totalAverageOfExactCounts();
    void groupsAndOrder();
    void recalcPlain_data();
    void recalcPlain();
    void recalcCases_data();
    void recalcCases();
    void recalcCasesSplits_data();
    void recalcCasesSplits();
    void sameCountWhicheverOrder_data();
    void sameCountWhicheverOrder();
    void quantityText_data();
    void quantityText();
    void splitQuantity_data();
    void splitQuantity();
    void bookStaysAsBuilt_data();
    void bookStaysAsBuilt();
    void journalRows_data();
    void journalRows();
    void countInCasesIsKeptExactly_data();
    void countInCasesIsKeptExactly();
    void exactCountEverywhere_data();
    void exactCountEverywhere();
    void saveMoveDateAndDelete();
    void saveAgainWritesOnlyWhatChanged_data();
    void saveAgainWritesOnlyWhatChanged();
    void stampOfTheSaveIsThatOfTheStoredLines_data();
    void stampOfTheSaveIsThatOfTheStoredLines();
    void reloadRegroupsAndStoresTheTotal();
    void badInputIsRefused_data();
    void badInputIsRefused();
    void changedByAnotherSeatIsRefused();
    void twoSeatsEditTheSameStockTake_data();
    void twoSeatsEditTheSameStockTake();
    void clearedWhileTheQuestionIsOpen_data();
    void clearedWhileTheQuestionIsOpen();
    void clearedStockTakeStays_data();
    void clearedStockTakeStays();
};

void tst_StockTake::valuation_data()
{
    QTest::addColumn<QString>("gPrice");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("expected"); // F price, F value, G price, G value, total
    QTest::newRow("standard, rate 100") << "1000" << 100 << 0 << QStringList{"909", "1863", "1000", "1500", "3363"};
    QTest::newRow("standard, rate 90") << "1000" << 90 << 0 << QStringList{"818", "1677", "900", "1350", "3027"};
    QTest::newRow("rate 50 toward zero on 105") << "105" << 50 << 1 << QStringList{"454", "930", "52", "78", "1008"};
}

// Every stock-managed food is listed with its book stock in purchase units, counted as booked,
// valued at the basis price times the rate and rounded by the company's stock rounding.
void tst_StockTake::valuation()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, gPrice);
    QFETCH(int, rate);
    QFETCH(int, mode);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    s.setCompany(QStringLiteral("TaxFrac_S"), DbValue::param(mode));
    FoodsFG fg(s, qPrintable(gPrice));
    const int idle = s.food(QStringLiteral("H"), 0, "500", false);
    const int unmanaged = s.food(QStringLiteral("X"), 1, "500", false);
    s.setFood(unmanaged, QStringLiteral("NoStkFlg"), DbValue::param(true));

    const QList<TanaLine> lines = BuildStockTakeLines(t.db(), TakeDate, StockTakeBasis::Standard, rate, 0, 0, 0);
    QCOMPARE(lines.size(), 3);
    const TanaLine *f = lineOf(lines, fg.f);
    const TanaLine *g = lineOf(lines, fg.g);
    QVERIFY(f && g && lineOf(lines, idle) && !lineOf(lines, unmanaged));
    QCOMPARE(f->book, 2.05);
    QCOMPARE(f->counted, 2.05);
    QCOMPARE(f->bookCases, 2.0);
    QCOMPARE(f->bookLoose, 50.0);
    QCOMPARE(g->book, 1.5);
    QCOMPARE(lineOf(lines, idle)->book, 0.0);
    QCOMPARE(lineOf(lines, idle)->value.toString(), QStringLiteral("0"));
    QCOMPARE((QStringList{f->price.toString(), f->value.toString(), g->price.toString(), g->value.toString(),
                          StockTakeTotal(lines).toString()}),
             expected);
    if (rate == 100 && mode == 0) {
        Currency list;
        for (const StockListLine &l : StockListAt(t.db(), TakeDate, StockPriceStandard))
            list += l.amount;
        QCOMPARE(StockTakeTotal(lines), list);
    }
}

void tst_StockTake::totalAverage_data()
{
    QTest::addColumn<bool>("earlierCount");
    QTest::addColumn<bool>("purchases");
    QTest::addColumn<QString>("lastPrice");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("price");
    QTest::newRow("count 10 at 100, 20 at 130 since") << true << true << "95" << 100 << "120";
    QTest::newRow("the same at rate 90") << true << true << "95" << 90 << "108";
    QTest::newRow("no earlier count: every received line") << false << true << "95" << 100 << "120";
    QTest::newRow("neither: the last price") << false << false << "95" << 100 << "95";
    QTest::newRow("neither, no last price: the standard") << false << false << "0" << 100 << "1000";
}

// The total average of a food: the previous count at its price and the received purchase lines
// since, per purchase unit. Lines not received, after the date, or before the previous count
// play no part.
void tst_StockTake::totalAverage()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, earlierCount);
    QFETCH(bool, purchases);
    QFETCH(QString, lastPrice);
    QFETCH(int, rate);
    QFETCH(QString, price);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    const int a = s.food(QStringLiteral("A"), 1, "1000", false, qPrintable(lastPrice));
    if (earlierCount) {
        s.earlierCount(QDate(2024, 3, 1), a, 5, "999"); // an older count plays no part
        s.earlierCount(QDate(2024, 3, 31), a, 10, "100");
        s.purchase(a, QDate(2024, 3, 31), 50, "999"); // counted already
    } else if (purchases) {
        s.purchase(a, QDate(2024, 3, 20), 10, "100");
    }
    if (purchases) {
        s.purchase(a, QDate(2024, 4, 5), 20, "130");
        s.purchase(a, QDate(2024, 4, 6), 40, "500", false); // not received
        s.purchase(a, QDate(2024, 4, 11), 40, "500");       // after the date
    }
    QList<TanaLine> lines = BuildStockTakeLines(t.db(), TakeDate, StockTakeBasis::Average, rate, 0, 0, 0);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].price.toString(), price);
    if (rate == 90) {
        ScriptedMessages messages;
        QVERIFY(RecalcTanaLine(lines[0], TanaCell::Counted, QStringLiteral("12"), 0, 1));
        QCOMPARE(lines[0].value.toString(), QStringLiteral("1296"));
    }
}

void tst_StockTake::rateAppliedOnce_data()
{
    QTest::addColumn<QString>("lastPrice");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("price");
    QTest::newRow("33.000033 up") << "100.0001" << 33 << 2 << "34";
    QTest::newRow("52.5 toward zero") << "105" << 50 << 1 << "52";
    QTest::newRow("49.5 half away") << "150" << 33 << 0 << "50";
}

// The valuation price is the basis price times the rate, rounded once by the stock rounding.
void tst_StockTake::rateAppliedOnce()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, lastPrice);
    QFETCH(int, rate);
    QFETCH(int, mode);
    QFETCH(QString, price);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    s.setCompany(QStringLiteral("TaxFrac_S"), DbValue::param(mode));
    s.food(QStringLiteral("A"), 1, "1000", false, qPrintable(lastPrice));
    const QList<TanaLine> lines = BuildStockTakeLines(t.db(), TakeDate, StockTakeBasis::Last, rate, 0, 0, 0);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].price.toString(), price);
}

void tst_StockTake::totalAverageOfExactCounts_data()
{
    QTest::addColumn<double>("contents");
    QTest::addColumn<double>("earlier");   // the previous count in content units
    QTest::addColumn<QString>("earlierPrice");
    QTest::addColumn<QString>("purchases"); // "quantity@net price;..." received since
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("stock");     // book stock now, in content units
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("value");
    // 102.5 yen over 0.05125 bags is 2000 a bag; over 0.0513 it would be 1998.05.
    QTest::newRow("51.25 g of a 1000 g bag at 2000") << 1000.0 << 51.25 << "2000" << "" << 0 << 51.25 << "2000" << "103";
    // 9400 yen over 94/12 cases is 1200 a case; over 7.8333 it would be 1200.005, 1201 rounded up.
    QTest::newRow("94 pieces at 12 a case at 1200, rounded up") << 12.0 << 94.0 << "1200" << "" << 2 << 144.0 << "1200" << "14400";
    // (10 x 100 + 20 x 130 - 300) / 30
    QTest::newRow("a discount lowers the amount and adds no quantity")
        << 1.0 << 10.0 << "100" << "20@130;1@-300" << 0 << 30.0 << "110" << "3300";
    // (10 x 100 + 20 x 130 - 5 x 130) / 25
    QTest::newRow("a return takes its quantity and amount") << 1.0 << 10.0 << "100" << "20@130;-5@130" << 0 << 25.0 << "118" << "2950";
}

// The total average divides the exact sums: a previous count held as the quotient of what was
// counted comes back at the price it was valued at, whatever its decimals.
void tst_StockTake::totalAverageOfExactCounts()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(double, contents);
    QFETCH(double, earlier);
    QFETCH(QString, earlierPrice);
    QFETCH(QString, purchases);
    QFETCH(int, mode);
    QFETCH(double, stock);
    QFETCH(QString, price);
    QFETCH(QString, value);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    s.setCompany(QStringLiteral("TaxFrac_S"), DbValue::param(mode));
    const int a = s.food(QStringLiteral("A"), contents, "9999", false, "8888");
    s.earlierCount(QDate(2024, 3, 31), a, earlier / contents, qPrintable(earlierPrice));
    for (const QString &bought : purchases.split(u';', Qt::SkipEmptyParts))
        s.purchase(a, QDate(2024, 4, 5), bought.section(u'@', 0, 0).toDouble(), qPrintable(bought.section(u'@', 1)));
    AddStockMoves(t.db(), Purchase, 1, {row(1, a, stock, 0, QDate(2024, 4, 1))});
    const QList<TanaLine> lines = BuildStockTakeLines(t.db(), TakeDate, StockTakeBasis::Average, 100, 0, 0, 0);
    QCOMPARE(lines.size(), 1);
    QCOMPARE((QStringList{lines[0].price.toString(), lines[0].value.toString()}), (QStringList{price, value}));
}

// Group rows come before the first food of each group; foods without a class fall under
// "【分類なし】"; re-sorting in memory regroups.
void tst_StockTake::groupsAndOrder()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    DbQuery(t.db(), QStringLiteral("INSERT INTO ClsFoods1 (Code, ClsName) VALUES ('01', '野菜'), ('02', '肉')")).exec();
    DbQuery(t.db(), QStringLiteral("INSERT INTO Storage (Code, StorageName) VALUES ('1', '冷蔵庫'), ('2', '倉庫')")).exec();
    const int b = s.food(QStringLiteral("いも"), 1, "10", false);
    const int a = s.food(QStringLiteral("あじ"), 1, "10", false);
    const int c = s.food(QStringLiteral("うし"), 1, "10", false);
    s.setFood(b, QStringLiteral("ClsLCode"), DbValue::param(QStringLiteral("01")));
    s.setFood(c, QStringLiteral("ClsLCode"), DbValue::param(QStringLiteral("02")));
    s.setFood(a, QStringLiteral("StorageCode"), DbValue::param(QStringLiteral("2")));
    s.setFood(c, QStringLiteral("StorageCode"), DbValue::param(QStringLiteral("1")));

    const auto shown = [](const QList<TanaLine> &lines) {
        QStringList out;
        for (const TanaLine &l : lines)
            out << (l.isGroup ? l.caption : l.FoodsName);
        return out;
    };
    QCOMPARE(shown(BuildStockTakeLines(t.db(), TakeDate, 0, 100, StockTakeSort::ByFood, StockTakeSort::ByNumber, 0)),
             (QStringList{"いも", "あじ", "うし"}));
    QCOMPARE(shown(BuildStockTakeLines(t.db(), TakeDate, 0, 100, StockTakeSort::ByFood, StockTakeSort::ByName, 0)),
             (QStringList{"あじ", "いも", "うし"}));
    const QList<TanaLine> byClass = BuildStockTakeLines(t.db(), TakeDate, 0, 100, StockTakeSort::ByClass, 0, 0);
    QCOMPARE(shown(byClass), (QStringList{"【分類なし】", "あじ", "【野菜】", "いも", "【肉】", "うし"}));
    QCOMPARE(StockTakeTotal(byClass).toString(), QStringLiteral("0"));
    QCOMPARE(shown(SortTanaLines(byClass, StockTakeSort::ByStorage, 0, 0)),
             (QStringList{"【分類なし】", "いも", "【冷蔵庫】", "うし", "【倉庫】", "あじ"}));
}

void tst_StockTake::recalcPlain_data()
{
    QTest::addColumn<int>("cell");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<double>("counted");
    QTest::addColumn<double>("difference");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("value");
    // Book 10 at 100 yen.
    QTest::newRow("counted cut at 3 decimals") << int(TanaCell::Counted) << "7.1239" << true << 7.123 << 2.877 << "100" << "712";
    QTest::newRow("difference typed") << int(TanaCell::Difference) << "-2.5" << true << 12.5 << -2.5 << "100" << "1250";
    QTest::newRow("price cut to whole yen") << int(TanaCell::Price) << "123.9" << true << 10.0 << 0.0 << "123" << "1230";
    QTest::newRow("blank counted is 0") << int(TanaCell::Counted) << " " << true << 0.0 << 10.0 << "100" << "0";
    QTest::newRow("counted no number") << int(TanaCell::Counted) << "7,1a" << false << 10.0 << 0.0 << "100" << "1000";
    QTest::newRow("difference no number") << int(TanaCell::Difference) << "x" << false << 10.0 << 0.0 << "100" << "1000";
    QTest::newRow("price no number") << int(TanaCell::Price) << "1e999" << false << 10.0 << 0.0 << "100" << "1000";
}

// A typed figure is cut at its decimals and the other of counted and difference follows from the
// book; a text that is no number is refused, naming row and column, and changes nothing.
void tst_StockTake::recalcPlain()
{
    QFETCH(int, cell);
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QFETCH(double, counted);
    QFETCH(double, difference);
    QFETCH(QString, price);
    QFETCH(QString, value);
    TanaLine l;
    l.FoodsID = 1;
    l.Number = 1;
    l.book = l.counted = 10;
    l.price = yen("100");
    l.value = yen("1000");
    ScriptedMessages messages;
    QCOMPARE(RecalcTanaLine(l, TanaCell(cell), text, 0, 3), taken);
    QCOMPARE(l.counted, counted);
    QCOMPARE(l.difference, difference);
    QCOMPARE(l.price.toString(), price);
    QCOMPARE(l.value.toString(), value);
    if (!taken) {
        QCOMPARE(messages.messages().size(), size_t(1));
        QVERIFY2(messages.last().startsWith(QStringLiteral("3行目の")), qPrintable(messages.last()));
        QVERIFY2(messages.last().contains(QStringLiteral("数値ではありません")), qPrintable(messages.last()));
    } else {
        QVERIFY(messages.messages().empty());
    }
}

void tst_StockTake::recalcCases_data()
{
    QTest::addColumn<double>("contents");
    QTest::addColumn<QStringList>("typed"); // cell index and text, in turn
    QTest::addColumn<bool>("taken");         // the last entry
    QTest::addColumn<QList<double>>("expected"); // counted cases, loose, difference cases, loose, counted, difference
    const QString cc = QString::number(int(TanaCell::CountCases));
    const QString cl = QString::number(int(TanaCell::CountLoose));
    const QString dc = QString::number(int(TanaCell::DiffCases));
    const QString dl = QString::number(int(TanaCell::DiffLoose));
    // Book 2.5 purchase units.
    QTest::newRow("1 case 20 loose on 12") << 12.0 << QStringList{cc, "1", cl, "20"} << true
                                           << QList<double>{2, 8, 0, -2, 32.0 / 12, -2.0 / 12};
    QTest::newRow("difference 1 case on 12") << 12.0 << QStringList{dc, "1"} << true
                                             << QList<double>{1, 6, 1, 0, 1.5, 1};
    QTest::newRow("loose no number") << 12.0 << QStringList{cl, "abc"} << false << QList<double>{2, 6, 0, 0, 2.5, 0};
    QTest::newRow("contents 0: purchase units only") << 0.0 << QStringList{cc, "1.25"} << true
                                                     << QList<double>{1.25, 0, 1.25, 0, 1.25, 1.25};
    QTest::newRow("contents 0: no loose") << 0.0 << QStringList{cl, "3"} << false << QList<double>{2.5, 0, 0, 0, 2.5, 0};
}

// In the case display counted and difference are typed as whole purchase units and loose contents
// units; the line keeps both splits and both totals consistent with the book.
void tst_StockTake::recalcCases()
{
    QFETCH(double, contents);
    QFETCH(QStringList, typed);
    QFETCH(bool, taken);
    QFETCH(QList<double>, expected);
    TanaLine l;
    l.FoodsID = 1;
    l.Number = contents;
    l.book = l.counted = 2.5;
    if (contents != 0) {
        l.bookCases = l.countCases = 2;
        l.bookLoose = l.countLoose = 6;
    } else {
        l.bookCases = l.countCases = 2.5; // no loose units without contents
    }
    l.price = yen("12");
    l.value = yen("30");
    ScriptedMessages messages;
    for (int i = 0; i + 1 < typed.size(); i += 2) {
        const bool last = i + 2 >= typed.size();
        QCOMPARE(RecalcTanaLine(l, TanaCell(typed[i].toInt()), typed[i + 1], 0, 1), last ? taken : true);
    }
    QCOMPARE((QList<double>{l.countCases, l.countLoose, l.diffCases, l.diffLoose, l.counted, l.difference}), expected);
    QCOMPARE(l.value, RoundCurrByMode(0, 0, yen("12").times(l.counted)));
    QCOMPARE(messages.messages().size(), size_t(taken ? 0 : 1));
}

void tst_StockTake::recalcCasesSplits_data()
{
    QTest::addColumn<double>("contents");
    QTest::addColumn<QList<double>>("book");   // whole purchase units, loose content units
    QTest::addColumn<bool>("asDifference");    // the figures typed are the difference, not the count
    QTest::addColumn<QStringList>("typed");    // whole purchase units, loose content units
    QTest::addColumn<QList<double>>("parts");  // counted whole, loose; difference whole, loose
    QTest::addColumn<QStringList>("totals");   // counted and difference in purchase units, as shown
    QTest::newRow("count below book") << 12.0 << QList<double>{3, 4} << false << QStringList{"2", "10"}
                                      << QList<double>{2, 10, 0, 6} << QStringList{"2.833", "0.5"};
    QTest::newRow("count above book") << 12.0 << QList<double>{3, 4} << false << QStringList{"4", "0"}
                                      << QList<double>{4, 0, 0, -8} << QStringList{"4", "-0.667"};
    QTest::newRow("loose beyond a case") << 12.0 << QList<double>{0, 30} << false << QStringList{"0", "25"}
                                         << QList<double>{2, 1, 0, 5} << QStringList{"2.083", "0.417"};
    QTest::newRow("fractional pieces") << 2.0 << QList<double>{1, 0.5} << false << QStringList{"0", "0.25"}
                                       << QList<double>{0, 0.25, 1, 0.25} << QStringList{"0.125", "1.125"};
    QTest::newRow("loose rounding to a case is carried") << 12.0 << QList<double>{3, 0} << false << QStringList{"0", "23.9999"}
                                                         << QList<double>{2, 0, 1, 0} << QStringList{"2", "1"};
    QTest::newRow("carried below zero") << 12.0 << QList<double>{0, 0} << false << QStringList{"0", "23.9999"}
                                        << QList<double>{2, 0, -2, 0} << QStringList{"2", "-2"};
    QTest::newRow("roles swapped: the difference typed") << 12.0 << QList<double>{3, 4} << true << QStringList{"0", "6"}
                                                         << QList<double>{2, 10, 0, 6} << QStringList{"2.833", "0.5"};
}

// The case display's arithmetic as the grid runs it, whole units typed first, then loose units:
// whole purchase units cut toward zero, loose content units at 3 decimals, a loose figure beyond a
// case or rounding to a whole case carried into the cases.
void tst_StockTake::recalcCasesSplits()
{
    QFETCH(double, contents);
    QFETCH(QList<double>, book);
    QFETCH(bool, asDifference);
    QFETCH(QStringList, typed);
    QFETCH(QList<double>, parts);
    QFETCH(QStringList, totals);
    TanaLine l;
    l.FoodsID = 1;
    l.Number = contents;
    // The line as a new stock-take builds it from the book's pieces.
    const double pieces = book[0] * contents + book[1];
    const CaseSplit split = SplitIntoCases(pieces, contents);
    l.book = l.counted = pieces / contents;
    l.bookCases = l.countCases = split.cases;
    l.bookLoose = l.countLoose = split.loose;
    ScriptedMessages messages;
    QVERIFY(RecalcTanaLine(l, asDifference ? TanaCell::DiffCases : TanaCell::CountCases, typed[0], 0, 1));
    QVERIFY(RecalcTanaLine(l, asDifference ? TanaCell::DiffLoose : TanaCell::CountLoose, typed[1], 0, 1));
    QCOMPARE((QList<double>{l.countCases + 0.0, l.countLoose + 0.0, l.diffCases + 0.0, l.diffLoose + 0.0}), parts);
    QCOMPARE((QStringList{TanaQuantityText(l.counted), TanaQuantityText(l.difference)}), totals);
    QVERIFY(messages.messages().empty());
}

void tst_StockTake::sameCountWhicheverOrder_data()
{
    QTest::addColumn<double>("contents");
    QTest::addColumn<double>("book");          // content units
    QTest::addColumn<QStringList>("typed");    // whole purchase units, loose content units
    QTest::addColumn<QString>("count");        // content units counted, as stored
    QTest::addColumn<QStringList>("shown");    // whole and loose units as the grid shows them
    QTest::addColumn<double>("posted");        // the journal's difference (out; in below 0)
    // A bag of 1000 g, 4682.101 g in the book (4 bags and 682.101 g).
    QTest::newRow("1 decimal") << 1000.0 << 4682.101 << QStringList{"2", "3.5"} << "2003.5" << QStringList{"2", "3.5"} << 2678.601;
    QTest::newRow("2 decimals, 12 pieces a case") << 12.0 << 98.75 << QStringList{"7", "10.25"} << "94.25"
                                                  << QStringList{"7", "10.25"} << 4.5;
    QTest::newRow("3 decimals, 0.75 L a bottle") << 0.75 << 37.833 << QStringList{"3", "0.123"} << "2.373"
                                                 << QStringList{"3", "0.123"} << 35.46;
    QTest::newRow("4 decimals, 0.33 L a can") << 0.33 << 43.083 << QStringList{"1", "0.1234"} << "0.4534"
                                              << QStringList{"1", "0.123"} << 42.6296;
    // 4682.101 - 85.10045 = 4597.00055 g out, cut at 4 decimals; never 0.0851 kg and 4597.001 g.
    QTest::newRow("5 decimals: 85.10045 g") << 1000.0 << 4682.101 << QStringList{"0", "85.10045"} << "85.10045"
                                           << QStringList{"0", "85.1"} << 4597.0005;
    QTest::newRow("5 decimals: 125.12345 g") << 1000.0 << 4682.101 << QStringList{"0", "125.12345"} << "125.12345"
                                            << QStringList{"0", "125.123"} << 4556.9775;
    // Shown as 5 bags, held as 4 and 999.99999 g: 317.89899 g in.
    QTest::newRow("5 decimals a hair below a bag") << 1000.0 << 4682.101 << QStringList{"4", "999.99999"} << "4999.99999"
                                                  << QStringList{"5", "0"} << -317.8989;
}

// Whole and loose units typed in either order give one count: the same line, the same stored
// figures and the same journal row; the grid shows the loose units at 3 decimals.
void tst_StockTake::sameCountWhicheverOrder()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(double, contents);
    QFETCH(double, book);
    QFETCH(QStringList, typed);
    QFETCH(QString, count);
    QFETCH(QStringList, shown);
    QFETCH(double, posted);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    s.stockKeeping(true);
    const int f = s.food(QStringLiteral("F"), contents, "2002", false);
    AddStockMoves(t.db(), Purchase, 1, {row(1, f, book, 0, QDate(2024, 4, 1))});
    ScriptedMessages messages;
    // Both built from the same book before either is saved (a saved one would move the book).
    QList<StockTakeEdit> takes{newTake(t.db()), newTake(t.db())};
    QList<TanaLine> lines;
    QList<QList<DetlRow>> stored;
    QList<double> journal;
    for (int order = 0; order < 2; ++order) {
        StockTakeEdit &e = takes[order];
        QCOMPARE(e.take.lines.size(), 1);
        TanaLine &l = e.take.lines[0];
        const QList<std::pair<TanaCell, QString>> entries{{TanaCell::CountCases, typed[0]}, {TanaCell::CountLoose, typed[1]}};
        for (int i = 0; i < 2; ++i) {
            const auto &[cell, text] = entries[order == 0 ? i : 1 - i];
            QVERIFY(RecalcTanaLine(l, cell, text, 0, 1));
        }
        QCOMPARE(FormatFloat(TanaContents(l.counted, contents)), count);
        QCOMPARE((QStringList{TanaQuantityText(l.countCases), TanaQuantityText(l.countLoose)}), shown);
        lines << l;
    }
    for (StockTakeEdit &e : takes) {
        QVERIFY(SaveStockTake(t.db(), e));
        stored << detlRows(t.db(), e.take.ID);
        const QList<StockMove> moves = ReadStockMoves(t.db(), Take, e.take.ID);
        QCOMPARE(moves.size(), 1);
        journal << moves[0].NumberR - moves[0].NumberL;
        // Read back, the line is the one typed.
        const std::optional<StockTakeEdit> loaded = LoadStockTake(t.db(), e.take.ID, 0);
        QVERIFY(loaded);
        const TanaLine &l = e.take.lines[0];
        QVERIFY(loaded->take.lines[0].counted == l.counted);
        QCOMPARE((QList<double>{loaded->take.lines[0].countCases, loaded->take.lines[0].countLoose}),
                 (QList<double>{l.countCases, l.countLoose}));
    }
    QVERIFY2(lines[0] == lines[1], qPrintable(QStringLiteral("%1 against %2").arg(lines[0].counted, 0, 'g', 17).arg(lines[1].counted, 0, 'g', 17)));
    QVERIFY(stored[0] == stored[1]);
    QVERIFY(journal[0] == journal[1]);
    QCOMPARE(journal[0], posted);
    QVERIFY(messages.messages().empty());
}

void tst_StockTake::quantityText_data()
{
    QTest::addColumn<double>("inCases");
    QTest::addColumn<QString>("text");
    QTest::newRow("2.5") << 2.5 << "2.5";
    QTest::newRow("94 pieces at 12") << 94.0 / 12 << "7.833";
    QTest::newRow("0.0005 rounds to 0.001") << 0.0005 << "0.001";
    QTest::newRow("-0.399 g of a 1000 g bag") << -0.399 / 1000 << "-0.000399";
    QTest::newRow("0.4 g of a 1000 g bag") << 0.0004 << "0.0004";
    QTest::newRow("1 g of a 3000 g bag") << 1.0 / 3000 << "0.000333";
    QTest::newRow("-0.0399 g of a 1000 g bag") << -0.0399 / 1000 << "-0.0000399";
    QTest::newRow("0") << 0.0 << "0";
    QTest::newRow("-0") << -0.0 << "0";
}

// A quantity in purchase units as the grid and the lists show it: 3 decimals, and a quantity that
// is not 0 never shows as 0.
void tst_StockTake::quantityText()
{
    QFETCH(double, inCases);
    QFETCH(QString, text);
    QCOMPARE(TanaQuantityText(inCases), text);
}

void tst_StockTake::splitQuantity_data()
{
    QTest::addColumn<double>("inCases");
    QTest::addColumn<double>("perCase");
    QTest::addColumn<double>("cases");
    QTest::addColumn<double>("loose");
    QTest::newRow("half a case") << 0.5 << 12.0 << 0.0 << 6.0;
    QTest::newRow("negative") << -1.25 << 12.0 << -1.0 << -3.0;
    QTest::newRow("typed case total") << 2.083 << 12.0 << 2.0 << 0.996;
    QTest::newRow("a quotient of pieces") << 94.0 / 12 << 12.0 << 7.0 << 10.0;
    QTest::newRow("no pieces per case") << 1.5 << 0.0 << 0.0 << 0.0;
    QTest::newRow("no quantity") << 0.0 << 12.0 << 0.0 << 0.0;
}

// A quantity in purchase units as the lists and prints split it: whole units and loose contents.
void tst_StockTake::splitQuantity()
{
    QFETCH(double, inCases);
    QFETCH(double, perCase);
    QFETCH(double, cases);
    QFETCH(double, loose);
    const CaseSplit s = SplitTanaQuantity(inCases, perCase);
    QCOMPARE(s.cases + 0.0, cases);
    QCOMPARE(s.loose + 0.0, loose);
}

void tst_StockTake::bookStaysAsBuilt_data()
{
    QTest::addColumn<double>("contents");
    QTest::addColumn<double>("stock"); // in contents units
    QTest::addColumn<int>("cell");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<double>>("book");   // total, whole units, loose units as built
    QTest::addColumn<QList<double>>("edited"); // counted total, whole, loose; difference total, whole, loose
    QTest::addColumn<QString>("value");
    const int counted = int(TanaCell::Counted);
    const int difference = int(TanaCell::Difference);
    // The totals are the exact quotients of the content units, the stock after the take the count.
    QTest::newRow("butter, 実棚 2.3") << 450.0 << 1072.5 << counted << "2.3" << QList<double>{1072.5 / 450, 2, 172.5}
                                      << QList<double>{2.3, 2, 135, (1072.5 - 1035) / 450, 0, 37.5} << "230";
    QTest::newRow("onions, 実棚 1.2") << 10000.0 << 14733.332 << counted << "1.2" << QList<double>{14733.332 / 10000, 1, 4733.332}
                                      << QList<double>{1.2, 1, 2000, (14733.332 - 12000) / 10000, 0, 2733.332} << "120";
    QTest::newRow("parsley, 差異 0.267") << 3.0 << 6.8 << difference << "0.267" << QList<double>{6.8 / 3, 2, 0.8}
                                         << QList<double>{(6.8 - 0.801) / 3, 1, 2.999, 0.267, 0, 0.801} << "200";
    QTest::newRow("chicken, 差異 -0.5") << 2000.0 << 2052.632 << difference << "-0.5" << QList<double>{2052.632 / 2000, 1, 52.632}
                                        << QList<double>{(2052.632 + 1000) / 2000, 1, 1052.632, -0.5, 0, -1000} << "153";
}

// Typing counted or difference changes those two, and the value, never the book: its whole and
// loose units stay those of the exact stock the line was built from.
void tst_StockTake::bookStaysAsBuilt()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(double, contents);
    QFETCH(double, stock);
    QFETCH(int, cell);
    QFETCH(QString, text);
    QFETCH(QList<double>, book);
    QFETCH(QList<double>, edited);
    QFETCH(QString, value);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    const int f = s.food(QStringLiteral("F"), contents, "100", false);
    AddStockMoves(t.db(), Purchase, 1, {row(1, f, stock, 0, QDate(2024, 4, 1))});
    QList<TanaLine> lines = BuildStockTakeLines(t.db(), TakeDate, StockTakeBasis::Standard, 100, 0, 0, 0);
    QCOMPARE(lines.size(), 1);
    TanaLine &l = lines[0];
    QCOMPARE((QList<double>{l.book, l.bookCases, l.bookLoose}), book);
    QCOMPARE((QList<double>{l.counted, l.countCases, l.countLoose}), book);

    ScriptedMessages messages;
    QVERIFY(RecalcTanaLine(l, TanaCell(cell), text, 0, 1));
    QVERIFY(messages.messages().empty());
    QCOMPARE((QList<double>{l.book, l.bookCases, l.bookLoose}), book);
    QCOMPARE((QList<double>{l.counted, l.countCases, l.countLoose, l.difference, l.diffCases, l.diffLoose}), edited);
    QCOMPARE(l.price.toString(), QStringLiteral("100"));
    QCOMPARE(l.value.toString(), value);
}

void tst_StockTake::journalRows_data()
{
    QTest::addColumn<double>("contents");
    QTest::addColumn<double>("difference");
    QTest::addColumn<double>("numberL");
    QTest::addColumn<double>("numberR");
    QTest::addColumn<bool>("row");
    QTest::newRow("shortage 1.5 x 12 goes out") << 12.0 << 1.5 << 0.0 << 18.0 << true;
    QTest::newRow("surplus 0.25 x 10 comes in") << 10.0 << -0.25 << 2.5 << 0.0 << true;
    QTest::newRow("cut toward zero at 4 decimals") << 3.0 << 0.33333 << 0.0 << 0.9999 << true;
    QTest::newRow("below a ten-thousandth: none") << 1.0 << 0.00001 << 0.0 << 0.0 << false;
    QTest::newRow("15.25 pieces at 7 held as a quotient") << 7.0 << 15.25 / 7 << 0.0 << 15.25 << true;
    QTest::newRow("no difference: none") << 12.0 << 0.0 << 0.0 << 0.0 << false;
}

// Each food line with a difference posts one row of kind 5 on the stock-take date: a shortage
// out, a surplus in, in contents units.
void tst_StockTake::journalRows()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(double, contents);
    QFETCH(double, difference);
    QFETCH(double, numberL);
    QFETCH(double, numberR);
    QFETCH(bool, row);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    s.stockKeeping(true);
    const int a = s.food(QStringLiteral("A"), contents, "10", false);
    StockTakeEdit e = newTake(t.db());
    QCOMPARE(e.take.lines.size(), 1);
    // A difference that cannot be typed is set directly.
    e.take.lines[0].difference = difference;
    e.take.lines[0].counted = -difference;
    ScriptedMessages messages;
    QVERIFY(SaveStockTake(t.db(), e));
    const QList<StockMove> moves = ReadStockMoves(t.db(), Take, e.take.ID);
    QCOMPARE(moves.size(), row ? 1 : 0);
    if (row) {
        QCOMPARE(moves[0].FoodsID, a);
        QCOMPARE(moves[0].ItemNo, 1);
        QCOMPARE(moves[0].NumberL, numberL);
        QCOMPARE(moves[0].NumberR, numberR);
        QCOMPARE(moves[0].DueDate, TakeDate);
        QCOMPARE(moves[0].WillDate, TakeDate);
        QCOMPARE(moves[0].CardNo, e.take.CardNo);
    }
}

void tst_StockTake::countInCasesIsKeptExactly_data()
{
    QTest::addColumn<QList<int>>("cells");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QList<double>>("parts"); // counted cases, loose; difference cases, loose
    QTest::addColumn<double>("stock");        // pieces after the take
    const int cc = int(TanaCell::CountCases), cl = int(TanaCell::CountLoose);
    const int dc = int(TanaCell::DiffCases), dl = int(TanaCell::DiffLoose);
    // Book 98.75 pieces at 12 a case: 8 cases 2.75.
    QTest::newRow("実棚 7 箱 10 個") << QList<int>{cc, cl} << QStringList{"7", "10"} << QList<double>{7, 10, 0, 4.75} << 94.0;
    QTest::newRow("差異 4.75 個") << QList<int>{dl} << QStringList{"4.75"} << QList<double>{7, 10, 0, 4.75} << 94.0;
    QTest::newRow("差異 1 箱 3 個") << QList<int>{dc, dl} << QStringList{"1", "3"} << QList<double>{6, 11.75, 1, 3} << 83.75;
    QTest::newRow("実棚 7.5 箱 typed whole") << QList<int>{int(TanaCell::Counted)} << QStringList{"7.5"}
                                          << QList<double>{7, 6, 0, 8.75} << 90.0;
}

// What a clerk counts in cases and pieces is what the stock becomes: saved, read back, posted,
// listed, ranked as a loss and printed, the count and the difference keep their pieces, and the
// stock after the take is the count.
void tst_StockTake::countInCasesIsKeptExactly()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QList<int>, cells);
    QFETCH(QStringList, typed);
    QFETCH(QList<double>, parts);
    QFETCH(double, stock);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    s.stockKeeping(true);
    const int cabbage = s.food(QStringLiteral("キャベツ"), 12, "1200", false);
    s.setFood(cabbage, QStringLiteral("SupplierID"), 7);
    AddStockMoves(t.db(), Purchase, 1, {row(1, cabbage, 98.75, 0, QDate(2024, 4, 1))});
    StockTakeEdit e = newTake(t.db());
    QCOMPARE(e.take.lines.size(), 1);
    ScriptedMessages messages;
    for (int i = 0; i < cells.size(); ++i)
        QVERIFY(RecalcTanaLine(e.take.lines[0], TanaCell(cells[i]), typed[i], 0, 1));
    const auto partsOf = [](const TanaLine &l) { return QList<double>{l.countCases, l.countLoose, l.diffCases, l.diffLoose}; };
    QCOMPARE(partsOf(e.take.lines[0]), parts);
    QVERIFY(SaveStockTake(t.db(), e));

    // Read back, and saved once more as read: the same pieces.
    for (int round = 0; round < 2; ++round) {
        std::optional<StockTakeEdit> loaded = LoadStockTake(t.db(), e.take.ID, 0);
        QVERIFY(loaded);
        const TanaLine &l = loaded->take.lines[0];
        QCOMPARE((QList<double>{l.bookCases, l.bookLoose}), (QList<double>{8, 2.75}));
        QCOMPARE(partsOf(l), parts);
        QCOMPARE(TanaQuantityText(l.counted), TanaQuantityText(stock / 12));
        QVERIFY(SaveStockTake(t.db(), *loaded));
    }
    const QList<StockMove> moves = ReadStockMoves(t.db(), Take, e.take.ID);
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves[0].NumberR, 98.75 - stock);
    QCOMPARE(BookStockOf(t.db(), cabbage, TakeDate), stock);
    const QList<StockListLine> list = StockListAt(t.db(), TakeDate, 0);
    QCOMPARE(list.size(), 1);
    QCOMPARE((QList<double>{list[0].quantity, list[0].split.cases, list[0].split.loose}),
             (QList<double>{stock, parts[0], parts[1]}));
    const QList<LossRankingRow> losses = LossRanking(t.db(), 2024, 4);
    QCOMPARE(losses.size(), 1);
    QCOMPARE((QList<double>{losses[0].ACase, losses[0].ABara}), (QList<double>{parts[2], parts[3]}));
    QCOMPARE(losses[0].SaiPrice, Currency::fromYen(qint64((98.75 - stock) * 100)));
    const QList<TanaLine> printed = StockTakePrintLines(t.db(), e.take.ID, 7);
    QCOMPARE(printed.size(), 1);
    QCOMPARE(partsOf(printed[0]), parts);
    QVERIFY(messages.messages().empty());
}

void tst_StockTake::exactCountEverywhere_data()
{
    QTest::addColumn<double>("contents");
    QTest::addColumn<double>("book");        // content units
    QTest::addColumn<QStringList>("count");  // whole purchase units, loose content units
    QTest::addColumn<QString>("price");      // per purchase unit
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("saved");       // the journal's difference (out; in below 0) after a save
    QTest::addColumn<double>("rebuilt");     // the same after a rebuild
    QTest::addColumn<QString>("loss");       // the loss ranking's amount; empty: not ranked
    // 168.49998 yen: half away from zero once, not from 168.5000.
    QTest::newRow("85.101 g of a 1000 g pack at 1980") << 1000.0 << 100.0 << QStringList{"0", "85.101"} << "1980"
                                                      << "168" << 14.899 << 14.899 << "29";
    // 118.99998 yen cut to 118, not 119.
    QTest::newRow("60.101 g short at 1980") << 1000.0 << 1000.0 << QStringList{"0", "939.899"} << "1980" << "1861"
                                            << 60.101 << 60.101 << "118";
    QTest::newRow("a book of 1002.877 g counted 1 pack") << 1000.0 << 1002.877 << QStringList{"1", "0"} << "1980" << "1980"
                                                         << 2.877 << 2.877 << "5";
    QTest::newRow("butter at 450 g a piece, 115 g over") << 450.0 << 900.0 << QStringList{"2", "115"} << "450" << "1015"
                                                         << -115.0 << -115.0 << "";
    QTest::newRow("61 pieces over at 7 a case") << 7.0 << 7.0 << QStringList{"9", "5"} << "700" << "6800" << -61.0 << -61.0
                                                << "";
    // 7.833 x 2400 would be 18,799.
    QTest::newRow("94 pieces at 12 a case at 2400") << 12.0 << 100.0 << QStringList{"7", "10"} << "2400" << "18800" << 6.0
                                                    << 6.0 << "1200";
    // More than 4 decimals: the save cuts, and the rebuild posts what the save posted.
    QTest::newRow("0.87655 g short") << 1000.0 << 1.0 << QStringList{"0", "0.12345"} << "1000" << "0" << 0.8765 << 0.8765
                                     << "0";
}

// One count, one figure: the line's value is the exact product rounded once, and so are the
// stock list's value of the same stock and the loss ranking's cut amount; the journal posts the
// difference as counted, so that the stock after the take is the count, on save and on rebuild.
void tst_StockTake::exactCountEverywhere()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(double, contents);
    QFETCH(double, book);
    QFETCH(QStringList, count);
    QFETCH(QString, price);
    QFETCH(QString, value);
    QFETCH(double, saved);
    QFETCH(double, rebuilt);
    QFETCH(QString, loss);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    s.stockKeeping(true);
    const int f = s.food(QStringLiteral("F"), contents, qPrintable(price), false);
    s.setFood(f, QStringLiteral("SupplierID"), 7);
    // The book comes from a received purchase slip, so that a rebuild finds it again.
    s.purchase(f, QDate(2024, 4, 1), book / contents, "1");
    RebuildStockJournal(t.db(), QDate(2024, 4, 1));
    QCOMPARE(BookStockOf(t.db(), f, TakeDate), book);
    StockTakeEdit e = newTake(t.db());
    QCOMPARE(e.take.lines.size(), 1);
    ScriptedMessages messages;
    QVERIFY(RecalcTanaLine(e.take.lines[0], TanaCell::CountCases, count[0], 0, 1));
    QVERIFY(RecalcTanaLine(e.take.lines[0], TanaCell::CountLoose, count[1], 0, 1));
    QCOMPARE(e.take.lines[0].value.toString(), value);
    QVERIFY(SaveStockTake(t.db(), e));
    QCOMPARE(sumPrice(t.db(), e.take.ID), value);
    const std::optional<StockTakeEdit> loaded = LoadStockTake(t.db(), e.take.ID, 0);
    QVERIFY(loaded);
    QCOMPARE(loaded->take.lines[0].value.toString(), value);
    const QList<TanaLine> printed = StockTakePrintLines(t.db(), e.take.ID, 7);
    QCOMPARE(printed.size(), 1);
    QCOMPARE(printed[0].value.toString(), value);

    const QList<LossRankingRow> losses = LossRanking(t.db(), 2024, 4);
    QCOMPARE(losses.size(), loss.isEmpty() ? 0 : 1);
    if (!loss.isEmpty())
        QCOMPARE(losses[0].SaiPrice.toString(), loss);

    const double counted = count[0].toDouble() * contents + count[1].toDouble();
    // The journal holds a count of at most 4 decimals as it is.
    const bool exact = ExactDecimalOf(counted)->decimals <= 4;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            RebuildStockJournal(t.db(), QDate(2024, 5, 1));
        const double posted = pass == 0 ? saved : rebuilt;
        const QList<StockMove> moves = ReadStockMoves(t.db(), Take, e.take.ID);
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves[0].NumberR - moves[0].NumberL, posted);
        if (exact) {
            QCOMPARE(BookStockOf(t.db(), f, TakeDate), counted);
            // The stock list values the same stock as the stock-take valued the count.
            const QList<StockListLine> list = StockListAt(t.db(), TakeDate, StockPriceStandard);
            QCOMPARE(list.size(), 1);
            QCOMPARE(list[0].amount.toString(), value);
        }
    }
    QVERIFY(messages.messages().empty());
}

// F counted 2.0 and saved; the date moved back after unlocking keeps the lines and moves their
// rows; with stock keeping off the rows go; delete removes everything.
void tst_StockTake::saveMoveDateAndDelete()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    s.stockKeeping(true);
    FoodsFG fg(s);
    StockTakeEdit e = newTake(t.db());
    const int fRow = int(lineOf(e.take.lines, fg.f) - e.take.lines.constData());
    ScriptedMessages messages;
    QVERIFY(RecalcTanaLine(e.take.lines[fRow], TanaCell::Counted, QStringLiteral("2.0"), 0, fRow + 1));
    QVERIFY(SaveStockTake(t.db(), e));
    QVERIFY(messages.messages().empty());
    QCOMPARE(e.take.CardNo, qint64(1));
    QCOMPARE(sumPrice(t.db(), e.take.ID), QStringLiteral("3318"));
    QCOMPARE(BookStockOf(t.db(), fg.f, TakeDate), 2000.0);
    QCOMPARE(BookStockOf(t.db(), fg.g, TakeDate), 1.5);

    // Its own date asks; Yes goes on. The lines are kept as they were.
    e.take.AdjuDate = QDate(2024, 4, 5);
    messages.answer(MsgAnswer::Yes);
    QVERIFY(SaveStockTake(t.db(), e));
    QCOMPARE(messages.texts(), (QStringList{QStringLiteral("2024/04/10 に棚卸しが行われています。よろしいですか？")}));
    QCOMPARE(detlRows(t.db(), e.take.ID),
             (QList<DetlRow>{{fRow + 1, fg.f, 2.05, 2.0, 0.05, "909"}, {2 - fRow, fg.g, 1.5, 1.5, 0.0, "1000"}}));
    QList<StockMove> moves = ReadStockMoves(t.db(), Take, e.take.ID);
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves[0].NumberR, 50.0);
    QCOMPARE(moves[0].DueDate, QDate(2024, 4, 5));

    s.stockKeeping(false);
    QVERIFY(SaveStockTake(t.db(), e));
    QCOMPARE(detlRows(t.db(), e.take.ID).size(), 2);
    QVERIFY(ReadStockMoves(t.db(), Take, e.take.ID).isEmpty());

    messages.clear();
    s.stockKeeping(true);
    QVERIFY(SaveStockTake(t.db(), e));
    QCOMPARE(ReadStockMoves(t.db(), Take, e.take.ID).size(), 1);
    QVERIFY(DeleteStockTake(t.db(), e));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM AdjuMast")), qint64(0));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM AdjuDetl")), qint64(0));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM Stockfoods WHERE Card = '5'")), qint64(0));

    messages.clear();
    QVERIFY(!DeleteStockTake(t.db(), StockTakeEdit{}));
    QCOMPARE(messages.texts(), (QStringList{QStringLiteral("削除する伝票はありません。")}));
}

void tst_StockTake::saveAgainWritesOnlyWhatChanged_data()
{
    QTest::addColumn<TakeEdit>("edit");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("lineWrites");    // lines inserted, updated, deleted
    QTest::addColumn<QString>("journalWrites"); // journal rows the same
    QTest::newRow("nothing") << TakeEdit::Nothing << "" << "0 0 0" << "0 0 0";
    QTest::newRow("one count") << TakeEdit::OneCount << "" << "0 1 0" << "1 1 0";
    QTest::newRow("note") << TakeEdit::Note << "" << "0 1 0" << "0 0 0";
    for (const char *column : {"Stock", "Zaiko", "CostPrice", "Number"})
        QTest::addRow("%s", column) << TakeEdit::LineColumn << column << "0 1 0" << "0 0 0";
    QTest::newRow("Difference") << TakeEdit::LineColumn << "Difference" << "0 1 0" << "1 1 0";
    QTest::newRow("group row added") << TakeEdit::GroupedByClass << "" << "1 5 0" << "0 2 0";
    QTest::newRow("order by name") << TakeEdit::OrderByName << "" << "0 4 0" << "0 2 0";
    QTest::newRow("food removed") << TakeEdit::FoodRemoved << "" << "0 3 1" << "0 1 0";
    QTest::newRow("stock keeping off") << TakeEdit::StockKeepingOff << "" << "0 0 0" << "0 0 2";
    for (const char *column : {"EvalPrice", "ClsNum", "Flg", "FreeInt", "FreeFlt", "FreeStr", "FreeBol"})
        QTest::addRow("%s set elsewhere", column) << TakeEdit::SpareColumnSet << column << "0 1 0" << "0 0 0";
}

// A stored stock-take saved again writes only the lines and journal rows that differ from those
// stored, and stores in every column what removing its lines and rows and writing them afresh
// stores (the same steps in a second database, whose lines and rows are removed before the save).
void tst_StockTake::saveAgainWritesOnlyWhatChanged()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(TakeEdit, edit);
    QFETCH(QString, column);
    QFETCH(QString, lineWrites);
    QFETCH(QString, journalWrites);
    ScriptedMessages messages;
    const auto run = [&](Db &db, bool afresh, QString *linesWritten, QString *journalWritten) {
        Shop s{db};
        std::optional<StockTakeEdit> loaded;
        savedFiveFoods(s, edit, column, loaded);
        if (QTest::currentTestFailed())
            return;
        StockTakeEdit e = *loaded;
        const qint64 id = e.take.ID;
        editTake(s, e, edit, column);
        if (QTest::currentTestFailed())
            return;
        std::unique_ptr<RowWrites> writes;
        if (afresh) {
            DbQuery(db, QStringLiteral("DELETE FROM AdjuDetl WHERE ID = ?")).bind(0, id).exec();
            DeleteStockMoves(db, Take, id);
            e.asRead->setPartsStamp(SlipLinesStamp(db, QStringLiteral("AdjuDetl"), id));
        } else {
            writes = std::make_unique<RowWrites>(db, QStringList{QStringLiteral("AdjuDetl"), QStringLiteral("Stockfoods")});
        }
        QVERIFY(SaveStockTake(db, e));
        if (writes) {
            *linesWritten = writes->counts(QStringLiteral("AdjuDetl"));
            *journalWritten = writes->counts(QStringLiteral("Stockfoods"));
        }
        // What the save stored is what a load and a save of no change find.
        std::optional<StockTakeEdit> again = LoadStockTake(db, id, 0);
        QVERIFY(again);
        QCOMPARE(again->asRead->partsStamp(), e.asRead->partsStamp());
    };
    const auto stored = [](Db &db) {
        return StoredRows(db, QStringLiteral("SELECT * FROM AdjuDetl ORDER BY ID, ItemNo"))
               + StoredRows(db, QStringLiteral("SELECT Card, CardID, ItemNo, WillDate, DueDate, FoodsID, NumberL, NumberR, Pros, "
                                               "OutInFlag, CardNo FROM Stockfoods ORDER BY RecordID"));
    };
    TestDatabase inPlace(engine, TestSchema::Current);
    TestDatabase afresh(engine, TestSchema::Current);
    QString linesWritten, journalWritten;
    run(inPlace.db(), false, &linesWritten, &journalWritten);
    if (QTest::currentTestFailed())
        return;
    run(afresh.db(), true, nullptr, nullptr);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(messages.messages().empty(), qPrintable(messages.last()));
    QCOMPARE(linesWritten, lineWrites);
    QCOMPARE(journalWritten, journalWrites);
    QCOMPARE(stored(inPlace.db()), stored(afresh.db()));
}

void tst_StockTake::stampOfTheSaveIsThatOfTheStoredLines_data()
{
    QTest::addColumn<TakeEdit>("edit");
    QTest::addColumn<QString>("column");
    QTest::newRow("nothing") << TakeEdit::Nothing << "";
    QTest::newRow("one count") << TakeEdit::OneCount << "";
    QTest::newRow("two counts") << TakeEdit::TwoCounts << "";
    QTest::newRow("count 0.1") << TakeEdit::CountTenth << "";
    QTest::newRow("negative fraction") << TakeEdit::NegativeFraction << "";
    QTest::newRow("minus zero") << TakeEdit::MinusZero << "";
    QTest::newRow("note") << TakeEdit::Note << "";
    QTest::newRow("note cleared") << TakeEdit::NoteCleared << "";
    QTest::newRow("CostPrice") << TakeEdit::LineColumn << "CostPrice";
    QTest::newRow("lines added") << TakeEdit::GroupedByClass << "";
    QTest::newRow("line removed") << TakeEdit::FoodRemoved << "";
    QTest::newRow("renumbered") << TakeEdit::OrderByName << "";
    QTest::newRow("NULL over a text") << TakeEdit::SpareColumnSet << "FreeStr";
    QTest::newRow("NULL over a number") << TakeEdit::SpareColumnSet << "EvalPrice";
}

// The digest of its lines a save keeps for the next one (made from the lines kept as read and
// those written) is the one a read of the lines stored gives, and the next save takes it.
void tst_StockTake::stampOfTheSaveIsThatOfTheStoredLines()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(TakeEdit, edit);
    QFETCH(QString, column);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop s{t.db()};
    std::optional<StockTakeEdit> loaded;
    savedFiveFoods(s, edit, column, loaded);
    if (QTest::currentTestFailed())
        return;
    StockTakeEdit e = *loaded;
    editTake(s, e, edit, column);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(SaveStockTake(t.db(), e));
    QCOMPARE(e.asRead->partsStamp(), SlipLinesStamp(t.db(), QStringLiteral("AdjuDetl"), e.take.ID));
    const QStringList stored = DumpDatabase(t.db());
    QVERIFY(SaveStockTake(t.db(), e));
    QVERIFY2(messages.messages().empty(), qPrintable(messages.last()));
    QCOMPARE(DumpDatabase(t.db()), stored);
}

// A saved stock-take stores its group rows with food 0 and the total shown; it loads regrouped by
// its keys, a stored first key 4 as food order by name.
void tst_StockTake::reloadRegroupsAndStoresTheTotal()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    FoodsFG fg(s);
    StockTakeEdit e = newTake(t.db());
    e.take.SortCls1 = StockTakeSort::ByClass;
    e.take.lines = SortTanaLines(e.take.lines, e.take.SortCls1, 0, 0);
    e.take.lines[1].Note = QStringLiteral("棚の奥");
    ScriptedMessages messages;
    QVERIFY(SaveStockTake(t.db(), e));
    QCOMPARE(sumPrice(t.db(), e.take.ID), QStringLiteral("3363"));
    QCOMPARE(detlRows(t.db(), e.take.ID).first(), (DetlRow{1, 0, 0, 0, 0, "0"}));

    std::optional<StockTakeEdit> loaded = LoadStockTake(t.db(), e.take.ID, 0);
    QVERIFY(loaded);
    QCOMPARE(loaded->take.lines.size(), 3);
    QCOMPARE(loaded->take.lines[0].caption, QStringLiteral("【分類なし】"));
    QCOMPARE(loaded->take.lines[1].Note, QStringLiteral("棚の奥"));
    QCOMPARE(loaded->take.lines[1].bookCases, 2.0);
    QCOMPARE(loaded->take.lines[1].bookLoose, 50.0);
    QCOMPARE(StockTakeTotal(loaded->take.lines).toString(), QStringLiteral("3363"));

    DbQuery(t.db(), QStringLiteral("UPDATE AdjuMast SET SortCls1 = 4, SortCls2 = NULL")).exec();
    loaded = LoadStockTake(t.db(), e.take.ID, 0);
    QCOMPARE(loaded->take.SortCls1, 0);
    QCOMPARE(loaded->take.SortCls2, 1);
    QCOMPARE(loaded->take.lines.size(), 2);
    QCOMPARE(loaded->take.lines[0].FoodsName, QStringLiteral("F"));
    QVERIFY(!LoadStockTake(t.db(), e.take.ID + 1, 0));
    QCOMPARE(LatestStockTake(t.db())->EditAdju, QStringLiteral("４月棚卸"));
}

void tst_StockTake::badInputIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("countOfLine2");
    QTest::addColumn<QString>("said");
    QTest::newRow("no name") << " " << "" << 100 << 1.0 << "入出庫先の入力が必要です。";
    QTest::newRow("name over 32 bytes") << QString(17, u'棚') << "" << 100 << 1.0 << "入出庫先";
    QTest::newRow("note over 20 bytes") << "棚卸" << QString(11, u'奥') << 100 << 1.0 << "1行目の摘要";
    QTest::newRow("rate 0") << "棚卸" << "" << 0 << 1.0 << "評価率";
    QTest::newRow("rate 101") << "棚卸" << "" << 101 << 1.0 << "評価率";
    QTest::newRow("count too large") << "棚卸" << "" << 100 << 2e9 << "2行目の数量が大きすぎます。";
}

void tst_StockTake::badInputIsRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, name);
    QFETCH(QString, note);
    QFETCH(int, rate);
    QFETCH(double, countOfLine2);
    QFETCH(QString, said);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    s.stockKeeping(true);
    FoodsFG fg(s);
    StockTakeEdit e = newTake(t.db());
    e.take.EditAdju = name;
    e.take.PriceRate = rate;
    e.take.lines[0].Note = note;
    e.take.lines[0].difference = 1;
    e.take.lines[1].counted = countOfLine2;
    const QStringList before = DumpDatabase(t.db());
    ScriptedMessages messages;
    QVERIFY(!SaveStockTake(t.db(), e));
    QCOMPARE(messages.messages().size(), size_t(1));
    QVERIFY2(messages.last().contains(said), qPrintable(messages.last()));
    QCOMPARE(DumpDatabase(t.db()), before);
}

void tst_StockTake::changedByAnotherSeatIsRefused()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    s.stockKeeping(true);
    FoodsFG fg(s);
    StockTakeEdit e = newTake(t.db());
    ScriptedMessages messages;
    QVERIFY(SaveStockTake(t.db(), e));
    std::unique_ptr<Db> other = t.connect();
    DbQuery(*other, QStringLiteral("UPDATE AdjuMast SET Memo = ? WHERE ID = ?")).bind(0, QStringLiteral("他の席")).bind(1, e.take.ID).exec();
    const QStringList before = DumpDatabase(t.db());

    StockTakeEdit mine = e;
    mine.take.lines[0].difference = 1;
    QVERIFY(!SaveStockTake(t.db(), mine));
    QVERIFY2(messages.last().contains(QStringLiteral("別のユーザー")), qPrintable(messages.last()));
    QVERIFY(!DeleteStockTake(t.db(), e));
    QVERIFY2(messages.last().contains(QStringLiteral("別のユーザー")), qPrintable(messages.last()));
    QCOMPARE(DumpDatabase(t.db()), before);
}

void tst_StockTake::twoSeatsEditTheSameStockTake_data()
{
    QTest::addColumn<TakeChange>("changeA");
    QTest::addColumn<TakeChange>("changeB");
    QTest::addColumn<bool>("whileAsked"); // A saves while B's question is open, else before B saves
    QTest::newRow("A a line's note, B the memo") << TakeChange::NoteOfLine1 << TakeChange::Memo << false;
    QTest::newRow("A the count of a 0-yen food, B the memo") << TakeChange::CountOfFreeFood << TakeChange::Memo << false;
    QTest::newRow("A line 1's note, B line 2's note") << TakeChange::NoteOfLine1 << TakeChange::NoteOfLine2 << false;
    QTest::newRow("A the count of a priced food, B the memo") << TakeChange::CountOfPricedFood << TakeChange::Memo << false;
    QTest::newRow("A a line's note while B is asked") << TakeChange::NoteOfLine1 << TakeChange::Memo << true;
    QTest::newRow("A the count of a 0-yen food while B is asked")
        << TakeChange::CountOfFreeFood << TakeChange::NoteOfLine1 << true;
}

// Seats A and B load the same stock-take; A saves its change first. B's save and B's delete are
// refused with the message of a row changed by another user, and everything stays as A saved it:
// its lines, its header and its journal rows. Read again, B's change saves on top of A's.
void tst_StockTake::twoSeatsEditTheSameStockTake()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(TakeChange, changeA);
    QFETCH(TakeChange, changeB);
    QFETCH(bool, whileAsked);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    s.stockKeeping(true);
    FoodsFG fg(s, "0");
    Meanwhile messages;
    StockTakeEdit first = newTake(t.db());
    QCOMPARE(first.take.lines[0].FoodsID, fg.f);
    QCOMPARE(first.take.lines[1].price.toString(), QStringLiteral("0"));
    QVERIFY(SaveStockTake(t.db(), first));
    // A later stock-take, so that each save asks its question.
    StockTakeEdit later = newTake(t.db(), TakeDate.addDays(20));
    QVERIFY(SaveStockTake(t.db(), later));

    std::unique_ptr<Db> seatB = t.connect();
    std::optional<StockTakeEdit> a = LoadStockTake(t.db(), first.take.ID, 0);
    std::optional<StockTakeEdit> b = LoadStockTake(*seatB, first.take.ID, 0);
    QVERIFY(a && b);
    change(*a, changeA, QStringLiteral("A"));
    change(*b, changeB, QStringLiteral("B"));
    bool savedA = false;
    if (whileAsked)
        messages.meanwhile = [&] { savedA = SaveStockTake(t.db(), *a); };
    else
        savedA = SaveStockTake(t.db(), *a);
    const QStringList beforeB = whileAsked ? QStringList() : DumpDatabase(t.db());

    messages.texts.clear();
    QVERIFY(!SaveStockTake(*seatB, *b));
    QVERIFY(savedA);
    QCOMPARE(messages.last(), ChangedByOther);
    const QStringList afterA = DumpDatabase(t.db());
    if (!whileAsked)
        QCOMPARE(afterA, beforeB);
    const std::optional<StockTakeEdit> stored = LoadStockTake(t.db(), first.take.ID, 0);
    QCOMPARE(stored->take.lines, a->take.lines);
    QCOMPARE(stored->take.Memo, a->take.Memo);
    QCOMPARE(ReadStockMoves(t.db(), Take, first.take.ID), StockTakeMovesOf(a->take));

    messages.texts.clear();
    QVERIFY(!DeleteStockTake(*seatB, *b));
    QCOMPARE(messages.last(), ChangedByOther);
    QCOMPARE(DumpDatabase(t.db()), afterA);

    // Read again, B's change goes in beside A's.
    b = LoadStockTake(*seatB, first.take.ID, 0);
    change(*b, changeB, QStringLiteral("B"));
    QVERIFY(SaveStockTake(*seatB, *b));
    StockTakeEdit both = *a;
    change(both, changeB, QStringLiteral("B"));
    const std::optional<StockTakeEdit> merged = LoadStockTake(t.db(), first.take.ID, 0);
    QCOMPARE(merged->take.lines, both.take.lines);
    QCOMPARE(merged->take.Memo, both.take.Memo);
}

void tst_StockTake::clearedWhileTheQuestionIsOpen_data()
{
    QTest::addColumn<bool>("stored"); // a stored stock-take saved again, else a new one
    QTest::newRow("a new stock-take") << false;
    QTest::newRow("a stored stock-take") << true;
}

// Another seat clears the data up to 2024-02-29 while this seat's question about a later
// stock-take is open: the save of a stock-take of 2024-01-31 is refused with the cleared-period
// message and writes nothing, no journal row either.
void tst_StockTake::clearedWhileTheQuestionIsOpen()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, stored);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    s.stockKeeping(true);
    FoodsFG fg(s);
    Meanwhile messages;
    StockTakeEdit later = newTake(t.db());
    QVERIFY(SaveStockTake(t.db(), later));
    const QDate takeDate(2024, 1, 31);
    StockTakeEdit e = newTake(t.db(), takeDate);
    if (stored)
        QVERIFY(SaveStockTake(t.db(), e));
    for (TanaLine &l : e.take.lines)
        QVERIFY(RecalcTanaLine(l, TanaCell::Counted, QStringLiteral("7"), 0, 1));

    std::unique_ptr<Db> seat = t.connect();
    QStringList cleared;
    messages.meanwhile = [&] {
        DbQuery(*seat, QStringLiteral("UPDATE FoundInfo SET DelDate = ?")).bind(0, QDate(2024, 2, 29)).exec();
        cleared = DumpDatabase(*seat);
    };
    messages.texts.clear();
    QVERIFY(!SaveStockTake(t.db(), e));
    QCOMPARE(messages.texts, (QStringList{QStringLiteral("2024/04/10 に棚卸しが行われています。よろしいですか？"),
                                          QStringLiteral("\"2024/02/29\"までの伝票は削除済みです。\n\"2024/03/01\"以降の伝票入力のみ有効です。")}));
    QVERIFY(!cleared.isEmpty());
    QCOMPARE(DumpDatabase(t.db()), cleared);
}

void tst_StockTake::clearedStockTakeStays_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QDate>("delDate");
    QTest::addColumn<bool>("done");
    QTest::newRow("deleted, dated on the cleared date") << "delete" << TakeDate << false;
    QTest::newRow("deleted, dated before it") << "delete" << QDate(2024, 4, 30) << false;
    QTest::newRow("a count changed") << "count" << QDate(2024, 4, 30) << false;
    QTest::newRow("moved after the cleared date") << "move" << QDate(2024, 4, 30) << false;
    QTest::newRow("deleted, dated the day after") << "delete" << TakeDate.addDays(-1) << true;
    QTest::newRow("moved, dated the day after") << "move" << TakeDate.addDays(-1) << true;
}

// A stock-take dated on or before the cleared-up-to date (the one a clear keeps, say) is neither
// deleted nor changed, with the save's own warning: nothing is written.
void tst_StockTake::clearedStockTakeStays()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, action);
    QFETCH(QDate, delDate);
    QFETCH(bool, done);
    TestDatabase t(engine, TestSchema::Current);
    Shop s{t.db()};
    s.stockKeeping(true);
    FoodsFG fg(s);
    ScriptedMessages messages;
    StockTakeEdit e = newTake(t.db());
    QVERIFY(RecalcTanaLine(e.take.lines[0], TanaCell::Counted, QStringLiteral("2"), 0, 1));
    QVERIFY(SaveStockTake(t.db(), e));
    s.setCompany(QStringLiteral("DelDate"), DbValue::param(delDate));
    const QStringList before = DumpDatabase(t.db());
    messages.clear();
    messages.answer(MsgAnswer::Yes);
    bool result = false;
    if (action == u"delete") {
        result = DeleteStockTake(t.db(), e);
    } else {
        if (action == u"count")
            QVERIFY(RecalcTanaLine(e.take.lines[0], TanaCell::Counted, QStringLiteral("1"), 0, 1));
        else
            e.take.AdjuDate = QDate(2024, 5, 10);
        result = SaveStockTake(t.db(), e);
    }
    QCOMPARE(result, done);
    if (done)
        return;
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("\"%1\"までの伝票は削除済みです。\n\"%2\"以降の伝票入力のみ有効です。")
                                               .arg(delDate.toString(u"yyyy/MM/dd"), delDate.addDays(1).toString(u"yyyy/MM/dd"))});
    QCOMPARE(DumpDatabase(t.db()), before);
}

QTEST_GUILESS_MAIN(tst_StockTake)
#include "tst_stocktake.moc"
