// nMetaTag's NML text writer: a tree appended to a string, iteratively,
// every name and value written so that the reader reads it back.
#include "core/nMetaTag.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/NmlText.h"

namespace {

using TagNode = nList<nMetaTag*>::Node;

// Appends to a std::string through a raw cursor: the text grows in large
// steps, and a tag's indent, name and value are stored directly instead of
// through one append call (with its capacity check) each. The string is cut
// to what was written when the sink goes away, whatever the outcome.
class TextSink
{
public:
    explicit TextSink(std::string& out) : m_out(out), m_used(out.size()) {}
    ~TextSink() { m_out.resize(m_used); }
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;

    // Room for at least count more characters, at the cursor.
    [[gnu::always_inline]] char* Reserve(size_t count)
    {
        if (m_out.size() - m_used < count)
            Grow(count);
        return m_out.data() + m_used;
    }
    // The cursor moves to end (inside the room last reserved).
    void Commit(char* end) { m_used = size_t(end - m_out.data()); }
    void Append(const char* text, size_t count)
    {
        char* p = Reserve(count);
        std::memcpy(p, text, count);
        m_used += count;
    }

private:
    [[gnu::noinline]] void Grow(size_t count)
    {
        // A step at a time, so the zeros a resize writes are still cached
        // when the text overwrites them; the string's own capacity grows
        // geometrically underneath.
        m_out.resize(m_used + count + kStep);
    }
    static constexpr size_t kStep = 128 * 1024;

    std::string& m_out;
    size_t m_used;
};

// A string reads back unchanged only when the reader's quote scan, with its
// backslash rule, runs exactly to the end of the text.
bool StringReadsBack(const char* text, size_t length)
{
    size_t i = 0;
    while (i < length)
    {
        if (text[i] == '\\')
            i += 2;
        else if (text[i] == '"')
            return false;
        else
            ++i;
    }
    return i == length;
}

// Whether any of eight bytes is at most '>' (only such bytes can end a
// name). The top bit is masked off before the addition, so no carry
// crosses from one byte into the next.
inline bool MayHoldNameStop(uint64_t word)
{
    constexpr uint64_t kEveryByte = 0x0101010101010101u;
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    const uint64_t shifted = (word & ~kHighBits) + (0x80 - ('>' + 1)) * kEveryByte;
    return (~(shifted | word) & kHighBits) != 0;
}

// Every character of the name is one the reader takes into a name.
bool NameReadsBack(const char* text, size_t length)
{
    // Names are short: two overlapping loads cover them, and only a name
    // with a byte up to '>' in it is looked at a character at a time.
    if (length >= 4 && length <= 16)
    {
        uint64_t first = 0, last = 0;
        if (length >= 8)
        {
            std::memcpy(&first, text, 8);
            std::memcpy(&last, text + length - 8, 8);
        }
        else
        {
            uint32_t a = 0, b = 0;
            std::memcpy(&a, text, 4);
            std::memcpy(&b, text + length - 4, 4);
            constexpr uint64_t kLetters = 0x4141414100000000u; // 'A's above
            first = a | kLetters;
            last = b | kLetters;
        }
        if (!MayHoldNameStop(first) && !MayHoldNameStop(last))
            return true;
    }
    unsigned stops = 0;
    for (size_t i = 0; i < length; ++i)
        stops |= kNmlNameBytes.kind[static_cast<unsigned char>(text[i])] == 0 ? 1u : 0u;
    return stops == 0;
}

// Characters a tag's line needs besides its indent, name and value.
constexpr size_t kLineExtra = 8;
// Room for any float, int or bool value.
constexpr size_t kNumberRoom = 384;

bool WriteBinary(TextSink& out, const nMetaTag& tag, int encoding)
{
    const nVariant& value = tag.GetValue();
    const uint8_t* data = value.GetBinaryData();
    const uint32_t size = value.GetSize();
    if (!data)
    {
        Bv::Log::Error() << "Tag '" << tag.GetName() << "' failed to allocate internal binary buffer.\n";
        return true;
    }
    const bool escaped = encoding == 1;
    const uint64_t encodedSize = escaped ? EncodeEscaped(data, size, nullptr, 0) : EncodeSixBit(data, size, nullptr, 0);
    char header[64];
    int headerLength = 0;
    header[headerLength++] = '=';
    headerLength += FormatNmlInt(header + headerLength, 20, int32_t(encodedSize));
    header[headerLength++] = ':';
    headerLength += FormatNmlInt(header + headerLength, 20, int32_t(size));
    if (escaped)
        header[headerLength++] = '@';
    header[headerLength++] = '\n';
    char* p = out.Reserve(size_t(headerLength) + encodedSize);
    std::memcpy(p, header, size_t(headerLength));
    p += headerLength;
    const uint64_t written = escaped ? EncodeEscaped(data, size, p, encodedSize) : EncodeSixBit(data, size, p, encodedSize);
    if (written != encodedSize)
        Bv::Log::Warning() << "Internal ASCII encoding inconsistency detected while processing tag '" << tag.GetName()
                           << "'.\n";
    out.Commit(p + written);
    return true;
}

// The value part of a tag; the caller has written the "=" that precedes it.
bool WriteValue(TextSink& out, const nMetaTag& tag, int encoding)
{
    const nVariant& value = tag.GetValue();
    switch (value.GetType())
    {
    case nVariant::TypeFloat:
    {
        float f = 0.0f;
        value.GetFloat(f);
        if (!std::isfinite(f))
        {
            // "nan"/"inf" would not read back: write the nearest number.
            Bv::Log::Warning() << "Non-finite float in tag '" << tag.GetName() << "' written as "
                               << (std::isnan(f) ? "0" : (f > 0 ? "1e38" : "-1e38")) << ".\n";
            const char* text = std::isnan(f) ? "0.000000"
                               : f > 0       ? "100000000000000000000000000000000000000.000000"
                                             : "-100000000000000000000000000000000000000.000000";
            out.Append(text, std::strlen(text));
            return true;
        }
        char* p = out.Reserve(kNumberRoom);
        out.Commit(p + FormatNmlFloat(p, int(kNumberRoom), f));
        return true;
    }
    case nVariant::TypeBool:
    {
        bool b = false;
        value.GetBool(b);
        if (b)
            out.Append("True", 4);
        else
            out.Append("False", 5);
        return true;
    }
    case nVariant::TypeInt:
    {
        int i = 0;
        value.GetInt(i);
        char* p = out.Reserve(kNumberRoom);
        out.Commit(p + FormatNmlInt(p, int(kNumberRoom), i));
        return true;
    }
    case nVariant::TypeString:
    {
        const char* text = value.GetText();
        const size_t length = std::strlen(text);
        if (!StringReadsBack(text, length))
        {
            Bv::Log::Error() << "String of tag '" << tag.GetName()
                             << "' holds a double quote or ends in a backslash and cannot be written.\n";
            return false;
        }
        char* p = out.Reserve(length + 2);
        *p++ = '"';
        std::memcpy(p, text, length);
        p += length;
        *p++ = '"';
        out.Commit(p);
        return true;
    }
    case nVariant::TypeBinary:
        return WriteBinary(out, tag, encoding);
    default: Bv::Log::Error() << "No method to output tag '" << tag.GetName() << "' type.\n"; return false;
    }
}

// Whether the tag contributes a value to its text (an empty binary does not).
bool HasWrittenValue(const nMetaTag& tag)
{
    const int type = tag.GetType();
    if (type == nVariant::TypeNone)
        return false;
    if (type == nVariant::TypeBinary)
        return tag.GetValue().GetSize() != 0;
    return true;
}

} // namespace

bool nMetaTag::Write(std::string& text, const nMetaTag& root, int encoding, unsigned depth)
{
    struct Frame
    {
        const nMetaTag* tag;
        TagNode* next; // next child to write
        unsigned depth;
    };
    std::vector<Frame> open;
    TextSink out(text);

    // Writes a tag's opening; pushes it when it has children to follow.
    auto begin = [&](const nMetaTag& tag, unsigned level) -> bool {
        const bool hasChildren = tag.HasChildren();
        const bool hasValue = HasWrittenValue(tag);
        const nString& name = tag.m_name;
        const size_t nameLength = name.HasText() ? size_t(name.GetLength()) : 0;
        if (nameLength == 0 && !hasChildren && !hasValue)
            return true; // an unnamed pure tag is not written at all
        if (!NameReadsBack(name.GetText(), nameLength))
        {
            Bv::Log::Error() << "Tag name '" << name << "' holds characters NML cannot read back.\n";
            return false;
        }
        char* p = out.Reserve(level + nameLength + kLineExtra);
        std::memset(p, '\t', level);
        p += level;
        *p++ = '<';
        if (nameLength)
            std::memcpy(p, name.GetText(), nameLength);
        p += nameLength;
        if (hasChildren)
        {
            *p++ = '=';
            *p++ = '\n';
            out.Commit(p);
            open.push_back(Frame{&tag, tag.m_children.GetHead(), level});
            return true;
        }
        if (hasValue)
        {
            *p++ = '=';
            out.Commit(p);
            if (!WriteValue(out, tag, encoding))
                return false;
            p = out.Reserve(kLineExtra);
        }
        *p++ = '>';
        *p++ = '\n';
        out.Commit(p);
        return true;
    };

    if (!begin(root, depth))
        return false;
    while (!open.empty())
    {
        Frame& frame = open.back();
        if (frame.next)
        {
            const nMetaTag* child = frame.next->value;
            const unsigned level = frame.depth + 1;
            frame.next = frame.next->next;
            if (child && !begin(*child, level)) // may grow `open`; frame not used after
                return false;
            continue;
        }
        // Children done: a value held beside them follows, then ">".
        const nMetaTag& tag = *frame.tag;
        const unsigned level = frame.depth;
        open.pop_back();
        char* p = out.Reserve(level);
        std::memset(p, '\t', level);
        out.Commit(p + level);
        if (HasWrittenValue(tag) && !WriteValue(out, tag, encoding))
            return false;
        p = out.Reserve(kLineExtra);
        *p++ = '>';
        *p++ = '\n';
        out.Commit(p);
    }
    return true;
}
