#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/nFrameArena.h"

namespace {

struct Request
{
    size_t bytes;
    size_t alignment;
};

// One frame's requests, each filled with its index; every block must be
// aligned, inside no other, and keep its bytes until the frame ends.
std::vector<unsigned char*> RunFrame(nFrameArena& arena, const std::vector<Request>& requests)
{
    std::vector<unsigned char*> blocks;
    for (size_t i = 0; i < requests.size(); ++i)
    {
        auto* block = static_cast<unsigned char*>(arena.Allocate(requests[i].bytes, requests[i].alignment));
        EXPECT_NE(block, nullptr) << "request " << i;
        if (!block)
            return blocks;
        EXPECT_EQ(uintptr_t(block) % requests[i].alignment, 0u) << "request " << i;
        std::memset(block, int(i & 0xFF), requests[i].bytes);
        blocks.push_back(block);
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t k = 0; k < requests[i].bytes; ++k)
            if (blocks[i][k] != (i & 0xFF))
            {
                ADD_FAILURE() << "request " << i << " overwritten at byte " << k;
                break;
            }
    return blocks;
}

TEST(FrameArena, BlocksAlignedAndApartAcrossOverflows)
{
    // From a small first block: odd sizes, every alignment, one request
    // larger than all blocks so far, and zero bytes.
    const std::vector<Request> frame = {{1, 1},   {3, 2},   {7, 8},    {100, 64}, {0, 1},   {5, 4},
                                        {0, 16},  {33, 16}, {5000, 8}, {1, 1},    {64, 64}, {999, 32}};
    nFrameArena arena(128);
    const std::vector<unsigned char*> blocks = RunFrame(arena, frame);
    ASSERT_EQ(blocks.size(), frame.size());
    // Zero-byte requests still give distinct pointers.
    EXPECT_NE(blocks[4], blocks[5]);
    EXPECT_NE(blocks[6], blocks[7]);
    EXPECT_GT(arena.GetBlockCount(), 1u);
}

TEST(FrameArena, GrowthIsKeptSoLaterFramesTakeNoBlock)
{
    std::vector<Request> frame;
    for (size_t i = 0; i < 200; ++i)
        frame.push_back({24 + i % 40, size_t(1) << (i % 7)});
    nFrameArena arena(256);
    RunFrame(arena, frame);
    const size_t grown = arena.GetCapacity();
    ASSERT_GT(arena.GetBlockCount(), 1u);
    arena.Reset();
    // The overflow is merged into one block as large as all of them.
    EXPECT_EQ(arena.GetBlockCount(), 1u);
    EXPECT_EQ(arena.GetCapacity(), grown);
    EXPECT_EQ(arena.GetUsed(), 0u);
    for (int f = 0; f < 3; ++f)
    {
        RunFrame(arena, frame);
        EXPECT_EQ(arena.GetBlockCount(), 1u) << "frame " << f;
        EXPECT_EQ(arena.GetCapacity(), grown) << "frame " << f;
        arena.Reset();
    }
}

TEST(FrameArena, ScopeGivesBackWhatItsPassTook)
{
    nFrameArena arena(64);
    void* before = arena.Allocate(16, 16);
    ASSERT_NE(before, nullptr);
    const size_t used = arena.GetUsed();
    void* inside = nullptr;
    {
        nFrameArena::Scope scope(arena);
        inside = arena.Allocate(32, 16);
        // Past the first block: the scope must also leave the overflow.
        ASSERT_NE(arena.Allocate(4096, 8), nullptr);
        EXPECT_GT(arena.GetUsed(), used + 4096);
    }
    EXPECT_EQ(arena.GetUsed(), used);
    // The space is handed out again, the overflow block reused.
    const uint32_t blocks = arena.GetBlockCount();
    EXPECT_EQ(arena.Allocate(32, 16), inside);
    EXPECT_NE(arena.Allocate(4096, 8), nullptr);
    EXPECT_EQ(arena.GetBlockCount(), blocks);
}

// While held, a closing scope keeps what it took (draw records waiting for
// their replay still read it); once the hold ends scopes give back again,
// and Reset forgets everything whatever the holds.
TEST(FrameArena, AHeldArenasScopesKeepWhatTheyTook)
{
    nFrameArena arena(256);
    arena.Hold();
    void* kept = nullptr;
    {
        nFrameArena::Scope scope(arena);
        kept = arena.Allocate(32, 16);
        ASSERT_NE(kept, nullptr);
        std::memset(kept, 0x5A, 32);
    }
    const size_t held = arena.GetUsed();
    EXPECT_GE(held, 32u);
    void* after = arena.Allocate(32, 16);
    EXPECT_NE(after, kept);
    EXPECT_EQ(static_cast<const unsigned char*>(kept)[31], 0x5A);
    arena.Unhold();
    EXPECT_FALSE(arena.IsHeld());
    {
        nFrameArena::Scope scope(arena);
        ASSERT_NE(arena.Allocate(64, 16), nullptr);
    }
    EXPECT_EQ(arena.GetUsed(), held + 32);
    // An extra release does not wrap the count into a hold.
    arena.Unhold();
    EXPECT_FALSE(arena.IsHeld());
    arena.Hold();
    arena.Reset();
    EXPECT_EQ(arena.GetUsed(), 0u);
}

TEST(FrameArena, ArraysStartValueInitialisedOverLastFramesBytes)
{
    struct Pair
    {
        int32_t a = 7;
        float b;
    };
    nFrameArena arena(1024);
    std::memset(arena.Allocate(512, 8), 0xAB, 512);
    arena.Reset();
    Pair* pairs = arena.NewArray<Pair>(40);
    ASSERT_NE(pairs, nullptr);
    for (int i = 0; i < 40; ++i)
    {
        EXPECT_EQ(pairs[i].a, 7);
        EXPECT_EQ(pairs[i].b, 0.0f);
    }
    auto* pointers = arena.NewArray<void*>(100);
    ASSERT_NE(pointers, nullptr);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(pointers[i], nullptr);
    // A count whose size overflows is refused, not wrapped.
    EXPECT_EQ(arena.NewArray<Pair>(SIZE_MAX / 4), nullptr);
    EXPECT_EQ(arena.Allocate(SIZE_MAX - 8, 8), nullptr);
}

} // namespace
