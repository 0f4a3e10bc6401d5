/*
 * Scales a zoom percentage by fixed steps of nine tenths or by the ratio of a box to the page
 * control.
 */
#include "print/PreviewZoom.h"

#include "print/PrevX.h"

#include <cmath>

int ZoomOutStep(int zoom)
{
    // The two steps are not exact inverses: 35 gives 31.5, rounded to 32, and stepping back up
    // gives 35.56, so 36.
    return RoundHalfEven(zoom * 90 / 100.0);
}

int ZoomInStep(int zoom)
{
    return RoundHalfEven(zoom * 100 / 90.0);
}

int FitWholeZoom(int zoom, const QSize &control, const QSize &box)
{
    // An empty size would divide by zero below, so the zoom stays unchanged.
    if (control.isEmpty() || box.isEmpty())
        return zoom;
    const double controlShape = double(control.height()) / control.width();
    const double boxShape = double(box.height()) / box.width();
    const double ratio = controlShape > boxShape ? double(box.height()) / control.height()
                                                 : double(box.width()) / control.width();
    // Cutting keeps the page inside the box: a 600 x 900 control at zoom 100 in a 500 x 600 box is
    // limited by height, 66.67, giving 66.
    return int(std::trunc(zoom * ratio));
}

int FitWidthZoom(int zoom, int controlWidth, int boxWidth)
{
    if (controlWidth <= 0)
        return zoom;
    return RoundHalfEven(zoom * double(boxWidth) / controlWidth);
}
