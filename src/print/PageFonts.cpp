/*
 * Turns canvas fonts into Qt fonts and measures text in device units, independent of any output
 * device. The measuring functions take metrics of the 1000-pixel reference font from a shared
 * cache and scale them by EmUnits / ReferenceEm. Playback draws with the same ReferenceFont and
 * factor, so the measured and drawn advances agree.
 */
#include "print/PageFonts.h"

#include <QFontMetricsF>
#include <QHash>

#include <memory>

QString MapFontFace(const QString &name)
{
    static const QHash<QString, QString> faces = {
        {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic")},
        {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")},
        {QStringLiteral("ＭＳ 明朝"), QStringLiteral("IPAMincho")},
        {QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("IPAPMincho")},
    };
    return faces.value(name, name);
}

QFont ReferenceFont(const TFont &font)
{
    QFont f(MapFontFace(font.Name));
    f.setPixelSize(int(ReferenceEm));
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    f.setStrikeOut(font.StrikeOut);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

double EmUnits(double pointSize)
{
    return pointSize * 254.0 / 72.0;
}

namespace {

// Metrics of the reference fonts, kept per face and weight (underline and colour do not change
// them). User-interface thread only, like the canvas.
const QFontMetricsF &ReferenceMetrics(const TFont &font)
{
    static QHash<QString, std::shared_ptr<QFontMetricsF>> cache;
    const QString key = font.Name + QLatin1Char('|') + QLatin1Char(font.Bold ? 'b' : '-')
        + QLatin1Char(font.Italic ? 'i' : '-');
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        // Size is missing from the key and from this font because the reference has a fixed pixel
        // size and callers scale afterwards. A new field that alters glyph widths must go into
        // both.
        TFont plain;
        plain.Name = font.Name;
        plain.Bold = font.Bold;
        plain.Italic = font.Italic;
        it = cache.insert(key, std::make_shared<QFontMetricsF>(ReferenceFont(plain)));
    }
    return **it;
}

} // namespace

double TextWidthUnits(const TFont &font, const QString &text)
{
    if (text.isEmpty())
        return 0;
    // An advance of 500 reference pixels at 10 points gives 500 * 35.28 / 1000 = 17.64 units.
    return ReferenceMetrics(font).horizontalAdvance(text) * EmUnits(font.Size) / ReferenceEm;
}

double FontAscentUnits(const TFont &font)
{
    return ReferenceMetrics(font).ascent() * EmUnits(font.Size) / ReferenceEm;
}

double FontDescentUnits(const TFont &font)
{
    return ReferenceMetrics(font).descent() * EmUnits(font.Size) / ReferenceEm;
}
