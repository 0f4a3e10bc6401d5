// The two page layouts of the cost-sheet report drawn from sheets made in memory, read back from
// the display list: how many recipe lines, memo lines and recipe-text lines each block takes, the
// recipe block of the newer layout under its optional blocks (never below the line grid), the code
// modes, photo fitting, the remark choice, empty values, number formats and fonts.
#include "../print/PageItems.h"

#include "common/Conversions.h"
#include "common/IniFile.h"
#include "common/TextFormat.h"
#include "costing/CostSheetPrint.h"
#include "print/ListReport.h"
#include "print/PrintSettings.h"

#include <QTest>

// Checks exact coordinates, texts and fonts of drawn cost-sheet pages against tables of expected
// values. A test builds a sheet with sheetOf, changes the fields it is about, and hands it with
// the print options to draw, which runs one of the two layouts on a canvas and returns the first
// page. The helpers textsAt, textAt and ysOf then search that page's items, while DescribePage
// turns shapes into strings such as "rect 1640,346-2670,1642 w9". The tests share no state, so a
// row can run alone. Since positions are literal numbers, moving a block in a layout means
// changing the tables here too.
Q_DECLARE_METATYPE(CostPrintOptions)

class tst_CostSheetLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test finds the slot with the suffix _data by its name, calls it first and then runs the
    // test once for each row it added, so both names of a pair must change together.
    void lineRows_data();
    void lineRows();
    void memoBlocks_data();
    void memoBlocks();
    void newerRecipeBlock_data();
    void newerRecipeBlock();
    void longRateBlockStaysAboveTheNotes_data();
    void longRateBlockStaysAboveTheNotes();
    void codeModes_data();
    void codeModes();
    void photos_data();
    void photos();
    void remarks_data();
    void remarks();
    void emptyValues_data();
    void emptyValues();
    void numberFormats_data();
    void numberFormats();
    void titleDateAndFonts_data();
    void titleDateAndFonts();
    void captionsFromSettings_data();
    void captionsFromSettings();
};

namespace {

// The values travel through int columns of the data tables, hence the int(Old) casts there. draw
// compares with Old alone and takes another value as the newer layout.
enum Layout { Old = 0, New = 1 };

// With the left and top margins at zero, the tables can hold the layouts' own coordinates without
// an offset.
PrintSettings zeroMargins()
{
    PrintSettings s;
    s.MarginLeft = 0;
    s.MarginTop = 0;
    // The three colour bytes are equal, so their order makes no difference; titleDateAndFonts
    // looks for the fill as #e0e0e0.
    s.TBoxColor = 0xE0E0E0;
    return s;
}

CostPrintOptions options()
{
    CostPrintOptions o;
    // A fixed day keeps the printed date independent of the clock; titleDateAndFonts expects
    // exactly this one.
    o.today = QDate(2024, 6, 3);
    return o;
}

// Quantity 2 at 5 yen agrees with the 10 yen in SubTotal, but that amount is set by hand and not
// worked out. sheetOf counts on the 10 yen for its total, so change both together.
CostPrintLine foodLine(int n)
{
    CostPrintLine l;
    l.clsid = 1;
    l.FoodsID = n;
    // The number is padded to three digits: 7 gives F007 and 42 gives F042.
    l.AGoodsCode = QStringLiteral("F%1").arg(n, 3, 10, QChar(u'0'));
    l.AFoodsName = QStringLiteral("材料%1").arg(n);
    l.NumberStr = QStringLiteral("2");
    l.Unit = QStringLiteral("g");
    l.Price = Currency::fromYen(5);
    l.Yield = 100;
    l.SubTotal = Currency::fromYen(10);
    return l;
}

// A sheet of `lines` lines of 10 yen each, with the six nutrient names of a new company.
CostPrintPage sheetOf(int lines)
{
    CostPrintPage p;
    p.sheet.CostNo = 7;
    p.sheet.CostName = QStringLiteral("ハンバーグ");
    p.sheet.TourokuDate = QDate(2024, 5, 1);
    p.sheet.Price = Currency::fromYen(1100);
    p.sheet.Taxation = QStringLiteral("課税");
    for (int n = 1; n <= lines; ++n)
        p.lines.push_back(foodLine(n));
    // The total is a field of its own beside the lines. Because it covers all the lines given, 23
    // lines make 230 yen, and lineRows can tell it from the 220 yen of the 22 rows the older
    // layout prints.
    p.sheet.SumTotal = Currency::fromYen(10 * lines);
    p.sheet.Genka = p.sheet.SumTotal;
    // Names and units belong together by position, and the last two of the eight slots stay empty.
    // No amounts are set here, which is why emptyValues expects 0.0 for a named nutrient.
    p.nutrients.names = {QStringLiteral("エネルギー"), QStringLiteral("たんぱく質"), QStringLiteral("脂質"),
                         QStringLiteral("炭水化物"),   QStringLiteral("塩分"),       QStringLiteral("植物繊維"),
                         QString(),                    QString()};
    p.nutrients.units = {QStringLiteral("kcal"), QStringLiteral("g"), QStringLiteral("g"), QStringLiteral("g"),
                         QStringLiteral("g"),    QStringLiteral("g"), QString(),           QString()};
    return p;
}

// Counts from 1 and puts a line feed between the lines but none after the last: the stem 手順 with 3
// gives 手順1, 手順2 and 手順3. A caller that needs a final line break adds it, as memoBlocks does.
QString numbered(const QString &stem, int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << stem + QString::number(i);
    return lines.join(u'\n');
}

// Runs a whole report document of one sheet: begin, draw with the chosen layout, end, then take
// page 0. The same settings go to the document and to the layout, so a test that changes the font
// must pass its own copy here instead of relying on the default.
TPrevPage draw(const CostPrintPage &page, const CostPrintOptions &o, int layout,
               const PrintSettings &settings = zeroMargins())
{
    TPrevX canvas;
    BeginReportDocument(canvas, settings, QStringLiteral("材料原価調書"), A4Landscape);
    if (layout == Old)
        DrawSheetOld(canvas, settings, page, o);
    else
        DrawSheetNew(canvas, settings, page, o);
    canvas.EndDoc();
    // The page is returned by value because the canvas ends with this function.
    return canvas.Page(0);
}

// The texts that start at x, in drawing order, from y `fromY` on.
QList<const PageItem *> textsAt(const TPrevPage &page, int x, int fromY = -1000)
{
    // The pointers lead into page.items, so the page must outlive the list; the tests keep it in a
    // named local for that reason. The default fromY lies far below zero because items can sit
    // above the origin, as the date does at y -35.
    QList<const PageItem *> out;
    for (const PageItem &item : page.items)
        if (item.kind == PageItemKind::Text && item.from.x() == x && item.from.y() >= fromY)
            out << &item;
    return out;
}

// Both coordinates must match exactly, and the first item drawn there wins. The result is null
// when no text starts at that point.
const PageItem *textAt(const TPrevPage &page, int x, int y)
{
    for (const PageItem &item : page.items)
        if (item.kind == PageItemKind::Text && item.from == QPoint(x, y))
            return &item;
    return nullptr;
}

// Keeps two cases apart: no text drawn at the point gives "(none)", while a text drawn with
// nothing in it gives an empty string. emptyValues depends on the difference for the missing date.
QString textAtOrNone(const TPrevPage &page, int x, int y)
{
    const PageItem *item = textAt(page, x, y);
    return item ? item->text : QStringLiteral("(none)");
}

// Keeps the drawing order, so a comparison with pitch also fails when the right rows are drawn in
// the wrong order.
QList<int> ysOf(const QList<const PageItem *> &items)
{
    QList<int> ys;
    for (const PageItem *item : items)
        ys << item->from.y();
    return ys;
}

// The expected row positions: pitch(452, 48, 3) gives 452, 500 and 548. A count of 0 gives an
// empty list, which stands for a block that prints nothing.
QList<int> pitch(int first, int step, int count)
{
    QList<int> ys;
    for (int i = 0; i < count; ++i)
        ys << first + step * i;
    return ys;
}

// Builds the rates downward from 100, so a count of 3 passes "100,99,98" to FillRateTable with the
// amounts 1000 and 300 yen. The tests expect one text containing 円 for each rate that finds room.
QStringList rateLines(int count)
{
    QStringList rates;
    for (int i = 0; i < count; ++i)
        rates << QString::number(100 - i);
    QStringList lines;
    FillRateTable(false, lines, rates.join(u','), Currency::fromYen(1000), Currency::fromYen(300));
    return lines;
}

} // namespace

// The rows lie at and just past each layout's limit: 22 lines fill the older grid and a 23rd is
// dropped, while the newer one holds 24. The total stays at one place however few lines there are,
// for the older layout at 1556 both with 3 lines and with 22.
void tst_CostSheetLayout::lineRows_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QPoint>("totalAt");
    QTest::addColumn<int>("numberX");
    QTest::newRow("older, 3 lines") << int(Old) << 3 << 3 << QPoint(1040, 1556) << 570;
    QTest::newRow("older, 22 lines") << int(Old) << 22 << 22 << QPoint(1040, 1556) << 570;
    QTest::newRow("older, 23 lines") << int(Old) << 23 << 22 << QPoint(1040, 1556) << 570;
    QTest::newRow("newer, 24 lines") << int(New) << 24 << 24 << QPoint(1245, 1604) << 760;
    QTest::newRow("newer, 30 lines") << int(New) << 30 << 24 << QPoint(1245, 1604) << 760;
}

void tst_CostSheetLayout::lineRows()
{
    QFETCH(int, layout);
    QFETCH(int, lines);
    QFETCH(int, rows);
    QFETCH(QPoint, totalAt);
    QFETCH(int, numberX);
    const TPrevPage page = draw(sheetOf(lines), options(), layout);
    // The quantity column holds one text per printed line, on the rows 404 + 48 n.
    QCOMPARE(ysOf(textsAt(page, numberX, 440)), pitch(452, 48, rows));
    // The total is the sheet's, also when lines were left out.
    QCOMPARE(textAtOrNone(page, totalAt.x(), totalAt.y()), Fmt(u"%8.0n", Currency::fromYen(10 * lines)));
}

// In the rows that print 0 lines, firstY is 50 and not a line position: the search starts high in
// the column, so a second memo drawn at any height below that would be found. In the newer layout
// this still passes over the photo caption at y 10. A pattern such as "%-70.66s" cuts at 66
// columns and pads to 70.
void tst_CostSheetLayout::memoBlocks_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("mori2");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("firstY");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("printed");
    QTest::newRow("older, photo memo of 7 lines") << int(Old) << false << "Memo_1" << 7 << 1850 << 64 << 44 << "%-46.46s" << 5;
    QTest::newRow("newer, photo memo of 7 lines") << int(New) << false << "Memo_1" << 7 << 2106 << 78 << 40 << "%-34.34s" << 6;
    QTest::newRow("older, second photo memo") << int(Old) << true << "Memo_2" << 7 << 1850 << 353 << 44 << "%-46.46s" << 5;
    QTest::newRow("newer, second photo memo") << int(New) << true << "Memo_2" << 7 << 2106 << 414 << 40 << "%-34.34s" << 6;
    QTest::newRow("older, second memo without Mori2") << int(Old) << false << "Memo_2" << 7 << 1850 << 50 << 44 << "%-46.46s" << 0;
    QTest::newRow("newer, second memo without Mori2") << int(New) << false << "Memo_2" << 7 << 2106 << 50 << 40 << "%-34.34s" << 0;
    QTest::newRow("older, recipe of 30 lines") << int(Old) << false << "Resipi" << 30 << 1465 << 556 << 40 << "%-70.70s" << 26;
    // Mori2 moves the older recipe down by 285, from 556 to 841, and costs seven lines. The last
    // lines then start at 556 + 25 * 40 = 1556 and 841 + 18 * 40 = 1561, both above the older
    // grid's bottom at 1594.
    QTest::newRow("older, recipe of 30 lines, Mori2") << int(Old) << true << "Resipi" << 30 << 1465 << 841 << 40 << "%-70.70s" << 19;
    // The text ends with a line break, and this row shows that the break adds no fourth line.
    QTest::newRow("older, recipe of 3 lines") << int(Old) << false << "Resipi" << 3 << 1465 << 556 << 40 << "%-70.70s" << 3;
    QTest::newRow("older, notes of 5 lines") << int(Old) << false << "Bikou" << 5 << 1520 << 1614 << 48 << "%-70.66s" << 3;
    QTest::newRow("newer, notes of 5 lines") << int(New) << false << "Bikou" << 5 << 1700 << 1662 << 48 << "%-60.60s" << 3;
}

void tst_CostSheetLayout::memoBlocks()
{
    QFETCH(int, layout);
    QFETCH(bool, mori2);
    QFETCH(QString, field);
    QFETCH(int, given);
    QFETCH(int, x);
    QFETCH(int, firstY);
    QFETCH(int, step);
    QFETCH(QString, pattern);
    QFETCH(int, printed);
    // One line is enough here, as the blocks under test do not depend on the grid's rows.
    CostPrintPage p = sheetOf(1);
    // Long lines, so that the cut of each block shows; the last one ends with a line break.
    const QString text = numbered(QStringLiteral("ひき肉と玉ねぎをよく練り、小判形にまとめて両面を焼き付けたのち蓋をして蒸し焼きにする手順"), given) +
                         QStringLiteral("\r\n");
    // A field name that is none of the first three falls through to Bikou, so a misspelt name in
    // the table would fill the notes instead.
    QString *target = field == u"Memo_1" ? &p.sheet.Memo_1
                      : field == u"Memo_2" ? &p.sheet.Memo_2
                      : field == u"Resipi" ? &p.sheet.Resipi
                                           : &p.sheet.Bikou;
    *target = text;
    CostPrintOptions o = options();
    o.Mori2 = mori2;
    const TPrevPage page = draw(p, o, layout);
    const QList<const PageItem *> items = textsAt(page, x, firstY);
    QCOMPARE(ysOf(items), pitch(firstY, step, printed));
    // The stem has 44 full-width characters, or 88 columns, so even the widest pattern cuts it and
    // the number at its end is lost. The first piece of the split carries no carriage return,
    // since numbered joins with a line feed alone and each row gives more than one line.
    if (printed > 0)
        QCOMPARE(items.first()->text, Fmt(pattern, text.split(u'\n').first()));
}

// The tops add up from 346: the nutrients take 240, the second photo 336, and ten rates 468, which
// is a frame of 48 + 41 * 10 = 458 and a gap of 10. All three together give 346 + 240 + 336 + 468
// = 1390. The first line lies 68 under the top without rates and 58 with them. The line counts
// follow no single end position: "on/off, ten rates" stops at 1568, yet "on/on, ten rates" still
// prints at 1608, so take new counts from the layout and not from a formula.
void tst_CostSheetLayout::newerRecipeBlock_data()
{
    QTest::addColumn<bool>("mori2");
    QTest::addColumn<bool>("elements");
    QTest::addColumn<bool>("rates");
    QTest::addColumn<int>("recipeTop");
    QTest::addColumn<int>("firstLine");
    QTest::addColumn<int>("printed");
    QTest::newRow("off/off") << false << false << false << 346 << 414 << 30;
    QTest::newRow("off/on") << false << true << false << 586 << 654 << 25;
    QTest::newRow("on/off") << true << false << false << 682 << 750 << 22;
    QTest::newRow("on/on") << true << true << false << 922 << 990 << 16;
    QTest::newRow("off/off, ten rates") << false << false << true << 814 << 872 << 19;
    QTest::newRow("off/on, ten rates") << false << true << true << 1054 << 1112 << 13;
    QTest::newRow("on/off, ten rates") << true << false << true << 1150 << 1208 << 10;
    QTest::newRow("on/on, ten rates") << true << true << true << 1390 << 1448 << 5;
}

void tst_CostSheetLayout::newerRecipeBlock()
{
    QFETCH(bool, mori2);
    QFETCH(bool, elements);
    QFETCH(bool, rates);
    QFETCH(int, recipeTop);
    QFETCH(int, firstLine);
    QFETCH(int, printed);
    CostPrintPage p = sheetOf(1);
    // Forty lines are more than the 30 of the roomiest case, so each row tests a cut.
    p.sheet.Resipi = numbered(QStringLiteral("手順"), 40);
    // The rates are filled in even when PriceRatePrint is off, so the 0 expected at the end shows
    // that the option and not an empty list holds the block back.
    p.rateLines = rateLines(10);
    CostPrintOptions o = options();
    o.Mori2 = mori2;
    o.ElementPrint = elements;
    o.PriceRatePrint = rates;
    const TPrevPage page = draw(p, o, New);
    // The column at 1660 also holds captions, nutrients and rates, so the recipe lines are picked
    // out by their stem.
    QList<const PageItem *> recipe;
    for (const PageItem *item : textsAt(page, 1660))
        if (item->text.startsWith(QStringLiteral("手順")))
            recipe << item;
    QCOMPARE(ysOf(recipe), pitch(firstLine, 40, printed));
    QCOMPARE(textAtOrNone(page, 1660, recipeTop + 10), QStringLiteral("レシピ"));
    // The bottom of the frame is 1642 in each case: the optional blocks push the top down and the
    // recipe gets what is left.
    QVERIFY(DescribePage(page).contains(QStringLiteral("rect 1640,%1-2670,1642 w9").arg(recipeTop)));
    // The rate block lists every rate under its header.
    const QList<const PageItem *> column = textsAt(page, 1660);
    // The nutrient units are kcal and g, so 円 marks the rate texts among the others at this x.
    const int rateTexts = int(std::count_if(column.cbegin(), column.cend(),
                                            [](const PageItem *i) { return i->text.contains(QStringLiteral("円")); }));
    QCOMPARE(rateTexts, rates ? 10 : 0);
}

// With 16 rates the frame ends at 922 + 48 + 41 * 16 = 1626 and stays whole, but the recipe would
// begin only 6 above the grid's bottom. With 20 it would end at 1790, so the frame is cut and
// three rates are left out.
void tst_CostSheetLayout::longRateBlockStaysAboveTheNotes_data()
{
    QTest::addColumn<int>("rates");
    QTest::addColumn<int>("printedRates");
    QTest::newRow("16 rates") << 16 << 16;
    QTest::newRow("20 rates") << 20 << 17;
}

void tst_CostSheetLayout::longRateBlockStaysAboveTheNotes()
{
    QFETCH(int, rates);
    QFETCH(int, printedRates);
    CostPrintPage p = sheetOf(1);
    p.sheet.Resipi = numbered(QStringLiteral("手順"), 40);
    p.rateLines = rateLines(rates);
    CostPrintOptions o = options();
    // Both optional blocks are on, which puts the rate block at its lowest top, 922, the value
    // used throughout this test.
    o.Mori2 = true;
    o.ElementPrint = true;
    o.PriceRatePrint = true;
    const TPrevPage page = draw(p, o, New);
    int recipeLines = 0;
    int rateTexts = 0;
    for (const PageItem &item : page.items) {
        if (item.kind == PageItemKind::Text && item.text.startsWith(QStringLiteral("手順")))
            ++recipeLines;
        if (item.kind == PageItemKind::Text && item.from.x() == 1660 && item.text.contains(QStringLiteral("円")))
            ++rateTexts;
        // Everything of the blocks under the photos and the nutrients ends at the line grid's bottom
        // (a 9 point text at its baseline, 28 below its top).
        if (item.from.x() < 1640 || item.from.y() < 922 || item.from.y() >= 1652)
            continue;
        // A shape may be drawn in either direction, so the lower of its two ends counts.
        const int bottom = item.kind == PageItemKind::Text ? item.from.y() + 28 : std::max(item.from.y(), item.to.y());
        QVERIFY2(bottom <= 1642, qPrintable(DescribeItem(item)));
    }
    // No line fits under so many rates, and the block must vanish as a whole; the last check looks
    // for its caption where it would have stood, at 1646 for 16 rates and 1810 for 20.
    QCOMPARE(recipeLines, 0);
    QCOMPARE(rateTexts, printedRates);
    // The rate frame is cut at the grid's bottom when it would pass it.
    const int rateBottom = std::min(922 + 48 + 41 * rates, 1642);
    QVERIFY(DescribePage(page).contains(QStringLiteral("rect 1640,922-2670,%1 w9").arg(rateBottom)));
    QVERIFY(!textAt(page, 1660, 922 + 58 + 41 * rates + 10));
}

// Mode 0 prints the numbers, mode 1 the first eight characters of the codes and mode 2 all
// thirteen. The longer code widens its column by 80, from 196 to 276, and moves the name from 210
// to 290. The name then has 28 columns instead of 32. Its cut never splits a full-width character:
// A and 15 full-width ones fill 31 columns, and a blank takes the 32nd.
void tst_CostSheetLayout::codeModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("identification");
    QTest::addColumn<QString>("codeCaption");
    QTest::addColumn<int>("codeRule");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("nameX");
    QTest::addColumn<QString>("name");
    QTest::newRow("numbers") << 0 << "ID. 7       " << "ID" << 196 << "      42" << 210
                             << "Aビーフシチュー・デミグラスソー ";
    QTest::newRow("codes") << 1 << "CODE. 49012345" << "CODE" << 196 << "49098765" << 210
                           << "Aビーフシチュー・デミグラスソー ";
    QTest::newRow("JAN codes") << 2 << "JAN CODE. 4901234567894" << "JAN CODE" << 276 << "4909876543210" << 290
                               << "Aビーフシチュー・デミグラス ";
}

void tst_CostSheetLayout::codeModes()
{
    QFETCH(int, mode);
    QFETCH(QString, identification);
    QFETCH(QString, codeCaption);
    QFETCH(int, codeRule);
    QFETCH(QString, code);
    QFETCH(int, nameX);
    QFETCH(QString, name);
    CostPrintPage p = sheetOf(0);
    p.sheet.GoodsCode = QStringLiteral("4901234567894");
    CostPrintLine l = foodLine(42);
    l.AGoodsCode = QStringLiteral("4909876543210");
    l.AFoodsName = QStringLiteral("Aビーフシチュー・デミグラスソース仕立て");
    p.lines.push_back(l);
    CostPrintOptions o = options();
    o.codeMode = mode;
    const TPrevPage page = draw(p, o, New);
    QCOMPARE(textAtOrNone(page, 20, 106), identification);
    QCOMPARE(textAtOrNone(page, 60, 452), code);
    QCOMPARE(textAtOrNone(page, nameX, 452), name);
    // The caption moves by 40, half of the 80 the code column gains, because the name column loses
    // that width on its left side only.
    QCOMPARE(textAtOrNone(page, mode == 2 ? 480 : 440, 404), QStringLiteral("材 料"));
    const PageItem *caption = FindText(page, codeCaption);
    QVERIFY(caption);
    QCOMPARE(caption->from.y(), 406);
    // The caption has to lie strictly inside the code column, so its drawn width counts and not
    // just its start.
    QVERIFY(caption->from.x() > 50 && caption->from.x() + caption->size.width() < codeRule);
    const QStringList items = DescribePage(page);
    QVERIFY(items.contains(QStringLiteral("line %1,394-%1,1642 w3").arg(codeRule)));
    // The rule of the other column width must be absent, otherwise a line would run through the
    // codes or the names.
    QVERIFY(!items.contains(QStringLiteral("line %1,394-%1,1642 w3").arg(codeRule == 196 ? 276 : 196)));
}

// Pictures keep their proportions and are centred across their place. In the older layout the
// height of 282 sets the scale: 150 x 113 becomes 374 wide and 113 x 150 becomes 212, both centred
// on x 1644. In the newer layout the height is 330, and the second picture lies 336 lower.
void tst_CostSheetLayout::photos_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("mori2");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QStringList>("drawn");
    QTest::newRow("older, wide") << int(Old) << false << QSize(150, 113) << QStringList{"picture 1457,5-1831,287"};
    QTest::newRow("newer, wide") << int(New) << false << QSize(150, 113) << QStringList{"picture 1644,3-2082,333"};
    QTest::newRow("older, tall") << int(Old) << false << QSize(113, 150) << QStringList{"picture 1538,5-1750,287"};
    QTest::newRow("older, two square") << int(Old) << true << QSize(150, 150)
                                       << QStringList{"picture 1503,5-1785,287", "picture 1502,299-1784,581"};
    QTest::newRow("newer, two wide") << int(New) << true << QSize(150, 113)
                                     << QStringList{"picture 1644,3-2082,333", "picture 1644,339-2082,669"};
    QTest::newRow("no pictures") << int(Old) << true << QSize() << QStringList{};
}

void tst_CostSheetLayout::photos()
{
    QFETCH(int, layout);
    QFETCH(bool, mori2);
    QFETCH(QSize, picture);
    QFETCH(QStringList, drawn);
    CostPrintPage p = sheetOf(1);
    // The default QSize is invalid, so the "no pictures" row leaves both images null and expects
    // nothing drawn even with Mori2 on.
    if (picture.isValid()) {
        p.photo1 = QImage(picture, QImage::Format_RGB32);
        p.photo1.fill(Qt::darkGreen);
        // The second photo is set in the rows without Mori2 as well, where only one picture may
        // appear.
        p.photo2 = p.photo1;
    }
    CostPrintOptions o = options();
    o.Mori2 = mori2;
    const TPrevPage page = draw(p, o, layout);
    QStringList pictures;
    for (const PageItem &item : page.items)
        if (item.kind == PageItemKind::Picture)
            pictures << DescribeItem(item);
    QCOMPARE(pictures, drawn);
}

// Choices 0 to 3 take Note, Note1, Note2 and Note3, and 4 prints no remark at all. The expected
// texts are 14 columns wide: three full-width characters get eight blanks, while the long memo is
// cut after seven characters.
void tst_CostSheetLayout::remarks_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("bikou");
    QTest::addColumn<QString>("remark");
    QTest::newRow("older, own note") << int(Old) << 0 << "手作り        ";
    QTest::newRow("older, contents and price") << int(Old) << 1 << "1000g\\300     ";
    QTest::newRow("older, supplier") << int(Old) << 2 << "青果市場      ";
    QTest::newRow("older, memo") << int(Old) << 3 << "淡路島産の新玉";
    QTest::newRow("older, 4") << int(Old) << 4 << "(none)";
    QTest::newRow("newer, supplier") << int(New) << 2 << "青果市場      ";
    QTest::newRow("newer, 4") << int(New) << 4 << "(none)";
}

void tst_CostSheetLayout::remarks()
{
    QFETCH(int, layout);
    QFETCH(int, bikou);
    QFETCH(QString, remark);
    CostPrintPage p = sheetOf(0);
    CostPrintLine l = foodLine(1);
    l.Note = QStringLiteral("手作り");
    l.Note1 = QStringLiteral("1000g\\300");
    l.Note2 = QStringLiteral("青果市場");
    l.Note3 = QStringLiteral("淡路島産の新玉ねぎを使用");
    p.lines.push_back(l);
    CostPrintOptions o = options();
    o.Bikou = bikou;
    const TPrevPage page = draw(p, o, layout);
    QCOMPARE(textAtOrNone(page, layout == Old ? 1190 : 1390, 452), remark);
}

// The second nutrient's place is 40 above the third's. Both are listed to show that a nameless
// nutrient leaves a gap and those after it do not move up.
void tst_CostSheetLayout::emptyValues_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QPoint>("yieldAt");
    QTest::addColumn<QPoint>("amountAt");
    QTest::addColumn<QPoint>("totalAt");
    QTest::addColumn<QPoint>("secondNutrient");
    QTest::addColumn<QPoint>("thirdNutrient");
    QTest::newRow("older") << int(Old) << QPoint(960, 452) << QPoint(1040, 452) << QPoint(1040, 1556)
                           << QPoint(1465, 404) << QPoint(1465, 444);
    QTest::newRow("newer") << int(New) << QPoint(1160, 452) << QPoint(1245, 452) << QPoint(1245, 1604)
                           << QPoint(1660, 449) << QPoint(1660, 489);
}

void tst_CostSheetLayout::emptyValues()
{
    QFETCH(int, layout);
    QFETCH(QPoint, yieldAt);
    QFETCH(QPoint, amountAt);
    QFETCH(QPoint, totalAt);
    QFETCH(QPoint, secondNutrient);
    QFETCH(QPoint, thirdNutrient);
    CostPrintPage p = sheetOf(2);
    // Only the first line is emptied. The second, 48 lower at y 500, keeps its values and shows
    // that the blanks come from the zeros and not from a missing column.
    p.lines[0].Yield = 0;
    p.lines[0].SubTotal = Currency();
    p.sheet.SumTotal = Currency();
    p.sheet.TourokuDate = QDate();
    p.nutrients.names[1].clear();
    CostPrintOptions o = options();
    o.ElementPrint = true;
    const TPrevPage page = draw(p, o, layout);
    QCOMPARE(textAtOrNone(page, yieldAt.x(), 452), QStringLiteral("(none)"));
    QCOMPARE(textAtOrNone(page, amountAt.x(), 452), QStringLiteral("(none)"));
    QCOMPARE(textAtOrNone(page, yieldAt.x(), 500), QStringLiteral("100%"));
    QCOMPARE(textAtOrNone(page, amountAt.x(), 500), QStringLiteral("      10"));
    QCOMPARE(textAtOrNone(page, totalAt.x(), totalAt.y()), QStringLiteral("(none)"));
    // Without a date the text is still drawn, but empty; "(none)" would fail here.
    QCOMPARE(textAtOrNone(page, 165, 298), QString());
    QCOMPARE(textAtOrNone(page, secondNutrient.x(), secondNutrient.y()), QStringLiteral("(none)"));
    QCOMPARE(textAtOrNone(page, thirdNutrient.x(), thirdNutrient.y()),
             QStringLiteral("脂質               0.0 g   "));
}

void tst_CostSheetLayout::numberFormats_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("amount");
    QTest::newRow("older, 0") << int(Old) << 0 << "   1,235" << "  12,346";
    QTest::newRow("older, 1") << int(Old) << 1 << " 1,234.6" << "12,345.7";
    QTest::newRow("older, 2") << int(Old) << 2 << "1,234.57" << "12,345.68";
    QTest::newRow("newer, 3") << int(New) << 3 << "1,234.568" << "12,345.679";
}

void tst_CostSheetLayout::numberFormats()
{
    QFETCH(int, layout);
    QFETCH(int, decimals);
    QFETCH(QString, price);
    QFETCH(QString, amount);
    CostPrintPage p = sheetOf(1);
    // Four decimals are given so that even the row with three decimals has a digit to round.
    p.lines[0].Price = *Currency::parse(u"1234.5678");
    p.lines[0].SubTotal = *Currency::parse(u"12345.6789");
    p.sheet.SumTotal = p.lines[0].SubTotal;
    p.priceDecimals = decimals;
    p.amountDecimals = decimals;
    const TPrevPage page = draw(p, options(), layout);
    QCOMPARE(textAtOrNone(page, layout == Old ? 800 : 1005, 452), price);
    QCOMPARE(textAtOrNone(page, layout == Old ? 1040 : 1245, 452), amount);
    QCOMPARE(textAtOrNone(page, layout == Old ? 1040 : 1245, layout == Old ? 1556 : 1604), amount);
}

// The dialog's font reaches only the values of the newer layout. The older one prints them in
// Gothic whatever was chosen, and the title, date and captions are Gothic in both.
void tst_CostSheetLayout::titleDateAndFonts_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("dialogFont");
    QTest::addColumn<QString>("valueFace");
    QTest::newRow("older, Mincho in the dialog") << int(Old) << 0 << "ＭＳ ゴシック";
    QTest::newRow("newer, Mincho in the dialog") << int(New) << 0 << "ＭＳ 明朝";
    QTest::newRow("newer, Gothic in the dialog") << int(New) << 1 << "ＭＳ ゴシック";
}

void tst_CostSheetLayout::titleDateAndFonts()
{
    QFETCH(int, layout);
    QFETCH(int, dialogFont);
    QFETCH(QString, valueFace);
    PrintSettings settings = zeroMargins();
    settings.Font = dialogFont;
    const TPrevPage page = draw(sheetOf(1), options(), layout, settings);
    const PageItem *title = textAt(page, 0, 0);
    QVERIFY(title);
    QCOMPARE(title->text, QStringLiteral("材 料 原 価 調 書"));
    QCOMPARE(title->font.Name, QStringLiteral("ＭＳ ゴシック"));
    QCOMPARE(title->font.Size, 20.0);
    QVERIFY(title->font.Underline);
    // The date lies above the origin, so its y is negative when the margins are zero.
    const PageItem *date = textAt(page, 2320, -35);
    QVERIFY(date);
    QCOMPARE(date->text, QStringLiteral("          2024年6月3日"));
    QCOMPARE(date->font.Name, QStringLiteral("ＭＳ ゴシック"));
    QCOMPARE(date->font.Size, 9.0);
    const PageItem *name = textAt(page, 165, 154);
    QVERIFY(name);
    QCOMPARE(name->font.Name, valueFace);
    QCOMPARE(name->font.Size, 9.0);
    const PageItem *caption = FindText(page, QStringLiteral("商 品 名"));
    QVERIFY(caption);
    QCOMPARE(caption->font.Name, QStringLiteral("ＭＳ ゴシック"));
    QCOMPARE(caption->font.Size, 8.0);
    // Every band lies under the rules: each fill comes before the frame of its block.
    const QStringList items = DescribePage(page);
    // Items are painted in list order, so a fill that came after the frame would cover part of its
    // lines.
    QVERIFY(items.indexOf(QStringLiteral("fill 0,394-%1,442 #e0e0e0").arg(layout == Old ? 1430 : 1620)) <
            items.indexOf(QStringLiteral("rect 0,394-%1,%2 w9").arg(layout == Old ? 1430 : 1620).arg(layout == Old ? 1594 : 1642)));
}

// A missing key and an empty one differ: without ItemName1 the built-in caption appears, while
// "ItemName2=" leaves the place blank. Values that cannot be used, such as Bikou=x or codeno=7,
// come out as 0.
void tst_CostSheetLayout::captionsFromSettings_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("photoCaption");
    QTest::addColumn<QString>("recipeCaption");
    QTest::addColumn<QString>("contentCaption");
    QTest::addColumn<int>("bikou");
    QTest::addColumn<int>("codeMode");
    QTest::newRow("defaults") << "" << "盛付け例-1" << "レシピ" << "店内調理品" << 0 << 0;
    QTest::newRow("own captions") << "[Cost]\nItemName1=自家製ソース\nItemName2=盛付け\nItemName4=作り方\nBikou=4\n"
                                     "[Whole]\ncodeno=2\n"
                                  << "盛付け" << "作り方" << "自家製ソース" << 4 << 2;
    QTest::newRow("empty caption") << "[Cost]\nItemName2=\nItemName4=\nBikou=x\n[Whole]\ncodeno=7\n"
                                   << "(none)" << "(none)" << "店内調理品" << 0 << 0;
}

void tst_CostSheetLayout::captionsFromSettings()
{
    QFETCH(QString, ini);
    QFETCH(QString, photoCaption);
    QFETCH(QString, recipeCaption);
    QFETCH(QString, contentCaption);
    QFETCH(int, bikou);
    QFETCH(int, codeMode);
    IniFile file;
    file.parse(ini);
    const CostPrintOptions o = ReadCostPrintOptions(file, QDate(2024, 6, 3));
    QCOMPARE(o.Bikou, bikou);
    QCOMPARE(o.codeMode, codeMode);
    const TPrevPage page = draw(sheetOf(1), o, New);
    // Folds an empty text and an absent one into "(none)", since for a blank caption it does not
    // matter here whether the layout draws it.
    const auto nonEmpty = [&](int x, int y) {
        const QString t = textAtOrNone(page, x, y);
        return t.isEmpty() ? QStringLiteral("(none)") : t;
    };
    QCOMPARE(nonEmpty(2106, 10), photoCaption);
    // 356 is the recipe caption's place with no optional block above it (346 + 10), so these
    // settings must also leave the second photo, the nutrients and the rates off.
    QCOMPARE(nonEmpty(1660, 356), recipeCaption);
    QCOMPARE(nonEmpty(20, 1667), contentCaption);
}

QTEST_MAIN(tst_CostSheetLayout)
#include "tst_costsheetlayout.moc"
