#pragma once

#include <QSize>

// The zoom steps of the preview window, in percent of the paper's real size on screen. The page
// canvas takes only 25 to 400 and ignores any other value.

// "縮小" applies while the zoom is at least 30, "拡大" while it is at most 200.
inline constexpr int ZoomOutFloor = 30;
inline constexpr int ZoomInCeiling = 200;

// One step down (x 90 / 100) and one step up (x 100 / 90), rounded halves to even.
int ZoomOutStep(int zoom);
int ZoomInStep(int zoom);

// The zoom that fits the whole page control (the page and its border, at `zoom`) into the box:
// by height when the control is relatively taller than the box, else by width; cut toward zero.
int FitWholeZoom(int zoom, const QSize &control, const QSize &box);
// The zoom that makes the control as wide as the box's client width, rounded halves to even.
int FitWidthZoom(int zoom, int controlWidth, int boxWidth);
