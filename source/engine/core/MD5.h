#pragma once

#include <cstddef>
#include <cstdint>

// MD5 (RFC 1321), computed incrementally.
struct MD5Context
{
    uint32_t count[2]; // message length in bits, low word then high word
    uint32_t state[4];
    uint8_t buffer[64];
};

void MD5Init(MD5Context* context);
void MD5Update(MD5Context* context, const void* data, size_t length);
// Writes the 16-byte digest and wipes the context.
void MD5Final(MD5Context* context, uint8_t digest[16]);
// 32 lower-case hexadecimal characters, high nibble first, then a zero.
void MD5DigestToHex(const uint8_t digest[16], char text[33]);

// Logs the machine's byte order once per process, the first time a digest
// reads little-endian words.
void LogDigestByteOrderOnce();
