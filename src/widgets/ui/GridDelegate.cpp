/*
 * Draws the cells of a StringGrid and carries a cell's text into an editor and back. The column's
 * specification decides both the look and the kind of editor. createEditor hands the new widget to
 * the grid, setEditorData fills it, typedText reads it and setModelData writes the result to the
 * model. While an editor is open, eventFilter catches the keys and focus changes that would end it
 * and passes them to the grid's finishEditor or cancelEditor, so a refused text can keep its
 * editor open.
 */
#include "widgets/ui/GridDelegate.h"

#include "common/Conversions.h"
#include "widgets/GridFormat.h"
#include "widgets/ui/GridEditors.h"
#include "widgets/ui/StringGrid.h"
#include "widgets/ui/TextBox.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>

namespace {

// A number, or a rate: a number followed by "%".
bool isFigure(const QString &text)
{
    // For " 12.5 % " the second test drops the sign and the blank before it and has "12.5" parsed.
    const QString t = text.trimmed();
    return ParseFloat(t) || (t.endsWith(u'%') && ParseFloat(t.chopped(1).trimmed()));
}

// The object itself counts as within. A null object gives false, which covers the case of no
// widget having the focus.
bool within(const QObject *object, const QWidget *editor)
{
    for (const QObject *o = object; o; o = o->parent())
        if (o == editor)
            return true;
    return false;
}

} // namespace

GridDelegate::GridDelegate(StringGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row();
    const int col = index.column();
    const bool selected = option.state & QStyle::State_Selected;
    const QRect r = option.rect;
    // The view uses the same painter for the other cells, so each way out of this method restores
    // it.
    painter->save();
    // The grid's own drawing hook comes first; when it returns true the cell is done and nothing
    // below is drawn over it.
    if (m_grid->m_drawCell && m_grid->m_drawCell(*painter, r, row, col, selected)) {
        painter->restore();
        return;
    }
    const GridColumn &def = m_grid->columnSpec(col);
    const QTableWidgetItem *item = m_grid->item(row, col);
    const QPalette &pal = option.palette;
    const QPalette::ColorGroup group = m_grid->hasFocus() ? QPalette::Active : QPalette::Inactive;
    QColor bg = m_grid->cellBackground(row, col);
    // The text colour is settled in steps, the later one winning: palette, column, the item's own
    // colour, and last the selection.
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
        // The box is at most 13 pixels and leaves 4 pixels of a low row free: a row of 15 gives
        // 11.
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
    // This button is only a picture, shown on the current cell when it can be edited; the real one
    // comes with the ButtonEditor. The text gives up the room it covers.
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
    // The mask changes only what is drawn. The width is measured on the masked text, but the raw
    // text decides whether the cell is a figure.
    const QString text = FormatCellText(raw, def.mask);
    // The clip is set before the scaling below, so it stays in the cell's own pixels.
    painter->setClipRect(textRect);
    const int need = QFontMetrics(font).horizontalAdvance(text);
    if (need > textRect.width() && textRect.width() > 0 && isFigure(raw)) {
        // A figure (a rate with its "%" too) wider than its cell is drawn narrower: its leading
        // digits and its sign are never cut.
        painter->translate(textRect.left(), 0);
        // A text needing 120 pixels in a width of 80 is scaled by 2/3 across, its height
        // unchanged. The origin was moved to the left edge first, so the 120-wide rectangle drawn
        // from 0 covers exactly those 80 pixels. The width test above keeps a zero or negative
        // factor out.
        painter->scale(qreal(textRect.width()) / need, 1.0);
        painter->drawText(QRect(0, textRect.top(), need, textRect.height()), int(def.align) | Qt::TextSingleLine, text);
    } else {
        painter->drawText(textRect, int(def.align) | Qt::TextSingleLine, text);
    }
    painter->restore();
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int row = index.row();
    const int col = index.column();
    const GridColumn &def = m_grid->columnSpec(col);
    const TypedRule rule = def.typedRule();
    // This method is const, but the editors' signals and event filters need a delegate that is
    // not.
    auto *self = const_cast<GridDelegate *>(this);
    QWidget *editor = nullptr;
    switch (def.editor) {
    case CellEditor::Text: {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        e->setAlignment(def.align);
        SetTextRuleShown(e, def.keyFilter, def.maxBytes)->setMaxDecimals(rule.maxDecimals);
        if (!def.inputMethod)
            e->setAttribute(Qt::WA_InputMethodEnabled, false);
        editor = e;
        break;
    }
    case CellEditor::List:
    case CellEditor::DropDownList: {
        auto *c = new QComboBox(parent);
        // Only an editable combo box has a line edit, so this comes before the text rule is put on
        // it.
        c->setEditable(def.editor == CellEditor::List);
        c->setMaxVisibleItems(30);
        c->addItems(def.items);
        if (c->isEditable()) {
            SetTextRuleShown(c->lineEdit(), def.keyFilter, def.maxBytes)->setMaxDecimals(rule.maxDecimals);
            if (!def.inputMethod)
                c->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
        }
        // A persistent index follows its cell when rows are inserted or removed and turns invalid
        // when the cell is gone.
        QPersistentModelIndex where(index);
        // QComboBox sends activated only for a choice by the user, so filling the editor in
        // setEditorData does not set it off.
        connect(c, &QComboBox::activated, this, [self, c, where](int picked) {
            if (!where.isValid())
                return;
            // The text goes into the model before the signal, so a listener reads the picked value
            // from the cell.
            Q_EMIT self->commitData(c);
            Q_EMIT self->m_grid->itemPicked(where.row(), where.column(), picked);
        });
        editor = c;
        break;
    }
    case CellEditor::Ellipsis: {
        auto *e = new ButtonEditor(QStringLiteral("…"), parent);
        SetTextRuleShown(e->line(), def.keyFilter, def.maxBytes)->setMaxDecimals(rule.maxDecimals);
        e->line()->setReadOnly(def.textReadOnly);
        if (!def.inputMethod)
            e->line()->setAttribute(Qt::WA_InputMethodEnabled, false);
        // The view puts the delegate's filter on the editor widget only. The keys go to the line
        // inside it, which therefore needs the filter as well.
        e->line()->installEventFilter(self);
        QPersistentModelIndex where(index);
        // The index is tested after the editing has finished, so a row that went away meanwhile
        // gets no signal.
        connect(e->button(), &QToolButton::clicked, this, [self, where] {
            // The pick is asked for only when the text typed is taken.
            if (self->m_grid->finishEditor(QAbstractItemDelegate::NoHint, StringGrid::RefusalShown::Later) && where.isValid())
                Q_EMIT self->m_grid->ellipsisClicked(where.row(), where.column());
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
        d->line()->installEventFilter(self);
        QPersistentModelIndex where(index);
        // As with the lists, the date is committed before the signal; -1 is passed where a list
        // passes the index picked.
        connect(d, &DateEditor::picked, this, [self, d, where] {
            Q_EMIT self->commitData(d);
            if (where.isValid())
                Q_EMIT self->m_grid->itemPicked(where.row(), where.column(), -1);
        });
        editor = d;
        break;
    }
    // No widget is made for these columns and the grid is told of none.
    case CellEditor::None:
    case CellEditor::CheckBox:
        return nullptr;
    }
    m_grid->setEditorWidget(editor, row, col);
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto *c = qobject_cast<QComboBox *>(editor)) {
        // A text not among the items gives -1. An editable box still shows it, as the edit text is
        // set after the index; a plain drop-down shows nothing selected, and typedText then keeps
        // the cell's text.
        const int i = c->findText(text);
        c->setCurrentIndex(i);
        if (c->isEditable())
            c->setEditText(text);
    } else if (auto *s = qobject_cast<QSpinBox *>(editor)) {
        // The clamp is done in 64 bits before narrowing to int. With a range of 1 to 100, 250
        // shows as 100, and a text that is no integer counts as 0 and shows as 1.
        s->setValue(int(std::clamp<qint64>(ParseInteger(text).value_or(0), s->minimum(), s->maximum())));
        // typedText compares with this value: a cell holding 250 but shown as 100 keeps its 250
        // unless the spin is changed.
        s->setProperty("startValue", s->value());
    } else if (auto *b = qobject_cast<ButtonEditor *>(editor)) {
        b->line()->setText(text);
        b->line()->selectAll();
    } else if (auto *e = qobject_cast<QLineEdit *>(editor)) {
        e->setText(text);
        e->selectAll();
    }
}

// Gives the text the cell would get, starting from cellText, which stays the answer when the
// editor holds no choice of its own. If raw is given, it receives the same text, except that a
// date comes as typed, before it is rewritten.
QString GridDelegate::typedText(QWidget *editor, const QString &cellText, QString *raw) const
{
    QString text = cellText;
    if (auto *c = qobject_cast<QComboBox *>(editor)) {
        if (c->isEditable() || c->currentIndex() >= 0)
            text = c->currentText();
    } else if (auto *s = qobject_cast<QSpinBox *>(editor)) {
        // An untouched spin keeps the cell as it was (an empty cell stays empty).
        if (s->value() != s->property("startValue").toInt())
            text = QString::number(s->value());
    } else if (auto *d = qobject_cast<DateEditor *>(editor)) {
        // A readable date is rewritten in the grid's form; anything else passes on as typed,
        // without the blanks around it.
        text = d->line()->text().trimmed();
        const QDate date = ReadGridDate(text);
        if (date.isValid())
            text = GridDateText(date);
    } else if (auto *b = qobject_cast<ButtonEditor *>(editor)) {
        text = b->line()->text();
    } else if (auto *e = qobject_cast<QLineEdit *>(editor)) {
        text = e->text();
    }
    if (raw) {
        if (auto *d = qobject_cast<DateEditor *>(editor))
            *raw = d->line()->text().trimmed();
        else
            *raw = text;
    }
    return text;
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const QString old = index.data(Qt::EditRole).toString();
    const QString text = typedText(editor, old);
    // An unchanged text is not written, so opening and leaving a cell does not count as an edit in
    // the model.
    if (text != old)
        model->setData(index, text, Qt::EditRole);
}

void GridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

// Returning true swallows the event, false lets the widget have it. For the open editor, Enter,
// Tab, Escape and the loss of focus never reach the base class, which would commit or close by
// itself.
bool GridDelegate::eventFilter(QObject *object, QEvent *event)
{
    QWidget *editor = m_grid->m_editor;
    if (!editor || !within(object, editor)) {
        // An editor already closed, waiting to be deleted: its focus leaving is no way out of an
        // editing any more.
        if (event->type() == QEvent::FocusOut || qobject_cast<ButtonEditor *>(object->parent()))
            return false;
        return QStyledItemDelegate::eventFilter(object, event);
    }
    // Lines have no use of their own for Up, Down and the page keys, whereas a combo box or a spin
    // box steps through its values with them.
    const bool isLine = qobject_cast<QLineEdit *>(editor) || qobject_cast<ButtonEditor *>(editor);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool shift = key->modifiers() & Qt::ShiftModifier;
        switch (key->key()) {
        // The key ends here whether the text is taken or refused.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            (void)m_grid->finishEditor(QAbstractItemDelegate::SubmitModelCache, StringGrid::RefusalShown::Later);
            return true;
        case Qt::Key_Tab:
            (void)m_grid->finishEditor(shift ? QAbstractItemDelegate::EditPreviousItem : QAbstractItemDelegate::EditNextItem,
                                       StringGrid::RefusalShown::Later);
            return true;
        // Shift+Tab usually arrives as this key of its own; the test of Shift above covers a plain
        // Tab key with Shift held.
        case Qt::Key_Backtab:
            (void)m_grid->finishEditor(QAbstractItemDelegate::EditPreviousItem, StringGrid::RefusalShown::Later);
            return true;
        case Qt::Key_Escape:
            m_grid->cancelEditor();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // A line leaves these keys to the grid, which moves to another cell: a refused text
            // keeps the cursor in its cell.
            if (isLine && !m_grid->editorRefusal().isEmpty()) {
                (void)m_grid->finishEditor(QAbstractItemDelegate::NoHint, StringGrid::RefusalShown::Later);
                return true;
            }
            return false;
        default:
            // The base class takes the object it is given for the editor, so it must not be handed
            // an inner line.
            return object == editor ? QStyledItemDelegate::eventFilter(object, event) : false;
        }
    }
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // A menu, the editor's own pop-up or another window in front: the editing is not finished;
        // the editor stays open as it is.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            return false;
        // The application already names the new focus widget at this point. A move between parts
        // of one editor, as from its line to its button, ends nothing.
        if (within(QApplication::focusWidget(), editor))
            return false;
        // Only a focus lost to the mouse has a press to hold back, so that the click does nothing
        // after a refusal.
        if (!m_grid->finishEditor(QAbstractItemDelegate::NoHint, StringGrid::RefusalShown::Later) && reason == Qt::MouseFocusReason)
            StringGrid::refuseThisPress();
        // The widget still gets its focus-out, whatever became of the text.
        return false;
    }
    default:
        return object == editor ? QStyledItemDelegate::eventFilter(object, event) : false;
    }
}
