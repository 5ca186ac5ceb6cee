/*
 * Drives the script debugger through a real VM. DebugSession attaches a ZedezivVMDebugger and
 * installs a DebugDriver as the VM's event hooks. For each hook event, the driver asks the
 * debugger whether to pause; on a pause it calls the test's controller, which inspects the call
 * stack, frames, locals or the written locals message, and may issue a step command. Controllers
 * run inside the script call, so whatever they capture is filled in once Call returns. The tests
 * cover breakpoint messages and their limits, stepping sequences, frame selection, how locals are
 * rendered and bounded, change marks, coroutines, a breakpoint hit while a scene is destroyed, and
 * the descriptions of engine objects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../support/PlainItem.h"
#include "../support/ScriptHarness.h"
#include "audio/nSound.h"
#include "core/nMetaTag.h"
#include "core/nVector.h"
#include "script/NativeValues.h"
#include "script/ScriptSceneSubsystems.h"
#include "scene/nScene.h"
#include "script/base/nScriptedObject.h"
#include "script/ZedezivVMDebugger.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"
#include "script/ObjectDescriptions.h"
#include "physics/nPhysicShape.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"
#include "resources/nPicture.h"
#include "scene/nMCamera.h"
#include "scene/nMLight.h"
#include "scene/nMObject.h"
#include "scene/nMotion.h"
#include "scene/nMotionChannel.h"
#include "video/testing/nRecordingRenderer.h"

using zztest::ScriptHarness;

namespace {

// Names and texts may hold no buffer at all.
std::string Str(const nString& text) { return text.GetText() ? text.GetText() : ""; }


// Script fixtures; the breakpoint lines and expected positions used below refer to lines inside
// these files.
constexpr const char* kSteps = "@test/debug_steps.nut";
constexpr const char* kLocals = "@test/debug_locals.nut";

// Runs the debugger's per-event rule like the editor link does; a pause
// hands control to the test's controller, which answers with a command.
class DebugDriver : public nScriptVM::EventHookTable
{
public:
    using Controller = std::function<void(nScriptDebugger&, const char* source, int32_t line)>;
    DebugDriver(nScriptDebugger& debugger, Controller controller) : m_debugger(debugger), m_controller(controller) {}
    // Every script event passes through here; OnEvent decides whether it should stop for a
    // breakpoint or the step in progress.
    void OnDebugHook(int32_t, const char* source, int32_t line, const char*) override
    {
        // While a controller is running, further events are passed over, so one pause can never
        // nest inside another.
        if (m_holding || !m_debugger.OnEvent(source, line))
            return;
        m_holding = true;
        m_controller(m_debugger, source, line);
        // A controller that gave no command lets the script run on.
        if (m_debugger.IsPaused())
            m_debugger.Resume();
        m_holding = false;
    }
    // The remaining hooks are required by the table but play no part in these tests.
    void OnVMKilled(const char*) override {}
    void OnCompilerError(const char*, const char*, int32_t) override {}
    void OnRuntimeException(const char*) override {}

private:
    nScriptDebugger& m_debugger;
    Controller m_controller;
    // True only while the controller runs.
    bool m_holding = false;
};

struct DebugSession
{
    explicit DebugSession(DebugDriver::Controller controller)
    {
        // The debugger is attached before the driver is installed, so the first event already
        // reaches an attached debugger.
        debugger.Attach(h.vm);
        h.vm->SetEventHooks(new DebugDriver(debugger, std::move(controller)), true);
    }
    // Runs before the members are destroyed, so the hooks that refer to debugger are gone before
    // it is.
    ~DebugSession() { h.vm->SetEventHooks(nullptr, false); }
    bool Load(const char* path) { return h.vm->ExecuteFile(path); }
    void Breakpoint(const char* source, int32_t line) { debugger.AddBreakpoint(source, line); }
    // With the default step of -1 the function is called with no argument; a step of 0 or more is
    // passed as one int32 argument. The result is false when BeginCall fails.
    bool Call(const char* function, int step = -1)
    {
        if (!h.vm->BeginCall(function, nullptr, nullptr))
            return false;
        if (step >= 0)
            h.vm->PushArgument(nScriptValue(int32_t(step)));
        return h.vm->Call(nullptr);
    }
    ScriptHarness h;
    // Declared after h, so it is destroyed first.
    ZedezivVMDebugger debugger;
};

std::string Position(const char* source, int32_t line)
{
    // Formats a pause position, e.g. "a.nut" and 12 give "a.nut:12"; the golden sequences are
    // written in this form.
    return std::string(source) + ":" + std::to_string(line);
}

// Linear search by exact name. It returns the first match or nullptr, and the result points into
// the list it was given.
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
    // Skips null children and any tag not named "Variable"; the first whose Name string matches
    // exactly is returned.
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
    // "<missing>" stands for an absent tag, child or string; the locals table uses it for kinds
    // that write no ValueString.
    if (!found || !found->GetValue().GetString(text) || !text)
        return "<missing>";
    return text;
}

std::string Escaped(const std::string& text)
{
    // Runs the debugger's own escaping, so expected values compare with the written text as the
    // reader returns it.
    return nScriptDebugger::EscapeText(text.c_str()).GetText();
}

bool ParseOne(const nString& text, nMetaTag& out)
{
    const char* cursor = text.GetText();
    const char* end = cursor + text.GetLength();
    // Succeeds only when the parse consumes the whole text; any trailing characters fail it.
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
    // A null source finds the breakpoint stored with an empty source.
    EXPECT_NE(debugger.FindBreakpoint(nullptr, 7), nullptr);
    EXPECT_EQ(debugger.FindBreakpoint(nullptr, 12), nullptr);
    // A source asked about before it had breakpoints finds the ones added
    // since.
    EXPECT_EQ(debugger.FindBreakpoint("c.nut", 5), nullptr);
    debugger.AddBreakpoint("c.nut", 5);
    EXPECT_NE(debugger.FindBreakpoint("c.nut", 5), nullptr);
    EXPECT_EQ(debugger.FindBreakpoint("c.nut", 6), nullptr);
    // SetBreakpoints replaces the whole set, so c.nut:5, added one at a time, is gone after it.
    ASSERT_TRUE(debugger.SetBreakpoints(message));
    EXPECT_EQ(debugger.FindBreakpoint("c.nut", 5), nullptr);

    nMetaTag other;
    ASSERT_TRUE(ParseOne("<Breakpoints=<Breakpoint=<Source=\"c.nut\"><Line=1>>>", other));
    // A root named anything but SetBreakpoints is refused, and the two breakpoints from before
    // remain.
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
    // Both refusals leave the earlier set as it was.
    EXPECT_EQ(debugger.GetBreakpointCount(), 2u);
    EXPECT_NE(debugger.FindBreakpoint("a.nut", 12), nullptr);

    nMetaTag empty;
    ASSERT_TRUE(ParseOne("<SetBreakpoints>", empty));
    // An empty SetBreakpoints is accepted and clears every breakpoint.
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
    // Each case stops at its breakpoint and then gives its commands one per pause: three steps
    // give four pauses, two give three.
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
        // A fresh session per case, so no breakpoint or step carries over between cases.
        DebugSession s([&](nScriptDebugger& debugger, const char* source, int32_t line) {
            pauses.push_back(Position(source, line));
            if (next < c.commands.size())
                (debugger.*c.commands[next++])();
        });
        ASSERT_TRUE(s.Load(kSteps));
        // The breakpoint is set after Load, so executing the file itself raises no pause.
        s.Breakpoint(kSteps, c.breakpoint);
        ASSERT_TRUE(s.Call("Main"));
        std::string joined;
        for (const std::string& p : pauses)
            joined += p + " ";
        // Stores the joined positions in the test's XML output, which helps when a golden sequence
        // changes.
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
        // Only the first pause steps out; the second pause only records.
        if (pauses.size() == 1)
            debugger.StepOut();
    });
    ASSERT_TRUE(s.Load(kSteps));
    s.Breakpoint(kSteps, 12);
    ASSERT_TRUE(s.Call("Main"));
    // The second call reaches the breakpoint again; the step started during the first call still
    // counts as under way.
    ASSERT_TRUE(s.Call("Main"));
    // Nothing above Main raises an event: only the breakpoint stops again,
    // and the step is still under way there.
    ASSERT_EQ(pauses.size(), 2u);
    EXPECT_EQ(pauses[1], Position(kSteps, 12));
    // At the first pause no step had been given yet, so IsStepping is false there.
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
        // Only the first pause is examined; later pauses leave seen as it is.
        if (!seen.stack.empty())
            return;
        seen.depth = debugger.GetCallStackDepth();
        seen.top = debugger.GetTopScriptFrame();
        nList<nScriptVM::CallStackEntry*> stack;
        // The list is filled with heap entries that the caller deletes, as the loop does.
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
        // An index far past the depth and a negative one are both refused; the selection made just
        // before stays, which the test checks through selectedAfterRefusals.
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
    // A refused level is reported in the log with the level it was given.
    EXPECT_TRUE(s.h.log.Has("[*] Debugger command 'SetDebugStackFrame' ignored: level -1 is not on the call stack."));
}

namespace {

// Root slots the locals fixture reads: a native vector, a live item, a
// deleted one and a table of awkward texts.
void StoreGlobals(HSQUIRRELVM v, nMItem& live, nMItem& dead, const std::string& bigText)
{
    // The root table stays at the bottom while each key and value are pushed on top of it, so -3
    // always addresses the table.
    sq_pushroottable(v);
    sq_pushstring(v, "g_vector", -1);
    ASSERT_TRUE(PushVector(v, nVector(1.0f, 2.0f, 3.0f, 4.0f)));
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "g_live", -1);
    ASSERT_TRUE(PushItemReference(v, &live, objectTypeItem));
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "g_dead", -1);
    ASSERT_TRUE(PushItemReference(v, &dead, objectTypeItem));
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "g_odd", -1);
    // The nested table is filled the same way, with itself at -3. The outer sq_newslot then stores
    // it in the root under "g_odd", and the last pop removes the root.
    sq_newtable(v);
    const std::pair<std::string, std::string> slots[] = {
        {"say \"hi\"", "a\"b"}, {"tail\\", "back\\"}, {"esc\\\"", "x\\\"y"}, {"<tag>", "line\nbreak>"}, {"big", bigText},
    };
    for (const auto& slot : slots)
    {
        // Lengths are passed explicitly, so the quotes, backslashes, newline and angle brackets in
        // these texts are stored unchanged.
        sq_pushstring(v, slot.first.c_str(), SQInteger(slot.first.size()));
        sq_pushstring(v, slot.second.c_str(), SQInteger(slot.second.size()));
        sq_newslot(v, -3, SQFalse);
    }
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

} // namespace

TEST(ScriptDebugger, LocalsShowEveryKindWithinTheirBounds)
{
    // 100 KiB of text with a quote at index 10, so the first 1024 characters, which are all that
    // gets written, still include a character that needs escaping.
    std::string bigText(100 * 1024, 'x');
    bigText[10] = '"';
    std::string written;
    DebugSession s([&](nScriptDebugger& debugger, const char*, int32_t) {
        nString text;
        debugger.WriteStackFrameLocals(text);
        written = text.GetText();
    });
    zztest::PlainItem live("hero \"one\"");
    zztest::PlainItem dead("gone");
    StoreGlobals(s.h.Sq(), live, dead, bigText);
    // The dead item is invalidated before the script runs, so the local holding it shows as
    // "Deleted".
    ASSERT_EQ(s.h.vm->InvalidateObject(static_cast<nMItem*>(&dead)), 1);
    ASSERT_TRUE(s.Load(kLocals));
    s.Breakpoint(kLocals, 31);
    ASSERT_TRUE(s.Call("Locals", 0));
    ASSERT_FALSE(written.empty());
    // Inspection ran no script code: the class's "_get" never ran.
    EXPECT_EQ(s.h.Eval("g_getCalls"), "0");

    nMetaTag root;
    ASSERT_TRUE(ParseOne(written.c_str(), root)) << written.substr(0, 400);
    EXPECT_EQ(root.GetName(), "SetStackFrameLocals");
    struct Expect
    {
        const char* name;
        const char* scriptType;
        const char* type;
        const char* value;
    };
    const Expect table[] = {
        {"i", "Integer", "Integer", "3"},
        {"big", "Integer", "Integer", "1099511627776"},
        {"f", "Float", "Float", "0.5000"},
        {"flag", "Bool", "Bool", "True"},
        {"text", "String", "String", "plain"},
        {"nothing", "Null", "Null", "<missing>"},
        {"list", "Array", "Array", "{ Length=100, [...] }"},
        {"deep", "Table", "Table", "{ one }"},
        {"func", "Closure", "Function", "<missing>"},
        {"native", "NativeClosure", "C/C++", "<missing>"},
        {"vector", "Instance", "Vector", "{1.00, 2.00, 3.00, 4.00}"},
        {"live", "Instance", "Item", "(id='hero \"one\"', uid=-1, scripted=False, ...)"},
        {"dead", "Instance", "Deleted", "<missing>"},
        {"thing", "Instance", "Class Instance", "{ count=3, label=thing }"},
    };
    for (const Expect& e : table)
    {
        SCOPED_TRACE(e.name);
        const nMetaTag* variable = FindWritten(root, e.name);
        ASSERT_NE(variable, nullptr);
        EXPECT_EQ(StringOf(variable, "ScriptType"), e.scriptType);
        EXPECT_EQ(StringOf(variable, "Type"), e.type);
        // The link's escaping is what the reader hands back.
        EXPECT_EQ(StringOf(variable, "ValueString"), e.value[0] == '<' ? e.value : Escaped(e.value));
    }

    // Bounds: 64 elements of a local array, 32 one level down, nothing
    // below the grandchildren.
    const DebuggerVariable* list = nullptr;
    const DebuggerVariable* holder = nullptr;
    const DebuggerVariable* deep = nullptr;
    const DebuggerVariable* four = nullptr;
    const DebuggerVariable* five = nullptr;
    std::vector<std::string> fourNames;
    // A second session inspects the variable trees themselves rather than the written message.
    // After the call, list is only checked for being non-null, which shows the controller ran.
    DebugSession again([&](nScriptDebugger& debugger, const char*, int32_t) {
        list = Find(debugger.GetLocals(), "list");
        holder = Find(debugger.GetLocals(), "holder");
        deep = Find(debugger.GetLocals(), "deep");
        four = Find(debugger.GetLocals(), "four");
        five = Find(debugger.GetLocals(), "five");
        // An ASSERT in the lambda returns from the controller only; the driver then resumes.
        ASSERT_TRUE(list && holder && deep && four && five);
        // The array holds 100 elements, as the table's "Length=100" shows, but only the first 64
        // are listed, from "[0]" to "[63]".
        EXPECT_EQ(list->members.size(), 64u);
        EXPECT_EQ(list->members.front()->name, "[0]");
        EXPECT_EQ(list->members.back()->name, "[63]");
        ASSERT_EQ(holder->members.size(), 1u);
        EXPECT_EQ(holder->members[0]->members.size(), 32u);
        ASSERT_EQ(deep->members.size(), 1u);
        ASSERT_EQ(deep->members[0]->members.size(), 1u);
        EXPECT_TRUE(deep->members[0]->members[0]->members.empty());
        EXPECT_TRUE(deep->members[0]->members[0]->valueText.IsTextEmpty());
        // Summaries: four slots in full, a fifth as "...".
        std::string expectFour = "{ ";
        for (size_t k = 0; k < four->members.size(); ++k)
            expectFour += Str(four->members[k]->name) + "=" + Str(four->members[k]->valueText) +
                          (k + 1 < four->members.size() ? ", " : "");
        expectFour += " }";
        EXPECT_EQ(Str(four->valueText), expectFour);
        std::string expectFive = "{ ";
        // With five slots, only the first four appear before "... }".
        for (size_t k = 0; k < 4; ++k)
            expectFive += Str(five->members[k]->name) + "=" + Str(five->members[k]->valueText) + ", ";
        expectFive += "... }";
        EXPECT_EQ(Str(five->valueText), expectFive);
        // Every awkward text reads back whole; the long one is cut.
        nString text;
        debugger.WriteStackFrameLocals(text);
        nMetaTag parsed;
        ASSERT_TRUE(ParseOne(text, parsed));
        const nMetaTag* odd = FindWritten(parsed, "odd");
        ASSERT_NE(odd, nullptr);
        const nMetaTag* members = odd->GetTag("Members");
        ASSERT_NE(members, nullptr);
        const std::pair<std::string, std::string> slots[] = {
            {"say \"hi\"", "a\"b"},
            {"tail\\", "back\\"},
            {"esc\\\"", "x\\\"y"},
            {"<tag>", "line\nbreak>"},
            {"big", bigText.substr(0, 1024) + "..."},
        };
        for (const auto& slot : slots)
        {
            SCOPED_TRACE(slot.first);
            // Member names are looked up in escaped form, because the Name tags hold the escaped
            // text.
            EXPECT_EQ(StringOf(FindWritten(*members, Escaped(slot.first).c_str()), "ValueString"), Escaped(slot.second));
        }
    });
    // The second session has its own items; dead2 is never invalidated, so this session does not
    // check the deleted kind.
    zztest::PlainItem live2("again");
    zztest::PlainItem dead2("again");
    StoreGlobals(again.h.Sq(), live2, dead2, bigText);
    ASSERT_TRUE(again.Load(kLocals));
    again.Breakpoint(kLocals, 31);
    ASSERT_TRUE(again.Call("Locals", 0));
    EXPECT_NE(list, nullptr);
}

TEST(ScriptDebugger, ChangedValuesAreMarkedAcrossPauses)
{
    // Stepping over the assignments: each pause marks what the line before
    // it changed, a NaN always counts as changed and a change of kind does
    // not.
    std::vector<std::string> marks;
    std::string bigValue;
    DebugSession s([&](nScriptDebugger& debugger, const char*, int32_t) {
        std::string line;
        for (const auto& local : debugger.GetLocals())
            if (local->modified)
                line += Str(local->name) + " ";
        marks.push_back(line);
        if (const DebuggerVariable* big = Find(debugger.GetLocals(), "big"))
            bigValue = Str(big->valueText);
        // Three StepOver commands after the breakpoint pause give four pauses in all; after the
        // fourth, the script runs on.
        if (marks.size() < 4)
            debugger.StepOver();
    });
    ASSERT_TRUE(s.Load(kLocals));
    s.Breakpoint(kLocals, 38);
    ASSERT_TRUE(s.Call("Changes"));
    // The first pause marks nothing; each later entry lists the locals the previous line changed,
    // in the order GetLocals gives them.
    const std::vector<std::string> golden = {"", "r n ", "r big ", "r "};
    EXPECT_EQ(marks, golden);
    // The last value seen for big, taken at the final pause.
    EXPECT_EQ(bigValue, "1099511627777");
}

TEST(ScriptDebugger, InsideACoroutineTheCoroutinesFramesAreShown)
{
    std::vector<std::string> locals;
    std::string frame;
    DebugSession s([&](nScriptDebugger& debugger, const char*, int32_t) {
        for (const auto& local : debugger.GetLocals())
            locals.push_back(Str(local->name) + "=" + Str(local->valueText));
        nList<nScriptVM::CallStackEntry*> stack;
        debugger.GetCallStack(stack);
        // The head of the list is the innermost frame; inside the coroutine that is Worker, not
        // the function that started it.
        if (stack.GetHead())
            frame = Str(stack.GetHead()->GetValue()->function);
        for (nScriptVM::CallStackEntry* e : stack)
            delete e;
    });
    ASSERT_TRUE(s.Load("@test/debug_thread.nut"));
    s.Breakpoint("@test/debug_thread.nut", 3);
    ASSERT_TRUE(s.Call("RunWorker"));
    EXPECT_EQ(frame, "Worker");
    EXPECT_NE(std::find(locals.begin(), locals.end(), "inside=42"), locals.end());
    // A local of the code outside the coroutine is not among the locals shown.
    EXPECT_EQ(std::find(locals.begin(), locals.end(), "outside=1"), locals.end());
}

TEST(ScriptDebugger, ABreakpointInsideADyingSceneIsInspectedAndLeftSafely)
{
    struct FrameSeen
    {
        std::string function;
        std::vector<std::string> locals;
    };
    std::vector<FrameSeen> frames;
    std::vector<std::string> pauses;
    ScriptSceneSubsystems makers;
    // The scene makers are installed before the session is created and removed only after its
    // scope closes, so the session is gone by then.
    nSceneSubsystems::Install(&makers);
    {
        DebugSession s([&](nScriptDebugger& debugger, const char* source, int32_t line) {
            pauses.push_back(Position(source, line));
            if (pauses.size() == 1)
            {
                // Every frame's stack entry and locals, from the innermost out.
                nList<nScriptVM::CallStackEntry*> stack;
                debugger.GetCallStack(stack);
                int32_t level = 0;
                // Level counts from 0 at the innermost frame, matching the order of the list.
                for (nScriptVM::CallStackEntry* entry : stack)
                {
                    FrameSeen seen;
                    seen.function = entry->function.GetText() ? entry->function.GetText() : "";
                    // Each entry is deleted as soon as its name has been read.
                    delete entry;
                    EXPECT_TRUE(debugger.SetStackFrame(level++));
                    nString text;
                    debugger.WriteStackFrameLocals(text);
                    nMetaTag parsed;
                    // The locals message of every frame has to parse as a single tag, even while
                    // the scene is being destroyed.
                    EXPECT_TRUE(ParseOne(text, parsed));
                    for (const auto& local : debugger.GetLocals())
                        seen.locals.push_back(Str(local->name) + ":" + Str(local->typeName));
                    frames.push_back(seen);
                }
                // A single StepOut after the inspection; the later pauses only record their
                // position.
                debugger.StepOut();
            }
        });
        // The scene is created after the session, so the VM it uses already has the debugger
        // attached.
        nScene* scene = new nScene(s.h.vm);
        scene->AddRef();
        zztest::PlainItem* item = new zztest::PlainItem("doomed");
        scene->AddItem(item, true);
        const std::string units = "<ScriptedObject=<ScriptUnit=<ScriptPath=\"@test/debug_units.nut\"><Class=\"Doomed\">>>";
        nMetaTag root;
        const char* cursor = units.c_str();
        ASSERT_TRUE(nMetaTag::Parse(root, cursor, units.c_str() + units.size()));
        ASSERT_TRUE(item->GetScriptedObject()->FromMetaTag(root));
        s.Breakpoint("@test/debug_units.nut", 11);
        // The scene goes with its last reference: its items hear OnDelete
        // from inside the destructor.
        nSharedObject::Release(scene);
    }
    nSceneSubsystems::Install(nullptr);
    // Finish's call, line and return events all sit on the breakpoint's
    // line and stop during the step; the step ends back in OnDelete.
    const std::vector<std::string> golden = {"@test/debug_units.nut:11", "@test/debug_units.nut:11",
                                             "@test/debug_units.nut:11", "@test/debug_units.nut:8"};
    EXPECT_EQ(pauses, golden);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0].function, "Finish");
    EXPECT_EQ(frames[1].function, "OnDelete");
    const std::vector<std::string>& locals = frames[1].locals;
    EXPECT_NE(std::find(locals.begin(), locals.end(), "n:Integer"), locals.end());
    // The item held in kept may already be invalidated by then, so either kind is accepted.
    const bool keptShown = std::find(locals.begin(), locals.end(), "kept:Item") != locals.end() ||
                           std::find(locals.begin(), locals.end(), "kept:Deleted") != locals.end();
    EXPECT_TRUE(keptShown);
}

TEST(ScriptDebugger, EngineObjectsAreDescribedByKind)
{
    std::string shown;
    DebugSession s([&](nScriptDebugger& debugger, const char*, int32_t) {
        const DebuggerVariable* x = Find(debugger.GetLocals(), "x");
        shown = x ? Str(x->typeName) + " " + Str(x->valueText) : "<none>";
    });
    const char* text = "function Show(x) {\n    return x;\n}\n";
    ASSERT_TRUE(s.h.vm->ExecuteBuffer(text, -1, nullptr, "show.nut"));
    s.Breakpoint("show.nut", 2);

    // One object of every described kind, with values a wrong field would
    // not reproduce.
    nMetaTag tag;
    ASSERT_TRUE(ParseOne("<Settings=1>", tag));
    nScene* scene = new nScene(s.h.vm);
    scene->AddRef();
    scene->AddItem(new zztest::PlainItem("one"), true);
    scene->AddItem(new zztest::PlainItem("two"), true);
    nMCamera camera;
    camera.SetName("eye \"left\"");
    camera.SetFieldOfView(1.25f);
    nRecordingRenderer renderer;
    nMObject crate;
    crate.SetName("crate");
    nRenderGeometry* mesh = renderer.NewGeometry("meshes/crate.nml");
    crate.SetGeometry(mesh);
    nMObject empty;
    empty.SetName("empty");
    nMLight lamp;
    lamp.SetName("lamp");
    lamp.GetParameters().diffuseIntensity = 0.75f;
    lamp.GetParameters().specularIntensity = 0.125f;
    nMotion* motion = new nMotion;
    motion->AddRef();
    motion->SetName("walk");
    ASSERT_TRUE(motion->AddChannels(3));
    nCurvePoint* knot = new nCurvePoint;
    knot->time = 2.5f;
    // A knot at time 2.5 on one channel is what the motion's "length=2.50s" comes from.
    ASSERT_TRUE(motion->GetChannel(1)->AddKnot(knot));
    nPicture* picture = new nPicture(64, 32);
    picture->AddRef();
    nRenderTexture* texture = renderer.NewTexture("textures/wall.tga");
    texture->AddRef();
    // Gives the texture a size of 128 by 256 without pixel data, so the description has a width
    // and a height to show.
    ASSERT_TRUE(texture->Upload(nullptr, 128, 256, 0, 0, 0));
    nGeometry* geometry = new nGeometry;
    geometry->AddRef();
    geometry->name = "rock";
    ASSERT_TRUE(geometry->SetVertexCount(12));
    ASSERT_TRUE(geometry->materialSlots.Resize(2));
    nMaterial* material = new nMaterial;
    material->AddRef();
    material->name = "stone";
    nPhysicShape box;
    box.SetPrimitive(nVector(1.0f, 2.0f, 3.0f), nPhysicShapeType::Box);
    box.mass = 2.5f;
    nPhysicShape capsule;
    capsule.SetPrimitive(nVector(1.0f, 2.0f, 3.0f), nPhysicShapeType::Capsule);
    capsule.mass = 0.5f;

    struct Case
    {
        void* object;
        int32_t type;
        const char* expected;
    };
    // The expected texts show floats with two decimals: specular 0.125 appears as 0.12 and mass
    // 2.5 as 2.50.
    const Case cases[] = {
        {&tag, objectTypeMetatag, "Metatag (id='Settings', ...)"},
        {static_cast<nSharedObject*>(scene), objectTypeScene3d, "Scene3d (id='', items=2, ...)"},
        {static_cast<nMItem*>(&camera), objectTypeCamera, "Camera (id='eye \"left\"', uid=-1, fov=1.25, ...)"},
        {static_cast<nMItem*>(&crate), objectTypeObject, "Object (id='crate', uid=-1, geometry='meshes/crate.nml', ...)"},
        {static_cast<nMItem*>(&empty), objectTypeObject, "Object (id='empty', uid=-1, geometry='None', ...)"},
        {static_cast<nMItem*>(&lamp), objectTypeLight, "Light (id='lamp', uid=-1, diffuse=0.75, specular=0.12, ...)"},
        {static_cast<nSharedObject*>(motion), objectTypeMotion, "Motion (id='walk', channels=3, length=2.50s, ...)"},
        {static_cast<nSharedObject*>(picture), objectTypePicture, "Picture (w=64px, h=32px, ...)"},
        {static_cast<nSharedObject*>(texture), objectTypeTexture, "Texture (id='textures/wall.tga', w=128px, h=256px, ...)"},
        {static_cast<nSharedObject*>(geometry), objectTypeGeometry, "Geometry (id='rock', vertex=12, material=2, ...)"},
        {static_cast<nSharedObject*>(material), objectTypeMaterial, "Material (id='stone', ...)"},
        {&box, objectTypeColShape, "ColShape (type=Box, mass=2.50, ...)"},
        {&capsule, objectTypeColShape, "ColShape (type=..., mass=0.50, ...)"},
        // A reference whose object is not of its kind's class says nothing.
        {static_cast<nMItem*>(&camera), objectTypeLight, "Light ..."},
        {&tag, objectTypeRaytracer, "Raytracer ..."},
        {&tag, objectTypeMixer, "Mixer ..."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        shown.clear();
        ASSERT_TRUE(s.h.vm->BeginCall("Show", nullptr, nullptr));
        // The object is passed as a raw pointer with an explicit type, so a mismatched pair
        // reaches the describer unchanged.
        ASSERT_TRUE(s.h.vm->PushArgument(nScriptValue(c.object, c.type)));
        ASSERT_TRUE(s.h.vm->Call(nullptr));
        EXPECT_EQ(shown, c.expected);
    }

    // Sounds live in the audio library, which the runtime does not see: the
    // describer comes with the family that brings them, and shows a sound by
    // the path it was loaded from.
    nSound* sound = new nSound(nullptr, "sounds/beep \"two\".ogg", nullptr);
    sound->AddRef();
    // A material passed with the sound type gets only "Sound ...", like the other mismatched
    // kinds.
    const std::pair<nSharedObject*, const char*> sounds[] = {
        {sound, "Sound (id='sounds/beep \"two\".ogg')"},
        {material, "Sound ..."},
    };
    for (const auto& [object, expected] : sounds)
    {
        shown.clear();
        ASSERT_TRUE(s.h.vm->BeginCall("Show", nullptr, nullptr));
        ASSERT_TRUE(s.h.vm->PushArgument(nScriptValue(object, objectTypeSound)));
        ASSERT_TRUE(s.h.vm->Call(nullptr));
        EXPECT_EQ(shown, expected);
    }
    // The VM is closed before the objects are released, so no script value still refers to them.
    s.h.vm->Close();
    // The crate's geometry is cleared before the renderer that made it goes out of scope.
    crate.SetGeometry(nullptr);
    nSharedObject::Release(material);
    nSharedObject::Release(geometry);
    nSharedObject::Release(texture);
    nSharedObject::Release(picture);
    nSharedObject::Release(motion);
    nSharedObject::Release(sound);
    nSharedObject::Release(scene);
}
