#pragma once

// The engine's string: an owned, zero-terminated 8-bit text with a cached
// hash and length, so that comparing names that differ costs one integer
// comparison.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

template <typename T> class nList;
template <typename T> class nArray;

class nString
{
public:
    // Replacement callback of ReplacePattern: receives the matched text and
    // the runs caught by the pattern's wildcards.
    using PatternCallback = std::function<nString(const char* matchedText, nList<nString>& captures)>;

    nString() = default;
    nString(const char* text);
    nString(const char* text, int count);
    nString(const nString& other);
    nString(const nString& other, int lineEndings);
    nString(nString&& other) noexcept;
    ~nString()
    {
        if (m_data != nullptr && !IsBorrowed())
            ReleaseData();
    }

    // `end` null means up to the terminating zero.
    void Assign(const char* text, const char* end = nullptr);
    // Assign, keeping the text in buffer (size bytes, owned by the caller)
    // when the string holds no text yet and the text fits: the holder then
    // pays no allocation for it. The buffer must outlive the string; it is
    // never freed nor handed to another string (moves copy such a text).
    void AssignInto(const char* text, const char* end, char* buffer, uint32_t size)
    {
        // Inline for the common case (a short name given to a new tag).
        if (m_data == nullptr && text != nullptr && end > text && uint64_t(end - text) < size && size < kBorrowed)
        {
            const size_t count = size_t(end - text);
            size_t length = 0;
            while (length < count && text[length] != 0)
            {
                buffer[length] = text[length];
                ++length;
            }
            if (length == 0)
                return;
            buffer[length] = 0;
            m_data = buffer;
            m_capacity = size | kBorrowed;
            m_hash = 0;
            m_length = int(length);
            return;
        }
        AssignIntoSlow(text, end, buffer, size);
    }
    nString& operator=(const char* text);
    nString& operator=(const nString& other);
    nString& operator=(nString&& other) noexcept;
    void Clear();
    void ResetCaches();

    // Queries. The caches are written by queries, hence the mutable fields.
    const char* GetText() const { return m_data; }
    int GetLength() const { return m_length >= 0 ? m_length : MeasureLength(); }
    int ComputeLength() const;
    bool IsEmpty() const { return m_data == nullptr || m_length == 0; }
    bool IsTextEmpty() const { return m_data == nullptr || m_data[0] == 0; }
    bool HasText() const { return m_data != nullptr; }
    bool IsNull() const { return m_data == nullptr; }
    int GetHash() const;
    static int HashOf(const char* text);
    // Buffer size in bytes (0 without a buffer); the text may be edited in
    // place through GetBuffer, followed by ResetCaches.
    uint32_t GetCapacity() const { return m_capacity & ~kBorrowed; }
    char* GetBuffer() { return m_data; }

    // Comparison.
    bool operator==(const nString& other) const;
    bool operator!=(const nString& other) const { return !(*this == other); }
    bool EqualsHashed(int hash, const char* text) const;
    // operator==(const char*) without a measured length.
    bool EqualsText(const char* text) const;
    // Inline: against a literal the length is a constant, so names of
    // another length part without a call, and the rest by a short memcmp.
    bool operator==(const char* text) const
    {
        if (text == nullptr || m_data == nullptr || m_length < 0)
            return EqualsText(text);
        const size_t length = std::strlen(text);
        return size_t(m_length) == length && std::memcmp(m_data, text, length) == 0;
    }
    bool operator!=(const char* text) const { return !(*this == text); }
    bool Equals(const char* text, bool ignoreCase = false) const;
    bool StartsWith(const char* text, bool ignoreCase = false) const;
    bool EndsWith(const char* text, bool ignoreCase = false) const;
    // Reverse sign of strcmp; callers only test for 0.
    static int Compare(const nString& a, const nString& b);

    // Substrings and search.
    nString Left(int n) const;
    nString Mid(int start) const;
    nString Right(int n) const;
    nString Sub(uint32_t begin, uint32_t end) const;
    const char* Find(const char* text, uint32_t start = 0) const;
    bool Contains(const char* text, uint32_t start = 0) const;
    int FindChar(char c, uint32_t start = 0) const;

    // Building.
    void Append(const char* text);
    void Append(const nString& other);
    void Append(float value);
    void Append(int value);
    void Append(unsigned int value);
    void Append(bool value);
    nString& operator+=(const char* text);
    nString& operator+=(const nString& other);
    nString& operator+=(float value);
    nString& operator+=(int value);
    nString& operator+=(unsigned int value);
    nString& operator+=(bool value);
    nString operator+(const char* text) const;
    nString operator+(const nString& other) const;
    static nString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Editing.
    bool ReplaceFirst(const char* from, const char* to);
    bool ReplaceAll(const char* const* from, const char* const* to, bool wholeWords);
    bool UnescapeNewlines();
    static nString RemoveChar(const nString& source, char c);
    // Appends the pieces of text between occurrences of separator (not
    // empty) and returns the list's count. A leading separator gives an empty
    // first piece, a trailing one no empty last piece; a null or empty text
    // appends nothing.
    static int32_t Split(const nString& text, const char* separator, nList<nString>& pieces);
    nString ToUpper() const;
    nString ToLower() const;
    nString ToTitleCase(bool keepSpaces) const;
    // 0: "\r\n" -> "\n"; 1: lone "\n" -> "\r\n".
    void ConvertLineEndings(int mode);

    // Paths ("/", "\\" and ":" are separators).
    nString GetFileName() const;
    nString GetFolder() const;
    nString GetWithoutExtension() const;
    nString GetBaseName() const;
    nString GetExtension() const;
    nString GetWithExtension(const char* extension) const;
    nString GetNormalizedPath() const;
    void RemoveDirectory();
    void RemoveFileName();
    void RemoveExtension();
    void ReduceToBaseName();
    void ReplaceExtension(const char* extension);
    bool NormalizePath();
    // True when NormalizePath would leave path exactly as it is (checked
    // conservatively: plain ASCII only), so a lookup can skip the copy.
    static bool IsNormalPath(const char* path);
    bool HasDriveLetter() const;

    // UTF-16 of the operating system; the array's count includes the 0 unit.
    static nString FromUtf16(const unsigned short* text);
    nArray<unsigned short> ToUtf16() const;

    static nString ReplacePattern(const char* text, const char* pattern, const PatternCallback& callback);

    // Bare text buffers from the strings' own allocator (pooled when short),
    // for holders of a text that need no caches; null on failure. A buffer
    // is freed with the size it was asked for.
    static char* NewTextBuffer(uint64_t size) { return NewBuffer(size); }
    static void FreeTextBuffer(char* data, uint64_t size);

private:
    // Capacity flag of a text held in a buffer lent by AssignInto.
    static constexpr uint32_t kBorrowed = 0x80000000u;
    uint32_t Room() const { return m_capacity & ~kBorrowed; }
    bool IsBorrowed() const { return (m_capacity & kBorrowed) != 0; }
    // Frees the buffer unless it is lent; fields are left to the caller.
    void ReleaseData();
    // Measures the text and caches its length.
    int MeasureLength() const;
    void AssignIntoSlow(const char* text, const char* end, char* buffer, uint32_t size);
    void FreeBuffer();
    // A text buffer from the strings' own allocator (pooled when short);
    // null on failure or for sizes beyond an int.
    static char* NewBuffer(uint64_t size);
    // Takes a buffer made by NewBuffer of capacity bytes.
    void AdoptText(char* data, uint32_t capacity);

    // Same layout as nArray<char>: capacity in bytes, then the data.
    uint32_t m_capacity = 0;
    char* m_data = nullptr; // the string's own storage (capacity bytes), managed here
    mutable int m_hash = 0;    // 0 = not computed yet
    mutable int m_length = -1; // -1 = not measured yet
};

// Pointer to the first c, or to the terminating zero, or to end when given,
// whichever comes first.
const char* FindCharIn(const char* text, char c, const char* end = nullptr);

#include "core/TextUtils.h"
