#include "script/api/TextAttributes.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/Log.h"

namespace {

// The VM's last-error text for a pair the reader skips; the call goes on.
void NoteWrongKind(HSQUIRRELVM vm, SQInteger index)
{
    const SQChar* printed = "";
    sq_tostring(vm, index);
    sq_getstring(vm, -1, &printed);
    char text[128];
    std::snprintf(text, sizeof text, "wrong argument type, expected '%s' got '%.50s'", "string", printed);
    sq_pop(vm, 1);
    (void)sq_throwerror(vm, text);
}

// Integers as they are; floats truncated toward zero, saturating where an
// int would not hold them (NaN reads 0).
bool ReadInteger(HSQUIRRELVM vm, SQInteger index, int32_t& out)
{
    switch (sq_gettype(vm, index))
    {
    case OT_INTEGER:
    {
        SQInteger value = 0;
        sq_getinteger(vm, index, &value);
        out = static_cast<int32_t>(static_cast<uint32_t>(value));
        return true;
    }
    case OT_FLOAT:
    {
        SQFloat value = 0;
        sq_getfloat(vm, index, &value);
        const double d = std::trunc(static_cast<double>(value));
        if (std::isnan(d))
            out = 0;
        else if (d <= std::numeric_limits<int32_t>::min())
            out = std::numeric_limits<int32_t>::min();
        else if (d >= std::numeric_limits<int32_t>::max())
            out = std::numeric_limits<int32_t>::max();
        else
            out = static_cast<int32_t>(d);
        return true;
    }
    default:
        return false;
    }
}

bool ReadFloat(HSQUIRRELVM vm, SQInteger index, float& out)
{
    const SQObjectType type = sq_gettype(vm, index);
    if (type != OT_INTEGER && type != OT_FLOAT)
        return false;
    SQFloat value = 0;
    sq_getfloat(vm, index, &value);
    out = static_cast<float>(value);
    return true;
}

// The index of text in names, or -1.
template <size_t N>
int32_t IndexOf(const char* const (&names)[N], const char* text)
{
    for (size_t i = 0; i < N; ++i)
        if (std::string(names[i]) == text)
            return static_cast<int32_t>(i);
    return -1;
}

constexpr const char* kAlignments[] = {"left", "right", "center", "justify"};
constexpr const char* kFormats[] = {"standard", "paragraph", "column"};

// "align" and "format": a known text sets the field, another is logged.
void ReadNamed(int32_t& field, int32_t found, const char* what, const char* text)
{
    if (found >= 0)
        field = found;
    else
        Bv::Log::Out() << "[*] unknown text " << what << " command '" << text << "'.\n";
}

void ApplyPair(HSQUIRRELVM vm, SQInteger key, SQInteger value, nTextParameters& p)
{
    if (sq_gettype(vm, key) != OT_STRING)
    {
        NoteWrongKind(vm, key);
        return;
    }
    const SQChar* name = "";
    sq_getstring(vm, key, &name);
    const std::string k = name;

    if (k == "size")
        ReadInteger(vm, value, p.size);
    else if (k == "color")
    {
        int32_t packed = 0;
        if (ReadInteger(vm, value, packed))
        {
            const uint32_t bits = static_cast<uint32_t>(packed);
            p.red = static_cast<int32_t>((bits >> 24) & 0xFF);
            p.green = static_cast<int32_t>((bits >> 16) & 0xFF);
            p.blue = static_cast<int32_t>((bits >> 8) & 0xFF);
            p.alpha = static_cast<int32_t>(bits & 0xFF);
        }
    }
    else if (k == "tracking")
        ReadFloat(vm, value, p.tracking);
    else if (k == "leading")
        ReadFloat(vm, value, p.leading);
    else if (k == "align" || k == "format")
    {
        if (sq_gettype(vm, value) != OT_STRING)
        {
            NoteWrongKind(vm, value);
            return;
        }
        const SQChar* text = "";
        sq_getstring(vm, value, &text);
        if (k == "align")
            ReadNamed(p.alignment, IndexOf(kAlignments, text), "alignment", text);
        else
            ReadNamed(p.format, IndexOf(kFormats, text), "format", text);
    }
    else
        Bv::Log::Out() << "[*] unknown text attribute '" << k.c_str() << "'.\n";
}

} // namespace

void ReadTextAttributes(NativeArg table, nTextParameters& parameters)
{
    HSQUIRRELVM vm = table.vm;
    if (!vm || sq_gettype(vm, table.index) != OT_TABLE)
        return;
    const SQInteger top = sq_gettop(vm);
    const SQInteger at = table.index < 0 ? top + table.index + 1 : table.index;
    sq_pushnull(vm); // the iterator
    while (SQ_SUCCEEDED(sq_next(vm, at)))
    {
        // key at -2, value at -1
        const SQInteger now = sq_gettop(vm);
        ApplyPair(vm, now - 1, now, parameters);
        sq_pop(vm, 2);
    }
    sq_settop(vm, top);
}
