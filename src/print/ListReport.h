#pragma once

#include "common/TextFormat.h"
#include "print/PrevX.h"
#include "print/PrintSettings.h"

#include <QColor>
#include <QDate>
#include <QPoint>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <vector>

// The kit of the list reports: the page set-up every report routine makes, the paging of rows,
// two slips on one sheet, and ListReport, a list report described by its columns and rows.
//
// Coordinates are the page canvas's: tenths of a millimetre from the paper's corner plus the
// print dialog's margins; a text's position is its top-left corner.

struct PaperChoice {
    int size;
    int orientation;
};
inline constexpr PaperChoice A4Portrait{DMPAPER_A4, DMORIENT_PORTRAIT};
inline constexpr PaperChoice A4Landscape{DMPAPER_A4, DMORIENT_LANDSCAPE};
inline constexpr PaperChoice B5Portrait{DMPAPER_B5, DMORIENT_PORTRAIT};

// Prepares the canvas for a report and begins its document: job title, paper and orientation, the
// dialog's margins (millimetres x 10), no background picture, fold guides `tag` (0 none, 2 for two
// slips on one sheet).
void BeginReportDocument(TPrevX &canvas, const PrintSettings &settings, const QString &title, PaperChoice paper,
                         int tag = 0);

// Canvas state in one call each: the font (face, points, bold, underlined; black, upright), a
// solid black pen of the given width, and a line from one point to another.
void SetPageFont(TPrevX &canvas, const QString &face, double size, bool bold = false, bool underline = false);
void SetPagePen(TPrevX &canvas, int width);
void DrawPageLine(TPrevX &canvas, int x1, int y1, int x2, int y2);

// The store number and name as page heads show them: two blanks between.
QString StoreLine(const QString &storeNo, const QString &storeName);
// "期間：" with both dates in the long form, joined by "～".
QString PeriodLine(const QDate &from, const QDate &to);
// "作成日：" with the long date, through the given pattern ("%32.32s" right-justifies it in 32
// bytes).
QString CreatedLine(const QDate &today, QStringView pattern = u"%32.32s");

// Rows on pages of a fixed number of rows. A page starts only for a row that exists, so a document
// never ends with an empty page.
class ReportPager {
public:
    ReportPager(int rows, int rowsPerPage);
    int rows() const { return m_rows; }
    int rowsPerPage() const { return m_perPage; }
    // Number of pages; 0 without rows.
    int pageCount() const;
    // Page (from 1) and place on that page (from 0) of a row (from 0).
    int page(int row) const { return row / m_perPage + 1; }
    int slot(int row) const { return row % m_perPage; }
    bool startsPage(int row) const { return slot(row) == 0; }
    // True when `row` fills its page and another row follows: the routine starts a new page.
    bool breaksAfter(int row) const { return slot(row) == m_perPage - 1 && row + 1 < m_rows; }

private:
    int m_rows;
    int m_perPage;
};

// Draws both halves of a two-slip sheet: draw(0) as it is, then draw(1) with every Y moved down by
// lowerOffset (1485 on A4, 1285 on JIS B5). The canvas's top margin is restored afterwards, also
// when drawing fails.
void DrawTwoUp(TPrevX &canvas, int lowerOffset, const std::function<void(int half)> &draw);

// One cell of a row: the values its column's format takes (usually one), or nothing.
class ReportCell {
public:
    ReportCell() = default;
    template <typename T>
        requires(std::is_constructible_v<FmtArg, const T &> && !std::is_same_v<std::decay_t<T>, ReportCell>)
    ReportCell(const T &value) : m_args{FmtArg(value)}
    {
    }
    ReportCell(std::initializer_list<FmtArg> values) : m_args(values) {}

    bool isEmpty() const { return m_args.empty(); }
    const std::vector<FmtArg> &args() const { return m_args; }

private:
    std::vector<FmtArg> m_args;
};
using ReportRow = std::vector<ReportCell>;

// The pattern applied to a cell's values (an empty pattern shows one value as it is).
QString FormatCell(QStringView pattern, const ReportCell &cell);

enum class CellAlign { Left, Center, Right };

// One column: its rules, title and how its cells are written.
struct ListColumn {
    QString title;
    int left = 0;  // the column's left rule (none is drawn over the frame at 0)
    int right = 0; // the next rule or the frame
    QString format; // the cell pattern, "%-40.40s", "%10.0n"; widths count code page 932 bytes
    CellAlign align = CellAlign::Left;
    int textX = -1;         // Left: where the text starts; -1: 10 right of `left`
    int pad = 0;            // Right: the text ends `pad` before `right`
    int titleX = -1;        // a title written from this x instead of centred between the rules
    int titlePercent = 100; // the title's width in percent of its natural width (from titleX)
};

struct ListHeadText {
    QString text;
    int x = 0;
    int y = 0;
    double size = 10;
    bool bold = false;
    bool underline = false;
    bool centered = false; // centred across the page width instead of starting at x
};

// The line after the last row: a label centred between two x and cells under the columns.
struct ListTotals {
    QString label = QStringLiteral("====  合　計  ====");
    int labelLeft = 80;
    int labelRight = 630;
    ReportRow cells;
    int dy = 0; // moved down from the row position by this much
    // The line takes a row of the table: when the last row fills its page, the totals go alone onto
    // a next page (with its head), and the page count includes that page. Otherwise the line is
    // written under the last row even below the frame, on the same page.
    bool takesRow = false;
};

// A ruled list on pages of a fixed number of rows, as the list reports print them. The defaults
// are the A4 portrait frame: title in 20 point bold centred at the top, the store at (0, 128), the
// period at (0, 177), "Page:%3d/%3d" underlined at (1580, 128), "作成日：" with today's long date
// through "%32.32s" at (1230, 177); a table from y 220 with a 59 high title band in the dialog's
// header colour, 40 rows of pitch 59, the text of row r at 295 + 59r; the frame and the rule under
// the band in 3 x the pen factor, row and column rules in 1 x.
struct ListReport {
    // Document
    QString title;   // print job title, and the printed title unless `heading` is set
    QString heading; // the printed title
    PaperChoice paper = A4Portrait;
    int width = 1800;      // 2670 on A4 landscape
    QString fontName;      // face of every text; empty: the dialog's font
    QString titleFontName; // face of the title; empty: as the other texts
    double titleSize = 20;

    // Page head; an empty text is left out
    QString store;
    QPoint storeAt{0, 128};
    QString period;
    QPoint periodAt{0, 177};
    QString pageFormat = QStringLiteral("Page:%3d/%3d");
    QPoint pageAt{1580, 128};
    QDate createdOn = QDate::currentDate();
    QString createdFormat = QStringLiteral("%32.32s");
    QPoint createdAt{1230, 177};
    std::vector<ListHeadText> headTexts;

    // Table
    int top = 220;
    int headHeight = 59;
    int pitch = 59;
    int rowsPerPage = 40;
    int textOffset = 16; // from a row's top rule (or the table's top) to its text
    bool headBand = true;
    QColor headColor;   // the title band's colour; invalid: the dialog's header colour
    QColor stripeColor; // every second row (the 2nd, 4th, ... of a page) filled in it; invalid: none
    int framePen = 3;
    int headRulePen = 3;
    bool columnRulesFromTop = true; // false: column rules start under the title band
    double headingSize = 10;
    double rowSize = 10;
    std::vector<ListColumn> columns;

    // Content
    std::vector<ReportRow> rows;
    std::optional<ListTotals> totals;
    bool drawWhenEmpty = false; // without rows: one page with its head instead of nothing

    // Further drawing on every page after its head, and after every row (row from 0, its text y).
    std::function<void(TPrevX &canvas, int page, int pages)> pageExtra;
    std::function<void(TPrevX &canvas, int row, int y)> rowExtra;

    int headBottom() const { return top + headHeight; }
    int tableBottom() const { return headBottom() + rowsPerPage * pitch; }
    // Text y of the row at this place on its page; the place after the last (rowsPerPage) lies
    // below the frame.
    int rowY(int slot) const { return headBottom() + textOffset + slot * pitch; }
    int pageCount() const;

    // Begins the document on the canvas, draws every page and ends the document: True. Without
    // rows (and drawWhenEmpty false) it draws nothing and gives False.
    bool Draw(TPrevX &canvas, const PrintSettings &settings) const;

private:
    void drawPageHead(TPrevX &canvas, const PrintSettings &settings, int page, int pages) const;
    void drawCells(TPrevX &canvas, const ReportRow &row, int y) const;
    QString face(const PrintSettings &settings) const;
};
