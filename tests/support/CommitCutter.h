#pragma once

#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A loopback relay in front of a PostgreSQL server that cuts the connection at the first COMMIT it
// sees once armed: before the server gets it (the transaction is rolled back), or after the server
// has answered it (committed, but the client never hears so). Every other connection, and
// everything after the cut, is passed through unchanged.
class CommitCutter {
public:
    enum class When { BeforeServer, AfterServer };
    CommitCutter(quint16 serverPort, When when);
    ~CommitCutter();
    CommitCutter(const CommitCutter &) = delete;
    CommitCutter &operator=(const CommitCutter &) = delete;

    quint16 port() const { return m_port; }
    void arm() { m_armed = true; }
    // The cut was made.
    bool cut() const { return m_cut; }

private:
    void acceptLoop();
    void relay(int client);

    quint16 m_serverPort;
    When m_when;
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    quint16 m_port = 0;
    std::atomic<bool> m_armed{false};
    std::atomic<bool> m_cut{false};
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};
