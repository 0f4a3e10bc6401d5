#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// The pictures of this program: one character on a rounded square with a gradient of a colour.
QPixmap GlyphPixmap(int size, const QString &glyph, const QColor &colour, qreal radius);

// The status pictures of the state displays (the main window's icon slot, the status bars of the
// register dialogs): 0 editing allowed, 1 reference only; an empty picture for any other index.
QPixmap StatusIconPixmap(int index);
