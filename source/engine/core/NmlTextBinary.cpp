// The two text encodings of binary values: six-bit groups in lines and
// bytes shifted by 42 with escapes. Apart from the scanning and number
// helpers in NmlText.cpp, with which they share nothing.
#include "core/NmlText.h"

#include "core/Log.h"

namespace {

void LogUnderflow()
{
    Bv::Log::Warning() << "input buffer underflow.\n";
}

} // namespace

uint64_t EncodeSixBit(const uint8_t* input, uint64_t length, char* out, uint64_t capacity)
{
    uint64_t count = 0;
    auto put = [&](char c) {
        if (out && count < capacity)
            out[count] = c;
        ++count;
    };
    uint64_t i = 0;
    while (i < length)
    {
        const uint64_t remaining = length - i;
        const uint64_t lineBytes = remaining < 45 ? remaining : 45;
        const uint64_t groups = (lineBytes + 2) / 3;
        put(static_cast<char>(32 + 3 * groups));
        for (uint64_t g = 0; g < groups; ++g)
        {
            uint32_t v = 0;
            for (int k = 0; k < 3; ++k)
            {
                const uint64_t index = i + g * 3 + uint64_t(k);
                v = (v << 8) | (index < i + lineBytes ? input[index] : 0u);
            }
            put(static_cast<char>(32 + ((v >> 18) & 63)));
            put(static_cast<char>(32 + ((v >> 12) & 63)));
            put(static_cast<char>(32 + ((v >> 6) & 63)));
            put(static_cast<char>(32 + (v & 63)));
        }
        put('\n');
        i += lineBytes;
    }
    if (out && count > capacity)
        return capacity;
    return count;
}

uint64_t DecodeSixBit(const char* input, uint64_t length, uint8_t* out, uint64_t capacity)
{
    uint64_t count = 0;
    auto put = [&](uint32_t byte) {
        if (!out)
            ++count;
        else if (count < capacity)
            out[count++] = static_cast<uint8_t>(byte);
    };
    uint64_t i = 0;
    while (i < length)
    {
        const uint32_t lengthChar = static_cast<unsigned char>(input[i++]);
        const uint32_t groups = (lengthChar - 32u) / 3u;
        if (i >= length)
            break;
        for (uint32_t g = 0; g < groups; ++g)
        {
            if (length - i < 4)
            {
                LogUnderflow();
                return count;
            }
            const uint32_t v = ((static_cast<unsigned char>(input[i]) - 32u) << 18) +
                               ((static_cast<unsigned char>(input[i + 1]) - 32u) << 12) +
                               ((static_cast<unsigned char>(input[i + 2]) - 32u) << 6) +
                               (static_cast<unsigned char>(input[i + 3]) - 32u);
            i += 4;
            put(v >> 16);
            put(v >> 8);
            put(v);
        }
        ++i; // the line feed
    }
    return count;
}

namespace {

// Whether a byte, once shifted by 42, must be escaped.
constexpr bool NeedsEscape(uint8_t c) { return c == 0 || c == 10 || c == 13 || c == 61; }

// 1 for the input bytes whose shifted value must be escaped: one lookup
// instead of four comparisons per byte.
struct EscapeTable
{
    uint8_t escape[256];
    constexpr EscapeTable() : escape()
    {
        for (int i = 0; i < 256; ++i)
            escape[i] = NeedsEscape(static_cast<uint8_t>(i + 42)) ? 1 : 0;
    }
};
constexpr EscapeTable kEscapes;

} // namespace

uint64_t EncodeEscaped(const uint8_t* input, uint64_t length, char* out, uint64_t capacity)
{
    uint64_t count = 0;
    uint32_t lineChars = 0;
    uint64_t i = 0;
    // Line by line while a whole line (at most 65 characters and a line
    // end) surely fits: no store then needs its own bound check, and
    // counting alone needs no stores at all.
    constexpr uint64_t kLineRoom = 68;
    while (i < length && (!out || (capacity > count && capacity - count >= kLineRoom)))
    {
        if (lineChars >= 64)
        {
            if (out)
                out[count] = '\n';
            ++count;
            lineChars = 0;
        }
        uint32_t chars = lineChars;
        if (out)
        {
            // Both characters of an escape are stored every time (the room
            // allows it) and the cursor moves by one or two: no branch on
            // the data.
            char* o = out + count;
            for (; i < length && chars < 64; ++i)
            {
                const uint8_t c = static_cast<uint8_t>(input[i] + 42);
                const uint32_t escape = kEscapes.escape[input[i]];
                o[0] = escape ? '=' : static_cast<char>(c);
                o[1] = static_cast<char>(static_cast<uint8_t>(c + 64));
                o += 1 + escape;
                chars += 1 + escape;
            }
        }
        else
        {
            for (; i < length && chars < 64; ++i)
                chars += 1u + kEscapes.escape[input[i]];
        }
        count += chars - lineChars;
        lineChars = chars;
    }
    // The rest, near the end of the room: every store checked.
    auto put = [&](char c) {
        if (out && count < capacity)
            out[count] = c;
        ++count;
    };
    for (; i < length; ++i)
    {
        if (lineChars >= 64)
        {
            put('\n');
            lineChars = 0;
        }
        const uint8_t c = static_cast<uint8_t>(input[i] + 42);
        if (NeedsEscape(c))
        {
            put('=');
            put(static_cast<char>(static_cast<uint8_t>(c + 64)));
            lineChars += 2;
        }
        else
        {
            put(static_cast<char>(c));
            ++lineChars;
        }
    }
    if (out && count > capacity)
        return capacity;
    return count;
}

uint64_t DecodeEscaped(const char* input, uint64_t length, uint8_t* out, uint64_t capacity)
{
    uint64_t count = 0;
    uint64_t i = 0;
    // While three more characters (line end, "=", escaped byte: the most
    // one output byte takes) surely remain, and the output has room, the
    // ends need no checks.
    if (out)
    {
        while (length - i >= 3 && count < capacity)
        {
            char c = input[i++];
            if (c == '\n')
                c = input[i++];
            uint8_t coded = static_cast<uint8_t>(c);
            if (c == '=')
                coded = static_cast<uint8_t>(static_cast<uint8_t>(input[i++]) - 64);
            out[count++] = static_cast<uint8_t>(coded - 42);
        }
    }
    while (i < length)
    {
        if (out && count >= capacity)
            break;
        char c = input[i++];
        if (c == '\n')
        {
            if (i >= length)
            {
                LogUnderflow();
                break;
            }
            c = input[i++];
        }
        uint8_t coded = static_cast<uint8_t>(c);
        if (c == '=')
        {
            if (i >= length)
            {
                LogUnderflow();
                break;
            }
            coded = static_cast<uint8_t>(static_cast<uint8_t>(input[i++]) - 64);
        }
        if (out)
            out[count] = static_cast<uint8_t>(coded - 42);
        ++count;
    }
    return count;
}
