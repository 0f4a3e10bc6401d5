#pragma once

#include "print/PrevX.h"

#include <QFont>
#include <QString>

// Fonts of the page canvas. Reports name the faces of the Japanese office fonts; here they are the
// IPA fonts: "ＭＳ ゴシック" IPAGothic, "ＭＳ Ｐゴシック" IPAPGothic, "ＭＳ 明朝" IPAMincho,
// "ＭＳ Ｐ明朝" IPAPMincho. Any other name is used as it is.
//
// Measuring and drawing use one reference font per face and style, 1000 pixels to the em and
// unhinted, and scale it to the text's size. A text's width therefore depends only on its face,
// style and size, never on the output's resolution: a 10 point text is 10 / 72 inch = 35.28 device
// units to the em on every output.

QString MapFontFace(const QString &name);

// The unscaled reference font of a canvas font (bold, italic, underline and strike-out included).
QFont ReferenceFont(const TFont &font);
inline constexpr double ReferenceEm = 1000.0;

// Device units (tenths of a millimetre) to the em of a font of the given point size.
double EmUnits(double pointSize);

// Width of the text, and ascent and descent of the font, in device units.
double TextWidthUnits(const TFont &font, const QString &text);
double FontAscentUnits(const TFont &font);
double FontDescentUnits(const TFont &font);
