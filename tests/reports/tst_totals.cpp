// Sales and purchase totals, purchase slip totals and the rankings on both engines: the measures
// of each key over one small book of slips, rounding by the store's and the suppliers' modes, the
// shares and running sums of the rankings, and the paging of their reports.
#include "DamagedFile.h"
#include "TestDatabase.h"

#include "common/TextFormat.h"
#include "data/DbTransaction.h"
#include "data/DbQuery.h"
#include "reports/Totals.h"

#include <QTest>

#include <functional>

// Runs the totals, slip totals and ranking queries on databases built from scratch in each
// data-driven case, and compares the results as slash-joined text, so one string pins every column
// of a row. Sales cases share the book made by salesBook, while purchase cases write their own
// suppliers and slips. Two tests go beyond figures: one damages the database file and expects an
// error, the other commits a save in the middle of a read. The rounding and page tests build their
// rows in memory and need no database.
class tst_Totals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The engines are global data, so Qt Test repeats the test functions for each engine row, and
    // a test picks its engine with QFETCH_GLOBAL. The rounding and page tests run once per engine
    // too, though they do not fetch it.
    void initTestCase_data() { AddEngineRows(); }
    void salesTotals_data();
    void salesTotals();
    void aSlipOfTwentyTrillionYenIsExact();
    void damagedLinesRaise();
    void saveStartedDuringTheRead();
    void salesRanking_data();
    void salesRanking();
    void purchases_data();
    void purchases();
    void slipTotalsBySupplierMode();
    void rounding_data();
    void rounding();
    void reportPages_data();
    void reportPages();
};

namespace {

const QDate Oct5(2024, 10, 5);
const DateRange October{QDate(2024, 10, 1), QDate(2024, 10, 31)};

qint64 insert(Db &db, const QString &sql, const QVariantList &values)
{
    // The statement must end in RETURNING with the new key as its first column: first() runs the
    // insert and steps to that row. The result is 0 when no row comes back.
    DbQuery q(db, sql);
    for (int i = 0; i < values.size(); ++i)
        q.sqlQuery().bindValue(i, values[i]);
    return q.first() ? q.int64(0) : 0;
}

QVariant yen(double v)
{
    // Going through Currency makes the bound value a money parameter of the engine in use instead
    // of a plain double.
    return DbValue::param(Currency::fromDouble(v));
}

void exec(Db &db, const QString &sql, const QVariantList &values = {})
{
    DbQuery q(db, sql);
    for (int i = 0; i < values.size(); ++i)
        q.sqlQuery().bindValue(i, values[i]);
    q.exec();
}

// Keys the database handed out, kept so that tests can filter by the customer or change one of the
// goods without assuming particular numbers.
struct SalesBook {
    qint64 customer = 0;
    qint64 g1 = 0, g2 = 0, g3 = 0;
};

// Customer A (A商店), 2024-10-05, one slip: G1 1000 x 3 (cost 400), G2 500 x 2 (cost 200), a return
// of G1 -1 x 1000, a discount G3 1 x -300 (cost 0), G2 2 x 0, and the slip's tax lines 9111-9113.
SalesBook salesBook(Db &db)
{
    SalesBook b;
    b.customer = insert(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('A', 'A商店') RETURNING ID"), {});
    exec(db, QStringLiteral("INSERT INTO ClsMenu (BunruiNo, BunruiName) VALUES ('01', '定食')"));
    // All goods go into class 01, which was inserted just before. A goods row whose class is not
    // in ClsMenu drops out of the totals by goods, as the dropClass cases show.
    const auto goods = [&](const char *name) {
        return insert(db, QStringLiteral("INSERT INTO CostMast (CostName, BunruiNo) VALUES (?, '01') RETURNING CostNo"),
                      {QString::fromUtf8(name)});
    };
    b.g1 = goods("G1");
    b.g2 = goods("G2");
    b.g3 = goods("G3");
    const qint64 slip = insert(db, QStringLiteral("INSERT INTO SaleMast (SalesNo, SalesDate, CustomerID) VALUES (1, ?, ?) RETURNING ID"),
                               {DbValue::param(Oct5), b.customer});
    // The subtotal is passed in, not computed from number and price. A return repeats its negative
    // subtotal in Henpin and a discount in Waribiki, which is how the totals can tell them from
    // ordinary sales.
    const auto line = [&](int itemNo, qint64 cost, double number, double price, double sub, double genka, double henpin,
                          double waribiki) {
        exec(db,
             QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number, Price, SubTotal, Genka, Henpin, Waribiki)"
                            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {slip, itemNo, cost, number, yen(price), yen(sub), yen(genka), yen(henpin), yen(waribiki)});
    };
    line(1, b.g1, 3, 1000, 3000, 400, 0, 0);
    line(2, b.g2, 2, 500, 1000, 200, 0, 0);
    // The return has a negative number and its cost is taken back with it: G1 nets 3 - 1 = 2
    // pieces and 2 x 400 = 800 of cost.
    line(3, b.g1, -1, 1000, -1000, 400, -1000, 0);
    line(4, b.g3, 1, -300, -300, 0, 0, -300);
    // A line at price 0 adds its cost but not its quantity: G2 stays at 2 pieces, yet its profit
    // is 1000 - 4 x 200 = 200.
    line(5, b.g2, 2, 0, 0, 200, 0, 0);
    // Tax lines carry no CostNo and must stay out of all measures. If the three were summed, the
    // customer's net would be 2700 + 810 = 3510.
    for (int tax : {9111, 9112, 9113})
        exec(db, QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, Number, Price, SubTotal) VALUES (?, ?, 1, 270, 270)"),
             {slip, tax});
    return b;
}

QStringList describe(const std::vector<TotalsRow> &rows, bool withQuantity)
{
    // Gives key, then quantity if asked for, then the money columns in the order the query filled
    // them. Purchase slip totals are described without the quantity, so their text starts with
    // money.
    QStringList out;
    for (const TotalsRow &r : rows) {
        QStringList cells{r.key};
        if (withQuantity)
            cells << QString::number(r.quantity);
        for (Currency v : r.money)
            cells << v.toString();
        out << cells.join(u'/');
    }
    return out;
}

QStringList describe(const std::vector<RankLine> &lines)
{
    // Shares are cut to one decimal here to keep the expected strings short; salesRanking checks
    // one share at its full precision separately.
    QStringList out;
    for (const RankLine &l : lines)
        out << QStringList{l.key, l.amount.toString(), QString::number(l.share, 'f', 1), l.cumulative.toString(),
                           QString::number(l.cumulativeShare, 'f', 1)}
                   .join(u'/');
    return out;
}

} // namespace

void tst_Totals::salesTotals_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("dropClass");
    QTest::addColumn<bool>("filter");
    QTest::addColumn<int>("sort");
    QTest::addColumn<QStringList>("expected"); // key/売上数/総売上額/返品/値引/純売上額/粗利益
    // The customer row is the sum of the goods rows below: quantity 2 + 2 + 0 = 4, gross 3000 +
    // 1000 = 4000, net 4000 - 1000 - 300 = 2700, profit 1200 + 200 - 300 = 1100.
    const QString a = QStringLiteral("A商店/4/4000/-1000/-300/2700/1100");
    const QString day = QStringLiteral("2024/10/05/4/4000/-1000/-300/2700/1100");
    // G3 is a pure discount: its piece is not counted and nothing enters gross sales, but the -300
    // lowers both net sales and profit.
    const QStringList goods{QStringLiteral("G1/2/3000/-1000/0/2000/1200"), QStringLiteral("G2/2/1000/0/0/1000/200"),
                            QStringLiteral("G3/0/0/0/-300/-300/-300")};
    QTest::newRow("by customer") << 0 << false << false << 0 << QStringList{a};
    // With key 0 the party argument is ignored, so even an id that belongs to no customer leaves
    // the row in place. The last case below passes the same id by goods and gets nothing.
    QTest::newRow("by customer, a party chosen filters nothing") << 0 << false << true << 0 << QStringList{a};
    QTest::newRow("by goods") << 1 << false << false << 0 << goods;
    // G1 and G2 both have quantity 2, so this case fails if the sort does not keep equal rows in
    // their former order.
    QTest::newRow("by goods, by quantity keeps key order in ties") << 1 << false << false << 1 << goods;
    QTest::newRow("by goods, by gross sales") << 1 << false << false << 2
                                              << QStringList{goods[0], goods[1], goods[2]};
    QTest::newRow("by date") << 2 << false << false << 0 << QStringList{day};
    // Losing the class removes G3 from the goods list only. By customer and by date its discount
    // still counts, so those rows keep 2700 and 1100, and the goods rows no longer add up to them.
    QTest::newRow("by goods without G3's class") << 1 << true << false << 0 << QStringList{goods[0], goods[1]};
    QTest::newRow("by customer without G3's class") << 0 << true << false << 0 << QStringList{a};
    QTest::newRow("by date without G3's class") << 2 << true << false << 0 << QStringList{day};
    QTest::newRow("by goods, another customer") << 1 << false << true << 0 << QStringList();
}

void tst_Totals::salesTotals()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, key);
    QFETCH(bool, dropClass);
    QFETCH(bool, filter);
    QFETCH(int, sort);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    const SalesBook b = salesBook(t.db());
    if (dropClass) {
        exec(t.db(), QStringLiteral("INSERT INTO ClsMenu (BunruiNo, BunruiName) VALUES ('02', '値引')"));
        // Class 09 is not in ClsMenu, so G3 now points at a class that does not exist.
        exec(t.db(), QStringLiteral("UPDATE CostMast SET BunruiNo = '09' WHERE CostNo = ?"), {b.g3});
    }
    // A party of 0 means no filter. One more than the customer's id is a key that no customer in
    // this book has.
    std::vector<TotalsRow> rows = QuerySalesTotals(t.db(), key, October, filter ? b.customer + 1 : 0);
    // The data counts sort orders from 0 for the key, while SortTotals counts columns from 0 for
    // the quantity. So 0 becomes -1 and keeps key order, 1 becomes the quantity and 2 gross sales.
    SortTotals(rows, sort - 1);
    QCOMPARE(describe(rows, true), expected);

    // The same book outside the period is empty; a start after the end as well.
    QVERIFY(QuerySalesTotals(t.db(), key, {QDate(2024, 11, 1), QDate(2024, 11, 30)}, 0).empty());
    QVERIFY(QuerySalesTotals(t.db(), key, {QDate(2024, 10, 31), QDate(2024, 10, 1)}, 0).empty());
}

// Every figure to the yen on both engines: a server's sums of money columns are NUMERIC, read as
// their text rather than as a double (which gives 20,000,000,000,000.9984).
void tst_Totals::aSlipOfTwentyTrillionYenIsExact()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    salesBook(t.db());
    // At four decimals this amount is about 2 x 10^17 units, past the 2^53 up to which a double
    // holds every whole number, so any detour through a double would show.
    const QVariant amount = DbValue::param(Currency::fromYen(20000000000001));
    exec(t.db(), QStringLiteral("DELETE FROM SaleDetl WHERE ItemNo BETWEEN 2 AND 5"));
    exec(t.db(), QStringLiteral("UPDATE SaleDetl SET Number = 1, Price = ?, SubTotal = ?, Genka = 0 WHERE ItemNo = 1"), {amount, amount});
    const QString figures = QStringLiteral("/1/20000000000001/0/0/20000000000001/20000000000001");
    const QStringList keys{QStringLiteral("A商店"), QStringLiteral("G1"), QStringLiteral("2024/10/05")};
    for (int key = 0; key < 3; ++key)
        QCOMPARE(describe(QuerySalesTotals(t.db(), key, October, 0), true), QStringList{keys[key] + figures});
}

// A page in the middle of the sales lines overwritten: each totals screen raises, naming the
// damaged file, rather than show the lines before it.
void tst_Totals::damagedLinesRaise()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("pages of a file: the server keeps its own");
    TestDatabase t(engine, TestSchema::Current);
    const SalesBook b = salesBook(t.db());
    {
        DbTransaction tx(t.db());
        DbQuery q(t.db(), QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number, Price, SubTotal, Bikou) "
                                         "VALUES ((SELECT MIN(ID) FROM SaleMast), ?, ?, 1, 10000, 10000, ?)"));
        // Nearly 3,000 lines with a 16-digit note make the table span many pages, so that a page
        // in its middle holds sales lines.
        for (int i = 10; i < 3000; ++i)
            q.bind(0, i).bind(1, b.g2).bind(2, QStringLiteral("注記%1").arg(i, 16, 10, QChar(u'0'))).exec();
        tx.commit();
    }
    const QString file = t->fileName();
    // The damage is done after the commit and before the first totals read. A non-empty result is
    // the reason why it could not be done, and the test is then skipped rather than failed.
    const QString why = DamageMiddleOfTable(t, QStringLiteral("SaleDetl"));
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    for (int key = 0; key < 3; ++key) {
        try {
            const std::vector<TotalsRow> rows = QuerySalesTotals(t.db(), key, October, 0);
            // Reaching this line means the query returned rows in spite of the damage; the message
            // shows them, which tells a cut-off sum from a full one.
            QFAIL(qPrintable(QStringLiteral("key %1 shows %2").arg(key).arg(describe(rows, true).join(u' '))));
        } catch (const DbError &e) {
            QCOMPARE(DbErrorText(e), NotOursText(file));
        }
    }
}

// Window events run during a long totals read (the report's progress handler, polled by the engine
// every few thousand steps), and one of them may start a save. The read runs on a connection of its
// own (the data module's reading connection) and the save on the main one: the save is stored whole,
// and the totals are those of the book as the read found it, never a part of the slip. A server's
// statement lets no events run while it reads: there the report reads on the seat's one session, and
// the save comes on that session after the read, which has left no transaction open for it to join.
void tst_Totals::saveStartedDuringTheRead()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const SalesBook b = salesBook(t.db());
    {
        // Lines enough for a read that lets events run.
        DbTransaction tx(t.db());
        DbQuery q(t.db(), QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number, Price, SubTotal) "
                                         "VALUES ((SELECT MIN(ID) FROM SaleMast), ?, ?, 0, 0, 0)"));
        // These lines have number, price and subtotal 0, so they lengthen the read without
        // changing any figure of the book.
        for (int i = 10; i < 3000; ++i)
            q.bind(0, i).bind(1, b.g2).exec();
        tx.commit();
    }
    // A slip of G1 5 x 100 in two lines: saved whole or not at all.
    const auto save = [&b](Db &db) {
        DbTransaction tx(db);
        const qint64 slip = insert(db, QStringLiteral("INSERT INTO SaleMast (SalesNo, SalesDate, CustomerID) VALUES (2, ?, ?) RETURNING ID"),
                                   {DbValue::param(Oct5), b.customer});
        for (int item = 1; item <= 2; ++item)
            exec(db, QStringLiteral("INSERT INTO SaleDetl (ID, ItemNo, CostNo, Number, Price, SubTotal) VALUES (?, ?, ?, ?, 100, ?)"),
                 {slip, item, b.g1, item == 1 ? 2 : 3, yen(item == 1 ? 200 : 300)});
        tx.commit();
    };
    // Owns the second connection for the rest of the test. It is declared after the database, so
    // it is closed before the database goes away.
    std::unique_ptr<Db> readingOwn;
    // Only SQLite gets a separate reading connection; on a server the name refers to the main one.
    // The code below can then use one variable for both.
    Db &reading = engine == DbEngine::SQLite ? *(readingOwn = t.connect()) : t.db();
    const QStringList before = describe(QuerySalesTotals(reading, 1, October, 0), true);
    QCOMPARE(before.first(), QStringLiteral("G1/2/3000/-1000/0/2000/1200"));

    struct Events {
        std::function<void()> save;
        QStringList outcomes;
    } events;
    events.save = [&] {
        // The handler is polled many times during one read, but a recorded outcome makes later
        // calls return at once. Without this each poll would add another slip and the counts below
        // would be wrong.
        if (!events.outcomes.isEmpty())
            return;
        try {
            save(t.db());
            events.outcomes << QStringLiteral("committed");
        } catch (const DbError &e) {
            // The error is kept as text instead of being thrown on, because this runs inside the
            // engine's callback, where an exception must not pass through. The comparison with
            // "committed" then shows the message.
            events.outcomes << DbErrorText(e);
        }
    };
    // It captures nothing so that it can be handed over as a plain function with a context
    // pointer. Returning false lets the read continue.
    const auto poll = [](void *context) {
        static_cast<Events *>(context)->save();
        return false;
    };
    QStringList during;
    if (engine == DbEngine::SQLite) {
        reading.setProgressHandler(poll, &events);
        try {
            during = describe(QuerySalesTotals(reading, 1, October, 0), true);
        } catch (const std::exception &e) {
            // The handler points at a local object, and QFAIL returns from the test, so it has to
            // be removed first. The normal path removes it too, before the later reads on this
            // connection.
            reading.setProgressHandler(nullptr, nullptr);
            QFAIL(e.what());
        }
        reading.setProgressHandler(nullptr, nullptr);
    } else {
        MT_TRY(during = describe(QuerySalesTotals(reading, 1, October, 0), true));
        // A transaction left open by the read would take in the save that follows on the same
        // session, so this is checked before the save starts.
        QVERIFY(!reading.inTransaction());
        poll(&events);
    }
    // One entry proves both that the handler fired during the read and that the save went through.
    // A read too short to be polled would leave the list empty and fail here.
    QCOMPARE(events.outcomes, QStringList{QStringLiteral("committed")});
    QCOMPARE(during, before);
    QVERIFY(!t->inTransaction());
    QVERIFY(!reading.inTransaction());
    // Counts on a fresh connection, which sees committed slips only, so the 2 proves that the save
    // is really stored.
    const auto slips = [&t] { return t.connect()->scalar(QStringLiteral("SELECT COUNT(*) FROM SaleMast")).toLongLong(); };
    QCOMPARE(slips(), 2);
    // The new slip adds 2 + 3 = 5 pieces and 200 + 300 = 500 yen to G1: quantity 2 + 5 = 7, gross
    // 3500, net 2500 and, with no cost on the lines, profit 1200 + 500 = 1700.
    const QString withTheSlip = QStringLiteral("G1/7/3500/-1000/0/2500/1700");
    QCOMPARE(describe(QuerySalesTotals(reading, 1, October, 0), true).first(), withTheSlip);
    QCOMPARE(describe(QuerySalesTotals(t.db(), 1, October, 0), true).first(), withTheSlip);
}

void tst_Totals::salesRanking_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("profit");
    QTest::addColumn<QStringList>("expected"); // key/amount/share/cumulative/cumulative share
    // Shares are taken of the net total, 2700, including the negative row: 2000 / 2700 = 74.1 %.
    // The running share therefore passes 100 with G2 (3000 / 2700 = 111.1 %) and comes back to 100
    // with G3.
    QTest::newRow("goods by net sales") << 1 << false
                                        << QStringList{QStringLiteral("G1/2000/74.1/2000/74.1"),
                                                       QStringLiteral("G2/1000/37.0/3000/111.1"),
                                                       QStringLiteral("G3/-300/-11.1/2700/100.0")};
    // Here the base is the total profit of 1100, so the first row alone is above it: 1200 / 1100 =
    // 109.1 %.
    QTest::newRow("goods by gross profit") << 1 << true
                                           << QStringList{QStringLiteral("G1/1200/109.1/1200/109.1"),
                                                          QStringLiteral("G2/200/18.2/1400/127.3"),
                                                          QStringLiteral("G3/-300/-27.3/1100/100.0")};
    QTest::newRow("customer by gross profit") << 0 << true << QStringList{QStringLiteral("A商店/1100/100.0/1100/100.0")};
}

void tst_Totals::salesRanking()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, key);
    QFETCH(bool, profit);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    salesBook(t.db());
    const std::vector<RankLine> lines = RankLines(QuerySalesRanking(t.db(), key, profit, October, 0));
    QCOMPARE(describe(lines), expected);
    if (key == 1 && !profit) {
        // QCOMPARE on doubles allows a tiny relative difference only, so this holds because the
        // share is rounded to four decimals; the raw 74.074074... would fail.
        QCOMPARE(lines[0].share, 74.0741);
        QCOMPARE(FormatCell(u"%7.0n %", ReportCell(lines[1].cumulativeShare)), QStringLiteral("    111 %"));
    }
}

void tst_Totals::purchases_data()
{
    QTest::addColumn<bool>("ordered");  // the same lines on an ordered slip as well
    QTest::addColumn<bool>("discount"); // a discount line 1 x -100 on the received slip
    QTest::newRow("received") << false << false;
    QTest::newRow("an ordered slip changes nothing") << true << false;
    QTest::newRow("discount line") << false << true;
}

// Supplier B (mode 0), a received slip 課税 3 x 105 at the tax-exclusive 95, with the tax line; its
// header stores 税抜 286 and tax 29.
void tst_Totals::purchases()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, ordered);
    QFETCH(bool, discount);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    const qint64 b = insert(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName, TaxFrac) VALUES ('B', 'B商事', 0) RETURNING ID"), {});
    const qint64 food = insert(db, QStringLiteral("INSERT INTO FoodsPri (FoodsName) VALUES ('玉ねぎ') RETURNING ID"), {});
    // Writes the same slip under a given card state, so the ordered and held copies would double
    // or triple the figures if they were counted.
    const auto slip = [&](const QString &card) {
        // The header's 286 differs on purpose from the lines' 3 x 95 = 285, which shows whether a
        // query reads the header or the lines. The discount lowers SumTotal to 215 but leaves the
        // stored 286 and 29 alone.
        const qint64 id = insert(db,
                                 QStringLiteral("INSERT INTO SireMast (SiireNo, Card, SupplierID, SiireDate, SumTotal, JunTotal, Tax,"
                                                " Henpin, Waribiki) VALUES (1, ?, ?, ?, ?, ?, ?, 0, ?) RETURNING ID"),
                                 {card, b, DbValue::param(Oct5), yen(discount ? 215 : 315), yen(286), yen(29),
                                  yen(discount ? -100 : 0)});
        exec(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, Price, SubTotal, JunPrice, Taxation)"
                                " VALUES (?, 1, ?, 3, ?, ?, ?, '課税')"),
             {id, food, yen(105), yen(315), yen(95)});
        if (discount)
            exec(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, Price, SubTotal, Waribiki)"
                                    " VALUES (?, 2, ?, 1, ?, ?, ?)"),
                 {id, food, yen(-100), yen(-100), yen(-100)});
        exec(db, QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, Price, SubTotal) VALUES (?, 9111, 29, 29)"), {id});
    };
    slip(QStringLiteral("入荷"));
    if (ordered) {
        slip(QStringLiteral("発注"));
        slip(QStringLiteral("保留"));
    }
    // Unlike on the sales side, the piece on the discount line is counted: 3 + 1 = 4. Gross stays
    // at 315 and the total is 315 - 100 = 215.
    const QString line = discount ? QStringLiteral("4/315/0/-100/215/285") : QStringLiteral("3/315/0/0/315/285");
    QCOMPARE(describe(QueryPurchaseTotals(db, 0, October, 0), true), QStringList{QStringLiteral("B商事/") + line});
    QCOMPARE(describe(QueryPurchaseTotals(db, 1, October, b), true), QStringList{QStringLiteral("玉ねぎ/") + line});
    QCOMPARE(describe(QueryPurchaseTotals(db, 2, October, b + 1), true), QStringList());
    QCOMPARE(describe(QueryPurchaseTotals(db, 2, October, 0), true), QStringList{QStringLiteral("2024/10/05/") + line});
    const QString slipLine = discount ? QStringLiteral("315/0/-100/215/286/29") : QStringLiteral("315/0/0/315/286/29");
    // Key 1 means the date in the slip totals but the goods in the purchase totals above, where
    // the date is key 2.
    QCOMPARE(describe(QueryPurchaseSlipTotals(db, 0, October, 0), false), QStringList{QStringLiteral("B商事/") + slipLine});
    QCOMPARE(describe(QueryPurchaseSlipTotals(db, 1, October, 0), false),
             QStringList{QStringLiteral("2024/10/05/") + slipLine});
    QCOMPARE(describe(RankLines(QueryPurchaseRanking(db, 1, October, 0))), QStringList{QStringLiteral("玉ねぎ/285/100.0/285/100.0")});
}

// Two suppliers of modes 0 and 1 (and one without a mode), each with a stored sum of 1,000.5:
// each row is rounded by its own supplier's mode; the date row by the store's purchase mode.
void tst_Totals::slipTotalsBySupplierMode()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    // The store's mode is set to 1 so that the date row gives a different result from the
    // default-like mode 0 of the first supplier.
    exec(db, QStringLiteral("UPDATE FoundInfo SET TaxFrac_S = 1"));
    int n = 0;
    for (const QVariant &mode : {QVariant(0), QVariant(1), QVariant()}) {
        const qint64 s = insert(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName, TaxFrac) VALUES (?, ?, ?) RETURNING ID"),
                                {QString::number(++n), QStringLiteral("仕入先%1").arg(n), mode.isNull() ? DbValue::param(Null) : mode});
        exec(db, QStringLiteral("INSERT INTO SireMast (SiireNo, Card, SupplierID, SiireDate, SumTotal) VALUES (?, '入荷', ?, ?, ?)"),
             {n, s, DbValue::param(Oct5), yen(1000.5)});
    }
    // Without a quantity the cells are the money columns alone, so cell 3 is the slip total, after
    // gross, returns and discount.
    const RoundedTotals bySupplier = RoundTotals(QueryPurchaseSlipTotals(db, 0, October, 0), false, 0);
    QCOMPARE(bySupplier.rows.size(), size_t(3));
    QCOMPARE(bySupplier.rows[0].cells[3].toString(), QStringLiteral("1001"));
    QCOMPARE(bySupplier.rows[1].cells[3].toString(), QStringLiteral("1000"));
    // A supplier with no mode rounds like mode 0: 1000.5 becomes 1001.
    QCOMPARE(bySupplier.rows[2].cells[3].toString(), QStringLiteral("1001"));
    // The total adds the rounded rows, 1001 + 1000 + 1001 = 3002, so it agrees with what is shown
    // above it. By date the three sums are added first and rounded once.
    QCOMPARE(bySupplier.totals[3].toString(), QStringLiteral("3002"));
    const RoundedTotals byDate = RoundTotals(QueryPurchaseSlipTotals(db, 1, October, 0), false, 0);
    QCOMPARE(byDate.rows.at(0).cells[3].toString(), QStringLiteral("3001")); // 3001.5 toward zero
}

void tst_Totals::rounding_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("2.5 half away") << 0 << 2.5 << 0 << QStringLiteral("3");
    QTest::newRow("2.5 toward zero") << 1 << 2.5 << 0 << QStringLiteral("2");
    QTest::newRow("2.5 up") << 2 << 2.5 << 0 << QStringLiteral("3");
    // 12.25 is exact in binary, so it is a true tie at one decimal and the modes are not blurred
    // by representation error.
    QTest::newRow("12.25 half away") << 0 << 12.25 << 1 << QStringLiteral("12.3");
    QTest::newRow("12.25 toward zero") << 1 << 12.25 << 1 << QStringLiteral("12.2");
    QTest::newRow("12.25 up") << 2 << 12.25 << 1 << QStringLiteral("12.3");
}

void tst_Totals::rounding()
{
    QFETCH(int, mode);
    QFETCH(double, quantity);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    TotalsRow row;
    row.key = QStringLiteral("x");
    row.quantity = quantity;
    row.money = {Currency::fromDouble(10.5)};
    row.mode = mode;
    // The same row twice makes the order of rounding and adding visible: 2.5 in mode 0 gives 3 + 3
    // = 6, not 5.
    const RoundedTotals t = RoundTotals({row, row}, true, decimals);
    QCOMPARE(t.rows[0].cells[0].toString(), expected);
    QCOMPARE(t.totals[0], t.rows[0].cells[0] + t.rows[1].cells[0]);
    // The printed report takes the quantity straight from the query: no decimals.
    QCOMPARE(FormatCell(u"%10.0n", ReportCell(quantity)).trimmed(), QString::number(qRound(quantity + 0.0)));
}

void tst_Totals::reportPages_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    // 40 rows are the most that fit one page, and one more opens a second.
    QTest::newRow("40 rows") << 40 << 1;
    QTest::newRow("41 rows") << 41 << 2;
}

void tst_Totals::reportPages()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    std::vector<TotalsRow> data;
    for (int i = 0; i < rows; ++i) {
        TotalsRow r;
        r.key = QStringLiteral("行%1").arg(i + 1);
        r.quantity = 1;
        // Amounts fall from 100 by one yen a row, so they stay positive and in ranking order, and
        // the running sum grows up to the last line.
        r.money = {Currency::fromYen(100 - i)};
        data.push_back(r);
    }
    const TotalsReportHead head;
    const QStringList titles{QStringLiteral("売上数"), QStringLiteral("純売上額")};
    const ListReport totals = TotalsReportLayout(QStringLiteral("r"), QStringLiteral("h"), QStringLiteral("得意先"),
                                                 titles, data, true, {Currency::fromYen(rows), Currency()}, head);
    QCOMPARE(totals.pageCount(), pages);
    QVERIFY(totals.totals && !totals.totals->takesRow); // under the last row, below the frame on a full page
    // In the totals report the row number runs on over the page break.
    QCOMPARE(FormatCell(u"%d", totals.rows.back()[0]), QString::number(rows));

    const std::vector<RankLine> lines = RankLines(data);
    // The flag makes row numbers start again on a new page and the number after it gives the
    // decimals of the share. The sales call asks for restarting and no decimals, the purchase call
    // below for the opposite and one decimal.
    const ListReport sales = RankingReportLayout(QStringLiteral("r"), QStringLiteral("h"), QStringLiteral("得意先"),
                                                 QStringLiteral("純売上額"), lines, true, 0, head);
    const ListReport purchases = RankingReportLayout(QStringLiteral("r"), QStringLiteral("h"), QStringLiteral("仕入先"),
                                                     QStringLiteral("税抜仕入額"), lines, false, 1, head);
    QCOMPARE(sales.pageCount(), pages);
    const ReportRow &last = sales.rows.back();
    // The 41st row is the first of page two and is numbered 1; with 40 rows the last one keeps 40.
    QCOMPARE(FormatCell(u"%d", last[0]), QString::number(rows == 41 ? 1 : 40));
    QCOMPARE(FormatCell(u"%d", purchases.rows.back()[0]), QString::number(rows));
    // The running sums go on across the page break and end at the total.
    QCOMPARE(FormatCell(u"%10.0n", last[4]).trimmed(), FormatCell(u"%10.0n", ReportCell(lines.back().cumulative)).trimmed());
    QCOMPARE(FormatCell(sales.columns[5].format, last[5]), QStringLiteral("    100 %"));
    QCOMPARE(FormatCell(purchases.columns[5].format, purchases.rows.back()[5]), QStringLiteral("  100.0 %"));
}

QTEST_MAIN(tst_Totals)
#include "tst_totals.moc"
