/*
 * Fills a combo box with colour items, each keeping its QColor as item data. Selected and
 * SetSelected work on that data, not on the names.
 */
#include "print/ui/ColorBox.h"

#include <QPainter>
#include <QPixmap>

ColorBox::ColorBox(QWidget *parent) : QComboBox(parent)
{
    // Must come before the items are added, since addColor sizes its swatches from iconSize.
    setIconSize(QSize(28, 14));
    const struct {
        QRgb rgb;
        const char16_t *name;
    } colors[] = {
        {0x000000, u"黒"},         {0x800000, u"栗色"},       {0x008000, u"緑"},
        {0x808000, u"オリーブ"},   {0x000080, u"濃紺"},       {0x800080, u"紫"},
        {0x008080, u"青緑"},       {0x808080, u"灰色"},       {0xC0C0C0, u"銀色"},
        {0xFF0000, u"赤"},         {0x00FF00, u"ライム"},     {0xFFFF00, u"黄"},
        {0x0000FF, u"青"},         {0xFF00FF, u"赤紫"},       {0x00FFFF, u"水色"},
        {0xFFFFFF, u"白"},         {0xC0DCC0, u"薄緑"},       {0xA6CAF0, u"空色"},
        {0xFFFBF0, u"クリーム"},   {0xA0A0A4, u"中間灰色"},
    };
    for (const auto &c : colors)
        addColor(QColor(c.rgb), QString::fromUtf16(c.name));
}

void ColorBox::addColor(const QColor &color, const QString &name)
{
    QPixmap swatch(iconSize());
    swatch.fill(color);
    QPainter p(&swatch);
    p.setPen(Qt::black);
    // A one-pixel outline reaches one pixel past its rectangle at right and bottom, so 28 x 14 is
    // drawn as 27 x 13.
    p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    p.end();
    addItem(QIcon(swatch), name, color);
}

QColor ColorBox::Selected() const
{
    // With no current item this is an invalid QColor.
    return currentData().value<QColor>();
}

void ColorBox::SetSelected(const QColor &color)
{
    for (int i = 0; i < count(); ++i) {
        // Compares 8-bit channels, so colours differing only in QColor's internal form still
        // match.
        if (itemData(i).value<QColor>().rgb() == color.rgb()) {
            setCurrentIndex(i);
            return;
        }
    }
    addColor(color, QStringLiteral("その他"));
    setCurrentIndex(count() - 1);
}
