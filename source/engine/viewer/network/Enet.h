#pragma once

#include <cstdint>
#include <memory>

#include "viewer/network/IInterface.h"

typedef struct _ENetHost ENetHost;

namespace Bv {
namespace Network {

// The transport on one ENet host: a server for at most 4 peers or a client
// for 1, reliable packets on channel 0, range-coder compression on both ends
// and a flush after every send. Events reach the three abstract operations,
// only inside Service and on the thread that calls it.
class Enet : public IInterface
{
public:
    static constexpr int32_t kServerPeers = 4;
    // Events one Service call hands over at most; the rest wait for the next
    // call, so a peer that never stops sending cannot hold the caller.
    static constexpr int32_t kMaxEventsPerService = 1024;

    Enet();
    ~Enet() override;
    Enet(const Enet&) = delete;
    Enet& operator=(const Enet&) = delete;

    Traffic& GetTraffic(Traffic& out) override;
    uint32_t GetPacketLoss(ENetPeer* peer) override;
    int32_t Service() override;
    bool SendRaw(ENetPeer* peer, const void* data, uint32_t length) override;
    bool BroadcastRaw(const void* data, uint32_t length) override;
    bool IsOpen() override;
    bool GetHostAddress(nString& out) override;
    bool GetPeerAddress(ENetPeer* peer, nString& out) override;
    bool StartServer(const char* address, int32_t port) override;
    bool Connect(const char* address, int32_t port) override;
    void DisconnectPeer(ENetPeer* peer) override;
    void Close() override;

    // Drops the peer at once, without the graceful exchange and without an
    // event; for a peer that stopped answering.
    void ResetPeer(ENetPeer* peer);
    // Disconnects once what was sent to the peer has arrived: a plain
    // disconnection drops a farewell message still in flight.
    virtual void DisconnectPeerLater(ENetPeer* peer);
    // Percent of the lost packets, 0 when none were sent.
    static uint32_t ComputePacketLoss(uint32_t sent, uint32_t lost);
    // The port the host is bound to, 0 when closed.
    int32_t GetHostPort();

protected:
    ENetHost* GetHost() const { return m_host.get(); }

private:
    struct HostDestroyer
    {
        void operator()(ENetHost* host) const;
    };

    // Destroyed when the server or client stops.
    std::unique_ptr<ENetHost, HostDestroyer> m_host;
};

} // namespace Network
} // namespace Bv
