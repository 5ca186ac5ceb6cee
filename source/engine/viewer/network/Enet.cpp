/*
 * Wraps one ENet host behind the transport interface. StartServer and Connect each close any
 * previous host, then create a new one with range-coder compression. Service pumps a bounded batch
 * of events into the connection, disconnection and message handlers. SendRaw and BroadcastRaw send
 * reliable packets on channel 0 and flush at once. The host sits in a unique pointer whose deleter
 * destroys it, so Close and the destructor release it the same way, and ENet's global set-up runs
 * once per process from the first constructed transport.
 */
#include "viewer/network/Enet.h"

#include <enet/enet.h>

#include <cstring>
#include <mutex>

#include "core/Log.h"

namespace Bv {
namespace Network {

namespace {

// ENet's global set-up is process-wide and cheap on Unix; every transport
// makes sure it happened, none tears it down under another.
void EnsureEnetInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A failure is only logged: the lambda returns normally, so call_once counts it as done
        // and later transports never retry.
        if (enet_initialize() != 0)
            Log::Error() << "ENet initialisation failed.\n";
    });
}

// The text names a host or a dotted IPv4 address; false when it is neither
// or the port does not fit.
bool ResolveAddress(const char* text, int32_t port, ENetAddress& out)
{
    // A negative port or one above 65535 would wrap in ENet's 16-bit port field.
    if (port < 0 || port > 65535)
        return false;
    // Any interface is the default; a null text keeps it, which is how StartServer binds to "ANY".
    out.host = ENET_HOST_ANY;
    out.port = enet_uint16(port);
    if (!text)
        return true;
    return enet_address_set_host(&out, text) == 0;
}

bool FormatAddress(const ENetAddress& address, nString& out)
{
    char text[64];
    if (enet_address_get_host_ip(&address, text, sizeof(text)) != 0)
        return false;
    // Forces termination whatever the library left in the last byte.
    text[sizeof(text) - 1] = 0;
    out = text;
    return true;
}

} // namespace

bool IInterface::SendText(ENetPeer* peer, const char* text)
{
    if (!text)
        text = "";
    // The length counts the NUL, so a null text becomes one NUL byte of length 1 and SendRaw's
    // empty check never refuses a text.
    return SendRaw(peer, text, uint32_t(std::strlen(text) + 1));
}

Enet::Enet()
{
    EnsureEnetInitialised();
}

void Enet::HostDestroyer::operator()(ENetHost* host) const
{
    enet_host_destroy(host);
}

Enet::~Enet()
{
    Close();
}

Traffic& Enet::GetTraffic(Traffic& out)
{
    // Totals as the host counted them; a closed host reports zero both ways.
    if (m_host)
    {
        out.sent = m_host->totalSentData;
        out.received = m_host->totalReceivedData;
    }
    else
    {
        out.sent = 0;
        out.received = 0;
    }
    return out;
}

uint32_t Enet::ComputePacketLoss(uint32_t sent, uint32_t lost)
{
    if (sent == 0)
        return 0;
    // The 64-bit product keeps lost times 100 from overflowing; sent 3 and lost 1 gives 100 / 3 =
    // 33, truncated.
    return uint32_t((uint64_t(lost) * 100u) / sent);
}

uint32_t Enet::GetPacketLoss(ENetPeer* peer)
{
    if (!peer)
        return 0;
    return ComputePacketLoss(peer->packetsSent, peer->packetsLost);
}

int32_t Enet::Service()
{
    if (!m_host)
        return 0;
    ENetEvent event;
    int32_t result = 0;
    // A handler may close or replace the host; stop as soon as it is gone.
    int32_t events = 0;
    // A timeout of 0 polls without blocking. result keeps the last service value: positive when
    // the batch limit or a vanished host ends the loop, 0 when the queue ran dry, negative on an
    // error.
    while (events < kMaxEventsPerService && m_host && (result = enet_host_service(m_host.get(), &event, 0)) > 0)
    {
        ++events;
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            OnPeerConnection(event.peer);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            OnPeerDisconnection(event.peer);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            OnPeerMessage(event.peer, event.packet->data, uint32_t(event.packet->dataLength));
            // The packet is freed right after the handler returns, so a handler must copy whatever
            // it keeps.
            enet_packet_destroy(event.packet);
            break;
        default:
            break;
        }
    }
    return result;
}

bool Enet::SendRaw(ENetPeer* peer, const void* data, uint32_t length)
{
    // ENet's range coder crashes on an empty packet, and no message of ours
    // is empty (a text carries at least its NUL).
    if (!m_host || !peer || !data || length == 0)
        return false;
    ENetPacket* packet = enet_packet_create(data, length, ENET_PACKET_FLAG_RELIABLE);
    if (!packet)
        return false;
    if (enet_peer_send(peer, 0, packet) < 0)
    {
        // A refused packet stays ours: nothing else will ever free it.
        if (packet->referenceCount == 0)
            enet_packet_destroy(packet);
        return false;
    }
    // The flush pushes the packet out now instead of at the next Service.
    enet_host_flush(m_host.get());
    return true;
}

bool Enet::BroadcastRaw(const void* data, uint32_t length)
{
    if (!m_host || !data || length == 0)
        return false;
    ENetPacket* packet = enet_packet_create(data, length, ENET_PACKET_FLAG_RELIABLE);
    if (!packet)
        return false;
    // The broadcast frees a packet no peer took.
    enet_host_broadcast(m_host.get(), 0, packet);
    enet_host_flush(m_host.get());
    return true;
}

bool Enet::IsOpen()
{
    return m_host != nullptr;
}

bool Enet::GetHostAddress(nString& out)
{
    // A closed host leaves out untouched and still answers true.
    if (!m_host)
        return true;
    return FormatAddress(m_host->address, out);
}

int32_t Enet::GetHostPort()
{
    return m_host ? int32_t(m_host->address.port) : 0;
}

bool Enet::GetPeerAddress(ENetPeer* peer, nString& out)
{
    if (!peer)
        return true;
    return FormatAddress(peer->address, out);
}

bool Enet::StartServer(const char* address, int32_t port)
{
    // Closing first means a restart never keeps serving on the old host.
    Close();
    Log::Out() << "Starting server on " << (address ? address : "ANY") << ":" << port << "... ";
    ENetAddress bind;
    if (!ResolveAddress(address, port, bind))
    {
        Log::Out() << "FAILED\n";
        return false;
    }
    // One channel and zero bandwidth limits, which ENet reads as unlimited.
    m_host.reset(enet_host_create(&bind, kServerPeers, 1, 0, 0));
    if (!m_host)
    {
        Log::Out() << "FAILED\n";
        return false;
    }
    Log::Out() << "OK\n";
    // Both the server and the client enable the range coder, since compressed packets need it on
    // the receiving side too.
    enet_host_compress_with_range_coder(m_host.get());
    return true;
}

bool Enet::Connect(const char* address, int32_t port)
{
    Close();
    // A client host: no bind address and a single peer slot.
    m_host.reset(enet_host_create(nullptr, 1, 1, 0, 0));
    if (!m_host)
        return false;
    enet_host_compress_with_range_coder(m_host.get());
    Log::Out() << "Opening client connection to " << (address ? address : "") << ":" << port << "... ";
    ENetAddress target;
    if (!address || !ResolveAddress(address, port, target))
    {
        Log::Out() << "FAILED\n";
        return false;
    }
    // This only starts the handshake; the connection event arrives later through Service, and the
    // returned peer is not kept.
    ENetPeer* peer = enet_host_connect(m_host.get(), &target, 1, 0);
    if (!peer)
    {
        Log::Out() << "FAILED\n";
        return false;
    }
    Log::Out() << "OK.\n";
    // True means the attempt started, not that the peer answered.
    return true;
}

void Enet::DisconnectPeer(ENetPeer* peer)
{
    if (peer)
        enet_peer_disconnect(peer, 0);
}

void Enet::DisconnectPeerLater(ENetPeer* peer)
{
    if (peer)
        enet_peer_disconnect_later(peer, 0);
}

void Enet::ResetPeer(ENetPeer* peer)
{
    // Resetting needs the host the peer belongs to.
    if (peer && m_host)
        enet_peer_reset(peer);
}

void Enet::Close()
{
    // Destroying the host drops every peer at once; no disconnection events follow, since none are
    // serviced.
    m_host.reset();
}

} // namespace Network
} // namespace Bv
