#pragma once

#include <cstdint>

namespace Bv {

// The smallest power of two that is at least n (0 and 1 give 1). For n above
// 2^31 no 32-bit power of two qualifies: the result is 0.
uint32_t NextPowerOfTwo(uint32_t n);
// True when n is non-zero with a single bit set.
bool IsPowerOfTwo(int32_t n);
uint32_t CountBits(uint32_t mask);
// Index of the lowest set bit; 32 for 0.
uint32_t LowestSetBit(uint32_t value);
// ORs the low `count` bits of value into the buffer, most significant first,
// from bitPosition on (bit 0 of a byte first, then the next byte). Returns the
// bit position within the last byte reached. The bits written must be zero.
uint32_t WriteBits(uint32_t bitPosition, uint32_t value, uint8_t* buffer, uint32_t count);
// Reads `count` bits the same way; the first bit read is the most significant.
uint32_t ReadBits(uint32_t count, uint32_t bitPosition, const uint8_t* buffer);
// Reverses the first `count` bytes of the buffer in place.
void SwapBytes(uint8_t* buffer, uint32_t count);

} // namespace Bv
