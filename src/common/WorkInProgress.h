#pragma once

#include <QEventLoop>

#include <functional>

class QObject;

// Work that lets window events run before it is over: a report's query, a closing run, the wait for
// a database server, a backup, an import. While such work is under way an event handler must not
// end what it works on (close its window, close the database under its statement).
//
// So a close asked meanwhile never takes effect under the work: the close of the main window, of a
// child window's frame, or of a dialog at the work's own level (the one that runs the work; Escape
// there too) is ignored where it is asked, the reads of the window closed (every read, for the main
// window) are stopped as their own キャンセル stops them (work that writes goes on, and so do the
// reads of the other windows), and the same close is asked again from the event loop once
// no work is under way: a dialog's when its own loop runs again, the main window's and a frame's
// once no dialog is open either (a job's result box has been read, the dialog the job ran in has
// returned). The hold itself is common/CloseHold. A dialog opened over the
// work (a message box, a question) answers its own close as ever. A read is entered with the way
// its own キャンセル stops it; work that writes is entered without one and is left to finish (or to
// undo itself, as it does on a failure).
// One thread: the program's windows' own.
class WorkInProgress {
public:
    // Work that writes or cannot be stopped: held to its end.
    WorkInProgress();
    // A read of the window `owner` sits in (or of the program, without one): `cancel` stops it as
    // its own キャンセル does (called once at most).
    WorkInProgress(const QObject *owner, std::function<void()> cancel);
    ~WorkInProgress();
    WorkInProgress(const WorkInProgress &) = delete;
    WorkInProgress &operator=(const WorkInProgress &) = delete;

    // Whether some work is under way (the caller is then running inside it).
    static bool any();
    // Stops every read under way as its キャンセル does; work that writes goes on.
    static void cancelReads();
    // Stops the reads of `window` (those whose owner is the window or sits in it) as their キャンセル
    // does; the reads of other windows go on.
    static void cancelReadsOf(const QObject *window);
    // Whether a close has been held and is still to be asked again.
    static bool closeHeld();

    // Runs at each moment work lets window events run, before they run (for tests that act at
    // each such moment in turn); an empty function stops it.
    static void setEventsHook(std::function<void()> hook);

private:
    // For the close hold (common/CloseHold): the loop level the innermost work began at, and a
    // close of `target` asked again from the event loop once no work is under way (and, with
    // afterDialogs, no modal dialog is open), at most once per target.
    static int innermostLoopLevel();
    static void askCloseAgain(QObject *target, int loopLevel, bool afterDialogs);
    void cancel();

    std::function<void()> m_cancel;
    const QObject *m_owner = nullptr;
    bool m_cancelled = false;
    int m_loopLevel = 0; // of the event loop running when the work began

    friend class CloseHold;
};

// Lets pending window events run from inside work, which counts as under way meanwhile. Every
// place that lets events run before its work is over does so through this.
void LetEventsRun(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
