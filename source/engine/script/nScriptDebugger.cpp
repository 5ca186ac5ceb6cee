/*
 * Holds the script debugger's runtime-neutral state and rules: the breakpoint list and its
 * per-source index, the pause and step flags, the selected frame and the watch entries, plus the
 * NML text written for them. OnEvent is the path each debug event takes: a breakpoint match sets
 * the pause, the top script frame is followed, and a step under way is checked against the
 * call-stack depth. Only the depth, frames and locals are asked of the subclass through its
 * overrides. Breakpoints change only through SetBreakpoints, AddBreakpoint, ClearBreakpoints and
 * Reset, and each of them drops the last-source lookup cache.
 */
#include "script/nScriptDebugger.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "script/base/nScriptVM.h"

namespace {

// The library's object type codes without its header: the base knows the
// names only.
const char* ScriptTypeName(int32_t type)
{
    struct Name
    {
        uint32_t bit;
        const char* name;
    };
    // The low bits of the runtime's type codes (RT_ values).
    static const Name kNames[] = {
        {0x00000001, "Null"},      {0x00000002, "Integer"},       {0x00000004, "Float"},
        {0x00000008, "Bool"},      {0x00000010, "String"},        {0x00000020, "Table"},
        {0x00000040, "Array"},     {0x00000080, "UserData"},      {0x00000100, "Closure"},
        {0x00000200, "NativeClosure"}, {0x00000400, "Generator"}, {0x00000800, "UserPointer"},
        {0x00001000, "Thread"},    {0x00002000, "FuncProto"},     {0x00004000, "Class"},
        {0x00008000, "Instance"},  {0x00010000, "Weakref"},
    };
    // A code matches only when its masked value equals exactly one entry's bit. Zero, or a code
    // with two bits set, falls through to "Null".
    for (const Name& entry : kNames)
        if ((uint32_t(type) & 0x00FFFFFF) == entry.bit)
            return entry.name;
    return "Null";
}

constexpr uint32_t kIntegerBit = 0x00000002;
constexpr uint32_t kFloatBit = 0x00000004;
constexpr uint32_t kBoolBit = 0x00000008;
constexpr uint32_t kStringBit = 0x00000010;

uint32_t TypeBits(int32_t type)
{
    return uint32_t(type) & 0x00FFFFFF;
}

void LogIgnored(const char* command, const char* reason)
{
    Bv::Log::Warning() << "Debugger command '" << command << "' ignored: " << reason << "\n";
}

} // namespace

nScriptDebugger::~nScriptDebugger() = default;

void nScriptDebugger::AppendEscaped(nString& out, const char* text)
{
    if (!text)
        return;
    std::string escaped;
    const size_t length = std::strlen(text);
    escaped.reserve(length + 8);
    size_t i = 0;
    while (i < length)
    {
        // Example: the text a\" becomes a\\\". The single backslash comes before a quote, so it is
        // doubled, and the quote itself is then written as \". A trailing single backslash is
        // likewise doubled.
        if (text[i] == '\\')
        {
            // The reader pairs backslashes with what follows them: an odd
            // run before a quote or the end would swallow it.
            size_t run = 0;
            while (i + run < length && text[i + run] == '\\')
                ++run;
            const char next = i + run < length ? text[i + run] : 0;
            escaped.append(run, '\\');
            if ((next == '"' || next == 0) && (run & 1))
                escaped.push_back('\\');
            i += run;
            continue;
        }
        if (text[i] == '"')
            escaped.append("\\\"");
        else
            escaped.push_back(text[i]);
        ++i;
    }
    out += escaped.c_str();
}

nString nScriptDebugger::EscapeText(const char* text)
{
    nString out = "";
    AppendEscaped(out, text);
    return out;
}

void nScriptDebugger::GetCallStack(nList<nScriptVM::CallStackEntry*>& out)
{
    if (m_vm)
        m_vm->GetCallStack(out);
}

bool nScriptDebugger::HasOpenVM() const
{
    return m_vm && m_vm->IsOpen();
}

void nScriptDebugger::Attach(nScriptVM* vm)
{
    // The VM pointer is cleared before the old locals go, and the new one is set only after them.
    m_vm = nullptr;
    ClearLocals();
    m_vm = vm;
    m_paused = false;
    m_stepping = false;
    m_stepTargetDepth = -1;
    m_selectedFrame = -1;
}

void nScriptDebugger::ClearBreakpoints()
{
    m_bySource.clear();
    m_breakpoints.clear();
    m_lastKnown = false;
}

bool nScriptDebugger::SetBreakpoints(const nMetaTag& message)
{
    if (message.GetName() != "SetBreakpoints")
        return false;
    // Checked before anything changes: a refused message leaves the list.
    uint32_t count = 0;
    // First pass: only validates. Only children tagged "Breakpoint" count toward the limit,
    // including those that lack a Source or a Line.
    for (nMetaTag* child : message.GetChildren())
    {
        if (!child || child->GetName() != "Breakpoint")
            continue;
        if (++count > kMaxBreakpoints)
        {
            LogIgnored("SetBreakpoints", "more than 65536 breakpoints.");
            return false;
        }
        nMetaTag* source = child->GetTypedTag("Source", nVariant::TypeString);
        const char* text = nullptr;
        if (source && source->GetValue().GetString(text) && text && std::strlen(text) > kMaxSourceLength)
        {
            LogIgnored("SetBreakpoints", "a source is longer than 4096 characters.");
            return false;
        }
    }
    ClearBreakpoints();
    // Second pass: a child without both a Source and a Line is skipped quietly. Duplicates of one
    // source and line are dropped by AddBreakpoint.
    for (nMetaTag* child : message.GetChildren())
    {
        if (!child || child->GetName() != "Breakpoint")
            continue;
        nMetaTag* source = child->GetTypedTag("Source", nVariant::TypeString);
        nMetaTag* line = child->GetTypedTag("Line", nVariant::TypeInt);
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

const nScriptDebugger::SourceBreakpoint* nScriptDebugger::FindBreakpoint(const char* source, int32_t line) const
{
    // No source matches the breakpoints whose source is empty.
    const char* text = source ? source : "";
    // The cache covers only the source lookup. m_lastLines points at a value inside the
    // unordered_map, and such values keep their address when other keys are added. The line is
    // still looked up on every call.
    if (!m_lastKnown || m_lastSource != text)
    {
        const auto found = m_bySource.find(std::string_view(text));
        m_lastLines = found == m_bySource.end() ? nullptr : &found->second;
        m_lastSource = text;
        m_lastKnown = true;
    }
    if (!m_lastLines)
        return nullptr;
    const auto found = m_lastLines->find(line);
    return found == m_lastLines->end() ? nullptr : found->second;
}

void nScriptDebugger::AddBreakpoint(const char* source, int32_t line)
{
    // Null and "" are stored the same way, so the duplicate check and the index agree.
    if (FindBreakpoint(source, line))
        return;
    auto breakpoint = std::make_unique<SourceBreakpoint>();
    breakpoint->source = source ? source : "";
    breakpoint->line = line;
    const char* text = breakpoint->source.GetText();
    // The key views the text owned by the breakpoint on the heap. Moving the unique_ptr into
    // m_breakpoints leaves that text where it is, so the view stays valid.
    m_bySource[std::string_view(text ? text : "")].emplace(line, breakpoint.get());
    m_breakpoints.push_back(std::move(breakpoint));
    // A source that had no breakpoints before may have been cached with null lines, so the cache
    // must be dropped.
    m_lastKnown = false;
}

bool nScriptDebugger::OnEvent(const char* source, int32_t line)
{
    // Read before the breakpoint check sets m_paused: a stepping event is judged by CheckStep even
    // when it also hits a breakpoint.
    const bool wasStepping = m_stepping;
    HitBreakpoint(source, line);
    const bool hit = m_paused;
    const bool followed = FollowTopFrame();
    // A step check refreshes when it pauses; a breakpoint's pause must too,
    // or the locals would be those of the frame's first event.
    if (wasStepping)
        CheckStep();
    else if (hit && !followed)
        RefreshLocals();
    return m_paused;
}

void nScriptDebugger::HitBreakpoint(const char* source, int32_t line)
{
    if (!m_breakpoints.empty() && FindBreakpoint(source, line))
        m_paused = true;
}

bool nScriptDebugger::FollowTopFrame()
{
    const int32_t top = GetTopScriptFrame();
    if (top == m_selectedFrame)
        return false;
    m_selectedFrame = top;
    ClearLocals();
    RefreshLocals();
    return true;
}

void nScriptDebugger::CheckStep()
{
    if (!m_stepping)
        return;
    // Example: a step over requested at depth 3 ignores events at depth 4 and pauses back at 3 or
    // below. A step into has target -1 and pauses at the very next event.
    const int32_t depth = GetCallStackDepth();
    if (m_stepTargetDepth == -1 || depth <= m_stepTargetDepth)
    {
        m_paused = true;
        m_stepping = false;
    }
    if (m_paused)
        RefreshLocals();
}

bool nScriptDebugger::SetStackFrame(int32_t level)
{
    const int32_t depth = GetCallStackDepth();
    if (level < 0 || level >= depth)
    {
        char reason[96];
        std::snprintf(reason, sizeof reason, "level %d is not on the call stack.", int(level));
        LogIgnored("SetDebugStackFrame", reason);
        return false;
    }
    // Reselecting the current level keeps the locals and their modified marks.
    if (level == m_selectedFrame)
        return true;
    m_selectedFrame = level;
    ClearLocals();
    RefreshLocals();
    return true;
}

void nScriptDebugger::Resume()
{
    m_paused = false;
    // During a step the locals are kept, so the refresh at the step's pause can compare against
    // the previous values. A plain resume drops them.
    if (!m_stepping)
        ClearLocals();
}

void nScriptDebugger::StepInto()
{
    m_stepTargetDepth = -1;
    m_paused = false;
    m_stepping = true;
}

void nScriptDebugger::StepOver()
{
    m_stepping = true;
    m_stepTargetDepth = GetCallStackDepth();
    m_paused = false;
}

void nScriptDebugger::StepOut()
{
    const int32_t depth = GetCallStackDepth();
    m_stepping = true;
    // Example: at depth 3 the target is 2, so the step pauses once the current call has returned.
    // At depth 0 the target stays 0.
    m_stepTargetDepth = depth > 0 ? depth - 1 : 0;
    m_paused = false;
}

void nScriptDebugger::Reset()
{
    ClearBreakpoints();
    m_paused = false;
    m_stepping = false;
    m_stepTargetDepth = -1;
    ClearLocals();
}

nString nScriptDebugger::FormatVariable(const DebuggerVariable& entry)
{
    nString out = "";
    out += entry.name;
    const uint32_t bits = TypeBits(entry.scriptType);
    // A bool is shown from the boolean field. Integers, floats and strings are shown from
    // valueText. Any other type is shown as its name alone.
    if (bits == kBoolBit)
        out += entry.boolean ? "=True" : "=False";
    else if (bits == kIntegerBit || bits == kFloatBit || bits == kStringBit)
    {
        out += "=";
        out += entry.valueText;
    }
    return out;
}

void nScriptDebugger::WriteVariable(const DebuggerVariable& entry, nString& out)
{
    out += "<Variable=<Name=\"";
    AppendEscaped(out, entry.name.GetText());
    out += "\">\n<ScriptType=\"";
    out += ScriptTypeName(entry.scriptType);
    out += "\">\n<Type=\"";
    AppendEscaped(out, entry.typeName.GetText());
    out += "\">\n";
    // An empty valueText writes no ValueString tag at all.
    if (!entry.valueText.IsTextEmpty())
    {
        out += "<ValueString=\"";
        AppendEscaped(out, entry.valueText.GetText());
        out += "\">\n";
    }
    if (entry.modified)
        out += "<Modified>";
    if (!entry.members.empty())
    {
        out += "<Members=\n";
        for (const auto& member : entry.members)
            WriteVariable(*member, out);
        out += ">\n";
    }
    out += ">\n";
}

void nScriptDebugger::WriteStackFrameLocals(nString& out)
{
    // Assigns, not appends: whatever out held before is replaced.
    out = "<SetStackFrameLocals=\n";
    for (const auto& local : m_locals)
        WriteVariable(*local, out);
    out += ">";
}
