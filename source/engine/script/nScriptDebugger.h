#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/nList.h"
#include "core/nString.h"
#include "script/base/nScriptVM.h"

class nMetaTag;

// One watch entry: a local, a table slot, an array element or an instance
// member, kept from one refresh to the next so changes can be marked.
struct DebuggerVariable
{
    nString name;
    int32_t scriptType = 0;
    nString typeName;
    bool refreshed = false;
    bool modified = false;
    std::vector<std::unique_ptr<DebuggerVariable>> members;
    // Script integers are 64-bit: the whole value is kept and compared.
    int64_t integer = 0;
    double number = 0.0;
    bool boolean = false;
    nString stringValue;
    nString valueText;
};

// The script debugger the editor link relays to: the pause and step state,
// the breakpoints and the watch entries live here, the questions only the VM
// can answer (stack depth, frames, locals) are left to the runtime's
// subclass. The VM is asked through the session's nScriptVM at every use.
class nScriptDebugger
{
public:
    struct SourceBreakpoint
    {
        nString source;
        int32_t line = 0;
    };
    using VariableList = std::vector<std::unique_ptr<DebuggerVariable>>;

    // A "SetBreakpoints" message beyond these is refused whole.
    static constexpr uint32_t kMaxBreakpoints = 65536;
    static constexpr size_t kMaxSourceLength = 4096;

    nScriptDebugger() = default;
    virtual ~nScriptDebugger();
    nScriptDebugger(const nScriptDebugger&) = delete;
    nScriptDebugger& operator=(const nScriptDebugger&) = delete;

    // "name=value" for plain values, the name alone for the rest.
    virtual nString FormatVariable(const DebuggerVariable& entry);
    // Appends the entry's "<Variable=" text, its members included.
    virtual void WriteVariable(const DebuggerVariable& entry, nString& out);
    // Frames on the VM's call stack, native ones included; the engine's own
    // entry guard is not one of them.
    virtual int32_t GetCallStackDepth() = 0;
    // The innermost level whose source is a script (not native); 0 when none.
    virtual int32_t GetTopScriptFrame() = 0;
    // Rebuilds the selected frame's locals.
    virtual void RefreshLocals() = 0;
    // The selected frame's source and line; false when the level is gone.
    virtual bool GetFrameSource(nString& source, int32_t& line) = 0;
    // One entry per level, innermost first, as the levels of SetStackFrame
    // count them; the caller deletes the entries.
    virtual void GetCallStack(nList<nScriptVM::CallStackEntry*>& out);
    // True when a VM is open to be inspected.
    virtual bool HasOpenVM() const;

    // Starts on a VM: locals cleared, not paused, not stepping, no target;
    // the breakpoints stay.
    void Attach(nScriptVM* vm);
    nScriptVM* GetVM() const { return m_vm; }

    // False, keeping the list, when the tag is not "SetBreakpoints" or the
    // message is beyond the bounds (one log line then).
    bool SetBreakpoints(const nMetaTag& message);
    const SourceBreakpoint* FindBreakpoint(const char* source, int32_t line) const;
    void AddBreakpoint(const char* source, int32_t line);
    uint32_t GetBreakpointCount() const { return uint32_t(m_breakpoints.size()); }
    void ClearBreakpoints();

    // The rule run for every debug event; true when the script is to be
    // held. The locals of a pause always show the paused line's values.
    bool OnEvent(const char* source, int32_t line);
    void HitBreakpoint(const char* source, int32_t line);
    // Follows the innermost script frame; true when the selection changed.
    bool FollowTopFrame();
    void CheckStep();
    // False (nothing changed) for a level not on the call stack.
    bool SetStackFrame(int32_t level);
    void Resume();
    void StepInto();
    void StepOver();
    void StepOut();
    // Forgets the breakpoints, the step under way and the pause: what a
    // controller set dies with it.
    void Reset();
    // "<SetStackFrameLocals=\n" + locals + ">".
    void WriteStackFrameLocals(nString& out);
    void ClearLocals() { m_locals.clear(); }
    const VariableList& GetLocals() const { return m_locals; }

    bool IsPaused() const { return m_paused; }
    void SetPaused(bool paused) { m_paused = paused; }
    bool IsStepping() const { return m_stepping; }
    int32_t GetSelectedFrame() const { return m_selectedFrame; }
    int32_t GetStepTargetDepth() const { return m_stepTargetDepth; }

    // A text made safe inside a quoted NML string: a double quote is escaped
    // the way the reader skips it, and a backslash run that would swallow
    // the closing quote is doubled. No length limit.
    static void AppendEscaped(nString& out, const char* text);
    static nString EscapeText(const char* text);

protected:
    VariableList& Locals() { return m_locals; }

private:
    bool m_paused = false;
    bool m_stepping = false;
    // -1: the first event's frame follow rebuilds the locals.
    int32_t m_selectedFrame = -1;
    int32_t m_stepTargetDepth = -1;
    VariableList m_locals;
    // In arrival order. The index finds the breakpoint of a source and line
    // without scanning the others: every event of a remote session asks it,
    // and an editor may set thousands in other files. Its keys view the
    // breakpoints' own sources (equal ones are kept once, so the first match
    // is the only one).
    using LineIndex = std::unordered_map<int32_t, const SourceBreakpoint*>;
    std::vector<std::unique_ptr<SourceBreakpoint>> m_breakpoints;
    std::unordered_map<std::string_view, LineIndex> m_bySource;
    // Events come in runs from one source: the last one asked about and its
    // lines (null: none there) spare hashing it again. Forgotten whenever the
    // breakpoints change.
    mutable std::string m_lastSource;
    mutable const LineIndex* m_lastLines = nullptr; // borrowed: an entry of the breakpoint table
    mutable bool m_lastKnown = false;
    nScriptVM* m_vm = nullptr; // borrowed: the VM given to Attach
};
