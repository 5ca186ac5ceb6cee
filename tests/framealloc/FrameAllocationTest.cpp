// The viewer's frame of the cube scene allocates nothing once the first
// frames have grown its scratch: every global operator new of this process
// is replaced by one that counts, and the count between frames must stay 0.
// This suite is its own executable because of that replacement.

#include <SDL.h>
#include <execinfo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "../support/CubeFrameScene.h"
#include "../support/VideoDriver.h"

namespace {

// Counting starts and stops around the measured frames; the first few
// allocations' call stacks are kept (as raw addresses, in static storage, so
// keeping them allocates nothing) to name the culprit.
std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_count{0};
constexpr int kKeptStacks = 6;
constexpr int kStackDepth = 24;
void* g_stacks[kKeptStacks][kStackDepth];
int g_depths[kKeptStacks];
size_t g_sizes[kKeptStacks];
thread_local bool t_inside = false;

void Note(size_t size)
{
    if (!g_counting.load(std::memory_order_relaxed) || t_inside)
        return;
    const uint64_t index = g_count.fetch_add(1, std::memory_order_relaxed);
    if (index < kKeptStacks)
    {
        // backtrace may allocate on its first use; it ran once before counting.
        t_inside = true;
        g_sizes[index] = size;
        g_depths[index] = backtrace(g_stacks[index], kStackDepth);
        t_inside = false;
    }
}

void* Take(size_t size, size_t alignment)
{
    Note(size);
    if (size == 0)
        size = 1;
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    void* memory = nullptr;
    return posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
}

void* TakeOrThrow(size_t size, size_t alignment)
{
    if (void* memory = Take(size, alignment))
        return memory;
    throw std::bad_alloc();
}

} // namespace

void* operator new(size_t size) { return TakeOrThrow(size, 0); }
void* operator new[](size_t size) { return TakeOrThrow(size, 0); }
void* operator new(size_t size, std::align_val_t alignment) { return TakeOrThrow(size, size_t(alignment)); }
void* operator new[](size_t size, std::align_val_t alignment) { return TakeOrThrow(size, size_t(alignment)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Take(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Take(size, 0); }
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Take(size, size_t(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Take(size, size_t(alignment));
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

// The kept call stacks, symbolised (which allocates: counting is off).
std::string KeptStacks(uint64_t count)
{
    std::string text;
    const int kept = int(std::min<uint64_t>(count, kKeptStacks));
    for (int i = 0; i < kept; ++i)
    {
        text += "allocation of " + std::to_string(g_sizes[i]) + " bytes:\n";
        char** symbols = backtrace_symbols(g_stacks[i], g_depths[i]);
        for (int k = 0; symbols && k < g_depths[i]; ++k)
            text += std::string("  ") + symbols[k] + "\n";
        std::free(symbols);
    }
    return text;
}

class CubeFrameAllocations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            GTEST_SKIP() << "no SDL video: " << SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        folder = std::filesystem::temp_directory_path() / ("zz_frame_alloc_" + std::to_string(getpid()));
        CubeFrame::WriteContent(folder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
};

TEST_F(CubeFrameAllocations, NoneAfterTheFirstFrames)
{
    CubeFrame::Session session(folder, ZZ_CORE_FOLDER);
    ASSERT_TRUE(session.ready) << "the viewer did not start its session; see " << (folder / "viewer.log");
    // The first frames compile programs and grow every scratch store.
    for (int f = 0; f < 10; ++f)
        ASSERT_TRUE(session.Frame()) << "warm-up frame " << f;
    // Pinned while loaded: the session's close unloads the driver, which
    // would leave its allocations to the leak checker as nameless frames.
    PinVideoDriver();
    void* probe[4];
    backtrace(probe, 4);

    constexpr int kFrames = 100;
    int frameWithAllocations = -1;
    uint64_t total = 0;
    for (int f = 0; f < kFrames; ++f)
    {
        g_counting.store(true);
        const bool running = session.Frame();
        g_counting.store(false);
        ASSERT_TRUE(running) << "frame " << f;
        const uint64_t count = g_count.exchange(0);
        if (count > 0 && frameWithAllocations < 0)
        {
            frameWithAllocations = f;
            total = count;
            ADD_FAILURE() << count << " allocation(s) in measured frame " << f << "; the first:\n"
                          << KeptStacks(count);
        }
    }
    EXPECT_EQ(frameWithAllocations, -1) << "first allocating frame; it made " << total;
}

} // namespace
