#pragma once

#include <squirrel.h>

#include "script/nScriptDebugger.h"

class nSquirrelVM;

// The debugger's questions answered by the Squirrel runtime: frames and
// locals are read from the VM whose event is being handled (a coroutine's
// own thread inside a coroutine), fetched from the session's VM at each use.
// Values are read raw: inspecting never runs script code.
class nSquirrelDebugger : public nScriptDebugger
{
public:
    // Elements shown per container at depth 0; deeper ones get less.
    static constexpr int32_t kElementBudget = 64;
    // A local, its children and its grandchildren; nothing below.
    static constexpr int32_t kMaxDepth = 3;
    // Characters of a string value shown before "...".
    static constexpr int32_t kMaxStringText = 1024;

    // Describes the native reference on the top of the stack.
    virtual void DescribeValue(nString& out, int32_t type);
    void GetCallStack(nList<nScriptVM::CallStackEntry*>& out) override;
    int32_t GetCallStackDepth() override;
    int32_t GetTopScriptFrame() override;
    void RefreshLocals() override;
    bool GetFrameSource(nString& source, int32_t& line) override;

    // The entry for the value on the top of the stack (left there); null
    // when it could not be allocated.
    DebuggerVariable* BuildVariable(const char* name, VariableList& list, int32_t depth);

protected:
    // Null when no Squirrel VM is open.
    HSQUIRRELVM GetHandle() const;

private:
    void BuildMembers(DebuggerVariable& entry, int32_t depth);
    void BuildInstanceMembers(DebuggerVariable& entry, int32_t depth);
    static void ClearRefreshedFlags(VariableList& list);
    static void Summarise(nScriptDebugger& debugger, DebuggerVariable& entry);
};
