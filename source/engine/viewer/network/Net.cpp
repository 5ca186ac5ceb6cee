/*
 * Implements a file driver whose files live on a remote file server, reached through an ENet
 * client on a dedicated worker thread. Each driver call fills a task, queues it with Submit and
 * spins until the worker sets done. The worker connects and asks for IO access. Once "Granted"
 * arrives, it takes queued tasks one at a time, turns each into a comma-separated text request and
 * parses the reply. Only one request is in flight, so replies need no tags and the single reply
 * slot belongs to the waiting request. Losing the server, a reply timeout or a stop fails every
 * queued task and refuses new ones.
 */
#include "viewer/network/Net.h"

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/Log.h"
#include "platform/SpinWait.h"

namespace Bv {
namespace IO {

namespace {

// Indexed by the seek origin, which Perform checks to lie in 0..2 first.
const char* const kOriginNames[3] = {"Start", "Current", "End"};

// The text of a reply: up to its first NUL, never past its length.
uint32_t TextLength(const char* data, uint32_t length)
{
    // A NUL inside length ends the text: "Success,12" plus its NUL, length 11, gives 10.
    const void* nul = std::memchr(data, 0, length);
    return nul ? uint32_t(static_cast<const char*>(nul) - data) : length;
}

// A decimal number, optionally negative, that fits in 32 bits; nothing else.
bool ParseDecimal(const char* text, uint32_t length, int32_t& out)
{
    uint32_t i = 0;
    bool negative = false;
    if (i < length && text[i] == '-')
    {
        negative = true;
        ++i;
    }
    // Catches an empty text and a bare "-"; more than ten digits cannot fit in 32 bits.
    if (i == length || length - i > 10)
        return false;
    // Ten digits fit in 64 bits, so the range check below catches "2147483648" and still accepts
    // "-2147483648".
    int64_t value = 0;
    for (; i < length; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return false;
    out = int32_t(value);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Worker

NetWorkerThread::~NetWorkerThread()
{
    StopWorker();
}

bool NetWorkerThread::StartWorker(const char* address, int32_t port)
{
    // A worker whose thread exists is not restarted; StopWorker must come first.
    if (HasThread())
        return false;
    m_serverAddress = address ? address : "";
    m_serverPort = port;
    // The stop flag is cleared before the thread starts, or its loop would exit at once.
    m_stop.Set(0);
    return Start();
}

void NetWorkerThread::StopWorker()
{
    m_stop.Set(1);
    // Join whatever was started, whether or not its loop ever ran.
    Join();
    // After the join, so waiters are released even when the worker never reached its own cleanup,
    // and m_accepting ends false.
    FailQueued();
}

void NetWorkerThread::FailQueued()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Refusing new tasks first makes Submit fail at once instead of waiting on a queue nobody
    // serves.
    m_accepting = false;
    while (nList<NetWorkerBaseTask*>::Node* node = m_requests.GetHead())
    {
        NetWorkerBaseTask* task = node->GetValue();
        // The task lives on the submitter's stack, so it leaves the list before done lets the
        // submitter return.
        m_requests.RemoveNode(node);
        task->result = false;
        // The caller may return the moment it sees done: nothing after this.
        task->done.Set(1);
    }
}

void NetWorkerThread::LoseServer()
{
    // A null server makes WaitReply give up and keeps the loop from taking tasks.
    m_fileServer = nullptr;
    m_granted.Set(0);
    FailQueued();
}

bool NetWorkerThread::Submit(NetWorkerBaseTask& task)
{
    // Reset before the task becomes visible to the worker, so an old flag cannot end the wait
    // early.
    task.done.Set(0);
    task.result = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_accepting)
            return false;
        m_requests.InsertAfter(&task, nullptr);
    }
    Threading::SpinWait wait;
    // Spins with no timeout of its own until the worker or FailQueued sets done.
    while (task.done.Get() == 0)
        wait.Once();
    return task.result;
}

void NetWorkerThread::Run()
{
    Threading::SetThreadName("Bv::IO::NetWorkerThread");
    // The phase runs Connecting, Requested on connection, Granted on the server's answer, and
    // Stopped on exit.
    m_phase.Set(PhaseConnecting);
    Log::Out() << "[V] IO::Net - Client worker thread connecting to " << m_serverAddress << " port " << m_serverPort
          << ".\n";
    if (!Connect(m_serverAddress.GetText(), m_serverPort))
    {
        Log::Error() << "Connection failed.\n";
        // Closes the client host that Connect may have created before failing.
        Close();
        return;
    }
    Log::Out() << "[V] IO::Net - Entering file server loop...\n";
    int idle = 0;
    while (m_stop.Get() == 0)
    {
        // Connection, grant and disconnection events are delivered here, on this thread, before
        // the queue is checked.
        Service();
        NetWorkerBaseTask* task = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Tasks stay queued until the server has granted access.
            if (m_fileServer && m_requests.GetHead())
            {
                task = m_requests.GetHead()->GetValue();
                m_requests.RemoveNode(m_requests.GetHead());
            }
        }
        if (task)
        {
            idle = 0;
            Perform(*task);
            // done is set only after Perform has written the result and every output.
            task->done.Set(1);
            continue;
        }
        // Stay responsive right after traffic, then stop burning a core.
        if (++idle < 2000)
            sched_yield();
        else
            usleep(1000);
    }
    // Fails the tasks left when the stop came, before the host closes.
    FailQueued();
    m_fileServer = nullptr;
    m_granted.Set(0);
    Close();
    m_phase.Set(PhaseStopped);
    Log::Out() << "[V] IO::Net - Client worker thread exiting.\n";
}

void NetWorkerThread::OnPeerConnection(ENetPeer* peer)
{
    Log::Out() << "[V] IO::Net: OnPeerConnection\n";
    // Only the first connection during Connecting asks for access.
    if (!m_fileServer && m_phase.Get() == PhaseConnecting)
    {
        SendText(peer, "RequestIOAccess");
        m_phase.Set(PhaseRequested);
    }
}

void NetWorkerThread::OnPeerMessage(ENetPeer* peer, const void* data, uint32_t length)
{
    if (m_phase.Get() == PhaseRequested)
    {
        // Eight bytes: "Granted" with the NUL that SendText adds. Any other answer counts as a
        // refusal: the peer is disconnected and the phase stays Requested.
        if (length == 8 && std::memcmp(data, "Granted", 8) == 0)
        {
            m_fileServer = peer;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // Under the lock, so Submit sees a settled flag; a stop raised in the meantime
                // keeps the queue closed.
                m_accepting = m_stop.Get() == 0;
            }
            m_phase.Set(PhaseGranted);
            m_granted.Set(1);
        }
        else
            DisconnectPeer(peer);
        return;
    }
    // An empty packet carries no reply: the request keeps waiting.
    if (peer != m_fileServer || !m_fileServer || length == 0)
        return;
    // One reply slot: an unread reply is overwritten by the next.
    m_reply.assign(static_cast<const char*>(data), static_cast<const char*>(data) + length);
    m_hasReply = true;
}

void NetWorkerThread::OnPeerDisconnection(ENetPeer* peer)
{
    // Only the file server's departure matters; it fails the whole queue.
    if (peer && peer == m_fileServer)
        LoseServer();
}

bool NetWorkerThread::SendRequest(const nString& request)
{
    // The slot is cleared before sending, so a stale reply cannot answer this request.
    m_reply.clear();
    m_hasReply = false;
    return m_fileServer && SendText(m_fileServer, request.GetText());
}

bool NetWorkerThread::Exchange(const nString& request, std::vector<char>& reply)
{
    return SendRequest(request) && WaitReply(reply);
}

bool NetWorkerThread::WaitReply(std::vector<char>& reply)
{
    // The deadline counts from the start of the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_replyTimeoutMs);
    Threading::SpinWait wait;
    for (;;)
    {
        // Replies arrive only through Service on this thread, so the wait pumps the host itself.
        Service();
        if (m_hasReply)
        {
            // Every reply is consumed by the request that waited for it.
            reply.swap(m_reply);
            m_reply.clear();
            m_hasReply = false;
            return true;
        }
        // Gives up once Service has seen the server leave or a stop was asked.
        if (!m_fileServer || m_stop.Get() != 0)
            return false;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            Log::Error() << "IO::Net - No reply from the file server within " << m_replyTimeoutMs
                         << " ms, dropping the connection.\n";
            // Reset rather than disconnect: a silent server would never finish the graceful
            // exchange. LoseServer then fails the rest of the queue.
            ResetPeer(m_fileServer);
            LoseServer();
            return false;
        }
        wait.Once();
    }
}

bool NetWorkerThread::ParseNumberReply(const char* data, uint32_t length, int32_t& value)
{
    const uint32_t text = TextLength(data, length);
    // Expects "Success,<number>" within the text. "Success,42" gives 42; "Success,4,2", "Success,"
    // and "Failed,3" fail.
    const char* comma = static_cast<const char*>(std::memchr(data, ',', text));
    if (!comma || uint32_t(comma - data) != 7 || std::memcmp(data, "Success", 7) != 0)
        return false;
    const char* number = comma + 1;
    const uint32_t rest = uint32_t(data + text - number);
    if (std::memchr(number, ',', rest))
        return false;
    return ParseDecimal(number, rest, value);
}

bool NetWorkerThread::ParseReadReply(const char* data, uint32_t length, int32_t size, uint32_t& at, int32_t& count)
{
    // The reply is "Success,<n>," followed by exactly n raw bytes, which may hold NULs and commas,
    // so no text length is taken. For "Success,3,abc" the comma sits at 9, the data starts at 10,
    // and the length must be 13.
    if (length < 8 || std::memcmp(data, "Success,", 8) != 0)
        return false;
    const char* number = data + 8;
    const char* comma = static_cast<const char*>(std::memchr(number, ',', length - 8));
    if (!comma)
        return false;
    int32_t n = 0;
    // A count above the requested size is refused, so the copy can never overrun task.buffer.
    if (!ParseDecimal(number, uint32_t(comma - number), n) || n < 0 || n > size)
        return false;
    const uint64_t start = uint64_t(comma - data) + 1;
    // Extra or missing bytes fail the whole read.
    if (uint64_t(length) - start != uint64_t(n))
        return false;
    at = uint32_t(start);
    count = n;
    return true;
}

void NetWorkerThread::Perform(NetWorkerBaseTask& task)
{
    task.result = false;
    std::vector<char> reply;
    switch (task.kind)
    {
    case NetWorkerBaseTask::KindOpen:
        // The number in the reply becomes the server-side handle id.
        if (Exchange(nString("Open,") + task.path, reply))
            task.result = ParseNumberReply(reply.data(), uint32_t(reply.size()), task.handleId);
        break;
    case NetWorkerBaseTask::KindClose:
    {
        // Any reply, or none because the server went, closes the file.
        if (SendRequest(nString::Format("Close,%d", task.handleId)))
        {
            // The reply's content does not matter.
            WaitReply(reply);
            task.result = true;
        }
        break;
    }
    case NetWorkerBaseTask::KindSeek:
        // An origin outside 0..2 fails without sending a request.
        if (task.origin < 0 || task.origin > 2)
            break;
        // Offset, origin name, then handle, as in "Seek,-4,End,7".
        if (Exchange(nString::Format("Seek,%d,%s,%d", task.offset, kOriginNames[task.origin], task.handleId), reply))
            task.result = ParseNumberReply(reply.data(), uint32_t(reply.size()), task.value);
        break;
    case NetWorkerBaseTask::KindTell:
        if (Exchange(nString::Format("Tell,%d", task.handleId), reply))
            task.result = ParseNumberReply(reply.data(), uint32_t(reply.size()), task.value);
        break;
    case NetWorkerBaseTask::KindRead:
        if (Exchange(nString::Format("Read,%d,%d", task.size, task.handleId), reply))
        {
            uint32_t at = 0;
            int32_t count = 0;
            if (ParseReadReply(reply.data(), uint32_t(reply.size()), task.size, at, count))
            {
                // A count of 0 leaves the buffer untouched and reads as 0 bytes.
                if (count > 0)
                    std::memcpy(task.buffer, reply.data() + at, size_t(count));
                task.value = count;
                task.result = true;
            }
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Driver

Net::~Net()
{
    // Stops and joins the worker, failing anything still queued.
    m_worker.StopWorker();
}

Handle* Net::Open(const char* path, OpenMode mode)
{
    // Each call blocks its caller until the worker answers or the queue fails.
    if (!path)
        return nullptr;
    NetWorkerBaseTask task;
    task.kind = NetWorkerBaseTask::KindOpen;
    task.path = path;
    task.mode = mode;
    if (!m_worker.Submit(task))
        return nullptr;
    // The handle carries the driver and the server's id.
    return new NetHandle(this, task.handleId);
}

void Net::Close(Handle* handle)
{
    if (!handle)
        return;
    NetWorkerBaseTask task;
    task.kind = NetWorkerBaseTask::KindClose;
    // The handle is taken to come from this driver's Open.
    task.handleId = static_cast<NetHandle*>(handle)->handleId;
    m_worker.Submit(task);
}

int32_t Net::Tell(Handle* handle)
{
    if (!handle)
        return 0;
    NetWorkerBaseTask task;
    task.kind = NetWorkerBaseTask::KindTell;
    task.handleId = static_cast<NetHandle*>(handle)->handleId;
    // A failed request answers 0.
    return m_worker.Submit(task) ? task.value : 0;
}

int32_t Net::Seek(Handle* handle, int32_t offset, SeekOrigin origin)
{
    if (!handle)
        return 0;
    NetWorkerBaseTask task;
    task.kind = NetWorkerBaseTask::KindSeek;
    task.handleId = static_cast<NetHandle*>(handle)->handleId;
    task.offset = offset;
    task.origin = origin;
    return m_worker.Submit(task) ? task.value : 0;
}

int32_t Net::Read(Handle* handle, void* buffer, int32_t size)
{
    // A missing buffer or a non-positive size returns 0 without a request.
    if (!handle || !buffer || size <= 0)
        return 0;
    NetWorkerBaseTask task;
    task.kind = NetWorkerBaseTask::KindRead;
    task.handleId = static_cast<NetHandle*>(handle)->handleId;
    task.buffer = buffer;
    task.size = size;
    return m_worker.Submit(task) ? task.value : 0;
}

NetHandle::~NetHandle()
{
    // Closes on the server only when the weak use still finds the driver.
    if (nWeakUse<Base> driver = UseDriver())
        driver->Close(this);
}

} // namespace IO
} // namespace Bv
