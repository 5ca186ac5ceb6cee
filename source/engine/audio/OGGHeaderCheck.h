#pragma once
// A look at an Ogg Vorbis file's comment header before stb_vorbis reads it.
// The stb_vorbis we build on trusts the header's lengths: a vendor length
// of 2^32 - 1 writes before its buffer, and a comment count or length past
// the packet allocates from the claim (and crashes when that fails). The
// check refuses such headers, so every length stb_vorbis allocates from is
// bounded by the bytes it was given.

#include <cstdint>

enum class OGGHeaderCheck
{
    Plausible, // stb_vorbis may read it (and may still refuse it)
    NeedMore,  // the three header packets are not complete in these bytes
    Invalid,
};

OGGHeaderCheck CheckOGGHeaders(const uint8_t* bytes, int32_t size);
