#pragma once

#include "common/Currency.h"

#include <QString>
#include <QStringView>

// Small forms of codes and captions shared by the registers and slips.

// A postal code as the address dictionary keys it: every "-" removed, then "0" appended up to seven
// characters ("123-45" gives "1234500"). A longer text keeps its length.
QString NormalizeZipCode(QStringView zip);

// 10 raised to the length of the text for lengths 1 to 6 (10 .. 1000000), 0 for any other length:
// the amount tendered that the order slip's change line assumes for a total of that many digits.
Currency NextPowerOfTen(QStringView digits);

// Caption of the food-code column by the setting [Whole] codeno: 0 "材料ID", 1 "材料コード",
// 2 "JAN CODE"; empty (leave the caption as it is) for any other value.
QString FoodCodeCaption(int codeNo);
