// Feeds arbitrary packets to the monitor server's message handling, as the
// controller and as a stranger. The transport is replaced by a recorder, so
// no peer is ever touched and nothing leaves the process.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "NullSessionHost.h"
#include "core/Log.h"
#include "viewer/network/ViewerBaseMonitorServer.h"

namespace {

class OfflineServer : public Bv::ViewerBaseMonitorServer
{
public:
    explicit OfflineServer(Bv::MonitorSessionHost* host) : Bv::ViewerBaseMonitorServer(host) {}
    bool SendRaw(ENetPeer*, const void*, uint32_t length) override { return length != 0; }
    void DisconnectPeer(ENetPeer*) override {}
    void DisconnectPeerLater(ENetPeer*) override {}
    // No address: a mount request stops before any connection is tried.
    bool GetPeerAddress(ENetPeer*, nString&) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::QuietLog log;
    Bv::Log::SetCurrent(&log);
    Fuzz::NullSessionHost host;
    OfflineServer server(&host);
    ENetPeer* editor = reinterpret_cast<ENetPeer*>(uintptr_t(0x1000));
    ENetPeer* stranger = reinterpret_cast<ENetPeer*>(uintptr_t(0x2000));
    const bool asController = size > 0 && (data[0] & 1);
    if (asController)
    {
        static const char hello[] = "<HelloMonitor=<Version=1>>";
        server.OnPeerMessage(editor, hello, sizeof hello);
    }
    if (size > 1)
        server.OnPeerMessage(asController ? editor : stranger, data + 1, uint32_t(size - 1));
    Bv::Log::SetCurrent(nullptr);
    return 0;
}
