/*
 * Keeps a table of texts whose fixed rows and columns are ordinary cells hidden in the table body
 * and painted by the two headers and the corner widget instead. The column specs in m_cols decide
 * widths, editors and alignment, and applyLayout carries them and the fixed counts over to the Qt
 * view. Key and mouse input passes through canEditCell before a check box or a "…" button reacts.
 * Operations that insert, delete or drag rows settle an open editor first, because it is tied to
 * its row by number. Columns have to be set before the per-column setters, which ignore an index
 * that m_cols does not hold.
 */
#include "widgets/ui/StringGrid.h"

#include "common/Conversions.h"
#include "widgets/GridFormat.h"
#include "widgets/ui/GridDelegate.h"
#include "widgets/ui/GridHeaders.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

std::function<int()> &cellMovementSource()
{
    // Shared by all grids and built on first use, so the source may be set before a grid exists.
    static std::function<int()> source;
    return source;
}

} // namespace

// The headers, corner and delegate are created here and live as long as the grid. The stripe and
// the title colours are starting values that setStripeColor and setFixedColors replace.
StringGrid::StringGrid(QWidget *parent) : QTableWidget(parent)
{
    m_stripe = QColor(0xEE, 0xF4, 0xFA);
    m_fixedBg = palette().color(QPalette::Button);
    m_fixedFg = palette().color(QPalette::ButtonText);
    m_top = new FixedRowsHeader(this);
    m_left = new FixedColsHeader(this);
    setHorizontalHeader(m_top);
    setVerticalHeader(m_left);
    m_corner = new GridCorner(this);
    m_delegate = new GridDelegate(this);
    setItemDelegate(m_delegate);
    setCornerButtonEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    // Sorting would reorder rows under the windows, which address cells by row number with the
    // titles in row 0.
    setSortingEnabled(false);
    m_left->setDefaultSectionSize(m_rowHeight);
    connect(m_left, &QHeaderView::sectionMoved, this, &StringGrid::onRowSectionMoved);
    m_clickEdit.setSingleShot(true);
    connect(&m_clickEdit, &QTimer::timeout, this, &StringGrid::openClickedCell);
    // One title row and one row below it, the fewest setRowCount allows with one fixed row.
    QTableWidget::setRowCount(2);
    applyLayout();
}

StringGrid::~StringGrid() = default;

void StringGrid::SetCellMovementSource(std::function<int()> source)
{
    cellMovementSource() = std::move(source);
}

// An index outside m_cols gives the default column (no editor, selectable, width 64), so callers
// may pass -1 or a column that has no spec. The reference points into m_cols and does not outlive
// the next setColumns.
const GridColumn &StringGrid::columnSpec(int col) const
{
    if (col < 0 || col >= int(m_cols.size()))
        return m_noColumn;
    return m_cols[size_t(col)];
}

void StringGrid::setColumns(const std::vector<GridColumn> &columns)
{
    // The editor is ended while the old spec is still in place, so its text is not judged by the
    // rule of a column it was not typed in.
    endEditorForChange();
    m_cols = columns;
    setColumnCount(int(columns.size()));
    // Without fixed rows, row 0 holds data, and writing titles there would overwrite it.
    if (m_fixedRows > 0) {
        for (int c = 0; c < int(columns.size()); ++c)
            setCellText(0, c, columns[size_t(c)].title);
    }
    applyLayout();
}

void StringGrid::setColumn(int col, const GridColumn &column)
{
    if (col < 0 || col >= int(m_cols.size()))
        return;
    endEditorForChange();
    m_cols[size_t(col)] = column;
    if (m_fixedRows > 0)
        setCellText(0, col, column.title);
    applyColumnWidth(col);
    updateGeometries();
    viewport()->update();
}

void StringGrid::setColumnTitle(int col, const QString &title)
{
    if (col < 0 || col >= int(m_cols.size()))
        return;
    m_cols[size_t(col)].title = title;
    if (m_fixedRows > 0)
        setCellText(0, col, title);
}

void StringGrid::setColWidth(int col, int width)
{
    if (col < 0 || col >= int(m_cols.size()))
        return;
    m_cols[size_t(col)].width = width;
    applyColumnWidth(col);
    updateGeometries();
}

int StringGrid::colWidth(int col) const
{
    return columnSpec(col).width;
}

void StringGrid::setColumnItems(int col, const QStringList &items)
{
    if (col >= 0 && col < int(m_cols.size()))
        m_cols[size_t(col)].items = items;
}

void StringGrid::setColumnEditor(int col, CellEditor editor)
{
    if (col < 0 || col >= int(m_cols.size()))
        return;
    endEditorForChange();
    m_cols[size_t(col)].editor = editor;
    viewport()->update();
}

// Hides the base method, which is not virtual: a call through a QTableWidget pointer skips the
// minimum and the layout. With one fixed row, setRowCount(0) leaves 2 rows.
void StringGrid::setRowCount(int rows)
{
    endEditorForChange();
    QTableWidget::setRowCount(std::max(rows, m_fixedRows + 1));
    applyLayout();
}

void StringGrid::setFixedRows(int rows)
{
    m_fixedRows = std::max(0, rows);
    // Keeps one row below the fixed ones: raising the fixed rows to 2 on a grid of 2 rows makes it
    // 3.
    if (rowCount() <= m_fixedRows)
        QTableWidget::setRowCount(m_fixedRows + 1);
    if (m_fixedRows > 0) {
        for (int c = 0; c < int(m_cols.size()); ++c) {
            // Only empty cells are filled, so a title the window wrote into row 0 itself survives.
            if (cellText(0, c).isEmpty())
                setCellText(0, c, m_cols[size_t(c)].title);
        }
    }
    applyLayout();
}

void StringGrid::setFixedCols(int cols)
{
    m_fixedCols = std::max(0, cols);
    applyLayout();
}

void StringGrid::setRowNumbers(bool on)
{
    m_rowNumbers = on;
    m_left->viewport()->update();
}

void StringGrid::setDefaultRowHeight(int height)
{
    m_rowHeight = std::max(8, height);
    m_left->setDefaultSectionSize(m_rowHeight);
    applyLayout();
}

void StringGrid::setHeaderSpan(int row, int col, int rowSpan, int colSpan)
{
    // Spans add up until clearHeaderSpans. Where two overlap, spanAt answers with the one set
    // first.
    m_spans.push_back(Span{row, col, std::max(1, rowSpan), std::max(1, colSpan)});
    m_top->viewport()->update();
    m_corner->update();
}

void StringGrid::clearHeaderSpans()
{
    m_spans.clear();
    m_top->viewport()->update();
    m_corner->update();
}

// The ends are exclusive: a span at row 0, column 2 of 1 x 3 cells covers columns 2, 3 and 4. Null
// means the cell stands alone.
const StringGrid::Span *StringGrid::spanAt(int row, int col) const
{
    for (const Span &s : m_spans) {
        if (row >= s.row && row < s.row + s.rowSpan && col >= s.col && col < s.col + s.colSpan)
            return &s;
    }
    return nullptr;
}

// Brings the view in line with the fixed counts, the row height and the column specs. It may run
// again at any time, since rows and columns that already fit are left alone.
void StringGrid::applyLayout()
{
    for (int r = 0; r < rowCount(); ++r) {
        const bool fixed = r < m_fixedRows;
        // A fixed row is hidden in the body so that it does not scroll or show twice. The same
        // test shows a row again once it is no longer fixed.
        if (isRowHidden(r) != fixed)
            setRowHidden(r, fixed);
        // Qt reports height 0 for a hidden row, so the height is compared only for rows shown by
        // now.
        if (!fixed && rowHeight(r) != m_rowHeight)
            setRowHeight(r, m_rowHeight);
    }
    for (int c = 0; c < columnCount(); ++c)
        applyColumnWidth(c);
    m_top->setVisible(m_fixedRows > 0);
    m_left->setVisible(m_fixedCols > 0);
    updateGeometries();
    viewport()->update();
    m_top->viewport()->update();
    m_left->viewport()->update();
    m_corner->update();
}

void StringGrid::applyColumnWidth(int col)
{
    const int w = colWidth(col);
    // Two reasons to hide: the column is fixed and drawn by the left header, or its width is
    // negative.
    const bool hide = col < m_fixedCols || w < 0;
    if (isColumnHidden(col) != hide)
        setColumnHidden(col, hide);
    if (!hide && columnWidth(col) != w)
        setColumnWidth(col, w);
}

// Sums the widths of the specs, as Qt reports 0 for the hidden body columns. Widths 30, -1 and 50
// give 80.
int StringGrid::fixedColsWidth() const
{
    int w = 0;
    for (int c = 0; c < m_fixedCols && c < int(m_cols.size()); ++c)
        w += std::max(0, colWidth(c));
    return w;
}

int StringGrid::fixedColLeft(int col) const
{
    int x = 0;
    for (int c = 0; c < col; ++c)
        x += std::max(0, colWidth(c));
    return x;
}

// The corner covers the space left of the viewport and above it, which no header paints. The base
// class runs first because it places the viewport the corner is measured from.
void StringGrid::updateGeometries()
{
    QTableWidget::updateGeometries();
    // Qt may call this while the constructor is still installing the headers, before the corner
    // exists.
    if (!m_corner)
        return;
    const int w = m_fixedCols > 0 ? fixedColsWidth() : 0;
    const int h = m_fixedRows > 0 ? m_fixedRows * m_rowHeight : 0;
    const QRect vg = viewport()->geometry();
    // With the viewport at (31, 20), w 30 and h 19, the corner starts at (1, 1).
    m_corner->setGeometry(vg.left() - w, vg.top() - h, w, h);
    m_corner->setVisible(w > 0 && h > 0);
    m_corner->raise();
}

// Items are made on demand and then belong to the table. The answer is null for a cell outside the
// grid, which callers have to check.
QTableWidgetItem *StringGrid::ensureItem(int row, int col)
{
    QTableWidgetItem *it = item(row, col);
    if (!it && row >= 0 && col >= 0 && row < rowCount() && col < columnCount()) {
        it = new QTableWidgetItem;
        setItem(row, col, it);
    }
    return it;
}

QString StringGrid::cellText(int row, int col) const
{
    const QTableWidgetItem *it = item(row, col);
    return it ? it->text() : QString();
}

void StringGrid::setCellText(int row, int col, const QString &text)
{
    QTableWidgetItem *it = item(row, col);
    if (!it) {
        // An empty text needs no item, since cellText reads a missing one as empty. Clearing large
        // grids thus creates nothing.
        if (text.isEmpty())
            return;
        it = ensureItem(row, col);
        if (!it)
            return;
    }
    // Setting an equal text would still send Qt's change notifications.
    if (it->text() != text)
        it->setText(text);
    // The cell's own row or column is hidden in the body, so a change there has to repaint the
    // widget that really shows it.
    if (row < m_fixedRows)
        m_top->viewport()->update();
    if (col < m_fixedCols)
        m_left->viewport()->update();
    if (row < m_fixedRows && col < m_fixedCols)
        m_corner->update();
}

QStringList StringGrid::rowTexts(int row) const
{
    QStringList out;
    for (int c = 0; c < columnCount(); ++c)
        out << cellText(row, c);
    return out;
}

// Replaces the whole row: two texts on a grid of four columns empty columns 2 and 3, and texts
// beyond the last column are ignored.
void StringGrid::setRowTexts(int row, const QStringList &texts)
{
    for (int c = 0; c < columnCount(); ++c)
        setCellText(row, c, c < texts.size() ? texts[c] : QString());
}

// The column's own pair of texts is compared before the general reading, so a column with "0" as
// its checked text works. Failing that, "true" in any case or a whole number other than 0 is
// checked: "5" is, and a text that does not parse is not.
bool StringGrid::isChecked(int row, int col) const
{
    const QString t = cellText(row, col).trimmed();
    if (t.isEmpty())
        return false;
    if (t == columnSpec(col).checkedText)
        return true;
    if (t == columnSpec(col).uncheckedText)
        return false;
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    return ParseInteger(t).value_or(0) != 0;
}

void StringGrid::setChecked(int row, int col, bool checked)
{
    setCellText(row, col, checked ? columnSpec(col).checkedText : columnSpec(col).uncheckedText);
}

void StringGrid::setCellColors(int row, int col, const QColor &background, const QColor &foreground)
{
    QTableWidgetItem *it = ensureItem(row, col);
    if (!it)
        return;
    // An invalid colour stores an empty value, which makes the painting fall back to the column's
    // or the grid's colour.
    it->setData(Qt::BackgroundRole, background.isValid() ? QVariant(background) : QVariant());
    it->setData(Qt::ForegroundRole, foreground.isValid() ? QVariant(foreground) : QVariant());
    m_top->viewport()->update();
    m_left->viewport()->update();
    m_corner->update();
}

void StringGrid::setCellFont(int row, int col, const std::optional<QFont> &font)
{
    QTableWidgetItem *it = ensureItem(row, col);
    if (!it)
        return;
    it->setData(Qt::FontRole, font ? QVariant(*font) : QVariant());
}

void StringGrid::setFixedColors(const QColor &background, const QColor &foreground)
{
    m_fixedBg = background;
    m_fixedFg = foreground;
    m_top->viewport()->update();
    m_left->viewport()->update();
    m_corner->update();
}

void StringGrid::setFixedFont(const QFont &font)
{
    m_fixedFont = font;
    m_top->viewport()->update();
    m_left->viewport()->update();
    m_corner->update();
}

void StringGrid::setStriped(bool on)
{
    m_striped = on;
    viewport()->update();
}

void StringGrid::setStripeColor(const QColor &color)
{
    m_stripe = color;
    viewport()->update();
}

void StringGrid::setRowSelect(bool on)
{
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void StringGrid::setRowsMovable(bool on)
{
    m_left->setSectionsMovable(on);
}

void StringGrid::setDrawCellHandler(DrawCellHandler handler)
{
    m_drawCell = std::move(handler);
    viewport()->update();
}

// The first that is set wins: the cell's colour, the column's, the stripe, the palette.
QColor StringGrid::cellBackground(int row, int col) const
{
    if (const QTableWidgetItem *it = item(row, col)) {
        const QVariant v = it->data(Qt::BackgroundRole);
        if (v.isValid())
            return v.value<QColor>();
    }
    const GridColumn &def = columnSpec(col);
    if (def.background.isValid())
        return def.background;
    // Counted from the first row below the fixed ones: with one fixed row, row 1 is plain, row 2
    // striped, row 3 plain.
    if (m_striped && (row - m_fixedRows) % 2 == 1)
        return m_stripe;
    return palette().color(QPalette::Base);
}

// Draws one fixed cell for the headers and the corner, in the table's own row and column numbers.
// Pen, font and clip stay changed on the painter, so the caller has to restore what it needs
// afterwards.
void StringGrid::paintFixedCell(QPainter &painter, const QRect &rect, int row, int col) const
{
    if (m_drawCell && m_drawCell(painter, rect, row, col, false))
        return;
    const QTableWidgetItem *it = item(row, col);
    QColor bg = m_fixedBg;
    QColor fg = m_fixedFg;
    QFont font = m_fixedFont ? *m_fixedFont : this->font();
    if (it) {
        QVariant v = it->data(Qt::BackgroundRole);
        if (v.isValid())
            bg = v.value<QColor>();
        v = it->data(Qt::ForegroundRole);
        if (v.isValid())
            fg = v.value<QColor>();
        v = it->data(Qt::FontRole);
        if (v.isValid())
            font = v.value<QFont>();
    }
    painter.fillRect(rect, bg);
    painter.setPen(bg.darker(140));
    // Only the right and bottom edges are drawn, so neighbouring cells share one line instead of
    // showing two.
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    const QString text = fixedCellText(row, col);
    Qt::Alignment align = Qt::AlignCenter;
    // Titles and automatic row numbers stay centred. A text of the cell's own below the title rows
    // follows its column.
    if (row >= m_fixedRows && !(col == 0 && m_rowNumbers && cellText(row, col).isEmpty()))
        align = columnSpec(col).align;
    painter.setFont(font);
    painter.setPen(fg);
    painter.setClipRect(rect);
    painter.drawText(rect.adjusted(2, 0, -2, 0), int(align) | Qt::TextSingleLine, text);
}

QString StringGrid::fixedCellText(int row, int col) const
{
    const QTableWidgetItem *it = item(row, col);
    const QString text = it ? it->text() : QString();
    if (row < m_fixedRows)
        return text;
    // With two fixed rows, row 2 shows 1 and row 5 shows 4. A text in the cell takes the number's
    // place.
    if (col == 0 && m_rowNumbers && text.isEmpty())
        return QString::number(row - m_fixedRows + 1);
    return FormatCellText(text, columnSpec(col).mask);
}

// The window's predicate is asked last, so it sees only cells below and right of the fixed ones,
// inside the grid, whose column has an editor. Without a predicate those are all editable.
bool StringGrid::canEditCell(int row, int col) const
{
    if (m_readOnly || row < m_fixedRows || col < m_fixedCols || row >= rowCount() || col >= columnCount())
        return false;
    const GridColumn &def = columnSpec(col);
    if (def.editor == CellEditor::None || def.width < 0 || !def.selectable)
        return false;
    return !m_editPredicate || m_editPredicate(row, col);
}

void StringGrid::setEditPredicate(std::function<bool(int, int)> predicate)
{
    m_editPredicate = std::move(predicate);
}

void StringGrid::setReadOnly(bool on)
{
    // The editor is ended before the flag is set, while the grid still counts as editable.
    if (on)
        endEditorForChange();
    m_readOnly = on;
    viewport()->update();
}

// Space and the mouse both end here, so the edit check covers both. The old text is read before
// the change for the signal: an empty cell becomes checkedText, and "5" becomes uncheckedText with
// "5" reported as old.
void StringGrid::toggleCheck(int row, int col)
{
    if (!canEditCell(row, col))
        return;
    const QString old = cellText(row, col);
    setChecked(row, col, !isChecked(row, col));
    viewport()->update();
    Q_EMIT cellEdited(row, col, old);
}

QRect StringGrid::ellipsisButtonRect(const QRect &cell) const
{
    const int w = std::min(18, cell.width());
    // QRect::right() is the last pixel inside, hence the + 1: a cell from 100, 80 wide, ends at
    // 179 and its button starts at 162. A cell narrower than 18 is all button.
    return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
}

void StringGrid::keyPressEvent(QKeyEvent *event)
{
    if (state() != EditingState) {
        const int key = event->key();
        // Enter is used up here even when the cursor stays or Shift is held, so it does not travel
        // on to the base class or a dialog's default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!(event->modifiers() & Qt::ShiftModifier))
                moveByEnter();
            event->accept();
            return;
        }
        const QModelIndex cur = currentIndex();
        // Space is consumed on a check box cell even if it may not be toggled, so the base class
        // does not act on it.
        if (key == Qt::Key_Space && cur.isValid() && columnSpec(cur.column()).editor == CellEditor::CheckBox) {
            toggleCheck(cur.row(), cur.column());
            event->accept();
            return;
        }
    }
    QTableWidget::keyPressEvent(event);
}

void StringGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Swallowed before the base class could make the cell current.
    if (index.isValid() && !columnSpec(index.column()).selectable) {
        event->accept();
        return;
    }
    // The button reacts only in the cell that is already current. The first click on another cell
    // just moves the cursor there.
    if (index.isValid() && index == currentIndex() && event->button() == Qt::LeftButton
        && columnSpec(index.column()).editor == CellEditor::Ellipsis && canEditCell(index.row(), index.column())
        && ellipsisButtonRect(visualRect(index)).contains(event->position().toPoint())) {
        event->accept();
        // A refused text stops the click here: the editor stays open and the window is not told of
        // the button.
        if (!commitEditor())
            return;
        Q_EMIT ellipsisClicked(index.row(), index.column());
        return;
    }
    // Remembered for mouseReleaseEvent. A new press also drops an editor still waiting for its
    // timer, so the earlier click cannot open it in the middle of this one.
    m_pressed = index;
    m_clickEdit.stop();
    m_clicked = QPersistentModelIndex();
    QTableWidget::mousePressEvent(event);
}

void StringGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // The toggle needs press and release in the same cell, so dragging off the box before letting
    // go leaves it as it was.
    const bool sameCell = index.isValid() && index == m_pressed;
    m_pressed = QPersistentModelIndex();
    // The base class finishes the click first, so the handlers of cellEdited run after Qt is done
    // with it.
    QTableWidget::mouseReleaseEvent(event);
    if (sameCell && event->button() == Qt::LeftButton && columnSpec(index.column()).editor == CellEditor::CheckBox)
        toggleCheck(index.row(), index.column());
}

// With column 2 unselectable, moving right from 1 gets 2 from the base class and goes on to 3, and
// moving left from 3 ends on 1.
QModelIndex StringGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QTableWidget::moveCursor(cursorAction, modifiers);
    if (!next.isValid() || columnSpec(next.column()).selectable)
        return next;
    // Step over columns the cursor may not rest on, in the direction of the move.
    const QModelIndex cur = currentIndex();
    const int step = (cur.isValid() && next.column() < cur.column()) ? -1 : 1;
    for (int c = next.column() + step; c >= m_fixedCols && c < columnCount(); c += step) {
        if (!isColumnHidden(c) && columnSpec(c).selectable)
            return model()->index(next.row(), c);
    }
    // No column that way can take the cursor, so it stays where it is.
    return cur;
}

void StringGrid::setEnterMoves(int mode, std::vector<EnterMove> moves)
{
    m_enterMoves[mode] = std::move(moves);
}

void StringGrid::setCellMovement(std::optional<int> mode)
{
    m_cellMovement = mode;
}

// The grid's own mode comes first, then the shared source, then 0, which does not move.
int StringGrid::cellMovement() const
{
    if (m_cellMovement)
        return *m_cellMovement;
    const auto &source = cellMovementSource();
    return source ? source() : 0;
}

bool StringGrid::moveByEnter()
{
    const int mode = cellMovement();
    if (mode != 1 && mode != 2)
        return false;
    const auto it = m_enterMoves.find(mode);
    if (it == m_enterMoves.end())
        return false;
    const QModelIndex cur = currentIndex();
    if (!cur.isValid())
        return false;
    const std::optional<GridCell> to = ResolveEnterMove(it->second, cur.row(), cur.column(), rowCount());
    // A rule may point into the fixed cells or past the last column. Such a move is dropped, not
    // shortened.
    if (!to || to->row < m_fixedRows || to->col < m_fixedCols || to->col >= columnCount())
        return false;
    setCurrentCell(to->row, to->col);
    return true;
}

// Texts go in all columns, the fixed ones included, while the items keep their colours and fonts.
// No cellEdited is sent.
void StringGrid::clearRow(int row)
{
    if (row < m_fixedRows || row >= rowCount())
        return;
    if (m_editRow == row)
        cancelEditor(); // the line's texts go, what is typed in it too
    for (int c = 0; c < columnCount(); ++c)
        setCellText(row, c, QString());
    viewport()->update();
}

void StringGrid::insertLine(int row, bool keepRowCount)
{
    if (row < m_fixedRows || row >= rowCount())
        return;
    // The editor is finished before the rows shift. If its text is refused, nothing is inserted.
    if (!commitEditor())
        return;
    insertRow(row);
    setRowHeight(row, m_rowHeight);
    // With 6 rows, inserting at 3 moves rows 3 and 4 to 4 and 5, and the old row 5 is lost with
    // its texts.
    if (keepRowCount)
        removeRow(rowCount() - 1);
    Q_EMIT rowInserted(row);
}

// An editor on the deleted row is dropped unjudged, since its text goes with the row. An editor on
// another row has to be taken first, or nothing is deleted.
void StringGrid::deleteLine(int row, int minRowCount)
{
    if (row < m_fixedRows || row >= rowCount())
        return;
    if (m_editRow == row)
        cancelEditor(); // the line goes, what is typed in it too
    else if (!commitEditor())
        return;
    removeRow(row);
    // A grid of 10 rows with a minimum of 10 falls to 9 and gets one empty row at the end. The
    // signal comes after this, so its handlers see the final count.
    while (rowCount() < std::max(minRowCount, m_fixedRows + 1)) {
        const int r = rowCount();
        insertRow(r);
        setRowHeight(r, m_rowHeight);
    }
    Q_EMIT rowDeleted(row);
}

// The target is the row's place after the move: from 2 to 5 shifts rows 3 to 5 up by one, from 5
// to 2 shifts rows 2 to 4 down by one.
void StringGrid::moveRowData(int from, int to)
{
    if (from == to)
        return;
    std::vector<QTableWidgetItem *> taken;
    for (int c = 0; c < columnCount(); ++c)
        taken.push_back(takeItem(from, c));
    removeRow(from);
    insertRow(to);
    setRowHeight(to, m_rowHeight);
    for (int c = 0; c < columnCount(); ++c) {
        if (taken[size_t(c)])
            setItem(to, c, taken[size_t(c)]);
    }
}

void StringGrid::onRowSectionMoved(int logical, int oldVisual, int newVisual)
{
    // Putting the section back below makes the header report a move again, which must not be
    // handled as a drag.
    if (m_movingRow)
        return;
    m_movingRow = true;
    // The header only reorders its sections; put them back and move the cells instead, so that
    // row numbers stay in order and the cells' rows are what the window reads.
    m_left->moveSection(newVisual, oldVisual);
    m_movingRow = false;
    // A row dropped onto the title rows lands on the first row below them.
    int to = std::max(newVisual, m_fixedRows);
    // Checked after the header is back in order, so a refused drag leaves no trace in it.
    if (m_readOnly || logical < m_fixedRows || to == logical)
        return;
    if (!commitEditor())
        return;
    moveRowData(logical, to);
    // The cursor follows the moved row and keeps its column, but does not go left of the first
    // column that scrolls, even when there was no current cell (-1).
    setCurrentCell(to, std::max(currentColumn(), m_fixedCols));
    Q_EMIT rowMoved(logical, to);
}

