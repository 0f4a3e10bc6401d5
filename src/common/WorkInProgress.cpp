#include "common/WorkInProgress.h"

#include "common/CloseHold.h"

#include <QCoreApplication>
#include <QGuiApplication>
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

} // namespace

WorkInProgress::WorkInProgress() : m_loopLevel(loopLevel())
{
    CloseHold::install();
    underWay().push_back(this);
}

WorkInProgress::WorkInProgress(const QObject *owner, std::function<void()> cancel)
    : m_cancel(std::move(cancel)), m_owner(owner), m_loopLevel(loopLevel())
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

void WorkInProgress::cancel()
{
    if (!m_cancel || m_cancelled)
        return;
    m_cancelled = true;
    m_cancel();
}

void WorkInProgress::cancelReads()
{
    // A copy: a cancel may end its own work's scope only later, but never adds one.
    const std::vector<WorkInProgress *> list = underWay();
    for (WorkInProgress *work : list)
        work->cancel();
}

void WorkInProgress::cancelReadsOf(const QObject *window)
{
    const std::vector<WorkInProgress *> list = underWay();
    for (WorkInProgress *work : list) {
        const QObject *o = work->m_owner;
        while (o && o != window)
            o = o->parent();
        if (o)
            work->cancel();
    }
}

int WorkInProgress::innermostLoopLevel()
{
    return underWay().empty() ? loopLevel() : underWay().back()->m_loopLevel;
}

void WorkInProgress::askCloseAgain(QObject *target, int level, bool afterDialogs)
{
    const auto held = [target](const Waiting &w) { return w.context && w.heldClose == target; };
    if (std::any_of(waiting().begin(), waiting().end(), held))
        return;
    waiting().push_back({target, [target] { QMetaObject::invokeMethod(target, "close"); }, level, target, afterDialogs});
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
