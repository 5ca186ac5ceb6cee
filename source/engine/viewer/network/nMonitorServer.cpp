/*
 * Serves one editor controller over ENet: a peer becomes the controller by sending HelloMonitor
 * with the matching protocol version, and each later packet is parsed as one NML tag. Debugger
 * commands are run from a table here and everything else goes to the virtual HandleCommand. SetVM
 * hooks the script VM so that breakpoints, kills, compiler errors and exceptions come back as
 * messages. At a breakpoint or exception the script's thread stays in a loop that services the
 * network until the editor resumes, the VM ends or the controller leaves; m_controller, m_holding
 * and m_resumeRequested carry that state between the hooks and the command handlers.
 */
#include "viewer/network/nMonitorServer.h"

#include <cstring>

#include "core/nMetaTag.h"
#include "platform/Platform.h"
#include "core/Log.h"
#include "script/ZedezivVMDebugger.h"

using Bv::MonitorEventHandler;
using Bv::Platform;

namespace {
void AppendNumber(nString& out, int32_t value)
{
    out += nString::Format("%d", value);
}

} // namespace

nMonitorServer::nMonitorServer() : m_eventHandler(new MonitorEventHandler), m_debugger(new ZedezivVMDebugger) {}

nMonitorServer::~nMonitorServer()
{
    if (m_scriptVM)
    {
        // The VM would otherwise keep calling a table that points at us.
        m_scriptVM->SetEventHooks(nullptr, false);
        m_scriptVM = nullptr;
    }
}

void nMonitorServer::SetDebugger(nScriptDebugger* debugger)
{
    if (debugger == m_debugger)
        return;
    m_debugger = debugger;
    if (m_debugger)
        m_debugger->Attach(m_scriptVM);
}

void nMonitorServer::SetEventHandler(MonitorEventHandler* handler)
{
    if (handler == m_eventHandler)
        return;
    // A null handler is replaced by a fresh default one, so later calls on m_eventHandler need no
    // null check.
    m_eventHandler = handler ? handler : new MonitorEventHandler;
}

bool nMonitorServer::StartServer(const char* address, int32_t port)
{
    // The old host's peers vanish without an event.
    m_controller = nullptr;
    if (!Enet::StartServer(address, port))
        return false;
    nString host;
    GetHostAddress(host);
    m_eventHandler->OnServerStarted(host.GetText() ? host.GetText() : "", port);
    return true;
}

void nMonitorServer::SetVM(nScriptVM* vm)
{
    // The old VM is unhooked before the switch, so it stops reporting to this server.
    if (m_scriptVM)
        m_scriptVM->SetEventHooks(nullptr, false);
    m_scriptVM = vm;
    // The debugger is attached even to a null VM; hooks are installed only for a real one.
    if (m_debugger)
        m_debugger->Attach(vm);
    if (vm)
        vm->SetEventHooks(new nMonitorServerSignalHandler(this), true);
}

void nMonitorServer::EndSession()
{
    SendToController("<EndSession>");
}

bool nMonitorServer::SendToController(const char* text)
{
    // Without a controller every outgoing message is dropped and false is returned.
    if (!m_controller)
        return false;
    return SendText(m_controller, text);
}

void nMonitorServer::SendStatus(const char* text)
{
    m_eventHandler->OnStatus(text);
}

// ---------------------------------------------------------------------------
// Message texts

nString nMonitorServer::EscapeText(const char* text)
{
    return nScriptDebugger::EscapeText(text);
}

nString nMonitorServer::FormatSource(const char* source, int32_t line)
{
    nString out = "<SetDebugSource=<Source=\"";
    out += EscapeText(source);
    out += "\"><Line=";
    AppendNumber(out, line);
    out += ">>";
    return out;
}

nString nMonitorServer::FormatDescription(const char* tag, const char* description)
{
    nString out = "<";
    out += tag;
    out += "=<Description=\"";
    out += EscapeText(description);
    out += "\">>";
    return out;
}

nString nMonitorServer::FormatCallStack(const nList<nScriptVM::CallStackEntry*>& stack, int32_t current)
{
    nString out = "<SetCallStack=\n";
    int32_t index = 0;
    for (const nScriptVM::CallStackEntry* entry : stack)
    {
        // Null entries are skipped without advancing index, so current counts only real frames; -1
        // marks none as current.
        if (!entry)
            continue;
        out += "<Frame=<Source=\"";
        out += EscapeText(entry->source.GetText());
        out += "\"><Function=\"";
        out += EscapeText(entry->function.GetText());
        out += "\"><Line=";
        AppendNumber(out, entry->line);
        out += ">";
        if (index == current)
            out += "<IsCurrent>";
        out += ">\n";
        ++index;
    }
    out += ">";
    return out;
}

bool nMonitorServer::ParseMessage(const void* data, uint32_t length, nMetaTag& out)
{
    if (!data || length == 0)
        return false;
    const char* text = static_cast<const char*>(data);
    // The packet's own length bounds the text; its NUL, when present, ends it.
    const void* nul = std::memchr(text, 0, length);
    // For a 10-byte packet with a NUL at byte 4 only the first 4 bytes are parsed; a packet
    // starting with NUL is rejected.
    const char* end = nul ? static_cast<const char*>(nul) : text + length;
    if (end == text)
        return false;
    const char* cursor = text;
    if (!nMetaTag::Parse(out, cursor, end))
        return false;
    // A tag with no name is not a command.
    return !out.GetName().IsTextEmpty();
}

void nMonitorServer::SendCallStack()
{
    nList<nScriptVM::CallStackEntry*> stack;
    // The debugger's stack is preferred, with its selected frame; the VM's own stack is sent with
    // no frame marked.
    if (m_debugger)
        m_debugger->GetCallStack(stack);
    else if (m_scriptVM)
        m_scriptVM->GetCallStack(stack);
    SendToController(FormatCallStack(stack, m_debugger ? m_debugger->GetSelectedFrame() : -1).GetText());
    // The entries are allocated for this list and are deleted here once sent.
    while (nList<nScriptVM::CallStackEntry*>::Node* node = stack.GetHead())
    {
        delete node->GetValue();
        stack.RemoveNode(node);
    }
}

void nMonitorServer::SendLocals()
{
    if (!m_debugger)
        return;
    nString text;
    m_debugger->WriteStackFrameLocals(text);
    SendToController(text.GetText());
}

// ---------------------------------------------------------------------------
// Peers and commands

void nMonitorServer::OnPeerConnection(ENetPeer* peer)
{
    // Ident invites the peer to say HelloMonitor; while a controller is held any other peer gets
    // Bye and is disconnected after it.
    if (!m_controller)
    {
        SendText(peer, "<Ident>");
        return;
    }
    SendText(peer, "<Bye>");
    DisconnectPeerLater(peer);
}

void nMonitorServer::OnPeerDisconnection(ENetPeer* peer)
{
    if (!peer || peer != m_controller)
        return;
    // The handler is told before the controller is cleared.
    m_eventHandler->OnControllerLost();
    m_controller = nullptr;
    // What this controller set must not stop the next one's sessions.
    if (m_debugger)
        m_debugger->Reset();
}

void nMonitorServer::OnPeerMessage(ENetPeer* peer, const void* data, uint32_t length)
{
    if (length == 0)
        return;
    nMetaTag command;
    const bool parsed = ParseMessage(data, length, command);
    if (!m_controller)
    {
        if (parsed && command.GetName() == "HelloMonitor")
        {
            int version = 0;
            nMetaTag* tag = command.GetTypedTag("Version", nVariant::TypeInt);
            // A wrong or missing version is ignored without a disconnect: the peer stays connected
            // but is not the controller.
            if (!tag || !tag->GetValue().GetInt(version) || version != kProtocolVersion)
                return;
            m_controller = peer;
            nString platform;
            Platform::Get()->GetName(platform);
            nString welcome = "<Welcome=<Platform=\"";
            welcome += EscapeText(platform.GetText());
            welcome += "\"><Version=\"";
            welcome += kVersionText;
            welcome += "\">>";
            SendText(peer, welcome.GetText());
            m_eventHandler->OnControllerConnected(peer);
            return;
        }
        // Any other first message, parsed or not, closes the connection.
        DisconnectPeer(peer);
        return;
    }
    if (peer != m_controller)
    {
        DisconnectPeer(peer);
        return;
    }
    if (!parsed)
    {
        // The controller stays connected; only this message is dropped.
        Bv::Log::Warning() << "Monitor message ignored: not one NML tag.\n";
        return;
    }
    RunDebuggerCommand(command);
}

bool nMonitorServer::CanInspect(const char* command) const
{
    const char* reason = nullptr;
    if (!m_debugger)
        reason = "no debugger.";
    else if (!m_debugger->HasOpenVM())
        reason = "no script VM is open.";
    // Null means a debugger with an open VM.
    if (!reason)
        return true;
    Bv::Log::Warning() << "Debugger command '" << command << "' ignored: " << reason << "\n";
    return false;
}

void nMonitorServer::RunDebuggerCommand(nMetaTag& command)
{
    struct Command
    {
        const char* tag;
        // Served only with a debugger on an open VM: between sessions the
        // stack it would read belongs to no one.
        bool inspects;
        void (*run)(nMonitorServer& server, nMetaTag& command);
    };
    // Resume also sets m_resumeRequested, which is what ends a hold in OnRuntimeException.
    // Inspecting entries may call m_debugger directly because CanInspect has checked it.
    static const Command kCommands[] = {
        {"Start", false, [](nMonitorServer& server, nMetaTag&) { server.m_debuggingStarted = true; }},
        {"Resume", false,
         [](nMonitorServer& server, nMetaTag&) {
             server.m_resumeRequested = true;
             if (server.m_debugger)
                 server.m_debugger->Resume();
         }},
        {"SetBreakpoints", false,
         [](nMonitorServer& server, nMetaTag& tag) {
             if (server.m_debugger)
                 server.m_debugger->SetBreakpoints(tag);
         }},
        {"RequestDebugCallStack", true, [](nMonitorServer& server, nMetaTag&) { server.SendCallStack(); }},
        {"StepInto", true, [](nMonitorServer& server, nMetaTag&) { server.m_debugger->StepInto(); }},
        {"StepOver", true, [](nMonitorServer& server, nMetaTag&) { server.m_debugger->StepOver(); }},
        {"StepOut", true, [](nMonitorServer& server, nMetaTag&) { server.m_debugger->StepOut(); }},
        {"SetDebugStackFrame", true,
         [](nMonitorServer& server, nMetaTag& tag) {
             int level = 0;
             if (tag.GetType() == nVariant::TypeInt && tag.GetValue().GetInt(level))
                 server.m_debugger->SetStackFrame(level);
             else
                 Bv::Log::Warning() << "Debugger command 'SetDebugStackFrame' ignored: the level is not an integer.\n";
         }},
        {"SetTopDebugStackFrame", true,
         [](nMonitorServer& server, nMetaTag&) {
             server.m_debugger->SetStackFrame(server.m_debugger->GetTopScriptFrame());
         }},
        {"RequestDebugStackFrameSource", true,
         [](nMonitorServer& server, nMetaTag&) {
             nString source;
             int32_t line = -1;
             // Nothing is sent when the frame has no source.
             if (server.m_debugger->GetFrameSource(source, line) && !source.IsTextEmpty())
                 server.SendToController(FormatSource(source.GetText(), line).GetText());
         }},
        {"RequestDebugStackFrameLocals", true,
         [](nMonitorServer& server, nMetaTag&) {
             // Locals are refreshed first so the reply shows the selected frame.
             server.m_debugger->RefreshLocals();
             server.SendLocals();
         }},
    };
    const nString& name = command.GetName();
    for (const Command& entry : kCommands)
    {
        if (name != entry.tag)
            continue;
        if (!entry.inspects || CanInspect(entry.tag))
            entry.run(*this, command);
        // A known name ends here even when refused, so it never reaches HandleCommand.
        return;
    }
    // Everything else is a session command.
    HandleCommand(command);
}

void nMonitorServer::HandleCommand(nMetaTag& command)
{
    Bv::Log::Warning() << "Monitor command '" << command.GetName() << "' ignored: unknown command.\n";
}

// ---------------------------------------------------------------------------
// Script events

void nMonitorServer::OnDebugHook(int32_t, const char* source, int32_t line, const char*)
{
    // Nothing to stop for without a controller, and an event raised while
    // a hold serves the editor (a native run by a command) is not acted on.
    if (!m_debugger || !m_controller || m_holding)
        return;
    // The debugger decides whether this source and line stop the script.
    if (!m_debugger->OnEvent(source, line))
        return;
    // The stack, locals and source go out in that order before the script is held.
    SendCallStack();
    SendLocals();
    SendToController(FormatSource(source, line).GetText());
    // m_holding makes hooks raised during the wait return at once, so waits never nest.
    m_holding = true;
    WaitWhilePaused();
    m_holding = false;
}

void nMonitorServer::WaitWhilePaused()
{
    Platform* platform = Platform::Get();
    while (m_debugger && m_debugger->IsPaused())
    {
        // A killed VM ends the wait even while paused.
        if (m_scriptVM && m_scriptVM->GetState() == nScriptVM::StateKilled)
            break;
        if (!m_controller)
        {
            // Nobody can resume the script any more: let it run on.
            m_debugger->SetPaused(false);
            if (!m_debugger->IsStepping())
                m_debugger->ClearLocals();
            break;
        }
        platform->Sleep(1);
        // Servicing here is how Resume and Step commands arrive while the script's thread is held.
        Service();
        OnWaitTick();
    }
}

void nMonitorServer::OnVMKilled(const char* description)
{
    SendToController(FormatDescription("VMKill", description).GetText());
}

void nMonitorServer::OnCompilerError(const char* description, const char* source, int32_t line)
{
    // The location goes out before the kill report.
    SendToController(FormatSource(source, line).GetText());
    SendToController(FormatDescription("VMKill", description).GetText());
}

void nMonitorServer::OnRuntimeException(const char* description)
{
    SendToController(FormatDescription("VMException", description).GetText());
    // Cleared first, so a Resume sent before this exception does not end its hold at once.
    m_resumeRequested = false;
    Platform* platform = Platform::Get();
    // Held until the editor resumes, the script leaves its exception state
    // or the editor goes; the session closes after the frame.
    while (m_scriptVM && m_scriptVM->GetState() == nScriptVM::StateException && m_controller &&
           !m_resumeRequested)
    {
        platform->Sleep(1);
        Service();
        OnWaitTick();
    }
}
