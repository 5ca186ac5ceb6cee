#include "audio/OGGHeaderCheck.h"

#include <cstring>
#include <vector>

#include "core/nByteCursor.h"

namespace {

constexpr int32_t kPageHeaderSize = 27;

// The comment packet: type 3, "vorbis", vendor, count, comments; every
// length must fit in what is left of the packet.
bool IsSoundComment(const std::vector<uint8_t>& packet)
{
    const uint64_t size = packet.size();
    if (size < 7 || packet[0] != 3 || std::memcmp(packet.data() + 1, "vorbis", 6) != 0)
        return true; // not a comment header: stb_vorbis refuses it itself
    nByteCursor in(packet.data(), size);
    in.Skip(7);
    uint32_t vendor = 0;
    uint32_t count = 0;
    if (!in.ReadU32(vendor) || !in.Skip(vendor) || !in.ReadU32(count))
        return false;
    // Each comment needs at least its length word: a count beyond that is
    // refused before the loop runs it.
    if (count > in.GetRemaining() / 4)
        return false;
    for (uint64_t i = 0; i < count; ++i)
    {
        uint32_t length = 0;
        if (!in.ReadU32(length) || !in.Skip(length))
            return false;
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
    nByteCursor in(bytes, size > 0 ? uint64_t(size) : 0);
    const uint8_t* page = nullptr;
    while (in.Take(kPageHeaderSize, page))
    {
        if (std::memcmp(page, "OggS", 4) != 0)
            return OGGHeaderCheck::Invalid;
        const int32_t segments = page[26];
        const uint8_t* lacings = nullptr;
        if (!in.Take(uint64_t(segments), lacings))
            return OGGHeaderCheck::NeedMore;
        for (int32_t s = 0; s < segments; ++s)
        {
            const int32_t lacing = lacings[s];
            const uint8_t* segment = nullptr;
            if (!in.Take(uint64_t(lacing), segment))
                return OGGHeaderCheck::NeedMore;
            if (packetIndex == 1)
                packet.insert(packet.end(), segment, segment + lacing);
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
    }
    if (size >= 4 && std::memcmp(bytes, "OggS", 4) != 0)
        return OGGHeaderCheck::Invalid;
    return OGGHeaderCheck::NeedMore;
}
