/*
 * Does its arithmetic in double and goes back to int only once the result fits; the two functions
 * share no state.
 */
#include "common/Drawing.h"

#include <algorithm>
#include <climits>
#include <cmath>

QColor BlendColor(int pos, const QColor &from, const QColor &to)
{
    const double p = std::clamp(pos, 0, 255);
    auto channel = [p](int a, int b) {
        const double v = std::nearbyint(a + (b - a) / 255.0 * p); // the default rounding: halves to even
        return std::clamp(int(v), 0, 255);
    };
    // Either colour may be stored in another model such as HSV, so both become RGB first. Alpha is
    // not carried over: the result is opaque.
    const QColor f = from.toRgb();
    const QColor t = to.toRgb();
    return QColor(channel(f.red(), t.red()), channel(f.green(), t.green()), channel(f.blue(), t.blue()));
}

bool FitRectToPicture(EdgeRect &rect, int picWidth, int picHeight, bool center)
{
    // Subtracting as double keeps far-apart edges from overflowing int.
    const double w = double(rect.right) - rect.left;
    const double h = double(rect.bottom) - rect.top;
    if (picWidth <= 0 || picHeight <= 0 || w == 0 || h == 0)
        return false;
    // A 200 x 100 rectangle and a square picture: p = 1 >= 0.5, so the width becomes 100 / 1 =
    // 100; centred from 0 it runs from 50 to 150.
    const double p = double(picHeight) / picWidth;
    const bool taller = p >= std::fabs(h / w);
    const double exact = taller ? std::fabs(h) / p : std::fabs(w) * p;
    const double d = std::round(exact); // half away from zero
    if (!std::isfinite(d) || std::fabs(d) > INT_MAX)
        return false;
    int &start = taller ? rect.left : rect.top;
    int &end = taller ? rect.right : rect.bottom;
    double newStart = start;
    if (center)
        newStart = std::ceil((double(start) + end) / 2.0 - d / 2.0);
    const double newEnd = newStart + d;
    // Both ends are checked before either is stored, so a false result leaves the rectangle as it
    // was.
    if (std::fabs(newStart) > INT_MAX || std::fabs(newEnd) > INT_MAX)
        return false;
    start = int(newStart);
    end = int(newEnd);
    return true;
}
