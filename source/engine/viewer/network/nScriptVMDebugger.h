#pragma once

#include <cstdint>

#include "core/nList.h"
#include "core/nString.h"

class nMetaTag;
class nScriptVM;

// The script debugger the editor link relays to: the pause and step state and
// the breakpoints live here, the questions only the VM can answer (stack
// depth, frames, locals) are left to the script runtime's subclass.
class nScriptVMDebugger
{
public:
    struct SourceBreakpoint
    {
        nString source;
        int32_t line = 0;
    };
    using Maker = nScriptVMDebugger* (*)(nScriptVM* vm);

    nScriptVMDebugger() = default;
    virtual ~nScriptVMDebugger();
    nScriptVMDebugger(const nScriptVMDebugger&) = delete;
    nScriptVMDebugger& operator=(const nScriptVMDebugger&) = delete;

    // Frames on the VM's call stack, native ones included.
    virtual int32_t GetCallStackDepth() = 0;
    // The innermost level whose source is a script (not native); 0 when none.
    virtual int32_t GetTopScriptFrame() = 0;
    // Rebuilds the selected frame's locals.
    virtual void RefreshLocals() = 0;
    virtual void ClearLocals() = 0;
    // Appends one description per local of the selected frame.
    virtual void WriteLocals(nString& out) = 0;
    // The selected frame's source and line; false when the level is gone.
    virtual bool GetFrameSource(nString& source, int32_t& line) = 0;

    // Starts on a VM: locals cleared, not paused, not stepping, no target;
    // the breakpoints stay.
    void Attach(nScriptVM* vm);
    nScriptVM* GetVM() const { return m_vm; }

    // False, keeping the list, when the tag is not "SetBreakpoints".
    bool SetBreakpoints(const nMetaTag& message);
    const SourceBreakpoint* FindBreakpoint(const char* source, int32_t line) const;
    void AddBreakpoint(const char* source, int32_t line);
    uint32_t GetBreakpointCount() const { return m_breakpoints.GetCount(); }

    void HitBreakpoint(const char* source, int32_t line);
    // Follows the innermost script frame; true when the selection changed.
    bool FollowTopFrame();
    void CheckStep();
    void SetStackFrame(int32_t level);
    void Resume();
    void StepInto();
    void StepOver();
    void StepOut();
    // "<SetStackFrameLocals=\n" + locals + ">".
    void WriteStackFrameLocals(nString& out);

    bool IsPaused() const { return m_paused; }
    void SetPaused(bool paused) { m_paused = paused; }
    bool IsStepping() const { return m_stepping; }
    int32_t GetSelectedFrame() const { return m_selectedFrame; }
    int32_t GetStepTargetDepth() const { return m_stepTargetDepth; }

    // The script runtime installs how a debugger is made for its VMs; null
    // leaves the editor link without a debugger.
    static void InstallMaker(Maker maker);
    static nScriptVMDebugger* Make(nScriptVM* vm);

private:
    void ClearBreakpoints();

    bool m_paused = false;
    bool m_stepping = false;
    int32_t m_selectedFrame = 0;
    int32_t m_stepTargetDepth = -1;
    nList<SourceBreakpoint*> m_breakpoints;
    nScriptVM* m_vm = nullptr;
};
