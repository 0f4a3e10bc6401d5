// Notes received and payable, and the purchase tax by closing date, on both engines: which payment
// lines are notes, the period's ends, the first period from the settings, the order and total,
// the report's pages and cut names; the tax of received slips and of statements per supplier.
#include "KeepPicture.h"
#include "TestDatabase.h"

#include "../print/PageItems.h"
#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "print/PrintSettings.h"
#include "purchasing/PaymentStatements.h"
#include "reports/Notes.h"
#include "reports/PurchaseTax.h"
#include "sales/IssuedInvoices.h"

#include <QTest>

// Checks the queries for notes and purchase tax against rows inserted by each test, and the period
// and report code with plain values. The insert, yen and day helpers write the test rows, and
// results are flattened into strings so that one comparison covers content and order. Every test
// runs once per database engine; those that need no database fetch the engine and leave it unused.
// Small odd amounts on lines that must not count make a wrongly included line show up in the
// totals.
class tst_Notes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void notes_data();
    void notes();
    void firstPeriod_data();
    void firstPeriod();
    void report_data();
    void report();
    void purchaseTax_data();
    void purchaseTax();
};

namespace {

// Values are bound by position, in the order of the question marks. A statement with RETURNING
// gives the new row's id, or 0 if no row comes back; other statements are just run and give 0, so
// an id is to be had only by writing RETURNING in capitals.
qint64 insert(Db &db, const QString &sql, const QVariantList &values = {})
{
    DbQuery q(db, sql);
    for (int i = 0; i < values.size(); ++i)
        q.sqlQuery().bindValue(i, values[i]);
    if (sql.contains(QStringLiteral("RETURNING")))
        return q.first() ? q.int64(0) : 0;
    q.exec();
    return 0;
}

QVariant yen(qint64 v)
{
    // Amounts and dates are bound through DbValue::param, not as plain numbers or text, so the
    // test rows take the form that helper gives them on either engine.
    return DbValue::param(Currency::fromYen(v));
}

QVariant day(int y, int m, int d)
{
    return DbValue::param(QDate(y, m, d));
}

// Both ends belong to the period: notes due on January 1 and January 31 are expected, one due on
// February 1 is not.
const DateRange January{QDate(2024, 1, 1), QDate(2024, 1, 31)};

// Makes one string per note and keeps the order of the rows, so a wrong sort fails the comparison
// as a wrong value does.
QStringList describe(const std::vector<NoteRow> &rows)
{
    QStringList out;
    for (const NoteRow &n : rows)
        out << QStringList{n.TegataDate.toString(Qt::ISODate), n.payDate.toString(Qt::ISODate), n.partnerName, n.HowtoName,
                           n.TegataNo, n.Money.toString()}
                   .join(u' ');
    return out;
}

} // namespace

void tst_Notes::notes_data()
{
    QTest::addColumn<bool>("payable");
    QTest::addColumn<bool>("onePartner");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("total");
    // The order is by due date, then by payment date: T402 and T415 are both due on January 31,
    // and T402 comes first because it was paid on December 10, not December 20. The total is
    // 1,000,000 + 4,567 + 230,000 = 1,234,567.
    const QStringList received{QStringLiteral("2024-01-01 2023-12-20 甲 約束手形 T401 1000000"),
                               QStringLiteral("2024-01-31 2023-12-10 乙 為替手形 T402 4567"),
                               QStringLiteral("2024-01-31 2023-12-20 甲 手形 T415 230000")};
    QTest::newRow("received, all") << false << false << received << QStringLiteral("1234567");
    QTest::newRow("received, one customer") << false << true << QStringList{received[1]} << QStringLiteral("4567");
    const QStringList payable{QStringLiteral("2024-01-15 2023-12-25 丙 約束手形 P401 500")};
    QTest::newRow("payable, all") << true << false << payable << QStringLiteral("500");
    // The supplier asked for has no payments, so the list is empty and the total 0; the note of
    // the other supplier must not appear.
    QTest::newRow("payable, one supplier") << true << true << QStringList() << QStringLiteral("0");
}

// Received: customer 甲's slip of 2023-12-20 with notes by 401 (due on the period's first day) and
// 415 (due on its last), and lines by 400 and 416 (named here so that a wider range would list
// them), 101 cash, and a 402 note due a day after the period; customer 乙's slip of 2023-12-10 with
// a 402 note due on the last day, ordered before 甲's by its payment date. Payable: supplier 丙's note.
void tst_Notes::notes()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, payable);
    QFETCH(bool, onePartner);
    QFETCH(QStringList, expected);
    QFETCH(QString, total);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    // Both get the same Bunrui as real notes, so only their numbers, just outside 401 to 415, keep
    // their lines out.
    for (int code : {400, 416})
        insert(db, QStringLiteral("INSERT INTO HowToTo (HowtoNo, Bunrui, HowtoName) VALUES (?, '手形', ?)"),
               {code, QStringLiteral("範囲外%1").arg(code)});
    // An update, as method 415 is expected to be in the new database already. Its name is set here
    // because the expected row shows it.
    insert(db, QStringLiteral("UPDATE HowToTo SET HowtoName = '手形' WHERE HowtoNo = 415"));
    const qint64 ko = insert(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('1', '甲') RETURNING ID"));
    const qint64 otsu = insert(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName) VALUES ('2', '乙') RETURNING ID"));
    const qint64 hei = insert(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName) VALUES ('3', '丙') RETURNING ID"));
    const qint64 tei = insert(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName) VALUES ('4', '丁') RETURNING ID"));
    // The table name is put into the text, since a name cannot be bound as a value. Received and
    // paid lines have the same columns, so one helper serves both.
    const auto note = [&](const char *detl, qint64 id, int item, int method, const char *no, const QVariant &due, qint64 money) {
        insert(db, QStringLiteral("INSERT INTO %1 (ID, ItemNo, HowtoNo, Money, TegataNo, TegataDate) VALUES (?, ?, ?, ?, ?, ?)")
                       .arg(QString::fromLatin1(detl)),
               {id, item, method, yen(money), QString::fromLatin1(no), due});
    };
    const qint64 s1 = insert(db, QStringLiteral("INSERT INTO MInnMast (CardNo, MInnDate, CustomerID) VALUES (1, ?, ?) RETURNING ID"),
                             {day(2023, 12, 20), ko});
    // T415 is stored before T401 although it is due later, so the expected order cannot come from
    // the order of insertion.
    note("MInnDetl", s1, 1, 415, "T415", day(2024, 1, 31), 230000);
    note("MInnDetl", s1, 2, 401, "T401", day(2024, 1, 1), 1000000);
    // The lines from here to T402b must not be listed. Their amounts of 7 to 10 would show in the
    // total: with T400 it would be 1,234,574.
    note("MInnDetl", s1, 3, 400, "T400", day(2024, 1, 10), 7);
    note("MInnDetl", s1, 4, 416, "T416", day(2024, 1, 10), 8);
    note("MInnDetl", s1, 5, 101, "", day(2024, 1, 10), 9);
    note("MInnDetl", s1, 6, 402, "T402b", day(2024, 2, 1), 10);
    const qint64 s2 = insert(db, QStringLiteral("INSERT INTO MInnMast (CardNo, MInnDate, CustomerID) VALUES (2, ?, ?) RETURNING ID"),
                             {day(2023, 12, 10), otsu});
    note("MInnDetl", s2, 1, 402, "T402", day(2024, 1, 31), 4567);
    const qint64 s3 = insert(db, QStringLiteral("INSERT INTO MOutMast (CardNo, MOutDate, SupplierID) VALUES (1, ?, ?) RETURNING ID"),
                             {day(2023, 12, 25), hei});
    note("MOutDetl", s3, 1, 401, "P401", day(2024, 1, 15), 500);
    // Method 201 is no note, although its date lies in the period; counted, it would raise the
    // payable total from 500 to 1,100.
    note("MOutDetl", s3, 2, 201, "", day(2024, 1, 15), 600);

    const ClosingRunSide &side = payable ? PaymentSide() : InvoiceSide();
    // 0 asks for all partners. For one partner the received case takes 乙, who has a note, and the
    // payable case takes 丁, who has none.
    const qint64 party = onePartner ? (payable ? tei : otsu) : 0;
    const std::vector<NoteRow> rows = QueryNotes(db, side, January, party);
    QCOMPARE(describe(rows), expected);
    QCOMPARE(NotesTotal(rows).toString(), total);
}

void tst_Notes::firstPeriod_data()
{
    QTest::addColumn<int>("viewDate");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // The period ends the day before the same day some months on. January 31 plus 3 months is
    // April 30, as April has no 31st, and one day less is April 29. Plus 12 months it is January
    // 31, 2025, less one day January 30.
    QTest::newRow("3 months on from a month's last day") << 3 << QDate(2024, 1, 31) << QDate(2024, 4, 29);
    QTest::newRow("12, the default") << 12 << QDate(2024, 1, 31) << QDate(2025, 1, 30);
    // Both 0 and 100 give a period of a single day, while 101 starts at the first of the month and
    // covers all of it.
    QTest::newRow("0: today only") << 0 << QDate(2024, 1, 31) << QDate(2024, 1, 31);
    QTest::newRow("100: today only") << 100 << QDate(2024, 1, 31) << QDate(2024, 1, 31);
    QTest::newRow("101: this month") << 101 << QDate(2024, 1, 1) << QDate(2024, 1, 31);
}

void tst_Notes::firstPeriod()
{
    QFETCH_GLOBAL(DbEngine, engine);
    Q_UNUSED(engine);
    QFETCH(int, viewDate);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    // Today's date is passed in, so the result does not depend on the clock. January 31 is chosen
    // to bring out the short-month case.
    const DateRange period = NotesFirstPeriod(viewDate, 4, QDate(2024, 1, 31));
    QCOMPARE(period.from, from);
    QCOMPARE(period.to, to);
}

void tst_Notes::report_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pages");
    // A page holds 40 notes; the 41st must start a second page.
    QTest::newRow("40 notes, one page") << 40 << 1;
    QTest::newRow("41 notes, two pages") << 41 << 2;
}

// Names are cut to their columns by whole characters.
void tst_Notes::report()
{
    QFETCH_GLOBAL(DbEngine, engine);
    Q_UNUSED(engine);
    QFETCH(int, count);
    QFETCH(int, pages);
    std::vector<NoteRow> rows;
    // The number stands at the end of each name, behind the point where the column cuts it, so the
    // printed name shows no number, while the note number T1 still tells the rows apart.
    for (int i = 0; i < count; ++i)
        rows.push_back({QDate(2024, 1, 31), QDate(2023, 12, 20),
                        QStringLiteral("株式会社とても長い名前の得意先様ご一行様%1").arg(i + 1),
                        QStringLiteral("約束手形（とても長い内容）"), QStringLiteral("T%1").arg(i + 1),
                        Currency::fromYen(1234567)});
    NotesReportTexts texts;
    // The report has two names: the full one with the paper, and the short title. The canvas must
    // end up with the short one as its Title.
    texts.reportName = QStringLiteral("普通紙Ａ４（受取手形一覧表）");
    texts.title = QStringLiteral("受取手形一覧表");
    texts.payTitle = QStringLiteral("入金日");
    texts.partyTitle = QStringLiteral("得意先");
    texts.methodTitle = QStringLiteral("入金内容");
    PrintSettings settings;
    // With both margins at 0 the positions on the canvas are the layout's own offsets, so the row
    // below can be compared without adding margins.
    settings.MarginLeft = 0;
    settings.MarginTop = 0;
    TPrevX canvas;
    QVERIFY(NotesReportLayout(texts, rows, QStringLiteral("001"), QStringLiteral("本店"), January, QDate(2024, 1, 31))
                .Draw(canvas, settings));
    KeepReport(canvas, QStringLiteral("notes-received-%1").arg(count));
    QCOMPARE(canvas.PageCount(), pages);
    QCOMPARE(canvas.Title, QStringLiteral("受取手形一覧表"));
    QVERIFY(FindText(canvas.Page(0), QStringLiteral("期間：2024年1月1日～2024年1月31日")));
    QVERIFY(FindText(canvas.Page(pages - 1), Fmt(u"Page:%3d/%3d", pages, pages)));
    // The first note stands at 295. Its name is cut after 16 characters and its method after 9,
    // each at a whole character, and the short number T1 is filled up with blanks.
    const QStringList row = TextsAtRow(canvas.Page(0), 295);
    QCOMPARE(row, (QStringList{QStringLiteral("15 2024/01/31"), QStringLiteral("220 2023/12/20"),
                               QStringLiteral("420 株式会社とても長い名前の得意先様"), QStringLiteral("1010 約束手形（とても長"),
                               QStringLiteral("1340 T1        "), QStringLiteral("1540   1,234,567")}));
}

void tst_Notes::purchaseTax_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("totals");
    // The totals add up both suppliers: 4,200 + 2,000 = 6,200 net, 380 + 180 = 560 tax and 6,760
    // together.
    QTest::newRow("October 2024") << QDate(2024, 10, 1)
                                  << QStringList{QStringLiteral("B商事 4200 380 4580"), QStringLiteral("C水産 2000 180 2180")}
                                  << QStringLiteral("6200 560 6760");
    // C has no slip closing in November, so its row comes from the statement alone: net 0, and the
    // tax of 9 is also the total.
    QTest::newRow("November: the statement alone shows 0 without tax")
        << QDate(2024, 11, 1) << QStringList{QStringLiteral("C水産 0 9 9")} << QStringLiteral("0 9 9");
}

// October 2024: supplier B, mode 1, a received slip closing 10-31 (4,200 / 380 / 4,580), a held
// and an ordered slip closing in the period (ignored); supplier C, mode 2, a received slip of
// 2,000 with its statement of 10-31 (9201 180, 9202 100, 9203 80). November: C's statement of
// 11-30 holds an old single tax line 9222 of 9.
void tst_Notes::purchaseTax()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, from);
    QFETCH(QStringList, expected);
    QFETCH(QString, totals);
    TestDatabase t(engine, TestSchema::Current);
    Db &db = t.db();
    const qint64 b = insert(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName, Taxjob) VALUES ('B', 'B商事', 1) RETURNING ID"));
    const qint64 c = insert(db, QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName, Taxjob) VALUES ('C', 'C水産', 2) RETURNING ID"));
    // Counts up across all slips, whoever the supplier, so each gets its own number from 1.
    int number = 0;
    const auto slip = [&](qint64 supplier, const char *card, const QVariant &closing, qint64 net, qint64 tax) {
        insert(db, QStringLiteral("INSERT INTO SireMast (SiireNo, Card, SupplierID, SimeDate, JunTotal, Tax, Total) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {++number, QString::fromUtf8(card), supplier, closing, yen(net), yen(tax), yen(net + tax)});
    };
    slip(b, "入荷", day(2024, 10, 31), 4200, 380);
    // This slip and the next differ from the first in their state, not in their closing date. If
    // they counted, B would read 6,200, 580 and 6,780.
    slip(b, "発注", day(2024, 10, 31), 1000, 100);
    slip(b, "保留", day(2024, 10, 31), 1000, 100);
    // C's slip carries no tax of its own; the 180 expected for October comes from the statement
    // below.
    slip(c, "入荷", day(2024, 10, 31), 2000, 0);
    // Writes a statement for supplier C with one detail row per pair of item number and amount,
    // both tied to the same closing date.
    const auto statement = [&](const QVariant &closing, std::initializer_list<std::pair<int, qint64>> lines) {
        const qint64 id = insert(db, QStringLiteral("INSERT INTO BuysClMat (SupplierID, SimeDate, SihaDate) VALUES (?, ?, ?) RETURNING ID"),
                                 {c, closing, closing});
        for (const auto &[item, amount] : lines)
            insert(db, QStringLiteral("INSERT INTO BuysClDel (ID, Date, Card, CardID, ItemNo, SubTotal) VALUES (?, ?, '2', 0, ?, ?)"),
                   {id, closing, item, yen(amount)});
    };
    // The 180 of 9201 is already the sum of the 100 and 80 on the other two lines. Only 180 is
    // expected, so adding up all three, which gives 360, would fail.
    statement(day(2024, 10, 31), {{9201, 180}, {9202, 100}, {9203, 80}});
    statement(day(2024, 11, 30), {{9222, 9}});

    // One month on and one day back gives the last day of the month: October 1 leads to October
    // 31, November 1 to November 30.
    const DateRange period{from, from.addMonths(1).addDays(-1)};
    const std::vector<PurchaseTaxRow> rows = QueryPurchaseTax(db, period);
    QStringList got;
    for (const PurchaseTaxRow &r : rows)
        got << QStringList{r.supplierName, r.JunTotal.toString(), r.Tax.toString(), r.Total.toString()}.join(u' ');
    QCOMPARE(got, expected);
    // The totals come back as a row of the same type, so the same three fields are read as for a
    // supplier.
    const PurchaseTaxRow sums = PurchaseTaxTotals(rows);
    QCOMPARE(QStringList({sums.JunTotal.toString(), sums.Tax.toString(), sums.Total.toString()}).join(u' '), totals);
    // Uses fixed October dates whichever data row is running, since the text depends only on the
    // period passed in.
    QCOMPARE(PurchaseTaxStatus({QDate(2024, 10, 1), QDate(2024, 10, 31)}),
             QStringLiteral("2024/10/01～2024/10/31の締日集計を表示しています。"));
}

QTEST_MAIN(tst_Notes)
#include "tst_notes.moc"
