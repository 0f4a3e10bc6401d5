#include "widgets/ui/StringGrid.h"

#include "common/Conversions.h"
#include "common/Messages.h"
#include "widgets/GridFormat.h"
#include "widgets/ui/TextBox.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// A number, or a rate: a number followed by "%".
bool isFigure(const QString &text)
{
    const QString t = text.trimmed();
    return ParseFloat(t) || (t.endsWith(u'%') && ParseFloat(t.chopped(1).trimmed()));
}

std::function<int()> &cellMovementSource()
{
    static std::function<int()> source;
    return source;
}

const QString kDateFormat = QStringLiteral("yyyy/MM/dd");

QDate readDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    for (const QString &f : {QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy-M-d"), QStringLiteral("yyyyMMdd")}) {
        const QDate d = QDate::fromString(t, f);
        if (d.isValid())
            return d;
    }
    return {};
}

bool isDateChar(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'/' || c == u'-';
}

} // namespace

NumberKind GridColumn::numberKind() const
{
    if (number != NumberKind::None || !keyFilter)
        return number;
    if (const auto *f = keyFilter.target<bool (*)(QChar)>()) {
        if (*f == &KeyFilters::Decimal)
            return NumberKind::Float;
        if (*f == &KeyFilters::Integer)
            return NumberKind::Integer;
    }
    return NumberKind::None;
}

// A line with a button at its right: the ellipsis cell and the date cell. The line keeps the
// focus (the button takes none); focusLeft tells the delegate that the focus went elsewhere.
class ButtonEditor : public QWidget {
    Q_OBJECT
public:
    ButtonEditor(const QString &buttonText, QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_line = new QLineEdit(this);
        m_line->setFrame(false);
        m_button = new QToolButton(this);
        m_button->setText(buttonText);
        m_button->setFocusPolicy(Qt::NoFocus);
        m_button->setFixedWidth(18);
        layout->addWidget(m_line, 1);
        layout->addWidget(m_button);
        setFocusProxy(m_line);
        m_line->installEventFilter(this);
        setAutoFillBackground(true);
    }

    QLineEdit *line() const { return m_line; }
    QToolButton *button() const { return m_button; }
    // True while a pop-up of the editor has the focus.
    virtual bool popupOpen() const { return false; }

Q_SIGNALS:
    void focusLeft();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_line && event->type() == QEvent::FocusOut) {
            auto *fe = static_cast<QFocusEvent *>(event);
            if (fe->reason() != Qt::PopupFocusReason) {
                QTimer::singleShot(0, this, [this] {
                    if (!isVisible() || popupOpen())
                        return;
                    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
                        if (w == this)
                            return;
                    }
                    Q_EMIT focusLeft();
                });
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    QLineEdit *m_line;
    QToolButton *m_button;
};

class DateEditor : public ButtonEditor {
    Q_OBJECT
public:
    explicit DateEditor(QWidget *parent) : ButtonEditor(QStringLiteral("▼"), parent)
    {
        SetTextRule(line(), isDateChar, 10);
        line()->setAttribute(Qt::WA_InputMethodEnabled, false);
        connect(button(), &QToolButton::clicked, this, &DateEditor::showCalendar);
    }

    bool popupOpen() const override { return m_calendar && m_calendar->isVisible(); }

    void showCalendar()
    {
        if (!m_calendar) {
            m_calendar = new QCalendarWidget(this);
            m_calendar->setWindowFlags(Qt::Popup);
            m_calendar->setGridVisible(true);
            m_calendar->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
            m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
            connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate d) {
                line()->setText(d.toString(kDateFormat));
                m_calendar->hide();
                line()->setFocus(Qt::PopupFocusReason);
                Q_EMIT picked();
            });
        }
        const QDate current = readDate(line()->text());
        m_calendar->setSelectedDate(current.isValid() ? current : QDate::currentDate());
        m_calendar->adjustSize();
        m_calendar->move(mapToGlobal(QPoint(0, height())));
        m_calendar->show();
        m_calendar->setFocus(Qt::PopupFocusReason);
    }

    QCalendarWidget *calendar() const { return m_calendar; }

Q_SIGNALS:
    void picked();

private:
    QCalendarWidget *m_calendar = nullptr;
};

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(StringGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    // Enter or Tab in a cell editor holding a text its column cannot hold: the reason as a message,
    // and the editor stays open with the text as typed, to be corrected.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && object == m_grid->m_editor) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            auto *line = qobject_cast<QLineEdit *>(object);
            if (line && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab)
                && !m_grid->holdsColumnRule(m_grid->m_editRow, m_grid->m_editCol, line->text()))
                return true;
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int row = index.row();
        const int col = index.column();
        const bool selected = option.state & QStyle::State_Selected;
        const QRect r = option.rect;
        painter->save();
        if (m_grid->m_drawCell && m_grid->m_drawCell(*painter, r, row, col, selected)) {
            painter->restore();
            return;
        }
        const GridColumn &def = m_grid->columnSpec(col);
        const QTableWidgetItem *item = m_grid->item(row, col);
        const QPalette &pal = option.palette;
        const QPalette::ColorGroup group = m_grid->hasFocus() ? QPalette::Active : QPalette::Inactive;
        QColor bg = m_grid->cellBackground(row, col);
        QColor fg = def.foreground.isValid() ? def.foreground : pal.color(QPalette::Text);
        if (item) {
            const QVariant v = item->data(Qt::ForegroundRole);
            if (v.isValid())
                fg = v.value<QColor>();
        }
        if (selected) {
            bg = pal.color(group, QPalette::Highlight);
            fg = pal.color(group, QPalette::HighlightedText);
        }
        painter->fillRect(r, bg);
        if (def.editor == CellEditor::CheckBox) {
            QStyleOptionButton box;
            const int size = std::min(13, r.height() - 4);
            box.rect = QRect(r.center().x() - size / 2, r.center().y() - size / 2, size, size);
            box.state = QStyle::State_Enabled | (m_grid->isChecked(row, col) ? QStyle::State_On : QStyle::State_Off);
            m_grid->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, m_grid);
            painter->restore();
            return;
        }
        QFont font = def.font ? *def.font : m_grid->font();
        if (item) {
            const QVariant v = item->data(Qt::FontRole);
            if (v.isValid())
                font = v.value<QFont>();
        }
        painter->setFont(font);
        painter->setPen(fg);
        QRect textRect = r.adjusted(2, 0, -2, 0);
        const bool showButton = def.editor == CellEditor::Ellipsis && index == m_grid->currentIndex()
                                && m_grid->canEditCell(row, col);
        if (showButton) {
            const QRect b = m_grid->ellipsisButtonRect(r);
            textRect.setRight(b.left() - 2);
            QStyleOptionButton button;
            button.rect = b;
            button.text = QStringLiteral("…");
            button.state = QStyle::State_Enabled | QStyle::State_Raised;
            m_grid->style()->drawControl(QStyle::CE_PushButton, &button, painter, m_grid);
            painter->setPen(fg);
        }
        const QString raw = item ? item->text() : QString();
        const QString text = FormatCellText(raw, def.mask);
        painter->setClipRect(textRect);
        const int need = QFontMetrics(font).horizontalAdvance(text);
        if (need > textRect.width() && textRect.width() > 0 && isFigure(raw)) {
            // A figure (a rate with its "%" too) wider than its cell is drawn narrower: its leading
            // digits and its sign are never cut.
            painter->translate(textRect.left(), 0);
            painter->scale(qreal(textRect.width()) / need, 1.0);
            painter->drawText(QRect(0, textRect.top(), need, textRect.height()), int(def.align) | Qt::TextSingleLine, text);
        } else {
            painter->drawText(textRect, int(def.align) | Qt::TextSingleLine, text);
        }
        painter->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const int row = index.row();
        const int col = index.column();
        const GridColumn &def = m_grid->columnSpec(col);
        QWidget *editor = nullptr;
        switch (def.editor) {
        case CellEditor::Text: {
            auto *e = new QLineEdit(parent);
            e->setFrame(false);
            e->setAlignment(def.align);
            SetTextRuleShown(e, def.keyFilter, def.maxBytes);
            if (!def.inputMethod)
                e->setAttribute(Qt::WA_InputMethodEnabled, false);
            editor = e;
            break;
        }
        case CellEditor::List:
        case CellEditor::DropDownList: {
            auto *c = new QComboBox(parent);
            c->setEditable(def.editor == CellEditor::List);
            c->setMaxVisibleItems(30);
            c->addItems(def.items);
            if (c->isEditable()) {
                SetTextRuleShown(c->lineEdit(), def.keyFilter, def.maxBytes);
                if (!def.inputMethod)
                    c->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
            }
            QPersistentModelIndex where(index);
            connect(c, &QComboBox::activated, this, [this, c, where](int picked) {
                if (!where.isValid())
                    return;
                Q_EMIT const_cast<GridDelegate *>(this)->commitData(c);
                Q_EMIT m_grid->itemPicked(where.row(), where.column(), picked);
            });
            editor = c;
            break;
        }
        case CellEditor::Ellipsis: {
            auto *e = new ButtonEditor(QStringLiteral("…"), parent);
            SetTextRuleShown(e->line(), def.keyFilter, def.maxBytes);
            e->line()->setReadOnly(def.textReadOnly);
            if (!def.inputMethod)
                e->line()->setAttribute(Qt::WA_InputMethodEnabled, false);
            QPersistentModelIndex where(index);
            connect(e, &ButtonEditor::focusLeft, this, [this, e] { finish(e); });
            connect(e->button(), &QToolButton::clicked, this, [this, e, where] {
                finish(e);
                if (where.isValid())
                    Q_EMIT m_grid->ellipsisClicked(where.row(), where.column());
            });
            editor = e;
            break;
        }
        case CellEditor::Spin: {
            auto *s = new QSpinBox(parent);
            s->setFrame(false);
            s->setRange(def.spinMin, def.spinMax);
            s->setAlignment(def.align);
            editor = s;
            break;
        }
        case CellEditor::Date: {
            auto *d = new DateEditor(parent);
            QPersistentModelIndex where(index);
            connect(d, &ButtonEditor::focusLeft, this, [this, d] { finish(d); });
            connect(d, &DateEditor::picked, this, [this, d, where] {
                Q_EMIT const_cast<GridDelegate *>(this)->commitData(d);
                if (where.isValid())
                    Q_EMIT m_grid->itemPicked(where.row(), where.column(), -1);
            });
            editor = d;
            break;
        }
        case CellEditor::None:
        case CellEditor::CheckBox:
            return nullptr;
        }
        m_grid->setEditorWidget(editor, row, col);
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto *c = qobject_cast<QComboBox *>(editor)) {
            const int i = c->findText(text);
            if (c->isEditable()) {
                c->setCurrentIndex(i);
                c->setEditText(text);
            } else {
                c->setCurrentIndex(i);
            }
        } else if (auto *s = qobject_cast<QSpinBox *>(editor)) {
            s->setValue(int(std::clamp<qint64>(ParseInteger(text).value_or(0), s->minimum(), s->maximum())));
            s->setProperty("startValue", s->value());
        } else if (auto *b = qobject_cast<ButtonEditor *>(editor)) {
            b->line()->setText(text);
            b->line()->selectAll();
        } else if (auto *e = qobject_cast<QLineEdit *>(editor)) {
            e->setText(text);
            e->selectAll();
        }
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const QString old = index.data(Qt::EditRole).toString();
        QString text = old;
        if (auto *c = qobject_cast<QComboBox *>(editor)) {
            if (c->isEditable())
                text = c->currentText();
            else if (c->currentIndex() >= 0)
                text = c->currentText();
        } else if (auto *s = qobject_cast<QSpinBox *>(editor)) {
            // An untouched spin keeps the cell as it was (an empty cell stays empty).
            if (s->value() != s->property("startValue").toInt())
                text = QString::number(s->value());
        } else if (auto *d = qobject_cast<DateEditor *>(editor)) {
            const QString typed = d->line()->text().trimmed();
            if (typed.isEmpty()) {
                text.clear();
            } else {
                const QDate date = readDate(typed);
                if (date.isValid())
                    text = date.toString(kDateFormat);
                else
                    m_grid->refuseTypedDate(index.row(), index.column(), typed); // the cell keeps its date
            }
        } else if (auto *b = qobject_cast<ButtonEditor *>(editor)) {
            text = b->line()->text();
        } else if (auto *e = qobject_cast<QLineEdit *>(editor)) {
            text = e->text();
        }
        if (text != old && m_grid->acceptsTyped(index.row(), index.column(), text))
            model->setData(index, text, Qt::EditRole);
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        editor->setGeometry(option.rect);
    }

private:
    void finish(QWidget *editor) const
    {
        if (m_grid->m_editor != editor)
            return;
        auto *self = const_cast<GridDelegate *>(this);
        Q_EMIT self->commitData(editor);
        Q_EMIT self->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

    StringGrid *m_grid;
};

// The fixed rows, drawn over the scrolling columns; spans join cells.
class FixedRowsHeader : public QHeaderView {
public:
    explicit FixedRowsHeader(StringGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        setMinimumSectionSize(0);
        setMinimumHeight(0);
    }

    QSize sizeHint() const override
    {
        return QSize(QHeaderView::sizeHint().width(), m_grid->fixedRows() * m_grid->defaultRowHeight());
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        const int h = m_grid->defaultRowHeight();
        for (int r = 0; r < m_grid->fixedRows(); ++r) {
            QRect cell(rect.left(), r * h, rect.width(), h);
            if (const StringGrid::Span *s = m_grid->spanAt(r, logical)) {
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

private:
    StringGrid *m_grid;
};

// The fixed columns (row numbers and the like), drawn beside the scrolling rows.
class FixedColsHeader : public QHeaderView {
public:
    explicit FixedColsHeader(StringGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        setMinimumSectionSize(1);
        setMinimumWidth(0);
        setSectionResizeMode(QHeaderView::Fixed);
    }

    QSize sizeHint() const override { return QSize(m_grid->fixedColsWidth(), QHeaderView::sizeHint().height()); }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        for (int c = 0; c < m_grid->fixedCols(); ++c) {
            const int w = m_grid->colWidth(c);
            if (w <= 0)
                continue;
            painter->save();
            m_grid->paintFixedCell(*painter, QRect(m_grid->fixedColLeft(c), rect.top(), w, rect.height()), logical, c);
            painter->restore();
        }
    }

private:
    StringGrid *m_grid;
};

// The fixed cells where fixed rows and fixed columns meet.
class GridCorner : public QWidget {
public:
    explicit GridCorner(StringGrid *grid) : QWidget(grid), m_grid(grid) {}

protected:
    void paintEvent(QPaintEvent *) override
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
                    if (s->row != r || s->col != c)
                        continue;
                    rows = s->rowSpan;
                    cols = std::min(s->colSpan, m_grid->fixedCols() - c);
                }
                int width = 0;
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

private:
    StringGrid *m_grid;
};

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
    setSortingEnabled(false);
    m_left->setDefaultSectionSize(m_rowHeight);
    connect(m_left, &QHeaderView::sectionMoved, this, &StringGrid::onRowSectionMoved);
    m_clickEdit.setSingleShot(true);
    connect(&m_clickEdit, &QTimer::timeout, this, &StringGrid::openClickedCell);
    QTableWidget::setRowCount(2);
    applyLayout();
}

StringGrid::~StringGrid() = default;

void StringGrid::SetCellMovementSource(std::function<int()> source)
{
    cellMovementSource() = std::move(source);
}

const GridColumn &StringGrid::columnSpec(int col) const
{
    if (col < 0 || col >= int(m_cols.size()))
        return m_noColumn;
    return m_cols[size_t(col)];
}

void StringGrid::setColumns(const std::vector<GridColumn> &columns)
{
    commitEditor();
    m_cols = columns;
    setColumnCount(int(columns.size()));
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
    commitEditor();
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
    commitEditor();
    m_cols[size_t(col)].editor = editor;
    viewport()->update();
}

void StringGrid::setRowCount(int rows)
{
    commitEditor();
    QTableWidget::setRowCount(std::max(rows, m_fixedRows + 1));
    applyLayout();
}

void StringGrid::setFixedRows(int rows)
{
    m_fixedRows = std::max(0, rows);
    if (rowCount() <= m_fixedRows)
        QTableWidget::setRowCount(m_fixedRows + 1);
    if (m_fixedRows > 0) {
        for (int c = 0; c < int(m_cols.size()); ++c) {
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

const StringGrid::Span *StringGrid::spanAt(int row, int col) const
{
    for (const Span &s : m_spans) {
        if (row >= s.row && row < s.row + s.rowSpan && col >= s.col && col < s.col + s.colSpan)
            return &s;
    }
    return nullptr;
}

void StringGrid::applyLayout()
{
    for (int r = 0; r < rowCount(); ++r) {
        const bool fixed = r < m_fixedRows;
        if (isRowHidden(r) != fixed)
            setRowHidden(r, fixed);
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
    const bool hide = col < m_fixedCols || w < 0;
    if (isColumnHidden(col) != hide)
        setColumnHidden(col, hide);
    if (!hide && columnWidth(col) != w)
        setColumnWidth(col, w);
}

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

void StringGrid::updateGeometries()
{
    QTableWidget::updateGeometries();
    if (!m_corner)
        return;
    const int w = m_fixedCols > 0 ? fixedColsWidth() : 0;
    const int h = m_fixedRows > 0 ? m_fixedRows * m_rowHeight : 0;
    const QRect vg = viewport()->geometry();
    m_corner->setGeometry(vg.left() - w, vg.top() - h, w, h);
    m_corner->setVisible(w > 0 && h > 0);
    m_corner->raise();
}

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
        if (text.isEmpty())
            return;
        it = ensureItem(row, col);
        if (!it)
            return;
    }
    if (it->text() != text)
        it->setText(text);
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

void StringGrid::setRowTexts(int row, const QStringList &texts)
{
    for (int c = 0; c < columnCount(); ++c)
        setCellText(row, c, c < texts.size() ? texts[c] : QString());
}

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
    if (m_striped && (row - m_fixedRows) % 2 == 1)
        return m_stripe;
    return palette().color(QPalette::Base);
}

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
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    const QString text = fixedCellText(row, col);
    Qt::Alignment align = Qt::AlignCenter;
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
    if (col == 0 && m_rowNumbers && text.isEmpty())
        return QString::number(row - m_fixedRows + 1);
    return FormatCellText(text, columnSpec(col).mask);
}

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
    if (on)
        commitEditor();
    m_readOnly = on;
    viewport()->update();
}

void StringGrid::setEditorWidget(QWidget *editor, int row, int col)
{
    m_editor = editor;
    m_editRow = row;
    m_editCol = col;
    m_editOldText = cellText(row, col);
}

bool StringGrid::holdsColumnRule(int row, int col, const QString &text)
{
    const GridColumn &def = columnSpec(col);
    if (!IsKeyFilter(def.keyFilter))
        return true;
    const QString why = TextRuleBreach(text, def.keyFilter, def.maxBytes);
    if (why.isEmpty())
        return true;
    m_editorRefused = true;
    if (m_refusing)
        return false; // the message of this very text is showing
    QString title = def.title;
    if (title.isEmpty() && m_fixedRows > 0)
        title = cellText(0, col);
    m_refusing = true;
    ShowWarning(TypedRefusalMessage(title, text, why, row - m_fixedRows + 1));
    m_refusing = false;
    return false;
}

bool StringGrid::acceptsTyped(int row, int col, const QString &text)
{
    if (m_refusing) {
        m_editorRefused = true;
        return false; // the message of this very text is showing
    }
    if (!holdsColumnRule(row, col, text))
        return false;
    const NumberKind kind = columnSpec(col).numberKind();
    if (NumberTextHolds(kind, text))
        return true;
    m_editorRefused = true;
    QString title = columnSpec(col).title;
    if (title.isEmpty() && m_fixedRows > 0)
        title = cellText(0, col);
    m_refusing = true;
    ShowWarning(InvalidNumberMessage(title, row - m_fixedRows + 1));
    m_refusing = false;
    return false;
}

void StringGrid::refuseTypedDate(int row, int col, const QString &text)
{
    m_editorRefused = true;
    if (m_refusing)
        return;
    QString title = columnSpec(col).title;
    if (title.isEmpty() && m_fixedRows > 0)
        title = cellText(0, col);
    m_refusing = true;
    ShowWarning(QStringLiteral("%1行目の「%2」に入力された %3 は正しい日付ではありません。正しい日付を入力してください。")
                    .arg(row - m_fixedRows + 1)
                    .arg(title, text));
    m_refusing = false;
}

void StringGrid::openClickedCell()
{
    const QModelIndex index = m_clicked;
    m_clicked = QPersistentModelIndex();
    if (index.isValid() && index == currentIndex() && state() != EditingState)
        editCell(index.row(), index.column());
}

bool StringGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (!index.isValid())
        return false;
    const EditTrigger last = m_lastTrigger;
    m_lastTrigger = trigger;
    const int row = index.row();
    const int col = index.column();
    if (columnSpec(col).editor == CellEditor::CheckBox || !canEditCell(row, col))
        return false;
    if (m_editor && m_editRow == row && m_editCol == col)
        return QTableWidget::edit(index, trigger, event);
    if (trigger == SelectedClicked) {
        // The view would wait for a double click and drop every key typed meanwhile; the wait is
        // kept here instead, and a key or a double click ends it (below).
        if (last == DoubleClicked || !(editTriggers() & SelectedClicked))
            return false;
        m_clicked = QPersistentModelIndex(index);
        m_clickEdit.start(QApplication::doubleClickInterval());
        return true;
    }
    m_clickEdit.stop();
    m_clicked = QPersistentModelIndex();
    const bool opened = QTableWidget::edit(index, trigger, event);
    if (opened && m_editor && m_editRow == row && m_editCol == col)
        Q_EMIT editorOpened(row, col);
    return opened;
}

bool StringGrid::editCell(int row, int col)
{
    if (!canEditCell(row, col) || columnSpec(col).editor == CellEditor::CheckBox)
        return false;
    setCurrentCell(row, col);
    return edit(model()->index(row, col), AllEditTriggers, nullptr) && m_editor;
}

void StringGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool ours = editor && editor == m_editor;
    const int row = m_editRow;
    const int col = m_editCol;
    const QString oldText = m_editOldText;
    if (ours) {
        m_editor = nullptr;
        m_editRow = -1;
        m_editCol = -1;
    }
    QTableWidget::closeEditor(editor, hint);
    if (!ours)
        return;
    Q_EMIT cellCommitted(row, col);
    if (cellText(row, col) != oldText)
        Q_EMIT cellEdited(row, col, oldText);
}

bool StringGrid::commitEditor()
{
    if (!m_editor)
        return true;
    QWidget *editor = m_editor;
    m_editorRefused = false;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return !m_editorRefused;
}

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
    return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
}

void StringGrid::keyPressEvent(QKeyEvent *event)
{
    if (state() != EditingState) {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (!(event->modifiers() & Qt::ShiftModifier))
                moveByEnter();
            event->accept();
            return;
        }
        const QModelIndex cur = currentIndex();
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
    if (index.isValid() && !columnSpec(index.column()).selectable) {
        event->accept();
        return;
    }
    if (index.isValid() && index == currentIndex() && event->button() == Qt::LeftButton
        && columnSpec(index.column()).editor == CellEditor::Ellipsis && canEditCell(index.row(), index.column())
        && ellipsisButtonRect(visualRect(index)).contains(event->position().toPoint())) {
        commitEditor();
        event->accept();
        Q_EMIT ellipsisClicked(index.row(), index.column());
        return;
    }
    m_pressed = index;
    m_clickEdit.stop();
    m_clicked = QPersistentModelIndex();
    QTableWidget::mousePressEvent(event);
}

void StringGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const bool sameCell = index.isValid() && index == m_pressed;
    m_pressed = QPersistentModelIndex();
    QTableWidget::mouseReleaseEvent(event);
    if (sameCell && event->button() == Qt::LeftButton && columnSpec(index.column()).editor == CellEditor::CheckBox)
        toggleCheck(index.row(), index.column());
}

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
    if (!to || to->row < m_fixedRows || to->col < m_fixedCols || to->col >= columnCount())
        return false;
    setCurrentCell(to->row, to->col);
    return true;
}

void StringGrid::clearRow(int row)
{
    if (row < m_fixedRows || row >= rowCount())
        return;
    if (m_editRow == row)
        commitEditor();
    for (int c = 0; c < columnCount(); ++c)
        setCellText(row, c, QString());
    viewport()->update();
}

void StringGrid::insertLine(int row, bool keepRowCount)
{
    if (row < m_fixedRows || row >= rowCount())
        return;
    commitEditor();
    insertRow(row);
    setRowHeight(row, m_rowHeight);
    if (keepRowCount)
        removeRow(rowCount() - 1);
    Q_EMIT rowInserted(row);
}

void StringGrid::deleteLine(int row, int minRowCount)
{
    if (row < m_fixedRows || row >= rowCount())
        return;
    commitEditor();
    removeRow(row);
    while (rowCount() < std::max(minRowCount, m_fixedRows + 1)) {
        const int r = rowCount();
        insertRow(r);
        setRowHeight(r, m_rowHeight);
    }
    Q_EMIT rowDeleted(row);
}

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
    if (m_movingRow)
        return;
    m_movingRow = true;
    // The header only reorders its sections; put them back and move the cells instead, so that
    // row numbers stay in order and the cells' rows are what the window reads.
    m_left->moveSection(newVisual, oldVisual);
    m_movingRow = false;
    int to = std::max(newVisual, m_fixedRows);
    if (m_readOnly || logical < m_fixedRows || to == logical)
        return;
    commitEditor();
    moveRowData(logical, to);
    setCurrentCell(to, std::max(currentColumn(), m_fixedCols));
    Q_EMIT rowMoved(logical, to);
}

#include "StringGrid.moc"
