/*
 * Tests the toolkit that binds C++ natives to a Squirrel VM, checking results as the text that
 * `ScriptHarness::Eval` yields. Probe natives in `kProbes` have typemasks and read arguments
 * through `NativeCallContext`. They cover integer truncation and saturation, float rounding, each
 * reader's error message and whether the stack stays level. Other tests push and read the Vector,
 * UV, Rect and MinMax value classes, and check `SquirrelObject` reference counts, slots, delegates
 * and iteration. The rest cover binding-error call-stack logs and the `Native<>` wrapper's
 * conversion of optionals, variants, tables and held pointers into script values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "../support/ScriptHarness.h"
#include "resources/nPicture.h"
#include "scene/nMItem.h"
#include "script/EngineKinds.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/NativeFunction.h"
#include "script/NativeValues.h"
#include "script/SquirrelObject.h"
#include "script/base/ObjectType.h"

using zztest::ScriptHarness;

namespace {

// Returns 0, so the script sees null. Getting "null" back from a Mask probe shows that its
// typemask check passed and the call went through.
SQInteger Nothing(HSQUIRRELVM)
{
    return 0;
}

// Any value whose I32 read fails goes to `Fail`. A good read is echoed back, so scripts can see
// truncation: `1 << 40` returns 0 and `(1 << 40) + 5` returns 5.
SQInteger ReadI32(HSQUIRRELVM v)
{
    NativeCallContext ctx(v);
    int32_t value = 0;
    return ctx.I32(1, value) ? ctx.ReturnI32(value) : ctx.Fail();
}

// Shows the same 32 low bits read as unsigned: -1 and 0xFFFFFFFF both come back as 4294967295.
SQInteger ReadU32(HSQUIRRELVM v)
{
    NativeCallContext ctx(v);
    uint32_t value = 0;
    return ctx.U32(1, value) ? ctx.ReturnU32(value) : ctx.Fail();
}

// Keeps all 64 bits, so `1 << 40` returns 1099511627776. Floats outside the range clamp to the
// int64 limits, and NaN gives 0.
SQInteger ReadI64(HSQUIRRELVM v)
{
    NativeCallContext ctx(v);
    int64_t value = 0;
    return ctx.I64(1, value) ? ctx.ReturnInt(value) : ctx.Fail();
}

// The float is returned as text with `%.9g` rather than as a number, so its single-precision
// rounding stays visible. For example, 16777217 needs 25 mantissa bits and comes back as
// "16777216".
SQInteger ReadFloat(HSQUIRRELVM v)
{
    NativeCallContext ctx(v);
    float value = 0.0f;
    if (!ctx.Float(1, value))
        return ctx.Fail();
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(value));
    return ctx.ReturnString(text);
}

// The `std::string` temporary lives until the end of the full expression, so `ReturnString`
// receives a live pointer. The fields follow the I32 rules: MakeRect(2.9, -2.9, 1e20, NaN) gives
// "2 -2 2147483647 0".
SQInteger ReadRect(HSQUIRRELVM v)
{
    NativeCallContext ctx(v);
    nScriptRect r{};
    if (!ctx.Rect(1, r))
        return ctx.Fail();
    return ctx.ReturnString((std::to_string(r.sx) + " " + std::to_string(r.sy) + " " + std::to_string(r.ex) + " " +
                             std::to_string(r.ey))
                                .c_str());
}

// Weights each component by a power of ten, so order errors show: Vector(1, 2, 3, 4) gives 1 + 20
// + 300 + 4000 = 4321.
SQInteger ReadVector(HSQUIRRELVM v)
{
    NativeCallContext ctx(v);
    nVector vec{};
    if (!ctx.Vector(1, vec))
        return ctx.Fail();
    return ctx.ReturnFloat(vec.x + 10 * vec.y + 100 * vec.z + 1000 * vec.w);
}

// UV(1, 2) gives 1 + 10 * 2 = 21, which shows u and v are not swapped.
SQInteger ReadUV(HSQUIRRELVM v)
{
    NativeCallContext ctx(v);
    tVector2<float> uv{};
    if (!ctx.UV(1, uv))
        return ctx.Fail();
    return ctx.ReturnFloat(uv.u + 10 * uv.v);
}

// Reads argument 1 with the reader the second names; reports whether the
// stack height survived a failed read.
SQInteger ReadAs(HSQUIRRELVM v)
{
    NativeCallContext ctx(v);
    const char* reader = nullptr;
    if (!ctx.String(2, reader))
        return ctx.Fail();
    // The height is taken after argument 2 is read, so it measures only what the argument-1 reader
    // does to the stack.
    const SQInteger top = sq_gettop(v);
    const std::string name = reader;
    bool ok = false;
    void* object = nullptr;
    int32_t i = 0;
    float f = 0.0f;
    bool b = false;
    const char* s = nullptr;
    nVector vec;
    tVector2<float> uv;
    nScriptRect rect;
    // A reader name that matches none of these leaves `ok` false and ends in `Fail`.
    if (name == "item")
        ok = ctx.Ref(1, objectTypeItem, object);
    else if (name == "itemOrNull")
        ok = ctx.RefOrNull(1, objectTypeItem, object);
    else if (name == "i32")
        ok = ctx.I32(1, i);
    else if (name == "float")
        ok = ctx.Float(1, f);
    else if (name == "bool")
        ok = ctx.Bool(1, b);
    else if (name == "string")
        ok = ctx.String(1, s);
    else if (name == "vector")
        ok = ctx.Vector(1, vec);
    else if (name == "uv")
        ok = ctx.UV(1, uv);
    else if (name == "rect")
        ok = ctx.Rect(1, rect);
    else if (name == "third")
        ok = ctx.I32(3, i);
    // This check runs before `ok` is used, so a reader that left values behind reports "stack
    // moved" instead of its own error.
    if (sq_gettop(v) != top)
        return ctx.ThrowError("stack moved");
    return ok ? ctx.ReturnString("read") : ctx.Fail();
}

// The message is 6000 characters plus "!", and the test expects all of it, so `ThrowErrorF` must
// not cut the formatted text short.
SQInteger LongError(HSQUIRRELVM v)
{
    NativeCallContext ctx(v);
    const std::string text(6000, 'e');
    return ctx.ThrowErrorF("%s!", text.c_str());
}

// Each row gives a script name, a Squirrel typemask and a native. In the mask, '.' is the implicit
// this, 's' string, 'f' float, 'n' integer or float, 'x' instance, 'b' bool, 'a' array, 't' table
// and 'c' closure. The mask's length also fixes the argument count.
const NativeFunctionRow kProbes[] = {
    {"MaskS", ".s", Nothing},          {"MaskFF", ".ff", Nothing},   {"MaskNN", ".nn", Nothing},
    {"MaskX", ".x", Nothing},          {"MaskB", ".b", Nothing},     {"MaskAT", ".at", Nothing},
    {"MaskC", ".c", Nothing},          {"ReadI32", ".n", ReadI32},   {"ReadU32", ".n", ReadU32},
    {"ReadI64", ".n", ReadI64},        {"ReadFloat", ".n", ReadFloat}, {"ReadRect", ".x", ReadRect},
    {"ReadVector", ".x", ReadVector},
    {"ReadUV", ".x", ReadUV},          {"ReadAs", "..s", ReadAs},    {"LongError", ".", LongError},
};

class Toolkit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterNatives(h.Sq(), kProbes);
        // Both slots hold the same address under different kinds, so a failed Item read of
        // `aLight` shows that the kind tag, not the address, decides.
        h.vm->SetSlot("anItem", nScriptValue(&m_item, objectTypeItem), nullptr);
        h.vm->SetSlot("aLight", nScriptValue(&m_item, objectTypeLight), nullptr);
        // Defined in script so that Rect fields can be given non-integer, huge or NaN values that
        // the C++ struct could not hold.
        h.Run("function MakeRect(a, b, c, d) { local r = Rect(); r.sx = a; r.sy = b; r.ex = c; r.ey = d; return r; }");
    }

    struct Case
    {
        const char* expression;
        const char* result;
    };
    // Streams the failing expression so a broken case in a table can be identified.
    void Check(const Case* cases, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(h.Eval(cases[i].expression), cases[i].result) << cases[i].expression;
    }

    ScriptHarness h;
    // Only this member's address is used, as the object behind both references.
    int m_item = 0;
};

} // namespace

// `MaskFF(2, 3)` fails because 'f' rejects integers, while 'n' accepts `2, 3.5`. Both native
// closures and `print` pass 'c'.
TEST_F(Toolkit, TypemasksAndCountsAreCheckedBeforeTheNativeRuns)
{
    const Case cases[] = {
        {"MaskS(\"a\")", "null"},
        {"MaskS()", "error: wrong number of parameters"},
        {"MaskS(\"a\", \"b\")", "error: wrong number of parameters"},
        {"MaskS(1)", "error: parameter 1 has an invalid type 'integer' ; expected: 'string'"},
        {"MaskFF(2, 3)", "error: parameter 1 has an invalid type 'integer' ; expected: 'float'"},
        {"MaskFF(2.0, 3.0)", "null"},
        {"MaskNN(2, 3.5)", "null"},
        {"MaskX(anItem)", "null"},
        {"MaskX({})", "error: parameter 1 has an invalid type 'table' ; expected: 'instance'"},
        {"MaskB(1)", "error: parameter 1 has an invalid type 'integer' ; expected: 'bool'"},
        {"MaskAT([], {})", "null"},
        {"MaskAT({}, [])", "error: parameter 1 has an invalid type 'table' ; expected: 'array'"},
        {"MaskC(@() 1)", "null"},
        {"MaskC(print)", "null"},
    };
    Check(cases, std::size(cases));
}

TEST_F(Toolkit, IntegersEnteringTheEngineKeepTheirLow32Bits)
{
    // NaN reads as 0 for all three widths. Out-of-range floats clamp to the type's limits, and
    // `-5.0` clamps to 0 for U32.
    const Case cases[] = {
        {"ReadI32(1 << 40)", "0"},
        {"ReadU32(1 << 40)", "0"},
        {"ReadI64(1 << 40)", "1099511627776"},
        {"ReadI32((1 << 40) + 5)", "5"},
        {"ReadI32(-1)", "-1"},
        {"ReadU32(-1)", "4294967295"},
        {"ReadI64(-1)", "-1"},
        {"ReadI32(0xFFFFFFFF)", "-1"},
        {"ReadU32(0xFFFFFFFF)", "4294967295"},
        {"ReadI32(2147483648)", "-2147483648"},
        {"ReadU32(2147483648)", "2147483648"},
        {"ReadI64(2147483648)", "2147483648"},
        {"ReadI32(2.9)", "2"},
        {"ReadI32(-2.9)", "-2"},
        {"ReadI32(sqrt(-1.0))", "0"},
        {"ReadU32(sqrt(-1.0))", "0"},
        {"ReadI64(sqrt(-1.0))", "0"},
        {"ReadI32(1e20)", "2147483647"},
        {"ReadI32(-1e20)", "-2147483648"},
        {"ReadU32(1e20)", "4294967295"},
        {"ReadU32(-5.0)", "0"},
        {"ReadI64(1e20)", "9223372036854775807"},
        {"ReadI64(-1e20)", "-9223372036854775808"},
    };
    Check(cases, std::size(cases));
}

TEST_F(Toolkit, FloatsTakeIntegersAsTheNearestFloat)
{
    // Integers are rounded to the nearest float rather than truncated: `-(1 << 62)` stays exact at
    // about -4.61168602e+18.
    const Case cases[] = {
        {"ReadFloat(2.5)", "2.5"},
        {"ReadFloat(-3)", "-3"},
        {"ReadFloat(16777217)", "16777216"},
        {"ReadFloat(1 << 40)", "1.09951163e+12"},
        {"ReadFloat(-(1 << 62))", "-4.61168602e+18"},
    };
    Check(cases, std::size(cases));
}

TEST_F(Toolkit, EveryReaderFailsWithItsErrorAndLeavesTheStack)
{
    const Case cases[] = {
        {"ReadAs(anItem, \"item\")", "read"},
        {"ReadAs(aLight, \"item\")", "error: Native reference to 'Item' expected, got 'Light'"},
        {"ReadAs(CObject(), \"item\")", "error: Native reference to 'Item' expected, got 'Undefined'"},
        {"ReadAs(NullRef, \"item\")", "error: Object is null"},
        {"ReadAs(NullRef, \"itemOrNull\")", "read"},
        {"ReadAs(1, \"item\")", "error: the object is not a class instance"},
        {"ReadAs(MinMax(), \"item\")", "error: invalid type tag"},
        {"ReadAs(\"x\", \"i32\")", "error: integer expected"},
        {"ReadAs(1, \"float\")", "read"},
        {"ReadAs(\"x\", \"float\")", "error: float expected"},
        {"ReadAs(1, \"bool\")", "error: bool expected"},
        {"ReadAs(1, \"string\")", "error: string expected"},
        {"ReadAs(MinMax(), \"vector\")", "error: Invalid instance type"},
        {"ReadAs(UV(1, 2), \"vector\")", "error: Invalid instance type"},
        {"ReadAs(anItem, \"vector\")", "error: Invalid instance type"},
        {"ReadAs(3, \"vector\")", "error: Invalid instance type"},
        {"ReadAs(Vector(1, 2, 3), \"uv\")", "error: Invalid instance type"},
        {"ReadAs({sx = 1, sy = 2, ex = 3}, \"rect\")", "error: Invalid Rect"},
        {"ReadAs({sx = 1, sy = 2, ex = 3, ey = \"a\"}, \"rect\")", "error: Invalid Rect"},
        {"ReadAs({sx = 1, sy = 2, ex = 3, ey = 4}, \"rect\")", "read"},
        {"ReadAs(1, \"third\")", "error: wrong number of parameters"},
    };
    // NullRef is registered as a null reference of kind Item before the cases run. `Ref` rejects
    // it with "Object is null", while `RefOrNull` accepts it.
    const NativeNullReferenceRow nulls[] = {{"NullRef", objectTypeItem}};
    RegisterNullReferences(h.Sq(), nulls);
    Check(cases, std::size(cases));
}

TEST_F(Toolkit, ValueClassesAndConverters)
{
    const Case cases[] = {
        {"ReadVector(Vector(1, 2, 3, 4))", "4321"},
        {"ReadVector(Vector(Vector(1, 2, 3, 4)))", "4321"},
        {"ReadUV(UV(1, 2))", "21"},
        {"Vector(1, 2, 3).z", "3"},
        {"ReadRect(Rect())", "0 0 0 0"},
        {"ReadRect(MakeRect(2.9, -2.9, 1e20, sqrt(-1.0)))", "2 -2 2147483647 0"},
        {"ReadRect(MakeRect(1, 2, 3, 4))", "1 2 3 4"},
    };
    Check(cases, std::size(cases));
    // Goes through `h.Eval` directly, because the expected text is built at run time.
    EXPECT_EQ(h.Eval("LongError()"), "error: " + std::string(6000, 'e') + "!");
    HSQUIRRELVM v = h.Sq();
    const SQInteger top = sq_gettop(v);
    // Rect fields read back as `OT_FLOAT` even though they were pushed from integers.
    ASSERT_TRUE(PushRect(v, {1, 2, 3, 4}));
    EXPECT_EQ(h.ToText(-1).rfind("(instance", 0), 0u);
    sq_pushstring(v, "sx", -1);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
    EXPECT_EQ(sq_gettype(v, -1), OT_FLOAT);
    EXPECT_EQ(h.ToText(-1), "1");
    // Each push is dropped before the next, so the negative indices always refer to the newest
    // value.
    sq_settop(v, top);
    // Round trip through `GetVectorArg`: 1 + 2 + 3 + 1 = 7 shows that all four components survive.
    ASSERT_TRUE(PushVector(v, nVector{1, 2, 3, 1}));
    nVector back{};
    ASSERT_TRUE(GetVectorArg(v, -1, back));
    EXPECT_EQ(back.x + back.y + back.z + back.w, 7.0f);
    sq_settop(v, top);
    ASSERT_TRUE(NewScriptVector(v, 5, 6, 7, 8));
    ASSERT_TRUE(GetVectorArg(v, -1, back));
    EXPECT_EQ(back.w, 8.0f);
    sq_settop(v, top);
    nMinMax box;
    box.min = nVector{-1, -2, -3, 0};
    box.max = nVector{1, 2, 3, 0};
    // The stack holds MinMax, then the root table, then the key. `sq_push(-3)` copies the instance
    // so that `sq_newslot(-3)` can store it in the root table as "box". `settop` then discards the
    // rest.
    ASSERT_TRUE(PushMinMax(v, box));
    sq_pushroottable(v);
    sq_pushstring(v, "box", -1);
    sq_push(v, -3);
    sq_newslot(v, -3, SQFalse);
    sq_settop(v, top);
    // min.y + max.z = -2 + 3 = 1, which shows the nested vectors were copied into the instance.
    EXPECT_EQ(h.Eval("box.min.y + box.max.z"), "1");
}

TEST(ToolkitWithoutCoreScript, MissingScriptClassesFailWithoutPushing)
{
    // In this harness MinMax is not declared, as the logged "Class 'MinMax' is not declared"
    // shows.
    ScriptHarness h(false);
    HSQUIRRELVM v = h.Sq();
    const SQInteger top = sq_gettop(v);
    EXPECT_FALSE(PushMinMax(v, nMinMax{}));
    EXPECT_FALSE(PushRect(v, nScriptRect{1, 2, 3, 4}));
    // Neither failed push leaves anything on the stack; the failures appear only as binding-error
    // log entries.
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_TRUE(h.log.Has("[V] Call stack (Binding error: Class 'MinMax' is not declared.):\n"));
    EXPECT_TRUE(h.log.Has("[V] Call stack (Binding error: Failed to create MinMax instance.):\n"));
    EXPECT_TRUE(h.log.Has("[V] Call stack (Binding error: Failed to create Rect instance.):\n"));
    // A "Vector" whose members cannot be set is dropped, nothing pushed.
    ASSERT_TRUE(h.Run("class Vector { constructor() {} }"));
    // The script's own Vector class replaces the expected one, and creating a vector fails because
    // its members cannot be set.
    EXPECT_FALSE(NewScriptVector(v, 1, 2, 3, 4));
    EXPECT_EQ(sq_gettop(v), top);
}

TEST(NativeClasses, DeclarationAndRegistrationRules)
{
    ScriptHarness h;
    HSQUIRRELVM v = h.Sq();
    const SQInteger top = sq_gettop(v);
    // The row list ends with an all-null row.
    static const NativeMethod kRows[] = {{"_SCypeof", Nothing, 1, nullptr}, {nullptr, nullptr, 0, nullptr}};
    static const NativeClassDescriptor kOrphan = {"Orphan", "NoSuchBase", kRows};
    static const NativeClassDescriptor kChild = {"Child", "CObject", kRows};
    // A class whose base is missing is refused, and the stack stays level either way.
    EXPECT_FALSE(DeclareNativeClass(v, kOrphan));
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_TRUE(DeclareNativeClass(v, kChild));
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_EQ(h.Eval("Child().isNull()"), "true");
    // The last registration of a name wins.
    struct Second
    {
        static SQInteger Native(HSQUIRRELVM vm)
        {
            sq_pushinteger(vm, 2);
            return 1;
        }
    };
    // Both registrations use the same name; the call returning 2 shows the second replaced the
    // first.
    RegisterNativeFunction(v, Nothing, "Twice", ".");
    RegisterNativeFunction(v, Second::Native, "Twice", ".");
    EXPECT_EQ(h.Eval("Twice()"), "2");
}

TEST(SquirrelObjectHandle, ReferencesAndSlots)
{
    ScriptHarness h;
    HSQUIRRELVM v = h.Sq();
    ASSERT_TRUE(h.Run("t <- {n = 3, f = 2.5, b = true, s = \"text\", big = 1e20};"));
    sq_pushroottable(v);
    sq_pushstring(v, "t", -1);
    // `sq_get` replaces the key with the table, leaving the root and `t` on the stack. `top`
    // counts both.
    sq_get(v, -2);
    const SQInteger top = sq_gettop(v);
    SquirrelObject table(v);
    table.TakeStackValue(-1);
    HSQOBJECT raw = table.GetObject();
    // Baseline count for the copy check: the copy constructor adds one reference and the
    // destructor removes it.
    const SQUnsignedInteger base = sq_getrefcount(v, &raw);
    {
        SquirrelObject copy(table);
        EXPECT_EQ(sq_getrefcount(v, &raw), base + 1);
    }
    EXPECT_EQ(sq_getrefcount(v, &raw), base);
    EXPECT_EQ(table.GetIntSlot("n"), 3);
    // Int reads truncate floats, so 2.5 gives 2 and 1e20 saturates to INT64_MAX. An absent slot
    // gives 0.
    EXPECT_EQ(table.GetIntSlot("f"), 2);
    EXPECT_EQ(table.GetIntSlot("big"), INT64_MAX);
    EXPECT_EQ(table.GetIntSlot("absent"), 0);
    EXPECT_EQ(table.GetFloatSlot("n"), 3.0f);
    EXPECT_TRUE(table.GetBoolSlot("b"));
    // Typed reads do not convert between kinds: an integer is not a bool, and it has no text.
    EXPECT_FALSE(table.GetBoolSlot("n"));
    EXPECT_STREQ(table.GetTextSlot("s"), "text");
    EXPECT_EQ(table.GetTextSlot("n"), nullptr);
    EXPECT_TRUE(table.HasSlot("s"));
    EXPECT_FALSE(table.HasSlot("absent"));
    EXPECT_EQ(sq_gettop(v), top);
    EXPECT_TRUE(table.SetSlotValue("added", SQInteger(9)));
    // Five original slots plus "added" makes 6.
    EXPECT_EQ(table.GetLength(), 6);
    // Fails on a table and leaves its message as the harness's last error.
    EXPECT_FALSE(table.SetInstancePointer(nullptr));
    EXPECT_EQ(h.LastError(), "the object is not a class instance");
    SquirrelObject number(v);
    number = SQInteger(5);
    EXPECT_TRUE(number.IsNumber());
    EXPECT_EQ(number.AsInteger(), 5);
    EXPECT_EQ(number.GetLength(), 0);
    // Copies, delegates and iteration.
    SquirrelObject copy = table.CopyContainer();
    EXPECT_EQ(copy.GetLength(), 6);
    EXPECT_TRUE(copy.SetSlotValue("only", SQInteger(1)));
    EXPECT_FALSE(table.HasSlot("only"));
    EXPECT_TRUE(number.CopyContainer().IsNullValue());
    EXPECT_TRUE(number.GetDelegateObject().IsNullValue());
    // After the copy becomes the delegate, `HasSlot` finds "only" through it, so slot lookup
    // follows delegates.
    EXPECT_TRUE(table.SetDelegateObject(copy));
    EXPECT_TRUE(table.HasSlot("only"));
    EXPECT_EQ(table.GetDelegateObject().GetLength(), 7);
    // A number cannot serve as a delegate.
    EXPECT_FALSE(table.SetDelegateObject(number));
    ASSERT_TRUE(table.BeginIterate());
    SquirrelObject key(v);
    SquirrelObject value(v);
    int entries = 0;
    // Iteration visits only the table's own six string keys, never the delegate's.
    while (table.NextEntry(key, value))
        entries += key.GetTypeWord() == OT_STRING;
    table.EndIterate();
    EXPECT_EQ(entries, 6);
    EXPECT_FALSE(number.BeginIterate());
    EXPECT_EQ(sq_gettop(v), top);
    // Pops the root table and `t` pushed above.
    sq_settop(v, top - 2);
}

TEST(BindingErrors, ReportCarriesTheScriptCallStack)
{
    ScriptHarness h;
    struct Reporter
    {
        static SQInteger Native(HSQUIRRELVM v)
        {
            ReportBindingError(v, "something odd");
            return 0;
        }
    };
    RegisterNativeFunction(h.Sq(), Reporter::Native, "Report", ".");
    // The buffer is named "calls.nut" so the logged frames show that file name and the source
    // lines of the calls.
    ASSERT_TRUE(h.vm->ExecuteBuffer("function inner() {\n  Report();\n}\ninner();\n", -1, nullptr, "calls.nut"));
    // Frames are numbered from the innermost call outward, and the block is framed by empty log
    // lines.
    const std::string expected = "[V] \n"
                                 "[V] Call stack (Binding error: something odd):\n"
                                 "[V]   1: inner() calls.nut(2)\n"
                                 "[V]   2: main() calls.nut(4)\n"
                                 "[V] \n";
    EXPECT_NE(h.log.All().find(expected), std::string::npos) << h.log.All();
}

namespace {

// An item without a part: all a reference needs.
class ResultItem : public nMItem
{
public:
    // Returns null; the references below need only the object's address.
    nItem* GetItem() override { return nullptr; }
};
// A single static object, so every native below returns the same address and `ObjectIsSame` can
// compare them.
ResultItem& TheItem()
{
    static ResultItem item;
    return item;
}

using PickedItem = NativeRefAmong<objectTypeItem, objectTypeCamera, objectTypeLight, objectTypeObject>;

// The kind comes from the script argument: `type()` reports it, while the address stays the same
// across kinds.
PickedItem PickKind(int32_t kind)
{
    return {&TheItem(), kind};
}

// An empty optional reaches the script as null; a set one becomes an Item reference.
std::optional<nMItem*> ItemIf(bool given)
{
    if (!given)
        return std::nullopt;
    return &TheItem();
}

// Whichever alternative the variant holds is converted: 7 as an integer, "seven" as a string.
std::variant<int32_t, const char*> NumberOrWord(bool number)
{
    if (number)
        return int32_t(7);
    return "seven";
}

// Texts come from a value that ends with the native: the table keeps its own.
NativeTable EveryKindOfSlot()
{
    const std::string text = std::string("te") + "xt";
    NativeTable table;
    table.Add("b", true);
    table.Add("f", 1.5f);
    table.Add("s", text.c_str());
    // A null text still creates its slot, holding null, so `in` finds "none" and `len()` counts 7.
    table.Add("none", static_cast<const char*>(nullptr));
    table.Add("v", nVector(1.0f, 2.0f, 3.0f));
    table.Add("item", static_cast<nMItem*>(&TheItem()));
    // Wrapping the pointer in `NativeRef<objectTypeLight>` gives the Light kind, while a plain
    // `nMItem*` gives Item.
    table.Add("light", NativeRef<objectTypeLight>{&TheItem()});
    return table;
}

// The picture's one owner is the hold until the reference takes its count:
// a hold that went before the push would leave the reference a freed one.
nPicture* s_heldPicture = nullptr;
NativeHeld<nPicture*, nPicture> FreshPicture()
{
    // Kept in a global so the test can inspect the reference count after the script holds the
    // picture.
    s_heldPicture = new nPicture(2, 2);
    return {s_heldPicture, {s_heldPicture}};
}

// `Native<>` derives each native from the C++ signature; the typemasks add 'i' for integer and 'b'
// for bool.
const NativeFunctionRow kResults[] = {
    Native<PickKind>("PickKind", ".i"),
    Native<ItemIf>("ItemIf", ".b"),
    Native<NumberOrWord>("NumberOrWord", ".b"),
    Native<EveryKindOfSlot>("EveryKindOfSlot", "."),
    Native<FreshPicture>("FreshPicture", "."),
};

} // namespace

TEST(NativeResults, KindsOptionalsVariantsTablesAndHolds)
{
    ScriptHarness h;
    RegisterNatives(h.Sq(), kResults);
    const struct
    {
        const char* expression;
        std::string result;
    } cases[] = {
        {"PickKind(objectTypeCamera).type()", std::to_string(objectTypeCamera)},
        {"PickKind(objectTypeLight).type()", std::to_string(objectTypeLight)},
        {"ObjectIsSame(PickKind(objectTypeItem), PickKind(objectTypeObject))", "true"},
        {"ItemIf(false)", "null"},
        {"ItemIf(true).type()", std::to_string(objectTypeItem)},
        {"NumberOrWord(true)", "7"},
        {"NumberOrWord(false)", "seven"},
        {"EveryKindOfSlot().b", "true"},
        {"EveryKindOfSlot().f", "1.5"},
        {"EveryKindOfSlot().s", "text"},
        {"EveryKindOfSlot().none", "null"},
        {"\"none\" in EveryKindOfSlot()", "true"},
        {"EveryKindOfSlot().v.y", "2"},
        {"EveryKindOfSlot().item.type()", std::to_string(objectTypeItem)},
        {"EveryKindOfSlot().light.type()", std::to_string(objectTypeLight)},
        {"ObjectIsSame(EveryKindOfSlot().item, ItemIf(true))", "true"},
        {"EveryKindOfSlot().len()", "7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(h.Eval(c.expression), c.result) << c.expression;

    ASSERT_TRUE(h.Run("pic <- FreshPicture();"));
    ASSERT_NE(s_heldPicture, nullptr);
    // Once the hold is gone, the script's reference is the only owner.
    EXPECT_EQ(s_heldPicture->GetRefCount(), 1);
    EXPECT_EQ(h.Eval("pic.isNull()"), "false");
    // Dropping the script's reference releases the picture, and clearing the global stops later
    // use of that pointer.
    ASSERT_TRUE(h.Run("pic = null;"));
    s_heldPicture = nullptr;
}

// A reference whose kind is picked at run time lists kinds of one address
// and one class: NativeRefAmong<objectTypeItem, objectTypeScene3d> would not
// build.
static_assert(native_detail::kShareOneAddress<objectTypeItem, objectTypeCamera, objectTypeLight, objectTypeObject>);
// `objectTypeScene3d` is at another address than `objectTypeItem`, so those kinds cannot be mixed.
static_assert(!native_detail::kShareOneAddress<objectTypeItem, objectTypeScene3d>, "another address");
// These two kinds share one address but are different classes, so they still cannot be mixed.
static_assert(!native_detail::kShareOneAddress<objectTypeScene3d, objectTypeGroup>, "one address, another class");
