#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../support/PlainItem.h"
#include "../support/ScriptHarness.h"
#include "core/nMetaTag.h"
#include "core/nVector.h"
#include "script/NativeValues.h"
#include "script/ZedezivVMDebugger.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"

using zztest::ScriptHarness;

namespace {

constexpr const char* kSteps = "@test/debug_steps.nut";
constexpr const char* kLocals = "@test/debug_locals.nut";

// Runs the debugger's per-event rule like the editor link does; a pause
// hands control to the test's controller, which answers with a command.
class DebugDriver : public nScriptVM::EventHookTable
{
public:
    using Controller = std::function<void(nScriptDebugger&, const char* source, int32_t line)>;
    DebugDriver(nScriptDebugger& debugger, Controller controller) : m_debugger(debugger), m_controller(controller) {}
    void OnDebugHook(int32_t event, const char* source, int32_t line, const char*) override
    {
        if (getenv("DBGTRACE")) { nList<nScriptVM::CallStackEntry*> st; m_debugger.GetCallStack(st); std::string t; for (auto* e : st) { t += std::string(e->function.GetText()?e->function.GetText():"") + "@" + std::to_string(e->line) + " "; delete e; } printf("ev %c %s:%d depth=%d top=%d [%s]\n", char(event), source, line, m_debugger.GetCallStackDepth(), m_debugger.GetTopScriptFrame(), t.c_str()); }
        if (m_holding || !m_debugger.OnEvent(source, line))
            return;
        m_holding = true;
        m_controller(m_debugger, source, line);
        // A controller that gave no command lets the script run on.
        if (m_debugger.IsPaused())
            m_debugger.Resume();
        m_holding = false;
    }
    void OnVMKilled(const char*) override {}
    void OnCompilerError(const char*, const char*, int32_t) override {}
    void OnRuntimeException(const char*) override {}

private:
    nScriptDebugger& m_debugger;
    Controller m_controller;
    bool m_holding = false;
};

struct DebugSession
{
    explicit DebugSession(DebugDriver::Controller controller)
    {
        debugger.Attach(h.vm);
        h.vm->SetEventHooks(new DebugDriver(debugger, std::move(controller)), true);
    }
    ~DebugSession() { h.vm->SetEventHooks(nullptr, false); }
    bool Load(const char* path) { return h.vm->ExecuteFile(path); }
    void Breakpoint(const char* source, int32_t line) { debugger.AddBreakpoint(source, line); }
    bool Call(const char* function, int step = -1)
    {
        if (!h.vm->BeginCall(function, nullptr, nullptr))
            return false;
        if (step >= 0)
            h.vm->PushArgument(nScriptValue(int32_t(step)));
        return h.vm->Call(nullptr);
    }
    ScriptHarness h;
    ZedezivVMDebugger debugger;
};

std::string Position(const char* source, int32_t line)
{
    return std::string(source) + ":" + std::to_string(line);
}

const DebuggerVariable* Find(const nScriptDebugger::VariableList& list, const char* name)
{
    for (const auto& entry : list)
        if (entry->name == name)
            return entry.get();
    return nullptr;
}

// The message read back: exactly one tag, whose "Variable" children carry
// the names; returns the named variable's tag.
const nMetaTag* FindWritten(const nMetaTag& root, const char* name)
{
    for (nMetaTag* child : root.GetChildren())
    {
        if (!child || child->GetName() != "Variable")
            continue;
        const nMetaTag* tag = child->GetTag("Name");
        const char* text = nullptr;
        if (tag && tag->GetValue().GetString(text) && text && std::string(text) == name)
            return child;
    }
    return nullptr;
}

std::string StringOf(const nMetaTag* tag, const char* child)
{
    const nMetaTag* found = tag ? tag->GetTag(child) : nullptr;
    const char* text = nullptr;
    if (!found || !found->GetValue().GetString(text) || !text)
        return "<missing>";
    return text;
}

bool ParseOne(const nString& text, nMetaTag& out)
{
    const char* cursor = text.GetText();
    const char* end = cursor + text.GetLength();
    return nMetaTag::Parse(out, cursor, end) && cursor == end;
}

} // namespace

TEST(ScriptDebugger, BreakpointsMatchSourceCaseSensitivelyAndKeepOneOfEach)
{
    ZedezivVMDebugger debugger;
    nMetaTag message;
    const nString text = "<SetBreakpoints=<Breakpoint=<Source=\"a.nut\"><Line=12>><Breakpoint=<Source=\"a.nut\"><Line=12>>"
                         "<Breakpoint=<Line=3>><Breakpoint=<Source=\"b.nut\"><Line=\"4\">><Other=1>"
                         "<Breakpoint=<Source=\"\"><Line=7>>>";
    ASSERT_TRUE(ParseOne(text, message));
    ASSERT_TRUE(debugger.SetBreakpoints(message));
    EXPECT_EQ(debugger.GetBreakpointCount(), 2u);
    EXPECT_NE(debugger.FindBreakpoint("a.nut", 12), nullptr);
    EXPECT_EQ(debugger.FindBreakpoint("A.nut", 12), nullptr);
    EXPECT_EQ(debugger.FindBreakpoint("a.nut", 13), nullptr);
    EXPECT_NE(debugger.FindBreakpoint(nullptr, 7), nullptr);
    EXPECT_EQ(debugger.FindBreakpoint(nullptr, 12), nullptr);

    nMetaTag other;
    ASSERT_TRUE(ParseOne("<Breakpoints=<Breakpoint=<Source=\"c.nut\"><Line=1>>>", other));
    EXPECT_FALSE(debugger.SetBreakpoints(other));
    EXPECT_EQ(debugger.GetBreakpointCount(), 2u);

    // Beyond the bounds the message is refused whole.
    std::string longSource = "<SetBreakpoints=<Breakpoint=<Source=\"" + std::string(4097, 's') + "\"><Line=1>>>";
    nMetaTag tooLong;
    ASSERT_TRUE(ParseOne(longSource.c_str(), tooLong));
    EXPECT_FALSE(debugger.SetBreakpoints(tooLong));
    std::string many = "<SetBreakpoints=";
    for (int i = 0; i <= 65536; ++i)
        many += "<Breakpoint=<Source=\"m.nut\"><Line=" + std::to_string(i) + ">>";
    many += ">";
    nMetaTag tooMany;
    ASSERT_TRUE(ParseOne(many.c_str(), tooMany));
    EXPECT_FALSE(debugger.SetBreakpoints(tooMany));
    EXPECT_EQ(debugger.GetBreakpointCount(), 2u);
    EXPECT_NE(debugger.FindBreakpoint("a.nut", 12), nullptr);

    nMetaTag empty;
    ASSERT_TRUE(ParseOne("<SetBreakpoints>", empty));
    EXPECT_TRUE(debugger.SetBreakpoints(empty));
    EXPECT_EQ(debugger.GetBreakpointCount(), 0u);
}

TEST(ScriptDebugger, StepsFollowGoldenSequences)
{
    struct Case
    {
        const char* name;
        int32_t breakpoint;
        // The command given at each pause, in order; Resume after the last.
        std::vector<void (nScriptDebugger::*)()> commands;
        std::vector<int32_t> lines;
    };
    const Case cases[] = {
        {"into", 11, {&nScriptDebugger::StepInto, &nScriptDebugger::StepInto, &nScriptDebugger::StepInto}, {}},
        {"over", 11, {&nScriptDebugger::StepOver, &nScriptDebugger::StepOver}, {}},
        {"out", 2, {&nScriptDebugger::StepOut, &nScriptDebugger::StepOut, &nScriptDebugger::StepOut}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> pauses;
        size_t next = 0;
        DebugSession s([&](nScriptDebugger& debugger, const char* source, int32_t line) {
            pauses.push_back(Position(source, line));
            if (next < c.commands.size())
                (debugger.*c.commands[next++])();
        });
        ASSERT_TRUE(s.Load(kSteps));
        s.Breakpoint(kSteps, c.breakpoint);
        ASSERT_TRUE(s.Call("Main"));
        std::string joined;
        for (const std::string& p : pauses)
            joined += p + " ";
        RecordProperty(c.name, joined);
        if (std::string(c.name) == "into")
        {
            // Every step stops at the very next event: the call of Middle
            // (reported at its first line), that line, the call of Leaf.
            const std::vector<std::string> golden = {Position(kSteps, 11), Position(kSteps, 6), Position(kSteps, 6),
                                                     Position(kSteps, 2)};
            EXPECT_EQ(pauses, golden) << joined;
        }
        else if (std::string(c.name) == "over")
        {
            // The calls of line 11 run through.
            ASSERT_EQ(pauses.size(), 3u) << joined;
            EXPECT_EQ(pauses[1], Position(kSteps, 12));
            EXPECT_EQ(pauses[2], Position(kSteps, 13));
        }
        else
        {
            // Stopped at Leaf's call event; the breakpoint hits again at the
            // line event during the step; then out into Middle, and out of
            // Middle into Main.
            const std::vector<std::string> golden = {Position(kSteps, 2), Position(kSteps, 2), Position(kSteps, 7),
                                                     Position(kSteps, 12)};
            EXPECT_EQ(pauses, golden) << joined;
        }
    }
}

TEST(ScriptDebugger, AStepOutOfTheOutermostFrameNeverCompletesButABreakpointStillHits)
{
    std::vector<std::string> pauses;
    std::vector<bool> stepping;
    DebugSession s([&](nScriptDebugger& debugger, const char* source, int32_t line) {
        pauses.push_back(Position(source, line));
        stepping.push_back(debugger.IsStepping());
        if (pauses.size() == 1)
            debugger.StepOut();
    });
    ASSERT_TRUE(s.Load(kSteps));
    s.Breakpoint(kSteps, 12);
    ASSERT_TRUE(s.Call("Main"));
    ASSERT_TRUE(s.Call("Main"));
    // Nothing above Main raises an event: only the breakpoint stops again,
    // and the step is still under way there.
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_EQ(pauses[1], Position(kSteps, 12));
    EXPECT_FALSE(stepping[0]);
    EXPECT_TRUE(stepping[1]);
}

TEST(ScriptDebugger, FramesAreSelectedOnlyOnTheStack)
{
    struct Seen
    {
        int32_t depth = 0;
        int32_t top = 0;
        std::vector<std::string> stack;
        std::string frameSource;
        bool farLevel = true;
        bool negativeLevel = true;
        int32_t selectedAfterRefusals = 0;
        bool callerHasX = false;
    } seen;
    DebugSession s([&](nScriptDebugger& debugger, const char*, int32_t) {
        if (!seen.stack.empty())
            return;
        seen.depth = debugger.GetCallStackDepth();
        seen.top = debugger.GetTopScriptFrame();
        nList<nScriptVM::CallStackEntry*> stack;
        debugger.GetCallStack(stack);
        for (nScriptVM::CallStackEntry* e : stack)
        {
            seen.stack.push_back(std::string(e->function.GetText() ? e->function.GetText() : "") + "@" +
                                 std::to_string(e->line));
            delete e;
        }
        // Middle's frame: one up from Leaf.
        EXPECT_TRUE(debugger.SetStackFrame(seen.top + 1));
        nString source;
        int32_t line = 0;
        if (debugger.GetFrameSource(source, line))
            seen.frameSource = Position(source.GetText(), line);
        seen.callerHasX = Find(debugger.GetLocals(), "x") != nullptr;
        seen.farLevel = debugger.SetStackFrame(1000000);
        seen.negativeLevel = debugger.SetStackFrame(-1);
        seen.selectedAfterRefusals = debugger.GetSelectedFrame();
    });
    ASSERT_TRUE(s.Load(kSteps));
    s.Breakpoint(kSteps, 2);
    ASSERT_TRUE(s.Call("Main"));
    ASSERT_FALSE(seen.stack.empty());
    EXPECT_EQ(int32_t(seen.stack.size()), seen.depth);
    EXPECT_EQ(seen.stack[size_t(seen.top)], "Leaf@2");
    EXPECT_EQ(seen.frameSource, Position(kSteps, 6));
    EXPECT_TRUE(seen.callerHasX);
    EXPECT_FALSE(seen.farLevel);
    EXPECT_FALSE(seen.negativeLevel);
    EXPECT_EQ(seen.selectedAfterRefusals, seen.top + 1);
    EXPECT_TRUE(s.h.log.Has("[*] Debugger command 'SetDebugStackFrame' ignored: level -1 is not on the call stack."));
}
