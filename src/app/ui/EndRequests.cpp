#include "app/ui/EndRequests.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};

// The signal handler only writes to this pair; the event loop reads the other end.
int g_pair[2] = {-1, -1};

void noteSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pair[0], &byte, 1);
    errno = saved;
}

} // namespace

EndRequests::EndRequests(std::function<void()> closeMainWindow, QObject *parent)
    : QObject(parent), m_closeMainWindow(std::move(closeMainWindow))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0)
        return; // the signals stay the system's: they end the process as before
    m_notifier = new QSocketNotifier(g_pair[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(g_pair[1], bytes, sizeof bytes) > 0) {
        }
        answer();
    });
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : Signals)
        ::sigaction(s, &action, nullptr);
}

EndRequests::~EndRequests()
{
    if (!m_notifier)
        return;
    for (const int s : Signals)
        ::signal(s, SIG_DFL);
    delete m_notifier;
    ::close(g_pair[0]);
    ::close(g_pair[1]);
    g_pair[0] = g_pair[1] = -1;
}

void EndRequests::answer()
{
    // A dialog runs an event loop of its own, with its caller waiting below it: the main window is
    // closed only from the program's own loop, after every dialog has returned. A question that
    // cannot be cancelled waits for its answer; whether it is there is looked at again shortly.
    if (QThread::currentThread()->loopLevel() > 1) {
        if (QWidget *dialog = QApplication::activeModalWidget())
            dialog->close();
        QTimer::singleShot(100, this, &EndRequests::answer);
        return;
    }
    m_closeMainWindow();
}
