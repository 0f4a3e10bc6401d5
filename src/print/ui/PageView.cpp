/*
 * Shows the canvas's current page as a sheet with a fixed border around it, and follows the canvas
 * through its changed signal. Painting goes from back to front: paper or background picture,
 * dividing lines, printable area, then the page's content.
 */
#include "print/ui/PageView.h"

#include "print/PagePlayback.h"
#include "print/PrevX.h"

#include <QPainter>

namespace {
constexpr int Border = 10;
}

PageView::PageView(TPrevX &canvas, QWidget *parent) : QWidget(parent), m_canvas(canvas)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&m_canvas, &TPrevX::changed, this, &PageView::canvasChanged);
    resize(sizeHint());
}

QSize PageView::pageSize() const
{
    return m_canvas.PreviewPageSize(logicalDpiX());
}

QSize PageView::sizeHint() const
{
    return pageSize() + QSize(2 * Border, 2 * Border);
}

void PageView::canvasChanged()
{
    resize(sizeHint());
    // A resize to the same size causes no repaint, so a change of content alone needs this call.
    update();
}

void PageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QSize page = pageSize();
    const QRect paper(QPoint(Border, Border), page);

    if (!m_canvas.Picture().isNull()) {
        p.drawImage(paper, m_canvas.Picture());
        // Without a brush, the outline drawn next leaves the picture visible.
        p.setBrush(Qt::NoBrush);
    } else {
        p.setBrush(Qt::white);
    }
    p.setPen(QPen(Qt::black, 0));
    p.drawRect(paper);

    p.setPen(QPen(Qt::blue, 0, Qt::DotLine));
    // Tag 2 marks the half and Tag 3 the thirds. Integer division comes first: a height of 301
    // puts the lines at 110 and 210, border included.
    if (m_canvas.Tag == 2) {
        const int y = page.height() / 2 + Border;
        p.drawLine(Border, y, Border + page.width(), y);
    } else if (m_canvas.Tag == 3) {
        for (int i = 1; i <= 2; ++i) {
            const int y = i * (page.height() / 3) + Border;
            p.drawLine(Border, y, Border + page.width(), y);
        }
    }

    const QSize units = m_canvas.PageSizeUnits();
    const QRect area = m_canvas.PrintableArea();
    // The empty test also prevents dividing by zero below. An area equal to the whole page gets no
    // frame.
    if (!units.isEmpty() && area != QRect(QPoint(0, 0), units)) {
        // Pixels per device unit: 420 pixels for 2100 units is 0.2, so an area starting at 50 is
        // drawn at 10 + 10 = 20.
        const double fx = double(page.width()) / units.width();
        const double fy = double(page.height()) / units.height();
        p.setPen(QPen(Qt::red, 0, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(Border + area.x() * fx, Border + area.y() * fy, area.width() * fx, area.height() * fy));
    }

    if (m_canvas.PageCount() > 0) {
        // Lines stay aliased so that a line thinner than a pixel still shows at small zooms.
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // CurrentPage counts from one, PlayPage from zero.
        PlayPage(p, m_canvas, m_canvas.CurrentPage() - 1, QRectF(paper));
    }
}
