// The stock journal rebuild on both engines: slips of every kind saved with stock keeping on give
// back the same rows, slips saved while it was off gain theirs, carry-forward rows stay, the
// rebuild's own rounding of a tiny stock-take difference; a cancel, a failure and a killed process
// change nothing, a slip saved meanwhile by another seat lands once; the clear with stock keeping
// off, the questions, and the backup file.
#include "BuildPaths.h"
#include "StockTakeMeanwhile.h"
#include "ChildProcess.h"
#include "LedgerFixture.h"
#include "PrivateHome.h"
#include "SessionFixture.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "ledger/StockJournal.h"
#include "purchasing/PurchaseCalc.h"
#include "purchasing/PurchaseSlipService.h"
#include "purchasing/PurchaseState.h"
#include "sales/SalesSlip.h"
#include "sales/SalesSlipCalc.h"
#include "stock/InOutSlipService.h"
#include "stock/JournalRebuild.h"
#include "stock/StockBook.h"
#include "stock/StockTake.h"

#include <QFile>
#include <QSemaphore>

#include <limits>
#include <thread>

using namespace ledgerfix;

namespace {

const QDate Today(2024, 5, 1);
const QDate Day(2024, 4, 10);
constexpr int Wait = std::numeric_limits<int>::max();

struct Shop {
    Db &db;
    int f = 0, g = 0, h = 0, p = 0, k = 0;
    int goods = 0;
    int component = 0;
    qint64 customerId = 0;
    qint64 supplierId = 0;

    explicit Shop(Db &d) : db(d)
    {
        f = food(QStringLiteral("F"), 1);
        g = food(QStringLiteral("G"), 10);
        h = food(QStringLiteral("H"), 1);
        p = food(QStringLiteral("P"), 0.1);
        k = food(QStringLiteral("K"), 1);
        // Goods A: F 0.25 itself, F 0.5 through component C, and component E without lines.
        goods = sheet(QStringLiteral("定食A"), true);
        component = sheet(QStringLiteral("たれC"), false);
        const int c = component;
        const int e = sheet(QStringLiteral("空E"), false);
        recipeLine(goods, 1, 1, f, QStringLiteral("0.25"));
        recipeLine(goods, 2, 2, c, QStringLiteral("1"));
        recipeLine(goods, 3, 2, e, QStringLiteral("1"));
        recipeLine(c, 1, 1, f, QStringLiteral("0.5"));
        customerId = insertReturning(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, Fix_0, Taxjob, TaxFrac) "
                                                        "VALUES ('C1', '得意先', 2, 1, 0) RETURNING ID"),
                                     {});
        supplierId = insertReturning(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName, Fix_0, Taxjob, TaxFrac) "
                                                        "VALUES ('S1', '仕入先', 2, 1, 0) RETURNING ID"),
                                     {});
    }
    int food(const QString &name, double contents)
    {
        return int(insertReturning(db,
                                   QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, SiireUnit, Price, "
                                                  "TaxChk, Taxation) VALUES (?, ?, ?, 'g', '袋', ?, ?, ?) RETURNING ID"),
                                   {DbValue::param(QStringLiteral("F-") + name), DbValue::param(name),
                                    DbValue::param(contents), DbValue::param(yen("100")), DbValue::param(false),
                                    DbValue::param(Standard)}));
    }
    int sheet(const QString &name, bool isGoods)
    {
        return int(insertReturning(db, QStringLiteral("INSERT INTO CostMast (CostName, Price, Taxation, GoodsFlg, Unit) "
                                                      "VALUES (?, ?, ?, ?, '皿') RETURNING CostNo"),
                                   {DbValue::param(name), DbValue::param(yen("1000")), DbValue::param(Standard),
                                    DbValue::param(isGoods)}));
    }
    void recipeLine(int costNo, int itemNo, int clsid, int foodsId, const QString &number)
    {
        DbQuery(db, QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, FoodsID, NumberStr, Yield, clsid) "
                                   "VALUES (?, ?, ?, ?, 100, ?)"))
            .bind(0, costNo)
            .bind(1, itemNo)
            .bind(2, foodsId)
            .bind(3, number)
            .bind(4, clsid)
            .exec();
    }
    void stockKeeping(bool on)
    {
        DbQuery(db, QStringLiteral("UPDATE FoundInfo SET StockFlg = ?")).bind(0, on).exec();
    }

    // A sales slip of goods A x quantity, stored by the sales save.
    static bool sell(Db &on, qint64 customer, int goodsNo, double quantity, const QDate &date)
    {
        SalesSlipEdit edit;
        SaleMastRow &head = edit.slip.head;
        head.CustomerID = customer;
        head.SalesDate = date;
        head.SimeDate = QDate(date.year(), date.month(), date.daysInMonth());
        head.SihaDate = head.SimeDate.addMonths(1);
        head.Fix_0 = 2;
        head.TaxJob = 1;
        SaleDetlRow l;
        l.ItemNo = 1;
        l.CostNo = goodsNo;
        l.Taxation = Standard;
        l.Price = yen("1000");
        l.JunPrice = yen("1000");
        l.Number = quantity;
        edit.slip.lines = {l};
        head.setTotals(CalcSalesSlip(edit.slip.lines, SalesTaxContextFor(on, customer, 1, head.SimeDate)));
        return SaveSlip(on, edit);
    }
    bool sell(double quantity) { return sell(db, customerId, goods, quantity, Day); }

    // A purchase slip in the given state with one line per (food, quantity, received), saved through
    // this connection or another seat's.
    bool buy(const QString &card, const QList<std::tuple<int, double, bool>> &lines, Db *seat = nullptr)
    {
        QList<std::tuple<int, double, bool, const char *>> priced;
        for (const auto &[foodsId, quantity, received] : lines)
            priced << std::tuple<int, double, bool, const char *>{foodsId, quantity, received, "100"};
        return buyAt(card, priced, seat);
    }
    // The same with a net price per line.
    bool buyAt(const QString &card, const QList<std::tuple<int, double, bool, const char *>> &lines, Db *seat = nullptr)
    {
        Db &on = seat ? *seat : db;
        PurchaseSlipEdit edit;
        SireMastRow &head = edit.slip.head;
        head.Card = card;
        head.SupplierID = supplierId;
        head.HachuDate = Day.addDays(-2);
        head.SiireDate = Day;
        head.SimeDate = QDate(2024, 4, 30);
        head.SihaDate = QDate(2024, 5, 31);
        head.Fix_0 = 2;
        head.Taxjob = 1;
        int item = 0;
        for (const auto &[foodsId, quantity, received, price] : lines) {
            SireDetlRow l;
            l.ItemNo = ++item;
            l.FoodsID = foodsId;
            l.Taxation = Standard;
            l.Price = yen(price);
            l.JunPrice = yen(price);
            l.Number = quantity;
            l.Kenpin = received;
            DbQuery q(db, QStringLiteral("SELECT Number FROM FoodsPri WHERE ID = ?"));
            q.bind(0, foodsId);
            l.Contents = q.first() ? q.real(0) : 0;
            edit.slip.lines << l;
        }
        head.setTotals(CalcPurchaseSlip(edit.slip.lines, PurchaseTaxContextFor(on, supplierId, 1, head.SimeDate)));
        return SavePurchaseSlip(on, edit);
    }

    // An in/out slip with a line per (food, contents, in, out).
    bool inOut(const QList<std::tuple<int, double, QString, QString>> &lines)
    {
        InOutSlipEdit edit;
        edit.slip.ShipDate = Day;
        edit.slip.EditAdju = QStringLiteral("廃棄");
        int item = 0;
        for (const auto &[foodsId, contents, arrival, shipment] : lines) {
            InOutLine l;
            l.ItemNo = ++item;
            l.FoodsID = foodsId;
            l.Number = contents;
            l.Arrival = arrival;
            l.Shipment = shipment;
            edit.slip.lines << l;
        }
        return SaveInOutSlip(db, edit);
    }

    // A stock-take with one line: food g short by -1.5 (a surplus) at 10 a bag; then a line of food k
    // 0.00001 short written straight into the table (the window cannot take so small a figure).
    qint64 stockTake()
    {
        StockTakeEdit edit;
        edit.take.AdjuDate = QDate(2024, 4, 30);
        edit.take.EditAdju = QStringLiteral("４月棚卸");
        edit.take.PriceRate = 100;
        TanaLine l;
        l.FoodsID = g;
        l.Number = 10;
        l.book = 2;
        l.counted = 3.5;
        l.difference = -1.5;
        l.price = yen("100");
        l.value = yen("350");
        edit.take.lines = {l};
        if (!SaveStockTake(db, edit))
            return 0;
        DbQuery(db, QStringLiteral("INSERT INTO AdjuDetl (ID, ItemNo, FoodsID, Difference, Number) VALUES (?, 2, ?, 0.00001, 1)"))
            .bind(0, edit.take.ID)
            .bind(1, k)
            .exec();
        return edit.take.ID;
    }
};

// The journal as text lines, RecordID aside, in a fixed order.
QStringList journal(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT Card, CardID, ItemNo, FoodsID, NumberL, NumberR, OutInFlag, WillDate, DueDate, "
                                 "Pros, CardNo FROM Stockfoods ORDER BY Card, CardID, ItemNo, FoodsID"));
    q.exec();
    QStringList out;
    while (q.next()) {
        out << QStringLiteral("%1/%2/%3 food %4 in %5 out %6 %7 %8 %9 %10 no %11")
                   .arg(q.text(0))
                   .arg(q.int64(1))
                   .arg(q.integer(2))
                   .arg(q.integer(3))
                   .arg(q.real(4))
                   .arg(q.real(5))
                   .arg(q.boolean(6) ? QStringLiteral("on") : QStringLiteral("off"))
                   .arg(q.date(7).toString(Qt::ISODate), q.date(8).toString(Qt::ISODate),
                        q.isNull(9) ? QStringLiteral("NULL") : q.text(9))
                   .arg(q.int64(10));
    }
    return out;
}

QString row(Db &db, const QString &card, int foodsId)
{
    for (const QString &line : journal(db))
        if (line.startsWith(card + u'/') && line.contains(QStringLiteral(" food %1 ").arg(foodsId)))
            return line.section(QStringLiteral(" food "), 1);
    return QStringLiteral("none");
}

QDate histDate(Db &db)
{
    return ReadFoundInfo(db).HistDate;
}

// Every slip kind saved with stock keeping on, a carry-forward row, and a received slip saved while
// stock keeping was off.
struct Saved {
    QStringList before; // the journal the saves wrote
    qint64 takeId = 0;
};

Saved saveEverything(Shop &s)
{
    Saved out;
    s.stockKeeping(false);
    if (!s.buy(QString::fromUtf16(PurchaseCard::Received), {{s.h, 2, true}}))
        return out;
    s.stockKeeping(true);
    StockMove carry;
    carry.ItemNo = 1;
    carry.FoodsID = s.f;
    carry.NumberL = 7;
    carry.WillDate = carry.DueDate = QDate(2024, 3, 31);
    carry.Pros = QStringLiteral("繰越");
    AddStockMoves(s.db, StockMoveKind::CarryForward, 0, {carry});
    if (!s.sell(2) || !s.buy(QString::fromUtf16(PurchaseCard::OnHold), {{s.p, 3, false}, {s.f, 0, false}}) ||
        !s.inOut({{s.h, 1, QStringLiteral("0.33333"), QString()}, {s.p, 0.1, QString(), QStringLiteral("3")}}))
        return out;
    out.takeId = s.stockTake();
    out.before = journal(s.db);
    return out;
}

} // namespace

class tst_JournalRebuild : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    // The journal backups of server databases go among this home's safety backups.
    void initTestCase() { UsePrivateTestHome(); }
    void rebuildGivesWhatTheSavesWrote();
    void discountMovesNoStock();
    void stockTakeDifferencePostsAlike_data();
    void stockTakeDifferencePostsAlike();
    void nothingChangesWhenTheRunStops_data();
    void nothingChangesWhenTheRunStops();
    void killedProcessChangesNothing();
    void leftoverOfAKilledBackupIsRemoved_data();
    void leftoverOfAKilledBackupIsRemoved();
    void slipSavedMeanwhileLandsOnce();
    void stockTakeBesideOtherSeatsSlips();
    void stockKeepingOffEmptiesTheJournal();
    void questions_data();
    void questions();
};

void tst_JournalRebuild::rebuildGivesWhatTheSavesWrote()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop s(t.db());
    const Saved saved = saveEverything(s);
    QVERIFY2(saved.takeId > 0, qPrintable(messages.texts().join('\n')));
    QCOMPARE(messages.texts(), QStringList());

    // What the saves wrote, by hand.
    QCOMPARE(row(t.db(), QStringLiteral("3"), s.f), QStringLiteral("%1 in 0 out 1.5 on 2024-04-10 2024-04-10 売上 no 1").arg(s.f));
    QCOMPARE(row(t.db(), QStringLiteral("2"), s.p),
             QStringLiteral("%1 in 0.3 out 0 off 2024-04-08 2024-04-10 保留 no 2").arg(s.p));
    QCOMPARE(row(t.db(), QStringLiteral("4"), s.h), QStringLiteral("%1 in 0.3334 out 0 on 2024-04-10 2024-04-10 NULL no 1").arg(s.h));
    QCOMPARE(row(t.db(), QStringLiteral("4"), s.p), QStringLiteral("%1 in 0 out 0.3 on 2024-04-10 2024-04-10 NULL no 1").arg(s.p));
    QCOMPARE(row(t.db(), QStringLiteral("5"), s.g), QStringLiteral("%1 in 15 out 0 on 2024-04-30 2024-04-30 NULL no 1").arg(s.g));
    QCOMPARE(row(t.db(), QStringLiteral("5"), s.k), QStringLiteral("none"));
    QCOMPARE(row(t.db(), QStringLiteral("2"), s.h), QStringLiteral("none")); // saved while stock keeping was off

    const qint64 carryId = count(t.db(), QStringLiteral("SELECT RecordID FROM Stockfoods WHERE Card = '1'"));
    QVERIFY(AskJournalRebuild(t.db()));
    QCOMPARE(RunJournalRebuild(t.db(), Today, {}, Wait), JournalRunResult::Rebuilt);
    // The carry-forward row stays as it was, its record number too.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT RecordID FROM Stockfoods WHERE Card = '1'")), carryId);
    QCOMPARE(messages.texts(), QStringList({QStringLiteral("入出庫履歴（階層展開）の再処理を完了しました。")}));

    // The stock-take line of 0.00001 bags posts nothing, as the save would post it.
    QStringList expected = saved.before;
    expected << QStringLiteral("2/1/1 food %1 in 2 out 0 on 2024-04-08 2024-04-10 入荷 no 1").arg(s.h);
    expected.sort();
    QStringList got = journal(t.db());
    got.sort();
    QCOMPARE(got, expected);
    QCOMPARE(histDate(t.db()), Today);
    QVERIFY(QFile::exists(JournalBackupFileName(t.db())));
}

// A discount line (a price below zero, whatever the sign of its quantity: -1 at -58 is a discount
// taken back) moves no stock, on save and on rebuild alike; a return (a quantity below zero at a
// price of zero or more) still takes its goods out.
void tst_JournalRebuild::discountMovesNoStock()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop s(t.db());
    s.stockKeeping(true);
    const QString received = QString::fromUtf16(PurchaseCard::Received);
    QVERIFY(s.buyAt(received, {{s.g, 3, true, "500"}, {s.g, 1, true, "-500"}, {s.g, -1, true, "500"}, {s.g, -1, true, "-58"}}));
    const QStringList saved = journal(t.db());
    QCOMPARE(saved, (QStringList{QStringLiteral("2/1/1 food %1 in 30 out 0 on 2024-04-08 2024-04-10 入荷 no 1").arg(s.g),
                                 QStringLiteral("2/1/3 food %1 in -10 out 0 on 2024-04-08 2024-04-10 入荷 no 1").arg(s.g)}));
    QCOMPARE(BookStockOf(t.db(), s.g, Day), 20.0);
    QCOMPARE(RunJournalRebuild(t.db(), Today, {}, Wait), JournalRunResult::Rebuilt);
    QCOMPARE(journal(t.db()), saved);
}

void tst_JournalRebuild::stockTakeDifferencePostsAlike_data()
{
    QTest::addColumn<double>("contents"); // content units a purchase unit
    QTest::addColumn<double>("book");     // in purchase units
    QTest::addColumn<int>("cell");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("posted");  // the journal row's in and out, content units
    // 4 - 2.333 = 1.667 bottles of 0.75 L: 1.25025 L, cut at 4 decimals.
    QTest::newRow("0.75 L a bottle, short") << 0.75 << 4.0 << int(TanaCell::Counted) << "2.333" << "in 0 out 1.2502";
    // 1.667 x 0.33 = 0.55011 L.
    QTest::newRow("0.33 L a can, short") << 0.33 << 3.0 << int(TanaCell::Counted) << "1.333" << "in 0 out 0.5501";
    QTest::newRow("0.33 L a can, over") << 0.33 << 1.0 << int(TanaCell::Counted) << "2.667" << "in 0.5501 out 0";
    QTest::newRow("0.33 L a can, 4 decimals") << 0.33 << 3.0 << int(TanaCell::Counted) << "1.5" << "in 0 out 0.495";
    // 100 g in the book, 14.89955 g counted loose: 85.10045 g short.
    QTest::newRow("a loose count of 5 decimals") << 1000.0 << 0.1 << int(TanaCell::CountLoose) << "14.89955" << "in 0 out 85.1004";
}

// A stock-take's difference in content units is posted alike by the save and by the rebuild: the
// exact difference where it has at most 4 decimals, beyond them the save's cut toward zero, for
// contents with decimals and for a loose count typed with 5 decimals.
void tst_JournalRebuild::stockTakeDifferencePostsAlike()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(double, contents);
    QFETCH(double, book);
    QFETCH(int, cell);
    QFETCH(QString, typed);
    QFETCH(QString, posted);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop s(t.db());
    s.stockKeeping(true);
    const int food = s.food(QStringLiteral("W"), contents);
    StockTakeEdit edit;
    edit.take.AdjuDate = QDate(2024, 4, 30);
    edit.take.EditAdju = QStringLiteral("４月棚卸");
    TanaLine l;
    l.FoodsID = food;
    l.Number = contents;
    l.book = l.counted = book;
    l.price = yen("100");
    // As the grid takes a count: a loose count after its cases.
    if (TanaCell(cell) == TanaCell::CountLoose)
        QVERIFY(RecalcTanaLine(l, TanaCell::CountCases, QStringLiteral("0"), 0, 1));
    QVERIFY(RecalcTanaLine(l, TanaCell(cell), typed, 0, 1));
    edit.take.lines = {l};
    QVERIFY2(SaveStockTake(t.db(), edit), qPrintable(messages.texts().join(u'\n')));
    const QString saved = row(t.db(), QStringLiteral("5"), food);
    QCOMPARE(saved, QStringLiteral("%1 %2 on 2024-04-30 2024-04-30 NULL no 1").arg(food).arg(posted));
    QCOMPARE(RunJournalRebuild(t.db(), Today, {}, Wait), JournalRunResult::Rebuilt);
    QCOMPARE(row(t.db(), QStringLiteral("5"), food), saved);
}

void tst_JournalRebuild::nothingChangesWhenTheRunStops_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("result");
    QTest::newRow("中止 in the sales phase") << "cancel" << "処理を中止しました。" << int(JournalRunResult::Cancelled);
    QTest::newRow("a recipe that contains itself") << "cycle" << "入出庫履歴（階層展開）の再処理に失敗しました。"
                                                   << int(JournalRunResult::Failed);
    QTest::newRow("a row the journal refuses") << "refused" << "入出庫履歴（階層展開）の再処理に失敗しました。"
                                               << int(JournalRunResult::Failed);
}

void tst_JournalRebuild::nothingChangesWhenTheRunStops()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, how);
    QFETCH(QString, message);
    QFETCH(int, result);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop s(t.db());
    QVERIFY(saveEverything(s).takeId > 0);
    DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET HistDate = ?")).bind(0, QDate(2024, 2, 1)).exec();
    JournalRebuildHooks hooks;
    bool cancelShown = false;
    bool cancelVisible = false;
    hooks.salesPhase = [&](bool on) {
        cancelShown = cancelShown || on;
        cancelVisible = on;
    };
    if (how == u"cancel")
        hooks.aborted = [] { return true; };
    if (how == u"cycle")
        s.recipeLine(s.component, 2, 2, s.goods, QStringLiteral("1")); // C contains A, which contains C
    if (how == u"refused")
        DbQuery(t.db(), QStringLiteral("UPDATE ShipDetl SET ItemNo = 70000 WHERE ItemNo = 1")).exec(); // beyond the journal's WORD
    const QStringList before = DumpDatabase(t.db());
    messages.clear();

    QCOMPARE(int(RunJournalRebuild(t.db(), Today, hooks, Wait)), result);
    QCOMPARE(messages.last(), message);
    QCOMPARE(DumpDatabase(t.db()), before);
    QCOMPARE(histDate(t.db()), QDate(2024, 2, 1));
    QVERIFY(QFile::exists(JournalBackupFileName(t.db())));
    // "中止" showed during the sales phase and is hidden again.
    QVERIFY(cancelShown);
    QVERIFY(!cancelVisible);
}

void tst_JournalRebuild::killedProcessChangesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop s(t.db());
    QVERIFY(saveEverything(s).takeId > 0);
    const QStringList before = DumpDatabase(t.db());

    QProcess child;
    child.start(RebuildChildProgram(), {t.childLocation()});
    QCOMPARE(ReadChildLine(child), QByteArray("sales done"));
    child.kill();
    QVERIFY(WaitForChildEnd(child));
    t.endOtherSessions(); // and its server process, with the locks it held

    t.reopen();
    QCOMPARE(DumpDatabase(t.db()), before);
    QVERIFY(!histDate(t.db()).isValid());
}

void tst_JournalRebuild::leftoverOfAKilledBackupIsRemoved_data()
{
    QTest::addColumn<bool>("nextRun"); // else the next start of the program
    QTest::newRow("the next run") << true;
    QTest::newRow("the next start") << false;
}

// A process killed while it writes the journal's backup leaves its temporary file beside where
// the backup goes; the next rebuild, or the next start of the program on the database, removes it.
void tst_JournalRebuild::leftoverOfAKilledBackupIsRemoved()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, nextRun);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop s(t.db());
    QVERIFY(saveEverything(s).takeId > 0);
    const QFileInfo backup(JournalBackupFileName(t.db()));
    const auto parts = [&] {
        return backup.absoluteDir().entryList({QStringLiteral(".") + backup.fileName() + QStringLiteral(".*.part*")},
                                              QDir::Files | QDir::Hidden | QDir::System);
    };
    QCOMPARE(parts(), QStringList());

    QProcess child;
    child.start(RebuildChildProgram(), {t.childLocation(), QStringLiteral("backup")});
    QCOMPARE(ReadChildLine(child), QByteArray("backup written"));
    child.kill();
    QVERIFY(WaitForChildEnd(child));
    t.endOtherSessions();
    QVERIFY(!parts().isEmpty());

    if (nextRun) {
        QCOMPARE(int(RunJournalRebuild(t.db(), Today, {}, Wait)), int(JournalRunResult::Rebuilt));
        QVERIFY(backup.exists());
    } else {
        t.closeConnection();
        Tdm dm;
        PointSessionAt(dm, t);
        QVERIFY(dm.connectDatabase());
    }
    QCOMPARE(parts(), QStringList());
}

void tst_JournalRebuild::slipSavedMeanwhileLandsOnce()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop s(t.db());
    QVERIFY(saveEverything(s).takeId > 0);

    // Once the rebuild holds the slips, another seat saves a sales slip of 4 portions: it waits for
    // the rebuild and then writes its own rows.
    std::thread other;
    QSemaphore started;
    bool savedThere = false;
    JournalRebuildHooks hooks;
    hooks.step = [&](const QString &text) {
        if (text != QString::fromUtf16(JournalRebuildText::StepSales) || other.joinable())
            return;
        other = std::thread([&] {
            std::unique_ptr<Db> second = t.connect();
            started.release();
            savedThere = Shop::sell(*second, s.customerId, s.goods, 4, QDate(2024, 4, 20));
        });
        started.acquire();
    };
    QCOMPARE(RunJournalRebuild(t.db(), Today, hooks, Wait), JournalRunResult::Rebuilt);
    other.join();
    QVERIFY(savedThere);

    QStringList sales;
    for (const QString &line : journal(t.db()))
        if (line.startsWith(u"3/"))
            sales << line.section(u'/', 1);
    QCOMPARE(sales, QStringList({QStringLiteral("1/1 food %1 in 0 out 1.5 on 2024-04-10 2024-04-10 売上 no 1").arg(s.f),
                                 QStringLiteral("2/1 food %1 in 0 out 3 on 2024-04-20 2024-04-20 売上 no 2").arg(s.f)}));
}

void tst_JournalRebuild::stockKeepingOffEmptiesTheJournal()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop s(t.db());
    QVERIFY(saveEverything(s).takeId > 0);
    DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET HistDate = ?")).bind(0, QDate(2024, 2, 1)).exec();
    s.stockKeeping(false);
    messages.clear();
    messages.answer(MsgAnswer::Yes);
    messages.answer(MsgAnswer::Yes);
    QVERIFY(AskJournalRebuild(t.db()));
    QCOMPARE(RunJournalRebuild(t.db(), Today, {}, Wait), JournalRunResult::Cleared);
    QCOMPARE(messages.last(), QStringLiteral("入出庫履歴をすべて削除し在庫ゼロにしました。"));
    QCOMPARE(journal(t.db()), QStringList());
    QCOMPARE(histDate(t.db()), QDate(2024, 2, 1));
}

void tst_JournalRebuild::questions_data()
{
    QTest::addColumn<bool>("stockKeeping");
    QTest::addColumn<QDate>("histDate");
    QTest::addColumn<QList<int>>("answers"); // MsgAnswer, in order
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("goesOn");
    const QString off = QStringLiteral("在庫管理をしない設定になっています。\nすべての入出庫履歴を削除します。よろしいですか？");
    const QString again = QStringLiteral("2024/05/01 に入出庫履歴更新済みです。再実行しますか？");
    QTest::newRow("first run") << true << QDate() << QList<int>() << QStringList() << true;
    QTest::newRow("second run, yes") << true << Today << QList<int>{int(MsgAnswer::Yes)} << QStringList{again} << true;
    QTest::newRow("second run, no") << true << Today << QList<int>{int(MsgAnswer::No)} << QStringList{again} << false;
    QTest::newRow("stock keeping off, no") << false << Today << QList<int>{int(MsgAnswer::No)} << QStringList{off} << false;
    QTest::newRow("stock keeping off, yes twice") << false << Today << QList<int>{int(MsgAnswer::Yes), int(MsgAnswer::Yes)}
                                                  << QStringList{off, again} << true;
}

void tst_JournalRebuild::questions()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, stockKeeping);
    QFETCH(QDate, histDate);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, asked);
    QFETCH(bool, goesOn);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET StockFlg = ?, HistDate = ?")).bind(0, stockKeeping).bind(1, histDate).exec();
    for (int a : answers)
        messages.answer(MsgAnswer(a));
    QCOMPARE(AskJournalRebuild(t.db()), goesOn);
    QCOMPARE(messages.texts(), asked);
}

// A stock-take of foods F and G is saved while another seat saves a purchase and a sales slip of
// the same foods (between the stock-take's first checks and its transaction, while its question
// is open): every slip's journal rows are there once, as a rebuild from the slips writes them.
void tst_JournalRebuild::stockTakeBesideOtherSeatsSlips()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Meanwhile messages;
    Shop s(t.db());
    s.stockKeeping(true);
    QVERIFY(s.buy(QString::fromUtf16(PurchaseCard::Received), {{s.f, 4, true}, {s.g, 2, true}}));
    StockTakeEdit later;
    later.take.AdjuDate = Day.addDays(20);
    later.take.EditAdju = QStringLiteral("５月棚卸");
    later.take.lines = BuildStockTakeLines(t.db(), later.take.AdjuDate, StockTakeBasis::Standard, 100, 0, 0, 0);
    QVERIFY(SaveStockTake(t.db(), later));

    StockTakeEdit take;
    take.take.AdjuDate = Day;
    take.take.EditAdju = QStringLiteral("４月棚卸");
    take.take.lines = BuildStockTakeLines(t.db(), Day, StockTakeBasis::Standard, 100, 0, 0, 0);
    for (int i = 0; i < take.take.lines.size(); ++i)
        if (take.take.lines[i].FoodsID == s.f || take.take.lines[i].FoodsID == s.g)
            QVERIFY(RecalcTanaLine(take.take.lines[i], TanaCell::Counted, QStringLiteral("1.5"), 0, i + 1));
    std::unique_ptr<Db> seat = t.connect();
    bool otherSaved = false;
    messages.meanwhile = [&] {
        otherSaved = s.buy(QString::fromUtf16(PurchaseCard::Received), {{s.g, 3, true}, {s.f, 1, true}}, seat.get())
                     && Shop::sell(*seat, s.customerId, s.goods, 2, Day);
    };
    QVERIFY(SaveStockTake(t.db(), take));
    QVERIFY(otherSaved);

    QStringList saved = journal(t.db());
    saved.sort();
    QCOMPARE(saved.removeDuplicates(), 0);
    {
        DbQuery takeRows(t.db(), QStringLiteral("SELECT COUNT(*) FROM Stockfoods WHERE Card = '5' AND CardID = ?"));
        takeRows.bind(0, take.take.ID);
        QVERIFY(takeRows.first());
        QCOMPARE(takeRows.int64(0), qint64(2));
    }
    QVERIFY2(RunJournalRebuild(t.db(), Today, {}, Wait) == JournalRunResult::Rebuilt, qPrintable(messages.texts.join(u'\n')));
    QStringList rebuilt = journal(t.db());
    rebuilt.sort();
    QCOMPARE(saved, rebuilt);
}

QTEST_GUILESS_MAIN(tst_JournalRebuild)
#include "tst_journalrebuild.moc"
