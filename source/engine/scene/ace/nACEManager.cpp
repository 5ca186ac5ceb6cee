/*
 * Holds a command set's definitions and compiles list text into an nACEUnit's command list.
 * Definitions are kept in order and looked up by name, with the built-ins appended first. Compile
 * reads each command as a name, a duration and comma-separated parameters ended by '+' or ';',
 * checks them against the definition and appends a group end after each ';'. On success it points
 * the unit at the first entry and unfinishes it.
 */
#include "scene/ace/nACEManager.h"

#include <cassert>
#include <cstring>
#include <new>

#include "core/Log.h"
#include "core/NmlText.h"
#include "core/TextUtils.h"
#include "core/nMath.h"
#include "scene/ace/nACEUnit.h"

namespace {

// Logs one error line and returns -1, the failure value of Compile.
int Fail(const char* message)
{
    Bv::Log::Error() << message << "\n";
    return -1;
}

int FailNamed(const char* before, const nString& name, const char* after)
{
    Bv::Log::Error() << before << name << after << "\n";
    return -1;
}

// Walks list text; every read stops at end.
struct ListReader
{
    const char* cursor;
    const char* end;

    // Skips blanks and comments as a side effect, so callers use it to move onto the next token
    // even when they ignore the result.
    bool AtEnd()
    {
        cursor = SkipBlanksAndComments(cursor, end);
        return cursor >= end;
    }
    // A name or a duration ends at "-" too; a parameter keeps it, so
    // parameters may be negative.
    nString Token(bool allowMinus)
    {
        const char* start = cursor;
        cursor = ScanIdentifier(cursor, allowMinus, end);
        return nString(start, int(cursor - start));
    }
};

// '+' keeps the next command in the same group; ';' closes the group.
bool IsGroupJoin(char c)
{
    return c == '+' || c == ';';
}

} // namespace

nACEManager::nACEManager()
{
    // The built-ins have negative codes, which Define refuses to others.
    Append("nop", 0, static_cast<int32_t>(nACEBuiltin::Nop));
    Append("loop", 0, static_cast<int32_t>(nACEBuiltin::Loop));
    Append("next", 0, static_cast<int32_t>(nACEBuiltin::Next));
}

nACEManager::~nACEManager() = default;

bool nACEManager::Define(const char* name, int32_t parameterCount, int32_t code)
{
    assert(parameterCount >= 0 && parameterCount <= kMaxParameters);
    if (code < 0)
    {
        Fail("Negative command codes are reserved.");
        return false;
    }
    if (!Append(name, parameterCount, code))
    {
        Bv::Log::Error() << "Failed to allocate new container to define ACE command '" << (name ? name : "") << "'.\n";
        return false;
    }
    return true;
}

bool nACEManager::Append(const char* name, int32_t parameterCount, int32_t code)
{
    nACEDefine* define = new (std::nothrow) nACEDefine;
    if (!define)
        return false;
    define->name = nString(name ? name : "");
    define->code = code;
    define->parameterCount = parameterCount;
    // Appends at the end; the define is deleted here only when the list refuses it.
    if (!m_defines.Insert(define, m_defines.GetCount()))
    {
        delete define;
        return false;
    }
    return true;
}

const nACEDefine* nACEManager::FindDefine(const char* name) const
{
    if (!name)
        return nullptr;
    // Linear search in definition order, so with duplicate names the earlier definition wins and a
    // later one is never found.
    for (uint32_t i = 0; i < m_defines.GetCount(); ++i)
    {
        if (m_defines[i]->name == name)
            return m_defines[i];
    }
    return nullptr;
}

int nACEManager::Compile(nACEUnit* unit, const char* text) const
{
    assert(unit);
    if (!text)
        return Fail("Cannot load a null command list.");
    // Clearing first leaves the unit finished with no current entry, so every early -1 below
    // leaves it running nothing.
    unit->Clear();
    nACEUnit::CommandList& list = unit->m_commands;

    ListReader in{text, text + std::strlen(text)};
    while (!in.AtEnd())
    {
        nACEUnit::Node* entry = list.InsertAfter(nACECommand{}, nullptr);
        if (!entry)
            return Fail("Failed to allocate ACE command.");
        nACECommand& command = entry->value;

        const nString name = in.Token(false);
        const nACEDefine* define = FindDefine(name.GetText());
        if (!define)
            return FailNamed("Undefined ACE command '", name, "'.");
        command.code = define->code;
        if (in.AtEnd())
            return FailNamed("No duration for ACE command '", name, "'.");

        const nString durationToken = in.Token(false);
        const float duration = ParseFloat(durationToken.GetText());
        // "1e999" reads as infinite: the moves would turn every value NaN.
        if (!nMath::IsFinite(duration))
            return FailNamed("ACE command '", name, "' has a number out of range.");
        // A zero or tiny duration is raised to the minimum, e.g. "nop 0;" gets duration and
        // remaining 0.001.
        command.duration = duration < nACECommand::kMinDuration ? nACECommand::kMinDuration : duration;
        command.remaining = command.duration;

        int found = 0;
        for (;;)
        {
            if (in.AtEnd())
                return Fail("Mangled ACE command list.");
            if (IsGroupJoin(*in.cursor))
                break;
            if (*in.cursor != ',')
                return Fail("Expected ',' in ACE list declaration.");
            // Checked before another parameter is read, so a command written with four values
            // fails here.
            if (found == kMaxParameters)
                return Fail("ACE compiled with 3 command parameter(s) maximum.");
            ++in.cursor;
            // Skips blanks after the comma; at the end of the text Token returns empty and the
            // next check fails.
            in.AtEnd();
            const nString parameter = in.Token(true);
            if (parameter.IsEmpty())
                return Fail("Expected ACE command parameter following ','.");
            const float value = ParseFloat(parameter.GetText());
            if (!nMath::IsFinite(value))
                return FailNamed("ACE command '", name, "' has a number out of range.");
            command.parameters[found++] = value;
        }
        // Example: "toposition 2, 1, -3, 0.5;" reads the name, duration 2 and three parameters,
        // then matches a three-parameter definition.
        if (found != define->parameterCount)
        {
            Bv::Log::Error() << "ACE command '" << name << "' takes " << define->parameterCount
                             << " parameter(s), found " << found << ".\n";
            return -1;
        }
        // Consumes the joiner; only ';' appends a group end, so commands joined by '+' run side by
        // side in one group.
        if (*in.cursor++ == ';')
        {
            nACECommand groupEnd;
            groupEnd.code = static_cast<int32_t>(nACEBuiltin::GroupEnd);
            if (!list.InsertAfter(groupEnd, nullptr))
                return Fail("Failed to allocate ACE command.");
        }
    }
    unit->m_finished = false;
    unit->m_current = list.GetHead();
    return int(list.GetCount());
}
