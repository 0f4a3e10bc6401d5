/*
 * Draws ruled list reports on a preview canvas, with small helpers for the document set-up, the
 * head lines, the font and pen, and sheets holding two slips. Draw begins the document, then lets
 * a ReportPager decide for each row whether a page head comes first and whether a new page
 * follows. Heads and cells share the canvas's one font, pen and brush, so each step sets the state
 * it needs before it draws. The geometry comes from the report's own fields, and the print
 * settings supply margins, pen widths and the fallback font and header colour.
 */
#include "print/ListReport.h"

#include "common/Conversions.h"

#include <algorithm>

// Title, paper, margins, picture and tag are all set before BeginDoc, so the first page already
// has them. The null image keeps a picture set earlier on the same canvas out of this report.
void BeginReportDocument(TPrevX &canvas, const PrintSettings &settings, const QString &title, PaperChoice paper,
                         int tag)
{
    canvas.Title = title;
    canvas.SetPaper(paper.size, paper.orientation);
    canvas.MarginLeft = settings.MarginLeftUnits();
    canvas.MarginTop = settings.MarginTopUnits();
    canvas.SetPicture(QImage());
    canvas.Tag = tag;
    canvas.BeginDoc();
}

QString StoreLine(const QString &storeNo, const QString &storeName)
{
    return storeNo + QStringLiteral("  ") + storeName;
}

QString PeriodLine(const QDate &from, const QDate &to)
{
    return QStringLiteral("期間：") + LongDateText(from) + QStringLiteral("～") + LongDateText(to);
}

QString CreatedLine(const QDate &today, QStringView pattern)
{
    return Fmt(pattern, QStringLiteral("作成日：") + LongDateText(today));
}

// Negative row counts become 0, and a page holds at least one row, which keeps the divisions and
// remainders by m_perPage from dividing by zero.
ReportPager::ReportPager(int rows, int rowsPerPage) : m_rows(std::max(rows, 0)), m_perPage(std::max(rowsPerPage, 1)) {}

// Rounds up: 41 rows at 40 a page give (41 + 39) / 40 = 2, while 0 rows give 39 / 40 = 0.
int ReportPager::pageCount() const
{
    return (m_rows + m_perPage - 1) / m_perPage;
}

void DrawTwoUp(TPrevX &canvas, int lowerOffset, const std::function<void(int half)> &draw)
{
    const int marginTop = canvas.MarginTop;
    struct Restore {
        TPrevX &canvas;
        int marginTop;
        ~Restore() { canvas.MarginTop = marginTop; }
    } restore{canvas, marginTop};
    draw(0);
    // Counted from the saved margin, so a change draw(0) makes to MarginTop doesn't shift the
    // lower half. With a margin of 100 and an offset of 1485 the second half starts at 1585.
    canvas.MarginTop = marginTop + lowerOffset;
    draw(1);
}

// An empty cell gives an empty string whatever the pattern. The argument list is written out for
// each count because a vector can't be turned into a braced list at run time; from six values on,
// the first six are passed.
QString FormatCell(QStringView pattern, const ReportCell &cell)
{
    const std::vector<FmtArg> &a = cell.args();
    if (a.empty())
        return {};
    if (pattern.isEmpty())
        pattern = u"%s";
    switch (a.size()) {
    case 1: return FormatCp932(pattern, {a[0]});
    case 2: return FormatCp932(pattern, {a[0], a[1]});
    case 3: return FormatCp932(pattern, {a[0], a[1], a[2]});
    case 4: return FormatCp932(pattern, {a[0], a[1], a[2], a[3]});
    case 5: return FormatCp932(pattern, {a[0], a[1], a[2], a[3], a[4]});
    default: return FormatCp932(pattern, {a[0], a[1], a[2], a[3], a[4], a[5]});
    }
}

// A totals line that takes a row counts as one more row: 80 rows at 40 a page become 81 and give 3
// pages. Draw relies on this for the page number of a totals page.
int ListReport::pageCount() const
{
    const int rowCount = int(rows.size()) + (totals && totals->takesRow ? 1 : 0);
    const int pages = ReportPager(rowCount, rowsPerPage).pageCount();
    return pages == 0 && drawWhenEmpty ? 1 : pages;
}

QString ListReport::face(const PrintSettings &settings) const
{
    return fontName.isEmpty() ? settings.FontName() : fontName;
}

// Sets every attribute, including italic and strikeout, so nothing from the previous text carries
// over.
void SetPageFont(TPrevX &canvas, const QString &face, double size, bool bold, bool underline)
{
    TFont &font = canvas.PageCanvas().Font;
    font.Name = face;
    font.Size = size;
    font.Bold = bold;
    font.Italic = false;
    font.Underline = underline;
    font.StrikeOut = false;
    font.Color = Qt::black;
}

void SetPagePen(TPrevX &canvas, int width)
{
    TPen &pen = canvas.PageCanvas().Pen;
    pen.Color = Qt::black;
    pen.Style = TPenStyle::psSolid;
    pen.Width = width;
}

void DrawPageLine(TPrevX &canvas, int x1, int y1, int x2, int y2)
{
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y2);
}

// Works from back to front: colour fills, then rules, then texts. Filling later would cover the
// rules.
void ListReport::drawPageHead(TPrevX &canvas, const PrintSettings &settings, int page, int pages) const
{
    TPageCanvas &pc = canvas.PageCanvas();
    const QString textFace = face(settings);

    if (headBand) {
        pc.Brush.Style = TBrushStyle::bsSolid;
        pc.Brush.Color = headColor.isValid() ? headColor : settings.HeaderColor();
        canvas.FillRect(0, top, width, headBottom());
    }
    // The last page stripes just the rows it has: with 43 rows at 40 a page, page 2 has 3 rows and
    // only slot 1 is filled. A page holding the totals alone gets no stripe.
    if (stripeColor.isValid()) {
        // Under the rules: every second row of those on this page.
        const int onPage = std::min(rowsPerPage, int(rows.size()) - (page - 1) * rowsPerPage);
        pc.Brush.Style = TBrushStyle::bsSolid;
        pc.Brush.Color = stripeColor;
        for (int slot = 1; slot < onPage; slot += 2)
            canvas.FillRect(0, headBottom() + slot * pitch, width, headBottom() + (slot + 1) * pitch);
    }
    // With the fill brush still solid, the frame's rectangle would paint over the head band and
    // stripes.
    pc.Brush.Style = TBrushStyle::bsClear;
    SetPagePen(canvas, settings.Pen(framePen));
    canvas.Rectangle(0, top, width, tableBottom());
    SetPagePen(canvas, settings.Pen(headRulePen));
    DrawPageLine(canvas, 0, headBottom(), width, headBottom());
    SetPagePen(canvas, settings.Pen(1));
    // Starts at 1 and stops before rowsPerPage because the head rule and the frame already draw
    // the outer two lines.
    for (int k = 1; k < rowsPerPage; ++k)
        DrawPageLine(canvas, 0, headBottom() + k * pitch, width, headBottom() + k * pitch);
    const int ruleTop = columnRulesFromTop ? top : headBottom();
    for (const ListColumn &c : columns)
        if (c.left > 0 && c.left < width)
            DrawPageLine(canvas, c.left, ruleTop, c.left, tableBottom());

    SetPageFont(canvas, titleFontName.isEmpty() ? textFace : titleFontName, titleSize, true);
    canvas.TextOutCentered(0, width, 0, heading.isEmpty() ? title : heading);

    SetPageFont(canvas, textFace, 10, false);
    if (!store.isEmpty())
        canvas.TextOutAt(storeAt.x(), storeAt.y(), store);
    if (!period.isEmpty())
        canvas.TextOutAt(periodAt.x(), periodAt.y(), period);
    if (!pageFormat.isEmpty()) {
        SetPageFont(canvas, textFace, 10, false, true);
        canvas.TextOutAt(pageAt.x(), pageAt.y(), Fmt(pageFormat, page, pages));
        // Takes the underline off again before the creation line.
        SetPageFont(canvas, textFace, 10, false);
    }
    if (!createdFormat.isEmpty())
        canvas.TextOutAt(createdAt.x(), createdAt.y(), CreatedLine(createdOn, createdFormat));
    for (const ListHeadText &t : headTexts) {
        SetPageFont(canvas, textFace, t.size, t.bold, t.underline);
        if (t.centered)
            canvas.TextOutCentered(0, width, t.y, t.text);
        else
            canvas.TextOutAt(t.x, t.y, t.text);
    }

    SetPageFont(canvas, textFace, headingSize, true);
    const int titleY = top + textOffset;
    for (const ListColumn &c : columns) {
        if (c.title.isEmpty())
            continue;
        if (c.titleX < 0)
            canvas.TextOutCentered(c.left, c.right, titleY, c.title);
        else if (c.titlePercent != 100)
            canvas.TextOutScaled(c.titleX, titleY, c.title, c.titlePercent, 0);
        else
            canvas.TextOutAt(c.titleX, titleY, c.title);
    }
    pc.Brush.Style = TBrushStyle::bsClear;

    if (pageExtra)
        pageExtra(canvas, page, pages);
}

// Cells pair with columns by position. A row shorter than the columns leaves the rest blank, and
// cells beyond the last column are not drawn.
void ListReport::drawCells(TPrevX &canvas, const ReportRow &row, int y) const
{
    const std::size_t n = std::min(row.size(), columns.size());
    for (std::size_t i = 0; i < n; ++i) {
        const ReportCell &cell = row[i];
        if (cell.isEmpty())
            continue;
        const ListColumn &c = columns[i];
        const QString text = FormatCell(c.format, cell);
        switch (c.align) {
        case CellAlign::Left:
            canvas.TextOutAt(c.textX >= 0 ? c.textX : c.left + 10, y, text);
            break;
        case CellAlign::Center:
            canvas.TextOutCentered(c.left, c.right, y, text);
            break;
        case CellAlign::Right:
            canvas.TextOutRight(c.left, c.right, y, c.pad, text);
            break;
        }
    }
}

bool ListReport::Draw(TPrevX &canvas, const PrintSettings &settings) const
{
    // Returns before BeginReportDocument, so an empty report leaves the canvas untouched.
    if (rows.empty() && !drawWhenEmpty)
        return false;
    const QString textFace = face(settings);
    const ReportPager pager(int(rows.size()), rowsPerPage);
    const int pages = pageCount();

    BeginReportDocument(canvas, settings, title, paper);
    // The row loop draws heads only for rows that exist, so an empty report needs its head drawn
    // here.
    if (rows.empty())
        drawPageHead(canvas, settings, 1, pages);
    for (int r = 0; r < int(rows.size()); ++r) {
        if (pager.startsPage(r))
            drawPageHead(canvas, settings, pager.page(r), pages);
        // Set again for each row, since the page head and rowExtra may leave another font behind.
        SetPageFont(canvas, textFace, rowSize, false);
        const int y = rowY(pager.slot(r));
        drawCells(canvas, rows[std::size_t(r)], y);
        if (rowExtra)
            rowExtra(canvas, r, y);
        // Only opens the page; its head follows on the next pass, when that row is at slot 0. Row
        // 40 at 40 a page is page 2, slot 0.
        if (pager.breaksAfter(r))
            canvas.NewPage();
    }
    if (totals) {
        // On the place after the last row, also when that row filled its page.
        int slot = rows.empty() ? 0 : pager.slot(int(rows.size()) - 1) + 1;
        // The pager counts only the data rows and so never breaks after the last one, which leaves
        // this break to be made here. After 80 rows at 40 a page, slot is 40 and the totals move
        // to slot 0 of page 3. Without takesRow, slot 40 stays: with the default sizes its text is
        // at 279 + 16 + 40 * 59 = 2655, just under the frame's bottom at 2639.
        if (totals->takesRow && slot >= rowsPerPage) {
            canvas.NewPage();
            drawPageHead(canvas, settings, pages, pages);
            slot = 0;
        }
        const int y = rowY(slot) + totals->dy;
        SetPageFont(canvas, textFace, rowSize, false);
        // rowExtra may have left a solid brush, so it is cleared before the totals are written.
        canvas.PageCanvas().Brush.Style = TBrushStyle::bsClear;
        canvas.TextOutCentered(totals->labelLeft, totals->labelRight, y, totals->label);
        drawCells(canvas, totals->cells, y);
    }
    canvas.EndDoc();
    return true;
}
