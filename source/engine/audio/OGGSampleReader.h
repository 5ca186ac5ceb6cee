#pragma once
// Ogg Vorbis files decoded whole to 16-bit PCM.

#include <cstdint>

class nSample;

// Reads bytes the caller keeps alive for the call; false when they are no
// Ogg Vorbis stream or nothing decodes.
bool ReadOGGSample(const uint8_t* bytes, uint64_t size, const char* path, nSample& sample);
