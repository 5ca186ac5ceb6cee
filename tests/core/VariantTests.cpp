/*
 * Checks nVariant, a tagged value holding a float, int, bool, string, binary block or nothing,
 * through its setters, typed getters, comparisons, names and copies. Small helpers build one
 * variant per kind. Table-driven tests pass these to each getter or operator alongside the
 * expected outcome, and name every case with SCOPED_TRACE. A replacement for the global nothrow
 * array new, driven by a thread-local counter, lets a test make the next allocations return null.
 * The test then checks the variant's state and the captured log. BinaryOf reads a binary value out
 * through GetBinary and frees the copy it receives.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/nVariant.h"
#include "../support/CapturedLog.h"
#include "../support/TestNumbers.h"

// Lets a test make the next nothrow array allocations fail, to reach the
// out-of-memory paths of the code under test.
namespace {
// This counts how many of the following nothrow array allocations will return null. It is
// thread_local, so allocations on other threads are unaffected.
thread_local int g_failNothrowArrayNew = 0;
}

// This replaces the nothrow array new for the whole test executable. When no failure is pending,
// it forwards to the throwing form and turns any exception into nullptr, as the nothrow contract
// requires.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (g_failNothrowArrayNew > 0)
    {
        // Each forced failure uses up one count, so setting the counter to 1 fails exactly the
        // next call.
        --g_failNothrowArrayNew;
        return nullptr;
    }
    try
    {
        return ::operator new[](size);
    }
    catch (...)
    {
        return nullptr;
    }
}

namespace {

// Each helper starts from a default variant and calls a single setter. Bin measures its input with
// strlen, so its bytes contain no zero and exclude the terminator.
nVariant Float(float v) { nVariant x; x.SetFloat(v); return x; }
nVariant Int(int v) { nVariant x; x.SetInt(v); return x; }
nVariant Bool(bool v) { nVariant x; x.SetBool(v); return x; }
nVariant Str(const char* v) { nVariant x; x.SetString(v); return x; }
nVariant Bin(const char* v) { nVariant x; x.SetBinary(uint32_t(strlen(v)), v); return x; }


// Each getter has a flag for whether the read should succeed and the value it should then produce.
struct ReadCase
{
    const char* name;
    nVariant value;
    bool floatOk; float f;
    bool intOk; int i;
    bool unsignedOk; unsigned u;
    bool boolOk; bool b;
};

TEST(Variant, ReadsConvertBetweenNumericKinds)
{
    // Float-to-int reads truncate toward zero, so 3.7 gives 3 and -3.7 gives -3. Values outside
    // int range, and NaN, read as INT_MIN. Unsigned reads keep the bit pattern: -3.7 gives
    // 0xFFFFFFFD, 3e9 gives 3000000000, and -1e10 gives the low 32 bits of its 64-bit integer.
    // Bool reads are true for any nonzero value, NaN included. Strings, binary blocks and none
    // fail every numeric read.
    const ReadCase cases[] = {
        {"float 3.7", Float(3.7f), true, 3.7f, true, 3, true, 3u, true, true},
        {"float -3.7", Float(-3.7f), true, -3.7f, true, -3, true, 0xFFFFFFFDu, true, true},
        {"float 3e9", Float(3e9f), true, 3e9f, true, INT_MIN, true, 3000000000u, true, true},
        {"float 0", Float(0.0f), true, 0.0f, true, 0, true, 0u, true, false},
        {"float NaN", Float(kNaN), true, kNaN, true, INT_MIN, true, 0x80000000u, true, true},
        {"float -1e10", Float(-1e10f), true, -1e10f, true, INT_MIN, true, uint32_t(uint64_t(int64_t(-1e10))), true, true},
        {"float 1e30", Float(1e30f), true, 1e30f, true, INT_MIN, true, 0x80000000u, true, true},
        {"float below 2^31", Float(2147483520.0f), true, 2147483520.0f, true, 2147483520, true, 2147483520u, true, true},
        {"float -2^31", Float(-2147483648.0f), true, -2147483648.0f, true, INT_MIN, true, 0x80000000u, true, true},
        {"bool true", Bool(true), true, 1.0f, true, 1, true, 1u, true, true},
        {"bool false", Bool(false), true, 0.0f, true, 0, true, 0u, true, false},
        {"int -7", Int(-7), true, -7.0f, true, -7, true, 0xFFFFFFF9u, true, true},
        {"int 0", Int(0), true, 0.0f, true, 0, true, 0u, true, false},
        {"string", Str("12"), false, 0, false, 0, false, 0, false, false},
        {"binary", Bin("ab"), false, 0, false, 0, false, 0, false, false},
        {"none", nVariant(), false, 0, false, 0, false, 0, false, false},
    };
    for (const ReadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every output starts at a sentinel, so a failed read that still writes its output is
        // caught.
        float f = 42.0f;
        int i = 42;
        unsigned u = 42;
        bool b = false;
        ASSERT_EQ(c.value.GetFloat(f), c.floatOk);
        ASSERT_EQ(c.value.GetInt(i), c.intOk);
        ASSERT_EQ(c.value.GetUnsigned(u), c.unsignedOk);
        ASSERT_EQ(c.value.GetBool(b), c.boolOk);
        // NaN never equals itself, so an expected NaN is checked with isnan instead.
        if (c.floatOk && std::isnan(c.f))
            EXPECT_TRUE(std::isnan(f));
        else
            EXPECT_EQ(f, c.floatOk ? c.f : 42.0f);
        EXPECT_EQ(i, c.intOk ? c.i : 42);
        EXPECT_EQ(u, c.unsignedOk ? c.u : 42u);
        EXPECT_EQ(b, c.boolOk ? c.b : false);
    }
}

TEST(Variant, StringsAndKinds)
{
    nVariant v("hello");
    EXPECT_EQ(v.GetType(), nVariant::TypeString);
    const char* text = nullptr;
    ASSERT_TRUE(v.GetString(text));
    EXPECT_STREQ(text, "hello");

    // Both null and empty input store a string whose GetString yields nullptr while GetText yields
    // "".
    for (const char* empty : {static_cast<const char*>(nullptr), ""})
    {
        v.SetString(empty);
        EXPECT_EQ(v.GetType(), nVariant::TypeString);
        text = "untouched";
        ASSERT_TRUE(v.GetString(text));
        EXPECT_EQ(text, nullptr);
        EXPECT_STREQ(v.GetText(), "");
    }

    // The unsigned overload stores the int kind. A failed GetString must leave its output
    // untouched, and GetText gives "" for any non-string kind.
    v.SetInt(5u);
    EXPECT_EQ(v.GetType(), nVariant::TypeInt);
    text = "untouched";
    EXPECT_FALSE(v.GetString(text));
    EXPECT_STREQ(text, "untouched");
    EXPECT_STREQ(v.GetText(), "");
    // 4294967295u comes back as -1, so the 32 bits are kept unchanged.
    v.SetInt(4294967295u);
    int i = 0;
    ASSERT_TRUE(v.GetInt(i));
    EXPECT_EQ(i, -1);

    EXPECT_EQ(nVariant(true).GetType(), nVariant::TypeBool);
    EXPECT_EQ(nVariant(1.5f).GetType(), nVariant::TypeFloat);
    EXPECT_EQ(nVariant(3).GetType(), nVariant::TypeInt);
    v.Reset();
    EXPECT_EQ(v.GetType(), nVariant::TypeNone);
}

struct CountedTextCase
{
    const char* text;
    size_t length;
    std::string expected; // "" for an empty text
};

TEST(Variant, CountedStringsStopAtTheCountOrAZero)
{
    const std::string longText(300, 'q');
    // The counted setter copies at most the given length and also stops at a zero, so ("ab\0cd",
    // 5) gives "ab". A length of 0, an empty text and null all give an empty string, which
    // GetString reports as nullptr.
    const CountedTextCase cases[] = {
        {"abcdef", 3, "abc"},
        {"abcdef", 6, "abcdef"},
        {"abc", 100, "abc"}, // a zero before the count ends the text
        {"ab\0cd", 5, "ab"},
        {"abc", 0, ""},
        {"", 4, ""},
        {nullptr, 4, ""},
        {longText.c_str(), 299, longText.substr(0, 299)}, // beyond the short-text blocks
    };
    for (const CountedTextCase& c : cases)
    {
        SCOPED_TRACE(c.expected.substr(0, 12) + " from " + std::to_string(c.length));
        nVariant v;
        // The variant starts as an int, so each case also checks that the counted setter replaces
        // a value of another kind.
        v.SetInt(7);
        v.SetString(c.text, c.length);
        EXPECT_EQ(v.GetType(), nVariant::TypeString);
        EXPECT_EQ(std::string(v.GetText()), c.expected);
        const char* text = "untouched";
        ASSERT_TRUE(v.GetString(text));
        EXPECT_EQ(text == nullptr, c.expected.empty());
        EXPECT_EQ(v.GetSize(), 0u); // a string has no byte count
        // The counted form must compare equal to the same text set through the plain setter.
        EXPECT_TRUE(v == Str(c.expected.c_str()));
    }

    // Part of the variant's own text.
    nVariant own = Str("0123456789");
    // The source points into the buffer being replaced, and the result is still expected to read
    // "2345".
    own.SetString(own.GetText() + 2, 4);
    EXPECT_STREQ(own.GetText(), "2345");
}

struct CompareCase
{
    const char* name;
    nVariant a, b;
    bool equal, greater;
};

TEST(Variant, ComparesByTheKindsRules)
{
    // Mixed int and float results depend on operand order, as the labels say. Int(2) == Float(2.9)
    // holds, but Float(2.9) == Int(2) does not. NaN is never equal or greater. Bool compares only
    // with bool, and strings only with strings; no string case here is greater. Binary and none
    // values are never equal, even to an identical value.
    const CompareCase cases[] = {
        {"int 2 == float 2.9 (truncated)", Int(2), Float(2.9f), true, false},
        {"float 2.9 != int 2 (converted), not greater (truncated)", Float(2.9f), Int(2), false, false},
        {"float 2 == int 2", Float(2.0f), Int(2), true, false},
        {"int 3 > float 2.9", Int(3), Float(2.9f), false, true},
        {"float -2.5 vs int -2", Float(-2.5f), Int(-2), false, false},
        {"int -2 == float -2.5 (truncated) yet greater (converted)", Int(-2), Float(-2.5f), true, true},
        {"int vs NaN", Int(0), Float(kNaN), false, false},
        {"NaN vs int", Float(kNaN), Int(0), false, false},
        {"INT_MIN vs huge float", Int(INT_MIN), Float(1e20f), false, false},
        {"huge float > INT_MAX", Float(1e20f), Int(INT_MAX), false, true},
        {"-huge float vs INT_MIN", Float(-1e20f), Int(INT_MIN), false, false},
        {"bool true > false", Bool(true), Bool(false), false, true},
        {"bool equal", Bool(true), Bool(true), true, false},
        {"bool vs int", Bool(true), Int(1), false, false},
        {"string equal", Str("abc"), Str("abc"), true, false},
        {"string differs", Str("abc"), Str("abd"), false, false},
        {"string and its prefix", Str("ab"), Str("abc"), false, false},
        {"prefix and its string", Str("abc"), Str("ab"), false, false},
        {"empty strings", Str(""), Str(nullptr), true, false},
        {"string vs int", Str("1"), Int(1), false, false},
        {"int vs string", Int(1), Str("1"), false, false},
        {"binary", Bin("x"), Bin("x"), false, false},
        {"none", nVariant(), nVariant(), false, false},
    };
    for (const CompareCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a == c.b, c.equal);
        // != and <= are expected to be the exact negations of == and >.
        EXPECT_EQ(c.a != c.b, !c.equal);
        EXPECT_EQ(c.a > c.b, c.greater);
        EXPECT_EQ(c.a <= c.b, !c.greater);
    }
}

TEST(Variant, NamesStayWithTheirVariant)
{
    nVariant named;
    named.SetNamedString("greeting", "hi");
    EXPECT_STREQ(named.GetName().GetText(), "greeting");
    EXPECT_STREQ(named.GetText(), "hi");

    nVariant target;
    target.SetNamedInt("count", 4);
    // Assignment copies the value but leaves the target's own name, "count", in place.
    target = named;
    EXPECT_STREQ(target.GetName().GetText(), "count");
    EXPECT_STREQ(target.GetText(), "hi");
    // Equality ignores names.
    EXPECT_TRUE(target == named);

    // The copy constructor copies the value but not the name.
    nVariant copy(named);
    EXPECT_TRUE(copy.GetName().IsNull());
    EXPECT_STREQ(copy.GetText(), "hi");

    nVariant speed;
    speed.SetNamedFloat("speed", 1.5f);
    float f = 0;
    ASSERT_TRUE(speed.GetFloat(f));
    EXPECT_EQ(f, 1.5f);
    // A named initialiser starts over: the old value and name are gone.
    speed.SetNamedInt("lives", 3);
    EXPECT_STREQ(speed.GetName().GetText(), "lives");
    EXPECT_EQ(speed.GetType(), nVariant::TypeInt);
}

// This returns "<not binary>" when the read fails. GetBinary gives the caller a new[] copy, which
// is deleted here once it has been copied into the string.
std::string BinaryOf(const nVariant& v)
{
    uint32_t size = 0;
    uint8_t* data = nullptr;
    if (!v.GetBinary(size, data))
        return "<not binary>";
    std::string bytes(reinterpret_cast<const char*>(data), size);
    delete[] data;
    return bytes;
}

TEST(Variant, AssignmentCopiesEveryKindIntoEveryKind)
{
    // The string is built with an explicit length of 17, so the zero inside it is kept.
    const std::string bytes("bytes\0with a zero", 17);
    // The makers are factories, so every pair starts from fresh values: 6 × 6 = 36 assignments.
    std::vector<std::function<nVariant()>> makers = {
        [] { return Float(1.25f); }, [] { return Bool(true); }, [] { return Int(-9); },
        [] { return Str("a text value longer than sixteen bytes"); },
        [&bytes] { nVariant v; v.SetBinary(uint32_t(bytes.size()), bytes.data()); return v; },
        [] { return nVariant(); },
    };
    for (auto& makeSource : makers)
    {
        for (auto& makeTarget : makers)
        {
            const nVariant source = makeSource();
            nVariant target = makeTarget();
            target = source;
            ASSERT_EQ(target.GetType(), source.GetType());
            if (source.GetType() == nVariant::TypeBinary)
            {
                EXPECT_EQ(BinaryOf(target), bytes);
                EXPECT_EQ(target.GetSize(), bytes.size());
            }
            else if (source.GetType() == nVariant::TypeNone)
            {
                // A none value never compares equal, even to its own copy, so for this kind only
                // the type is checked.
                EXPECT_FALSE(target == source);
            }
            else
            {
                EXPECT_TRUE(target == source);
            }
            // Every kind except binary reports a size of 0.
            if (target.GetType() != nVariant::TypeBinary)
            {
                EXPECT_EQ(target.GetSize(), 0u);
            }
        }
    }
}

TEST(Variant, SelfAssignmentKeepsTheValue)
{
    // Longer than the allocator's bookkeeping, so a read of freed memory shows.
    const char* longText = "a string value well beyond the first sixteen bytes of its buffer";
    const std::string block(100, '\x5a');

    nVariant s = Str(longText);
    nVariant& sameS = s;
    // Assigning through a reference makes the source and target the same object.
    s = sameS;
    EXPECT_STREQ(s.GetText(), longText);

    // The new text is the variant's own current text.
    s.SetString(s.GetText());
    EXPECT_STREQ(s.GetText(), longText);

    // A text inside the variant's own buffer.
    s.SetString(s.GetText() + 9);
    EXPECT_STREQ(s.GetText(), longText + 9);

    nVariant b;
    // 100 bytes, well past the length of the long text, exercise the same self-assignment for a
    // binary block.
    ASSERT_TRUE(b.SetBinary(uint32_t(block.size()), block.data()));
    nVariant& sameB = b;
    b = sameB;
    EXPECT_EQ(BinaryOf(b), block);
}

TEST(Variant, BinaryValuesAndAllocationFailure)
{
    nVariant v;
    ASSERT_TRUE(v.SetBinary(3, "abc"));
    EXPECT_EQ(v.GetType(), nVariant::TypeBinary);
    EXPECT_EQ(BinaryOf(v), "abc");
    // A zero-size block with null data still succeeds, stays binary, and reads back empty.
    ASSERT_TRUE(v.SetBinary(0, nullptr));
    EXPECT_EQ(v.GetType(), nVariant::TypeBinary);
    EXPECT_EQ(BinaryOf(v), "");

    {
        // CapturedLog collects the log lines written while this scope is open.
        CapturedLog log;
        v.SetString("previous");
        // Exactly the next nothrow array allocation fails. The counter is cleared straight
        // afterwards, so later allocations, including those in BinaryOf, succeed.
        g_failNothrowArrayNew = 1;
        EXPECT_FALSE(v.SetBinary(4, "data"));
        g_failNothrowArrayNew = 0;
        // After the failed set, the earlier string is gone rather than kept. The variant is none
        // with size 0, and one line starting with "[!] " is logged.
        EXPECT_EQ(v.GetType(), nVariant::TypeNone);
        EXPECT_EQ(v.GetSize(), 0u);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].rfind("[!] ", 0), 0u);

        // A nonzero size with null data fails without any forced allocation failure, and it adds a
        // second log line.
        EXPECT_FALSE(v.SetBinary(4, nullptr));
        EXPECT_EQ(v.GetType(), nVariant::TypeNone);
        EXPECT_EQ(log.lines.size(), 2u);
    }

    {
        CapturedLog log;
        ASSERT_TRUE(v.SetBinary(4, "data"));
        uint32_t size = 99;
        uint8_t* data = nullptr;
        // This time the failure hits GetBinary's copy. It must return false and clear size to 0
        // and data to nullptr, while the variant keeps its block and one line is logged.
        g_failNothrowArrayNew = 1;
        EXPECT_FALSE(v.GetBinary(size, data));
        g_failNothrowArrayNew = 0;
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(BinaryOf(v), "data"); // the variant keeps its block
        EXPECT_EQ(log.lines.size(), 1u);
    }
}

} // namespace
