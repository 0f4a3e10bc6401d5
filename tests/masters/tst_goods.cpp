// Goods (cost sheets) as the goods register lists, numbers, stores and deletes them, on SQLite and
// PostgreSQL: the filters and orders of the list, the net price and cost rate, goods numbers
// handed out to two seats at once, the duplicate-number count, the save (its check, the material
// cost copied, another seat's change kept), the delete guards and the goods list report.
#include "../print/PageItems.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "common/TextFormat.h"
#include "data/CompanyInfo.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "masters/Goods.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

// Drives the goods functions directly, without a window, against real databases. A slot that needs
// data makes its own TestDatabase, fills it through addSheet or plain SQL, calls the function
// under test and reads the result back, so the slots share no state and may run in any order. The
// _data slots supply the cases, and initTestCase_data adds the engine rows over which Qt Test
// repeats each slot. A second seat is played by a second connection to the same database. The
// report slots draw to a TPrevX canvas and examine the recorded page items.
class tst_Goods : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test takes this slot's table as global data: the slots are run once per row, and
    // QFETCH_GLOBAL reads the engine. The price test does not fetch it and simply repeats with the
    // same result.
    void initTestCase_data() { AddEngineRows(); }
    void filterAndOrder_data();
    void filterAndOrder();
    void netPriceAndCostRate_data();
    void netPriceAndCostRate();
    void goodsNumbersOfTwoSeats();
    void duplicateNumberCount_data();
    void duplicateNumberCount();
    void save();
    void deleteGuards_data();
    void deleteGuards();
    void listReport();
    void listReportPages();
};

namespace {

// One CostMast row in short form. It is filled by position in braces, so a change in the order of
// the fields changes the meaning of each call.
struct Sheet {
    const char16_t *name;
    const char *bunrui;
    const char *kubun;
    int goodsNo; // 0: none
    bool goods;
    int notForSale; // -1: NULL
};

// Inserts a sheet and returns its CostNo. The number is read back as the highest one, which holds
// as long as CostNo grows with each insert and nobody else inserts into the test's own database in
// between.
qint64 addSheet(Db &db, const Sheet &s)
{
    DbQuery q(db, QStringLiteral("INSERT INTO CostMast (CostName, BunruiNo, KubunNo, GoodsNo, GoodsFlg, HiHanbai) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"));
    q.bind(0, QString::fromUtf16(s.name));
    // A null pointer stands for no class and is bound as a null QString; the same goes for the
    // division below.
    q.bind(1, s.bunrui ? QString::fromLatin1(s.bunrui) : QString());
    q.bind(2, s.kubun ? QString::fromLatin1(s.kubun) : QString());
    // A sheet without a number is stored as NULL, not as 0, which is also the state the save test
    // expects to find afterwards.
    if (s.goodsNo)
        q.bind(3, s.goodsNo);
    else
        q.bind(3, Null);
    q.bind(4, s.goods);
    // Three states are kept apart: -1 binds NULL, 0 binds false, 1 binds true. The for-sale filter
    // has to take NULL and false alike, so both occur in addSheets.
    if (s.notForSale < 0)
        q.bind(5, Null);
    else
        q.bind(5, s.notForSale != 0);
    q.exec();
    return db.scalar(QStringLiteral("SELECT MAX(CostNo) FROM CostMast")).toLongLong();
}

// For queries that yield a single number, such as SELECT COUNT(*).
qint64 count(Db &db, const QString &sql)
{
    return db.scalar(sql).toLongLong();
}

// Sheets of two classes, out of order in every respect.
void addSheets(Db &db)
{
    // One prepared statement serves the three rows: each round binds both values anew and executes
    // it again.
    DbQuery c(db, QStringLiteral("INSERT INTO ClsMenu (BunruiNo, BunruiName) VALUES (?, ?)"));
    c.bind(0, QStringLiteral("M1")).bind(1, QStringLiteral("和食")).exec();
    c.bind(0, QStringLiteral("M2")).bind(1, QStringLiteral("洋食")).exec();
    // No sheet gets M3; it is there for the case of a class with an empty list.
    c.bind(0, QStringLiteral("M3")).bind(1, QStringLiteral("中華")).exec();
    DbQuery d(db, QStringLiteral("INSERT INTO ClsDish (KubunNo, KubunName) VALUES (?, ?)"));
    d.bind(0, QStringLiteral("D1")).bind(1, QStringLiteral("主菜")).exec();
    d.bind(0, QStringLiteral("D2")).bind(1, QStringLiteral("副菜")).exec();
    // Entry order, class order and number order all differ here (numbers 30, 10, none, 20), so a
    // list sorted by the wrong key can't match the expected names by chance.
    addSheet(db, {u"焼魚", "M1", "D2", 30, true, 0});
    addSheet(db, {u"ハンバーグ", "M2", "D1", 10, true, -1});
    addSheet(db, {u"出汁", "M1", "D1", 0, false, 1});
    addSheet(db, {u"煮物", "M1", "D1", 20, false, 0});
    addSheet(db, {u"分類なし", nullptr, nullptr, 0, false, -1});
}

// Reduces the rows to their names in list order, so that one comparison checks both which sheets
// are listed and how they are sorted.
QStringList names(const std::vector<GoodsListRow> &rows)
{
    QStringList out;
    for (const GoodsListRow &r : rows)
        out << r.CostName;
    return out;
}

} // namespace

void tst_Goods::filterAndOrder_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("bunrui");
    QTest::addColumn<QStringList>("expected");
    using O = QStringList;
    QTest::newRow("every sheet in entry order") << GoodsOrder::Entry << GoodsFilter::All << QString()
                                                << O{QStringLiteral("焼魚"), QStringLiteral("ハンバーグ"), QStringLiteral("出汁"), QStringLiteral("煮物"), QStringLiteral("分類なし")};
    // 煮物 is no product but is listed because its flag is 0; 出汁 is the one left out, with its flag
    // at 1.
    QTest::newRow("for sale: the not-for-sale flag is not set, products or not")
        << GoodsOrder::Entry << GoodsFilter::ForSale << QString() << O{QStringLiteral("焼魚"), QStringLiteral("ハンバーグ"), QStringLiteral("煮物"), QStringLiteral("分類なし")};
    QTest::newRow("products") << GoodsOrder::Entry << GoodsFilter::Goods << QString() << O{QStringLiteral("焼魚"), QStringLiteral("ハンバーグ")};
    // Within M1 the division decides first: 出汁 and 煮物 are in D1, 焼魚 in D2. So 焼魚 comes last
    // although it was entered first.
    QTest::newRow("one class, by division") << GoodsOrder::OneClass << GoodsFilter::All << QStringLiteral("M1")
                                            << O{QStringLiteral("出汁"), QStringLiteral("煮物"), QStringLiteral("焼魚")};
    QTest::newRow("one class, products") << GoodsOrder::OneClass << GoodsFilter::Goods << QStringLiteral("M1") << O{QStringLiteral("焼魚")};
    QTest::newRow("a class without sheets") << GoodsOrder::OneClass << GoodsFilter::All << QStringLiteral("M3") << O{};
    // An empty class gives an empty list. It must not be taken as a search for sheets without a
    // class, or 分類なし would appear.
    QTest::newRow("no class chosen") << GoodsOrder::OneClass << GoodsFilter::All << QString() << O{};
    // The sheet without a class leads, then M1 by division, then M2. SQLite and PostgreSQL place
    // NULLs at opposite ends by default, and this row demands the same order from both.
    QTest::newRow("by class and division") << GoodsOrder::ByClass << GoodsFilter::All << QString()
                                           << O{QStringLiteral("分類なし"), QStringLiteral("出汁"), QStringLiteral("煮物"), QStringLiteral("焼魚"), QStringLiteral("ハンバーグ")};
    // Sheets without a number come before 10, 20 and 30. 出汁 has no number either, but the for-sale
    // filter removes it.
    QTest::newRow("by goods number") << GoodsOrder::ByGoodsNo << GoodsFilter::ForSale << QString()
                                     << O{QStringLiteral("分類なし"), QStringLiteral("ハンバーグ"), QStringLiteral("煮物"), QStringLiteral("焼魚")};
}

void tst_Goods::filterAndOrder()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, order);
    QFETCH(int, filter);
    QFETCH(QString, bunrui);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    addSheets(t.db());
    std::vector<GoodsListRow> rows;
    MT_TRY(rows = ReadGoodsList(t.db(), order, filter, bunrui, ReadFoundInfo(t.db())));
    QCOMPARE(names(rows), expected);
    for (const GoodsListRow &r : rows) {
        // Where 焼魚 is in the list, its row must also carry the names looked up for M1 and D2, not
        // just the codes. Cases without it check the names list alone.
        if (r.CostName == u"焼魚") {
            QCOMPARE(r.BunruiName, QStringLiteral("和食"));
            QCOMPARE(r.KubunName, QStringLiteral("副菜"));
            QCOMPARE(r.GoodsNo, 30);
            QVERIFY(r.GoodsFlg);
        }
    }
}

void tst_Goods::netPriceAndCostRate_data()
{
    QTest::addColumn<QString>("taxation");
    QTest::addColumn<bool>("includesTax");
    // The rounding of the net price: 0 rounds half away from zero, 1 down, 2 up.
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<qint64>("genka");
    QTest::addColumn<qint64>("net");
    // Percent of the net price, not of the price with tax: 330 of 1000 is 33.0, whereas 330 of
    // 1100 would be 30.0.
    QTest::addColumn<double>("rate");
    QTest::newRow("standard rate, tax included") << QStringLiteral("課税") << true << 0 << qint64(1100) << qint64(330) << qint64(1000) << 33.0;
    // 1080 / 1.08 = 1000, and 250 of 1000 is 25 percent.
    QTest::newRow("reduced rate, tax included") << QStringLiteral("軽８％") << true << 0 << qint64(1080) << qint64(250) << qint64(1000) << 25.0;
    // 1000 / 1.1 = 909.09, so rounding down and rounding to the nearest both give 909 and only
    // rounding up gives 910.
    QTest::newRow("rounded down") << QStringLiteral("課税") << true << 1 << qint64(1000) << qint64(0) << qint64(909) << 0.0;
    QTest::newRow("rounded half away from zero") << QStringLiteral("課税") << true << 0 << qint64(1000) << qint64(0) << qint64(909) << 0.0;
    QTest::newRow("rounded up") << QStringLiteral("課税") << true << 2 << qint64(1000) << qint64(0) << qint64(910) << 0.0;
    QTest::newRow("exempt, tax included: the price itself") << QStringLiteral("非課税") << true << 0 << qint64(1000) << qint64(400) << qint64(1000) << 40.0;
    QTest::newRow("tax excluded: the price itself") << QStringLiteral("課税") << false << 0 << qint64(800) << qint64(200) << qint64(800) << 25.0;
    // The rate would divide by a net price of 0 here; the expected answer is a plain 0.0 even
    // though the material cost is 200.
    QTest::newRow("a price of 0: a rate of 0") << QStringLiteral("課税") << true << 0 << qint64(0) << qint64(200) << qint64(0) << 0.0;
}

void tst_Goods::netPriceAndCostRate()
{
    QFETCH(QString, taxation);
    QFETCH(bool, includesTax);
    QFETCH(int, mode);
    QFETCH(qint64, price);
    QFETCH(qint64, genka);
    QFETCH(qint64, net);
    QFETCH(double, rate);
    // The date is fixed because the tax rate is looked up for a day; with today's date the
    // expected figures could change with the calendar.
    const Currency n = GoodsNetPrice(TaxCalendar(), taxation, includesTax, mode, Currency::fromYen(price), QDate(2024, 6, 3));
    QCOMPARE(n, Currency::fromYen(net));
    // The rate is worked out from the net price just computed, as one chain. QCOMPARE allows
    // doubles a tiny relative difference, but an expected 0.0 has to be met exactly.
    QCOMPARE(GoodsCostRate(Currency::fromYen(genka), n), rate);
}

void tst_Goods::goodsNumbersOfTwoSeats()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // The second seat: a connection of its own to the same database, so what it sees has to come
    // from the database and not from the first connection's memory.
    std::unique_ptr<Db> other = t.connect();

    // The first product gets 1; two seats that set the flag before either saves get two numbers.
    QCOMPARE(TakeNextGoodsNo(t.db()), 1);
    int mine = 0;
    int theirs = 0;
    // No sheet is inserted between these calls. The highest number in CostMast therefore can't
    // tell 2 from 3; taking a number must itself leave a trace that the other connection sees.
    MT_TRY(mine = TakeNextGoodsNo(t.db()));
    MT_TRY(theirs = TakeNextGoodsNo(*other));
    QCOMPARE(mine, 2);
    QCOMPARE(theirs, 3);

    // A number typed above them all is passed over.
    addSheet(t.db(), {u"手入力", "M1", nullptr, 50, true, 0});
    // The last number handed out was 3 and the highest one stored is 50, so the next is 51. The
    // following call continues at 52 from the other connection.
    QCOMPARE(TakeNextGoodsNo(*other), 51);
    QCOMPARE(TakeNextGoodsNo(t.db()), 52);

    // A number taken inside a save that is rolled back is given back with it.
    {
        // No commit follows, so the transaction is rolled back when tx leaves this block. The
        // block is what makes that happen before the last check.
        DbTransaction tx(t.db());
        QCOMPARE(TakeNextGoodsNo(t.db()), 53);
    }
    // Asked from the other seat: 53 again shows that the counter itself went back in the database.
    QCOMPARE(TakeNextGoodsNo(*other), 53);
}

void tst_Goods::duplicateNumberCount_data()
{
    QTest::addColumn<int>("sheet"); // the sheet saved: 0, 1 carry 7, 2 carries 8, 3 carries none
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("others");
    // The sheet being saved is not counted against itself: A asks for 7 and finds B alone.
    QTest::newRow("re-saving one of two that carry 7") << 0 << 7 << 1;
    // C still has 8 stored but asks for 7, and both A and B carry that. The count goes by the
    // number passed in, as needed when asking before the save.
    QTest::newRow("a third sheet takes 7") << 2 << 7 << 2;
    QTest::newRow("a number exactly one other sheet carries") << 3 << 8 << 1;
    QTest::newRow("its own number alone") << 2 << 8 << 0;
    QTest::newRow("a number nobody carries") << 3 << 9 << 0;
    // 0 stands for no number and is not looked up as a duplicate.
    QTest::newRow("no number") << 3 << 0 << 0;
}

void tst_Goods::duplicateNumberCount()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, sheet);
    QFETCH(int, number);
    QFETCH(int, others);
    TestDatabase t(engine, TestSchema::Current);
    // A braced list is evaluated from left to right, so the sheets are inserted in this order and
    // the index matches the "sheet" column: ids[2] is C.
    const qint64 ids[] = {
        addSheet(t.db(), {u"A", "M1", nullptr, 7, true, 0}),
        addSheet(t.db(), {u"B", "M1", nullptr, 7, true, 0}),
        addSheet(t.db(), {u"C", "M1", nullptr, 8, true, 0}),
        addSheet(t.db(), {u"D", "M1", nullptr, 0, false, 0}),
    };
    QCOMPARE(CountOtherGoodsNo(t.db(), number, ids[sheet]), others);
}

// Follows one sheet through load, check, save and reload, then lets two seats save the same sheet
// from copies of the same state.
void tst_Goods::save()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 id = addSheet(t.db(), {u"焼魚", "M1", nullptr, 0, false, 0});
    // Resipi is a column the register does not edit, and SumTotal starts at 1 so that the 350
    // found later can only come from the save.
    t->exec(QStringLiteral("UPDATE CostMast SET Resipi = 'レシピ', SumTotal = 1 WHERE CostNo = %1").arg(id));

    GoodsRow row = *LoadGoods(t.db(), id);
    // CheckGoods answers nullopt when the sheet may be saved, otherwise a Refusal with the message
    // and the name of the field at fault.
    QCOMPARE(CheckGoods(row), std::nullopt);
    row.BunruiNo.clear();
    QCOMPARE(CheckGoods(row), std::optional<Refusal>(Refusal{QStringLiteral("項目= 商品分類の値が必要です。"), QStringLiteral("BunruiNo")}));
    row.BunruiNo = QStringLiteral("M2");
    row.Genka = Currency::fromYen(350);
    row.Price = Currency::fromYen(1100);
    row.TourokuDate = QDate(2024, 5, 1);
    row.Taxation = QStringLiteral("課税");
    row.TaxFlg = true;
    MT_TRY(SaveGoods(t.db(), row));
    // The material cost is copied into SumTotal; what the register does not edit stays; no number
    // stays NULL.
    QCOMPARE(DbValue::toMoney(t->scalar(QStringLiteral("SELECT SumTotal FROM CostMast WHERE CostNo = %1").arg(id))),
             Currency::fromYen(350));
    QCOMPARE(t->scalar(QStringLiteral("SELECT Resipi FROM CostMast WHERE CostNo = %1").arg(id)).toString(), QStringLiteral("レシピ"));
    // The row was loaded without a number, so saving it must write NULL back and not 0.
    QVERIFY(t->scalar(QStringLiteral("SELECT GoodsNo FROM CostMast WHERE CostNo = %1").arg(id)).isNull());
    // Loaded again after the first save. This copy becomes "mine" below and must be taken before
    // the other seat saves, or there would be no conflict to detect.
    const GoodsRow read = *LoadGoods(t.db(), id);
    QCOMPARE(read.BunruiNo, QStringLiteral("M2"));
    QCOMPARE(read.TourokuDate, QDate(2024, 5, 1));
    QVERIFY(read.TaxFlg);

    // A sheet another seat changed meanwhile is not overwritten.
    std::unique_ptr<Db> other = t.connect();
    GoodsRow theirs = *LoadGoods(*other, id);
    // Both copies now describe the same stored state. The other seat saves first, which makes this
    // one out of date.
    GoodsRow mine = read;
    theirs.CostName = QStringLiteral("焼魚定食");
    MT_TRY(SaveGoods(*other, theirs));
    mine.GoodsFlg = true;
    // The save has to throw. If it returns, QFAIL ends the test, and a DbError of another kind
    // fails the comparison in the handler.
    try {
        SaveGoods(t.db(), mine);
        QFAIL("another seat's change was overwritten");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::ChangedByOther);
    }
    // The other seat's name is kept and the flag set in "mine" is not stored: the late save is
    // refused as a whole, not merged.
    QCOMPARE(LoadGoods(t.db(), id)->CostName, QStringLiteral("焼魚定食"));
    QVERIFY(!LoadGoods(t.db(), id)->GoodsFlg);
}

void tst_Goods::deleteGuards_data()
{
    QTest::addColumn<QString>("use");
    QTest::addColumn<int>("expected"); // GoodsUse
    QTest::newRow("nothing uses it") << QString() << int(GoodsUse::None);
    // CostDetl.FoodsID holds a sheet's number when clsid is 2 and a food's when it is 1. The same
    // number can therefore mean two things.
    QTest::newRow("a component of another sheet") << QStringLiteral("component") << int(GoodsUse::Component);
    // Same FoodsID as in the case above but with clsid 1, so it names a food and must not block
    // the delete.
    QTest::newRow("a food line of the same number") << QStringLiteral("food") << int(GoodsUse::None);
    QTest::newRow("a sales slip line") << QStringLiteral("sold") << int(GoodsUse::Sold);
    QTest::newRow("the sales forecast") << QStringLiteral("forecast") << int(GoodsUse::Forecast);
}

void tst_Goods::deleteGuards()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, use);
    QFETCH(int, expected);
    TestDatabase t(engine, TestSchema::Current);
    const qint64 id = addSheet(t.db(), {u"出汁", "M1", nullptr, 0, false, 0});
    const qint64 menu = addSheet(t.db(), {u"味噌汁", "M1", nullptr, 5, true, 0});
    DbQuery line(t.db(), QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, FoodsID, clsid) VALUES (?, ?, ?, ?)"));
    // The sheet's own recipe, and a line of the other sheet.
    line.bind(0, id).bind(1, 1).bind(2, 901).bind(3, 1).exec();
    line.bind(0, id).bind(1, 2).bind(2, 902).bind(3, 1).exec();
    // A line that does not concern the sheet under test. It has to survive the delete, which the
    // total count below confirms.
    line.bind(0, menu).bind(1, 1).bind(2, 903).bind(3, 1).exec();
    // Adds the one use the row names. An empty string matches no branch and leaves the sheet
    // unused.
    if (use == u"component")
        line.bind(0, menu).bind(1, 2).bind(2, id).bind(3, 2).exec();
    else if (use == u"food")
        line.bind(0, menu).bind(1, 2).bind(2, id).bind(3, 1).exec();
    else if (use == u"sold")
        DbQuery(t.db(), QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo) VALUES (1, 1, ?)")).bind(0, id).exec();
    else if (use == u"forecast")
        DbQuery(t.db(), QStringLiteral("INSERT INTO Predicti (Date, CostNo, GoodsNo, Number) VALUES (?, ?, 0, 3)"))
            .bind(0, QDate(2024, 6, 3))
            .bind(1, id)
            .exec();

    // The use is asked for separately first, then DeleteGoods must come to the same answer by
    // itself.
    QCOMPARE(int(FindGoodsUse(t.db(), id)), expected);
    const qint64 linesBefore = count(t.db(), QStringLiteral("SELECT COUNT(*) FROM CostDetl"));
    // DeleteGoods returns the use that stopped it, or None when the sheet was deleted.
    QCOMPARE(int(DeleteGoods(t.db(), *LoadGoods(t.db(), id))), expected);
    const bool deleted = expected == int(GoodsUse::None);
    QCOMPARE(bool(LoadGoods(t.db(), id)), !deleted);
    // The recipe lines go with the sheet, in the same transaction; other sheets keep theirs.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM CostDetl WHERE CostNo = %1").arg(id)), deleted ? 0 : 2);
    // Two lines less after a delete: 3 become 1 when nothing uses the sheet, 4 become 2 in the
    // food case. Comparing the total catches lines lost from other sheets.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM CostDetl")), linesBefore - (deleted ? 2 : 0));
    QVERIFY(LoadGoods(t.db(), menu));
    // A blocked delete must have a text to show the user.
    if (!deleted)
        QVERIFY(!GoodsUseMessage(GoodsUse(expected)).isEmpty());

    // An in-use test that cannot answer never lets the sheet go.
    if (!deleted)
        return;
    // A fresh, unused sheet, because the first one is gone by now.
    const qint64 again = addSheet(t.db(), {u"酢飯", "M1", nullptr, 0, false, 0});
    // Without this table the forecast test fails with an error. DeleteGoods must pass the error on
    // rather than treat it as "not used".
    t->exec(QStringLiteral("DROP TABLE Predicti"));
    QVERIFY_THROWS_EXCEPTION(DbError, DeleteGoods(t.db(), *LoadGoods(t.db(), again)));
    QVERIFY(LoadGoods(t.db(), again));
}

void tst_Goods::listReport()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    addSheets(t.db());
    // Money is stored in units of 1/10000 yen: 11000000 is 1,100 yen and 3300000 is 330 yen, as
    // the printed row shows.
    t->exec(QStringLiteral("UPDATE CostMast SET Price = 11000000, Genka = 3300000, Taxation = '課税', TaxFlg = 1 "
                           "WHERE CostName = 'ハンバーグ'"));
    // The list is read for a fixed day because the cost rate depends on that day's tax: 1,100 with
    // tax is 1,000 net, and 330 of it is 33.0 %.
    const std::vector<GoodsListRow> rows =
        ReadGoodsList(t.db(), GoodsOrder::ByGoodsNo, GoodsFilter::Goods, QString(), ReadFoundInfo(t.db()), QDate(2024, 6, 3));
    TPrevX canvas;
    PrintSettings settings;
    // The order and filter captions are passed as text, separately from the rows, so they have to
    // be chosen to match the query above.
    QVERIFY(PrintGoodsList(rows, GoodsOrderNames()[3], GoodsFilterNames()[2], canvas, settings, QDate(2024, 6, 3)));
    QCOMPARE(canvas.Title, QStringLiteral("販売商品一覧表"));
    QCOMPARE(canvas.PageCount(), 1);
    const TPrevPage &page = canvas.Page(0);
    const int mx = settings.MarginLeftUnits();
    const int my = settings.MarginTopUnits();
    // Collects the texts drawn at exactly this height as "x text", in drawing order and with the
    // margins taken off, so the expected positions do not depend on the margin settings.
    const auto texts = [&](int y) {
        QStringList out;
        for (const PageItem &item : page.items)
            if (item.kind == PageItemKind::Text && item.from.y() == y + my)
                out << QStringLiteral("%1 %2").arg(item.from.x() - mx).arg(item.text);
        return out;
    };
    QCOMPARE(texts(70), QStringList{QStringLiteral("1600 Page:  1/  1")});
    QCOMPARE(texts(120), (QStringList{QStringLiteral("0 商品番号順  -  販売商品"),
                                      QStringLiteral("1290 ") + Fmt(u"%32.32s", QStringLiteral("作成日：2024年6月3日"))}));
    // The first row of the list. The cells are padded to fixed widths, so the expected names go
    // through the same Fmt patterns instead of being padded by hand.
    QCOMPARE(texts(240), (QStringList{QStringLiteral("23 V  "), QStringLiteral("70        10"),
                                      QStringLiteral("230 ") + Fmt(u"%-16.16s", QStringLiteral("洋食")),
                                      QStringLiteral("500 ") + Fmt(u"%-16.16s", QStringLiteral("主菜")),
                                      QStringLiteral("770 ") + Fmt(u"%-34.34s", QStringLiteral("ハンバーグ")),
                                      QStringLiteral("1330     1,100"), QStringLiteral("1490       330"),
                                      QStringLiteral("1650    33.0 %")}));
    // The next row lies 60 units lower. Its mark and number are enough to show that 30 follows 10.
    QCOMPARE(texts(300).mid(0, 2), (QStringList{QStringLiteral("23 V  "), QStringLiteral("70        30")}));
    const PageItem *heading = FindText(page, QStringLiteral("商　品　名"));
    QVERIFY(heading);
    QCOMPARE(heading->from.y(), 180 + my);
    QVERIFY(heading->font.Bold);
    QCOMPARE(heading->font.Size, 9.0);
    const QStringList items = DescribePage(page);
    // Each column line stands 10 units left of its column's text, for example 220 for the text at
    // 230. From 163 to 2623 it spans 2460 units, or 41 bands of 60: the heading and 40 rows.
    for (int x : {60, 220, 490, 760, 1320, 1480, 1640})
        QVERIFY2(items.contains(QStringLiteral("line %1,%2-%1,%3 w3").arg(x + mx).arg(163 + my).arg(2623 + my)), qPrintable(QString::number(x)));
}

void tst_Goods::listReportPages()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    {
        // The 41 inserts share one transaction. It needs the commit below, since leaving the block
        // without it would roll them back and leave the list empty.
        DbTransaction tx(t.db());
        for (int i = 1; i <= 41; ++i) {
            // Two digits with a leading zero, so names run from 商品01 to 商品41 at equal length.
            const QString name = QStringLiteral("商品%1").arg(i, 2, 10, QChar(u'0'));
            DbQuery(t.db(), QStringLiteral("INSERT INTO CostMast (CostName, GoodsNo, GoodsFlg) VALUES (?, ?, 1)"))
                .bind(0, name)
                .bind(1, i)
                .exec();
        }
        tx.commit();
    }
    const std::vector<GoodsListRow> rows =
        ReadGoodsList(t.db(), GoodsOrder::Entry, GoodsFilter::All, QString(), ReadFoundInfo(t.db()));
    TPrevX canvas;
    PrintSettings settings;
    QVERIFY(PrintGoodsList(rows, GoodsOrderNames()[0], GoodsFilterNames()[0], canvas, settings));
    // 40 rows fill a page, so 41 sheets are the smallest number that needs a second one.
    QCOMPARE(canvas.PageCount(), 2);
    QVERIFY(FindText(canvas.Page(1), QStringLiteral("Page:  2/  2")));
    QVERIFY(FindText(canvas.Page(1), Fmt(u"%-34.34s", QStringLiteral("商品41"))));
    // Pages count from 0, so Page(1) is the second. 商品40 must be absent there, which fixes the
    // break at exactly 40 rows.
    QVERIFY(!FindText(canvas.Page(1), Fmt(u"%-34.34s", QStringLiteral("商品40"))));
    TPrevX empty;
    // With no rows the report answers false and leaves the canvas without a page, so there is
    // nothing to preview or print.
    QVERIFY(!PrintGoodsList({}, GoodsOrderNames()[0], GoodsFilterNames()[0], empty, settings));
    QCOMPARE(empty.PageCount(), 0);
}

// Supplies main() and runs the slots. The .moc file is included after it because a class with
// Q_OBJECT defined in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(tst_Goods)
#include "tst_goods.moc"
