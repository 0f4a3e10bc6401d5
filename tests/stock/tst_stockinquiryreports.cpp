// The three stock inquiry lists, printed from the grid texts: paging, the total line, subtotals and
// the cut of long names.
#include "KeepPicture.h"

#include "../print/PageItems.h"

#include "common/TextFormat.h"
#include "stock/StockInquiryReports.h"

#include <QTest>

namespace {

// Added to every expected coordinate below. It holds only while the tests print with PrintSettings
// left at its defaults.
const int Margin = 150; // the dialog's default 15 mm
const StockReportHead Head{QStringLiteral("001  本店"), QDate(2024, 6, 3)};

// A food row of the stock list's grid: code, name, contents, quantity (or cases and loose), unit
// price, amount, then the hidden ID.
QStringList foodRow(int id, const QString &name, bool cases = false)
{
    if (cases)
        return {QString(), QString::number(id), name, QStringLiteral("  1000 g/袋"), QStringLiteral("2"),
                QStringLiteral("50"), QStringLiteral("909"), QStringLiteral("1863"), QString::number(id)};
    return {QString(), QString::number(id), name, QStringLiteral("  1000 g/袋"), QStringLiteral("2.05"),
            QStringLiteral("909"), QStringLiteral("1863"), QString(), QString::number(id)};
}

// The total is a fixed text that does not match the rows of 1863 each, so a report that added up
// the rows instead of printing the given total would fail.
StockListSheet stockSheet(int rows, bool cases = false)
{
    StockListSheet s;
    s.head = Head;
    s.asOf = QDate(2024, 4, 10);
    s.priceBase = QStringLiteral("標準単価");
    s.cases = cases;
    for (int i = 1; i <= rows; ++i)
        s.rows << foodRow(i, QStringLiteral("材料%1").arg(i), cases);
    s.total = QStringLiteral("3363");
    return s;
}

const QString TotalLabel = QStringLiteral("====  合　計  ====");

} // namespace

// Each test fills a sheet with texts as the grid would hold them, draws it onto a TPrevX canvas
// and looks up the printed texts by content or by row. No database is involved. Expected positions
// are the layout's own coordinates plus Margin.
class tst_StockInquiryReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stockListPaging_data();
    void stockListPaging();
    void stockListRows();
    void stockListCases();
    void namesAreCutByBytes_data();
    void namesAreCutByBytes();
    void historyOf1002Rows();
};

void tst_StockInquiryReports::stockListPaging_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("totalY"); // without the margin
    // The first row stands at 295 and rows are 59 apart, 40 to a page. The total takes the place
    // after the last row.
    QTest::newRow("one row") << 1 << 1 << 295 + 59;
    // A full page does not push the total onto a page of its own: it goes to 295 + 59 x 40 = 2655
    // on the same page. Row 41 is the first to start a second page.
    QTest::newRow("40 rows, the total below the frame") << 40 << 1 << 295 + 59 * 40;
    QTest::newRow("41 rows") << 41 << 2 << 295 + 59;
}

void tst_StockInquiryReports::stockListPaging()
{
    QFETCH(int, rows);
    QFETCH(int, pages);
    QFETCH(int, totalY);
    TPrevX canvas;
    const PrintSettings settings;
    QVERIFY(StockListReport(stockSheet(rows)).Draw(canvas, settings));
    KeepReport(canvas, QStringLiteral("stocklist-%1").arg(rows));
    QCOMPARE(canvas.PageCount(), pages);
    QCOMPARE(canvas.Title, QStringLiteral("在庫一覧表"));
    for (int p = 0; p < pages; ++p) {
        const TPrevPage &page = canvas.Page(p);
        QVERIFY(FindText(page, QStringLiteral("在庫一覧表")));
        QVERIFY(FindText(page, QStringLiteral("001  本店")));
        QVERIFY(FindText(page, QStringLiteral("2024年4月10日現在　標準単価")));
        QVERIFY(FindText(page, Fmt(u"Page:%2d/%2d", p + 1, pages)));
        QCOMPARE(FindText(page, Fmt(u"Page:%2d/%2d", p + 1, pages))->from, QPoint(1615 + Margin, 128 + Margin));
        QVERIFY(FindText(page, QStringLiteral("在庫数")));
        // The total line must be on the last page and missing from the ones before it.
        QCOMPARE(FindText(page, TotalLabel) != nullptr, p + 1 == pages);
    }
    const TPrevPage &last = canvas.Page(pages - 1);
    QCOMPARE(FindText(last, TotalLabel)->from.y(), totalY + Margin);
    // TextsAtRow gives each text with its x position in front. The total arrives as "3363" and is
    // printed as a number with separators, right-aligned to 11 characters.
    QCOMPARE(TextsAtRow(last, totalY + Margin).last(), QStringLiteral("%1 %2").arg(1600 + Margin).arg(Fmt(u"%11.0n", 3363.0)));
    // The first row of the last page stands at the top of its table.
    QVERIFY(FindText(last, Fmt(u"%-50.50s", QStringLiteral("材料%1").arg(rows > 40 ? 41 : 1))));
}

// A grouped list: the heading in the name column, "小計" right-aligned without its amount; a food
// row prints its figures (the price and amount as numbers with separators).
void tst_StockInquiryReports::stockListRows()
{
    StockListSheet s = stockSheet(0);
    s.groupItem = QString();
    // Heading rows have three fields and not nine, so the report must not read the price or amount
    // fields of a row without checking that they are there.
    s.rows << QStringList{QString(), QString(), QStringLiteral("【青果問屋】")};
    s.rows << foodRow(7, QStringLiteral("玉葱"));
    // Field 6 is the amount in the layout without cases; five digits make the separator visible.
    s.rows.last()[6] = QStringLiteral("12345");
    s.rows << QStringList{QString(), QString(), QStringLiteral("小計"), QString(), QString(), QString(), QStringLiteral("98765")};
    TPrevX canvas;
    QVERIFY(StockListReport(s).Draw(canvas, PrintSettings()));
    KeepReport(canvas, QStringLiteral("stocklist-grouped"));
    const TPrevPage &page = canvas.Page(0);
    // Comparing the whole row also proves that a heading prints nothing beside its name.
    QCOMPARE(TextsAtRow(page, 295 + Margin), QStringList{QStringLiteral("%1 %2").arg(10 + Margin).arg(Fmt(u"%-50.50s", QStringLiteral("【青果問屋】")))});
    QCOMPARE(TextsAtRow(page, 295 + 59 + Margin),
             (QStringList{QStringLiteral("%1 %2").arg(10 + Margin).arg(Fmt(u"%-50.50s", QStringLiteral("玉葱"))),
                          QStringLiteral("%1 %2").arg(915 + Margin).arg(Fmt(u"%-13.13s", QStringLiteral("  1000 g/袋"))),
                          QStringLiteral("%1 %2").arg(1160 + Margin).arg(Fmt(u"%13.13s", QStringLiteral("2.05"))),
                          QStringLiteral("%1 %2").arg(1405 + Margin).arg(Fmt(u"%10.0n", 909.0)),
                          QStringLiteral("%1 %2").arg(1600 + Margin).arg(QStringLiteral("     12,345"))}));
    // The inner format sets "小計" to the right within 48 and the outer one fills up to 50, which
    // leaves two blanks behind it. The 98765 must not appear in this row.
    QCOMPARE(TextsAtRow(page, 295 + 2 * 59 + Margin),
             QStringList{QStringLiteral("%1 %2").arg(10 + Margin).arg(Fmt(u"%-50.50s", Fmt(u"%48.48s", QStringLiteral("小計"))))});

    // A chosen group item goes into the second line.
    s.groupItem = QStringLiteral("青果問屋");
    s.priceBase = QStringLiteral("最終仕入単価");
    // The canvas is used a second time, so Draw has to start over: the new text is expected on
    // page 0, not on a page after the earlier ones.
    QVERIFY(StockListReport(s).Draw(canvas, PrintSettings()));
    QVERIFY(FindText(canvas.Page(0), QStringLiteral("2024年4月10日現在　《青果問屋》　最終仕入単価")));
}

// Whole cases and loose pieces side by side under one title, split by a thin line.
void tst_StockInquiryReports::stockListCases()
{
    TPrevX canvas;
    QVERIFY(StockListReport(stockSheet(1, true)).Draw(canvas, PrintSettings()));
    KeepReport(canvas, QStringLiteral("stocklist-cases"));
    const TPrevPage &page = canvas.Page(0);
    const QStringList row = TextsAtRow(page, 295 + Margin);
    QVERIFY(row.contains(QStringLiteral("%1 %2").arg(1160 + Margin).arg(Fmt(u"%5.5s", QStringLiteral("2")))));
    QVERIFY(row.contains(QStringLiteral("%1 %2").arg(1265 + Margin).arg(Fmt(u"%7.7s", QStringLiteral("50")))));
    QVERIFY(row.contains(QStringLiteral("%1 %2").arg(1600 + Margin).arg(Fmt(u"%11.0n", 1863.0))));
    // The line runs from 281 to 2641, which is 40 rows of 59, so it covers the full table even
    // with a single row printed.
    QVERIFY(DescribePage(page).contains(QStringLiteral("line %1,%2-%1,%3 w1").arg(1255 + Margin).arg(281 + Margin).arg(2641 + Margin)));
}

void tst_StockInquiryReports::namesAreCutByBytes_data()
{
    QTest::addColumn<int>("report"); // 0 stock list, 1 in/out list, 2 history
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("bytes");
    // x is where the name column starts and bytes is its width; a full-width character takes two
    // bytes, so 50 bytes hold 25 of them.
    QTest::newRow("stock list") << 0 << 10 << 50;
    QTest::newRow("in/out list") << 1 << 15 << 46;
    QTest::newRow("history's counterpart") << 2 << 510 << 38;
}

// Full-width names are cut at whole characters within their byte width.
void tst_StockInquiryReports::namesAreCutByBytes()
{
    QFETCH(int, report);
    QFETCH(int, x);
    QFETCH(int, bytes);
    // 41 full-width characters are 82 bytes, longer than the widest of the three columns.
    const QString name = QStringLiteral("北海道産特選男爵いも").repeated(4) + QStringLiteral("Ａ");
    TPrevX canvas;
    if (report == 0) {
        StockListSheet s = stockSheet(0);
        s.rows << foodRow(1, name);
        QVERIFY(StockListReport(s).Draw(canvas, PrintSettings()));
    } else if (report == 1) {
        InOutListSheet s{Head, QDate(2024, 4, 1), QDate(2024, 4, 30), {}};
        s.rows << QStringList{QString(), QStringLiteral("1"), name, QStringLiteral("  1000 g/袋"), QStringLiteral("3"),
                              QStringLiteral("0"), QStringLiteral("0.95"), QStringLiteral("2.05")};
        QVERIFY(InOutListReport(s).Draw(canvas, PrintSettings()));
        KeepReport(canvas, QStringLiteral("inoutlist"));
        QVERIFY(FindText(canvas.Page(0), QStringLiteral("期間：2024年4月1日～2024年4月30日")));
        QCOMPARE(TextsAtRow(canvas.Page(0), 295 + Margin).last(), QStringLiteral("%1 %2").arg(1630 + Margin).arg(Fmt(u"%9.9s", QStringLiteral("2.05"))));
        // Unlike the other two lists, the in/out list has no total line.
        QVERIFY(!FindText(canvas.Page(0), TotalLabel));
    } else {
        InOutDetailSheet s{Head, QDate(2024, 4, 1), QDate(2024, 4, 30), {}, QStringLiteral("3"), QStringLiteral("0.95"),
                           QStringLiteral("2.05")};
        // The history holds the counterpart in field 4, where the other two lists hold the name in
        // field 2.
        s.rows << QStringList{QString(), QStringLiteral("2024/04/05"), QStringLiteral("売上"), QStringLiteral("12"), name,
                              QString(), QStringLiteral("0.45"), QStringLiteral("2.55")};
        QVERIFY(InOutDetailReport(s).Draw(canvas, PrintSettings()));
    }
    const QStringList row = TextsAtRow(canvas.Page(0), 295 + Margin);
    // The blank after the position belongs to the prefix; without it 160 would also match a text
    // at 1600. If nothing is found, printed stays empty and the comparison fails.
    const QString prefix = QStringLiteral("%1 ").arg(x + Margin);
    QString printed;
    for (const QString &t : row)
        if (t.startsWith(prefix))
            printed = t.mid(prefix.size());
    // The text must fill its column: what the cut leaves free is padded with blanks, counting two
    // bytes for each character kept.
    QCOMPARE(printed, CutCp932(name, bytes) + QString(bytes - 2 * CutCp932(name, bytes).size(), QLatin1Char(' ')));
    QCOMPARE(printed.trimmed().size(), bytes / 2);
}

// The carry-over row, 1000 lines and the marker: 26 pages; the total line after the last row.
void tst_StockInquiryReports::historyOf1002Rows()
{
    InOutDetailSheet s{Head, QDate(2024, 4, 1), QDate(2024, 4, 30), {}, QStringLiteral("0"), QStringLiteral("1"),
                       QStringLiteral("9")};
    // The carry-over is an ordinary row to the report, with its label in the counterpart field,
    // and so it counts towards the 40 rows of the first page.
    s.rows << QStringList{QString(), QString(), QString(), QString(), QStringLiteral("繰越"), QString(), QString(),
                          QStringLiteral("10")};
    for (int k = 1; k <= 1000; ++k)
        s.rows << QStringList{QString(), QStringLiteral("2024/04/02"), QStringLiteral("売上"), QString::number(k),
                              QString(), QString(), QStringLiteral("0.001"), QString::number(10 - k / 1000.0)};
    // The marker row ends after the counterpart, so the report has to accept a row without
    // quantity fields.
    s.rows << QStringList{QString(), QString(), QString(), QString(), QStringLiteral("  ----  以下省略  ----")};
    TPrevX canvas;
    QVERIFY(InOutDetailReport(s).Draw(canvas, PrintSettings()));
    KeepReport(canvas, QStringLiteral("inoutdetail"));
    QCOMPARE(canvas.PageCount(), 26);
    QCOMPARE(canvas.Title, QStringLiteral("入出庫明細表"));
    const TPrevPage &last = canvas.Page(25);
    QVERIFY(FindText(last, QStringLiteral("Page:26/26")));
    // The page number stands at 118 here, 10 higher than in the stock list.
    QCOMPARE(FindText(last, QStringLiteral("Page:26/26"))->from, QPoint(1615 + Margin, 118 + Margin));
    // 1002 = 25 x 40 + 2: the marker is the second row of the last page, the totals the third.
    QCOMPARE(FindText(last, Fmt(u"%-38.38s", QStringLiteral("  ----  以下省略  ----")))->from.y(), 295 + 59 + Margin);
    const QStringList totals = TextsAtRow(last, 295 + 2 * 59 + Margin);
    // The label and the three totals, printed as the texts given in the sheet: 0 in, 1 out and 9
    // left.
    QCOMPARE(totals.size(), 4);
    QVERIFY(totals[0].endsWith(TotalLabel));
    QCOMPARE(totals.mid(1), (QStringList{QStringLiteral("%1 %2").arg(1210 + Margin).arg(Fmt(u"%10.10s", QStringLiteral("0"))),
                                         QStringLiteral("%1 %2").arg(1410 + Margin).arg(Fmt(u"%10.10s", QStringLiteral("1"))),
                                         QStringLiteral("%1 %2").arg(1610 + Margin).arg(Fmt(u"%10.10s", QStringLiteral("9")))}));
    // The kind is centred in its column.
    QVERIFY(FindText(canvas.Page(0), QStringLiteral("売上")));
}

QTEST_MAIN(tst_StockInquiryReports)
#include "tst_stockinquiryreports.moc"
