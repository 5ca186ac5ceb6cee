// Float values of NML text must read back as the correctly rounded float, the
// same as the general conversion gives, whichever path the reader takes.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "core/NmlText.h"

namespace {

float Reference(const std::string& text)
{
    float value = 0.0f;
    const std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ec, std::errc()) << text;
    return value;
}

float Parse(const std::string& text) { return ParseNmlFloat(text.data(), text.data() + text.size()); }

// Floats compared bit for bit: equal values of different sign (0, -0) or
// NaNs must not pass for each other.
uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void ExpectSameBits(const std::string& text)
{
    const float expected = Reference(text);
    const float got = Parse(text);
    EXPECT_EQ(Bits(expected), Bits(got)) << text << " read as " << got << ", expected " << expected;
}

} // namespace

TEST(NmlFloat, DecimalsReadAsCorrectlyRoundedFloats)
{
    const char* cases[] = {
        "0.0", "-0.000000", "1.000000", "-1.5", "5.", ".5", "-.5", "0.1", "0.3", "123.450000", "-99.990000",
        "16777216.0", "16777217.0", "16777217", "33554431.5", "0.1234567891", "0.12345678912", "1.00000001",
        "3.4028235", "340282346638528859811704183484516925440.000000", "0.000001", "0.0000000001",
        "99999999999999999999.5", "8388608.5", "8388609.5", "2.718281828459045235360287",
        // Within half a double step of the float midpoint 8 + 3 * 2^-21: the
        // nearest double is the midpoint itself, but the exact value is not.
        "8.000001430511474", "8.000001430511475", "-8.000001430511474",
        // Trailing fraction zeros: dropped before the digits are summed, yet
        // still counted against the digit limit.
        "100.000", "-120.500000", ".000", "-.0", "0.", "2.50000000000000000000000", "12345678901234567.8900",
        "0.00000000000000000000012300",
    };
    for (const char* text : cases)
        ExpectSameBits(text);
    // A negative zero keeps its sign.
    EXPECT_TRUE(std::signbit(Parse("-0.000000")));
}

TEST(NmlFloat, RandomDecimalsAndWrittenFloatsReadBackExactly)
{
    std::mt19937 random(12345);
    char buffer[96];
    for (int i = 0; i < 200000; ++i)
    {
        // Short decimals of every width, then whatever the writer prints.
        const int whole = int(random() % 100000000u) - 50000000;
        const unsigned fraction = random() % 10000000u;
        const int width = int(random() % 8u);
        std::snprintf(buffer, sizeof buffer, "%d.%0*u", whole, width, width ? fraction % unsigned(std::pow(10, width)) : 0u);
        ExpectSameBits(buffer);

        uint32_t bits = random();
        float value = 0.0f;
        std::memcpy(&value, &bits, 4);
        if (!std::isfinite(value))
            continue;
        const int length = FormatNmlFloat(buffer, int(sizeof buffer), value);
        ASSERT_GT(length, 0);
        ExpectSameBits(std::string(buffer, size_t(length)));
    }
}

struct PlainTokenCase
{
    const char* text; // a token and what follows it
    int shape;        // 0: not plain, 1: int, 2: float
};

// The one-pass reader of plain tokens must end the token where
// ScanNumberToken does and agree with the general rules (IsFloatToken, then
// ParseNmlInt or ParseNmlFloat) on every token it takes, and leave every
// other token to them.
TEST(NmlFloat, PlainNumberTokensReadAsTheGeneralRulesDo)
{
    const PlainTokenCase cases[] = {
        {"", 1}, {"-", 1}, {"0", 1}, {"-0", 1}, {"123", 1}, {"-2147483648", 1}, {"4294967295", 1},
        {"99999999999", 1}, // wraps in 32 bits
        {"12>", 1}, {"12<B>", 1}, {"7 >", 1}, {"3-", 1}, {"--", 1}, {"5+1", 1},
        {"1.5", 2}, {"-1.5", 2}, {"5.", 2}, {".5", 2}, {"-.5", 2}, {"-0.000000", 2}, {"-12.340000>", 2},
        {"0.1234567891", 2}, {"340282346638528859811704183484516925440.000000", 2}, {"8.000001430511474", 2},
        {".", 2}, {"2.5>", 2}, {"2.5-1", 2}, {"2.5 ", 2},
        {"1e5", 0}, {"1.0e05", 0}, {"1.0e-5", 0}, {"2f", 0}, {"2.5f", 0}, {"12abc", 0}, {"1.2.3", 0}, {"-1x>", 0},
    };
    for (const PlainTokenCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        const char* begin = c.text;
        const char* end = c.text + std::strlen(c.text);
        const char* tokenEnd = nullptr;
        int32_t intValue = 12345;
        float floatValue = 123.0f;
        const int shape = ParsePlainNmlNumber(begin, end, tokenEnd, intValue, floatValue);
        EXPECT_EQ(shape, c.shape);
        if (shape == 0)
            continue;
        const char* generalEnd = ScanNumberToken(begin, end);
        ASSERT_EQ(tokenEnd, generalEnd);
        if (shape == 1)
        {
            EXPECT_FALSE(IsFloatToken(begin, tokenEnd));
            EXPECT_EQ(intValue, ParseNmlInt(begin, tokenEnd));
        }
        else
        {
            EXPECT_TRUE(IsFloatToken(begin, tokenEnd));
            const float general = ParseNmlFloat(begin, tokenEnd);
            EXPECT_EQ(Bits(general), Bits(floatValue)) << floatValue << " against " << general;
        }
    }
}

// Tokens inside a longer text (as in a document, where the reader takes
// eight characters at a time): every count of whole and fraction digits,
// every kind of character after the token, read as the general
// rules read them.
TEST(NmlFloat, PlainNumbersInsideATextReadAsTheGeneralRulesDo)
{
    const char* followers[] = {">", "<B>", " >", "\n\t<", "-1", "+1", "f>", "e5>", "E-3>", "x>", ".5>", ";", "/", ""}; // "": a zero byte
    std::mt19937 random(23);
    for (int i = 0; i < 60000; ++i)
    {
        std::string text = (random() % 3 == 0) ? "-" : "";
        const int wholeDigits = int(random() % 11);
        for (int d = 0; d < wholeDigits; ++d)
            text += char('0' + random() % 10);
        if (random() % 4 != 0)
        {
            text += '.';
            const int fractionDigits = int(random() % 10);
            for (int d = 0; d < fractionDigits; ++d)
                text += char(random() % 3 == 0 ? '0' : '0' + random() % 10);
        }
        const size_t tokenLength = text.size();
        const char* follower = followers[random() % (sizeof followers / sizeof followers[0])];
        text += *follower ? std::string(follower) : std::string(1, '\0');
        text.append(random() % 12, random() % 2 ? '\t' : '9'); // sometimes digits right up to the end
        SCOPED_TRACE(text.substr(0, tokenLength + 4));
        const char* begin = text.data();
        const char* end = begin + text.size();
        const char* tokenEnd = nullptr;
        int32_t intValue = 0;
        float floatValue = 0.0f;
        const int shape = ParsePlainNmlNumber(begin, end, tokenEnd, intValue, floatValue);
        if (shape == 0)
            continue; // left to the general rules, which is always allowed
        ASSERT_EQ(tokenEnd, ScanNumberToken(begin, end));
        ASSERT_EQ(shape == 2, IsFloatToken(begin, tokenEnd));
        if (shape == 1)
        {
            ASSERT_EQ(intValue, ParseNmlInt(begin, tokenEnd));
            continue;
        }
        const float general = ParseNmlFloat(begin, tokenEnd);
        ASSERT_EQ(Bits(general), Bits(floatValue)) << floatValue << " against " << general;
    }
}

// Decimals exactly halfway between two floats (and one step of the text
// either side) must round as the exact value does, ties to even: the
// reader's shortcut must not land on the wrong side of the midpoint.
TEST(NmlFloat, PlainDecimalsOnFloatMidpointsRoundExactly)
{
    std::mt19937 random(31);
    int ties = 0;
    for (int i = 0; i < 40000; ++i)
    {
        // Binades whose midpoints have at most six decimals.
        const int exponent = 4 + int(random() % 21); // 2^4 .. 2^24
        const double unit = std::ldexp(1.0, exponent - 23);
        const double low = std::ldexp(1.0, exponent) + unit * double(random() % (1u << 23));
        double value = low + unit / 2;
        const int nudge = int(random() % 3) - 1; // -1, 0, +1 in the last decimal
        char text[64];
        int length = std::snprintf(text, sizeof text, "%.6f", value);
        if (std::strtod(text, nullptr) != value)
            continue; // the midpoint needs more than six decimals
        if (nudge != 0)
            length = std::snprintf(text, sizeof text, "%.6f", value + nudge * 1e-6);
        ties += nudge == 0;
        std::string padded = std::string(text, size_t(length)) + ">\n\t\t\t<Next=1>";
        const char* begin = padded.data();
        const char* tokenEnd = nullptr;
        int32_t intValue = 0;
        float floatValue = 0.0f;
        ASSERT_EQ(ParsePlainNmlNumber(begin, begin + padded.size(), tokenEnd, intValue, floatValue), 2) << text;
        ASSERT_EQ(tokenEnd, begin + length);
        const float expected = Reference(std::string(text, size_t(length)));
        ASSERT_EQ(Bits(expected), Bits(floatValue)) << text;
    }
    EXPECT_GT(ties, 1000); // the case the test is about was met often
}

// Decimals of every length around the digit limit, with and without
// trailing zeros, read by the one-pass reader as by ParseNmlFloat.
TEST(NmlFloat, PlainDecimalsMatchTheGeneralReaderAtRandom)
{
    std::mt19937 random(11);
    for (int i = 0; i < 50000; ++i)
    {
        std::string text = (random() & 1) ? "-" : "";
        const int wholeDigits = int(random() % 12);
        const int fractionDigits = int(random() % 14);
        for (int d = 0; d < wholeDigits; ++d)
            text += char('0' + random() % 10);
        text += '.';
        for (int d = 0; d < fractionDigits; ++d)
            text += char('0' + random() % 10);
        text.append(random() % 8, '0');
        const char* begin = text.data();
        const char* end = begin + text.size();
        const char* tokenEnd = nullptr;
        int32_t intValue = 0;
        float floatValue = 0.0f;
        ASSERT_EQ(ParsePlainNmlNumber(begin, end, tokenEnd, intValue, floatValue), 2) << text;
        ASSERT_EQ(tokenEnd, end) << text;
        const float general = ParseNmlFloat(begin, end);
        ASSERT_EQ(Bits(general), Bits(floatValue)) << text << ": " << floatValue << " against " << general;
    }
}
