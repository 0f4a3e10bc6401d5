/*
 * Records report drawing as per-page lists of items and keeps the document's paper, zoom and
 * current page. TPrevX converts report coordinates to device units and passes them to its
 * TPageCanvas, which copies the current font, pen or brush into an item and appends it to the last
 * page. BeginDoc must come before any drawing and NewPage between pages; EndDoc detaches the
 * canvas and signals the change. Coordinate conversion checks for overflow and throws instead of
 * wrapping.
 */
#include "print/PrevX.h"

#include "print/PageFonts.h"

#include <cmath>
#include <limits>

// The text is stored as UTF-8, so whoever shows what() has to decode it as UTF-8.
EPrevError::EPrevError(const QString &message) : std::runtime_error(message.toStdString()) {}

PageCoordinateOverflow::PageCoordinateOverflow()
    : std::overflow_error(QStringLiteral("印刷位置の計算で桁あふれが起きました。").toStdString())
{
}

int RoundHalfEven(double value)
{
    const double r = std::nearbyint(value); // the default rounding mode: to nearest, halves to even
    // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
    // Converting an out-of-range double to int would be undefined. In range, 2.5 gives 2 and 3.5
    // gives 4.
    if (!(r >= double(std::numeric_limits<int>::min()) && r <= double(std::numeric_limits<int>::max())))
        throw PageCoordinateOverflow();
    return int(r);
}

namespace {

int CheckedAdd(int a, int b)
{
    int r;
    if (__builtin_add_overflow(a, b, &r))
        throw PageCoordinateOverflow();
    return r;
}

int CheckedMul(int a, int b)
{
    int r;
    if (__builtin_mul_overflow(a, b, &r))
        throw PageCoordinateOverflow();
    return r;
}

// Device units per inch: one unit is a tenth of a millimetre.
constexpr int UnitsPerInch = 254;

} // namespace

QSize PaperSizeUnits(int paperSize, int orientation)
{
    QSize portrait;
    if (paperSize == DMPAPER_A4)
        portrait = QSize(2100, 2970);
    else if (paperSize == DMPAPER_B5)
        portrait = QSize(1820, 2570); // JIS B5
    else
        return {};
    if (orientation == DMORIENT_PORTRAIT)
        return portrait;
    if (orientation == DMORIENT_LANDSCAPE)
        return portrait.transposed();
    return {};
}

// ---- TPageCanvas ----

void TPageCanvas::reset(std::vector<TPrevPage> *pages)
{
    Font = TFont();
    Pen = TPen();
    Brush = TBrush();
    PenPos = QPoint();
    // The canvas points to the page vector, not to a page, so it stays valid when NewPage makes
    // the vector reallocate. Null detaches it, after which recording throws.
    m_pages = pages;
}

void TPageCanvas::requirePage() const
{
    if (!m_pages || m_pages->empty())
        throw EPrevError(QStringLiteral("印刷ページが開始されていません。"));
}

void TPageCanvas::add(PageItem item)
{
    requirePage();
    m_pages->back().items.push_back(std::move(item));
}

int TPageCanvas::TextWidth(const QString &text) const
{
    return RoundHalfEven(TextWidthUnits(Font, text));
}

int TPageCanvas::TextHeight(const QString &) const
{
    // The height comes from the font alone, so an empty text is as high as any other.
    return RoundHalfEven(FontAscentUnits(Font) + FontDescentUnits(Font));
}

void TPageCanvas::TextOut(int x, int y, const QString &text)
{
    PageItem item;
    item.kind = PageItemKind::Text;
    item.from = QPoint(x, y);
    // The size is fixed now with the current font; playback uses it for the background without
    // measuring again.
    item.size = QSize(TextWidth(text), TextHeight(text));
    item.text = text;
    item.font = Font;
    item.brush = Brush;
    add(std::move(item));
}

void TPageCanvas::TextOutScaled(int x, int y, const QString &text, int widthPercent, int angle)
{
    // This changes the canvas brush itself, not just the item: later rectangles and fills on this
    // page stay unpainted until the caller sets a solid style again.
    Brush.Style = TBrushStyle::bsClear;
    PageItem item;
    item.kind = PageItemKind::Text;
    item.from = QPoint(x, y);
    // The percentage is applied before the single rounding: 201 units at 50 percent are 100.5,
    // which rounds to 100.
    item.size = QSize(RoundHalfEven(TextWidthUnits(Font, text) * widthPercent / 100.0), TextHeight(text));
    item.text = text;
    item.font = Font;
    item.widthPercent = widthPercent;
    item.angle = angle;
    item.brush = Brush;
    add(std::move(item));
}

void TPageCanvas::MoveTo(int x, int y)
{
    PenPos = QPoint(x, y);
}

void TPageCanvas::LineTo(int x, int y)
{
    PageItem item;
    item.kind = PageItemKind::Line;
    item.from = PenPos;
    item.to = QPoint(x, y);
    item.pen = Pen;
    add(std::move(item));
    // Moved only after the line is recorded, so successive calls form a connected path and a
    // throwing add() leaves the pen where it was.
    PenPos = QPoint(x, y);
}

void TPageCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    PageItem item;
    item.kind = PageItemKind::Rectangle;
    item.from = QPoint(x1, y1);
    item.to = QPoint(x2, y2);
    item.pen = Pen;
    item.brush = Brush;
    add(std::move(item));
}

void TPageCanvas::FillRect(int x1, int y1, int x2, int y2)
{
    if (Brush.Style == TBrushStyle::bsClear) {
        // Nothing is recorded, yet a call without an open page still throws, as it does with a
        // solid brush.
        requirePage();
        return; // a clear brush paints nothing
    }
    PageItem item;
    item.kind = PageItemKind::Fill;
    item.from = QPoint(x1, y1);
    item.to = QPoint(x2, y2);
    item.brush = Brush;
    add(std::move(item));
}

void TPageCanvas::StretchDraw(int x1, int y1, int x2, int y2, const QImage &picture)
{
    PageItem item;
    item.kind = PageItemKind::Picture;
    item.from = QPoint(x1, y1);
    item.to = QPoint(x2, y2);
    item.picture = picture;
    add(std::move(item));
}

// ---- TPrevX ----

TPrevX::TPrevX(QObject *parent) : QObject(parent) {}

TPrevX::~TPrevX() = default;

void TPrevX::SetPicture(const QImage &picture)
{
    m_picture = picture;
    Q_EMIT changed();
}

void TPrevX::SetZoomScale(int zoom)
{
    // Refused or unchanged values return before the signal, so listeners are not made to redraw
    // for nothing.
    if (zoom < 25 || zoom > 400 || zoom == m_zoom)
        return;
    m_zoom = zoom;
    Q_EMIT changed();
}

void TPrevX::SetPage(int page)
{
    if (page == m_currentPage || page < 1 || page > PageCount())
        return;
    m_currentPage = page;
    Q_EMIT changed();
}

void TPrevX::SetPaper(int paperSize, int orientation)
{
    if (PaperSizeUnits(paperSize, orientation).isEmpty())
        return;
    m_paperSize = paperSize;
    m_orientation = orientation;
    Q_EMIT changed();
}

QSize TPrevX::PageSizeUnits() const
{
    // Set by BeginDoc and kept after EndDoc, so choosing other paper later does not reshape pages
    // already recorded. Before the first document it is invalid and the selected paper counts.
    if (m_docSize.isValid())
        return m_docSize;
    return PaperSizeUnits(m_paperSize, m_orientation);
}

void TPrevX::SetPrintableMargins(const QMargins &margins)
{
    m_printableMargins = margins;
    Q_EMIT changed();
}

QRect TPrevX::PrintableArea() const
{
    return QRect(QPoint(0, 0), PageSizeUnits()).marginsRemoved(m_printableMargins);
}

void TPrevX::BeginDoc()
{
    // Also discards a document still open. No signal is sent here; listeners hear of the new
    // document from EndDoc.
    m_currentPage = 1;
    m_pages.clear();
    m_docSize = PaperSizeUnits(m_paperSize, m_orientation);
    // The first page has to exist before anything is drawn, since the canvas appends to the last
    // page.
    m_pages.emplace_back();
    m_canvas.reset(&m_pages);
    m_drawing = true;
}

void TPrevX::NewPage()
{
    requireDrawing();
    m_pages.emplace_back();
    m_canvas.reset(&m_pages);
}

void TPrevX::EndDoc()
{
    m_drawing = false;
    // A canvas reference kept by a caller throws from here on instead of adding to the finished
    // document.
    m_canvas.reset(nullptr);
    Q_EMIT changed();
}

void TPrevX::requireDrawing() const
{
    if (!m_drawing)
        throw EPrevError(QStringLiteral("印刷ページが開始されていません。"));
}

TPageCanvas &TPrevX::PageCanvas()
{
    requireDrawing();
    return m_canvas;
}

int TPrevX::toDevice(int value, int margin) const
{
    // With pmmLo, value 50 and margin 10 give 60 * 254 / 25.4 = 600 units; with pmmHi the sum
    // comes out unchanged. The product must fit in an int as well, so sums above 8454660 throw
    // although the result itself would fit.
    const int sum = CheckedAdd(value, margin);
    if (MapMode == TPrevMapModes::pmmLo)
        return RoundHalfEven(CheckedMul(sum, UnitsPerInch) / 25.4);
    return RoundHalfEven(CheckedMul(sum, UnitsPerInch) / 254.0);
}

int TPrevX::ToDeviceX(int x) const
{
    return toDevice(x, MarginLeft);
}

int TPrevX::ToDeviceY(int y) const
{
    return toDevice(y, MarginTop);
}

void TPrevX::TextOutAt(int x, int y, const QString &text)
{
    PageCanvas().TextOut(ToDeviceX(x), ToDeviceY(y), text);
}

void TPrevX::MoveTo(int x, int y)
{
    PageCanvas().MoveTo(ToDeviceX(x), ToDeviceY(y));
}

void TPrevX::LineTo(int x, int y)
{
    PageCanvas().LineTo(ToDeviceX(x), ToDeviceY(y));
}

void TPrevX::Rectangle(int x1, int y1, int x2, int y2)
{
    PageCanvas().Rectangle(ToDeviceX(x1), ToDeviceY(y1), ToDeviceX(x2), ToDeviceY(y2));
}

void TPrevX::FillRect(int x1, int y1, int x2, int y2)
{
    PageCanvas().FillRect(ToDeviceX(x1), ToDeviceY(y1), ToDeviceX(x2), ToDeviceY(y2));
}

void TPrevX::TextOutScaled(int x, int y, const QString &text, int widthPercent, int angle)
{
    PageCanvas().TextOutScaled(ToDeviceX(x), ToDeviceY(y), text, widthPercent, angle);
}

void TPrevX::TextOutCentered(int x1, int x2, int y, const QString &text)
{
    TPageCanvas &canvas = PageCanvas();
    const int left = ToDeviceX(x1);
    const int right = ToDeviceX(x2);
    // With edges 100 and 500 and a width of 150, x is 100 + 250 / 2 = 225. Text wider than the
    // span sticks out on both sides: edges 100 and 200 with width 301 give x = 0.
    const int x = left + (right - left - canvas.TextWidth(text)) / 2;
    canvas.TextOut(x, ToDeviceY(y), text);
}

void TPrevX::TextOutRight(int /*x1*/, int x2, int y, int pad, const QString &text)
{
    TPageCanvas &canvas = PageCanvas();
    int end;
    // The pad is in report units and comes off before conversion, whereas the text width is in
    // device units and comes off after it. With pmmHi and no margin, x2 1000, pad 20 and width 300
    // start the text at 680.
    if (__builtin_sub_overflow(x2, pad, &end))
        throw PageCoordinateOverflow();
    canvas.TextOut(ToDeviceX(end) - canvas.TextWidth(text), ToDeviceY(y), text);
}

void TPrevX::StretchDraw(int x1, int y1, int x2, int y2, const QImage &picture)
{
    PageCanvas().StretchDraw(ToDeviceX(x1), ToDeviceY(y1), ToDeviceX(x2), ToDeviceY(y2), picture);
}

QSize TPrevX::PreviewPageSize(double screenDpi) const
{
    // Pixels per device unit: at 96 dpi and 100 percent, 2100 units become 793.7, rounded to 794
    // pixels.
    const double f = screenDpi / UnitsPerInch * m_zoom / 100.0;
    const QSize page = PageSizeUnits();
    return QSize(RoundHalfEven(f * page.width()), RoundHalfEven(f * page.height()));
}
