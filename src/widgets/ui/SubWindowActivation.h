#pragma once

#include <functional>

class QMdiSubWindow;
class QObject;
class QWidget;

// Calls `activated` each time the child frame comes forward again (becomes the active child after
// it was not), for as long as `context` lives. A window calls it once, on its first show inside
// the main window's child area, for what it puts back (its status text, its actions) when the
// user returns to it.
void WhenSubWindowActivated(QMdiSubWindow *sub, QObject *context, std::function<void()> activated);

// The same for a window inside a child frame: on its first call (a window calls it from every
// show) hooks the frame `window` sits in, if any; later calls do nothing.
void WhenOwnFrameActivated(QWidget *window, std::function<void()> activated);
