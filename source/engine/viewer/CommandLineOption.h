#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "core/Log.h"
#include "core/nStack.h"
#include "core/nString.h"

namespace Bv {

// One row of a viewer's command-line table: the option's name, how many values
// follow it, the messages for values that run out, what it does and its lines
// of the usage text. A row without a name is a heading or blank line of the
// usage text only. Every text is a string literal of the option table.
template <class Viewer>
struct CommandLineOption
{
    const char* name;
    int32_t arity; // 0, 1 or 2 values
    // Logged after "[!] " when the first value is missing, and when only the
    // second one is (null: the first message again).
    const char* missing;
    const char* missingSecond;
    // Applies the option to the viewer; false ends the parse. value2 is empty
    // for options of fewer values.
    bool (*apply)(Viewer& viewer, const nString& value1, const nString& value2);
    const char* usage;
};

enum class OptionMatch
{
    NotInTable,
    Applied,
    Failed,
};

// Applies the row named by arguments[index], moving index past its values.
template <class Viewer, size_t N>
OptionMatch ApplyCommandLineOption(const CommandLineOption<Viewer> (&table)[N], Viewer& viewer,
                                   nStack<nString>& arguments, uint32_t& index)
{
    const nString& arg = arguments[index];
    for (const CommandLineOption<Viewer>& option : table)
    {
        if (!option.name || arg != option.name)
            continue;
        assert(option.arity >= 0 && option.arity <= 2 && option.apply && (option.arity == 0 || option.missing));
        const uint32_t remaining = arguments.GetCount() - index - 1;
        if (remaining < uint32_t(option.arity))
        {
            const char* missing = remaining == 1 && option.missingSecond ? option.missingSecond : option.missing;
            Log::Error() << missing;
            return OptionMatch::Failed;
        }
        static const nString kNone;
        const nString& value1 = option.arity >= 1 ? arguments[index + 1] : kNone;
        const nString& value2 = option.arity >= 2 ? arguments[index + 2] : kNone;
        index += uint32_t(option.arity);
        return option.apply(viewer, value1, value2) ? OptionMatch::Applied : OptionMatch::Failed;
    }
    return OptionMatch::NotInTable;
}

} // namespace Bv
