// Issued payment statements on both engines: the lines with their running balance, the undo of a
// statement with every later one of its supplier, the payment list and statement from the display
// list, and the payment schedule.
#include "../print/PageItems.h"
#include "ClosingFixture.h"
#include "KeepPicture.h"
#include "TestDatabase.h"

#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "ledger/PartnerLock.h"
#include "print/PagePlayback.h"
#include "print/PrintSettings.h"
#include "purchasing/PaymentStatements.h"

#include <algorithm>

namespace {

// Zero margins leave drawn items at their plain layout coordinates, which the row and column
// checks below compare as fixed numbers, such as 255 + 51 for the second row of the list. Null
// dates are passed where the report is picked by statement ID or gets its rows handed in.
PrintSettings settingsFor(const QDate &from, const QDate &to)
{
    PrintSettings s;
    s.MarginLeft = 0;
    s.MarginTop = 0;
    s.DateFrom = from;
    s.DateTo = to;
    return s;
}

// Passed to the payment list and the schedule as the current day, so that their output does not
// change with the clock.
const QDate Today(2024, 12, 5);

} // namespace

class tst_PaymentStatements : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest takes the rows added here as global data and runs each test function once per engine;
    // QFETCH_GLOBAL reads the current one. A test that needs data opens its own TestDatabase, so
    // none depends on rows left by another.
    void initTestCase_data() { AddEngineRows(); }
    void workedStatementBalance();
    void undoRemovesLaterStatements();
    void listOnTwoPages();
    void statementPagesAndSupplier();
    void statementFootnote_data();
    void statementFootnote();
    void schedule_data();
    void schedule();
    void scheduleReport();
};

// The worked statement of a closing: carry-forward 10,000, three goods rows with the balance on the
// third only, the slip's tax line, its rate breakdowns without balance, then the payment.
void tst_PaymentStatements::workedStatementBalance()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), PaymentSide()};
    const qint64 s = f.partner(QStringLiteral("丸一青果"));
    // The last two figures are the previous and the new balance. They have to agree with the lines
    // below: 10000 + 4200 goods + 380 tax - 5000 paid = 9580, which is also the balance expected
    // on the last row.
    const qint64 id = f.closing(s, QDate(2024, 10, 31), QDate(2024, 11, 30), 10000, 9580);
    const QDate d(2024, 10, 5), p(2024, 10, 20);
    // The three goods rows share date, card "1" and card ID 41, so they form one slip. That
    // grouping decides where the balance stands: 10000 + 1000 + 2000 + 1200 = 14200 appears on
    // item 3, while items 1 and 2 stay without one.
    f.line(id, d, QStringLiteral("1"), 41, 1, 12, QStringLiteral("玉ねぎ"), 10, QStringLiteral("kg"), 100, 1000);
    f.line(id, d, QStringLiteral("1"), 41, 2, 12, QStringLiteral("人参"), 20, QStringLiteral("kg"), 100, 2000);
    f.line(id, d, QStringLiteral("1"), 41, 3, 12, QStringLiteral("馬鈴薯"), 12, QStringLiteral("kg"), 100, 1200);
    // Only item 9111 moves the balance: 14200 + 380 = 14580. Items 9112 and 9113 split the same
    // 380 into 100 and 280, so adding them as well would count the tax twice and give 14960.
    f.line(id, d, QStringLiteral("1"), 41, 9111, 12, QStringLiteral("消費税"), 0, QString(), 4200, 380);
    f.line(id, d, QStringLiteral("1"), 41, 9112, 12, QStringLiteral("10%対象"), 0, QString(), 1000, 100);
    f.line(id, d, QStringLiteral("1"), 41, 9113, 12, QStringLiteral("8%対象"), 0, QString(), 3200, 280);
    // The payment is stored as a positive 5000 under card "3"; the running balance subtracts it
    // because of its kind, 14580 - 5000 = 9580.
    f.line(id, p, QStringLiteral("3"), 77, 0, 5, QStringLiteral("＜御支払＞"), 0, QString(), 0, 5000);
    const IssuedClosing statement = *LoadClosing(t.db(), PaymentSide(), id);
    QStringList got;
    // A row without a balance is written as "-", so a missing balance can't be mistaken for a
    // balance of zero.
    for (const ClosingDetailRow &r : RunningBalance(PaymentSide(), statement, LoadClosingLines(t.db(), PaymentSide(), id)))
        got << QStringLiteral("%1 %2 %3").arg(r.kind, r.line.name, r.balance ? r.balance->toString() : QStringLiteral("-"));
    // The expected text of the first row starts with a space because the carry-forward has an
    // empty kind. The inner parentheses are needed: QCOMPARE is a macro, and the commas inside the
    // braces would otherwise be read as further macro arguments.
    QCOMPARE(got, (QStringList{QStringLiteral(" ＜繰越＞ 10000"), QStringLiteral("仕入 玉ねぎ -"),
                               QStringLiteral("仕入 人参 -"), QStringLiteral("仕入 馬鈴薯 14200"),
                               QStringLiteral("仕入 消費税 14580"), QStringLiteral("仕入 10%対象 -"),
                               QStringLiteral("仕入 8%対象 -"), QStringLiteral("支払 ＜御支払＞ 9580")}));

    // A statement of only its carry-forward line shows the previous balance.
    const qint64 bare = f.closing(s, QDate(2024, 11, 30), QDate(2024, 12, 31), 9580, 9580);
    const QList<ClosingDetailRow> rows =
        RunningBalance(PaymentSide(), *LoadClosing(t.db(), PaymentSide(), bare), LoadClosingLines(t.db(), PaymentSide(), bare));
    // No line() call was made for this statement, so the single row is the carry-forward that
    // closing() stores. The size is checked first because the next line reads rows[0] and its
    // optional balance without a test.
    QCOMPARE(rows.size(), qsizetype(1));
    QCOMPARE(rows[0].balance->toString(), QStringLiteral("9580"));
}

// Supplier A with 09-30, two of 10-31 (other payment dates) and 11-30, supplier B alike: the undo
// of A's first 10-31 removes three with their lines, B untouched, A's slips open again.
void tst_PaymentStatements::undoRemovesLaterStatements()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), PaymentSide()};
    const qint64 a = f.partner(QStringLiteral("丸一青果"));
    const qint64 b = f.partner(QStringLiteral("海山水産"));
    // Pairs of closing date and payment date. Two statements close on 10-31 and differ only in the
    // payment date, so "later" can't be decided by a strictly greater closing date: undoing the
    // first must also take its twin of the same day.
    const QList<QPair<QDate, QDate>> dates{{QDate(2024, 9, 30), QDate(2024, 10, 31)},
                                           {QDate(2024, 10, 31), QDate(2024, 11, 15)},
                                           {QDate(2024, 10, 31), QDate(2024, 11, 30)},
                                           {QDate(2024, 11, 30), QDate(2024, 12, 31)}};
    QList<qint64> ofA;
    for (qint64 supplier : {a, b})
        for (int i = 0; i < dates.size(); ++i) {
            // Only the last statement, closed on 11-30, is marked as paid. It lies within the
            // range to be undone, which is why the plan later reports exactly one marked
            // statement.
            const qint64 id = f.closing(supplier, dates[i].first, dates[i].second, 0, 0, i == 3);
            // Card IDs are supplier * 100 + i, so each supplier's slips fill a number range of
            // their own, for example 100 to 103 for supplier 1. The count at the end of the test
            // selects supplier A's lines by that range.
            f.line(id, dates[i].first, QStringLiteral("1"), supplier * 100 + i, 1, i + 1, QStringLiteral("玉ねぎ"), 1,
                   QStringLiteral("kg"), 100, 100);
            if (supplier == a)
                ofA << id;
        }
    // ofA follows the order of the dates, so index 1 is the first statement of 10-31. The plan
    // holds it, its twin and the one of 11-30; the one of 09-30 is earlier and stays out.
    const std::optional<CancelPlan> plan = PlanCancel(t.db(), PaymentSide(), ofA[1]);
    QVERIFY(plan);
    QCOMPARE(plan->ids.size(), qsizetype(3));
    QCOMPARE(plan->marked, 1);

    // The order matters: the lock is taken first, then the locked marks are handed to
    // CancelClosings. After a successful undo the lock must be free again, although the test never
    // releases it itself.
    ClosingMarks marks(t.db(), PaymentSide());
    QCOMPARE(marks.lock(), ClosingMarks::LockResult::Taken);
    int removed = 0;
    QCOMPARE(CancelClosings(t.db(), marks, ofA[1], &removed), CancelResult::Cancelled);
    QCOMPARE(removed, 3);
    QVERIFY(!marks.locked());
    // The start date lies before every closing date used here, so the period hides nothing: A
    // keeps 4 - 3 = 1 statement and B all 4.
    QCOMPARE(ListClosings(t.db(), PaymentSide(), QDate(2000, 1, 1), a).size(), qsizetype(1));
    QCOMPARE(ListClosings(t.db(), PaymentSide(), QDate(2000, 1, 1), b).size(), qsizetype(4));
    // Five statements remain with two lines each: the carry-forward that comes with closing() and
    // the one goods line added in the loop. A leftover line of a removed statement would raise the
    // count above 10.
    QCOMPARE(f.lines(), qint64(5 * 2));
    // Of A's four slips only card ID a * 100, held by the statement of 09-30, is still named in a
    // statement line. The other three are no longer held by any, which is what opens them again.
    QCOMPARE(f.count(QStringLiteral("SELECT COUNT(*) FROM BuysClDel WHERE Card = '1' AND CardID >= %1 AND CardID < %2")
                         .arg(a * 100)
                         .arg(a * 100 + 100)),
             qint64(1));
}

// 31 statements: two pages of 30 and 1 rows under "支払一覧表"; a long supplier name is cut at its
// column's 40 bytes.
void tst_PaymentStatements::listOnTwoPages()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), PaymentSide()};
    const QString longName = QStringLiteral("株式会社丸一青果中央卸売市場支店第二営業部");
    // The format counts bytes, with two for a full-width character. The name has 21 characters or
    // 42 bytes, so a precision of 40 leaves 20 whole characters.
    QCOMPARE(Fmt(u"%-40.40s", longName).size(), qsizetype(20));
    for (int i = 0; i < 31; ++i) {
        // The first supplier gets a name of exactly 40 bytes, the full width of the column. The
        // others are numbered 02 to 31, so the name tells which row landed on which page.
        const qint64 s = f.partner(i == 0 ? longName.left(20) : QStringLiteral("仕入先%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        f.closing(s, QDate(2024, 10, 31), QDate(2024, 11, 30), 0, 5000, i == 1);
    }
    TPrevX canvas;
    QVERIFY(PrintPaymentList(t.db(), canvas, settingsFor(QDate(2024, 10, 1), QDate(2024, 10, 31)), ReadFoundInfo(t.db()),
                             QDate(1900, 1, 1), 0, Today));
    KeepReport(canvas, QStringLiteral("payment-list-") + EngineName(engine));
    QCOMPARE(canvas.PageCount(), 2);
    QCOMPARE(canvas.Title, PaymentListReportName);
    QVERIFY(FindText(canvas.Page(0), QStringLiteral("支払一覧表")));
    QVERIFY(FindText(canvas.Page(0), Fmt(u"Page:%3d/%3d", 1, 2)));
    QVERIFY(FindText(canvas.Page(1), Fmt(u"Page:%3d/%3d", 2, 2)));
    QVERIFY(FindText(canvas.Page(0), QStringLiteral("支払予定日")));
    // TextsAtRow gives each item as its x position, a space and its text. The text here begins
    // with a space of its own, hence two before the mark. Row 2, one pitch of 51 below 255, is the
    // statement marked as paid by i == 1.
    QVERIFY(TextsAtRow(canvas.Page(0), 255 + 51).contains(QStringLiteral("2585  済")));
    QVERIFY(TextsAtRow(canvas.Page(1), 255).contains(QStringLiteral("460 ") + Fmt(u"%-40.40s", QStringLiteral("仕入先31"))));
    // The payment date 2024-11-30 lies in this period but the closing date 2024-10-31 does not.
    // Nothing being printed shows that the period is compared with the closing date, and that an
    // empty list returns false.
    QVERIFY(!PrintPaymentList(t.db(), canvas, settingsFor(QDate(2024, 11, 1), QDate(2024, 11, 30)), ReadFoundInfo(t.db()),
                              QDate(1900, 1, 1), 0, Today));
}

// 58 printable lines and the carry-forward: two full pages, the amounts on page 1 and "-----" on
// page 2; the supplier block is the statement's own supplier's.
void tst_PaymentStatements::statementPagesAndSupplier()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), PaymentSide()};
    // Another supplier is stored first, so a report that took the first supplier instead of the
    // statement's own would print the wrong name.
    f.partner(QStringLiteral("海山水産"));
    const qint64 s = f.partner(QStringLiteral("丸一青果"));
    DbQuery(t.db(), QStringLiteral("UPDATE Supplier SET ZipCode = '530-0001', Address1 = '北区梅田1', Tel = '06-1111' WHERE ID = ?"))
        .bind(0, s)
        .exec();
    const qint64 id = f.closing(s, QDate(2024, 10, 31), QDate(2024, 11, 30));
    // The amounts fit together: 10000 - 5000 + 58000 + 5800 = 68800. The 58000 equals the 58 lines
    // of 1000 written below, and 68,800 is looked for on page 1.
    f.setAmounts(id, 10000, 5000, 58000, 5800, 68800);
    // Every line is a slip of its own, dated from 2024-09-01 to 2024-10-28, so none lies after the
    // closing date.
    for (int i = 0; i < 58; ++i)
        f.line(id, QDate(2024, 9, 1).addDays(i), QStringLiteral("1"), 100 + i, 1, 10 + i, QStringLiteral("玉ねぎ"), 10,
               QStringLiteral("kg"), 100, 1000);
    TPrevX canvas;
    QVERIFY(PrintPaymentStatement(t.db(), canvas, settingsFor(QDate(), QDate()), ReadFoundInfo(t.db()), id));
    KeepReport(canvas, QStringLiteral("payment-statement-") + EngineName(engine));
    QCOMPARE(canvas.PageCount(), 2);
    QCOMPARE(canvas.Title, PaymentStatementReportName);
    for (int p = 0; p < 2; ++p) {
        const TPrevPage &page = canvas.Page(p);
        QVERIFY(FindText(page, QStringLiteral("支　払　明　細　書")));
        QVERIFY(FindText(page, Fmt(u"Page:%3d/%3d", p + 1, 2)));
        // Row 30 of the page: the first row is at 840 and the pitch is 60. Text there on both
        // pages shows that neither ends early.
        QVERIFY(!TextsAtRow(page, 840 + 60 * 29).isEmpty());
        QCOMPARE(TextsAtRow(page, 130), QStringList{QStringLiteral("50 ") + Fmt(u"%-40.40s", QStringLiteral("丸一青果　御中"))});
        QVERIFY(FindText(page, Fmt(u"%-40.40s", QStringLiteral("〒530-0001"))));
        QVERIFY(FindText(page, Fmt(u"%-40.40s", QStringLiteral("TEL:06-1111"))));
    }
    QCOMPARE(CountText(canvas.Page(0), QStringLiteral("-----")), 0);
    QVERIFY(TextsAtRow(canvas.Page(0), 720).contains(QStringLiteral("1552        68,800")));
    QCOMPARE(CountText(canvas.Page(1), QStringLiteral("-----")), 7);
    // The invoice's own texts are not on a payment statement.
    QVERIFY(TextsAtRow(canvas.Page(0), 560).isEmpty());
}

void tst_PaymentStatements::statementFootnote_data()
{
    QTest::addColumn<QDate>("closing");
    QTest::addColumn<bool>("shown");
    // The two closing dates are one day apart on either side of the boundary, so the test fixes it
    // as inclusive. In the first case the payment date, 2023-10-30, is already past the tax date,
    // yet the note stays off: the closing date decides.
    QTest::newRow("before the tax date") << QDate(2023, 9, 30) << false;
    QTest::newRow("on the tax date") << QDate(2023, 10, 1) << true;
}

void tst_PaymentStatements::statementFootnote()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, closing);
    QFETCH(bool, shown);
    TestDatabase t(engine, TestSchema::Current);
    // This has to run before ReadFoundInfo below, which hands the tax date and the note to the
    // report.
    DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET TaxDate = ?, ReduTaxNote = ?, RegNumber = 'T1'"))
        .bind(0, QDate(2023, 10, 1))
        .bind(1, QStringLiteral("※は軽減税率対象"))
        .exec();
    ClosingFixture f{t.db(), PaymentSide()};
    const qint64 id = f.closing(f.partner(QStringLiteral("丸一青果")), closing, closing.addMonths(1));
    TPrevX canvas;
    QVERIFY(PrintPaymentStatement(t.db(), canvas, settingsFor(QDate(), QDate()), ReadFoundInfo(t.db()), id));
    QCOMPARE(bool(FindText(canvas.Page(0), QStringLiteral("※は軽減税率対象"))), shown);
    QVERIFY(TextsAtRow(canvas.Page(0), 600).isEmpty());
}

void tst_PaymentStatements::schedule_data()
{
    QTest::addColumn<bool>("oneSupplier");
    QTest::addColumn<bool>("withPaid");
    QTest::addColumn<QStringList>("rows");
    // A: unpaid of last year (overdue), paid this year, unmarked (NULL) this year; B: unpaid this year.
    QTest::newRow("all, unpaid") << false << false
                                 << QStringList{QStringLiteral("2023-12-31 A"), QStringLiteral("2024-05-31 B"),
                                                QStringLiteral("2024-06-30 A")};
    QTest::newRow("all, with paid") << false << true
                                    << QStringList{QStringLiteral("2023-12-31 A"), QStringLiteral("2024-04-30 A 済"),
                                                   QStringLiteral("2024-05-31 B"), QStringLiteral("2024-06-30 A")};
    QTest::newRow("one, unpaid") << true << false
                                 << QStringList{QStringLiteral("2023-12-31 A"), QStringLiteral("2024-06-30 A")};
    QTest::newRow("one, with paid") << true << true
                                    << QStringList{QStringLiteral("2023-12-31 A"), QStringLiteral("2024-04-30 A 済"),
                                                   QStringLiteral("2024-06-30 A")};
}

// Unpaid statements (a statement never marked counts as unpaid) are listed whatever their closing
// date, so that an overdue one stays; the period start limits the paid ones only; by payment date;
// the method's class word, none for the codes 300 to 399.
void tst_PaymentStatements::schedule()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, oneSupplier);
    QFETCH(bool, withPaid);
    QFETCH(QStringList, rows);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), PaymentSide()};
    const qint64 a = f.partner(QStringLiteral("A"));
    const qint64 b = f.partner(QStringLiteral("B"));
    // The two method codes cover both sides of the rule: 201 yields the word "振込", while 301 falls
    // into 300 to 399 and yields an empty one.
    DbQuery(t.db(), QStringLiteral("UPDATE Supplier SET Fix_4 = ? WHERE ID = ?")).bind(0, 201).bind(1, a).exec();
    DbQuery(t.db(), QStringLiteral("UPDATE Supplier SET Fix_4 = ? WHERE ID = ?")).bind(0, 301).bind(1, b).exec();
    f.closing(a, QDate(2023, 11, 30), QDate(2023, 12, 31));
    f.closing(a, QDate(2024, 3, 31), QDate(2024, 4, 30), 0, 0, true);
    f.closing(a, QDate(2023, 3, 31), QDate(2023, 4, 30), 0, 0, true); // paid, before the period
    const qint64 unmarked = f.closing(a, QDate(2024, 5, 31), QDate(2024, 6, 30));
    // The flag is set to NULL directly in the table to get a statement that was never marked, as
    // distinct from one marked unpaid.
    DbQuery(t.db(), QStringLiteral("UPDATE BuysClMat SET MoutFlg = NULL WHERE ID = ?")).bind(0, unmarked).exec();
    // Written last but due on 05-31, before A's 06-30. Its place in the expected rows therefore
    // comes from sorting by payment date, not from the order of insertion.
    f.closing(b, QDate(2024, 4, 30), QDate(2024, 5, 31));

    QStringList got;
    QStringList methods;
    for (const ScheduleRow &r : LoadPaymentSchedule(t.db(), QDate(2024, 1, 1), oneSupplier ? a : 0, withPaid)) {
        got << QStringLiteral("%1 %2%3").arg(r.SihaDate.toString(Qt::ISODate), r.partnerName,
                                             r.done ? QStringLiteral(" 済") : QString());
        methods << r.method;
    }
    QCOMPARE(got, rows);
    // A's overdue statement of 2023-12-31 leads in every data row, so the first method is that of
    // code 201. The comparison above has already made sure that the list is not empty.
    QCOMPARE(methods.first(), QStringLiteral("振込"));
    // B's row is missing when one supplier is chosen; indexOf would then give -1, which is no
    // valid index.
    if (!oneSupplier)
        QCOMPARE(methods[got.indexOf(QStringLiteral("2024-05-31 B"))], QString());
}

// 41 rows: pages of 40 and 1 under "<未支払>" or "<支払済み含む>".
void tst_PaymentStatements::scheduleReport()
{
    QFETCH_GLOBAL(DbEngine, engine);
    // The schedule draws the rows it is given and needs no database, but the global data still
    // runs this test once per engine.
    Q_UNUSED(engine);
    QList<ScheduleRow> rows;
    for (int i = 0; i < 41; ++i) {
        ScheduleRow r;
        r.ID = i + 1;
        r.SihaDate = QDate(2024, 11, 30);
        r.SimeDate = QDate(2024, 10, 31);
        r.partnerName = QStringLiteral("仕入先%1").arg(i + 1);
        r.ConClaim = Currency::fromYen(1000 * (i + 1));
        r.method = QStringLiteral("振込");
        // Only row 41 is marked as paid, so the mark and the amount 41,000 can be found on page 2
        // alone.
        r.done = i == 40;
        rows << r;
    }
    TPrevX canvas;
    FoundInfoRow company = DefaultFoundInfo();
    QVERIFY(PrintPaymentSchedule(canvas, settingsFor(QDate(), QDate()), company, rows, true, Today));
    KeepReport(canvas, QStringLiteral("payment-schedule"));
    QCOMPARE(canvas.PageCount(), 2);
    QCOMPARE(canvas.Title, PaymentScheduleReportName);
    QVERIFY(FindText(canvas.Page(0), QStringLiteral("<支払済み含む>")));
    QVERIFY(FindText(canvas.Page(1), Fmt(u"Page:%3d/%3d", 2, 2)));
    // Row 40, with the first at 295 and a pitch of 59, must be filled; the 41st then opens page 2.
    QVERIFY(!TextsAtRow(canvas.Page(0), 295 + 59 * 39).isEmpty());
    const QStringList last = TextsAtRow(canvas.Page(1), 295);
    QVERIFY(last.contains(QStringLiteral("1400     41,000")));
    QVERIFY(last.contains(QStringLiteral("1730  済")));
    QVERIFY(TextsAtRow(canvas.Page(1), 295 + 59).isEmpty());
    // The same canvas is printed again. Page 0 must now show the other heading, so a new report
    // replaces the earlier pages instead of adding to them.
    QVERIFY(PrintPaymentSchedule(canvas, settingsFor(QDate(), QDate()), company, rows.mid(0, 1), false, Today));
    QVERIFY(FindText(canvas.Page(0), QStringLiteral("<未支払>")));
    QVERIFY(!PrintPaymentSchedule(canvas, settingsFor(QDate(), QDate()), company, {}, false, Today));
}

QTEST_MAIN(tst_PaymentStatements)
#include "tst_paymentstatements.moc"
