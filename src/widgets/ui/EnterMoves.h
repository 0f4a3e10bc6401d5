#pragma once

#include <functional>

class QWidget;

// Enter in a control under `panel` that takes the focus (Shift+Enter: backwards) takes what was
// typed into it, as leaving it would (a date box's date, with what follows it), and calls `move`
// with true for the next control, false for the previous one; the key goes no further. Enter in
// an open drop-down list stays the list's own. For the controls present when it is called.
void MoveOnEnterWithin(QWidget *panel, std::function<void(bool next)> move);
