/*
 * Tests the network file driver against a fake file server over ENet: opening, reading, seeking
 * and closing files, reading large files through the cache, and rejecting malformed replies. They
 * also cover empty packets, disconnects, reply time-outs and the access handshake. Most tests
 * share the NetDriver fixture, which starts the server with three files and a driver whose worker
 * has already been granted access. Tests queue a special server behaviour with server.Next before
 * the call it should affect, then check the call's result and the server's request log or count.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "NetTestSupport.h"
#include "platform/io/Cache.h"
#include "viewer/network/Net.h"

using Action = nettest::FakeFileServer::Action;
using Bv::IO::Net;
using Bv::IO::NetWorkerThread;

namespace {

// Each byte depends on its position, so a window read from the wrong offset or joined in the wrong
// order gives different bytes from Pattern of the same size.
std::string Pattern(size_t size)
{
    std::string bytes(size, 0);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) & 0xff);
    return bytes;
}

// Polls at most kMaxPasses naps and returns the last state, so a server that never grants fails
// the caller's assertion instead of hanging the test.
bool WaitGranted(Net& net)
{
    for (int pass = 0; pass < nettest::kMaxPasses && !net.IsGranted(); ++pass)
        nettest::Nap();
    return net.IsGranted();
}

// A driver connected to a fake file server holding a few files. The reply
// time-out is the default one: a loaded test machine may take far longer than
// a short time-out to answer, and only the time-out test wants one.
class NetDriver : public ::testing::Test
{
protected:
    // SetUp runs on a fully built object, so the short time-out subclass's override is the one
    // used.
    virtual int32_t ReplyTimeoutMs() const { return NetWorkerThread::kDefaultReplyTimeoutMs; }
    void SetUp() override
    {
        server.AddFile("data/small.txt", "0123456789");
        server.AddFile("data/hundred.bin", Pattern(100));
        server.AddFile("data/large.bin", Pattern(70000));
        ASSERT_TRUE(server.Start());
        net = new Net();
        net->AddRef();
        // The time-out is set before the worker starts, so it already applies to the handshake.
        net->GetWorker().SetReplyTimeout(ReplyTimeoutMs());
        ASSERT_TRUE(net->StartWorker("127.0.0.1", server.port));
        ASSERT_TRUE(WaitGranted(*net));
    }
    // Pairs with the AddRef in SetUp; the driver is released rather than deleted.
    void TearDown() override { nSharedObject::Release(net); }

    CapturedLog log;
    nettest::FakeFileServer server;
    Net* net = nullptr;
};

TEST_F(NetDriver, ReadsSeeksAndSizesAFile)
{
    Bv::IO::Handle* file = net->Open("data/small.txt", Bv::IO::OpenRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), 10);
    char buffer[16] = {};
    EXPECT_EQ(file->Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(file->Tell(), 4);
    // Seek reports success with 0; two bytes before the end of the ten-byte file leaves "89" to
    // read, so a 16-byte read returns only 2.
    EXPECT_EQ(file->Seek(-2, Bv::IO::SeekEnd), 0);
    EXPECT_EQ(file->Read(buffer, 16), 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
    delete file;
    const std::vector<std::string> requests = server.RequestLog();
    EXPECT_EQ(requests.front(), "Open,data/small.txt");
    // The requests name the handle by the number the server gave on Open, and deleting the handle
    // sends Close as the last request.
    EXPECT_EQ(requests.back(), "Close,1");
    EXPECT_NE(std::find(requests.begin(), requests.end(), "Seek,-2,End,1"), requests.end());
    EXPECT_NE(std::find(requests.begin(), requests.end(), "Read,4,1"), requests.end());
    EXPECT_EQ(net->Open("data/missing.txt", Bv::IO::OpenRead), nullptr);
    EXPECT_EQ(net->GetCapabilities(), 11);
    EXPECT_FALSE(net->Delete("data/small.txt"));
    // Calls that cannot be asked fail like refused ones, with 0, and send
    // nothing.
    const int asked = server.Requests();
    char byte = 0;
    EXPECT_EQ(net->Seek(nullptr, 0, Bv::IO::SeekSet), 0);
    EXPECT_EQ(net->Tell(nullptr), 0);
    EXPECT_EQ(net->Read(nullptr, &byte, 1), 0);
    EXPECT_EQ(net->Open(nullptr, Bv::IO::OpenRead), nullptr);
    EXPECT_EQ(server.Requests(), asked);
}

TEST_F(NetDriver, AShortFileAnswersALargeReadWithWhatItHas)
{
    Bv::IO::Handle* file = net->Open("data/hundred.bin", Bv::IO::OpenRead);
    ASSERT_NE(file, nullptr);
    std::vector<char> buffer(16384);
    // The whole 100 bytes come back in one 16384-byte read, and Write on a handle opened for
    // reading returns 0.
    EXPECT_EQ(file->Read(buffer.data(), 16384), 100);
    EXPECT_EQ(std::string(buffer.data(), 100), Pattern(100));
    EXPECT_EQ(file->Write("x", 1), 0);
    delete file;
}

TEST_F(NetDriver, TheCacheReadsALargeFileInWindows)
{
    Bv::IO::Cache* cache = new Bv::IO::Cache(net);
    cache->AddRef();
    nArray<char> bytes;
    ASSERT_TRUE(cache->LoadFile("data/large.bin", bytes));
    ASSERT_EQ(bytes.GetCount(), 70000u);
    EXPECT_EQ(std::string(bytes.GetData(), 70000), Pattern(70000));
    int reads = 0;
    // Counts only log entries that begin with "Read,".
    for (const std::string& r : server.RequestLog())
        reads += r.rfind("Read,", 0) == 0;
    // 70000 bytes through 16384-byte windows, plus the read that finds the end.
    EXPECT_LE(reads, 6);
    nSharedObject::Release(cache);
}

TEST_F(NetDriver, MalformedRepliesFailTheCallAndKeepTheProtocolInStep)
{
    struct Case
    {
        const char* name;
        std::string reply;
        bool isOpen;
    };
    // An explicit length one past the text keeps the terminating zero byte in the reply, as a C
    // string sender would include it.
    const std::vector<Case> cases = {
        {"open with three fields", std::string("Success,1,2", 12), true},
        {"open failure", std::string("Failure", 8), true},
        {"open without a number", std::string("Success,", 9), true},
        {"open with text for a number", std::string("Success,x1", 11), true},
        {"read announcing more than it carries", "Success,5,abc", false},
        {"read carrying more than it announces", "Success,2,abc", false},
        {"read larger than asked", "Success,9,abcdefghi", false},
        {"read with a negative count", "Success,-1,", false},
        {"read without the second comma", "Success,3", false},
        {"read of another kind", std::string("Failure", 8), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.isOpen)
        {
            server.Next(Action::Raw, c.reply);
            EXPECT_EQ(net->Open("data/small.txt", Bv::IO::OpenRead), nullptr);
        }
        else
        {
            Bv::IO::Handle* file = net->Open("data/small.txt", Bv::IO::OpenRead);
            ASSERT_NE(file, nullptr);
            server.Next(Action::Raw, c.reply);
            char buffer[8] = {'-', '-', '-', '-', '-', '-', '-', '-'};
            // A failed read must copy nothing, which the untouched '-' in the first byte shows.
            EXPECT_EQ(file->Read(buffer, 8), 0);
            EXPECT_EQ(buffer[0], '-');
            // The next request gets its own reply.
            EXPECT_EQ(file->Read(buffer, 3), 3);
            EXPECT_EQ(std::string(buffer, 3), "012");
            delete file;
        }
    }
}

// An empty packet is not a reply: the request waits for the real one.
TEST_F(NetDriver, EmptyPacketsAreNotReplies)
{
    server.Next(Action::EmptyFirst);
    Bv::IO::Handle* file = net->Open("data/small.txt", Bv::IO::OpenRead);
    ASSERT_NE(file, nullptr);
    server.Next(Action::EmptyFirst);
    char buffer[4] = {};
    // EmptyFirst sends an empty packet before each reply; the call must skip it and still get four
    // bytes.
    EXPECT_EQ(file->Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(file->Tell(), 4);
    delete file;
}

// ENet sends a packet again when its acknowledgement is late, as it is on a
// loaded machine: the empty packet must survive its second sending too and
// still come before the reply.
TEST(NetFileServer, AnEmptyPacketSentAgainStillPrecedesTheReply)
{
    CapturedLog log;
    nettest::FakeFileServer server;
    server.AddFile("data/small.txt", "0123456789");
    ASSERT_TRUE(server.Start());
    nettest::RecordingEnd client;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.port));
    ASSERT_TRUE(nettest::PumpUntil({&client}, [&] { return client.connections == 1; }));
    // The first message the client waits for is the answer to the access request, so the reply to
    // Open is the third message.
    ASSERT_TRUE(client.SendText(client.lastPeer, "RequestIOAccess"));
    ASSERT_TRUE(nettest::PumpUntil({&client}, [&] { return client.messages.size() == 1; }));
    server.Next(Action::EmptyFirst);
    ASSERT_TRUE(client.SendText(client.lastPeer, "Open,data/small.txt"));
    // The client acknowledges nothing until the server has sent again.
    for (int pass = 0; pass < nettest::kMaxPasses && server.Resends() == 0; ++pass)
        nettest::Nap();
    ASSERT_GT(server.Resends(), 0u);
    ASSERT_TRUE(nettest::PumpUntil({&client}, [&] { return client.messages.size() == 3; }));
    // The order grant, empty packet, reply must survive the resend.
    EXPECT_EQ(client.messages[1], "");
    EXPECT_EQ(client.Texts()[2], "Success,1");
}

TEST_F(NetDriver, ADisconnectDuringAReadFailsItAndEveryLaterCall)
{
    Bv::IO::Handle* file = net->Open("data/small.txt", Bv::IO::OpenRead);
    ASSERT_NE(file, nullptr);
    server.Next(Action::Disconnect);
    char buffer[8];
    EXPECT_EQ(file->Read(buffer, 8), 0);
    // The count is taken after the failed read, so any later request reaching the server would
    // show.
    const int requests = server.Requests();
    // After the disconnect, Tell returns 0 without asking the server.
    EXPECT_EQ(file->Tell(), 0);
    EXPECT_EQ(net->Open("data/small.txt", Bv::IO::OpenRead), nullptr);
    // Failed at once: nothing more reached the server.
    EXPECT_EQ(server.Requests(), requests);
    EXPECT_FALSE(net->IsGranted());
    delete file;
}

// The tests that wait for the time-out itself keep it short.
class NetDriverShortTimeOut : public NetDriver
{
protected:
    int32_t ReplyTimeoutMs() const override { return 500; }
};

TEST_F(NetDriverShortTimeOut, ASilentServerTimesOutAndTheConnectionIsDropped)
{
    Bv::IO::Handle* file = net->Open("data/small.txt", Bv::IO::OpenRead);
    ASSERT_NE(file, nullptr);
    server.Next(Action::Silent);
    char buffer[8];
    EXPECT_EQ(file->Read(buffer, 8), 0);
    // The log names the configured time-out, so it reads 500 ms here.
    EXPECT_TRUE(log.Has("[!] IO::Net - No reply from the file server within 500 ms, dropping the connection."));
    EXPECT_FALSE(net->IsGranted());
    EXPECT_EQ(net->Open("data/small.txt", Bv::IO::OpenRead), nullptr);
    delete file;
}

TEST_F(NetDriverShortTimeOut, CallersWaitingWhenTheServerGoesAllComplete)
{
    // Several threads queue behind one silent request; the time-out drops the
    // connection and each of them must come back with a failure.
    Bv::IO::Handle* file = net->Open("data/small.txt", Bv::IO::OpenRead);
    ASSERT_NE(file, nullptr);
    server.Next(Action::Silent);
    // Results start at -1 so a thread that never stored its result cannot be counted as a failure.
    std::vector<int32_t> results(4, -1);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < results.size(); ++i)
    {
        callers.emplace_back([&, i] {
            char buffer[4];
            // All four threads read through the same handle; the first waits on the silent request
            // and the rest queue behind it.
            results[i] = net->Read(file, buffer, 4);
        });
    }
    // Joining before counting means every caller has returned; a caller left waiting would hang
    // the test here.
    for (std::thread& t : callers)
        t.join();
    int failures = 0;
    for (int32_t r : results)
        failures += r == 0;
    EXPECT_EQ(failures, 4);
    delete file;
}

TEST(NetDriverHandshake, AccessIsGrantedOnlyByTheExactReply)
{
    CapturedLog log;
    // Built with false, this server does not grant access, so the worker stays in the requested
    // phase.
    nettest::FakeFileServer server(false);
    ASSERT_TRUE(server.Start());
    Net* net = new Net();
    net->AddRef();
    ASSERT_TRUE(net->StartWorker("127.0.0.1", server.port));
    for (int pass = 0; pass < nettest::kMaxPasses && net->GetWorker().GetPhase() < NetWorkerThread::PhaseRequested; ++pass)
        nettest::Nap();
    EXPECT_EQ(net->GetWorker().GetPhase(), NetWorkerThread::PhaseRequested);
    // The extra naps give time for a grant that must not arrive.
    for (int pass = 0; pass < 100; ++pass)
        nettest::Nap();
    EXPECT_FALSE(net->IsGranted());
    // Nothing is queued while no server granted access: it fails at once.
    EXPECT_EQ(net->Open("data/small.txt", Bv::IO::OpenRead), nullptr);
    EXPECT_EQ(server.Requests(), 0);
    nSharedObject::Release(net);
    // These log lines show that the worker connected and then exited when the driver was released.
    EXPECT_TRUE(log.Has("[V] IO::Net: OnPeerConnection"));
    EXPECT_TRUE(log.Has("[V] IO::Net - Client worker thread exiting."));
}

TEST(NetDriverHandshake, ADriverDestroyedBeforeItsLoopRunsStillJoins)
{
    CapturedLog log;
    // Several rounds repeat the race between starting the worker and releasing the driver at once.
    for (int round = 0; round < 5; ++round)
    {
        Net* net = new Net();
        net->AddRef();
        // Nobody listens there; the worker is stopped right away.
        ASSERT_TRUE(net->StartWorker("127.0.0.1", 9));
        nSharedObject::Release(net);
    }
    EXPECT_TRUE(log.Has("[V] IO::Net - Client worker thread connecting to 127.0.0.1 port 9."));
}

TEST(NetReplies, NumberRepliesNeedExactlyTwoFields)
{
    struct Case
    {
        std::string reply;
        bool valid;
        int32_t value;
    };
    // The fourth field is the parsed value and is only checked for valid replies.
    const Case cases[] = {
        {std::string("Success,42", 11), true, 42},
        {"Success,42", true, 42},
        {"Success,-7", true, -7},
        {"Success,1,2", false, 0},
        {"Success,", false, 0},
        {"Success,99999999999", false, 0},
        {"success,1", false, 0},
        {"Granted", false, 0},
        {std::string("Success,4\0,5", 12), true, 4},
    };
    for (const Case& c : cases)
    {
        int32_t value = 0;
        EXPECT_EQ(NetWorkerThread::ParseNumberReply(c.reply.data(), uint32_t(c.reply.size()), value), c.valid) << c.reply;
        if (c.valid)
        {
            EXPECT_EQ(value, c.value) << c.reply;
        }
    }
}

} // namespace
