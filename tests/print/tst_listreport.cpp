#include "PageItems.h"

#include "common/TextFormat.h"
#include "print/ListReport.h"

#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

class tst_ListReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void paging_data();
    void paging();
    void nothingToPrint();
    void totalsFollowTheLastRow_data();
    void totalsFollowTheLastRow();
    void cellsAreCutByBytes_data();
    void cellsAreCutByBytes();
    void pageHead();
    void twoSlipsOnOneSheet();
};

namespace {

// A list report of this test only: four columns on the A4 portrait frame.
ListReport TestList(int rows)
{
    ListReport r;
    r.title = QStringLiteral("試験一覧表");
    r.store = StoreLine(QStringLiteral("001"), QStringLiteral("本店"));
    r.period = PeriodLine(QDate(2024, 5, 1), QDate(2024, 5, 31));
    r.createdOn = QDate(2024, 6, 3);
    r.columns = {
        {QStringLiteral("#"), 0, 80, QStringLiteral("%d"), CellAlign::Center},
        {QStringLiteral("品名"), 80, 900, QStringLiteral("%-9.9s")},
        {QStringLiteral("金額"), 900, 1200, QStringLiteral("%10.0n")},
        {QStringLiteral("区分"), 1200, 1800, QString(), CellAlign::Center},
    };
    for (int i = 0; i < rows; ++i)
        r.rows.push_back({i + 1, QStringLiteral("品%1").arg(i + 1), Currency::fromYen(1000 * (i + 1)), QStringLiteral("現金")});
    return r;
}

// Rows of a page: the texts of the name column (at x 80 + 10 + margin).
QList<int> RowYs(const TPrevPage &page, int x)
{
    QList<int> ys;
    for (const PageItem &item : page.items)
        if (item.kind == PageItemKind::Text && item.from.x() == x && item.text.startsWith(QStringLiteral("品")))
            ys << item.from.y();
    return ys;
}

const int Margin = 150; // the dialog's default 15 mm

} // namespace

void tst_ListReport::paging_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rowsOnLastPage");
    QTest::newRow("one row") << 1 << 1 << 1;
    QTest::newRow("a full page") << 40 << 1 << 40;
    QTest::newRow("one more than a page") << 41 << 2 << 1;
    QTest::newRow("two full pages") << 80 << 2 << 40;
    QTest::newRow("three pages") << 81 << 3 << 1;
}

void tst_ListReport::paging()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    QFETCH(int, rowsOnLastPage);

    TPrevX canvas;
    const PrintSettings settings;
    const ListReport report = TestList(rows);
    QVERIFY(report.Draw(canvas, settings));
    QVERIFY(!canvas.Drawing());
    QCOMPARE(canvas.PageCount(), pages);
    QCOMPARE(canvas.Title, QStringLiteral("試験一覧表"));
    QCOMPARE(canvas.MarginLeft, Margin);

    int drawn = 0;
    for (int p = 0; p < pages; ++p) {
        const TPrevPage &page = canvas.Page(p);
        // Every page carries its full head with its number.
        QVERIFY(FindText(page, QStringLiteral("試験一覧表")));
        QVERIFY(FindText(page, Fmt(u"Page:%3d/%3d", p + 1, pages)));
        const QList<int> ys = RowYs(page, 80 + 10 + Margin);
        QCOMPARE(ys.size(), p + 1 == pages ? rowsOnLastPage : 40);
        for (int i = 0; i < ys.size(); ++i)
            QCOMPARE(ys[i], 295 + 59 * i + Margin);
        drawn += int(ys.size());
    }
    QCOMPARE(drawn, rows);
    // The last row is the last one drawn.
    QVERIFY(FindText(canvas.Page(pages - 1), Fmt(u"%-9.9s", QStringLiteral("品%1").arg(rows))));
}

void tst_ListReport::nothingToPrint()
{
    TPrevX canvas;
    const PrintSettings settings;
    QVERIFY(TestList(41).Draw(canvas, settings));
    QCOMPARE(canvas.PageCount(), 2);

    // Without rows nothing is drawn and the previous pages stay.
    QVERIFY(!TestList(0).Draw(canvas, settings));
    QCOMPARE(canvas.PageCount(), 2);

    // A report that prints its frame even then gives one page, numbered 1 of 1.
    ListReport empty = TestList(0);
    empty.drawWhenEmpty = true;
    QVERIFY(empty.Draw(canvas, settings));
    QCOMPARE(canvas.PageCount(), 1);
    QVERIFY(FindText(canvas.Page(0), QStringLiteral("Page:  1/  1")));
}

void tst_ListReport::totalsFollowTheLastRow_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("takesRow");
    QTest::newRow("short page") << 5 << 1 << 295 + 59 * 5 << false;
    // After a full page the totals stand on the 41st place, below the frame, on the same page.
    QTest::newRow("full page") << 40 << 1 << 295 + 59 * 40 << false;
    QTest::newRow("one row on page two") << 41 << 2 << 295 + 59 << false;
    // Totals that take a row of their own: the last place of a page, or a page of their own.
    QTest::newRow("row: last place") << 39 << 1 << 295 + 59 * 39 << true;
    QTest::newRow("row: alone on page two") << 40 << 2 << 295 << true;
}

void tst_ListReport::totalsFollowTheLastRow()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    QFETCH(int, y);
    QFETCH(bool, takesRow);

    ListReport report = TestList(rows);
    Currency total;
    for (const ReportRow &row : report.rows)
        total = total + Currency::fromYen(1000 * row[0].args().at(0).integer());
    report.totals = ListTotals{};
    report.totals->cells = {ReportCell(), ReportCell(), total};
    report.totals->takesRow = takesRow;

    TPrevX canvas;
    QVERIFY(report.Draw(canvas, PrintSettings()));
    QCOMPARE(canvas.PageCount(), pages);
    QCOMPARE(report.pageCount(), pages);
    // Every page carries its head with the page count.
    QVERIFY(FindText(canvas.Page(pages - 1), Fmt(u"Page:%3d/%3d", pages, pages)));
    const TPrevPage &last = canvas.Page(pages - 1);
    const PageItem *label = FindText(last, QStringLiteral("====  合　計  ===="));
    QVERIFY(label);
    QCOMPARE(label->from.y(), y + Margin);
    const PageItem *sum = FindText(last, Fmt(u"%10.0n", total));
    QVERIFY(sum);
    QCOMPARE(sum->from, QPoint(900 + 10 + Margin, y + Margin));
    if (rows % 40 == 0 && !takesRow)
        QVERIFY(y > report.tableBottom()); // under the frame of the full page
    if (takesRow && pages == 2)
        QVERIFY(RowYs(last, 80 + 10 + Margin).isEmpty()); // the totals alone
}

void tst_ListReport::cellsAreCutByBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("printed");
    QTest::newRow("cut inside the fifth kanji") << "山田商店本店" << "山田商店 ";
    QTest::newRow("exact fit") << "やまだ商A店" << "やまだ商A";
    QTest::newRow("half-width katakana, one byte each") << "ｶﾞｯｺｳﾀﾞｲｶﾞｸ" << "ｶﾞｯｺｳﾀﾞｲｶ";
    QTest::newRow("padded") << "ABC" << "ABC      ";
}

void tst_ListReport::cellsAreCutByBytes()
{
    QFETCH(QString, name);
    QFETCH(QString, printed);
    ListReport report = TestList(0);
    report.rows.push_back({1, name, Currency::fromYen(1), QStringLiteral("掛")});
    TPrevX canvas;
    QVERIFY(report.Draw(canvas, PrintSettings()));
    const PageItem *cell = FindText(canvas.Page(0), printed);
    QVERIFY2(cell, qPrintable(PageTexts(canvas.Page(0)).join(QLatin1Char('|'))));
    QCOMPARE(cell->from, QPoint(90 + Margin, 295 + Margin));
}

void tst_ListReport::pageHead()
{
    PrintSettings settings;
    settings.MarginLeft = 10;
    settings.MarginTop = 20;
    settings.PenRate = 2;
    settings.TBoxColor = 0xF0CCA0; // red A0, green CC, blue F0
    settings.Font = 0;
    TPrevX canvas;
    QVERIFY(TestList(3).Draw(canvas, settings));
    const TPrevPage &page = canvas.Page(0);
    const QStringList items = DescribePage(page);

    const QStringList expected = {
        QStringLiteral("fill 100,420-1900,479 #a0ccf0"), // title band in the header colour
        QStringLiteral("rect 100,420-1900,2839 w6"),     // frame: 3 x the pen factor
        QStringLiteral("line 100,479-1900,479 w6"),
        QStringLiteral("line 100,538-1900,538 w2"), // first of the 39 row rules
        QStringLiteral("line 100,2780-1900,2780 w2"),
        QStringLiteral("line 180,420-180,2839 w2"), // column rules from the top to the bottom
        QStringLiteral("line 1000,420-1000,2839 w2"),
        QStringLiteral("line 1300,420-1300,2839 w2"),
        QStringLiteral("text 823,200 試験一覧表"), // 5 x 20 pt = 353 wide, centred
        QStringLiteral("text 100,328 001  本店"),
        QStringLiteral("text 100,377 期間：2024年5月1日～2024年5月31日"),
        QStringLiteral("text 1680,328 Page:  1/  1"),
        QStringLiteral("text 1330,377             作成日：2024年6月3日"), // right-justified in 32 bytes
        QStringLiteral("text 131,436 #"),
        QStringLiteral("text 554,436 品名"),
        QStringLiteral("text 131,495 1"), // centred in its column
        QStringLiteral("text 190,495 品1      "), // padded to 9 bytes
        QStringLiteral("text 1010,495      1,000"),
    };
    for (const QString &e : expected)
        QVERIFY2(items.contains(e), qPrintable(e + QStringLiteral("\n") + items.join(QLatin1Char('\n'))));
    QCOMPARE(int(items.filter(QRegularExpression(QStringLiteral("^line 100,\\d+-1900,\\d+ w2$"))).size()), 39);

    // Fonts: the dialog's face; title bold 20 pt, page number underlined, rows regular.
    QCOMPARE(FindText(page, QStringLiteral("試験一覧表"))->font.Name, QStringLiteral("ＭＳ 明朝"));
    QVERIFY(FindText(page, QStringLiteral("試験一覧表"))->font.Bold);
    QCOMPARE(FindText(page, QStringLiteral("試験一覧表"))->font.Size, 20.0);
    QVERIFY(FindText(page, QStringLiteral("Page:  1/  1"))->font.Underline);
    QVERIFY(FindText(page, QStringLiteral("品名"))->font.Bold);
    QVERIFY(!FindText(page, QStringLiteral("品1      "))->font.Bold);
    // Texts are drawn on a clear brush so that they never blank out the rules.
    for (const PageItem &item : page.items)
        if (item.kind == PageItemKind::Text)
            QCOMPARE(item.brush.Style, TBrushStyle::bsClear);
}

void tst_ListReport::twoSlipsOnOneSheet()
{
    PrintSettings settings;
    TPrevX canvas;
    BeginReportDocument(canvas, settings, QStringLiteral("伝票"), A4Portrait, 2);
    QCOMPARE(canvas.Tag, 2);
    DrawTwoUp(canvas, 1485, [&](int half) {
        canvas.TextOutAt(50, 12, half == 0 ? QStringLiteral("納　品　書") : QStringLiteral("納　品　書（控）"));
        canvas.MoveTo(0, 610);
        canvas.LineTo(1800, 610);
    });
    QCOMPARE(canvas.MarginTop, 150);
    // A failing half leaves the margin as it was.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, DrawTwoUp(canvas, 1285, [&](int half) {
                                 if (half == 1)
                                     throw std::runtime_error("half");
                             }));
    QCOMPARE(canvas.MarginTop, 150);
    canvas.EndDoc();
    QCOMPARE(DescribePage(canvas.Page(0)), (QStringList{
                                               QStringLiteral("text 200,162 納　品　書"),
                                               QStringLiteral("line 150,760-1950,760 w1"),
                                               QStringLiteral("text 200,1647 納　品　書（控）"),
                                               QStringLiteral("line 150,2245-1950,2245 w1"),
                                           }));
}

QTEST_MAIN(tst_ListReport)
#include "tst_listreport.moc"
