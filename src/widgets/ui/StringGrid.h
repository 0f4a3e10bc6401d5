#pragma once

#include "common/Conversions.h"
#include "widgets/GridMove.h"
#include "widgets/TextRules.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QPainter;

// The in-place editor a column offers.
enum class CellEditor {
    None,          // the cell is shown, never edited
    Text,          // a line: optional byte limit and key filter
    List,          // a line with a drop-down list of phrases; free typing allowed
    DropDownList,  // a pick from the list only
    Ellipsis,      // a line with a "…" button (ellipsisClicked)
    CheckBox,      // a check mark toggled by a click or Space; the cell holds checkedText/uncheckedText
    Spin,          // a whole number between spinMin and spinMax
    Date,          // "yyyy/MM/dd", typed or picked from a calendar drop-down; may stay empty
};

// How one column looks and what its cells accept. Built fluently:
//   GridColumn("数量", 50).text(0, KeyFilters::Decimal).masked("###.###").right()
struct GridColumn {
    QString title;
    int width = 64;  // -1 hides the column
    CellEditor editor = CellEditor::None;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    CharFilter keyFilter;         // characters a typed or pasted text may hold
    int maxBytes = 0;             // code page 932 bytes; 0 = no limit
    bool inputMethod = true;      // false: the input method stays off (codes, numbers)
    bool textReadOnly = false;    // Ellipsis: only the button changes the cell
    QString mask;                 // number picture of the shown text (see GridFormat.h)
    // The number a typed text must be (see numberKind()); a text that is none is refused with a
    // message naming the cell, and the cell keeps what it held.
    NumberKind number = NumberKind::None;
    // Digits a number typed may have after its point (below 0: any; a column of money holds four).
    int decimals = -1;
    QStringList items;            // List and DropDownList
    int spinMin = 0;
    int spinMax = 100;
    QString checkedText = QStringLiteral("-1");
    QString uncheckedText = QStringLiteral("0");
    bool selectable = true;       // false: the cursor never rests on the column
    QColor background;            // invalid: the grid's (striped) background
    QColor foreground;
    std::optional<QFont> font;

    GridColumn() = default;
    explicit GridColumn(QString title, int width = 64) : title(std::move(title)), width(width) {}

    GridColumn &text(int bytes = 0, CharFilter filter = {})
    {
        editor = CellEditor::Text;
        maxBytes = bytes;
        keyFilter = std::move(filter);
        return *this;
    }
    GridColumn &list(QStringList listItems, int bytes = 0)
    {
        editor = CellEditor::List;
        items = std::move(listItems);
        maxBytes = bytes;
        return *this;
    }
    GridColumn &dropDown(QStringList listItems)
    {
        editor = CellEditor::DropDownList;
        items = std::move(listItems);
        return *this;
    }
    GridColumn &ellipsis(bool onlyButton = false)
    {
        editor = CellEditor::Ellipsis;
        textReadOnly = onlyButton;
        return *this;
    }
    GridColumn &check(QString on = QStringLiteral("-1"), QString off = QStringLiteral("0"))
    {
        editor = CellEditor::CheckBox;
        checkedText = std::move(on);
        uncheckedText = std::move(off);
        align = Qt::AlignCenter;
        return *this;
    }
    GridColumn &spin(int min, int max)
    {
        editor = CellEditor::Spin;
        spinMin = min;
        spinMax = max;
        return *this;
    }
    GridColumn &date()
    {
        editor = CellEditor::Date;
        align = Qt::AlignCenter;
        return *this;
    }
    GridColumn &filter(CharFilter f)
    {
        keyFilter = std::move(f);
        return *this;
    }
    GridColumn &bytes(int n)
    {
        maxBytes = n;
        return *this;
    }
    GridColumn &noInputMethod()
    {
        inputMethod = false;
        return *this;
    }
    GridColumn &numeric(NumberKind kind)
    {
        number = kind;
        return *this;
    }
    GridColumn &maxDecimals(int count)
    {
        decimals = count;
        return *this;
    }
    // The number a typed text must be: the column's own, else a decimal number under the key filter
    // of decimals (KeyFilters::Decimal) and a whole number under that of whole numbers.
    NumberKind numberKind() const;
    // What the column asks of a typed text (JudgeTyped): its key filter and byte limit, the number
    // it must be and its decimals.
    TypedRule typedRule() const;
    GridColumn &masked(QString picture)
    {
        mask = std::move(picture);
        return *this;
    }
    GridColumn &right()
    {
        align = Qt::AlignRight | Qt::AlignVCenter;
        return *this;
    }
    GridColumn &centred()
    {
        align = Qt::AlignCenter;
        return *this;
    }
    GridColumn &hidden()
    {
        width = -1;
        return *this;
    }
    GridColumn &unselectable()
    {
        selectable = false;
        return *this;
    }
    GridColumn &colors(QColor bg, QColor fg = {})
    {
        background = bg;
        foreground = fg;
        return *this;
    }
    GridColumn &withFont(const QFont &f)
    {
        font = f;
        return *this;
    }
};

// The string grid of every slip and register: cells hold texts, addressed (row, col) with row 0
// the title row, as the windows count them. Rows 0..fixedRows()-1 and columns 0..fixedCols()-1 are
// fixed: they stay in place while the rest scrolls, are drawn as titles and are never edited;
// column 0 shows row numbers unless switched off. rowCount() counts the fixed rows too.
//
// A cell change made by the user is reported once, when its editor closes with a text that differs
// from the text it opened with (cellEdited), or when a check box cell is toggled. Texts set by the
// program report nothing.
//
// A click on the cell that is already current opens its editor once no double click follows; a key
// typed before that opens it at once and reaches it.
//
// Every way out of an open editor finishes it in one place (finishEditor): Enter, Tab, Shift+Tab,
// the arrows that leave the cell, a click on another cell, box, button, toolbar or menu, a
// shortcut, and the window's own calls before a save, a close or a record move (commitEditor). The
// text typed is judged by the column's rule (GridColumn::typedRule, JudgeTyped): a code or a number
// that breaks its key filter (a point in a whole number, a comma, more digits or decimals than it
// holds, full-width digits), a text that is no number of its kind ("1.2.3", "5-", a figure beyond
// the range of money), a date that does not exist (2026/02/30). A text taken is written into the
// cell exactly. A text refused is never written and never dropped: the editor stays open on its
// cell with the text as typed, to be corrected (or dropped with Escape); the reason is shown once,
// after Qt is done with the editor, and the click, key or shortcut that asked for more does
// nothing; commitEditor answers false so that the work asked for does not go on. A window switch or
// a pop-up in front leaves the editor open as it is. A number too wide for its cell is drawn
// narrower, never cut.
//
// Enter, while no editor is open, moves the cursor by the rules the window gave for the current
// [Option] CellMovement (setEnterMoves); while an editor is open it closes it and keeps the value.
class StringGrid : public QTableWidget {
    Q_OBJECT
public:
    using DrawCellHandler = std::function<bool(QPainter &painter, const QRect &rect, int row, int col, bool selected)>;

    explicit StringGrid(QWidget *parent = nullptr);
    ~StringGrid() override;
    using QTableWidget::edit;

    // Columns: count, titles (row 0), widths, editors. Keeps the row count.
    void setColumns(const std::vector<GridColumn> &columns);
    int colCount() const { return columnCount(); }
    const GridColumn &columnSpec(int col) const;
    void setColumn(int col, const GridColumn &column);
    void setColumnTitle(int col, const QString &title);
    // Width in pixels; -1 hides the column.
    void setColWidth(int col, int width);
    int colWidth(int col) const;
    void setColumnItems(int col, const QStringList &items);
    void setColumnEditor(int col, CellEditor editor);

    void setRowCount(int rows);  // at least fixedRows() + 1
    void setFixedRows(int rows);
    int fixedRows() const { return m_fixedRows; }
    void setFixedCols(int cols);
    int fixedCols() const { return m_fixedCols; }
    // Row numbers in column 0 (1 on the first row below the fixed rows), where the grid has not
    // written a text of its own there (a row's name stays its name). On by default.
    void setRowNumbers(bool on);
    void setDefaultRowHeight(int height);
    int defaultRowHeight() const { return m_rowHeight; }
    // One title drawn over rowSpan x colSpan fixed cells from (row, col); the text is the first cell's.
    void setHeaderSpan(int row, int col, int rowSpan, int colSpan);
    void clearHeaderSpans();

    QString cellText(int row, int col) const;
    // What a fixed cell shows: its text (with the column's number picture below the fixed rows),
    // or the row number of column 0.
    QString fixedCellText(int row, int col) const;
    void setCellText(int row, int col, const QString &text);
    QStringList rowTexts(int row) const;
    void setRowTexts(int row, const QStringList &texts);
    bool isChecked(int row, int col) const;
    void setChecked(int row, int col, bool checked);

    // Colours and font of one cell (fixed cells too); an invalid colour or nullopt goes back to the
    // column's or the grid's.
    void setCellColors(int row, int col, const QColor &background, const QColor &foreground = {});
    void setCellFont(int row, int col, const std::optional<QFont> &font);
    void setFixedColors(const QColor &background, const QColor &foreground);
    void setFixedFont(const QFont &font);
    void setStriped(bool on);
    void setStripeColor(const QColor &color);
    // Whole-row selection (list grids).
    void setRowSelect(bool on);
    // Rows can be dragged by their fixed cells to another place (rowMoved).
    void setRowsMovable(bool on);
    // The window draws a cell itself when the handler answers true; fixed cells included.
    void setDrawCellHandler(DrawCellHandler handler);

    // Editing.
    // The cell may be edited only when the predicate answers true (on top of the column's editor).
    void setEditPredicate(std::function<bool(int row, int col)> predicate);
    // A read-only grid opens no editor and toggles no check box.
    void setReadOnly(bool on);
    bool isReadOnly() const { return m_readOnly; }
    bool canEditCell(int row, int col) const;
    bool isEditing() const { return state() == EditingState; }
    // Makes (row, col) current and opens its editor; false when the cell cannot be edited.
    bool editCell(int row, int col);
    // The open in-place editor, nullptr when none is open.
    QWidget *openEditor() const { return m_editor; }
    int editRow() const { return m_editRow; }
    int editCol() const { return m_editCol; }
    // Finishes an open editor as every way out does: a text taken is written into its cell and the
    // editor closes (cellEdited when it changed); a text refused leaves the cell and the open editor
    // as they are, the reason shown, and the answer is false: what was asked must not go on.
    [[nodiscard]] bool commitEditor();
    // Closes an open editor without taking its text (Escape, a record's edit cancelled).
    void cancelEditor();
    // The message refusing the open editor's text; empty when it is taken or no editor is open.
    QString editorRefusal() const;

    // Enter movement: rules for [Option] CellMovement 1 and 2; mode 0 never moves.
    void setEnterMoves(int mode, std::vector<EnterMove> moves);
    // The CellMovement this grid uses; without an own value it asks the program-wide source on
    // every Enter (the main window points it at the settings file).
    void setCellMovement(std::optional<int> mode);
    int cellMovement() const;
    static void SetCellMovementSource(std::function<int()> source);
    // Moves the cursor as Enter would; false when it stays.
    bool moveByEnter();

    // Row operations of the windows' context menus (never on fixed rows).
    void clearRow(int row);
    // An empty row at `row`, the rows from there down one lower; with keepRowCount the last row
    // drops off, else the grid grows by one.
    void insertLine(int row, bool keepRowCount = false);
    // Removes `row`; the rows below move up; empty rows are added at the end while the grid has
    // fewer than minRowCount rows.
    void deleteLine(int row, int minRowCount);

Q_SIGNALS:
    void editorOpened(int row, int col);
    // The user changed the cell: an editor closed with another text, or a check box was toggled.
    void cellEdited(int row, int col, const QString &oldText);
    // An editor closed (its text written back, changed or not).
    void cellCommitted(int row, int col);
    void ellipsisClicked(int row, int col);
    // A list entry (index) or a calendar date (index -1) was picked; the cell already holds it.
    void itemPicked(int row, int col, int index);
    void rowInserted(int row);
    void rowDeleted(int row);
    void rowMoved(int from, int to);

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void updateGeometries() override;

private:
    friend class GridDelegate;
    friend class CellEditGuard;
    friend class FixedRowsHeader;
    friend class FixedColsHeader;
    friend class GridCorner;

    struct Span {
        int row, col, rowSpan, colSpan;
    };

    void applyLayout();
    void applyColumnWidth(int col);
    int fixedColsWidth() const;
    int fixedColLeft(int col) const;
    const Span *spanAt(int row, int col) const;
    QTableWidgetItem *ensureItem(int row, int col);
    void toggleCheck(int row, int col);
    QRect ellipsisButtonRect(const QRect &cell) const;
    void paintFixedCell(QPainter &painter, const QRect &rect, int row, int col) const;
    QColor cellBackground(int row, int col) const;
    void onRowSectionMoved(int logical, int oldVisual, int newVisual);
    void moveRowData(int from, int to);
    void setEditorWidget(QWidget *editor, int row, int col);
    void openClickedCell();
    QString columnCaption(int col) const;

    // When a refusal is shown: at once (a window's own call), or once the event that asked is done
    // (a key, a click or the focus leaving, while Qt is still busy with the editor).
    enum class RefusalShown { Now, Later };
    // The one place where an editing ends: the open editor's text judged, and taken (written,
    // the editor closed with `hint`) or refused (keepRefused). False when refused.
    bool finishEditor(QAbstractItemDelegate::EndEditHint hint, RefusalShown shown);
    // The refused editor stays open on its cell with the focus; the message is shown once.
    void keepRefused(const QString &message, RefusalShown shown);
    // Before the program reshapes the grid (columns, rows, read-only): an open editor is finished
    // when its text is taken, else closed without storing it.
    void endEditorForChange();
    // The mouse press being delivered took the focus from an editor that refused its text: the
    // press does nothing.
    static void refuseThisPress();

    std::vector<GridColumn> m_cols;
    GridColumn m_noColumn;
    int m_fixedRows = 1;
    int m_fixedCols = 1;
    bool m_rowNumbers = true;
    int m_rowHeight = 19;
    bool m_striped = true;
    QColor m_stripe;
    QColor m_fixedBg;
    QColor m_fixedFg;
    std::optional<QFont> m_fixedFont;
    std::vector<Span> m_spans;
    std::map<int, std::vector<EnterMove>> m_enterMoves;
    std::optional<int> m_cellMovement;
    std::function<bool(int, int)> m_editPredicate;
    bool m_readOnly = false;
    DrawCellHandler m_drawCell;

    int m_editRow = -1;
    int m_editCol = -1;
    QString m_editOldText;
    QPointer<QWidget> m_editor;
    QPersistentModelIndex m_pressed;
    QPersistentModelIndex m_clicked; // the current cell clicked again, its editor still to open
    QTimer m_clickEdit;
    EditTrigger m_lastTrigger = NoEditTriggers;
    bool m_refusalPending = false; // a refusal's message waits to be shown
    int m_inQtEdit = 0;            // inside a commit or a close of an editor
    bool m_movingRow = false;

    class FixedRowsHeader *m_top = nullptr;
    class FixedColsHeader *m_left = nullptr;
    class GridCorner *m_corner = nullptr;
    class GridDelegate *m_delegate = nullptr;
};

// The two ready-made grid classes of the windows are both this one.
using TStrGridEx = StringGrid;
using TMOStringGrid = StringGrid;
