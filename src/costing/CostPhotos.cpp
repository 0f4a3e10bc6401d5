/*
 * Turns a picture into the bytes a photo slot stores, and stored bytes back into a picture.
 * PhotoFromFile only decodes and hands over to PhotoFromImage, which flattens the picture onto
 * white, encodes the JPEG when asked and then makes the thumbnail from the same flattened copy. If
 * an encoding comes out empty the result is nullopt, so a caller never gets a half-filled slot.
 */
#include "costing/CostPhotos.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cmath>

QSize ThumbnailSize(QSize photo)
{
    if (photo.width() <= 0 || photo.height() <= 0)
        return QSize();
    // A 400 x 300 photo gives 150 x 113 (112.5 goes up); 1000 x 1 would give 0.15, so the minimum
    // of 1 keeps a side from vanishing.
    const auto scaled = [](double side) { return std::max(1, int(std::floor(side + 0.5))); };
    if (photo.width() > photo.height())
        return QSize(ThumbnailBox, scaled(double(ThumbnailBox) * photo.height() / photo.width()));
    return QSize(scaled(double(ThumbnailBox) * photo.width() / photo.height()), ThumbnailBox);
}

namespace {

QByteArray encode(const QImage &image, const char *format, int quality = -1)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        return QByteArray();
    return data;
}

} // namespace

std::optional<PhotoSlot> PhotoFromImage(const QImage &image, bool keepJpeg)
{
    if (image.isNull())
        return std::nullopt;
    // The picture as a JPEG would store it: without transparency, on white.
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage &dst = opaque;
        for (int y = 0; y < src.height(); ++y) {
            const QRgb *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
            QRgb *out = reinterpret_cast<QRgb *>(dst.scanLine(y));
            for (int x = 0; x < src.width(); ++x) {
                const int a = qAlpha(in[x]);
                // With premultiplied colour no channel exceeds its alpha, so adding the white that
                // shows through, 255 - a, stays within 255: black at alpha 128 becomes 127, a
                // fully transparent pixel 255.
                out[x] = qRgb(qRed(in[x]) + (255 - a), qGreen(in[x]) + (255 - a), qBlue(in[x]) + (255 - a));
            }
        }
    }
    PhotoSlot slot;
    if (keepJpeg) {
        slot.jpg = encode(opaque, "JPG", 90);
        if (slot.jpg.isEmpty())
            return std::nullopt;
    }
    const QImage thumb = opaque.scaled(ThumbnailSize(opaque.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    slot.bmp = encode(thumb, "PNG");
    if (slot.bmp.isEmpty())
        return std::nullopt;
    return slot;
}

std::optional<PhotoSlot> PhotoFromFile(const QString &path, bool keepJpeg)
{
    QImageReader reader(path);
    // The content decides the format, so a bitmap named .jpg still reads.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    return PhotoFromImage(image, keepJpeg);
}

QImage ImageFromData(const QByteArray &data)
{
    if (data.isEmpty())
        return QImage();
    QImage image;
    image.loadFromData(data);
    return image;
}

QString ProposedPhotoFileName(const QString &costName, int slot)
{
    QString name = costName;
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    return name + (slot == 2 ? QStringLiteral("_2") : QStringLiteral("_1")) + QStringLiteral(".jpg");
}
