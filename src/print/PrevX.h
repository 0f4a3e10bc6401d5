#pragma once

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

#include <stdexcept>
#include <vector>

// The page canvas of every report. A report routine starts a document, draws each page with
// positions measured from the paper's top-left corner (plus the margins), and ends the document;
// every page is kept as a display list, which the preview, the printer and PDF files play back.
//
// Device units: one device unit is a tenth of a millimetre on paper, whatever the output. Text is
// measured once, when it is drawn, in these units (see PageFonts.h), so a text stands at the same
// place in the preview, on paper and in a PDF file. ToDeviceX/ToDeviceY turn report coordinates
// (tenths of a millimetre, or millimetres in MapMode pmmLo) into device units.
//
// Pen widths keep the numbers report routines give them: one unit of width is one dot of a
// 600 dpi printer (0.0423 mm); width 0 is the thinnest line the output can draw.

// A failure of the page canvas, with its message for the user.
class EPrevError : public std::runtime_error {
public:
    explicit EPrevError(const QString &message);
};

// A coordinate calculation that does not fit in 32 bits.
class PageCoordinateOverflow : public std::overflow_error {
public:
    PageCoordinateOverflow();
};

enum class TPrevMapModes { pmmHi, pmmLo };
enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum class TBrushStyle { bsSolid, bsClear };

// Font of the page canvas. Name is the face as reports name it ("ＭＳ ゴシック"); Size in points.
struct TFont {
    QString Name = QStringLiteral("ＭＳ Ｐゴシック");
    double Size = 9;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    QColor Color = Qt::black;
    bool operator==(const TFont &) const = default;
};

struct TPen {
    QColor Color = Qt::black;
    int Width = 1;
    TPenStyle Style = TPenStyle::psSolid;
    bool operator==(const TPen &) const = default;
};

// A solid brush fills rectangles and the background of text; a clear brush fills nothing.
struct TBrush {
    QColor Color = Qt::white;
    TBrushStyle Style = TBrushStyle::bsSolid;
    bool operator==(const TBrush &) const = default;
};

enum class PageItemKind { Text, Line, Rectangle, Fill, Picture };

// One drawing operation of a page, in device units from the paper's top-left corner.
//   Text:      text with its top-left corner at `from`; `size` is its measured width and height;
//              with a solid brush its background is filled with the brush colour. widthPercent
//              and angle (degrees, counter-clockwise) come from TextOutScaled.
//   Line:      from `from` to `to` with `pen`.
//   Rectangle: corners `from` and `to`, outlined with `pen`, filled with `brush` when solid.
//   Fill:      corners `from` and `to`, filled with `brush.Color`.
//   Picture:   `picture` stretched over the corners `from` and `to`.
struct PageItem {
    PageItemKind kind = PageItemKind::Text;
    QPoint from;
    QPoint to;
    QSize size;
    QString text;
    TFont font;
    int widthPercent = 100;
    int angle = 0;
    TPen pen;
    TBrush brush;
    QImage picture;
};

struct TPrevPage {
    std::vector<PageItem> items;
};

// The canvas of the page being drawn, in device units. Font, pen and brush are set directly and
// start from their defaults on every new page, as on a fresh canvas.
class TPageCanvas {
public:
    TFont Font;
    TPen Pen;
    TBrush Brush;
    QPoint PenPos;

    // Width and height of the text in the current font, in device units.
    int TextWidth(const QString &text) const;
    int TextHeight(const QString &text) const;

    void TextOut(int x, int y, const QString &text);
    // Text condensed or widened to widthPercent of its width and turned by angle degrees about its
    // top-left corner, on a transparent background; the brush is clear afterwards.
    void TextOutScaled(int x, int y, const QString &text, int widthPercent, int angle);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Rectangle(int x1, int y1, int x2, int y2);
    void FillRect(int x1, int y1, int x2, int y2);
    void StretchDraw(int x1, int y1, int x2, int y2, const QImage &picture);

private:
    friend class TPrevX;
    void reset(std::vector<TPrevPage> *pages);
    void requirePage() const;
    void add(PageItem item);

    std::vector<TPrevPage> *m_pages = nullptr;
};

// The paper and orientation numbers of the page canvas: 9 A4, 13 JIS B5; 1 portrait, 2 landscape.
inline constexpr int DMPAPER_A4 = 9;
inline constexpr int DMPAPER_B5 = 13;
inline constexpr int DMORIENT_PORTRAIT = 1;
inline constexpr int DMORIENT_LANDSCAPE = 2;

// Size in device units of a paper and orientation; an empty size for a pair the canvas does not know.
QSize PaperSizeUnits(int paperSize, int orientation);

class TPrevX : public QObject {
    Q_OBJECT
public:
    explicit TPrevX(QObject *parent = nullptr);
    ~TPrevX() override;

    // Print job title; report routines set it, mostly to the report name.
    QString Title;
    // Added to every X and Y before conversion, in the unit of MapMode.
    int MarginLeft = 0;
    int MarginTop = 0;
    TPrevMapModes MapMode = TPrevMapModes::pmmHi;
    // Fold guides of the preview: 2 one line at half height, 3 two lines at thirds, else none.
    int Tag = 0;

    // Background of the page in the preview only (never printed); an empty image for none.
    const QImage &Picture() const { return m_picture; }
    void SetPicture(const QImage &picture);

    // Preview zoom in percent, 25 to 400; other values are ignored.
    int ZoomScale() const { return m_zoom; }
    void SetZoomScale(int zoom);

    int CurrentPage() const { return m_currentPage; }
    int PageCount() const { return int(m_pages.size()); }
    // Shows another page: nothing when Page is the current page or outside 1..PageCount.
    void SetPage(int page);

    // Selects paper and orientation for the next document: (9, 1) A4 portrait, (9, 2) A4
    // landscape, (13, 1) JIS B5 portrait. Other values leave the paper as it is.
    void SetPaper(int paperSize, int orientation);
    int PaperSize() const { return m_paperSize; }
    int Orientation() const { return m_orientation; }
    // Page size of the document (of the selected paper when there is none), in device units.
    QSize PageSizeUnits() const;
    // The part of the page the current printer can mark, in device units; the whole page unless
    // SetPrintableMargins was given the printer's margins.
    void SetPrintableMargins(const QMargins &margins);
    QRect PrintableArea() const;

    // Starts a new document on page 1, dropping every recorded page.
    void BeginDoc();
    // Closes the page being drawn and starts the next.
    void NewPage();
    // Closes the last page.
    void EndDoc();
    // True between BeginDoc and EndDoc.
    bool Drawing() const { return m_drawing; }

    // The canvas of the page being drawn; raises EPrevError outside a document.
    TPageCanvas &PageCanvas();

    // The device coordinate of a report coordinate: (X + MarginLeft) in device units. Raises
    // PageCoordinateOverflow when the arithmetic leaves 32 bits.
    int ToDeviceX(int x) const;
    int ToDeviceY(int y) const;

    void TextOutAt(int x, int y, const QString &text);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Rectangle(int x1, int y1, int x2, int y2);
    void FillRect(int x1, int y1, int x2, int y2);
    void TextOutScaled(int x, int y, const QString &text, int widthPercent, int angle);
    // Text centred between X1 and X2: starts at ToDeviceX(X1) + (ToDeviceX(X2) - ToDeviceX(X1) -
    // width) / 2, the division truncating toward zero.
    void TextOutCentered(int x1, int x2, int y, const QString &text);
    // Text ending at X2 - Pad; X1 plays no part.
    void TextOutRight(int x1, int x2, int y, int pad, const QString &text);
    // Picture stretched over the rectangle of the two report coordinates.
    void StretchDraw(int x1, int y1, int x2, int y2, const QImage &picture);

    // The recorded pages (1-based page numbers in the preview; 0-based here).
    const std::vector<TPrevPage> &Pages() const { return m_pages; }
    const TPrevPage &Page(int index) const { return m_pages.at(std::size_t(index)); }

    // Page size in screen pixels at the current zoom for a screen of the given dots per inch.
    QSize PreviewPageSize(double screenDpi) const;

Q_SIGNALS:
    // Emitted when anything the preview shows changed: zoom, page, paper, picture, document.
    void changed();

private:
    void requireDrawing() const;
    int toDevice(int value, int margin) const;

    QImage m_picture;
    int m_zoom = 25;
    int m_currentPage = 1;
    int m_paperSize = DMPAPER_A4;
    int m_orientation = DMORIENT_PORTRAIT;
    QSize m_docSize;
    QMargins m_printableMargins;
    bool m_drawing = false;
    std::vector<TPrevPage> m_pages;
    TPageCanvas m_canvas;
};

// Round to the nearest integer, halves to even (as the page canvas and the preview round).
int RoundHalfEven(double value);
