/*
 * Relays bytes between clients and a PostgreSQL server on the loopback address, with one thread
 * per connection, and breaks off one connection at a COMMIT. The constructor opens the listening
 * socket and starts acceptLoop(), which gives each client to a relay() thread. Every thread also
 * polls the read end of m_stop, and the destructor closes the write end to wake them before it
 * joins them.
 */
#include "CommitCutter.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// send() may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed peer an error
// return instead of a SIGPIPE that would end the test program.
bool sendAll(int fd, const char *data, ssize_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= w;
    }
    return true;
}

} // namespace

CommitCutter::CommitCutter(quint16 serverPort, When when) : m_serverPort(serverPort), m_when(when)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still zero here, so bind() picks a free one and getsockname() reads it back.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0
        || ::pipe(m_stop) != 0)
        throw std::runtime_error("cannot listen on loopback");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

CommitCutter::~CommitCutter()
{
    ::close(m_stop[1]); // wakes every thread
    // The acceptor goes first: it alone adds to m_threads, so the list is final once it has ended.
    m_acceptor.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        threads.swap(m_threads);
    }
    for (std::thread &t : threads)
        t.join();
    ::close(m_stop[0]);
    ::close(m_listen);
}

void CommitCutter::acceptLoop()
{
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Nothing is written to the pipe; closing its write end raises POLLHUP, which poll()
        // reports unasked.
        if (fds[1].revents)
            return;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.emplace_back([this, client] { relay(client); });
    }
}

void CommitCutter::relay(int client)
{
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_serverPort);
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(client);
        if (server >= 0)
            ::close(server);
        return;
    }
    // The length of 7 keeps the zero byte that ends the query text, so "COMMIT PREPARED" does not
    // match.
    static const QByteArray commit("COMMIT\0", 7);
    char buffer[65536];
    for (bool open = true; open;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0)
            continue;
        if (fds[2].revents)
            break;
        if (fds[0].revents) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            const bool isCommit = QByteArray::fromRawData(buffer, n).contains(commit);
            bool expected = false;
            // The exchange succeeds for one relay only, even if two see a COMMIT at once; later
            // ones are passed on like other data.
            if (isCommit && m_armed && m_cut.compare_exchange_strong(expected, true)) {
                if (m_when == When::AfterServer) {
                    // The server gets the COMMIT and answers; the answer is dropped.
                    sendAll(server, buffer, n);
                    pollfd answer{server, POLLIN, 0};
                    ::poll(&answer, 1, -1);
                    ::recv(server, buffer, sizeof buffer, 0);
                }
                // With BeforeServer, the COMMIT still in the buffer is dropped here and both
                // sockets are closed.
                break;
            }
            open = sendAll(server, buffer, n);
        }
        if (open && fds[1].revents) {
            const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            open = sendAll(client, buffer, n);
        }
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
    ::close(server);
}
