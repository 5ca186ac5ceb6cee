#include "audio/OGGHeaderCheck.h"

#include <cstring>
#include <vector>

namespace {

constexpr int32_t kPageHeaderSize = 27;

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The comment packet: type 3, "vorbis", vendor, count, comments; every
// length must fit in what is left of the packet.
bool IsSoundComment(const std::vector<uint8_t>& packet)
{
    const uint64_t size = packet.size();
    if (size < 7 || packet[0] != 3 || std::memcmp(packet.data() + 1, "vorbis", 6) != 0)
        return true; // not a comment header: stb_vorbis refuses it itself
    uint64_t at = 7;
    if (size - at < 4)
        return false;
    const uint64_t vendor = U32(packet.data() + at);
    at += 4;
    if (vendor > size - at)
        return false;
    at += vendor;
    if (size - at < 4)
        return false;
    const uint64_t count = U32(packet.data() + at);
    at += 4;
    if (count > (size - at) / 4)
        return false;
    for (uint64_t i = 0; i < count; ++i)
    {
        if (size - at < 4)
            return false;
        const uint64_t length = U32(packet.data() + at);
        at += 4;
        if (length > size - at)
            return false;
        at += length;
    }
    return true;
}

} // namespace

OGGHeaderCheck CheckOGGHeaders(const uint8_t* bytes, int32_t size)
{
    // Pages in file order, their segments laced into packets as stb_vorbis
    // does (it ignores serial numbers too); packet 1 is the comment header,
    // packet 2 the setup header.
    std::vector<uint8_t> packet;
    int32_t packetIndex = 0;
    int64_t at = 0;
    while (at + kPageHeaderSize <= size)
    {
        if (std::memcmp(bytes + at, "OggS", 4) != 0)
            return OGGHeaderCheck::Invalid;
        const int32_t segments = bytes[at + 26];
        const int64_t table = at + kPageHeaderSize;
        if (table + segments > size)
            return OGGHeaderCheck::NeedMore;
        int64_t body = table + segments;
        for (int32_t s = 0; s < segments; ++s)
        {
            const int32_t lacing = bytes[table + s];
            if (body + lacing > size)
                return OGGHeaderCheck::NeedMore;
            if (packetIndex == 1)
                packet.insert(packet.end(), bytes + body, bytes + body + lacing);
            body += lacing;
            if (lacing < 255)
            {
                if (packetIndex == 1 && !IsSoundComment(packet))
                    return OGGHeaderCheck::Invalid;
                // All three headers in hand: the decoder opens in one go,
                // never started on a setup header it would have to give up.
                if (++packetIndex == 3)
                    return OGGHeaderCheck::Plausible;
            }
        }
        at = body;
    }
    if (size >= 4 && std::memcmp(bytes, "OggS", 4) != 0)
        return OGGHeaderCheck::Invalid;
    return OGGHeaderCheck::NeedMore;
}
