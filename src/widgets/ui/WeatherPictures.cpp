/*
 * Paints weather symbols on transparent square pixmaps and keeps each result in a cache. A code
 * picks a name, single characters of that name pick one or two skies, and each sky is painted into
 * its own square. Cached pictures live until the program ends, and as pixmaps they belong to the
 * GUI thread.
 */
#include "widgets/ui/WeatherPictures.h"

#include "common/FixedLists.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

enum class Sky { None, Sun, Cloud, Rain, Snow, Storm };

Sky skyOf(QChar c)
{
    switch (c.unicode()) {
    case u'晴':
        return Sky::Sun;
    case u'曇':
        return Sky::Cloud;
    case u'雨':
        return Sky::Rain;
    case u'雪':
        return Sky::Snow;
    case u'暴':
        return Sky::Storm;
    default:
        return Sky::None;
    }
}

// Offsets, vertical ones too, are fractions of the width, so the rectangle has to be square. Pen
// and brush are left changed on the painter, and each shape sets the pen it needs.
void drawSky(QPainter &p, Sky sky, const QRectF &r)
{
    const qreal w = r.width();
    switch (sky) {
    case Sky::Sun:
        p.setPen(QPen(QColor(0xe0, 0x60, 0x00), w / 16));
        p.setBrush(QColor(0xff, 0x99, 0x22));
        p.drawEllipse(r.adjusted(w * 0.15, w * 0.15, -w * 0.15, -w * 0.15));
        break;
    case Sky::Cloud: {
        p.setPen(QPen(QColor(0x70, 0x70, 0x70), w / 16));
        p.setBrush(QColor(0xc8, 0xc8, 0xc8));
        QPainterPath path;
        path.addEllipse(QRectF(r.left() + w * 0.05, r.top() + w * 0.4, w * 0.5, w * 0.45));
        path.addEllipse(QRectF(r.left() + w * 0.3, r.top() + w * 0.2, w * 0.5, w * 0.55));
        path.addEllipse(QRectF(r.left() + w * 0.5, r.top() + w * 0.45, w * 0.45, w * 0.4));
        // Merges the three overlapping ellipses, so the pen draws one outer outline instead of
        // arcs through the cloud.
        p.drawPath(path.simplified());
        break;
    }
    case Sky::Rain:
        p.setPen(QPen(QColor(0x10, 0x40, 0xc0), w / 10, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const qreal x = r.left() + w * (0.25 + 0.25 * i);
            p.drawLine(QPointF(x, r.top() + w * 0.15), QPointF(x - w * 0.1, r.top() + w * 0.8));
        }
        break;
    case Sky::Snow:
        p.setPen(QPen(QColor(0x40, 0x80, 0xc0), w / 12));
        p.setBrush(Qt::white);
        p.drawEllipse(r.adjusted(w * 0.15, w * 0.15, -w * 0.15, -w * 0.15));
        p.drawLine(QPointF(r.center().x(), r.top() + w * 0.2), QPointF(r.center().x(), r.bottom() - w * 0.2));
        p.drawLine(QPointF(r.left() + w * 0.2, r.center().y()), QPointF(r.right() - w * 0.2, r.center().y()));
        break;
    case Sky::Storm:
        p.setPen(QPen(QColor(0x50, 0x00, 0x80), w / 10, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const qreal y = r.top() + w * (0.25 + 0.25 * i);
            p.drawLine(QPointF(r.left() + w * 0.1, y), QPointF(r.right() - w * 0.1, y - w * 0.1));
        }
        break;
    case Sky::None:
        break;
    }
}

} // namespace

QPixmap WeatherPicture(int code, int size)
{
    static QHash<qint64, QPixmap> cache;
    // Code 3 at size 16 gives 3016; keys stay distinct for sizes from 0 to 999.
    const qint64 key = qint64(code) * 1000 + size;
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    if (code > 0 && code < int(WeatherNames.size())) {
        const QStringView name = WeatherNames[std::size_t(code)];
        const Sky first = skyOf(name.front());
        Sky second = Sky::None;
        // Both joints are two characters long, so the second weather stands at + 2: in 晴時々曇, at is
        // 1 and index 3 is 曇. If a name held both joints, the later one in this list would decide.
        for (const QStringView joint : {QStringView(u"時々"), QStringView(u"のち")}) {
            const qsizetype at = name.indexOf(joint);
            if (at >= 0 && at + 2 < name.size())
                second = skyOf(name[at + 2]);
        }
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        if (second == Sky::None) {
            drawSky(p, first, QRectF(0, 0, size, size));
        } else {
            // At size 16 the first covers 0 to 12 and the second 7.2 to 16, painted later and so
            // on top.
            drawSky(p, first, QRectF(0, 0, size * 0.75, size * 0.75));
            drawSky(p, second, QRectF(size * 0.45, size * 0.45, size * 0.55, size * 0.55));
        }
    }
    cache.insert(key, pixmap);
    return pixmap;
}
