#include "core/NmlText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Characters that end a name; everything else (a zero byte included) is a
// name character.
struct NameTable
{
    bool isName[256];
    constexpr NameTable() : isName()
    {
        for (int i = 0; i < 256; ++i)
            isName[i] = true;
        const char* stops = " \t\r\n/*+=;:,<>()\"-";
        for (const char* s = stops; *s; ++s)
            isName[static_cast<unsigned char>(*s)] = false;
    }
};
constexpr NameTable kNames;

constexpr uint64_t kBlankBits = (uint64_t(1) << ' ') | (uint64_t(1) << '\t') | (uint64_t(1) << '\r') | (uint64_t(1) << '\n');
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The part of a number token that forms a decimal float: [-]digits[.digits]
// [e[+-]digits]. Sets hasExponent when a complete exponent is present.
const char* ScanFloatPrefix(const char* p, const char* end, bool& hasExponent, bool& negativeExponent)
{
    hasExponent = false;
    negativeExponent = false;
    if (p < end && *p == '-')
        ++p;
    while (p < end && IsDigit(*p))
        ++p;
    if (p < end && *p == '.')
    {
        ++p;
        while (p < end && IsDigit(*p))
            ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E'))
    {
        const char* q = p + 1;
        bool negative = false;
        if (q < end && (*q == '+' || *q == '-'))
        {
            negative = *q == '-';
            ++q;
        }
        if (q < end && IsDigit(*q))
        {
            while (q < end && IsDigit(*q))
                ++q;
            hasExponent = true;
            negativeExponent = negative;
            p = q;
        }
    }
    return p;
}

} // namespace

bool IsNameChar(char c) { return kNames.isName[static_cast<unsigned char>(c)]; }
bool IsUpperCase(char c) { return c >= 'A' && c <= 'Z'; }

const char* SkipBlockComment(const char* cursor, const char* end)
{
    const char* p = cursor + 2;
    while (p + 1 < end)
    {
        if (p[0] == '*' && p[1] == '/')
            return p + 2;
        ++p;
    }
    return end;
}

const char* SkipBlanksAndComments(const char* cursor, const char* end)
{
    const char* p = cursor;
    while (p < end)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Nothing above "/" starts a blank or a comment: one test for a name
        // or a bracket.
        if (c > '/')
            break;
        if ((kBlankBits >> c) & 1u)
        {
            ++p;
        }
        else if (c == '/' && p + 1 < end && p[1] == '/')
        {
            p = SkipToLineEnd(p + 2, end);
        }
        else if (c == '/' && p + 1 < end && p[1] == '*')
        {
            p = SkipBlockComment(p, end);
        }
        else
        {
            break;
        }
    }
    return p;
}

const char* ScanIdentifier(const char* cursor, bool allowMinus, const char* end)
{
    const char* p = cursor;
    while (p < end && (IsNameChar(*p) || (allowMinus && *p == '-')))
        ++p;
    return p;
}

const char* SkipParentheses(const char* cursor, const char* end)
{
    int depth = 0;
    for (const char* p = cursor; p < end; ++p)
    {
        if (*p == '(')
            ++depth;
        else if (*p == ')' && --depth == 0)
            return p + 1;
    }
    return nullptr;
}

const char* ScanForChar(const char* cursor, const char* end, char ch)
{
    const char* p = cursor;
    for (;;)
    {
        p = SkipBlanksAndComments(p, end);
        if (p >= end)
            return nullptr;
        if (*p == ch)
            return p;
        if (*p == '(')
        {
            p = SkipParentheses(p, end);
            if (!p)
                return nullptr;
        }
        else
        {
            ++p;
        }
    }
}

const char* FindStringEnd(const char* cursor, const char* end)
{
    const char* p = cursor;
    while (p < end)
    {
        if (*p == '\\')
            p += (end - p >= 2) ? 2 : 1;
        else if (*p == '"')
            return p;
        else
            ++p;
    }
    return end;
}

const char* ScanNumberToken(const char* cursor, const char* end)
{
    const char* p = cursor;
    if (p < end && *p == '-')
        ++p;
    while (p < end)
    {
        if (IsNameChar(*p))
        {
            ++p;
        }
        else if ((*p == '+' || *p == '-') && p - 1 > cursor && (p[-1] == 'e' || p[-1] == 'E'))
        {
            // The sign of an exponent belongs to the number.
            ++p;
        }
        else
        {
            break;
        }
    }
    return p;
}

bool IsFloatToken(const char* cursor, const char* end)
{
    const char* p = cursor;
    if (p < end && *p == '-')
        ++p;
    for (const char* q = p; q < end; ++q)
    {
        if (*q == '.' || *q == 'f')
            return true;
    }
    bool hasExponent = false, negativeExponent = false;
    ScanFloatPrefix(cursor, end, hasExponent, negativeExponent);
    return hasExponent;
}

const char* ScanArgumentEnd(const char* cursor, const char* end)
{
    int depth = 0;
    bool quoted = false;
    for (const char* p = cursor; p < end; ++p)
    {
        const char c = *p;
        if (quoted)
        {
            if (c == '\\' && p + 1 < end)
                ++p;
            else if (c == '"')
                quoted = false;
        }
        else if (c == '"')
            quoted = true;
        else if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if ((c == ',' || c == ';') && depth == 0)
            return p;
    }
    return end;
}

const char* SkipToLineEnd(const char* cursor, const char* end)
{
    const char* p = cursor;
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

const char* SkipLineEnd(const char* cursor, const char* end)
{
    const char* p = cursor;
    if (p < end && *p == '\r')
    {
        ++p;
        if (p < end && *p == '\n')
            ++p;
    }
    else if (p < end && *p == '\n')
    {
        ++p;
    }
    return p;
}

const char* ScanWord(const char* cursor, const char* end)
{
    return SkipBlanksAndComments(ScanIdentifier(cursor, false, end), end);
}

int32_t ParseNmlInt(const char* cursor, const char* end)
{
    const char* p = cursor;
    bool negative = false;
    if (p < end && *p == '-')
    {
        negative = true;
        ++p;
    }
    // Wrapping in 32 bits is intended: unsigned values are stored as ints.
    uint32_t value = 0;
    while (p < end && IsDigit(*p))
    {
        value = value * 10u + uint32_t(*p - '0');
        ++p;
    }
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

namespace {

// Plain decimals of at most 53 significant bits and 22 fraction digits (what
// the writer produces for nearly every value). Both the digits and the power
// of ten are exact doubles, so one division gives the correctly rounded
// double; narrowing it to float rounds the same way as the exact value would
// unless the double landed exactly on a float midpoint, which is left to the
// general conversion. False for anything not taken here.
// digits / 10^fraction as a float when that is exact to do through one
// double division (see below); false for anything not taken here.
// The bits of a double below those a float keeps, their value at a float
// midpoint, and how near to it a product of two roundings may have to be
// decided by the division instead.
constexpr uint64_t kBelowFloat = (uint64_t(1) << 29) - 1;
constexpr uint64_t kMidpoint = uint64_t(1) << 28;
constexpr uint64_t kMidpointMargin = 16;

bool ScaledDecimalToFloat(uint64_t digits, int fraction, bool negative, float& value)
{
    static constexpr double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    while (fraction > 0 && digits % 10u == 0)
    {
        digits /= 10u;
        --fraction;
    }
    if (digits >= (uint64_t(1) << 53) || fraction > 22)
        return false;
    // Every non-zero result lies between 1e-22 and 2^53: a normal float, whose
    // midpoints have only the 29th-lowest bit set below the float's bits.
    // A multiplication by the nearest double of 10^-fraction (two roundings,
    // so within a few units of the double's last place from the exact
    // quotient) replaces the division, whose wait held up the whole reader:
    // unless the product lies that near a float midpoint, narrowing it to
    // float gives what the exact quotient would. Near one, the division
    // decides as before.
    static constexpr double kInversePowers[23] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                                  1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                                  1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
    double wide = double(digits) * kInversePowers[fraction];
    uint64_t bits = 0;
    std::memcpy(&bits, &wide, sizeof bits);
    if ((bits & kBelowFloat) - (kMidpoint - kMidpointMargin) <= 2 * kMidpointMargin)
    {
        wide = double(digits) / kPowers[fraction];
        std::memcpy(&bits, &wide, sizeof bits);
        if (digits != 0 && (bits & kBelowFloat) == kMidpoint)
            return false;
    }
    const float magnitude = static_cast<float>(wide);
    value = negative ? -magnitude : magnitude;
    return true;
}

bool ParseShortDecimal(const char* p, const char* stop, bool negative, float& value)
{
    if (negative)
        ++p;
    // Trailing zeros of the fraction (six decimals are written for every
    // float) are dropped from the text rather than divided away later; they
    // still count as digits.
    const char* digitsEnd = stop;
    if (const void* dot = std::memchr(p, '.', size_t(stop - p)))
    {
        while (digitsEnd > static_cast<const char*>(dot) + 1 && digitsEnd[-1] == '0')
            --digitsEnd;
    }
    uint64_t digits = 0;
    int count = int(stop - digitsEnd), fraction = 0;
    bool inFraction = false;
    for (; p < digitsEnd; ++p)
    {
        if (*p == '.')
        {
            inFraction = true;
            continue;
        }
        if (++count > 19)
            return false;
        digits = digits * 10u + uint64_t(*p - '0');
        fraction += inFraction ? 1 : 0;
    }
    if (count == 0)
        return false;
    return ScaledDecimalToFloat(digits, fraction, negative, value);
}

} // namespace

float ParseNmlFloat(const char* cursor, const char* end)
{
    bool hasExponent = false, negativeExponent = false;
    const char* stop = ScanFloatPrefix(cursor, end, hasExponent, negativeExponent);
    const bool negative = cursor < end && *cursor == '-';
    float quick = 0.0f;
    if (!hasExponent && ParseShortDecimal(cursor, stop, negative, quick))
        return quick;
    float value = 0.0f;
    // std::from_chars follows the "C" rules whatever the locale and rounds
    // correctly, so a written "%f" reads back to the same float.
    const std::from_chars_result result = std::from_chars(cursor, stop, value);
    if (result.ec == std::errc())
        return value;
    if (result.ec == std::errc::result_out_of_range)
    {
        double wide = 0.0;
        const std::from_chars_result again = std::from_chars(cursor, stop, wide);
        if (again.ec == std::errc())
            return static_cast<float>(wide); // inf or a denormal/zero
        const float magnitude = negativeExponent ? 0.0f : INFINITY;
        return negative ? -magnitude : magnitude;
    }
    // No digits at all ("-", ".", "-."): zero with the sign.
    return negative ? -0.0f : 0.0f;
}

namespace {

// Eight text bytes as one little-endian word (the first byte lowest).
inline uint64_t LoadEight(const char* p)
{
    uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

constexpr uint64_t kEveryByte = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// How many of the eight bytes are decimal digits before the first one that
// is not: a byte below '0' borrows into its own high bit, one above '9'
// carries into it, and the bytes before the first other one are digits, so
// nothing spills into it from below.
inline int LeadingDigits(uint64_t word)
{
    const uint64_t other = ((word - '0' * kEveryByte) | (word + (0x80 - 10 - '0') * kEveryByte)) & kHighBits;
    return other ? __builtin_ctzll(other) / 8 : 8;
}

// The value of the first count (1 to 8) digits of word, three multiplies
// for any count: the digits are moved to the top, leaving zeros before them.
inline uint32_t DigitsValue(uint64_t word, int count)
{
    uint64_t digits = (word - '0' * kEveryByte) << (8 * (8 - count));
    digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFu;
    digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFFu;
    digits = (digits * 10000 + (digits >> 32)) & 0xFFFFFFFFu;
    return uint32_t(digits);
}

constexpr uint32_t kTens[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The writer's shapes ("[-]digits" and "[-]digits.digits", at most 8
// digits on each side) read a word at a time. 0 when the token is anything
// else or lies too near the end of the text; ParsePlainNmlNumber then reads
// it a character at a time, with exactly the same results.
inline int ParseShortPlainNumber(const char* cursor, const char* end, const char*& tokenEnd, int32_t& intValue, float& floatValue)
{
    const char* p = cursor;
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    if (end - p < 8)
        return 0;
    const uint64_t whole = LoadEight(p);
    const int wholeCount = LeadingDigits(whole);
    if (wholeCount == 0 || wholeCount == 8)
        return 0;
    const uint32_t wholeValue = DigitsValue(whole, wholeCount);
    p += wholeCount;
    if (*p != '.')
    {
        if (IsNameChar(*p))
            return 0;
        tokenEnd = p;
        intValue = static_cast<int32_t>(negative ? 0u - wholeValue : wholeValue);
        return 1;
    }
    ++p;
    if (end - p < 8)
        return 0;
    const uint64_t fraction = LoadEight(p);
    const int fractionCount = LeadingDigits(fraction);
    if (fractionCount == 0 || fractionCount == 8 || IsNameChar(p[fractionCount]))
        return 0;
    // Fraction digits up to the last non-zero one (a digit byte minus '0'
    // is non-zero exactly when adding 0x7F sets its high bit).
    const uint64_t digitBytes = (fraction - '0' * kEveryByte) & ((uint64_t(1) << (8 * fractionCount)) - 1);
    const uint64_t nonZero = (digitBytes + 0x7F * kEveryByte) & kHighBits & ((uint64_t(1) << (8 * fractionCount)) - 1);
    const int kept = nonZero ? (63 - __builtin_clzll(nonZero)) / 8 + 1 : 0;
    const uint64_t digits = uint64_t(wholeValue) * kTens[kept] + (kept ? DigitsValue(fraction, kept) : 0u);
    tokenEnd = p + fractionCount;
    // ScaledDecimalToFloat's multiplication, inline: at most 15 digits and
    // 7 decimals, the last one not zero, need none of its range checks.
    static constexpr double kInverse[8] = {1e-0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7};
    const double wide = double(digits) * kInverse[kept];
    uint64_t bits = 0;
    std::memcpy(&bits, &wide, sizeof bits);
    if ((bits & kBelowFloat) - (kMidpoint - kMidpointMargin) > 2 * kMidpointMargin)
    {
        const float magnitude = static_cast<float>(wide);
        floatValue = negative ? -magnitude : magnitude;
    }
    else if (!ScaledDecimalToFloat(digits, kept, negative, floatValue))
    {
        floatValue = ParseNmlFloat(cursor, tokenEnd);
    }
    return 2;
}

} // namespace

int ParsePlainNmlNumber(const char* cursor, const char* end, const char*& tokenEnd, int32_t& intValue, float& floatValue)
{
    if (cursor < end)
    {
        if (const int shape = ParseShortPlainNumber(cursor, end, tokenEnd, intValue, floatValue))
            return shape;
    }
    const char* p = cursor;
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    // The int wraps like ParseNmlInt; the wide digits serve a float, and
    // are only trusted while there are at most 19 of them.
    uint32_t value = 0;
    uint64_t digits = 0;
    while (p < end && IsDigit(*p))
    {
        value = value * 10u + uint32_t(*p - '0');
        digits = digits * 10u + uint64_t(*p - '0');
        ++p;
    }
    int count = int(p - cursor) - (negative ? 1 : 0);
    // After digits, a sign never joins the token (only after an exponent
    // letter), so the token ends at the first character that is no name
    // character.
    if (p == end || (*p != '.' && !IsNameChar(*p)))
    {
        tokenEnd = p;
        intValue = static_cast<int32_t>(negative ? 0u - value : value);
        return 1;
    }
    if (*p != '.')
        return 0;
    ++p;
    // Fraction digits up to the last non-zero one; trailing zeros still
    // count against the digit limit.
    uint64_t kept = digits;
    int fraction = 0, keptFraction = 0;
    while (p < end && IsDigit(*p))
    {
        digits = digits * 10u + uint64_t(*p - '0');
        ++fraction;
        if (*p != '0')
        {
            kept = digits;
            keptFraction = fraction;
        }
        ++p;
    }
    if (p < end && IsNameChar(*p))
        return 0;
    tokenEnd = p;
    count += fraction;
    if (count == 0 || count > 19 || !ScaledDecimalToFloat(kept, keptFraction, negative, floatValue))
        floatValue = ParseNmlFloat(cursor, p);
    return 2;
}

namespace {

// "00" to "99", for printing two digits per step.
constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// value * 10^6 of a finite float below 2^32 in magnitude, rounded to the
// nearest integer with ties to even, exactly: the float is m * 2^e with a
// 24-bit m, so m * 10^6 fits 64 bits and the scaling is a shift.
uint64_t ScaledMicros(uint32_t bits)
{
    const uint32_t exponent = (bits >> 23) & 0xffu;
    uint64_t mantissa = bits & 0x7fffffu;
    int shift = 0; // value = mantissa * 2^shift
    if (exponent == 0)
        shift = -149;
    else
    {
        mantissa |= 0x800000u;
        shift = int(exponent) - 150;
    }
    const uint64_t scaled = mantissa * 1000000u;
    if (shift >= 0)
        return scaled << shift; // below 2^32 * 10^6
    const int right = -shift;
    if (right >= 64)
        return 0; // below 2^44 / 2^64: far under one half
    const uint64_t whole = scaled >> right;
    const uint64_t rest = scaled & ((uint64_t(1) << right) - 1);
    const uint64_t half = uint64_t(1) << (right - 1);
    return whole + ((rest > half || (rest == half && (whole & 1))) ? 1 : 0);
}

} // namespace

int FormatNmlFloat(char* buffer, int capacity, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Values below 2^32 (all but the rarest) are printed from an exact
    // integer, the same digits as the general path at a fraction of its cost.
    if ((bits & 0x7fffffffu) < 0x4f800000u && capacity >= 32)
    {
        const uint64_t micros = ScaledMicros(bits);
        uint32_t whole = uint32_t(micros / 1000000u); // below 2^32
        const uint32_t fraction = uint32_t(micros % 1000000u);
        // Digits are produced two at a time, from the right.
        char digits[12];
        char* first = digits + sizeof digits;
        while (whole >= 100u)
        {
            first -= 2;
            std::memcpy(first, kDigitPairs + 2 * (whole % 100u), 2);
            whole /= 100u;
        }
        if (whole >= 10u)
        {
            first -= 2;
            std::memcpy(first, kDigitPairs + 2 * whole, 2);
        }
        else
        {
            *--first = char('0' + whole);
        }
        char* p = buffer;
        if (bits >> 31)
            *p++ = '-';
        const size_t count = size_t(digits + sizeof digits - first);
        std::memcpy(p, first, count);
        p += count;
        *p++ = '.';
        std::memcpy(p, kDigitPairs + 2 * (fraction / 10000u), 2);
        std::memcpy(p + 2, kDigitPairs + 2 * (fraction / 100u % 100u), 2);
        std::memcpy(p + 4, kDigitPairs + 2 * (fraction % 100u), 2);
        p += 6;
        return int(p - buffer);
    }
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + capacity, static_cast<double>(value), std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return 0;
    return int(result.ptr - buffer);
}

int FormatNmlInt(char* buffer, int capacity, int32_t value)
{
    const std::to_chars_result result = std::to_chars(buffer, buffer + capacity, value);
    if (result.ec != std::errc())
        return 0;
    return int(result.ptr - buffer);
}
