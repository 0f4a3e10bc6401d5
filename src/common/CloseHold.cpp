#include "common/CloseHold.h"

#include "common/WorkInProgress.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>

namespace {

bool isClosedByUser(const QObject *o)
{
    return o->inherits("QMainWindow") || o->inherits("QMdiSubWindow") || o->inherits("QDialog");
}

// The dialog a widget sits in, when that dialog is a window of its own (not a child window in the
// main window's child area).
const QObject *ownDialogOf(const QObject *o)
{
    for (; o; o = o->parent()) {
        if (o->inherits("QDialog"))
            return o->parent() && o->parent()->inherits("QMdiSubWindow") ? nullptr : o;
        if (o->inherits("QMainWindow") || o->inherits("QMdiSubWindow"))
            return nullptr;
    }
    return nullptr;
}

} // namespace

void CloseHold::install()
{
    static QPointer<CloseHold> hold;
    QCoreApplication *app = QCoreApplication::instance();
    if (hold || !app)
        return;
    hold = new CloseHold(app);
    app->installEventFilter(hold);
}

bool CloseHold::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Close && type != QEvent::KeyPress) || !WorkInProgress::any() || !watched->isWidgetType())
        return false;
    const int level = QThread::currentThread()->loopLevel();
    // A dialog opened over the work (a message box, a question) runs a loop of its own.
    const bool overTheWork = level > WorkInProgress::innermostLoopLevel();
    if (type == QEvent::KeyPress) {
        // Escape would reject the dialog that runs the work, or one below it.
        const auto *key = static_cast<QKeyEvent *>(event);
        return !overTheWork && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && ownDialogOf(watched);
    }
    if (!isClosedByUser(watched))
        return false;
    if (overTheWork && watched->inherits("QDialog"))
        return false;
    event->ignore();
    // The program's close stops every read; a window's close the reads of that window alone.
    if (watched->inherits("QMainWindow"))
        WorkInProgress::cancelReads();
    else
        WorkInProgress::cancelReadsOf(watched);
    // The main window and a child frame close with everything below them: not while a dialog still
    // runs (a job's result box, the dialog the job ran in). A dialog closes when its own loop runs
    // again.
    WorkInProgress::askCloseAgain(watched, level, !watched->inherits("QDialog"));
    return true;
}
