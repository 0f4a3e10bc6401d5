/*
 * Turns a child frame's window state changes into a callback; the second function finds the frame
 * around a window and hooks it through the first.
 */
#include "widgets/ui/SubWindowActivation.h"

#include <QMdiSubWindow>

void WhenSubWindowActivated(QMdiSubWindow *sub, QObject *context, std::function<void()> activated)
{
    QObject::connect(sub, &QMdiSubWindow::windowStateChanged, context,
                     [activated = std::move(activated)](Qt::WindowStates before, Qt::WindowStates now) {
                         // Other state changes arrive here too: a frame maximized while already
                         // active has the bit in both values and calls nothing.
                         if ((now & Qt::WindowActive) && !(before & Qt::WindowActive))
                             activated();
                     });
}

void WhenOwnFrameActivated(QWidget *window, std::function<void()> activated)
{
    auto *sub = window->isWindow() ? nullptr : qobject_cast<QMdiSubWindow *>(window->parentWidget());
    if (!sub || window->property("activationHooked").toBool())
        return;
    // Marked only once a frame is found, so a call made outside a frame leaves a later one free to
    // hook.
    window->setProperty("activationHooked", true);
    WhenSubWindowActivated(sub, window, std::move(activated));
}
