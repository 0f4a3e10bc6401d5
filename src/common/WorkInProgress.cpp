#include "common/WorkInProgress.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// Innermost last.
std::vector<WorkInProgress *> &underWay()
{
    static std::vector<WorkInProgress *> list;
    return list;
}

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

// What waits for the work to be over.
struct Waiting {
    QPointer<QObject> context;
    std::function<void()> then;
    int loopLevel = 0;
    const QObject *heldClose = nullptr; // a close asked again: one per window
    bool afterDialogs = false;          // and only once no modal dialog is open
};

std::vector<Waiting> &waiting()
{
    static std::vector<Waiting> list;
    return list;
}

bool g_runQueued = false;
std::function<void()> g_eventsHook;

void runWaiting();

void queueWaiting(int delayMs)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (g_runQueued || !app)
        return;
    g_runQueued = true;
    QTimer::singleShot(delayMs, app, [] {
        g_runQueued = false;
        runWaiting();
    });
}

void runWaiting()
{
    // Work begun since runs on: its end comes back here.
    if (WorkInProgress::any())
        return;
    const int level = loopLevel();
    std::vector<Waiting> due;
    std::vector<Waiting> &list = waiting();
    for (auto it = list.begin(); it != list.end();) {
        if (!it->context) {
            it = list.erase(it);
        } else if (it->loopLevel >= level && !(it->afterDialogs && QGuiApplication::modalWindow())) {
            due.push_back(std::move(*it));
            it = list.erase(it);
        } else {
            ++it;
        }
    }
    for (std::size_t i = 0; i < due.size(); ++i) {
        if (WorkInProgress::any()) {
            // What ran before started work that is still under way (in a dialog it opened).
            list.insert(list.end(), std::make_move_iterator(due.begin() + qsizetype(i)), std::make_move_iterator(due.end()));
            return;
        }
        if (due[i].context)
            due[i].then();
    }
    // A dialog open keeps the rest waiting until it has returned: looked at again shortly.
    if (!list.empty() && !WorkInProgress::any())
        queueWaiting(100);
}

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

// Holds the closes asked while work is under way (see the header). Installed on the application
// with the first work, so that every window of the program is covered without doing anything.
class CloseHold : public QObject {
public:
    using QObject::QObject;

    static void install()
    {
        static QPointer<CloseHold> hold;
        QCoreApplication *app = QCoreApplication::instance();
        if (hold || !app)
            return;
        hold = new CloseHold(app);
        app->installEventFilter(hold);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Close && type != QEvent::KeyPress) || underWay().empty() || !watched->isWidgetType())
            return false;
        const int level = loopLevel();
        // A dialog opened over the work (a message box, a question) runs a loop of its own.
        const bool overTheWork = level > underWay().back()->m_loopLevel;
        if (type == QEvent::KeyPress) {
            // Escape would reject the dialog that runs the work, or one below it.
            const auto *key = static_cast<QKeyEvent *>(event);
            if (overTheWork || key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !ownDialogOf(watched))
                return false;
            return true;
        }
        if (!isClosedByUser(watched))
            return false;
        if (overTheWork && watched->inherits("QDialog"))
            return false;
        event->ignore();
        WorkInProgress::cancelReads();
        const auto held = [watched](const Waiting &w) { return w.context && w.heldClose == watched; };
        if (std::none_of(waiting().begin(), waiting().end(), held)) {
            QObject *target = watched;
            // The main window and a child frame close with everything below them: not while a
            // dialog still runs (a job's result box, the dialog the job ran in). A dialog closes
            // when its own loop runs again.
            waiting().push_back({target, [target] { QMetaObject::invokeMethod(target, "close"); }, level, target,
                                 !watched->inherits("QDialog")});
        }
        return true;
    }
};

WorkInProgress::WorkInProgress() : m_loopLevel(loopLevel())
{
    CloseHold::install();
    underWay().push_back(this);
}

WorkInProgress::WorkInProgress(std::function<void()> cancel) : m_cancel(std::move(cancel)), m_loopLevel(loopLevel())
{
    CloseHold::install();
    underWay().push_back(this);
}

WorkInProgress::~WorkInProgress()
{
    auto &list = underWay();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (list.empty() && !waiting().empty())
        queueWaiting(0);
}

bool WorkInProgress::any()
{
    return !underWay().empty();
}

void WorkInProgress::cancelReads()
{
    // A copy: a cancel may end its own work's scope only later, but never adds one.
    const std::vector<WorkInProgress *> list = underWay();
    for (WorkInProgress *work : list) {
        if (!work->m_cancel || work->m_cancelled)
            continue;
        work->m_cancelled = true;
        work->m_cancel();
    }
}

void WorkInProgress::whenIdle(QObject *context, std::function<void()> then)
{
    waiting().push_back({context, std::move(then), loopLevel(), nullptr, false});
    if (!any())
        queueWaiting(0);
}

bool WorkInProgress::closeHeld()
{
    return std::any_of(waiting().begin(), waiting().end(), [](const Waiting &w) { return w.heldClose && w.context; });
}

void WorkInProgress::setEventsHook(std::function<void()> hook)
{
    g_eventsHook = std::move(hook);
}

void LetEventsRun(QEventLoop::ProcessEventsFlags flags)
{
    const WorkInProgress work;
    if (g_eventsHook)
        g_eventsHook();
    QCoreApplication::processEvents(flags);
}
