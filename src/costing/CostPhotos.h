#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// The two dish photos of a cost sheet: a thumbnail always (PNG, fitting 150 x 150 pixels, kept in
// Bmp / Bmp1) and the full picture as JPEG (Jpg / Jpg1) only while [Cost] PhotoGraph is set.

inline constexpr char16_t PhotoUnreadableText[] = u"読込不可能な画像データです。*.Jpg,*.Bmpデータのみ読込可能です";
inline constexpr char16_t PhotoNotStoredText[] = u"画像データは保存されていません。";
inline constexpr int ThumbnailBox = 150;

// The size of the thumbnail of a w x h photo: 150 wide and 150 h / w high for a photo wider than
// high, else 150 w / h wide and 150 high, halves rounded away from zero; never below 1 pixel. An
// empty size for an empty photo.
QSize ThumbnailSize(QSize photo);

// What a photo slot stores.
struct PhotoSlot {
    QByteArray jpg; // empty unless the full picture is kept
    QByteArray bmp; // the thumbnail as PNG
};

// A picture made into what its slot stores: the thumbnail, and with keepJpeg the JPEG of the
// picture. nullopt for a null picture.
std::optional<PhotoSlot> PhotoFromImage(const QImage &image, bool keepJpeg);
// A picture file (JPEG or bitmap, whatever its name says); nullopt when it cannot be read.
std::optional<PhotoSlot> PhotoFromFile(const QString &path, bool keepJpeg);

// The picture of a stored thumbnail or JPEG; a null image for empty or unreadable data.
QImage ImageFromData(const QByteArray &data);

// The file name proposed when slot 1 or 2 is saved: the sheet's name, "_1" or "_2" and ".jpg", every
// character a file name cannot hold (\ / : * ? " < > | and control characters) made "_".
QString ProposedPhotoFileName(const QString &costName, int slot);
