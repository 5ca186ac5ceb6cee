// Shadow jobs submit the scene's emitters and terrains from several threads
// at once, after the base pass has settled the items: each submit only
// reads, so every thread gets what one thread alone gets (and the tsan
// build sees no race).

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ViewItemFake.h"
#include "scene/nEmitter.h"
#include "scene/nTerrain.h"

namespace {

// What one submit pushes: the primitives' kinds and node columns, in order.
std::vector<int> Submitted(nRenderable& renderable, nIViewItem& light, int& count)
{
    nPrimitiveStack stack;
    count = renderable.Submit(&light, &light, stack, true, true);
    std::vector<int> pushed;
    while (!stack.IsEmpty())
    {
        const nRenderablePrimitive* primitive = stack.Top();
        const auto* node = dynamic_cast<const nTerrain::Node*>(primitive->terrain);
        pushed.push_back(primitive->kind * 100000 + (node ? node->column * 100 + node->step : 0));
        stack.Pop();
    }
    return pushed;
}

TEST(ShadowSubmit, EmittersAndTerrainsSubmitSideBySide)
{
    nTerrain terrain;
    ASSERT_TRUE(terrain.AllocateHeightmap(256, 64, 1.0f));
    for (int32_t r = 0; r <= 64; ++r)
        for (int32_t c = 0; c <= 256; ++c)
            terrain.SetHeight(c, r, float((c * 3 + r) % 7));
    terrain.ComputeNormals();
    terrain.BuildQuadtree();
    terrain.SetPosition(nVector(0.0f, -2.0f, 20.0f));
    auto* model = new nParticleModel;
    nEmitter emitter;
    emitter.SetModel(model);
    emitter.SetPoolSize(32);
    ASSERT_TRUE(emitter.AllocatePool());
    emitter.SetPosition(nVector(1.0f, 0.0f, 10.0f));
    emitter.birthRate = 20.0f;

    // A frame: particles born, then the base pass, where the camera sees
    // both and their matrices settle.
    emitter.SetVisible(true);
    emitter.Update(0.5f);
    ViewItemFake camera;
    nPrimitiveStack base;
    terrain.Submit(&camera, &camera, base, false, true);
    emitter.Submit(&camera, &camera, base, false, true);
    emitter.SortParticles(camera.GetWorldMatrix());
    ASSERT_GT(emitter.GetParticleCount(), 0u);
    // As if the camera had not seen it this time.
    emitter.SetVisible(false);

    ViewItemFake light(nMatrix4::FromPosition(nVector(-5.0f, 2.0f, -20.0f)));
    int terrainCount = 0, emitterCount = 0;
    const std::vector<int> terrainAlone = Submitted(terrain, light, terrainCount);
    const std::vector<int> emitterAlone = Submitted(emitter, light, emitterCount);
    ASSERT_FALSE(terrainAlone.empty());
    ASSERT_EQ(emitterAlone.size(), 1u);

    constexpr int kThreads = 4;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
            {
                int n = 0;
                mismatches[t] += Submitted(terrain, light, n) != terrainAlone || n != terrainCount;
                mismatches[t] += Submitted(emitter, light, n) != emitterAlone || n != emitterCount;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    // Shadow passes never mark the emitter seen.
    EXPECT_FALSE(emitter.IsVisible());
}

} // namespace
