#pragma once

#include "common/Currency.h"
#include "costing/CostPhotos.h"

#include <QColor>
#include <QPixmap>
#include <QString>

#include <algorithm>

// How the cost-sheet window and its pieces show a sheet's figures and pictures.

// The background of a box the user does not type into.
inline const QColor CostReadOnlyField(0xf0, 0xf0, 0xf0);

// An amount with thousands separators and `decimals` places (0 to 4).
inline QString CostMoneyText(Currency value, int decimals)
{
    return value.format(std::clamp(decimals, 0, 4), true);
}

// A rate in per cent with one place: "33.3 ％".
inline QString CostRateText(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral(" ％");
}

// The picture of a stored thumbnail; an empty picture for none.
inline QPixmap CostThumbnail(const QByteArray &bmp)
{
    const QImage image = ImageFromData(bmp);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}
