#pragma once

#include <QColor>

// Aids of the report and photo drawing.

// The colour pos/255 of the way from one colour to another: each of red, green and blue is
// from + (to - from) / 255 x pos, rounded to the nearest whole number (halves to even). pos is
// clamped to 0..255. The analysis reports shade their heading and total bands with it.
QColor BlendColor(int pos, const QColor &from, const QColor &to);

// A rectangle by its edges (right and bottom are the first coordinates outside it).
struct EdgeRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const EdgeRect &) const = default;
};

// Shrinks the rectangle to a picture's proportions. With w, h the rectangle's width and height and
// p = picHeight / picWidth: when p >= |h / w| (the picture is relatively taller) the width becomes
// |h| / p and the height stays, otherwise the height becomes |w| x p and the width stays, rounded
// half away from zero. With center the new span is centred on the old one (its start rounded up),
// otherwise it keeps the old start. False, and the rectangle unchanged, when the rectangle or the
// picture has no width or height (or a negative one), or the numbers overflow.
bool FitRectToPicture(EdgeRect &rect, int picWidth, int picHeight, bool center);
