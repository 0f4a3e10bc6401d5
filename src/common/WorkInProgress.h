#pragma once

#include <QEventLoop>

#include <functional>

// Work that lets window events run before it is over: a report's query, a closing run, the wait for
// a database server, a backup, an import. While such work is under way an event handler must not
// end what it works on (close its window, close the database under its statement): a request to end
// the program asks any() and is held until no work is under way. A read is entered with the way its
// own キャンセル stops it, so that a held end request need not wait for it; work that writes is
// entered without one and is left to finish (or to undo itself, as it does on a failure).
// One thread: the program's windows' own.
class WorkInProgress {
public:
    // Work that writes or cannot be stopped: held to its end.
    WorkInProgress();
    // A read: `cancel` stops it as its own キャンセル does (called once at most).
    explicit WorkInProgress(std::function<void()> cancel);
    ~WorkInProgress();
    WorkInProgress(const WorkInProgress &) = delete;
    WorkInProgress &operator=(const WorkInProgress &) = delete;

    // Whether some work is under way (the caller is then running inside it).
    static bool any();
    // Stops every read under way as its キャンセル does; work that writes goes on.
    static void cancelReads();

private:
    std::function<void()> m_cancel;
    bool m_cancelled = false;
};

// Lets pending window events run from inside work, which counts as under way meanwhile. Every
// place that lets events run before its work is over does so through this.
void LetEventsRun(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
