#pragma once

#include <QImage>

// The weather pictures of the day grids and reports: one 25 x 16 picture per weather code 0..30
// (TWeatherCode, in the order of WeatherNames). A single weather is one symbol; "A時々B" shows A
// and a smaller B after a slash, "AのちB" A, an arrow and B. Code 0 ("---") is a short dash; a code
// outside 0..30 gives the picture of 0. Drawn once and kept.
inline constexpr int WeatherPictureWidth = 25;
inline constexpr int WeatherPictureHeight = 16;
inline constexpr int WeatherPictureCount = 31;

QImage WeatherPicture(int code);
