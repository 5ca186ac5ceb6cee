#pragma once

#include <cstdint>

#include "core/nList.h"
#include "core/nSharedObject.h"
#include "core/nString.h"
#include "core/nVariant.h"

// What the viewer needs of a script VM. The script runtime supplies the real
// one; the viewer holds one reference per session.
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
        int32_t line = 0;
    };

    // Failures reported from inside script execution, on the VM's thread.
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

    virtual bool Open() = 0;
    virtual void Close() = 0;
    // The VM owns the table and deletes the previous one.
    void SetEventHooks(EventHookTable* table, bool debugging);
    EventHookTable* GetEventHooks() const { return m_hooks; }
    bool IsDebugging() const { return m_debugging; }
    // Every native function, constant and class.
    virtual void RegisterEngineBindings() = 0;
    virtual bool ExecuteFile(const char* path, int32_t table) = 0;
    virtual bool ExecuteBuffer(const char* text, int32_t length, int32_t table, const char* sourceName) = 0;
    // Creates or sets a global from a copy of the value.
    virtual bool SetSlot(const char* name, const nVariant& value, int32_t table) = 0;
    // Appends one entry per active call, innermost first; the list owns them.
    virtual void GetCallStack(nList<CallStackEntry*>& out) = 0;
    // Calls a root-table function by name; false when there is none.
    virtual bool CallRootFunction(const char* name) = 0;

    // Reports the reason to the hooks, then refuses to run anything more.
    void Kill(const char* reason);
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }

protected:
    virtual void OnHooksChanged(bool) {}

private:
    EventHookTable* m_hooks = nullptr;
    bool m_debugging = false;
    int32_t m_state = StateNormal;
};
