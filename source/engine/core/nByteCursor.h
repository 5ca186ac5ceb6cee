#pragma once
// Sequential little-endian reads over bytes held in memory. Every read is
// checked against what remains: a read that would run past the end reads
// nothing, leaves its output and the position as they were, and marks the
// cursor failed; once failed, every later read fails too, so a reader may
// run a whole header and test IsFailed() once. Sizes and positions are
// 64-bit, so no claim in a file can wrap the arithmetic.

#include <cstdint>
#include <cstring>

class nByteCursor
{
public:
    nByteCursor() = default;
    // A null data pointer reads as no bytes at all.
    nByteCursor(const void* data, uint64_t size)
        : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0)
    {
    }

    // Unchecked loads for callers that have already bounded a block (one
    // Take, then values decoded in place); the cursor's reads use them too.
    static uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
    static uint32_t LoadU32(const uint8_t* p)
    {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    static float LoadF32(const uint8_t* p)
    {
        const uint32_t bits = LoadU32(p);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }

    uint64_t GetSize() const { return m_size; }
    uint64_t GetPosition() const { return m_position; }
    uint64_t GetRemaining() const { return m_size - m_position; }
    // True when count more bytes can be read; never marks the cursor.
    bool Holds(uint64_t count) const { return !m_failed && count <= GetRemaining(); }
    bool IsFailed() const { return m_failed; }

    // Moves to an absolute position; a position past the end fails.
    bool Seek(uint64_t position)
    {
        if (m_failed || position > m_size)
            return Fail();
        m_position = position;
        return true;
    }
    bool Skip(uint64_t count)
    {
        const uint8_t* ignored;
        return Take(count, ignored);
    }
    // The next count bytes in place; out is only set on success.
    bool Take(uint64_t count, const uint8_t*& out)
    {
        if (!Holds(count))
            return Fail();
        out = m_data + m_position;
        m_position += count;
        return true;
    }
    bool ReadBytes(void* out, uint64_t count)
    {
        const uint8_t* bytes;
        if (!Take(count, bytes))
            return false;
        if (count)
            std::memcpy(out, bytes, count);
        return true;
    }

    bool ReadU8(uint8_t& out)
    {
        const uint8_t* p;
        if (!Take(1, p))
            return false;
        out = p[0];
        return true;
    }
    bool ReadU16(uint16_t& out)
    {
        const uint8_t* p;
        if (!Take(2, p))
            return false;
        out = LoadU16(p);
        return true;
    }
    bool ReadU32(uint32_t& out)
    {
        const uint8_t* p;
        if (!Take(4, p))
            return false;
        out = LoadU32(p);
        return true;
    }
    bool ReadI32(int32_t& out)
    {
        uint32_t bits;
        if (!ReadU32(bits))
            return false;
        out = int32_t(bits);
        return true;
    }
    bool ReadF32(float& out)
    {
        const uint8_t* p;
        if (!Take(4, p))
            return false;
        out = LoadF32(p);
        return true;
    }

private:
    bool Fail()
    {
        m_failed = true;
        return false;
    }

    const uint8_t* m_data = nullptr; // borrowed: the caller's bytes, which outlive the cursor
    uint64_t m_size = 0;
    uint64_t m_position = 0;
    bool m_failed = false;
};
