// The prints of the sales slip window on both engines: the slip list of a date range, the visit
// count, the printed lines of a slip, the A4 sheet of two documents and the B5 order slip, read
// from their display lists.
//
// With MENSALTO_REPORT_SHOTS naming a folder, the documents drawn here are also written there as
// PDF files to be looked at.
#include "../print/PageItems.h"
#include "KeepPicture.h"
#include "TestDatabase.h"

#include "common/Messages.h"
#include "common/TextFormat.h"
#include "data/DbQuery.h"
#include "data/DbTransaction.h"
#include "data/FoundInfo.h"
#include "print/PagePlayback.h"
#include "print/PrintSettings.h"
#include "sales/SalesSlip.h"
#include "sales/SalesSlipHeader.h"
#include "sales/SalesSlipReports.h"

#include <algorithm>

namespace {

// Fills a fresh database with customers, goods and slips, draws a report into a TPrevX canvas
// without a printer, and compares the texts and shapes found at exact page positions. Shop writes
// the rows, ReadSlipList or ReadSlipDocument loads them, the draw functions place them, and
// textsAt and lineTexts read them back. Tests about paging or layout alone skip the database and
// take a ready document from documentOf. Positions are in tenths of a millimetre before the
// margins, so moving a column or row in a report means changing the numbers here too.
Currency yen(const char *text)
{
    return *Currency::parse(QString::fromLatin1(text));
}

const QString Standard = QString::fromUtf16(TaxClassStandard);
const QString Reduced = QString::fromUtf16(TaxClassReduced);
const QString Exempt = QString::fromUtf16(TaxClassExempt);

// Customers, goods and slips as a shop's database holds them.
struct Shop {
    // A borrowed connection: the TestDatabase it comes from must outlive the Shop.
    Db &db;

    // Rounding is fixed at 0, to nearest, which the expected tax figures rely on. Returns 0 if the
    // insert gives no row.
    qint64 customer(const QString &name, int dealKind = 2, int taxMode = 1)
    {
        // Counts on through the whole run, so two customers of one test get different numbers,
        // such as C1 and C2.
        static int no = 0;
        DbQuery q(db, QStringLiteral("INSERT INTO Customer (CustomerNo, CustomerName, Fix_0, Taxjob, TaxFrac, Title, "
                                     "Address1, Address2, Tel) VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?) RETURNING ID"));
        q.bind(0, QStringLiteral("C%1").arg(++no)).bind(1, name).bind(2, dealKind).bind(3, taxMode);
        q.bind(4, QStringLiteral("様")).bind(5, QStringLiteral("東京都港区")).bind(6, QStringLiteral("桜ビル"));
        q.bind(7, QStringLiteral("03-1111-2222"));
        return q.first() ? q.int64(0) : 0;
    }
    // The price of 100 and goods number 0 are mere fillers: slip lines bring their own price and
    // number, so a printed 100 or 0 would show that the goods record was read instead.
    int goods(const QString &name, const QString &taxation)
    {
        DbQuery q(db, QStringLiteral("INSERT INTO CostMast (CostName, Price, TaxFlg, Taxation, GoodsNo, Unit) "
                                     "VALUES (?, 100, ?, ?, 0, ?) RETURNING CostNo"));
        q.bind(0, name).bind(1, false).bind(2, taxation).bind(3, QStringLiteral("皿"));
        return q.first() ? q.integer(0) : 0;
    }
    // A slip header alone, as the list reads it.
    qint64 header(qint64 customerId, const QDate &date, qint64 number, int dealKind = 2, const char *total = "1000")
    {
        // Goes straight into the table without SaveSlip, so the slip has no lines and no tax;
        // SumTotal and Total hold the same figure. Closing is 5 days and payment 35 days after the
        // sale.
        DbQuery q(db, QStringLiteral("INSERT INTO SaleMast (SalesNo, Card, CustomerID, SalesDate, Fix_0, TaxJob, "
                                     "SimeDate, SihaDate, SumTotal, Total) VALUES (?, '売上', ?, ?, ?, 1, ?, ?, ?, ?) "
                                     "RETURNING ID"));
        q.bind(0, number).bind(1, customerId).bind(2, date).bind(3, dealKind).bind(4, date.addDays(5));
        q.bind(5, date.addDays(35)).bind(6, yen(total)).bind(7, yen(total));
        return q.first() ? q.int64(0) : 0;
    }
    // An issued invoice closed on `closing` holding the slip, collected or not.
    void invoice(qint64 customerId, const QDate &closing, qint64 slipId, bool collected)
    {
        DbQuery q(db, QStringLiteral("INSERT INTO SaleClMat (CustomerID, SimeDate, SihaDate, MinnFlg) "
                                     "VALUES (?, ?, ?, ?) RETURNING ID"));
        q.bind(0, customerId).bind(1, closing).bind(2, closing.addMonths(1)).bind(3, collected);
        const qint64 id = q.first() ? q.int64(0) : 0;
        // The new ID is read first, then the statement is closed before the next one uses the
        // connection.
        q.finish();
        // In this table ID is the invoice's and CardID the slip's; this row is what makes the slip
        // count as invoiced.
        DbQuery(db, QStringLiteral("INSERT INTO SaleClDel (ID, Date, Card, CardID, ItemNo) VALUES (?, ?, '1', ?, 1)"))
            .bind(0, id)
            .bind(1, closing)
            .bind(2, slipId)
            .exec();
    }
    // A slip saved as the window saves it, its figures worked out first.
    qint64 slip(qint64 customerId, int taxMode, const QDate &sales, const QDate &closing, QList<SaleDetlRow> lines)
    {
        SalesSlipEdit edit;
        SaleMastRow &h = edit.slip.head;
        h.CustomerID = customerId;
        h.SalesDate = sales;
        h.SimeDate = closing;
        h.SihaDate = closing.addMonths(1);
        h.Fix_0 = 2;
        h.TaxJob = taxMode;
        // The lines must be moved in before the totals are worked out, since the calculation reads
        // them from the edit.
        edit.slip.lines = std::move(lines);
        // The tax context takes the closing date, not the sales date, so a slip sold before a rate
        // change and closed after it is taxed at the new rates.
        h.setTotals(CalcSalesSlip(edit.slip.lines, SalesTaxContextFor(db, customerId, taxMode, closing)));
        return SaveSlip(db, edit) ? edit.slip.head.ID : 0;
    }
};

// The goods number is 100 plus the record number. In a fresh database the first goods record is 1
// and prints as 101）, the prefix the expected lines carry.
SaleDetlRow line(int itemNo, int costNo, const QString &taxation, const char *price, double quantity)
{
    SaleDetlRow l;
    l.ItemNo = itemNo;
    l.CostNo = costNo;
    l.GoodsNo = 100 + costNo;
    l.Taxation = taxation;
    l.Price = yen(price);
    l.JunPrice = yen(price);
    l.Number = quantity;
    return l;
}

// Both dates lie after the tax change of October 2019, so the worked slip is taxed at 10 and 8
// percent.
const QDate Sales(2024, 4, 10);
const QDate Closing(2024, 4, 30);

// The worked slip: 定食 1,000 x 3 (standard), 弁当 500 x 2 (reduced), 券 200 x 1 (non-taxable).
qint64 workedSlip(Shop &shop, qint64 customerId, int taxMode, const QDate &closing = Closing)
{
    // The order of these inserts fixes the printed numbers 101, 102 and 103.
    const int a = shop.goods(QStringLiteral("定食"), Standard);
    const int b = shop.goods(QStringLiteral("弁当"), Reduced);
    const int d = shop.goods(QStringLiteral("券"), Exempt);
    // The sale is never dated after its closing: with a closing of 30 September 2019 both fall on
    // that day.
    return shop.slip(customerId, taxMode, std::min(Sales, closing), closing,
                     {line(1, a, Standard, "1000", 3), line(2, b, Reduced, "500", 2), line(3, d, Exempt, "200", 1)});
}

// A slip document with `goods` lines of the standard rate, for the paging and layout tests.
SlipDocument documentOf(int goods, int taxMode, const QDate &closing = Closing)
{
    // No tax is calculated here. The totals are set by hand at 10 percent whatever the tax mode: 9
    // goods give 9,000, tax 900, total 9,900. With 0 goods they are zero and the line list stays
    // empty.
    SlipDocument doc;
    doc.company = DefaultFoundInfo();
    doc.company.StoreName = QStringLiteral("メンサルト食堂");
    doc.company.Tel = QStringLiteral("03-0000-0000");
    doc.company.ReduTaxNote = QStringLiteral("※は軽減税率対象です。");
    doc.company.RegNumber = QStringLiteral("T1234567890123");
    doc.head.SalesNo = 12;
    doc.head.SalesDate = closing.addDays(-5);
    doc.head.SimeDate = closing;
    doc.head.TaxJob = taxMode;
    doc.head.SumTotal = Currency::fromYen(1000 * goods);
    doc.head.SumPrice1 = doc.head.SumTotal;
    doc.head.Tax1 = Currency::fromYen(100 * goods);
    doc.head.Tax = doc.head.Tax1;
    doc.head.Total = doc.head.SumTotal + doc.head.Tax;
    doc.CustomerName = QStringLiteral("喫茶ポプラ");
    doc.Title = QStringLiteral("様");
    for (int i = 1; i <= goods; ++i) {
        SaleDetlRow l = line(i, i, Standard, "1000", 1);
        l.CostName = QStringLiteral("品%1").arg(i);
        l.SubTotal = yen("1000");
        doc.lines << l;
    }
    return doc;
}

// The texts at one y (before the margins) of a page, as "x text" with x before the margins too.
QStringList textsAt(const TPrevPage &page, const PrintSettings &settings, int y)
{
    // The match on y is exact and the result keeps the order of drawing, so callers may rely on
    // first() and last(). A text drawn 220 units right of the margin comes back as "220 12345678".
    QStringList out;
    const int mx = settings.MarginLeftUnits();
    const int my = settings.MarginTopUnits();
    for (const PageItem &item : page.items)
        if (item.kind == PageItemKind::Text && item.from.y() == y + my)
            out << QStringLiteral("%1 %2").arg(item.from.x() - mx).arg(item.text);
    return out;
}

// The texts alone of textsAt, without their x and the blanks around them.
QStringList trimmed(QStringList texts)
{
    // Cuts at the first blank, which ends the x position, and keeps blanks inside the text: "1160
    // 1,234,567" becomes "1,234,567". The list is taken by value, so the caller's copy is
    // unchanged.
    for (QString &t : texts)
        t = t.section(u' ', 1).trimmed();
    return texts;
}

// The texts of the line table (from the first line's y, `pitch` apart, ten to a page) of one half.
QStringList lineTexts(const TPrevPage &page, const PrintSettings &settings, int firstY, int pitch, int half0)
{
    // Positions without text are skipped, so the size of the result is the number of printed
    // lines. An empty text that was drawn still leaves its field, as in "102）弁当 (※)||2|500|1,000".
    QStringList out;
    for (int k = 0; k < 10; ++k) {
        const QStringList t = textsAt(page, settings, half0 + firstY + pitch * k);
        if (!t.isEmpty())
            out << trimmed(t).join(u'|');
    }
    return out;
}

} // namespace

// The engine rows are global data, so QtTest repeats each test function for each engine. Those
// reading the database fetch the engine and open their own TestDatabase; the ones that just draw
// give the same result each time.
class tst_SalesSlipReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { AddEngineRows(); }
    void slipListPaging_data();
    void slipListPaging();
    void slipListRange_data();
    void slipListRange();
    void slipListColumns();
    void countCustomerSlips_data();
    void countCustomerSlips();
    void printLinesOfTheWorkedSlip_data();
    void printLinesOfTheWorkedSlip();
    void documentPaging_data();
    void documentPaging();
    void documentHalves_data();
    void documentHalves();
    void footnoteFollowsTheClosingDate_data();
    void footnoteFollowsTheClosingDate();
    void change_data();
    void change();
    void orderSlip();
    void reportNamesByTaxMode_data();
    void reportNamesByTaxMode();
};

// A page holds 40 rows, so 40 must not open an empty second page and 41 must.
void tst_SalesSlipReports::slipListPaging_data()
{
    QTest::addColumn<int>("slips");
    QTest::addColumn<QList<int>>("rowsPerPage");
    QTest::newRow("one full page") << 40 << QList<int>{40};
    QTest::newRow("one more") << 41 << QList<int>{40, 1};
}

// 40 slips on one page; the 41st begins a second page with the full head.
void tst_SalesSlipReports::slipListPaging()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, slips);
    QFETCH(QList<int>, rowsPerPage);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer(QStringLiteral("喫茶ポプラ"));
    {
        // One transaction holds the inserts, committed before the report reads them.
        DbTransaction tx(t.db());
        // The remainder keeps each date between 1 and 28 May, inside the range printed: slip 41,
        // with i = 40, falls on 13 May.
        for (int i = 0; i < slips; ++i)
            shop.header(c, QDate(2024, 5, 1).addDays(i % 28), i + 1);
        tx.commit();
    }
    PrintSettings settings;
    settings.DateFrom = QDate(2024, 5, 1);
    settings.DateTo = QDate(2024, 5, 31);
    TPrevX canvas;
    // The last argument is the creation date to print, passed in so that the result does not
    // depend on today's date.
    QVERIFY(PrintSlipList(t.db(), canvas, settings, QDate(2024, 6, 3)));
    QCOMPARE(canvas.PageCount(), rowsPerPage.size());
    QCOMPARE(canvas.Title, QStringLiteral("売上伝票一覧表"));
    QCOMPARE(canvas.PaperSize(), DMPAPER_A4);
    const int pages = int(rowsPerPage.size());
    for (int p = 0; p < pages; ++p) {
        const TPrevPage &page = canvas.Page(p);
        QVERIFY(FindText(page, QStringLiteral("売上伝票一覧表")));
        // The total stands beside the page number on the first page as well, so the page count
        // must be known before that page is drawn.
        QVERIFY(textsAt(page, settings, 133).contains(QStringLiteral("1580 ") + Fmt(u"Page:%3d/%3d", p + 1, pages)));
        QCOMPARE(textsAt(page, settings, 177).first(), QStringLiteral("0 期間：2024年5月1日～2024年5月31日"));
        int rows = 0;
        // Rows are 59 high and start at 279, with the text 16 lower. Row 39 prints at 295 + 59 x
        // 39 = 2596, and 279 + 59 x 40 = 2639 is the bottom of the frame.
        for (int i = 0; i < 40; ++i)
            rows += textsAt(page, settings, 295 + 59 * i).isEmpty() ? 0 : 1;
        QCOMPARE(rows, rowsPerPage[p]);
    }
    KeepReport(canvas, QStringLiteral("slip-list-%1").arg(slips));
}

void tst_SalesSlipReports::slipListRange_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("numbers");
    // Slips 2 and 4 lie on the end days themselves. Slips 6 and 5, one day before and one day
    // after, must stay out.
    QTest::newRow("both end days") << QDate(2024, 5, 1) << QDate(2024, 5, 31) << QStringList{"2", "3", "4"};
    QTest::newRow("a year back, before any display period")
        << QDate(2023, 1, 1) << QDate(2023, 12, 31) << QStringList{"1"};
    QTest::newRow("one day") << QDate(2024, 5, 31) << QDate(2024, 5, 31) << QStringList{"4"};
    // An empty range returns false and makes no page, so the caller has nothing to preview.
    QTest::newRow("nothing in range") << QDate(2024, 7, 1) << QDate(2024, 7, 31) << QStringList{};
    // Reversed dates are not swapped; they count as an empty range.
    QTest::newRow("range given backwards") << QDate(2024, 5, 31) << QDate(2024, 5, 1) << QStringList{};
}

// The range is read from the database: its first and last days count, and any older slip is found.
void tst_SalesSlipReports::slipListRange()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, numbers);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer(QStringLiteral("喫茶ポプラ"));
    // Slips 5 and 6 are stored last although 6 is dated before 2, so the numbers cannot be taken
    // as date order.
    shop.header(c, QDate(2023, 6, 15), 1);
    shop.header(c, QDate(2024, 5, 1), 2);
    shop.header(c, QDate(2024, 5, 14), 3);
    shop.header(c, QDate(2024, 5, 31), 4);
    shop.header(c, QDate(2024, 6, 1), 5);
    shop.header(c, QDate(2024, 4, 30), 6);

    PrintSettings settings;
    settings.DateFrom = from;
    settings.DateTo = to;
    TPrevX canvas;
    const bool drawn = PrintSlipList(t.db(), canvas, settings, QDate(2024, 6, 3));
    QCOMPARE(drawn, !numbers.isEmpty());
    QCOMPARE(canvas.PageCount(), numbers.isEmpty() ? 0 : 1);
    QStringList got;
    // Page 0 exists if something was drawn, hence the check first. Slip numbers are the texts at x
    // 220; the four characters "220 " are cut off before comparing.
    if (drawn)
        for (int i = 0; i < 40; ++i)
            for (const QString &text : textsAt(canvas.Page(0), settings, 295 + 59 * i))
                if (text.startsWith(QStringLiteral("220 ")))
                    got << text.mid(4).trimmed();
    QCOMPARE(got, numbers);
}

// Every column of a row: dates, numbers cut to 8 characters, names printed whole, the amount with
// thousands separators, and the deal, invoice and collection state.
void tst_SalesSlipReports::slipListColumns()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    // Below, this name must come out with neither padding nor a cut, while the short name is
    // padded by %-40s.
    const QString longName = QStringLiteral("レストラン桜　本店営業部宴会課ご担当様宛て四十字を超える名前");
    const qint64 cash = shop.customer(QStringLiteral("喫茶ポプラ"), 0);
    const qint64 credit = shop.customer(longName);
    // One slip for each state: cash, not invoiced, invoiced, and invoiced and collected. The
    // credit slips use kinds 2 and 1, which both read 売掛 in the list.
    shop.header(cash, QDate(2024, 5, 2), 7, 0, "1234567");
    const qint64 open = shop.header(credit, QDate(2024, 5, 3), 123456789, 2);
    const qint64 billed = shop.header(credit, QDate(2024, 5, 4), 9, 1);
    const qint64 collected = shop.header(credit, QDate(2024, 5, 5), 10, 2);
    shop.invoice(credit, QDate(2024, 5, 9), billed, false);
    shop.invoice(credit, QDate(2024, 5, 10), collected, true);
    Q_UNUSED(open);

    const std::vector<SlipListRow> rows = ReadSlipList(t.db(), QDate(2024, 5, 1), QDate(2024, 5, 31));
    QCOMPARE(rows.size(), std::size_t(4));
    PrintSettings settings;
    TPrevX canvas;
    FoundInfoRow company = DefaultFoundInfo();
    company.StoreNo = QStringLiteral("S01");
    company.StoreName = QStringLiteral("本店");
    // Reading and drawing are called separately here, unlike PrintSlipList, so the test can supply
    // its own shop name and number.
    QVERIFY(DrawSlipList(canvas, settings, company, QDate(2024, 5, 1), QDate(2024, 5, 31), rows, QDate(2024, 6, 3)));
    const TPrevPage &page = canvas.Page(0);
    QCOMPARE(textsAt(page, settings, 133).first(), QStringLiteral("0 S01  本店"));
    QCOMPARE(textsAt(page, settings, 177).last(),
             QStringLiteral("1230 ") + Fmt(u"%32.32s", QStringLiteral("作成日：2024年6月3日")));
    // Seven captions, matching the six column rules checked at the end.
    QCOMPARE(trimmed(textsAt(page, settings, 236)).size(), 7);
    QVERIFY(FindText(page, QStringLiteral("販売日")));

    const auto row = [&](int i) { return textsAt(page, settings, 295 + 59 * i); };
    // The first four texts are compared with their x and padding, which proves column positions
    // and alignment; the state columns are compared as bare text.
    QCOMPARE(row(0).mid(0, 4), (QStringList{QStringLiteral("15 2024/05/02"), QStringLiteral("220 ") + Fmt(u"%8.8s", "7"),
                                            QStringLiteral("380 ") + Fmt(u"%-40s", QStringLiteral("喫茶ポプラ")),
                                            QStringLiteral("1160 ") + Fmt(u"%15s", QStringLiteral("1,234,567"))}));
    // Two texts, not three: an empty collection state draws nothing, so 済 appears as a third text
    // in the collected row alone.
    QCOMPARE(trimmed(row(0)).mid(4), (QStringList{QStringLiteral("現金"), QStringLiteral("----")}));
    // The number 123456789 is cut to its first 8 characters, losing the last digit.
    QCOMPARE(row(1).mid(1, 2), (QStringList{QStringLiteral("220 12345678"), QStringLiteral("380 ") + longName}));
    QCOMPARE(trimmed(row(1)).mid(4), (QStringList{QStringLiteral("売掛"), QStringLiteral("未発行")}));
    QCOMPARE(trimmed(row(2)).mid(4), (QStringList{QStringLiteral("売掛"), QStringLiteral("05/09")}));
    QCOMPARE(trimmed(row(3)).mid(4), (QStringList{QStringLiteral("売掛"), QStringLiteral("05/10"), QStringLiteral("済")}));

    // The frame: the band in the header colour, the bottom at 2639, the column rules under the band.
    const int mx = settings.MarginLeftUnits();
    const int my = settings.MarginTopUnits();
    const QStringList items = DescribePage(page);
    // Settings left at their defaults give a white band.
    QVERIFY(items.contains(QStringLiteral("fill %1,%2-%3,%4 #ffffff").arg(mx).arg(220 + my).arg(1800 + mx).arg(279 + my)));
    QVERIFY(items.contains(QStringLiteral("rect %1,%2-%3,%4 w9").arg(mx).arg(220 + my).arg(1800 + mx).arg(2639 + my)));
    QVERIFY(items.contains(QStringLiteral("line %1,%2-%3,%2 w6").arg(mx).arg(279 + my).arg(1800 + mx)));
    // The rules run from the foot of the header band at 279 to the frame's bottom at 2639, on a
    // page with 4 rows as on a full one.
    for (int x : {205, 370, 1150, 1440, 1560, 1680})
        QVERIFY2(items.contains(QStringLiteral("line %1,%2-%1,%3 w3").arg(x + mx).arg(279 + my).arg(2639 + my)),
                 qPrintable(QString::number(x)));
}

void tst_SalesSlipReports::countCustomerSlips_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("firstCounted");
    QTest::newRow("10 May") << QDate(2024, 5, 10) << QDate(2023, 5, 11);
    // 2023 has no 29 February, so the same day a year before is the 28th and counting starts on 1
    // March.
    QTest::newRow("leap day") << QDate(2024, 2, 29) << QDate(2023, 3, 1);
    QTest::newRow("1 March") << QDate(2024, 3, 1) << QDate(2023, 3, 2);
}

// The year up to the date: its first day is the day after the same day a year before.
void tst_SalesSlipReports::countCustomerSlips()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QDate, date);
    QFETCH(QDate, firstCounted);
    TestDatabase t(engine, TestSchema::Current);
    Shop shop{t.db()};
    const qint64 c = shop.customer(QStringLiteral("喫茶ポプラ"));
    const qint64 other = shop.customer(QStringLiteral("レストラン桜"));
    // A customer without slips counts as 0, not as an error.
    QCOMPARE(CountCustomerSlips(t.db(), c, date), 0);
    shop.header(c, date, 1);
    QCOMPARE(CountCustomerSlips(t.db(), c, date), 1);
    // Both ends are included: this slip and the one on the date itself make 2. The next two lie
    // one day outside either end, and the fifth belongs to the other customer.
    shop.header(c, firstCounted, 2);
    shop.header(c, firstCounted.addDays(-1), 3); // a year before: not counted
    shop.header(c, date.addDays(1), 4);          // after the date
    shop.header(other, date, 5);
    QCOMPARE(CountCustomerSlips(t.db(), c, date), 2);
    QCOMPARE(CountCustomerSlips(t.db(), other, date), 1);
}

void tst_SalesSlipReports::printLinesOfTheWorkedSlip_data()
{
    QTest::addColumn<int>("taxMode");
    QTest::addColumn<QDate>("closing");
    QTest::addColumn<QStringList>("lines"); // kind|name|quantity|unit|price|amount
    // The three goods lines are the same in the new tax period; the tax mode changes just the tax
    // in the summaries. The non-taxable ticket has no summary of its own.
    const QStringList goods{"1|101）定食 \"竹\", 大|3|皿|1000|3000", "1|102）弁当 (※)|2|皿|500|1000", "1|103）券|1|皿|200|200"};
    // Tax comes on top: 3,000 x 10% = 300 and 1,000 x 8% = 80.
    QTest::newRow("tax per slip") << 1 << Closing
                                  << goods + QStringList{"2|（標準税率10％対象）|||3000|300", "2|（軽減税率 8％対象）|||1000|80"};
    // Tax is contained in the price: 3,000 x 10 / 110 = 272.7 gives 273, and 1,000 x 8 / 108 =
    // 74.07 gives 74.
    QTest::newRow("tax included") << 0 << Closing
                                  << goods + QStringList{"2|（標準税率10％対象）|||3000|273", "2|（軽減税率 8％対象）|||1000|74"};
    // The bases are still listed, but the tax is 0, because the closing invoice works it out.
    QTest::newRow("tax on the invoice") << 2 << Closing
                                        << goods + QStringList{"2|（標準税率10％対象）|||3000|0", "2|（軽減税率 8％対象）|||1000|0"};
    // A closing on 30 September 2019 falls under the old tax: no (※) mark and no rate summaries,
    // though the goods are classed as before.
    QTest::newRow("closed before the tax change")
        << 1 << QDate(2019, 9, 30) << QStringList{"1|101）定食 \"竹\", 大|3|皿|1000|3000", "1|102）弁当|2|皿|500|1000", "1|103）券|1|皿|200|200"};
}

// The worked slip gives its three goods lines and, in the new tax period, the two rate summaries
// with the bases and taxes it was stored with, also after the customer's rounding changed.
void tst_SalesSlipReports::printLinesOfTheWorkedSlip()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, taxMode);
    QFETCH(QDate, closing);
    QFETCH(QStringList, lines);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer(QStringLiteral("喫茶\"ポプラ\""), 2, taxMode);
    const qint64 id = workedSlip(shop, c, taxMode, closing);
    QVERIFY(id > 0);
    // What today's rounding would give must not reach the printed slip.
    DbQuery(t.db(), QStringLiteral("UPDATE Customer SET TaxFrac = 2 WHERE ID = ?")).bind(0, c).exec();
    // Quotes and commas in a name are text like any other.
    DbQuery(t.db(), QStringLiteral("UPDATE CostMast SET CostName = ? WHERE CostName = ?"))
        .bind(0, QStringLiteral("定食 \"竹\", 大"))
        .bind(1, QStringLiteral("定食"))
        .exec();

    // The customer now rounds up. Recalculated, the included tax of 74.07 would become 75; the
    // expected 74 shows that the stored figure is printed.
    const std::optional<SlipDocument> doc = ReadSlipDocument(t.db(), id, true);
    QVERIFY(doc);
    QCOMPARE(doc->CustomerName, QStringLiteral("喫茶\"ポプラ\""));
    // The slip being printed counts as a visit itself.
    QCOMPARE(doc->visits, 1);
    QStringList got;
    // Kind 1 is a goods line, with quantity, unit and unit price. Kind 2 is a rate summary, whose
    // price field carries the taxable base and whose amount field carries the tax.
    for (const SlipPrintLine &l : BuildPrintLines(*doc))
        got << QStringList{QString::number(l.Kind), l.Name, l.Quantity, l.Unit, l.Price.toString(), l.Amount.toString()}
                   .join(u'|');
    QCOMPARE(got, lines);
    // An ID that does not exist gives an empty result rather than an empty document.
    QVERIFY(!ReadSlipDocument(t.db(), id + 100, true));
}

void tst_SalesSlipReports::documentPaging_data()
{
    QTest::addColumn<int>("goods");
    QTest::addColumn<bool>("orderSlip");
    QTest::addColumn<QList<int>>("linesPerPage");
    QTest::addColumn<QString>("lastLine");
    const QString reduced = QStringLiteral("（軽減税率 8％対象）");
    // The two rate summaries take up lines as well: 8 goods + 2 = 10 fill the page.
    QTest::newRow("A4, 8 goods lines") << 8 << false << QList<int>{10} << reduced;
    // 9 goods + 2 summaries = 11, so the reduced-rate summary moves to page 2 alone.
    QTest::newRow("A4, 9 goods lines") << 9 << false << QList<int>{10, 1} << reduced;
    QTest::newRow("B5, 8 goods lines") << 8 << true << QList<int>{10} << reduced;
    QTest::newRow("B5, 9 goods lines") << 9 << true << QList<int>{10, 1} << reduced;
    // Without goods both summaries are still printed, which keeps the document at one page instead
    // of none.
    QTest::newRow("A4, no goods line") << 0 << false << QList<int>{2} << reduced;
}

// Ten lines to a page in both halves; the page head, with its "Page" count, on every page; the
// figures only on the first page, "---" on later ones.
void tst_SalesSlipReports::documentPaging()
{
    QFETCH(int, goods);
    QFETCH(bool, orderSlip);
    QFETCH(QList<int>, linesPerPage);
    QFETCH(QString, lastLine);
    const SlipDocument doc = documentOf(goods, 1);
    PrintSettings settings;
    TPrevX canvas;
    QVERIFY(orderSlip ? DrawOrderSlip(canvas, settings, doc) : DrawDeliveryNote(canvas, settings, doc, 1));
    const int pages = int(linesPerPage.size());
    QCOMPARE(canvas.PageCount(), pages);
    // The lower half starts at half the paper height: 2570 / 2 = 1285 on B5, 2970 / 2 = 1485 on
    // A4. The other figures are offsets inside one half.
    const int lower = orderSlip ? 1285 : 1485;
    const int firstY = orderSlip ? 540 : 625;
    const int pitch = orderSlip ? 45 : 56;
    const int totalsY = orderSlip ? 445 : 505;
    for (int p = 0; p < pages; ++p) {
        const TPrevPage &page = canvas.Page(p);
        // Both halves are read with the same offsets, so a copy must match its original line for
        // line.
        for (int half0 : {0, lower}) {
            const QStringList lines = lineTexts(page, settings, firstY, pitch, half0);
            QCOMPARE(lines.size(), linesPerPage[p]);
            // Summaries follow the goods, so the reduced-rate one closes the last page.
            if (p + 1 == pages)
                QVERIFY2(lines.last().contains(lastLine), qPrintable(lines.last()));
            QCOMPARE(trimmed(textsAt(page, settings, half0 + 40)), QStringList{Fmt(u"Page:%2d/%2d", p + 1, pages)});
            // There are three figures here: sum, tax and total. Later pages keep the three places
            // and fill them with ---, so an amount is not read twice.
            const QStringList totals = trimmed(textsAt(page, settings, half0 + totalsY));
            if (p == 0)
                QVERIFY2(totals.size() == 3 && !totals.contains(QStringLiteral("---")), qPrintable(totals.join(u'|')));
            else
                QVERIFY2(totals.size() == 3 && totals.count(QStringLiteral("---")) == 3, qPrintable(totals.join(u'|')));
        }
    }
    KeepReport(canvas, QStringLiteral("%1-%2-goods").arg(QString::fromLatin1(orderSlip ? "order-slip" : "delivery-note")).arg(goods));
}

// The worked slip sums to 3,000 + 1,000 + 200 = 4,200. The variant picks the two titles and claim
// boxes, the tax mode picks the captions and figures.
void tst_SalesSlipReports::documentHalves_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("taxMode");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("captions");   // the totals head
    QTest::addColumn<QStringList>("totals");     // first page, upper half
    QTest::addColumn<QList<bool>>("claimBoxes"); // "ご請求金額" in the upper and the lower half
    const QStringList inner{"合計(内税)", "内)消費税", "税込合計額"};
    const QStringList outer{"合計(外税)", "外)消費税", "税込合計額"};
    // Tax on top: 300 + 80 = 380, so the total is 4,580.
    QTest::newRow("0: delivery note and invoice")
        << 0 << 1 << QStringList{"納　品　書", "請　求　書"} << outer << QStringList{"4,200", "380", "4,580"}
        << QList<bool>{false, true};
    // Tax included: 273 + 74 = 347 lies inside the price, so the total stays 4,200.
    QTest::newRow("1: delivery note and its copy")
        << 1 << 0 << QStringList{"納　品　書", "納　品　書（控）"} << inner << QStringList{"4,200", "347", "4,200"}
        << QList<bool>{false, false};
    QTest::newRow("2: invoice and its copy")
        << 2 << 1 << QStringList{"請　求　書", "請　求　書（控）"} << outer << QStringList{"4,200", "380", "4,580"}
        << QList<bool>{true, true};
    // Tax and total are unknown until the invoice closes, so both print as --- already on the
    // first page.
    QTest::newRow("1, tax on the invoice")
        << 1 << 2 << QStringList{"納　品　書", "納　品　書（控）"} << outer << QStringList{"4,200", "---", "---"}
        << QList<bool>{false, false};
}

// The worked slip on the A4 sheet: each half's title, the totals by tax mode, the invoice's claim
// box with the yen sign, the lines with the goods and the stored summaries.
void tst_SalesSlipReports::documentHalves()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, variant);
    QFETCH(int, taxMode);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, totals);
    QFETCH(QList<bool>, claimBoxes);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer(QStringLiteral("喫茶ポプラ"), 2, taxMode);
    const qint64 id = workedSlip(shop, c, taxMode);
    std::optional<SlipDocument> doc = ReadSlipDocument(t.db(), id, true);
    QVERIFY(doc);
    // Set after reading and before drawing, because the read brings the shop's stored details with
    // it.
    doc->company.SeikyuF1 = QStringLiteral("みずほ銀行 本店 普通 1234567");
    doc->company.Companny = QStringLiteral("株式会社メンサルト");
    doc->company.Person = QStringLiteral("山田");

    PrintSettings settings;
    settings.TBoxColor = 0xC0FFC0;
    TPrevX canvas;
    QVERIFY(DrawDeliveryNote(canvas, settings, *doc, variant));
    QCOMPARE(canvas.PageCount(), 1);
    QCOMPARE(canvas.Tag, 2);
    QCOMPARE(canvas.PaperSize(), DMPAPER_A4);
    const TPrevPage &page = canvas.Page(0);
    for (int half = 0; half < 2; ++half) {
        const int y0 = half * 1485;
        QCOMPARE(trimmed(textsAt(page, settings, y0 + 12)), QStringList{titles[half]});
        QCOMPARE(trimmed(textsAt(page, settings, y0 + 445)), captions);
        const QStringList first = trimmed(textsAt(page, settings, y0 + 505));
        QCOMPARE(first, totals);
        const QStringList claim = trimmed(textsAt(page, settings, y0 + 470));
        // The claim box belongs to the half that is an invoice: with variant 0 the upper half has
        // none and the lower half has one.
        QCOMPARE(claim.contains(QStringLiteral("ご請求金額")), claimBoxes[half]);
        if (claimBoxes[half]) {
            // The amount claimed equals the total with the yen sign in front, and is the last text
            // drawn at this height.
            QCOMPARE(claim.last(), QStringLiteral("¥") + totals.last());
            QCOMPARE(trimmed(textsAt(page, settings, y0 + 350)).first(),
                     QStringLiteral("お振込先:みずほ銀行 本店 普通 1234567"));
        }
        QCOMPARE(trimmed(textsAt(page, settings, y0 + 265)), QStringList{QStringLiteral("株式会社メンサルト　担当：山田")});
        // Three goods lines and two rate summaries.
        QCOMPARE(lineTexts(page, settings, 625, 56, y0).size(), 5);
        // The A4 sheet prints the unit 皿 between quantity and price, a column the B5 slip lacks.
        // The empty second field is drawn too.
        QCOMPARE(lineTexts(page, settings, 625, 56, y0).at(1),
                 QStringLiteral("102）弁当 (※)||2|皿|500|1,000"));
    }
    KeepReport(canvas, QStringLiteral("delivery-note-variant-%1-mode-%2").arg(variant).arg(taxMode));
}

void tst_SalesSlipReports::footnoteFollowsTheClosingDate_data()
{
    QTest::addColumn<QDate>("sales");
    QTest::addColumn<QDate>("closing");
    QTest::addColumn<bool>("footnote");
    // The sales date alone would leave the note out; the closing date of 10 October brings it in.
    QTest::newRow("sold before, closed after the tax change") << QDate(2019, 9, 25) << QDate(2019, 10, 10) << true;
    QTest::newRow("both before") << QDate(2019, 9, 1) << QDate(2019, 9, 30) << false;
    // The first day of the new tax already counts as new.
    QTest::newRow("on the day") << QDate(2019, 10, 1) << QDate(2019, 10, 1) << true;
}

// The reduced-rate note and the registration number belong to the slips whose lines carry the
// reduced-rate marks: the closing date decides, as it decides the tax.
void tst_SalesSlipReports::footnoteFollowsTheClosingDate()
{
    QFETCH(QDate, sales);
    QFETCH(QDate, closing);
    QFETCH(bool, footnote);
    SlipDocument doc = documentOf(1, 1, closing);
    // Replaces the date five days before closing that documentOf sets, so the row controls both
    // dates.
    doc.head.SalesDate = sales;
    // The line must be of the reduced class, otherwise no mark could appear in any row.
    doc.lines[0].Taxation = Reduced;
    PrintSettings settings;
    for (bool orderSlip : {false, true}) {
        TPrevX canvas;
        QVERIFY(orderSlip ? DrawOrderSlip(canvas, settings, doc) : DrawDeliveryNote(canvas, settings, doc, 1));
        const TPrevPage &page = canvas.Page(0);
        const QStringList notes = trimmed(textsAt(page, settings, orderSlip ? 990 : 1180));
        const QStringList expected{QStringLiteral("※は軽減税率対象です。"), QStringLiteral("登録番号：T1234567890123")};
        QCOMPARE(notes, footnote ? expected : QStringList());
        // The name field is 50 wide on the order slip and 58 on the A4 sheet, and the whole padded
        // text is looked for. The mark and the note must appear or be missing together.
        QCOMPARE(bool(FindText(page, Fmt(orderSlip ? u"%-50.50s" : u"%-58.58s", QStringLiteral("101）品1 (※)")))), footnote);
    }
}

void tst_SalesSlipReports::change_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("change"); // empty: none
    // The next power of ten is 10,000, and 10,000 - 1,234 = 8,766.
    QTest::newRow("1,234") << "1234" << "8766";
    QTest::newRow("5,000") << "5000" << "5000";
    QTest::newRow("9") << "9" << "1";
    // The power must be strictly above the total: 10 goes to 100 and gives 90, not 0.
    QTest::newRow("10") << "10" << "90";
    QTest::newRow("seven digits") << "1234567" << "8765433";
    // Zero and negative totals have no change at all, so the result is empty rather than 0.
    QTest::newRow("zero") << "0" << "";
    QTest::newRow("a credit note") << "-500" << "";
}

// The change assumes the next power of ten above the whole-yen total was tendered.
void tst_SalesSlipReports::change()
{
    QFETCH(QString, total);
    QFETCH(QString, change);
    const std::optional<Currency> got = ChangeFor(*Currency::parse(total));
    // A null string equals an empty one here, so a missing result matches the empty column.
    QCOMPARE(got ? got->toString() : QString(), change);

    SlipDocument doc = documentOf(1, 1);
    // Just the total is replaced; the other figures stay as they were, so the change must come
    // from the total.
    doc.head.Total = *Currency::parse(total);
    PrintSettings settings;
    TPrevX canvas;
    QVERIFY(DrawOrderSlip(canvas, settings, doc));
    const QStringList line = textsAt(canvas.Page(0), settings, 355);
    // Built in two steps: the amount with thousands separators in brackets, then the whole text
    // cut to 36 and set right-aligned in 40.
    const QString expected = change.isEmpty() ? QString()
                                              : Fmt(u"%40.36s", Fmt(u"釣銭：[%6.0n]", *Currency::parse(change)));
    // The visit text is always at this height; the change is a second text at x 920, left out when
    // there is none.
    QCOMPARE(line.size(), change.isEmpty() ? 1 : 2);
    if (!change.isEmpty())
        QCOMPARE(line.last(), QStringLiteral("920 ") + expected);
}

// The B5 sheet: its size, the order slip and its copy with their greetings, the visit count of the
// customer, the addressee and the remark column.
void tst_SalesSlipReports::orderSlip()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    ScriptedMessages messages;
    Shop shop{t.db()};
    const qint64 c = shop.customer(QStringLiteral("喫茶ポプラ"), 2, 2);
    // 200 days back lies within the year, so together with the printed slip the count is 2.
    shop.header(c, Sales.addDays(-200), 90);
    shop.header(c, Sales.addYears(-1), 91); // a year before: not counted
    const qint64 id = workedSlip(shop, c, 2);
    // The remark is written to the stored line before the document is read, so it has to come
    // through the database.
    DbQuery(t.db(), QStringLiteral("UPDATE SaleDetl SET Bikou = ? WHERE ID = ? AND ItemNo = 1"))
        .bind(0, QStringLiteral("大盛り"))
        .bind(1, id)
        .exec();
    std::optional<SlipDocument> doc = ReadSlipDocument(t.db(), id, true);
    QVERIFY(doc);
    QCOMPARE(doc->visits, 2);
    doc->company.NouhinM1 = QStringLiteral("毎度ありがとうございます。");
    doc->company.SeikyuM1 = QStringLiteral("下記の通りご請求申し上げます。");

    PrintSettings settings;
    settings.TBoxColor = 0xFFE0C0;
    TPrevX canvas;
    QVERIFY(DrawOrderSlip(canvas, settings, *doc));
    QCOMPARE(canvas.Title, QStringLiteral("ご注文伝票・領収証"));
    QCOMPARE(canvas.PaperSize(), DMPAPER_B5);
    // 182 x 257 mm in tenths of a millimetre.
    QCOMPARE(canvas.PageSizeUnits(), QSize(1820, 2570));
    QCOMPARE(canvas.PageCount(), 1);
    const TPrevPage &page = canvas.Page(0);
    const QStringList greetings{QStringLiteral("毎度ありがとうございます。"), QStringLiteral("下記の通りご請求申し上げます。")};
    for (int half = 0; half < 2; ++half) {
        const int y0 = half * 1285;
        QCOMPARE(trimmed(textsAt(page, settings, y0)).first(),
                 half == 0 ? QStringLiteral("ご注文伝票") : QStringLiteral("ご注文伝票（控）"));
        // The upper half carries the delivery greeting, the lower half the invoice greeting.
        QCOMPARE(trimmed(textsAt(page, settings, y0 + 415)), QStringList{greetings[half]});
        QCOMPARE(trimmed(textsAt(page, settings, y0 + 398)),
                 (QStringList{QStringLiteral("合計(税抜)"), QStringLiteral("外)消費税"), QStringLiteral("税込合計額")}));
        QCOMPARE(trimmed(textsAt(page, settings, y0 + 445)),
                 (QStringList{QStringLiteral("4,200"), QStringLiteral("---"), QStringLiteral("---")}));
        QCOMPARE(trimmed(textsAt(page, settings, y0 + 355)).first(), QStringLiteral("リピート: 2"));
        // Name and title are two texts from the same x: the name fills 22 places from the left,
        // the title is set to the right end of 26.
        QCOMPARE(textsAt(page, settings, y0 + 160),
                 (QStringList{QStringLiteral("120 ") + Fmt(u"%-22.22s", QStringLiteral("喫茶ポプラ")),
                              QStringLiteral("120 ") + Fmt(u"%26.26s", QStringLiteral("様"))}));
        // Goods lines have five texts and no unit; summaries have four, with the base and the tax
        // at the end.
        QCOMPARE(lineTexts(page, settings, 540, 45, y0),
                 (QStringList{QStringLiteral("101）定食|大盛り|3|1,000|3,000"), QStringLiteral("102）弁当 (※)||2|500|1,000"),
                              QStringLiteral("103）券||1|200|200"), QStringLiteral("（標準税率10％対象）||3,000|0"),
                              QStringLiteral("（軽減税率 8％対象）||1,000|0")}));
    }
    // The striped bands in the header colour: the column head and every second line.
    const QStringList items = DescribePage(page);
    const int mx = settings.MarginLeftUnits();
    const int my = settings.MarginTopUnits();
    for (int i : {0, 2, 4, 6, 8, 10})
        QVERIFY(items.contains(QStringLiteral("fill %1,%2-%3,%4 #c0e0ff").arg(mx).arg(489 + 45 * i + my).arg(1520 + mx).arg(534 + 45 * i + my)));
    KeepReport(canvas, QStringLiteral("order-slip"));

    // A customer's first slip of the year.
    DbQuery(t.db(), QStringLiteral("DELETE FROM SaleMast WHERE ID <> ?")).bind(0, id).exec();
    // With the other slips deleted the count is 1, the slip itself.
    doc->visits = CountCustomerSlips(t.db(), c, Sales);
    QCOMPARE(doc->visits, 1);
    // A count of 0 prints 新規 in place of the repeat number.
    doc->visits = 0;
    TPrevX first;
    QVERIFY(DrawOrderSlip(first, settings, *doc));
    QCOMPARE(trimmed(textsAt(first.Page(0), settings, 355)).first(), QStringLiteral("新規"));
}

void tst_SalesSlipReports::reportNamesByTaxMode_data()
{
    QTest::addColumn<int>("taxMode");
    QTest::addColumn<QStringList>("names");
    // These three stand first in each mode, and the order matters because a report is chosen by
    // its index.
    const QStringList always{"普通紙Ａ４（売上伝票一覧表）", "白紙Ｂ５[２面]（ご注文伝票・ご注文伝票[控]）",
                             "白紙Ａ４[２面]（納品書・納品書[控]）"};
    QTest::newRow("tax included") << 0 << always + QStringList{"白紙Ａ４[２面]（納品書・請求書）", "白紙Ａ４[２面]（請求書・請求書[控]）"};
    QTest::newRow("tax per slip") << 1 << always + QStringList{"白紙Ａ４[２面]（納品書・請求書）", "白紙Ａ４[２面]（請求書・請求書[控]）"};
    QTest::newRow("tax on the invoice") << 2 << always;
}

// A slip taxed on the closing invoice has no invoice of its own to print.
void tst_SalesSlipReports::reportNamesByTaxMode()
{
    QFETCH(int, taxMode);
    QFETCH(QStringList, names);
    QCOMPARE(SalesSlipReportNames(taxMode), names);
}

// Starts a full application rather than a core one, as the reports are drawn with fonts and
// written as PDF.
QTEST_MAIN(tst_SalesSlipReports)
#include "tst_salesslipreports.moc"
