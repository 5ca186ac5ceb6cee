/*
 * Adds the viewer's session commands to the monitor server and implements the session host that
 * applies them to a ViewerBase. HandleCommand looks a command's name up in a fixed table and hands
 * anything else to the base server. Each entry calls the host, which is the ViewerMonitorLink that
 * builds this server with itself as host. MountRemoteFileSystem starts a network file driver
 * towards the controller's address, waits a bounded time for the file server's grant and then puts
 * the cached remote files in the platform's file system. The link also applies environment
 * overrides to the listen address and port before starting the server.
 */
#include "viewer/network/ViewerBaseMonitorServer.h"

#include <SDL.h>

#include <cstdlib>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "platform/Platform.h"
#include "platform/io/Cache.h"
#include "platform/io/FileSystem.h"
#include "viewer/ViewerBase.h"
#include "viewer/network/Net.h"

namespace Bv {

bool ViewerBaseMonitorServer::SwitchValue(const nMetaTag& command)
{
    const nVariant& value = command.GetValue();
    switch (value.GetType())
    {
    case nVariant::TypeBool:
    {
        // The locals start at false and 0, so if a getter leaves them unwritten the switch reads
        // as off.
        bool on = false;
        value.GetBool(on);
        return on;
    }
    case nVariant::TypeInt:
    {
        int number = 0;
        value.GetInt(number);
        return number != 0;
    }
    case nVariant::TypeFloat:
    {
        float number = 0.0f;
        value.GetFloat(number);
        return number != 0.0f;
    }
    default:
        return false;
    }
}

void ViewerBaseMonitorServer::HandleCommand(nMetaTag& command)
{
    struct Command
    {
        const char* tag;
        void (*run)(ViewerBaseMonitorServer& server, nMetaTag& command);
    };
    // Names are matched exactly and the first match runs. SetSessionInput reports its status
    // before loading and acknowledges only after the host took the input; the tags it passes may
    // be null, which the link treats as empty input.
    static const Command kCommands[] = {
        {"ShowPerformanceProfiler",
         [](ViewerBaseMonitorServer& server, nMetaTag& tag) { server.m_host->SetShowProfiler(SwitchValue(tag)); }},
        {"ShowMemoryProfiler",
         [](ViewerBaseMonitorServer& server, nMetaTag& tag) { server.m_host->SetShowMemoryProfiler(SwitchValue(tag)); }},
        {"DebugPhysics",
         [](ViewerBaseMonitorServer& server, nMetaTag& tag) { server.m_host->SetDebugPhysics(SwitchValue(tag)); }},
        {"MountRemoteFileSystem", [](ViewerBaseMonitorServer& server, nMetaTag& tag) { server.MountRemoteFileSystem(tag); }},
        {"SetSessionInput",
         [](ViewerBaseMonitorServer& server, nMetaTag& tag) {
             server.SendStatus("Loading session");
             server.m_host->SetSessionInput(tag.GetTag("Environment"), tag.GetTag("Scene"));
             server.SendToController("<SetSessionInputOK>");
         }},
        {"StartSession",
         [](ViewerBaseMonitorServer& server, nMetaTag&) {
             server.SendStatus("Session Running");
             server.m_host->StartSession();
         }},
    };
    const nString& name = command.GetName();
    for (const Command& entry : kCommands)
    {
        if (name == entry.tag)
        {
            entry.run(*this, command);
            return;
        }
    }
    // Unmatched names reach the base server, which logs them as unknown.
    nMonitorServer::HandleCommand(command);
}

void ViewerBaseMonitorServer::OnWaitTick()
{
    // Called by the base server's wait loops while a script is held at a breakpoint or exception.
    m_host->PumpEvents();
}

void ViewerBaseMonitorServer::MountRemoteFileSystem(nMetaTag& command)
{
    SendStatus("Connecting to file server");
    nString address;
    // The file server is assumed to run on the controller's own machine.
    GetPeerAddress(GetController(), address);
    int port = -1;
    if (nMetaTag* tag = command.GetTypedTag("Port", nVariant::TypeInt))
        tag->GetValue().GetInt(port);
    Log::Headline() << "Mounting remote file system from " << address << " on port " << port << ".\n";
    // -1 stays when the Port tag is missing or not an integer, so a missing port ends the mount
    // after the log line, without a status message.
    if (address.IsTextEmpty() || port == -1)
        return;
    if (port < 1 || port > 65535)
    {
        Log::Error() << "Remote file system port " << port << " is out of range.\n";
        return;
    }
    // The AddRef keeps the driver alive through the failure path, where the Release below frees
    // it.
    IO::Net* driver = new IO::Net();
    driver->AddRef();
    // 0 means no timeout was set on this server, so the driver keeps its own default.
    if (m_replyTimeoutMs > 0)
        driver->GetWorker().SetReplyTimeout(m_replyTimeoutMs);
    if (!driver->StartWorker(address.GetText(), port))
    {
        SendStatus("File server connection failed");
        nSharedObject::Release(driver);
        return;
    }
    Log::Headline() << "Waiting for remote file system connection...\n";
    Platform* platform = Platform::Get();
    const int64_t start = platform->GetTicks();
    // The grant wait is in ticks, computed in 64 bits: at 1,000,000 ticks per second and 400 ms
    // the limit is 400,000 ticks, polled every millisecond.
    const int64_t limit = int64_t(platform->GetTickFrequency()) * m_grantWaitMs / 1000;
    while (!driver->IsGranted() && platform->GetTicks() - start < limit)
        platform->Sleep(1);
    if (driver->IsGranted())
    {
        IO::FileSystem* files = platform->GetFileSystem();
        // The previous remote files must stop answering before they go.
        if (IO::Cache* previous = m_host->GetRemoteFileSystem())
            files->Unmount(previous);
        const nSharedPtr<IO::Cache> cache(new IO::Cache(driver));
        m_host->SetRemoteFileSystem(cache);
        files->Mount(cache, nullptr);
        SendToController("<RemoteFileSystemOk>");
    }
    else
        SendStatus("File server connection failed");
    // Drops the reference taken right after creation, on the granted path as on the failed one.
    nSharedObject::Release(driver);
}

// ---------------------------------------------------------------------------

void ViewerMonitorLink::SetSessionInput(const nMetaTag* environment, const nMetaTag* scene)
{
    // Each input is cleared before it is filled, and a null tag leaves it empty. Clone gives the
    // viewer its own copy, since the command tag is a local of the message handler and goes when
    // that handler returns.
    m_viewer.environmentInput.Clear();
    if (environment)
        m_viewer.environmentInput.AddRoot(environment->Clone());
    m_viewer.sceneInput.Clear();
    if (scene)
        m_viewer.sceneInput.AddRoot(scene->Clone());
}

void ViewerMonitorLink::StartSession()
{
    m_viewer.RequestSession();
}

void ViewerMonitorLink::SetShowProfiler(bool on)
{
    m_viewer.settings.showProfiler = on;
}

void ViewerMonitorLink::SetShowMemoryProfiler(bool on)
{
    m_viewer.settings.showMemoryProfiler = on;
}

void ViewerMonitorLink::SetDebugPhysics(bool on)
{
    m_viewer.settings.debugPhysics = on;
}

IO::Cache* ViewerMonitorLink::GetRemoteFileSystem()
{
    return m_viewer.remoteFileSystem;
}

void ViewerMonitorLink::SetRemoteFileSystem(nSharedPtr<IO::Cache> cache)
{
    m_viewer.remoteFileSystem = std::move(cache);
}

void ViewerMonitorLink::PumpEvents()
{
    // Only keeps the window answering the system: nothing is dispatched, so
    // no key or close request acts while a script is held.
    SDL_PumpEvents();
}

// ---------------------------------------------------------------------------

nString ViewerMonitorLink::GetBindAddress()
{
    const char* bind = std::getenv("ZEDEZIV_REMOTE_BIND");
    // An empty variable counts as unset.
    return nString(bind && bind[0] ? bind : "127.0.0.1");
}

int32_t ViewerMonitorLink::ResolveListenPort(int32_t requested)
{
    const char* text = std::getenv("ZEDEZIV_REMOTE_PORT");
    if (!text || !text[0])
        return requested;
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    // The whole text must be a number: "8080x" or "12 " leave trailing characters and fall back,
    // as do 0 and 70000.
    if (*end != 0 || port < 1 || port > 65535)
    {
        Log::Warning() << "ZEDEZIV_REMOTE_PORT '" << text << "' is not a port; using " << requested << ".\n";
        return requested;
    }
    return int32_t(port);
}

bool ViewerMonitorLink::StartServer(const char* address, int32_t port)
{
    const nString bind = address ? nString(address) : GetBindAddress();
    // The resolved port is stored even when the server fails to start.
    m_listenPort = ResolveListenPort(port);
    // The transport logs the address it tried; the viewer names the port.
    return m_server.StartServer(bind.GetText(), m_listenPort);
}

MonitorLink* NewViewerMonitorServer(ViewerBase& viewer)
{
    // The caller owns the returned link.
    return new ViewerMonitorLink(viewer);
}

} // namespace Bv
