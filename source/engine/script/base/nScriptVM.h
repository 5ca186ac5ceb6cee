#pragma once

#include <cstdint>

#include "core/nAutoPtr.h"
#include "core/nList.h"
#include "core/nSharedObject.h"
#include "core/nString.h"
#include "script/base/nScriptObject.h"
#include "script/base/nScriptValue.h"

// Every part of the engine that talks to scripts goes through this: running
// files and buffers, reading and writing slots, building tables and arrays,
// calling script functions, and telling the VM that an engine object died.
// The script runtime supplies the real one; the viewer holds one reference
// per session and script units one each.
class nScriptVM : public nSharedObject
{
public:
    enum State : int32_t
    {
        StateNormal = 0,
        StateException = 1, // an uncaught runtime exception happened
        StateKilled = 2,    // Kill was called
    };

    struct CallStackEntry
    {
        nString source;
        nString function;
        int32_t line = 0; // -1 for a native function
    };

    // Failures reported from inside script execution, on the VM's thread.
    // The VM owns the installed table and deletes it through this destructor.
    class EventHookTable
    {
    public:
        virtual ~EventHookTable() = default;
        virtual void OnDebugHook(int32_t event, const char* source, int32_t line, const char* function) = 0;
        virtual void OnVMKilled(const char* description) = 0;
        virtual void OnCompilerError(const char* description, const char* source, int32_t line) = 0;
        virtual void OnRuntimeException(const char* description) = 0;
    };

    nScriptVM() = default;
    ~nScriptVM() override;

    // Appends one entry per active call, innermost first; the caller deletes
    // them. The base clears (and deletes) what the list held.
    virtual void GetCallStack(nList<CallStackEntry*>& out);
    virtual const char* GetName() const = 0;
    // The VM owns the table and deletes the previous one.
    virtual void SetEventHooks(EventHookTable* table, bool debugging);
    EventHookTable* GetEventHooks() const { return m_hooks; }
    bool IsDebugging() const { return m_debugging; }

    // A new handle of the named slot of container (root table when null), or
    // null when there is none.
    virtual nScriptObject* GetObject(const char* name, nScriptObject* container) = 0;
    // Compiles and runs the text with the root table as "this". False when it
    // could not be compiled or raised an error (reported through the hooks).
    // The environment is not used.
    virtual bool ExecuteBuffer(const char* text, int32_t length, nScriptObject* environment, const char* source) = 0;
    // Loads the file through the file system and runs it; false when it is
    // missing or ExecuteBuffer failed.
    virtual bool ExecuteFile(const char* path, nScriptObject* environment = nullptr);
    virtual nScriptObject* NewTable() = 0;
    // Creates or sets a slot of container (root table when null) to a copy of
    // the value; in an instance, only an existing member is set.
    virtual bool SetSlot(const char* name, const nScriptValue& value, nScriptObject* container) = 0;
    virtual bool GetSlot(const char* name, nScriptValue& out, nScriptObject* container) = 0;
    virtual nScriptObject* NewArray() = 0;
    virtual bool ArrayAppend(const nScriptValue& value, nScriptObject* array) = 0;

    // The call protocol: BeginCall, then one push per argument, then Call.
    // Nothing else may run scripts in between. A false BeginCall pushed
    // nothing; a call begun while another is being prepared is refused.
    virtual bool BeginCall(const char* name, nScriptObject* function, nScriptObject* thisObject) = 0;
    bool PushArgument(const nScriptValue& value) { return PushArg(value); }
    virtual bool PushNullArg() = 0;
    virtual bool PushArg(const nScriptValue& value) = 0;
    // Runs the prepared call; result (when not null) receives the return value.
    virtual bool Call(nScriptValue* result) = 0;

    // Owners call this before an engine object goes away: every script
    // reference to it becomes a deleted one. Returns how many there were.
    virtual int32_t InvalidateObject(const void* object) = 0;

    virtual bool IsOpen() const = 0;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Every native function, constant and class; running it again replaces
    // each slot with an equal one.
    virtual void RegisterEngineBindings() {}
    // The runtime's own VM handle (an HSQUIRRELVM here), for plug-ins that
    // register natives with the runtime library directly; null when closed.
    virtual void* GetNativeVM() const { return nullptr; }
    // Runs work as one script entry when the runtime has such a thing (the
    // calls it makes then share what an entry costs); here it just runs.
    using EntryWork = void (*)(void* context);
    virtual void RunEntry(EntryWork work, void* context) { work(context); }

    // Reports the reason to the hooks, then refuses to call anything more.
    void Kill(const char* reason);
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }

protected:
    virtual void OnHooksChanged(bool) {}

private:
    nAutoPtr<EventHookTable> m_hooks;
    bool m_debugging = false;
    int32_t m_state = StateNormal;
};
