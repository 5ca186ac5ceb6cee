#pragma once

#include <cstddef>
#include <cstdint>

#include "core/nArray.h"
#include "core/nString.h"

// SHA-1 (FIPS 180-1) of a whole message in one call: 20-byte digest. The
// padding carries the full 64-bit bit length, so messages of any size in
// memory give the standard digest.
void SHA1(const void* data, size_t length, uint8_t digest[20]);
// Blocks are hashed with the x86 SHA extensions when the processor has them
// (checked once), else with portable code; both give the same digests.
bool SHA1HasHardwarePath();
// Forces the portable code even where the extensions exist, so tests keep
// it covered on such machines. Affects every thread; not for production use.
void SHA1ForcePortable(bool force);
// 40 lower-case hexadecimal characters followed by a zero.
void SHA1DigestToHex(const uint8_t digest[20], char text[41]);
// The digest of the string's bytes (no terminator) in a 20-byte array, left
// empty when it cannot be allocated.
void SHA1OfString(const nString& text, nArray<char>& digest);
// The 40-character hexadecimal digest of the string's bytes.
nString SHA1HexOfString(const nString& text);
