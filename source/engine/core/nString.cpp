/*
 * Implements nString, a zero-terminated text whose buffer comes from one of three places: a
 * per-thread 32-byte block pool for short texts, the heap for longer ones, or a caller's buffer
 * lent through AssignInto and marked by the top bit of m_capacity. Most changes go through one of
 * two paths. Assign measures the source, reuses the buffer when the text fits and otherwise
 * allocates. AdoptText swaps in a freshly built buffer. Both keep m_capacity equal to the size the
 * buffer was allocated with, because FreeText picks pool or heap from that size alone. Length and
 * hash are caches where -1 and 0 mean unknown, so every edit must reset them or set them to
 * measured values.
 */
#include "core/nString.h"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/nBlockPool.h"
#include "core/nList.h"

namespace
{
// Short texts (tag names, most values) come from a per-thread pool: a parsed
// document makes and drops them by the hundred thousand. A buffer is freed
// with the size it was asked for, which every string keeps as its capacity.
constexpr uint64_t kPooledText = 32;
// Ranges up to this long are measured and copied without a library call.
constexpr ptrdiff_t kInlineRange = 16;
using TextPool = nBlockPool<kPooledText>;

// Sizes up to 32 take a whole pool block, so a request for 10 bytes still occupies 32. Larger
// sizes use nothrow new[] and yield null instead of throwing. A zero size also yields null.
char* AllocateText(uint64_t size)
{
    // Lengths are ints, so anything beyond that is a corrupt request.
    if (size == 0 || size > 0x7FFFFFFFu)
        return nullptr;
    if (size <= kPooledText)
        return static_cast<char*>(TextPool::Allocate());
    return new (std::nothrow) char[size];
}

// The size alone chooses the route, so it must be the size given to AllocateText. A heap buffer
// freed with a size of 32 or less would be handed to the pool.
void FreeText(char* data, uint64_t size)
{
    if (data == nullptr)
        return;
    if (size <= kPooledText)
        TextPool::Free(data);
    else
        delete[] data;
}

bool CharsEqual(char a, char b, bool ignoreCase)
{
    return ignoreCase ? ToLowerAscii(a) == ToLowerAscii(b) : a == b;
}

// Only a to z change; every other byte passes through unchanged.
char ToUpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
} // namespace

nString::nString(const char* text)
{
    Assign(text);
}

nString::nString(const char* text, int count)
{
    if (text != nullptr && count > 0)
        Assign(text, text + count);
}

nString::nString(const nString& other)
{
    Assign(other.m_data);
}

nString::nString(const nString& other, int lineEndings)
{
    Assign(other.m_data);
    ConvertLineEndings(lineEndings);
}

// Takes over the buffer and both caches, leaving other with no buffer and an unmeasured length. A
// lent buffer is the exception.
nString::nString(nString&& other) noexcept
    : m_capacity(other.m_capacity), m_data(other.m_data), m_hash(other.m_hash), m_length(other.m_length)
{
    if (other.IsBorrowed())
    {
        // The lent buffer stays with its holder: copy the text out.
        m_capacity = 0;
        m_data = nullptr;
        *this = other;
        return;
    }
    other.m_capacity = 0;
    other.m_data = nullptr;
    other.ResetCaches();
}

void nString::ReleaseData()
{
    if (!IsBorrowed())
        FreeText(m_data, m_capacity);
}

// Clearing m_capacity also clears the lent flag, so the next Assign allocates a buffer the string
// owns.
void nString::FreeBuffer()
{
    ReleaseData();
    m_data = nullptr;
    m_capacity = 0;
    ResetCaches();
}

char* nString::NewBuffer(uint64_t size)
{
    return AllocateText(size);
}

void nString::FreeTextBuffer(char* data, uint64_t size)
{
    FreeText(data, size);
}

// The old buffer is released before the fields change, so data must not be that same buffer. The
// caches are cleared because the new text is unmeasured.
void nString::AdoptText(char* data, uint32_t capacity)
{
    ReleaseData();
    m_data = data;
    m_capacity = capacity;
    ResetCaches();
}

// Measures the source and reuses the buffer when the text plus its zero fits; otherwise it drops
// the buffer and allocates a new one. The measured length is cached and the hash cleared.
void nString::Assign(const char* text, const char* end)
{
    if (text != nullptr && text == m_data)
    {
        // Our own text: a range that ends early cuts it; anything else keeps it.
        if (end != nullptr)
        {
            // Example: own text "abcdef" with end at text+3 gives length 3. Since text[3] is 'd',
            // a zero is written there and the string becomes "abc". An end at or before text gives
            // length 0 and frees the buffer.
            const size_t length = end > text ? strnlen(text, size_t(end - text)) : 0;
            if (length == 0)
                FreeBuffer();
            else if (text[length] != 0)
            {
                m_data[length] = 0;
                ResetCaches();
            }
        }
        return;
    }
    size_t length = 0;
    if (text != nullptr)
    {
        // A range never reads past the text's own terminator. Short ranges
        // (tag names) are measured inline: a library call costs more.
        if (end && end > text && end - text <= kInlineRange)
        {
            while (text + length < end && text[length] != 0)
                ++length;
        }
        else
            length = end ? (end > text ? strnlen(text, size_t(end - text)) : 0) : strlen(text);
    }
    // A null text, an empty text or an empty range all leave the string with no buffer, rather
    // than an empty buffer.
    if (length == 0)
    {
        FreeBuffer();
        return;
    }
    // A source strictly inside our buffer ends at or before that buffer's terminator, so it
    // already fits the room. No new buffer is needed and the copy below runs in place.
    const bool inside = m_data != nullptr && text > m_data && text < m_data + Room();
    if (!inside && uint64_t(length) + 1 > Room())
    {
        FreeBuffer();
        // Some room to grow, but never so much that a text that fits a
        // pooled block is pushed onto the general heap.
        uint64_t capacity = uint64_t(length) + 8;
        if (capacity > kPooledText && uint64_t(length) + 1 <= kPooledText)
            capacity = kPooledText;
        char* data = AllocateText(capacity);
        if (data == nullptr)
            return;
        m_data = data;
        // No lent flag is set here because FreeBuffer cleared it. A text that outgrows a lent
        // buffer therefore moves into a buffer the string owns.
        m_capacity = uint32_t(capacity);
    }
    // The source may lie inside our own buffer, but only at or after its
    // start, so a forward copy is safe.
    if (length <= size_t(kInlineRange))
    {
        for (size_t i = 0; i < length; ++i)
            m_data[i] = text[i];
    }
    else
        memmove(m_data, text, length);
    m_data[length] = 0;
    m_hash = 0;
    m_length = int(length); // measured above, and no zero byte inside
}

// Lends the buffer only to a string without text, and only when size is above 1 and below the flag
// bit so the flag can be stored. Assign then keeps the text there if its length plus the zero fits
// size; otherwise it allocates its own buffer.
void nString::AssignIntoSlow(const char* text, const char* end, char* buffer, uint32_t size)
{
    if (m_data == nullptr && buffer != nullptr && size > 1 && size < kBorrowed)
    {
        m_data = buffer;
        m_capacity = size | kBorrowed;
        m_data[0] = 0;
        m_length = 0;
    }
    // An empty text drops the buffer again, as any assignment of "" does.
    Assign(text, end);
}

nString& nString::operator=(const char* text)
{
    Assign(text);
    return *this;
}

nString& nString::operator=(const nString& other)
{
    // Only a measured zero length counts as empty here; an unmeasured -1 falls through to the
    // copy.
    if (other.m_data != nullptr && other.m_length != 0)
    {
        const int length = other.GetLength();
        Assign(other.m_data, other.m_data + length);
        // Copying the hash spares a later rehash. If Assign failed to allocate, both caches go
        // back to unknown below.
        m_hash = other.m_hash;
        m_length = m_data ? length : -1;
        if (m_data == nullptr)
            m_hash = 0;
    }
    else
    {
        FreeBuffer();
    }
    return *this;
}

nString& nString::operator=(nString&& other) noexcept
{
    if (this != &other && other.IsBorrowed())
        return *this = other; // the lent buffer stays with its holder
    if (this != &other)
    {
        // Our own buffer is freed before the fields are overwritten; a lent buffer is left to its
        // holder.
        ReleaseData();
        m_capacity = other.m_capacity;
        m_data = other.m_data;
        m_hash = other.m_hash;
        m_length = other.m_length;
        other.m_capacity = 0;
        other.m_data = nullptr;
        other.ResetCaches();
    }
    return *this;
}

void nString::Clear()
{
    FreeBuffer();
}

void nString::ResetCaches()
{
    m_hash = 0;
    m_length = -1;
}

int nString::MeasureLength() const
{
    m_length = ComputeLength();
    return m_length;
}

int nString::ComputeLength() const
{
    return m_data ? int(strlen(m_data)) : 0;
}

// Zero means not yet computed. HashOf never returns zero, so the cache is filled once and stays
// until an edit resets it.
int nString::GetHash() const
{
    if (m_hash == 0)
        m_hash = HashOf(m_data);
    return m_hash;
}

// Multiplies by 37 and adds each byte as a signed value, so bytes above 0x7F subtract; then it
// sets the low bit. Example: "ab" gives 97*37+98 = 3687, already odd, so the result is 3687. A
// null text gives 1.
int nString::HashOf(const char* text)
{
    uint32_t h = 0;
    if (text != nullptr)
    {
        for (const char* p = text; *p; ++p)
            h = h * 37u + uint32_t(int32_t(int8_t(*p)));
    }
    return int(h | 1u);
}

// An empty other equals a null or measured-empty string. Otherwise the hashes are compared first,
// so names that differ usually part without a strcmp.
bool nString::operator==(const nString& other) const
{
    if (other.m_data == nullptr || other.m_length == 0)
        return m_data == nullptr || m_length == 0;
    return EqualsHashed(other.GetHash(), other.m_data);
}

// A zero hash skips the hash test. Equal hashes still need strcmp, since different texts can share
// a hash.
bool nString::EqualsHashed(int hash, const char* text) const
{
    if (hash != 0 && GetHash() != hash)
        return false;
    if (text == m_data)
        return true;
    if (m_data == nullptr || text == nullptr)
        return false;
    return strcmp(m_data, text) == 0;
}

bool nString::EqualsText(const char* text) const
{
    if (text == nullptr)
        return m_data == nullptr || m_length == 0;
    if (text == m_data)
        return true;
    if (m_data == nullptr)
        return false;
    return strcmp(m_data, text) == 0;
}

// Walks both texts together; with ignoreCase each pair goes through ToLowerAscii. The texts match
// only if both end at the same step.
bool nString::Equals(const char* text, bool ignoreCase) const
{
    if (text == nullptr)
        return true;
    if (m_data == nullptr)
        return false;
    const char* a = m_data;
    const char* b = text;
    for (; *a && *b; ++a, ++b)
    {
        if (!CharsEqual(*a, *b, ignoreCase))
            return false;
    }
    return *a == 0 && *b == 0;
}

// Compares the first n characters through a temporary copy made by Left. The length test before it
// rejects a prefix longer than the text without allocating.
bool nString::StartsWith(const char* text, bool ignoreCase) const
{
    // A null prefix is the empty prefix.
    const int n = TextLength(text);
    if (m_data == nullptr || n > GetLength())
        return false;
    if (n == 0)
        return true;
    return Left(n).Equals(text, ignoreCase);
}

bool nString::EndsWith(const char* text, bool ignoreCase) const
{
    const int n = TextLength(text);
    if (m_data == nullptr || n > GetLength())
        return false;
    if (n == 0)
        return true;
    return Right(n).Equals(text, ignoreCase);
}

// A null text on either side gives 1 unless both are null. Otherwise bytes compare as signed
// values, so a byte above 0x7F sorts below plain ASCII. A text that ends first gives 1, and the
// other text ending first gives -1.
int nString::Compare(const nString& a, const nString& b)
{
    if (a.m_data == nullptr || b.m_data == nullptr)
        return (a.m_data == nullptr && b.m_data == nullptr) ? 0 : 1;
    const char* p = a.m_data;
    const char* q = b.m_data;
    for (;; ++p, ++q)
    {
        if (*p == 0 && *q == 0)
            return 0;
        if (*q == 0)
            return -1;
        if (*p == 0)
            return 1;
        const int8_t x = int8_t(*p);
        const int8_t y = int8_t(*q);
        if (x > y)
            return -1;
        if (x < y)
            return 1;
    }
}

// n is clamped into 0..length. A result of 0 gives an empty string with no buffer, through
// nString(text, 0).
nString nString::Left(int n) const
{
    const int length = GetLength();
    if (n < 0)
        n = 0;
    if (n > length)
        n = length;
    return nString(m_data, n);
}

nString nString::Mid(int start) const
{
    const int length = GetLength();
    if (start < 0)
        start = 0;
    if (start > length)
        start = length;
    return m_data ? nString(m_data + start, length - start) : nString();
}

nString nString::Right(int n) const
{
    const int length = GetLength();
    if (n < 0)
        n = 0;
    if (n > length)
        n = length;
    return m_data ? nString(m_data + length - n, n) : nString();
}

// Both bounds are clamped to the length, and an empty or reversed range gives an empty string.
// Example: "folder" with 2 and 10 clamps end to 6 and returns "lder".
nString nString::Sub(uint32_t begin, uint32_t end) const
{
    const uint32_t length = uint32_t(GetLength());
    if (begin > length)
        begin = length;
    if (end > length)
        end = length;
    if (end <= begin || m_data == nullptr)
        return nString();
    return nString(m_data + begin, int(end - begin));
}

// A plain scan comparing n bytes at each position from start, within the measured length only. A
// start past the last place a match could begin returns null without looping.
const char* nString::Find(const char* text, uint32_t start) const
{
    if (m_data == nullptr || text == nullptr)
        return nullptr;
    const uint32_t length = uint32_t(GetLength());
    const uint32_t n = uint32_t(strlen(text));
    if (n > length || start > length - n)
        return nullptr;
    for (uint32_t i = start; i + n <= length; ++i)
    {
        if (memcmp(m_data + i, text, n) == 0)
            return m_data + i;
    }
    return nullptr;
}

bool nString::Contains(const char* text, uint32_t start) const
{
    return m_data != nullptr && Find(text, start) != nullptr;
}

// A null string has length 0, so the loop never reads m_data.
int nString::FindChar(char c, uint32_t start) const
{
    const uint32_t length = uint32_t(GetLength());
    for (uint32_t i = start; i < length; ++i)
    {
        if (m_data[i] == c)
            return int(i);
    }
    return -1;
}

const char* FindCharIn(const char* text, char c, const char* end)
{
    if (text == nullptr)
        return nullptr;
    const char* p = text;
    while ((end == nullptr || p < end) && *p != 0 && *p != c)
        ++p;
    return p;
}

void nString::Append(const char* text)
{
    if (text == nullptr)
        return;
    if (m_data == nullptr)
    {
        Assign(text);
        return;
    }
    // Measure first: the text may be (part of) our own buffer.
    const size_t oldLength = size_t(GetLength());
    const size_t addLength = strlen(text);
    const uint64_t newLength = uint64_t(oldLength) + addLength;
    // Growth allocates exactly the needed size, with no spare room. If that allocation fails, the
    // whole string is cleared rather than left half-appended.
    if (newLength + 1 > Room())
    {
        char* data = AllocateText(newLength + 1);
        if (data == nullptr)
        {
            FreeBuffer();
            return;
        }
        memcpy(data, m_data, oldLength);
        memcpy(data + oldLength, text, addLength);
        data[newLength] = 0;
        AdoptText(data, uint32_t(newLength + 1));
        return;
    }
    // memmove is used because the appended text may lie inside our own buffer.
    memmove(m_data + oldLength, text, addLength);
    m_data[newLength] = 0;
    ResetCaches();
}

void nString::Append(const nString& other)
{
    if (other.m_data == nullptr || other.m_length == 0)
        return;
    Append(other.m_data);
}

void nString::Append(float value)
{
    // "%.4f" of a large float needs more than 32 bytes.
    char buffer[64];
    snprintf(buffer, sizeof(buffer), "%.4f", double(value));
    Append(buffer);
}

void nString::Append(int value)
{
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%d", value);
    Append(buffer);
}

void nString::Append(unsigned int value)
{
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%u", value);
    Append(buffer);
}

void nString::Append(bool value)
{
    Append(value ? "true" : "false");
}

nString& nString::operator+=(const char* text)
{
    Append(text);
    return *this;
}

nString& nString::operator+=(const nString& other)
{
    Append(other);
    return *this;
}

nString& nString::operator+=(float value)
{
    Append(value);
    return *this;
}

nString& nString::operator+=(int value)
{
    Append(value);
    return *this;
}

nString& nString::operator+=(unsigned int value)
{
    Append(value);
    return *this;
}

nString& nString::operator+=(bool value)
{
    Append(value);
    return *this;
}

// Starts from a copy of this text. The right side may be this string's own text, since Append
// measures before writing.
nString nString::operator+(const char* text) const
{
    nString result(m_data);
    result.Append(text);
    return result;
}

nString nString::operator+(const nString& other) const
{
    nString result(m_data);
    result.Append(other);
    return result;
}

// Output longer than 4095 characters is cut there; a null format gives an empty string.
nString nString::Format(const char* format, ...)
{
    char buffer[4096];
    buffer[0] = 0;
    if (format != nullptr)
    {
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
    }
    buffer[sizeof(buffer) - 1] = 0;
    return nString(buffer);
}

// Builds the result in a new buffer of exact size and adopts it. Example: "a.b.c" with "." to "::"
// has length 5, from 1 and to 2, so the new text is 6 bytes. before is 1, giving "a::b.c". An
// empty from matches at 0 and inserts to at the front.
bool nString::ReplaceFirst(const char* from, const char* to)
{
    if (m_data == nullptr || from == nullptr)
        return false;
    const char* at = Find(from, 0);
    if (at == nullptr)
        return false;
    const size_t length = size_t(GetLength());
    const size_t fromLength = strlen(from);
    const size_t toLength = TextLength(to);
    const uint64_t newLength = uint64_t(length) - fromLength + toLength;
    char* data = AllocateText(newLength + 1);
    if (data == nullptr)
        return false;
    const size_t before = size_t(at - m_data);
    memcpy(data, m_data, before);
    if (toLength)
        memcpy(data + before, to, toLength);
    memcpy(data + before + toLength, at + fromLength, length - before - fromLength);
    data[newLength] = 0;
    AdoptText(data, uint32_t(newLength + 1));
    return true;
}

// Both arrays are read pairwise until either has a null entry. At each position the first listed
// from-text that matches wins, so a longer text must come before its own prefix to be chosen. Pass
// 0 only counts output bytes; if nothing would change it returns false and leaves the string
// untouched.
bool nString::ReplaceAll(const char* const* from, const char* const* to, bool wholeWords)
{
    if (m_data == nullptr || m_data[0] == 0 || from == nullptr || to == nullptr)
        return false;
    const size_t length = strlen(m_data);
    char* out = nullptr;
    uint64_t newLength = 0;
    // Pass 0 measures, pass 1 writes.
    for (int pass = 0; pass < 2; ++pass)
    {
        uint64_t w = 0;
        bool replaced = false;
        size_t i = 0;
        while (i < length)
        {
            size_t matched = 0;
            const char* replacement = nullptr;
            for (int k = 0; from[k] != nullptr && to[k] != nullptr; ++k)
            {
                const size_t n = strlen(from[k]);
                // An empty from-text would match everywhere without advancing.
                if (n == 0 || n > length - i || memcmp(m_data + i, from[k], n) != 0)
                    continue;
                matched = n;
                replacement = to[k];
                break;
            }
            if (matched == 0)
            {
                if (out)
                    out[w] = m_data[i];
                ++w;
                ++i;
                continue;
            }
            // With wholeWords, a match whose neighbouring character on either side passes
            // IsIdentifierChar is copied unchanged, and scanning resumes after it.
            const bool glued = wholeWords && ((i > 0 && IsIdentifierChar(m_data[i - 1])) ||
                                              (i + matched < length && IsIdentifierChar(m_data[i + matched])));
            if (glued)
            {
                if (out)
                    memcpy(out + w, m_data + i, matched);
                w += matched;
            }
            else
            {
                const size_t n = strlen(replacement);
                if (out)
                    memcpy(out + w, replacement, n);
                w += n;
                replaced = true;
            }
            i += matched;
        }
        if (pass == 0)
        {
            if (!replaced)
                return false;
            newLength = w;
            // An allocation failure here also leaves the string as it was.
            out = AllocateText(newLength + 1);
            if (out == nullptr)
                return false;
        }
    }
    out[newLength] = 0;
    AdoptText(out, uint32_t(newLength + 1));
    // AdoptText cleared the caches, but the length is known exactly from the passes.
    m_length = int(newLength);
    return true;
}

// Turns each backslash-n pair into a newline; returns false when there is none.
bool nString::UnescapeNewlines()
{
    static const char* const from[] = {"\\n", nullptr};
    static const char* const to[] = {"\n", nullptr};
    return ReplaceAll(from, to, false);
}

// strstr finds each separator from p. The piece before it is added even when empty, and p then
// skips past the separator. Example: ",a,,b," with "," adds "", "a", "" and "b".
int32_t nString::Split(const nString& text, const char* separator, nList<nString>& pieces)
{
    assert(separator && *separator && "splitting needs a separator");
    const char* p = text.m_data;
    if (p && *p)
    {
        const size_t step = strlen(separator);
        for (;;)
        {
            const char* hit = strstr(p, separator);
            if (!hit)
            {
                if (*p)
                    pieces.InsertAfter(nString(p, int(strlen(p))), nullptr);
                break;
            }
            pieces.InsertAfter(nString(p, int(hit - p)), nullptr);
            p = hit + step;
        }
    }
    return int32_t(pieces.GetCount());
}

// Filters into a scratch buffer as long as the source and copies the result out through Assign. It
// then frees the scratch with the size it was allocated with, as FreeText requires.
nString nString::RemoveChar(const nString& source, char c)
{
    nString result;
    if (source.m_data == nullptr)
        return result;
    const size_t length = strlen(source.m_data);
    char* data = AllocateText(uint64_t(length) + 1);
    if (data == nullptr)
        return result;
    size_t w = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (source.m_data[i] != c)
            data[w++] = source.m_data[i];
    }
    data[w] = 0;
    result.Assign(data);
    FreeText(data, uint64_t(length) + 1);
    return result;
}

// Edits the copy in place. The length cannot change and the copy's hash is still uncomputed, so no
// cache needs resetting; the same holds for ToLower and ToTitleCase.
nString nString::ToUpper() const
{
    nString result(m_data);
    for (char* p = result.m_data; p && *p; ++p)
        *p = ToUpperAscii(*p);
    return result;
}

nString nString::ToLower() const
{
    nString result(m_data);
    for (char* p = result.m_data; p && *p; ++p)
        *p = ToLowerAscii(*p);
    return result;
}

// Underscores become spaces and, unless keepSpaces is set, spaces become underscores. A lowercase
// letter is raised at the start or after a space, judged after that swap. Example: "my_name" gives
// "My Name", while "a b" without keepSpaces gives "A_b".
nString nString::ToTitleCase(bool keepSpaces) const
{
    nString result(m_data);
    char previous = 0;
    bool first = true;
    for (char* p = result.m_data; p && *p; ++p)
    {
        if (*p == '_')
            *p = ' ';
        else if (*p == ' ' && !keepSpaces)
            *p = '_';
        if (*p >= 'a' && *p <= 'z' && (first || previous == ' '))
            *p = ToUpperAscii(*p);
        previous = *p;
        first = false;
    }
    return result;
}

// Counts the new length first, then writes into a new buffer of exactly that size. Example, mode
// 0: "a\r\nb" has length 4; the '\r' is dropped, leaving 3 bytes "a\nb". Any other mode leaves the
// text and only clears the caches.
void nString::ConvertLineEndings(int mode)
{
    if (m_data == nullptr || (mode != 0 && mode != 1))
    {
        ResetCaches();
        return;
    }
    const size_t length = strlen(m_data);
    uint64_t newLength = 0;
    for (size_t i = 0; i < length; ++i)
    {
        // At the last index, m_data[i + 1] is the terminator, so the lookahead stays in bounds.
        if (mode == 0)
            newLength += (m_data[i] == '\r' && m_data[i + 1] == '\n') ? 0 : 1;
        else
            newLength += (m_data[i] == '\n' && i > 0 && m_data[i - 1] != '\r') ? 2 : 1;
    }
    char* data = AllocateText(newLength + 1);
    if (data == nullptr)
    {
        // Left as it was: the text stays usable with its old line endings.
        ResetCaches();
        return;
    }
    size_t w = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (mode == 0 && m_data[i] == '\r' && m_data[i + 1] == '\n')
            continue;
        if (mode == 1 && m_data[i] == '\n' && i > 0 && m_data[i - 1] != '\r')
            data[w++] = '\r';
        data[w++] = m_data[i];
    }
    data[w] = 0;
    AdoptText(data, uint32_t(newLength + 1));
}
