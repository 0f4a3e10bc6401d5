#include "app/ui/EndRequests.h"

#include "app/ui/MessageBoxSink.h"
#include "common/WorkInProgress.h"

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
        ++m_received;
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

void EndRequests::answerLater()
{
    if (m_waiting)
        return;
    m_waiting = true;
    QTimer::singleShot(100, this, [this] {
        m_waiting = false;
        answer();
    });
}

void EndRequests::answer()
{
    // Work that lets events run is below this call: it goes on when the call returns, so the main
    // window (and the database it works on) is closed only once it is over. Every read stops at
    // once as its own キャンセル stops it (the program is ending); work that writes finishes.
    // Meanwhile the request is looked at again shortly from whatever loop runs then, so that a box
    // opened since, over the work or under it, is seen (a job's result box, say).
    const bool working = WorkInProgress::any();
    if (working)
        WorkInProgress::cancelReads();
    // A dialog runs an event loop of its own, with its caller waiting below it: the main window is
    // closed only from the program's own loop, after every dialog has returned. Nobody but the user
    // answers a question or fills in a dialog: only a box that merely tells something is closed,
    // once it has been shown long enough to be read, and a tool that holds nothing of the user's
    // once no work runs in it, as its × closes it.
    if (working || QThread::currentThread()->loopLevel() > 1) {
        QWidget *dialog = QApplication::activeModalWidget();
        const qint64 at = now();
        if (dialog && dialog->property(InformsOnly).toBool()) {
            if (at - dialog->property(ShownAtMs).toLongLong() >= InformingBoxReadMs)
                dialog->close();
        } else if (dialog && !working && dialog->property(HoldsNothingUnsaved).toBool()) {
            dialog->close();
        }
        answerLater();
        return;
    }
    // A request that came while the close ran (asking its questions) was answered by that close.
    if (m_closing || m_answered == m_received)
        return;
    m_closing = true;
    m_closeMainWindow();
    m_closing = false;
    m_answered = m_received;
}
