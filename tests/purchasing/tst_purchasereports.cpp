// The purchase slip's order sheet and slip list as display lists, the order mail's body and link,
// the payment marks of the list and the supplier's terms text.
#include "KeepPicture.h"
#include "TestDatabase.h"
#include "../print/PageItems.h"

#include "data/DbQuery.h"
#include "print/PagePlayback.h"
#include "print/PrevX.h"
#include "purchasing/OrderMail.h"
#include "purchasing/PurchaseList.h"
#include "purchasing/PurchaseReports.h"
#include "purchasing/PurchaseTerms.h"

#include <QUrlQuery>

namespace {

Currency yen(qint64 v)
{
    return Currency::fromYen(v);
}

// The reports and the mail pad with single-byte spaces. Expected texts are built with a count so
// that the width of a column can be read from the code.
QString sp(int n)
{
    return QString(n, u' ');
}

// The totals are fixed, 3250 + 325 = 3575, and don't follow from the lines of 2 * 1500 = 3000
// each. Finding them on the sheet shows that it prints the figures it is given instead of adding
// up the lines.
OrderSheetData sheet(int lines)
{
    OrderSheetData d;
    d.supplierName = QStringLiteral("山田商店");
    d.supplierTitle = QStringLiteral("御中");
    d.supplierZip = QStringLiteral("100-0001");
    d.supplierAddress1 = QStringLiteral("千代田区1-1");
    d.storeNo = QStringLiteral("001");
    d.storeName = QStringLiteral("レストラン花");
    d.slipNo = 12;
    d.orderDate = QDate(2024, 10, 8);
    d.arrivalDate = QDate(2024, 10, 10);
    d.taxMode = 1;
    d.sumTotal = yen(3250);
    d.tax = yen(325);
    d.total = yen(3575);
    for (int i = 0; i < lines; ++i)
        d.lines << OrderSheetData::Line{QStringLiteral("CODE%1").arg(i, 6, 10, QChar(u'0')),
                                        QStringLiteral("材料%1").arg(i + 1), 2, QStringLiteral("袋"), yen(1500),
                                        yen(3000)};
    return d;
}

// Margins of zero keep positions at their layout coordinates, so that the y position 785 can be
// compared directly.
PrintSettings settings()
{
    PrintSettings s;
    s.MarginLeft = 0;
    s.MarginTop = 0;
    return s;
}

// Counts whole text items, not parts of them: the padding has to match, and "----" is not counted
// as "-----".
int countText(const TPrevPage &page, const QString &text)
{
    return int(PageTexts(page).count(text));
}

// The lines do add up here: 3000 + 250 = 3250, and with 325 tax 3575. The slip's own note is left
// empty, so the default note has to appear in the body.
OrderMailData mail(bool noPrices, int taxMode)
{
    OrderMailData d;
    d.supplierCompany = QStringLiteral("山田商店");
    d.supplierPerson = QStringLiteral("山田");
    d.supplierTitle = QStringLiteral("様");
    d.company = QStringLiteral("レストラン花");
    d.tel = QStringLiteral("03-1111-2222");
    d.fax = QStringLiteral("03-1111-3333");
    d.person = QStringLiteral("佐藤");
    d.orderMessage = QStringLiteral("下記の通り発注いたします。");
    d.defaultNote = QStringLiteral("至急");
    d.noPrices = noPrices;
    d.slipNo = 12;
    d.orderDate = QDate(2024, 10, 8);
    d.arrivalDate = QDate(2024, 10, 10);
    d.taxMode = taxMode;
    d.sumTotal = yen(3250);
    d.tax = yen(325);
    d.total = yen(3575);
    d.lines << OrderMailData::Line{QStringLiteral("牛肉"), 3, QStringLiteral("袋"), yen(1000), yen(3000)};
    d.lines << OrderMailData::Line{QStringLiteral("米"), 0.5, QStringLiteral("kg"), yen(500), yen(250)};
    return d;
}

} // namespace

class tst_PurchaseReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The engines become global rows, so the tests that only draw or build text also run once per
    // engine. Those that read data open a TestDatabase of their own.
    void initTestCase_data() { AddEngineRows(); }
    void orderSheetPages_data();
    void orderSheetPages();
    void orderSheetLines();
    void quantityText_data();
    void quantityText();
    void slipListFromTheDatabase();
    void marks_data();
    void marks();
    void mailBody_data();
    void mailBody();
    void mailtoKeepsEveryValueWhole();
    void mailAddressRefused_data();
    void mailAddressRefused();
    void mailFile();
    void termsText();
};

void tst_PurchaseReports::orderSheetPages_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QStringList>("pageTexts");
    // A sheet without lines is still drawn as one page, so DrawOrderSheet returns true here,
    // unlike the slip list, which refuses an empty period.
    QTest::newRow("no lines: one blank sheet") << 0 << QStringList{"Page: 1/ 1"};
    QTest::newRow("30 lines: one page") << 30 << QStringList{"Page: 1/ 1"};
    QTest::newRow("31 lines: two pages") << 31 << QStringList{"Page: 1/ 2", "Page: 2/ 2"};
}

// 30 lines a page; the totals on page 1, "-----" in the three cells of later pages.
void tst_PurchaseReports::orderSheetPages()
{
    QFETCH(int, lines);
    QFETCH(QStringList, pageTexts);
    TPrevX canvas;
    QVERIFY(DrawOrderSheet(canvas, settings(), sheet(lines)));
    QCOMPARE(canvas.PageCount(), int(pageTexts.size()));
    QCOMPARE(canvas.Title, QStringLiteral("発注書"));
    // The picture is kept for the two-page case only, as the other data rows would use the same
    // name.
    if (lines == 31)
        KeepReport(canvas, QStringLiteral("order-sheet"));
    for (int p = 0; p < canvas.PageCount(); ++p) {
        const TPrevPage &page = canvas.Page(p);
        const PageItem *number = FindText(page, pageTexts[p]);
        // The pointer has to be checked before its font is read below. The message names the page
        // text that was not found.
        QVERIFY2(number, qPrintable(pageTexts[p]));
        QVERIFY(number->font.Underline);
        QCOMPARE(number->font.Name, QStringLiteral("ＭＳ ゴシック"));
        QVERIFY(FindText(page, QStringLiteral("発　注　書")));
        QCOMPARE(countText(page, QStringLiteral("-----")), p == 0 ? 0 : 3);
        QCOMPARE(countText(page, QStringLiteral("        3,250")), p == 0 ? 1 : 0);
        QCOMPARE(countText(page, QStringLiteral("        3,575")), p == 0 ? 1 : 0);
    }
    // Counted over all pages, so a line that is lost or drawn twice at the page break is noticed.
    int drawnLines = 0;
    for (int p = 0; p < canvas.PageCount(); ++p)
        for (const QString &t : PageTexts(canvas.Page(p)))
            drawnLines += t.startsWith(QStringLiteral("材料")) ? 1 : 0;
    QCOMPARE(drawnLines, lines);
    if (lines == 31) {
        // "材料31" takes 6 bytes and is padded with 44 spaces to a column of 50. In the other tests
        // "材料1" takes 5 and gets 45.
        const PageItem *last = FindText(canvas.Page(1), QStringLiteral("材料31") + sp(44));
        QVERIFY(last);
        QCOMPARE(last->from.y(), 785); // the first line of page 2
    }
}

// The line's texts by code setting and price setting.
void tst_PurchaseReports::orderSheetLines()
{
    OrderSheetData d = sheet(1);
    // Only the quantity is changed. The amount still prints as 3,000 although 0.25 * 1500 would be
    // 375, so the sheet shows the stored amount.
    d.lines[0].quantity = 0.25;
    TPrevX canvas;
    QVERIFY(DrawOrderSheet(canvas, settings(), d));
    QStringList texts = PageTexts(canvas.Page(0));
    QVERIFY(texts.contains(QStringLiteral("材料1") + sp(45)));
    QVERIFY(texts.contains(QStringLiteral("   0.25")));
    QVERIFY(texts.contains(QStringLiteral("        1,500")));
    QVERIFY(texts.contains(QStringLiteral("        3,000")));
    QVERIFY(texts.contains(QStringLiteral("合計(外税)")));

    // Setting 1 prints the first 8 characters of the code directly before the name; the default
    // prints no code at all. Setting 2, used further down, prints the whole code followed by three
    // spaces.
    d.codeno = 1;
    d.noPrices = true;
    QVERIFY(DrawOrderSheet(canvas, settings(), d));
    texts = PageTexts(canvas.Page(0));
    QVERIFY(texts.contains(QStringLiteral("CODE0000材料1") + sp(45)));
    // Parts of the texts are searched here, since the amounts are padded and an exact comparison
    // could miss one. The total is included: hiding prices also hides the sums.
    for (const QString &t : texts) {
        QVERIFY2(!t.contains(QStringLiteral("1,500")) && !t.contains(QStringLiteral("3,000"))
                     && !t.contains(QStringLiteral("3,250")),
                 qPrintable(t));
    }
    d.codeno = 2;
    // noPrices is still set from the step before, so this also shows that the labels of the totals
    // stay on the sheet when the amounts are hidden. Tax mode 0 changes them to the wording for
    // included tax.
    d.taxMode = 0;
    QVERIFY(DrawOrderSheet(canvas, settings(), d));
    texts = PageTexts(canvas.Page(0));
    QVERIFY(texts.contains(QStringLiteral("CODE000000   材料1") + sp(45)));
    QVERIFY(texts.contains(QStringLiteral("合計(内税)")));
    QVERIFY(texts.contains(QStringLiteral("内)消費税")));
}

void tst_PurchaseReports::quantityText_data()
{
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("text");
    // Three decimals at most, the last rounded, and no trailing zeros or decimal point: 2.0
    // becomes "2", while 0.0005 rounds up to "0.001".
    QTest::newRow("a quarter") << 0.25 << "0.25";
    QTest::newRow("whole") << 2.0 << "2";
    QTest::newRow("three decimals") << 1.3333 << "1.333";
    QTest::newRow("rounded up") << 0.0005 << "0.001";
    QTest::newRow("negative") << -1.5 << "-1.5";
    QTest::newRow("zero") << 0.0 << "0";
}

void tst_PurchaseReports::quantityText()
{
    QFETCH(double, quantity);
    QFETCH(QString, text);
    QCOMPARE(OrderQuantityText(quantity), text);
}

// The list reads the dialog's period from the database, whatever the window has loaded: slips on
// the first and the last day are listed, others not; 41 slips make two pages.
void tst_PurchaseReports::slipListFromTheDatabase()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    DbQuery(t.db(), QStringLiteral("UPDATE FoundInfo SET StoreNo = '001', StoreName = 'レストラン花'")).exec();
    // The slips below refer to this supplier as ID 1, which relies on it being the first row
    // inserted in the table.
    DbQuery(t.db(), QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName) VALUES ('1', '山田商店')")).exec();
    // Prepared once and run again for each slip with new values. The lambda binds all six
    // parameters every time, so nothing is carried over from the slip before.
    DbQuery insert(t.db(), QStringLiteral("INSERT INTO SireMast (SiireNo, Card, SupplierID, HachuDate, SiireDate, "
                                          "Fix_0, SimeDate, SumTotal) VALUES (?, '入荷', 1, ?, ?, ?, ?, ?)"));
    auto slip = [&](int no, const QDate &order, int dealKind) {
        insert.bind(0, no).bind(1, order).bind(2, order).bind(3, dealKind).bind(4, QDate(2024, 10, 31));
        insert.bind(5, yen(1000 * no)).exec();
    };
    slip(1, QDate(2024, 9, 30), 2); // before the period
    // Slips 2 and 50 lie exactly on the first and the last day. With the 39 between them that
    // makes 41, one more than a page of 40, so slip 50 stands alone on page 2.
    slip(2, QDate(2024, 10, 1), 0);
    for (int i = 0; i < 39; ++i)
        slip(3 + i, QDate(2024, 10, 15), 2);
    slip(50, QDate(2024, 10, 31), 1);
    slip(51, QDate(2024, 11, 1), 2); // after it

    PrintSettings s = settings();
    s.DateFrom = QDate(2024, 10, 1);
    s.DateTo = QDate(2024, 10, 31);
    TPrevX canvas;
    QVERIFY(PrintPurchaseSlipList(t.db(), canvas, s, QDate(2024, 11, 5)));
    QCOMPARE(canvas.PageCount(), 2);
    QCOMPARE(canvas.Title, QStringLiteral("仕入伝票一覧表"));
    KeepReport(canvas, QStringLiteral("purchase-slip-list"));
    const QStringList first = PageTexts(canvas.Page(0));
    const QStringList second = PageTexts(canvas.Page(1));
    QVERIFY(first.contains(QStringLiteral("Page:  1/  2")));
    QVERIFY(second.contains(QStringLiteral("Page:  2/  2")));
    // The heading uses the word for paying a supplier, not the one for collecting from a customer.
    QVERIFY(first.contains(QStringLiteral("支払")));
    QVERIFY(!first.contains(QStringLiteral("回収")));
    QVERIFY(first.contains(QStringLiteral("2024/10/01")));
    // Slip 2 is the only cash slip in the period, so this word and the dashes below come from its
    // row.
    QVERIFY(first.contains(QStringLiteral("現金")));
    QVERIFY(first.contains(QStringLiteral("----")));
    QVERIFY(second.contains(QStringLiteral("2024/10/31")));
    QVERIFY(second.contains(QStringLiteral("      50")));
    // Slip 50 is on credit and no statement was stored in this test, so its mark reads as not yet
    // issued.
    QVERIFY(second.contains(QStringLiteral("未発行")));
    for (const QStringList &texts : {first, second}) {
        QVERIFY(!texts.contains(QStringLiteral("2024/09/30")));
        QVERIFY(!texts.contains(QStringLiteral("2024/11/01")));
    }

    s.DateFrom = QDate(2025, 1, 1);
    s.DateTo = QDate(2025, 1, 31);
    // An empty period returns false, which lets the caller tell it from a printed list.
    QVERIFY(!PrintPurchaseSlipList(t.db(), canvas, s, QDate(2024, 11, 5)));
}

void tst_PurchaseReports::marks_data()
{
    QTest::addColumn<int>("dealKind");
    QTest::addColumn<int>("statement"); // 0 none, 1 unpaid, 2 paid
    QTest::addColumn<QStringList>("marks");
    QTest::newRow("cash") << 0 << 0 << QStringList{"現金", "----", ""};
    // A cash slip keeps the dashes even when a paid statement holds it: the deal kind is looked at
    // before the statement.
    QTest::newRow("cash in a statement") << 0 << 2 << QStringList{"現金", "----", ""};
    QTest::newRow("credit, open") << 2 << 0 << QStringList{"買掛", "未発行", ""};
    QTest::newRow("credit, in an unpaid statement") << 2 << 1 << QStringList{"買掛", "10/31", ""};
    // Kinds 1 and 2 share the credit word. The middle mark shows the statement's closing date as
    // month and day, the last one whether that statement is paid.
    QTest::newRow("pay each time, paid") << 1 << 2 << QStringList{"買掛", "10/31", "済"};
    QTest::newRow("no deal kind") << -1 << 2 << QStringList{"", "", ""};
}

// The list's marks, and the same read from the database through the statements that hold slips.
void tst_PurchaseReports::marks()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, dealKind);
    QFETCH(int, statement);
    QFETCH(QStringList, marks);
    const QDate closing(2024, 10, 31);
    // First the rule alone, with the statement given as flags. The second half stores the same
    // situation and expects the same three marks, so the query and the rule can't drift apart.
    const PurchaseMarks m = PurchaseMarksOf(dealKind, statement > 0, statement == 2, closing);
    QCOMPARE((QStringList{m.Bay, m.Sei, m.Inn}), marks);

    TestDatabase t(engine, TestSchema::Current);
    DbQuery slip(t.db(), QStringLiteral("INSERT INTO SireMast (SiireNo, Card, SupplierID, HachuDate, SiireDate, Fix_0, "
                                        "SimeDate) VALUES (7, '入荷', 1, ?, ?, ?, ?)"));
    slip.bind(0, QDate(2024, 10, 3)).bind(1, QDate(2024, 10, 3));
    // A kind of -1 stands for a column without a value and is stored as NULL. It is bound through
    // the underlying query so that one statement can take either a number or NULL.
    slip.sqlQuery().bindValue(2, dealKind < 0 ? DbValue::param(Null) : DbValue::param(dealKind));
    slip.bind(3, closing).exec();
    if (statement > 0) {
        DbQuery(t.db(), QStringLiteral("INSERT INTO BuysClMat (SupplierID, SimeDate, MoutFlg) VALUES (1, ?, ?)"))
            .bind(0, closing)
            .bind(1, statement == 2)
            .exec();
        // This line ties slip and statement together: ID 1 is the statement, card ID 1 the slip,
        // both the first rows of their tables. The slip number is 7, so a query that joined by
        // number instead of ID would find no statement.
        DbQuery(t.db(), QStringLiteral("INSERT INTO BuysClDel (ID, Date, Card, CardID, ItemNo) VALUES (1, ?, '1', 1, 1)"))
            .bind(0, closing)
            .exec();
    }
    const QList<PurchaseListRow> rows = LoadPurchaseList(t.db(), QDate(2024, 10, 1));
    QCOMPARE(rows.size(), 1);
    QCOMPARE((QStringList{rows[0].marks.Bay, rows[0].marks.Sei, rows[0].marks.Inn}), marks);
}

void tst_PurchaseReports::mailBody_data()
{
    QTest::addColumn<bool>("noPrices");
    QTest::addColumn<int>("taxMode");
    QTest::addColumn<QStringList>("tail"); // the lines after the heading rule
    const QString rule(38, QChar(0x2500));
    // The name column is 40 bytes wide: "牛肉" takes 4 and gets 36 spaces, "米" takes 2 and gets 38.
    // With prices the unit appears in full-width letters, while without prices "kg" stays as
    // stored.
    const QStringList withPrices{QStringLiteral("牛肉") + sp(36) + QStringLiteral("     3  袋     ") + sp(4)
                                     + QStringLiteral("1,000") + sp(7) + QStringLiteral("3,000"),
                                 QStringLiteral("米") + sp(38) + QStringLiteral("   0.5  ｋｇ   ") + sp(6)
                                     + QStringLiteral("500") + sp(9) + QStringLiteral("250"),
                                 rule};
    const QStringList withoutPrices{QStringLiteral("牛肉") + sp(36) + QStringLiteral("     3  袋    "),
                                    QStringLiteral("米") + sp(38) + QStringLiteral("   0.5  kg    "), rule};
    // Labels end at byte 64, followed by a space and the amount, right-aligned in 11. The byte
    // count is passed in because a full-width character takes two: "消費税" has 3 characters and 6
    // bytes.
    auto total = [](const QString &label, int bytes, const QString &amount) {
        return sp(64 - bytes) + label + u' ' + sp(11 - int(amount.size())) + amount;
    };
    QTest::newRow("prices, tax included")
        << false << 0 << withPrices + QStringList{total(QStringLiteral("税込金額"), 8, QStringLiteral("3,575"))};
    // Only this mode lists net sum, tax and total on three lines. The other two modes print the
    // total of 3,575 alone, each under its own label.
    QTest::newRow("prices, tax per slip")
        << false << 1
        << withPrices + QStringList{total(QStringLiteral("合　計"), 6, QStringLiteral("3,250")),
                                    total(QStringLiteral("消費税"), 6, QStringLiteral("325")),
                                    total(QStringLiteral("税込合計額"), 10, QStringLiteral("3,575"))};
    QTest::newRow("prices, tax on the statement")
        << false << 2 << withPrices + QStringList{total(QStringLiteral("税抜金額"), 8, QStringLiteral("3,575"))};
    // Without prices the body ends with the rule, and the tax mode makes no difference.
    for (int mode : {0, 1, 2})
        QTest::addRow("no prices, tax mode %d", mode) << true << mode << withoutPrices;
}

// The order mail's body, line by line, ended by CR LF.
void tst_PurchaseReports::mailBody()
{
    QFETCH(bool, noPrices);
    QFETCH(int, taxMode);
    QFETCH(QStringList, tail);
    const QString rule(38, QChar(0x2500));
    const QStringList head{QStringLiteral("山田商店"),
                           QStringLiteral("山田　様"),
                           QString(),
                           QStringLiteral("レストラン花"),
                           QStringLiteral("TEL 03-1111-2222  FAX 03-1111-3333"),
                           QStringLiteral("担当：佐藤"),
                           QString(),
                           QStringLiteral("下記の通り発注いたします。"),
                           QStringLiteral("発 注 No：12"),
                           QStringLiteral("発 注 日：2024年10月8日"),
                           QStringLiteral("納 品 日：2024年10月10日"),
                           QStringLiteral("摘　　要：至急"),
                           QString(),
                           rule,
                           QStringLiteral("商　品　名                    　　　      数量  単位      単　価      金　額"),
                           rule};
    const OrderMailData data = mail(noPrices, taxMode);
    QCOMPARE(OrderMailLines(data), head + tail);
    // The lines are joined by CR LF and one more pair closes the last, so the body never ends in
    // an open line.
    QCOMPARE(OrderMailBody(data), (head + tail).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));

    OrderMailData bare = data;
    // An empty telephone drops its label but leaves the two separating spaces, and an empty person
    // leaves a blank line. No line is removed, so the fixed indexes 4, 5 and 11 stay valid.
    bare.tel.clear();
    bare.person.clear();
    // A note on the slip itself takes the place of the default note; the two are not combined.
    bare.note = QStringLiteral("午前着");
    const QStringList lines = OrderMailLines(bare);
    QCOMPARE(lines[4], QStringLiteral("  FAX 03-1111-3333"));
    QCOMPARE(lines[5], QString());
    QCOMPARE(lines[11], QStringLiteral("摘　　要：午前着"));
}

// Characters that mean something in a link come back whole from its parts: one recipient, the
// whole subject and body.
void tst_PurchaseReports::mailtoKeepsEveryValueWhole()
{
    OrderMailData data = mail(false, 1);
    // Unescaped, this name would end the body at "&" and add a cc recipient, and "#" would cut off
    // the rest of the link. The subject below carries "&" and "?" for the same reason.
    data.lines[0].name = QStringLiteral("A&cc=x@y#%+");
    MailMessage m{QStringLiteral("山田商店"), QStringLiteral("order@yamada.example.jp"),
                  QStringLiteral("発注書 & 追加?"), OrderMailBody(data)};
    const QUrl url = MailtoUrl(m);
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    QCOMPARE(url.path(), QStringLiteral("order@yamada.example.jp"));
    const QUrlQuery query(url);
    // Exactly two parts, subject and body. A third would mean that some character of the texts had
    // been read as a separator.
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 2);
    QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), m.subject);
    // Comparing the decoded body with the whole text also covers "%", "+" and the line ends, which
    // must come back unchanged.
    QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), m.body);
    QVERIFY(!query.hasQueryItem(QStringLiteral("cc")));
    const QByteArray encoded = url.toEncoded();
    // Line ends have to travel as %0D%0A and spaces must not appear raw in the encoded link.
    QVERIFY(encoded.contains("%0D%0A"));
    QVERIFY(!encoded.contains(' '));
    QVERIFY(encoded.startsWith("mailto:order@yamada.example.jp?subject="));
}

void tst_PurchaseReports::mailAddressRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("refusedChar");
    QTest::newRow("plain") << "order@yamada.example.jp" << "";
    // An empty address is not refused here, as it holds no forbidden character. An empty second
    // column means that the address is accepted.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("comma") << "a@b.jp,c@d.jp" << ",";
    QTest::newRow("semicolon") << "a@b.jp;c@d.jp" << ";";
    QTest::newRow("question mark") << "a@b.jp?cc=c@d.jp" << "?";
    // A line end can't be shown in a message, so the refusal names it in words instead of quoting
    // it as for the others.
    QTest::newRow("line end") << "a@b.jp\nBcc: c@d.jp" << "改行";
}

void tst_PurchaseReports::mailAddressRefused()
{
    QFETCH(QString, address);
    QFETCH(QString, refusedChar);
    const std::optional<QString> refusal = RefuseMailAddress(address);
    if (refusedChar.isEmpty()) {
        QVERIFY(!refusal);
        return;
    }
    QVERIFY(refusal);
    // The message names the field in the supplier's register and the character, so that the user
    // knows what to correct and where.
    QCOMPARE(*refusal, QStringLiteral("仕入先登録の「E-Mail」に使えない文字（%1）があります。").arg(refusedChar));
}

// A message too long for a link goes as an unsent message file that reads back whole, into a folder
// that the first such file makes.
void tst_PurchaseReports::mailFile()
{
    QTemporaryDir dir;
    const MailMessage m{QStringLiteral("山田商店"), QStringLiteral("order@yamada.example.jp"), QStringLiteral("発注書"),
                        OrderMailBody(mail(false, 1))};
    // The folder does not exist yet in the fresh temporary directory, so the function has to
    // create it. An empty path would mean that nothing was written.
    const QString path = WriteMailFile(m, dir.filePath(QStringLiteral("mensalto")), QStringLiteral("order.eml"));
    QVERIFY(!path.isEmpty());
    // Declared after the temporary directory and so destroyed first: the file is closed before the
    // directory is removed.
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Header and body are divided by the first empty line, four bytes long, which is why the body
    // is read from split + 4.
    const qsizetype split = bytes.indexOf("\r\n\r\n");
    QVERIFY(split > 0);
    const QByteArray head = bytes.left(split);
    // Header lines must stay ASCII, so the name is written as a Base64 encoded word in UTF-8. The
    // address stands outside it in plain form, where mail programs can read it.
    QVERIFY(head.contains("To: =?UTF-8?B?" + QStringLiteral("山田商店").toUtf8().toBase64() + "?= <order@yamada.example.jp>"));
    // Mail programs that know this header open the file as a draft to be sent, not as a received
    // message.
    QVERIFY(head.contains("X-Unsent: 1"));
    QByteArray body = bytes.mid(split + 4);
    // The encoded body is broken into lines. The breaks belong to the transport form, and the
    // text's own line ends come back only when the joined Base64 is decoded.
    body.replace("\r\n", "");
    QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(body)), m.body);
}

void tst_PurchaseReports::termsText()
{
    // The values in turn: kind 2, closing day 31 as month end, 7 as after closing, the 10th, tax
    // mode 1 and rounding 0. In the next case day 20 is written as a number, while payment day 31
    // again becomes the month end.
    QCOMPARE(SlipSupplierTermsText(2, 31, 7, 10, 1, 0),
             QStringLiteral("仕入先登録情報：【仕入形態】掛（締め支払）[末締.締後.10日] 【消費税】税抜(伝票計) "
                            "【税端数処理】四捨五入"));
    QCOMPARE(SlipSupplierTermsText(2, 20, 1, 31, 0, 2),
             QStringLiteral("仕入先登録情報：【仕入形態】掛（締め支払）[20日締.翌月.末日] 【消費税】税込 "
                            "【税端数処理】切り上げ"));
    // Cash has no closing or payment day, so the bracket is left out although values are passed
    // for it. A tax mode or rounding of -1 is written as no information.
    QCOMPARE(SlipSupplierTermsText(0, 31, 0, 31, -1, -1),
             QStringLiteral("仕入先登録情報：【仕入形態】現金仕入 【消費税】情報なし 【税端数処理】情報なし"));
}

QTEST_MAIN(tst_PurchaseReports)
#include "tst_purchasereports.moc"
