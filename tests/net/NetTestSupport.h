#pragma once
// Doubles of the editor's side of the link: a controller and a file server of
// our own, speaking the monitor and file protocols over ENet on 127.0.0.1.

#include <enet/enet.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Log.h"
#include "viewer/network/Enet.h"
#include "../support/CapturedLog.h"

namespace nettest {

// Every wait in these tests is a bounded number of short passes.
constexpr int kMaxPasses = 3000;

inline void Nap()
{
    usleep(1000);
}

// Services the given transports until the condition holds; false when it
// never did within the bound.
template <typename Condition>
bool PumpUntil(std::initializer_list<Bv::Network::Enet*> ends, Condition condition)
{
    for (int pass = 0; pass < kMaxPasses; ++pass)
    {
        for (Bv::Network::Enet* end : ends)
            end->Service();
        if (condition())
            return true;
        Nap();
    }
    return false;
}

// A transport end that records what reaches it.
class RecordingEnd : public Bv::Network::Enet
{
public:
    void OnPeerConnection(ENetPeer* peer) override
    {
        ++connections;
        lastPeer = peer;
    }
    void OnPeerMessage(ENetPeer* peer, const void* data, uint32_t length) override
    {
        messages.emplace_back(static_cast<const char*>(data), length);
        lastPeer = peer;
    }
    void OnPeerDisconnection(ENetPeer*) override { ++disconnections; }

    // The texts received, each without its terminating NUL.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const std::string& m : messages)
            out.push_back(m.empty() || m.back() != 0 ? m : m.substr(0, m.size() - 1));
        return out;
    }
    bool Received(const std::string& text) const
    {
        for (const std::string& t : Texts())
        {
            if (t == text)
                return true;
        }
        return false;
    }

    int connections = 0;
    int disconnections = 0;
    ENetPeer* lastPeer = nullptr;
    std::vector<std::string> messages;
};

// The editor's file server: serves named byte blocks. Runs on its own thread,
// since the viewer's side blocks while it waits for access or a reply.
class FakeFileServer : public Bv::Network::Enet
{
public:
    // What the next request (any kind) gets instead of its proper reply.
    enum class Action
    {
        Normal,
        Raw,        // send `raw` as it is
        Silent,     // never answer
        Disconnect, // drop the connection
        EmptyFirst, // an empty packet, then the proper reply
    };

    explicit FakeFileServer(bool grantWithNul = true) : m_grantWithNul(grantWithNul) {}
    ~FakeFileServer() override { Stop(); }

    bool Start()
    {
        if (!StartServer("127.0.0.1", 0))
            return false;
        port = GetHostPort();
        m_thread = std::thread([this] {
            // An editor answers at once: right after a request the server
            // only yields, so its own naps do not become the round trip.
            int idle = 0;
            while (!m_stop.load())
            {
                int before = 0;
                int after = 0;
                {
                    std::lock_guard<std::mutex> guard(m_lock);
                    before = m_requestCount;
                    Service();
                    after = m_requestCount;
                }
                idle = after != before ? 0 : idle + 1;
                if (idle < 2000)
                    sched_yield();
                else
                    usleep(200);
            }
        });
        return true;
    }
    void Stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    void AddFile(const std::string& name, const std::string& bytes)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_files[name] = bytes;
    }
    // Queues actions for the next requests, in order.
    void Next(Action action, const std::string& raw = std::string())
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_actions.push_back({action, raw});
    }
    int Requests()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requestCount;
    }
    std::vector<std::string> RequestLog()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requestLog;
    }
    // Reliable packets sent again because their acknowledgement was late.
    uint32_t Resends()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        uint32_t lost = 0;
        if (ENetHost* host = GetHost())
        {
            for (size_t i = 0; i < host->peerCount; ++i)
                lost += host->peers[i].packetsLost;
        }
        return lost;
    }

    int32_t port = 0;

    void OnPeerConnection(ENetPeer*) override {}
    void OnPeerDisconnection(ENetPeer*) override {}
    void OnPeerMessage(ENetPeer* peer, const void* data, uint32_t length) override
    {
        std::string text(static_cast<const char*>(data), length);
        if (!text.empty() && text.back() == 0)
            text.pop_back();
        if (text == "RequestIOAccess")
        {
            SendRaw(peer, "Granted", m_grantWithNul ? 8 : 7);
            return;
        }
        ++m_requestCount;
        m_requestLog.push_back(text);
        if (!m_actions.empty())
        {
            auto [action, raw] = m_actions.front();
            m_actions.erase(m_actions.begin());
            if (action == Action::Raw)
            {
                SendRaw(peer, raw.data(), uint32_t(raw.size()));
                return;
            }
            if (action == Action::Silent)
                return;
            if (action == Action::Disconnect)
            {
                enet_peer_disconnect_now(peer, 0);
                return;
            }
            if (action == Action::EmptyFirst)
            {
                // Our transport refuses to send nothing and the range coder
                // reads past an empty packet, but a peer without compression
                // can send one. It stays without: ENet sends the packet again
                // whenever its acknowledgement is late, long after this flush.
                enet_host_compress(peer->host, nullptr);
                enet_peer_send(peer, 0, enet_packet_create(nullptr, 0, ENET_PACKET_FLAG_RELIABLE));
                enet_host_flush(peer->host);
            }
        }
        Answer(peer, text);
    }

private:
    struct OpenFile
    {
        std::string name;
        int64_t position = 0;
    };

    void Reply(ENetPeer* peer, const std::string& text) { SendText(peer, text.c_str()); }

    void Answer(ENetPeer* peer, const std::string& text)
    {
        std::vector<std::string> f;
        size_t from = 0;
        for (;;)
        {
            size_t comma = text.find(',', from);
            f.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        if (f[0] == "Open" && f.size() >= 2)
        {
            std::string name = text.substr(5);
            if (!m_files.count(name))
                return Reply(peer, "Failure");
            m_open[++m_nextId] = OpenFile{name, 0};
            return Reply(peer, "Success," + std::to_string(m_nextId));
        }
        if (f[0] == "Close" && f.size() == 2)
        {
            m_open.erase(std::stoi(f[1]));
            return Reply(peer, "Success");
        }
        if (f[0] == "Tell" && f.size() == 2 && m_open.count(std::stoi(f[1])))
            return Reply(peer, "Success," + std::to_string(m_open[std::stoi(f[1])].position));
        if (f[0] == "Seek" && f.size() == 4 && m_open.count(std::stoi(f[3])))
        {
            OpenFile& file = m_open[std::stoi(f[3])];
            int64_t base = f[2] == "Start" ? 0 : f[2] == "Current" ? file.position : int64_t(m_files[file.name].size());
            file.position = base + std::stoi(f[1]);
            return Reply(peer, "Success,0");
        }
        if (f[0] == "Read" && f.size() == 3 && m_open.count(std::stoi(f[2])))
        {
            OpenFile& file = m_open[std::stoi(f[2])];
            const std::string& bytes = m_files[file.name];
            int64_t size = std::stoi(f[1]);
            int64_t available = std::max<int64_t>(0, int64_t(bytes.size()) - file.position);
            int64_t n = std::min(size, available);
            std::string reply = "Success," + std::to_string(n) + ",";
            if (n > 0)
                reply.append(bytes, size_t(file.position), size_t(n));
            file.position += n;
            SendRaw(peer, reply.data(), uint32_t(reply.size()));
            return;
        }
        Reply(peer, "Failure");
    }

    bool m_grantWithNul;
    std::mutex m_lock;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::map<std::string, std::string> m_files;
    std::map<int, OpenFile> m_open;
    int m_nextId = 0;
    int m_requestCount = 0;
    std::vector<std::string> m_requestLog;
    std::vector<std::pair<Action, std::string>> m_actions;
};

} // namespace nettest
