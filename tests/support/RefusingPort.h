#pragma once

#include <QtGlobal>

// A loopback TCP port that refuses every connection at once for as long as this object lives:
// bound, so that no other program can listen on it, but never listening. Stands for a server
// that is down.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// A loopback TCP port that takes every connection and never answers, for as long as this object
// lives: listening, but nothing reads what comes. Stands for a server machine that does not respond.
class SilentPort {
public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort &) = delete;
    SilentPort &operator=(const SilentPort &) = delete;
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};
