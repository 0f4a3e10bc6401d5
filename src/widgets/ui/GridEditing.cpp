// How an editing of a string grid's cell ends: the one judge of the text typed, the one place every
// way out passes (finishEditor), and the filter on the application that stops a click or a
// shortcut while an open editor holds a text it refuses.
#include "widgets/ui/StringGrid.h"

#include "common/Messages.h"
#include "widgets/ui/GridDelegate.h"
#include "widgets/ui/GridEditors.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

// Other work asked for while an open cell editor holds a text its column refuses: a click outside
// the editor (on another cell, a box, a button, a toolbar, a menu, another window's frame) or a
// shortcut. The text is refused, the reason shown once, and the click or the shortcut does
// nothing. A press that takes the focus moves it before any filter sees the press: the editor left
// refuses its text in its focus-out (GridDelegate) and says so here, for that press only.
class CellEditGuard : public QObject {
public:
    using QObject::QObject;

    static void InstallOnce()
    {
        static QPointer<CellEditGuard> guard;
        if (!guard && qApp) {
            guard = new CellEditGuard(qApp);
            qApp->installEventFilter(guard);
        }
    }

    static void PressRefused()
    {
        RefusedByPress = true;
        QTimer::singleShot(0, qApp, [] { RefusedByPress = false; });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
        if (!press && type != QEvent::Shortcut)
            return false;
        // A press reaches the window first, then the widget under it: judged at the widget.
        if (press && !watched->isWidgetType())
            return false;
        if (press && RefusedByPress) {
            RefusedByPress = false;
            return true;
        }
        StringGrid *grid = editingGrid();
        if (!grid)
            return false;
        if (press && within(watched, grid->m_editor))
            return false;
        if (grid->editorRefusal().isEmpty())
            return false;
        return !grid->finishEditor(QAbstractItemDelegate::NoHint, StringGrid::RefusalShown::Later);
    }

private:
    static inline bool RefusedByPress = false;

    static bool within(const QObject *object, const QWidget *editor)
    {
        for (const QObject *o = object; o; o = o->parent())
            if (o == editor)
                return true;
        return false;
    }

    // The grid whose open editor has the focus.
    static StringGrid *editingGrid()
    {
        QWidget *focus = QApplication::focusWidget();
        for (QWidget *w = focus; w; w = w->parentWidget()) {
            if (auto *grid = qobject_cast<StringGrid *>(w))
                return grid->m_editor && within(focus, grid->m_editor) ? grid : nullptr;
            if (w->isWindow())
                break;
        }
        return nullptr;
    }
};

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

TypedRule GridColumn::typedRule() const
{
    TypedRule rule;
    rule.filter = keyFilter;
    rule.maxBytes = maxBytes;
    rule.number = numberKind();
    rule.maxDecimals = decimals >= 0 ? decimals : rule.number == NumberKind::Money ? 4 : -1;
    return rule;
}

void StringGrid::refuseThisPress()
{
    CellEditGuard::PressRefused();
}

void StringGrid::setEditorWidget(QWidget *editor, int row, int col)
{
    CellEditGuard::InstallOnce();
    m_editor = editor;
    m_editRow = row;
    m_editCol = col;
    m_editOldText = cellText(row, col);
}

QString StringGrid::columnCaption(int col) const
{
    QString title = columnSpec(col).title;
    if (title.isEmpty() && m_fixedRows > 0)
        title = cellText(0, col);
    return title;
}

QString StringGrid::editorRefusal() const
{
    if (!m_editor)
        return QString();
    const QString old = cellText(m_editRow, m_editCol);
    QString raw;
    const QString text = m_delegate->typedText(m_editor, old, &raw);
    // What the cell holds already (a text the program put there) is no typing.
    if (text == old)
        return QString();
    const int line = m_editRow - m_fixedRows + 1;
    const QString caption = columnCaption(m_editCol);
    if (columnSpec(m_editCol).editor == CellEditor::Date) {
        if (text.isEmpty() || ReadGridDate(text).isValid())
            return QString();
        return QStringLiteral("%1行目の「%2」に入力された %3 は正しい日付ではありません。正しい日付を入力してください。")
            .arg(line)
            .arg(caption, raw);
    }
    return JudgeTyped(columnSpec(m_editCol).typedRule(), caption, text, line);
}

bool StringGrid::finishEditor(QAbstractItemDelegate::EndEditHint hint, RefusalShown shown)
{
    QPointer<QWidget> editor = m_editor;
    if (!editor)
        return true;
    const QString why = editorRefusal();
    if (!why.isEmpty()) {
        keepRefused(why, shown);
        return false;
    }
    commitData(editor);
    if (editor && editor == m_editor)
        closeEditor(editor, hint);
    return true;
}

void StringGrid::keepRefused(const QString &message, RefusalShown shown)
{
    QPointer<QWidget> editor = m_editor;
    const QModelIndex cell = model()->index(m_editRow, m_editCol);
    if (cell.isValid() && currentIndex() != cell)
        setCurrentIndex(cell);
    const auto focusBack = [editor] {
        if (!editor || !editor->isVisible())
            return;
        QWidget *focus = QApplication::focusWidget();
        if (focus != editor && !editor->isAncestorOf(focus))
            editor->setFocus(Qt::OtherFocusReason);
    };
    if (m_refusalPending)
        return; // its message is on its way
    if (shown == RefusalShown::Now && m_inQtEdit == 0) {
        focusBack();
        ShowWarning(message);
        return;
    }
    m_refusalPending = true;
    QTimer::singleShot(0, this, [this, message, focusBack] {
        m_refusalPending = false;
        focusBack();
        ShowWarning(message);
    });
}

bool StringGrid::commitEditor()
{
    return finishEditor(QAbstractItemDelegate::NoHint, RefusalShown::Now);
}

void StringGrid::cancelEditor()
{
    if (m_editor)
        closeEditor(m_editor, QAbstractItemDelegate::RevertModelCache);
}

void StringGrid::endEditorForChange()
{
    if (!m_editor)
        return;
    if (editorRefusal().isEmpty())
        (void)commitEditor();
    else
        cancelEditor();
}

void StringGrid::commitData(QWidget *editor)
{
    // A text the column refuses is never written, whoever asks.
    if (editor && editor == m_editor && !editorRefusal().isEmpty())
        return;
    ++m_inQtEdit;
    QTableWidget::commitData(editor);
    --m_inQtEdit;
}

void StringGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool ours = editor && editor == m_editor;
    if (ours && hint != QAbstractItemDelegate::RevertModelCache) {
        // However the editor is closed (the cursor moved by the program, a way out Qt handles
        // itself), a refused text keeps it open, and a taken one is written first.
        const QString why = editorRefusal();
        if (!why.isEmpty()) {
            keepRefused(why, RefusalShown::Later);
            return;
        }
        commitData(editor);
    }
    const int row = m_editRow;
    const int col = m_editCol;
    const QString oldText = m_editOldText;
    if (ours) {
        m_editor = nullptr;
        m_editRow = -1;
        m_editCol = -1;
    }
    ++m_inQtEdit;
    QTableWidget::closeEditor(editor, hint);
    --m_inQtEdit;
    if (!ours)
        return;
    Q_EMIT cellCommitted(row, col);
    if (cellText(row, col) != oldText)
        Q_EMIT cellEdited(row, col, oldText);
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
    if (m_editor)
        return false; // another cell's editor is open (holding a refused text)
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
    if (m_editor && m_editRow == row && m_editCol == col) {
        m_editor->setFocus();
        return true; // open already (holding a refused text, to be corrected)
    }
    if (m_editor && !commitEditor())
        return false;
    setCurrentCell(row, col);
    return edit(model()->index(row, col), AllEditTriggers, nullptr) && m_editor;
}
