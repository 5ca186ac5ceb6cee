#pragma once

#include "script/base/nScriptVM.h"

namespace Bv {

class ViewerBase;

// A local session's script failures, turned into message boxes.
class ViewerEventHookTable : public nScriptVM::EventHookTable
{
public:
    explicit ViewerEventHookTable(ViewerBase* viewer) : m_viewer(viewer) {}
    void OnDebugHook(int32_t, const char*, int32_t, const char*) override {}
    void OnVMKilled(const char* description) override;
    void OnCompilerError(const char* description, const char* source, int32_t line) override;
    void OnRuntimeException(const char* description) override;

private:
    ViewerBase* m_viewer; // borrowed: the viewer whose session VM holds this table
};

} // namespace Bv
