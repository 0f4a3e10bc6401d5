/*
 * Turns a cell's text into a number and renders it through a picture mask.
 */
#include "widgets/GridFormat.h"

#include "common/Conversions.h"
#include "common/NumberPicture.h"

QString FormatCellText(const QString &text, QStringView mask)
{
    if (mask.isEmpty())
        return text;
    const std::optional<double> v = ParseFloat(text);
    // Text that does not parse is returned unchanged, not blanked or shown as zero.
    if (!v)
        return text;
    return FormatFloatPicture(*v, mask);
}
