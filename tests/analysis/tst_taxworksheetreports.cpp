// The printed tax worksheets from made-up lists: paging, the total row, zero amounts, partner
// names cut to their code page 932 width without splitting a character.
#include "KeepPicture.h"

#include "../print/PageItems.h"
#include "analysis/TaxWorksheetReports.h"
#include "common/Cp932.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

#include <QTest>

// Each test prints made-up lines onto a TPrevX canvas and then searches the text items of its
// pages, so no database or window is needed.
class tst_TaxWorksheetReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paging_data();
    void paging();
    void names_data();
    void names();
    void simplifiedPage();
};

namespace {

// Fixed values for the page heading; paging() expects yearItem, start and end joined in one text.
TaxReportHead head()
{
    TaxReportHead h;
    h.storeNo = QStringLiteral("0012");
    h.storeName = QStringLiteral("割烹みなと");
    h.yearItem = QStringLiteral("2024年度");
    h.start = QDate(2024, 4, 1);
    h.end = QDate(2025, 3, 31);
    h.today = QDate(2025, 5, 20);
    return h;
}

// The total row and `count - 1` lines of one sale each.
std::vector<StandardSheetLine> lines(int count, bool revised, const QString &name = QStringLiteral("得意先"))
{
    // Line i sells 1000 + i yen, so each amount is unique and the last line can be found by its
    // own. The total row is left at zero and is not the sum, which lets paging() check how its
    // zeros are printed.
    std::vector<StandardSheetLine> out;
    for (int i = 0; i < count; ++i) {
        StandardSheetLine l;
        l.total = i == 0;
        if (!l.total) {
            l.date = QDate(2024, 4, 1).addDays(i);
            l.card = QStringLiteral("売上");
            l.ctype = QStringLiteral("売掛");
            l.name = name;
        }
        const Currency sale = l.total ? Currency() : Currency::fromYen(1000 + i);
        // The revised form takes six amounts per line, the other four; only the first is ever
        // filled.
        if (revised)
            l.amounts = {sale, Currency(), Currency(), Currency(), Currency(), Currency()};
        else
            l.amounts = {sale, Currency(), Currency(), Currency()};
        out.push_back(l);
    }
    return out;
}

// The last argument differs between the two calls, and so do the titles paging() expects: 税込 for
// the revised form with false, 税抜 for the other with true.
bool print(TPrevX &canvas, bool revised, const std::vector<StandardSheetLine> &l)
{
    PrintSettings s;
    return revised ? PrintTaxStandardRevised(canvas, s, head(), l, false) : PrintTaxStandard(canvas, s, head(), l, true);
}

} // namespace

void tst_TaxWorksheetReports::paging_data()
{
    // `rows` includes the total row. Each form is tried with a full page and with one row more,
    // where the second page must begin.
    QTest::addColumn<bool>("revised");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    QTest::newRow("26 rows, one page") << false << 26 << 1;
    QTest::newRow("27 rows, two pages") << false << 27 << 2;
    QTest::newRow("by rate, 25 rows") << true << 25 << 1;
    QTest::newRow("by rate, 26 rows") << true << 26 << 2;
}

void tst_TaxWorksheetReports::paging()
{
    QFETCH(bool, revised);
    QFETCH(int, rows);
    QFETCH(int, pages);
    TPrevX canvas;
    QVERIFY(print(canvas, revised, lines(rows, revised)));
    QCOMPARE(canvas.PageCount(), pages);
    const TPrevPage &first = canvas.Page(0);
    // With one page this is the same page as `first`, so the checks below hold for both cases.
    const TPrevPage &last = canvas.Page(pages - 1);
    QVERIFY(FindText(first, revised ? QStringLiteral("本則課税（税込）") : QStringLiteral("本則課税（税抜）")));
    QVERIFY(FindText(first, QStringLiteral("2024年度（2024/04/01～2025/03/31）")));
    QVERIFY(FindText(first, QStringLiteral("Page:  1/  %1").arg(pages)));
    // arg() replaces both %1 with the page count, which suits the last page: "Page:  2/  2".
    QVERIFY(FindText(last, QStringLiteral("Page:  %1/  %1").arg(pages)));
    // The last line of the list, on the last page; the total row prints its zeros, a line its
    // zeros not at all.
    const QString lastAmount = QString::number(1000 + rows - 1);
    // Puts the comma after the first digit, which is right for four-digit amounts: 27 rows end
    // with 1026, printed as 1,026.
    const QString grouped = lastAmount.left(1) + u',' + lastAmount.mid(1);
    if (revised) {
        QVERIFY(FindText(last, grouped));
        QVERIFY(FindText(first, QStringLiteral("合計")));
        // These six are the total row's. The 24 lines on a full page hold five zeros each, so
        // printing them would add 120.
        QCOMPARE(CountText(first, QStringLiteral("0")), 6);
    } else {
        // This form sets amounts right-aligned in 15 characters, so the text searched for carries
        // its leading spaces.
        QVERIFY(FindText(last, QStringLiteral("%1").arg(grouped, 15)));
        QVERIFY(FindText(first, QStringLiteral("合計")));
        QCOMPARE(CountText(first, QStringLiteral("%1").arg(QStringLiteral("0"), 15)), 4);
    }
    // The total row stands at the head of the list and is not repeated on later pages.
    if (pages > 1)
        QVERIFY(!FindText(last, QStringLiteral("合計")));
}

void tst_TaxWorksheetReports::names_data()
{
    QTest::addColumn<bool>("revised");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("printed");
    const QString a = QStringLiteral("a");
    // In code page 932 the kana takes two bytes and "a" one. The fifteenth kana would fill bytes
    // 30 and 31, so it is dropped whole and a space fills byte 30.
    QTest::newRow("31 bytes cut to 30") << false << a + QString(15, QChar(0x3042))
                                        << a + QString(14, QChar(0x3042)) + u' ';
    QTest::newRow("30 bytes whole") << false << QString(15, QChar(0x3042)) << QString(15, QChar(0x3042));
    QTest::newRow("39 bytes cut to 38") << true << a + QString(19, QChar(0x3042)) << a + QString(18, QChar(0x3042)) + u' ';
    // A short name is filled up to the full width: 2 bytes for the character and 36 spaces make
    // 38.
    QTest::newRow("short, padded") << true << QStringLiteral("甲") << QStringLiteral("甲") + QString(36, u' ');
}

void tst_TaxWorksheetReports::names()
{
    QFETCH(bool, revised);
    QFETCH(QString, name);
    QFETCH(QString, printed);
    TPrevX canvas;
    // Two rows are the total, which has no name, and the one line that carries the name.
    QVERIFY(print(canvas, revised, lines(2, revised, name)));
    QVERIFY2(FindText(canvas.Page(0), printed), qPrintable(PageTexts(canvas.Page(0)).join(u'|')));
    // Checks the expected text itself: the name column is 38 bytes wide on the revised form and 30
    // on the other.
    QCOMPARE(Cp932ByteLength(printed), revised ? 38 : 30);
}

void tst_TaxWorksheetReports::simplifiedPage()
{
    TPrevX canvas;
    PrintSettings s;
    // An empty list is refused with false. The same canvas is used again below, and its single
    // page shows that the refused call left none behind.
    QVERIFY(!PrintTaxSimplified(canvas, s, head(), {}));
    const std::vector<SimplifiedLine> l{{QStringLiteral("非課税売上高"), QStringLiteral("1234.5")},
                                        {QStringLiteral("課税売上高（税込）"), QStringLiteral("10800000")}};
    QVERIFY(PrintTaxSimplified(canvas, s, head(), l));
    KeepReport(canvas, QStringLiteral("tax-simplified-lines"));
    QCOMPARE(canvas.PageCount(), 1);
    const TPrevPage &page = canvas.Page(0);
    QVERIFY(FindText(page, QStringLiteral("簡易課税")));
    QVERIFY(FindText(page, QStringLiteral("項目")));
    QVERIFY(FindText(page, QStringLiteral("10,800,000")));
    // The amounts arrive as text and are rounded to whole yen with the half going up: 1234.5
    // becomes 1,235, where rounding to even would give 1,234.
    QVERIFY(FindText(page, QStringLiteral("1,235")));
    // No page number and no date of making on this form.
    for (const QString &text : PageTexts(page))
        QVERIFY(!text.startsWith(QStringLiteral("Page:")) && !text.contains(QStringLiteral("作成日")));
}

QTEST_MAIN(tst_TaxWorksheetReports)
#include "tst_taxworksheetreports.moc"
