#include "widgets/ui/SubWindowActivation.h"

#include <QMdiSubWindow>

void WhenSubWindowActivated(QMdiSubWindow *sub, QObject *context, std::function<void()> activated)
{
    QObject::connect(sub, &QMdiSubWindow::windowStateChanged, context,
                     [activated = std::move(activated)](Qt::WindowStates before, Qt::WindowStates now) {
                         if ((now & Qt::WindowActive) && !(before & Qt::WindowActive))
                             activated();
                     });
}
