#pragma once

#include <cstdint>

#include "core/nString.h"

typedef struct _ENetPeer ENetPeer;

namespace Bv {
namespace Network {

// Bytes a host has sent and received since it was created.
struct Traffic
{
    uint32_t sent = 0;
    uint32_t received = 0;
};

// The message transport the editor link is written against. Every peer access
// goes through these operations, so a test or fuzz double can stand in for the
// network without touching a peer.
class IInterface
{
public:
    virtual Traffic& GetTraffic(Traffic& out) = 0;
    virtual uint32_t GetPacketLoss(ENetPeer* peer) = 0;
    virtual void OnPeerConnection(ENetPeer* peer) = 0;
    virtual void OnPeerMessage(ENetPeer* peer, const void* data, uint32_t length) = 0;
    virtual void OnPeerDisconnection(ENetPeer* peer) = 0;
    // Delivers every pending event; the last service result (negative on error).
    virtual int32_t Service() = 0;
    virtual bool SendRaw(ENetPeer* peer, const void* data, uint32_t length) = 0;
    virtual bool BroadcastRaw(const void* data, uint32_t length) = 0;
    // The text with its terminating NUL.
    virtual bool SendText(ENetPeer* peer, const char* text);
    virtual bool IsOpen() = 0;
    virtual bool GetHostAddress(nString& out) = 0;
    virtual bool GetPeerAddress(ENetPeer* peer, nString& out) = 0;
    virtual bool StartServer(const char* address, int32_t port) = 0;
    virtual bool Connect(const char* address, int32_t port) = 0;
    virtual void DisconnectPeer(ENetPeer* peer) = 0;
    virtual void Close() = 0;
    virtual ~IInterface() = default;
};

} // namespace Network
} // namespace Bv
