// Number parsing, path editing, UTF-8/UTF-16 and the small text helpers.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/nArray.h"
#include "core/nString.h"
#include "../support/StringText.h"

namespace
{
// Copies every element of the array into a vector so it can be compared with expected units.
std::vector<unsigned short> UnitsOf(const nArray<unsigned short>& a)
{
    return std::vector<unsigned short>(a.begin(), a.end());
}
} // namespace

// ParseInt reads an optional "-" and decimal digits starting at the first byte, and stops at
// anything else. A leading blank, a lone "-", and empty or null text give 0. The value wraps
// modulo 2^32.
TEST(TextNumbers, ParseInt)
{
    struct Case
    {
        const char* text;
        int value;
    };
    const Case cases[] = {
        {"-12x", -12}, {"42", 42}, {"007", 7}, {"", 0}, {nullptr, 0}, {"-", 0}, {"x5", 0}, {" 5", 0},
        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        {"4294967295", -1},           // wraps in 32 bits, as stored values expect
        {"99999999999", 1215752191},  // 99999999999 mod 2^32
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseInt(c.text), c.value) << (c.text ? c.text : "<null>");

    // A very long number wraps without overflowing: check against 64-bit
    // arithmetic done independently modulo 2^32.
    const char* longNumber = "123456789012345678901234567890";
    // The mask keeps the reference inside 32 bits after every digit, the same wrap ParseInt is
    // expected to apply.
    uint64_t expected = 0;
    for (const char* p = longNumber; *p; ++p)
        expected = (expected * 10 + uint64_t(*p - '0')) & 0xFFFFFFFFu;
    EXPECT_EQ(ParseInt(longNumber), int(uint32_t(expected)));
    // The nString overload parses the same way, and a string without a buffer gives 0.
    EXPECT_EQ(ParseInt(nString("17 apples")), 17);
    EXPECT_EQ(ParseInt(nString()), 0);
}

// ParseFloat reads a sign, digits, a fraction after "." (or "," when allowComma is set) and an
// optional exponent after "e" or "E". An unreadable character ends the number and keeps what was
// read so far. The result must never be NaN: overflow gives a signed infinity and underflow gives
// 0.
TEST(TextNumbers, ParseFloat)
{
    struct Case
    {
        const char* text;
        bool allowComma;
        float value;
    };
    const Case cases[] = {
        {"1e+2", false, 100.0f},
        {"1e2", false, 100.0f},   // a digit right after "e" starts the exponent
        {"1.0e-5", false, 1e-5f},
        {"-2.5E3", false, -2500.0f},
        {"2.5e-0", false, 2.5f},
        {"0.5", false, 0.5f},
        {".25", false, 0.25f},
        {"-0.125", false, -0.125f},
        {"3,5", true, 3.5f},
        {"3,5", false, 3.0f},
        {"12abc", false, 12.0f},
        {"12.5 e3", false, 12.5f},
        {"1.5e", false, 1.5f},    // nothing after "e": the fraction stays
        {"1.5e-", false, 1.5f},
        {"1.5e+x", false, 1.5f},
        {"2.-5", false, 2.0f},    // "-" ends the fraction
        {"", false, 0.0f},
        {nullptr, false, 0.0f},
        {"x", false, 0.0f},
        {"1e-999", false, 0.0f},
        {"0e999", false, 0.0f},   // no 0 x infinity
        {"1e999", false, INFINITY},
        {"-1e999", false, -INFINITY},
        {"1e99999999999999999999999", false, INFINITY}, // the exponent saturates, never wraps
        {"1e-99999999999999999999999", false, 0.0f},
    };
    for (const Case& c : cases)
    {
        const float v = ParseFloat(c.text, c.allowComma);
        const char* label = c.text ? c.text : "<null>";
        ASSERT_FALSE(std::isnan(v)) << label;
        if (std::isinf(c.value))
            EXPECT_EQ(v, c.value) << label;
        else
            EXPECT_FLOAT_EQ(v, c.value) << label;
    }

    // A lone "-" gives zero with its sign bit set, so the sign is applied even when no digits
    // follow.
    const float minusZero = ParseFloat("-");
    EXPECT_EQ(minusZero, 0.0f);
    EXPECT_TRUE(std::signbit(minusZero));

    // Long fractions keep their value instead of turning into NaN.
    const std::string third = "0." + std::string(80, '3');
    EXPECT_NEAR(ParseFloat(third.c_str()), 1.0f / 3.0f, 1e-6f);
    // Sixty zeros before the 5 put the value far below the smallest float, so it reads as 0.
    const std::string tiny = "0." + std::string(60, '0') + "5";
    EXPECT_EQ(ParseFloat(tiny.c_str()), 0.0f);
    // The 40-digit fraction is scaled by e1, giving about 25.56.
    const std::string longExp = "2." + std::string(40, '5') + "e1";
    EXPECT_NEAR(ParseFloat(longExp.c_str()), 25.5555555f, 1e-4f);

    // Digits beyond the float range in the mantissa are balanced by the
    // exponent instead of giving inf / inf or 0 x inf.
    struct Scaled
    {
        std::string text;
        float value;
    };
    // Worked: 56 nines with e-40 is just under 10^56 times 10^-40, which rounds to 1e16. "1" with
    // 100 zeros and e-99 is 10. "1" with 50 zeros and no exponent is above the float maximum near
    // 3.4e38, so it gives infinity.
    const Scaled scaled[] = {
        {std::string(56, '9') + "e-40", 1e16f},
        {"-" + std::string(50, '9') + "e-45", -1e5f},
        {"1" + std::string(100, '0') + "e-99", 10.0f},
        {"0." + std::string(45, '0') + "5e50", 5e4f},
        {"0." + std::string(70, '0') + "25e72", 25.0f},
        {"3." + std::string(40, '0') + "1", 3.0f},
        {"2.5e-39", 2.5e-39f},
        {"1" + std::string(50, '0'), INFINITY},
        {"4" + std::string(30, '0') + "e-30", 4.0f},
    };
    for (const Scaled& c : scaled)
    {
        const float v = ParseFloat(c.text.c_str());
        ASSERT_FALSE(std::isnan(v)) << c.text;
        if (std::isinf(c.value))
            EXPECT_EQ(v, c.value) << c.text;
        else
            EXPECT_NEAR(v, c.value, std::fabs(c.value) * 1e-5f) << c.text;
    }

    // The end pointer bounds the text.
    const char* text = "123.75";
    // The third argument is an end pointer. "123.75" cut at text + 2 reads "12", cut at text + 5
    // reads "123.7", and an end equal to the start reads nothing.
    EXPECT_FLOAT_EQ(ParseFloat(text, false, text + 2), 12.0f);
    EXPECT_FLOAT_EQ(ParseFloat(text, false, text + 5), 123.7f);
    EXPECT_EQ(ParseFloat(text, false, text), 0.0f);
    const char* exponent = "4e15";
    // Cutting "4e15" after three bytes leaves "4e1", which is 40.
    EXPECT_FLOAT_EQ(ParseFloat(exponent, false, exponent + 3), 40.0f);
}

// ParseHex accepts an optional "0x", "h" or "#" prefix and letters in either case. It looks at
// only the first 8 characters, prefix included, so "h12345678" keeps seven digits and "0xFFFFFFFF"
// keeps six. Text with no hex digits gives 0, and in "1x2" the value read before the "x" is
// dropped.
TEST(TextNumbers, ParseHex)
{
    struct Case
    {
        const char* text;
        uint32_t value;
    };
    const Case cases[] = {
        {"0x1F", 31u},          {"h12345678", 0x1234567u}, {"ff", 255u},
        {"FFFFFFFF", 0xFFFFFFFFu}, {"0xFFFFFFFF", 0xFFFFFFu}, // only 8 characters are looked at
        {"#FF00", 0xFF00u},     {"1x2", 2u},              {"zz", 0u},
        {"", 0u},               {nullptr, 0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseHex(c.text), c.value) << (c.text ? c.text : "<null>");
}

// Each strip function edits a char buffer in place. StripExtension drops from the last "." only
// when no "/", "\" or ":" follows it. StripFileName keeps everything up to and including the last
// of those separators. StripDirectory drops up to the last "/" or "\" but treats ":" as an
// ordinary character. StripBaseName keeps the name between the last separator and the extension.
TEST(TextPaths, FreeStripFunctions)
{
    struct Case
    {
        void (*strip)(char*);
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {StripExtension, "dir.d/file", "dir.d/file"},
        {StripExtension, "a/b.c", "a/b"},
        {StripExtension, "a:b.c", "a:b"},
        {StripExtension, "a.b:c", "a.b:c"},
        {StripExtension, "a.b\\c", "a.b\\c"},
        {StripExtension, "x.tar.gz", "x.tar"},
        {StripFileName, "name", ""},
        {StripFileName, "a/b/c.txt", "a/b/"},
        {StripFileName, "c:file", "c:"},
        {StripFileName, "a\\b", "a\\"},
        {StripDirectory, "a/b/c.txt", "c.txt"},
        {StripDirectory, "a\\b", "b"},
        {StripDirectory, "c:file", "c:file"},
        {StripDirectory, "dir/", ""},
        {StripBaseName, "x/y/z.tga", "z"},
        {StripBaseName, "dir.d\\file", "file"},
    };
    for (const Case& c : cases)
    {
        char buffer[64];
        strcpy(buffer, c.path);
        c.strip(buffer);
        EXPECT_STREQ(buffer, c.expected) << c.path;
    }
    // Null buffers must be accepted and left alone.
    StripFileName(nullptr);
    StripDirectory(nullptr);
    StripExtension(nullptr);

    // GetExtensionOf returns what follows the last ".", even across a folder separator. It gives
    // no buffer when there is no "." or nothing follows it.
    EXPECT_EQ(TextOf(GetExtensionOf("dir.d/file")), "d/file"); // looks across folders
    EXPECT_EQ(TextOf(GetExtensionOf("a.b.c")), "c");
    EXPECT_EQ(TextOf(GetExtensionOf("noext")), "<null>");
    EXPECT_EQ(TextOf(GetExtensionOf("trailing.")), "<null>");
    EXPECT_EQ(TextOf(GetExtensionOf(nullptr)), "<null>");
}

// The Get members return new strings and leave the source text unchanged. The in-place members
// edit the string and keep its length and hash caches current.
TEST(TextPaths, StringMembers)
{
    const nString path("a/b/c.txt");
    struct Case
    {
        nString result;
        const char* expected;
    };
    // GetWithExtension on "dir.d/file" appends the extension instead of cutting at the earlier
    // dot, unlike GetExtension on the same path. A string without a buffer receives the extension
    // alone.
    const Case cases[] = {
        {path.GetFileName(), "c.txt"},
        {path.GetFolder(), "a/b/"},
        {path.GetWithoutExtension(), "a/b/c"},
        {path.GetBaseName(), "c"},
        {path.GetExtension(), "txt"},
        {path.GetWithExtension(".png"), "a/b/c.png"},
        {nString("dir.d/file").GetExtension(), "d/file"},
        {nString("dir.d/file").GetWithExtension(".png"), "dir.d/file.png"},
        {nString().GetFileName(), "<null>"},
        {nString().GetWithExtension(".x"), ".x"},
        {nString("C:\\A\\\\b?.txt").GetNormalizedPath(), "c:/A/b_.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextOf(c.result), c.expected);
    EXPECT_STREQ(path.GetText(), "a/b/c.txt"); // getters work on copies

    nString edited("x/y.tga");
    // Filling the hash cache first shows that ReplaceExtension refreshes it.
    edited.GetHash();
    edited.ReplaceExtension(".png");
    EXPECT_STREQ(edited.GetText(), "x/y.png");
    EXPECT_EQ(edited.GetLength(), 7);
    EXPECT_EQ(edited.GetHash(), nString::HashOf("x/y.png"));
    // Dropping ".png" from "x/y.png" leaves 3 bytes, and then dropping "x/" leaves 1.
    edited.RemoveExtension();
    EXPECT_EQ(edited.GetLength(), 3);
    edited.RemoveDirectory();
    EXPECT_EQ(edited.GetLength(), 1);
    EXPECT_TRUE(edited == nString("y"));
    nString base("p/q.r");
    base.ReduceToBaseName();
    EXPECT_STREQ(base.GetText(), "q");

    struct Drive
    {
        const char* text;
        bool has;
    };
    // HasDriveLetter needs a single letter, a colon and at least one more byte, so "c:" alone and
    // "ab:" are false.
    const Drive drives[] = {{"c:/x", true}, {"c:", false}, {"ab:", false}, {nullptr, false}};
    for (const Drive& d : drives)
        EXPECT_EQ(nString(d.text).HasDriveLetter(), d.has) << (d.text ? d.text : "<null>");
}

TEST(TextPaths, NormalizePath)
{
    struct Case
    {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\A\\\\b?.txt", "c:/A/b_.txt"},
        {"@root/x", "@root/x"},
        {"@@a", "@_a"},
        {"file://C:/x y", "file:/C:/x y"},
        {"a:b:c", "a:b_c"},
        {"//a///b", "/a/b"},
        {"a*b|c\"d<e>", "a_b_c_d_e_"},
        {"ok-!+()#'&_.", "ok-!+()#'&_."},
        {"caf\xC3\xA9/\xE2\x82\xAC", "caf\xC3\xA9/\xE2\x82\xAC"}, // sequences stay whole
        {"a\xF0", "a_"},          // truncated sequence: byte by byte, never past the end
        {"x\xE2\x82", "x__"},
        {"\xC3" "A", "_A"},
        {"\x80", "_"},
    };
    for (const Case& c : cases)
    {
        nString s(c.path);
        // The original length is kept to check that normalizing only rewrites the existing buffer.
        const size_t before = strlen(c.path);
        ASSERT_TRUE(s.NormalizePath()) << c.path;
        EXPECT_STREQ(s.GetText(), c.expected) << c.path;
        EXPECT_EQ(s.GetLength(), int(strlen(c.expected)));
        EXPECT_EQ(s.GetCapacity(), uint32_t(before + 1));
    }
    nString none;
    // Without a buffer there is nothing to normalize, and false is returned.
    EXPECT_FALSE(none.NormalizePath());
    EXPECT_TRUE(none.IsNull());
}

// Both functions report how many bytes the sequence at the pointer takes. A lead byte without
// enough continuation bytes, a stray continuation byte, or a lead byte for more than four bytes
// counts as one byte whose code point is its own value. The empty text gives length 1 and code
// point 0.
TEST(TextUnicode, SequenceLengthAndDecode)
{
    struct Case
    {
        const char* text;
        int length;
        uint32_t codePoint;
    };
    const Case cases[] = {
        {"a", 1, 0x61},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xF0", 1, 0xF0},            // truncated: the terminator is not taken
        {"\xE2\x82", 1, 0xE2},
        {"\xC3", 1, 0xC3},
        {"\xC3" "A", 1, 0xC3},
        {"\xF8\x80\x80\x80", 1, 0xF8},
        {"\x80", 1, 0x80},
        {"", 1, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Utf8SequenceLength(c.text), c.length) << std::string(c.text);
        // Pre-filling with a sentinel shows that DecodeUtf8Char writes the code point in every
        // case, the empty text included.
        uint32_t cp = 0xDEAD;
        EXPECT_EQ(DecodeUtf8Char(c.text, &cp), c.length);
        EXPECT_EQ(cp, c.codePoint) << std::string(c.text);
    }
}

// FromUtf16 encodes each 16-bit unit on its own as one to three UTF-8 bytes, so a surrogate pair
// becomes two three-byte sequences. ToUtf16 decodes each sequence and keeps only the low 16 bits
// of larger code points. It passes invalid bytes through as single units and ends with a 0 unit.
TEST(TextUnicode, Utf16Conversions)
{
    struct From
    {
        std::vector<unsigned short> units; // without the 0
        const char* expected;
    };
    const From froms[] = {
        {{0x00E9}, "\xC3\xA9"},
        {{0x41, 0x20AC, 0x7FF, 0x80}, "A\xE2\x82\xAC\xDF\xBF\xC2\x80"},
        {{0xD83D, 0xDE00}, "\xED\xA0\xBD\xED\xB8\x80"}, // units encoded one by one
        {{}, "<null>"},
    };
    for (const From& f : froms)
    {
        std::vector<unsigned short> z = f.units;
        z.push_back(0);
        EXPECT_EQ(TextOf(nString::FromUtf16(z.data())), f.expected);
    }
    EXPECT_TRUE(nString::FromUtf16(nullptr).IsNull());

    // Long input: well past the first work buffer.
    std::vector<unsigned short> euros(1000, 0x20AC);
    euros.push_back(0);
    const nString many = nString::FromUtf16(euros.data());
    ASSERT_EQ(many.GetLength(), 3000);
    EXPECT_EQ(std::string(many.GetText() + 2997), "\xE2\x82\xAC");

    struct To
    {
        const char* text;
        std::vector<unsigned short> units; // with the 0
    };
    const To tos[] = {
        {"A\xC3\xA9", {0x41, 0xE9, 0}},
        {"\xF0\x9F\x98\x80", {0xF600, 0}}, // low 16 bits of the code point
        {"a\xF0", {0x61, 0xF0, 0}},
        {"a\xE2\x82", {0x61, 0xE2, 0x82, 0}},
        {nullptr, {}},
    };
    // A string without a buffer gives an empty array with no terminating unit.
    for (const To& t : tos)
        EXPECT_EQ(UnitsOf(nString(t.text).ToUtf16()), t.units) << (t.text ? t.text : "<null>");

    // Text made only of one- to three-byte sequences survives the round trip unchanged.
    const nString text("h\xC3\xA9llo \xE2\x82\xAC");
    const nArray<unsigned short> wide = text.ToUtf16();
    EXPECT_TRUE(nString::FromUtf16(wide.GetData()) == text);
}

// ToLowerAscii changes only "A" to "Z". IsIdentifierChar accepts ASCII letters, digits and "_".
// TextLength treats null as length 0.
TEST(TextHelpers, CharactersAndComparisons)
{
    EXPECT_EQ(ToLowerAscii('A'), 'a');
    EXPECT_EQ(ToLowerAscii('Z'), 'z');
    EXPECT_EQ(ToLowerAscii('['), '[');
    EXPECT_EQ(ToLowerAscii('\xC4'), '\xC4');
    for (char c : std::string("azAZ09_"))
        EXPECT_TRUE(IsIdentifierChar(c)) << c;
    for (char c : std::string("-. /\xC3"))
        EXPECT_FALSE(IsIdentifierChar(c)) << c;
    EXPECT_EQ(TextLength(nullptr), 0);
    EXPECT_EQ(TextLength("abc"), 3);

    // TextsDiverge is true only when both texts are non-null and differ at a position where both
    // still have a byte. A prefix of the other, equal texts or a null side all give false.
    struct Diverge
    {
        const char* a;
        const char* b;
        bool result;
    };
    const Diverge diverges[] = {
        {nullptr, "a", false}, {"a", nullptr, false}, {"a", "", false},  {"abc", "abd", true},
        {"abc", "ab", false},  {"ab", "abc", false},  {"abc", "abc", false}, {"", "a", false},
        {"xbc", "abc", true},
    };
    for (const Diverge& d : diverges)
        EXPECT_EQ(TextsDiverge(d.a, d.b), d.result);

    // MemoryDiffers is true when either pointer is null, even for size 0. Otherwise it compares
    // the first size bytes, so size 0 with both pointers set gives false.
    const unsigned char a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    unsigned char b[9];
    memcpy(b, a, sizeof(b));
    EXPECT_FALSE(MemoryDiffers(a, b, 9));
    EXPECT_TRUE(MemoryDiffers(nullptr, b, 9));
    EXPECT_TRUE(MemoryDiffers(a, nullptr, 0));
    EXPECT_FALSE(MemoryDiffers(a, b, 0));
    for (int i = 0; i < 9; ++i)
    {
        memcpy(b, a, sizeof(b));
        b[i] ^= 0x40;
        EXPECT_TRUE(MemoryDiffers(a, b, 9)) << i;
        // With size i, the flipped byte at index i lies just past the compared range, so no
        // difference is seen.
        EXPECT_EQ(MemoryDiffers(a, b, uint32_t(i)), false) << i; // difference beyond the size
    }
}
