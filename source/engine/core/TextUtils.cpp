/*
 * Provides ASCII character tests, C-text comparison, UTF-8 decoding, UTF-16 conversion, forgiving
 * number parsing and in-place path editing, plus nString's path methods built on them. The Strip
 * functions edit a caller's C buffer in place; the nString Remove methods run them on m_data and
 * then call ResetCaches, and the Get methods do the same on a copy. NormalizePath builds a new
 * buffer and hands it to AdoptText. Utf8SequenceLength alone decides how many bytes a character
 * takes, and DecodeUtf8Char, ToUtf16 and NormalizePath all step by it, so their character counts
 * agree.
 */
#include "core/TextUtils.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/nArray.h"
#include "core/nString.h"

char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool IsIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int TextLength(const char* text)
{
    return text ? int(strlen(text)) : 0;
}

bool TextsDiverge(const char* a, const char* b)
{
    // An empty b never diverges. For example, "abc" and "abx" diverge, but "ab" and "abc" do not,
    // because the loop stops at the shorter end.
    if (a == nullptr || b == nullptr || b[0] == 0)
        return false;
    for (; *a && *b; ++a, ++b)
    {
        if (*a != *b)
            return true;
    }
    return false;
}

bool MemoryDiffers(const void* a, const void* b, uint32_t size)
{
    // A null pointer counts as different, so memcmp is never reached with one.
    if (a == nullptr || b == nullptr)
        return true;
    return memcmp(a, b, size) != 0;
}

// ---------------------------------------------------------------- UTF-8

int Utf8SequenceLength(const char* p)
{
    if (p == nullptr)
        return 1;
    const unsigned char lead = static_cast<unsigned char>(p[0]);
    int length = 1;
    // A lead byte from 0xF8 up, or a continuation byte 0x80 to 0xBF met first, stays a single
    // byte.
    if (lead >= 0xF0 && lead <= 0xF7)
        length = 4;
    else if (lead >= 0xE0)
        length = (lead <= 0xEF) ? 3 : 1;
    else if (lead >= 0xC0)
        length = 2;
    // A truncated sequence (a terminator or any other non-continuation byte
    // where a continuation byte belongs) is taken one byte at a time.
    for (int i = 1; i < length; ++i)
    {
        // Checking each continuation byte before accepting the length also stops at the
        // terminator, since 0 fails the 10xxxxxx test.
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
            return 1;
    }
    return length;
}

int DecodeUtf8Char(const char* p, uint32_t* codePoint)
{
    if (p == nullptr)
    {
        if (codePoint)
            *codePoint = 0;
        return 1;
    }
    const int length = Utf8SequenceLength(p);
    // XOR with the lead marker leaves only the payload bits. For example, "\xC3\xA9": 0xC3 ^ 0xC0
    // = 3, then (3 << 6) | (0xA9 ^ 0x80) = 0xE9.
    uint32_t value = static_cast<unsigned char>(p[0]);
    if (length == 2)
        value ^= 0xC0;
    else if (length == 3)
        value ^= 0xE0;
    else if (length == 4)
        value ^= 0xF0;
    for (int i = 1; i < length; ++i)
        value = (value << 6) | (static_cast<unsigned char>(p[i]) ^ 0x80u);
    if (codePoint)
        *codePoint = value;
    return length;
}

nString nString::FromUtf16(const unsigned short* text)
{
    nString result;
    if (text == nullptr)
        return result;
    size_t units = 0;
    while (text[units] != 0)
        ++units;
    // At most three bytes per unit.
    const uint64_t size = uint64_t(units) * 3 + 1;
    // The size is computed in 64 bits so the multiplication cannot wrap. A failed allocation
    // returns an empty string instead of throwing.
    char* buffer = new (std::nothrow) char[size];
    if (buffer == nullptr)
        return result;
    size_t w = 0;
    for (size_t i = 0; i < units; ++i)
    {
        const unsigned int u = text[i];
        // Each 16-bit unit is encoded on its own: below 0x80 as one byte, below 0x800 as two,
        // otherwise as three.
        if (u < 0x80)
        {
            buffer[w++] = char(u);
        }
        else if (u <= 0x7FF)
        {
            buffer[w++] = char(0xC0 | (u >> 6));
            buffer[w++] = char(0x80 | (u & 0x3F));
        }
        else
        {
            buffer[w++] = char(0xE0 | (u >> 12));
            buffer[w++] = char(0x80 | ((u >> 6) & 0x3F));
            buffer[w++] = char(0x80 | (u & 0x3F));
        }
    }
    buffer[w] = 0;
    result.Assign(buffer, buffer + w);
    delete[] buffer;
    return result;
}

nArray<unsigned short> nString::ToUtf16() const
{
    nArray<unsigned short> result;
    if (m_data == nullptr)
        return result;
    uint32_t count = 0;
    // The first pass counts characters with the same step DecodeUtf8Char uses, so the second pass
    // fills exactly count slots plus the terminator.
    for (const char* p = m_data; *p; p += Utf8SequenceLength(p))
        ++count;
    if (!result.Resize(count + 1))
        return result;
    uint32_t i = 0;
    for (const char* p = m_data; *p;)
    {
        uint32_t codePoint = 0;
        p += DecodeUtf8Char(p, &codePoint);
        result[i++] = static_cast<unsigned short>(codePoint);
    }
    result[i] = 0;
    return result;
}

// ---------------------------------------------------------------- numbers

namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Fraction digits beyond this many significant ones no longer change a float.
constexpr int kMaxFractionDigits = 9;
// Far past every float even after the digits' own shift; a longer exponent
// only saturates.
constexpr uint32_t kMaxExponent = 100000;
// Digits added to a value this large would soon overflow the float.
constexpr float kDigitLimit = 1e30f;
// 10^38 is the largest power of ten a float holds.
constexpr uint64_t kMaxScaleStep = 38;
} // namespace

int ParseInt(const char* text)
{
    if (text == nullptr)
        return 0;
    bool negative = false;
    if (*text == '-')
    {
        negative = true;
        ++text;
    }
    // Unsigned, so that long inputs wrap in 32 bits instead of overflowing.
    uint32_t value = 0;
    // Reading stops at the first non-digit, so "12ab" gives 12 and "" or "-" gives 0.
    for (; IsDigit(*text); ++text)
        value = value * 10u + uint32_t(*text - '0');
    // Negating in unsigned arithmetic avoids signed overflow. For example, "-5" computes 0 - 5 =
    // 4294967291, which converts back to -5.
    if (negative)
        value = 0u - value;
    return int(value);
}

int ParseInt(const nString& text)
{
    return ParseInt(text.GetText());
}

float ParseFloat(const char* text, bool allowComma, const char* end)
{
    if (text == nullptr)
        return 0.0f;
    const char* p = text;
    // The number may end at end, when given, or at the terminator, whichever comes first.
    auto more = [&]() { return (end == nullptr || p < end) && *p != 0; };
    if (!more())
        return 0.0f;
    float sign = 1.0f;
    if (*p == '-')
    {
        sign = -1.0f;
        ++p;
    }
    float ip = 0.0f;
    float frac = 0.0f;
    float div = 1.0f;
    // Powers of ten held back so that neither ip nor div reaches infinity:
    // integer digits past kDigitLimit and leading fraction zeros past it.
    int64_t shift = 0;
    // Example: a 1 followed by 44 zeros stops growing ip near 1e30 after 31 digits and counts the
    // other 14 digits in shift. An "e-40" exponent then makes shift -26, giving about 1e4 instead
    // of inf divided by 1e40.
    while (more() && IsDigit(*p))
    {
        if (ip < kDigitLimit)
            ip = ip * 10.0f + float(*p - '0');
        else
            ++shift;
        ++p;
    }
    if (more() && (*p == '.' || (allowComma && *p == ',')))
    {
        ++p;
        int significant = 0;
        while (more() && IsDigit(*p))
        {
            // Extra digits are consumed but no longer accumulated, so div
            // cannot reach infinity on a long fraction.
            if (ip == 0.0f && frac == 0.0f && *p == '0' && div >= kDigitLimit)
                --shift;
            else if (significant < kMaxFractionDigits)
            {
                frac = frac * 10.0f + float(*p - '0');
                div = div * 10.0f;
                if (frac != 0.0f)
                    ++significant;
            }
            ++p;
        }
    }
    // Example: "1.5e3" gives ip 1, frac 5 and div 10, so the value is 1.5 here; shift 3 then
    // scales it by 1000 to 1500.
    float value = (frac / div + ip) * sign;
    if (more() && (*p == 'e' || *p == 'E'))
    {
        ++p;
        bool negativeExponent = false;
        if (more() && (*p == '-' || *p == '+'))
        {
            negativeExponent = *p == '-';
            ++p;
        }
        uint32_t n = 0;
        while (more() && IsDigit(*p))
        {
            // Digits past the cap are still consumed so parsing ends after the exponent.
            if (n < kMaxExponent)
                n = n * 10u + uint32_t(*p - '0');
            ++p;
        }
        if (n > kMaxExponent)
            n = kMaxExponent;
        shift += negativeExponent ? -int64_t(n) : int64_t(n);
    }
    if (value == 0.0f || shift == 0)
        return value; // 0 x inf would give NaN
    const bool down = shift < 0;
    uint64_t remaining = uint64_t(down ? -shift : shift);
    // A scale beyond the float range is applied in steps, so a large value
    // with a large negative exponent keeps its magnitude instead of turning
    // into inf / inf.
    while (remaining > kMaxScaleStep)
    {
        // Each step moves 30 powers of ten. The loop gives up as soon as the value has saturated
        // to inf or underflowed to zero, since further steps cannot bring it back.
        value = down ? value / 1e30f : value * 1e30f;
        remaining -= 30;
        if (std::isinf(value) || value == 0.0f)
            return value;
    }
    float scale = 1.0f;
    for (uint64_t i = 0; i < remaining; ++i)
        scale *= 10.0f;
    return down ? value / scale : value * scale;
}

uint32_t ParseHex(const char* text)
{
    if (text == nullptr)
        return 0;
    // Only the first eight characters are read, lower-cased.
    char window[8];
    int count = 0;
    while (count < 8 && text[count] != 0)
    {
        window[count] = ToLowerAscii(text[count]);
        ++count;
    }
    int start = 0;
    for (int i = 0; i < count; ++i)
    {
        // The digits start after the first 'x' or 'h' in that window. For example, "0x1F" starts
        // at '1' and yields 0x1F = 31.
        if (window[i] == 'x' || window[i] == 'h')
        {
            start = i + 1;
            break;
        }
    }
    uint32_t value = 0;
    for (int i = start; i < count; ++i)
    {
        const char c = window[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        value = (value << 4) + digit;
    }
    return value;
}

// ---------------------------------------------------------------- paths

namespace
{
bool IsSeparator(char c)
{
    // ':' counts as a separator for file-name and extension stripping but not in StripDirectory,
    // which looks only for slashes.
    return c == '/' || c == '\\' || c == ':';
}

char* LastSeparator(char* path)
{
    char* last = nullptr;
    for (char* p = path; *p; ++p)
    {
        if (IsSeparator(*p))
            last = p;
    }
    return last;
}
} // namespace

void StripFileName(char* path)
{
    if (path == nullptr)
        return;
    char* last = LastSeparator(path);
    // The separator itself is kept: "a/b.txt" becomes "a/". A path with no separator becomes
    // empty.
    if (last)
        last[1] = 0;
    else
        path[0] = 0;
}

void StripDirectory(char* path)
{
    if (path == nullptr)
        return;
    char* last = nullptr;
    for (char* p = path; *p; ++p)
    {
        if (*p == '/' || *p == '\\')
            last = p;
    }
    if (last)
        memmove(path, last + 1, strlen(last + 1) + 1);
}

void StripExtension(char* path)
{
    if (path == nullptr)
        return;
    char* dot = nullptr;
    for (char* p = path; *p; ++p)
    {
        // A separator clears any earlier dot, so only a dot in the last component counts. "a.b/c"
        // is left as it is, and "a/c.tar.gz" becomes "a/c.tar".
        if (*p == '.')
            dot = p;
        else if (IsSeparator(*p))
            dot = nullptr;
    }
    if (dot)
        *dot = 0;
}

void StripBaseName(char* path)
{
    StripDirectory(path);
    StripExtension(path);
}

nString GetExtensionOf(const char* path)
{
    if (path == nullptr)
        return nString();
    // strrchr looks at the whole path, so "a.b/c" yields "b/c" here, unlike StripExtension.
    const char* dot = strrchr(path, '.');
    return dot ? nString(dot + 1) : nString();
}

nString nString::GetFileName() const
{
    nString result(*this);
    result.RemoveDirectory();
    return result;
}

nString nString::GetFolder() const
{
    nString result(*this);
    result.RemoveFileName();
    return result;
}

nString nString::GetWithoutExtension() const
{
    nString result(*this);
    result.RemoveExtension();
    return result;
}

nString nString::GetBaseName() const
{
    nString result(*this);
    result.ReduceToBaseName();
    return result;
}

nString nString::GetExtension() const
{
    return GetExtensionOf(m_data);
}

nString nString::GetWithExtension(const char* extension) const
{
    nString result(*this);
    result.ReplaceExtension(extension);
    return result;
}

nString nString::GetNormalizedPath() const
{
    nString result(*this);
    result.NormalizePath();
    return result;
}

void nString::RemoveDirectory()
{
    StripDirectory(m_data);
    ResetCaches();
}

void nString::RemoveFileName()
{
    StripFileName(m_data);
    ResetCaches();
}

void nString::RemoveExtension()
{
    StripExtension(m_data);
    ResetCaches();
}

void nString::ReduceToBaseName()
{
    StripBaseName(m_data);
    ResetCaches();
}

void nString::ReplaceExtension(const char* extension)
{
    // The dot is removed along with the extension and is not restored. The appended text therefore
    // supplies any dot, so "a.txt" with ".png" gives "a.png".
    StripExtension(m_data);
    ResetCaches();
    Append(extension);
}

bool nString::HasDriveLetter() const
{
    // "c:/x" has a drive letter; a bare "c:" is too short to count.
    return GetLength() > 2 && m_data[1] == ':';
}

namespace
{
bool IsPathChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // strchr would match c == 0 against the set's own terminator, hence the explicit check.
    return strchr(" ._/-!+()#'&", c) != nullptr && c != 0;
}
} // namespace

bool nString::IsNormalPath(const char* path)
{
    if (path == nullptr)
        return false;
    // A leading '@' is the one character NormalizePath skips; ':' (drive
    // letters, "file:/"), backslashes, doubled slashes and every byte it
    // would rewrite are left to it.
    const char* p = *path == '@' ? path + 1 : path;
    for (char previous = 0; *p; previous = *p++)
    {
        if (!IsPathChar(*p) || (*p == '/' && previous == '/'))
            return false;
    }
    return true;
}

bool nString::NormalizePath()
{
    if (m_data == nullptr)
        return false;
    const size_t length = strlen(m_data);
    char* data = NewBuffer(length + 1);
    if (data == nullptr)
        return false;

    // Only an upper-case drive letter is lowered. It and the backslash rewrite edit m_data before
    // it is copied.
    if (length > 2 && m_data[1] == ':' && m_data[0] >= 'A' && m_data[0] <= 'Z')
        m_data[0] = ToLowerAscii(m_data[0]);
    for (size_t i = 0; i < length; ++i)
    {
        if (m_data[i] == '\\')
            m_data[i] = '/';
    }

    size_t w = 0;
    for (size_t i = 0; i < length; ++i)
    {
        // Runs of slashes collapse to one as they are copied, so "a//b" becomes "a/b".
        if (m_data[i] == '/' && w > 0 && data[w - 1] == '/')
            continue;
        data[w++] = m_data[i];
    }
    data[w] = 0;

    char* start = data;
    // The prefix and a leading '@' are passed over and never rewritten.
    if (strncmp(start, "file:/", 6) == 0)
        start += 6;
    if (*start == '@')
        ++start;
    for (char* p = start; *p;)
    {
        const int n = Utf8SequenceLength(p);
        // Multi-byte UTF-8 characters are kept whole. Any other byte outside the path set becomes
        // '_', except a ':' right after a one-letter drive. For example, "C:\\dir\\\\a?b" ends as
        // "c:/dir/a_b".
        if (n == 1 && !IsPathChar(*p) && !(*p == ':' && p - start == 1))
            *p = '_';
        p += n;
    }
    // The new buffer is never longer than the old text, so length + 1 covers it.
    AdoptText(data, uint32_t(length + 1));
    return true;
}
