/*
 * Bit helpers for 32-bit words and byte buffers, built on GCC/Clang builtins; WriteBits and
 * ReadBits walk bits in the same order, so a value written at a position reads back from it.
 */
#include "platform/Bits.h"

namespace Bv {

uint32_t NextPowerOfTwo(uint32_t n)
{
    if (n <= 1)
        return 1;
    if (n > 0x80000000u)
        return 0;
    // For n = 5, n-1 = 4 has 29 leading zeros, so the result is 1 << 3 = 8; n = 8 also gives 8.
    return 1u << (32 - __builtin_clz(n - 1));
}

bool IsPowerOfTwo(int32_t n)
{
    const uint32_t u = uint32_t(n);
    return u != 0 && (u & (u - 1)) == 0;
}

uint32_t CountBits(uint32_t mask)
{
    return uint32_t(__builtin_popcount(mask));
}

uint32_t LowestSetBit(uint32_t value)
{
    // The ctz builtin is undefined for 0, hence the explicit 32.
    return value ? uint32_t(__builtin_ctz(value)) : 32u;
}

uint32_t WriteBits(uint32_t bitPosition, uint32_t value, uint8_t* buffer, uint32_t count)
{
    if (count > 32)
        count = 32;
    uint8_t* byte = buffer + (bitPosition >> 3);
    uint32_t bit = bitPosition & 7;
    for (uint32_t i = count; i > 0; --i)
    {
        if ((value >> (i - 1)) & 1u)
            *byte |= uint8_t(1u << bit);
        if (++bit == 8)
        {
            bit = 0;
            ++byte;
        }
    }
    // Writing 3 bits from position 5 fills that byte, so 0 is returned with the pointer on the
    // next byte.
    return bit;
}

uint32_t ReadBits(uint32_t count, uint32_t bitPosition, const uint8_t* buffer)
{
    if (count > 32)
        count = 32;
    const uint8_t* byte = buffer + (bitPosition >> 3);
    uint32_t bit = bitPosition & 7;
    uint32_t result = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        result = (result << 1) | ((*byte >> bit) & 1u);
        if (++bit == 8)
        {
            bit = 0;
            ++byte;
        }
    }
    return result;
}

void SwapBytes(uint8_t* buffer, uint32_t count)
{
    if (!buffer || count < 2)
        return;
    for (uint32_t i = 0, j = count - 1; i < j; ++i, --j)
    {
        const uint8_t t = buffer[i];
        buffer[i] = buffer[j];
        buffer[j] = t;
    }
}

} // namespace Bv
