#include "RefusingPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// A socket bound to a free loopback port; its port in port.
int bindLoopback(quint16 &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0; // the system picks a free one
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot reserve a loopback port");
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

RefusingPort::RefusingPort()
{
    m_fd = bindLoopback(m_port);
}

RefusingPort::~RefusingPort()
{
    ::close(m_fd);
}

SilentPort::SilentPort()
{
    m_fd = bindLoopback(m_port);
    // The system completes the connections of the backlog by itself; none is ever accepted.
    if (::listen(m_fd, 16) != 0) {
        ::close(m_fd);
        throw std::runtime_error("cannot listen on a loopback port");
    }
}

SilentPort::~SilentPort()
{
    ::close(m_fd);
}
