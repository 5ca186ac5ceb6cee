/*
 * Tests the viewer's monitor server. It greets each editor that connects with <Ident> and seats
 * the first valid version-1 hello as the one controller. It turns later or malformed editors away,
 * and runs each tagged command against a MonitorSessionHost, a script debugger and the VM's event
 * hooks. FakeHost records those calls, and its PumpEvents runs a test-supplied onPump: that
 * callback plays the editor while a breakpoint or exception wait holds the test's thread inside a
 * VM hook. The Monitor fixture starts a server for each test, and MonitorOnSteps adds a real VM
 * running the steps fixture. The MonitorTexts tests check the static formatting and parsing
 * helpers alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "../support/NullScriptVM.h"
#include "../support/ScriptHarness.h"
#include "core/nMetaTag.h"
#include "platform/Platform.h"
#include "platform/io/Cache.h"
#include "platform/io/FileSystem.h"
#include "viewer/network/ViewerBaseMonitorServer.h"
#include "script/base/ObjectType.h"
#include "script/nScriptDebugger.h"

using MonitorServer = nMonitorServer;
using nettest::PumpUntil;
using nettest::RecordingEnd;

namespace {

class FakeVM : public zztest::NullScriptVM
{
public:
    // Each entry is copied into a new heap object and added to out with the same InsertAfter(…,
    // nullptr) call the formatting tests use to build their lists.
    void GetCallStack(nList<CallStackEntry*>& out) override
    {
        for (const CallStackEntry& e : stack)
        {
            CallStackEntry* copy = new CallStackEntry;
            copy->source = e.source;
            copy->function = e.function;
            copy->line = e.line;
            out.InsertAfter(copy, nullptr);
        }
    }
    std::vector<CallStackEntry> stack;
};

class FakeDebugger : public nScriptDebugger
{
public:
    int32_t GetCallStackDepth() override { return depth; }
    int32_t GetTopScriptFrame() override { return top; }
    void RefreshLocals() override { ++refreshes; }
    bool HasOpenVM() const override { return true; }
    bool GetFrameSource(nString& source, int32_t& line) override
    {
        source = "scripts/main.nut";
        line = 12;
        return true;
    }
    int32_t depth = 2;
    int32_t top = 0;
    int refreshes = 0;
};

// Records what the commands did; its pump drives the fake controller while a
// debugger wait holds the main thread.
class FakeHost : public Bv::MonitorSessionHost
{
public:
    // Records the environment tag's own name, not a child Name tag, hence the "Environment"
    // expected later. Both values are reset on each call, so an input without a tag clears what
    // the last one set.
    void SetSessionInput(const nMetaTag* environment, const nMetaTag* scene) override
    {
        ++inputs;
        environmentName = environment ? environment->GetName().GetText() : "";
        sceneValue = "";
        if (scene)
        {
            const char* text = "";
            if (scene->GetValue().GetString(text))
                sceneValue = text;
        }
    }
    void StartSession() override { ++starts; }
    void SetShowProfiler(bool on) override { profiler = on; }
    void SetShowMemoryProfiler(bool on) override { memoryProfiler = on; }
    void SetDebugPhysics(bool on) override { physics = on; }
    Bv::IO::Cache* GetRemoteFileSystem() override { return remote; }
    void SetRemoteFileSystem(nSharedPtr<Bv::IO::Cache> cache) override { remote = std::move(cache); }
    // The running count is passed to onPump so that a callback can give up after
    // nettest::kMaxPasses.
    void PumpEvents() override
    {
        ++pumps;
        if (onPump)
            onPump(pumps);
    }

    int inputs = 0;
    int starts = 0;
    int pumps = 0;
    bool profiler = false;
    bool memoryProfiler = false;
    bool physics = false;
    std::string environmentName;
    std::string sceneValue;
    nSharedPtr<Bv::IO::Cache> remote;
    std::function<void(int)> onPump;
};

class Monitor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.StartServer("127.0.0.1", 0));
        port = server.GetHostPort();
    }
    // The platform's file system outlives the fixture, so a remote mount left by a test is
    // unmounted here and the host's reference dropped.
    void TearDown() override
    {
        if (host.remote)
        {
            Bv::Platform::Get()->GetFileSystem()->Unmount(host.remote);
            host.SetRemoteFileSystem(nullptr);
        }
    }

    // Leaves the editor connected and greeted, but not yet a controller.
    void Join(RecordingEnd& editor)
    {
        ASSERT_TRUE(editor.Connect("127.0.0.1", port));
        ASSERT_TRUE(PumpUntil({&server, &editor}, [&] { return editor.Received("<Ident>"); }));
    }
    // After this the editor holds two messages, <Ident> and <Welcome>, so later reply counts start
    // at 2.
    void Hello(RecordingEnd& editor)
    {
        Join(editor);
        editor.SendText(editor.lastPeer, "<HelloMonitor=<Version=1>>");
        ASSERT_TRUE(PumpUntil({&server, &editor}, [&] { return server.HasController(); }));
        ASSERT_TRUE(PumpUntil({&server, &editor}, [&] { return editor.messages.size() == 2; }));
    }
    // Sends and services both ends until the editor has `replies` messages.
    bool Send(RecordingEnd& editor, const char* text, size_t replies)
    {
        editor.SendText(editor.lastPeer, text);
        // With replies 0 the condition holds at once and the text is only queued: a later pump or
        // Settle delivers it.
        return PumpUntil({&server, &editor}, [&] { return editor.messages.size() >= replies; });
    }
    // A fixed 30 passes, for cases where the expected outcome is that nothing happens, which no
    // condition can wait for.
    void Settle(RecordingEnd& editor)
    {
        for (int pass = 0; pass < 30; ++pass)
        {
            server.Service();
            editor.Service();
            nettest::Nap();
        }
    }

    CapturedLog log;
    FakeHost host;
    // host is declared before server, so it is built first and destroyed after the server that
    // points at it.
    Bv::ViewerBaseMonitorServer server{&host};
    int32_t port = 0;
};

TEST_F(Monitor, HandshakeMakesTheFirstHelloTheController)
{
    RecordingEnd editor;
    Hello(editor);
    // The welcome carries the platform and the version.
    EXPECT_EQ(editor.Texts()[1], "<Welcome=<Platform=\"Linux\"><Version=\"1.4.7\">>");
    RecordingEnd second;
    // A second editor arriving while the seat is taken is told <Bye> and disconnected, and the
    // first stays controller.
    ASSERT_TRUE(second.Connect("127.0.0.1", port));
    ASSERT_TRUE(PumpUntil({&server, &second}, [&] { return second.disconnections == 1; }));
    EXPECT_TRUE(second.Received("<Bye>"));
    EXPECT_TRUE(server.HasController());
}

TEST_F(Monitor, OnlyVersionOneIsAccepted)
{
    // A float, a higher version, a missing value and a quoted string are all refused.
    const char* const hellos[] = {"<HelloMonitor=<Version=1.0>>", "<HelloMonitor=<Version=2>>", "<HelloMonitor>",
                                  "<HelloMonitor=<Version=\"1\">>"};
    for (const char* hello : hellos)
    {
        SCOPED_TRACE(hello);
        RecordingEnd editor;
        Join(editor);
        editor.SendText(editor.lastPeer, hello);
        Settle(editor);
        // A refused hello seats nothing but does not disconnect at once.
        EXPECT_FALSE(server.HasController());
        EXPECT_EQ(editor.disconnections, 0);
        // Its next other message turns it away.
        editor.SendText(editor.lastPeer, "<StartSession>");
        EXPECT_TRUE(PumpUntil({&server, &editor}, [&] { return editor.disconnections == 1; }));
        EXPECT_EQ(host.starts, 0);
    }
}

// The packet's length bounds the message: a hello sent without its NUL is
// still a hello, and one cut short of its closing brackets is not.
TEST_F(Monitor, PacketLengthBoundsTheMessage)
{
    const std::string hello = "<HelloMonitor=<Version=1>>";
    struct Case
    {
        size_t length;
        bool controller;
    };
    // The cut one first: the whole one then takes the free seat.
    const Case cases[] = {{hello.size() - 2, false}, {hello.size(), true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        RecordingEnd editor;
        Join(editor);
        editor.SendRaw(editor.lastPeer, hello.data(), uint32_t(c.length));
        if (c.controller)
        {
            EXPECT_TRUE(PumpUntil({&server, &editor}, [&] { return server.HasController(); }));
            EXPECT_EQ(editor.disconnections, 0);
        }
        else
        {
            // A message that does not parse turns a stranger away.
            EXPECT_TRUE(PumpUntil({&server, &editor}, [&] { return editor.disconnections == 1; }));
            EXPECT_FALSE(server.HasController());
        }
    }
}

TEST_F(Monitor, TwoEditorsBothHearIdentAndTheLaterOneIsTurnedAway)
{
    RecordingEnd first, second;
    Join(first);
    // Both join before either says hello, so both have heard <Ident>. The second hello is turned
    // away only because the seat is already taken.
    Join(second);
    first.SendText(first.lastPeer, "<HelloMonitor=<Version=1>>");
    ASSERT_TRUE(PumpUntil({&server, &first, &second}, [&] { return server.HasController(); }));
    second.SendText(second.lastPeer, "<HelloMonitor=<Version=1>>");
    EXPECT_TRUE(PumpUntil({&server, &first, &second}, [&] { return second.disconnections == 1; }));
    EXPECT_EQ(first.disconnections, 0);
}

TEST_F(Monitor, SessionCommandsReachTheHost)
{
    RecordingEnd editor;
    Hello(editor);
    ASSERT_TRUE(Send(editor, "<SetSessionInput=<Environment=<Name=\"demo\">><Scene=\"level.nms\">>", 3));
    EXPECT_EQ(editor.Texts()[2], "<SetSessionInputOK>");
    EXPECT_EQ(host.environmentName, "Environment");
    // The scene's string value is recorded as sent.
    EXPECT_EQ(host.sceneValue, "level.nms");
    ASSERT_TRUE(Send(editor, "<SetSessionInput=<Scene=\"other.nms\">>", 4));
    EXPECT_EQ(host.environmentName, "");
    EXPECT_EQ(host.sceneValue, "other.nms");
    editor.SendText(editor.lastPeer, "<StartSession>");
    ASSERT_TRUE(PumpUntil({&server, &editor}, [&] { return host.starts == 1; }));
    editor.SendText(editor.lastPeer, "<EndSession>");
    // The editor's <EndSession> is queued first; the wait checks that the editor is then told
    // <EndSession>.
    server.EndSession();
    ASSERT_TRUE(PumpUntil({&server, &editor}, [&] { return editor.Received("<EndSession>"); }));
}

TEST_F(Monitor, SwitchesFollowTheValueRules)
{
    struct Case
    {
        const char* value;
        bool on;
    };
    // Nonzero numbers turn a switch on and zero turns it off, in both integer and float form. True
    // and False are read as words, and a quoted string is off.
    const Case cases[] = {{"1", true}, {"0", false}, {"2.5", true}, {"0.0", false}, {"True", true},
                          {"False", false}, {"\"yes\"", false}, {"-3", true}};
    RecordingEnd editor;
    Hello(editor);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Each flag starts opposite to the expected value, so each row has to change it.
        host.profiler = host.memoryProfiler = host.physics = !c.on;
        for (const char* name : {"ShowPerformanceProfiler", "ShowMemoryProfiler", "DebugPhysics"})
            editor.SendText(editor.lastPeer, (std::string("<") + name + "=" + c.value + ">").c_str());
        // Answered whatever the session does: marks the end of the switches.
        editor.SendText(editor.lastPeer, "<SetSessionInput>");
        // Counted before pumping, so the wait is for exactly the one <SetSessionInput> reply.
        const size_t count = editor.messages.size();
        ASSERT_TRUE(PumpUntil({&server, &editor}, [&] { return editor.messages.size() == count + 1; }));
        EXPECT_EQ(host.profiler, c.on);
        EXPECT_EQ(host.memoryProfiler, c.on);
        EXPECT_EQ(host.physics, c.on);
    }
}

TEST_F(Monitor, LosingTheControllerFreesTheSeat)
{
    RecordingEnd editor;
    Hello(editor);
    // The seat is freed only when the server sees the disconnect, and then a new editor can take
    // it.
    editor.DisconnectPeer(editor.lastPeer);
    ASSERT_TRUE(PumpUntil({&server, &editor}, [&] { return !server.HasController(); }));
    RecordingEnd next;
    Hello(next);
    EXPECT_TRUE(server.HasController());
}

TEST_F(Monitor, ControllerGarbageIsIgnoredAndEmptyPacketsAreHarmless)
{
    RecordingEnd editor;
    Hello(editor);
    // An unclosed string (15 bytes), a lone NUL, untagged text, and "<Start>\0<StepInto>" (18
    // bytes). The last one starts debugging, as IsDebuggingStarted shows, so the text before the
    // NUL is read as <Start>.
    const std::string packets[] = {std::string("<Unclosed=\"text", 15), std::string(1, '\0'), "no tag at all",
                                   std::string("<Start>\0<StepInto>", 18)};
    for (const std::string& p : packets)
        editor.SendRaw(editor.lastPeer, p.data(), uint32_t(p.size()));
    Settle(editor);
    EXPECT_TRUE(server.HasController());
    EXPECT_TRUE(server.IsDebuggingStarted());
    // A zero-length message handed straight to the handler leaves the controller seated.
    server.OnPeerMessage(server.GetController(), "", 0);
    EXPECT_TRUE(server.HasController());
}

TEST(MonitorTexts, OutgoingTextsAreGoldenAndReadBack)
{
    struct Case
    {
        std::string text;
        std::string written;
    };
    const std::string longText(10000, 'x');
    const Case cases[] = {
        {"index out of range", "index out of range"},
        {"the \"key\" is missing", "the \\\"key\\\" is missing"},
        {"C:\\scripts\\", "C:\\scripts\\\\"},
        {"a\\\"b", "a\\\\\\\"b"},
        {"a\\\\\"b", "a\\\\\\\"b"},
        {longText, longText},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 40));
        const nString message = MonitorServer::FormatDescription("VMException", c.text.c_str());
        EXPECT_EQ(std::string(message.GetText()), "<VMException=<Description=\"" + c.written + "\">>");
        nMetaTag tag;
        // The length passed includes the NUL, as on the wire. The value read back equals the
        // written form, not the original text.
        ASSERT_TRUE(MonitorServer::ParseMessage(message.GetText(), uint32_t(message.GetLength() + 1), tag));
        EXPECT_EQ(std::string(tag.GetName().GetText()), "VMException");
        nMetaTag* description = tag.GetTypedTag("Description", nVariant::TypeString);
        ASSERT_NE(description, nullptr);
        const char* value = "";
        description->GetValue().GetString(value);
        EXPECT_EQ(std::string(value), c.written);
    }
    EXPECT_STREQ(MonitorServer::FormatSource("a \"b\".nut", 7).GetText(),
                 "<SetDebugSource=<Source=\"a \\\"b\\\".nut\"><Line=7>>");
}

TEST(MonitorTexts, CallStackMarksTheCurrentFrame)
{
    nList<nScriptVM::CallStackEntry*> stack;
    nScriptVM::CallStackEntry inner{"main.nut", "OnUpdate", 10};
    nScriptVM::CallStackEntry outer{"lib \"x\".nut", "Run", 3};
    stack.InsertAfter(&inner, nullptr);
    stack.InsertAfter(&outer, nullptr);
    // Index 1 (outer, "Run") is the frame marked <IsCurrent>, and every frame is on a line of its
    // own. An empty stack gives only the wrapper.
    EXPECT_STREQ(MonitorServer::FormatCallStack(stack, 1).GetText(),
                 "<SetCallStack=\n"
                 "<Frame=<Source=\"main.nut\"><Function=\"OnUpdate\"><Line=10>>\n"
                 "<Frame=<Source=\"lib \\\"x\\\".nut\"><Function=\"Run\"><Line=3><IsCurrent>>\n"
                 ">");
    nList<nScriptVM::CallStackEntry*> empty;
    EXPECT_STREQ(MonitorServer::FormatCallStack(empty, 0).GetText(), "<SetCallStack=\n>");
}

TEST_F(Monitor, ScriptEventsAreReportedAndABreakpointWaitsForResume)
{
    RecordingEnd editor;
    Hello(editor);
    FakeVM* vm = new FakeVM;
    // The test holds one reference, released at the end. SetVM installs event hooks, and
    // SetVM(nullptr) removes them again.
    vm->AddRef();
    vm->stack.push_back({"scripts/main.nut", "OnUpdate", 12});
    FakeDebugger* debugger = new FakeDebugger;
    server.SetDebugger(debugger);
    server.SetVM(vm);
    ASSERT_NE(vm->GetEventHooks(), nullptr);
    // The second breakpoint has no Source, so only the first is kept.
    ASSERT_TRUE(Send(editor, "<SetBreakpoints=<Breakpoint=<Source=\"scripts/main.nut\"><Line=12>><Breakpoint=<Line=3>>>"
                             "",
                     2));
    Settle(editor);
    ASSERT_EQ(debugger->GetBreakpointCount(), 1u);

    // The controller answers from inside the wait: once the source arrived it
    // resumes the script.
    host.onPump = [&](int pumps) {
        editor.Service();
        if (editor.Received("<SetDebugSource=<Source=\"scripts/main.nut\"><Line=12>>") && !editor.Received("sent"))
        {
            editor.SendText(editor.lastPeer, "<Resume>");
            editor.messages.push_back("sent");
        }
        if (pumps > nettest::kMaxPasses)
            editor.DisconnectPeer(editor.lastPeer);
    };
    // A hook on a breakpoint line does not return until <Resume> arrives. Before it returns the
    // editor has been sent the source, the call stack with the current frame, and the locals.
    vm->GetEventHooks()->OnDebugHook(0, "scripts/main.nut", 12, "OnUpdate");
    EXPECT_FALSE(debugger->IsPaused());
    EXPECT_TRUE(editor.Received("<SetCallStack=\n<Frame=<Source=\"scripts/main.nut\"><Function=\"OnUpdate\"><Line=12><IsCurrent>>\n>"));
    EXPECT_TRUE(editor.Received("<SetStackFrameLocals=\n>"));
    EXPECT_TRUE(server.HasController());

    // A line without a breakpoint runs through.
    const int pumps = host.pumps;
    // A line without a breakpoint returns without pumping the host even once.
    vm->GetEventHooks()->OnDebugHook(0, "scripts/main.nut", 13, "OnUpdate");
    EXPECT_EQ(host.pumps, pumps);

    const size_t before = editor.messages.size();
    // The description is escaped as FormatDescription escapes it.
    vm->GetEventHooks()->OnVMKilled("stopped by \"Kill\"");
    ASSERT_TRUE(PumpUntil({&server, &editor}, [&] { return editor.messages.size() == before + 1; }));
    EXPECT_EQ(editor.Texts().back(), "<VMKill=<Description=\"stopped by \\\"Kill\\\"\">>");
    // A compiler error sends the failing source and line first, then a VMKill.
    vm->GetEventHooks()->OnCompilerError("expected ';'", "a.nut", 4);
    ASSERT_TRUE(PumpUntil({&server, &editor}, [&] { return editor.messages.size() == before + 3; }));
    EXPECT_EQ(editor.Texts()[before + 1], "<SetDebugSource=<Source=\"a.nut\"><Line=4>>");
    EXPECT_EQ(editor.Texts()[before + 2], "<VMKill=<Description=\"expected ';'\">>");
    server.SetVM(nullptr);
    EXPECT_EQ(vm->GetEventHooks(), nullptr);
    nSharedObject::Release(vm);
}

TEST_F(Monitor, StepCommandsSetTheDebuggerTargets)
{
    RecordingEnd editor;
    Hello(editor);
    FakeDebugger* debugger = new FakeDebugger;
    server.SetDebugger(debugger);
    debugger->depth = 3;
    struct Case
    {
        const char* command;
        int32_t target;
    };
    // With depth 3, StepOver aims at the same depth (3), StepOut at one less (2), and StepInto at
    // -1. Each command also unpauses the debugger.
    const Case cases[] = {{"<StepOver>", 3}, {"<StepOut>", 2}, {"<StepInto>", -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.command);
        debugger->SetPaused(true);
        editor.SendText(editor.lastPeer, c.command);
        ASSERT_TRUE(PumpUntil({&server, &editor}, [&] { return debugger->IsStepping() && !debugger->IsPaused(); }));
        EXPECT_EQ(debugger->GetStepTargetDepth(), c.target);
        Send(editor, "<Resume>", 0);
        Settle(editor);
        debugger->Attach(nullptr);
    }
    // StepOut at depth 0 targets 0, not -1.
    debugger->depth = 0;
    editor.SendText(editor.lastPeer, "<StepOut>");
    ASSERT_TRUE(PumpUntil({&server, &editor}, [&] { return debugger->IsStepping(); }));
    EXPECT_EQ(debugger->GetStepTargetDepth(), 0);
    debugger->depth = 3;
    editor.SendText(editor.lastPeer, "<SetDebugStackFrame=2>");
    ASSERT_TRUE(PumpUntil({&server, &editor}, [&] { return debugger->GetSelectedFrame() == 2; }));
    // Levels off the stack change nothing and refresh nothing.
    const int refreshes = debugger->refreshes;
    // The valid levels are 0 to depth-1. A negative level, a level equal to the depth, a very
    // large level and a quoted level are all refused without a refresh.
    for (const char* command : {"<SetDebugStackFrame=-1>", "<SetDebugStackFrame=3>", "<SetDebugStackFrame=1000000>",
                                "<SetDebugStackFrame=\"1\">"})
        editor.SendText(editor.lastPeer, command);
    // The <SetSessionInput> reply can only arrive after the four commands before it are handled.
    ASSERT_TRUE(Send(editor, "<SetSessionInput>", editor.messages.size() + 1));
    EXPECT_EQ(debugger->GetSelectedFrame(), 2);
    EXPECT_EQ(debugger->refreshes, refreshes);
    const size_t before = editor.messages.size();
    // The answer is FakeDebugger's fixed frame source.
    ASSERT_TRUE(Send(editor, "<RequestDebugStackFrameSource>", before + 1));
    EXPECT_EQ(editor.Texts().back(), "<SetDebugSource=<Source=\"scripts/main.nut\"><Line=12>>");
}

TEST_F(Monitor, ARuntimeExceptionWaitEndsOnResumeOrControllerLoss)
{
    RecordingEnd editor;
    Hello(editor);
    FakeVM* vm = new FakeVM;
    vm->AddRef();
    server.SetVM(vm);
    // The VM is in its exception state when the hook runs.
    vm->SetState(nScriptVM::StateException);
    host.onPump = [&](int pumps) {
        editor.Service();
        if (editor.Received("<VMException=<Description=\"bad \\\"index\\\"\">>") && !editor.Received("sent"))
        {
            editor.SendText(editor.lastPeer, "<Resume>");
            editor.messages.push_back("sent");
        }
        if (pumps > nettest::kMaxPasses)
            editor.DisconnectPeer(editor.lastPeer);
    };
    // The hook waits, pumping the host, until the editor's <Resume> arrives.
    vm->GetEventHooks()->OnRuntimeException("bad \"index\"");
    EXPECT_TRUE(editor.Received("sent"));
    EXPECT_TRUE(server.HasController());
    EXPECT_GT(host.pumps, 0);

    // This time the editor disconnects on the first pump, and losing the controller ends the wait
    // just as a resume would.
    host.onPump = [&](int) {
        editor.Service();
        editor.DisconnectPeer(editor.lastPeer);
    };
    vm->GetEventHooks()->OnRuntimeException("again");
    EXPECT_FALSE(server.HasController());
    server.SetVM(nullptr);
    nSharedObject::Release(vm);
}

TEST_F(Monitor, MountRequestsWithABadPortMountNothing)
{
    RecordingEnd editor;
    Hello(editor);
    const uint32_t roots = Bv::Platform::Get()->GetFileSystem()->GetRootCount();
    // Port 0, a port above 65535, a negative port, no port, and a quoted port. Not one of them
    // mounts anything, and no <RemoteFileSystemOk> is sent.
    const char* const requests[] = {"<MountRemoteFileSystem=<Port=0>>", "<MountRemoteFileSystem=<Port=70000>>",
                                    "<MountRemoteFileSystem=<Port=-5>>", "<MountRemoteFileSystem>",
                                    "<MountRemoteFileSystem=<Port=\"4000\">>"};
    for (const char* request : requests)
        editor.SendText(editor.lastPeer, request);
    Settle(editor);
    EXPECT_EQ(Bv::Platform::Get()->GetFileSystem()->GetRootCount(), roots);
    EXPECT_EQ(host.remote, nullptr);
    EXPECT_TRUE(log.Has("[!] Remote file system port 70000 is out of range."));
    // One of these requests is logged as a mount attempt on port -1 and still mounts nothing.
    EXPECT_TRUE(log.Has("[H] Mounting remote file system from 127.0.0.1 on port -1."));
    EXPECT_FALSE(editor.Received("<RemoteFileSystemOk>"));
}

TEST_F(Monitor, ASecondMountReplacesTheFirstInTheMountList)
{
    nettest::FakeFileServer files;
    files.AddFile("remote/hello.txt", "hello from the editor");
    ASSERT_TRUE(files.Start());
    RecordingEnd editor;
    Hello(editor);
    Bv::IO::FileSystem* fs = Bv::Platform::Get()->GetFileSystem();
    const uint32_t roots = fs->GetRootCount();
    const std::string request = "<MountRemoteFileSystem=<Port=" + std::to_string(files.port) + ">>";
    // The third reply is the mount's acknowledgement. The mount adds exactly one root, through
    // which the fake server's file loads.
    ASSERT_TRUE(Send(editor, request.c_str(), 3));
    EXPECT_EQ(editor.Texts()[2], "<RemoteFileSystemOk>");
    ASSERT_NE(host.remote, nullptr);
    EXPECT_EQ(fs->GetRootCount(), roots + 1);
    nArray<char> bytes;
    ASSERT_TRUE(fs->LoadFile(bytes, "remote/hello.txt", false));
    EXPECT_EQ(std::string(bytes.GetData(), bytes.GetCount()), "hello from the editor");

    Bv::IO::Cache* first = host.remote;
    nWeakPtr<Bv::IO::Base> firstWatch(first);
    // The same request mounts a new cache in place of the first, so the root count does not grow.
    ASSERT_TRUE(Send(editor, request.c_str(), 4));
    EXPECT_NE(host.remote, first);
    EXPECT_EQ(fs->GetRootCount(), roots + 1);
    // Unmounted and released: nothing holds the first one any more.
    EXPECT_FALSE(firstWatch.IsAlive());
}

TEST_F(Monitor, AFileServerThatNeverGrantsFailsTheMount)
{
    nettest::FakeFileServer files(false);
    ASSERT_TRUE(files.Start());
    RecordingEnd editor;
    Hello(editor);
    struct StatusLog : Bv::MonitorEventHandler
    {
        void OnStatus(const char* text) override { statuses->push_back(text); }
        std::vector<std::string>* statuses;
    };
    std::vector<std::string> statuses;
    StatusLog* handler = new StatusLog;
    handler->statuses = &statuses;
    server.SetEventHandler(handler);
    // The server is made to wait 150 for the grant, which the fake file server never sends.
    server.SetGrantWait(150);
    editor.SendText(editor.lastPeer, ("<MountRemoteFileSystem=<Port=" + std::to_string(files.port) + ">>").c_str());
    // The handler reports two statuses, the attempt and then the failure, and nothing is mounted.
    ASSERT_TRUE(PumpUntil({&server, &editor}, [&] { return statuses.size() == 2; }));
    EXPECT_EQ(statuses[0], "Connecting to file server");
    EXPECT_EQ(statuses[1], "File server connection failed");
    EXPECT_EQ(host.remote, nullptr);
    EXPECT_TRUE(log.Has("[H] Waiting for remote file system connection..."));
}

TEST(MonitorLink, BindAddressAndPortComeFromTheEnvironment)
{
    // Cleared first so that the defaults are tested, and cleared again at the end so that other
    // tests start from the defaults.
    unsetenv("ZEDEZIV_REMOTE_BIND");
    unsetenv("ZEDEZIV_REMOTE_PORT");
    EXPECT_STREQ(Bv::ViewerMonitorLink::GetBindAddress().GetText(), "127.0.0.1");
    EXPECT_EQ(Bv::ViewerMonitorLink::ResolveListenPort(999), 999);
    setenv("ZEDEZIV_REMOTE_BIND", "0.0.0.0", 1);
    EXPECT_STREQ(Bv::ViewerMonitorLink::GetBindAddress().GetText(), "0.0.0.0");
    struct Case
    {
        const char* text;
        int32_t port;
    };
    // Ports 1 to 65535 are taken as given. Zero, a value above 65535, trailing characters and a
    // negative value all fall back to the default passed in (999).
    const Case cases[] = {{"4567", 4567}, {"0", 999}, {"65536", 999}, {"12ab", 999}, {"-1", 999}, {"65535", 65535}};
    for (const Case& c : cases)
    {
        setenv("ZEDEZIV_REMOTE_PORT", c.text, 1);
        EXPECT_EQ(Bv::ViewerMonitorLink::ResolveListenPort(999), c.port) << c.text;
    }
    unsetenv("ZEDEZIV_REMOTE_BIND");
    unsetenv("ZEDEZIV_REMOTE_PORT");
}

} // namespace

namespace {

// "Main" of the steps fixture returns 5; line 12 is in Main, 2 in Leaf.
constexpr const char* kSteps = "@test/debug_steps.nut";

// Fails only if the call cannot begin or run. A result that is not an integer is returned as -1.
bool CallMain(ZedezivVM* vm, int64_t& result)
{
    nScriptValue value;
    if (!vm->BeginCall("Main", nullptr, nullptr) || !vm->Call(&value))
        return false;
    int value32 = 0;
    result = value.GetVariant().GetInt(value32) ? value32 : -1;
    return true;
}

// The server on a real VM running the steps fixture, a controller greeted
// and a breakpoint on Main's line 12.
class MonitorOnSteps : public Monitor
{
protected:
    // The VM is attached before the file runs, and the editor is greeted before the breakpoint is
    // set. Its fatal assertions end only this helper, hence ASSERT_NO_FATAL_FAILURE at each
    // caller.
    void ServeSteps(zztest::ScriptHarness& h, RecordingEnd& editor)
    {
        server.SetVM(h.vm);
        ASSERT_TRUE(h.vm->ExecuteFile(kSteps));
        Hello(editor);
        ASSERT_TRUE(Send(editor, "<SetBreakpoints=<Breakpoint=<Source=\"@test/debug_steps.nut\"><Line=12>>>", 2));
        Settle(editor);
        ASSERT_EQ(server.GetDebugger()->GetBreakpointCount(), 1u);
    }
};

} // namespace

TEST_F(MonitorOnSteps, AControllerLostMidBreakTakesItsBreakpointsAndStepWithIt)
{
    zztest::ScriptHarness h;
    RecordingEnd editor;
    ASSERT_NO_FATAL_FAILURE(ServeSteps(h, editor));
    ASSERT_EQ(server.GetDebugger()->GetBreakpointCount(), 1u);

    // At the pause the controller reads the stack and the locals, starts a
    // step and goes away without a word.
    bool gone = false;
    host.onPump = [&](int pumps) {
        editor.Service();
        if (!gone && editor.Received("<SetDebugSource=<Source=\"@test/debug_steps.nut\"><Line=12>>"))
        {
            editor.SendText(editor.lastPeer, "<StepOver>");
            editor.Service();
            editor.DisconnectPeer(editor.lastPeer);
            gone = true;
        }
        if (pumps > nettest::kMaxPasses)
            editor.DisconnectPeer(editor.lastPeer);
    };
    int64_t result = 0;
    ASSERT_TRUE(CallMain(h.vm, result));
    EXPECT_EQ(result, 5);
    EXPECT_TRUE(gone);
    // A substring search, since a locals message may hold other variables around the one checked.
    auto receivedPart = [&](const std::string& part) {
        for (const std::string& text : editor.Texts())
            if (text.find(part) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(receivedPart("<SetCallStack=\n<Frame=<Source=\"@test/debug_steps.nut\"><Function=\"Main\"><Line=12><IsCurrent>>\n"));
    EXPECT_TRUE(receivedPart("<Variable=<Name=\"b\">\n<ScriptType=\"Integer\">\n<Type=\"Integer\">\n<ValueString=\"4\">\n>"));
    // The script ran on if the step arrived or not; nothing of the old
    // controller is left.
    ASSERT_TRUE(PumpUntil({&server, &editor}, [&] { return !server.HasController(); }));
    EXPECT_FALSE(server.GetDebugger()->IsPaused());
    EXPECT_FALSE(server.GetDebugger()->IsStepping());
    // Losing the controller clears the pause, the step and all breakpoints.
    EXPECT_EQ(server.GetDebugger()->GetBreakpointCount(), 0u);

    // The next controller's session runs through the old breakpoint.
    RecordingEnd next;
    Hello(next);
    host.onPump = nullptr;
    const int pumps = host.pumps;
    ASSERT_TRUE(CallMain(h.vm, result));
    EXPECT_EQ(result, 5);
    EXPECT_EQ(host.pumps, pumps);
    server.SetVM(nullptr);
}

TEST_F(Monitor, InspectionWithoutAnOpenVMIsIgnoredWithOneLine)
{
    RecordingEnd editor;
    Hello(editor);
    zztest::ScriptHarness h;
    server.SetVM(h.vm);
    h.vm->Close();
    // SetDebugStackFrame needs a level, so it alone is sent with one (-1).
    const char* commands[] = {"RequestDebugStackFrameLocals", "RequestDebugCallStack", "SetDebugStackFrame",
                              "SetTopDebugStackFrame", "RequestDebugStackFrameSource", "StepInto", "StepOut"};
    for (const char* command : commands)
    {
        SCOPED_TRACE(command);
        const std::string text = std::string("<") + command + (std::string(command) == "SetDebugStackFrame" ? "=-1>" : ">");
        editor.SendText(editor.lastPeer, text.c_str());
        const std::string line = std::string("[*] Debugger command '") + command + "' ignored: no script VM is open.";
        ASSERT_TRUE(PumpUntil({&server, &editor}, [&] { return h.log.Has(line); }));
        // Each command is logged exactly once.
        EXPECT_EQ(h.log.Count(line), 1);
    }
    // Nothing was answered and the stepping was not started.
    ASSERT_TRUE(Send(editor, "<SetSessionInput>", 3));
    EXPECT_EQ(editor.Texts().back(), "<SetSessionInputOK>");
    EXPECT_FALSE(server.GetDebugger()->IsStepping());
    server.SetVM(nullptr);
}

// Hostile and odd messages while a script is held at a breakpoint: each
// gets one log line and changes nothing; the script then resumes normally.
TEST_F(MonitorOnSteps, HostileMessagesAtABreakpointAreLoggedOnceAndChangeNothing)
{
    zztest::ScriptHarness h;
    RecordingEnd editor;
    ASSERT_NO_FATAL_FAILURE(ServeSteps(h, editor));
    struct Case
    {
        std::string message;
        std::string line;
    };
    const std::string many = [] {
        std::string text = "<SetBreakpoints=";
        for (int i = 0; i <= 65536; ++i)
            text += "<Breakpoint=<Source=\"x.nut\"><Line=" + std::to_string(i) + ">>";
        return text + ">";
    }();
    const Case cases[] = {
        {"<Unclosed=\"text", "[*] Monitor message ignored: not one NML tag."},
        {"no tag at all", "[*] Monitor message ignored: not one NML tag."},
        {"<LaunchMissiles=1>", "[*] Monitor command 'LaunchMissiles' ignored: unknown command."},
        {"<SetDebugStackFrame=-1>", "[*] Debugger command 'SetDebugStackFrame' ignored: level -1 is not on the call stack."},
        {"<SetDebugStackFrame=1000000>",
         "[*] Debugger command 'SetDebugStackFrame' ignored: level 1000000 is not on the call stack."},
        {"<SetDebugStackFrame=\"0\">", "[*] Debugger command 'SetDebugStackFrame' ignored: the level is not an integer."},
        {many, "[*] Debugger command 'SetBreakpoints' ignored: more than 65536 breakpoints."},
        {"<SetBreakpoints=<Breakpoint=<Source=\"" + std::string(5000, 's') + "\"><Line=1>>>",
         "[*] Debugger command 'SetBreakpoints' ignored: a source is longer than 4096 characters."},
    };
    size_t next = 0;
    int32_t selected = -2;
    host.onPump = [&](int pumps) {
        editor.Service();
        if (!editor.Received("<SetDebugSource=<Source=\"@test/debug_steps.nut\"><Line=12>>"))
            return;
        // The selected frame is read at the first pump after the stop, before any case is sent.
        if (selected == -2)
            selected = server.GetDebugger()->GetSelectedFrame();
        // One message at a time, each answered by its line before the next.
        if (next < std::size(cases) && (next == 0 || h.log.Has(cases[next - 1].line)))
            editor.SendText(editor.lastPeer, cases[next++].message.c_str());
        else if (next == std::size(cases) && h.log.Has(cases[next - 1].line))
        {
            editor.SendText(editor.lastPeer, "<Resume>");
            ++next;
        }
        if (pumps > nettest::kMaxPasses)
            editor.DisconnectPeer(editor.lastPeer);
    };
    int64_t result = 0;
    ASSERT_TRUE(CallMain(h.vm, result));
    EXPECT_EQ(result, 5);
    EXPECT_EQ(next, std::size(cases) + 1);
    // Exactly one line per message.
    for (const Case& c : cases)
    {
        // Two cases share the "not one NML tag" line, so that line is expected twice.
        const auto same = std::count_if(std::begin(cases), std::end(cases), [&](const Case& other) { return other.line == c.line; });
        EXPECT_EQ(h.log.Count(c.line), int(same)) << c.line;
    }
    // Nothing changed: the controller, the breakpoint, the frame.
    EXPECT_TRUE(server.HasController());
    EXPECT_EQ(server.GetDebugger()->GetBreakpointCount(), 1u);
    EXPECT_EQ(server.GetDebugger()->GetSelectedFrame(), selected);
    EXPECT_FALSE(server.GetDebugger()->IsPaused());
    server.SetVM(nullptr);
}

namespace {

// Builds one frame line of the steps fixture in the layout FormatCallStack uses.
std::string StepsFrame(const char* function, int32_t line, bool current)
{
    return "<Frame=<Source=\"@test/debug_steps.nut\"><Function=\"" + std::string(function) + "\"><Line=" +
           std::to_string(line) + ">" + (current ? "<IsCurrent>" : "") + ">\n";
}

} // namespace

// Every script entry runs under the engine's guard frame; the editor sees the
// content's frames only, in the stack it is sent, the levels it may select
// and inspect, and the depth a step out of the outermost frame aims at.
TEST_F(MonitorOnSteps, TheEngineEntryGuardIsNoFrameOfTheContent)
{
    zztest::ScriptHarness h;
    RecordingEnd editor;
    ASSERT_NO_FATAL_FAILURE(ServeSteps(h, editor));
    // Sent with 0 replies; the wait that follows checks both breakpoints are set.
    Send(editor,
         "<SetBreakpoints=<Breakpoint=<Source=\"@test/debug_steps.nut\"><Line=2>>"
         "<Breakpoint=<Source=\"@test/debug_steps.nut\"><Line=12>>>",
         0);
    ASSERT_TRUE(PumpUntil({&server, &editor}, [&] { return server.GetDebugger()->GetBreakpointCount() == 2; }));

    // Leaf stops at its call and its first line, Main at line 12; the first
    // stop inspects Main's frame, the last steps out of Main.
    const std::string atLeaf = "<SetDebugSource=<Source=\"@test/debug_steps.nut\"><Line=2>>";
    const std::string atMain = "<SetDebugSource=<Source=\"@test/debug_steps.nut\"><Line=12>>";
    int answered = 0;
    host.onPump = [&](int pumps) {
        editor.Service();
        const auto texts = editor.Texts();
        const int leafStops = int(std::count(texts.begin(), texts.end(), atLeaf));
        if (answered == 0 && leafStops == 1)
        {
            for (const char* command : {"<SetDebugStackFrame=3>", "<SetDebugStackFrame=2>", "<RequestDebugStackFrameSource>",
                                        "<RequestDebugStackFrameLocals>", "<RequestDebugCallStack>", "<Resume>"})
                editor.SendText(editor.lastPeer, command);
            ++answered;
        }
        else if (answered == 1 && leafStops == 2)
        {
            editor.SendText(editor.lastPeer, "<Resume>");
            ++answered;
        }
        else if (answered == 2 && editor.Received(atMain))
        {
            editor.SendText(editor.lastPeer, "<StepOut>");
            ++answered;
        }
        if (pumps > nettest::kMaxPasses)
            editor.DisconnectPeer(editor.lastPeer);
    };
    int64_t result = 0;
    ASSERT_TRUE(CallMain(h.vm, result));
    EXPECT_EQ(result, 5);
    EXPECT_EQ(answered, 3);
    EXPECT_TRUE(server.HasController());

    const auto texts = editor.Texts();
    const std::string atLeafStack =
        "<SetCallStack=\n" + StepsFrame("Leaf", 2, true) + StepsFrame("Middle", 6, false) + StepsFrame("Main", 11, false) + ">";
    const std::string mainSelected =
        "<SetCallStack=\n" + StepsFrame("Leaf", 2, false) + StepsFrame("Middle", 6, false) + StepsFrame("Main", 11, true) + ">";
    const std::string atMainStack = "<SetCallStack=\n" + StepsFrame("Main", 12, true) + ">";
    // The leaf stack is sent at each of Leaf's two stops, and the stack with Main selected is sent
    // once, in answer to <RequestDebugCallStack>.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), atLeafStack), 2);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), mainSelected), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), atMainStack), 1);
    EXPECT_EQ(h.log.Count("[*] Debugger command 'SetDebugStackFrame' ignored: level 3 is not on the call stack."), 1);
    EXPECT_TRUE(editor.Received("<SetDebugSource=<Source=\"@test/debug_steps.nut\"><Line=11>>"));
    // Main's locals hold a = 1 and no x.
    const bool mainLocals = std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
        return text.rfind("<SetStackFrameLocals=\n", 0) == 0 &&
               text.find("<Variable=<Name=\"a\">\n<ScriptType=\"Integer\">\n<Type=\"Integer\">\n<ValueString=\"1\">\n>") !=
                   std::string::npos &&
               text.find("<Name=\"x\">") == std::string::npos;
    });
    EXPECT_TRUE(mainLocals);
    // Out of the outermost frame is out of the script: no event is that
    // shallow, so the step stays under way.
    EXPECT_EQ(server.GetDebugger()->GetStepTargetDepth(), 0);
    EXPECT_TRUE(server.GetDebugger()->IsStepping());
    server.SetVM(nullptr);
}

// A script failure holds the script for the editor, which reads the stack of
// the failing call: the content's frames, without the engine's guard.
TEST_F(Monitor, TheStackOfARuntimeExceptionHoldsTheContentsFramesOnly)
{
    zztest::ScriptHarness h;
    RecordingEnd editor;
    server.SetVM(h.vm);
    // The length is given as -1, and the buffer is named fail.nut, which is the source the
    // expected frames name.
    ASSERT_TRUE(h.vm->ExecuteBuffer("function Inner() {\n throw \"bad\";\n}\nfunction Outer() {\n Inner();\n}", -1,
                                    nullptr, "fail.nut"));
    Hello(editor);
    std::string stack;
    host.onPump = [&](int pumps) {
        editor.Service();
        const auto texts = editor.Texts();
        // Once the exception is reported, the editor asks for the call stack, keeps the reply,
        // then resumes.
        if (stack.empty() && editor.Received("<VMException=<Description=\"bad\">>"))
        {
            editor.SendText(editor.lastPeer, "<RequestDebugCallStack>");
            stack = "asked";
        }
        else if (stack == "asked" && texts.back().rfind("<SetCallStack=", 0) == 0)
        {
            stack = texts.back();
            editor.SendText(editor.lastPeer, "<Resume>");
        }
        if (pumps > nettest::kMaxPasses)
            editor.DisconnectPeer(editor.lastPeer);
    };
    // The call fails because the script throws, after the wait has ended.
    EXPECT_FALSE(h.vm->BeginCall("Outer", nullptr, nullptr) && h.vm->Call(nullptr));
    // Above the failing frame only the runtime's error handler may sit;
    // below the outermost one nothing.
    const std::string content = "<Frame=<Source=\"fail.nut\"><Function=\"Inner\"><Line=2>>\n"
                                "<Frame=<Source=\"fail.nut\"><Function=\"Outer\"><Line=5>>\n>";
    ASSERT_GE(stack.size(), content.size());
    EXPECT_EQ(stack.substr(stack.size() - content.size()), content) << stack;
    EXPECT_EQ(stack.find("(script entry)"), std::string::npos) << stack;
    server.SetVM(nullptr);
}
