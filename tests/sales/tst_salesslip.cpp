// Loading, saving and deleting sales slips on both engines: the stored rows with worked numbers,
// the order of the checks, slip numbers, stock movements, slips held by invoices and two seats.
#include "LedgerFixture.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/DbQuery.h"
#include "data/DbError.h"
#include "ledger/PartnerLock.h"
#include "masters/Customer.h"
#include "masters/Goods.h"
#include "sales/ClaimClosing.h"
#include "sales/SalesSlip.h"

#include <QSet>

#include <cmath>

#include <functional>
#include <thread>

using namespace ledgerfix;

namespace {

const QString SalesCard = QString::fromUtf16(StockMoveKind::Sales);

// The registers and settings a slip needs.
struct Shop : Books {
    explicit Shop(Db &db) : Books{db, CustomerClosingSide()} {}

    qint64 customer(int dealKind = 2, int taxFrac = 0)
    {
        static int no = 0;
        DbQuery q(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, Fix_0, Taxjob, TaxFrac) "
                                     "VALUES (?, ?, ?, 1, ?) RETURNING ID"));
        const int n = ++no;
        q.bind(0, QStringLiteral("C%1").arg(n)).bind(1, QStringLiteral("得意先%1").arg(n)).bind(2, dealKind);
        q.bind(3, taxFrac);
        return q.first() ? q.int64(0) : 0;
    }
    int goods(const QString &name, const char *price, const QString &taxation, int goodsNo = 0)
    {
        DbQuery q(db, QStringLiteral("INSERT INTO CostMast (CostName, Price, TaxFlg, Taxation, GoodsNo, Unit) "
                                     "VALUES (?, ?, ?, ?, ?, ?) RETURNING CostNo"));
        q.bind(0, name).bind(1, yen(price)).bind(2, false).bind(3, taxation).bind(4, goodsNo);
        q.bind(5, QStringLiteral("皿"));
        return q.first() ? q.integer(0) : 0;
    }
    void recipeLine(int costNo, int itemNo, int foodsId, const QString &number)
    {
        DbQuery(db, QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, FoodsID, NumberStr, Yield, clsid) "
                                   "VALUES (?, ?, ?, ?, 100, 1)"))
            .bind(0, costNo)
            .bind(1, itemNo)
            .bind(2, foodsId)
            .bind(3, number)
            .exec();
    }
    // An issued invoice of the customer, holding the slip when one is given.
    void invoice(qint64 customerId, const QDate &closing, qint64 slipId = 0) { issuedClosing(customerId, closing, slipId); }
};

SaleDetlRow line(int itemNo, int costNo, const QString &taxation, const char *price, double quantity)
{
    SaleDetlRow l;
    l.ItemNo = itemNo;
    l.CostNo = costNo;
    l.GoodsNo = costNo + 1000;
    l.Taxation = taxation;
    l.Price = yen(price);
    l.JunPrice = yen(price);
    l.Number = quantity;
    return l;
}

// A credit slip of the customer, its figures worked out as the window does before saving.
SalesSlipEdit slipOf(Db &db, qint64 customerId, int taxMode, const QDate &sales, const QDate &closing,
                     QList<SaleDetlRow> lines)
{
    SalesSlipEdit edit;
    SaleMastRow &h = edit.slip.head;
    h.CustomerID = customerId;
    h.SalesDate = sales;
    h.SimeDate = closing;
    h.SihaDate = closing.addMonths(1);
    h.Fix_0 = 2;
    h.TaxJob = taxMode;
    h.Man = 2;
    h.GuestType = 3;
    h.InTime = QTime(12, 30);
    h.Memo = QStringLiteral("備考");
    edit.slip.lines = std::move(lines);
    h.setTotals(CalcSalesSlip(edit.slip.lines, SalesTaxContextFor(db, customerId, taxMode, closing)));
    return edit;
}

void recalc(Db &db, SalesSlipEdit &edit)
{
    const SaleMastRow &h = edit.slip.head;
    edit.slip.head.setTotals(CalcSalesSlip(edit.slip.lines, SalesTaxContextFor(db, h.CustomerID, h.TaxJob, h.SimeDate)));
}

// The stored lines of a slip as "ItemNo: CostNo Price x Number = SubTotal" texts, tax lines with
// "-" where nothing is stored.
QStringList storedLines(Db &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT ItemNo, CostNo, Price, Number, SubTotal, Taxation FROM SaleDetl WHERE ID = ? "
                                 "ORDER BY ItemNo"));
    q.bind(0, id).exec();
    QStringList out;
    while (q.next()) {
        auto orDash = [&](int c, const QString &text) { return q.isNull(c) ? QStringLiteral("-") : text; };
        out << QStringLiteral("%1: %2 %3 x %4 = %5 %6")
                   .arg(q.integer(0))
                   .arg(orDash(1, QString::number(q.integer(1))), q.money(2).toString(),
                        orDash(3, QString::number(q.real(3))), q.money(4).toString(), orDash(5, q.text(5)));
    }
    return out;
}

// Answers Yes to the stock-take question, running `meanwhile` first: what another seat does between
// the save's first checks and its transaction.
class Meanwhile : public MessageSink {
public:
    explicit Meanwhile(std::function<void()> meanwhile) : m_meanwhile(std::move(meanwhile)) { m_previous = SetMessageSink(this); }
    ~Meanwhile() override { SetMessageSink(m_previous); }
    MsgAnswer show(MsgKind, MsgButtons buttons, const QString &text) override
    {
        texts << text;
        if (text.contains(QStringLiteral("棚卸し")) && m_meanwhile) {
            m_meanwhile();
            m_meanwhile = nullptr;
        }
        return buttons == MsgButtons::Ok ? MsgAnswer::Ok : MsgAnswer::Yes;
    }
    QStringList texts;

private:
    std::function<void()> m_meanwhile;
    MessageSink *m_previous = nullptr;
};

const QDate Sales(2024, 4, 10);
const QDate Closing(2024, 4, 30);

} // namespace

class tst_SalesSlip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void storedRows_data();
    void storedRows();
    void loadGivesBackWhatWasSaved();
    void quantitySumStoredWithoutNoise_data();
    void quantitySumStoredWithoutNoise();
    void checkOrder_data();
    void checkOrder();
    void refusedInputStoresNothing();
    void figuresBeyondTheirRangeStoreNothing_data();
    void figuresBeyondTheirRangeStoreNothing();
    void resavedNumberNeverLowersTheCounter();
    void stockMovements();
    void invoicedSlipRefusesChangeAndDelete();
    void changedByAnotherSeat();
    void closingInProgressKeepsSavesOut();
    void closingBetweenCheckAndSave();
    void deleteRemovesEverything();
    void twoSeatsGetDistinctNumbers();
    void linesChangedByAnotherSeat_data();
    void linesChangedByAnotherSeat();
    void slipDatesWithinRange_data();
    void slipDatesWithinRange();
    void customerDeleteNeverLeavesAnOrphan();
    void goodsDeletedWhileTheSlipIsSaved();
    void clearedWhileTheSlipIsSaved();
    void refusedOnceLocked_data();
    void refusedOnceLocked();
};

void tst_SalesSlip::storedRows_data()
{
    QTest::addColumn<int>("taxMode");
    QTest::addColumn<bool>("withLines");
    QTest::addColumn<QStringList>("header"); // SumTotal SumPrice1..3 Tax1 Tax2 Tax Total KNumber
    QTest::addColumn<QStringList>("lines");
    const QStringList goods{QStringLiteral("1: 1 1000 x 3 = 3000 課税"), QStringLiteral("3: 2 500 x 2 = 1000 軽８％"),
                            QStringLiteral("4: 3 200 x 1 = 200 非課税")};
    QTest::newRow("tax per slip") << 1 << true
                                  << QStringList{"4200", "3000", "1000", "200", "300", "80", "380", "4580", "3"}
                                  << goods + QStringList{"9111: - 4000 x - = 380 -", "9112: - 3000 x - = 300 -",
                                                         "9113: - 1000 x - = 80 -"};
    QTest::newRow("tax included") << 0 << true
                                  << QStringList{"4200", "3000", "1000", "200", "273", "74", "347", "4200", "3"}
                                  << goods;
    QTest::newRow("tax on the invoice") << 2 << true
                                        << QStringList{"4200", "3000", "1000", "200", "0", "0", "0", "4200", "3"}
                                        << goods;
    QTest::newRow("no goods line, tax per slip")
        << 1 << false << QStringList{"0", "0", "0", "0", "0", "0", "0", "0", "0"}
        << QStringList{"9111: - 0 x - = 0 -", "9112: - 0 x - = 0 -", "9113: - 0 x - = 0 -"};
}

// Closing 2024-04-30: goods lines stored in their rows, the header with the figures worked out,
// and in tax mode 1 the three tax lines.
void tst_SalesSlip::storedRows()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, taxMode);
    QFETCH(bool, withLines);
    QFETCH(QStringList, header);
    QFETCH(QStringList, lines);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    QList<SaleDetlRow> rows;
    if (withLines) {
        const int a = shop.goods(QStringLiteral("定食"), "1000", Standard);
        const int b = shop.goods(QStringLiteral("弁当"), "500", Reduced);
        const int d = shop.goods(QStringLiteral("券"), "200", Exempt);
        QCOMPARE(QList<int>({a, b, d}), QList<int>({1, 2, 3}));
        rows = {line(1, a, Standard, "1000", 3), SaleDetlRow{}, line(3, b, Reduced, "500", 2),
                line(4, d, Exempt, "200", 1)};
        rows[1].ItemNo = 2;
    }
    SalesSlipEdit edit = slipOf(t.db(), c, taxMode, Sales, Closing, rows);
    QVERIFY(SaveSlip(t.db(), edit));
    QCOMPARE(messages.texts(), QStringList());
    const qint64 id = edit.slip.head.ID;
    QVERIFY(id > 0);
    QCOMPARE(edit.slip.head.SalesNo, qint64(1));

    DbQuery q(t.db(), QStringLiteral("SELECT SumTotal, SumPrice1, SumPrice2, SumPrice3, Tax1, Tax2, Tax, Total, KNumber, "
                                     "Card, SalesNo, CustomerID FROM SaleMast WHERE ID = ?"));
    q.bind(0, id);
    QVERIFY(q.first());
    QStringList got;
    for (int i = 0; i < 8; ++i)
        got << q.money(i).toString();
    got << QString::number(q.integer(8));
    QCOMPARE(got, header);
    QCOMPARE(q.text(9), QStringLiteral("売上"));
    QCOMPARE(q.int64(10), qint64(1));
    QCOMPARE(q.int64(11), c);
    QCOMPARE(storedLines(t.db(), id), lines);
}

void tst_SalesSlip::loadGivesBackWhatWasSaved()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int a = shop.goods(QStringLiteral("定食"), "1000", Standard);
    const int b = shop.goods(QStringLiteral("弁当"), "500", Reduced);
    QList<SaleDetlRow> rows{line(2, a, Standard, "-300", 1), line(5, b, Reduced, "500", -2.5)};
    rows[0].Bikou = QStringLiteral("値引");
    rows[0].Genka = yen("120.5");
    SalesSlipEdit edit = slipOf(t.db(), c, 1, Sales, Closing, rows);
    edit.slip.head.OutTime = QTime(13, 5, 7);
    QVERIFY(SaveSlip(t.db(), edit));

    const std::optional<SalesSlipEdit> loaded = LoadSlip(t.db(), edit.slip.head.ID);
    QVERIFY(loaded);
    QVERIFY(loaded->asRead);
    // The stamp the save took of its lines (on a server from the rows its insert gave back) is the
    // one a load reads, so that the next save of either finds the lines unchanged.
    QVERIFY(edit.asRead);
    QCOMPARE(loaded->asRead->partsStamp(), edit.asRead->partsStamp());
    QCOMPARE(loaded->slip.head.totals(), edit.slip.head.totals());
    QCOMPARE(loaded->slip.head.SalesDate, Sales);
    QCOMPARE(loaded->slip.head.SihaDate, QDate(2024, 5, 30));
    QCOMPARE(loaded->slip.head.InTime, QTime(12, 30));
    QCOMPARE(loaded->slip.head.OutTime, QTime(13, 5, 7));
    QCOMPARE(loaded->slip.head.GuestType, 3);
    QCOMPARE(loaded->slip.head.GuestAge, -1);
    {
        // The age not chosen is stored as nothing.
        DbQuery q(t.db(), QStringLiteral("SELECT GuestType, GuestAge FROM SaleMast WHERE ID = ?"));
        q.bind(0, edit.slip.head.ID);
        QVERIFY(q.first());
        QCOMPARE(q.integer(0), 3);
        QVERIFY(q.isNull(1));
    }
    QCOMPARE(loaded->slip.head.Memo, QStringLiteral("備考"));
    QCOMPARE(loaded->slip.lines.size(), 2); // tax lines are not goods lines
    const SaleDetlRow &first = loaded->slip.lines[0];
    QCOMPARE(first.ItemNo, 2);
    QCOMPARE(first.CostName, QStringLiteral("定食"));
    QCOMPARE(first.Unit, QStringLiteral("皿"));
    QCOMPARE(first.Bikou, QStringLiteral("値引"));
    QCOMPARE(first.Waribiki, yen("-300"));
    QCOMPARE(first.Genka, yen("120.5"));
    QCOMPARE(loaded->slip.lines[1].Henpin, yen("-1250"));
    QCOMPARE(loaded->slip.lines[1].Number, -2.5);
    QVERIFY(!LoadSlip(t.db(), edit.slip.head.ID + 1));
}

void tst_SalesSlip::quantitySumStoredWithoutNoise_data()
{
    QTest::addColumn<QList<double>>("quantities");
    QTest::addColumn<double>("sum");
    QTest::newRow("three tenths") << QList<double>{0.1, 0.1, 0.1} << 0.3;
    QTest::newRow("a return") << QList<double>{2.7, -0.35, 1.05} << 3.4;
    QTest::newRow("four decimals") << QList<double>{0.0001, 0.3333} << 0.3334;
}

// The quantity sum of the header is stored at the four decimals of the slip's figures, not with the
// noise of a single-precision sum.
void tst_SalesSlip::quantitySumStoredWithoutNoise()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QList<double>, quantities);
    QFETCH(double, sum);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int a = shop.goods(QStringLiteral("定食"), "1000", Standard);
    QList<SaleDetlRow> rows;
    for (int i = 0; i < quantities.size(); ++i)
        rows << line(i + 1, a, Standard, "1000", quantities[i]);
    SalesSlipEdit edit = slipOf(t.db(), c, 1, Sales, Closing, rows);
    QCOMPARE(edit.slip.head.DNumber, sum);
    QVERIFY(SaveSlip(t.db(), edit));
    DbQuery q(t.db(), QStringLiteral("SELECT DNumber FROM SaleMast WHERE ID = ?"));
    q.bind(0, edit.slip.head.ID);
    QVERIFY(q.first());
    QCOMPARE(q.real(0), sum);
}

void tst_SalesSlip::checkOrder_data()
{
    // Every check from firstFailing on fails; the first of them speaks.
    QTest::addColumn<int>("firstFailing");
    QTest::addColumn<int>("dealKind");
    QTest::addColumn<QDate>("closing");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("saved");
    const QString closed = QStringLiteral("すでに\"2024/04/20\"に請求の締切処理が済んでいます。請求の取消しを行う必要があります。");
    const QString stockTake = QStringLiteral("2024/04/15 に棚卸しが行われています。よろしいですか？");
    const QDate c(2024, 4, 20);
    QTest::newRow("customer") << 1 << 2 << c << QStringLiteral("得意先名の選択が必要です。") << false;
    QTest::newRow("cleared period")
        << 2 << 2 << c
        << QStringLiteral("\"2024/04/10\"までの伝票は削除済みです。\"2024/04/11\"以降の伝票入力のみ有効です。") << false;
    QTest::newRow("closing before sale") << 3 << 2 << c << QStringLiteral("締め日は販売日以降の日付でなくてはなりません。")
                                         << false;
    QTest::newRow("collection before closing") << 4 << 2 << c
                                               << QStringLiteral("回収日は締め日以降の日付でなくてはなりません。") << false;
    QTest::newRow("invoice closed on the closing date") << 5 << 2 << c << closed << false;
    QTest::newRow("invoice closed later") << 5 << 1 << QDate(2024, 4, 19) << closed << false;
    QTest::newRow("stock-take, answered No") << 6 << 2 << c << stockTake << false;
    // A cash slip is never tested against invoices; a closing date after the invoice passes.
    QTest::newRow("cash slip skips the invoice test") << 5 << 0 << c << stockTake << false;
    QTest::newRow("closing after the invoice") << 5 << 2 << QDate(2024, 4, 21) << stockTake << false;
    QTest::newRow("all pass") << 7 << 2 << c << QString() << true;
}

void tst_SalesSlip::checkOrder()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, firstFailing);
    QFETCH(int, dealKind);
    QFETCH(QDate, closing);
    QFETCH(QString, message);
    QFETCH(bool, saved);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    SalesSlipEdit edit = slipOf(t.db(), c, 1, Sales, closing, {});
    edit.slip.head.Fix_0 = dealKind;
    auto fails = [&](int check) { return check >= firstFailing; };
    if (fails(1))
        edit.slip.head.CustomerID = c + 100; // not in the register
    if (fails(2))
        shop.setCompany(QStringLiteral("DelDate"), DbValue::param(Sales));
    if (fails(3))
        edit.slip.head.SimeDate = Sales.addDays(-1);
    if (fails(4))
        edit.slip.head.SihaDate = Sales.addDays(-2);
    if (fails(5))
        shop.invoice(c, QDate(2024, 4, 20));
    if (fails(6))
        shop.stockTake(QDate(2024, 4, 15));
    shop.stockTake(Sales); // a stock-take on the sales date asks nothing
    const QStringList before = DumpDatabase(t.db());

    ScriptedMessages messages;
    messages.answer(MsgAnswer::No);
    QCOMPARE(SaveSlip(t.db(), edit), saved);
    QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        QCOMPARE(messages.messages().front().kind, MsgKind::Warning);
        QCOMPARE(messages.messages().front().buttons, message == QStringLiteral("2024/04/15 に棚卸しが行われています。よろしいですか？")
                                                          ? MsgButtons::YesNo
                                                          : MsgButtons::Ok);
    }
    if (!saved) {
        QCOMPARE(DumpDatabase(t.db()), before);
        QCOMPARE(edit.slip.head.ID, qint64(0));
        QCOMPARE(edit.slip.head.SalesNo, qint64(0));
        QVERIFY(!edit.asRead);
    }
}

// Text the database cannot hold is refused with a message naming it; nothing is stored, and no
// number is taken.
void tst_SalesSlip::refusedInputStoresNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int a = shop.goods(QStringLiteral("定食"), "1000", Standard);
    const QStringList before = DumpDatabase(t.db());
    ScriptedMessages messages;

    SalesSlipEdit edit = slipOf(t.db(), c, 1, Sales, Closing, {line(1, a, Standard, "1000", 1)});
    edit.slip.lines[0].Bikou = QStringLiteral("あいうえおかきくけこさ"); // 22 bytes in 20
    QVERIFY(!SaveSlip(t.db(), edit));
    QCOMPARE(messages.messages().size(), size_t(1));
    QVERIFY2(messages.last().contains(QStringLiteral("Bikou")), qPrintable(messages.last()));

    edit = slipOf(t.db(), c, 1, Sales, Closing, {line(1, a, Standard, "1000", 1), line(1, a, Standard, "1000", 2)});
    QVERIFY(!SaveSlip(t.db(), edit));
    QCOMPARE(messages.last(), QStringLiteral("明細の行番号が正しくありません（1）。"));
    edit = slipOf(t.db(), c, 1, Sales, Closing, {line(9000, a, Standard, "1000", 1)});
    QVERIFY(!SaveSlip(t.db(), edit));

    edit = slipOf(t.db(), c, 1, Sales, Closing, {});
    edit.slip.head.Memo = QStringLiteral("\u2603");
    QVERIFY(!SaveSlip(t.db(), edit));
    QVERIFY2(messages.last().contains(QStringLiteral("Memo")), qPrintable(messages.last()));
    QCOMPARE(messages.messages().size(), size_t(4));
    QCOMPARE(DumpDatabase(t.db()), before);
}

// Lines whose figures the slip can't hold, or figures the window could not work out, are refused
// before anything is asked or written, naming the row and column.
void tst_SalesSlip::figuresBeyondTheirRangeStoreNothing_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<bool>("needsRecalc");
    QTest::addColumn<QString>("message");
    QTest::newRow("price x quantity beyond money") << "99999999999999" << 10.0 << false
                                                   << "2行目の金額が範囲外です。";
    QTest::newRow("quantity beyond money") << "1" << 1e16 << false << "2行目の数量が範囲外です。";
    QTest::newRow("quantity no number") << "1" << std::nan("") << false << "2行目の数量が範囲外です。";
    QTest::newRow("figures not worked out") << "1000" << 3.0 << true
                                            << "無効な数値が入力されました。数量と単価を直して再計算して下さい。";
}

void tst_SalesSlip::figuresBeyondTheirRangeStoreNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, price);
    QFETCH(double, quantity);
    QFETCH(bool, needsRecalc);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int a = shop.goods(QStringLiteral("定食"), "1000", Standard);
    const QStringList before = DumpDatabase(t.db());
    ScriptedMessages messages;
    // The amount and totals are those of the line before the refused text (1000 x 1).
    SalesSlipEdit edit = slipOf(t.db(), c, 1, Sales, Closing, {line(2, a, Standard, "1000", 1)});
    edit.slip.lines[0].Price = *Currency::parse(price);
    edit.slip.lines[0].Number = quantity;
    edit.needsRecalc = needsRecalc;
    QVERIFY(!SaveSlip(t.db(), edit));
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(DumpDatabase(t.db()), before);
}

// A new slip takes the next number; a typed number or a re-saved slip keeps its own and never
// sets the counter back.
void tst_SalesSlip::resavedNumberNeverLowersTheCounter()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    shop.counter(120);
    SalesSlipEdit five = slipOf(t.db(), c, 1, Sales, Closing, {});
    five.slip.head.SalesNo = 5;
    QVERIFY(SaveSlip(t.db(), five));
    QCOMPARE(shop.counter(), qint64(120));

    std::optional<SalesSlipEdit> again = LoadSlip(t.db(), five.slip.head.ID);
    QVERIFY(again);
    again->slip.head.Memo = QStringLiteral("訂正");
    QVERIFY(SaveSlip(t.db(), *again));
    QCOMPARE(again->slip.head.SalesNo, qint64(5));
    QCOMPARE(again->slip.head.ID, five.slip.head.ID);
    QCOMPARE(shop.counter(), qint64(120));

    SalesSlipEdit fresh = slipOf(t.db(), c, 1, Sales, Closing, {});
    QVERIFY(SaveSlip(t.db(), fresh));
    QCOMPARE(fresh.slip.head.SalesNo, qint64(121));
    SalesSlipEdit typed = slipOf(t.db(), c, 1, Sales, Closing, {});
    typed.slip.head.SalesNo = 500;
    QVERIFY(SaveSlip(t.db(), typed));
    QCOMPARE(shop.counter(), qint64(500));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleMast")), qint64(3));
    QCOMPARE(messages.texts(), QStringList());
}

// A goods item whose recipe holds food 70 twice (0.25 and 0.5 a portion), sold 2x, moves 1.5 of it
// in one row; another line with the same food has its own row. An edit always replaces the slip's
// movements, also when stock keeping was switched off meanwhile.
void tst_SalesSlip::stockMovements()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int g = shop.goods(QStringLiteral("カレー"), "800", Standard);
    const int h = shop.goods(QStringLiteral("サラダ"), "300", Standard);
    shop.recipeLine(g, 1, 70, QStringLiteral("0.25"));
    shop.recipeLine(g, 2, 71, QStringLiteral("1/3"));
    shop.recipeLine(g, 3, 70, QStringLiteral("0.5"));
    shop.recipeLine(h, 1, 70, QStringLiteral("0.1"));
    shop.stockKeeping(true);
    shop.counter(41);
    SalesSlipEdit edit = slipOf(t.db(), c, 1, Sales, Closing, {line(2, g, Standard, "800", 2), line(4, h, Standard, "300", 3)});
    QVERIFY(SaveSlip(t.db(), edit));
    const qint64 id = edit.slip.head.ID;

    auto moveOf = [&](int itemNo, int foodsId, double out) {
        StockMove m;
        m.ItemNo = itemNo;
        m.FoodsID = foodsId;
        m.NumberR = out;
        m.WillDate = Sales;
        m.DueDate = Sales;
        m.Pros = QStringLiteral("売上");
        m.CardNo = 42;
        return m;
    };
    QCOMPARE(ReadStockMoves(t.db(), SalesCard, id),
             (QList<StockMove>{moveOf(2, 70, 1.5), moveOf(2, 71, 0.6666), moveOf(4, 70, 0.3)}));

    // Sold 4 now: the old rows give way.
    edit.slip.lines = {line(2, g, Standard, "800", 4)};
    recalc(t.db(), edit);
    QVERIFY(SaveSlip(t.db(), edit));
    QCOMPARE(ReadStockMoves(t.db(), SalesCard, id), (QList<StockMove>{moveOf(2, 70, 3), moveOf(2, 71, 1.3332)}));

    // Stock keeping off: the slip keeps no movements.
    shop.stockKeeping(false);
    QVERIFY(SaveSlip(t.db(), edit));
    QVERIFY(ReadStockMoves(t.db(), SalesCard, id).isEmpty());
    SalesSlipEdit other = slipOf(t.db(), c, 1, Sales, Closing, {line(1, g, Standard, "800", 1)});
    QVERIFY(SaveSlip(t.db(), other));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM Stockfoods")), qint64(0));
    QCOMPARE(messages.texts(), QStringList());
}

// Once an issued invoice holds a slip, it can be neither changed nor deleted, whatever its dates
// and deal kind say now.
void tst_SalesSlip::invoicedSlipRefusesChangeAndDelete()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int g = shop.goods(QStringLiteral("定食"), "1000", Standard);
    ScriptedMessages messages;
    SalesSlipEdit edit = slipOf(t.db(), c, 1, Sales, Closing, {line(1, g, Standard, "1000", 1)});
    QVERIFY(SaveSlip(t.db(), edit));
    shop.invoice(c, Closing, edit.slip.head.ID);
    const QStringList before = DumpDatabase(t.db());
    const QString closed = QStringLiteral("すでに\"2024/04/30\"に請求の締切処理が済んでいます。請求の取消しを行う必要があります。");

    SalesSlipEdit moved = edit;
    moved.slip.head.SimeDate = QDate(2024, 5, 31); // after the invoice
    moved.slip.head.SihaDate = QDate(2024, 6, 30);
    QVERIFY(!SaveSlip(t.db(), moved));
    QCOMPARE(messages.last(), closed);
    SalesSlipEdit cash = edit;
    cash.slip.head.Fix_0 = 0;
    QVERIFY(!SaveSlip(t.db(), cash));
    QCOMPARE(messages.last(), closed);
    QCOMPARE(cash.slip.head.SalesNo, edit.slip.head.SalesNo);

    messages.clear();
    QVERIFY(!DeleteSlip(t.db(), edit));
    QCOMPARE(messages.texts(), (QStringList{QStringLiteral("伝票を削除します。よろしいですか？"), closed}));
    QCOMPARE(DumpDatabase(t.db()), before);
}

// Another seat changed (or deleted) the slip after it was read: the save and the delete are
// refused and change nothing.
void tst_SalesSlip::changedByAnotherSeat()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    ScriptedMessages messages;
    SalesSlipEdit edit = slipOf(t.db(), c, 1, Sales, Closing, {});
    QVERIFY(SaveSlip(t.db(), edit));
    auto seat = t.connect();
    std::optional<SalesSlipEdit> theirs = LoadSlip(*seat, edit.slip.head.ID);
    QVERIFY(theirs);
    edit.slip.head.Memo = QStringLiteral("こちら");
    QVERIFY(SaveSlip(t.db(), edit));

    const QStringList before = DumpDatabase(t.db());
    theirs->slip.head.Memo = QStringLiteral("あちら");
    QVERIFY(!SaveSlip(*seat, *theirs));
    QVERIFY(messages.last().startsWith(QStringLiteral("別のユーザーによって修正あるいは削除されました。")));
    QVERIFY(!DeleteSlip(*seat, *theirs));
    QVERIFY(messages.last().startsWith(QStringLiteral("別のユーザーによって修正あるいは削除されました。")));
    QCOMPARE(DumpDatabase(t.db()), before);

    // Deleted meanwhile.
    std::optional<SalesSlipEdit> fresh = LoadSlip(*seat, edit.slip.head.ID);
    QVERIFY(DeleteSlip(t.db(), edit));
    QVERIFY(!SaveSlip(*seat, *fresh));
    QVERIFY(messages.last().startsWith(QStringLiteral("別のユーザーによって修正あるいは削除されました。")));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleMast")), qint64(0));
}

// While another seat closes the customer's account, its slips can be neither saved nor deleted.
void tst_SalesSlip::closingInProgressKeepsSavesOut()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const qint64 d = shop.customer();
    ScriptedMessages messages;
    SalesSlipEdit edit = slipOf(t.db(), c, 1, Sales, Closing, {});
    QVERIFY(SaveSlip(t.db(), edit));
    const QString busy = QStringLiteral("別のユーザーが関連データを編集中で実行できませんでした。処理を中止します。");
    auto seat = t.connect();
    {
        PartnerLock closing(*seat, PartnerSide::Customer, {c}, PartnerLockMode::Sole);
        QVERIFY(closing.acquired());
        const QStringList before = DumpDatabase(t.db());
        SalesSlipEdit fresh = slipOf(t.db(), c, 1, Sales, Closing, {});
        QVERIFY(!SaveSlip(t.db(), fresh));
        QCOMPARE(messages.last(), busy);
        // Moving a slip to another customer needs the old customer's account too.
        SalesSlipEdit moved = edit;
        moved.slip.head.CustomerID = d;
        QVERIFY(!SaveSlip(t.db(), moved));
        QCOMPARE(messages.last(), busy);
        QVERIFY(!DeleteSlip(t.db(), edit));
        QCOMPARE(messages.last(), busy);
        QCOMPARE(DumpDatabase(t.db()), before);
        SalesSlipEdit other = slipOf(t.db(), d, 1, Sales, Closing, {});
        QVERIFY(SaveSlip(t.db(), other));
    }
    SalesSlipEdit moved = edit;
    moved.slip.head.CustomerID = d;
    QVERIFY(SaveSlip(t.db(), moved));
}

// An invoice issued on another seat after the save's first checks and before its transaction: the
// check inside the transaction refuses the save, and nothing is stored.
void tst_SalesSlip::closingBetweenCheckAndSave()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    shop.stockTake(QDate(2024, 4, 15)); // the question that lets the other seat act in between
    auto seat = t.connect();
    Books other{*seat, CustomerClosingSide()};
    Meanwhile sink([&] { other.issuedClosing(c, Closing); });
    SalesSlipEdit edit = slipOf(t.db(), c, 1, Sales, Closing, {});
    QVERIFY(!SaveSlip(t.db(), edit));
    QCOMPARE(sink.texts, (QStringList{QStringLiteral("2024/04/15 に棚卸しが行われています。よろしいですか？"),
                                      QStringLiteral("すでに\"2024/04/30\"に請求の締切処理が済んでいます。請求の取消しを行う必要があります。")}));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleMast")), qint64(0));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleClMat")), qint64(1));
}

void tst_SalesSlip::deleteRemovesEverything()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int g = shop.goods(QStringLiteral("カレー"), "800", Standard);
    shop.recipeLine(g, 1, 70, QStringLiteral("0.25"));
    shop.stockKeeping(true);
    ScriptedMessages messages;
    SalesSlipEdit keep = slipOf(t.db(), c, 1, Sales, Closing, {line(1, g, Standard, "800", 1)});
    QVERIFY(SaveSlip(t.db(), keep));
    const QStringList withOne = DumpDatabase(t.db());
    SalesSlipEdit edit = slipOf(t.db(), c, 1, Sales, Closing, {line(1, g, Standard, "800", 2)});
    QVERIFY(SaveSlip(t.db(), edit));

    messages.answer(MsgAnswer::No);
    QVERIFY(!DeleteSlip(t.db(), edit));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleMast")), qint64(2));
    shop.stockKeeping(false); // movements go whatever the setting
    QVERIFY(DeleteSlip(t.db(), edit));
    shop.stockKeeping(true);
    shop.counter(1);
    QCOMPARE(DumpDatabase(t.db()), withOne);
    QVERIFY(!DeleteSlip(t.db(), SalesSlipEdit{}));
    QCOMPARE(messages.last(), QStringLiteral("削除する伝票はありません。"));
}

// Two seats saving slips of one customer at the same time never get one number twice.
void tst_SalesSlip::twoSeatsGetDistinctNumbers()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int g = shop.goods(QStringLiteral("定食"), "1000", Standard);
    shop.recipeLine(g, 1, 70, QStringLiteral("1"));
    shop.stockKeeping(true);
    constexpr int perSeat = 15;
    auto openSeat = [&] {
        if (engine == DbEngine::PostgreSQL)
            return t.connect();
        SqliteOptions o;
        o.busyTimeoutMs = 120000; // wait for the other seat's save however long it takes
        return Db::openFolder(t.folder(), o);
    };
    QList<qint64> numbers[2];
    QString failures[2];
    auto work = [&](int seat, std::unique_ptr<Db> db) {
        for (int i = 0; i < perSeat; ++i) {
            SalesSlipEdit edit = slipOf(*db, c, 1, Sales, Closing, {line(1, g, Standard, "1000", 1)});
            if (!SaveSlip(*db, edit)) {
                failures[seat] += QStringLiteral("save %1 failed; ").arg(i);
                continue;
            }
            numbers[seat] << edit.slip.head.SalesNo;
        }
    };
    {
        std::thread a(work, 0, openSeat());
        std::thread b(work, 1, openSeat());
        a.join();
        b.join();
    }
    QVERIFY2(failures[0].isEmpty() && failures[1].isEmpty(), qPrintable(failures[0] + failures[1]));
    QSet<qint64> all;
    for (const QList<qint64> &list : numbers)
        for (qint64 n : list)
            all.insert(n);
    QCOMPARE(all.size(), 2 * perSeat);
    QCOMPARE(*std::max_element(all.cbegin(), all.cend()), qint64(2 * perSeat));
    QCOMPARE(shop.counter(), qint64(2 * perSeat));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(DISTINCT SalesNo) FROM SaleMast")), qint64(2 * perSeat));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(DISTINCT CardNo) FROM Stockfoods")), qint64(2 * perSeat));
}

// Seat B opened the slip before seat A changed only its lines (the header, totals included, stays
// as it was): B's save and delete are refused and A's lines kept; read again, B's change goes
// through.
void tst_SalesSlip::linesChangedByAnotherSeat_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("a line's remark") << QStringLiteral("remark");
    QTest::newRow("two quantities swapped") << QStringLiteral("swap");
    QTest::newRow("a line's goods item") << QStringLiteral("item");
}

void tst_SalesSlip::linesChangedByAnotherSeat()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, change);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int a = shop.goods(QStringLiteral("定食"), "1000", Standard);
    const int b = shop.goods(QStringLiteral("弁当"), "1000", Standard);
    const int d = shop.goods(QStringLiteral("丼"), "1000", Standard);
    ScriptedMessages messages;
    SalesSlipEdit mine = slipOf(t.db(), c, 1, Sales, Closing,
                                {line(1, a, Standard, "1000", 3), line(2, b, Standard, "1000", 2)});
    QVERIFY(SaveSlip(t.db(), mine));
    const qint64 id = mine.slip.head.ID;
    auto seat = t.connect();
    std::optional<SalesSlipEdit> theirs = LoadSlip(*seat, id);
    QVERIFY(theirs);

    const Currency total = mine.slip.head.Total;
    if (change == u"remark") {
        mine.slip.lines[0].Bikou = QStringLiteral("大盛り");
    } else if (change == u"swap") {
        std::swap(mine.slip.lines[0].Number, mine.slip.lines[1].Number);
        recalc(t.db(), mine);
    } else {
        mine.slip.lines[1].CostNo = d;
        recalc(t.db(), mine);
    }
    QCOMPARE(mine.slip.head.Total, total);
    QVERIFY(SaveSlip(t.db(), mine));
    const QStringList ours = storedLines(t.db(), id);
    const QStringList afterOurs = DumpDatabase(t.db());

    messages.clear();
    theirs->slip.head.Memo = QStringLiteral("あちら");
    QVERIFY(!SaveSlip(*seat, *theirs));
    QVERIFY(messages.last().startsWith(QStringLiteral("別のユーザーによって修正あるいは削除されました。")));
    QVERIFY(!DeleteSlip(*seat, *theirs));
    QVERIFY(messages.last().startsWith(QStringLiteral("別のユーザーによって修正あるいは削除されました。")));
    QCOMPARE(DumpDatabase(t.db()), afterOurs);

    theirs = LoadSlip(*seat, id);
    theirs->slip.head.Memo = QStringLiteral("あちら");
    QVERIFY(SaveSlip(*seat, *theirs));
    QCOMPARE(storedLines(t.db(), id), ours);
    // The slip as B stored it is B's to change again; A's copy is now the stale one.
    theirs->slip.lines[0].Bikou = QStringLiteral("少なめ");
    QVERIFY(SaveSlip(*seat, *theirs));
    mine.slip.head.Memo = QStringLiteral("こちら");
    QVERIFY(!SaveSlip(t.db(), mine));
    QVERIFY(messages.last().startsWith(QStringLiteral("別のユーザーによって修正あるいは削除されました。")));
}

// Sales, closing and collection dates: missing or outside 1900/01/01 .. 9999/12/31 refused with a
// message naming the date, nothing stored; the first and last days stored and read back.
void tst_SalesSlip::slipDatesWithinRange_data()
{
    QTest::addColumn<QDate>("sales");
    QTest::addColumn<QDate>("closing");
    QTest::addColumn<QDate>("due");
    QTest::addColumn<QString>("message");
    const QString range = QStringLiteral("は1900/01/01から9999/12/31までの日付で入力して下さい。");
    const QDate c(2024, 4, 30), d(2024, 5, 31);
    QTest::newRow("no sales date") << QDate() << c << d << QStringLiteral("販売日を入力して下さい。");
    QTest::newRow("sales in year 10000") << QDate(10000, 1, 5) << QDate(10000, 1, 31) << QDate(10000, 2, 28)
                                         << QStringLiteral("販売日") + range;
    QTest::newRow("sales in year -44") << QDate(-44, 3, 15) << c << d << QStringLiteral("販売日") + range;
    QTest::newRow("sales the day before 1900") << QDate(1899, 12, 31) << c << d << QStringLiteral("販売日") + range;
    QTest::newRow("no closing date") << Sales << QDate() << d << QStringLiteral("締め日を入力して下さい。");
    QTest::newRow("closing in year 10000") << Sales << QDate(10000, 1, 31) << QDate(10000, 2, 28)
                                           << QStringLiteral("締め日") + range;
    QTest::newRow("no collection date") << Sales << c << QDate() << QStringLiteral("回収日を入力して下さい。");
    QTest::newRow("first day") << QDate(1900, 1, 1) << QDate(1900, 1, 31) << QDate(1900, 2, 28) << QString();
    QTest::newRow("last day") << QDate(9999, 12, 31) << QDate(9999, 12, 31) << QDate(9999, 12, 31) << QString();
}

void tst_SalesSlip::slipDatesWithinRange()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, sales);
    QFETCH(QDate, closing);
    QFETCH(QDate, due);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int g = shop.goods(QStringLiteral("定食"), "1000", Standard);
    SalesSlipEdit edit = slipOf(t.db(), c, 1, Sales, Closing, {line(1, g, Standard, "1000", 1)});
    edit.slip.head.SalesDate = sales;
    edit.slip.head.SimeDate = closing;
    edit.slip.head.SihaDate = due;
    const QStringList before = DumpDatabase(t.db());
    ScriptedMessages messages;
    QCOMPARE(SaveSlip(t.db(), edit), message.isEmpty());
    if (!message.isEmpty()) {
        QCOMPARE(messages.texts(), QStringList{message});
        QCOMPARE(DumpDatabase(t.db()), before);
        return;
    }
    QCOMPARE(messages.texts(), QStringList());
    const std::optional<SalesSlipEdit> back = LoadSlip(t.db(), edit.slip.head.ID);
    QVERIFY(back);
    QCOMPARE(back->slip.head.SalesDate, sales);
    QCOMPARE(back->slip.head.SimeDate, closing);
    QCOMPARE(back->slip.head.SihaDate, due);
}

// A customer deleted by another seat and a slip of theirs saved, raced 200 times in turn at the
// three points where they can meet: the delete while the saving seat answers the stock-take
// question, after the save, and before it. Either the delete finds the slip and keeps the customer,
// or the save finds the customer gone and stores nothing: no slip is ever left without its
// customer. A delete waits for a save holding the customer's account and then gives up.
void tst_SalesSlip::customerDeleteNeverLeavesAnOrphan()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const int g = shop.goods(QStringLiteral("定食"), "1000", Standard);
    shop.stockTake(Sales.addDays(1)); // every save asks
    auto seat = t.connect();
    MessagesWithInterlude messages;
    const QString gone = QStringLiteral("この伝票の得意先は別のユーザーによって削除されました。得意先を選択し直して下さい。");
    int deleted = 0;
    for (int i = 0; i < 200; ++i) {
        messages.clear();
        const qint64 c = shop.customer();
        SalesSlipEdit edit = slipOf(t.db(), c, 1, Sales, Closing, {line(1, g, Standard, "1000", 1)});
        const std::optional<CustomerRow> row = LoadCustomer(*seat, c);
        QVERIFY(row);
        DeleteResult result = DeleteResult::InUse;
        const auto deleteIt = [&] { result = DeleteCustomer(*seat, *row); };
        bool saved = false;
        switch (i % 3) {
        case 0:
            messages.during = deleteIt;
            saved = SaveSlip(t.db(), edit);
            QCOMPARE(messages.last(), gone);
            break;
        case 1:
            saved = SaveSlip(t.db(), edit);
            deleteIt();
            break;
        default:
            deleteIt();
            saved = SaveSlip(t.db(), edit);
            break;
        }
        QCOMPARE(saved, result == DeleteResult::InUse);
        deleted += result == DeleteResult::Deleted ? 1 : 0;
    }
    QCOMPARE(deleted, 133); // rows 0, 3, ... while asked and 2, 5, ... before
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleMast M WHERE NOT EXISTS "
                                          "(SELECT 1 FROM Customer C WHERE C.ID = M.CustomerID)")),
             qint64(0));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleMast")), qint64(200 - 133));

    // While a seat saves a slip of the customer (its account held shared), the delete waits and
    // then gives up, deleting nothing.
    const qint64 c = shop.customer();
    const std::optional<CustomerRow> row = LoadCustomer(*seat, c);
    PartnerLock saving(t.db(), PartnerSide::Customer, {c}, PartnerLockMode::Shared);
    QVERIFY(saving.acquired());
    try {
        DeleteCustomer(*seat, *row);
        QFAIL("deleted while a slip was being saved");
    } catch (const DbError &e) {
        QCOMPARE(e.kind(), DbErrorKind::RelatedBusy);
    }
    QVERIFY(LoadCustomer(t.db(), c));
}

// A goods item deleted by another seat while the slip that sells it is being saved: the save is
// refused naming the line, nothing stored; a slip stored first keeps the item from being deleted.
void tst_SalesSlip::goodsDeletedWhileTheSlipIsSaved()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int a = shop.goods(QStringLiteral("定食"), "1000", Standard);
    const int b = shop.goods(QStringLiteral("弁当"), "500", Standard);
    shop.stockTake(Sales.addDays(1));
    auto seat = t.connect();
    MessagesWithInterlude messages;
    const std::optional<GoodsRow> item = LoadGoods(*seat, b);
    QVERIFY(item);
    GoodsUse use = GoodsUse::Sold;
    messages.during = [&] { use = DeleteGoods(*seat, *item); };
    SalesSlipEdit edit = slipOf(t.db(), c, 1, Sales, Closing, {line(1, a, Standard, "1000", 1), line(2, b, Standard, "500", 2)});
    QVERIFY(!SaveSlip(t.db(), edit));
    QCOMPARE(use, GoodsUse::None);
    QCOMPARE(messages.last(), QStringLiteral("2行目の商品は登録されていません。別のユーザーによって削除された可能性があります。"));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleMast")), qint64(0));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleDetl")), qint64(0));

    SalesSlipEdit kept = slipOf(t.db(), c, 1, Sales, Closing, {line(1, a, Standard, "1000", 1)});
    QVERIFY(SaveSlip(t.db(), kept));
    QCOMPARE(DeleteGoods(*seat, *LoadGoods(*seat, a)), GoodsUse::Sold);
}

// The cleared-up-to date moved past the slip's date by another seat while this one answers the
// stock-take question: the save is refused with the cleared message, nothing stored.
void tst_SalesSlip::clearedWhileTheSlipIsSaved()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int g = shop.goods(QStringLiteral("定食"), "1000", Standard);
    shop.stockTake(Sales.addDays(1));
    auto seat = t.connect();
    MessagesWithInterlude messages;
    messages.during = [&] {
        DbQuery(*seat, QStringLiteral("UPDATE FoundInfo SET DelDate = ?")).bind(0, Sales).exec();
    };
    SalesSlipEdit edit = slipOf(t.db(), c, 1, Sales, Closing, {line(1, g, Standard, "1000", 1)});
    QVERIFY(!SaveSlip(t.db(), edit));
    QCOMPARE(messages.texts().size(), 2);
    QCOMPARE(messages.last(), QStringLiteral("\"2024/04/10\"までの伝票は削除済みです。\"2024/04/11\"以降の伝票入力のみ有効です。"));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleMast")), qint64(0));
}

void tst_SalesSlip::refusedOnceLocked_data()
{
    // What another seat does while the saving seat answers the stock-take question: "customer"
    // deletes the customer, "goods" the goods item of line 2, "cleared" clears up to the sales date,
    // "closed" issues an invoice on the closing date.
    QTest::addColumn<QStringList>("meanwhile");
    QTest::addColumn<QString>("message"); // the first check that fails speaks; empty: saved
    const QString customerGone = QStringLiteral("この伝票の得意先は別のユーザーによって削除されました。得意先を選択し直して下さい。");
    const QString goodsGone = QStringLiteral("2行目の商品は登録されていません。別のユーザーによって削除された可能性があります。");
    const QString cleared = QStringLiteral("\"2024/04/10\"までの伝票は削除済みです。\"2024/04/11\"以降の伝票入力のみ有効です。");
    const QString closed = QStringLiteral("すでに\"2024/04/30\"に請求の締切処理が済んでいます。請求の取消しを行う必要があります。");
    using L = QStringList;
    QTest::newRow("customer gone") << L{"customer"} << customerGone;
    QTest::newRow("goods gone") << L{"goods"} << goodsGone;
    QTest::newRow("cleared") << L{"cleared"} << cleared;
    QTest::newRow("closed") << L{"closed"} << closed;
    QTest::newRow("customer and goods gone") << L{"goods", "customer"} << customerGone;
    QTest::newRow("goods gone, closed") << L{"closed", "goods"} << goodsGone;
    QTest::newRow("cleared, closed") << L{"closed", "cleared"} << cleared;
    QTest::newRow("cleared, goods gone") << L{"goods", "cleared"} << cleared;
    QTest::newRow("nothing meanwhile") << L{} << QString();
}

// What another seat changed between the first checks and the transaction is checked again once the
// rows are locked, the first check that fails speaking whichever ones failed together; nothing of
// the refused save is stored.
void tst_SalesSlip::refusedOnceLocked()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QStringList, meanwhile);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int a = shop.goods(QStringLiteral("定食"), "1000", Standard);
    const int b = shop.goods(QStringLiteral("弁当"), "500", Standard);
    shop.stockTake(Sales.addDays(1)); // the save asks
    auto seat = t.connect();
    Books other{*seat, CustomerClosingSide()};
    QStringList before;
    MessagesWithInterlude messages;
    messages.during = [&] {
        for (const QString &change : meanwhile) {
            if (change == u"customer")
                DbQuery(*seat, QStringLiteral("DELETE FROM Customer WHERE ID = ?")).bind(0, c).exec();
            else if (change == u"goods")
                DbQuery(*seat, QStringLiteral("DELETE FROM CostMast WHERE CostNo = ?")).bind(0, b).exec();
            else if (change == u"cleared")
                other.setCompany(QStringLiteral("DelDate"), DbValue::param(Sales));
            else if (change == u"closed")
                other.issuedClosing(c, Closing);
        }
        before = DumpDatabase(*seat);
    };
    SalesSlipEdit edit = slipOf(t.db(), c, 1, Sales, Closing, {line(1, a, Standard, "1000", 1), line(2, b, Standard, "500", 2)});
    QCOMPARE(SaveSlip(t.db(), edit), message.isEmpty());
    if (message.isEmpty()) {
        QCOMPARE(messages.texts().size(), 1);
        QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleDetl WHERE ItemNo < 9000")), qint64(2));
        return;
    }
    QCOMPARE(messages.texts().size(), 2);
    QCOMPARE(messages.last(), message);
    QCOMPARE(DumpDatabase(t.db()), before);
    QCOMPARE(edit.slip.head.ID, qint64(0));
}

QTEST_GUILESS_MAIN(tst_SalesSlip)
#include "tst_salesslip.moc"
