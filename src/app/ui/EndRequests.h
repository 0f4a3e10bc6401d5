#pragma once

#include "app/ui/MessageBoxSink.h"

#include <QObject>

#include <functional>

class QSocketNotifier;

// A request to end the program from outside its windows: SIGTERM (the desktop session ends, a
// `kill`), SIGINT (Ctrl+C in the terminal that started it), SIGHUP (that terminal closed). Each is
// answered as closing the main window is, once no work is under way and no dialog is open. Work
// that lets events run (WorkInProgress) holds the request until it is over: every read is cancelled
// as its own キャンセル does, work that writes finishes. A request never answers a question nor fills
// in a dialog: a box that asks (はい/いいえ, OK/キャンセル) or a dialog that takes input stays open for
// the user (however often the request comes). A box that merely tells something (OK alone) is
// closed once it has been shown for InformingBoxReadMs, whenever it opened (before the request or
// after it, over the work or under it: the request is looked at again every 100 ms until it is
// answered), and so is a dialog marked HoldsNothingUnsaved (a maintenance tool) once no work runs.
// So the windows are asked to close (an unsaved slip asks its question), the settings are saved and
// the database is closed, which folds its journal back into the file. Without this the process
// would simply die, leaving the journal files beside the database. One object at a time; the
// signals are the system's again when it goes.
class EndRequests : public QObject {
public:
    explicit EndRequests(std::function<void()> closeMainWindow, QObject *parent = nullptr);
    ~EndRequests() override;
    // How many requests have come (a repeated signal that arrived before the first was read
    // counts once).
    int received() const { return m_received; }
    // The clock a box's time shown is measured by (MessageBoxClockMs; tests set their own).
    std::function<qint64()> now = MessageBoxClockMs;
    EndRequests(const EndRequests &) = delete;
    EndRequests &operator=(const EndRequests &) = delete;

private:
    void answer();
    void answerLater();

    std::function<void()> m_closeMainWindow;
    QSocketNotifier *m_notifier = nullptr;
    int m_received = 0;
    bool m_waiting = false; // an answer is due shortly
    bool m_closing = false; // the main window's close runs
    int m_answered = 0;     // the requests a close of the main window has answered
};
