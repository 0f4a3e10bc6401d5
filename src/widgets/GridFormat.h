#pragma once

#include <QString>
#include <QStringView>

// Display masks of grid cells and list columns. A mask is a number picture as slips and lists show
// amounts and quantities: "#,###", "#,##0", "###.###".
//
//   0   a digit that is always shown
//   #   a digit shown only when it is significant
//   .   the decimal point (shown only when decimals follow it)
//   ,   thousands separators in the integer part
//   ;   separates the pictures of positive, negative and zero values ("#,##0;(#,##0);-")
//
// Characters before the first and after the last placeholder are copied (quotes are dropped).
// Numbers are rounded half away from zero to the picture's decimals. With only "#" placeholders a
// zero shows nothing: "#,###" of 0 is "".
QString FormatMaskNumber(double value, QStringView mask);

// The text a cell holding `text` shows under `mask`: a number formatted by the mask; any other text
// (empty, "---", a name) unchanged. An empty mask shows the text as it is.
QString FormatCellText(const QString &text, QStringView mask);
