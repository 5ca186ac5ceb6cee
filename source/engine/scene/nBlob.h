#pragma once
// Little-endian reads and writes of the binary values animation tags carry.
// The reader checks every value against the bytes left, so a blob shorter
// than its announced count ends the decode instead of being read past.

#include <cstdint>
#include <cstring>
#include <string>

class nBlobReader
{
public:
    nBlobReader(const uint8_t* data, uint32_t size) : m_cursor(data), m_end(data ? data + size : data) {}

    uint64_t GetRemaining() const { return uint64_t(m_end - m_cursor); }

    bool ReadU8(uint8_t& out)
    {
        if (GetRemaining() < 1)
            return false;
        out = *m_cursor++;
        return true;
    }
    bool ReadF32(float& out)
    {
        if (GetRemaining() < 4)
            return false;
        const uint32_t bits = uint32_t(m_cursor[0]) | uint32_t(m_cursor[1]) << 8 | uint32_t(m_cursor[2]) << 16 |
                              uint32_t(m_cursor[3]) << 24;
        std::memcpy(&out, &bits, 4);
        m_cursor += 4;
        return true;
    }

private:
    // Borrowed: the caller's bytes, which outlive the reader.
    const uint8_t* m_cursor;
    const uint8_t* m_end;
};

// Appends to a byte string; the caller hands the bytes to a "Data" tag.
class nBlobWriter
{
public:
    void WriteU8(uint8_t value) { m_bytes.push_back(char(value)); }
    void WriteF32(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.push_back(char((bits >> shift) & 0xFF));
    }
    const std::string& GetBytes() const { return m_bytes; }

private:
    std::string m_bytes;
};
