// The invoice closing on both engines with worked numbers: the listed groups, the stored invoice and
// its lines, the taxes by tax mode, the order of a customer's invoices, groups issued meanwhile or
// by two seats, the locks that keep slips out of a group being closed, and the preview.
#include "AccountFixture.h"

#include "common/Conversions.h"
#include "common/Messages.h"
#include "data/DbError.h"
#include "ledger/PartnerLock.h"
#include "sales/ClaimClosing.h"
#include "ledger/IssuedClosings.h"

using namespace account;

namespace {

// Every call into the closing code here passes this one side object, so all cases run against the
// customer tables. It hands back a reference and the tests keep no copy of it.
const ClosingRunSide &Side()
{
    return CustomerClosingSide();
}

// The stored invoices as "customer SimeDate: ZenClaim ConInMoney Kurikosi ConPrice ConTax ConTotal
// ConClaim", by closing date.
QStringList storedInvoices(Db &db)
{
    // The sort is by closing date, then SihaDate, then ID, so callers can compare the whole list
    // or take an invoice by position. The column order matters too: the loop below reads by index.
    DbQuery q(db, QStringLiteral("SELECT CustomerID, SimeDate, ZenClaim, ConInMoney, Kurikosi, ConPrice, ConTax, "
                                 "ConTotal, ConClaim, MinnFlg FROM SaleClMat ORDER BY SimeDate, SihaDate, ID"));
    q.exec();
    QStringList out;
    while (q.next()) {
        QStringList amounts;
        // Columns 2 to 8 are the seven money amounts, ZenClaim to ConClaim. Columns 0, 1 and 9 are
        // read separately below, so a column added to the SELECT shifts these bounds.
        for (int i = 2; i < 9; ++i)
            amounts << q.money(i).toString();
        // The suffix appears only when MinnFlg is set, so an expected text without it also checks
        // that the new invoice is not marked. The last three values go in with a single arg call,
        // which does not search inserted text for further place markers.
        out << QStringLiteral("%1 %2: %3%4").arg(q.int64(0)).arg(ShortDateText(q.date(1)), amounts.join(u' '),
                                                  q.boolean(9) ? QStringLiteral(" collected") : QString());
    }
    return out;
}

// The stored lines of the customer's invoice of a closing date, in key order, as
// "Date Card CardID CardNo ItemNo GoodsNo CostName Number Unit Price SubTotal".
QStringList storedLines(Db &db, const QDate &closing)
{
    // The closing date is taken from SaleClMat through the join, and it is the only filter: lines
    // of every invoice with that date come back. Call it where one invoice has that date, as
    // workedExample does.
    DbQuery q(db, QStringLiteral("SELECT D.Date, D.Card, D.CardID, D.CardNo, D.ItemNo, D.GoodsNo, D.CostName, D.Number, "
                                 "D.Unit, D.Price, D.SubTotal FROM SaleClDel D JOIN SaleClMat M ON M.ID = D.ID "
                                 "WHERE M.SimeDate = ? ORDER BY D.Date, D.Card, D.CardID, D.ItemNo"));
    q.bind(0, closing).exec();
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11")
                   .arg(ShortDateText(q.date(0)), q.text(1))
                   .arg(q.int64(2))
                   .arg(q.int64(3))
                   .arg(q.integer(4))
                   .arg(q.int64(5))
                   .arg(q.text(6), FormatFloat(q.real(7)), q.text(8), q.money(9).toString(), q.money(10).toString());
    return out;
}

// The kind-2 lines (tax information) of a statement as "ItemNo:Price:SubTotal".
QStringList taxLines(const ClosingStatement &st)
{
    QStringList out;
    // The lines keep the order of the statement, so a caller's comparison checks the sequence of
    // the item numbers as well as the amounts.
    for (const ClosingRunLine &l : st.lines)
        if (l.kind == ClosingLineKind::Tax)
            out << QStringLiteral("%1:%2:%3").arg(l.itemNo).arg(l.price.toString(), l.subTotal.toString());
    return out;
}

// The slip date used by most tests; it falls before the October closing, so a slip dated with it
// can go into either month's closing.
const QDate Sales(2024, 10, 5);
const QDate October(2024, 10, 31);
const QDate November(2024, 11, 30);
// Later than the October and November closing dates, so runs over those groups don't ask whether
// to issue before the closing date. Moving it before either date would add a question to the
// messages the tests compare.
const QDate Today(2024, 12, 15);

} // namespace

// Each test builds its own database, message recorder and shop, so no state passes from one to the
// next and they can run in any order or alone. The engine comes from global test data, and each
// slot fetches it first.
class tst_ClaimClosing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test takes the rows added here as global data and repeats every test function for each of
    // them. The name must stay initTestCase_data, or the QFETCH_GLOBAL calls would find no data.
    void initTestCase_data() { AddEngineRows(); }
    void closingDateEdgesAndCarriedBalance();
    // Qt Test pairs a data slot with its test by the _data suffix, so the two must be renamed
    // together.
    void pendingMarksNamedAsSuch_data();
    void pendingMarksNamedAsSuch();
    void workedExample();
    void taxByMode_data();
    void taxByMode();
    void listedGroups();
    void customersInvoicesFollowTheirOrder();
    void issuedGroupIsSkipped();
    void twoSeatsIssueOneInvoice();
    void slipsStayOutOfAnIssuedGroup();
    void runQuestionsAndRefusals();
    void previewOrderAndBalances();
    void overflowingCustomerIsNamedOthersClose();
    void busyCustomerIsWaitedForThenListedOnce();
};

// Opening balance 10000; the worked slip of 2024-10-05 (total 4580) closing 10-31; a receipt of 5000
// on 10-20. Next month a slip taxed on the invoice: 課税 1000 and 軽８％ 1000.
void tst_ClaimClosing::workedExample()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer("10000");
    const qint64 slip = saveWorkedSlip(shop, c, 1, Sales, October);
    // The save helpers give the new ID, or 0 when the save is refused, as
    // slipsStayOutOfAnIssuedGroup shows. Checking here stops the test before a missing slip shows
    // up as wrong totals.
    QVERIFY(slip > 0);
    const qint64 receipt = saveReceipt(t.db(), c, QDate(2024, 10, 20), "5000");
    QVERIFY(receipt > 0);

    const QList<ClosingGroup> groups = ListOpenClosings(t.db(), Side(), October);
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups[0].partnerId, c);
    QCOMPARE(groups[0].due, QDate(2024, 11, 30));
    // The listed total is the amount before tax: 4200 here, while the slip with its 380 tax comes
    // to 4580.
    QCOMPARE(groups[0].total.toString(), QStringLiteral("4200"));
    QCOMPARE(groups[0].slips, 1);

    const ClosingStatement preview = ComputeClosing(t.db(), Side(), c, October, groups[0].due);
    // Traced: 10000 less the receipt of 5000 leaves 5000; sales 4200 plus tax 380 give 4580; 5000
    // plus 4580 gives 9580. Computing stores nothing, so the run below still finds the group open.
    QCOMPARE(totalsOf(preview.totals), (QStringList{"10000", "5000", "5000", "4200", "380", "4580", "9580"}));
    // The eight lines are the carried balance, three goods lines, three tax lines of the slip and
    // the receipt. The stored lines are compared one by one further down.
    QCOMPARE(preview.lines.size(), 8);

    const ClosingRunCounts counts = RunClosings(t.db(), Side(), groups, Today);
    QCOMPARE(counts.issued, 1);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("1 件の請求書を発行（締め処理）しました。")});
    // The same seven amounts as in the preview: what is stored has to agree with what was shown
    // before the run.
    QCOMPARE(storedInvoices(t.db()),
             QStringList{QStringLiteral("%1 2024/10/31: 10000 5000 5000 4200 380 4580 9580").arg(c)});
    const QString s = QString::number(slip);
    // The carried balance has the date 1899/12/30 so that it sorts ahead of every real line, and
    // the tax item numbers from 9111 put those lines behind the goods of their slip. On the two
    // rate lines Price holds the taxed amount and SubTotal the tax: 3000 gives 300 and 1000 gives
    // 80, together 380. The 200 of 券 is in neither, though it counts in the 4200.
    QCOMPARE(storedLines(t.db(), October),
             (QStringList{
                 QStringLiteral("1899/12/30 0 0 0 0 0 ＜繰越＞ 0  0 0"),
                 QStringLiteral("2024/10/05 1 %1 1 1 1001 定食 3 皿 1000 3000").arg(s),
                 QStringLiteral("2024/10/05 1 %1 1 3 1002 弁当 (※) 2 皿 500 1000").arg(s),
                 QStringLiteral("2024/10/05 1 %1 1 4 1003 券 1 皿 200 200").arg(s),
                 QStringLiteral("2024/10/05 1 %1 1 9111 0 ＜伝票計消費税＞ 0  0 380").arg(s),
                 QStringLiteral("2024/10/05 1 %1 1 9112 0 （標準税率10％対象） 0  3000 300").arg(s),
                 QStringLiteral("2024/10/05 1 %1 1 9113 0 （軽減税率 8％対象） 0  1000 80").arg(s),
                 QStringLiteral("2024/10/20 3 %1 1 0 0 ＜御入金＞ 0  0 5000").arg(receipt),
             }));
    // The end date is a month later than the closing just issued, so an empty list shows that the
    // issued group has gone and not merely that it is out of range.
    QVERIFY(ListOpenClosings(t.db(), Side(), November).isEmpty());

    // November: taxed on the invoice, the two rates rounded apart and added.
    const int a = shop.goods(QStringLiteral("ランチ"), Standard);
    // A second class is needed here because one rate alone could not show that the two taxes are
    // worked out apart: 1000 at 10 % gives 100 and 1000 at 8 % gives 80.
    const int b = shop.goods(QStringLiteral("持帰り"), Reduced);
    // The 2 after the customer is the tax mode: the slip itself gets no tax lines and the tax is
    // added when the invoice is made. The worked slip above is taxed per slip instead.
    QVERIFY(saveSale(t.db(), c, 2, QDate(2024, 11, 10), November,
                     {line(1, a, Standard, "1000", 1), line(2, b, Reduced, "1000", 1)})
            > 0);
    messages.clear();
    QCOMPARE(RunClosings(t.db(), Side(), ListOpenClosings(t.db(), Side(), November), Today).issued, 1);
    // The 9580 of October comes in as the opening amount; no receipt falls in November, and 2000
    // plus 180 brings the claim to 11760. value(1) gives an empty text if the second invoice is
    // absent, so the comparison fails without reading past the list.
    QCOMPARE(storedInvoices(t.db()).value(1),
             QStringLiteral("%1 2024/11/30: 9580 0 9580 2000 180 2180 11760").arg(c));
    const QStringList lines = storedLines(t.db(), November);
    // Tax worked out on the invoice belongs to no slip, so CardID and CardNo are 0 and the line
    // carries the closing date. The base 0 marks the sum line; the rate lines after it hold their
    // own bases.
    QVERIFY(lines.contains(QStringLiteral("2024/11/30 2 0 0 9201 0 ＜請求時消費税＞ 0  0 180")));
    QVERIFY(lines.contains(QStringLiteral("2024/11/30 2 0 0 9202 0 （標準税率10％対象） 0  1000 100")));
    QVERIFY(lines.contains(QStringLiteral("2024/11/30 2 0 0 9203 0 （軽減税率 8％対象） 0  1000 80")));

}

void tst_ClaimClosing::taxByMode_data()
{
    QTest::addColumn<int>("taxMode");
    QTest::addColumn<QDate>("closing");
    // 0 rounds half up and 1 cuts toward zero, as the two rows on rounding show with the same
    // amounts.
    QTest::addColumn<int>("rounding");
    // S is the standard class, R the reduced one and any other letter is exempt. A trailing *
    // makes the test change the class of the goods after the slip is saved.
    QTest::addColumn<QStringList>("amounts"); // "class:price" goods lines, quantity 1
    QTest::addColumn<QString>("conTax");
    QTest::addColumn<QStringList>("taxLines");
    QTest::addColumn<QString>("firstName");
    const QDate oct(2024, 10, 31);
    // Here the prices contain the tax: 1100 holds 100 at 10 % and 1080 holds 80 at 8 %. Nothing is
    // added, so ConTax stays 0 and the sum line shows 0, while the rate lines still report the
    // share. The exempt 500 is in neither base.
    QTest::newRow("tax included: information only")
        << 0 << oct << 0 << QStringList{"S:1100", "R:1080", "E:500"} << QStringLiteral("0")
        << QStringList{"9101:0:0", "9102:1100:100", "9103:1080:80"} << QStringLiteral("品1");
    // 100 from the standard 1000 and 80 from the reduced 1000 make 180. The exempt 300 adds no tax
    // and appears in no base.
    QTest::newRow("on the invoice") << 2 << oct << 0 << QStringList{"S:1000", "R:1000", "E:300"}
                                    << QStringLiteral("180")
                                    << QStringList{"9201:0:180", "9202:1000:100", "9203:1000:80"}
                                    << QStringLiteral("品1");
    // 100.5 + 80.4: each rate rounded by the customer's rule, then added.
    QTest::newRow("rates rounded apart, half up") << 2 << oct << 0 << QStringList{"S:1005", "R:1005"}
                                                  << QStringLiteral("181")
                                                  << QStringList{"9201:0:181", "9202:1005:101", "9203:1005:80"}
                                                  << QStringLiteral("品1");
    // The same amounts cut toward zero: 100.5 becomes 100 and 80.4 becomes 80. Only the standard
    // line differs from the row above, which is what moves the sum from 181 to 180.
    QTest::newRow("rates rounded apart, toward zero") << 2 << oct << 1 << QStringList{"S:1005", "R:1005"}
                                                      << QStringLiteral("180")
                                                      << QStringList{"9201:0:180", "9202:1005:100", "9203:1005:80"}
                                                      << QStringLiteral("品1");
    // Before the tax date: 8 % for both classes, no breakdown, no reduced mark.
    QTest::newRow("before the tax date") << 2 << QDate(2019, 9, 30) << 0 << QStringList{"S:1000", "R:1000"}
                                         << QStringLiteral("160") << QStringList{"9201:0:160"} << QStringLiteral("品1");
    // 1000 less 1500 leaves -500 taxable. No negative tax is charged, and the tax lines are left
    // out altogether instead of being shown with 0.
    QTest::newRow("returns exceed sales") << 2 << oct << 0 << QStringList{"S:1000", "S:-1500"} << QStringLiteral("0")
                                          << QStringList() << QStringLiteral("品1");
    // The class stored on the slip line decides, not the goods' class of today.
    QTest::newRow("class of the line") << 2 << oct << 0 << QStringList{"R:1000*"} << QStringLiteral("80")
                                       << QStringList{"9201:0:80", "9202:0:0", "9203:1000:80"}
                                       << QStringLiteral("品1 (※)");
}

void tst_ClaimClosing::taxByMode()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, taxMode);
    QFETCH(QDate, closing);
    QFETCH(int, rounding);
    QFETCH(QStringList, amounts);
    QFETCH(QString, conTax);
    QFETCH(QStringList, taxLines);
    QFETCH(QString, firstName);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer("0", rounding);
    QList<SaleDetlRow> rows;
    QList<int> reclassed;
    for (const QString &a : amounts) {
        // The letter is the first character, the colon the second, and the price starts at
        // position 2, so a negative price such as "S:-1500" needs no special handling.
        const QChar k = a.at(0);
        const QString cls = k == u'S' ? Standard : k == u'R' ? Reduced : Exempt;
        QString price = a.mid(2);
        const bool changeLater = price.endsWith(u'*');
        price.remove(u'*');
        const int costNo = shop.goods(QStringLiteral("品%1").arg(rows.size() + 1), cls);
        if (changeLater)
            reclassed << costNo;
        // The temporary UTF-8 bytes live until the whole statement ends, so the pointer is valid
        // for the call to line. It must not be stored in a variable first.
        rows << line(rows.size() + 1, costNo, cls, price.toUtf8().constData(), 1);
    }
    // The slip is dated ten days before the closing, so in the row for 2019 both dates lie before
    // the tax date.
    QVERIFY(saveSale(t.db(), c, taxMode, closing.addDays(-10), closing, rows) > 0);
    // This has to come after saveSale: the slip line has then stored the reduced class, and only
    // the goods change to standard. Done earlier, the slip would be saved with the new class and
    // the row would prove nothing.
    for (int costNo : reclassed)
        DbQuery(t.db(), QStringLiteral("UPDATE CostMast SET Taxation = ? WHERE CostNo = ?")).bind(0, Standard).bind(1, costNo).exec();

    // Only the computation is tested, so nothing is issued. addMonths keeps to the end of a
    // shorter month: 2024-10-31 gives 2024-11-30, the collection date that the listing tests see
    // for slips of that closing.
    const ClosingStatement st = ComputeClosing(t.db(), Side(), c, closing, closing.addMonths(1));
    QCOMPARE(st.totals.ConTax.toString(), conTax);
    QCOMPARE(st.totals.ConTotal, st.totals.ConPrice + st.totals.ConTax);
    // The leading :: is needed because the fetched variable taxLines hides the function of the
    // same name.
    QCOMPARE(::taxLines(st), taxLines);
    QCOMPARE(st.lines.value(1).name, firstName);
    QCOMPARE(messages.texts(), QStringList());
}

// Groups by closing date, collection date and customer; cash slips, issued groups, closings after
// the end date and slips of deleted customers are not listed.
void tst_ClaimClosing::listedGroups()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c1 = shop.customer();
    const qint64 c2 = shop.customer();
    const qint64 gone = shop.customer();
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    // The slip of the second customer is saved first on purpose: the expected order has c1 ahead
    // of c2, so a list in the order of saving would fail.
    QVERIFY(saveSale(t.db(), c2, 1, Sales, October, {line(1, g, Standard, "100", 1)}) > 0);
    QVERIFY(saveSale(t.db(), c1, 1, Sales, October, {line(1, g, Standard, "200", 1)}) > 0);
    QVERIFY(saveSale(t.db(), c1, 1, QDate(2024, 10, 6), October, {line(1, g, Standard, "300", 1)}) > 0);
    // Same customer and closing date as the two slips above but a later collection date, so these
    // 50 form a group of their own and don't add to the 500.
    QVERIFY(saveSale(t.db(), c1, 1, Sales, October, {line(1, g, Standard, "50", 1)}, QDate(2024, 12, 10)) > 0);
    QVERIFY(saveSale(t.db(), c1, 1, QDate(2024, 11, 5), November, {line(1, g, Standard, "400", 1)}) > 0);
    QVERIFY(saveSale(t.db(), gone, 1, Sales, October, {line(1, g, Standard, "500", 1)}) > 0);
    const qint64 cash = saveSale(t.db(), c2, 1, Sales, October, {line(1, g, Standard, "70", 1)});
    // The slip is saved as a normal one and turned into a cash slip by setting Fix_0 to 0. Were it
    // still listed, the group of c2 would show 170 and 2 slips instead of 100 and 1.
    DbQuery(t.db(), QStringLiteral("UPDATE SaleMast SET Fix_0 = 0 WHERE ID = ?")).bind(0, cash).exec();
    // The customer is removed directly in the table after the slip was saved, leaving a slip whose
    // customer no longer exists.
    DbQuery(t.db(), QStringLiteral("DELETE FROM Customer WHERE ID = ?")).bind(0, gone).exec();

    QList<ClosingGroup> groups = ListOpenClosings(t.db(), Side(), October);
    QStringList got;
    for (const ClosingGroup &x : groups)
        got << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(ShortDateText(x.closing), ShortDateText(x.due), x.partnerName, x.total.toString())
                   .arg(x.slips);
    // The count is checked before the indexed reads below, which would run past the end of a
    // shorter list.
    QCOMPARE(got.size(), 3);
    QCOMPARE(groups[0].partnerId, c1);
    QCOMPARE(got[0].section(u' ', 0, 1), QStringLiteral("2024/10/31 2024/11/30"));
    // 200 and 300 in two slips. Taking the text from field 3 on skips the partner name, so the
    // test does not depend on the name the shop gives; such a name must hold no space.
    QCOMPARE(got[0].section(u' ', 3), QStringLiteral("500 2"));
    QCOMPARE(groups[1].partnerId, c2);
    QCOMPARE(got[1].section(u' ', 3), QStringLiteral("100 1"));
    QCOMPARE(groups[2].partnerId, c1);
    QCOMPARE(got[2].section(u' ', 0, 1), QStringLiteral("2024/10/31 2024/12/10"));
    // The three groups up to October plus the November slip of 400: the end date is a limit, and
    // older open groups stay in the list.
    QCOMPARE(ListOpenClosings(t.db(), Side(), November).size(), 4);
    // One day before the earliest closing date nothing is due, so the limit is compared by day and
    // not by month.
    QVERIFY(ListOpenClosings(t.db(), Side(), QDate(2024, 10, 30)).isEmpty());
}

// Two groups of one customer in one run: the second carries the first; issued in the other order
// the earlier group is refused; a group with the same closing date and a later collection date
// takes no receipts a second time.
void tst_ClaimClosing::customersInvoicesFollowTheirOrder()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer("1000");
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    QVERIFY(saveSale(t.db(), c, 1, Sales, October, {line(1, g, Standard, "100", 1)}) > 0);
    QVERIFY(saveSale(t.db(), c, 1, QDate(2024, 11, 5), November, {line(1, g, Standard, "200", 1)}) > 0);
    QVERIFY(saveSale(t.db(), c, 1, QDate(2024, 11, 6), November, {line(1, g, Standard, "300", 1)}, QDate(2025, 1, 31)) > 0);
    QVERIFY(saveReceipt(t.db(), c, QDate(2024, 10, 10), "400") > 0);
    QVERIFY(saveReceipt(t.db(), c, QDate(2024, 11, 10), "500") > 0);

    // The later group alone first: the earlier one is then refused.
    const QList<ClosingGroup> all = ListOpenClosings(t.db(), Side(), November);
    QCOMPARE(all.size(), 3);
    // all[1] is the November group with the earlier collection date. Issuing it first leaves the
    // October group behind an invoice that has already been made.
    QCOMPARE(RunClosings(t.db(), Side(), {all[1]}, Today).issued, 1);
    messages.clear();
    const ClosingRunCounts refused = RunClosings(t.db(), Side(), {all[0]}, Today);
    QCOMPARE(refused.issued, 0);
    // An earlier group counts as failed, not as skipped: no invoice exists for it, and the balance
    // carried into November was worked out without it.
    QCOMPARE(refused.failed, 1);
    QCOMPARE(messages.texts().size(), 2);
    QVERIFY(messages.texts()[0].contains(QStringLiteral("2024/10/31締切分")));
    QCOMPARE(messages.last(), QStringLiteral("請求書を発行できませんでした。"));
    // The computation reports the same condition by itself, so it can be recognised without
    // starting a run.
    QVERIFY(ComputeClosing(t.db(), Side(), c, October, all[0].due).beforeLatest);

    // Undone, then both in one run in list order, and the group of the later collection date.
    t->exec(QStringLiteral("DELETE FROM SaleClDel"));
    // The invoices go after their lines, since the lines refer to them by ID. With both tables
    // empty the three groups listed earlier are open again, and the list can be used unchanged.
    t->exec(QStringLiteral("DELETE FROM SaleClMat"));
    messages.clear();
    QCOMPARE(RunClosings(t.db(), Side(), all, Today).issued, 3);
    // Each claim opens the next invoice: 1000 - 400 + 110 = 710, then 710 - 500 + 220 = 430, then
    // 430 + 330 = 760. The third shows 0 received because the receipt of 500 on 11-10 was taken by
    // the second, which has the same closing date.
    QCOMPARE(storedInvoices(t.db()), (QStringList{
                                         QStringLiteral("%1 2024/10/31: 1000 400 600 100 10 110 710").arg(c),
                                         QStringLiteral("%1 2024/11/30: 710 500 210 200 20 220 430").arg(c),
                                         QStringLiteral("%1 2024/11/30: 430 0 430 300 30 330 760").arg(c),
                                     }));
}

// A group issued meanwhile is skipped; one invoice per customer, closing date and collection date
// is kept by the database itself.
void tst_ClaimClosing::issuedGroupIsSkipped()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const qint64 d = shop.customer();
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    QVERIFY(saveSale(t.db(), c, 1, Sales, October, {line(1, g, Standard, "100", 1)}) > 0);
    QVERIFY(saveSale(t.db(), d, 1, Sales, October, {line(1, g, Standard, "100", 1)}) > 0);
    // The list is kept and used again after the first group is issued, standing for a window that
    // was read before someone else ran the closing.
    const QList<ClosingGroup> stale = ListOpenClosings(t.db(), Side(), October);
    QCOMPARE(RunClosings(t.db(), Side(), {stale[0]}, Today).issued, 1);

    messages.clear();
    ClosingRunCounts again = RunClosings(t.db(), Side(), {stale[0]}, Today);
    QCOMPARE(again.skipped, 1);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("別のユーザーによって既に発行済みでした。")});
    messages.clear();
    // An issued group in the list does not stop the rest: c is skipped, d is issued, and one
    // message reports both counts.
    again = RunClosings(t.db(), Side(), stale, Today);
    QCOMPARE(again.issued, 1);
    QCOMPARE(again.skipped, 1);
    QCOMPARE(messages.texts(),
             QStringList{QStringLiteral("1 件の請求書を発行（締め処理）しました。\n\n1 件の請求書は別のユーザーによって既に"
                                        "発行済みでした。請求書で確認して下さい。")});
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleClMat")), qint64(2));

    bool refused = false;
    try {
        // The row is inserted past the closing code, so only the unique key in the database can
        // refuse it. It repeats the customer, closing date and collection date of the invoice made
        // above.
        DbQuery q(t.db(), QStringLiteral("INSERT INTO SaleClMat (CustomerID, SimeDate, SihaDate) VALUES (?, ?, ?)"));
        q.bind(0, c).bind(1, October).bind(2, stale[0].due).exec();
    } catch (const DbError &e) {
        // Only the duplicate kind counts. Some other database error would leave refused false and
        // fail the test, so a broken statement can't pass for a refusal.
        refused = e.kind() == DbErrorKind::Duplicate;
    }
    QVERIFY(refused);
}

// Receipts on a closing date belong to that closing and to no later one; a second invoice of the same
// closing date with a later collection date carries the first; the next month carries the latest
// invoice (by closing date, then collection date), not an older one.
void tst_ClaimClosing::closingDateEdgesAndCarriedBalance()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer("1000");
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    const QDate December(2024, 12, 31);
    QVERIFY(saveSale(t.db(), c, 1, QDate(2024, 10, 5), October, {line(1, g, Standard, "100", 1)}) > 0);
    QVERIFY(saveSale(t.db(), c, 1, QDate(2024, 11, 5), November, {line(1, g, Standard, "200", 1)}) > 0);
    QVERIFY(saveSale(t.db(), c, 1, QDate(2024, 11, 6), November, {line(1, g, Standard, "300", 1)}, QDate(2025, 1, 31)) > 0);
    QVERIFY(saveSale(t.db(), c, 1, QDate(2024, 12, 5), December, {line(1, g, Standard, "400", 1)}) > 0);
    QVERIFY(saveReceipt(t.db(), c, QDate(2024, 10, 20), "200") > 0);
    // Received on the closing date itself, so it goes with the 200 above into October's 500. The
    // 50 on 11-30 likewise belongs to November.
    QVERIFY(saveReceipt(t.db(), c, October, "300") > 0);
    QVERIFY(saveReceipt(t.db(), c, November, "50") > 0);

    const QList<ClosingGroup> groups = ListOpenClosings(t.db(), Side(), December);
    QCOMPARE(groups.size(), 4);
    QCOMPARE(RunClosings(t.db(), Side(), groups, Today).issued, 4);
    // 1000 - 500 + 110 = 610; 610 - 50 + 220 = 780; 780 + 330 = 1110; 1110 + 440 = 1550. December
    // has to open with 1110, the invoice with the later collection date, and not with the 780 of
    // the other November one.
    QCOMPARE(storedInvoices(t.db()), (QStringList{
                                         QStringLiteral("%1 2024/10/31: 1000 500 500 100 10 110 610").arg(c),
                                         QStringLiteral("%1 2024/11/30: 610 50 560 200 20 220 780").arg(c),
                                         QStringLiteral("%1 2024/11/30: 780 0 780 300 30 330 1110").arg(c),
                                         QStringLiteral("%1 2024/12/31: 1110 0 1110 400 40 440 1550").arg(c),
                                     }));
}

void tst_ClaimClosing::pendingMarksNamedAsSuch_data()
{
    QTest::addColumn<bool>("otherSeat");
    // The refusal must be the same whether the marks are pending on a second connection or on the
    // one that runs the closing.
    QTest::newRow("another seat") << true;
    QTest::newRow("this seat") << false;
}

// Collection marks pending in the issued-invoices window hold the run off, and the refusal says so
// and where; once they are saved the closing runs.
void tst_ClaimClosing::pendingMarksNamedAsSuch()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, otherSeat);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    // A September invoice is issued first because marks are set on issued invoices. The table
    // holds just this one, so MAX(ID) below finds it.
    QVERIFY(saveSale(t.db(), c, 1, QDate(2024, 9, 5), QDate(2024, 9, 30), {line(1, g, Standard, "100", 1)}) > 0);
    QCOMPARE(RunClosings(t.db(), Side(), ListOpenClosings(t.db(), Side(), QDate(2024, 9, 30)), Today).issued, 1);
    const qint64 issued = count(t.db(), QStringLiteral("SELECT MAX(ID) FROM SaleClMat"));
    QVERIFY(saveSale(t.db(), c, 1, Sales, October, {line(1, g, Standard, "100", 1)}) > 0);
    std::unique_ptr<Db> seat = t.connect();
    // The second connection is opened in both cases; the row of the data decides which of the two
    // holds the marks.
    Db &marking = otherSeat ? *seat : t.db();
    const QList<ClosingGroup> groups = ListOpenClosings(t.db(), Side(), October);
    QCOMPARE(groups.size(), 1);
    {
        // The marks live only inside this block, so they are saved and the object is gone before
        // the closing is tried again.
        ClosingMarks marks(marking, Side());
        // The steps follow one order: note that the list was read, take the lock, toggle, and
        // later save.
        marks.noteListRead();
        QCOMPARE(marks.lock(), ClosingMarks::LockResult::Taken);
        marks.toggle(issued, false);
        messages.clear();
        // The pending mark is on the September invoice, yet the October group is held back: the
        // refusal covers the whole run and not just the marked invoice.
        QCOMPARE(RunClosings(t.db(), Side(), groups, Today).issued, 0);
        QCOMPARE(messages.texts(),
                 QStringList{QStringLiteral("請求書の画面で回収済みのマークが編集中です。保存するか取り消してから実行して下さい。")});
        QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleClMat")), qint64(1));
        marks.save();
    }
    messages.clear();
    QCOMPARE(RunClosings(t.db(), Side(), groups, Today).issued, 1);
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleClMat")), qint64(2));
}

// Two seats: while one runs the closing the other's run is refused; issuing the same group from both
// gives one invoice.
void tst_ClaimClosing::twoSeatsIssueOneInvoice()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    QVERIFY(saveSale(t.db(), c, 1, Sales, October, {line(1, g, Standard, "100", 1)}) > 0);
    std::unique_ptr<Db> seat = t.connect();
    const QList<ClosingGroup> mine = ListOpenClosings(t.db(), Side(), October);
    // Both lists are read before either seat runs, so they name the same open group and the later
    // run works from an outdated list.
    const QList<ClosingGroup> theirs = ListOpenClosings(*seat, Side(), October);
    {
        // Holding the lock directly stands for a run in progress on the other seat. It is released
        // at the end of the block, before that seat runs its own closing.
        ClosingRunLock running(*seat, Side());
        QVERIFY(running.acquired());
        QCOMPARE(RunClosings(t.db(), Side(), mine, Today).issued, 0);
        QCOMPARE(messages.last(), QStringLiteral("別のユーザーが請求書を処理中です。しばらくしてから実行して下さい。"));
        QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleClMat")), qint64(0));
    }
    QCOMPARE(RunClosings(*seat, Side(), theirs, Today).issued, 1);
    const ClosingRunCounts second = RunClosings(t.db(), Side(), mine, Today);
    QCOMPARE(second.issued, 0);
    QCOMPARE(second.skipped, 1);
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleClMat")), qint64(1));
    // The five lines are the carried balance, one goods line and three tax lines of the slip. A
    // second issue would have added to them even if the invoice count stayed right.
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleClDel")), qint64(5));
}

// Once a group is issued no sales slip or receipt can be saved into it; while a slip of the
// customer is being saved on another seat the customer's group is not issued.
void tst_ClaimClosing::slipsStayOutOfAnIssuedGroup()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    QVERIFY(saveSale(t.db(), c, 1, Sales, October, {line(1, g, Standard, "100", 1)}) > 0);
    const QList<ClosingGroup> groups = ListOpenClosings(t.db(), Side(), October);

    std::unique_ptr<Db> seat = t.connect();
    {
        // The shared lock is the one a saving seat holds on the customer. It is taken on the
        // second connection, as the closing on the first one must meet it from outside.
        PartnerLock saving(*seat, PartnerSide::Customer, {c}, PartnerLockMode::Shared);
        QVERIFY(saving.acquired());
        const ClosingRunCounts busy = RunClosings(t.db(), Side(), groups, Today);
        // The group is counted as busy and not as failed: nothing is wrong with it, and the same
        // list is issued once the lock is gone.
        QCOMPARE(busy.busy, 1);
        QCOMPARE(busy.failed, 0);
        QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleClMat")), qint64(0));
    }
    messages.clear();
    QCOMPARE(RunClosings(t.db(), Side(), groups, Today).issued, 1);

    messages.clear();
    // The slip is refused for its closing date, though it is dated 10-30. The receipt below has no
    // closing of its own and is refused by its date, 10-31, which the issued invoice covers.
    QCOMPARE(saveSale(t.db(), c, 1, QDate(2024, 10, 30), October, {line(1, g, Standard, "100", 1)}), qint64(0));
    QCOMPARE(saveReceipt(t.db(), c, October, "100"), qint64(0));
    QCOMPARE(messages.texts().size(), 2);
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleMast")), qint64(1));
    // The day after the closing date is free again, which fixes the exact edge of the refusal.
    QVERIFY(saveReceipt(t.db(), c, QDate(2024, 11, 1), "100") > 0);
}

// Nothing ticked; a closing date after today asks first; the undue group is issued on Yes only.
void tst_ClaimClosing::runQuestionsAndRefusals()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    QVERIFY(saveSale(t.db(), c, 1, Sales, October, {line(1, g, Standard, "100", 1)}) > 0);
    const QList<ClosingGroup> groups = ListOpenClosings(t.db(), Side(), October);

    QCOMPARE(RunClosings(t.db(), Side(), {}, Today).issued, 0);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("請求書を発行する伝票の締切にチェックが必要です。")});
    messages.clear();
    // The answer has to be set before the run, because the question comes up inside RunClosings.
    messages.answer(MsgAnswer::No);
    QCOMPARE(RunClosings(t.db(), Side(), groups, QDate(2024, 10, 30)).issued, 0);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("締め日に達していない伝票が含まれています。よろしいですか。")});
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleClMat")), qint64(0));
    messages.clear();
    messages.answer(MsgAnswer::Yes);
    QCOMPARE(RunClosings(t.db(), Side(), groups, QDate(2024, 10, 30)).issued, 1);
    // On the closing date itself nothing is asked.
    QCOMPARE(RunClosings(t.db(), Side(), groups, October).skipped, 1);
    // Counted since the last clear: the question and the result of the run answered with Yes, then
    // the notice of the skipped group. A question on the closing date itself would make it four.
    QCOMPARE(messages.texts().size(), 3);
}

// Lines in number order (line 2 before line 10), dates shown once per date and kind, the balance
// on the last line of each slip.
void tst_ClaimClosing::previewOrderAndBalances()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer("1000");
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    // Item numbers 2 and 10 are chosen because a comparison as text would put 10 first. The
    // different prices, 100 and 200, show which line came where.
    QVERIFY(saveSale(t.db(), c, 1, Sales, October, {line(2, g, Standard, "100", 1), line(10, g, Standard, "200", 1)}) > 0);
    QVERIFY(saveSale(t.db(), c, 2, Sales, October, {line(1, g, Standard, "1000", 1)}) > 0);
    QVERIFY(saveReceipt(t.db(), c, QDate(2024, 10, 20), "300") > 0);
    const ClosingStatement st = ComputeClosing(t.db(), Side(), c, October, QDate(2024, 11, 30));
    const QList<ClosingPreviewRow> rows = ClosingPreviewRows(Side(), st);
    QStringList got;
    for (const ClosingPreviewRow &r : rows)
        got << QStringList{r.date, r.slip, r.cardNo, r.name, r.amount ? r.amount->toString() : QString(),
                           r.balance ? r.balance->toString() : QString()}
                   .join(u'|');
    // The balance runs 1000, 1300 after the goods of slip 1, 1330 with its tax, 2330 after slip 2,
    // 2030 after the receipt and 2130 with the tax of the invoice. The rate lines are information
    // and carry no balance. A blank date means the same date and kind as the line above.
    QCOMPARE(got, (QStringList{
                      "|||＜繰越＞||1000",
                      "2024/10/05|売上|1|定食|100|",
                      "|売上|1|定食|200|1300",
                      "|売上|1|＜伝票計消費税＞|30|1330",
                      "|売上|1|（標準税率10％対象）|30|",
                      "|売上|1|（軽減税率 8％対象）|0|",
                      "|売上|2|定食|1000|2330",
                      "2024/10/20|入金|1|＜御入金＞|300|2030",
                      "2024/10/31|売上||＜請求時消費税＞|100|2130",
                      "|売上||（標準税率10％対象）|100|",
                      "|売上||（軽減税率 8％対象）|0|",
                  }));
}

// A customer whose open slips sum past the range of money: the others are listed and closed, that
// one is named (once, whatever the number of its groups) and left out.
void tst_ClaimClosing::overflowingCustomerIsNamedOthersClose()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 before = shop.customer("0", 0, QStringLiteral("前の店"));
    // Created between the other two, so the listing and the run have to get past it to reach the
    // last customer.
    const qint64 big = shop.customer("0", 0, QStringLiteral("大口の店"));
    const qint64 after = shop.customer("0", 0, QStringLiteral("後の店"));
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    QVERIFY(saveSale(t.db(), before, 1, Sales, October, {line(1, g, Standard, "100", 1)}) > 0);
    QList<qint64> bigSlips;
    // Two slips for each month give this customer two groups, each of which goes past the range on
    // its own.
    for (int i = 0; i < 2; ++i) {
        bigSlips << saveSale(t.db(), big, 1, Sales, October, {line(1, g, Standard, "100", 1)});
        bigSlips << saveSale(t.db(), big, 1, Sales, November, {line(1, g, Standard, "100", 1)});
    }
    QVERIFY(saveSale(t.db(), after, 1, Sales, October, {line(1, g, Standard, "300", 1)}) > 0);
    // Each slip within the range, their sums past it.
    for (qint64 id : bigSlips)
        DbQuery(t.db(), QStringLiteral("UPDATE SaleMast SET SumTotal = ? WHERE ID = ?"))
            .bind(0, yen("500000000000000"))
            .bind(1, id)
            .exec();

    QList<ClosingGroup> overflowing;
    // The optional last argument collects the groups that can't be summed; they are absent from
    // the returned list, so the run below never gets them.
    const QList<ClosingGroup> groups = ListOpenClosings(t.db(), Side(), November, &overflowing);
    QStringList listed;
    for (const ClosingGroup &x : groups)
        listed << x.partnerName + u' ' + x.total.toString();
    QCOMPARE(listed, (QStringList{QStringLiteral("前の店 100"), QStringLiteral("後の店 300")}));
    QCOMPARE(overflowing.size(), 2);
    QCOMPARE(overflowing[0].partnerId, big);
    QCOMPARE(overflowing[0].slips, 2);
    QCOMPARE(OverflowingClosingsMessage(Side(), overflowing),
             QStringLiteral("次の得意先は伝票の金額が大きすぎて合計できないため、一覧に表示できません。\n　大口の店"));
    // With no such groups the text is empty.
    QCOMPARE(OverflowingClosingsMessage(Side(), {}), QString());

    QCOMPARE(RunClosings(t.db(), Side(), groups, Today).issued, 2);
    QCOMPARE(storedInvoices(t.db()).size(), 2);
    // Called without the extra list, the groups that can't be summed are still left out, and the
    // two others are issued by now.
    QCOMPARE(ListOpenClosings(t.db(), Side(), November).size(), 0);
}

// A customer whose account a saving seat holds: the run waits for it, and issues it when it is
// freed during the wait; held throughout, the run goes on with the others and names the customer
// once at the end, whatever the number of its groups.
void tst_ClaimClosing::busyCustomerIsWaitedForThenListedOnce()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 held = shop.customer("0", 0, QStringLiteral("使用中の店"));
    const qint64 free = shop.customer("0", 0, QStringLiteral("空きの店"));
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    QVERIFY(saveSale(t.db(), held, 1, Sales, October, {line(1, g, Standard, "100", 1)}) > 0);
    QVERIFY(saveSale(t.db(), held, 1, Sales, November, {line(1, g, Standard, "100", 1)}) > 0);
    QVERIFY(saveSale(t.db(), free, 1, Sales, October, {line(1, g, Standard, "200", 1)}) > 0);
    const QList<ClosingGroup> groups = ListOpenClosings(t.db(), Side(), November);
    // The held customer has an October and a November group with the free one's October group
    // between them by date, so the run has to go on after a busy group.
    QCOMPARE(groups.size(), 3);

    std::unique_ptr<Db> seat = t.connect();
    {
        PartnerLock saving(*seat, PartnerSide::Customer, {held}, PartnerLockMode::Shared);
        QVERIFY(saving.acquired());
        int waits = 0;
        // The last argument is called while the run waits for a held customer; here it only
        // counts, so the lock stays until the run gives up.
        const ClosingRunCounts counts = RunClosings(t.db(), Side(), groups, Today, {}, [&] { ++waits; });
        QCOMPARE(counts.issued, 1);
        // Busy counts groups, two for the held customer, while the message names that customer
        // once.
        QCOMPARE(counts.busy, 2);
        QVERIFY(waits > 0);
        QCOMPARE(messages.texts().size(), 1);
        QCOMPARE(messages.last(), QStringLiteral("1 件の請求書を発行（締め処理）しました。\n\n次の得意先は別のユーザーが使用中のため"
                                                 "締切できませんでした。しばらくしてから実行して下さい。\n　使用中の店"));
        QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleClMat WHERE CustomerID = %1").arg(held)), qint64(0));
    }

    // Freed while the run waits: issued.
    messages.clear();
    // An optional lets the callback give the lock back in the middle of the run: reset destroys
    // it, which a plain local could not do before the end of its scope.
    std::optional<PartnerLock> saving;
    saving.emplace(*seat, PartnerSide::Customer, QList<qint64>{held}, PartnerLockMode::Shared);
    QVERIFY(saving->acquired());
    // The list is read again while the lock is held, so listing does not wait for it. It now has
    // just the two groups of the held customer, since the free one was issued above; both go
    // through once the callback lets go.
    const ClosingRunCounts counts =
        RunClosings(t.db(), Side(), ListOpenClosings(t.db(), Side(), November), Today, {}, [&] { saving.reset(); });
    QCOMPARE(counts.issued, 2);
    QCOMPARE(counts.busy, 0);
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("2 件の請求書を発行（締め処理）しました。")});
}

// The tests need no windows, so the main function sets up a core application only. The moc file is
// included after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(tst_ClaimClosing)
#include "tst_claimclosing.moc"
