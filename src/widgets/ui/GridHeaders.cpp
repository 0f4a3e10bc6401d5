/*
 * Works out the rectangle of each fixed cell and leaves the drawing to the grid, which is asked
 * for row heights, column widths and spans at every paint. In the rows header one section carries
 * a column's whole stack of fixed rows; in the columns header one section carries a row's run of
 * fixed columns. Each paintFixedCell call sits between save and restore, so painter state set for
 * one cell does not reach the next.
 */
#include "widgets/ui/GridHeaders.h"

#include "widgets/ui/StringGrid.h"

#include <QPainter>

#include <algorithm>

FixedRowsHeader::FixedRowsHeader(StringGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
{
    setSectionsClickable(false);
    setHighlightSections(false);
    // Lets a column shrink to nothing instead of stopping at the style's minimum width.
    setMinimumSectionSize(0);
    setMinimumHeight(0);
}

QSize FixedRowsHeader::sizeHint() const
{
    // The height comes from the fixed rows alone: 2 rows of 20 pixels give 40.
    return QSize(QHeaderView::sizeHint().width(), m_grid->fixedRows() * m_grid->defaultRowHeight());
}

void FixedRowsHeader::paintSection(QPainter *painter, const QRect &rect, int logical) const
{
    const int h = m_grid->defaultRowHeight();
    for (int r = 0; r < m_grid->fixedRows(); ++r) {
        QRect cell(rect.left(), r * h, rect.width(), h);
        if (const StringGrid::Span *s = m_grid->spanAt(r, logical)) {
            // A joined cell is drawn at its first row only; with a span over rows 0 and 1, r = 1
            // adds nothing.
            if (r != s->row)
                continue;
            int left = -1;
            int right = -1;
            for (int c = s->col; c < s->col + s->colSpan && c < count(); ++c) {
                if (isSectionHidden(c))
                    continue;
                const int x = sectionViewportPosition(c);
                if (left < 0)
                    left = x;
                right = x + sectionSize(c);
            }
            if (left < 0)
                continue;
            cell = QRect(left, s->row * h, right - left, s->rowSpan * h);
            painter->save();
            m_grid->paintFixedCell(*painter, cell, s->row, s->col);
            painter->restore();
            continue;
        }
        painter->save();
        m_grid->paintFixedCell(*painter, cell, r, logical);
        painter->restore();
    }
}

FixedColsHeader::FixedColsHeader(StringGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
{
    setSectionsClickable(false);
    setHighlightSections(false);
    setMinimumSectionSize(1);
    setMinimumWidth(0);
    // The user cannot drag row heights here; code can still set them.
    setSectionResizeMode(QHeaderView::Fixed);
}

QSize FixedColsHeader::sizeHint() const
{
    return QSize(m_grid->fixedColsWidth(), QHeaderView::sizeHint().height());
}

void FixedColsHeader::paintSection(QPainter *painter, const QRect &rect, int logical) const
{
    for (int c = 0; c < m_grid->fixedCols(); ++c) {
        const int w = m_grid->colWidth(c);
        if (w <= 0)
            continue;
        painter->save();
        // The section supplies the vertical place, the grid the horizontal one. Spans are not
        // looked up in these columns.
        m_grid->paintFixedCell(*painter, QRect(m_grid->fixedColLeft(c), rect.top(), w, rect.height()), logical, c);
        painter->restore();
    }
}

GridCorner::GridCorner(StringGrid *grid) : QWidget(grid), m_grid(grid) {}

void GridCorner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int h = m_grid->defaultRowHeight();
    for (int r = 0; r < m_grid->fixedRows(); ++r) {
        for (int c = 0; c < m_grid->fixedCols(); ++c) {
            const StringGrid::Span *s = m_grid->spanAt(r, c);
            int row = r;
            int col = c;
            int rows = 1;
            int cols = 1;
            if (s) {
                // Only the span's top-left cell draws it; the other cells it covers are passed
                // over.
                if (s->row != r || s->col != c)
                    continue;
                rows = s->rowSpan;
                // A span running past the fixed columns is cut at the corner's edge: with 2 fixed
                // columns, one starting at column 1 and 3 wide counts as 1.
                cols = std::min(s->colSpan, m_grid->fixedCols() - c);
            }
            int width = 0;
            // Widths below zero count as zero, so 40, 0 and 30 add up to 70.
            for (int k = c; k < c + cols; ++k)
                width += std::max(0, m_grid->colWidth(k));
            if (width <= 0)
                continue;
            painter.save();
            m_grid->paintFixedCell(painter, QRect(m_grid->fixedColLeft(c), r * h, width, rows * h), row, col);
            painter.restore();
        }
    }
}
