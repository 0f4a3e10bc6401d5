/*
 * Draws small square pictures in code: a rounded face shaded from light to dark, a darker outline
 * and one white character in the middle. StatusIconPixmap picks the character and colour for a
 * state.
 */
#include "widgets/ui/GlyphIcon.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QPixmap GlyphPixmap(int size, const QString &glyph, const QColor &colour, qreal radius)
{
    QPixmap pm(size, size);
    // A new pixmap's content is undefined; clearing it keeps the corners outside the rounded face
    // transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, 0, size);
    g.setColorAt(0, colour.lighter(135));
    g.setColorAt(1, colour.darker(115));
    QPainterPath path;
    // The half-pixel inset puts the 1-pixel outline on whole pixels: at size 16 the square runs
    // from 0.5 to 15.5.
    path.addRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), radius, radius);
    p.fillPath(path, g);
    p.setPen(QPen(colour.darker(160), 1));
    p.drawPath(path);
    QFont f(QStringLiteral("IPAGothic"));
    // Rounded down: size 16 gives 9.92, so 9 pixels.
    f.setPixelSize(int(size * 0.62));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph);
    return pm;
}

QPixmap StatusIconPixmap(int index)
{
    switch (index) {
    case 0: return GlyphPixmap(16, QStringLiteral("編"), QColor(0x2e, 0x7d, 0x32), 3);
    case 1: return GlyphPixmap(16, QStringLiteral("参"), QColor(0xc6, 0x28, 0x28), 3);
    default: return QPixmap();
    }
}
