// The collection schedule on both engines: which invoices are listed by default and with the
// collected ones, the order by collection date and customer, the method's class word, and the
// report's selection line and pages.
#include "ClosingFixture.h"
#include "KeepPicture.h"
#include "TestDatabase.h"

#include "../print/PageItems.h"
#include "common/Periods.h"
#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "ledger/ClosingSchedule.h"
#include "print/PrintSettings.h"
#include "reports/ui/SaleRecoScheWindow.h"
#include "sales/IssuedInvoices.h"

#include <QTest>

// Each data row runs once per engine, because the rows added in initTestCase_data are global to
// the class. The tests that load a schedule construct their own TestDatabase on each run; report
// works on rows built in memory and ignores the engine.
class tst_CollectionSchedule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void schedule_data();
    void schedule();
    void methodWord_data();
    void methodWord();
    void everyColumn_data();
    void everyColumn();
    void report_data();
    void report();
};

namespace {

// A fixed day, so the period start and the printed report do not depend on the clock.
const QDate Today(2024, 10, 15);

// Gives for example "2024-05-31 2024-06-30 A 済"; the mark brings its own leading space, so an
// uncollected invoice ends at the name.
QString describe(const ScheduleRow &r)
{
    return QStringLiteral("%1 %2 %3%4").arg(r.SimeDate.toString(Qt::ISODate), r.SihaDate.toString(Qt::ISODate),
                                            r.partnerName, r.done ? QStringLiteral(" 済") : QString());
}

} // namespace

void tst_CollectionSchedule::schedule_data()
{
    QTest::addColumn<bool>("withDone");
    QTest::addColumn<bool>("oneCustomer");
    QTest::addColumn<QStringList>("expected"); // closing, collection, customer
    // The 2023-09-30 invoice lies before the period start of 2024-04-01 and is still listed, since
    // the start does not limit uncollected invoices.
    QTest::newRow("uncollected, overdue ones included")
        << false << false
        << QStringList{QStringLiteral("2023-09-30 2023-10-31 A"), QStringLiteral("2024-09-30 2024-10-31 A"),
                       QStringLiteral("2024-09-30 2024-10-31 B")};
    // The start does limit collected invoices: the one closed 2024-05-31 appears, the one closed
    // 2023-06-30 does not.
    QTest::newRow("with the collected ones of the period")
        << true << false
        << QStringList{QStringLiteral("2023-09-30 2023-10-31 A"), QStringLiteral("2024-05-31 2024-06-30 A 済"),
                       QStringLiteral("2024-09-30 2024-10-31 A"), QStringLiteral("2024-09-30 2024-10-31 B")};
    QTest::newRow("one customer") << false << true << QStringList{QStringLiteral("2024-09-30 2024-10-31 B")};
}

// Today 2024-10-15, fiscal start April, display period "今年度以降" (2): invoices of A closed
// 2023-09-30 (uncollected), 2023-06-30 (collected), 2024-05-31 (collected), 2024-09-30 (the flag
// NULL: uncollected); B, registered after A, 2024-09-30 uncollected, written first but listed
// after A's invoice of the same collection date by customer ID.
void tst_CollectionSchedule::schedule()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, withDone);
    QFETCH(bool, oneCustomer);
    QFETCH(QStringList, expected);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 a = f.partner(QStringLiteral("A"));
    const qint64 b = f.partner(QStringLiteral("B"));
    // 201 is expected to give a class word, while 302 falls in the fee range, so the method checks
    // below can tell the two customers apart.
    DbQuery(t.db(), QStringLiteral("UPDATE Customer SET Fix_4 = ? WHERE ID = ?")).bind(0, 201).bind(1, a).exec();
    DbQuery(t.db(), QStringLiteral("UPDATE Customer SET Fix_4 = ? WHERE ID = ?")).bind(0, 302).bind(1, b).exec();
    f.closing(b, QDate(2024, 9, 30), QDate(2024, 10, 31));
    f.closing(a, QDate(2023, 9, 30), QDate(2023, 10, 31));
    f.closing(a, QDate(2023, 6, 30), QDate(2023, 7, 31), 0, 0, true);
    f.closing(a, QDate(2024, 5, 31), QDate(2024, 6, 30), 0, 0, true);
    const qint64 unmarked = f.closing(a, QDate(2024, 9, 30), QDate(2024, 10, 31));
    DbQuery(t.db(), QStringLiteral("UPDATE SaleClMat SET MinnFlg = NULL WHERE ID = ?")).bind(0, unmarked).exec();

    const QDate start = GetPeriodStartDate(2, 4, Today);
    QCOMPARE(start, QDate(2024, 4, 1));
    QStringList got;
    QStringList methods;
    for (const ScheduleRow &r : LoadClosingSchedule(t.db(), InvoiceSide(), start, oneCustomer ? b : 0, withDone)) {
        got << describe(r);
        methods << r.method;
    }
    // QCOMPARE leaves the function on a mismatch, so past this point the list is known not to be
    // empty and first() and last() may be called on methods.
    QCOMPARE(got, expected);
    // The class word of the usual method; none for the fee codes 300 to 399.
    QCOMPARE(methods.last(), QString());
    // A's 2023 invoice comes first, with code 201; in the one-customer run the first row is B's
    // and has no word. The last row is B's in each expected list, hence the empty word above.
    if (!oneCustomer)
        QCOMPARE(methods.first(), QStringLiteral("振込"));
}

void tst_CollectionSchedule::methodWord_data()
{
    QTest::addColumn<int>("code");     // the customer's usual method (Fix_4)
    QTest::addColumn<QString>("name"); // that method's name in the register
    QTest::addColumn<QString>("word"); // the word the schedule shows
    // The expected word is the register's Bunrui, not the HowtoName stored beside it; the name
    // only decides whether a word is shown.
    QTest::newRow("named") << 250 << QStringLiteral("手形") << QStringLiteral("受手");
    QTest::newRow("unnamed") << 250 << QString() << QString();
    QTest::newRow("fee code") << 350 << QStringLiteral("手数料") << QString();
    QTest::newRow("not in the register") << 260 << QStringLiteral("手形") << QString();
}

// The method's class word, or none for a method without a name, a fee code (300 to 399) or a code
// the register lacks.
void tst_CollectionSchedule::methodWord()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(QString, word);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 a = f.partner(QStringLiteral("A"));
    // Clears the three codes so that the insert below is the register's only row for them.
    DbQuery(t.db(), QStringLiteral("DELETE FROM HowToTo WHERE HowtoNo IN (250, 260, 350)")).exec();
    DbQuery add(t.db(), QStringLiteral("INSERT INTO HowToTo (HowtoNo, Bunrui, HowtoName) VALUES (?, ?, ?)"));
    // For 260 the row is stored under 250, so the customer's code finds nothing. For 350 the row
    // has both a name and a class word, so the empty result comes from the fee range alone.
    add.bind(0, code == 260 ? 250 : code).bind(1, code == 350 ? QStringLiteral("手数") : QStringLiteral("受手"));
    if (name.isNull())
        add.bind(2, Null);
    else
        add.bind(2, name);
    add.exec();
    DbQuery(t.db(), QStringLiteral("UPDATE Customer SET Fix_4 = ? WHERE ID = ?")).bind(0, code).bind(1, a).exec();
    f.closing(a, QDate(2024, 9, 30), QDate(2024, 10, 31));
    const QList<ScheduleRow> rows = LoadClosingSchedule(t.db(), InvoiceSide(), QDate(), 0, false);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].method, word);
}

// Every column of a listed invoice as stored, the customer's name and the class word of its usual
// method on each of its invoices: a named bank transfer (201), a fee code (302), none, and a
// customer no longer registered.
void tst_CollectionSchedule::everyColumn_data()
{
    QTest::addColumn<bool>("registered");
    QTest::addColumn<QVariant>("method"); // the customer's Fix_4
    QTest::addColumn<QVariant>("flag");   // MinnFlg
    QTest::addColumn<QString>("expected"); // name, amounts, done, method
    QTest::newRow("transfer, open") << true << QVariant(201) << QVariant(false) << QStringLiteral("青葉商店 1000/300/2200/2900 - 振込");
    QTest::newRow("fee code, collected") << true << QVariant(302) << QVariant(true) << QStringLiteral("青葉商店 1000/300/2200/2900 済 ");
    QTest::newRow("no method, never marked") << true << QVariant() << QVariant() << QStringLiteral("青葉商店 1000/300/2200/2900 - ");
    // Without a Customer row there is neither a name nor a method, so the text starts with a space
    // and ends without a word. The 201 given here is not stored, as the update runs for registered
    // customers only.
    QTest::newRow("customer gone") << false << QVariant(201) << QVariant(false) << QStringLiteral(" 1000/300/2200/2900 - ");
}

void tst_CollectionSchedule::everyColumn()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, registered);
    QFETCH(QVariant, method);
    QFETCH(QVariant, flag);
    QFETCH(QString, expected);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 other = f.partner(QStringLiteral("白樺食堂"));
    // Kept only in the unregistered case: an ID far above that of the one partner created, so no
    // Customer row matches the invoices.
    qint64 customer = 999999;
    if (registered) {
        customer = f.partner(QStringLiteral("青葉商店"));
        DbQuery q(t.db(), QStringLiteral("UPDATE Customer SET Fix_4 = ? WHERE ID = ?"));
        q.sqlQuery().bindValue(0, method.isNull() ? DbValue::param(Null) : DbValue::param(method.toInt()));
        q.bind(1, customer).exec();
    }
    // This partner has a method word of its own, so a name or word carried over from the
    // neighbouring invoices would show up in the middle row.
    DbQuery(t.db(), QStringLiteral("UPDATE Customer SET Fix_4 = 201 WHERE ID = ?")).bind(0, other).exec();
    // Two invoices of the customer around one of another's.
    std::vector<qint64> ids;
    // Collection dates come out as 2024-09-30 (31 August clamped to the month's end), 2024-10-15
    // and 2024-10-30, so insertion order is also the listed order and ids can be compared by
    // index.
    for (const auto &[partner, closing] : {std::pair{customer, QDate(2024, 8, 31)}, std::pair{other, QDate(2024, 9, 15)},
                                            std::pair{customer, QDate(2024, 9, 30)}}) {
        // The figures agree: 1000 less 300 leaves Kurikosi 700, 2000 plus 200 makes 2200, and 700
        // plus 2200 makes 2900. The three literals take no placeholder, so ConTotal is number 5.
        DbQuery q(t.db(), QStringLiteral("INSERT INTO SaleClMat (CustomerID, SimeDate, SihaDate, ZenClaim, ConInMoney, Kurikosi, "
                                         "ConPrice, ConTax, ConTotal, ConClaim, MinnFlg) VALUES (?, ?, ?, ?, ?, 700, 2000, 200, ?, ?, ?) "
                                         "RETURNING ID"));
        q.bind(0, partner).bind(1, closing).bind(2, closing.addMonths(1)).bind(3, Currency::fromYen(1000));
        q.bind(4, Currency::fromYen(300)).bind(5, Currency::fromYen(2200)).bind(6, Currency::fromYen(2900));
        // The other partner's flag stays false in each run; the customer's follows the data row,
        // with NULL expected to read as not collected.
        q.sqlQuery().bindValue(7, partner != customer ? DbValue::param(false)
                                  : flag.isNull()     ? DbValue::param(Null)
                                                      : DbValue::param(flag.toBool()));
        ids.push_back(q.first() ? q.int64(0) : 0);
    }
    QList<ScheduleRow> rows;
    MT_TRY(rows = LoadClosingSchedule(t.db(), InvoiceSide(), QDate(2024, 4, 1), 0, true));
    QCOMPARE(rows.size(), 3);
    const auto text = [](const ScheduleRow &r) {
        return QStringLiteral("%1 %2/%3/%4/%5 %6 %7")
            .arg(r.partnerName, r.ZenClaim.toString(), r.payments.toString(), r.ConTotal.toString(), r.ConClaim.toString(),
                 r.done ? QStringLiteral("済") : QStringLiteral("-"), r.method);
    };
    const QList<QDate> closings{QDate(2024, 8, 31), QDate(2024, 9, 15), QDate(2024, 9, 30)};
    for (int i = 0; i < 3; ++i) {
        const ScheduleRow &r = rows[i];
        QCOMPARE(r.ID, ids[size_t(i)]);
        QCOMPARE(r.SimeDate, closings[i]);
        QCOMPARE(r.SihaDate, closings[i].addMonths(1));
        if (i == 1) {
            QCOMPARE(r.partnerId, other);
            QCOMPARE(text(r), QStringLiteral("白樺食堂 1000/300/2200/2900 - 振込"));
            continue;
        }
        QCOMPARE(r.partnerId, customer);
        QCOMPARE(text(r), expected);
    }
}

void tst_CollectionSchedule::report_data()
{
    QTest::addColumn<bool>("withDone");
    QTest::addColumn<bool>("allCustomers");
    QTest::addColumn<QString>("selection");
    QTest::newRow("uncollected, all") << false << true << QStringLiteral("<未回収>全得意先");
    QTest::newRow("with collected, one") << true << false << QStringLiteral("<回収済み含む>指定得意先");
}

// 41 invoices: pages of 40 and 1.
void tst_CollectionSchedule::report()
{
    QFETCH_GLOBAL(DbEngine, engine);
    Q_UNUSED(engine);
    QFETCH(bool, withDone);
    QFETCH(bool, allCustomers);
    QFETCH(QString, selection);
    QList<ScheduleRow> rows;
    for (int i = 0; i < 41; ++i) {
        ScheduleRow r;
        r.ID = i + 1;
        r.SihaDate = QDate(2024, 11, 30);
        r.SimeDate = QDate(2024, 10, 31);
        r.partnerName = QStringLiteral("得意先%1").arg(i + 1);
        r.ConClaim = Currency::fromYen(1000 * (i + 1));
        r.method = QStringLiteral("振込");
        // Only the 41st row is marked, and it falls alone on the second page.
        r.done = i == 40;
        rows << r;
    }
    // The layout the window prints with.
    PrintSettings settings;
    // The checks below look for text at fixed positions, which margins could shift.
    settings.MarginLeft = 0;
    settings.MarginTop = 0;
    // The initialisers follow the member order of ScheduleLayout. withDone picks between the two
    // bracketed words and allCustomers between the two customer words; joined, they make the
    // selection line.
    ScheduleLayout layout{CollectionScheduleReportName,
                          QStringLiteral("回収予定表"),
                          QStringLiteral("<未回収>"),
                          QStringLiteral("<回収済み含む>"),
                          QStringLiteral("全得意先"),
                          QStringLiteral("指定得意先"),
                          {}};
    TPrevX canvas;
    QVERIFY(PrintClosingSchedule(canvas, settings, DefaultFoundInfo(), layout, rows, withDone, allCustomers, Today));
    KeepReport(canvas, QStringLiteral("collection-schedule"));
    QCOMPARE(canvas.PageCount(), 2);
    QCOMPARE(canvas.Title, QStringLiteral("普通紙Ａ４（回収予定表）"));
    QVERIFY(FindText(canvas.Page(0), QStringLiteral("回収予定表")));
    QVERIFY(FindText(canvas.Page(0), selection));
    // %3d pads to three places, so the text sought is "Page:  2/  2".
    QVERIFY(FindText(canvas.Page(1), Fmt(u"Page:%3d/%3d", 2, 2)));
    // 295 is the position of the page's first invoice line; here that is row 41, with 1000 × 41
    // yen and the collected mark.
    const QStringList last = TextsAtRow(canvas.Page(1), 295);
    QVERIFY(last.contains(QStringLiteral("1400     41,000")));
    QVERIFY(last.contains(QStringLiteral("1730  済")));
    // The next line would stand 59 further down; finding nothing there confirms a single row on
    // the page.
    QVERIFY(TextsAtRow(canvas.Page(1), 295 + 59).isEmpty());
    // An empty list must make the function return false instead of reporting a printed schedule.
    QVERIFY(!PrintClosingSchedule(canvas, settings, DefaultFoundInfo(), layout, {}, withDone, allCustomers, Today));
}

// The class is declared in this source file, so its moc output is included below it, where the
// declaration is complete.
QTEST_MAIN(tst_CollectionSchedule)
#include "tst_collectionschedule.moc"
