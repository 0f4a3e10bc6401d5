#include "widgets/ui/FinishBeforeOtherWork.h"

#include "widgets/ui/DateBox.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {

// The date box being typed in, where the focus is.
DateBox *typingBox()
{
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto *box = qobject_cast<DateBox *>(w))
            return box->isTyping() ? box : nullptr;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

// The box itself, its text, its buttons or its calendar (a window of its own, the box's child).
bool within(QObject *watched, DateBox *box)
{
    for (QObject *o = watched; o; o = o->parent())
        if (o == box)
            return true;
    return false;
}

} // namespace

void FinishBeforeOtherWork::InstallOnce()
{
    static QPointer<FinishBeforeOtherWork> filter;
    if (!filter && qApp) {
        filter = new FinishBeforeOtherWork(qApp);
        qApp->installEventFilter(filter);
    }
}

void FinishBeforeOtherWork::PressRefused(QObject *context)
{
    RefusedByPress = true;
    QTimer::singleShot(0, context, [] { RefusedByPress = false; });
}

bool FinishBeforeOtherWork::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::Shortcut)
        return false;
    if (type != QEvent::Shortcut && RefusedByPress) {
        // The press gave its widget the focus before it reached here, and the box left refused
        // its date (DateBox::focusOutEvent): the press itself does nothing.
        RefusedByPress = false;
        return true;
    }
    DateBox *box = typingBox();
    if (!box)
        return false;
    if (type != QEvent::Shortcut && within(watched, box))
        return false;
    return !box->finishTyping();
}
