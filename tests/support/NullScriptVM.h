/*
 * A script VM stub whose lookups, new tables, arrays and calls all yield null or false, while
 * executing code and setting slots report success without doing anything; the open flag is its
 * only state.
 */
#pragma once
// A script VM that runs nothing: every operation refuses. Fakes of other
// suites derive from it and override only what they observe.

#include "script/base/nScriptVM.h"

namespace zztest {

class NullScriptVM : public nScriptVM
{
public:
    const char* GetName() const override { return "Null"; }
    nScriptObject* GetObject(const char*, nScriptObject*) override { return nullptr; }
    // Running a buffer or file reports success though nothing runs, so callers that check the
    // result carry on.
    bool ExecuteBuffer(const char*, int32_t, nScriptObject*, const char*) override { return true; }
    bool ExecuteFile(const char*, nScriptObject*) override { return true; }
    nScriptObject* NewTable() override { return nullptr; }
    bool SetSlot(const char*, const nScriptValue&, nScriptObject*) override { return true; }
    bool GetSlot(const char*, nScriptValue&, nScriptObject*) override { return false; }
    nScriptObject* NewArray() override { return nullptr; }
    bool ArrayAppend(const nScriptValue&, nScriptObject*) override { return false; }
    bool BeginCall(const char*, nScriptObject*, nScriptObject*) override { return false; }
    bool PushNullArg() override { return false; }
    bool PushArg(const nScriptValue&) override { return false; }
    bool Call(nScriptValue*) override { return false; }
    int32_t InvalidateObject(const void*) override { return 0; }
    bool IsOpen() const override { return m_open; }
    // Open always succeeds and sets the flag IsOpen reports until Close clears it.
    bool Open() override { return m_open = true; }
    void Close() override { m_open = false; }

private:
    bool m_open = false;
};

} // namespace zztest
