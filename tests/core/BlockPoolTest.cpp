#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/nBlockPool.h"

#if defined(ZZ_BLOCK_POOL_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Small chunks so the tests cross chunk and hand-over boundaries quickly.
// Each test uses its own block size, so no test sees another's free blocks.
template <std::size_t Size>
using Pool = nBlockPool<Size, 16>;

} // namespace

TEST(BlockPool, BlocksAreDistinctWritableAndReused)
{
    using P = Pool<40>;
    std::vector<void*> blocks;
    for (int i = 0; i < 50; ++i) // more than three chunks
    {
        void* block = P::Allocate();
        ASSERT_NE(block, nullptr);
        std::memset(block, i, 40);
        blocks.push_back(block);
    }
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(static_cast<unsigned char*>(blocks[size_t(i)])[39], i);

    // The last block freed is the next one handed out.
    P::Free(blocks.back());
    EXPECT_EQ(P::Allocate(), blocks.back());
    for (void* block : blocks)
        P::Free(block);
    P::Free(nullptr);
}

TEST(BlockPool, ThreadThatOnlyFreesHandsItsBlocksBack)
{
    using P = Pool<56>;
    // A producer thread allocates batches that this thread frees. Without the
    // hand-over, every block would stay on this thread's list and the
    // producer would carve fresh chunks for ever.
    constexpr int kRounds = 200;
    constexpr int kBatch = 30;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<void*> batch;
    bool batchReady = false;
    bool failed = false;
    std::set<void*> seen;
    std::size_t mostKept = 0;

    std::thread producer([&] {
        for (int round = 0; round < kRounds; ++round)
        {
            std::vector<void*> made;
            for (int i = 0; i < kBatch; ++i)
            {
                void* block = P::Allocate();
                if (!block)
                    failed = true;
                made.push_back(block);
            }
            std::unique_lock<std::mutex> lock(mutex);
            batch = std::move(made);
            batchReady = true;
            changed.notify_all();
            changed.wait(lock, [&] { return !batchReady; });
        }
    });
    for (int round = 0; round < kRounds; ++round)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return batchReady; });
        for (void* block : batch)
        {
            seen.insert(block);
            P::Free(block);
        }
        mostKept = std::max(mostKept, P::GetLocalFreeCount());
        batchReady = false;
        changed.notify_all();
    }
    producer.join();
    EXPECT_FALSE(failed);
    EXPECT_LE(mostKept, P::kHandOverCount);
    // 6000 allocations in all; the blocks in circulation stay near the
    // hand-over size plus one batch.
    EXPECT_LE(seen.size(), P::kHandOverCount + 4 * 16 + kBatch);
}

TEST(BlockPool, EndedThreadsBlocksServeOtherThreads)
{
    using P = Pool<72>;
    std::vector<void*> fromWorker;
    std::thread worker([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 16; ++i)
            blocks.push_back(P::Allocate());
        for (void* block : blocks)
            P::Free(block);
        fromWorker = blocks;
    });
    worker.join();
    // This thread has no blocks of this size yet, so its first refill takes
    // the ended thread's list instead of carving a chunk.
    std::set<void*> handedOver(fromWorker.begin(), fromWorker.end());
    std::vector<void*> mine;
    for (int i = 0; i < 16; ++i)
    {
        mine.push_back(P::Allocate());
        EXPECT_EQ(handedOver.count(mine.back()), 1u) << i;
    }
    for (void* block : mine)
        P::Free(block);
}

namespace {

// Blocks of one pool laid out with the asked alignment: each starts on it,
// and none overlaps another even when the size is not a multiple of 16.
template <std::size_t Size, std::size_t Align>
void ExpectAlignedDistinctBlocks()
{
    using P = nBlockPool<Size, 16, Align>;
    static_assert(P::kBlock >= Size && P::kBlock % Align == 0);
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 40; ++i) // several chunks
    {
        auto* block = static_cast<unsigned char*>(P::Allocate());
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % Align, 0u) << "size " << Size << " align " << Align;
        std::memset(block, i, Size);
        blocks.push_back(block);
    }
    for (int i = 0; i < 40; ++i)
    {
        const unsigned char* block = blocks[size_t(i)];
        EXPECT_EQ(block[0], i) << "size " << Size << " align " << Align;
        EXPECT_EQ(block[Size - 1], i) << "size " << Size << " align " << Align;
    }
    for (unsigned char* block : blocks)
        P::Free(block);
}

} // namespace

TEST(BlockPool, BlocksKeepTheAskedAlignment)
{
    ExpectAlignedDistinctBlocks<24, 8>();   // list nodes: three pointers
    ExpectAlignedDistinctBlocks<20, 8>();
    ExpectAlignedDistinctBlocks<80, 16>();
    ExpectAlignedDistinctBlocks<100, 64>(); // cache-line blocks
    ExpectAlignedDistinctBlocks<128, 64>();
}

// The address sanitizer sees the pool's own blocks: a free block and the gap
// behind every block are poisoned, a live block is not, and a block freed
// twice stops the program.
TEST(BlockPool, SanitizerSeesFreeBlocksAndGaps)
{
#if !defined(ZZ_BLOCK_POOL_ASAN)
    GTEST_SKIP() << "not an address sanitizer build";
#else
    using P = Pool<44>;
    static_assert(P::kPoisoned && P::kGap > 0);
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 40; ++i) // several chunks
        blocks.push_back(static_cast<unsigned char*>(P::Allocate()));
    for (unsigned char* block : blocks)
    {
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(__asan_region_is_poisoned(block, 44), nullptr) << "a live block is usable whole";
        EXPECT_TRUE(__asan_address_is_poisoned(block + 44)) << "an overflow lands in poison";
        EXPECT_TRUE(__asan_address_is_poisoned(block + P::kBlock)) << "the gap before the next block";
    }
    // Blocks of one chunk lie a stride apart, so the gap really separates them.
    EXPECT_EQ(size_t(blocks[1] - blocks[0]), P::kStride);

    unsigned char* freed = blocks.back();
    blocks.pop_back();
    P::Free(freed);
    EXPECT_TRUE(__asan_address_is_poisoned(freed));
    EXPECT_TRUE(__asan_address_is_poisoned(freed + 43));
    EXPECT_DEATH(P::Free(freed), "freed twice");
    EXPECT_DEATH(freed[0] = 1, "use-after-poison");

    unsigned char* again = static_cast<unsigned char*>(P::Allocate());
    EXPECT_EQ(again, freed);
    EXPECT_EQ(__asan_region_is_poisoned(again, 44), nullptr);
    blocks.push_back(again);
    for (unsigned char* block : blocks)
        P::Free(block);
#endif
}
