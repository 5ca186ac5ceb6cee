// Primitives are made and deleted by the thousand every frame, from the
// frame's thread and from shadow jobs: their blocks must never be handed out
// twice, never be too small for the kind made, and may be deleted by
// another thread than the one that made them.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <thread>
#include <vector>

#include "core/nAutoStack.h"
#include "video/nRenderable.h"

namespace {

// A kind larger than the cached blocks, filled to its last byte.
class WidePrimitive : public nRenderablePrimitive
{
public:
    explicit WidePrimitive(uint8_t fill) { std::memset(payload, fill, sizeof(payload)); }
    bool Holds(uint8_t fill) const
    {
        for (uint8_t byte : payload)
            if (byte != fill)
                return false;
        return true;
    }
    uint8_t payload[200];
};

nIRenderItem* Tag(uintptr_t value)
{
    return reinterpret_cast<nIRenderItem*>(value);
}

TEST(RenderablePrimitive, LivePrimitivesNeverShareABlockAcrossFrames)
{
    constexpr uintptr_t kCount = 3000;
    for (int frame = 0; frame < 3; ++frame)
    {
        nPrimitiveStack stack;
        std::set<const void*> blocks;
        for (uintptr_t i = 1; i <= kCount; ++i)
        {
            auto* primitive = new (std::nothrow) nRenderablePrimitive(Tag(i), static_cast<nRenderGeometry*>(nullptr));
            ASSERT_NE(primitive, nullptr);
            blocks.insert(primitive);
            ASSERT_TRUE(stack.Push(primitive));
        }
        EXPECT_EQ(blocks.size(), kCount);
        for (uintptr_t i = 0; i < kCount; ++i)
            EXPECT_EQ(stack[uint32_t(i)]->item, Tag(i + 1)) << "frame " << frame << ", primitive " << i;
        stack.Clear(false);
    }
}

TEST(RenderablePrimitive, WiderKindsKeepTheirWholeSizeBesideSmallOnes)
{
    std::vector<std::unique_ptr<nRenderablePrimitive>> small;
    std::vector<std::unique_ptr<WidePrimitive>> wide;
    // Small blocks freed first, so a wrongly sized wide one would land in one.
    for (int i = 0; i < 64; ++i)
        small.emplace_back(new nRenderablePrimitive(PrimitiveParticles));
    small.clear();
    for (int i = 0; i < 64; ++i)
    {
        small.emplace_back(new nRenderablePrimitive(Tag(uintptr_t(i + 1)), static_cast<nRenderGeometry*>(nullptr)));
        wide.emplace_back(new WidePrimitive(uint8_t(i)));
    }
    for (size_t i = 0; i < wide.size(); ++i)
    {
        EXPECT_TRUE(wide[i]->Holds(uint8_t(i))) << i;
        EXPECT_EQ(small[i]->item, Tag(i + 1)) << i;
    }
}

TEST(RenderablePrimitive, AThreadDeletesWhatAnotherMadeBeyondItsCache)
{
    // More than a thread keeps, made on a worker that then ends.
    constexpr uintptr_t kCount = 10000;
    nPrimitiveStack stack;
    std::thread worker([&] {
        for (uintptr_t i = 1; i <= kCount; ++i)
            stack.Push(new nRenderablePrimitive(Tag(i), static_cast<nRenderGeometry*>(nullptr)));
    });
    worker.join();
    ASSERT_EQ(stack.GetCount(), uint32_t(kCount));
    for (uintptr_t i = 0; i < kCount; ++i)
        ASSERT_EQ(stack[uint32_t(i)]->item, Tag(i + 1)) << i;
    stack.Clear(false);

    // And the other way: made here, deleted on a worker, then made again here.
    for (uintptr_t i = 1; i <= kCount; ++i)
        stack.Push(new nRenderablePrimitive(Tag(i), static_cast<nRenderGeometry*>(nullptr)));
    std::thread deleter([&] { stack.Clear(false); });
    deleter.join();
    std::set<const void*> blocks;
    for (uintptr_t i = 1; i <= kCount; ++i)
    {
        auto* primitive = new nRenderablePrimitive(Tag(i), static_cast<nRenderGeometry*>(nullptr));
        blocks.insert(primitive);
        stack.Push(primitive);
    }
    EXPECT_EQ(blocks.size(), kCount);
}

} // namespace
