#pragma once
// A port on 127.0.0.1 where connections are never made: a listening socket
// that never accepts, its one-place queue filled by a connection of our own,
// so the kernel drops every further connection attempt unanswered (no
// refusal). A client trying it stays in its connect phase until its own
// time-out gives up.

#include <cerrno>
#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zztest {

class UnansweredPort
{
public:
    UnansweredPort()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Backlog 0: the queue holds one connection, which the filler takes.
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listen, 0) != 0)
            return;
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~UnansweredPort()
    {
        if (m_filler >= 0)
            ::close(m_filler);
        ::close(m_listen);
    }
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    // 0 when the port could not be set up.
    int GetPort() const { return m_port; }

    // True while the queue is full: a connection attempt with a short
    // time-out does not complete. Lets a test show the port is what it claims.
    bool DropsConnections() const
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(m_port));
        bool dropped = false;
        if (::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EINPROGRESS)
        {
            pollfd p{probe, POLLOUT, 0};
            dropped = ::poll(&p, 1, 200) == 0;
        }
        ::close(probe);
        return dropped;
    }

private:
    int m_listen = -1;
    int m_filler = -1;
    int m_port = 0;
};

} // namespace zztest
