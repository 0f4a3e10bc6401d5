#pragma once

#include "widgets/ui/StringGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

// Typing into a string grid's cells as a clerk does, for the windows' tests.

// The line an open cell editor types into: the editor itself, the line of an editor with a
// button, or the text of a list; nullptr when none is open.
inline QLineEdit *OpenCellLine(StringGrid *grid)
{
    QWidget *e = grid->openEditor();
    if (!e)
        return nullptr;
    if (auto *line = qobject_cast<QLineEdit *>(e))
        return line;
    if (auto *combo = qobject_cast<QComboBox *>(e))
        return combo->lineEdit();
    return e->findChild<QLineEdit *>();
}

// Opens the editor of (row, col) in the active window and types `text` over what it holds, key by
// key, leaving the editor open; nullptr when it did not open.
inline QLineEdit *TypeIntoCell(StringGrid *grid, int row, int col, const QString &text)
{
    QApplication::setActiveWindow(grid->window());
    grid->setFocus();
    if (!grid->editCell(row, col))
        return nullptr;
    QLineEdit *line = OpenCellLine(grid);
    if (!line)
        return nullptr;
    line->setFocus();
    line->selectAll();
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, QString(c), Qt::NoModifier);
    return line;
}

// A click on the middle of another cell of the grid.
inline void ClickCell(StringGrid *grid, int row, int col)
{
    grid->scrollTo(grid->model()->index(row, col));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualRect(grid->model()->index(row, col)).center());
}
