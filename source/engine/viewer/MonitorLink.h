#pragma once

#include <cstdint>

class nScriptVM;

namespace Bv {

// The editor link as the viewer's state machine sees it: a server that a
// controller connects to, serviced once per step on the main thread. The
// real one (network/ViewerBaseMonitorServer.h) sits above this library's
// core, so the state machine only knows this interface.
class MonitorLink
{
public:
    virtual ~MonitorLink() = default;
    // Starts listening; the link may replace the address (null: its default
    // bind address) and the port with its own settings.
    virtual bool StartServer(const char* address, int32_t port) = 0;
    // The port the last StartServer tried, after the link's own settings.
    virtual int32_t GetListenPort() const = 0;
    virtual bool HasController() = 0;
    // Tells the controller the session has ended ("<EndSession>").
    virtual void SendEndSession() = 0;
    // Handles pending network traffic and editor messages.
    virtual void Service() = 0;
    // The session's VM, whose hooks and debugger the server takes over.
    virtual void SetVM(nScriptVM* vm) = 0;
};

} // namespace Bv
