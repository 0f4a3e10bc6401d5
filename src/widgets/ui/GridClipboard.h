#pragma once

#include <QList>

class QAction;
class QObject;
class StringGrid;

// 切り取り, コピー and 貼り付け for a line grid's context menu, as the main window's edit menu
// offers them: on the open cell editor when there is one, else on the current cell. A cut or paste
// goes through the cell's editor, so the column's rules and the window's reaction to an edited cell
// apply as to typing; a cell that cannot be edited is left alone.
struct GridClipboardActions {
    QAction *cut = nullptr;
    QAction *copy = nullptr;
    QAction *paste = nullptr;
};
GridClipboardActions MakeGridClipboardActions(StringGrid *grid, QObject *parent);

// The three on a cell, as the actions run them.
void GridCut(StringGrid *grid);
void GridCopy(StringGrid *grid);
void GridPaste(StringGrid *grid);
