#include "widgets/ui/WeatherPictures.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace {

enum class Sky { None, Sun, Cloud, Rain, Snow, Storm, Blizzard };
enum class Join { Alone, Sometimes, Later };

struct Weather {
    Sky first;
    Join join;
    Sky second;
};

// By weather code, in the order of WeatherNames.
constexpr std::array<Weather, WeatherPictureCount> kWeathers = {{
    {Sky::None, Join::Alone, Sky::None},       // ---
    {Sky::Sun, Join::Alone, Sky::None},        // 晴
    {Sky::Sun, Join::Sometimes, Sky::Cloud},   // 晴れ時々曇り
    {Sky::Sun, Join::Sometimes, Sky::Rain},    // 晴れ時々雨
    {Sky::Sun, Join::Sometimes, Sky::Snow},    // 晴れ時々雪
    {Sky::Sun, Join::Later, Sky::Cloud},       // 晴れのち曇り
    {Sky::Sun, Join::Later, Sky::Rain},        // 晴れのち雨
    {Sky::Sun, Join::Later, Sky::Snow},        // 晴れのち雪
    {Sky::Cloud, Join::Alone, Sky::None},      // 曇り
    {Sky::Cloud, Join::Sometimes, Sky::Sun},   // 曇り時々晴れ
    {Sky::Cloud, Join::Sometimes, Sky::Rain},  // 曇り時々雨
    {Sky::Cloud, Join::Sometimes, Sky::Snow},  // 曇り時々雪
    {Sky::Cloud, Join::Later, Sky::Sun},       // 曇りのち晴れ
    {Sky::Cloud, Join::Later, Sky::Rain},      // 曇りのち雨
    {Sky::Cloud, Join::Later, Sky::Snow},      // 曇りのち雪
    {Sky::Rain, Join::Alone, Sky::None},       // 雨
    {Sky::Rain, Join::Sometimes, Sky::Sun},    // 雨時々晴れ
    {Sky::Rain, Join::Sometimes, Sky::Cloud},  // 雨時々止む(曇り)
    {Sky::Rain, Join::Sometimes, Sky::Snow},   // 雨時々雪
    {Sky::Rain, Join::Later, Sky::Sun},        // 雨のち晴れ
    {Sky::Rain, Join::Later, Sky::Cloud},      // 雨のち曇り
    {Sky::Rain, Join::Later, Sky::Snow},       // 雨のち雪
    {Sky::Storm, Join::Alone, Sky::None},      // 雨で暴風を伴う
    {Sky::Snow, Join::Alone, Sky::None},       // 雪
    {Sky::Snow, Join::Sometimes, Sky::Sun},    // 雪時々晴れ
    {Sky::Snow, Join::Sometimes, Sky::Cloud},  // 雪時々止む(曇り)
    {Sky::Snow, Join::Sometimes, Sky::Rain},   // 雪時々雨
    {Sky::Snow, Join::Later, Sky::Sun},        // 雪のち晴れ
    {Sky::Snow, Join::Later, Sky::Cloud},      // 雪のち曇り
    {Sky::Snow, Join::Later, Sky::Rain},       // 雪のち雨
    {Sky::Blizzard, Join::Alone, Sky::None},   // 暴風雪
}};

const QColor kSun(0xf0, 0x8c, 0x00);
const QColor kSunCore(0xff, 0xc8, 0x20);
const QColor kCloud(0x8a, 0x96, 0xa3);
const QColor kRain(0x1e, 0x6e, 0xd2);
const QColor kSnow(0x5a, 0xaa, 0xe6);

void drawCloud(QPainter &p, const QRectF &r, const QColor &fill)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const double w = r.width();
    const double h = r.height();
    path.addEllipse(QRectF(r.left(), r.top() + h * 0.35, w * 0.55, h * 0.6));
    path.addEllipse(QRectF(r.left() + w * 0.25, r.top() + h * 0.05, w * 0.5, h * 0.7));
    path.addEllipse(QRectF(r.left() + w * 0.45, r.top() + h * 0.3, w * 0.55, h * 0.65));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(path.simplified());
}

void drawSun(QPainter &p, const QRectF &r)
{
    const QPointF c = r.center();
    const double radius = std::min(r.width(), r.height()) / 2.0;
    p.setPen(QPen(kSun, 1.2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4.0;
        p.drawLine(QPointF(c.x() + std::cos(a) * radius * 0.62, c.y() + std::sin(a) * radius * 0.62),
                   QPointF(c.x() + std::cos(a) * radius, c.y() + std::sin(a) * radius));
    }
    p.setPen(QPen(kSun, 1));
    p.setBrush(kSunCore);
    p.drawEllipse(c, radius * 0.48, radius * 0.48);
}

void drawDrops(QPainter &p, const QRectF &r, const QColor &color)
{
    p.setPen(QPen(color, 1.3, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        const double x = r.left() + r.width() * (0.25 + 0.25 * i);
        p.drawLine(QPointF(x, r.top()), QPointF(x - r.width() * 0.1, r.bottom()));
    }
}

void drawFlake(QPainter &p, const QPointF &c, double radius, const QColor &color)
{
    p.setPen(QPen(color, 1.1, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        const double a = i * M_PI / 3.0 + M_PI / 2.0;
        p.drawLine(QPointF(c.x() - std::cos(a) * radius, c.y() - std::sin(a) * radius),
                   QPointF(c.x() + std::cos(a) * radius, c.y() + std::sin(a) * radius));
    }
}

void drawWind(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(QColor(0x44, 0x44, 0x44), 1.1, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 2; ++i) {
        const double y = r.top() + r.height() * (0.35 + 0.35 * i);
        QPainterPath path(QPointF(r.left(), y));
        path.cubicTo(QPointF(r.left() + r.width() * 0.5, y), QPointF(r.right(), y - 1), QPointF(r.right() - 1.5, y - 3));
        p.drawPath(path);
    }
}

void drawSky(QPainter &p, Sky sky, const QRectF &r)
{
    switch (sky) {
    case Sky::None: break;
    case Sky::Sun: drawSun(p, r); break;
    case Sky::Cloud: drawCloud(p, r.adjusted(0, r.height() * 0.1, 0, -r.height() * 0.1), kCloud); break;
    case Sky::Rain:
        drawCloud(p, QRectF(r.left(), r.top(), r.width(), r.height() * 0.6), kCloud.darker(115));
        drawDrops(p, QRectF(r.left(), r.top() + r.height() * 0.66, r.width(), r.height() * 0.32), kRain);
        break;
    case Sky::Snow: {
        const double radius = std::min(r.width(), r.height()) * 0.42;
        drawFlake(p, r.center(), radius, kSnow);
        break;
    }
    case Sky::Storm:
        drawCloud(p, QRectF(r.left(), r.top(), r.width() * 0.7, r.height() * 0.6), kCloud.darker(130));
        drawDrops(p, QRectF(r.left(), r.top() + r.height() * 0.66, r.width() * 0.7, r.height() * 0.32), kRain);
        drawWind(p, QRectF(r.left() + r.width() * 0.62, r.top() + r.height() * 0.2, r.width() * 0.38, r.height() * 0.7));
        break;
    case Sky::Blizzard:
        drawFlake(p, QPointF(r.left() + r.width() * 0.3, r.center().y()), std::min(r.width(), r.height()) * 0.36, kSnow);
        drawWind(p, QRectF(r.left() + r.width() * 0.55, r.top() + r.height() * 0.2, r.width() * 0.45, r.height() * 0.7));
        break;
    }
}

QImage drawPicture(const Weather &w)
{
    QImage image(WeatherPictureWidth, WeatherPictureHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (w.first == Sky::None) {
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.5));
        p.drawLine(QPointF(8, 8), QPointF(17, 8));
        return image;
    }
    if (w.join == Join::Alone) {
        const bool wide = w.first == Sky::Storm || w.first == Sky::Blizzard;
        drawSky(p, w.first, wide ? QRectF(1, 1, 23, 14) : QRectF(5, 0.5, 15, 15));
        return image;
    }
    drawSky(p, w.first, QRectF(0.5, 0.5, 12, 12));
    if (w.join == Join::Sometimes) {
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
        p.drawLine(QPointF(15, 4), QPointF(12.5, 14));
        drawSky(p, w.second, QRectF(15.5, 5.5, 9, 9));
    } else {
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
        p.drawLine(QPointF(12, 12.5), QPointF(16, 12.5));
        p.drawLine(QPointF(14.5, 11), QPointF(16, 12.5));
        p.drawLine(QPointF(14.5, 14), QPointF(16, 12.5));
        drawSky(p, w.second, QRectF(15.5, 1.5, 9, 9));
    }
    return image;
}

} // namespace

QImage WeatherPicture(int code)
{
    static const std::array<QImage, WeatherPictureCount> pictures = [] {
        std::array<QImage, WeatherPictureCount> a;
        for (int i = 0; i < WeatherPictureCount; ++i)
            a[std::size_t(i)] = drawPicture(kWeathers[std::size_t(i)]);
        return a;
    }();
    if (code < 0 || code >= WeatherPictureCount)
        code = 0;
    return pictures[std::size_t(code)];
}
