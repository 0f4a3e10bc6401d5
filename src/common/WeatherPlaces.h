#pragma once

#include <QStringList>

// The places of the weather service that the company settings offer for the weather log. An entry
// text starts with its code, which GetCommaField(0, text) gives: "13 東京都" gives "13",
// "4410 東京（東京）" gives "4410".

// The 50 regions in their fixed order: the code padded with blanks to three characters, then the
// name ("1a 道北", "2  青森県", "47 沖縄県"). A region's position is the index that
// FillWeatherPointList takes.
QStringList FillPrefectureList();

// The weather points of the region at index (0 to 49): the four-digit point code, a blank and the
// name ("1100 稚内（宗谷地方）"). Any other index gives an empty list.
QStringList FillWeatherPointList(int index);
