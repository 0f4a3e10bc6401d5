// The invoice list and the invoice statement drawn on the page canvas from a fresh database on both
// engines, read back from the display list.
#include "../print/PageItems.h"
#include "ClosingFixture.h"
#include "KeepPicture.h"
#include "TestDatabase.h"

#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "print/PagePlayback.h"
#include "print/PrintSettings.h"
#include "sales/IssuedInvoices.h"

#include <algorithm>

namespace {

// Both margins are zero so that the coordinates the tests expect are the report's own positions:
// the list frame, for example, starts at x 0. The list tests pass the dialog's date range here.
// The statement tests pass two null dates, because there the invoice is chosen by its ID.
PrintSettings settingsFor(const QDate &from, const QDate &to)
{
    PrintSettings s;
    s.MarginLeft = 0;
    s.MarginTop = 0;
    s.PenRate = 2;
    s.TBoxColor = 0xC0C0C0;
    s.DateFrom = from;
    s.DateTo = to;
    return s;
}

// Handed to the list as its current date, so that this argument does not change with the day the
// tests run.
const QDate Today(2024, 12, 5);

} // namespace

// Each test seeds its own database through ClosingFixture, prints to a TPrevX canvas and reads the
// pages back. TextsAtRow returns the texts drawn at one y position, each as its x position, a
// space and the text with its padding. Expected strings therefore fix column and padding as well
// as content, and moving a column or changing a format width means changing them too.
class tst_InvoiceReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // These are global rows: Qt Test runs every test function once for each of them, multiplied by
    // the function's own data rows. Each test picks its engine up with QFETCH_GLOBAL.
    void initTestCase_data() { AddEngineRows(); }
    void listOnTwoPages();
    void listRange_data();
    void listRange();
    void statementPages_data();
    void statementPages();
    void statementLines();
    void statementAddressee_data();
    void statementAddressee();
    void statementTaxDate_data();
    void statementTaxDate();
};

// 31 invoices: thirty rows on page 1, one on page 2, each page with its frame and "Page:  n/  2";
// a collected invoice shows "済".
void tst_InvoiceReports::listOnTwoPages()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    QList<qint64> customers;
    // Padding to two digits keeps the names in creation order when sorted as text, so 得意先01 is
    // expected on the first row and 得意先31 alone on page 2.
    for (int i = 0; i < 31; ++i)
        customers << f.partner(QStringLiteral("得意先%1").arg(i + 1, 2, 10, QLatin1Char('0')));
    for (int i = 0; i < 31; ++i) {
        // Only the last invoice (i = 30) is collected. It is the one that spills onto page 2, so
        // the mark is checked there and its absence on the first row of page 1.
        const qint64 id = f.closing(customers[i], QDate(2024, 10, 31), QDate(2024, 11, 30), 1000 * i, 1234567, i == 30);
        // The total deliberately does not follow from the other amounts. For i = 0 they would give
        // 0 - 500 + 20,000 + 2,000 = 21,500, yet 1,234,567 is expected, so the list has to print
        // the stored total.
        f.setAmounts(id, 1000 * i, 500, 20000, 2000, 1234567);
    }
    TPrevX canvas;
    const PrintSettings s = settingsFor(QDate(2024, 10, 1), QDate(2024, 10, 31));
    // The display period starts in April, before the dialog's range, and customer 0 means all
    // customers, so neither narrows the 31 invoices.
    QVERIFY(PrintInvoiceList(t.db(), canvas, s, ReadFoundInfo(t.db()), QDate(2024, 4, 1), 0, Today));
    // The engine name in the key keeps the reports of the two engines apart.
    KeepReport(canvas, QStringLiteral("invoice-list-") + EngineName(engine));
    // A failed QCOMPARE returns from the test function, so the page accesses below are reached
    // only when both pages exist.
    QCOMPARE(canvas.PageCount(), 2);
    QCOMPARE(canvas.Title, InvoiceListReportName);
    QCOMPARE(canvas.Orientation(), DMORIENT_LANDSCAPE);
    for (int p = 0; p < 2; ++p) {
        const TPrevPage &page = canvas.Page(p);
        QVERIFY(FindText(page, Fmt(u"Page:%3d/%3d", p + 1, 2)));
        QVERIFY(FindText(page, QStringLiteral("請求一覧表")));
        QVERIFY(FindText(page, QStringLiteral("期間：2024年10月1日～2024年10月31日")));
        // The frame ends at y 1775. Rows start at 255 and are 51 apart, so the thirtieth starts at
        // 255 + 51 * 29 = 1734, and a thirty-first would start at 1785, below the frame.
        QVERIFY(DescribePage(page).contains(QStringLiteral("rect 0,194-2670,1775 w6")));
    }
    // The whole row is compared, so an extra or missing text fails too. Amounts are padded on the
    // left to ten characters, and an uncollected invoice still draws blanks in the mark column at
    // x 2585.
    QCOMPARE(TextsAtRow(canvas.Page(0), 255),
             (QStringList{QStringLiteral("20 2024/10/31"), QStringLiteral("240 2024/11/30"),
                          QStringLiteral("460 ") + Fmt(u"%-40s", QStringLiteral("得意先01")),
                          QStringLiteral("1580          0"), QStringLiteral("1780        500"),
                          QStringLiteral("1980     20,000"), QStringLiteral("2180      2,000"),
                          QStringLiteral("2380  1,234,567"), QStringLiteral("2585    ")}));
    // The thirtieth invoice has i = 29, hence a first amount of 29,000.
    QVERIFY(TextsAtRow(canvas.Page(0), 255 + 51 * 29).contains(QStringLiteral("1580     29,000")));
    const QStringList last = TextsAtRow(canvas.Page(1), 255);
    QVERIFY(last.contains(QStringLiteral("460 ") + Fmt(u"%-40s", QStringLiteral("得意先31"))));
    QVERIFY(last.contains(QStringLiteral("2585  済")));
    QVERIFY(TextsAtRow(canvas.Page(1), 255 + 51).isEmpty());
}

void tst_InvoiceReports::listRange_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QDate>("listStart");
    QTest::addColumn<bool>("oneCustomer");
    QTest::addColumn<QStringList>("dates");
    // Of the five invoices seeded, 10/01 and 10/31 of the first customer and 10/31 of the second
    // fall in October. The same date is therefore expected twice.
    QTest::newRow("month, both ends included") << QDate(2024, 10, 1) << QDate(2024, 10, 31) << QDate(2024, 1, 1) << false
                                               << QStringList{QStringLiteral("2024/10/01"), QStringLiteral("2024/10/31"),
                                                              QStringLiteral("2024/10/31")};
    QTest::newRow("one customer") << QDate(2024, 10, 1) << QDate(2024, 10, 31) << QDate(2024, 1, 1) << true
                                  << QStringList{QStringLiteral("2024/10/01"), QStringLiteral("2024/10/31")};
    // The later of the two starts wins: 10/01 lies within the dialog's range but before the
    // display period, so only the two invoices of 10/31 remain.
    QTest::newRow("display period starts later") << QDate(2024, 10, 1) << QDate(2024, 10, 31) << QDate(2024, 10, 15)
                                                 << false
                                                 << QStringList{QStringLiteral("2024/10/31"), QStringLiteral("2024/10/31")};
    // The range begins one day after the latest invoice, 11/01.
    QTest::newRow("nothing in range") << QDate(2024, 11, 2) << QDate(2024, 11, 30) << QDate(2024, 1, 1) << false
                                      << QStringList{};
}

// The invoices printed are those of the window's list (display period, customer) within the
// dialog's range; none: False and no page.
void tst_InvoiceReports::listRange()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QDate, listStart);
    QFETCH(bool, oneCustomer);
    QFETCH(QStringList, dates);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 a = f.partner(QStringLiteral("青葉食堂"));
    const qint64 b = f.partner(QStringLiteral("桜亭"));
    // Two dates lie on the ends of October and two lie one day outside, so an end wrongly excluded
    // or a range one day too wide shows up.
    for (const QDate &d : {QDate(2024, 9, 30), QDate(2024, 10, 1), QDate(2024, 10, 31), QDate(2024, 11, 1)})
        f.closing(a, d, d.addDays(30));
    f.closing(b, QDate(2024, 10, 31), QDate(2024, 11, 30));

    TPrevX canvas;
    const bool drawn = PrintInvoiceList(t.db(), canvas, settingsFor(from, to), ReadFoundInfo(t.db()), listStart,
                                        oneCustomer ? a : 0, Today);
    QCOMPARE(drawn, !dates.isEmpty());
    // With nothing drawn there is no page 0 to read, so the test has to end here.
    if (dates.isEmpty()) {
        QCOMPARE(canvas.PageCount(), 0);
        return;
    }
    QCOMPARE(canvas.PageCount(), 1);
    QStringList printed;
    // All thirty row positions are scanned, so a gap or a surplus row would not go unnoticed. The
    // closing date is the first text of a row, and mid(3) cuts off its position: "20 2024/10/31"
    // becomes "2024/10/31".
    for (int row = 0; row < 30; ++row) {
        const QStringList texts = TextsAtRow(canvas.Page(0), 255 + 51 * row);
        if (!texts.isEmpty())
            printed << texts.first().mid(3);
    }
    QCOMPARE(printed, dates);
}

void tst_InvoiceReports::statementPages_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QList<int>>("perPage");
    // An invoice without further lines still gets one page, with no line printed on it.
    QTest::newRow("carry-forward only") << 0 << QList<int>{0};
    QTest::newRow("29 lines") << 29 << QList<int>{29};
    // The first count that overflows: 30 = 29 + 1.
    QTest::newRow("30 lines") << 30 << QList<int>{29, 1};
    QTest::newRow("59 lines") << 59 << QList<int>{29, 29, 1};
}

// Twenty-nine lines to a page, the carry-forward line not printed; the amounts on page 1, "-----"
// in the seven boxes after it; every page numbered of the total.
void tst_InvoiceReports::statementPages()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, lines);
    QFETCH(QList<int>, perPage);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 c = f.partner(QStringLiteral("青葉食堂"));
    // The fixture stores a carry-forward line with the invoice. The counts below leave it out,
    // which is why zero added lines must give zero printed ones.
    const qint64 id = f.closing(c, QDate(2024, 10, 31), QDate(2024, 11, 30));
    // Five amounts go in and seven boxes come out: 10,000 - 3,000 gives the 7,000 carried over,
    // 40,000 + 4,000 gives 44,000, and 7,000 + 44,000 matches the total of 51,000.
    f.setAmounts(id, 10000, 3000, 40000, 4000, 51000);
    // Every line has its own date, slip and number, so none is treated as a continuation of the
    // slip above. Even the 59th line, dated 10/29, stays before the closing date.
    for (int i = 0; i < lines; ++i)
        f.line(id, QDate(2024, 9, 1).addDays(i), QStringLiteral("1"), 100 + i, 1, 10 + i,
               QStringLiteral("定食%1").arg(i + 1), 1, QStringLiteral("食"), 800, 800);

    TPrevX canvas;
    QVERIFY(PrintInvoiceStatement(t.db(), canvas, settingsFor(QDate(), QDate()), ReadFoundInfo(t.db()), id));
    QCOMPARE(canvas.Title, InvoiceStatementReportName);
    QCOMPARE(canvas.Orientation(), DMORIENT_PORTRAIT);
    QCOMPARE(canvas.PageCount(), int(perPage.size()));
    const int pages = int(perPage.size());
    for (int p = 0; p < pages; ++p) {
        const TPrevPage &page = canvas.Page(p);
        QVERIFY(FindText(page, Fmt(u"Page:%3d/%3d", p + 1, pages)));
        QVERIFY(FindText(page, QStringLiteral("請　求　書")));
        int printed = 0;
        // The line positions run from y 900 (v = 1) to 2580 (v = 29). The amount boxes at y 720
        // lie above them and are not counted.
        for (int v = 1; v <= 29; ++v)
            if (!TextsAtRow(page, 840 + 60 * v).isEmpty())
                ++printed;
        QCOMPARE(printed, perPage[p]);
        if (p == 0) {
            QCOMPARE(TextsAtRow(page, 720),
                     (QStringList{QStringLiteral("10        10,000"), QStringLiteral("267         3,000"),
                                  QStringLiteral("524         7,000"), QStringLiteral("781        40,000"),
                                  QStringLiteral("1038         4,000"), QStringLiteral("1295        44,000"),
                                  QStringLiteral("1552        51,000")}));
            QCOMPARE(CountText(page, QStringLiteral("-----")), 0);
        } else {
            QCOMPARE(CountText(page, QStringLiteral("-----")), 7);
        }
    }
    if (lines == 59) {
        KeepReport(canvas, QStringLiteral("invoice-statement-59-") + EngineName(engine));
        QVERIFY(TextsAtRow(canvas.Page(2), 900).contains(QStringLiteral("267 ") + Fmt(u"%-40s", QStringLiteral("定食59"))));
    }
}

// A slip of two goods lines and its tax lines shows its date and number once; a receipt and the
// tax lines show no unit price, 9101 no amount either; quantities and units on goods lines only;
// the rate breakdown is right-aligned.
void tst_InvoiceReports::statementLines()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 c = f.partner(QStringLiteral("青葉食堂"));
    const qint64 id = f.closing(c, QDate(2024, 10, 31), QDate(2024, 11, 30));
    const QDate d1(2024, 10, 3), d2(2024, 10, 10);
    // The first four lines share slip 71 with the number 7, so date and number are expected on the
    // first of them only. The quantity 1.5 on the second checks that decimals are printed while 2
    // stays a whole number.
    f.line(id, d1, QStringLiteral("1"), 71, 1, 7, QStringLiteral("ランチ"), 2, QStringLiteral("食"), 500, 1000);
    f.line(id, d1, QStringLiteral("1"), 71, 2, 7, QStringLiteral("珈琲"), 1.5, QStringLiteral("杯"), 300, 450);
    f.line(id, d1, QStringLiteral("1"), 71, 9111, 7, QStringLiteral("消費税"), 0, QString(), 1450, 145);
    f.line(id, d1, QStringLiteral("1"), 71, 9112, 7, QStringLiteral("10%対象"), 0, QString(), 1450, 145);
    // The stored 99 must not appear on the page. The slip number 0 is left blank as well.
    f.line(id, d2, QStringLiteral("2"), 0, 9101, 0, QStringLiteral("＜税込消費税＞"), 0, QString(), 0, 99);
    // The receipt has the same date as the line before but belongs to another slip, so 10/10 is
    // printed again.
    f.line(id, d2, QStringLiteral("3"), 90, 0, 3, QStringLiteral("＜御入金＞"), 0, QString(), 0, 500);

    TPrevX canvas;
    QVERIFY(PrintInvoiceStatement(t.db(), canvas, settingsFor(QDate(), QDate()), ReadFoundInfo(t.db()), id));
    KeepReport(canvas, QStringLiteral("invoice-statement-lines-") + EngineName(engine));
    const TPrevPage &page = canvas.Page(0);
    const auto at = [&](int v) { return TextsAtRow(page, 840 + 60 * v); };
    const auto name = [](const QString &n) { return QStringLiteral("267 ") + Fmt(u"%-40s", n); };
    const QStringList first = at(1);
    QCOMPARE(first.mid(0, 3), (QStringList{QStringLiteral("15 10/03"), QStringLiteral("120       7"), name(QStringLiteral("ランチ"))}));
    QVERIFY(first.contains(QStringLiteral("1038       2")));
    QVERIFY(first.contains(QStringLiteral("1295           500")));
    QVERIFY(first.contains(QStringLiteral("1552         1,000")));
    // Because the name is the first text of the row, neither date nor number was drawn before it.
    QCOMPARE(at(2).first(), name(QStringLiteral("珈琲")));
    QVERIFY(at(2).contains(QStringLiteral("1038     1.5")));
    // The tax and receipt rows are compared as whole lists, since contains() could not show that a
    // quantity, unit or price is absent.
    QCOMPARE(at(3), (QStringList{name(QStringLiteral("消費税")), QStringLiteral("1552           145")}));
    QCOMPARE(at(4), (QStringList{QStringLiteral("267 ") + Fmt(u"%40s", QStringLiteral("10%対象")),
                                 QStringLiteral("1295         1,450"), QStringLiteral("1552           145")}));
    QCOMPARE(at(5), (QStringList{QStringLiteral("15 10/10"), name(QStringLiteral("＜税込消費税＞"))}));
    QCOMPARE(at(6), (QStringList{QStringLiteral("15 10/10"), QStringLiteral("120       3"),
                                 name(QStringLiteral("＜御入金＞")), QStringLiteral("1552           500")}));
}

void tst_InvoiceReports::statementAddressee_data()
{
    QTest::addColumn<bool>("billTo");
    QTest::addColumn<bool>("customerGone");
    QTest::addColumn<QString>("line");
    QTest::newRow("own customer") << false << false << QStringLiteral("青葉食堂　様");
    QTest::newRow("bill-to customer") << true << false << QStringLiteral("青葉本社　様");
    // Bill-to is set here too: the head office still exists, but the link to it went with the
    // customer's row. What remains is a single full-width space, without 様.
    QTest::newRow("deleted customer: no addressee") << true << true << QStringLiteral("　");
}

// The statement is addressed to the bill-to customer; an invoice whose customer was deleted
// prints an empty addressee block.
void tst_InvoiceReports::statementAddressee()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(bool, billTo);
    QFETCH(bool, customerGone);
    QFETCH(QString, line);
    TestDatabase t(engine, TestSchema::Current);
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 head = f.partner(QStringLiteral("青葉本社"));
    // Only the head office gets a postcode, address and telephone number, so finding them on the
    // page shows whose data the addressee block was filled from.
    DbQuery(t.db(), QStringLiteral("UPDATE Customer SET ZipCode = '100-0001', Address1 = '千代田区1', Tel = '03-1111' "
                                   "WHERE ID = ?"))
        .bind(0, head)
        .exec();
    const qint64 c = f.partner(QStringLiteral("青葉食堂"), billTo ? head : 0);
    const qint64 id = f.closing(c, QDate(2024, 10, 31), QDate(2024, 11, 30));
    // The customer is deleted after the closing, so the invoice remains and refers to a customer
    // that no longer exists.
    if (customerGone)
        DbQuery(t.db(), QStringLiteral("DELETE FROM Customer WHERE ID = ?")).bind(0, c).exec();
    TPrevX canvas;
    QVERIFY(PrintInvoiceStatement(t.db(), canvas, settingsFor(QDate(), QDate()), ReadFoundInfo(t.db()), id));
    const TPrevPage &page = canvas.Page(0);
    // The format pads and cuts to 40 characters, and the exact list means that nothing else is
    // drawn at this height.
    QCOMPARE(TextsAtRow(page, 130), QStringList{QStringLiteral("50 ") + Fmt(u"%-40.40s", line)});
    const bool headShown = billTo && !customerGone;
    QCOMPARE(bool(FindText(page, Fmt(u"%-40.40s", QStringLiteral("〒100-0001")))), headShown);
    QCOMPARE(bool(FindText(page, Fmt(u"%-40.40s", QStringLiteral("TEL:03-1111")))), headShown);
    QCOMPARE(bool(FindText(page, Fmt(u"%-40.40s", QStringLiteral("千代田区1")))), headShown);
}

void tst_InvoiceReports::statementTaxDate_data()
{
    QTest::addColumn<QDate>("closing");
    QTest::addColumn<QString>("regNumber");
    QTest::addColumn<bool>("numberShown");
    QTest::addColumn<bool>("noteShown");
    // The company's tax date is set to 2023/10/01 in the test, so this closing falls one day
    // before it and the next row exactly on it.
    QTest::newRow("before the tax date") << QDate(2023, 9, 30) << QStringLiteral("T1234567890123") << false << false;
    QTest::newRow("on the tax date") << QDate(2023, 10, 1) << QStringLiteral("T1234567890123") << true << true;
    // The note depends on the date alone, while the number also needs a value.
    QTest::newRow("no number set") << QDate(2023, 10, 31) << QString() << false << true;
}

// The registration number and the reduced-rate note from the company's tax date on; the address
// lines begin with the prefecture where the company says so.
void tst_InvoiceReports::statementTaxDate()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, closing);
    QFETCH(QString, regNumber);
    QFETCH(bool, numberShown);
    QFETCH(bool, noteShown);
    TestDatabase t(engine, TestSchema::Current);
    // This has to run before ReadFoundInfo, whose result carries the company data into the print
    // call. There is no WHERE clause, so every row of the table is changed.
    DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET TaxDate = ?, RegNumber = ?, ReduTaxNote = ?, AreaCodeFlg = ?, "
                                   "Address0 = ?, Address1 = ?"))
        .bind(0, QDate(2023, 10, 1))
        .bind(1, regNumber)
        .bind(2, QStringLiteral("※は軽減税率対象"))
        .bind(3, true)
        .bind(4, QStringLiteral("東京都"))
        .bind(5, QStringLiteral("港区1-1"))
        .exec();
    ClosingFixture f{t.db(), InvoiceSide()};
    const qint64 c = f.partner(QStringLiteral("青葉食堂"));
    // The customer gets a prefecture as well, because the company's AreaCodeFlg is expected to
    // govern both address blocks.
    DbQuery(t.db(), QStringLiteral("UPDATE Customer SET Address0 = '大阪府', Address1 = '北区2' WHERE ID = ?")).bind(0, c).exec();
    const qint64 id = f.closing(c, closing, closing.addMonths(1));
    TPrevX canvas;
    QVERIFY(PrintInvoiceStatement(t.db(), canvas, settingsFor(QDate(), QDate()), ReadFoundInfo(t.db()), id));
    const TPrevPage &page = canvas.Page(0);
    // With no number set, the text searched for is the label followed by blanks, so that case
    // checks that a bare label is not printed either.
    QCOMPARE(TextsAtRow(page, 600).contains(QStringLiteral("1028 ") + Fmt(u"登録番号：%-30.30s", regNumber)), numberShown);
    QCOMPARE(bool(FindText(page, QStringLiteral("※は軽減税率対象"))), noteShown);
    // Prefecture and address are expected joined in one text, 48 characters wide for the company
    // and 40 for the customer.
    QVERIFY(FindText(page, Fmt(u"%-48.48s", QStringLiteral("東京都港区1-1"))));
    QVERIFY(FindText(page, Fmt(u"%-40.40s", QStringLiteral("大阪府北区2"))));
}

QTEST_MAIN(tst_InvoiceReports)
#include "tst_invoicereports.moc"
