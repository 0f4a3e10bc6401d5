// The stock list, the in/out summary and the history of one food, on both engines.
#include "TestDatabase.h"
#include "LedgerFixture.h"

#include "common/Rounding.h"
#include "data/DbQuery.h"
#include "ledger/StockJournal.h"
#include "stock/StockInquiry.h"

using namespace ledgerfix;
using namespace StockInquiry;

namespace {

// The kinds are zero-terminated UTF-16 constants, turned into QString once here because
// AddStockMoves is called with the kind as a QString.
const QString CarryForward = QString::fromUtf16(StockMoveKind::CarryForward);
const QString Purchase = QString::fromUtf16(StockMoveKind::Purchase);
const QString Sales = QString::fromUtf16(StockMoveKind::Sales);
const QString InOut = QString::fromUtf16(StockMoveKind::InOut);

// The quantities are in the food's own unit, not in bags: 3000 for a food of 1000 g a bag means 3
// bags. Both dates get the same day, so these tests do not tell apart which of the two an inquiry
// filters by. With counts false the row stands for an order not yet received, which the inquiries
// have to leave out.
StockMove row(int itemNo, int foodsId, double in, double out, const QDate &date, qint64 cardNo = 0, bool counts = true)
{
    StockMove m;
    m.ItemNo = itemNo;
    m.FoodsID = foodsId;
    m.NumberL = in;
    m.NumberR = out;
    m.OutInFlag = counts;
    m.WillDate = date;
    m.DueDate = date;
    m.CardNo = cardNo;
    return m;
}

// The statement has to end in RETURNING with the ID, since the returned value is used as the key
// of the new row.
qint64 insert(Db &db, const QString &sql, const QVariantList &values)
{
    return insertReturning(db, sql, values);
}

// The code is "C-" plus the name, so foods listed by code come in the order of their names unless
// a test changes FoodsNo. The price is marked as including tax (TaxChk true), which is why a price
// of 1000 at 10% is valued at 909 below. No supplier, class or storage is set here; a test adds
// them with setFood.
int food(Db &db, const QString &name, double contents, const char *price = "0", const QString &taxation = Standard,
         const char *lastPrice = "0")
{
    return int(insertReturning(db,
                               QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, SiireUnit, Price, "
                                              "TaxChk, Taxation, LastPrice) VALUES (?, ?, ?, 'g', '袋', ?, ?, ?, ?) RETURNING ID"),
                               {DbValue::param(QStringLiteral("C-") + name), DbValue::param(name), DbValue::param(contents),
                                DbValue::param(yen(price)), DbValue::param(true), DbValue::param(taxation),
                                DbValue::param(yen(lastPrice))}));
}

// A column name cannot be a bound parameter, so it is put into the statement text, while the value
// and the ID are bound by position. The column must therefore be a literal name from the test.
template <typename T> void setFood(Db &db, int id, const QString &column, const T &value)
{
    DbQuery q(db, QStringLiteral("UPDATE FoodsPri SET %1 = ? WHERE ID = ?").arg(column));
    q.sqlQuery().bindValue(0, DbValue::param(value));
    q.sqlQuery().bindValue(1, id);
    q.exec();
}

// There is no WHERE: the setting is written to every row of FoundInfo.
template <typename T> void setCompany(Db &db, const QString &column, const T &value)
{
    DbQuery q(db, QStringLiteral("UPDATE FoundInfo SET %1 = ?").arg(column));
    q.sqlQuery().bindValue(0, DbValue::param(value));
    q.exec();
}

// Food F, 1000 g a bag at 1000 including 10%, last bought at 909: 3 bags received on 04-01 from
// 「青果問屋」 (purchase slip 11), 450 g sold on 04-05 to 「山田食堂」 (sales slip 12), 0.5 bag out on
// 04-10 (in/out slip 13, line 2 "廃棄"), 2 bags ordered for 04-08 but not received.
// Food G, 10 g a bag at 1080 including 8%, last bought at 950: 2 bags received on 04-02, 0.5 bag
// out on 04-10.
struct Shop {
    // The foods and suppliers that tests refer to are kept as members. The slip IDs stay local to
    // the constructor, so a test that relies on them has to know that in a new database each slip
    // table starts at 1.
    int f = 0;
    int g = 0;
    qint64 supplier = 0;
    qint64 otherSupplier = 0;
    explicit Shop(Db &db)
    {
        f = food(db, QStringLiteral("F"), 1000, "1000", Standard, "909");
        g = food(db, QStringLiteral("G"), 10, "1080", Reduced, "950");
        supplier = insert(db, QStringLiteral("INSERT INTO Supplier (SupplierName) VALUES (?) RETURNING ID"),
                          {QStringLiteral("青果問屋")});
        otherSupplier = insert(db, QStringLiteral("INSERT INTO Supplier (SupplierName) VALUES (?) RETURNING ID"),
                               {QStringLiteral("乾物屋")});
        const qint64 customer = insert(db, QStringLiteral("INSERT INTO Customer (CustomerName) VALUES (?) RETURNING ID"),
                                       {QStringLiteral("山田食堂")});
        const qint64 buy = insert(db, QStringLiteral("INSERT INTO SireMast (SiireNo, SupplierID) VALUES (11, ?) RETURNING ID"),
                                  {supplier});
        const qint64 sale = insert(db, QStringLiteral("INSERT INTO SaleMast (SalesNo, CustomerID) VALUES (12, ?) RETURNING ID"),
                                   {customer});
        const qint64 ship = insert(db, QStringLiteral("INSERT INTO ShipMast (ShipNo, EditAdju) VALUES (13, ?) RETURNING ID"),
                                   {QStringLiteral("月末処理")});
        insert(db, QStringLiteral("INSERT INTO ShipDetl (ID, ItemNo, FoodsID, Shipment, EditShip) VALUES (?, 1, ?, 1, ?) "
                                  "RETURNING ID"),
               {ship, g, QStringLiteral("試作")});
        insert(db, QStringLiteral("INSERT INTO ShipDetl (ID, ItemNo, FoodsID, Shipment, EditShip) VALUES (?, 2, ?, 0.5, ?) "
                                  "RETURNING ID"),
               {ship, f, QStringLiteral("廃棄")});
        // Suppliers are set on the foods themselves; grouping by supplier goes by this column, not
        // by the slips the goods came in on.
        setFood(db, f, QStringLiteral("SupplierID"), supplier);
        setFood(db, g, QStringLiteral("SupplierID"), otherSupplier);
        // F ends with 3000 - 450 - 500 = 2050 g, which is 2.05 bags, and G with 20 - 5 = 15 g,
        // which is 1.5 bags. Nearly every expected figure below starts from these two stocks.
        AddStockMoves(db, Purchase, buy, {row(1, f, 3000, 0, QDate(2024, 4, 1), 11), row(2, g, 20, 0, QDate(2024, 4, 2), 11)});
        AddStockMoves(db, Sales, sale, {row(1, f, 0, 450, QDate(2024, 4, 5), 12)});
        AddStockMoves(db, InOut, ship, {row(1, g, 0, 5, QDate(2024, 4, 10), 13), row(2, f, 0, 500, QDate(2024, 4, 10), 13)});
        // The order of 2000 g is dated between the other movements, so an inquiry that overlooked
        // the flag would show 4.05 bags of F instead of 2.05. Its ID is moved by 100 to keep it
        // apart from the received slip.
        AddStockMoves(db, Purchase, buy + 100, {row(1, f, 2000, 0, QDate(2024, 4, 8), 14, false)});
    }
};

// Turns a result into one text per row, so that a single comparison checks the order of headings,
// foods and subtotals together. Subtotals keep their amount, as in "小計 1872".
QStringList shape(const StockListResult &r)
{
    QStringList out;
    for (const StockListRow &row : r.rows) {
        switch (row.kind) {
        case RowKind::Heading:
            out << row.heading;
            break;
        case RowKind::Food:
            out << row.line.food.FoodsName;
            break;
        case RowKind::Subtotal:
            out << QStringLiteral("小計 ") + row.subtotal.toString();
            break;
        }
    }
    return out;
}

// The summary has no subtotals, so a row that is not a heading is taken to be a food.
QStringList shape(const InOutResult &r)
{
    QStringList out;
    for (const InOutRow &row : r.rows)
        out << (row.kind == RowKind::Heading ? row.heading : row.food.FoodsName);
    return out;
}

} // namespace

// Each test builds its own database, fills it through the helpers above and reads it back with
// stockList, inOutSummary or history. Quantities go in as pieces or grams and come out in cases,
// so the expected values check the conversion and its rounding along with the filtering by date,
// flag and group.
class tst_StockInquiry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global data rows: Qt Test runs every test function once for each engine row, and each
    // function picks its engine with QFETCH_GLOBAL. A new test that does not fetch it would run
    // repeatedly without using the engine.
    void initTestCase_data() { AddEngineRows(); }
    void stockListValuation_data();
    void stockListValuation();
    void stockListCases();
    void groupedBySupplier();
    void groupItemsFilterByCode_data();
    void groupItemsFilterByCode();
    void summaryOfAPeriod();
    void historyOfAFood();
    void historyCutAt1000Lines();
    void historyCounterpartOfAStockTake();
    void foodWithoutContents();
    void runningStockIsTheStock();
};

void tst_StockInquiry::stockListValuation_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("gLastPrice");
    QTest::addColumn<QStringList>("amounts"); // F, G, total
    // Standard prices lose their tax first: 1000 / 1.1 = 909.09 gives 909 for F, 1080 / 1.08 gives
    // 1000 for G. Then 909 x 2.05 = 1863.45 becomes 1863 and 1000 x 1.5 is 1500. The last price is
    // used as it is, so G comes to 950 x 1.5 = 1425.
    QTest::newRow("standard") << StockPriceStandard << 0 << "950" << QStringList{"1863", "1500", "3363"};
    QTest::newRow("last price") << StockPriceLast << 0 << "950" << QStringList{"1863", "1425", "3288"};
    // Rounding happens twice, on the unit price and on the amount: 909.09 goes up to 910, and 910
    // x 2.05 = 1865.5 goes up to 1866. Rounding the amount alone would give 1864.
    QTest::newRow("standard, rounded up") << StockPriceStandard << 2 << "950" << QStringList{"1866", "1500", "3366"};
    // The amounts themselves by the shop's rounding: 909 x 2.05 = 1863.45, G 1.5 bags at its last price.
    QTest::newRow("last price, amounts rounded up") << StockPriceLast << 2 << "100.1" << QStringList{"1864", "151", "2015"};
    // The total is the sum of the rounded amounts, not a rounded sum. Here 1863.45 + 150.75 =
    // 2014.2 would be cut to 2014, while 1863 + 150 gives the expected 2013.
    QTest::newRow("last price, amounts cut down") << StockPriceLast << 1 << "100.5" << QStringList{"1863", "150", "2013"};
    QTest::newRow("last price, amounts half up") << StockPriceLast << 0 << "100.5" << QStringList{"1863", "151", "2014"};
}

// At 04-10 (that day's out movements included): F 2.05 bags, G 1.5 bags.
void tst_StockInquiry::stockListValuation()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, base);
    QFETCH(int, mode);
    QFETCH(QString, gLastPrice);
    QFETCH(QStringList, amounts);
    TestDatabase t(engine, TestSchema::Current);
    // The company's rounding mode: by the expected amounts 0 rounds half up, 1 cuts down and 2
    // rounds up.
    setCompany(t.db(), QStringLiteral("TaxFrac_S"), mode);
    Shop s(t.db());
    // Replaces the 950 that Shop gave G. The standard price rows are not affected, since they do
    // not use this column.
    setFood(t.db(), s.g, QStringLiteral("LastPrice"), yen(qPrintable(gLastPrice)));
    const StockListResult r = stockList(t.db(), QDate(2024, 4, 10), GroupNone, std::nullopt, base);
    QCOMPARE(r.rows.size(), 2);
    QCOMPARE(r.foods, 2);
    QCOMPARE(r.rows[0].line.food.ID, s.f);
    QCOMPARE(r.rows[0].line.split.inCases, 2.05);
    QCOMPARE(r.rows[1].line.split.inCases, 1.5);
    // Compared as texts, so the amounts must be exact, without a binary rounding error hidden by a
    // tolerance.
    QCOMPARE(QStringList({r.rows[0].line.amount.toString(), r.rows[1].line.amount.toString(), r.total.toString()}),
             amounts);
}

void tst_StockInquiry::stockListCases()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop s(t.db());
    const int h = food(t.db(), QStringLiteral("H"), 1000);
    // 2999.6 g is 2.9996 bags, which rounds to 3.000 at three decimals. The split must come from
    // the grams and not from that rounded figure, otherwise it would show 3 bags and nothing loose
    // instead of 2 bags and 999.6 g.
    AddStockMoves(t.db(), InOut, 900, {row(1, h, 2999.6, 0, QDate(2024, 4, 3))});
    const StockListResult r = stockList(t.db(), QDate(2024, 4, 10), GroupNone, std::nullopt, StockPriceStandard);
    QCOMPARE(r.rows.size(), 3);
    QCOMPARE(r.rows[0].line.split.cases, 2.0);
    QCOMPARE(r.rows[0].line.split.loose, 50.0);
    QCOMPARE(r.rows[2].line.food.ID, h);
    QCOMPARE(r.rows[2].line.split.inCases, 3.0);
    QCOMPARE(r.rows[2].line.split.cases, 2.0);
    QCOMPARE(r.rows[2].line.split.loose, 999.6);
}

// Grouped by supplier with no item chosen: a heading per supplier, "【分類なし】" for a food without
// one, a subtotal after each group; the summary has the headings without subtotals.
void tst_StockInquiry::groupedBySupplier()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop s(t.db());
    // H gets no supplier. Its price of 100 with tax is 91 without, so 2 bags make the subtotal of
    // 182.
    const int h = food(t.db(), QStringLiteral("H"), 1, "100");
    const int i = food(t.db(), QStringLiteral("I"), 1, "10");
    setFood(t.db(), i, QStringLiteral("SupplierID"), s.supplier);
    setFood(t.db(), i, QStringLiteral("FoodsNo"), QStringLiteral("A-I")); // before F's code
    AddStockMoves(t.db(), InOut, 900, {row(1, h, 2, 0, QDate(2024, 4, 3)), row(2, i, 1, 0, QDate(2024, 4, 3))});
    const StockListResult r = stockList(t.db(), QDate(2024, 4, 10), GroupSupplier, std::nullopt, StockPriceStandard);
    QCOMPARE(shape(r), (QStringList{"【分類なし】", "H", "小計 182", "【青果問屋】", "I", "F", "小計 1872", "【乾物屋】", "G",
                                    "小計 1500"}));
    QCOMPARE(r.total.toString(), QStringLiteral("3554"));
    // Headings and subtotals are not counted: the list has ten rows but four foods.
    QCOMPARE(r.foods, 4);
    QCOMPARE(shape(inOutSummary(t.db(), QDate(2024, 4, 1), QDate(2024, 4, 30), GroupSupplier, std::nullopt)),
             (QStringList{"【分類なし】", "H", "【青果問屋】", "I", "F", "【乾物屋】", "G"}));
    // One supplier chosen: its foods only, no headings.
    QCOMPARE(shape(stockList(t.db(), QDate(2024, 4, 10), GroupSupplier, QString::number(s.supplier), StockPriceStandard)),
             (QStringList{"I", "F"}));
}

void tst_StockInquiry::groupItemsFilterByCode_data()
{
    QTest::addColumn<int>("grouping");
    QTest::addColumn<QString>("fColumn");
    QTest::addColumn<QStringList>("codes"); // F's, G's
    QTest::addColumn<QStringList>("names");
    // Both classes have the same name, so a filter by name would return F and G for either item.
    // The key has to be the code.
    QTest::newRow("two classes named alike") << GroupClass << "ClsLCode" << QStringList{"01", "02"}
                                             << QStringList{"野菜", "野菜"};
    // The quote is part of the code and has to come through both the item list and the filter
    // unchanged.
    QTest::newRow("a storage code holding a quote") << GroupStorage << "StorageCode" << QStringList{"A'1", "B"}
                                                    << QStringList{"冷蔵", "冷凍"};
}

void tst_StockInquiry::groupItemsFilterByCode()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, grouping);
    QFETCH(QString, fColumn);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, names);
    TestDatabase t(engine, TestSchema::Current);
    Shop s(t.db());
    // Table and name column follow the grouping, while fColumn names the matching code column of
    // FoodsPri. The three must be changed together when a row for another grouping is added.
    const QString table = grouping == GroupClass ? QStringLiteral("ClsFoods1") : QStringLiteral("Storage");
    const QString nameColumn = grouping == GroupClass ? QStringLiteral("ClsName") : QStringLiteral("StorageName");
    for (int k = 0; k < 2; ++k) {
        DbQuery q(t.db(), QStringLiteral("INSERT INTO %1 (Code, %2) VALUES (?, ?)").arg(table, nameColumn));
        q.bind(0, codes[k]).bind(1, names[k]).exec();
    }
    setFood(t.db(), s.f, fColumn, codes[0]);
    setFood(t.db(), s.g, fColumn, codes[1]);
    // Exactly the two inserted items are expected, in the order of their codes, so both tables
    // must be empty in a new database.
    const QList<GroupItem> items = GroupItems(t.db(), grouping);
    QCOMPARE(items.size(), 2);
    for (int k = 0; k < 2; ++k) {
        QCOMPARE(items[k], (GroupItem{codes[k], names[k]}));
        const StockListResult list = stockList(t.db(), QDate(2024, 4, 10), grouping, items[k].key, StockPriceStandard);
        QCOMPARE(shape(list), QStringList{k == 0 ? "F" : "G"});
        QCOMPARE(shape(inOutSummary(t.db(), QDate(2024, 4, 1), QDate(2024, 4, 30), grouping, items[k].key)),
                 QStringList{k == 0 ? "F" : "G"});
    }
}

// 繰越 before the start, the sale on the start day within the period, the unreceived order nowhere.
void tst_StockInquiry::summaryOfAPeriod()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop s(t.db());
    const InOutResult r = StockInquiry::inOutSummary(t.db(), QDate(2024, 4, 5), QDate(2024, 4, 10), GroupNone, std::nullopt);
    QCOMPARE(r.rows.size(), 2);
    QCOMPARE(r.rows[0].food.ID, s.f);
    // F carries over 3 bags from 04-01. The sale of 0.45 on the first day and the 0.5 out on the
    // last both count, which makes 0.95 out and 2.05 left. The order of 04-08 falls inside the
    // period and would show as 2 in if it were counted.
    QCOMPARE(QList<double>({r.rows[0].carryOver, r.rows[0].in, r.rows[0].out, r.rows[0].stock}),
             (QList<double>{3, 0, 0.95, 2.05}));
    QCOMPARE(QList<double>({r.rows[1].carryOver, r.rows[1].in, r.rows[1].out, r.rows[1].stock}),
             (QList<double>{2, 0, 0.5, 1.5}));
    // A food with rows only after the end is not listed.
    QVERIFY(StockInquiry::inOutSummary(t.db(), QDate(2024, 3, 1), QDate(2024, 3, 31), GroupNone, std::nullopt).rows.isEmpty());
}

void tst_StockInquiry::historyOfAFood()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop s(t.db());
    const StockHistory h = StockInquiry::history(t.db(), s.f, QDate(2024, 4, 1), QDate(2024, 4, 10));
    // The receipt is dated on the first day of the period, so it belongs to the lines and not to
    // the carry-over.
    QCOMPARE(h.carryOver, 0.0);
    QCOMPARE(h.lines.size(), 3);
    QStringList seen;
    for (const HistoryLine &l : h.lines)
        seen << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                    .arg(l.date.toString(Qt::ISODate), KindLabel(l.card))
                    .arg(l.cardNo)
                    .arg(l.counterpart)
                    .arg(l.in)
                    .arg(l.out)
                    .arg(l.stock);
    // The counterpart depends on the kind: the supplier for a purchase, the customer for a sale,
    // and for an in/out slip the text of its line, not the "月末処理" of the whole slip.
    QCOMPARE(seen, (QStringList{"2024-04-01 仕入 11 青果問屋 3 0 3", "2024-04-05 売上 12 山田食堂 0 0.45 2.55",
                                "2024-04-10 入出 13 廃棄 0 0.5 2.05"}));
    QCOMPARE(QList<double>({h.totalIn, h.totalOut, h.finalStock}), (QList<double>{3, 0.95, 2.05}));
    QVERIFY(!h.cut);
    // From 04-06 on: the carry-over, no lines before the out movement.
    const StockHistory later = StockInquiry::history(t.db(), s.f, QDate(2024, 4, 6), QDate(2024, 4, 9));
    // 3 - 0.45 = 2.55. Without lines the final stock has to be the carry-over, not 0.
    QCOMPARE(later.carryOver, 2.55);
    QVERIFY(later.lines.isEmpty());
    QCOMPARE(QList<double>({later.totalIn, later.totalOut, later.finalStock}), (QList<double>{0, 0, 2.55}));
    // Two lines of one slip and day make one line of the history.
    AddStockMoves(t.db(), InOut, 900, {row(1, s.f, 250, 50, QDate(2024, 4, 12), 15), row(2, s.f, 125, 100, QDate(2024, 4, 12), 15)});
    const StockHistory joined = StockInquiry::history(t.db(), s.f, QDate(2024, 4, 11), QDate(2024, 4, 12));
    QCOMPARE(joined.lines.size(), 1);
    QCOMPARE(QList<double>({joined.lines[0].in, joined.lines[0].out, joined.lines[0].stock}), (QList<double>{0.375, 0.15, 2.275}));
    // A food not stock-managed has no history.
    setFood(t.db(), s.f, QStringLiteral("NoStkFlg"), true);
    QVERIFY(StockInquiry::history(t.db(), s.f, QDate(2024, 4, 1), QDate(2024, 4, 10)).lines.isEmpty());
}

// 10 bags carried over, then 1200 sales of 1 g: 1000 lines shown, totalled over those lines.
void tst_StockInquiry::historyCutAt1000Lines()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int id = food(t.db(), QStringLiteral("塩"), 1000);
    AddStockMoves(t.db(), CarryForward, 1, {row(1, id, 10000, 0, QDate(2024, 3, 31))});
    QList<StockMove> sales;
    // The rows share one slip ID and one day but have different card numbers, and that is enough
    // to keep them as separate lines. With a single card number they would be joined as in
    // historyOfAFood.
    for (int k = 1; k <= 1200; ++k)
        sales << row(k, id, 0, 1, QDate(2024, 4, 2), k);
    AddStockMoves(t.db(), Sales, 2, sales);
    const StockHistory h = StockInquiry::history(t.db(), id, QDate(2024, 4, 1), QDate(2024, 4, 30));
    QCOMPARE(h.lines.size(), HistoryLineLimit);
    QVERIFY(h.cut);
    QCOMPARE(h.carryOver, 10.0);
    QCOMPARE(h.lines[0].counterpart, QString()); // no such sales slip
    QCOMPARE(h.lines[0].stock, 9.999);
    QCOMPARE(h.lines[999].cardNo, qint64(1000));
    QCOMPARE(h.lines[999].stock, 9.0);
    // The final stock is 10 - 1000 x 0.001 = 9, the stock after the last line shown, although the
    // 1200 sales leave 8.8 bags.
    QCOMPARE(QList<double>({h.totalIn, h.totalOut, h.finalStock}), (QList<double>{0, 1, 9}));
    // The carry-forward rows of a data clear show as a line of their own within a period.
    const StockHistory withCarry = StockInquiry::history(t.db(), id, QDate(2024, 3, 31), QDate(2024, 3, 31));
    QCOMPARE(withCarry.lines.size(), 1);
    QCOMPARE(KindLabel(withCarry.lines[0].card), QStringLiteral("繰越"));
    QCOMPARE(withCarry.lines[0].counterpart, QStringLiteral("データ整理による繰越在庫"));
    QCOMPARE(withCarry.lines[0].in, 10.0);
}

// A stock-take shows its own name, never that of another kind's slip of the same ID and line (the
// shop's slips all have ID 1; its in/out line 2 is "廃棄").
void tst_StockInquiry::historyCounterpartOfAStockTake()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop s(t.db());
    const qint64 take = insert(t.db(), QStringLiteral("INSERT INTO AdjuMast (CardNo, AdjuDate, EditAdju) VALUES (21, ?, ?) RETURNING ID"),
                               {DbValue::param(QDate(2024, 4, 12)), QStringLiteral("四月末棚卸")});
    QCOMPARE(take, qint64(1));
    AddStockMoves(t.db(), QString::fromUtf16(StockMoveKind::StockTake), take, {row(2, s.f, 0, 50, QDate(2024, 4, 12), 21)});
    const StockHistory h = StockInquiry::history(t.db(), s.f, QDate(2024, 4, 10), QDate(2024, 4, 12));
    QCOMPARE(h.lines.size(), 2);
    QCOMPARE(h.lines[0].counterpart, QStringLiteral("廃棄"));
    QCOMPARE(KindLabel(h.lines[1].card), QStringLiteral("棚卸"));
    QCOMPARE(h.lines[1].counterpart, QStringLiteral("四月末棚卸"));
    QCOMPARE(h.lines[1].stock, 2.0);
}

// A food of contents 0 shows 0 in every figure, on both engines, as in the stock list.
void tst_StockInquiry::foodWithoutContents()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // With contents 0 there is nothing to divide by, so pieces cannot be turned into cases.
    const int id = food(t.db(), QStringLiteral("空"), 0);
    AddStockMoves(t.db(), InOut, 1, {row(1, id, 4, 0, QDate(2024, 4, 1)), row(2, id, 0, 1, QDate(2024, 4, 3))});
    const InOutResult r = StockInquiry::inOutSummary(t.db(), QDate(2024, 4, 2), QDate(2024, 4, 30), GroupNone, std::nullopt);
    QCOMPARE(r.rows.size(), 1);
    // The 4 pieces received before the start and the 1 taken out within the period both show as 0,
    // yet the food stays in the list.
    QCOMPARE(QList<double>({r.rows[0].carryOver, r.rows[0].in, r.rows[0].out, r.rows[0].stock}), (QList<double>{0, 0, 0, 0}));
    const StockHistory h = StockInquiry::history(t.db(), id, QDate(2024, 4, 1), QDate(2024, 4, 30));
    QCOMPARE(h.lines.size(), 2);
    QCOMPARE(h.lines[0].in, 0.0);
    QCOMPARE(h.finalStock, 0.0);
    const StockListResult list = stockList(t.db(), QDate(2024, 4, 30), GroupNone, std::nullopt, StockPriceStandard);
    QCOMPARE(list.rows.size(), 1);
    QCOMPARE(list.rows[0].line.split.inCases, 0.0);
}

// Canned tomatoes at 7 cans a case, moved a can at a time: no line is a whole number of cases. The
// history's running stock is the stock after each line, shown in cases, and ends where the summary
// and the stock list of the same day stand: 11 cans, 1.571 cases (a sum of lines of 0.143 would come
// to 1.573; the summary's 0.429 + 1.714 - 0.571 to 1.572).
void tst_StockInquiry::runningStockIsTheStock()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const int tomato = food(t.db(), QStringLiteral("トマト缶"), 7);
    AddStockMoves(t.db(), Purchase, 1, {row(1, tomato, 3, 0, QDate(2024, 3, 31), 1)});
    QList<double> expected; // the running stock in cases after each line
    int cans = 3;
    for (int day = 1; day <= 12; ++day) {
        // A day's sale is listed before its in/out line (by kind).
        if (day % 4 == 0 || day == 6) {
            AddStockMoves(t.db(), Sales, 200 + day, {row(1, tomato, 0, 1, QDate(2024, 4, day), 200 + day)});
            // The count changes before the division, so the value is the stock after this line.
            // Dividing by 7.0 keeps the fraction that an integer division would drop.
            expected << RoundHalfTo(3, --cans / 7.0);
        }
        AddStockMoves(t.db(), InOut, 100 + day, {row(1, tomato, 1, 0, QDate(2024, 4, day), 100 + day)});
        expected << RoundHalfTo(3, ++cans / 7.0);
    }
    QCOMPARE(cans, 11);
    const QDate start(2024, 4, 1), end(2024, 4, 30);
    const StockHistory h = StockInquiry::history(t.db(), tomato, start, end);
    QCOMPARE(h.carryOver, 0.429);
    QList<double> running;
    for (const HistoryLine &l : h.lines)
        running << l.stock;
    QCOMPARE(running, expected);
    QCOMPARE(h.finalStock, 1.571);
    const InOutResult summary = StockInquiry::inOutSummary(t.db(), start, end, GroupNone, std::nullopt);
    QCOMPARE(summary.rows.size(), 1);
    // Compared with each other and not with a literal, so the three inquiries must round the same
    // stock in the same way.
    QCOMPARE(summary.rows[0].stock, h.finalStock);
    const StockListResult list = stockList(t.db(), end, GroupNone, std::nullopt, StockPriceStandard);
    QCOMPARE(list.rows.size(), 1);
    QCOMPARE(list.rows[0].line.split.inCases, h.finalStock);
}

QTEST_GUILESS_MAIN(tst_StockInquiry)
#include "tst_stockinquiry.moc"
