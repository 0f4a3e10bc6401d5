/*
 * Paints a push button's whole face itself: gradient, border, picture and one or two lines of
 * text. The captions, picture and font decide the size hint, and the paint code lays out the same
 * parts within whatever rectangle the button gets. Clicking, checking and focus stay with
 * QPushButton; only their state is read here.
 */
#include "widgets/ui/GradientButton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionButton>

#include <algorithm>
#include <utility>

GradientButton::GradientButton(const QString &caption, QWidget *parent)
    : QPushButton(caption, parent), m_top(0xFB, 0xFB, 0xFB), m_bottom(0xD6, 0xDE, 0xE8)
{
}

void GradientButton::setSubCaption(const QString &text)
{
    m_subCaption = text;
    // The second caption changes sizeHint, so the layout has to ask again; new colours need only a
    // repaint.
    updateGeometry();
    update();
}

void GradientButton::setColors(const QColor &top, const QColor &bottom)
{
    m_top = top;
    m_bottom = bottom;
    update();
}

QSize GradientButton::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    int w = fm.horizontalAdvance(text());
    if (!m_subCaption.isEmpty())
        w = std::max(w, fm.horizontalAdvance(m_subCaption));
    if (!icon().isNull())
        w += iconSize().width() + 6;
    const int lines = m_subCaption.isEmpty() ? 1 : 2;
    // With a font 15 pixels high, one line asks for 25 and two lines for 40; a 12-pixel font would
    // give 22 and is raised to 23.
    return QSize(std::max(w + 16, fm.height() + 10), std::max(fm.height() * lines + 10, 23));
}

QSize GradientButton::minimumSizeHint() const
{
    // Smaller than the size hint and independent of the captions, so a layout may squeeze the
    // button down to about one character.
    return QSize(fontMetrics().height() + 6, fontMetrics().height() + 6);
}

void GradientButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    const bool down = isDown() || isChecked();
    QColor top = isEnabled() ? m_top : m_top.lighter(105);
    // A disabled button runs from a slightly lighter top colour to the plain top colour, which
    // leaves its face nearly flat.
    QColor bottom = isEnabled() ? m_bottom : m_top;
    // Pressed or checked turns the gradient over and takes precedence over the hover shade.
    if (down)
        std::swap(top, bottom);
    else if (underMouse() && isEnabled())
        bottom = bottom.lighter(108);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    p.setPen(hasFocus() ? palette().color(QPalette::Highlight) : QColor(0x8A, 0x96, 0xA3));
    p.drawRoundedRect(r, 3, 3);

    QRect content = rect().adjusted(4, 2, -4, -2);
    if (!icon().isNull()) {
        const QSize is = iconSize();
        const QRect ir(content.left(), content.center().y() - is.height() / 2, is.width(), is.height());
        icon().paint(&p, ir, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // QRect::right() is the last pixel inside: a picture 16 wide at 4 ends at 19, the text
        // starts at 23, and 3 pixels stay free.
        content.setLeft(ir.right() + 4);
    }
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    if (m_subCaption.isEmpty()) {
        p.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    // With an odd height the lower line gets the extra pixel: 37 is split into 18 and 19.
    const int half = content.height() / 2;
    p.drawText(QRect(content.left(), content.top(), content.width(), half), Qt::AlignCenter | Qt::TextSingleLine, text());
    QFont small = font();
    // A 10-point font gives 8.5 points; 6 points would give 5.1 and is held at 6.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
    p.setFont(small);
    p.drawText(QRect(content.left(), content.top() + half, content.width(), content.height() - half),
               Qt::AlignCenter | Qt::TextSingleLine, m_subCaption);
}
