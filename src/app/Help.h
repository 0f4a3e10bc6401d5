#pragma once

#include <QString>

// The program's help pages, one HTML page per context number in the folder "help" beside the
// program ("index.html" is the table of contents). Empty when the page does not exist.
QString HelpPagePath(int context);
inline constexpr int HelpContents = 0;
// Opens the page of a context number in the desktop browser when it exists; false when not.
bool OpenHelpPage(int context);
// The same for a window's ヘルプ: where the page does not exist the user is told
// "ヘルプファイルが見つかりません。" instead of nothing happening.
bool ShowHelpPage(int context);
