#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// A request to end the program from outside its windows: SIGTERM (the desktop session ends, a
// `kill`), SIGINT (Ctrl+C in the terminal that started it), SIGHUP (that terminal closed). Each is
// answered as closing the main window is, once no dialog is open: open dialogs are closed first, as
// by their Cancel. So the windows are asked to close (an unsaved slip asks its question), the
// settings are saved and the database is closed, which folds its journal back into the file.
// Without this the process would simply die, leaving the journal files beside the database.
// One object at a time; the signals are the system's again when it goes.
class EndRequests : public QObject {
public:
    explicit EndRequests(std::function<void()> closeMainWindow, QObject *parent = nullptr);
    ~EndRequests() override;
    EndRequests(const EndRequests &) = delete;
    EndRequests &operator=(const EndRequests &) = delete;

private:
    void answer();

    std::function<void()> m_closeMainWindow;
    QSocketNotifier *m_notifier = nullptr;
};
