#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/nByteCursor.h"

namespace {

const uint8_t kBytes[] = {0x01, 0x82, 0x03, 0xF4, 0x05, 0x06, 0x07, 0x08, 0x09};

// One kind of read: its width and the call, which must leave out untouched
// when it fails.
struct ReadKind
{
    const char* name;
    uint64_t width;
    std::function<bool(nByteCursor&, uint64_t& out)> read;
};

std::vector<ReadKind> Kinds()
{
    return {
        {"u8", 1, [](nByteCursor& c, uint64_t& out) { uint8_t v = 0xEE; bool ok = c.ReadU8(v); out = v; return ok; }},
        {"u16", 2, [](nByteCursor& c, uint64_t& out) { uint16_t v = 0xEEEE; bool ok = c.ReadU16(v); out = v; return ok; }},
        {"u32", 4, [](nByteCursor& c, uint64_t& out) { uint32_t v = 0xEEEEEEEE; bool ok = c.ReadU32(v); out = v; return ok; }},
        {"i32", 4, [](nByteCursor& c, uint64_t& out) { int32_t v = -7; bool ok = c.ReadI32(v); out = uint32_t(v); return ok; }},
        {"f32", 4, [](nByteCursor& c, uint64_t& out) {
             float v = 2.5f;
             bool ok = c.ReadF32(v);
             uint32_t bits;
             std::memcpy(&bits, &v, 4);
             out = bits;
             return ok;
         }},
        {"bytes3", 3, [](nByteCursor& c, uint64_t& out) {
             uint8_t v[3] = {0xEE, 0xEE, 0xEE};
             bool ok = c.ReadBytes(v, 3);
             out = uint64_t(v[0]) | uint64_t(v[1]) << 8 | uint64_t(v[2]) << 16;
             return ok;
         }},
        {"skip5", 5, [](nByteCursor& c, uint64_t& out) { out = 0; return c.Skip(5); }},
        {"take6", 6, [](nByteCursor& c, uint64_t& out) {
             const uint8_t* p = nullptr;
             bool ok = c.Take(6, p);
             out = p ? uint64_t(p - kBytes) + 1 : 0;
             return ok;
         }},
    };
}

// The value a read leaves in out when it fails (its initial value above).
uint64_t Untouched(const ReadKind& kind)
{
    nByteCursor empty;
    uint64_t out = 0;
    kind.read(empty, out);
    return out;
}

// Every kind of read, at every start, over every buffer length up to one
// past the widest read: it succeeds exactly when the bytes are there, and a
// failure moves nothing, writes nothing and sticks.
TEST(ByteCursor, TruncatedInputsFailWithoutMoving)
{
    for (const ReadKind& kind : Kinds())
        for (uint64_t size = 0; size <= sizeof kBytes; ++size)
            for (uint64_t start = 0; start <= size; ++start)
            {
                SCOPED_TRACE(std::string(kind.name) + " size " + std::to_string(size) + " at " + std::to_string(start));
                nByteCursor cursor(kBytes, size);
                ASSERT_TRUE(cursor.Seek(start));
                const bool fits = size - start >= kind.width;
                EXPECT_EQ(cursor.Holds(kind.width), fits);
                uint64_t out = 0;
                EXPECT_EQ(kind.read(cursor, out), fits);
                EXPECT_EQ(cursor.IsFailed(), !fits);
                EXPECT_EQ(cursor.GetPosition(), fits ? start + kind.width : start);
                if (fits)
                    continue;
                EXPECT_EQ(out, Untouched(kind));
                // Sticky: even a read that would fit now fails.
                uint8_t byte = 0;
                EXPECT_FALSE(cursor.ReadU8(byte));
                EXPECT_FALSE(cursor.Seek(0));
                EXPECT_FALSE(cursor.Holds(0));
            }
}

// Counts and positions a file might claim, far beyond the bytes: none may
// wrap the arithmetic into a read that "fits".
TEST(ByteCursor, OversizedClaimsNeverWrap)
{
    const uint64_t claims[] = {sizeof kBytes + 1, uint64_t(INT32_MAX) + 1, uint64_t(UINT32_MAX) + 1,
                               uint64_t(1) << 63, UINT64_MAX - 2, UINT64_MAX};
    for (uint64_t claim : claims)
        for (uint64_t start : {uint64_t(0), uint64_t(3), uint64_t(sizeof kBytes)})
        {
            SCOPED_TRACE(std::to_string(claim) + " at " + std::to_string(start));
            const uint8_t* p = nullptr;
            uint8_t sink[1];
            std::function<bool(nByteCursor&)> reads[] = {
                [&](nByteCursor& c) { return c.Skip(claim); },
                [&](nByteCursor& c) { return c.Take(claim, p); },
                [&](nByteCursor& c) { return c.ReadBytes(sink, claim); },
                [&](nByteCursor& c) { return c.Seek(claim); },
            };
            for (auto& read : reads)
            {
                nByteCursor cursor(kBytes, sizeof kBytes);
                ASSERT_TRUE(cursor.Seek(start));
                EXPECT_FALSE(cursor.Holds(claim));
                EXPECT_FALSE(read(cursor));
                EXPECT_TRUE(cursor.IsFailed());
                EXPECT_EQ(cursor.GetPosition(), start);
                EXPECT_EQ(p, nullptr);
            }
        }
    // A null buffer holds nothing, whatever size it is given.
    nByteCursor none(nullptr, 64);
    EXPECT_EQ(none.GetSize(), 0u);
    EXPECT_FALSE(none.Skip(1));
}

TEST(ByteCursor, ValuesAreLittleEndianWhateverTheHost)
{
    nByteCursor cursor(kBytes, sizeof kBytes);
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    float f32 = 0.0f;
    ASSERT_TRUE(cursor.ReadU8(u8));
    ASSERT_TRUE(cursor.ReadU16(u16));
    ASSERT_TRUE(cursor.ReadI32(i32));
    EXPECT_EQ(u8, 0x01);
    EXPECT_EQ(u16, 0x0382);
    EXPECT_EQ(i32, int32_t(0x070605F4));
    const uint8_t negative[] = {0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F};
    nByteCursor signs(negative, sizeof negative);
    ASSERT_TRUE(signs.ReadI32(i32));
    ASSERT_TRUE(signs.ReadF32(f32));
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(f32, 1.5f);
    EXPECT_EQ(signs.GetRemaining(), 0u);
    EXPECT_FALSE(signs.IsFailed());
}

} // namespace
