#pragma once

#include <cstdint>

#include "core/nAutoPtr.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "viewer/network/Enet.h"
#include "viewer/network/MonitorEventHandler.h"
#include "script/base/nScriptVM.h"

class nMetaTag;
class nScriptDebugger;

// The viewer's end of the editor link: an ENet server that accepts one
// controller, answers its handshake, runs its debugger commands and reports
// script events back. Every message is the text of one NML tag. The session
// commands are the subclass's (HandleCommand).
class nMonitorServer : public Bv::Network::Enet
{
public:
    static constexpr int32_t kProtocolVersion = 1;
    static constexpr const char* kVersionText = "1.4.7";

    nMonitorServer();
    ~nMonitorServer() override;

    bool StartServer(const char* address, int32_t port) override;
    // The server never connects out.
    bool Connect(const char*, int32_t) override { return false; }
    void OnPeerConnection(ENetPeer* peer) override;
    void OnPeerMessage(ENetPeer* peer, const void* data, uint32_t length) override;
    void OnPeerDisconnection(ENetPeer* peer) override;
    // The session commands; the base logs the command as unknown.
    virtual void HandleCommand(nMetaTag& command);

    // Attaches the session's VM (one reference held) and hooks it.
    void SetVM(nScriptVM* vm);
    nScriptVM* GetVM() const { return m_scriptVM; }
    // Owned; the server starts with the engine VM's debugger, tests put
    // their own in. Null means no debugger (debug commands are ignored).
    void SetDebugger(nScriptDebugger* debugger);
    nScriptDebugger* GetDebugger() const { return m_debugger; }
    // Owned; null puts a base handler back.
    void SetEventHandler(Bv::MonitorEventHandler* handler);
    Bv::MonitorEventHandler* GetEventHandler() const { return m_eventHandler; }

    // "<EndSession>" to the controller, when there is one.
    void EndSession();
    bool SendToController(const char* text);
    ENetPeer* GetController() const { return m_controller; }
    bool HasController() const { return m_controller != nullptr; }
    bool IsDebuggingStarted() const { return m_debuggingStarted; }

    // Script events, relayed by the hook table the server installs.
    void OnDebugHook(int32_t event, const char* source, int32_t line, const char* function);
    void OnVMKilled(const char* description);
    void OnCompilerError(const char* description, const char* source, int32_t line);
    void OnRuntimeException(const char* description);

    // Called on every pass of the debugger's waits, after servicing the
    // network; the viewer pumps its window there.
    virtual void OnWaitTick() {}

    // A text made safe inside an NML string (the debugger's rule, so every
    // message of the link escapes alike).
    static nString EscapeText(const char* text);
    static nString FormatSource(const char* source, int32_t line);
    static nString FormatDescription(const char* tag, const char* description);
    // The call stack with the selected frame marked (-1: none).
    static nString FormatCallStack(const nList<nScriptVM::CallStackEntry*>& stack, int32_t current);
    // A received packet as one tag; false for anything that is not one.
    static bool ParseMessage(const void* data, uint32_t length, nMetaTag& out);

protected:
    void SendCallStack();
    void SendLocals();
    void SendStatus(const char* text);

private:
    void RunDebuggerCommand(nMetaTag& command);
    void WaitWhilePaused();
    // False, with the log line, when the debugger cannot serve the command.
    bool CanInspect(const char* command) const;

    ENetPeer* m_controller = nullptr; // borrowed: the host's peer, forgotten when it disconnects
    bool m_debuggingStarted = false;
    // A hold is under way: events raised from inside it are not acted on.
    bool m_holding = false;
    // Never null; declared before the debugger, so the debugger goes first.
    nAutoPtr<Bv::MonitorEventHandler> m_eventHandler;
    nAutoPtr<nScriptDebugger> m_debugger;
    // The session's VM, one reference held; its hooks point at this server
    // until it is replaced or the server goes.
    nSharedPtr<nScriptVM> m_scriptVM;
    // Set by "Resume" while a runtime exception holds the script.
    bool m_resumeRequested = false;
};

// The hook table the server installs on the session's VM.
class nMonitorServerSignalHandler : public nScriptVM::EventHookTable
{
public:
    explicit nMonitorServerSignalHandler(nMonitorServer* server) : m_server(server) {}
    void OnDebugHook(int32_t event, const char* source, int32_t line, const char* function) override
    {
        m_server->OnDebugHook(event, source, line, function);
    }
    void OnVMKilled(const char* description) override { m_server->OnVMKilled(description); }
    void OnCompilerError(const char* description, const char* source, int32_t line) override
    {
        m_server->OnCompilerError(description, source, line);
    }
    void OnRuntimeException(const char* description) override { m_server->OnRuntimeException(description); }

private:
    nMonitorServer* m_server; // borrowed: the server takes this table off the VM before it goes
};
