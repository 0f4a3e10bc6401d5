#include "widgets/ui/GridClipboard.h"

#include "widgets/ui/StringGrid.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

namespace {

QLineEdit *lineEditor(StringGrid *grid)
{
    return qobject_cast<QLineEdit *>(grid->openEditor());
}

// The current cell's editor, opened when none is; nullptr when the cell cannot be edited as text.
QLineEdit *editorOfCurrentCell(StringGrid *grid)
{
    if (QLineEdit *open = lineEditor(grid))
        return open;
    const int row = grid->currentRow();
    const int col = grid->currentColumn();
    if (row < grid->fixedRows() || col < grid->fixedCols() || !grid->editCell(row, col))
        return nullptr;
    QLineEdit *editor = lineEditor(grid);
    if (!editor)
        (void)grid->commitEditor(); // a list or check cell: nothing to cut or paste as text
    return editor;
}

} // namespace

void GridCopy(StringGrid *grid)
{
    if (QLineEdit *open = lineEditor(grid)) {
        if (open->hasSelectedText())
            open->copy();
        else
            QApplication::clipboard()->setText(open->text());
        return;
    }
    const int row = grid->currentRow();
    const int col = grid->currentColumn();
    if (row >= grid->fixedRows() && col >= grid->fixedCols())
        QApplication::clipboard()->setText(grid->cellText(row, col));
}

void GridCut(StringGrid *grid)
{
    const bool wasOpen = lineEditor(grid) != nullptr;
    QLineEdit *editor = editorOfCurrentCell(grid);
    if (!editor)
        return;
    if (!wasOpen || !editor->hasSelectedText())
        editor->selectAll();
    editor->cut();
    // A text the cell refuses stays in its open editor, with the reason.
    if (!wasOpen)
        (void)grid->commitEditor();
}

void GridPaste(StringGrid *grid)
{
    const bool wasOpen = lineEditor(grid) != nullptr;
    QLineEdit *editor = editorOfCurrentCell(grid);
    if (!editor)
        return;
    if (!wasOpen)
        editor->selectAll();
    editor->paste();
    // A text the cell refuses stays in its open editor, with the reason.
    if (!wasOpen)
        (void)grid->commitEditor();
}

GridClipboardActions MakeGridClipboardActions(StringGrid *grid, QObject *parent)
{
    GridClipboardActions a;
    // The keys (Ctrl+X, C, V) stay the main window's and the editor's own.
    const auto make = [&](const char *name, const QString &text, void (*run)(StringGrid *)) {
        auto *action = new QAction(text, parent);
        action->setObjectName(QString::fromLatin1(name));
        QObject::connect(action, &QAction::triggered, grid, [grid, run] { run(grid); });
        return action;
    };
    a.cut = make("EditCut", QStringLiteral("切り取り"), GridCut);
    a.copy = make("EditCopy", QStringLiteral("コピー"), GridCopy);
    a.paste = make("EditPaste", QStringLiteral("貼り付け"), GridPaste);
    return a;
}
