// Customer payment slips on both engines: the stored sums by method class, the order of the
// checks, the closing date of issued invoices, slips that an invoice holds, failures reported, and
// the list report of a date range.
#include "AccountFixture.h"

#include "../print/PageItems.h"

#include "common/Messages.h"
#include "common/TextFormat.h"
#include "data/FoundInfo.h"
#include "ledger/PartnerLock.h"
#include "print/PrintSettings.h"
#include "sales/ClaimClosing.h"

using namespace account;

namespace {

// The stored lines of a slip as "ItemNo: HowtoNo Money TegataNo TegataDate" texts (NULL as "-").
QStringList storedLines(Db &db, qint64 id)
{
    DbQuery q(db, QStringLiteral("SELECT ItemNo, HowtoNo, Money, TegataNo, TegataDate FROM MInnDetl WHERE ID = ? "
                                 "ORDER BY ItemNo"));
    q.bind(0, id).exec();
    QStringList out;
    // A line without a note number still leaves that field's place in the text, so it reads "1:
    // 101 3000  -" with two spaces before the dash.
    while (q.next())
        out << QStringLiteral("%1: %2 %3 %4 %5")
                   .arg(q.integer(0))
                   .arg(q.integer(1))
                   .arg(q.money(2).toString(), q.text(3), q.isNull(4) ? QStringLiteral("-") : q.date(4).toString(Qt::ISODate));
    return out;
}

// SumMoney and Howto100 .. Howto500 of a slip.
QStringList sumsOf(Db &db, qint64 id)
{
    // Column 0 is the total and columns 1 to 5 are the class sums, in the order the expected lists
    // of storedSums_data use.
    DbQuery q(db, QStringLiteral("SELECT SumMoney, Howto100, Howto200, Howto300, Howto400, Howto500 FROM MInnMast "
                                 "WHERE ID = ?"));
    q.bind(0, id);
    // A slip that is not stored gives an empty list, not six zeros, so a comparison with expected
    // sums fails instead of passing for a slip of nothing.
    if (!q.first())
        return {};
    QStringList out;
    for (int i = 0; i < 6; ++i)
        out << q.money(i).toString();
    return out;
}

// An issued invoice of the customer closed on `closing`, holding the receipt when one is given.
void issuedInvoice(Db &db, qint64 customerId, const QDate &closing, qint64 receiptId = 0)
{
    // The rows are written straight into the tables, without a closing run, so a test can put an
    // invoice on whatever date it needs without saving sales slips first. The amounts are left to
    // the columns' defaults.
    DbQuery q(db, QStringLiteral("INSERT INTO SaleClMat (CustomerID, SimeDate, SihaDate) VALUES (?, ?, ?) RETURNING ID"));
    q.bind(0, customerId).bind(1, closing).bind(2, closing.addMonths(1));
    // QVERIFY returns from this helper only. The failure is recorded, but the calling test runs on
    // and may then report further mismatches that follow from the missing invoice.
    QVERIFY(q.first());
    const qint64 id = q.int64(0);
    // An invoice holds a receipt through a line with Card '3' and the receipt's ID in CardID.
    // Without such a line the invoice only sets a closing date for the customer, which is what
    // checkOrder and latestClosingDate need.
    if (receiptId > 0)
        DbQuery(db, QStringLiteral("INSERT INTO SaleClDel (ID, Date, Card, CardID, ItemNo) VALUES (?, ?, '3', ?, 0)"))
            .bind(0, id)
            .bind(1, closing)
            .bind(2, receiptId)
            .exec();
}

// The cleared-period message in checkOrder_data spells out this date and the day after it, so
// changing Day means changing that text too.
const QDate Day(2024, 10, 20);

} // namespace

// Each test that touches the database builds its own TestDatabase and Shop, so no slip, number or
// invoice passes from one test or data row to the next, and the tests do not depend on their
// order.
class tst_DepoSlip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // These are global rows: Qt repeats each test function, with all its own data rows, once per
    // engine. That includes pastes, although it fetches no engine and uses no database.
    void initTestCase_data() { AddEngineRows(); }
    void storedSums_data();
    void storedSums();
    void loadGivesRowsBack();
    void checkOrder_data();
    void checkOrder();
    void latestClosingDate();
    void closedSlipRefusesChangeAndDelete();
    void deleteAndFailures();
    void pastes_data();
    void pastes();
    void listReport_data();
    void listReport();
    void linesChangedByAnotherSeat_data();
    void linesChangedByAnotherSeat();
    void dateBounds_data();
    void dateBounds();
};

void tst_DepoSlip::storedSums_data()
{
    QTest::addColumn<QList<PaymentLine>>("rows");
    // A class sum goes by the hundreds of the code: 101 adds to Howto100, 201 to Howto200, 401 to
    // Howto400. Being in the range is not enough, though: 116 adds to SumMoney alone, while 515
    // does add to Howto500.
    QTest::addColumn<QStringList>("sums"); // SumMoney Howto100 .. Howto500
    QTest::addColumn<QStringList>("lines");
    // 3000 + 2000 + 500 gives the total 5500, and each amount appears once more in its own class.
    // The due date goes in with slashes and is read back from the date column.
    QTest::newRow("three classes") << QList<PaymentLine>{payLine("101", "3000"), payLine("201", "2000"),
                                                         payLine("401", "500", "T-1", "2024/12/31")}
                                   << QStringList{"5500", "3000", "2000", "0", "500", "0"}
                                   << QStringList{"1: 101 3000  -", "2: 201 2000  -", "3: 401 500 T-1 2024-12-31"};
    // A code of no offered method is stored and counts in SumMoney only.
    QTest::newRow("code of no class") << QList<PaymentLine>{payLine("116", "700"), payLine("515", "300")}
                                      << QStringList{"1000", "0", "0", "0", "0", "300"}
                                      << QStringList{"1: 116 700  -", "2: 515 300  -"};
    // A code alone is enough for a line to be stored; its empty amount becomes 0.
    QTest::newRow("code without amount") << QList<PaymentLine>{payLine("301", "")}
                                         << QStringList{"0", "0", "0", "0", "0", "0"} << QStringList{"1: 301 0  -"};
    // ItemNo is the row's position counted from 1, and blank rows are skipped without renumbering:
    // the filled rows are the second and the fifth, so 2 and 5 are stored. A negative amount is
    // allowed and lowers the total, 150 - 50 = 100.
    QTest::newRow("rows with gaps") << QList<PaymentLine>{PaymentLine{}, payLine("102", "150"), PaymentLine{},
                                                          PaymentLine{}, payLine("501", "-50")}
                                    << QStringList{"100", "150", "0", "0", "0", "-50"}
                                    << QStringList{"2: 102 150  -", "5: 501 -50  -"};
}

// The lines are stored in their rows, an empty due date as NULL, and the header with the sums.
void tst_DepoSlip::storedSums()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QList<PaymentLine>, rows);
    QFETCH(QStringList, sums);
    QFETCH(QStringList, lines);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    PaymentSlipEdit edit = receiptOf(shop.customer(), Day, rows);
    edit.slip.memo = QStringLiteral("振込手数料は先方負担");
    QVERIFY(SaveDepoSlip(t.db(), edit));
    QCOMPARE(messages.texts(), QStringList());
    QVERIFY(edit.slip.ID > 0);
    // Saving writes the new ID and slip number back into the edit. The database is fresh, so the
    // first receipt takes number 1.
    QCOMPARE(edit.slip.CardNo, qint64(1));
    QCOMPARE(sumsOf(t.db(), edit.slip.ID), sums);
    QCOMPARE(storedLines(t.db(), edit.slip.ID), lines);
    // SumPaymentLines works from the entered rows without the database; its total has to agree
    // with the one the save stored.
    QCOMPARE(SumPaymentLines(rows).SumMoney.toString(), sums[0]);
}

// Saves a slip with blank rows between its lines, loads it, then saves the loaded copy again, so
// that both the way back into rows and the replacing of old lines are checked on one slip.
void tst_DepoSlip::loadGivesRowsBack()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    PaymentSlipEdit edit = receiptOf(c, Day, {PaymentLine{}, payLine("401", "800", "A-7", "2025/1/31"), PaymentLine{},
                                              PaymentLine{}, payLine("201", "1200")});
    edit.slip.memo = QStringLiteral("十月分");
    QVERIFY(SaveDepoSlip(t.db(), edit));
    std::optional<PaymentSlipEdit> loaded = LoadDepoSlip(t.db(), edit.slip.ID);
    QVERIFY(loaded && loaded->asRead);
    QCOMPARE(loaded->slip.partnerId, c);
    QCOMPARE(loaded->slip.date, Day);
    QCOMPARE(loaded->slip.memo, QStringLiteral("十月分"));
    // Only two lines are stored, but their ItemNo 2 and 5 put them back into their places, with
    // blank rows filled in up to the last one.
    QCOMPARE(loaded->slip.rows.size(), 5);
    QCOMPARE(loaded->slip.rows[1].code, QStringLiteral("401"));
    QCOMPARE(loaded->slip.rows[1].amount, QStringLiteral("800"));
    QCOMPARE(loaded->slip.rows[1].noteNo, QStringLiteral("A-7"));
    // The date was typed as 2025/1/31. It comes back padded because the text is made anew from the
    // stored date.
    QCOMPARE(loaded->slip.rows[1].dueDate, QStringLiteral("2025/01/31"));
    QVERIFY(loaded->slip.rows[2].isEmpty());
    QCOMPARE(loaded->slip.rows[4].dueDate, QString());

    // Saved again with a line less: the lines are replaced, the number kept.
    loaded->slip.rows[4] = PaymentLine{};
    QVERIFY(SaveDepoSlip(t.db(), *loaded));
    QCOMPARE(loaded->slip.CardNo, edit.slip.CardNo);
    QCOMPARE(storedLines(t.db(), edit.slip.ID), QStringList{"2: 401 800 A-7 2025-01-31"});
    QCOMPARE(sumsOf(t.db(), edit.slip.ID), (QStringList{"800", "0", "0", "0", "800", "0"}));
    // This database holds a single slip, so the next ID belongs to none and loading gives an empty
    // optional.
    QVERIFY(!LoadDepoSlip(t.db(), edit.slip.ID + 1));
}

void tst_DepoSlip::checkOrder_data()
{
    // Every check from firstFailing on fails; the first of them speaks.
    QTest::addColumn<int>("firstFailing");
    QTest::addColumn<QString>("message");
    QTest::newRow("customer") << 1 << QStringLiteral("得意先の入力が必要です。");
    // The company's DelDate is the slip's own date here: a slip on that day is still refused, and
    // the first day accepted is the one after.
    QTest::newRow("cleared period") << 2
                                    << QStringLiteral("\"2024/10/20\"までの伝票は削除済みです。\r\n\"2024/10/21\"以降の伝票入力のみ有効です。");
    QTest::newRow("no code") << 3 << QStringLiteral("入金方法（コード）の入力が必要です。");
    // This differs from the row before it: there no row has a code at all, here the others have
    // one and a single row has an amount without it.
    QTest::newRow("values without code") << 4 << QStringLiteral("回収方法（コード）の入力が必要です。");
    QTest::newRow("amount no number") << 5 << QStringLiteral("1行目の金額が正しくありません。");
    QTest::newRow("due date 30 February") << 6 << QStringLiteral("手形期日の日付形式が不正です。");
    QTest::newRow("invoice closed on the receipt date")
        << 7 << QStringLiteral("すでに入金日以降に請求締切を行っています。入金日を先送りするか、発行済み請求書の取消しを行う必要があります。");
    QTest::newRow("all pass") << 8 << QString();
}

// A refused slip stores nothing and keeps the counter where it was.
void tst_DepoSlip::checkOrder()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, firstFailing);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    // Each condition plants the fault of one check and of the earlier cases too. With firstFailing
    // 5, for example, the customer, the period and the codes are good, while the amount, the due
    // date and the invoice are bad, so the message must be the amount's. A changed order of checks
    // in the save shows up as another message.
    if (firstFailing <= 2)
        shop.setCompany(QStringLiteral("DelDate"), DbValue::param(Day));
    if (firstFailing <= 7)
        issuedInvoice(t.db(), c, Day);
    // The unreadable amount stands in the first row because the expected message names row 1.
    QList<PaymentLine> rows{payLine("101", firstFailing <= 5 ? "千円" : "1000"),
                            payLine("401", "500", "N-1", "2024/12/10")};
    if (firstFailing <= 6)
        rows << payLine("402", "10", "N-3", "2025/2/30");
    if (firstFailing <= 4)
        rows << payLine("", "300");
    // Clearing the codes of all rows, including those added above, has to come last; one code left
    // would turn this into the case of values without a code.
    if (firstFailing <= 3)
        for (PaymentLine &r : rows)
            r.code.clear();
    // The database has one customer, so an ID 100 higher belongs to nobody.
    PaymentSlipEdit edit = receiptOf(firstFailing <= 1 ? c + 100 : c, Day, rows);
    QCOMPARE(SaveDepoSlip(t.db(), edit), firstFailing == 8);
    QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM MInnMast")), qint64(firstFailing == 8 ? 1 : 0));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM MInnDetl")), qint64(firstFailing == 8 ? 2 : 0));
    // The counter moves only with a stored slip: 1 after the accepted save, 0 after a refused one,
    // so refusals leave no gap in the numbers.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT CardNo FROM Cardtbl WHERE TableName = 'MInnMast'")),
             qint64(firstFailing == 8 ? 1 : 0));
}

// A receipt dated on the latest closing date of the customer's invoices is refused, one dated the
// day after accepted; another customer's invoices do not count.
void tst_DepoSlip::latestClosingDate()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const qint64 other = shop.customer();
    issuedInvoice(t.db(), c, QDate(2024, 9, 30));
    issuedInvoice(t.db(), c, QDate(2024, 10, 31));
    issuedInvoice(t.db(), other, QDate(2024, 12, 31));
    // saveReceipt gives 0 for a refused slip and the new ID otherwise.
    QCOMPARE(saveReceipt(t.db(), c, QDate(2024, 10, 31), "100"), qint64(0));
    // 1 October lies after the September closing but before the October one. Its refusal shows
    // that the latest invoice decides, not just one of them.
    QCOMPARE(saveReceipt(t.db(), c, QDate(2024, 10, 1), "100"), qint64(0));
    QCOMPARE(messages.texts().size(), 2);
    messages.clear();
    // This date is well before the other customer's closing of 31 December, so it would be refused
    // if invoices were not told apart by customer.
    QVERIFY(saveReceipt(t.db(), c, QDate(2024, 11, 1), "100") > 0);
    QVERIFY(saveReceipt(t.db(), other, QDate(2025, 1, 1), "100") > 0);
    QCOMPARE(messages.texts(), QStringList());
}

// A slip that an issued invoice holds can neither be changed (not even moved after the closing)
// nor deleted; once the invoice is gone it can.
void tst_DepoSlip::closedSlipRefusesChangeAndDelete()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    PaymentSlipEdit edit = receiptOf(c, Day, {payLine("101", "5000")});
    QVERIFY(SaveDepoSlip(t.db(), edit));
    issuedInvoice(t.db(), c, QDate(2024, 10, 31), edit.slip.ID);

    QCOMPARE(ListDepoSlips(t.db(), {}, {}).value(0).closed, true);
    // The new date is after the invoice's closing date, so the check on closing dates alone would
    // let it pass. The refusal has to come from the invoice line that holds the slip.
    edit.slip.date = QDate(2024, 11, 5);
    edit.slip.rows = {payLine("101", "9999")};
    QVERIFY(!SaveDepoSlip(t.db(), edit));
    QCOMPARE(messages.last(), QStringLiteral("請求締切済みの伝票は変更できません。発行済み請求書の取消しを行う必要があります。"));
    QVERIFY(!DeleteDepoSlip(t.db(), edit));
    QCOMPARE(messages.last(), QStringLiteral("請求締切済みの伝票は削除できません。発行済み請求書の取消しを行う必要があります。"));
    QCOMPARE(sumsOf(t.db(), edit.slip.ID).value(0), QStringLiteral("5000"));
    QCOMPARE(storedLines(t.db(), edit.slip.ID), QStringList{"1: 101 5000  -"});

    t->exec(QStringLiteral("DELETE FROM SaleClDel"));
    t->exec(QStringLiteral("DELETE FROM SaleClMat"));
    // The edit refused above is saved as it stands, with its new date and amount. The delete below
    // then uses the same edit: after a successful save it needs no reloading.
    QVERIFY(SaveDepoSlip(t.db(), edit));
    QCOMPARE(sumsOf(t.db(), edit.slip.ID).value(0), QStringLiteral("9999"));
    QVERIFY(DeleteDepoSlip(t.db(), edit));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM MInnMast")), qint64(0));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM MInnDetl")), qint64(0));
}

// Delete asks first; failures of save and delete are reported and change nothing.
void tst_DepoSlip::deleteAndFailures()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    PaymentSlipEdit fresh;
    // An edit that was never saved has nothing to delete, and is refused with this message.
    QVERIFY(!DeleteDepoSlip(t.db(), fresh));
    QCOMPARE(messages.last(), QStringLiteral("削除する伝票はありません。"));

    PaymentSlipEdit edit = receiptOf(c, Day, {payLine("101", "5000")});
    QVERIFY(SaveDepoSlip(t.db(), edit));
    // The No answers one question only; the last delete of this test gets no scripted answer and
    // goes through.
    messages.answer(MsgAnswer::No);
    QVERIFY(!DeleteDepoSlip(t.db(), edit));
    QCOMPARE(messages.last(), QStringLiteral("伝票を削除します。よろしいですか？"));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM MInnMast")), qint64(1));

    // A memo beyond its column: the save is refused with a message, nothing changes.
    messages.clear();
    // The change is made on a copy, so that edit keeps what it held after its save and can play
    // the outdated seat further down.
    PaymentSlipEdit changed = edit;
    changed.slip.memo = QString(61, QChar(u'あ'));
    changed.slip.rows = {payLine("201", "1")};
    QVERIFY(!SaveDepoSlip(t.db(), changed));
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY(messages.last().contains(QStringLiteral("備考")));
    QCOMPARE(storedLines(t.db(), edit.slip.ID), QStringList{"1: 101 5000  -"});

    // Changed by another seat meanwhile: refused with the message of that.
    messages.clear();
    // Loading and saving a second copy makes edit outdated: it still rests on the amount 5000
    // while 4000 is stored, so its own save of 3000 must not overwrite that.
    PaymentSlipEdit other = *LoadDepoSlip(t.db(), edit.slip.ID);
    other.slip.rows = {payLine("101", "4000")};
    QVERIFY(SaveDepoSlip(t.db(), other));
    edit.slip.rows = {payLine("101", "3000")};
    QVERIFY(!SaveDepoSlip(t.db(), edit));
    QCOMPARE(messages.texts().size(), 1);
    QCOMPARE(sumsOf(t.db(), edit.slip.ID).value(0), QStringLiteral("4000"));

    // A closing of the customer running on another seat keeps the save out.
    messages.clear();
    std::unique_ptr<Db> seat = t.connect();
    {
        // The lock is taken on a second connection and lasts until the end of this block. A save
        // needs the customer's lock as well, so it is refused while the block runs, and the same
        // edit is saved right after it.
        PartnerLock closing(*seat, PartnerSide::Customer, {c}, PartnerLockMode::Sole);
        QVERIFY(closing.acquired());
        QVERIFY(!SaveDepoSlip(t.db(), other));
        QCOMPARE(messages.texts().size(), 1);
    }
    QVERIFY(SaveDepoSlip(t.db(), other));

    messages.clear();
    QVERIFY(DeleteDepoSlip(t.db(), other));
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM MInnDetl")), qint64(0));
}

// The sales paste takes the invoice's ConTotal and the balance paste its ConClaim. The third takes
// the amounts of the other rows off the balance, 5000 - 1000 = 4000, where an empty text and one
// that is no number count as nothing.
void tst_DepoSlip::pastes_data()
{
    QTest::addColumn<int>("paste");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("amount");
    QTest::newRow("sales") << int(HistoryPaste::Sales) << QStringList{"1000"} << QStringLiteral("4580");
    QTest::newRow("balance") << int(HistoryPaste::Balance) << QStringList{"1000"} << QStringLiteral("5000");
    QTest::newRow("balance less the other rows")
        << int(HistoryPaste::BalanceLessOthers) << QStringList{"1000", "", "x"} << QStringLiteral("4000");
}

void tst_DepoSlip::pastes()
{
    QFETCH(int, paste);
    QFETCH(QStringList, others);
    QFETCH(QString, amount);
    ClosingHistoryRow invoice;
    invoice.ConTotal = yen("4580");
    invoice.ConClaim = yen("5000");
    QCOMPARE(PasteAmount(HistoryPaste(paste), invoice, others).toString(), amount);
}

void tst_DepoSlip::listReport_data()
{
    QTest::addColumn<int>("slips");
    QTest::addColumn<int>("pages");
    QTest::newRow("one page, first and last day") << 2 << 1;
    // A page holds 30 slips, so the 31st alone opens a second page.
    QTest::newRow("31 slips on two pages") << 31 << 2;
    QTest::newRow("nothing in range") << 0 << 0;
}

void tst_DepoSlip::listReport()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, slips);
    QFETCH(int, pages);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer("0", 0, QStringLiteral("レストラン桜"));
    // Slips before and after the range are left out.
    QVERIFY(saveReceipt(t.db(), c, QDate(2024, 9, 30), "1") > 0);
    // In the row without slips these two receipts are the only ones stored, so the empty result
    // shows that the days just outside the range do not count.
    QVERIFY(saveReceipt(t.db(), c, QDate(2024, 11, 1), "1") > 0);
    for (int i = 0; i < slips; ++i) {
        // The slips fall on successive days from 1 October: two slips give the 1st and the 2nd,
        // and 31 slips reach the 31st, the last day of the range.
        PaymentSlipEdit edit = receiptOf(c, QDate(2024, 10, 1 + i % 31), {payLine("101", "3000"), payLine("201", "2000")});
        QVERIFY(SaveDepoSlip(t.db(), edit));
    }
    TPrevX canvas;
    PrintSettings settings;
    // The report returns whether there was anything to print; with no slip in the range it gives
    // false and adds no page.
    QCOMPARE(PrintDepoSlipList(t.db(), canvas, settings, ReadFoundInfo(t.db()), QDate(2024, 10, 1),
                               QDate(2024, 10, 31), QDate(2024, 11, 2)),
             pages > 0);
    QCOMPARE(canvas.PageCount(), pages);
    if (pages == 0)
        return;
    QCOMPARE(canvas.Title, QStringLiteral("普通紙Ａ４（入金伝票一覧表）"));
    const TPrevPage &first = canvas.Page(0);
    QVERIFY(FindText(first, QStringLiteral("入金伝票一覧表")));
    QVERIFY(FindText(first, Fmt(u"Page:%3d/%3d", 1, pages)));
    QVERIFY(FindText(first, QStringLiteral("2024/10/01")));
    // 5000 is the slip's total, 3000 + 2000, and the next line looks for the amount of one class.
    // Both are built with the column's format, so the padding has to match as well.
    QVERIFY(FindText(first, Fmt(u"%13.0n", yen("5000"))));
    QVERIFY(FindText(first, Fmt(u"%11.0n", yen("3000"))));
    QVERIFY(FindText(first, Fmt(u"%-40.30s", QStringLiteral("レストラン桜"))));
    const TPrevPage &last = canvas.Page(pages - 1);
    QVERIFY(FindText(last, Fmt(u"Page:%3d/%3d", pages, pages)));
    // Which date proves the end of the list depends on the row: with 31 slips the 31st stands on
    // the last page, with two slips the 2nd stands on the only page.
    QVERIFY(FindText(last, QStringLiteral("2024/10/31")) || FindText(first, QStringLiteral("2024/10/02")));
    // Slip rows are counted by texts that start with the month, which works as long as no heading
    // starts that way. Expected are 31 - 30 = 1 on the second page, or both slips when there is
    // one page.
    int rowsOnLast = 0;
    for (const QString &text : PageTexts(last))
        rowsOnLast += text.startsWith(QStringLiteral("2024/10/")) ? 1 : 0;
    QCOMPARE(rowsOnLast, slips - 30 * (pages - 1));
}

// Seat B opened the receipt before seat A changed only its lines (the sums stay the same): B's save
// and delete are refused and A's lines kept.
void tst_DepoSlip::linesChangedByAnotherSeat_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("two amounts swapped") << QStringLiteral("swap");
    QTest::newRow("a note number") << QStringLiteral("note");
}

void tst_DepoSlip::linesChangedByAnotherSeat()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QString, change);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    PaymentSlipEdit mine = receiptOf(c, Day, {payLine("101", "3000"), payLine("102", "2000"), payLine("401", "500", "N-1")});
    QVERIFY(SaveDepoSlip(t.db(), mine));
    auto seat = t.connect();
    std::optional<PaymentSlipEdit> theirs = LoadDepoSlip(*seat, mine.slip.ID);
    QVERIFY(theirs);
    // Codes 101 and 102 belong to the same class, so swapping 3000 and 2000 leaves Howto100 at
    // 5000 and SumMoney at 5500. The note number enters no sum either. The slip's sums therefore
    // cannot reveal the change; the lines themselves have to be compared.
    if (change == u"swap")
        std::swap(mine.slip.rows[0].amount, mine.slip.rows[1].amount);
    else
        mine.slip.rows[2].noteNo = QStringLiteral("N-2");
    QVERIFY(SaveDepoSlip(t.db(), mine));
    // The dump is taken after the first seat's save and before the second seat's attempts, so the
    // comparison at the end covers every table it lists, not just the receipt's lines.
    const QStringList ours = DumpDatabase(t.db());

    messages.clear();
    theirs->slip.memo = QStringLiteral("あちら");
    QVERIFY(!SaveDepoSlip(*seat, *theirs));
    QVERIFY(messages.last().startsWith(QStringLiteral("別のユーザーによって修正あるいは削除されました。")));
    QVERIFY(!DeleteDepoSlip(*seat, *theirs));
    QVERIFY(messages.last().startsWith(QStringLiteral("別のユーザーによって修正あるいは削除されました。")));
    QCOMPARE(DumpDatabase(t.db()), ours);
}

// A missing date has a message of its own, while dates outside the range share one. The last day
// of the range, 9999/12/31, is accepted; an empty message marks that case.
void tst_DepoSlip::dateBounds_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("message");
    const QString range = QStringLiteral("日付は1900/01/01から9999/12/31までの日付で入力して下さい。");
    QTest::newRow("none") << QDate() << QStringLiteral("日付の入力が必要です。");
    QTest::newRow("year 10000") << QDate(10000, 1, 1) << range;
    QTest::newRow("year -44") << QDate(-44, 3, 15) << range;
    QTest::newRow("1899/12/31") << QDate(1899, 12, 31) << range;
    QTest::newRow("9999/12/31") << QDate(9999, 12, 31) << QString();
}

void tst_DepoSlip::dateBounds()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, date);
    QFETCH(QString, message);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const QStringList before = DumpDatabase(t.db());
    PaymentSlipEdit edit = receiptOf(c, date, {payLine("101", "3000")});
    QCOMPARE(SaveDepoSlip(t.db(), edit), message.isEmpty());
    QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    // A refused date must leave the whole database as it was; an accepted one is loaded again to
    // see that the engine stored and returned the same day.
    if (!message.isEmpty())
        QCOMPARE(DumpDatabase(t.db()), before);
    else
        QCOMPARE(LoadDepoSlip(t.db(), edit.slip.ID)->slip.date, date);
}

QTEST_MAIN(tst_DepoSlip)
#include "tst_deposlip.moc"
