/*
 * Runs Squirrel scripts with every entry made from inside an engine-owned guard. Open creates the
 * Squirrel VM with its libraries, handlers and a stack reserved once, plus a guard instance whose
 * "_get" metamethod is the native BoundedEntry. Each buffer, file or call goes through RunBounded,
 * which copies the function and its values into m_entryValues, pushes an EntryFrame and looks up a
 * key on the guard; BoundedEntry then pushes them again and calls from inside the metamethod.
 * Calls made while m_insideGuard is positive call directly. EnterScript and LeaveScript count
 * nesting around each run, and compiled file closures are cached by path until CloseSquirrel
 * releases them with the guard.
 */
#include "script/nSquirrelVM.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sqstdblob.h>
#include <sqstdio.h>
#include <sqstdmath.h>
#include <sqstdstring.h>
#include <sqstdsystem.h>

#include "core/Log.h"
#include "core/nArray.h"
#include "platform/Platform.h"
#include "platform/io/FileSystem.h"
#include "script/ScriptAllocationChecks.h"
#include "script/ScriptEntryWatch.h"
#include "script/ScriptMemory.h"
#include "script/ScriptNesting.h"

using Bv::Log;

namespace {

// The guard's frame is the engine's, not the script's: call stacks skip it.
constexpr const char* kEntryFrameName = "(script entry)";

// Used both by Compile, reported as a compiler error, and by the script-facing compilestring,
// where it becomes the thrown error.
constexpr const char* kNestedTooDeeply = "nested too deeply to compile";

} // namespace

// The ceiling is kept before any account exists, so a ceiling set before Open is the one
// OpenAccount receives.
nSquirrelVM::nSquirrelVM() : m_memoryCeiling(ScriptMemory::kDefaultCeiling)
{
    // ScriptMemory hands DescribeRunningScript the owner given to OpenAccount, which is this VM.
    ScriptMemory::SetDescriber(DescribeRunningScript);
}

nSquirrelVM::~nSquirrelVM()
{
    CloseSquirrel();
}

nSquirrelVM* nSquirrelVM::FromSquirrel(HSQUIRRELVM vm)
{
    // The shared pointer, not the per-thread one: a thread made by
    // "newthread" has no foreign pointer of its own.
    return vm ? static_cast<nSquirrelVM*>(sq_getsharedforeignptr(vm)) : nullptr;
}

// Coroutine threads share the opener's foreign pointer, so their allocations are charged to the
// same account as the main VM.
int32_t nSquirrelVM::MemoryAccountOf(HSQUIRRELVM vm)
{
    const nSquirrelVM* owner = FromSquirrel(vm);
    return owner ? owner->GetMemoryAccount() : ScriptMemory::kNoAccount;
}

bool nSquirrelVM::IsEntryFrame(const SQStackInfos& info)
{
    return info.funcname && std::strcmp(info.funcname, kEntryFrameName) == 0;
}

// Level 0 is the innermost frame, and sq_stackinfos fails past the outermost one, which ends the
// walk. Entries are heap-allocated and appended at the tail after whatever out already holds, so
// this VM's frames follow them innermost first.
void nSquirrelVM::AppendCallStack(HSQUIRRELVM vm, nList<CallStackEntry*>& out)
{
    SQStackInfos info;
    for (SQInteger level = 0; vm && SQ_SUCCEEDED(sq_stackinfos(vm, level, &info)); ++level)
    {
        if (IsEntryFrame(info))
            continue;
        CallStackEntry* entry = new CallStackEntry;
        entry->source = info.source ? info.source : "";
        entry->function = info.funcname ? info.funcname : "";
        entry->line = int32_t(info.line);
        out.InsertAfter(entry, out.GetTail());
    }
}

// Only non-guard frames are counted. For example, with a script frame at runtime level 0, the
// guard at 1 and a script frame at 2, shown level 1 skips the guard and returns runtimeLevel 2.
// shown increments on every non-guard frame, whether or not it matched.
bool nSquirrelVM::GetShownFrame(HSQUIRRELVM vm, int32_t level, SQStackInfos& info, SQInteger& runtimeLevel)
{
    if (!vm || level < 0)
        return false;
    int32_t shown = 0;
    for (SQInteger at = 0; SQ_SUCCEEDED(sq_stackinfos(vm, at, &info)); ++at)
    {
        if (IsEntryFrame(info))
            continue;
        if (shown++ == level)
        {
            runtimeLevel = at;
            return true;
        }
    }
    return false;
}

int32_t nSquirrelVM::CountShownFrames(HSQUIRRELVM vm)
{
    SQStackInfos info;
    int32_t shown = 0;
    for (SQInteger at = 0; vm && SQ_SUCCEEDED(sq_stackinfos(vm, at, &info)); ++at)
    {
        if (!IsEntryFrame(info))
            ++shown;
    }
    return shown;
}

// The value is stored as well as applied, so the account a later Open creates gets the same
// ceiling.
void nSquirrelVM::SetMemoryCeiling(uint64_t bytes)
{
    m_memoryCeiling = bytes;
    ScriptMemory::SetCeiling(m_memoryAccount, bytes);
}

// A second Open on an open VM returns true without making a new account. The scope charges
// everything allocated while opening (libraries, reserved stack, guard) to the new account.
bool nSquirrelVM::Open()
{
    if (m_vm)
        return true;
    m_memoryAccount = ScriptMemory::OpenAccount(m_memoryCeiling, this);
    ScriptMemory::Scope charged(m_memoryAccount);
    return OpenSquirrel();
}

bool nSquirrelVM::OpenSquirrel()
{
    m_vm = sq_open(1024);
    if (!m_vm)
        return false;
    // Both pointers name this object: the per-thread one for the main VM, the shared one so
    // threads created later still reach it through FromSquirrel.
    sq_setforeignptr(m_vm, this);
    sq_setsharedforeignptr(m_vm, this);
    sq_setcompilererrorhandler(m_vm, CompilerErrorHandler);
    sq_setprintfunc(m_vm, PrintHandler, PrintHandler);
    // sq_seterrorhandler takes the closure from the top of the stack and pops it.
    sq_newclosure(m_vm, RuntimeErrorHandler, 0);
    sq_seterrorhandler(m_vm);
    sq_enabledebuginfo(m_vm, IsDebugging() ? SQTrue : SQFalse);
    if (IsDebugging())
        sq_setnativedebughook(m_vm, DebugHook);
    // The root table stays on the stack while the libraries register into it, and the slot added
    // next replaces any compilestring already there.
    sq_pushroottable(m_vm);
    sqstd_register_bloblib(m_vm);
    sqstd_register_iolib(m_vm);
    sqstd_register_systemlib(m_vm);
    sqstd_register_mathlib(m_vm);
    sqstd_register_stringlib(m_vm);
    // The base library's compilestring, bounded like every other compile.
    sq_pushstring(m_vm, "compilestring", -1);
    sq_newclosure(m_vm, CompileString, 0);
    // A check of -2 requires at least "this" and the text; the mask lets "this" be anything and
    // requires the text and optional name to be strings.
    sq_setparamscheck(m_vm, -2, ".ss");
    sq_setnativeclosurename(m_vm, -1, "compilestring");
    sq_newslot(m_vm, -3, SQFalse);
    // Pops the root table pushed before the libraries.
    sq_pop(m_vm, 1);
    RegisterAllocationChecks(m_vm);
    // The stack every script runs in, made once: scripts run inside a
    // metamethod (RunBounded), where the runtime refuses to grow it.
    sq_reservestack(m_vm, kStackSlots);
    // Builds a class with the single slot "_get" bound to BoundedEntry and named as the entry
    // frame. Its instance is kept in m_entryGuard with a strong reference, so it survives when the
    // instance and class are popped. Looking up any missing key on it runs BoundedEntry.
    sq_newclass(m_vm, SQFalse);
    sq_pushstring(m_vm, "_get", -1);
    sq_newclosure(m_vm, BoundedEntry, 0);
    sq_setnativeclosurename(m_vm, -1, kEntryFrameName);
    sq_newslot(m_vm, -3, SQFalse);
    sq_createinstance(m_vm, -1);
    sq_getstackobj(m_vm, -1, &m_entryGuard);
    sq_addref(m_vm, &m_entryGuard);
    sq_pop(m_vm, 2);
    return true;
}

// Precondition: the function sits at -(params+1), with params values above it ("this" counted
// among them).
bool nSquirrelVM::RunBounded(int32_t params, bool keepResult)
{
    // 3.1 grows its stack without limit, so endless recursion would end in
    // memory exhaustion. Inside a metamethod it refuses to grow it instead
    // and raises an error: every script entry is made from the "_get" of a
    // guard instance, over a stack reserved once at Open.
    bool ran = false;
    // Already inside the metamethod, so the stack cannot grow and a direct call is bounded.
    if (m_insideGuard > 0)
        ran = SQ_SUCCEEDED(sq_call(m_vm, params, keepResult ? SQTrue : SQFalse, SQTrue));
    else
    {
        // m_entryValues works as a stack: a nested entry appends after start and shrinks back, so
        // this frame's range stays valid. The copies take no new references; the originals remain
        // on the stack below the guard until the caller resets it.
        const size_t start = m_entryValues.size();
        for (SQInteger i = -(params + 1); i < 0; ++i)
        {
            HSQOBJECT object;
            sq_getstackobj(m_vm, i, &object);
            m_entryValues.push_back(object);
        }
        ran = EnterGuard({start, params, keepResult, nullptr, nullptr});
        m_entryValues.resize(start);
    }
    // ReportUnhandledFailure checks the state itself, so an error the handler already reported is
    // not reported twice.
    if (!ran)
        ReportUnhandledFailure();
    return ran;
}

bool nSquirrelVM::EnterGuard(const EntryFrame& frame)
{
    // Pushing the guard and integer key 0 makes sq_get miss and run "_get", that is BoundedEntry,
    // which reads the frame pushed here from m_entryFrames.back().
    const SQInteger top = sq_gettop(m_vm);
    ScriptMemory::Scope charged(m_memoryAccount);
    m_entryFrames.push_back(frame);
    sq_pushobject(m_vm, m_entryGuard);
    sq_pushinteger(m_vm, 0);
    const bool ran = SQ_SUCCEEDED(sq_get(m_vm, -2));
    // The frame is popped on success and failure alike, before the stack is tidied.
    m_entryFrames.pop_back();
    // The result stays on top for a call that keeps it.
    if (ran && frame.keepResult)
        sq_remove(m_vm, -2);
    else
        sq_settop(m_vm, top);
    return ran;
}

// A normal state at this point means RuntimeErrorHandler never ran for this failure.
void nSquirrelVM::ReportUnhandledFailure()
{
    // The error of an overflow cannot reach the handler (no room left to
    // call it): report it here, once the stack has unwound.
    if (GetState() != StateNormal)
        return;
    // sq_getlasterror pushes the error value, which is popped after reporting.
    sq_getlasterror(m_vm);
    const SQChar* message = nullptr;
    if (SQ_FAILED(sq_getstring(m_vm, -1, &message)))
        message = "Unspecified runtime error";
    ReportRuntimeError(message);
    sq_pop(m_vm, 1);
}

// With no VM, or already inside a guard, work runs directly without being counted as an entry.
// Otherwise it is one entry named "script event", run through a frame whose params are 0 and whose
// work is set, so BoundedEntry calls work instead of a script function.
void nSquirrelVM::RunEntry(EntryWork work, void* context)
{
    if (!m_vm || m_insideGuard > 0)
    {
        work(context);
        return;
    }
    EnterScript("script event");
    EnterGuard({0, 0, false, work, context});
    LeaveScript();
}

SQInteger nSquirrelVM::BoundedEntry(HSQUIRRELVM vm)
{
    nSquirrelVM* self = FromSquirrel(vm);
    if (!self || self->m_entryFrames.empty())
        return sq_throwerror(vm, "Internal failure");
    // Copied by value because work or the call can push nested frames and reallocate
    // m_entryFrames.
    const EntryFrame frame = self->m_entryFrames.back();
    ++self->m_insideGuard;
    bool ran = true;
    if (frame.work)
        frame.work(frame.context);
    else
    {
        // The bound is inclusive so that the function and its params values are pushed: with
        // params 2, three objects are pushed, from start to start+2.
        for (size_t i = 0; i <= size_t(frame.params); ++i)
            sq_pushobject(vm, self->m_entryValues[frame.start + i]);
        // Raising errors lets RuntimeErrorHandler report a failure of the script.
        ran = SQ_SUCCEEDED(sq_call(vm, frame.params, frame.keepResult ? SQTrue : SQFalse, SQTrue));
    }
    // The counter drops on both paths before returning.
    --self->m_insideGuard;
    if (!ran)
        return SQ_ERROR;
    // A metamethod returns one value, so null is pushed when the call kept no result; EnterGuard
    // then discards it.
    if (!frame.keepResult)
        sq_pushnull(vm);
    return 1;
}

void nSquirrelVM::Close()
{
    CloseSquirrel();
}

// The cached closures and the guard are released while the VM is still alive, then every field is
// reset so a later Open starts fresh. The state returns to normal, so a reopened VM accepts calls
// again. The account is closed even if no VM was open.
void nSquirrelVM::CloseSquirrel()
{
    if (m_vm)
    {
        ForgetCompiledFiles();
        sq_release(m_vm, &m_entryGuard);
        sq_close(m_vm);
    }
    ScriptMemory::CloseAccount(m_memoryAccount);
    m_memoryAccount = ScriptMemory::kNoAccount;
    m_compiledFiles.clear();
    sq_resetobject(&m_entryGuard);
    m_entryValues.clear();
    m_entryFrames.clear();
    m_insideGuard = 0;
    m_vm = nullptr;
    m_eventVM = nullptr;
    m_pendingArgs = 0;
    m_callBase = -1;
    m_entryDepth = 0;
    SetState(StateNormal);
}

// Cached files record the debug setting they were compiled with, so after this changes ExecuteFile
// compiles them again.
void nSquirrelVM::OnHooksChanged(bool debugging)
{
    if (!m_vm)
        return;
    sq_enabledebuginfo(m_vm, debugging ? SQTrue : SQFalse);
    if (debugging)
        sq_setnativedebughook(m_vm, DebugHook);
}

// Must be paired with LeaveScript: m_entryDepth is what CanEnter bounds.
void nSquirrelVM::EnterScript(const char* name)
{
    ++m_entryDepth;
    ScriptEntryWatch::Enter(name);
}

void nSquirrelVM::LeaveScript()
{
    ScriptEntryWatch::Leave();
    // OnOutermostEntryDone runs only when the count returns to zero, for example once after an
    // event whose units made nested calls.
    if (--m_entryDepth == 0)
        OnOutermostEntryDone();
}

// Expects the closure on top of the stack; the root table becomes "this", so params is 1. The top
// is reset before LeaveScript, so the outermost-entry hook sees a clean stack.
bool nSquirrelVM::RunCompiled(SQInteger top, const char* source)
{
    sq_pushroottable(m_vm);
    EnterScript(source);
    const bool ran = RunBounded(1, false);
    sq_settop(m_vm, top);
    LeaveScript();
    return ran;
}

bool nSquirrelVM::ExecuteBuffer(const char* text, int32_t length, nScriptObject*, const char* source)
{
    if (!text || !m_vm)
        return false;
    // A negative length means the text ends at its first zero byte.
    const SQInteger size = length >= 0 ? SQInteger(length) : SQInteger(std::strlen(text));
    // Checked before compiling, so a refused entry pushes nothing.
    if (!CanEnter())
        return false;
    const SQInteger top = sq_gettop(m_vm);
    if (!Compile(text, size, source ? source : ""))
    {
        sq_settop(m_vm, top);
        return false;
    }
    return RunCompiled(top, source);
}

bool nSquirrelVM::ExecuteFile(const char* path, nScriptObject*)
{
    nArray<char> bytes;
    if (!path || !m_vm || !Bv::Platform::Get()->GetFileSystem()->LoadFile(bytes, path, true))
        return false;
    // An empty file gives an empty view rather than one over the array's data.
    const std::string_view text(bytes.GetCount() ? bytes.GetData() : "", bytes.GetCount());
    if (!CanEnter())
        return false;
    const SQInteger top = sq_gettop(m_vm);
    const auto found = m_compiledFiles.find(path);
    // The cache is used only when the text is byte-for-byte the same and was compiled with the
    // current debug setting. The map key's text serves as the source name, and it stays valid
    // while the entry exists.
    if (found != m_compiledFiles.end() && found->second.text == text && found->second.debugInfo == IsDebugging())
    {
        sq_pushobject(m_vm, found->second.closure);
        return RunCompiled(top, found->first.c_str());
    }
    if (!Compile(text.data(), SQInteger(text.size()), path))
    {
        sq_settop(m_vm, top);
        return false;
    }
    // A path already cached is always refreshed. A new path is stored only while fewer than
    // kMaxCompiledFiles are kept.
    if (found != m_compiledFiles.end() || m_compiledFiles.size() < kMaxCompiledFiles)
    {
        CompiledFile& entry = m_compiledFiles[path];
        // Drops the reference to the previous closure before taking one to the new closure, which
        // stays on the stack for RunCompiled.
        sq_release(m_vm, &entry.closure);
        sq_getstackobj(m_vm, -1, &entry.closure);
        sq_addref(m_vm, &entry.closure);
        entry.text.assign(text);
        entry.debugInfo = IsDebugging();
    }
    return RunCompiled(top, path);
}

bool nSquirrelVM::Compile(const char* text, SQInteger size, const char* source)
{
    // The compiler recurses on the thread's stack for every level a text
    // nests and has no bound of its own: a text deeper than this stack can
    // take is refused as a compile error before it overflows it.
    const int32_t line = ScriptNesting::FindTooDeep(text, size_t(size), ScriptNesting::UnitsForThisThread());
    if (line > 0)
    {
        // Sent through the same handler as compiler errors (column 0), so hooks report it like any
        // other compile failure.
        CompilerErrorHandler(m_vm, kNestedTooDeeply, source, line, 0);
        return false;
    }
    // Raising errors sends real compile failures to CompilerErrorHandler.
    return SQ_SUCCEEDED(sq_compilebuffer(m_vm, text, size, source, SQTrue));
}

SQInteger nSquirrelVM::CompileString(HSQUIRRELVM vm)
{
    const SQChar* text = nullptr;
    const SQChar* name = "unnamedbuffer";
    // Argument 1 is "this", 2 the text and 3 the optional name.
    sq_getstring(vm, 2, &text);
    if (sq_gettop(vm) > 2)
        sq_getstring(vm, 3, &name);
    const SQInteger size = sq_getsize(vm, 2);
    if (ScriptNesting::FindTooDeep(text, size_t(size), ScriptNesting::UnitsForThisThread()) > 0)
        return sq_throwerror(vm, kNestedTooDeeply);
    // Without raising errors the compiler handler is not called, and a native returning SQ_ERROR
    // throws the compile error into the calling script.
    return SQ_SUCCEEDED(sq_compilebuffer(vm, text, size, name, SQFalse)) ? 1 : SQ_ERROR;
}

void nSquirrelVM::ForgetCompiledFiles()
{
    for (auto& [path, entry] : m_compiledFiles)
        sq_release(m_vm, &entry.closure);
    m_compiledFiles.clear();
}

void nSquirrelVM::GetCallStack(nList<CallStackEntry*>& out)
{
    // The base class's entries come first, then this VM's frames.
    nScriptVM::GetCallStack(out);
    AppendCallStack(m_vm, out);
}

// Serves both print and error output. vsnprintf truncates text longer than the buffer to 4095
// characters.
void nSquirrelVM::PrintHandler(HSQUIRRELVM, const SQChar* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Bv::Log::Script() << text << "\n";
}

void nSquirrelVM::CompilerErrorHandler(HSQUIRRELVM vm, const SQChar* description, const SQChar* source,
                                       SQInteger line, SQInteger)
{
    // Without event hooks, compile errors are not reported at all. The column is dropped.
    nSquirrelVM* self = FromSquirrel(vm);
    if (self && self->GetEventHooks())
        self->GetEventHooks()->OnCompilerError(description ? description : "", source ? source : "",
                                               int32_t(line));
}

SQInteger nSquirrelVM::RuntimeErrorHandler(HSQUIRRELVM vm)
{
    nSquirrelVM* self = FromSquirrel(vm);
    // Only the first error of a VM in normal state is reported; after that the handler does
    // nothing.
    if (!self || self->GetState() != StateNormal)
        return 0;
    const SQChar* message = nullptr;
    // Slot 2 holds the error value; a value that is not a string gets the generic message.
    if (sq_gettop(vm) < 2 || SQ_FAILED(sq_getstring(vm, 2, &message)))
        message = "Unspecified runtime error";
    self->ReportRuntimeError(message);
    // No sq_suspendvm: 3.1 refuses it from a native or leaves a suspended
    // VM; state 1 already refuses further calls.
    return 0;
}

void nSquirrelVM::ReportRuntimeError(const char* message)
{
    if (GetState() != StateNormal)
        return;
    // StateException makes BeginCall, Call and CallObjects refuse until Close resets the state.
    SetState(StateException);
    if (GetEventHooks())
        GetEventHooks()->OnRuntimeException(message);
    else
        Bv::Log::Error() << "Squirrel Compiler Error: '" << message << "'\n";
}

void nSquirrelVM::DescribeRunningScript(void* owner, char* out, uint32_t size)
{
    auto* self = static_cast<nSquirrelVM*>(owner);
    SQStackInfos info;
    for (SQInteger level = 0; self->m_vm && SQ_SUCCEEDED(sq_stackinfos(self->m_vm, level, &info)); ++level)
    {
        // Skips native frames (negative line) and the guard, so the first script frame from the
        // innermost wins. With none, out is left as it was.
        if (info.line < 0 || IsEntryFrame(info))
            continue;
        std::snprintf(out, size, " in '%s' line %d", info.source ? info.source : "", int(info.line));
        return;
    }
}

void nSquirrelVM::DebugHook(HSQUIRRELVM vm, SQInteger type, const SQChar* source, SQInteger line,
                            const SQChar* function)
{
    nSquirrelVM* self = FromSquirrel(vm);
    if (!self || !self->GetEventHooks())
        return;
    // The outer value is saved and restored, so a hook that causes further debug events on other
    // threads leaves GetEventVM correct when it returns.
    const HSQUIRRELVM outer = self->m_eventVM;
    self->m_eventVM = vm;
    self->GetEventHooks()->OnDebugHook(int32_t(type), source ? source : "", int32_t(line), function ? function : "");
    self->m_eventVM = outer;
}

void DumpCallStack(const char* reason, HSQUIRRELVM vm)
{
    Bv::Log::Out() << "[V] \n";
    Bv::Log::Out() << "[V] Call stack (" << (reason ? reason : "Requested") << "):\n";
    SQStackInfos info;
    int shown = 0;
    // Starts at level 1 to leave out level 0, the caller's own frame. Numbers count only the
    // frames listed, and a line of -1 marks a native frame.
    for (SQInteger level = 1; vm && SQ_SUCCEEDED(sq_stackinfos(vm, level, &info)); ++level)
    {
        if (nSquirrelVM::IsEntryFrame(info))
            continue;
        ++shown;
        char line[1024];
        if (!info.funcname)
            std::snprintf(line, sizeof line, "  %d: NOINFO", shown);
        else if (info.line == -1)
            std::snprintf(line, sizeof line, "  %d: %s() C/C++", shown, info.funcname);
        else
            std::snprintf(line, sizeof line, "  %d: %s() %s(%d)", shown, info.funcname,
                          info.source ? info.source : "", int(info.line));
        Bv::Log::Out() << "[V] " << line << "\n";
    }
    Bv::Log::Out() << "[V] \n";
}
