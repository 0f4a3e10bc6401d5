#pragma once

#include <QString>
#include <QStringView>

// The text a grid cell holding `text` shows under a display mask, a number picture such as
// "#,###", "#,##0" or "###.###" (FormatFloatPicture): a number laid into the picture; any other
// text (empty, "---", a name) unchanged. An empty mask shows the text as it is. With only "#"
// places a zero shows nothing: "#,###" of 0 is "".
QString FormatCellText(const QString &text, QStringView mask);
