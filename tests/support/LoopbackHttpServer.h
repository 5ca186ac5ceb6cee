#pragma once
// A tiny HTTP/1.1 server of the test's own on 127.0.0.1 (a free port): it
// reads each request whole, records it and gives the next scripted answer.
// Connections are kept alive (each served on a thread of its own) until the
// client closes them or asks "Connection: close". Every wait in it is bounded
// by polling a stop flag, so stopping it never hangs.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zztest {

class LoopbackHttpServer
{
public:
    struct Answer
    {
        enum class Kind
        {
            Reply,  // status and body; the connection stays open
            Stall,  // the request is read, nothing ever comes back
            Flood,  // an endless body, until the client goes away
            Gated,  // the reply waits until Open() is called
        };
        Kind kind = Kind::Reply;
        int status = 200;
        std::string body;
    };

    struct Request
    {
        std::string method;
        std::string path;
        std::string body;
        bool wantsClose = false; // the client asked "Connection: close"
    };

    LoopbackHttpServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_listen, 16) == 0)
        {
            socklen_t length = sizeof address;
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
            m_port = ntohs(address.sin_port);
        }
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer()
    {
        m_stop = true;
        Open();
        m_thread.join();
        // Only the accepting thread added to the list, and it has ended.
        for (std::thread& connection : m_connectionThreads)
            connection.join();
        ::close(m_listen);
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int GetPort() const { return m_port; }
    std::string Url(const std::string& path = "/") const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    // Answers in order; once they run out, "200" with an empty body.
    void Script(Answer answer)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_answers.push_back(std::move(answer));
    }
    // Lets gated answers go.
    void Open()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_gateOpen = true;
        m_changed.notify_all();
    }
    std::vector<Request> GetRequests() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }
    size_t GetRequestCount() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests.size();
    }
    int GetConnectionCount() const { return m_connections.load(); }

    // A port on 127.0.0.1 that nothing listens on (bound, then closed).
    static int FreePort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(s);
        return ntohs(address.sin_port);
    }

private:
    // Waits up to 50 ms for the descriptor; false when stopping.
    bool WaitFor(int fd, short events)
    {
        while (!m_stop)
        {
            pollfd p{fd, events, 0};
            const int ready = ::poll(&p, 1, 50);
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
        return false;
    }

    void Serve()
    {
        while (WaitFor(m_listen, POLLIN))
        {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client < 0)
                continue;
            ++m_connections;
            // An answer goes out as head and body: waiting for the client's
            // acknowledgement of the head would add its delayed-ACK time to
            // every request on a kept-alive connection.
            int yes = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            m_connectionThreads.emplace_back([this, client] {
                while (Handle(client))
                {
                }
                ::close(client);
            });
        }
    }

    bool ReadRequest(int client, Request& request)
    {
        std::string data;
        char buffer[4096];
        size_t headerEnd = std::string::npos;
        size_t contentLength = 0;
        while (true)
        {
            if (headerEnd == std::string::npos)
            {
                headerEnd = data.find("\r\n\r\n");
                if (headerEnd != std::string::npos)
                {
                    const std::string head = data.substr(0, headerEnd);
                    const size_t space = head.find(' ');
                    request.method = head.substr(0, space);
                    request.path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
                    std::string lower = head;
                    for (char& c : lower)
                        c = char(std::tolower(static_cast<unsigned char>(c)));
                    const size_t at = lower.find("content-length:");
                    if (at != std::string::npos)
                        contentLength = std::strtoul(head.c_str() + at + 15, nullptr, 10);
                    request.wantsClose = lower.find("connection: close") != std::string::npos;
                }
            }
            if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength)
            {
                request.body = data.substr(headerEnd + 4, contentLength);
                return true;
            }
            if (!WaitFor(client, POLLIN))
                return false;
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            data.append(buffer, size_t(got));
        }
    }

    bool SendAll(int client, const char* data, size_t size)
    {
        while (size > 0)
        {
            if (!WaitFor(client, POLLOUT))
                return false;
            const ssize_t sent = ::send(client, data, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data += sent;
            size -= size_t(sent);
        }
        return true;
    }

    // Answers one request; true when the connection may carry another.
    bool Handle(int client)
    {
        Request request;
        if (!ReadRequest(client, request))
            return false;
        Answer answer;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_requests.push_back(request);
            if (!m_answers.empty())
            {
                answer = std::move(m_answers.front());
                m_answers.pop_front();
            }
        }
        switch (answer.kind)
        {
        case Answer::Kind::Stall:
            // Until the client gives up or the server stops.
            while (WaitFor(client, POLLIN))
            {
                char byte;
                if (::recv(client, &byte, 1, 0) <= 0)
                    return false;
            }
            return false;
        case Answer::Kind::Flood: {
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n";
            if (!SendAll(client, head.data(), head.size()))
                return false;
            const std::string chunk(65536, 'x');
            while (SendAll(client, chunk.data(), chunk.size()))
            {
            }
            return false;
        }
        case Answer::Kind::Gated: {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [this] { return m_gateOpen || m_stop; });
            break;
        }
        case Answer::Kind::Reply:
            break;
        }
        const std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " Scripted\r\nContent-Length: " +
                                 std::to_string(answer.body.size()) +
                                 (request.wantsClose ? "\r\nConnection: close\r\n\r\n" : "\r\n\r\n");
        return SendAll(client, head.data(), head.size()) && SendAll(client, answer.body.data(), answer.body.size()) &&
               !request.wantsClose;
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_gateOpen = false;
    std::deque<Answer> m_answers;
    std::vector<Request> m_requests;
    std::vector<std::thread> m_connectionThreads;
    std::thread m_thread;
};

} // namespace zztest
