// nMetaTag's NML text reader: one tag and everything below it, iteratively,
// so a deep text costs heap rather than stack.
#include "core/nMetaTag.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/NmlText.h"
#include "core/nMetaFile.h"

namespace {

// Outcome of reading a tag's opening "<name" up to its ">" or "=". On Pure the cursor stands past
// the ">", on HasBody past the "=", and on Failed it is left where it was.
enum class HeadResult
{
    Failed,
    Pure,     // "<name>": complete
    HasBody,  // "<name=": body follows
};

// Blanks between tags are nearly always line ends and TABs: skipped here
// without a call, comments are left to the general scanner.
inline const char* SkipBlanks(const char* p, const char* end)
{
    // The four blank bytes as one bitmask. Every blank is at most ' ' (32), and the test below
    // only shifts by bytes that small, so the shift always stays inside the 64 bits.
    constexpr uint64_t kBlanks = (uint64_t(1) << ' ') | (uint64_t(1) << '\t') | (uint64_t(1) << '\r') | (uint64_t(1) << '\n');
    while (p < end)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        // A byte above space ends the blanks. A '/' may open a comment, so it is handed to
        // SkipBlanksAndComments rather than returned.
        if (c > ' ')
            return c == '/' ? SkipBlanksAndComments(p, end) : p;
        // Any other control byte stops the skip and is returned as it is; the caller then fails on
        // it.
        if (!((kBlanks >> c) & 1u))
            return p;
        ++p;
    }
    return p;
}

inline HeadResult ParseHead(nMetaTag& tag, const char*& c, const char* end)
{
    const char* p = SkipBlanks(c, end);
    if (p >= end || *p != '<')
        return HeadResult::Failed;
    ++p;
    const char* nameEnd = p;
    unsigned kinds = 0;
    while (nameEnd < end)
    {
        // A kind of 0 ends the name. Kinds are OR'd together so that one test after the loop finds
        // any byte with bit 2, the kind the error below reports as ':'. The name may be empty when
        // the first byte already has kind 0.
        const unsigned kind = kNmlNameBytes.kind[static_cast<unsigned char>(*nameEnd)];
        if (kind == 0)
            break;
        kinds |= kind;
        ++nameEnd;
    }
    if (kinds & 2u)
    {
        Bv::Log::Error() << "':' is a path character and cannot be used in tag name.\n";
        return HeadResult::Failed;
    }
    tag.SetName(p, nameEnd);
    p = SkipBlanks(nameEnd, end);
    // The text ended right after the name, with neither ">" nor "=".
    if (p >= end)
    {
        Bv::Log::Error() << "Mangled definition, metatag '" << tag.GetName() << "'.\n";
        return HeadResult::Failed;
    }
    if (*p == '>')
    {
        c = p + 1;
        return HeadResult::Pure;
    }
    if (*p != '=')
    {
        Bv::Log::Error() << "Unexpected trailing expression after metatag '" << tag.GetName()
                         << "' name declaration.\n";
        return HeadResult::Failed;
    }
    c = p + 1;
    return HeadResult::HasBody;
}

void LogIncoherent(const nMetaTag& tag)
{
    Bv::Log::Error() << "Incoherent type in tag '" << tag.GetName() << "' declaration.\n";
}

// Decimal digits with an overflow check; false when none or too large.
bool ScanSize(const char*& p, const char* end, uint64_t& value, bool& overflow)
{
    // The overflow flag is sticky once the running value passes 0x7fffffff. For example,
    // "2147483648" sets it, while "2147483647" does not. The function returns false only when
    // there was no digit at all.
    value = 0;
    overflow = false;
    const char* start = p;
    while (p < end && *p >= '0' && *p <= '9')
    {
        value = value * 10 + uint64_t(*p - '0');
        if (value > 0x7fffffffu)
            overflow = true; // keep consuming, the block is refused anyway
        ++p;
    }
    return p > start;
}

// On entry c stands at the second "=" of "<Name==12:8\n...>". The header gives the encoded size,
// ":", the raw size, an optional "@" and a bare LF. Exactly the encoded number of bytes must then
// be followed directly by ">".
bool ParseBinary(nMetaTag& tag, const char*& c, const char* end)
{
    const char* p = c + 1;
    uint64_t encodedSize = 0, rawSize = 0;
    bool overflow = false, rawOverflow = false;
    if (!ScanSize(p, end, encodedSize, overflow))
    {
        Bv::Log::Error() << "Expected encoded size in binary tag '" << tag.GetName() << "' declaration.\n";
        return false;
    }
    if (p >= end || *p != ':')
    {
        Bv::Log::Error() << "Expected size delimiter in binary tag '" << tag.GetName() << "' declaration.\n";
        return false;
    }
    ++p;
    if (!ScanSize(p, end, rawSize, rawOverflow))
    {
        Bv::Log::Error() << "Expected binary size in binary tag '" << tag.GetName() << "' declaration.\n";
        return false;
    }
    // "@" selects DecodeEscaped; without it the block goes to DecodeSixBit.
    bool escaped = false;
    if (p < end && *p == '@')
    {
        escaped = true;
        ++p;
    }
    // Only a lone LF is accepted here; a CR before it fails.
    if (p >= end || *p != '\n')
    {
        Bv::Log::Error() << "Expected Unix EOL following binary size in binary tag '" << tag.GetName()
                         << "' declaration.\n";
        return false;
    }
    ++p;
    // Overflow is checked only after the whole header has been read, so a syntax error is reported
    // ahead of a size error.
    if (overflow || rawOverflow)
    {
        Bv::Log::Error() << "Binary size out of range in binary tag '" << tag.GetName() << "' declaration.\n";
        return false;
    }
    // An encoded size of 0 is refused even when the raw size is 0 too.
    if (encodedSize == 0)
    {
        Bv::Log::Error() << "Failed to allocate binary buffer in binary tag '" << tag.GetName() << "'.\n";
        return false;
    }
    // Once this holds, p + encodedSize <= end, so the check for ">" below can never read past the
    // text.
    if (encodedSize > uint64_t(end - p))
    {
        Bv::Log::Error() << "Binary block runs past the end of the text in binary tag '" << tag.GetName() << "'.\n";
        return false;
    }
    // Neither encoding shrinks data, so a larger raw size is a lie that
    // would only make us allocate.
    if (rawSize > encodedSize)
    {
        Bv::Log::Error() << "Binary size exceeds encoded size in binary tag '" << tag.GetName() << "' declaration.\n";
        return false;
    }
    const char* block = p;
    p += encodedSize;
    if (p >= end || *p != '>')
    {
        Bv::Log::Error() << "Expected closing tag in tag '" << tag.GetName() << "'.\n";
        return false;
    }
    // A raw size of 0 sets no value, so the tag stays TypeNone.
    if (rawSize > 0)
    {
        // Zero-filled: a short or damaged block leaves defined bytes behind.
        std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[rawSize]());
        if (!raw)
        {
            Bv::Log::Error() << "Failed to allocate binary buffer in binary tag '" << tag.GetName() << "'.\n";
            return false;
        }
        if (escaped)
            DecodeEscaped(block, encodedSize, raw.get(), rawSize);
        else
            DecodeSixBit(block, encodedSize, raw.get(), rawSize);
        if (!tag.GetValue().SetBinary(uint32_t(rawSize), raw.get()))
        {
            Bv::Log::Error() << "Failed to allocate binary buffer in binary tag '" << tag.GetName() << "'.\n";
            return false;
        }
    }
    // c is left on the ">" so that the caller consumes it and closes the tag.
    c = p; // at ">"
    return true;
}

bool ParseString(nMetaTag& tag, const char*& c, const char* end)
{
    // c stands at the opening quote. FindStringEnd gives the closing quote, or a position at or
    // past end when the string is not closed.
    const char* start = c + 1;
    const char* close = FindStringEnd(start, end);
    if (close >= end)
    {
        Bv::Log::Error() << "Mangled string declaration, metatag '" << tag.GetName() << "'.\n";
        return false;
    }
    // Blanks and comments may sit between the closing quote and the ">".
    const char* p = SkipBlanksAndComments(close + 1, end);
    if (p >= end)
    {
        Bv::Log::Error() << "Unexpected EOF after string declaration, metatag '" << tag.GetName() << "'.\n";
        return false;
    }
    if (*p != '>')
    {
        Bv::Log::Error() << "Unexpected trailing expression following string object, metatag '" << tag.GetName()
                         << "'.\n";
        return false;
    }
    const size_t length = size_t(close - start);
    // Without a backslash, the text is stored straight from the input by its length.
    if (!std::memchr(start, '\\', length))
    {
        tag.GetValue().SetString(start, length);
        c = p;
        return true;
    }
    // A reused scratch buffer gives the text its terminator without an
    // allocation per string.
    thread_local std::string scratch;
    scratch.assign(start, length);
    // Backslash + "n" becomes a line feed; every other sequence stays.
    size_t to = 0;
    for (size_t from = 0; from < scratch.size(); ++from, ++to)
    {
        if (scratch[from] == '\\' && from + 1 < scratch.size() && scratch[from + 1] == 'n')
        {
            scratch[to] = '\n';
            ++from;
        }
        else
        {
            scratch[to] = scratch[from];
        }
    }
    scratch.resize(to);
    tag.GetValue().SetString(scratch.c_str());
    c = p;
    return true;
}

bool ParseNumber(nMetaTag& tag, const char*& c, const char* end)
{
    const char* tokenEnd = nullptr;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    // A result of 1 means an int and 2 a float. A result of 0 means the quick reader declined, and
    // the token is scanned and then classified by IsFloatToken.
    const int plain = ParsePlainNmlNumber(c, end, tokenEnd, intValue, floatValue);
    if (plain == 0)
        tokenEnd = ScanNumberToken(c, end);
    // A child right after the number: the value is taken and the body loop
    // then reports the tag as incoherent ("<A=5<B>>").
    const bool incoherent = tokenEnd < end && *tokenEnd == '<';
    // The number must be followed at once by ">" (or "<"); a blank after it is refused here,
    // unlike after a string or a bool.
    if (!incoherent && (tokenEnd >= end || *tokenEnd != '>'))
    {
        Bv::Log::Error() << "Unexpected trailing expression following value, metatag '" << tag.GetName() << "'.\n";
        return false;
    }
    if (plain == 1)
        tag.GetValue().SetInt(int(intValue));
    else if (plain == 2)
        tag.GetValue().SetFloat(floatValue);
    else if (IsFloatToken(c, tokenEnd))
        tag.GetValue().SetFloat(ParseNmlFloat(c, tokenEnd));
    else
        tag.GetValue().SetInt(int(ParseNmlInt(c, tokenEnd)));
    // c is left on the ">" or the "<", not past it.
    c = tokenEnd;
    return true;
}

bool ParseValue(nMetaTag& tag, const char*& c, const char* end)
{
    // c is at the first non-blank after "=". A leading "+" matches no branch and ends in the
    // unexpected-character error.
    const char ch = *c;
    if (ch == '=')
        return ParseBinary(tag, c, end);
    if (ch == '"')
        return ParseString(tag, c, end);
    if ((ch >= '0' && ch <= '9') || ch == '.' || ch == '-')
        return ParseNumber(tag, c, end);
    const size_t remaining = size_t(end - c);
    bool value = false;
    const char* after = nullptr;
    // The match is case-sensitive and works on the prefix only. "Trueish" matches "True", and then
    // fails on the "i" as a trailing expression.
    if (remaining >= 4 && std::memcmp(c, "True", 4) == 0)
    {
        value = true;
        after = c + 4;
    }
    else if (remaining >= 5 && std::memcmp(c, "False", 5) == 0)
    {
        after = c + 5;
    }
    if (!after)
    {
        Bv::Log::Error() << "Unexpected '" << ch << "' in assignation, metatag '" << tag.GetName() << "'.\n";
        return false;
    }
    tag.GetValue().SetBool(value);
    const char* p = SkipBlanksAndComments(after, end);
    // At the end of the text the value is still accepted with c = end. The body loop then reports
    // the mangled definition.
    if (p < end && *p != '>')
    {
        Bv::Log::Error() << "Unexpected trailing expression following value, metatag '" << tag.GetName() << "'.\n";
        return false;
    }
    c = p;
    return true;
}

bool ParseDirective(nMetaTag& tag, const char*& c, const char* end)
{
    // c is at "#"; the directive name follows it directly.
    const char* name = c + 1;
    const size_t remaining = size_t(end - name);
    if (remaining >= 7 && std::memcmp(name, "include", 7) == 0)
    {
        // An include is refused on a tag that already holds a value.
        if (tag.GetType() != nVariant::TypeNone)
        {
            LogIncoherent(tag);
            return false;
        }
        const char* p = SkipBlanksAndComments(name + 7, end);
        if (p >= end || *p != '(')
        {
            Bv::Log::Error() << "Mangled #include directive.\n";
            return false;
        }
        const char* pathStart = nullptr;
        const char* pathEnd = nullptr;
        for (;;)
        {
            // After each quoted path, any one character other than ")" is skipped as a separator,
            // and the next non-blank must open another quoted path.
            ++p; // the "(" or a separator
            p = SkipBlanksAndComments(p, end);
            if (p >= end || *p != '"')
            {
                Bv::Log::Error() << "Unexpected character in #include directive.\n";
                return false;
            }
            pathStart = p + 1;
            pathEnd = FindStringEnd(pathStart, end);
            if (pathEnd >= end)
            {
                Bv::Log::Error() << "Mangled #include directive.\n";
                return false;
            }
            p = SkipBlanksAndComments(pathEnd + 1, end);
            if (p >= end)
            {
                Bv::Log::Error() << "Mangled #include directive.\n";
                return false;
            }
            if (*p == ')')
                break;
        }
        // An empty path passes "" instead of a null text.
        const nString path(pathStart, int(pathEnd - pathStart));
        nMetaFile::IncludeInto(tag, path.GetText() ? path.GetText() : "");
        c = p + 1;
        return true;
    }
    if (remaining >= 6 && std::memcmp(name, "append", 6) == 0)
    {
        Bv::Log::Error() << "Preprocessor directive #append deprecated.\n";
        c = name; // the tag then fails on the directive's name
        return true;
    }
    Bv::Log::Error() << "Unknown preprocessor directive, metatag '" << tag.GetName() << "'.\n";
    return false;
}

} // namespace

// The cursor moves only on success. Children linked before a failure stay under tag, so the caller
// must clear it before reusing it.
bool nMetaTag::Parse(nMetaTag& tag, const char*& cursor, const char* end)
{
    if (!cursor || !end || cursor > end)
        return false;
    const char* c = cursor;
    const HeadResult head = ParseHead(tag, c, end);
    if (head == HeadResult::Failed)
        return false;
    if (head == HeadResult::Pure)
    {
        cursor = c;
        return true;
    }
    // Open tags, innermost last. Iterative so that nesting depth costs heap,
    // not stack; the depth is capped all the same.
    std::vector<nMetaTag*> open;
    open.reserve(16);
    // The stack starts with tag itself, so its size is the current nesting depth.
    open.push_back(&tag);
    while (!open.empty())
    {
        nMetaTag* current = open.back();
        c = SkipBlanks(c, end);
        if (c >= end)
        {
            Bv::Log::Error() << "Mangled definition, metatag '" << current->GetName() << "'.\n";
            return false;
        }
        const char ch = *c;
        // ">" closes the innermost open tag. Once the outermost tag closes, the stack empties and
        // the loop ends.
        if (ch == '>')
        {
            ++c;
            open.pop_back();
            continue;
        }
        // Directives are tested before the value check. So a "#" after a value still reaches
        // ParseDirective, which then refuses an include.
        if (ch == '#')
        {
            if (!ParseDirective(*current, c, end))
                return false;
            continue;
        }
        // After a value, only ">" or "#" may follow. In "<A=5<B>>", ParseNumber stores 5 and stops
        // at "<", which fails here.
        if (current->GetType() != nVariant::TypeNone)
        {
            LogIncoherent(*current);
            return false;
        }
        if (ch == '<')
        {
            // The limit counts the root. With 512 tags open, the next "<" is refused, so a body
            // never nests more than 512 levels.
            if (open.size() >= size_t(kMaxParseDepth))
            {
                Bv::Log::Error() << "Tags nested deeper than " << int(kMaxParseDepth) << " levels in metatag '"
                                 << current->GetName() << "'.\n";
                return false;
            }
            // The child is linked under current before its head is read, so a failure further on
            // leaves it in the tree.
            nMetaTag* child = NewChild(*current);
            if (!child)
                return false;
            const HeadResult childHead = ParseHead(*child, c, end);
            if (childHead == HeadResult::Failed)
                return false;
            // A pure child is already complete; the loop goes on in current's body.
            if (childHead == HeadResult::Pure)
                continue;
            // Most bodies are one value and ">": read here, the child is
            // never pushed. Anything else takes the general loop with the
            // child open, exactly as if it had been pushed at once.
            const char* v = SkipBlanks(c, end);
            // A body that starts with "<", ">" or "#" skips this quick path and leaves it to the
            // general loop.
            if (v < end && *v != '<' && *v != '>' && *v != '#')
            {
                c = v;
                if (!ParseValue(*child, c, end))
                    return false;
                c = SkipBlanks(c, end);
                // If no ">" follows the value, the child is pushed as open. The loop then handles
                // what comes next, such as a "#", or reports a "<" as incoherent.
                if (c < end && *c == '>')
                {
                    ++c;
                    continue;
                }
            }
            open.push_back(child);
            continue;
        }
        // A value written directly in the current tag's body, for example the "5" in "<A=5>" when
        // A is tag itself.
        if (!ParseValue(*current, c, end))
            return false;
    }
    cursor = c;
    return true;
}
