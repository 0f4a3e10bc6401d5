// The closing run issues several customers to one transaction: a refused customer amid them leaves
// the ones before and after it issued, a run killed in its middle leaves every invoice whole or
// absent, and the statements a connection keeps prepared never outlive its session (a save after
// the server dropped the session fails with the lost-server message, and works once reconnected).
#include "AccountFixture.h"
#include "BuildPaths.h"
#include "ChildProcess.h"

#include "common/Conversions.h"
#include "common/Messages.h"
#include "data/DbError.h"
#include "sales/ClaimClosing.h"

using namespace account;

namespace {

const QDate Sales(2024, 10, 5);
const QDate October(2024, 10, 31);
const QDate November(2024, 11, 30);
const QDate Today(2024, 12, 15);

const ClosingRunSide &Side()
{
    return CustomerClosingSide();
}

// Each invoice as "customer SimeDate: ConClaim, lines n".
QStringList invoices(Db &db)
{
    DbQuery q(db, QStringLiteral("SELECT M.CustomerID, M.SimeDate, M.ConClaim, COUNT(D.ID) FROM SaleClMat M "
                                 "LEFT JOIN SaleClDel D ON D.ID = M.ID GROUP BY M.ID, M.CustomerID, M.SimeDate, M.ConClaim "
                                 "ORDER BY M.CustomerID, M.SimeDate"));
    q.exec();
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1 %2: %3, lines %4").arg(q.int64(0)).arg(ShortDateText(q.date(1)), q.money(2).toString()).arg(q.int64(3));
    return out;
}

} // namespace

class tst_ClosingBatches : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void refusedCustomerAmidOthers();
    void customersClosedTogetherTakeTheirOwnReceipts();
    void togetherStoresWhatAloneStores();
    void killedRunLeavesInvoicesWholeOrAbsent();
    void savesAfterTheServerDroppedTheSession();
    void runGivesBackTheConnectionsSettings();
    void batchedRunsChainEachCustomersInvoices_data();
    void batchedRunsChainEachCustomersInvoices();
};

// The middle customer's October group sorts before its issued November invoice: refused, with its
// message, while the customers before and after it in the same run are issued.
void tst_ClosingBatches::refusedCustomerAmidOthers()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 a = shop.customer("0", 0, QStringLiteral("前の店"));
    const qint64 b = shop.customer("0", 0, QStringLiteral("断られる店"));
    const qint64 c = shop.customer("0", 0, QStringLiteral("後の店"));
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    for (qint64 customer : {a, b, c})
        QVERIFY(saveSale(t.db(), customer, 1, Sales, October, {line(1, g, Standard, "100", 1)}) > 0);
    QVERIFY(saveSale(t.db(), b, 1, QDate(2024, 11, 5), November, {line(1, g, Standard, "300", 1)}) > 0);
    const QList<ClosingGroup> later = ListOpenClosings(t.db(), Side(), November);
    QCOMPARE(later.size(), 4);
    QCOMPARE(later[3].partnerId, b);
    QCOMPARE(RunClosings(t.db(), Side(), {later[3]}, Today).issued, 1);

    messages.clear();
    const QList<ClosingGroup> october = ListOpenClosings(t.db(), Side(), October);
    QCOMPARE(october.size(), 3);
    QCOMPARE(october[1].partnerId, b);
    const ClosingRunCounts counts = RunClosings(t.db(), Side(), october, Today);
    QCOMPARE(counts.issued, 2);
    QCOMPARE(counts.failed, 1);
    QCOMPARE(messages.texts(), (QStringList{QStringLiteral("断られる店：2024/10/31締切分は、発行済みの請求書（2024/11/30締切分）より前の"
                                                           "ため発行できません。後の請求書の取消しを行う必要があります。"),
                                            QStringLiteral("2 件の請求書を発行（締め処理）しました。")}));
    // Seen from another seat: committed.
    std::unique_ptr<Db> seat = t.connect();
    QCOMPARE(invoices(*seat), (QStringList{QStringLiteral("%1 2024/10/31: 110, lines 5").arg(a),
                                           QStringLiteral("%1 2024/11/30: 330, lines 5").arg(b),
                                           QStringLiteral("%1 2024/10/31: 110, lines 5").arg(c)}));
}

// Customers closed in one run whose previous invoices have different closing dates: each takes the
// receipts after its own previous closing date, never those its previous invoice already holds.
void tst_ClosingBatches::customersClosedTogetherTakeTheirOwnReceipts()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 a = shop.customer("1000");
    const qint64 b = shop.customer("1000");
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    QVERIFY(saveSale(t.db(), a, 1, QDate(2024, 9, 5), QDate(2024, 9, 30), {line(1, g, Standard, "100", 1)}) > 0);
    QVERIFY(saveSale(t.db(), b, 1, QDate(2024, 10, 1), QDate(2024, 10, 15), {line(1, g, Standard, "100", 1)}) > 0);
    QVERIFY(saveReceipt(t.db(), b, QDate(2024, 10, 10), "300") > 0);
    QVERIFY(saveReceipt(t.db(), b, QDate(2024, 10, 15), "50") > 0);
    QCOMPARE(RunClosings(t.db(), Side(), ListOpenClosings(t.db(), Side(), QDate(2024, 10, 15)), Today).issued, 2);
    QVERIFY(saveReceipt(t.db(), a, QDate(2024, 10, 10), "200") > 0);
    QVERIFY(saveReceipt(t.db(), b, QDate(2024, 10, 20), "70") > 0);
    for (qint64 customer : {a, b})
        QVERIFY(saveSale(t.db(), customer, 1, Sales, October, {line(1, g, Standard, "100", 1)}, November) > 0);

    const QList<ClosingGroup> october = ListOpenClosings(t.db(), Side(), October);
    QCOMPARE(october.size(), 2);
    QCOMPARE(RunClosings(t.db(), Side(), october, Today).issued, 2);
    QCOMPARE(invoices(t.db()), (QStringList{QStringLiteral("%1 2024/09/30: 1110, lines 5").arg(a),
                                            QStringLiteral("%1 2024/10/31: 1020, lines 6").arg(a),
                                            QStringLiteral("%1 2024/10/15: 760, lines 7").arg(b),
                                            QStringLiteral("%1 2024/10/31: 800, lines 6").arg(b)}));
}

// Customers closed together store their invoices' heads and lines as one customer closed alone
// stores the same slips and receipt: every column but the keys and the slips' IDs and numbers.
void tst_ClosingBatches::togetherStoresWhatAloneStores()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const int a = shop.goods(QStringLiteral("定食"), Standard);
    const int b = shop.goods(QStringLiteral("弁当"), Reduced);
    const int d = shop.goods(QStringLiteral("券"), Exempt);
    QList<qint64> customers;
    for (int i = 0; i < 3; ++i) {
        customers << shop.customer("1000", 1);
        QVERIFY(saveSale(t.db(), customers.last(), 2, Sales, October,
                         {line(1, a, Standard, "1000", 3), line(3, b, Reduced, "500", 2), line(4, d, Exempt, "200", 1)}) > 0);
        QVERIFY(saveSale(t.db(), customers.last(), 0, QDate(2024, 10, 20), October, {line(1, a, Standard, "98.5", 3)}) > 0);
        QVERIFY(saveReceipt(t.db(), customers.last(), QDate(2024, 10, 10), "300") > 0);
    }
    QCOMPARE(IssueClosing(t.db(), Side(), customers[0], October, November), IssueOutcome::Issued);
    const QList<ClosingGroup> open = ListOpenClosings(t.db(), Side(), October);
    QCOMPARE(open.size(), 2);
    QCOMPARE(RunClosings(t.db(), Side(), open, Today).issued, 2);
    const auto invoiceOf = [&](qint64 customer) {
        DbQuery h(t.db(), QStringLiteral("SELECT ID, ZenClaim, ConInMoney, Kurikosi, ConPrice, ConTax, ConTotal, ConClaim "
                                         "FROM SaleClMat WHERE CustomerID = ?"));
        h.bind(0, customer);
        if (!h.first())
            return QStringList{};
        QStringList out;
        for (int c = 1; c < 8; ++c)
            out << h.money(c).toString();
        DbQuery l(t.db(), QStringLiteral("SELECT Date, Card, ItemNo, GoodsNo, CostName, Number, Unit, Price, SubTotal, "
                                         "CASE WHEN Unit IS NULL THEN 1 ELSE 0 END FROM SaleClDel WHERE ID = ? "
                                         "ORDER BY Date, Card, CardID, ItemNo"));
        l.bind(0, h.int64(0)).exec();
        while (l.next())
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7%8 %9 %10")
                       .arg(ShortDateText(l.date(0)), l.text(1))
                       .arg(l.int64(2))
                       .arg(l.int64(3))
                       .arg(l.text(4))
                       .arg(l.real(5))
                       .arg(l.text(6), l.integer(9) ? QStringLiteral("(NULL)") : QString())
                       .arg(l.money(7).toString(), l.money(8).toString());
        return out;
    };
    const QStringList alone = invoiceOf(customers[0]);
    QVERIFY(alone.size() > 7 + 5);
    QCOMPARE(invoiceOf(customers[1]), alone);
    QCOMPARE(invoiceOf(customers[2]), alone);
}

// A seat killed (SIGKILL) while its run is halfway leaves each customer's invoice whole or absent:
// a second run then issues the rest, and every customer's invoice is the same as all the others'.
void tst_ClosingBatches::killedRunLeavesInvoicesWholeOrAbsent()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    const int r = shop.goods(QStringLiteral("弁当"), Reduced);
    constexpr int Customers = 60;
    for (int i = 0; i < Customers; ++i) {
        const qint64 c = shop.customer("1000");
        QVERIFY(saveSale(t.db(), c, 1, Sales, October, {line(1, g, Standard, "100", 2), line(2, r, Reduced, "500", 1)}) > 0);
    }
    QProcess child;
    child.start(ClosingChildProgram(), {t.childLocation(), October.toString(Qt::ISODate), QStringLiteral("40")});
    QCOMPARE(ReadChildLine(child), QByteArray("paused 40"));
    child.kill();
    QVERIFY(WaitForChildEnd(child));
    t.endOtherSessions(); // the killed seat's partner locks, still held by its server process

    const qint64 left = count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleClMat"));
    QVERIFY2(left <= 40, qPrintable(QString::number(left)));
    const ClosingRunCounts rest = RunClosings(t.db(), Side(), ListOpenClosings(t.db(), Side(), October), Today);
    QCOMPARE(rest.issued, Customers - int(left));
    QCOMPARE(rest.skipped, 0);
    const QStringList all = invoices(t.db());
    QCOMPARE(all.size(), Customers);
    for (const QString &invoice : all)
        QVERIFY2(invoice.endsWith(QStringLiteral("2024/10/31: 1760, lines 6")), qPrintable(invoice));
}

// A save whose kept statements belong to a session the server dropped (a restart, say) fails with
// the lost-server message, never with a missing-statement error; reconnected, saves work again.
void tst_ClosingBatches::savesAfterTheServerDroppedTheSession()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::PostgreSQL)
        QSKIP("a dropped server session is PostgreSQL's");
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer();
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    // The slips with their figures worked out beforehand (on the fixture's connection), so that
    // only the saves run on the seat.
    const auto slip = [&](const char *price) {
        SalesSlipEdit edit;
        SaleMastRow &h = edit.slip.head;
        h.CustomerID = c;
        h.SalesDate = Sales;
        h.SimeDate = October;
        h.SihaDate = November;
        h.Fix_0 = 2;
        h.TaxJob = 1;
        edit.slip.lines = {line(1, g, Standard, price, 1)};
        h.setTotals(CalcSalesSlip(edit.slip.lines, SalesTaxContextFor(t.db(), c, 1, October)));
        return edit;
    };
    std::unique_ptr<Db> seat = t.connect();
    SalesSlipEdit first = slip("100");
    QVERIFY(SaveSlip(*seat, first));
    const qint64 prepared = seat->keptPrepareCount();
    QVERIFY(prepared > 0);
    // The statements are kept: a second save prepares nothing new.
    SalesSlipEdit second = slip("200");
    QVERIFY(SaveSlip(*seat, second));
    QCOMPARE(seat->keptPrepareCount(), prepared);

    const qint64 pid = seat->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    QVERIFY(t->scalar(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)).toBool());
    messages.clear();
    SalesSlipEdit lost = slip("300");
    QVERIFY(!SaveSlip(*seat, lost));
    QCOMPARE(messages.texts(), QStringList{DbErrorText(DbError(DbErrorKind::ServerUnreachable, QString()))});
    QVERIFY(seat->serverLost());

    // The same connection opened again, and a new one: both save.
    messages.clear();
    seat->connection().close();
    QVERIFY(seat->connection().open());
    SalesSlipEdit reopened = slip("400");
    QVERIFY(SaveSlip(*seat, reopened));
    std::unique_ptr<Db> again = t.connect();
    SalesSlipEdit fresh = slip("500");
    QVERIFY(SaveSlip(*again, fresh));
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(count(t.db(), QStringLiteral("SELECT COUNT(*) FROM SaleMast")), qint64(4));
}

// A run sets a larger cache and journals in memory for itself only: afterwards, also after a
// refused group, the connection has its own settings again.
void tst_ClosingBatches::runGivesBackTheConnectionsSettings()
{
    QFETCH_GLOBAL(DbEngine, engine);
    if (engine != DbEngine::SQLite)
        QSKIP("settings of SQLite connections");
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 a = shop.customer("0", 0, QStringLiteral("前の店"));
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    QVERIFY(saveSale(t.db(), a, 1, Sales, October, {line(1, g, Standard, "100", 1)}) > 0);
    QVERIFY(saveSale(t.db(), a, 1, QDate(2024, 11, 5), November, {line(1, g, Standard, "300", 1)}) > 0);
    t.db().exec(QStringLiteral("PRAGMA cache_size = -3000"));
    const auto settings = [&] {
        return QStringList{t.db().scalar(QStringLiteral("PRAGMA cache_size")).toString(),
                           t.db().scalar(QStringLiteral("PRAGMA temp_store")).toString()};
    };
    const QStringList before = settings();
    QCOMPARE(before, (QStringList{QStringLiteral("-3000"), QStringLiteral("0")}));
    QCOMPARE(RunClosings(t.db(), Side(), ListOpenClosings(t.db(), Side(), November).mid(1), Today).issued, 1);
    QCOMPARE(settings(), before);
    // The October group now sorts before the November invoice: refused.
    const ClosingRunCounts counts = RunClosings(t.db(), Side(), ListOpenClosings(t.db(), Side(), October), Today);
    QCOMPARE(counts.failed, 1);
    QCOMPARE(settings(), before);
    QCOMPARE(invoices(t.db()), QStringList{QStringLiteral("%1 2024/11/30: 330, lines 5").arg(a)});
}

void tst_ClosingBatches::batchedRunsChainEachCustomersInvoices_data()
{
    QTest::addColumn<int>("customers");
    QTest::addColumn<int>("months");
    QTest::addColumn<int>("held"); // the customer another seat holds throughout, or -1

    // Every month's groups go into the same open batch: each invoice carries the one before it,
    // issued but not yet committed.
    QTest::newRow("previous invoices in the same batch") << 3 << 3 << -1;
    // The customers are locked together: one held by a saving seat sends the batch's customers
    // one by one; the others are issued as before, the held one in none of its months.
    QTest::newRow("customer held amid a batch") << 3 << 2 << 1;
    // 202 groups: the batch is committed after its 200th, in the middle of the second month, so
    // that some invoices carry one of the committed batch and others one of their own batch.
    QTest::newRow("across a batch's commit") << 101 << 2 << -1;
}

// Each customer has a slip of 110 (100 and its tax) and a receipt of 50 in every month, and an
// opening balance of 1000: whatever batch its invoices fall into, the month k invoice claims
// 1000 + 60k and holds the carry-forward, the slip's line and its three tax lines and the receipt.
void tst_ClosingBatches::batchedRunsChainEachCustomersInvoices()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, customers);
    QFETCH(int, months);
    QFETCH(int, held);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const int g = shop.goods(QStringLiteral("定食"), Standard);
    const QDate first(2024, 8, 1);
    QList<qint64> ids;
    for (int i = 0; i < customers; ++i) {
        ids << shop.customer("1000", 0, QStringLiteral("店%1").arg(i));
        for (int m = 0; m < months; ++m) {
            const QDate month = first.addMonths(m);
            const QDate end(month.year(), month.month(), month.daysInMonth());
            QVERIFY(saveSale(t.db(), ids.last(), 1, month.addDays(4), end, {line(1, g, Standard, "100", 1)}) > 0);
            QVERIFY(saveReceipt(t.db(), ids.last(), month.addDays(9), "50") > 0);
        }
    }
    const QDate last = first.addMonths(months - 1);
    const QList<ClosingGroup> groups = ListOpenClosings(t.db(), Side(), QDate(last.year(), last.month(), last.daysInMonth()));
    QCOMPARE(groups.size(), customers * months);

    std::unique_ptr<Db> seat = t.connect();
    std::optional<PartnerLock> saving;
    if (held >= 0) {
        saving.emplace(*seat, PartnerSide::Customer, QList<qint64>{ids[held]}, PartnerLockMode::Shared);
        QVERIFY(saving->acquired());
    }
    const ClosingRunCounts counts = RunClosings(t.db(), Side(), groups, Today);
    const int issued = (customers - (held >= 0 ? 1 : 0)) * months;
    QCOMPARE(counts.issued, issued);
    QCOMPARE(counts.busy, held >= 0 ? months : 0);
    QCOMPARE(counts.failed, 0);
    QCOMPARE(counts.skipped, 0);
    QString said = QString::number(issued) + QStringLiteral(" 件の請求書を発行（締め処理）しました。");
    if (held >= 0)
        said += QStringLiteral("\n\n次の得意先は別のユーザーが使用中のため締切できませんでした。しばらくしてから実行して下さい。\n　店%1")
                    .arg(held);
    QCOMPARE(messages.texts(), QStringList{said});

    QStringList expected;
    for (int i = 0; i < customers; ++i) {
        if (i == held)
            continue;
        for (int m = 0; m < months; ++m) {
            const QDate month = first.addMonths(m);
            expected << QStringLiteral("%1 %2: %3, lines 6")
                            .arg(ids[i])
                            .arg(ShortDateText(QDate(month.year(), month.month(), month.daysInMonth())))
                            .arg(1000 + 60 * (m + 1));
        }
    }
    // Seen from another seat: committed.
    QCOMPARE(invoices(*seat), expected);
}

QTEST_GUILESS_MAIN(tst_ClosingBatches)
#include "tst_closingbatches.moc"
