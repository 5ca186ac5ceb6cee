#pragma once

#include <cstdint>

#include "viewer/network/MonitorSessionHost.h"
#include "viewer/network/nMonitorServer.h"
#include "viewer/MonitorLink.h"

namespace Bv {

class ViewerBase;

// The monitor server with the session commands: session input, session
// start, profiling switches and the editor's remote file system, applied to
// a session host.
class ViewerBaseMonitorServer : public ::nMonitorServer
{
public:
    // How long the file server has to grant access after a mount request.
    static constexpr int32_t kDefaultGrantWaitMs = 400;

    explicit ViewerBaseMonitorServer(MonitorSessionHost* host) : m_host(host) {}

    void HandleCommand(nMetaTag& command) override;
    void OnWaitTick() override;

    void SetGrantWait(int32_t milliseconds) { m_grantWaitMs = milliseconds; }
    // Reply time-out given to the network drivers this server creates.
    void SetReplyTimeout(int32_t milliseconds) { m_replyTimeoutMs = milliseconds; }

    // The boolean of a switch: numbers are true when not 0, a boolean keeps
    // its value, anything else is false.
    static bool SwitchValue(const nMetaTag& command);

private:
    void MountRemoteFileSystem(nMetaTag& command);

    MonitorSessionHost* m_host; // borrowed: the viewer that made this server
    int32_t m_grantWaitMs = kDefaultGrantWaitMs;
    int32_t m_replyTimeoutMs = 0;
};

// What the viewer's state machine holds in remote mode: the monitor server
// for that viewer, listening on 127.0.0.1 unless ZEDEZIV_REMOTE_BIND names
// another address (whoever reaches the port can run scripts). The editor's
// commands act on the viewer's own state through the session host side.
class ViewerMonitorLink : public MonitorLink, public MonitorSessionHost
{
public:
    explicit ViewerMonitorLink(ViewerBase& viewer) : m_viewer(viewer), m_server(this) {}

    // A null address means the default bind address above. The port is the
    // caller's unless ZEDEZIV_REMOTE_PORT holds one (tests use a free port).
    bool StartServer(const char* address, int32_t port) override;
    int32_t GetListenPort() const override { return m_listenPort; }
    bool HasController() override { return m_server.HasController(); }
    void SendEndSession() override { m_server.EndSession(); }
    void Service() override { m_server.Service(); }
    void SetVM(nScriptVM* vm) override { m_server.SetVM(vm); }

    void SetSessionInput(const nMetaTag* environment, const nMetaTag* scene) override;
    void StartSession() override;
    void SetShowProfiler(bool on) override;
    void SetShowMemoryProfiler(bool on) override;
    void SetDebugPhysics(bool on) override;
    IO::Cache* GetRemoteFileSystem() override;
    void SetRemoteFileSystem(nSharedPtr<IO::Cache> cache) override;
    void PumpEvents() override;

    ViewerBaseMonitorServer& GetServer() { return m_server; }

    // The bind address and port after the environment overrides.
    static nString GetBindAddress();
    static int32_t ResolveListenPort(int32_t requested);

private:
    ViewerBase& m_viewer;
    ViewerBaseMonitorServer m_server;
    int32_t m_listenPort = 0;
};

// The maker a viewer's subsystems answer NewMonitorServer with.
MonitorLink* NewViewerMonitorServer(ViewerBase& viewer);

} // namespace Bv
