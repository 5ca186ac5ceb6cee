// Feeds arbitrary bytes to the script debugger as the editor's messages while
// a script is held at a breakpoint with locals of every kind, and again once
// the session's VM is gone. Every message the viewer sends back must read as
// exactly one NML tag: anything else traps. The transport is replaced by the
// checker, so nothing leaves the process.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "NullSessionHost.h"
#include "core/Log.h"
#include "core/nMetaTag.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "script/ZedezivVM.h"
#include "script/api/ScriptApi.h"
#include "script/nCObject.h"
#include "script/nScriptDebugger.h"
#include "script/base/ObjectType.h"
#include "viewer/network/ViewerBaseMonitorServer.h"

namespace {

// Line 23 is the return of Held, where every local is in scope.
const char kFixture[] = R"(class Thing {
    count = 3;
    label = "say \"hi\"";
    function Method() { return count; }
    function _get(name) { ::g_getCalls++; return 0; }
}
function Inner(x) { local y = x + 1; return y; }
function Held(step) {
    local i = 3, big = 1099511627776, f = 0.5, nan = sqrt(-1.0), flag = true;
    local text = "quote \" back \\ angle > < newline \n end";
    local nothing = null;
    local list = [];
    for (local k = 0; k < 100; k++) list.append(k);
    local holder = { inner = list, ["odd \"key\\"] = "<tag>", [7] = "skipped" };
    local deep = { one = { two = { three = { four = 4 } } } };
    local thing = Thing(), cls = Thing, func = Held, native = print;
    local vector = Vector(1.0, 2.0, 3.0);
    local live = g_live, dead = g_dead;
    local gen = (function() { yield 1; })();
    local thread = newthread(Inner);
    local weak = deep.weakref();
    local long = ""; for (local k = 0; k < 120; k++) long += "0123456789";
    return Inner(i);
}
)";
constexpr const char* kSource = "fuzz.nut";
constexpr int32_t kHeldLine = 23;
constexpr size_t kMaxMessages = 64;

class PlainItem : public nMItem
{
public:
    explicit PlainItem(const char* name)
    {
        SetName(name);
        m_part.SetOwner(this);
    }
    nItem* GetItem() override { return &m_part; }

private:
    nItem m_part;
};

ENetPeer* const kEditor = reinterpret_cast<ENetPeer*>(uintptr_t(0x1000));

// The server with the transport replaced: what it sends is checked, what
// the editor says comes from the fuzz input, one message per wait turn.
class CheckingServer : public Bv::ViewerBaseMonitorServer
{
public:
    CheckingServer(Bv::MonitorSessionHost* host, std::vector<std::string>& messages)
        : Bv::ViewerBaseMonitorServer(host), m_messages(messages)
    {
    }
    bool SendRaw(ENetPeer*, const void* data, uint32_t length) override
    {
        const char* text = static_cast<const char*>(data);
        // One text with its NUL, parsed whole into one tag.
        if (length == 0 || text[length - 1] != 0 || std::strlen(text) != length - 1)
            __builtin_trap();
        nMetaTag tag;
        const char* cursor = text;
        const char* end = text + length - 1;
        if (!nMetaTag::Parse(tag, cursor, end) || cursor != end || tag.GetName().IsTextEmpty())
            __builtin_trap();
        return true;
    }
    void DisconnectPeer(ENetPeer*) override {}
    void DisconnectPeerLater(ENetPeer*) override {}
    bool GetPeerAddress(ENetPeer*, nString&) override { return true; }
    void OnWaitTick() override
    {
        // Out of words, the editor goes: that ends any hold.
        if (m_next >= m_messages.size())
        {
            if (HasController())
                OnPeerDisconnection(kEditor);
            return;
        }
        Say(m_messages[m_next++]);
    }
    void Say(const std::string& text) { OnPeerMessage(kEditor, text.data(), uint32_t(text.size())); }
    void SayTheRest()
    {
        while (m_next < m_messages.size())
            Say(m_messages[m_next++]);
    }

private:
    std::vector<std::string>& m_messages;
    size_t m_next = 0;
};

// Hooks that only ask for debug information: the fixture is compiled with
// line events, as a session's scripts are under the editor.
class DebuggingHooks : public nScriptVM::EventHookTable
{
public:
    void OnDebugHook(int32_t, const char*, int32_t, const char*) override {}
    void OnVMKilled(const char*) override {}
    void OnCompilerError(const char*, const char*, int32_t) override {}
    void OnRuntimeException(const char*) override {}
};

struct Session
{
    Session()
    {
        vm = new ZedezivVM;
        vm->AddRef();
        vm->Open(WholeScriptApi());
        vm->RegisterEngineBindings();
        HSQUIRRELVM v = vm->GetSquirrelVM();
        sq_pushroottable(v);
        sq_pushstring(v, "g_live", -1);
        PushItemReference(v, &live, objectTypeItem);
        sq_newslot(v, -3, SQFalse);
        sq_pushstring(v, "g_dead", -1);
        PushItemReference(v, &dead, objectTypeItem);
        sq_newslot(v, -3, SQFalse);
        sq_pushstring(v, "g_getCalls", -1);
        sq_pushinteger(v, 0);
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
        vm->InvalidateObject(static_cast<nMItem*>(&dead));
    }
    // A script error leaves the VM refusing calls: start over from a fresh
    // fixture run.
    bool Ready()
    {
        if (vm->GetState() != nScriptVM::StateNormal)
            return false;
        if (!loaded)
        {
            vm->SetEventHooks(new DebuggingHooks, true);
            loaded = vm->ExecuteBuffer(kFixture, -1, nullptr, kSource);
        }
        return loaded;
    }
    ZedezivVM* vm = nullptr;
    PlainItem live{"hero \"one\""};
    PlainItem dead{"gone"};
    bool loaded = false;
};

// The input split at its NUL bytes, each piece one message.
std::vector<std::string> Messages(const uint8_t* data, size_t size)
{
    std::vector<std::string> out;
    const char* text = reinterpret_cast<const char*>(data);
    size_t start = 0;
    for (size_t i = 0; i <= size && out.size() < kMaxMessages; ++i)
    {
        if (i == size || text[i] == 0)
        {
            if (i > start)
                out.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::QuietLog log;
    Bv::Log::SetCurrent(&log);
    static Session session;
    if (size > (1u << 16) || !session.Ready())
    {
        Bv::Log::SetCurrent(nullptr);
        return 0;
    }
    std::vector<std::string> messages = Messages(data, size);
    Fuzz::NullSessionHost host;
    CheckingServer server(&host, messages);
    server.Say("<HelloMonitor=<Version=1>>");
    server.SetVM(session.vm);
    server.GetDebugger()->AddBreakpoint(kSource, kHeldLine);
    if (session.vm->BeginCall("Held", nullptr, nullptr))
    {
        session.vm->PushArg(nScriptValue(0));
        session.vm->Call(nullptr);
    }
    // Inspecting reads members raw: the class's "_get" never ran.
    nScriptValue calls;
    int count = 0;
    if (session.vm->GetSlot("g_getCalls", calls, nullptr) && calls.GetVariant().GetInt(count) && count != 0)
        __builtin_trap();
    // What is left arrives between sessions, with no VM to inspect.
    server.SetVM(nullptr);
    if (!server.HasController())
        server.Say("<HelloMonitor=<Version=1>>");
    server.SayTheRest();
    Bv::Log::SetCurrent(nullptr);
    return 0;
}
