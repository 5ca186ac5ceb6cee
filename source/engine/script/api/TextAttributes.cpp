/*
 * Reads a script table of text attributes into nTextParameters, one key and value at a time.
 * ReadTextAttributes walks the table with sq_next and hands each pair to ApplyPair, which matches
 * the key against the known names and converts the value with ReadInteger, ReadFloat or a lookup
 * in the name lists. A bad pair never stops the walk: a non-string key or a non-string align or
 * format value sets a last-error text through NoteWrongKind, unknown names are logged, and values
 * of the wrong kind leave the field unchanged. The stack height on entry is restored once the walk
 * ends.
 */
#include "script/api/TextAttributes.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/Log.h"

namespace {

// Names for the kinds PrintedByKind does not print by value; both closure kinds read as
// "function".
const char* KindName(SQObjectType type)
{
    switch (type)
    {
    case OT_TABLE: return "table";
    case OT_ARRAY: return "array";
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: return "function";
    case OT_GENERATOR: return "generator";
    case OT_USERDATA: return "userdata";
    case OT_USERPOINTER: return "userpointer";
    case OT_THREAD: return "thread";
    case OT_CLASS: return "class";
    case OT_INSTANCE: return "instance";
    case OT_WEAKREF: return "weakref";
    default: return "object";
    }
}

// A value printed by its kind alone: a metamethod (_tostring) would run
// script code, which could change the table being walked.
std::string PrintedByKind(HSQUIRRELVM vm, SQInteger index)
{
    // 64 bytes hold any decimal 64-bit integer, a %g float, and the kind name with an address.
    char text[64];
    switch (sq_gettype(vm, index))
    {
    case OT_NULL: return "null";
    case OT_INTEGER: {
        SQInteger value = 0;
        sq_getinteger(vm, index, &value);
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
        return text;
    }
    case OT_FLOAT: {
        SQFloat value = 0;
        sq_getfloat(vm, index, &value);
        std::snprintf(text, sizeof text, "%g", double(value));
        return text;
    }
    case OT_BOOL: {
        SQBool value = SQFalse;
        sq_getbool(vm, index, &value);
        return value ? "true" : "false";
    }
    case OT_STRING: {
        const SQChar* value = "";
        sq_getstring(vm, index, &value);
        // The returned std::string copies the text, so it survives later changes to the stack.
        return value;
    }
    default: {
        HSQOBJECT object;
        sq_resetobject(&object);
        sq_getstackobj(vm, index, &object);
        // Any other kind prints as its kind name and the pointer in the object's value union;
        // pTable is read for every kind because the union's members share that storage.
        std::snprintf(text, sizeof text, "(%s : 0x%p)", KindName(sq_gettype(vm, index)),
                      static_cast<void*>(object._unVal.pTable));
        return text;
    }
    }
}

// The VM's last-error text for a pair the reader skips; the call goes on.
void NoteWrongKind(HSQUIRRELVM vm, SQInteger index)
{
    const std::string printed = PrintedByKind(vm, index);
    char text[128];
    // The "%.50s" cap keeps the message within the 128-byte buffer; "string" is the only expected
    // kind because keys and align or format values are the only places this is called.
    std::snprintf(text, sizeof text, "wrong argument type, expected '%s' got '%.50s'", "string", printed.c_str());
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
        // Integers keep their low 32 bits and wrap rather than saturate: 4294967297 reads 1 and
        // 4294967295 reads -1.
        out = static_cast<int32_t>(static_cast<uint32_t>(value));
        return true;
    }
    case OT_FLOAT:
    {
        SQFloat value = 0;
        sq_getfloat(vm, index, &value);
        // Truncation comes first, so 3.9 reads 3 and -3.9 reads -3; 3e10 clamps to 2147483647, and
        // comparing as double keeps the limits exact.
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
        // The callers ignore this false, so the field keeps its earlier value.
        return false;
    }
}

bool ReadFloat(HSQUIRRELVM vm, SQInteger index, float& out)
{
    const SQObjectType type = sq_gettype(vm, index);
    // Integers are accepted too and read through sq_getfloat, so 12 sets 12.0.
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
    // The position found is the value stored, so the order of each name list is its numbering.
    for (size_t i = 0; i < N; ++i)
        if (std::string(names[i]) == text)
            return static_cast<int32_t>(i);
    return -1;
}

// Stored numbers follow this order: left 0, right 1, center 2, justify 3; standard 0, paragraph 1,
// column 2.
constexpr const char* kAlignments[] = {"left", "right", "center", "justify"};
constexpr const char* kFormats[] = {"standard", "paragraph", "column"};

// "align" and "format": a known text sets the field, another is logged.
void ReadNamed(int32_t& field, int32_t found, const char* what, const char* text)
{
    // After the warning the field keeps whatever it held before.
    if (found >= 0)
        field = found;
    else
        Bv::Log::Warning() << "unknown text " << what << " command '" << text << "'.\n";
}

void ApplyPair(HSQUIRRELVM vm, SQInteger key, SQInteger value, nTextParameters& p)
{
    // A non-string key only records the error text; the caller pops the pair and moves on.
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
        // The integer is packed as 0xRRGGBBAA, so 0xFF8000FF gives red 255, green 128, blue 0,
        // alpha 255; it fits because ReadInteger keeps the low 32 bits of 4286578943.
        if (ReadInteger(vm, value, packed))
        {
            // Shifting an unsigned copy keeps the sign bit of a negative packed value from
            // spreading into red.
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
        Bv::Log::Warning() << "unknown text attribute '" << k.c_str() << "'.\n";
}

} // namespace

void ReadTextAttributes(NativeArg table, nTextParameters& parameters)
{
    HSQUIRRELVM vm = table.vm;
    // No VM, or anything but a table, leaves the parameters untouched.
    if (!vm || sq_gettype(vm, table.index) != OT_TABLE)
        return;
    const SQInteger top = sq_gettop(vm);
    // A negative index is made absolute first, because pushing the iterator and each pair would
    // shift it: with top 5, index -2 becomes 4.
    const SQInteger at = table.index < 0 ? top + table.index + 1 : table.index;
    sq_pushnull(vm); // the iterator
    while (SQ_SUCCEEDED(sq_next(vm, at)))
    {
        // key at -2, value at -1
        const SQInteger now = sq_gettop(vm);
        ApplyPair(vm, now - 1, now, parameters);
        // Popping only the key and value leaves the iterator on top for the next sq_next.
        sq_pop(vm, 2);
    }
    // When sq_next fails the iterator is still pushed; resetting to the entry height removes it.
    sq_settop(vm, top);
}
