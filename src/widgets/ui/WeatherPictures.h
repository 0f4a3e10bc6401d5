#pragma once

#include <QPixmap>

// The picture of a weather code of the weather log (tenki.tenki, 0 to 30, see WeatherNames): the
// first weather of the code large, a second one ("時々", "のち") small in the lower right corner.
// Code 0 and codes out of range give an empty (transparent) picture.
QPixmap WeatherPicture(int code, int size = 16);
