#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <squirrel.h>

#include "script/base/nScriptVM.h"

class nSquirrelObject;

// The script VM over the Squirrel 3.1 runtime: standard libraries, print and
// error handlers, the call protocol with its stack discipline.
class nSquirrelVM : public nScriptVM
{
public:
    nSquirrelVM();
    ~nSquirrelVM() override;

    void GetCallStack(nList<CallStackEntry*>& out) override;
    const char* GetName() const override { return "Squirrel"; }
    nScriptObject* GetObject(const char* name, nScriptObject* container) override;
    bool ExecuteBuffer(const char* text, int32_t length, nScriptObject* environment, const char* source) override;
    // Runs the file's code compiled once per text: every script unit runs
    // its file at Setup, and a thousand units of one file would otherwise
    // each compile it and carry their own copy of its code.
    bool ExecuteFile(const char* path, nScriptObject* environment = nullptr) override;
    nScriptObject* NewTable() override;
    bool SetSlot(const char* name, const nScriptValue& value, nScriptObject* container) override;
    bool GetSlot(const char* name, nScriptValue& out, nScriptObject* container) override;
    nScriptObject* NewArray() override;
    bool ArrayAppend(const nScriptValue& value, nScriptObject* array) override;
    bool BeginCall(const char* name, nScriptObject* function, nScriptObject* thisObject) override;
    bool PushNullArg() override;
    bool PushArg(const nScriptValue& value) override;
    // A string argument of exactly length bytes, zero bytes included.
    bool PushStringArg(const char* bytes, size_t length);
    bool Call(nScriptValue* result) override;
    // An event's call of one script unit: function with thisObject, owner
    // and an optional extra argument, pushed straight from the values the
    // unit keeps, the result dropped. Call's rules hold (refused in a failed
    // VM or while another call is prepared, bounded nesting); it only skips
    // the steps Call needs to take arguments one by one, which every unit of
    // every frame would pay for.
    bool CallObjects(const char* name, const HSQOBJECT& function, const HSQOBJECT& thisObject, const HSQOBJECT& owner,
                     const nScriptValue* extra);
    int32_t InvalidateObject(const void*) override { return 0; }
    bool IsOpen() const override { return m_vm != nullptr; }
    bool Open() override;
    void Close() override;

    bool PushNull();
    virtual bool PushValue(const nScriptValue& value);
    // Kind 1 for booleans, integers, floats and strings; an owned handle for
    // anything else, null included.
    bool GetValue(SQInteger index, nScriptValue& out);

    HSQUIRRELVM GetSquirrelVM() const { return m_vm; }
    void* GetNativeVM() const override { return m_vm; }
    // The VM (main or a coroutine's thread) whose debug event is being
    // reported; the main VM outside events.
    HSQUIRRELVM GetEventVM() const { return m_eventVM ? m_eventVM : m_vm; }
    // The VM that opened this Squirrel VM or any of its threads; null for a
    // Squirrel VM this class did not open.
    static nSquirrelVM* FromSquirrel(HSQUIRRELVM vm);
    // Whether this is the engine's VM (ZedezivVM), which keeps the native
    // references; its FromSquirrel takes the opener for one only then.
    virtual bool IsEngineVM() const { return false; }

    // Every script entry runs under a guard frame of the engine's own; the
    // call stacks shown to content and editors skip it, so their levels
    // count the frames the content made, innermost first.
    static bool IsEntryFrame(const SQStackInfos& info);
    // Appends the vm's shown frames to out, innermost first.
    static void AppendCallStack(HSQUIRRELVM vm, nList<CallStackEntry*>& out);
    // The shown frame at level: its information and the runtime's own level
    // for it; false when the stack has fewer shown frames.
    static bool GetShownFrame(HSQUIRRELVM vm, int32_t level, SQStackInfos& info, SQInteger& runtimeLevel);
    // Shown frames on the vm's stack.
    static int32_t CountShownFrames(HSQUIRRELVM vm);
    // The account this VM's memory is charged to (see ScriptMemory).
    int32_t GetMemoryAccount() const { return m_memoryAccount; }
    // The account of the VM that opened vm; no account for a foreign one.
    static int32_t MemoryAccountOf(HSQUIRRELVM vm);
    // The ceiling of the VM's memory, from now on and for later opens;
    // tests lower it.
    void SetMemoryCeiling(uint64_t bytes);

    // Nested script entries (buffers run, calls made) in progress.
    int32_t GetEntryDepth() const { return m_entryDepth; }

    // Runs work as one script entry: the calls it makes share one guard
    // (see RunBounded) instead of paying for one each. Events use it for
    // the calls of all their units.
    void RunEntry(EntryWork work, void* context) override;

protected:
    void OnHooksChanged(bool debugging) override;
    // Called when the outermost script entry has returned.
    virtual void OnOutermostEntryDone() {}
    // Opens the Squirrel VM, charged to its own memory account.
    bool OpenSquirrel();
    // Closes the Squirrel VM; derived classes release what they hold first.
    void CloseSquirrel();

private:
    // Script entries (calls, buffers) nested inside each other at most; each
    // takes two of the runtime's 100 native-call levels.
    static constexpr int32_t kMaxEntryDepth = 32;
    // The stack scripts run in (16 bytes a slot, each written when it is
    // made, so 2 MB resident for every VM): about 25,000 nested calls of a
    // one-argument function; recursion beyond it is a script error.
    static constexpr SQInteger kStackSlots = SQInteger(1) << 17;

    // One script entry being made: its function and parameters.
    struct EntryFrame
    {
        size_t start;
        int32_t params;
        bool keepResult;
        EntryWork work;
        void* context; // borrowed: the caller's, for the entry's duration
    };

    // Calls the function below the params values on top of the stack from
    // inside the guard's metamethod; the result (or null) lands on top.
    bool RunBounded(int32_t params, bool keepResult);
    // Enters the guard's metamethod for the frame; false when what ran failed.
    bool EnterGuard(const EntryFrame& frame);
    // Reports a failure whose error never reached the handler.
    void ReportUnhandledFailure();
    // Runs the compiled code on top of the stack with the root table as
    // "this" and drops it.
    bool RunCompiled(SQInteger top, const char* source);
    // Compiles the text into a closure on top of the stack; false, with the
    // compiler error reported, when it does not compile or nests deeper than
    // the compiler can take on this thread's stack.
    bool Compile(const char* text, SQInteger size, const char* source);
    // compilestring(text, [name]) for scripts: the text's closure, or an
    // error when it does not compile or nests too deeply.
    static SQInteger CompileString(HSQUIRRELVM vm);
    void ForgetCompiledFiles();
    static SQInteger BoundedEntry(HSQUIRRELVM vm);

    // The first error of a running VM: state 1 and the hook (or the log).
    void ReportRuntimeError(const char* message);
    static void PrintHandler(HSQUIRRELVM vm, const SQChar* format, ...);
    static void CompilerErrorHandler(HSQUIRRELVM vm, const SQChar* description, const SQChar* source, SQInteger line,
                                     SQInteger column);
    static SQInteger RuntimeErrorHandler(HSQUIRRELVM vm);
    // Where the VM's script is, for the line that ends a runaway script.
    static void DescribeRunningScript(void* owner, char* out, uint32_t size);
    static void DebugHook(HSQUIRRELVM vm, SQInteger type, const SQChar* source, SQInteger line, const SQChar* function);
    void PushContainer(nScriptObject* container);
    void EnterScript(const char* name);
    void LeaveScript();
    // Drops what a begun call pushed and ends the preparation.
    void AbandonCall();
    // False, with the log line, while another call is being prepared.
    bool CanBeginCall(const char* name) const;
    // False, reporting the error, when one more entry would nest too deeply.
    bool CanEnter();

    HSQUIRRELVM m_vm = nullptr;
    int32_t m_memoryAccount = -1;
    uint64_t m_memoryCeiling;
    HSQUIRRELVM m_eventVM = nullptr;
    int32_t m_pendingArgs = 0;
    // The name given to BeginCall, for the entry Call makes.
    const char* m_callName = nullptr; // borrowed: the caller's text, until Call
    // Stack height before the call being prepared, or -1 when none is.
    SQInteger m_callBase = -1;
    int32_t m_entryDepth = 0;
    HSQOBJECT m_entryGuard = {OT_NULL, {nullptr}};
    std::vector<HSQOBJECT> m_entryValues;
    std::vector<EntryFrame> m_entryFrames;
    // Inside the guard's metamethod: the stack cannot grow, so calls made
    // now need no guard of their own.
    int32_t m_insideGuard = 0;

    // A file's code as last compiled, by path; used again only for the same
    // text compiled the same way (with or without debug information).
    struct CompiledFile
    {
        std::string text;
        bool debugInfo = false;
        HSQOBJECT closure = {OT_NULL, {nullptr}};
    };
    // Files kept at most; beyond it new paths are compiled at each run.
    static constexpr size_t kMaxCompiledFiles = 256;
    std::unordered_map<std::string, CompiledFile> m_compiledFiles;
};

// Logs the script call stack below the caller's own frame, titled with the
// reason ("Requested" when null).
void DumpCallStack(const char* reason, HSQUIRRELVM vm);
