// Loading, saving and deleting purchase slips on both engines: the stored rows with worked numbers,
// the order of the checks, bad input, slip numbers, stock movements, last purchase prices, slips
// held by payment statements, failures midway and two seats.
#include "LedgerFixture.h"
#include "RowWrites.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/DbQuery.h"
#include "data/RowLocks.h"
#include "ledger/PartnerLock.h"
#include "masters/Food.h"
#include "masters/Supplier.h"
#include "purchasing/PurchaseSlipService.h"
#include "purchasing/PurchaseState.h"
#include "purchasing/SireClaimClosing.h"

#include <QSet>

#include <functional>
#include <thread>

using namespace ledgerfix;

namespace {

const QString PurchaseCardKind = QString::fromUtf16(StockMoveKind::Purchase);
const QString Received = QString::fromUtf16(PurchaseCard::Received);
const QString Ordered = QString::fromUtf16(PurchaseCard::Ordered);

// The registers and settings a slip needs.
struct Shop : Books {
    explicit Shop(Db &db) : Books{db, SupplierClosingSide()} {}

    qint64 supplier(int dealKind = 2, int taxFrac = 0)
    {
        static int no = 0;
        const int n = ++no;
        return insertReturning(db,
                               QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName, Fix_0, Taxjob, TaxFrac) "
                                              "VALUES (?, ?, ?, 1, ?) RETURNING ID"),
                               {DbValue::param(QStringLiteral("S%1").arg(n)),
                                DbValue::param(QStringLiteral("仕入先%1").arg(n)), DbValue::param(dealKind),
                                DbValue::param(taxFrac)});
    }
    int food(const QString &name, const char *price, const QString &taxation, double contents = 1,
             const char *lastPrice = "0")
    {
        return int(insertReturning(db,
                                   QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Price, TaxChk, Taxation, "
                                                  "Number, Unit, SiireUnit, LastPrice) "
                                                  "VALUES (?, ?, ?, ?, ?, ?, 'g', '袋', ?) RETURNING ID"),
                                   {DbValue::param(QStringLiteral("F-") + name), DbValue::param(name),
                                    DbValue::param(yen(price)), DbValue::param(false), DbValue::param(taxation),
                                    DbValue::param(contents), DbValue::param(yen(lastPrice))}));
    }
    Currency lastPrice(int foodId)
    {
        DbQuery q(db, QStringLiteral("SELECT LastPrice FROM FoodsPri WHERE ID = ?"));
        q.bind(0, foodId);
        return q.first() ? q.money(0) : yen("-1");
    }
    // An issued payment statement of the supplier, holding the slip when one is given.
    void statement(qint64 supplierId, const QDate &closing, qint64 slipId = 0) { issuedClosing(supplierId, closing, slipId); }
};

SireDetlRow line(int itemNo, int foodId, const QString &taxation, const char *price, double quantity,
                 bool received = true)
{
    SireDetlRow l;
    l.ItemNo = itemNo;
    l.FoodsID = foodId;
    l.Taxation = taxation;
    l.Price = yen(price);
    l.JunPrice = yen(price);
    l.Number = quantity;
    l.Kenpin = received;
    return l;
}

void recalc(Db &db, PurchaseSlipEdit &edit)
{
    const SireMastRow &h = edit.slip.head;
    edit.slip.head.setTotals(
        CalcPurchaseSlip(edit.slip.lines, PurchaseTaxContextFor(db, h.SupplierID, h.Taxjob, h.SimeDate)));
}

// A credit slip of the supplier, received, its figures worked out as the window does before saving.
PurchaseSlipEdit slipOf(Db &db, qint64 supplierId, int taxMode, const QDate &arrival, const QDate &closing,
                        QList<SireDetlRow> lines)
{
    PurchaseSlipEdit edit;
    SireMastRow &h = edit.slip.head;
    h.Card = Received;
    h.SupplierID = supplierId;
    h.HachuDate = arrival.addDays(-2);
    h.SiireDate = arrival;
    h.SimeDate = closing;
    h.SihaDate = closing.addMonths(1);
    h.Fix_0 = 2;
    h.Taxjob = taxMode;
    h.Memo = QStringLiteral("備考");
    h.SireNote = QStringLiteral("定期");
    edit.slip.lines = std::move(lines);
    recalc(db, edit);
    return edit;
}

// The stored lines of a slip as "ItemNo: FoodsID Price x Number = SubTotal Taxation" texts, tax
// lines with "-" where nothing is stored.
QStringList storedLines(Db &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT ItemNo, FoodsID, Price, Number, SubTotal, Taxation FROM SireDetl WHERE ID = ? "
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

const QDate Arrival(2024, 10, 10);

QString stockTakeQuestion()
{
    return QStringLiteral("2024/10/15 に棚卸しが行われています。よろしいですか？");
}
const QDate Closing(2024, 10, 31);

} // namespace

class tst_PurchaseSlip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void storedRows_data();
    void storedRows();
    void loadGivesBackWhatWasSaved();
    void checkOrder_data();
    void checkOrder();
    void badInputStoresNothing_data();
    void badInputStoresNothing();
    void slipNumbers();
    void stockMovements();
    void editWritesOnlyChangedMovements_data();
    void editWritesOnlyChangedMovements();
    void lastPrices();
    void discountsAndReturnsAreNoLastPrice();
    void taxRowsByTheClosingDate_data();
    void taxRowsByTheClosingDate();
    void lastPriceOfOneDay_data();
    void lastPriceOfOneDay();
    void failureMidwayLeavesNothing();
    void heldSlipRefusesChangeAndDelete();
    void clearedSlipStays_data();
    void clearedSlipStays();
    void discountMovesNoStock();
    void closingInProgressKeepsSavesOut();
    void rowHeldAloneKeepsTheSaveOut_data();
    void rowHeldAloneKeepsTheSaveOut();
    void closingBetweenCheckAndSave();
    void refusedOnceLocked_data();
    void refusedOnceLocked();
    void changedByAnotherSeat();
    void deleteRemovesEverything();
    void twoSeatsGetDistinctNumbers();
    void linesChangedByAnotherSeat();
    void linesAsReadCoverEveryRow_data();
    void linesAsReadCoverEveryRow();
    void slipDatesWithinRange_data();
    void slipDatesWithinRange();
    void deleteNeverLeavesAnOrphan_data();
    void deleteNeverLeavesAnOrphan();
};

void tst_PurchaseSlip::storedRows_data()
{
    QTest::addColumn<int>("taxMode");
    QTest::addColumn<QDate>("closing");
    QTest::addColumn<QStringList>("header"); // SumTotal SumPrice1..3 Tax1 Tax2 Tax Total JunTotal KNumber
    QTest::addColumn<QStringList>("lines");
    const QStringList foods{QStringLiteral("1: 1 1000 x 3 = 3000 課税"), QStringLiteral("3: 2 500 x 2 = 1000 軽８％"),
                            QStringLiteral("4: 3 200 x 1 = 200 非課税")};
    QTest::newRow("tax per slip after the tax date")
        << 1 << Closing << QStringList{"4200", "3000", "1000", "200", "300", "80", "380", "4580", "4200", "3"}
        << foods + QStringList{"9111: - 4000 x - = 380 -", "9112: - 3000 x - = 300 -", "9113: - 1000 x - = 80 -"};
    QTest::newRow("tax per slip before the tax date")
        << 1 << QDate(2019, 9, 30)
        << QStringList{"4200", "4000", "0", "200", "320", "0", "320", "4520", "4200", "3"}
        << foods + QStringList{"9111: - 4000 x - = 320 -"};
    QTest::newRow("tax included") << 0 << Closing
                                  << QStringList{"4200", "3000", "1000", "200", "273", "74", "347", "4200", "3853", "3"}
                                  << foods;
    QTest::newRow("tax on the statement")
        << 2 << Closing << QStringList{"4200", "3000", "1000", "200", "0", "0", "0", "4200", "4200", "3"} << foods;
}

// Lines stored in their rows, the header with the figures worked out, and in tax mode 1 the tax
// lines: all three from the tax-change date on, the total alone before it.
void tst_PurchaseSlip::storedRows()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, taxMode);
    QFETCH(QDate, closing);
    QFETCH(QStringList, header);
    QFETCH(QStringList, lines);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const int a = shop.food(QStringLiteral("牛肉"), "1000", Standard);
    const int b = shop.food(QStringLiteral("米"), "500", Reduced);
    const int d = shop.food(QStringLiteral("切手"), "200", Exempt);
    QCOMPARE(QList<int>({a, b, d}), QList<int>({1, 2, 3}));
    const QDate arrival = qMin(Arrival, closing);
    PurchaseSlipEdit edit = slipOf(t.db(), s, taxMode, arrival, closing,
                                   {line(1, a, Standard, "1000", 3), line(3, b, Reduced, "500", 2),
                                    line(4, d, Exempt, "200", 1)});
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    QCOMPARE(messages.texts(), QStringList());
    const qint64 id = edit.slip.head.ID;
    QVERIFY(id > 0);
    QCOMPARE(edit.slip.head.SiireNo, qint64(1));

    DbQuery q(t.db(), QStringLiteral("SELECT SumTotal, SumPrice1, SumPrice2, SumPrice3, Tax1, Tax2, Tax, Total, "
                                     "JunTotal, KNumber, Card, SiireNo, SupplierID, Taxjob FROM SireMast WHERE ID = ?"));
    q.bind(0, id);
    QVERIFY(q.first());
    QStringList got;
    for (int i = 0; i < 9; ++i)
        got << q.money(i).toString();
    got << QString::number(q.integer(9));
    QCOMPARE(got, header);
    QCOMPARE(q.text(10), Received);
    QCOMPARE(q.int64(11), qint64(1));
    QCOMPARE(q.int64(12), s);
    QCOMPARE(q.integer(13), taxMode);
    QCOMPARE(storedLines(t.db(), id), lines);

    // Re-saved in tax mode 0: the tax lines go.
    edit.slip.head.Taxjob = 0;
    recalc(t.db(), edit);
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    QCOMPARE(storedLines(t.db(), id), lines.mid(0, 3));
}

void tst_PurchaseSlip::loadGivesBackWhatWasSaved()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const int a = shop.food(QStringLiteral("牛肉"), "105", Standard, 500);
    const int b = shop.food(QStringLiteral("米"), "500", Reduced);
    PurchaseSlipEdit edit = slipOf(t.db(), s, 0, Arrival, Closing,
                                   {line(2, a, Standard, "105", 3), line(150, b, Reduced, "-500", -2.5, false)});
    edit.slip.head.Card = Ordered;
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    // 315 standard and 1250 reduced, tax included: 29 + 93.
    QCOMPARE(edit.slip.head.Tax1, yen("29"));
    QCOMPARE(edit.slip.head.Tax, yen("122"));
    QCOMPARE(edit.slip.head.JunTotal, yen("1443"));

    const std::optional<PurchaseSlipEdit> loaded = LoadPurchaseSlip(t.db(), edit.slip.head.ID);
    QVERIFY(loaded);
    QVERIFY(loaded->asRead);
    // The stamp the save took of its lines (on a server from the rows its insert gave back) is the
    // one a load reads, so that the next save of either finds the lines unchanged.
    QVERIFY(edit.asRead);
    QCOMPARE(loaded->asRead->partsStamp(), edit.asRead->partsStamp());
    QCOMPARE(loaded->slip.head.totals(), edit.slip.head.totals());
    QCOMPARE(loaded->slip.head.Card, Ordered);
    QCOMPARE(loaded->slip.head.HachuDate, Arrival.addDays(-2));
    QCOMPARE(loaded->slip.head.SihaDate, QDate(2024, 11, 30));
    QCOMPARE(loaded->slip.head.Memo, QStringLiteral("備考"));
    QCOMPARE(loaded->slip.head.SireNote, QStringLiteral("定期"));
    QCOMPARE(loaded->slip.lines.size(), 2);
    const SireDetlRow &first = loaded->slip.lines[0];
    QCOMPARE(first.ItemNo, 2);
    QCOMPARE(first.FoodsName, QStringLiteral("牛肉"));
    QCOMPARE(first.FoodsNo, QStringLiteral("F-牛肉"));
    QCOMPARE(first.Contents, 500.0);
    QCOMPARE(first.SiireUnit, QStringLiteral("袋"));
    QVERIFY(first.Kenpin);
    QCOMPARE(first.SubTotal, yen("315"));
    const SireDetlRow &last = loaded->slip.lines[1];
    QCOMPARE(last.ItemNo, 150);
    QVERIFY(!last.Kenpin);
    QCOMPARE(last.Number, -2.5);
    QCOMPARE(last.Henpin, yen("1250"));
    QCOMPARE(last.Waribiki, yen("1250"));
    QVERIFY(!LoadPurchaseSlip(t.db(), edit.slip.head.ID + 1));
}

void tst_PurchaseSlip::checkOrder_data()
{
    // The checks made to fail; the first of them speaks.
    QTest::addColumn<QList<int>>("failing");
    QTest::addColumn<int>("dealKind");
    QTest::addColumn<QDate>("closing");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("saved");
    const QString closed =
        QStringLiteral("すでに\"2024/10/20\"に支払の締切処理が済んでいます。締切の取消しを行う必要があります。");
    const QString stockTake = QStringLiteral("2024/10/15 に棚卸しが行われています。よろしいですか？");
    const QDate c(2024, 10, 20);
    auto from = [](int first) {
        QList<int> checks;
        for (int i = first; i <= 8; ++i)
            checks << i;
        return checks;
    };
    QTest::newRow("supplier") << from(1) << 2 << c << QStringLiteral("仕入先を選択して下さい。") << false;
    QTest::newRow("arrival on the cleared-up-to date")
        << from(2) << 2 << c
        << QStringLiteral("\"2024/10/10\"までの伝票はすでに削除済みです。\"2024/10/11\"以降の伝票入力のみ有効です。")
        << false;
    QTest::newRow("order after arrival") << from(3) << 2 << c
                                         << QStringLiteral("入荷日は発注日以降の日付でなくてはなりません。") << false;
    QTest::newRow("closing before arrival") << from(4) << 2 << c
                                            << QStringLiteral("締め日は入荷日以降の日付でなくてはなりません。") << false;
    QTest::newRow("payment before closing") << from(5) << 2 << c
                                            << QStringLiteral("支払日は締め日以降の日付でなくてはなりません。") << false;
    QTest::newRow("statement closed on the closing date") << from(6) << 2 << c << closed << false;
    QTest::newRow("statement closed later, pay each time") << from(6) << 1 << QDate(2024, 10, 19) << closed << false;
    QTest::newRow("no tax mode") << from(7) << 2 << c << QStringLiteral("消費税の区分を選択して下さい。") << false;
    QTest::newRow("stock-take after arrival, answered No") << from(8) << 2 << c << stockTake << false;
    // A cash slip is never tested against statements; a closing date after the statement passes.
    QTest::newRow("cash slip saves past a statement") << QList<int>{6} << 0 << c << QString() << true;
    QTest::newRow("closing after the statement") << QList<int>{6} << 2 << QDate(2024, 10, 21) << QString() << true;
    QTest::newRow("all pass") << QList<int>{} << 2 << c << QString() << true;
}

void tst_PurchaseSlip::checkOrder()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QList<int>, failing);
    QFETCH(int, dealKind);
    QFETCH(QDate, closing);
    QFETCH(QString, message);
    QFETCH(bool, saved);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const int f = shop.food(QStringLiteral("牛肉"), "1000", Standard);
    PurchaseSlipEdit edit = slipOf(t.db(), s, 1, Arrival, closing, {line(1, f, Standard, "1000", 1)});
    edit.slip.head.Fix_0 = dealKind;
    auto fails = [&](int check) { return failing.contains(check); };
    if (fails(1))
        edit.slip.head.SupplierID = s + 100; // not in the register
    if (fails(2))
        shop.setCompany(QStringLiteral("DelDate"), DbValue::param(Arrival));
    if (fails(3))
        edit.slip.head.HachuDate = Arrival.addDays(1);
    if (fails(4))
        edit.slip.head.SimeDate = Arrival.addDays(-1);
    if (fails(5))
        edit.slip.head.SihaDate = edit.slip.head.SimeDate.addDays(-1);
    if (fails(6))
        shop.statement(s, QDate(2024, 10, 20));
    if (fails(7))
        edit.slip.head.Taxjob = PurchaseTaxMode::None;
    if (fails(8))
        shop.stockTake(QDate(2024, 10, 15));
    shop.stockTake(Arrival); // a stock-take on the arrival date asks nothing
    const QStringList before = DumpDatabase(t.db());

    ScriptedMessages messages;
    messages.answer(MsgAnswer::No);
    QCOMPARE(SavePurchaseSlip(t.db(), edit), saved);
    QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        QCOMPARE(messages.messages().front().kind, MsgKind::Warning);
        QCOMPARE(messages.messages().front().buttons, message == stockTakeQuestion() ? MsgButtons::YesNo : MsgButtons::Ok);
    }
    if (!saved) {
        QCOMPARE(DumpDatabase(t.db()), before);
        QCOMPARE(edit.slip.head.ID, qint64(0));
        QCOMPARE(edit.slip.head.SiireNo, qint64(0));
        QVERIFY(!edit.asRead);
    } else {
        QCOMPARE(edit.slip.head.SiireNo, qint64(1));
    }
}

void tst_PurchaseSlip::badInputStoresNothing_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::addRow("quantity out of range") << "quantity" << QStringLiteral("3行目の数量が範囲外です。");
    QTest::addRow("quantity not a number") << "nan" << QStringLiteral("3行目の数量が範囲外です。");
    QTest::addRow("unknown food") << "food" << QStringLiteral("3行目の材料（ID 999）は材料台帳にありません。");
    QTest::addRow("row beyond 8999") << "row" << QStringLiteral("明細の行番号が正しくありません（9000）。");
    QTest::addRow("row given twice") << "twice" << QStringLiteral("明細の行番号が正しくありません（1）。");
    QTest::addRow("remark over its bytes")
        << "memo" << QStringLiteral("備考は半角120文字（全角60文字）以内で入力して下さい。");
    QTest::addRow("phrase with a character the database cannot hold")
        << "note" << QStringLiteral("摘要に使用できない文字（\u2603）があります。");
    // Money can't hold the amount of 99,999,999,999,999 x 10.
    QTest::addRow("amount beyond money") << "amount" << QStringLiteral("3行目の金額が範囲外です。");
    QTest::addRow("figures of a failed recalculation")
        << "stale" << QStringLiteral("無効な数値が入力されました。数量と単価を直して再計算して下さい。");
}

// Bad input is refused with a message naming the line or field; nothing is stored, no number taken,
// and the slip passed in is unchanged.
void tst_PurchaseSlip::badInputStoresNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, fault);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const int a = shop.food(QStringLiteral("牛肉"), "1000", Standard, 1000);
    PurchaseSlipEdit good = slipOf(t.db(), s, 1, Arrival, Closing,
                                   {line(1, a, Standard, "1000", 1), line(3, a, Standard, "1000", 2)});
    ScriptedMessages messages;
    QVERIFY(SavePurchaseSlip(t.db(), good));
    const QStringList before = DumpDatabase(t.db());

    for (bool stored : {false, true}) {
        PurchaseSlipEdit edit = stored ? good : slipOf(t.db(), s, 1, Arrival, Closing, good.slip.lines);
        SireDetlRow &third = edit.slip.lines[1];
        if (fault == u"quantity")
            third.Number = 2e9;
        else if (fault == u"nan")
            third.Number = std::numeric_limits<double>::quiet_NaN();
        else if (fault == u"food")
            third.FoodsID = 999;
        else if (fault == u"row")
            third.ItemNo = 9000;
        else if (fault == u"twice")
            third.ItemNo = 1;
        else if (fault == u"memo")
            edit.slip.head.Memo = QString(61, QChar(u'あ'));
        else if (fault == u"note")
            edit.slip.head.SireNote = QStringLiteral("\u2603");
        else if (fault == u"stale")
            edit.needsRecalc = true;
        else if (fault == u"amount") {
            third.Price = *Currency::parse(QStringLiteral("99999999999999"));
            third.Number = 10;
        }
        const PurchaseSlipEdit copy = edit;
        messages.clear();
        QVERIFY(!SavePurchaseSlip(t.db(), edit));
        QCOMPARE(messages.texts(), QStringList{message});
        QCOMPARE(DumpDatabase(t.db()), before);
        QCOMPARE(edit.slip.head.SiireNo, copy.slip.head.SiireNo);
        QCOMPARE(edit.slip.head.ID, copy.slip.head.ID);
    }
}

// A new slip takes the next number; a re-saved slip keeps its own and never sets the counter back.
void tst_PurchaseSlip::slipNumbers()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    PurchaseSlipEdit five = slipOf(t.db(), s, 1, Arrival, Closing, {});
    five.slip.head.SiireNo = 5;
    QVERIFY(SavePurchaseSlip(t.db(), five));
    shop.counter(120);

    std::optional<PurchaseSlipEdit> again = LoadPurchaseSlip(t.db(), five.slip.head.ID);
    QVERIFY(again);
    again->slip.head.Memo = QStringLiteral("訂正");
    QVERIFY(SavePurchaseSlip(t.db(), *again));
    QCOMPARE(again->slip.head.SiireNo, qint64(5));
    QCOMPARE(again->slip.head.ID, five.slip.head.ID);
    QCOMPARE(shop.counter(), qint64(120));

    PurchaseSlipEdit fresh = slipOf(t.db(), s, 1, Arrival, Closing, {});
    QVERIFY(SavePurchaseSlip(t.db(), fresh));
    QCOMPARE(fresh.slip.head.SiireNo, qint64(121));
    QCOMPARE(shop.counter(), qint64(121));
    QCOMPARE(messages.texts(), QStringList());
}

// One movement per line in content units rounded up at four decimals, effective when received,
// with the slip's dates, state and number; a re-save replaces them, also with stock keeping off,
// when the slip keeps none.
void tst_PurchaseSlip::stockMovements()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const int a = shop.food(QStringLiteral("粉"), "100", Standard, 0.333);
    const int b = shop.food(QStringLiteral("油"), "100", Standard, 1.00005);
    shop.stockKeeping(true);
    shop.counter(41);
    PurchaseSlipEdit edit = slipOf(t.db(), s, 1, Arrival, Closing,
                                   {line(2, a, Standard, "100", 3), line(5, b, Standard, "100", 1, false)});
    edit.slip.head.Card = Ordered;
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    const qint64 id = edit.slip.head.ID;

    auto moveOf = [&](int itemNo, int foodsId, double in, bool effective, const QString &state) {
        StockMove m;
        m.ItemNo = itemNo;
        m.FoodsID = foodsId;
        m.NumberL = in;
        m.OutInFlag = effective;
        m.WillDate = Arrival.addDays(-2);
        m.DueDate = Arrival;
        m.Pros = state;
        m.CardNo = 42;
        return m;
    };
    QCOMPARE(ReadStockMoves(t.db(), PurchaseCardKind, id),
             (QList<StockMove>{moveOf(2, a, 0.999, true, Ordered), moveOf(5, b, 1.0001, false, Ordered)}));

    // Received in full now: the old rows give way.
    edit.slip.head.Card = Received;
    edit.slip.lines[1].Kenpin = true;
    edit.slip.lines[1].Number = 2;
    recalc(t.db(), edit);
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    QCOMPARE(ReadStockMoves(t.db(), PurchaseCardKind, id),
             (QList<StockMove>{moveOf(2, a, 0.999, true, Received), moveOf(5, b, 2.0001, true, Received)}));

    // Stock keeping off: the slip keeps no movements.
    shop.stockKeeping(false);
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    QVERIFY(ReadStockMoves(t.db(), PurchaseCardKind, id).isEmpty());
    PurchaseSlipEdit other = slipOf(t.db(), s, 1, Arrival, Closing, {line(1, a, Standard, "100", 1)});
    QVERIFY(SavePurchaseSlip(t.db(), other));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM Stockfoods")), qint64(0));
    QCOMPARE(messages.texts(), QStringList());
}

void tst_PurchaseSlip::editWritesOnlyChangedMovements_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("written"); // journal rows inserted, updated, deleted
    QTest::newRow("nothing") << "nothing" << "0 0 0";
    QTest::newRow("a quantity") << "quantity" << "0 1 0";
    QTest::newRow("last line removed") << "last removed" << "0 0 1";
    QTest::newRow("first line removed") << "first removed" << "0 2 1";
    QTest::newRow("line added") << "added" << "1 0 0";
    QTest::newRow("received") << "received" << "0 3 0";
}

// A slip saved again writes only the movements that changed, and its movements are then in every
// column and in their order those a save writes when the slip has none stored.
void tst_PurchaseSlip::editWritesOnlyChangedMovements()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, edit);
    QFETCH(QString, written);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const int a = shop.food(QStringLiteral("粉"), "100", Standard);
    const int b = shop.food(QStringLiteral("油"), "100", Standard);
    const int c = shop.food(QStringLiteral("塩"), "100", Standard);
    shop.stockKeeping(true);
    PurchaseSlipEdit slip = slipOf(t.db(), s, 1, Arrival, Closing,
                                   {line(1, a, Standard, "100", 3), line(2, b, Standard, "100", 1, false),
                                    line(3, c, Standard, "100", 2)});
    slip.slip.head.Card = Ordered;
    QVERIFY(SavePurchaseSlip(t.db(), slip));
    const qint64 id = slip.slip.head.ID;
    if (edit == u"quantity") {
        slip.slip.lines[1].Number = 4;
    } else if (edit == u"last removed") {
        slip.slip.lines.removeLast();
    } else if (edit == u"first removed") {
        slip.slip.lines.removeFirst();
    } else if (edit == u"added") {
        slip.slip.lines << line(4, a, Standard, "100", 5);
    } else if (edit == u"received") {
        slip.slip.head.Card = Received;
    }
    recalc(t.db(), slip);
    const auto movements = [&] {
        return StoredRows(t.db(), QStringLiteral("SELECT Card, CardID, ItemNo, WillDate, DueDate, FoodsID, NumberL, NumberR, "
                                                 "Pros, OutInFlag, CardNo FROM Stockfoods ORDER BY RecordID"));
    };
    {
        RowWrites writes(t.db(), {QStringLiteral("Stockfoods")});
        QVERIFY(SavePurchaseSlip(t.db(), slip));
        QCOMPARE(writes.counts(QStringLiteral("Stockfoods")), written);
    }
    const QStringList inPlace = movements();
    MT_TRY(DeleteStockMoves(t.db(), PurchaseCardKind, id));
    QVERIFY(SavePurchaseSlip(t.db(), slip));
    QCOMPARE(inPlace, movements());
    QCOMPARE(messages.texts(), QStringList());
}

// The last purchase price of a food is the net price of its newest received line with a quantity:
// by arrival date, whatever order the slips are saved, changed or deleted in.
void tst_PurchaseSlip::lastPrices()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const int f = shop.food(QStringLiteral("卵"), "90", Standard, 1, "77");
    const int g = shop.food(QStringLiteral("塩"), "50", Standard, 1, "40");
    const QDate april10(2024, 4, 10), april20(2024, 4, 20), close(2024, 4, 30);
    PurchaseSlipEdit newer = slipOf(t.db(), s, 0, april20, close, {line(1, f, Standard, "132", 1)});
    newer.slip.lines[0].JunPrice = yen("120");
    QVERIFY(SavePurchaseSlip(t.db(), newer));
    QCOMPARE(shop.lastPrice(f), yen("120"));
    PurchaseSlipEdit older = slipOf(t.db(), s, 0, april10, close, {line(1, f, Standard, "110", 1)});
    older.slip.lines[0].JunPrice = yen("100");
    QVERIFY(SavePurchaseSlip(t.db(), older));
    QCOMPARE(shop.lastPrice(f), yen("120")); // the older purchase does not win
    older.slip.head.Memo = QStringLiteral("再保存");
    QVERIFY(SavePurchaseSlip(t.db(), older));
    QCOMPARE(shop.lastPrice(f), yen("120"));

    // A line filled from the food list without a quantity, or not received, changes nothing.
    PurchaseSlipEdit bulk = slipOf(t.db(), s, 0, QDate(2024, 4, 25), close,
                                   {line(1, f, Standard, "999", 0), line(2, g, Standard, "999", 1, false)});
    QVERIFY(SavePurchaseSlip(t.db(), bulk));
    QCOMPARE(shop.lastPrice(f), yen("120"));
    QCOMPARE(shop.lastPrice(g), yen("40"));

    // The newer one unchecked, then checked again, then deleted.
    newer.slip.lines[0].Kenpin = false;
    newer.slip.head.Card = Ordered;
    QVERIFY(SavePurchaseSlip(t.db(), newer));
    QCOMPARE(shop.lastPrice(f), yen("100"));
    newer.slip.lines[0].Kenpin = true;
    QVERIFY(SavePurchaseSlip(t.db(), newer));
    QCOMPARE(shop.lastPrice(f), yen("120"));
    QVERIFY(DeletePurchaseSlip(t.db(), newer));
    QCOMPARE(shop.lastPrice(f), yen("100"));
    // The food moved off the older slip: no line is left, the price stays.
    older.slip.lines[0].FoodsID = g;
    QVERIFY(SavePurchaseSlip(t.db(), older));
    QCOMPARE(shop.lastPrice(f), yen("100"));
    QCOMPARE(shop.lastPrice(g), yen("100"));
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("伝票を削除します。よろしいですか？")});
}

// A discount (price below zero) or a return (quantity below zero) of a food is no purchase price:
// neither later on the same slip nor on a newer slip does it become the food's last price, and
// deleting the real purchase falls back to the one before it, never to a return.
void tst_PurchaseSlip::discountsAndReturnsAreNoLastPrice()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const int f = shop.food(QStringLiteral("台所用洗剤"), "398", Standard, 1, "0");
    const QDate close(2024, 4, 30);
    PurchaseSlipEdit first = slipOf(t.db(), s, 1, QDate(2024, 4, 5), close, {line(1, f, Standard, "380", 2)});
    QVERIFY(SavePurchaseSlip(t.db(), first));
    PurchaseSlipEdit bought = slipOf(t.db(), s, 1, QDate(2024, 4, 10), close,
                                     {line(1, f, Standard, "398", 3), line(2, f, Standard, "-100", 1),
                                      line(3, f, Standard, "398", -1), line(4, f, Standard, "-50", -1)});
    QVERIFY(SavePurchaseSlip(t.db(), bought));
    QCOMPARE(shop.lastPrice(f), yen("398"));
    PurchaseSlipEdit returned = slipOf(t.db(), s, 1, QDate(2024, 4, 20), close,
                                       {line(1, f, Standard, "410", -2), line(2, f, Standard, "-30", 1)});
    QVERIFY(SavePurchaseSlip(t.db(), returned));
    QCOMPARE(shop.lastPrice(f), yen("398"));
    QVERIFY(DeletePurchaseSlip(t.db(), bought));
    QCOMPARE(shop.lastPrice(f), yen("380"));
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("伝票を削除します。よろしいですか？")});
}

// Arrived before the tax change, closed after it: the rate rows of the tax are stored by the closing
// date, as the figures are worked out.
void tst_PurchaseSlip::taxRowsByTheClosingDate_data()
{
    QTest::addColumn<QDate>("taxDate"); // the company's tax-change date; invalid: not set (2019/10/01)
    QTest::addColumn<QStringList>("taxLines");
    const QStringList byRate{"9111: - 1500 x - = 140 -", "9112: - 1000 x - = 100 -", "9113: - 500 x - = 40 -"};
    QTest::newRow("closing after the default tax date") << QDate() << byRate;
    QTest::newRow("closing on the company's tax date") << QDate(2019, 10, 31) << byRate;
    QTest::newRow("closing before the company's tax date") << QDate(2019, 11, 1) << QStringList{"9111: - 1500 x - = 120 -"};
}

// The tax lines of a slip closed from the company's tax-change date on give each rate its line.
void tst_PurchaseSlip::taxRowsByTheClosingDate()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, taxDate);
    QFETCH(QStringList, taxLines);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    if (taxDate.isValid())
        shop.setCompany(QStringLiteral("TaxDate"), DbValue::param(taxDate));
    const qint64 s = shop.supplier();
    const int a = shop.food(QStringLiteral("牛肉"), "1000", Standard);
    const int b = shop.food(QStringLiteral("米"), "500", Reduced);
    PurchaseSlipEdit edit = slipOf(t.db(), s, 1, QDate(2019, 9, 25), QDate(2019, 10, 31),
                                   {line(1, a, Standard, "1000", 1), line(2, b, Reduced, "500", 1)});
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    QCOMPARE(storedLines(t.db(), edit.slip.head.ID),
             QStringList({QStringLiteral("1: %1 1000 x 1 = 1000 課税").arg(a), QStringLiteral("2: %1 500 x 1 = 500 軽８％").arg(b)})
                 + taxLines);
    QCOMPARE(messages.texts(), QStringList());
}

void tst_PurchaseSlip::lastPriceOfOneDay_data()
{
    QTest::addColumn<qint64>("firstNo");  // the slip saved first (the lower ID)
    QTest::addColumn<qint64>("secondNo"); // the slip saved second
    QTest::addColumn<QString>("last");
    // Of one arrival date the higher slip number wins, whatever the order of saving.
    QTest::newRow("second numbered higher") << qint64(5) << qint64(9) << QStringLiteral("200");
    QTest::newRow("first numbered higher") << qint64(9) << qint64(5) << QStringLiteral("100");
}

// Two slips of one food arriving on the same day: the last price is the one of the higher slip
// number; within a slip, of the higher line.
void tst_PurchaseSlip::lastPriceOfOneDay()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(qint64, firstNo);
    QFETCH(qint64, secondNo);
    QFETCH(QString, last);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const int f = shop.food(QStringLiteral("卵"), "90", Standard, 1, "77");
    PurchaseSlipEdit first = slipOf(t.db(), s, 2, Arrival, Closing, {line(1, f, Standard, "100", 1)});
    first.slip.head.SiireNo = firstNo;
    first.slip.lines[0].JunPrice = yen("100");
    QVERIFY(SavePurchaseSlip(t.db(), first));
    PurchaseSlipEdit second = slipOf(t.db(), s, 2, Arrival, Closing, {line(1, f, Standard, "200", 1)});
    second.slip.head.SiireNo = secondNo;
    second.slip.lines[0].JunPrice = yen("200");
    QVERIFY(SavePurchaseSlip(t.db(), second));
    QVERIFY(second.slip.head.ID > first.slip.head.ID);
    QCOMPARE(shop.lastPrice(f), yen(last.toLatin1().constData()));

    // A later line of the same food on the winning slip wins within it.
    PurchaseSlipEdit &winner = firstNo > secondNo ? first : second;
    std::optional<PurchaseSlipEdit> again = LoadPurchaseSlip(t.db(), winner.slip.head.ID);
    QVERIFY(again);
    SireDetlRow later = line(4, f, Standard, "300", 1);
    later.JunPrice = yen("300");
    SireDetlRow earlier = again->slip.lines[0];
    again->slip.lines = {later};
    earlier.ItemNo = 2;
    again->slip.lines.prepend(earlier);
    recalc(t.db(), *again);
    QVERIFY(SavePurchaseSlip(t.db(), *again));
    QCOMPARE(shop.lastPrice(f), yen("300"));
    QCOMPARE(messages.texts(), QStringList());
}

// A statement that fails at line 3 rolls the whole save back and is reported.
void tst_PurchaseSlip::failureMidwayLeavesNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const int f = shop.food(QStringLiteral("卵"), "90", Standard, 1, "77");
    shop.stockKeeping(true);
    ScriptedMessages messages;
    PurchaseSlipEdit stored = slipOf(t.db(), s, 1, Arrival, Closing, {line(1, f, Standard, "100", 1)});
    QVERIFY(SavePurchaseSlip(t.db(), stored));
    if (engine == DbEngine::SQLite) {
        t->exec(QStringLiteral("CREATE TRIGGER refuse_line3 BEFORE INSERT ON SireDetl WHEN NEW.ItemNo = 3 "
                               "BEGIN SELECT RAISE(ABORT, 'line 3 refused'); END"));
    } else {
        t->exec(QStringLiteral("CREATE FUNCTION refuse_line3() RETURNS trigger AS $$ BEGIN "
                               "IF NEW.ItemNo = 3 THEN RAISE EXCEPTION 'line 3 refused'; END IF; "
                               "RETURN NEW; END $$ LANGUAGE plpgsql"));
        t->exec(QStringLiteral("CREATE TRIGGER refuse_line3 BEFORE INSERT ON SireDetl FOR EACH ROW "
                               "EXECUTE FUNCTION refuse_line3()"));
    }
    const QStringList before = DumpDatabase(t.db());
    const QList<SireDetlRow> lines{line(1, f, Standard, "200", 1), line(2, f, Standard, "200", 2),
                                   line(3, f, Standard, "200", 3)};
    for (bool isNew : {true, false}) {
        PurchaseSlipEdit edit = isNew ? slipOf(t.db(), s, 1, Arrival, Closing, lines) : stored;
        if (!isNew) {
            edit.slip.lines = lines;
            recalc(t.db(), edit);
        }
        const PurchaseSlipEdit copy = edit;
        messages.clear();
        QVERIFY(!SavePurchaseSlip(t.db(), edit));
        QCOMPARE(messages.messages().size(), size_t(1));
        QVERIFY2(messages.last().contains(QStringLiteral("line 3 refused")), qPrintable(messages.last()));
        QCOMPARE(DumpDatabase(t.db()), before);
        QCOMPARE(edit.slip.head.SiireNo, copy.slip.head.SiireNo);
        QCOMPARE(edit.slip.head.ID, copy.slip.head.ID);
    }
    QCOMPARE(shop.lastPrice(f), yen("100"));
}

// Once a payment statement holds a slip, it can be neither changed nor deleted, whatever its dates
// and deal kind say now.
void tst_PurchaseSlip::heldSlipRefusesChangeAndDelete()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const int f = shop.food(QStringLiteral("卵"), "90", Standard);
    ScriptedMessages messages;
    PurchaseSlipEdit edit = slipOf(t.db(), s, 1, Arrival, Closing, {line(1, f, Standard, "100", 1)});
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    shop.statement(s, Closing, edit.slip.head.ID);
    const QStringList before = DumpDatabase(t.db());
    const QString closed =
        QStringLiteral("すでに\"2024/10/31\"に支払の締切処理が済んでいます。締切の取消しを行う必要があります。");

    PurchaseSlipEdit moved = edit;
    moved.slip.head.SimeDate = QDate(2024, 11, 30); // after the statement
    moved.slip.head.SihaDate = QDate(2024, 12, 31);
    QVERIFY(!SavePurchaseSlip(t.db(), moved));
    QCOMPARE(messages.last(), closed);
    PurchaseSlipEdit cash = edit;
    cash.slip.head.Fix_0 = 0;
    QVERIFY(!SavePurchaseSlip(t.db(), cash));
    QCOMPARE(messages.last(), closed);

    messages.clear();
    QVERIFY(!DeletePurchaseSlip(t.db(), edit));
    QCOMPARE(messages.texts(), (QStringList{QStringLiteral("伝票を削除します。よろしいですか？"), closed}));
    QCOMPARE(DumpDatabase(t.db()), before);
}

void tst_PurchaseSlip::clearedSlipStays_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QDate>("delDate");
    QTest::addColumn<bool>("done");
    QTest::newRow("deleted, dated on the cleared date") << "delete" << Arrival << false;
    QTest::newRow("deleted, dated before it") << "delete" << QDate(2024, 10, 31) << false;
    QTest::newRow("a line changed") << "line" << QDate(2024, 10, 31) << false;
    QTest::newRow("moved after the cleared date") << "move" << QDate(2024, 10, 31) << false;
    QTest::newRow("deleted, dated the day after") << "delete" << Arrival.addDays(-1) << true;
    QTest::newRow("moved, dated the day after") << "move" << Arrival.addDays(-1) << true;
}

// A stored slip whose arrival date is on or before the cleared-up-to date is neither deleted nor
// changed, even when moved to a later date, with the save's own warning: nothing is written.
void tst_PurchaseSlip::clearedSlipStays()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, action);
    QFETCH(QDate, delDate);
    QFETCH(bool, done);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    shop.stockKeeping(true);
    const qint64 s = shop.supplier(0);
    const int f = shop.food(QStringLiteral("卵"), "90", Standard);
    ScriptedMessages messages;
    PurchaseSlipEdit edit = slipOf(t.db(), s, 1, Arrival, Closing, {line(1, f, Standard, "100", 2)});
    edit.slip.head.Fix_0 = 0;
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET DelDate = ?")).bind(0, delDate).exec();
    const QStringList before = DumpDatabase(t.db());
    messages.clear();
    messages.answer(MsgAnswer::Yes);
    bool result = false;
    if (action == u"delete") {
        result = DeletePurchaseSlip(t.db(), edit);
    } else {
        if (action == u"line")
            edit.slip.lines[0].Number = 3;
        else
            edit.slip.head.SiireDate = edit.slip.head.SimeDate = QDate(2024, 11, 10);
        recalc(t.db(), edit);
        result = SavePurchaseSlip(t.db(), edit);
    }
    QCOMPARE(result, done);
    if (done)
        return;
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("\"%1\"までの伝票はすでに削除済みです。\"%2\"以降の伝票入力のみ有効です。")
                                               .arg(delDate.toString(u"yyyy/MM/dd"), delDate.addDays(1).toString(u"yyyy/MM/dd"))});
    QCOMPARE(DumpDatabase(t.db()), before);
}

// A discount (a quantity bought at a price below zero) brings in no goods: its line gets no stock
// movement, while a return (a quantity below zero) still takes its goods out.
void tst_PurchaseSlip::discountMovesNoStock()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    shop.stockKeeping(true);
    const qint64 s = shop.supplier();
    const int f = shop.food(QStringLiteral("玉ねぎ"), "500", Standard, 10);
    PurchaseSlipEdit edit = slipOf(t.db(), s, 1, Arrival, Closing,
                                   {line(1, f, Standard, "500", 3), line(2, f, Standard, "-500", 1),
                                    line(3, f, Standard, "500", -1)});
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    QList<int> items;
    double stock = 0;
    for (const StockMove &m : ReadStockMoves(t.db(), PurchaseCardKind, edit.slip.head.ID)) {
        items << m.ItemNo;
        stock += m.NumberL - m.NumberR;
    }
    QCOMPARE(items, (QList<int>{1, 3}));
    QCOMPARE(stock, 20.0);
    QCOMPARE(messages.texts(), QStringList());
}

// While another seat closes the supplier's account, its slips can be neither saved nor deleted.
void tst_PurchaseSlip::closingInProgressKeepsSavesOut()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const qint64 other = shop.supplier();
    ScriptedMessages messages;
    PurchaseSlipEdit edit = slipOf(t.db(), s, 1, Arrival, Closing, {});
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    const QString busy = QStringLiteral("別のユーザーが関連データを編集中で実行できませんでした。処理を中止します。");
    auto seat = t.connect();
    {
        PartnerLock closing(*seat, PartnerSide::Supplier, {s}, PartnerLockMode::Sole);
        QVERIFY(closing.acquired());
        const QStringList before = DumpDatabase(t.db());
        PurchaseSlipEdit fresh = slipOf(t.db(), s, 1, Arrival, Closing, {});
        QVERIFY(!SavePurchaseSlip(t.db(), fresh));
        QCOMPARE(messages.last(), busy);
        // Moving a slip to another supplier needs the old supplier's account too.
        PurchaseSlipEdit moved = edit;
        moved.slip.head.SupplierID = other;
        QVERIFY(!SavePurchaseSlip(t.db(), moved));
        QCOMPARE(messages.last(), busy);
        QVERIFY(!DeletePurchaseSlip(t.db(), edit));
        QCOMPARE(messages.last(), busy);
        QCOMPARE(DumpDatabase(t.db()), before);
        PurchaseSlipEdit elsewhere = slipOf(t.db(), other, 1, Arrival, Closing, {});
        QVERIFY(SavePurchaseSlip(t.db(), elsewhere));
    }
    PurchaseSlipEdit moved = edit;
    moved.slip.head.SupplierID = other;
    QVERIFY(SavePurchaseSlip(t.db(), moved));
}

// The supplier and every line's food are locked together: while another seat holds any one of them
// alone (as its delete does), the save is refused and stores nothing; once it is given back, the
// same save goes through.
void tst_PurchaseSlip::rowHeldAloneKeepsTheSaveOut_data()
{
    QTest::addColumn<int>("held"); // 0 the supplier, n the food of line n
    QTest::newRow("supplier") << 0;
    QTest::newRow("first food") << 1;
    QTest::newRow("middle food") << 2;
    QTest::newRow("last food") << 3;
}

void tst_PurchaseSlip::rowHeldAloneKeepsTheSaveOut()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, held);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    QList<int> foods;
    for (const char *name : {"卵", "米", "塩"})
        foods << shop.food(QString::fromUtf8(name), "100", Standard);
    ScriptedMessages messages;
    auto seat = t.connect();
    const QString table = held == 0 ? QStringLiteral("Supplier") : QStringLiteral("FoodsPri");
    const qint64 key = held == 0 ? s : foods[held - 1];
    PurchaseSlipEdit edit = slipOf(t.db(), s, 1, Arrival, Closing,
                                   {line(1, foods[0], Standard, "100", 1), line(2, foods[1], Standard, "100", 2),
                                    line(3, foods[2], Standard, "100", 3)});
    {
        RowLocks deleting(*seat, table, {key}, RowLocks::Mode::Sole);
        QVERIFY(deleting.acquired());
        const QStringList before = DumpDatabase(t.db());
        QVERIFY(!SavePurchaseSlip(t.db(), edit));
        QCOMPARE(messages.last(), QStringLiteral("別のユーザーが関連データを編集中で実行できませんでした。処理を中止します。"));
        QCOMPARE(DumpDatabase(t.db()), before);
    }
    // Nothing of the refused save stays locked, and the save goes through now.
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SireDetl WHERE ItemNo < 9000")), qint64(3));
    for (qint64 id : {qint64(s), qint64(foods[0]), qint64(foods[1]), qint64(foods[2])}) {
        RowLocks deleting(*seat, id == s ? QStringLiteral("Supplier") : QStringLiteral("FoodsPri"), {id}, RowLocks::Mode::Sole);
        QVERIFY(deleting.acquired());
    }
}

// Another seat changed (or deleted) the slip after it was read: the save and the delete are
// refused and change nothing.
// A payment statement issued on another seat after the save's first checks and before its
// transaction: the check inside the transaction refuses the save, and nothing is stored.
void tst_PurchaseSlip::closingBetweenCheckAndSave()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const int a = shop.food(QStringLiteral("牛肉"), "1000", Standard);
    shop.stockTake(QDate(2024, 10, 15));
    auto seat = t.connect();
    Books other{*seat, SupplierClosingSide()};
    Meanwhile sink([&] { other.issuedClosing(s, Closing); });
    PurchaseSlipEdit edit = slipOf(t.db(), s, 1, Arrival, Closing, {line(1, a, Standard, "1000", 1)});
    QVERIFY(!SavePurchaseSlip(t.db(), edit));
    QCOMPARE(sink.texts, (QStringList{stockTakeQuestion(),
                                      QStringLiteral("すでに\"2024/10/31\"に支払の締切処理が済んでいます。締切の取消しを行う必要があります。")}));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SireMast")), qint64(0));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM BuysClMat")), qint64(1));
}

void tst_PurchaseSlip::refusedOnceLocked_data()
{
    // What another seat does while the saving seat answers the stock-take question, after the
    // first checks and before the transaction: "supplier" deletes the supplier, "cleared" clears
    // up to the arrival date, "food" deletes the food of the added line 2, "ownFood" the food of
    // line 1 that the stored slip names already, "closed" issues a statement on the closing date,
    // "held" one of 2024/10/25 holding the stored slip, "changed" changes a line of the stored slip.
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QStringList>("meanwhile");
    QTest::addColumn<QString>("message"); // the refusal, the first check that fails speaking; empty: saved
    const QString supplierGone = QStringLiteral("この伝票の仕入先は別のユーザーによって削除されました。仕入先を選択し直して下さい。");
    const QString cleared =
        QStringLiteral("\"2024/10/10\"までの伝票はすでに削除済みです。\"2024/10/11\"以降の伝票入力のみ有効です。");
    const QString foodGone = QStringLiteral("2行目の材料は登録されていません。別のユーザーによって削除された可能性があります。");
    const QString closed =
        QStringLiteral("すでに\"2024/10/31\"に支払の締切処理が済んでいます。締切の取消しを行う必要があります。");
    const QString held =
        QStringLiteral("すでに\"2024/10/25\"に支払の締切処理が済んでいます。締切の取消しを行う必要があります。");
    const QString changed = QStringLiteral("別のユーザーによって修正あるいは削除されました。");
    using L = QStringList;
    QTest::newRow("new: supplier gone") << false << L{"supplier"} << supplierGone;
    QTest::newRow("new: cleared") << false << L{"cleared"} << cleared;
    QTest::newRow("new: food gone") << false << L{"food"} << foodGone;
    QTest::newRow("new: both foods gone") << false << L{"ownFood", "food"}
                                          << QStringLiteral("1行目の材料は登録されていません。別のユーザーによって削除された可能性があります。");
    QTest::newRow("new: closed") << false << L{"closed"} << closed;
    QTest::newRow("new: supplier gone, closed") << false << L{"closed", "supplier"} << supplierGone;
    QTest::newRow("new: cleared, food gone") << false << L{"food", "cleared"} << cleared;
    QTest::newRow("new: food gone, closed") << false << L{"closed", "food"} << foodGone;
    QTest::newRow("new: nothing meanwhile") << false << L{} << QString();
    QTest::newRow("stored: changed") << true << L{"changed"} << changed;
    QTest::newRow("stored: held") << true << L{"held"} << held;
    QTest::newRow("stored: closed") << true << L{"closed"} << closed;
    QTest::newRow("stored: its own food gone") << true << L{"ownFood"} << QString();
    QTest::newRow("stored: its own food and the added one gone") << true << L{"ownFood", "food"} << foodGone;
    QTest::newRow("stored: supplier gone, changed") << true << L{"changed", "supplier"} << supplierGone;
    QTest::newRow("stored: cleared, held") << true << L{"held", "cleared"} << cleared;
    QTest::newRow("stored: food gone, held") << true << L{"held", "food"} << foodGone;
    QTest::newRow("stored: held, closed") << true << L{"closed", "held"} << held;
    QTest::newRow("stored: closed, changed") << true << L{"changed", "closed"} << closed;
}

// What changed on another seat between the first checks and the transaction is checked again once
// the rows are locked, each refusal with its own message and the first check that fails speaking,
// whichever ones failed together; nothing of the refused save is stored.
void tst_PurchaseSlip::refusedOnceLocked()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, stored);
    QFETCH(QStringList, meanwhile);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const int a = shop.food(QStringLiteral("牛肉"), "1000", Standard);
    const int b = shop.food(QStringLiteral("米"), "500", Reduced);
    shop.stockTake(QDate(2024, 10, 15)); // every save asks
    PurchaseSlipEdit edit = slipOf(t.db(), s, 1, Arrival, Closing, {line(1, a, Standard, "1000", 1)});
    if (stored) {
        ScriptedMessages first;
        QVERIFY(SavePurchaseSlip(t.db(), edit));
    }
    edit.slip.lines << line(2, b, Reduced, "500", 2);
    recalc(t.db(), edit);
    const PurchaseSlipEdit given = edit;
    auto seat = t.connect();
    Books other{*seat, SupplierClosingSide()};
    QStringList before;
    Meanwhile sink([&] {
        for (const QString &change : meanwhile) {
            if (change == u"supplier")
                DbQuery(*seat, QStringLiteral("DELETE FROM Supplier WHERE ID = ?")).bind(0, s).exec();
            else if (change == u"cleared")
                other.setCompany(QStringLiteral("DelDate"), DbValue::param(Arrival));
            else if (change == u"food" || change == u"ownFood")
                DbQuery(*seat, QStringLiteral("DELETE FROM FoodsPri WHERE ID = ?")).bind(0, change == u"food" ? b : a).exec();
            else if (change == u"closed")
                other.issuedClosing(s, Closing);
            else if (change == u"held")
                other.issuedClosing(s, QDate(2024, 10, 25), edit.slip.head.ID);
            else if (change == u"changed")
                DbQuery(*seat, QStringLiteral("UPDATE SireDetl SET Number = 5 WHERE ID = ? AND ItemNo = 1"))
                    .bind(0, edit.slip.head.ID)
                    .exec();
        }
        before = DumpDatabase(*seat);
    });
    const bool saved = SavePurchaseSlip(t.db(), edit);
    QCOMPARE(saved, message.isEmpty());
    QCOMPARE(sink.texts.value(0), stockTakeQuestion());
    if (saved) {
        QCOMPARE(sink.texts.size(), 1);
        QCOMPARE(storedLines(t.db(), edit.slip.head.ID).size(), 5); // two lines and three tax lines
        return;
    }
    QCOMPARE(sink.texts.size(), 2);
    QVERIFY2(sink.texts[1].startsWith(message), qPrintable(sink.texts[1]));
    QCOMPARE(DumpDatabase(t.db()), before);
    QCOMPARE(edit.slip.head.ID, given.slip.head.ID);
    QCOMPARE(edit.slip.head.SiireNo, given.slip.head.SiireNo);
}

void tst_PurchaseSlip::changedByAnotherSeat()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    ScriptedMessages messages;
    PurchaseSlipEdit edit = slipOf(t.db(), s, 1, Arrival, Closing, {});
    QVERIFY(SavePurchaseSlip(t.db(), edit));
    auto seat = t.connect();
    std::optional<PurchaseSlipEdit> theirs = LoadPurchaseSlip(*seat, edit.slip.head.ID);
    QVERIFY(theirs);
    edit.slip.head.Memo = QStringLiteral("こちら");
    QVERIFY(SavePurchaseSlip(t.db(), edit));

    const QStringList before = DumpDatabase(t.db());
    theirs->slip.head.Memo = QStringLiteral("あちら");
    QVERIFY(!SavePurchaseSlip(*seat, *theirs));
    QVERIFY(messages.last().startsWith(QStringLiteral("別のユーザーによって修正あるいは削除されました。")));
    QVERIFY(!DeletePurchaseSlip(*seat, *theirs));
    QVERIFY(messages.last().startsWith(QStringLiteral("別のユーザーによって修正あるいは削除されました。")));
    QCOMPARE(DumpDatabase(t.db()), before);
}

void tst_PurchaseSlip::deleteRemovesEverything()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const int f = shop.food(QStringLiteral("卵"), "90", Standard);
    shop.stockKeeping(true);
    ScriptedMessages messages;
    PurchaseSlipEdit keep = slipOf(t.db(), s, 1, Arrival, Closing, {line(1, f, Standard, "100", 1)});
    QVERIFY(SavePurchaseSlip(t.db(), keep));
    const QStringList withOne = DumpDatabase(t.db());
    PurchaseSlipEdit edit = slipOf(t.db(), s, 1, Arrival.addDays(-1), Closing, {line(1, f, Standard, "100", 2)});
    QVERIFY(SavePurchaseSlip(t.db(), edit));

    messages.answer(MsgAnswer::No);
    QVERIFY(!DeletePurchaseSlip(t.db(), edit));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SireMast")), qint64(2));
    shop.stockKeeping(false); // movements go whatever the setting
    QVERIFY(DeletePurchaseSlip(t.db(), edit));
    shop.stockKeeping(true);
    shop.counter(1);
    QCOMPARE(DumpDatabase(t.db()), withOne);
    QVERIFY(!DeletePurchaseSlip(t.db(), PurchaseSlipEdit{}));
    QCOMPARE(messages.last(), QStringLiteral("削除する伝票はありません。"));
}

// Two seats saving slips of one supplier at the same time never get one number twice.
void tst_PurchaseSlip::twoSeatsGetDistinctNumbers()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const int f = shop.food(QStringLiteral("卵"), "90", Standard);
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
            PurchaseSlipEdit edit = slipOf(*db, s, 1, Arrival, Closing, {line(1, f, Standard, "100", 1)});
            if (!SavePurchaseSlip(*db, edit)) {
                failures[seat] += QStringLiteral("save %1 failed; ").arg(i);
                continue;
            }
            numbers[seat] << edit.slip.head.SiireNo;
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
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(DISTINCT SiireNo) FROM SireMast")), qint64(2 * perSeat));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(DISTINCT CardNo) FROM Stockfoods")), qint64(2 * perSeat));
}

// A purchase slip of two lines (eggs and rice), saved.
static PurchaseSlipEdit savedTwoLineSlip(Db &db)
{
    Shop shop{db};
    const qint64 s = shop.supplier();
    const int a = shop.food(QStringLiteral("卵"), "100", Standard);
    const int b = shop.food(QStringLiteral("米"), "100", Standard);
    PurchaseSlipEdit slip = slipOf(db, s, 1, Arrival, Closing, {line(1, a, Standard, "100", 3), line(2, b, Standard, "100", 1)});
    if (!SavePurchaseSlip(db, slip))
        slip.slip.head.ID = 0;
    return slip;
}

// Seat B opened the slip before seat A swapped two quantities (the totals stay the same): B's save
// is refused and A's lines kept.
void tst_PurchaseSlip::linesChangedByAnotherSeat()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    PurchaseSlipEdit mine = savedTwoLineSlip(t.db());
    QVERIFY(mine.slip.head.ID > 0);
    auto seat = t.connect();
    std::optional<PurchaseSlipEdit> theirs = LoadPurchaseSlip(*seat, mine.slip.head.ID);
    QVERIFY(theirs);
    const Currency total = mine.slip.head.Total;
    std::swap(mine.slip.lines[0].Number, mine.slip.lines[1].Number);
    recalc(t.db(), mine);
    QCOMPARE(mine.slip.head.Total, total);
    QVERIFY(SavePurchaseSlip(t.db(), mine));
    const QStringList ours = DumpDatabase(t.db());

    theirs->slip.head.Memo = QStringLiteral("あちら");
    QVERIFY(!SavePurchaseSlip(*seat, *theirs));
    QVERIFY(messages.last().startsWith(QStringLiteral("別のユーザーによって修正あるいは削除されました。")));
    QVERIFY(!DeletePurchaseSlip(*seat, *theirs));
    QVERIFY(messages.last().startsWith(QStringLiteral("別のユーザーによって修正あるいは削除されました。")));
    QCOMPARE(DumpDatabase(t.db()), ours);
}

void tst_PurchaseSlip::linesAsReadCoverEveryRow_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("saved");
    QTest::newRow("nothing changed") << QString() << true;
    QTest::newRow("remark of a shown line") << QStringLiteral("UPDATE SireDetl SET Bikou = 'x' WHERE ItemNo = 2") << false;
    QTest::newRow("row beyond 8999") << QStringLiteral("UPDATE SireDetl SET SubTotal = 10000 WHERE ItemNo = 9000") << false;
}

// A slip is loaded with the digest of every row stored under it, also of the rows from 9000 on,
// which it does not show: a change another seat makes to any of them refuses the save.
void tst_PurchaseSlip::linesAsReadCoverEveryRow()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, change);
    QFETCH(bool, saved);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    PurchaseSlipEdit mine = savedTwoLineSlip(t.db());
    QVERIFY(mine.slip.head.ID > 0);
    DbQuery beyond(t.db(), QStringLiteral("INSERT INTO SireDetl (ID, ItemNo, FoodsID, Number, SubTotal) VALUES (?, 9000, 0, 0, 0)"));
    beyond.bind(0, mine.slip.head.ID).exec();

    std::optional<PurchaseSlipEdit> loaded = LoadPurchaseSlip(t.db(), mine.slip.head.ID);
    QVERIFY(loaded);
    QCOMPARE(loaded->slip.lines.size(), 2);
    QCOMPARE(loaded->slip.lines[0].ItemNo, 1);
    QCOMPARE(loaded->slip.lines[1].ItemNo, 2);
    if (!change.isEmpty()) {
        auto seat = t.connect();
        seat->exec(change);
    }
    loaded->slip.head.Memo = QStringLiteral("こちら");
    QCOMPARE(SavePurchaseSlip(t.db(), *loaded), saved);
    if (!saved)
        QVERIFY(messages.last().startsWith(QStringLiteral("別のユーザーによって修正あるいは削除されました。")));
}

void tst_PurchaseSlip::slipDatesWithinRange_data()
{
    QTest::addColumn<QDate>("arrival");
    QTest::addColumn<QDate>("order");
    QTest::addColumn<QDate>("closing");
    QTest::addColumn<QString>("message");
    const QString range = QStringLiteral("は1900/01/01から9999/12/31までの日付で入力して下さい。");
    QTest::newRow("no arrival date") << QDate() << QDate() << Closing << QStringLiteral("入荷日を入力して下さい。");
    QTest::newRow("arrival in year 10000") << QDate(10000, 1, 5) << QDate() << QDate(10000, 1, 31)
                                           << QStringLiteral("入荷日") + range;
    QTest::newRow("order in year -44") << Arrival << QDate(-44, 3, 15) << Closing << QStringLiteral("発注日") + range;
    QTest::newRow("no order date") << Arrival << QDate() << Closing << QString();
    QTest::newRow("closing in year 10000") << Arrival << QDate() << QDate(10000, 1, 31) << QStringLiteral("締め日") + range;
}

void tst_PurchaseSlip::slipDatesWithinRange()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, arrival);
    QFETCH(QDate, order);
    QFETCH(QDate, closing);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 s = shop.supplier();
    const int f = shop.food(QStringLiteral("卵"), "100", Standard);
    PurchaseSlipEdit edit = slipOf(t.db(), s, 1, Arrival, Closing, {line(1, f, Standard, "100", 1)});
    edit.slip.head.SiireDate = arrival;
    edit.slip.head.HachuDate = order;
    edit.slip.head.SimeDate = closing;
    edit.slip.head.SihaDate = closing.isValid() && closing.year() < 9999 ? closing.addMonths(1) : closing;
    const QStringList before = DumpDatabase(t.db());
    ScriptedMessages messages;
    QCOMPARE(SavePurchaseSlip(t.db(), edit), message.isEmpty());
    QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty())
        QCOMPARE(DumpDatabase(t.db()), before);
}

// A supplier or a food deleted by another seat and a slip naming it saved, raced 200 times in turn
// at the three points where they can meet: the delete while the saving seat answers the stock-take
// question, after the save, and before it. No slip is ever left without its supplier or food.
void tst_PurchaseSlip::deleteNeverLeavesAnOrphan_data()
{
    QTest::addColumn<bool>("supplier");
    QTest::addColumn<QString>("gone");
    QTest::newRow("supplier") << true
                              << QStringLiteral("この伝票の仕入先は別のユーザーによって削除されました。仕入先を選択し直して下さい。");
    QTest::newRow("food") << false << QStringLiteral("1行目の材料は登録されていません。別のユーザーによって削除された可能性があります。");
}

void tst_PurchaseSlip::deleteNeverLeavesAnOrphan()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, supplier);
    QFETCH(QString, gone);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    shop.stockTake(Arrival.addDays(1)); // every save asks
    auto seat = t.connect();
    MessagesWithInterlude messages;
    const qint64 sharedSupplier = shop.supplier();
    const int sharedFood = shop.food(QStringLiteral("卵"), "100", Standard);
    int deleted = 0;
    for (int i = 0; i < 200; ++i) {
        messages.clear();
        const qint64 s = supplier ? shop.supplier() : sharedSupplier;
        const int f = supplier ? sharedFood : shop.food(QStringLiteral("米%1").arg(i), "100", Standard);
        PurchaseSlipEdit edit = slipOf(t.db(), s, 1, Arrival, Closing, {line(1, f, Standard, "100", 1)});
        DeleteResult result = DeleteResult::InUse;
        const auto deleteIt = [&] {
            result = supplier ? DeleteSupplier(*seat, *LoadSupplier(*seat, s)) : DeleteFood(*seat, *LoadFood(*seat, f));
        };
        bool saved = false;
        switch (i % 3) {
        case 0:
            messages.during = deleteIt;
            saved = SavePurchaseSlip(t.db(), edit);
            QCOMPARE(messages.last(), gone);
            break;
        case 1:
            saved = SavePurchaseSlip(t.db(), edit);
            deleteIt();
            break;
        default:
            deleteIt();
            saved = SavePurchaseSlip(t.db(), edit);
            break;
        }
        QCOMPARE(saved, result == DeleteResult::InUse);
        deleted += result == DeleteResult::Deleted ? 1 : 0;
    }
    QCOMPARE(deleted, 133); // rows 0, 3, ... while asked and 2, 5, ... before
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SireMast M WHERE NOT EXISTS "
                                          "(SELECT 1 FROM Supplier S WHERE S.ID = M.SupplierID)")),
             qint64(0));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SireDetl D WHERE D.ItemNo < 9000 AND NOT EXISTS "
                                          "(SELECT 1 FROM FoodsPri F WHERE F.ID = D.FoodsID)")),
             qint64(0));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SireMast")), qint64(67));
}

QTEST_GUILESS_MAIN(tst_PurchaseSlip)
#include "tst_purchaseslip.moc"
