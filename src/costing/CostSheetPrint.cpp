/*
 * Prints a cost sheet, and on request the sheets nested in it, as landscape A4 pages in one of two
 * layouts. PrintCostSheet has ReadCostPrintPage gather all a page shows into a CostPrintPage, and
 * only then lets DrawSheetOld or DrawSheetNew put it on the canvas, so drawing needs no database.
 * Both layouts draw through SheetPainter, in tenths of a millimetre. Within a block, bands come
 * first, then frames and rules, then text, because a filled band would cover what lies under it.
 */
#include "costing/CostSheetPrint.h"

#include "common/Conversions.h"
#include "common/Drawing.h"
#include "common/IniFile.h"
#include "common/RecipeUnfold.h"
#include "common/TextFormat.h"
#include "costing/CostMoney.h"
#include "costing/CostPhotos.h"
#include "costing/CostSheetStore.h"
#include "data/DbError.h"
#include "data/DbQuery.h"
#include "data/FoundInfo.h"
#include "data/RecipeLoad.h"
#include "print/ListReport.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

CostPrintOptions ReadCostPrintOptions(const IniFile &ini, QDate today)
{
    const QString cost = QStringLiteral("Cost");
    // Each read passes the field's present value as its default, so an entry absent from the
    // settings leaves the value CostPrintOptions starts with.
    CostPrintOptions o;
    o.ContPrint = ini.readBool(cost, QStringLiteral("ContPrint"), o.ContPrint);
    o.Bikou = ini.readInteger(cost, QStringLiteral("Bikou"), o.Bikou);
    o.Mori2 = ini.readBool(cost, QStringLiteral("Mori2"), o.Mori2);
    o.ItemName1 = ini.readString(cost, QStringLiteral("ItemName1"), o.ItemName1);
    o.ItemName2 = ini.readString(cost, QStringLiteral("ItemName2"), o.ItemName2);
    o.ItemName3 = ini.readString(cost, QStringLiteral("ItemName3"), o.ItemName3);
    o.ItemName4 = ini.readString(cost, QStringLiteral("ItemName4"), o.ItemName4);
    o.ElementPrint = ini.readBool(cost, QStringLiteral("ElementPrint"), o.ElementPrint);
    o.PriceRatePrint = ini.readBool(cost, QStringLiteral("PriceRatePrint"), o.PriceRatePrint);
    o.PieceRate = ini.readString(cost, QStringLiteral("PieceRate"), o.PieceRate);
    o.codeMode = ini.readInteger(QStringLiteral("Whole"), QStringLiteral("codeno"), 0, 0, 2);
    // The day is handed in rather than read from the clock here, so the tax calculation and the
    // printed date of all pages use the same one.
    o.today = today;
    return o;
}

// ---- Reading a sheet ------------------------------------------------------------------------------

namespace {

// The name a key stands for. The statement must have one "?" for the key and the name as its first
// column. An empty key runs no query, and a key without a row gives an empty name, so the page
// still prints.
QString lookupName(Db &db, const QString &sql, const QString &key)
{
    if (key.isEmpty())
        return QString();
    DbQuery q(db, sql);
    q.bind(0, key);
    return q.first() ? q.text(0) : QString();
}

// Keeps the setting to one digit from 0 to 3, which the number patterns can take directly: a
// setting of 7 prints 3 decimals, and -1 prints none.
int clampDecimals(int decimals)
{
    return std::clamp(decimals, 0, 3);
}

} // namespace

std::optional<CostPrintPage> ReadCostPrintPage(Db &db, int costNo, const CostPrintOptions &options,
                                               const FoundInfoRow &company)
{
    std::optional<CostSheetRecord> record = LoadCostSheet(db, costNo);
    if (!record)
        return std::nullopt;
    CostPrintPage page;
    // Moves the header out of the record, so from here on it is read through page.sheet (s);
    // record->sheet no longer holds it. The lines stay in the record for the loop below.
    page.sheet = std::move(record->sheet);
    const CostSheet &s = page.sheet;
    page.BunruiName = lookupName(db, QStringLiteral("SELECT BunruiName FROM ClsMenu WHERE BunruiNo = ?"), s.BunruiNo);
    page.KubunName = lookupName(db, QStringLiteral("SELECT KubunName FROM ClsDish WHERE KubunNo = ?"), s.KubunNo);
    page.MakerName = lookupName(db, QStringLiteral("SELECT Name FROM Employee WHERE Code = ?"), s.MakerNo);
    // The derived fields are worked out for the day of printing, not for the sheet's TourokuDate,
    // so a reprint after a change of tax rate can show other figures.
    page.fields = CalcSheetFields(s, TaxCalendar(company.TaxDate), options.today);

    // Both statements are prepared once and bound anew for each line. The outer join keeps a food
    // without a supplier: it still gives its name, and only the supplier remark stays empty.
    DbQuery food(db, QStringLiteral("SELECT B.FoodsNo, B.FoodsName, B.Number, B.Unit, B.Price, B.Memo, C.SupplierName "
                                    "FROM FoodsPri B LEFT OUTER JOIN Supplier C ON B.SupplierID = C.ID WHERE B.ID = ?"));
    DbQuery component(db, QStringLiteral("SELECT GoodsCode, CostName FROM CostMast WHERE CostNo = ?"));
    for (const CostLine &l : record->lines) {
        CostPrintLine p;
        p.clsid = l.clsid;
        p.FoodsID = l.FoodsID;
        p.NumberStr = l.NumberStr;
        p.Unit = l.Unit;
        p.Price = l.Price;
        p.Yield = l.Yield;
        p.SubTotal = l.SubTotal;
        p.Note = l.Note;
        if (l.clsid == CostLineKind::Food) {
            food.bind(0, l.FoodsID);
            // When the register no longer has the food, the line is printed all the same with the
            // quantity, price and amount stored in it; only the code, name and register remarks
            // are blank.
            if (food.first()) {
                p.AGoodsCode = food.text(0);
                p.AFoodsName = food.text(1);
                // Contents, unit and purchase price in one text, number and price cut to ten
                // characters each. The backslash is the character that Japanese fonts such as MS
                // Gothic show as a yen sign.
                p.Note1 = FloatToStrSafe(food.real(2)).left(10) + food.text(3) + QStringLiteral("\\") +
                          food.money(4).toString().left(10);
                p.Note2 = food.text(6);
                p.Note3 = food.text(5).left(40);
            }
            food.finish();
        } else {
            component.bind(0, l.FoodsID);
            if (component.first()) {
                p.AGoodsCode = component.text(0);
                p.AFoodsName = component.text(1);
            }
            component.finish();
        }
        page.lines.push_back(std::move(p));
    }
    // The page uses the stored thumbnails, not Jpg and Jpg1, so photos print whether or not the
    // full pictures are kept.
    page.photo1 = ImageFromData(s.Bmp);
    page.photo2 = ImageFromData(s.Bmp1);
    page.nutrients = NutrientLabelsFor(company);
    FillRateTable(false, page.rateLines, options.PieceRate, page.fields.TaxPrice, s.Genka);
    page.priceDecimals = clampDecimals(company.GenkaBeam1);
    page.amountDecimals = clampDecimals(company.GenkaBeam2);
    return page;
}

// ---- Nested sheets --------------------------------------------------------------------------------

QList<int> CollectNestedSheets(const RecipeGraph &graph, int costNo)
{
    // The sheet itself is taken out of the list, as CostSheetPageOrder already puts it first and
    // it would otherwise print twice.
    QList<int> sheets = graph.sheetsBelow(costNo, 6);
    sheets.removeAll(costNo);
    // Sorted by the digits as text, not by value: sheets 9, 10 and 100 come out as 10, 100, 9. The
    // order of the printed pages follows from this.
    std::sort(sheets.begin(), sheets.end(),
              [](int a, int b) { return QString::number(a) < QString::number(b); });
    return sheets;
}

// The sheet asked for always comes first, even if it is not in `listed`; nested sheets follow only
// if they are. Sheet 5 with 9, 10 and 12 below it and 9 and 10 listed gives 5, 10, 9.
QList<int> CostSheetPageOrder(const RecipeGraph &graph, int costNo, bool contPrint, const QList<int> &listed)
{
    QList<int> pages{costNo};
    if (!contPrint)
        return pages;
    const QSet<int> shown(listed.begin(), listed.end());
    for (int nested : CollectNestedSheets(graph, costNo))
        if (shown.contains(nested))
            pages << nested;
    return pages;
}

// ---- Drawing --------------------------------------------------------------------------------------

QString CostNumberPattern(int decimals)
{
    // arg() replaces only the marker with the lowest number, so %1 takes the decimals while %8
    // stays as the field width: 2 gives "%8.2n". A second arg() would replace the width.
    return QStringLiteral("%8.%1n").arg(clampDecimals(decimals));
}

QString CostUnitCostText(Currency price, int decimals)
{
    // The decimals can exceed the clamped setting here: a price of 0.4582 at setting 0 uses
    // "%8.4n", while 12.5 keeps "%8.0n".
    return Fmt(QStringLiteral("%8.%1n").arg(UnitCostDecimals(price, clampDecimals(decimals))), price);
}

namespace {

const QString Gothic = QStringLiteral("ＭＳ ゴシック");

// The lines of a memo: split at its line breaks, a break at the very end starting no line.
QStringList memoLines(const QString &text)
{
    // The two-character break stands first in the pattern; otherwise "\r\n" would count as two
    // breaks and put a blank line between all lines of such a memo.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    // An empty memo splits into one empty string, which is removed below, so it gives no lines.
    // Only one empty end is dropped: "a\n\n" keeps "a" and one blank line.
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Picks the remark column by the Bikou setting: the line's own note, contents and price, supplier,
// or the register's memo. `shown` tells a setting without a remark column from a remark that is
// merely empty.
QString remarkOf(const CostPrintLine &line, int bikou, bool &shown)
{
    shown = true;
    switch (bikou) {
    case 0: return line.Note;
    case 1: return line.Note1;
    case 2: return line.Note2;
    case 3: return line.Note3;
    default: shown = false; return QString();
    }
}

// The pens, bands, fonts and texts of one page, and the lowest y the page may reach.
class SheetPainter {
public:
    SheetPainter(TPrevX &canvas, const PrintSettings &settings) : c(canvas), s(settings) {}

    TPrevX &c;
    const PrintSettings &s;
    // Nothing passes below this y (frames are cut there, other things left out).
    int bottom = std::numeric_limits<int>::max();

    int thin() const { return s.Pen(1); }
    int thick() const { return s.Pen(3); }

    // A band that would pass the bottom is left out whole, whereas frame() and vline() shorten to
    // it. The brush is set back to clear at the end, so that later shapes and texts do not fill
    // their background.
    void band(int x1, int y1, int x2, int y2)
    {
        if (y2 > bottom)
            return;
        TBrush &brush = c.PageCanvas().Brush;
        brush.Style = TBrushStyle::bsSolid;
        brush.Color = s.HeaderColor();
        c.FillRect(x1, y1, x2, y2);
        brush.Style = TBrushStyle::bsClear;
    }
    void frame(int width, int x1, int y1, int x2, int y2)
    {
        y2 = std::min(y2, bottom);
        if (y1 >= y2)
            return;
        c.PageCanvas().Brush.Style = TBrushStyle::bsClear;
        SetPagePen(c, width);
        c.Rectangle(x1, y1, x2, y2);
    }
    void hline(int width, int x1, int x2, int y)
    {
        if (y > bottom)
            return;
        SetPagePen(c, width);
        DrawPageLine(c, x1, y, x2, y);
    }
    void vline(int width, int x, int y1, int y2)
    {
        y2 = std::min(y2, bottom);
        if (y1 >= y2)
            return;
        SetPagePen(c, width);
        DrawPageLine(c, x, y1, x, y2);
    }
    void font(const QString &face, double size, bool underline = false) { SetPageFont(c, face, size, false, underline); }
    // A text in the current font; left out when its baseline, seven eighths of the font size below
    // its top, would pass the bottom.
    void text(int x, int y, const QString &t)
    {
        // Points become tenths of a millimetre (254 to the inch, 72 points to the inch). At 9
        // points the depth is 27.8, rounded to 28, so with a bottom of 1642 the lowest text starts
        // at y 1614. The size is that of the current font, so font() must be called before text().
        const int depth = int(std::lround(c.PageCanvas().Font.Size * 254.0 / 72.0 * 7.0 / 8.0));
        if (y + depth > bottom)
            return;
        c.PageCanvas().Brush.Style = TBrushStyle::bsClear;
        c.TextOutAt(x, y, t);
    }
    void centred(int x1, int x2, int y, const QString &t)
    {
        // Unlike text(), this does not look at `bottom`; it is used for column captions, drawn
        // while no limit is set.
        c.PageCanvas().Brush.Style = TBrushStyle::bsClear;
        c.TextOutCentered(x1, x2, y, t);
    }
    // Up to `count` lines of a memo, each through the pattern, from (x, y) at the pitch.
    void memo(int x, int y, int pitch, int count, QStringView pattern, const QString &memoText)
    {
        const QStringList lines = memoLines(memoText);
        // A blank memo line still takes up its row. A line too long for the pattern is cut, not
        // wrapped onto the next one.
        for (int i = 0; i < count && i < lines.size(); ++i)
            text(x, y + pitch * i, Fmt(pattern, lines[i]));
    }
    // The thumbnail stretched into the rectangle, fitted and centred; nothing for a missing picture.
    void photo(const QImage &picture, int x1, int y1, int x2, int y2)
    {
        if (picture.isNull())
            return;
        EdgeRect r{x1, y1, x2, y2};
        if (!FitRectToPicture(r, picture.width(), picture.height(), true))
            return;
        c.StretchDraw(r.left, r.top, r.right, r.bottom, picture);
    }
};

// Nutrient k runs from 1 to 8, while the name and unit arrays start at 0. A nutrient without a
// name is skipped and its place stays empty; the others do not move up.
void drawNutrient(SheetPainter &p, const CostPrintPage &page, int k, int x, int y)
{
    const QString &name = page.nutrients.names[std::size_t(k - 1)];
    if (name.isEmpty())
        return;
    p.text(x, y, Fmt(u"%-14.14S %7.1n %-4S", name, page.sheet.ingr(k), page.nutrients.units[std::size_t(k - 1)]));
}

void drawPrintDate(SheetPainter &p, const CostPrintOptions &options)
{
    // Changes the current font, so the caller has to set its own again before its next text. The
    // date stands above y 0, the top edge of the frames.
    p.font(Gothic, 9);
    p.text(2320, -35, Fmt(u"%22.22s", LongDateText(options.today)));
}

// The content box: portions, sale unit, taxation and sale kind.
void drawContents(SheetPainter &p, const CostPrintPage &page, const QString &caption, int captionY, int rowPitch)
{
    const CostSheet &s = page.sheet;
    const int y1 = captionY + rowPitch;
    const int y2 = captionY + 2 * rowPitch;
    p.text(20, captionY, caption);
    p.text(20, y1, Fmt(u"%18s", u"内容量："));
    p.text(20, y2, Fmt(u"%18s", u"単位当り材料原価："));
    // Portions and cost per portion are printed only for a sheet with SauceCk set; the captions
    // appear in either case.
    if (s.SauceCk) {
        p.text(260, y1, Fmt(u"%12.2n %-4.4s", s.portions(), s.Tani));
        // Two decimals at least, more when two would read as zero: 0.0042 is 42 ten-thousandths,
        // not above the limit of 50, so it prints with four.
        p.text(260, y2, Fmt(QStringLiteral("%12.%1n %-4.4s").arg(UnitCostDecimals(s.Perfoods, 2)), s.Perfoods, u"円"));
    }
    p.text(580, captionY, Fmt(u"%10s%-6s", u"商品単位：", s.Unit));
    p.text(580, y1, Fmt(u"%10s%-6s", u"課税区分：", s.Taxation));
    p.text(580, y2, Fmt(u"%10s%-6s", u"販売区分：", s.HiHanbai ? u"非販売商品" : u"販売商品"));
}

// The columns of the recipe lines of one layout.
struct LineColumns {
    // The number of lines the layout prints; a sheet can hold up to 99, and those after this
    // number are left out.
    int maxRows;
    int codeX;
    int nameX;
    QString codePattern;
    QString namePattern;
    bool codeAsNumber; // the food number instead of the code
    bool names;        // code and name are printed
    int numberX, unitX, priceX, yieldX, amountX, remarkX;
};

void drawLines(SheetPainter &p, const CostPrintPage &page, const CostPrintOptions &options, const LineColumns &col,
               const QString &face)
{
    // The lines and drawTotal() share this pattern, so amounts and total line up on their
    // decimals. The total itself is the stored SumTotal, not a sum of the lines printed here.
    const QString amountPattern = CostNumberPattern(page.amountDecimals);
    p.font(face, 9);
    int n = 0;
    for (const CostPrintLine &l : page.lines) {
        if (++n > col.maxRows)
            break;
        const int y = 404 + 48 * n;
        p.text(10, y, Fmt(u"%2s", l.clsid));
        if (col.names) {
            if (col.codeAsNumber)
                p.text(col.codeX, y, Fmt(col.codePattern, l.FoodsID));
            else
                p.text(col.codeX, y, Fmt(col.codePattern, l.AGoodsCode));
            p.text(col.nameX, y, Fmt(col.namePattern, l.AFoodsName));
        }
        p.text(col.numberX, y, Fmt(u"%8s", l.NumberStr));
        p.text(col.unitX, y, Fmt(u"%-4.4s", l.Unit));
        p.text(col.priceX, y, CostUnitCostText(l.Price, page.priceDecimals));
        // A yield or an amount of zero leaves its cell blank rather than printing 0.
        if (l.Yield != 0)
            p.text(col.yieldX, y, Fmt(u"%3.n%%", l.Yield));
        if (!l.SubTotal.isZero())
            p.text(col.amountX, y, Fmt(amountPattern, l.SubTotal));
        bool shown = false;
        const QString remark = remarkOf(l, options.Bikou, shown);
        if (shown)
            p.text(col.remarkX, y, Fmt(u"%-14.14s", remark));
    }
}

// Values at x 165, x2 and x3.
void drawHeaderValues(SheetPainter &p, const CostPrintPage &page, const QString &face, int x2, int x3, bool newer)
{
    const CostSheet &s = page.sheet;
    // The newer layout prints its amounts to one decimal, the older one to whole yen. The sales
    // price is entered apart below and has no decimals in either.
    const QStringView money = newer ? u"%10.1n 円" : u"%10.0n 円";
    p.font(face, 9);
    p.text(165, 154, Fmt(u"%-50.50s", s.CostName));
    if (newer)
        p.text(x3, 154, Fmt(u"%13.10s", page.fields.KaisouComp));
    else
        p.text(1230, 154, Fmt(u"%-10.10s", page.fields.KaisouComp));
    p.text(165, 202, Fmt(u"%-20.20s", page.BunruiName));
    p.text(x2, 202, Fmt(money, s.SumTotal));
    p.text(x3, 202, Fmt(u"%10.0n 円", s.Price));
    p.text(165, 250, Fmt(u"%-20.20s", page.KubunName));
    p.text(x2, 250, Fmt(u"%10.1n ％", s.LossRate));
    // TaxPrice holds the price without tax, as its caption 本体価格 shows, so the tax is what remains
    // of the sales price: 1100 less 1000 prints 100. If the subtraction throws, 0 is printed and
    // the page goes on.
    Currency tax;
    try {
        tax = s.Price - page.fields.TaxPrice;
    } catch (const std::exception &) {
        tax = Currency();
    }
    p.text(x3, 250, Fmt(money, tax));
    p.text(165, 298, LongDateText(s.TourokuDate));
    p.text(x2, 298, Fmt(money, s.Genka));
    p.text(x3, 298, Fmt(money, page.fields.TaxPrice));
    p.text(165, 346, Fmt(u"%-28s", page.MakerName));
    p.text(x2, 346, Fmt(u"%10.1n ％", page.fields.GenkaRate));
    p.text(x3, 346, Fmt(u"%10.1n ％", page.fields.Riekiritu));
}

void drawHeaderCaptions(SheetPainter &p, int x1, int x2)
{
    p.font(Gothic, 8);
    p.text(20, 154, QStringLiteral("商 品 名"));
    p.text(x2, 154, QStringLiteral("素材構成"));
    p.text(20, 202, QStringLiteral("分 類 名"));
    p.text(x1, 202, QStringLiteral("材 料 費"));
    p.text(x2, 202, QStringLiteral("販売価格"));
    p.text(20, 250, QStringLiteral("区 分 名"));
    p.text(x1, 250, QStringLiteral("減 損 率"));
    p.text(x2, 250, QStringLiteral("消 費 税"));
    p.text(20, 298, QStringLiteral("登録月日"));
    p.text(x1, 298, QStringLiteral("材料原価"));
    p.text(x2, 298, QStringLiteral("本体価格"));
    p.text(20, 346, QStringLiteral("作成者名"));
    p.text(x1, 346, QStringLiteral("原 価 率"));
    p.text(x2, 346, QStringLiteral("粗利益率"));
}

// The header block from y 144 to 384 over the width: bands, rules, captions and values; a and b are
// the left rules of the middle and the right caption columns.
void drawHeaderBlock(SheetPainter &p, const CostPrintPage &page, int width, int a, int b, const QString &face,
                     bool newer)
{
    // The grey caption columns go down before the rules and texts that lie on them. Each is 150
    // wide, and its values start 10 or 20 to the right of it.
    p.band(0, 144, 150, 384);
    p.band(a, 192, a + 150, 384);
    p.band(b, 144, b + 150, 384);
    p.frame(p.thick(), 0, 144, width, 384);
    p.hline(p.thick(), 0, width, 192);
    for (int y : {240, 288, 336})
        p.hline(p.thin(), 0, width, y);
    p.vline(p.thin(), 150, 144, 384);
    p.vline(p.thin(), a, 192, 384);
    p.vline(p.thin(), a + 150, 192, 384);
    p.vline(p.thin(), b, 144, 384);
    p.vline(p.thin(), b + 150, 144, 384);
    drawHeaderCaptions(p, a + 20, b + 20);
    drawHeaderValues(p, page, face, a + 160, newer ? b + 160 : b + 170, newer);
}

void drawStampBoxes(SheetPainter &p, int left)
{
    p.hline(p.thin(), left, left + 600, 0);
    p.hline(p.thin(), left, left + 600, 120);
    // Six vertical rules, 120 apart, make five square boxes.
    for (int i = 0; i <= 5; ++i)
        p.vline(p.thin(), left + 120 * i, 0, 120);
}

void drawTitle(SheetPainter &p)
{
    p.font(Gothic, 20, true);
    p.text(0, 0, QStringLiteral("材 料 原 価 調 書"));
}

void drawTotal(SheetPainter &p, const CostPrintPage &page, const QString &face, int x, int y)
{
    // A sheet without a total keeps its total cell blank, as the lines do with a zero amount.
    if (page.sheet.SumTotal.isZero())
        return;
    p.font(face, 9);
    p.text(x, y, Fmt(CostNumberPattern(page.amountDecimals), page.sheet.SumTotal));
}

} // namespace

// The older layout: header and lines on the left up to x 1430, photos, nutrients and recipe on the
// right from 1450, all in the Gothic face. It prints the sheet number whatever the code mode, and
// the ElementPrint, PriceRatePrint and ItemName options have no effect on it.
void DrawSheetOld(TPrevX &canvas, const PrintSettings &settings, const CostPrintPage &page,
                  const CostPrintOptions &options)
{
    SheetPainter p(canvas, settings);
    const CostSheet &s = page.sheet;

    // Title, number and date.
    drawTitle(p);
    p.font(Gothic, 9);
    p.text(20, 109, Fmt(u"調書No. %-8.8s", s.CostNo));
    drawPrintDate(p, options);

    drawStampBoxes(p, 830);
    drawHeaderBlock(p, page, 1430, 640, 1030, Gothic, false);

    // Line grid.
    p.band(0, 394, 1430, 442);
    p.band(0, 1546, 1430, 1594);
    p.band(1030, 394, 1180, 1594);
    p.frame(p.thick(), 0, 394, 1430, 1594);
    p.hline(p.thick(), 0, 1430, 442);
    p.hline(p.thick(), 0, 1430, 1546);
    for (int y = 490; y <= 1498; y += 48)
        p.hline(p.thin(), 0, 1430, y);
    for (int x : {50, 130, 560, 710, 790, 940, 1030, 1180})
        p.vline(p.thin(), x, 394, 1594);
    p.font(Gothic, 8);
    p.text(10, 406, QStringLiteral("層"));
    p.text(70, 406, QStringLiteral("No."));
    p.text(300, 406, QStringLiteral("材 料"));
    p.text(610, 406, QStringLiteral("数量"));
    p.text(720, 406, QStringLiteral("単位"));
    p.text(840, 406, QStringLiteral("単価"));
    p.text(960, 406, QStringLiteral("歩留"));
    p.text(1080, 406, QStringLiteral("金額"));
    p.text(1260, 406, QStringLiteral("備　考"));
    p.text(280, 1556, QStringLiteral("合　計"));
    drawTotal(p, page, Gothic, 1040, 1556);
    // The values follow the order of the members of LineColumns. The code column shows the number
    // of the food or component, so its pattern is "%4d" and codeAsNumber is true.
    LineColumns col{22, 60, 140, QStringLiteral("%4d"), QStringLiteral("%-26.26s"), true, true,
                    570, 720, 800, 960, 1040, 1190};
    drawLines(p, page, options, col, Gothic);

    // Content box.
    p.frame(p.thick(), 0, 1604, 1430, 1748);
    p.hline(p.thin(), 0, 560, 1652);
    p.vline(p.thin(), 560, 1604, 1748);
    p.vline(p.thin(), 995, 1604, 1748);
    p.font(Gothic, 8);
    drawContents(p, page, QStringLiteral("店内調理品"), 1614, 48);

    // Notes box.
    p.frame(p.thick(), 1450, 1604, 2670, 1748);
    p.vline(p.thick(), 1500, 1604, 1748);
    p.hline(p.thin(), 1500, 2670, 1652);
    p.hline(p.thin(), 1500, 2670, 1700);
    p.font(Gothic, 9);
    p.text(1460, 1614, QStringLiteral("備"));
    p.text(1460, 1710, QStringLiteral("考"));
    p.memo(1520, 1614, 48, 3, u"%-70.66s", s.Bikou);

    // Right column: photos, nutrients and recipe.
    const int k = p.thick();
    int nutrientsTop;
    int recipeTop;
    int recipeLines;
    // Both branches must set the three values used after them. One photo leaves room for 26 recipe
    // lines from y 556, the last at 556 + 25 x 40 = 1556; two photos leave 19 from 841, the last
    // at 1561. Both stay inside the frame that ends at 1594.
    if (!options.Mori2) {
        p.band(1836, 0, 2670, 48);
        p.band(1450, 298, 2670, 346);
        p.band(1450, 490, 2670, 538);
        p.frame(k, 1450, 0, 2670, 288);
        p.vline(k, 1836, 0, 288);
        p.hline(k, 1836, 2670, 48);
        p.frame(k, 1450, 298, 2670, 1594);
        for (int y : {346, 490, 538})
            p.hline(k, 1450, 2670, y);
        p.font(Gothic, 9);
        p.text(1870, 10, QStringLiteral(" 盛付け例-１"));
        p.text(1470, 308, QStringLiteral("成分表"));
        p.text(1470, 500, QStringLiteral("レシピ"));
        p.photo(page.photo1, 1455, 5, 1833, 287);
        p.memo(1850, 64, 44, 5, u"%-46.46s", s.Memo_1);
        nutrientsTop = 364;
        recipeTop = 556;
        recipeLines = 26;
    } else {
        p.band(1836, 0, 2670, 48);
        p.band(1836, 288, 2670, 336);
        p.band(1450, 586, 2670, 634);
        p.band(1450, 778, 2670, 826);
        p.frame(k, 1450, 0, 2670, 288);
        p.vline(k, 1836, 0, 288);
        p.hline(k, 1836, 2670, 48);
        p.frame(k, 1450, 288, 2670, 576);
        p.vline(k, 1836, 288, 576);
        p.hline(k, 1836, 2670, 336);
        p.frame(k, 1450, 586, 2670, 1594);
        for (int y : {634, 778, 826})
            p.hline(k, 1450, 2670, y);
        p.font(Gothic, 9);
        p.text(1870, 10, QStringLiteral(" 盛付け例-１"));
        p.text(1870, 298, QStringLiteral(" 盛付け例-２"));
        p.text(1470, 596, QStringLiteral("成分表"));
        p.text(1470, 788, QStringLiteral("レシピ"));
        p.photo(page.photo1, 1455, 5, 1833, 287);
        p.memo(1850, 64, 44, 5, u"%-46.46s", s.Memo_1);
        p.photo(page.photo2, 1455, 299, 1831, 581);
        p.memo(1850, 353, 44, 5, u"%-46.46s", s.Memo_2);
        nutrientsTop = 652;
        recipeTop = 841;
        recipeLines = 19;
    }
    p.font(Gothic, 9);
    // Three rows of two: nutrients 1 to 3 on the left and 4 to 6 on the right. Numbers 7 and 8 are
    // not printed in this layout.
    for (int i = 0; i < 3; ++i) {
        drawNutrient(p, page, 1 + i, 1465, nutrientsTop + 40 * i);
        drawNutrient(p, page, 4 + i, 2015, nutrientsTop + 40 * i);
    }
    p.memo(1465, recipeTop, 40, recipeLines, u"%-70.70s", s.Resipi);
}

// The newer layout: fixed blocks on the left up to x 1620, and on the right a column whose blocks
// depend on the options. There `top` moves down as each optional block is drawn, and the recipe
// takes what is left above y 1642.
void DrawSheetNew(TPrevX &canvas, const PrintSettings &settings, const CostPrintPage &page,
                  const CostPrintOptions &options)
{
    SheetPainter p(canvas, settings);
    const CostSheet &s = page.sheet;
    const QString face = settings.FontName();
    const int mode = options.codeMode;
    const int k = p.thick();

    drawTitle(p);
    drawStampBoxes(p, 1020);

    // Identification by the code mode.
    p.font(Gothic, 10);
    if (mode == 0)
        p.text(20, 106, Fmt(u"ID. %-8.8s", s.CostNo));
    else if (mode == 1)
        p.text(20, 106, Fmt(u"CODE. %-8.8s", s.GoodsCode));
    else if (mode == 2)
        p.text(20, 106, Fmt(u"JAN CODE. %-13.13s", s.GoodsCode));

    drawHeaderBlock(p, page, 1620, 840, 1230, face, true);

    // Line grid.
    p.band(0, 394, 1620, 442);
    p.band(0, 1594, 1620, 1642);
    p.band(1230, 394, 1380, 1594);
    p.frame(k, 0, 394, 1620, 1642);
    p.hline(k, 0, 1620, 442);
    p.hline(k, 0, 1620, 1594);
    for (int y = 490; y <= 1546; y += 48)
        p.hline(p.thin(), 0, 1620, y);
    // Code mode 2 needs room for 13 characters, so the rule after the code column moves from 196
    // to 276. The captions and LineColumns below use the same condition and must move with it.
    for (int x : {50, mode == 2 ? 276 : 196, 750, 900, 990, 1140, 1230, 1380})
        p.vline(p.thin(), x, 394, 1642);
    p.font(Gothic, 9);
    p.text(10, 406, QStringLiteral("層"));
    if (mode == 0)
        p.centred(50, 196, 406, QStringLiteral("ID"));
    else if (mode == 1)
        p.centred(50, 196, 406, QStringLiteral("CODE"));
    else if (mode == 2)
        p.centred(50, 276, 406, QStringLiteral("JAN CODE"));
    p.text(mode == 2 ? 480 : 440, 404, QStringLiteral("材 料"));
    p.text(795, 404, QStringLiteral("数量"));
    p.text(915, 404, QStringLiteral("単位"));
    p.text(1035, 404, QStringLiteral("単価"));
    p.text(1155, 404, QStringLiteral("歩留"));
    p.text(1275, 404, QStringLiteral("金額"));
    p.text(1455, 404, QStringLiteral("備　考"));
    p.text(mode == 2 ? 480 : 440, 1604, QStringLiteral("合　計"));
    // Pattern and codeAsNumber have to agree: "%8d" goes with the number in mode 0, the "s"
    // patterns with the code text in modes 1 and 2. The wider code column of mode 2 costs the name
    // 4 characters, 28 instead of 32. In any other mode code and name are left out.
    LineColumns col{24,
                    60,
                    mode == 2 ? 290 : 210,
                    mode == 0 ? QStringLiteral("%8d") : mode == 1 ? QStringLiteral("%-8.8s") : QStringLiteral("%-13.13s"),
                    mode == 2 ? QStringLiteral("%-28.28s") : QStringLiteral("%-32.32s"),
                    mode == 0,
                    mode >= 0 && mode <= 2,
                    760, 910, 1005, 1160, 1245, 1390};
    drawLines(p, page, options, col, face);
    drawTotal(p, page, face, 1245, 1604);

    // Content box.
    p.frame(k, 0, 1652, 1620, 1796);
    p.hline(p.thin(), 0, 560, 1700);
    p.vline(p.thin(), 560, 1652, 1796);
    p.vline(p.thin(), 990, 1652, 1796);
    p.font(face, 9);
    drawContents(p, page, options.ItemName1, 1667, 40);

    drawPrintDate(p, options);

    // Photo area.
    int top;
    // Each branch leaves `top` 10 below its photo frame: 672 gives 682 with two photos, 336 gives
    // 346 with one.
    if (options.Mori2) {
        p.band(2086, 0, 2670, 48);
        p.band(2086, 336, 2670, 384);
        p.frame(k, 1640, 0, 2670, 672);
        p.hline(k, 1640, 2670, 336);
        p.vline(k, 2086, 0, 672);
        p.hline(k, 2086, 2670, 48);
        p.hline(k, 2086, 2670, 384);
        p.font(Gothic, 9);
        p.text(2106, 10, options.ItemName2);
        p.text(2106, 346, options.ItemName3);
        top = 682;
    } else {
        p.band(2086, 0, 2670, 48);
        p.frame(k, 1640, 0, 2670, 336);
        p.vline(k, 2086, 0, 336);
        p.hline(k, 2086, 2670, 48);
        p.font(Gothic, 9);
        p.text(2106, 10, options.ItemName2);
        top = 346;
    }
    p.photo(page.photo1, 1643, 3, 2083, 333);
    p.font(face, 9);
    p.memo(2106, 78, 40, 6, u"%-34.34s", s.Memo_1);
    if (options.Mori2) {
        p.photo(page.photo2, 1643, 339, 2083, 669);
        p.memo(2106, 414, 40, 6, u"%-34.34s", s.Memo_2);
    }

    // The blocks stacked under the photos never pass the bottom of the line grid.
    p.bottom = 1642;
    bool nutrients = false;
    if (options.ElementPrint) {
        // Remembered because the number of recipe lines further down depends on whether this block
        // took its 240.
        nutrients = true;
        p.band(1640, top, 2670, top + 48);
        p.frame(k, 1640, top, 2670, top + 230);
        p.hline(k, 1640, 2670, top + 48);
        p.font(Gothic, 9);
        p.text(1660, top + 10, QStringLiteral("栄養成分表"));
        p.font(face, 9);
        // Unlike the older layout this one shows all eight: 1 to 4 on the left, 5 to 8 on the
        // right.
        for (int i = 0; i < 4; ++i) {
            drawNutrient(p, page, 1 + i, 1660, top + 63 + 40 * i);
            drawNutrient(p, page, 5 + i, 2200, top + 63 + 40 * i);
        }
        top += 240;
    }
    int recipeTop = top;
    int lineOffset = 68;
    int last;
    if (options.PriceRatePrint) {
        // The frame allows 41 for each rate though the texts stand 38 apart, which leaves a margin
        // at the end. Five rates give 205, so the frame is 253 high and the recipe starts 263
        // below `top`.
        const int h = 41 * int(page.rateLines.size());
        p.band(1640, top, 2670, top + 48);
        p.frame(k, 1640, top, 2670, top + 48 + h);
        p.hline(k, 1640, 2670, top + 48);
        p.font(Gothic, 9);
        p.text(1660, top + 10, Fmt(u"%6s %9s %9s %9s", u"掛率", u"原価率", u"粗利益率", u"卸値"));
        p.font(face, 9);
        for (int i = 0; i < page.rateLines.size(); ++i)
            p.text(1660, top + 68 + 38 * i, Fmt(u"%-62.62s", page.rateLines[i]));
        recipeTop = top + 58 + h;
        lineOffset = 58;
        // The last recipe line: the room left under the rates in rows of 48, truncated toward zero.
        const int room = options.Mori2 ? (nutrients ? 624 : 864) : (nutrients ? 1008 : 1296);
        // An index, not a count. One photo with nutrients and five rates: (1008 - 205) / 48 = 16,
        // so up to 17 recipe lines.
        last = (room - h) / 48;
    } else {
        // Chosen to end above 1642. One photo with nutrients: the recipe starts at 586, its first
        // line at 654 and line index 24 at 1614, which with a depth of 28 just reaches 1642.
        last = options.Mori2 ? (nutrients ? 15 : 21) : (nutrients ? 24 : 29);
    }
    p.band(1640, recipeTop, 2670, recipeTop + 48);
    p.frame(k, 1640, recipeTop, 2670, 1642);
    p.hline(k, 1640, 2670, recipeTop + 48);
    p.font(Gothic, 9);
    p.text(1660, recipeTop + 10, options.ItemName4);
    p.font(face, 9);
    // `last` can be 0 where no line fits: two photos, nutrients and sixteen rates give (624 - 656)
    // / 48 = 0. The one line offered would stand at y 1694, and text() drops it because of the
    // bottom.
    if (last >= 0)
        p.memo(1660, recipeTop + lineOffset, 40, last + 1, u"%-62.62s", s.Resipi);
    // Without this reset the notes box, which lies wholly below 1642, would lose its frame, rules
    // and texts.
    p.bottom = std::numeric_limits<int>::max();

    // Notes box.
    p.frame(k, 1640, 1652, 2670, 1796);
    p.vline(k, 1690, 1652, 1796);
    p.hline(p.thin(), 1690, 2670, 1700);
    p.hline(p.thin(), 1690, 2670, 1748);
    p.font(Gothic, 9);
    p.text(1650, 1662, QStringLiteral("備"));
    p.text(1650, 1758, QStringLiteral("考"));
    p.font(face, 9);
    p.memo(1700, 1662, 48, 3, u"%-60.60s", s.Bikou);
}

// Variant 0 prints the older layout, any other value the newer one. Returns false, with no
// document begun, when the sheet does not exist.
bool PrintCostSheet(TPrevX &canvas, const PrintSettings &settings, Db &db, int costNo, int variant,
                    const QList<int> &listed, const CostPrintOptions &options)
{
    // Read once and used for every page, so all sheets of one document share the same tax dates,
    // decimals and nutrient labels.
    const FoundInfoRow company = ReadFoundInfo(db);
    std::optional<CostPrintPage> first = ReadCostPrintPage(db, costNo, options, company);
    if (!first)
        return false;
    QList<int> pages{costNo};
    if (options.ContPrint) {
        // If the nested sheets cannot be looked up, the error is reported and `pages` still holds
        // just the sheet asked for, so that one is printed anyway.
        try {
            pages = CostSheetPageOrder(LoadRecipeGraph(db, {costNo}), costNo, true, listed);
        } catch (const DbError &e) {
            ReportDbError(e);
        }
    }
    const auto draw = [&](const CostPrintPage &page) {
        if (variant == 0)
            DrawSheetOld(canvas, settings, page, options);
        else
            DrawSheetNew(canvas, settings, page, options);
    };
    BeginReportDocument(canvas, settings, QString::fromUtf16(CostSheetReportTitle), A4Landscape);
    draw(*first);
    // Starts at 1 because page 0 was read before the document began and is already drawn.
    for (qsizetype i = 1; i < pages.size(); ++i) {
        // Read before the new page is started, so a nested sheet that is no longer there is passed
        // over without leaving an empty page.
        const std::optional<CostPrintPage> page = ReadCostPrintPage(db, pages[i], options, company);
        if (!page)
            continue;
        canvas.NewPage();
        draw(*page);
    }
    canvas.EndDoc();
    return true;
}
