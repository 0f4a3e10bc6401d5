/*
 * Paints a bold one-line caption over a left-to-right gradient, using the stored text and colours
 * at each paint; the setters store new values and schedule a repaint.
 */
#include "widgets/ui/HeaderPanel.h"

#include <QLinearGradient>
#include <QPainter>

HeaderPanel::HeaderPanel(const QString &caption, QWidget *parent)
    : QWidget(parent), m_caption(caption), m_from(0x1F, 0x4E, 0x79), m_to(0x9D, 0xC3, 0xE6), m_text(Qt::white)
{
    // The height stays at what sizeHint() gives, while a layout may stretch or squeeze the width.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QFont f = font();
    f.setBold(true);
    setFont(f);
}

void HeaderPanel::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void HeaderPanel::setColors(const QColor &from, const QColor &to, const QColor &text)
{
    m_from = from;
    m_to = to;
    m_text = text;
    update();
}

QSize HeaderPanel::sizeHint() const
{
    // The 24 covers the 12-pixel inset paintEvent leaves at each side; change them together.
    return QSize(fontMetrics().horizontalAdvance(m_caption) + 24, fontMetrics().height() + 16);
}

void HeaderPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(rect().topLeft(), rect().topRight());
    g.setColorAt(0, m_from);
    g.setColorAt(1, m_to);
    p.fillRect(rect(), g);
    p.setPen(m_text);
    p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_caption);
}
