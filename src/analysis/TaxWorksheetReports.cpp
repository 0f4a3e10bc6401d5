/*
 * Draws the consumption-tax worksheets onto a print canvas with fixed page coordinates. The
 * simplified sheet is a single pass over its lines. The two list reports share one shape: a pager
 * gives each line a page and a slot, the first line of a page draws the head and title band, and
 * every line then draws its band, column rules and texts. Order matters within a row, because a
 * solid band covers what was drawn beneath it. Pen, brush and font are state of the canvas, so the
 * helpers set what they need before drawing.
 */
#include "analysis/TaxWorksheetReports.h"

#include "common/Conversions.h"
#include "common/Drawing.h"
#include "common/TextFormat.h"
#include "print/ListReport.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

namespace {

const QString HeadFont = QStringLiteral("ＭＳ ゴシック");
// The simplified sheet and the list by rate place row texts at multiples of this pitch; the plain
// list steps by it from a base of 276.
constexpr int P = 58;    // row pitch
// Integer division makes this 14. A band's top is its text line minus Q, so text at 5 * 58 = 290
// belongs to a band starting at 276.
constexpr int Q = P / 4; // from a band's top to its text
constexpr int Width = 2670;
// The list bands are filled 2 units further than the horizontal rules, which end at Width.
constexpr int BandRight = 2672;

// Base of both the title and the total colour, so changing it shifts the two together.
const QColor FixedBorder = ColorFromValue(1726568);

// Fills a rectangle and leaves the brush clear. Call it before the rules and texts of the same
// area, since the solid fill would hide them.
void fill(TPrevX &canvas, const QColor &color, int x1, int y1, int x2, int y2)
{
    TBrush &brush = canvas.PageCanvas().Brush;
    brush.Style = TBrushStyle::bsSolid;
    brush.Color = color;
    canvas.FillRect(x1, y1, x2, y2);
    // Texts keep a clear background, so a band shows through them.
    brush.Style = TBrushStyle::bsClear;
}

// Horizontal rule. The pen is set on every call because column rules use Pen(1) and frame rules
// Pen(3), and the two alternate within a row.
void across(TPrevX &canvas, const PrintSettings &settings, int times, int x1, int x2, int y)
{
    SetPagePen(canvas, settings.Pen(times));
    DrawPageLine(canvas, x1, y, x2, y);
}

void columnLines(TPrevX &canvas, const PrintSettings &settings, std::initializer_list<int> xs, int y1, int y2)
{
    SetPagePen(canvas, settings.Pen(1));
    for (int x : xs)
        DrawPageLine(canvas, x, y1, x, y2);
}

QString grouped(Currency v)
{
    return FormatNumber(v, 0, true);
}

// The head of both lists: title, store, period, page, date of making.
void pageHead(TPrevX &canvas, const TaxReportHead &head, const QString &title, int page, int pages)
{
    SetPageFont(canvas, HeadFont, 20, true);
    canvas.TextOutCentered(0, Width, 0, title);
    SetPageFont(canvas, HeadFont, 10);
    canvas.TextOutAt(0, 121, StoreLine(head.storeNo, head.storeName));
    canvas.TextOutAt(0, 174, TaxReportPeriodLine(head));
    SetPageFont(canvas, HeadFont, 10, false, true);
    canvas.TextOutAt(2455, 121, Fmt(u"Page:%3d/%3d", page, pages));
    SetPageFont(canvas, HeadFont, 10);
    canvas.TextOutAt(2110, 174, CreatedLine(head.today));
}

// For detail rows: a missing amount and a zero both give an empty text, so the cell stays blank.
QString amountOrEmpty(const std::optional<Currency> &v, QStringView pattern)
{
    if (!v || v->isZero())
        return {};
    return Fmt(pattern, *v);
}

// For total rows: a missing amount becomes zero and is still printed, unlike in the detail rows.
Currency amountOf(const std::optional<Currency> &v)
{
    return v ? *v : Currency();
}

} // namespace

// Only the first four characters of the year item are used and the suffix is added again here, so
// the item has to begin with its four-digit year. A shorter item is taken whole.
QString TaxReportPeriodLine(const TaxReportHead &head)
{
    return head.yearItem.left(4) + QStringLiteral("年度（") + ShortDateText(head.start) + QStringLiteral("～") +
           ShortDateText(head.end) + QStringLiteral("）");
}

QColor TaxGridTotalColor()
{
    return ColorFromValue(2458008);
}

// Reads FixedBorder, which is initialised at program start; do not call this from another file's
// static initialiser, as the order between files is not defined.
QColor TaxReportTitleColor()
{
    return BlendColor(90, Qt::white, FixedBorder);
}

QColor TaxReportTotalColor()
{
    return BlendColor(60, Qt::white, FixedBorder);
}

QColor TaxStripeColor()
{
    return ColorFromValue(13495283);
}

// Gives 8 titles, or 10 when revised. The two taxable captions are then doubled, one per rate, so
// that the list index still equals the column index.
QStringList StandardSheetTitles(bool revised)
{
    QStringList t{QStringLiteral("日付"), QStringLiteral("伝票"), QStringLiteral("取引"), QStringLiteral("販売・仕入先")};
    if (revised)
        t << QStringLiteral("課税売上") << QStringLiteral("課税売上") << QStringLiteral("課税仕入") << QStringLiteral("課税仕入");
    else
        t << QStringLiteral("課税売上") << QStringLiteral("課税仕入");
    t << QStringLiteral("非課税売上") << QStringLiteral("非課税仕入");
    return t;
}

// Returns before the document is begun when there are no lines, so the canvas is left untouched.
// There is no paging here: the height simply grows with the number of lines.
bool PrintTaxSimplified(TPrevX &canvas, const PrintSettings &settings, const TaxReportHead &head,
                        const std::vector<SimplifiedLine> &lines)
{
    if (lines.empty())
        return false;
    constexpr int Right = 1220;
    constexpr int Split = 930;
    BeginReportDocument(canvas, settings, QStringLiteral("簡易課税"), A4Landscape);
    SetPageFont(canvas, HeadFont, 20, true);
    canvas.TextOutAt(0, 0, QStringLiteral("簡易課税"));
    SetPageFont(canvas, HeadFont, 10);
    canvas.TextOutAt(0, 121, StoreLine(head.storeNo, head.storeName));
    canvas.TextOutAt(0, 174, TaxReportPeriodLine(head));

    const int n = int(lines.size());
    // Lower edge of the last row: one line gives 6 * 58 - 14 = 334, one pitch below the title
    // band's end at 276.
    const int bottom = (n + 5) * P - Q;
    fill(canvas, TaxReportTitleColor(), 0, 218, Right, 276);
    // Stripes rows 2, 4 and so on; row 2 covers 334 to 392. All stripes are laid before the rules
    // and texts that cross them.
    for (int r = 2; r <= n; r += 2)
        fill(canvas, TaxStripeColor(), 0, (r + 4) * P - Q, Right, (r + 5) * P - Q);
    across(canvas, settings, 3, 0, Right, 218);
    across(canvas, settings, 3, 0, Right, 276);
    across(canvas, settings, 3, 0, Right, bottom);
    columnLines(canvas, settings, {Split}, 218, bottom);

    SetPageFont(canvas, HeadFont, 10);
    canvas.TextOutCentered(0, Split, 232, QStringLiteral("項目"));
    canvas.TextOutCentered(Split, Right, 232, QStringLiteral("金額"));
    for (int r = 1; r <= n; ++r) {
        const SimplifiedLine &l = lines[size_t(r - 1)];
        const int y = (r + 4) * P;
        canvas.TextOutAt(20, y, l.caption);
        // The amount arrives as text on this sheet, so it is converted to Currency before it is
        // formatted.
        canvas.TextOutRight(Split, Right, y, 20, grouped(StrToCurrSafe(l.amount)));
    }
    canvas.EndDoc();
    return true;
}

// The exclusive flag changes only the title; the amounts are printed as given, so the caller must
// pass lines that match it. The empty check also guarantees a last row for the closing rule.
bool PrintTaxStandard(TPrevX &canvas, const PrintSettings &settings, const TaxReportHead &head,
                      const std::vector<StandardSheetLine> &lines, bool exclusive)
{
    if (lines.empty())
        return false;
    const QString title = exclusive ? QStringLiteral("本則課税（税抜）") : QStringLiteral("本則課税（税込）");
    static const int rules[] = {290, 465, 640, 1510, 1800, 2090, 2380};
    // The inner rules plus both outer edges: nine values bound the eight title cells.
    static const int edges[] = {0, 290, 465, 640, 1510, 1800, 2090, 2380, 2670};
    // Each amount starts 10 units right of its column's left rule. The pattern pads to 15
    // characters, so the digits line up on the right only in a fixed-pitch font.
    static const int amountX[] = {1520, 1810, 2100, 2390};
    const auto rulesOver = [&](int y1, int y2) {
        SetPagePen(canvas, settings.Pen(1));
        for (int x : rules)
            DrawPageLine(canvas, x, y1, x, y2);
    };
    const QStringList titles = StandardSheetTitles(false);
    const ReportPager pager(int(lines.size()), StandardRowsPerPage);
    const int pages = pager.pageCount();
    BeginReportDocument(canvas, settings, title, A4Landscape);
    // Counts the detail rows of the current page, not the total row. With the total in slot 0,
    // slot 1 is plain and slot 2 striped; on a page without a total, slot 0 is plain and slot 1
    // striped.
    int lineRowOfPage = 0;
    for (int i = 0; i < pager.rows(); ++i) {
        const StandardSheetLine &l = lines[size_t(i)];
        const int j = pager.slot(i);
        if (pager.startsPage(i)) {
            lineRowOfPage = 0;
            pageHead(canvas, head, title, pager.page(i), pages);
            fill(canvas, TaxReportTitleColor(), 0, 218, BandRight, 276);
            across(canvas, settings, 3, 0, Width, 218);
            across(canvas, settings, 3, 0, Width, 276);
            rulesOver(218, 276);
            SetPageFont(canvas, HeadFont, 10);
            for (int c = 0; c < 8; ++c)
                canvas.TextOutCentered(edges[c], edges[c + 1], 232, titles[c]);
        }
        // Slot 0 starts at 276, directly under the title band. The 26th row, slot 25, ends at 276
        // + 26 * 58 = 1784.
        const int top = 276 + P * j;
        const int y = 290 + P * j;
        if (l.total) {
            fill(canvas, TaxReportTotalColor(), 0, top, BandRight, top + P);
            across(canvas, settings, 3, 0, Width, top + P);
            rulesOver(top, top + P);
            SetPageFont(canvas, HeadFont, 10);
            canvas.TextOutAt(1420, y, Fmt(u"%4s", QStringLiteral("合計")));
            for (int k = 0; k < 4; ++k)
                canvas.TextOutAt(amountX[k], y, Fmt(u"%15.0n", amountOf(l.amounts[size_t(k)])));
        } else {
            if (++lineRowOfPage % 2 == 0)
                fill(canvas, TaxStripeColor(), 0, top, BandRight, top + P);
            rulesOver(top, top + P);
            // Set for each detail row, because the head and the total row switch to HeadFont.
            SetPageFont(canvas, settings.FontName(), 10);
            // The width pads and the precision cuts, which keeps long texts inside their columns.
            // An invalid date yields an empty text and so a blank cell.
            canvas.TextOutAt(10, y, Fmt(u"%13.13s", l.date.toString(QStringLiteral("yyyy/MM/dd"))));
            canvas.TextOutAt(290, y, Fmt(u"%7.7s", l.card));
            canvas.TextOutAt(465, y, Fmt(u"%7.7s", l.ctype));
            canvas.TextOutAt(660, y, Fmt(u"%-30.30s", l.name));
            for (int k = 0; k < 4; ++k) {
                const QString text = amountOrEmpty(l.amounts[size_t(k)], u"%15.0n");
                if (!text.isEmpty())
                    canvas.TextOutAt(amountX[k], y, text);
            }
        }
        // The frame has to be closed before NewPage, since whatever is drawn afterwards lands on
        // the next page, whose head the next row draws.
        if (pager.breaksAfter(i)) {
            across(canvas, settings, 3, 0, Width, top + P);
            canvas.NewPage();
        }
    }
    // Closes the last page under its last used row, not at the page's foot. With 60 lines the last
    // page holds 8, the last slot is 7 and the rule lies at 276 + 58 * 8 = 740.
    across(canvas, settings, 3, 0, Width, 276 + P * (pager.slot(pager.rows() - 1) + 1));
    canvas.EndDoc();
    return true;
}

// Same flow as PrintTaxStandard, with six amount columns instead of four, so each line's amounts
// must offer indexes 0 to 5. Amounts are right-aligned by position here, not by padding.
bool PrintTaxStandardRevised(TPrevX &canvas, const PrintSettings &settings, const TaxReportHead &head,
                             const std::vector<StandardSheetLine> &lines, bool exclusive)
{
    if (lines.empty())
        return false;
    const QString title = exclusive ? QStringLiteral("本則課税（税抜）") : QStringLiteral("本則課税（税込）");
    static const int rules[] = {250, 390, 530, 1230, 1470, 1710, 1950, 2190, 2430};
    // Right edges of the six amount columns.
    static const int amountRight[] = {1470, 1710, 1950, 2190, 2430, 2670};
    const auto rulesOver = [&](int y1, int y2) {
        SetPagePen(canvas, settings.Pen(1));
        for (int x : rules)
            DrawPageLine(canvas, x, y1, x, y2);
    };
    const QStringList titles = StandardSheetTitles(true);
    const ReportPager pager(int(lines.size()), RevisedRowsPerPage);
    const int pages = pager.pageCount();
    BeginReportDocument(canvas, settings, title, A4Landscape);
    int lineRowOfPage = 0;
    for (int i = 0; i < pager.rows(); ++i) {
        const StandardSheetLine &l = lines[size_t(i)];
        const int j = pager.slot(i);
        if (pager.startsPage(i)) {
            lineRowOfPage = 0;
            pageHead(canvas, head, title, pager.page(i), pages);
            fill(canvas, TaxReportTitleColor(), 0, 218, BandRight, 334);
            across(canvas, settings, 3, 0, Width, 218);
            across(canvas, settings, 3, 0, Width, 334);
            // Splits the title band into two rows for the taxable columns only. The rules at 1470
            // and 1950 therefore start at 276, leaving the upper caption of each pair undivided.
            across(canvas, settings, 1, 1230, 2190, 276);
            columnLines(canvas, settings, {250, 390, 530, 1230, 1710, 2190, 2430}, 218, 334);
            columnLines(canvas, settings, {1470, 1950}, 276, 334);
            SetPageFont(canvas, HeadFont, 10);
            static const int edges[][2] = {{0, 250},     {250, 390},   {390, 530},   {530, 1230},
                                           {1230, 1710}, {1710, 2190}, {2190, 2430}, {2430, 2670}};
            // Skips titles 5 and 7, the repeats of the doubled captions: each pair is one cell,
            // 480 units wide, holding one caption above its two rates.
            static const int titleColumn[] = {0, 1, 2, 3, 4, 6, 8, 9};
            for (int c = 0; c < 8; ++c)
                canvas.TextOutCentered(edges[c][0], edges[c][1], 232, titles[titleColumn[c]]);
            canvas.TextOutCentered(1230, 1470, 290, QStringLiteral("標準課税10％"));
            canvas.TextOutCentered(1710, 1950, 290, QStringLiteral("標準課税10％"));
            canvas.TextOutCentered(1470, 1710, 290, QStringLiteral("軽減課税8％"));
            canvas.TextOutCentered(1950, 2190, 290, QStringLiteral("軽減課税8％"));
        }
        // Slot 0 starts at 6 * 58 - 14 = 334, below the two-row title band. That band takes one
        // pitch more than in the plain list, so 25 rows end at the same 1784.
        const int top = (j + 6) * P - Q;
        const int y = (j + 6) * P;
        if (l.total) {
            fill(canvas, TaxReportTotalColor(), 0, top, BandRight, top + P);
            rulesOver(top, top + P);
            across(canvas, settings, 3, 0, Width, top);
            across(canvas, settings, 3, 0, Width, top + P);
            SetPageFont(canvas, HeadFont, 10);
            canvas.TextOutRight(0, 1230, y, 10, QStringLiteral("合計"));
            for (int k = 0; k < 6; ++k)
                canvas.TextOutRight(0, amountRight[k], y, 10, grouped(amountOf(l.amounts[size_t(k)])));
        } else {
            if (++lineRowOfPage % 2 == 0)
                fill(canvas, TaxStripeColor(), 0, top, BandRight, top + P);
            rulesOver(top, top + P);
            SetPageFont(canvas, settings.FontName(), 10);
            canvas.TextOutCentered(0, 250, y, l.date.toString(QStringLiteral("yyyy/MM/dd")));
            canvas.TextOutCentered(250, 390, y, l.card);
            canvas.TextOutCentered(390, 530, y, l.ctype);
            canvas.TextOutAt(540, y, Fmt(u"%-38.38s", l.name));
            for (int k = 0; k < 6; ++k) {
                const std::optional<Currency> &v = l.amounts[size_t(k)];
                if (v && !v->isZero())
                    canvas.TextOutRight(0, amountRight[k], y, 10, grouped(*v));
            }
        }
        if (pager.breaksAfter(i)) {
            across(canvas, settings, 3, 0, Width, top + P);
            canvas.NewPage();
        }
    }
    // Equals the last row's top plus one pitch. With 60 lines the last page holds 10, the last
    // slot is 9 and the rule lies at 16 * 58 - 14 = 914.
    across(canvas, settings, 3, 0, Width, (pager.slot(pager.rows() - 1) + 7) * P - Q);
    canvas.EndDoc();
    return true;
}
