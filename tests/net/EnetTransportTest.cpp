/*
 * Tests the ENet transport through RecordingEnd, which records each end's connections,
 * disconnections, last peer and received messages. Both ends run on loopback in one thread, and
 * nothing moves unless PumpUntil services the ends it is given, so each send is followed by a
 * pump. Link starts a server on port 0 (the system picks a free port, read back with GetHostPort)
 * and connects a client. The tests cover text versus raw framing, the cap on events handed over
 * per Service call, compression, refusals on closed or absent peers, address text and the
 * packet-loss percentage.
 */
#include <gtest/gtest.h>

#include <string>

#include "NetTestSupport.h"

using nettest::PumpUntil;
using nettest::RecordingEnd;

namespace {

struct Link
{
    RecordingEnd server;
    RecordingEnd client;

    // A fatal assertion in this helper ends only Open, not the calling test.
    void Open()
    {
        ASSERT_TRUE(server.StartServer("127.0.0.1", 0));
        ASSERT_GT(server.GetHostPort(), 0);
        ASSERT_TRUE(client.Connect("127.0.0.1", server.GetHostPort()));
        // Both ends must have recorded their connection event before a test sends on lastPeer.
        ASSERT_TRUE(PumpUntil({&server, &client}, [&] { return server.connections == 1 && client.connections == 1; }));
    }
};

TEST(EnetTransport, TextsArriveWithTheirNulAndRawBytesKeepEmbeddedNuls)
{
    CapturedLog log;
    Link link;
    link.Open();
    // SendText includes the terminating NUL: the 26-character hello arrives as 27 bytes, and an
    // empty text arrives as a single '\0'.
    ASSERT_TRUE(link.client.SendText(link.client.lastPeer, "<HelloMonitor=<Version=1>>"));
    ASSERT_TRUE(link.client.SendText(link.client.lastPeer, ""));
    const char raw[] = {'a', 0, 'b', 0, 'c'};
    // SendRaw sends exactly the given length, so all 5 bytes arrive with their embedded NULs
    // intact.
    ASSERT_TRUE(link.server.SendRaw(link.server.lastPeer, raw, sizeof raw));
    ASSERT_TRUE(PumpUntil({&link.server, &link.client},
                          [&] { return link.server.messages.size() == 2 && link.client.messages.size() == 1; }));
    EXPECT_EQ(link.server.messages[0], std::string("<HelloMonitor=<Version=1>>") + '\0');
    EXPECT_EQ(link.server.messages[1], std::string(1, '\0'));
    EXPECT_EQ(link.client.messages[0], std::string(raw, sizeof raw));
    // The log shows the port as requested (0), not the one the system chose.
    EXPECT_TRUE(log.Has("Starting server on 127.0.0.1:0... OK"));
    EXPECT_TRUE(log.Has("Opening client connection to 127.0.0.1:"));
}

// An end that answers every message it gets by having the other end send
// one more, so its service never runs dry while the feed lasts.
class FedEnd : public RecordingEnd
{
public:
    // Every received message makes the feeder service its own host and send one more, up to total.
    // Packets therefore keep arriving while the receiver's Service is still running, and only the
    // per-call cap lets it return.
    void OnPeerMessage(ENetPeer* peer, const void* data, uint32_t length) override
    {
        RecordingEnd::OnPeerMessage(peer, data, length);
        if (feeder && fed < total)
        {
            feeder->Service();
            feeder->SendText(feeder->lastPeer, "more");
            ++fed;
        }
    }

    RecordingEnd* feeder = nullptr;
    int fed = 0;
    int total = 0;
};

// A peer that keeps sending must not hold the thread that services the host
// (the viewer's main loop) inside one call.
TEST(EnetTransport, OneServiceHandsOverABoundedNumberOfEvents)
{
    CapturedLog log;
    RecordingEnd sender;
    FedEnd receiver;
    ASSERT_TRUE(receiver.StartServer("127.0.0.1", 0));
    ASSERT_TRUE(sender.Connect("127.0.0.1", receiver.GetHostPort()));
    ASSERT_TRUE(PumpUntil({&receiver, &sender}, [&] { return receiver.connections == 1 && sender.connections == 1; }));
    // Four caps' worth, so a Service with no cap would hand over more than one cap in a single
    // call.
    const int total = 4 * Bv::Network::Enet::kMaxEventsPerService;
    receiver.feeder = &sender;
    receiver.total = total;
    ASSERT_TRUE(sender.SendText(sender.lastPeer, "first"));
    // Only the receiver is pumped here, and the first pass that yields anything is the one held to
    // the cap.
    ASSERT_TRUE(PumpUntil({&receiver}, [&] { return !receiver.messages.empty(); }));
    EXPECT_LE(receiver.messages.size(), size_t(Bv::Network::Enet::kMaxEventsPerService));
    // Nothing is lost: the next calls hand over the rest.
    ASSERT_TRUE(PumpUntil({&receiver, &sender}, [&] { return receiver.messages.size() == size_t(total) + 1; }));
}

TEST(EnetTransport, BothEndsCompressTheirPackets)
{
    Link link;
    link.Open();
    // Lets traffic left from the connection settle before the counters are read, so it is not
    // charged to the sends measured below.
    nettest::Nap();
    Bv::Network::Traffic before;
    link.client.GetTraffic(before);
    Bv::Network::Traffic serverBefore;
    link.server.GetTraffic(serverBefore);
    // 20000 identical bytes compress far below the 5000-byte bound checked for each end.
    const std::string zeros(20000, 'z');
    ASSERT_TRUE(link.client.SendRaw(link.client.lastPeer, zeros.data(), uint32_t(zeros.size())));
    ASSERT_TRUE(link.server.SendRaw(link.server.lastPeer, zeros.data(), uint32_t(zeros.size())));
    ASSERT_TRUE(PumpUntil({&link.server, &link.client},
                          [&] { return link.server.messages.size() == 1 && link.client.messages.size() == 1; }));
    EXPECT_EQ(link.server.messages[0], zeros);
    EXPECT_EQ(link.client.messages[0], zeros);
    Bv::Network::Traffic after;
    link.client.GetTraffic(after);
    Bv::Network::Traffic serverAfter;
    link.server.GetTraffic(serverAfter);
    // Uncompressed, 20000 bytes would need at least that much on the wire.
    EXPECT_LT(after.sent - before.sent, 5000u);
    EXPECT_LT(serverAfter.sent - serverBefore.sent, 5000u);
}

TEST(EnetTransport, SendingToADisconnectedPeerFails)
{
    Link link;
    link.Open();
    ENetPeer* peer = link.server.lastPeer;
    // enet_peer_reset drops the peer on this end without telling the other, and a send to it then
    // fails.
    enet_peer_reset(peer);
    EXPECT_FALSE(link.server.SendText(peer, "<Bye>"));
    EXPECT_FALSE(link.server.SendRaw(nullptr, "x", 1));
    // An empty packet is refused before it reaches the compressor.
    EXPECT_FALSE(link.client.SendRaw(link.client.lastPeer, "", 0));
    EXPECT_FALSE(link.client.BroadcastRaw("", 0));
    // Once closed, an end refuses broadcasts, and Service hands over no events.
    link.server.Close();
    EXPECT_FALSE(link.server.IsOpen());
    EXPECT_FALSE(link.server.BroadcastRaw("x", 1));
    EXPECT_EQ(link.server.Service(), 0);
}

TEST(EnetTransport, ReplacingTheHostDropsPeersWithoutAnEvent)
{
    Link link;
    link.Open();
    // Starting a server on an open end replaces its host. The old host's peers vanish with no
    // disconnect event, even after 50 serviced passes.
    ASSERT_TRUE(link.server.StartServer("127.0.0.1", 0));
    for (int pass = 0; pass < 50; ++pass)
    {
        link.server.Service();
        nettest::Nap();
    }
    EXPECT_EQ(link.server.disconnections, 0);
    EXPECT_EQ(link.server.connections, 1);
    EXPECT_TRUE(link.server.IsOpen());
}

TEST(EnetTransport, AddressesAreDottedAndAbsentPeersLeaveTheTextAlone)
{
    Link link;
    link.Open();
    nString host;
    ASSERT_TRUE(link.server.GetHostAddress(host));
    EXPECT_STREQ(host.GetText(), "127.0.0.1");
    nString peer;
    ASSERT_TRUE(link.server.GetPeerAddress(link.server.lastPeer, peer));
    EXPECT_STREQ(peer.GetText(), "127.0.0.1");
    // With a null peer, or on an end with no host, the getters still return true and leave the
    // text as it was.
    nString untouched("keep");
    EXPECT_TRUE(link.server.GetPeerAddress(nullptr, untouched));
    EXPECT_STREQ(untouched.GetText(), "keep");
    RecordingEnd closed;
    EXPECT_TRUE(closed.GetHostAddress(untouched));
    EXPECT_STREQ(untouched.GetText(), "keep");
}

TEST(EnetTransport, PacketLossIsAWholePercentOfTheSentPackets)
{
    struct Case
    {
        uint32_t sent, lost, percent;
    };
    // The result is whole percent of lost over sent, rounded down: 3/200 is 1.5% and gives 1, and
    // 1/3 gives 33. With nothing sent the result is 0 even when packets are lost. The last row's
    // 4000000000 × 100 exceeds 32 bits, yet the expected answer is 100.
    const Case cases[] = {{0, 0, 0}, {0, 5, 0}, {200, 3, 1}, {200, 2, 1}, {100, 99, 99}, {3, 1, 33}, {4000000000u, 4000000000u, 100}};
    for (const Case& c : cases)
        EXPECT_EQ(Bv::Network::Enet::ComputePacketLoss(c.sent, c.lost), c.percent) << c.sent << "/" << c.lost;
    RecordingEnd end;
    // An absent peer reports no loss.
    EXPECT_EQ(end.GetPacketLoss(nullptr), 0u);
}

TEST(EnetTransport, BadAddressesAndPortsFailWithALogLine)
{
    CapturedLog log;
    RecordingEnd end;
    // 70000 is above 65535: the start fails, the end stays closed, and the log names the port as
    // given.
    EXPECT_FALSE(end.StartServer("127.0.0.1", 70000));
    EXPECT_FALSE(end.IsOpen());
    EXPECT_TRUE(log.Has("Starting server on 127.0.0.1:70000... FAILED"));
    EXPECT_FALSE(end.Connect("127.0.0.1", -1));
}

} // namespace
