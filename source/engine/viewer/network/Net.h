#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/nList.h"
#include "core/nString.h"
#include "platform/AtomicInt.h"
#include "platform/Thread.h"
#include "platform/io/Base.h"
#include "platform/io/Handle.h"
#include "viewer/network/Enet.h"

namespace Bv {
namespace IO {

// One request of a driver call, on the caller's stack until done is 1.
struct NetWorkerBaseTask
{
    enum Kind : int32_t
    {
        KindOpen = 0,
        KindClose = 1,
        KindSeek = 2,
        KindTell = 3,
        KindRead = 4,
    };

    int32_t kind = KindOpen;
    Threading::AtomicInt done{0};
    bool result = false;
    nString path;
    OpenMode mode = OpenRead;
    int32_t handleId = 0;
    int32_t offset = 0;
    SeekOrigin origin = SeekSet;
    void* buffer = nullptr; // borrowed: the caller's, which waits for done
    int32_t size = 0;
    // Open: the server's handle number is stored in handleId; seek, tell and
    // read: the number replied (bytes received for a read).
    int32_t value = 0;
};

// The worker: owns the ENet client towards the editor's file server and
// performs the queued requests one at a time, each a request and its reply.
class NetWorkerThread : public Threading::Thread, public Network::Enet
{
public:
    enum Phase : int32_t
    {
        PhaseStopped = 0,
        PhaseConnecting = 1,
        PhaseRequested = 2,
        PhaseGranted = 3,
    };
    // The protocol has no request ids: a reply that never comes would leave
    // every later reply one request behind, so the connection is dropped.
    static constexpr int32_t kDefaultReplyTimeoutMs = 10000;

    NetWorkerThread() = default;
    ~NetWorkerThread() override;

    void Run() override;
    void OnPeerConnection(ENetPeer* peer) override;
    void OnPeerMessage(ENetPeer* peer, const void* data, uint32_t length) override;
    void OnPeerDisconnection(ENetPeer* peer) override;

    bool StartWorker(const char* address, int32_t port);
    // Ends the loop and joins a started thread; every queued request fails.
    void StopWorker();
    // Queues the task and waits until the worker completed it; false at once
    // when no file server is connected or the worker is stopping.
    bool Submit(NetWorkerBaseTask& task);

    bool IsGranted() const { return m_granted.Get() != 0; }
    int32_t GetPhase() const { return m_phase.Get(); }
    void SetReplyTimeout(int32_t milliseconds) { m_replyTimeoutMs = milliseconds; }

    // Reply parsing, shared with tests: the text of a reply ends at its
    // first NUL or at its length.
    static bool ParseNumberReply(const char* data, uint32_t length, int32_t& value);
    // "Success,<n>,<n bytes>" with n <= size: the bytes' offset and count.
    static bool ParseReadReply(const char* data, uint32_t length, int32_t size, uint32_t& at, int32_t& count);

private:
    void Perform(NetWorkerBaseTask& task);
    // Sends the text and waits for the reply; false when the send fails, the
    // server goes, the wait times out or the worker stops.
    bool Exchange(const nString& request, std::vector<char>& reply);
    bool SendRequest(const nString& request);
    bool WaitReply(std::vector<char>& reply);
    // The file server is gone: later calls fail at once, queued ones now.
    void LoseServer();
    void FailQueued();

    nString m_serverAddress;
    int32_t m_serverPort = 0;
    ENetPeer* m_fileServer = nullptr; // borrowed: the host's peer, forgotten when it is lost
    Threading::AtomicInt m_phase{PhaseStopped};
    Threading::AtomicInt m_granted{0};
    std::vector<char> m_reply;
    bool m_hasReply = false;
    std::mutex m_lock;
    nList<NetWorkerBaseTask*> m_requests; // borrowed: the submitters' tasks
    // Guarded by m_lock: requests are taken only while this holds.
    bool m_accepting = false;
    Threading::AtomicInt m_stop{0};
    int32_t m_replyTimeoutMs = kDefaultReplyTimeoutMs;
};

// The editor's files over the network, mounted behind a read cache as a root
// driver in remote mode. Any thread may call it; calls wait for the worker.
class Net : public Base
{
public:
    Net() = default;
    ~Net() override;

    int32_t GetCapabilities() override { return 11; }
    Handle* Open(const char* path, OpenMode mode) override;
    void Close(Handle* handle) override;
    bool Delete(const char*) override { return false; }
    int32_t Tell(Handle* handle) override;
    int32_t Seek(Handle* handle, int32_t offset, SeekOrigin origin) override;
    int32_t Read(Handle* handle, void* buffer, int32_t size) override;
    int32_t Write(Handle*, const void*, int32_t) override { return 0; }

    bool StartWorker(const char* address, int32_t port) { return m_worker.StartWorker(address, port); }
    bool IsGranted() const { return m_worker.IsGranted(); }
    NetWorkerThread& GetWorker() { return m_worker; }

private:
    NetWorkerThread m_worker;
};

// An open file of the network driver: the file server's number for it.
class NetHandle : public Handle
{
public:
    NetHandle(Net* driver, int32_t id) : Handle(driver), handleId(id) {}
    ~NetHandle() override;

    int32_t handleId;
};

} // namespace IO
} // namespace Bv
