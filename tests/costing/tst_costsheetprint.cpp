// The cost-sheet report over sheets stored on SQLite and PostgreSQL: each layout's whole page for a
// small sheet against its golden display list, the header figures, what the reader takes from the
// registers (names, remarks, thumbnails), and the pages of the nested sheets: their order, one page
// per sheet whatever the recipe tree, and only sheets the window lists.
//
// MENSALTO_REPORT_SHOTS, when set, names a folder that receives each golden page as a PDF file,
// to look at.
#include "../print/PageItems.h"
#include "CostSheetGolden.h"
#include "KeepPicture.h"
#include "TestDatabase.h"

#include "common/IniFile.h"
#include "common/Messages.h"
#include "common/RecipeUnfold.h"
#include "common/TextFormat.h"
#include "costing/CostSheetPrint.h"
#include "costing/CostSheetStore.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "data/RecipeLoad.h"
#include "print/PagePlayback.h"
#include "print/PrintSettings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

// Runs cost sheets through a real store and a real canvas, then reads the drawn items back. Each
// test builds its own database for the engine of the current global row, fills it through the
// helpers below, prints onto a TPrevX or calls the page reader directly, and compares texts by
// their exact position. The tests share no state, so they may run in whatever order. Positions and
// padded texts are literal, so a change of layout has to be carried into the expected values here.
class tst_CostSheetPrint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global rows: Qt runs each test once per engine row, multiplied by the test's own data rows.
    // The tests pick the engine up with QFETCH_GLOBAL.
    void initTestCase_data() { AddEngineRows(); }
    void goldenPages_data();
    void goldenPages();
    void headerFigures_data();
    void headerFigures();
    void readerTakesNamesAndRemarks();
    void unreadableThumbnailIsLeftOut();
    void nestedPages_data();
    void nestedPages();
    void missingSheetPrintsNothing();
    void smallUnitCostsKeepTheirDecimals_data();
    void smallUnitCostsKeepTheirDecimals();
};

namespace {

// Takes the highest key as that of the row just inserted. That holds only directly after the
// insert, with growing keys and no other connection writing to the table.
int lastId(Db &db, const QString &table, const QString &key)
{
    return db.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, table)).toInt();
}

// Encodes a plain picture as PNG, which keeps the pixel size exactly. readerTakesNamesAndRemarks
// relies on that when it expects 150 x 113 and 113 x 150 back.
QByteArray pictureBytes(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The amount is given, not worked out: 50 g at 0.3 must be passed with "15". Price and amount are
// dereferenced unchecked, so both texts have to parse. The unit is read as UTF-8 because it may be
// Japanese, as "人前" is; the number stays a text.
CostLine line(int itemNo, int clsid, int foodsId, const char *number, const char *unit, const char *price,
              const char *subTotal, const QString &note = QString())
{
    CostLine l;
    l.ItemNo = itemNo;
    l.clsid = clsid;
    l.FoodsID = foodsId;
    l.NumberStr = QString::fromLatin1(number);
    l.Unit = QString::fromUtf8(unit);
    l.Price = *Currency::parse(QString::fromLatin1(price));
    l.Yield = 100;
    l.SubTotal = *Currency::parse(QString::fromLatin1(subTotal));
    l.Note = note;
    return l;
}

// Works on its own copy of the record; the new number is the one SaveCostSheet writes into it.
// Passing true skips the question about other sheets using this one. A save that does not succeed
// only leaves a warning in the log, so a caller that depends on the number has to check it.
int save(Db &db, CostSheetRecord r)
{
    const SheetSaveResult result = SaveCostSheet(db, r, true);
    if (result.status != SheetSaveResult::Status::Saved)
        qWarning() << result.message;
    return r.sheet.CostNo;
}

// Sheet numbers of the two stored sheets; 0 stands for not stored yet.
struct Fixture {
    int dish = 0;
    int sauce = 0;
};

// A dish of onions, minced meat and a portioned sauce: price 1100 with tax, material cost 300, two
// photos, memos, a recipe and remarks; its class, division, author and the onion's supplier are
// registered.
Fixture addFixture(Db &db)
{
    // The register rows come first, because the sheets below name them by their codes M1, D1 and
    // E01 and the reader has to turn those into names.
    db.exec(QStringLiteral("INSERT INTO ClsMenu (BunruiNo, BunruiName) VALUES ('M1', '洋食')"));
    db.exec(QStringLiteral("INSERT INTO ClsDish (KubunNo, KubunName) VALUES ('D1', '主菜')"));
    db.exec(QStringLiteral("INSERT INTO Employee (Code, Name) VALUES ('E01', '山田太郎')"));
    db.exec(QStringLiteral("INSERT INTO Supplier (SupplierNo, SupplierName) VALUES ('S1', '青果市場')"));
    const int supplier = lastId(db, QStringLiteral("Supplier"), QStringLiteral("ID"));
    // One prepared insert serves both foods. All seven values are bound again for the second, so
    // nothing of the first is carried over.
    DbQuery food(db, QStringLiteral("INSERT INTO FoodsPri (FoodsNo, FoodsName, Number, Unit, Price, Memo, SupplierID) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    // 300 yen for 1000 g gives the unit price of 0.3 that the onion lines use; the meat's 1500 yen
    // for 1000 g gives 1.5.
    food.bind(0, QStringLiteral("F001")).bind(1, QStringLiteral("たまねぎ")).bind(2, 1000.0).bind(3, QStringLiteral("g"));
    food.bind(4, Currency::fromYen(300)).bind(5, QStringLiteral("淡路島産")).bind(6, supplier).exec();
    const int onion = lastId(db, QStringLiteral("FoodsPri"), QStringLiteral("ID"));
    food.bind(0, QStringLiteral("F002")).bind(1, QStringLiteral("合挽肉")).bind(2, 1000.0).bind(3, QStringLiteral("g"));
    // No memo and no supplier here, so that the reader is also seen leaving these remarks blank
    // for a line whose food has none.
    food.bind(4, Currency::fromYen(1500)).bind(5, QString()).bind(6, Null).exec();
    const int meat = lastId(db, QStringLiteral("FoodsPri"), QStringLiteral("ID"));

    Fixture f;
    CostSheetRecord sauce;
    sauce.sheet.CostName = QStringLiteral("デミグラスソース");
    sauce.sheet.BunruiNo = QStringLiteral("M1");
    sauce.sheet.GoodsCode = QStringLiteral("4900000000017");
    sauce.sheet.SauceCk = true;
    sauce.sheet.Sauce = 10;
    sauce.sheet.Tani = QStringLiteral("人前");
    sauce.sheet.SumTotal = Currency::fromYen(500);
    sauce.sheet.Genka = Currency::fromYen(500);
    sauce.sheet.Perfoods = Currency::fromYen(50);
    sauce.sheet.FreeInt = 2;
    sauce.lines = {line(1, 1, onion, "1000", "g", "0.3", "300"), line(2, 1, meat, "133.3333", "g", "1.5", "200")};
    f.sauce = save(db, sauce);

    CostSheetRecord dish;
    CostSheet &s = dish.sheet;
    s.CostName = QStringLiteral("ハンバーグ定食");
    s.BunruiNo = QStringLiteral("M1");
    s.KubunNo = QStringLiteral("D1");
    s.MakerNo = QStringLiteral("E01");
    s.TourokuDate = QDate(2024, 5, 1);
    s.GoodsCode = QStringLiteral("4901234567894");
    // The price includes tax: 1100 splits into 1000 and 100 of tax. Against the material cost of
    // 300 this gives the 30.0 and 70.0 per cent that headerFigures expects.
    s.Price = Currency::fromYen(1100);
    s.TaxFlg = true;
    s.Taxation = QStringLiteral("課税");
    s.Unit = QStringLiteral("食");
    s.SumTotal = Currency::fromYen(300);
    s.Genka = Currency::fromYen(300);
    s.FreeInt = 3;
    s.Ingr1 = *Currency::parse(u"650.5");
    s.Ingr2 = *Currency::parse(u"28.2");
    s.Ingr5 = *Currency::parse(u"3.1");
    s.Memo_1 = QStringLiteral("デミグラスソースをたっぷりと\n目玉焼きを添える");
    s.Memo_2 = QStringLiteral("お子様向けは小さめに");
    s.Resipi = QStringLiteral("1. たまねぎをみじん切りにして炒める\n2. 合挽肉と合わせてよく練る\n3. 両面を焼き、ソースをかける");
    s.Bikou = QStringLiteral("ランチ限定");
    // One picture is wide and the other tall, so a mix-up of the two photos would show in their
    // sizes.
    s.Bmp = pictureBytes(150, 113, Qt::darkYellow);
    s.Bmp1 = pictureBytes(113, 150, Qt::darkCyan);
    // The amounts add up to the material cost set above: 15 + 225 + 60 = 300. The third line has
    // clsid 2, so its id is a sheet number and not a food: 1.2 portions of the sauce at 50 make
    // 60.
    dish.lines = {line(1, 1, onion, "50", "g", "0.3", "15", QStringLiteral("みじん切り")),
                  line(2, 1, meat, "150", "g", "1.5", "225"),
                  line(3, 2, f.sauce, "1.2", "人前", "50", "60")};
    f.dish = save(db, dish);
    return f;
}

// All tests that print use these settings. The positions they look up and the golden lists hold
// for zero margins and this box colour.
PrintSettings zeroMargins()
{
    PrintSettings s;
    s.MarginLeft = 0;
    s.MarginTop = 0;
    s.TBoxColor = 0xE0E0E0;
    return s;
}

// The display list with every text in brackets (its blanks count) and its face and size.
QStringList describeWithFonts(const TPrevPage &page)
{
    QStringList out;
    for (const PageItem &item : page.items) {
        // The golden lists are written in exactly this form, for instance "text 800,202 [...] face
        // size", with " u" added for underlined text. A change to the format means new golden
        // lists for all four rows.
        if (item.kind == PageItemKind::Text)
            out << QStringLiteral("text %1,%2 [%3] %4 %5%6")
                       .arg(item.from.x())
                       .arg(item.from.y())
                       .arg(item.text, item.font.Name)
                       .arg(item.font.Size)
                       .arg(item.font.Underline ? QStringLiteral(" u") : QString());
        else
            out << DescribeItem(item);
    }
    return out;
}

// Finds a text by the exact point it was drawn from; one unit off counts as not found. With
// several texts at one point the first in drawing order wins. The pointer leads into the page's
// own list, so it is good only as long as the page is there and unchanged.
const PageItem *textAt(const TPrevPage &page, int x, int y)
{
    for (const PageItem &item : page.items)
        if (item.kind == PageItemKind::Text && item.from == QPoint(x, y))
            return &item;
    return nullptr;
}

// Turns "nothing drawn there" into a readable value, so a comparison fails with "(none)" instead
// of following a null pointer.
QString textAtOrNone(const TPrevPage &page, int x, int y)
{
    const PageItem *item = textAt(page, x, y);
    return item ? item->text : QStringLiteral("(none)");
}

// Inserts sheet costNo with component lines naming `components`.
void addSheet(Db &db, int costNo, const QList<int> &components)
{
    // Written straight into the tables, not through SaveCostSheet: the tests need sheet numbers of
    // their own choosing and recipes that contain themselves, which the store refuses to save.
    DbQuery(db, QStringLiteral("INSERT INTO CostMast (CostNo, CostName, BunruiNo) VALUES (?, ?, 'M1')"))
        .bind(0, costNo)
        .bind(1, QStringLiteral("調書%1").arg(costNo))
        .exec();
    DbQuery l(db, QStringLiteral("INSERT INTO CostDetl (CostNo, ItemNo, FoodsID, clsid, NumberStr, Yield) "
                                 "VALUES (?, ?, ?, 2, '1', 100)"));
    int item = 0;
    for (int c : components)
        l.bind(0, costNo).bind(1, ++item).bind(2, c).exec();
}

// The sheet number each page shows ("調書No. ...").
QList<int> pageSheets(const TPrevX &canvas)
{
    // Reads the number off the drawn page and not from the request, so it shows what really was
    // printed. The label "調書No. " takes six characters, hence mid(6): "調書No. 12" gives 12. A page
    // without a text at that point gives -1, which matches no expected sheet.
    QList<int> sheets;
    for (int i = 0; i < canvas.PageCount(); ++i) {
        const PageItem *id = textAt(canvas.Page(i), 20, 109);
        sheets << (id ? id->text.mid(6).trimmed().toInt() : -1);
    }
    return sheets;
}

} // namespace

// Two layouts, each with the options off and on. The row names also serve as file names in
// goldenPages.
void tst_CostSheetPrint::goldenPages_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<bool>("allOn");
    QTest::addColumn<QString>("golden");
    QTest::newRow("older") << 0 << false << QString::fromUtf8(kCostSheetOld);
    QTest::newRow("older, second photo") << 0 << true << QString::fromUtf8(kCostSheetOldMori2);
    QTest::newRow("newer") << 1 << false << QString::fromUtf8(kCostSheetNew);
    QTest::newRow("newer, every block") << 1 << true << QString::fromUtf8(kCostSheetNewAll);
}

void tst_CostSheetPrint::goldenPages()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, variant);
    QFETCH(bool, allOn);
    QFETCH(QString, golden);
    TestDatabase t(engine, TestSchema::Current);
    const Fixture f = addFixture(t.db());
    CostPrintOptions o;
    o.today = QDate(2024, 6, 3);
    // One flag switches all four options together, so a golden list with allOn covers them in
    // combination, not one by one.
    o.Mori2 = allOn;
    o.ElementPrint = allOn;
    o.PriceRatePrint = allOn;
    o.codeMode = allOn ? 2 : 0;
    TPrevX canvas;
    const PrintSettings settings = zeroMargins();
    // The sauce is in the list of sheets that may be printed, yet one page is expected: ContPrint
    // stays at its default, and nestedPages covers the pages of components.
    QVERIFY(PrintCostSheet(canvas, settings, t.db(), f.dish, variant, {f.dish, f.sauce}, o));
    QCOMPARE(canvas.Title, QStringLiteral("材料原価調書"));
    QCOMPARE(canvas.PaperSize(), DMPAPER_A4);
    QCOMPARE(canvas.Orientation(), DMORIENT_LANDSCAPE);
    QCOMPARE(canvas.PageCount(), 1);
    // Makes the row name fit for a file name: "older, second photo" becomes "older__second_photo",
    // with one underscore for the comma and one for the blank.
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u',', u'_').replace(u' ', u'_');
    // Kept before the comparison, because a failing QCOMPARE leaves the function and the page that
    // differs is the one worth looking at.
    QVERIFY(KeepReport(canvas, name));
    const QStringList actual = describeWithFonts(canvas.Page(0));
    // On a difference the actual list goes to the temporary folder, to be compared with the golden
    // one by a diff tool. Both engines use the same file name, so the later failure replaces the
    // earlier. Empty parts are skipped so that line breaks around the golden text do not count.
    if (actual != golden.split(u'\n', Qt::SkipEmptyParts)) {
        QFile out(QDir::temp().filePath(QStringLiteral("costsheet-") + name + QStringLiteral(".txt")));
        if (out.open(QIODevice::WriteOnly))
            out.write(actual.join(u'\n').toUtf8() + '\n');
    }
    QCOMPARE(actual, golden.split(u'\n', Qt::SkipEmptyParts));
}

// Both layouts show the same amounts at other positions, and the newer one adds a decimal. The
// number is padded to ten characters in each: seven blanks and "300", or five blanks and "300.0".
void tst_CostSheetPrint::headerFigures_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QPoint>("sumTotalAt");
    QTest::addColumn<QString>("sumTotal");
    QTest::addColumn<QPoint>("taxAt");
    QTest::addColumn<QString>("tax");
    QTest::addColumn<QPoint>("rateAt");
    QTest::addColumn<QPoint>("marginAt");
    QTest::newRow("older") << 0 << QPoint(800, 202) << "       300 円" << QPoint(1200, 250) << "       100 円"
                           << QPoint(800, 346) << QPoint(1200, 346);
    QTest::newRow("newer") << 1 << QPoint(1000, 202) << "     300.0 円" << QPoint(1390, 250) << "     100.0 円"
                           << QPoint(1000, 346) << QPoint(1390, 346);
}

// The rates are taken on the price without tax: 300 of 1000 is 30.0 per cent, which leaves 70.0.
// On the full 1100 the first would be 27.3, so these checks also tell which price was used.
void tst_CostSheetPrint::headerFigures()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, variant);
    QFETCH(QPoint, sumTotalAt);
    QFETCH(QString, sumTotal);
    QFETCH(QPoint, taxAt);
    QFETCH(QString, tax);
    QFETCH(QPoint, rateAt);
    QFETCH(QPoint, marginAt);
    TestDatabase t(engine, TestSchema::Current);
    const Fixture f = addFixture(t.db());
    CostPrintOptions o;
    o.today = QDate(2024, 6, 3);
    TPrevX canvas;
    QVERIFY(PrintCostSheet(canvas, zeroMargins(), t.db(), f.dish, variant, {f.dish}, o));
    const TPrevPage &page = canvas.Page(0);
    QCOMPARE(textAtOrNone(page, sumTotalAt.x(), sumTotalAt.y()), sumTotal);
    QCOMPARE(textAtOrNone(page, taxAt.x(), taxAt.y()), tax);
    QCOMPARE(textAtOrNone(page, rateAt.x(), rateAt.y()), QStringLiteral("      30.0 ％"));
    QCOMPARE(textAtOrNone(page, marginAt.x(), marginAt.y()), QStringLiteral("      70.0 ％"));
    // Date and author stand at the same place in both layouts, so their positions are not in the
    // data rows. The name is padded with Fmt here as well, to count its width by the same rule.
    QCOMPARE(textAtOrNone(page, 165, 298), QStringLiteral("2024年5月1日"));
    QCOMPARE(textAtOrNone(page, 165, 346), Fmt(u"%-28s", u"山田太郎"));
}

void tst_CostSheetPrint::readerTakesNamesAndRemarks()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    // Set before ReadFoundInfo is called below, which would otherwise still see the defaults. The
    // stored settings are not simply the decimals: 2 comes back as 2 for prices, but 5 comes back
    // as 3 for amounts. A7 is the seventh nutrient, so it is found at index 6.
    t->exec(QStringLiteral("UPDATE FoundInfo SET GenkaBeam1 = 2, GenkaBeam2 = 5, A7 = 'ビタミンC', B7 = 'mg'"));
    const Fixture f = addFixture(t.db());
    CostPrintOptions o;
    o.today = QDate(2024, 6, 3);
    // Two rates in one text, separated by a comma; they have to give two rate lines.
    o.PieceRate = QStringLiteral("100,50");
    const std::optional<CostPrintPage> page = ReadCostPrintPage(t.db(), f.dish, o, ReadFoundInfo(t.db()));
    QVERIFY(page);
    QCOMPARE(page->BunruiName, QStringLiteral("洋食"));
    QCOMPARE(page->KubunName, QStringLiteral("主菜"));
    QCOMPARE(page->MakerName, QStringLiteral("山田太郎"));
    QCOMPARE(page->fields.TaxPrice, Currency::fromYen(1000));
    QCOMPARE(page->fields.KaisouComp, QStringLiteral("三層構成品"));
    QCOMPARE(page->priceDecimals, 2);
    QCOMPARE(page->amountDecimals, 3);
    QCOMPARE(page->nutrients.names[6], QStringLiteral("ビタミンC"));
    QCOMPARE(page->rateLines.size(), 2);
    QCOMPARE(page->photo1.size(), QSize(150, 113));
    QCOMPARE(page->photo2.size(), QSize(113, 150));
    QCOMPARE(page->lines.size(), std::size_t(3));
    // Each line is folded into one text, so a failure shows all its fields at once. For a food,
    // Note1 is the register's quantity, unit and price with a single backslash between
    // ("1000g\300"), then come supplier and memo. The component takes its code from the sheet's
    // GoodsCode and has no such remarks.
    QStringList lines;
    for (const CostPrintLine &l : page->lines)
        lines << QStringList{QString::number(l.clsid), l.AGoodsCode, l.AFoodsName, l.Note, l.Note1, l.Note2, l.Note3}.join(u'|');
    QCOMPARE(lines, (QStringList{QStringLiteral("1|F001|たまねぎ|みじん切り|1000g\\300|青果市場|淡路島産"),
                                 QStringLiteral("1|F002|合挽肉||1000g\\1500||"),
                                 QStringLiteral("2|4900000000017|デミグラスソース||||")}));
}

void tst_CostSheetPrint::unreadableThumbnailIsLeftOut()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    const Fixture f = addFixture(t.db());
    // Loaded first and then changed, since the save compares the record's LastDate with the stored
    // one; a record built by hand would not carry it.
    std::optional<CostSheetRecord> r = LoadCostSheet(t.db(), f.dish);
    QVERIFY(r);
    // Two different cases in one sheet: the first photo has bytes that are no picture, the second
    // has no bytes at all. Mori2 is switched on below so that the second photo is asked for too.
    r->sheet.Bmp = QByteArrayLiteral("this is no picture");
    r->sheet.Bmp1.clear();
    QCOMPARE(SaveCostSheet(t.db(), *r, true).status, SheetSaveResult::Status::Saved);
    CostPrintOptions o;
    o.today = QDate(2024, 6, 3);
    o.Mori2 = true;
    for (int variant : {0, 1}) {
        TPrevX canvas;
        QVERIFY(PrintCostSheet(canvas, zeroMargins(), t.db(), f.dish, variant, {f.dish}, o));
        for (const PageItem &item : canvas.Page(0).items)
            QVERIFY2(item.kind != PageItemKind::Picture, qPrintable(DescribeItem(item)));
        // The rest of the page is there.
        QVERIFY(FindText(canvas.Page(0), Fmt(u"%-50.50s", u"ハンバーグ定食")));
    }
}

void tst_CostSheetPrint::nestedPages_data()
{
    QTest::addColumn<QList<QList<int>>>("sheets"); // per sheet: its number, then its components
    QTest::addColumn<int>("printed");
    QTest::addColumn<QList<int>>("listed");
    QTest::addColumn<bool>("contPrint");
    QTest::addColumn<QList<int>>("pages");
    // The numbers are chosen so that their order as texts differs from their order as numbers:
    // "10", "12", "20" and "21" come before "3" and "9".
    const QList<int> all{1, 2, 3, 9, 10, 12, 20, 21};
    // The printed sheet leads and the components follow sorted as texts, whatever the order of
    // their lines: 12, 9, 10 become 10, 12, 9.
    QTest::newRow("components in the order of their number texts")
        << QList<QList<int>>{{1, 12, 9, 10}, {9}, {10}, {12}} << 1 << all << true << QList<int>{1, 10, 12, 9};
    QTest::newRow("without ContPrint") << QList<QList<int>>{{1, 12, 9, 10}, {9}, {10}, {12}} << 1 << all << false
                                       << QList<int>{1};
    // Sheet 3 is reached from 1 and from 2 but gets one page. The sort runs over the whole tree
    // and not level by level: 20, two levels down, comes between 2 and 3.
    QTest::newRow("a component used twice and deeper")
        << QList<QList<int>>{{1, 2, 3}, {2, 3}, {3, 20}, {20}} << 1 << all << true << QList<int>{1, 2, 20, 3};
    QTest::newRow("two sheets using each other") << QList<QList<int>>{{1, 2}, {2, 1}} << 1 << all << true
                                                 << QList<int>{1, 2};
    // The cycle does not pass through the printed sheet, so stopping at sheet 1 alone would not
    // end the walk.
    QTest::newRow("a cycle below the sheet") << QList<QList<int>>{{1, 2}, {2, 3}, {3, 2}} << 1 << all << true
                                             << QList<int>{1, 2, 3};
    // Sheet 10 is a stored component but not in the list, so it gets no page while its neighbours
    // 12 and 9 do.
    QTest::newRow("a component outside the list") << QList<QList<int>>{{1, 12, 9, 10}, {9}, {10}, {12}} << 1
                                                  << QList<int>{1, 9, 12} << true << QList<int>{1, 12, 9};
    QTest::newRow("no components") << QList<QList<int>>{{1}, {2}} << 1 << all << true << QList<int>{1};
    // The chain is 1, 2, 3, 9, 10, 12, 20, 21. Sheet 20 is six levels below the printed one and
    // still gets a page; 21, at the seventh, does not, although it is stored and listed.
    QTest::newRow("seven levels down")
        << QList<QList<int>>{{1, 2}, {2, 3}, {3, 9}, {9, 10}, {10, 12}, {12, 20}, {20, 21}, {21}} << 1 << all << true
        << QList<int>{1, 10, 12, 2, 20, 3, 9};
}

void tst_CostSheetPrint::nestedPages()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(QList<QList<int>>, sheets);
    QFETCH(int, printed);
    QFETCH(QList<int>, listed);
    QFETCH(bool, contPrint);
    QFETCH(QList<int>, pages);
    TestDatabase t(engine, TestSchema::Current);
    for (const QList<int> &s : sheets)
        addSheet(t.db(), s.first(), s.mid(1));
    CostPrintOptions o;
    o.today = QDate(2024, 6, 3);
    o.ContPrint = contPrint;
    // The order is checked on its own first and then on the printed pages below, so a failure
    // tells whether the order or the printing is wrong.
    QCOMPARE(CostSheetPageOrder(LoadRecipeGraph(t.db(), {printed}), printed, contPrint, listed), pages);
    TPrevX canvas;
    QVERIFY(PrintCostSheet(canvas, zeroMargins(), t.db(), printed, 0, listed, o));
    QCOMPARE(pageSheets(canvas), pages);
}

// Sheet 99 is in the list but not in the database. The print has to report false and must not have
// started a page.
void tst_CostSheetPrint::missingSheetPrintsNothing()
{
    QFETCH_GLOBAL(DbEngine, engine);
    TestDatabase t(engine, TestSchema::Current);
    TPrevX canvas;
    QVERIFY(!PrintCostSheet(canvas, zeroMargins(), t.db(), 99, 1, {99}, CostPrintOptions()));
    QCOMPARE(canvas.PageCount(), 0);
}

void tst_CostSheetPrint::smallUnitCostsKeepTheirDecimals_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<int>("priceX");
    QTest::addColumn<int>("perfoodsY");
    QTest::newRow("older") << 0 << 800 << 1710;
    QTest::newRow("newer") << 1 << 1005 << 1747;
}

// With unit costs shown without decimals (the company's setting), a unit cost below one yen prints
// with the decimals it keeps instead of 0; one above keeps the setting; so does the cost per
// portion, of its two decimals.
void tst_CostSheetPrint::smallUnitCostsKeepTheirDecimals()
{
    QFETCH_GLOBAL(DbEngine, engine);
    QFETCH(int, variant);
    QFETCH(int, priceX);
    QFETCH(int, perfoodsY);
    TestDatabase t(engine, TestSchema::Current);
    // Needed for the foods and the menu class that the sheet below names; the fixture's own sheets
    // are not printed here.
    const Fixture f = addFixture(t.db());
    t->exec(QStringLiteral("UPDATE FoundInfo SET GenkaBeam1 = 0"));
    CostSheetRecord r;
    r.sheet.CostName = QStringLiteral("香味だれ");
    r.sheet.BunruiNo = QStringLiteral("M1");
    r.sheet.SauceCk = true;
    r.sheet.Sauce = 400;
    r.sheet.Tani = QStringLiteral("g");
    // 1.3845 yen for 400 g is about 0.00346 a gram, given as 0.0034: an amount that two decimals
    // would show as zero.
    r.sheet.SumTotal = *Currency::parse(u"1.3845");
    r.sheet.Genka = r.sheet.SumTotal;
    r.sheet.Perfoods = *Currency::parse(u"0.0034");
    r.sheet.FreeInt = 2;
    const int onion = t->scalar(QStringLiteral("SELECT MIN(ID) FROM FoodsPri")).toInt();
    r.lines = {line(1, 1, onion, "1", "g", "0.4582", "0.4582"), line(2, 1, onion, "1", "g", "0.495", "0.495"),
               line(3, 1, onion, "1", "g", "1.2345", "1.2345")};
    const int costNo = save(t.db(), r);
    // The save helper only warns on failure, so the number is checked before it is printed.
    QVERIFY(costNo > 0);
    Q_UNUSED(f);
    CostPrintOptions o;
    o.today = QDate(2024, 6, 3);
    TPrevX canvas;
    QVERIFY(PrintCostSheet(canvas, zeroMargins(), t.db(), costNo, variant, {costNo}, o));
    QVERIFY(KeepReport(canvas, QStringLiteral("small-unit-costs-") + QString::fromLatin1(QTest::currentDataTag())));
    const TPrevPage &page = canvas.Page(0);
    // The column is eight characters wide and the rows are 48 apart. 0.4582 and 0.495 lie below
    // one yen and keep their own decimals without added zeros; 1.2345 follows the setting of no
    // decimals and prints as 1.
    QCOMPARE(textAtOrNone(page, priceX, 452), QStringLiteral("  0.4582"));
    QCOMPARE(textAtOrNone(page, priceX, 500), QStringLiteral("   0.495"));
    QCOMPARE(textAtOrNone(page, priceX, 548), QStringLiteral("       1"));
    const QString perfoods = textAtOrNone(page, 260, perfoodsY);
    // Only the beginning is compared; what the layout writes after the yen amount is left open.
    QVERIFY2(perfoods.startsWith(QStringLiteral("      0.0034 円")), qPrintable(perfoods));
}

// Needs a GUI application object, as the pages work with fonts and pictures. The moc file is
// included because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(tst_CostSheetPrint)
#include "tst_costsheetprint.moc"
