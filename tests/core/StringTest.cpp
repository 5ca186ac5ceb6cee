// nString: construction, caches, comparison, building and editing.

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "core/nList.h"
#include "core/nString.h"
#include "../support/StringText.h"

namespace
{
// Text of a string as std::string, "<null>" when it holds no buffer.
} // namespace

// Empty text is stored as no buffer at all. A string built from "" therefore looks like a default
// string: null text and capacity 0. It equals a null pointer but not "", because comparing with a
// C string needs a buffer.
TEST(StringBasics, EmptyTextHoldsNoBuffer)
{
    const nString fromEmpty("");
    EXPECT_TRUE(fromEmpty.IsNull());
    EXPECT_TRUE(fromEmpty.IsEmpty());
    EXPECT_EQ(fromEmpty.GetText(), nullptr);
    EXPECT_EQ(fromEmpty.GetCapacity(), 0u);
    EXPECT_FALSE(fromEmpty == "");
    EXPECT_TRUE(fromEmpty == static_cast<const char*>(nullptr));

    nString s("abc");
    // Assigning "" to a string that already has a buffer also drops it to the null state, as
    // Assign(nullptr) does.
    s = "";
    EXPECT_TRUE(s.IsNull());
    s = "abc";
    s.Assign(nullptr);
    EXPECT_TRUE(s.IsNull());
}

// A count of zero or less, or a null text, gives no buffer. A count past the end of the text stops
// at its terminator, so {"ab", 10} copies only two bytes.
TEST(StringBasics, CountConstructorNeverReadsPastTheRequestOrTheText)
{
    struct Case
    {
        const char* text;
        int count;
        const char* expected; // null: no buffer
    };
    const Case cases[] = {
        {"abcdef", 3, "abc"}, {"abcdef", 6, "abcdef"}, {"abcdef", 0, nullptr}, {"abcdef", -1, nullptr},
        {"abcdef", -1000, nullptr}, {"ab", 10, "ab"}, {nullptr, 4, nullptr},
    };
    for (const Case& c : cases)
    {
        const nString s(c.text, c.count);
        if (c.expected == nullptr)
        {
            EXPECT_TRUE(s.IsNull()) << c.count;
        }
        else
        {
            EXPECT_STREQ(s.GetText(), c.expected) << c.count;
        }
    }
}

// Each byte is read as a signed char and folded as h = h * 37 + byte, then bit 0 is set, so every
// hash is odd. Worked: "ab" gives 97 * 37 + 98 = 3687. "abc" gives 3687 * 37 + 99 = 136518, which
// becomes 136519 with bit 0 set. Empty and null give 0 | 1 = 1.
TEST(StringBasics, HashFollowsTheSignedByteRule)
{
    struct Case
    {
        const char* text;
        int hash;
    };
    const Case cases[] = {
        {nullptr, 1},     {"", 1},           {"a", 97},
        {"ab", 3687},     {"abc", 136519},   {"\xff", -1}, // the byte counts as -1
        {"\x80", -127},                                    // -128 with bit 0 set
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(nString::HashOf(c.text), c.hash) << (c.text ? c.text : "<null>");
        // GetHash on a constructed string must agree with the static HashOf for the same bytes,
        // null included.
        EXPECT_EQ(nString(c.text).GetHash(), c.hash);
    }
    // 32-bit wrapping: compare with an independent 64-bit computation.
    const char* longText = "a fairly long name used to overflow the hash many times over";
    // The mask keeps the reference at 32 bits after every step, matching the int wrap-around
    // expected from HashOf. The final | 1 applies the same odd-bit rule.
    uint64_t h = 0;
    for (const char* p = longText; *p; ++p)
        h = (h * 37 + uint64_t(int64_t(*p))) & 0xFFFFFFFFu;
    EXPECT_EQ(uint32_t(nString::HashOf(longText)), uint32_t(h | 1));
}

// Length and hash are cached. Edits made through the string's own methods refresh the caches,
// while writes through GetBuffer need ResetCaches before the caches can be trusted.
TEST(StringBasics, CachesFollowTheText)
{
    nString s("abc");
    const int hashBefore = s.GetHash();
    EXPECT_EQ(s.GetLength(), 3);
    s.Append("d");
    EXPECT_EQ(s.GetLength(), 4);
    EXPECT_NE(s.GetHash(), hashBefore);
    EXPECT_EQ(s.GetHash(), nString::HashOf("abcd"));

    // An in-place edit that leaves "" in the buffer: IsEmpty only turns true
    // once the length has been measured.
    nString name("name");
    // RemoveFileName on a name with no separator leaves an empty text in the still-allocated
    // buffer, so HasText stays true.
    name.RemoveFileName();
    EXPECT_TRUE(name.HasText());
    EXPECT_TRUE(name.IsTextEmpty());
    // IsEmpty reads the cached length, which has not been measured since this edit. Calling
    // GetLength fills the cache, and IsEmpty then agrees.
    EXPECT_FALSE(name.IsEmpty());
    EXPECT_EQ(name.GetLength(), 0);
    EXPECT_TRUE(name.IsEmpty());

    // Copy assignment carries the source's caches; an edited buffer plus
    // ResetCaches is measured afresh.
    nString source("hello");
    // Computing the hash first gives copy assignment a filled cache to carry over.
    source.GetHash();
    nString copy;
    copy = source;
    EXPECT_EQ(copy.GetHash(), nString::HashOf("hello"));
    EXPECT_EQ(copy.GetLength(), 5);
    // Writing a terminator at index 2 through the raw buffer leaves the copied caches at length 5
    // and HashOf("hello") until ResetCaches is called.
    copy.GetBuffer()[2] = 0;
    copy.ResetCaches();
    EXPECT_EQ(copy.GetLength(), 2);
    EXPECT_EQ(copy.GetHash(), nString::HashOf("he"));
}

// A new buffer gets length + 8 bytes. Assignment reuses it whenever length + 1 fits and never
// shrinks it. Worked: "abc" gets 11, while "abcdefghijk" needs 12 > 11, so it gets 11 + 8 = 19.
TEST(StringBasics, CapacityPolicy)
{
    nString s("abc");
    EXPECT_EQ(s.GetCapacity(), 11u); // length + 8
    s = "abcdefghij";                // 11 bytes fit: reused
    EXPECT_EQ(s.GetCapacity(), 11u);
    s = "x";                         // never shrinks
    EXPECT_EQ(s.GetCapacity(), 11u);
    s = "abcdefghijk";               // 12 bytes: reallocated
    EXPECT_EQ(s.GetCapacity(), 19u);
    EXPECT_STREQ(s.GetText(), "abcdefghijk");

    nString a("abc");                // capacity 11
    a.Append("defghij");             // 10 + 1 fits in place
    EXPECT_EQ(a.GetCapacity(), 11u);
    a.Append("klm");                 // 13 + 1: exactly that
    // Append grows to exactly the size needed, without the + 8 headroom that assignment adds.
    EXPECT_EQ(a.GetCapacity(), 14u);
    EXPECT_STREQ(a.GetText(), "abcdefghijklm");
}

// Assign must give the right text when the source points into the string's own buffer, whether
// that is a suffix, the whole text or a range. The length cache must follow each cut.
TEST(StringBasics, AssignFromOwnBuffer)
{
    nString s("hello world");
    s.Assign(s.GetText() + 6);
    EXPECT_STREQ(s.GetText(), "world");
    EXPECT_EQ(s.GetLength(), 5);
    s.Assign(s.GetText());
    EXPECT_STREQ(s.GetText(), "world");
    // The range [1, 4) of "world" is "orl". Here the source overlaps the very buffer being
    // written.
    s.Assign(s.GetText() + 1, s.GetText() + 4);
    EXPECT_STREQ(s.GetText(), "orl");
    s.Assign(s.GetText(), s.GetText() + 2); // a range of our own text cuts it
    EXPECT_STREQ(s.GetText(), "or");
    EXPECT_EQ(s.GetLength(), 2);
    // Assigning a range equal to the current text must leave it unchanged.
    s.Assign(s.GetText(), s.GetText() + 2);
    EXPECT_STREQ(s.GetText(), "or");
    const nString& itself = s;
    // Self-assignment through a reference must keep the text.
    s = itself;
    EXPECT_STREQ(s.GetText(), "or");
}

// A copy owns its own buffer, so appending to the copy leaves the source alone. A move hands the
// buffer over and leaves the source null.
TEST(StringBasics, CopyAndMoveKeepSeparateBuffers)
{
    nString a("text");
    nString b(a);
    EXPECT_NE(a.GetText(), b.GetText());
    b.Append("!");
    EXPECT_STREQ(a.GetText(), "text");
    nString c(std::move(b));
    EXPECT_STREQ(c.GetText(), "text!");
    EXPECT_TRUE(b.IsNull());
    a = std::move(c);
    EXPECT_STREQ(a.GetText(), "text!");
    EXPECT_EQ(a.GetLength(), 5);

    // The second constructor argument turns the lone "\n" into "\r\n", the same result
    // ConvertLineEndings(1) gives further down.
    nString lines(nString("a\nb"), 1);
    EXPECT_STREQ(lines.GetText(), "a\r\nb");
}

// A text kept in a buffer lent by its holder: used while it fits and the
// string holds nothing yet; never freed, never handed to another string.
TEST(StringBasics, LentBufferStaysWithItsHolder)
{
    struct Case
    {
        const char* start; // what the string holds before (null: nothing)
        const char* text;
        bool inBuffer;
    };
    const Case cases[] = {
        {nullptr, "Item", true},
        {nullptr, "fifteen chars!!", true},      // 15 + terminator: fits exactly
        {nullptr, "sixteen chars!!!", false},    // one more: its own buffer
        {nullptr, "", false},                    // empty holds no buffer at all
        {"held", "Item", false},                 // already has a buffer of its own
    };
    for (const Case& c : cases)
    {
        // Each case fills a fresh 16-byte buffer with 'x'. A text read back from the buffer
        // therefore only compares equal if the string wrote its own terminator.
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        nString s;
        if (c.start)
            s = c.start;
        // With a null end pointer, AssignInto takes the whole terminated text, as the strlen check
        // below shows.
        s.AssignInto(c.text, nullptr, buffer, sizeof buffer);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(s.GetText() == buffer, c.inBuffer);
        // An empty text yields no buffer, which TextOf shows as "<null>".
        EXPECT_EQ(TextOf(s), *c.text ? std::string(c.text) : std::string("<null>"));
        EXPECT_EQ(s.GetLength(), int(std::strlen(c.text)));
        if (c.inBuffer)
        {
            // When the lent buffer is used, its full size becomes the capacity.
            EXPECT_EQ(s.GetCapacity(), sizeof buffer);
        }
    }

    char buffer[16];
    nString lent;
    lent.AssignInto("Position", nullptr, buffer, sizeof buffer);
    ASSERT_EQ(lent.GetText(), buffer);
    // Moves copy the text out: the buffer belongs to the holder.
    nString moved(std::move(lent));
    EXPECT_NE(moved.GetText(), buffer);
    EXPECT_STREQ(moved.GetText(), "Position");
    // The moved-from string keeps the lent buffer and its text. This differs from the ordinary
    // move above, which leaves the source null.
    EXPECT_STREQ(lent.GetText(), "Position");
    nString assigned("other");
    assigned = std::move(lent);
    EXPECT_NE(assigned.GetText(), buffer);
    EXPECT_STREQ(assigned.GetText(), "Position");
    // Move assignment likewise copies into the target's own storage and leaves the source on the
    // lent buffer.
    EXPECT_EQ(lent.GetText(), buffer);
    // A shorter range cuts the text in place; a longer text or an append
    // past the buffer moves to a buffer of its own with the text intact.
    const char* pos = "Pos";
    // The range ends at pos + 3, so only "Pos" is written, into the buffer the string already
    // uses.
    lent.AssignInto(pos, pos + 3, buffer, sizeof buffer);
    EXPECT_EQ(lent.GetText(), buffer);
    EXPECT_STREQ(lent.GetText(), "Pos");
    // 3 + 19 = 22 bytes plus the terminator exceed 16, so the text moves to an allocated buffer
    // with "Pos" kept in front.
    lent.Append("ition and more text");
    EXPECT_NE(lent.GetText(), buffer);
    EXPECT_STREQ(lent.GetText(), "Position and more text");
    lent.Assign("X");
    EXPECT_NE(lent.GetText(), buffer); // the lent buffer is not taken back
    EXPECT_STREQ(lent.GetText(), "X");
}

// A default string equals another default string or one built from "", since neither holds a
// buffer. It never equals the C string "".
TEST(StringCompare, EqualityOperators)
{
    const nString abc("abc");
    EXPECT_TRUE(abc == nString("abc"));
    EXPECT_FALSE(abc == nString("abd"));
    EXPECT_FALSE(abc == nString("ab"));
    EXPECT_FALSE(abc == nString());
    EXPECT_TRUE(nString() == nString());
    EXPECT_TRUE(nString() == nString(""));
    EXPECT_TRUE(abc != nString("abd"));
    EXPECT_TRUE(abc == "abc");
    EXPECT_TRUE(abc == abc.GetText());
    EXPECT_FALSE(abc == "abcd");
    EXPECT_FALSE(nString() == "");
    EXPECT_TRUE(abc != "x");

    // The other string's hash is computed and cached by the comparison.
    nString other("abc");
    EXPECT_TRUE(abc == other);
    EXPECT_TRUE(abc.EqualsHashed(other.GetHash(), "abc"));
    // Every hash has bit 0 set, so adding 2 gives another odd value that cannot match. A hash
    // mismatch means false even though the text is equal.
    EXPECT_FALSE(abc.EqualsHashed(other.GetHash() + 2, "abc")); // hash mismatch wins
    // HashOf never returns zero because of the odd-bit rule, and a zero hash here leads to a
    // comparison of the text alone.
    EXPECT_TRUE(abc.EqualsHashed(0, "abc"));
    // With no buffer there is no text to compare, so the result is false.
    EXPECT_FALSE(nString().EqualsHashed(0, "abc"));
}

// A null text argument acts as the empty text for all three checks. A subject with no buffer
// matches nothing in StartsWith or EndsWith, not even a null text.
TEST(StringCompare, EqualsStartsWithEndsWith)
{
    struct Case
    {
        const char* subject; // null: no text
        const char* text;
        bool ignoreCase;
        bool equals, startsWith, endsWith;
    };
    const Case cases[] = {
        {"abc", "abc", false, true, true, true},
        {"abc", "ABC", true, true, true, true},
        {"abc", "ABC", false, false, false, false},
        {"abc", nullptr, false, true, true, true}, // null is the empty text
        {"abc", "", false, false, true, true},
        {nullptr, nullptr, false, false, false, false},
        {nullptr, "a", false, false, false, false},
        {"file.txt", "txt", false, false, false, true},
        {"txt", "txt", false, true, true, true},
        {"file.txt", "file", false, false, true, false},
        {"file.TXT", ".txt", true, false, false, true},
        {"ab", "abc", false, false, false, false},
        {"x", "xt", false, false, false, false},
    };
    for (const Case& c : cases)
    {
        const nString s(c.subject);
        const char* label = c.text ? c.text : "<null>";
        // Equals is skipped when both sides are null, because the table row's false holds only for
        // StartsWith and EndsWith. The null-against-null Equals is true and is checked on its own
        // after the loop.
        if (c.subject != nullptr || c.text != nullptr)
        {
            EXPECT_EQ(s.Equals(c.text, c.ignoreCase), c.equals) << label;
        }
        EXPECT_EQ(s.StartsWith(c.text, c.ignoreCase), c.startsWith) << label;
        EXPECT_EQ(s.EndsWith(c.text, c.ignoreCase), c.endsWith) << label;
    }
    EXPECT_TRUE(nString().Equals(nullptr));
}

// Compare returns 1 when the first string orders before the second, -1 when it orders after, and 0
// when they are equal. A shorter prefix orders first. A null string against a non-null one gives 1
// in either order.
TEST(StringCompare, CompareHasTheReversedSign)
{
    struct Case
    {
        const char* a;
        const char* b;
        int result;
    };
    const Case cases[] = {
        {"ab", "abc", 1}, {"abc", "ab", -1}, {"b", "a", -1}, {"a", "b", 1}, {"same", "same", 0},
        {nullptr, nullptr, 0}, {nullptr, "a", 1}, {"a", nullptr, 1},
        {"\xff", "a", 1}, // bytes compare as signed values
    };
    // Signed bytes mean "\xff" is -1, below 'a' at 97, so it orders first and the result is 1.
    for (const Case& c : cases)
        EXPECT_EQ(nString::Compare(nString(c.a), nString(c.b)), c.result)
            << (c.a ? c.a : "<null>") << " vs " << (c.b ? c.b : "<null>");
}

// Out-of-range arguments clamp instead of failing. Negative counts give no buffer, oversized
// counts give the whole text, and a negative Mid start acts as 0. Sub takes a half-open byte
// range, so Sub(1, 3) of "abcdef" is "bc", Sub(4, 99) is cut to "ef", and a start past the end
// gives nothing.
TEST(StringSearch, SubstringsClamp)
{
    const nString s("abcdef");
    struct Case
    {
        nString result;
        const char* expected;
    };
    const Case cases[] = {
        {s.Left(2), "ab"},    {s.Left(-3), "<null>"}, {s.Left(100), "abcdef"}, {s.Mid(4), "ef"},
        {s.Mid(-2), "abcdef"}, {s.Mid(100), "<null>"}, {s.Right(2), "ef"},      {s.Right(-1), "<null>"},
        {s.Right(9), "abcdef"}, {s.Sub(1, 3), "bc"},    {s.Sub(5, 2), "<null>"}, {s.Sub(4, 99), "ef"},
        {s.Sub(0xFFFFFFFFu, 2), "<null>"}, {nString().Left(2), "<null>"}, {nString().Mid(0), "<null>"},
        {nString().Right(1), "<null>"}, {nString().Sub(0, 3), "<null>"},
    };
    int i = 0;
    for (const Case& c : cases)
        EXPECT_EQ(TextOf(c.result), c.expected) << "case " << i++;
}

// Find returns a pointer into the string's own buffer, turned into an index here. An empty needle
// is found at the start index as long as that index is no more than the length, so in "abcabc" it
// is found at 6 but not at 7.
TEST(StringSearch, FindAndFindChar)
{
    const nString s("abcabc");
    struct Case
    {
        const char* text;
        uint32_t start;
        int index; // -1: not found
    };
    const Case cases[] = {
        {"bc", 0, 1}, {"bc", 2, 4}, {"bc", 5, -1}, {"abcabcd", 0, -1}, {"", 3, 3},
        {"", 6, 6},   {"", 7, -1},  {"x", 0, -1},  {"c", 0xFFFFFFFFu, -1}, {nullptr, 0, -1},
    };
    for (const Case& c : cases)
    {
        const char* found = s.Find(c.text, c.start);
        EXPECT_EQ(found ? int(found - s.GetText()) : -1, c.index) << (c.text ? c.text : "<null>") << " @" << c.start;
    }
    EXPECT_TRUE(s.Contains("ca"));
    EXPECT_FALSE(s.Contains("cb"));
    // Without a buffer, even the empty needle is not found.
    EXPECT_FALSE(nString().Contains(""));
    EXPECT_EQ(nString().Find("a"), nullptr);

    // FindChar returns an index and searches from the optional start. A start at or past the
    // length gives -1.
    EXPECT_EQ(s.FindChar('c'), 2);
    EXPECT_EQ(s.FindChar('c', 3), 5);
    EXPECT_EQ(s.FindChar('c', 6), -1);
    EXPECT_EQ(s.FindChar('z'), -1);
    EXPECT_EQ(nString().FindChar('a'), -1);

    // When the character is absent, FindCharIn returns the pointer where the search stopped. That
    // is the terminator at text + 9, or the bound given as the third argument.
    const char* text = "key=value";
    EXPECT_EQ(FindCharIn(text, '='), text + 3);
    EXPECT_EQ(FindCharIn(text, '#'), text + 9);
    EXPECT_EQ(FindCharIn(text, '=', text + 2), text + 2);
}

// Appending text that lives in the string's own buffer must work both when the result fits the
// spare capacity and when it needs a new allocation.
TEST(StringBuild, AppendFromOwnBuffer)
{
    // In place (spare capacity) and reallocating, whole text and a suffix.
    nString roomy("abc");
    ASSERT_GE(roomy.GetCapacity(), 7u);
    // "abc" has capacity 11, so doubling it to six bytes plus the terminator fits in place.
    roomy.Append(roomy.GetText());
    EXPECT_STREQ(roomy.GetText(), "abcabc");
    EXPECT_EQ(roomy.GetLength(), 6);

    nString tight("abcdefgh");
    tight.Append("");
    // "abcdefgh" gets capacity 8 + 8 = 16. Adding four bytes makes 13 with the terminator, which
    // fits.
    tight.Append(tight.GetText() + 4); // capacity 16: "efgh" fits in place
    EXPECT_STREQ(tight.GetText(), "abcdefghefgh");
    // 24 bytes plus the terminator exceed 16, so appending the whole string to itself reallocates.
    tight.Append(tight); // reallocates
    EXPECT_STREQ(tight.GetText(), "abcdefghefghabcdefghefgh");
    // Offset 20 of the 24-byte text is the last "efgh", so the result grows to 28 bytes.
    tight += tight.GetText() + 20;
    EXPECT_STREQ(tight.GetText(), "abcdefghefghabcdefghefghefgh");
    EXPECT_EQ(tight.GetLength(), 28);
}

// Each Append overload prints its value as text. Ints keep their sign, unsigned values print
// without one, bools print as "true" and "false", and floats print with four decimals. Null
// strings and null pointers append nothing.
TEST(StringBuild, AppendValues)
{
    struct Case
    {
        nString result;
        const char* expected;
    };
    nString a;
    a += 12;
    a += -7;
    nString b("u=");
    b.Append(4294967295u); // printed unsigned
    nString c;
    c += true;
    c.Append(false);
    nString d("f=");
    d += 1.5f;
    nString e;
    e.Append(1e30f); // needs more than 32 bytes
    nString f;
    // -FLT_MAX prints as a sign, 39 digits and ".0000", which is 45 characters.
    f.Append(-FLT_MAX);
    nString g("x");
    g.Append(nString());
    g.Append(static_cast<const char*>(nullptr));
    g += nString("y");
    const Case cases[] = {
        {a, "12-7"},
        {b, "u=4294967295"},
        {c, "truefalse"},
        {d, "f=1.5000"},
        {e, "1000000015047466219876688855040.0000"},
        {f, "-340282346638528859811704183484516925440.0000"},
        {g, "xy"},
        {nString("ab") + "cd", "abcd"},
        {nString("ab") + nString("cd"), "abcd"},
        {nString() + "cd", "cd"},
    };
    for (const Case& cs : cases)
        EXPECT_EQ(TextOf(cs.result), cs.expected);
}

// Format returns no buffer for an empty result and keeps at most 4095 characters of a longer one.
// A 5000-character argument is cut to its first 4095.
TEST(StringBuild, FormatCutsAt4095)
{
    EXPECT_STREQ(nString::Format("%s-%d-%.2f", "x", 42, 0.5).GetText(), "x-42-0.50");
    EXPECT_TRUE(nString::Format("%s", "").IsNull());
    const std::string big(5000, 'q');
    const nString s = nString::Format("%s", big.c_str());
    EXPECT_EQ(s.GetLength(), 4095);
    EXPECT_EQ(std::string(s.GetText()), big.substr(0, 4095));
}

// ReplaceFirst changes only the first match. It returns false, with the text unchanged, when
// nothing matches or there is no buffer. After a change the capacity is exactly length + 1.
TEST(StringEdit, ReplaceFirst)
{
    struct Case
    {
        const char* text;
        const char* from;
        const char* to;
        bool ok;
        const char* expected;
    };
    const Case cases[] = {
        {"a.b.c", ".", "::", true, "a::b.c"}, {"abc", "abc", "", true, ""},
        {"abc", "x", "y", false, "abc"},      {"abc", "c", "cde", true, "abcde"},
        {nullptr, "a", "b", false, "<null>"},
    };
    for (const Case& c : cases)
    {
        nString s(c.text);
        EXPECT_EQ(s.ReplaceFirst(c.from, c.to), c.ok) << c.from;
        EXPECT_EQ(TextOf(s), c.expected) << c.from;
        // Replacing all of "abc" with "" leaves an empty text in a live buffer, not the null
        // state, so TextOf gives "" and the capacity is 1.
        if (c.ok && s.GetText())
        {
            EXPECT_EQ(s.GetCapacity(), uint32_t(strlen(c.expected) + 1));
        }
    }
}

// ReplaceAll takes null-terminated arrays of from and to texts and scans the text once, left to
// right. At each position it replaces the pair whose from-text starts there, and it returns
// whether anything changed. Worked: in "aab" with {"ab", "a"}, index 0 matches "a" and gives "2",
// then index 1 matches "ab" and gives "1", so the result is "21". With whole words on, "_" counts
// as part of a word, so in "a_x x" only the separate "x" changes.
TEST(StringEdit, ReplaceAllTable)
{
    struct Case
    {
        const char* text;
        const char* from[3];
        const char* to[3];
        bool wholeWords;
        bool ok;
        const char* expected;
    };
    const Case cases[] = {
        {"a ab", {"a", nullptr}, {"b", nullptr}, true, true, "b ab"},
        {"a ab", {"a", nullptr}, {"b", nullptr}, false, true, "b bb"},
        {"xyz", {"a", nullptr}, {"b", nullptr}, false, false, "xyz"},
        {"aab", {"ab", "a", nullptr}, {"1", "2", nullptr}, false, true, "21"},  // lowest index wins
        {"a", {"a", nullptr}, {"aa", nullptr}, false, true, "aa"},              // never rescanned
        {"aaa", {"", "a", nullptr}, {"x", "b", nullptr}, false, true, "bbb"},   // empty from-text skipped
        {"aaa", {"", nullptr}, {"x", nullptr}, false, false, "aaa"},
        {"a_x x", {"x", nullptr}, {"y", nullptr}, true, true, "a_x y"},
        {"abc", {"b", "c"}, {"", nullptr}, false, true, "ac"},                  // stops at the first null
        {"", {"a", nullptr}, {"b", nullptr}, false, false, "<null>"},
    };
    for (const Case& c : cases)
    {
        nString s(c.text);
        EXPECT_EQ(s.ReplaceAll(c.from, c.to, c.wholeWords), c.ok) << c.text;
        EXPECT_EQ(TextOf(s), c.expected) << c.text;
        if (s.GetText())
        {
            // After every pass, the cached length must match the rewritten text.
            EXPECT_EQ(s.GetLength(), int(strlen(s.GetText())));
        }
    }
    // UnescapeNewlines turns each backslash-n pair into a real newline and reports a change.
    nString escaped("one\\ntwo\\n");
    EXPECT_TRUE(escaped.UnescapeNewlines());
    EXPECT_STREQ(escaped.GetText(), "one\ntwo\n");
}

// RemoveChar returns a new string, with no buffer once every byte is removed. ToUpper and ToLower
// change only ASCII letters, leaving the byte 0xC3 as it is. ToTitleCase with true turns an
// underscore into a space and capitalizes what follows, so "_a" becomes " A".
TEST(StringEdit, CaseAndCharacterTools)
{
    struct Case
    {
        nString result;
        const char* expected;
    };
    const Case cases[] = {
        {nString::RemoveChar(nString("a,b,,c"), ','), "abc"},
        {nString::RemoveChar(nString(), ','), "<null>"},
        {nString::RemoveChar(nString(",,"), ','), "<null>"},
        {nString("MiXeD 1\xC3").ToUpper(), "MIXED 1\xC3"},
        {nString("MiXeD 1\xC3").ToLower(), "mixed 1\xC3"},
        {nString("my_var name").ToTitleCase(true), "My Var Name"},
        {nString("my_var name").ToTitleCase(false), "My Var_name"},
        {nString("_a").ToTitleCase(true), " A"},
        {nString().ToUpper(), "<null>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextOf(c.result), c.expected);
}

// Split appends to the list without clearing it and returns the list's total count, so the "kept"
// entry adds one. A trailing separator adds no empty piece, but leading and doubled separators do:
// ":a:b:" gives "", "a", "b", and "::" gives two empty pieces. Separators may be longer than one
// byte, and a single "-" inside "a-b--c" does not split.
TEST(StringEdit, SplitTable)
{
    struct Case
    {
        const char* text;
        const char* separator;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {":a:b:", ":", {"", "a", "b"}},
        {"a:b", ":", {"a", "b"}},
        {"a::b", ":", {"a", "", "b"}},
        {":", ":", {""}},
        {"::", ":", {"", ""}},
        {"abc", ":", {"abc"}},
        {"", ":", {}},
        {"a--b--", "--", {"a", "b"}},
        {"a-b--c", "--", {"a-b", "c"}},
    };
    for (const Case& c : cases)
    {
        nList<nString> pieces;
        pieces.InsertAfter(nString("kept"), nullptr);
        const int32_t count = nString::Split(nString(c.text), c.separator, pieces);
        std::vector<std::string> got;
        // Iteration starts after the head to skip the "kept" entry. Pieces without a buffer are
        // recorded as "".
        for (auto* node = pieces.GetHead()->next; node; node = node->next)
            got.push_back(node->value.GetText() ? node->value.GetText() : "");
        EXPECT_EQ(got, c.pieces) << c.text;
        EXPECT_EQ(count, int32_t(c.pieces.size()) + 1) << "the count is the list's, earlier entries included";
    }
    nList<nString> none;
    // A string without a buffer adds nothing, so an empty list reports 0.
    EXPECT_EQ(nString::Split(nString(), ":", none), 0);
}

// Mode 1 expands each lone "\n" to "\r\n" and leaves existing pairs alone. Mode 0 collapses each
// "\r\n" to "\n" and leaves a lone "\r". Any other mode leaves the text as it is. After mode 0 or
// 1 the buffer is sized exactly length + 1.
TEST(StringEdit, ConvertLineEndings)
{
    struct Case
    {
        const char* text;
        int mode;
        const char* expected;
    };
    const Case cases[] = {
        {"\nA\nB\r\n", 1, "\nA\r\nB\r\n"}, {"a\r\nb\r", 0, "a\nb\r"}, {"a\r\n\r\n", 0, "a\n\n"},
        {"a\n\n", 1, "a\r\n\r\n"},         {"a\nb", 7, "a\nb"},        {"\r\n", 0, "\n"},
    };
    for (const Case& c : cases)
    {
        nString s(c.text);
        s.ConvertLineEndings(c.mode);
        EXPECT_STREQ(s.GetText(), c.expected) << c.mode;
        EXPECT_EQ(s.GetLength(), int(strlen(c.expected)));
        if (c.mode == 0 || c.mode == 1)
        {
            EXPECT_EQ(s.GetCapacity(), uint32_t(strlen(c.expected) + 1));
        }
    }
    nString none;
    // A string without a buffer stays null under conversion.
    none.ConvertLineEndings(1);
    EXPECT_TRUE(none.IsNull());
}
