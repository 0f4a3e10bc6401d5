#include "common/WorkInProgress.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace {

// Innermost last.
std::vector<WorkInProgress *> &underWay()
{
    static std::vector<WorkInProgress *> list;
    return list;
}

} // namespace

WorkInProgress::WorkInProgress()
{
    underWay().push_back(this);
}

WorkInProgress::WorkInProgress(std::function<void()> cancel) : m_cancel(std::move(cancel))
{
    underWay().push_back(this);
}

WorkInProgress::~WorkInProgress()
{
    auto &list = underWay();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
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

void LetEventsRun(QEventLoop::ProcessEventsFlags flags)
{
    const WorkInProgress work;
    QCoreApplication::processEvents(flags);
}
