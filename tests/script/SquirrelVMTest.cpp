/*
 * Tests the Squirrel implementation of the script VM through the harness. It covers opening and
 * closing, the call protocol and its stack balance, error states and how often they are reported,
 * running buffers and files, values crossing into scripts, reference counts of object handles,
 * slots, call stacks, coroutines, debug hooks, recursion limits and the entry watch. A call is
 * made with BeginCall, then any number of PushArg, then Call, and a refused BeginCall leaves
 * nothing to call. A raised error or Kill moves the VM into the exception or killed state, where
 * calls are refused but buffers and slot operations still run. Several tests read the raw stack
 * top to check that each step leaves it as it was.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/ScriptHarness.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "script/NativeBinding.h"
#include "script/ScriptEntryWatch.h"
#include "script/nSquirrelObject.h"

using zztest::RecordingHooks;
using zztest::ScriptHarness;

namespace {

// Calls a root function through the protocol with integer arguments.
bool CallWith(nScriptVM* vm, const char* name, std::vector<int> args, nScriptValue* result)
{
    // Returns false before pushing anything when BeginCall refuses, for an absent function or a VM
    // that is not in the normal state, so Call is only reached for a begun call.
    if (!vm->BeginCall(name, nullptr, nullptr))
        return false;
    for (int arg : args)
        vm->PushArg(nScriptValue(arg));
    return vm->Call(result);
}

int IntOf(const nScriptValue& value)
{
    // This starting value comes back unchanged if GetInt does not set i, which makes a non-integer
    // result stand out in a check.
    int i = -12345;
    value.GetVariant().GetInt(i);
    return i;
}

} // namespace

TEST(SquirrelVM, NameAndOpenState)
{
    nSquirrelVM vm;
    EXPECT_STREQ(vm.GetName(), "Squirrel");
    EXPECT_FALSE(vm.IsOpen());
    ASSERT_TRUE(vm.Open());
    EXPECT_TRUE(vm.IsOpen());
    vm.Close();
    EXPECT_FALSE(vm.IsOpen());
}

TEST(SquirrelVM, CallProtocolKeepsTheStackInEveryState)
{
    ScriptHarness h;
    HSQUIRRELVM v = h.Sq();
    ASSERT_TRUE(h.Run("function add(a, b) { return a + b; } function boom(a) { throw \"bad\"; }"));
    // The raw stack top is taken once the functions exist, and every later step is checked to
    // leave it at this value.
    const SQInteger top = sq_gettop(v);

    nScriptValue result;
    ASSERT_TRUE(CallWith(h.vm, "add", {2, 40}, &result));
    EXPECT_EQ(IntOf(result), 42);
    EXPECT_EQ(sq_gettop(v), top);

    // Absent function: silent, nothing pushed, no state change.
    EXPECT_FALSE(h.vm->BeginCall("absent", nullptr, nullptr));
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_TRUE(h.events.empty());

    // A raised error: state 1, one report, the stack as before the call.
    EXPECT_FALSE(CallWith(h.vm, "boom", {1}, nullptr));
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_EQ(h.vm->GetState(), nScriptVM::StateException);
    EXPECT_EQ(h.events, std::vector<std::string>({"exception bad"}));

    // State 1 refuses calls but still runs buffers and slot operations.
    EXPECT_FALSE(h.vm->BeginCall("add", nullptr, nullptr));
    EXPECT_TRUE(h.Run("x <- 5;"));
    nScriptValue x;
    EXPECT_TRUE(h.vm->GetSlot("x", x, nullptr));
    EXPECT_EQ(IntOf(x), 5);
    EXPECT_EQ(sq_gettop(v), top);

    // Later errors are not reported again.
    EXPECT_FALSE(h.Run("throw \"second\";"));
    EXPECT_EQ(h.events.size(), 1u);
}

TEST(SquirrelVM, KillReportsOnceAndRefusesCalls)
{
    ScriptHarness h;
    ASSERT_TRUE(h.Run("function f() { return 1; }"));
    // Kill reports once with its text, after which calls are refused while buffers still run, as
    // in the exception state.
    h.vm->Kill("stop");
    EXPECT_EQ(h.vm->GetState(), nScriptVM::StateKilled);
    EXPECT_EQ(h.events, std::vector<std::string>({"killed stop"}));
    EXPECT_FALSE(h.vm->BeginCall("f", nullptr, nullptr));
    EXPECT_TRUE(h.Run("y <- 1;"));
    // Close then Open: state 0 and scripts run again.
    h.vm->Close();
    ASSERT_TRUE(h.vm->Open());
    EXPECT_EQ(h.vm->GetState(), nScriptVM::StateNormal);
    ASSERT_TRUE(h.Run("function g() { return 7; }"));
    nScriptValue r;
    EXPECT_TRUE(CallWith(h.vm, "g", {}, &r));
    EXPECT_EQ(IntOf(r), 7);
}

TEST(SquirrelVM, CompileAndRuntimeFailuresAreReportedAndReturned)
{
    struct Case
    {
        const char* text;
        const char* event;
    };
    const Case cases[] = {
        {"local a = ;", "compile expression expected|case.nut|1"},
        {"\n\nfunction (", "compile expected 'IDENTIFIER'|case.nut|3"},
        {"throw \"plain\";", "exception plain"},
        {"throw 12;", "exception Unspecified runtime error"},
        {"throw {};", "exception Unspecified runtime error"},
        {"local t = {}; t.missing();", "exception the index 'missing' does not exist"},
    };
    for (const Case& c : cases)
    {
        ScriptHarness h;
        EXPECT_FALSE(h.vm->ExecuteBuffer(c.text, -1, nullptr, "case.nut")) << c.text;
        EXPECT_EQ(h.events, std::vector<std::string>({c.event})) << c.text;
    }
}

TEST(SquirrelVM, ExecuteFileReportsMissingFilesAndFailures)
{
    ScriptHarness h;
    EXPECT_TRUE(h.coreRan);
    EXPECT_FALSE(h.vm->ExecuteFile("@test/absent.nut"));
    EXPECT_TRUE(h.vm->ExecuteFile("@test/prints.nut"));
    EXPECT_TRUE(h.log.Has("[S] printed from a file\n"));
    EXPECT_FALSE(h.vm->ExecuteFile("@test/bad_syntax.nut"));
    ASSERT_EQ(h.events.size(), 1u);
    EXPECT_EQ(h.events[0].rfind("compile ", 0), 0u);
    EXPECT_NE(h.events[0].find("|@test/bad_syntax.nut|2"), std::string::npos) << h.events[0];
}

// A file run again is run again in full, from its current text, compiled
// the way the VM is debugging now; only unchanged text reuses its code.
TEST(SquirrelVM, FilesRunAgainFollowTheirTextAndTheDebugging)
{
    // The process id keeps parallel runs of this test from sharing a folder, which is mounted
    // under @again/ for ExecuteFile.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zz_script_files_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "again.nut";
    auto write = [&](const char* text) { std::ofstream(file, std::ios::trunc) << text; };
    Bv::Platform::Get()->GetFileSystem()->Mount(new Bv::IO::CFile(folder.c_str()), "@again/");
    {
        ScriptHarness h;
        // g_runs counts the runs; the first run starts from 0 because the slot does not exist yet.
        write("g_runs <- (\"g_runs\" in getroottable() ? g_runs : 0) + 1;\nfunction Value() {\n    return 1;\n}\n");
        ASSERT_TRUE(h.vm->ExecuteFile("@again/again.nut"));
        ASSERT_TRUE(h.vm->ExecuteFile("@again/again.nut"));
        // The second run of unchanged text ran in full again, so the count is 2.
        EXPECT_EQ(h.Eval("g_runs"), "2");
        EXPECT_EQ(h.Eval("Value()"), "1");
        write("g_runs <- g_runs + 10;\nfunction Value() {\n    return 2;\n}\n");
        ASSERT_TRUE(h.vm->ExecuteFile("@again/again.nut"));
        // The changed text ran as written: 2 + 10 gives 12, and Value now returns 2.
        EXPECT_EQ(h.Eval("g_runs"), "12");
        EXPECT_EQ(h.Eval("Value()"), "2");
        // Compiled without debug information first: under a debugger the
        // same text is compiled again, so its lines raise events.
        h.vm->SetEventHooks(new RecordingHooks(h.events), true);
        ASSERT_TRUE(h.vm->ExecuteFile("@again/again.nut"));
        nScriptValue result;
        ASSERT_TRUE(CallWith(h.vm, "Value", {}, &result));
        EXPECT_NE(std::find(h.events.begin(), h.events.end(), "debug l|Value"), h.events.end());
        // A text that no longer compiles fails, whatever ran before.
        write("function Value( {\n");
        EXPECT_FALSE(h.vm->ExecuteFile("@again/again.nut"));
        // 22 comes from the run under the debugger at the earlier step adding 10 to 12; the text
        // that failed to compile added nothing.
        EXPECT_EQ(h.Eval("g_runs"), "22");
    }
    // Unmounted before the folder is removed, so the mount never points at a missing folder.
    Bv::Platform::Get()->GetFileSystem()->UnmountPrefix("@again/");
    std::filesystem::remove_all(folder);
}

TEST(SquirrelVM, RuntimeErrorWithoutHooksIsLogged)
{
    ScriptHarness h;
    // With no hooks set, errors go to the log under this prefix instead of to an event.
    h.vm->SetEventHooks(nullptr, false);
    EXPECT_FALSE(h.Run("throw \"x\";"));
    EXPECT_TRUE(h.log.Has("[!] Squirrel Compiler Error: 'x'\n"));
}

TEST(SquirrelVM, ReplacedHookTableIsDestroyedThroughItsDestructor)
{
    ScriptHarness h;
    std::vector<std::string> first;
    bool destroyed = false;
    // The first hook table sets destroyed when its destructor runs, so replacing it shows whether
    // the VM deletes the old table.
    h.vm->SetEventHooks(new RecordingHooks(first, &destroyed), false);
    h.vm->SetEventHooks(new RecordingHooks(h.events), false);
    EXPECT_TRUE(destroyed);
}

TEST(SquirrelVM, PrintIsLoggedAtScriptLevelAndLongTextIsCut)
{
    ScriptHarness h;
    ASSERT_TRUE(h.Run("print(\"hello \" + 3); error(\"to error\");"));
    EXPECT_TRUE(h.log.Has("[S] hello 3\n"));
    EXPECT_TRUE(h.log.Has("[S] to error\n"));
    // Prints 5000 characters. The matching log line is the 4-character "[S] " prefix, 4095
    // characters of text and a newline, 4100 in all.
    ASSERT_TRUE(h.Run("local s = \"\"; for (local i = 0; i < 5000; ++i) s += \"a\"; print(s);"));
    bool found = false;
    for (const std::string& line : h.log.lines)
    {
        if (line.rfind("[S] aaaa", 0) == 0)
        {
            found = true;
            EXPECT_EQ(line.size(), 4u + 4095u + 1u);
        }
    }
    EXPECT_TRUE(found);
}

TEST(SquirrelVM, CallBegunWhilePreparingAnotherIsRefused)
{
    ScriptHarness h;
    HSQUIRRELVM v = h.Sq();
    ASSERT_TRUE(h.Run("function one(a) { return a; } function two() { return 2; }"));
    const SQInteger top = sq_gettop(v);
    // One call is being prepared. A second BeginCall is refused and logged, and the first call
    // still completes with its own argument and balanced stack.
    ASSERT_TRUE(h.vm->BeginCall("one", nullptr, nullptr));
    EXPECT_FALSE(h.vm->BeginCall("two", nullptr, nullptr));
    EXPECT_TRUE(h.log.Has("[!] Script call to 'two' refused"));
    h.vm->PushArg(nScriptValue(9));
    nScriptValue r;
    EXPECT_TRUE(h.vm->Call(&r));
    EXPECT_EQ(IntOf(r), 9);
    EXPECT_EQ(sq_gettop(v), top);
    // Pushes without a begun call are refused.
    EXPECT_FALSE(h.vm->PushArg(nScriptValue(1)));
    EXPECT_FALSE(h.vm->Call(nullptr));
    EXPECT_EQ(sq_gettop(v), top);
}

TEST(SquirrelVM, ValuesOfEveryKindCrossTheBoundary)
{
    ScriptHarness h;
    ASSERT_TRUE(h.Run("function echo(v) { return v; } function kind(v) { return typeof v; }"));
    struct Case
    {
        const char* name;
        nScriptValue* value;
        const char* type;
    };
    nScriptValue none;
    nScriptValue b(true);
    nScriptValue i(-7);
    nScriptValue f(1.5f);
    nScriptValue s("text");
    nVariant binary;
    binary.SetBinary(3, "abc");
    nScriptValue bin(binary);
    // A binary variant reaches the script as null.
    const Case cases[] = {
        {"none", &none, "null"}, {"bool", &b, "bool"},     {"int", &i, "integer"},
        {"float", &f, "float"},  {"string", &s, "string"}, {"binary", &bin, "null"},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(h.vm->BeginCall("kind", nullptr, nullptr));
        h.vm->PushArg(*c.value);
        nScriptValue r;
        ASSERT_TRUE(h.vm->Call(&r)) << c.name;
        EXPECT_STREQ(r.GetVariant().GetText(), c.type) << c.name;
    }
    // A null result is an owned handle of null.
    ASSERT_TRUE(h.vm->BeginCall("echo", nullptr, nullptr));
    h.vm->PushNullArg();
    nScriptValue r;
    ASSERT_TRUE(h.vm->Call(&r));
    // A null result comes back as an owned object handle, not as an empty variant.
    EXPECT_EQ(r.GetKind(), nScriptValue::KindObject);
    EXPECT_TRUE(r.IsOwned());
    EXPECT_EQ(static_cast<nSquirrelObject*>(r.GetObject())->GetSquirrelObject()._type, OT_NULL);
    // A 64-bit integer result keeps its low 32 bits.
    ASSERT_TRUE(h.vm->ExecuteBuffer("big <- 0x1FFFFFFFF;", -1, nullptr, "t"));
    nScriptValue big;
    ASSERT_TRUE(h.vm->GetSlot("big", big, nullptr));
    EXPECT_EQ(IntOf(big), -1);
}

TEST(SquirrelVM, HandlesHoldOneReferenceAndValuesOwnWhatTheyReceive)
{
    ScriptHarness h;
    HSQUIRRELVM v = h.Sq();
    ASSERT_TRUE(h.Run("t <- {}; function get() { return t; }"));
    // The test takes its own reference to the table through the raw API, so the baseline count
    // below includes it and cannot drop to zero during the checks.
    sq_pushroottable(v);
    sq_pushstring(v, "t", -1);
    sq_get(v, -2);
    HSQOBJECT table;
    sq_getstackobj(v, -1, &table);
    sq_addref(v, &table);
    sq_pop(v, 2);
    const SQUnsignedInteger base = sq_getrefcount(v, &table);
    {
        nScriptValue r;
        ASSERT_TRUE(h.vm->BeginCall("get", nullptr, nullptr));
        ASSERT_TRUE(h.vm->Call(&r));
        // An owned result holds exactly one more reference than the baseline.
        EXPECT_EQ(sq_getrefcount(v, &table), base + 1);
        // Assigning an int deletes the owned handle.
        r = 3;
        EXPECT_EQ(sq_getrefcount(v, &table), base);
        EXPECT_EQ(r.GetKind(), nScriptValue::KindVariant);
    }
    // GetObject returns a new handle that holds one reference until the handle is deleted.
    nScriptObject* handle = h.vm->GetObject("t", nullptr);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(sq_getrefcount(v, &table), base + 1);
    {
        // A value built from a handle only borrows it, so its destruction leaves the count alone.
        nScriptValue borrowed(handle);
        EXPECT_FALSE(borrowed.IsOwned());
    }
    EXPECT_EQ(sq_getrefcount(v, &table), base + 1);
    delete handle;
    EXPECT_EQ(sq_getrefcount(v, &table), base);
    // Drops the reference taken at the start.
    sq_release(v, &table);
}

TEST(SquirrelVM, SlotsTablesAndArrays)
{
    ScriptHarness h;
    nScriptObject* table = h.vm->NewTable();
    nScriptObject* array = h.vm->NewArray();
    ASSERT_TRUE(table && array);
    EXPECT_TRUE(h.vm->SetSlot("n", nScriptValue(4), table));
    EXPECT_TRUE(h.vm->ArrayAppend(nScriptValue("a"), array));
    EXPECT_TRUE(h.vm->ArrayAppend(nScriptValue(2.5f), array));
    EXPECT_TRUE(h.vm->SetSlot("arr", nScriptValue(array), table));
    EXPECT_TRUE(h.vm->SetSlot("tab", nScriptValue(table), nullptr));
    // The handles are deleted after being stored; the slots keep their own references, so the
    // script still reaches both. Here 4 + 2 gives 6, and "a" + 2.5 joins as text.
    delete array;
    delete table;
    EXPECT_EQ(h.Eval("tab.n + tab.arr.len()"), "6");
    EXPECT_EQ(h.Eval("tab.arr[0] + tab.arr[1]"), "a2.5");
    // In an instance only existing members are set.
    ASSERT_TRUE(h.Run("class C { a = 1; } inst <- C();"));
    nScriptObject* inst = h.vm->GetObject("inst", nullptr);
    ASSERT_NE(inst, nullptr);
    EXPECT_TRUE(h.vm->SetSlot("a", nScriptValue(5), inst));
    // Setting a member the instance lacks still returns true but adds no member.
    EXPECT_TRUE(h.vm->SetSlot("b", nScriptValue(6), inst));
    delete inst;
    EXPECT_EQ(h.Eval("inst.a"), "5");
    EXPECT_EQ(h.Eval("\"b\" in inst"), "false");
}

TEST(SquirrelVM, CallStackListsFramesInnermostFirst)
{
    ScriptHarness h;
    struct Probe
    {
        // Lists each entry as function:line, deleting every entry because GetCallStack hands them
        // out owned. The native's own frame comes first with line -1, and main is the buffer's top
        // level.
        static SQInteger Native(HSQUIRRELVM v)
        {
            nList<nScriptVM::CallStackEntry*> stack;
            nSquirrelVM::FromSquirrel(v)->GetCallStack(stack);
            std::string text;
            for (nScriptVM::CallStackEntry* e : stack)
            {
                text += std::string(e->function.GetText() ? e->function.GetText() : "") + ":" +
                        std::to_string(e->line) + " ";
                delete e;
            }
            sq_pushstring(v, text.c_str(), -1);
            return 1;
        }
    };
    // Registers probe in the root table through the raw API, naming the closure so its frame shows
    // as "probe".
    sq_pushroottable(h.Sq());
    sq_pushstring(h.Sq(), "probe", -1);
    sq_newclosure(h.Sq(), Probe::Native, 0);
    sq_setnativeclosurename(h.Sq(), -1, "probe");
    sq_newslot(h.Sq(), -3, SQFalse);
    sq_pop(h.Sq(), 1);
    ASSERT_TRUE(h.vm->ExecuteBuffer("function inner() {\n return probe();\n}\nfunction outer() { local r = inner(); return r; }", -1,
                                    nullptr, "stack.nut"));
    EXPECT_EQ(h.Eval("outer()"), "probe:-1 inner:2 outer:4 main:1 ");
}

TEST(SquirrelVM, ErrorsInsideCoroutinesFindTheirVM)
{
    ScriptHarness h;
    // An error thrown inside a coroutine still reaches this VM's hooks and is reported once.
    EXPECT_FALSE(h.Run("local t = newthread(function() { throw \"in thread\"; }); t.call();"));
    EXPECT_EQ(h.events, std::vector<std::string>({"exception in thread"}));
    ScriptHarness g;
    // Generators resume normally, summing 1 + 2 to 3.
    EXPECT_TRUE(g.Run("function gen() { yield 1; yield 2; } local n = 0; foreach (v in gen()) n += v; print(\"sum \" + n);"));
    EXPECT_TRUE(g.log.Has("[S] sum 3\n"));
}

TEST(SquirrelVM, DebugHookReportsCallsWhenDebugging)
{
    ScriptHarness h;
    h.vm->SetEventHooks(new RecordingHooks(h.events), true);
    ASSERT_TRUE(h.Run("function traced() { return 1; } traced();"));
    bool sawCall = false;
    for (const std::string& e : h.events)
        sawCall = sawCall || e == "debug c|traced";
    EXPECT_TRUE(sawCall);
}

TEST(SquirrelVM, EndlessRecursionEndsAsOneScriptError)
{
    // Both entry paths, running a buffer and a protocol call, must end an endless recursion with
    // this single report.
    const std::string overflow = "exception stack overflow, cannot resize stack while in  a metamethod";
    {
        ScriptHarness h;
        EXPECT_FALSE(h.Run("function down(n) { return 1 + down(n + 1); } down(0);"));
        EXPECT_EQ(h.events, std::vector<std::string>({overflow}));
    }
    {
        ScriptHarness h;
        ASSERT_TRUE(h.Run("function down(n) { return 1 + down(n + 1); }"));
        ASSERT_TRUE(h.vm->BeginCall("down", nullptr, nullptr));
        h.vm->PushArg(nScriptValue(0));
        EXPECT_FALSE(h.vm->Call(nullptr));
        EXPECT_EQ(h.events, std::vector<std::string>({overflow}));
    }
    // Deep but finite recursion still runs.
    ScriptHarness h;
    // A depth of 20000 still runs without any report.
    EXPECT_TRUE(h.Run("function depth(n) { return n == 0 ? 0 : 1 + depth(n - 1); } print(\"depth \" + depth(20000));"));
    EXPECT_TRUE(h.log.Has("[S] depth 20000\n"));
    EXPECT_TRUE(h.events.empty());
}

namespace {

nScriptVM* s_watchedVM = nullptr;
std::string s_namedDuringNative;
bool s_inNativeAfterInner = false;

// A native that runs another script entry and then goes on working, as a
// scene load running the new scene's scripts does.
SQInteger RunInnerThenLook(HSQUIRRELVM)
{
    // While mark is in scope the watch treats the running code as native, and the inner call below
    // enters and leaves the watch inside it.
    ScriptEntryWatch::NativeMark mark;
    CallWith(s_watchedVM, "inner", {}, nullptr);
    uint64_t sequence = 0;
    const char* name = nullptr;
    // After the inner entry returned, the running name must be the outer buffer's again.
    ScriptEntryWatch::GetRunning(sequence, name);
    s_namedDuringNative = name ? name : "(none)";
    s_inNativeAfterInner = ScriptEntryWatch::IsInNative();
    return 0;
}

} // namespace

// The quit watchdog names the running entry: after an inner entry returned,
// the outer entry's native still runs under the outer entry's name.
TEST(SquirrelVM, EntryWatchNamesTheOuterEntryAgainOnceAnInnerOneReturned)
{
    ScriptHarness h;
    s_watchedVM = h.vm;
    RegisterNativeFunction(h.Sq(), RunInnerThenLook, "RunInnerThenLook", ".");
    ASSERT_TRUE(h.Run("function inner() { return 1; }"));
    const std::string text = "RunInnerThenLook();";
    s_namedDuringNative.clear();
    ASSERT_TRUE(h.vm->ExecuteBuffer(text.c_str(), int32_t(text.size()), nullptr, "outer.nut"));
    EXPECT_EQ(s_namedDuringNative, "outer.nut");
    EXPECT_TRUE(s_inNativeAfterInner);

    // An outermost entry without a name does not borrow the last one's.
    uint64_t sequence = 0;
    const char* name = nullptr;
    // An outermost entry without a name counts as running but has no name. After Leave, nothing is
    // running.
    ScriptEntryWatch::Enter(nullptr);
    EXPECT_TRUE(ScriptEntryWatch::GetRunning(sequence, name));
    EXPECT_EQ(name, nullptr);
    ScriptEntryWatch::Leave();
    EXPECT_FALSE(ScriptEntryWatch::GetRunning(sequence, name));
    s_watchedVM = nullptr;
}
