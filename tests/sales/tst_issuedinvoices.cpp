// Issued invoices on both engines: listing, the lines with their running balance, collected marks
// under the lock shared by all seats, cancelling an invoice with every later one of its customer,
// and the addressee of an invoice.
#include "ClosingFixture.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "ledger/PartnerLock.h"
#include "sales/IssuedInvoices.h"
#include "sales/SalesSlip.h"

namespace {

const QString Busy = QStringLiteral("別のユーザーがこのページを編集中です。");
const QString Changed = QStringLiteral("別のユーザーによって修正あるいは削除されました。表示データを更新します。");

QStringList listed(Db &db, const QDate &from, qint64 customerId = 0)
{
    QStringList out;
    for (const IssuedClosing &c : ListClosings(db, InvoiceSide(), from, customerId))
        out << QStringLiteral("%1 %2 %3").arg(c.SimeDate.toString(Qt::ISODate), c.SihaDate.toString(Qt::ISODate),
                                              c.partnerName);
    return out;
}

QString balanceText(const ClosingDetailRow &row)
{
    return row.balance ? row.balance->toString() : QStringLiteral("-");
}

} // namespace

class tst_IssuedInvoices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void listOrderAndFilter();
    void linesWithRunningBalance();
    void invoiceTimeTaxInTheBalance();
    void cancelRemovesLaterInvoices_data();
    void cancelRemovesLaterInvoices();
    void cancelRefusedWhileClosingRuns();
    void secondSeatRefusedWhileMarksPending();
    void toggles_data();
    void toggles();
    void cancelledMarksDropped();
    void manyMarksInOneSave();
    void addressee_data();
    void addressee();
};

// All customers in the order of closing date, collection date and customer; one customer alone;
// nothing closed before the period start; a deleted customer listed with an empty name.
void tst_IssuedInvoices::listOrderAndFilter()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 a = f.partner(QStringLiteral("青葉食堂"));
    const qint64 b = f.partner(QStringLiteral("桜亭"));
    const qint64 gone = f.partner(QStringLiteral("閉店"));
    f.closing(b, QDate(2024, 10, 31), QDate(2024, 11, 30));
    f.closing(a, QDate(2024, 10, 31), QDate(2024, 11, 30));
    f.closing(a, QDate(2024, 10, 31), QDate(2024, 11, 15));
    f.closing(a, QDate(2024, 9, 30), QDate(2024, 10, 31));
    f.closing(gone, QDate(2024, 11, 30), QDate(2024, 12, 31));
    DbQuery(t.db(), QStringLiteral("DELETE FROM Customer WHERE ID = ?")).bind(0, gone).exec();

    QCOMPARE(listed(t.db(), QDate(2024, 10, 1)),
             (QStringList{QStringLiteral("2024-10-31 2024-11-15 青葉食堂"), QStringLiteral("2024-10-31 2024-11-30 青葉食堂"),
                          QStringLiteral("2024-10-31 2024-11-30 桜亭"), QStringLiteral("2024-11-30 2024-12-31 ")}));
    QCOMPARE(listed(t.db(), QDate(2024, 9, 1), a),
             (QStringList{QStringLiteral("2024-09-30 2024-10-31 青葉食堂"), QStringLiteral("2024-10-31 2024-11-15 青葉食堂"),
                          QStringLiteral("2024-10-31 2024-11-30 青葉食堂")}));
    QCOMPARE(listed(t.db(), QDate(2024, 12, 1)), QStringList{});
}

// Carry-forward 1,000; slip 7 with two goods lines and its tax line; a closing tax line with its
// rate breakdown; a receipt; slip 8 with one goods line. The carry-forward line comes first on both
// engines (its date is empty), a slip shows its date once and its balance after its last goods line
// and its tax line.
void tst_IssuedInvoices::linesWithRunningBalance()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 c = f.partner(QStringLiteral("青葉食堂"));
    const qint64 id = f.closing(c, QDate(2024, 10, 31), QDate(2024, 11, 30), 1000, 2440);
    const QDate d1(2024, 10, 3), d2(2024, 10, 10), d3(2024, 10, 20);
    f.line(id, d1, QStringLiteral("1"), 71, 1, 7, QStringLiteral("ランチ"), 2, QStringLiteral("食"), 500, 1000);
    f.line(id, d1, QStringLiteral("1"), 71, 2, 7, QStringLiteral("珈琲"), 1, QStringLiteral("杯"), 300, 300);
    f.line(id, d1, QStringLiteral("1"), 71, 9111, 7, QStringLiteral("消費税"), 0, QString(), 1300, 130);
    f.line(id, d1, QStringLiteral("1"), 71, 9112, 7, QStringLiteral("10%対象"), 0, QString(), 1300, 130);
    f.line(id, d2, QStringLiteral("3"), 90, 0, 3, QStringLiteral("＜御入金＞"), 0, QString(), 0, 500);
    f.line(id, d3, QStringLiteral("1"), 72, 1, 8, QStringLiteral("弁当"), 3, QStringLiteral("個"), 400, 1200);
    f.line(id, d3, QStringLiteral("2"), 0, 9101, 0, QStringLiteral("＜税込消費税＞"), 0, QString(), 0, 109);

    const std::optional<IssuedClosing> inv = LoadClosing(t.db(), InvoiceSide(), id);
    QVERIFY(inv);
    const QList<ClosingDetailRow> rows = RunningBalance(InvoiceSide(), *inv, LoadClosingLines(t.db(), InvoiceSide(), id));
    QStringList got;
    for (const ClosingDetailRow &r : rows)
        got << QStringLiteral("%1|%2|%3|%4").arg(r.showDate ? r.line.date.toString(QStringLiteral("MM/dd")) : QString(),
                                                r.kind, r.line.name, balanceText(r));
    QCOMPARE(got, (QStringList{QStringLiteral("||＜繰越＞|1000"), QStringLiteral("10/03|売上|ランチ|-"),
                               QStringLiteral("|売上|珈琲|2300"), QStringLiteral("|売上|消費税|2430"),
                               QStringLiteral("|売上|10%対象|-"), QStringLiteral("10/10|入金|＜御入金＞|1930"),
                               QStringLiteral("10/20|売上|弁当|3130"), QStringLiteral("10/20|売上|＜税込消費税＞|3130")}));
    QVERIFY(!rows.first().showAmount);
}

// A slip taxed on the invoice: the invoice-time tax line (9201) adds to the running balance, its
// breakdown by rate (9202, 9203) shows none.
void tst_IssuedInvoices::invoiceTimeTaxInTheBalance()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 c = f.partner(QStringLiteral("青葉食堂"));
    const QDate closing(2024, 11, 30);
    const qint64 id = f.closing(c, closing, QDate(2024, 12, 31), 500, 1880);
    f.line(id, QDate(2024, 11, 10), QStringLiteral("1"), 81, 1, 9, QStringLiteral("ランチ"), 1, QStringLiteral("食"), 1000, 1000);
    f.line(id, QDate(2024, 11, 10), QStringLiteral("1"), 81, 2, 9, QStringLiteral("持帰り"), 2, QStringLiteral("個"), 100, 200);
    f.line(id, closing, QStringLiteral("2"), 0, 9201, 0, QStringLiteral("＜請求時消費税＞"), 0, QString(), 0, 116);
    f.line(id, closing, QStringLiteral("2"), 0, 9202, 0, QStringLiteral("（標準税率10％対象）"), 0, QString(), 1000, 100);
    f.line(id, closing, QStringLiteral("2"), 0, 9203, 0, QStringLiteral("（軽減税率 8％対象）"), 0, QString(), 200, 16);
    f.line(id, QDate(2024, 11, 20), QStringLiteral("3"), 91, 0, 4, QStringLiteral("＜御入金＞"), 0, QString(), 0, 300);

    const std::optional<IssuedClosing> inv = LoadClosing(t.db(), InvoiceSide(), id);
    QVERIFY(inv);
    QStringList got;
    for (const ClosingDetailRow &r : RunningBalance(InvoiceSide(), *inv, LoadClosingLines(t.db(), InvoiceSide(), id)))
        got << QStringLiteral("%1|%2").arg(r.line.name, balanceText(r));
    QCOMPARE(got, (QStringList{QStringLiteral("＜繰越＞|500"), QStringLiteral("ランチ|-"), QStringLiteral("持帰り|1700"),
                               QStringLiteral("＜御入金＞|1400"), QStringLiteral("＜請求時消費税＞|1516"),
                               QStringLiteral("（標準税率10％対象）|-"), QStringLiteral("（軽減税率 8％対象）|-")}));
}

void tst_IssuedInvoices::cancelRemovesLaterInvoices_data()
{
    QTest::addColumn<int>("chosen"); // index of the invoice cancelled
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("marked");
    // 0: 09-30, 1: 10-31 due 11-15 (collected), 2: 10-31 due 11-30, 3: 11-30
    QTest::newRow("10-31, the other 10-31 with it") << 2 << QStringList{QStringLiteral("2024-09-30")} << 1;
    QTest::newRow("the oldest takes all") << 0 << QStringList{} << 1;
    QTest::newRow("the latest alone") << 3 << QStringList{QStringLiteral("2024-09-30"), QStringLiteral("2024-10-31"),
                                                           QStringLiteral("2024-10-31")}
                                      << 0;
}

// The chosen invoice goes with every invoice of its customer closed on or after its date, each with
// its lines, in one transaction; another customer's invoice of the same date stays; the slips the
// cancelled invoices held are open again; the lock row records when.
void tst_IssuedInvoices::cancelRemovesLaterInvoices()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, chosen);
    QFETCH(QStringList, left);
    QFETCH(int, marked);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 c = f.partner(QStringLiteral("青葉食堂"));
    const qint64 other = f.partner(QStringLiteral("桜亭"));
    const QList<QPair<QDate, QDate>> dates{{QDate(2024, 9, 30), QDate(2024, 10, 31)},
                                           {QDate(2024, 10, 31), QDate(2024, 11, 15)},
                                           {QDate(2024, 10, 31), QDate(2024, 11, 30)},
                                           {QDate(2024, 11, 30), QDate(2024, 12, 31)}};
    QList<qint64> ids;
    for (int i = 0; i < dates.size(); ++i) {
        ids << f.closing(c, dates[i].first, dates[i].second, 0, 0, i == 1);
        f.line(ids.last(), dates[i].first, QStringLiteral("1"), 100 + i, 1, 10 + i, QStringLiteral("定食"), 1,
               QStringLiteral("食"), 800, 800);
    }
    // A credit slip of each group.
    for (const auto &[closing, due] : dates)
        DbQuery(t.db(), QStringLiteral("INSERT INTO SaleMast (CustomerID, SalesDate, SimeDate, SihaDate, Fix_0, SumTotal) "
                                       "VALUES (?, ?, ?, ?, 2, 8000000)"))
            .bind(0, c)
            .bind(1, closing.addDays(-5))
            .bind(2, closing)
            .bind(3, due)
            .exec();
    QVERIFY(ListOpenClosings(t.db(), InvoiceSide(), QDate(2024, 12, 31)).isEmpty());
    const qint64 otherId = f.closing(other, QDate(2024, 10, 31), QDate(2024, 11, 30));
    f.line(otherId, QDate(2024, 10, 31), QStringLiteral("1"), 200, 1, 20, QStringLiteral("定食"), 1, QStringLiteral("食"),
           800, 800);

    const std::optional<CancelPlan> plan = PlanCancel(t.db(), InvoiceSide(), ids[chosen]);
    QVERIFY(plan);
    QCOMPARE(plan->ids.size(), qsizetype(dates.size() - left.size()));
    QCOMPARE(plan->marked, marked);

    ClosingMarks marks(t.db(), InvoiceSide());
    marks.noteListRead();
    QCOMPARE(marks.lock(), ClosingMarks::LockResult::Taken);
    int removed = 0;
    QCOMPARE(CancelClosings(t.db(), marks, ids[chosen], &removed), CancelResult::Cancelled);
    QCOMPARE(removed, int(plan->ids.size()));
    QVERIFY(!marks.locked());
    QVERIFY(f.stamp().isValid());

    QStringList stayed;
    for (const IssuedClosing &inv : ListClosings(t.db(), InvoiceSide(), QDate(2000, 1, 1), c))
        stayed << inv.SimeDate.toString(Qt::ISODate);
    QCOMPARE(stayed, left);
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM SaleClDel WHERE ID NOT IN (SELECT ID FROM SaleClMat)")), 0);
    QCOMPARE(f.lines(), qint64(2 * (left.size() + 1)));
    QVERIFY(LoadClosing(t.db(), InvoiceSide(), otherId));
    for (int i = 0; i < dates.size(); ++i)
        QCOMPARE(FindHoldingInvoice(t.db(), 100 + i).has_value(), i < left.size());
    QVERIFY(FindHoldingInvoice(t.db(), 200).has_value());
    // The closing run lists the cancelled invoices' groups as open again.
    QStringList open;
    for (const ClosingGroup &g : ListOpenClosings(t.db(), InvoiceSide(), QDate(2024, 12, 31)))
        open << g.due.toString(Qt::ISODate);
    QCOMPARE(open.size(), dates.size() - left.size());
    for (int i = int(left.size()); i < dates.size(); ++i)
        QVERIFY(open.contains(dates[i].second.toString(Qt::ISODate)));
}

// While the closing run of the customer holds its account, the cancel removes nothing.
void tst_IssuedInvoices::cancelRefusedWhileClosingRuns()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 c = f.partner(QStringLiteral("青葉食堂"));
    const qint64 id = f.closing(c, QDate(2024, 10, 31), QDate(2024, 11, 30));
    std::unique_ptr<Db> seat = t.connect();
    PartnerLock closingRun(*seat, PartnerSide::Customer, {c}, PartnerLockMode::Sole);
    QVERIFY(closingRun.acquired());

    ClosingMarks marks(t.db(), InvoiceSide());
    QCOMPARE(marks.lock(), ClosingMarks::LockResult::Taken);
    QCOMPARE(CancelClosings(t.db(), marks, id), CancelResult::PartnerBusy);
    QCOMPARE(f.headers(), qint64(1));
    QCOMPARE(f.lines(), qint64(1));
}

// Seat A marks an invoice: seat B is refused the lock (marks and cancel alike) and changes nothing.
// After A saved, B's list is stale: its next lock says so and is refused; read again, B may mark.
void tst_IssuedInvoices::secondSeatRefusedWhileMarksPending()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 c = f.partner(QStringLiteral("青葉食堂"));
    const qint64 id = f.closing(c, QDate(2024, 10, 31), QDate(2024, 11, 30));
    std::unique_ptr<Db> other = t.connect();
    ScriptedMessages script;

    ClosingMarks a(t.db(), InvoiceSide());
    ClosingMarks b(*other, InvoiceSide());
    a.noteListRead();
    b.noteListRead();
    QCOMPARE(a.lock(), ClosingMarks::LockResult::Taken);
    a.toggle(id, false);
    QVERIFY(script.messages().empty());

    QCOMPARE(b.lock(), ClosingMarks::LockResult::Busy);
    QCOMPARE(script.texts(), QStringList{Busy});
    QVERIFY(!b.locked());
    QCOMPARE(f.headers(), qint64(1));

    a.save();
    QVERIFY(!a.locked());
    QVERIFY(f.flagOf(id));

    script.clear();
    QCOMPARE(b.lock(), ClosingMarks::LockResult::Changed);
    QCOMPARE(script.texts(), QStringList{Changed});
    QVERIFY(!b.locked());
    b.noteListRead();
    QCOMPARE(b.lock(), ClosingMarks::LockResult::Taken);
    b.toggle(id, true);
    b.save();
    QVERIFY(!f.flagOf(id));
}

void tst_IssuedInvoices::toggles_data()
{
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("stamped");
    QTest::newRow("once marks") << 1 << false << true << true;
    QTest::newRow("twice saves nothing") << 2 << false << false << false;
    QTest::newRow("three times marks") << 3 << false << true << true;
    QTest::newRow("once unmarks") << 1 << true << false << true;
}

// The flag saved after a number of clicks on one invoice; nothing is written (not even the lock
// row's stamp) when the clicks cancel out, and the lock ends with the save either way.
void tst_IssuedInvoices::toggles()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, clicks);
    QFETCH(bool, stored);
    QFETCH(bool, saved);
    QFETCH(bool, stamped);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 c = f.partner(QStringLiteral("青葉食堂"));
    const qint64 id = f.closing(c, QDate(2024, 10, 31), QDate(2024, 11, 30), 0, 0, stored);
    const qint64 untouched = f.closing(c, QDate(2024, 11, 30), QDate(2024, 12, 31), 0, 0, true);

    ClosingMarks marks(t.db(), InvoiceSide());
    marks.noteListRead();
    QCOMPARE(marks.lock(), ClosingMarks::LockResult::Taken);
    for (int i = 0; i < clicks; ++i)
        marks.toggle(id, stored);
    QCOMPARE(marks.shown(id, stored), saved);
    QCOMPARE(marks.hasPending(), saved != stored);
    marks.save();
    QVERIFY(!marks.locked());
    QCOMPARE(f.flagOf(id), saved);
    QVERIFY(f.flagOf(untouched));
    QCOMPARE(f.stamp().isValid(), stamped);

    // Dropped marks are never written.
    QCOMPARE(marks.lock(), ClosingMarks::LockResult::Taken);
    marks.toggle(untouched, true);
    marks.cancel();
    QVERIFY(!marks.locked());
    QVERIFY(f.flagOf(untouched));
}

// A cancel while marks are pending: the marks of the invoices that went are dropped, the others
// stay pending under the lock.
void tst_IssuedInvoices::cancelledMarksDropped()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 c = f.partner(QStringLiteral("青葉食堂"));
    const qint64 d = f.partner(QStringLiteral("桜亭"));
    const qint64 gone = f.closing(c, QDate(2024, 10, 31), QDate(2024, 11, 30));
    const qint64 kept = f.closing(d, QDate(2024, 10, 31), QDate(2024, 11, 30));
    ClosingMarks marks(t.db(), InvoiceSide());
    QCOMPARE(marks.lock(), ClosingMarks::LockResult::Taken);
    marks.toggle(gone, false);
    marks.toggle(kept, false);
    QCOMPARE(CancelClosings(t.db(), marks, gone), CancelResult::Cancelled);
    QVERIFY(marks.locked());
    QCOMPARE(marks.pending().keys(), QList<qint64>{kept});
    marks.save();
    QVERIFY(f.flagOf(kept));
}

// More marks than one statement takes (the save writes some hundred to a statement), some set and
// some cleared, all stored by one save.
void tst_IssuedInvoices::manyMarksInOneSave()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 c = f.partner(QStringLiteral("青葉食堂"));
    QList<qint64> ids;
    {
        DbTransaction tx(t.db());
        for (int i = 0; i < 1203; ++i)
            ids << f.closing(c, QDate(2000, 1, 1).addDays(i), QDate(2000, 2, 1).addDays(i), 0, 0, i % 3 == 0);
        tx.commit();
    }
    ClosingMarks marks(t.db(), InvoiceSide());
    QCOMPARE(marks.lock(), ClosingMarks::LockResult::Taken);
    for (int i = 0; i < ids.size(); ++i)
        marks.toggle(ids[i], i % 3 == 0);
    marks.save();
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM SaleClMat WHERE MinnFlg = 1")), qint64(1203 - 401));
    for (int i : {0, 1, 600, 1202})
        QCOMPARE(f.flagOf(ids[i]), i % 3 != 0);
}

void tst_IssuedInvoices::addressee_data()
{
    QTest::addColumn<int>("billTo"); // 0 none, 1 the other customer, 2 a deleted customer
    QTest::addColumn<bool>("customerGone");
    QTest::addColumn<QString>("name");
    QTest::newRow("own customer") << 0 << false << QStringLiteral("青葉食堂");
    QTest::newRow("bill-to customer") << 1 << false << QStringLiteral("青葉本社");
    QTest::newRow("deleted bill-to gives own") << 2 << false << QStringLiteral("青葉食堂");
    QTest::newRow("deleted customer gives nobody") << 1 << true << QString();
}

void tst_IssuedInvoices::addressee()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, billTo);
    QFETCH(bool, customerGone);
    QFETCH(QString, name);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 head = f.partner(QStringLiteral("青葉本社"));
    const qint64 gone = f.partner(QStringLiteral("旧本社"));
    DbQuery(t.db(), QStringLiteral("DELETE FROM Customer WHERE ID = ?")).bind(0, gone).exec();
    const qint64 c = f.partner(QStringLiteral("青葉食堂"), billTo == 1 ? head : billTo == 2 ? gone : 0);
    if (customerGone)
        DbQuery(t.db(), QStringLiteral("DELETE FROM Customer WHERE ID = ?")).bind(0, c).exec();
    QCOMPARE(LoadInvoiceAddressee(t.db(), c).CustomerName, name);
    QCOMPARE(FindBillToCustomer(t.db(), c).has_value(), billTo != 0 && !customerGone);
}

QTEST_GUILESS_MAIN(tst_IssuedInvoices)
#include "tst_issuedinvoices.moc"
