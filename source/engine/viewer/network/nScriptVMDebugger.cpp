/*
 * Implements the VM-independent half of the script debugger. A process-wide maker builds the
 * runtime's subclass, and this base keeps the pause and step flags, the selected frame and an
 * owned list of heap-allocated breakpoints. VM events come in through HitBreakpoint and CheckStep,
 * which set the paused flag. Editor commands (SetBreakpoints, SetStackFrame, Resume, the steps)
 * change the flags. The subclass rebuilds locals whenever the selected frame changes or a pause is
 * reached.
 */
#include "viewer/network/nScriptVMDebugger.h"

#include <cstring>

#include "core/nMetaTag.h"

namespace {

// One maker shared by every Make call; until InstallMaker runs it is null, and Make returns null.
nScriptVMDebugger::Maker s_maker = nullptr;

} // namespace

nScriptVMDebugger::~nScriptVMDebugger()
{
    // The list holds raw pointers owned by this object, so each breakpoint is deleted here.
    ClearBreakpoints();
}

void nScriptVMDebugger::InstallMaker(Maker maker)
{
    s_maker = maker;
}

nScriptVMDebugger* nScriptVMDebugger::Make(nScriptVM* vm)
{
    return s_maker ? s_maker(vm) : nullptr;
}

void nScriptVMDebugger::Attach(nScriptVM* vm)
{
    // The VM pointer is null while the old locals are cleared, and the new VM is stored only
    // afterwards.
    m_vm = nullptr;
    ClearLocals();
    m_vm = vm;
    m_paused = false;
    m_stepping = false;
    // -1 means no target depth, so CheckStep pauses on the very next step event.
    m_stepTargetDepth = -1;
}

void nScriptVMDebugger::ClearBreakpoints()
{
    // Takes the head on each pass, deleting the breakpoint and then unlinking its node, until the
    // list is empty.
    while (nList<SourceBreakpoint*>::Node* node = m_breakpoints.GetHead())
    {
        delete node->GetValue();
        m_breakpoints.RemoveNode(node);
    }
}

bool nScriptVMDebugger::SetBreakpoints(const nMetaTag& message)
{
    if (message.GetName() != "SetBreakpoints")
        return false;
    // A valid message replaces the whole list, so a SetBreakpoints with no children clears every
    // breakpoint.
    ClearBreakpoints();
    for (nMetaTag* child : message.GetChildren())
    {
        if (!child || child->GetName() != "Breakpoint")
            continue;
        nMetaTag* source = child->GetTypedTag("Source", nVariant::TypeString);
        nMetaTag* line = child->GetTypedTag("Line", nVariant::TypeInt);
        // A child lacking a string Source or an int Line is skipped without error, and the call
        // still returns true.
        if (!source || !line)
            continue;
        const char* text = "";
        int value = 0;
        source->GetValue().GetString(text);
        line->GetValue().GetInt(value);
        AddBreakpoint(text, value);
    }
    return true;
}

const nScriptVMDebugger::SourceBreakpoint* nScriptVMDebugger::FindBreakpoint(const char* source, int32_t line) const
{
    for (const SourceBreakpoint* breakpoint : m_breakpoints)
    {
        if (breakpoint->line != line)
            continue;
        // A null source matches only a breakpoint stored with empty text, which is how
        // AddBreakpoint stores null: (null, 10) finds one added as ("", 10).
        if (source ? breakpoint->source == source : breakpoint->source.IsTextEmpty())
            return breakpoint;
    }
    return nullptr;
}

void nScriptVMDebugger::AddBreakpoint(const char* source, int32_t line)
{
    // Duplicates are dropped, so each source and line pair appears at most once.
    if (FindBreakpoint(source, line))
        return;
    SourceBreakpoint* breakpoint = new SourceBreakpoint;
    breakpoint->source = source ? source : "";
    breakpoint->line = line;
    m_breakpoints.InsertAfter(breakpoint, nullptr);
}

void nScriptVMDebugger::HitBreakpoint(const char* source, int32_t line)
{
    // Only ever sets the flag; a pause already in effect stands when nothing matches.
    if (FindBreakpoint(source, line))
        m_paused = true;
}

bool nScriptVMDebugger::FollowTopFrame()
{
    const int32_t top = GetTopScriptFrame();
    // When the innermost script frame is already selected, the cached locals are kept.
    if (top == m_selectedFrame)
        return false;
    m_selectedFrame = top;
    ClearLocals();
    RefreshLocals();
    return true;
}

void nScriptVMDebugger::CheckStep()
{
    if (!m_stepping)
        return;
    const int32_t depth = GetCallStackDepth();
    // Worked example: StepOver at depth 3 sets target 3. An event at depth 4, inside a call, keeps
    // running, while one at depth 3 or 2 pauses.
    if (m_stepTargetDepth == -1 || depth <= m_stepTargetDepth)
    {
        m_paused = true;
        m_stepping = false;
    }
    // Refreshes whenever the debugger is paused after the check, including a pause set earlier by
    // a breakpoint.
    if (m_paused)
        RefreshLocals();
}

void nScriptVMDebugger::SetStackFrame(int32_t level)
{
    if (level == m_selectedFrame)
        return;
    m_selectedFrame = level;
    ClearLocals();
    RefreshLocals();
}

void nScriptVMDebugger::Resume()
{
    m_paused = false;
    // Locals survive while a step is pending; they are dropped only when running freely.
    if (!m_stepping)
        ClearLocals();
}

void nScriptVMDebugger::StepInto()
{
    m_stepTargetDepth = -1;
    m_paused = false;
    m_stepping = true;
}

void nScriptVMDebugger::StepOver()
{
    m_stepping = true;
    // The current depth becomes the target, so calls made from here run through and the pause
    // comes at the same or a shallower depth.
    m_stepTargetDepth = GetCallStackDepth();
    m_paused = false;
}

void nScriptVMDebugger::StepOut()
{
    const int32_t depth = GetCallStackDepth();
    m_stepping = true;
    // One frame shallower than now, clamped at 0: depth 3 gives 2, and depth 0 gives 0.
    m_stepTargetDepth = depth > 0 ? depth - 1 : 0;
    m_paused = false;
}

void nScriptVMDebugger::WriteStackFrameLocals(nString& out)
{
    // Assigns rather than appends, so anything already in out is replaced.
    out = "<SetStackFrameLocals=\n";
    WriteLocals(out);
    out += ">";
}
