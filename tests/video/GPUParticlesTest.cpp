// Particles on the recording back end: which bucket an emitter's particles
// go to, the quads written for a small hand-made draw order (corners,
// colours, texture coordinates, farthest first), batching past one list,
// and what is skipped.

#include <cmath>
#include <cstring>

#include "GPUTestSupport.h"
#include "video/nIParticleSource.h"

namespace {

using namespace gputest;

// A draw order given by the test, farthest first; records the camera it is
// sorted for.
class TestParticles : public nIParticleSource
{
public:
    void SortParticles(const nMatrix4& cameraWorld) override
    {
        sortedFor = cameraWorld;
        ++sorts;
    }
    uint32_t GetParticleCount() const override { return uint32_t(order.size()); }
    const nParticle* GetSortedParticle(uint32_t index) const override
    {
        return index < order.size() ? &order[index] : nullptr;
    }
    nRenderMaterial* GetParticleMaterial() const override { return material; }

    std::vector<nParticle> order;
    nRenderMaterial* material = nullptr;
    nMatrix4 sortedFor;
    int sorts = 0;
};

nParticle MakeParticle(nVector position, float size, float angle, nColor color)
{
    nParticle p;
    p.age = 0.5f;
    p.position = position;
    p.size = size;
    p.angle = angle;
    p.red = color.r;
    p.green = color.g;
    p.blue = color.b;
    p.opacity = color.a;
    return p;
}

class ParticleDraw : public GPUFixture
{
protected:
    ParticleDraw() { pass.variant = PassConstant; }
    ~ParticleDraw() override { set.Clear(); }

    // Collects one particles primitive of item and classifies it.
    void Collect(TestItem& of)
    {
        auto* primitive = new nRenderablePrimitive(PrimitiveParticles);
        primitive->item = &of;
        primitive->particles = &source;
        set.collected.Push(primitive);
        renderer.ClassifyPrimitives(set);
    }
    // Vertex v of the particle list's buffer: x, y, z, then u, v.
    std::vector<float> Floats(uint32_t v) const
    {
        const auto* buffer = static_cast<const nRecordingGPUVBO*>(renderer.GetParticleList()->GetVertexBuffer());
        const uint8_t* at = &buffer->bytes[size_t(v) * 24];
        float f[5];
        std::memcpy(f, at, 12);
        std::memcpy(f + 3, at + 16, 8);
        return std::vector<float>(f, f + 5);
    }
    std::vector<int> Color(uint32_t v) const
    {
        const auto* buffer = static_cast<const nRecordingGPUVBO*>(renderer.GetParticleList()->GetVertexBuffer());
        const uint8_t* at = &buffer->bytes[size_t(v) * 24 + 12];
        return {at[0], at[1], at[2], at[3]};
    }

    nGPURenderPass pass;
    nGPUPrimitiveSet set;
    TestParticles source;
    TestItem item;
};

void ExpectNear(const std::vector<float>& got, const std::vector<float>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-5f) << "component " << i;
}

TEST_F(ParticleDraw, BucketByMaterialAndOpacityAndNothingWithoutMaterial)
{
    source.order.push_back(MakeParticle(nVector(0.0f, 0.0f, 5.0f), 1.0f, 0.0f, nColor(1, 1, 1, 1)));
    const struct
    {
        const char* name;
        uint32_t blendOp;
        float itemOpacity;
        int bucket; // -1: not collected
    } table[] = {
        {"opaque", nBlendOpNone, 1.0f, BucketOpaque},
        {"added", nBlendOpAdd, 1.0f, BucketBlended},
        {"alpha", nBlendOpAlpha, 1.0f, BucketBlended},
        {"faded", nBlendOpNone, 0.5f, BucketBlended},
        {nullptr, nBlendOpNone, 1.0f, -1},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.name ? row.name : "no material");
        source.material = row.name ? Material(row.name, row.blendOp) : nullptr;
        TestItem of(0.0f, row.itemOpacity);
        Collect(of);
        for (int b = 0; b < int(BucketCount); ++b)
        {
            EXPECT_EQ(set.buckets[b].GetCount(), b == row.bucket ? 1u : 0u) << "bucket " << b;
            if (b == row.bucket)
            {
                EXPECT_EQ(set.buckets[b][0]->kind, int32_t(PrimitiveParticles));
                EXPECT_EQ(set.buckets[b][0]->particles, &source);
                EXPECT_EQ(set.buckets[b][0]->item, &of);
            }
        }
        set.Clear();
    }
}

TEST_F(ParticleDraw, CameraFacingQuadsFarthestFirst)
{
    source.material = Material("embers", nBlendOpAdd);
    // A camera at (3, 0, 0) turned to look along +x: its right axis is -z,
    // its up axis +y.
    nMatrix4 camera;
    camera(0, 0) = 0.0f, camera(2, 0) = -1.0f;
    camera(0, 2) = 1.0f, camera(2, 2) = 0.0f;
    camera(0, 3) = 3.0f;
    renderer.SetViewMatrix(camera, nullptr);
    // The farther particle upright, the nearer one a quarter turn round.
    source.order.push_back(MakeParticle(nVector(10.0f, 2.0f, 1.0f), 0.5f, 0.0f, nColor(1.0f, 0.5f, 0.0f, 0.25f)));
    source.order.push_back(
        MakeParticle(nVector(6.0f, 0.0f, 0.0f), 1.0f, 1.57079632679f, nColor(0.0f, 0.0f, 2.0f, -1.0f)));
    Collect(item);
    const uint32_t lists = renderer.GetStatistics().listsDrawn;
    const uint32_t triangles = renderer.GetStatistics().trianglesDrawn;
    renderer.DrawPrimitiveList(set.buckets[BucketBlended], pass);

    EXPECT_EQ(source.sorts, 1);
    EXPECT_EQ(source.sortedFor(0, 3), 3.0f);
    EXPECT_EQ(source.sortedFor(2, 0), -1.0f);
    ASSERT_NE(renderer.GetParticleList(), nullptr);
    EXPECT_EQ(renderer.GetParticleList()->GetIndexCount(), 12u);
    EXPECT_EQ(renderer.GetParticleList()->GetMaterial(), source.material);
    EXPECT_EQ(renderer.GetStatistics().listsDrawn, lists + 1);
    EXPECT_EQ(renderer.GetStatistics().trianglesDrawn, triangles + 4);
    // World-space quads: the world matrix is the identity.
    EXPECT_EQ(renderer.GetWorldMatrix()(0, 3), 0.0f);

    // The farther one first: half-size 0.5 along right (-z) and up (+y).
    ExpectNear(Floats(0), {10.0f, 1.5f, 1.5f, 0.0f, 1.0f});
    ExpectNear(Floats(1), {10.0f, 1.5f, 0.5f, 1.0f, 1.0f});
    ExpectNear(Floats(2), {10.0f, 2.5f, 0.5f, 1.0f, 0.0f});
    ExpectNear(Floats(3), {10.0f, 2.5f, 1.5f, 0.0f, 0.0f});
    for (uint32_t v = 0; v < 4; ++v)
        EXPECT_EQ(Color(v), (std::vector<int>{255, 127, 0, 63}));
    // The nearer one turned a quarter: its lower left corner moves to the
    // lower right; colours clamp to 0..255.
    ExpectNear(Floats(4), {6.0f, -1.0f, -1.0f, 0.0f, 1.0f});
    ExpectNear(Floats(5), {6.0f, 1.0f, -1.0f, 1.0f, 1.0f});
    ExpectNear(Floats(6), {6.0f, 1.0f, 1.0f, 1.0f, 0.0f});
    ExpectNear(Floats(7), {6.0f, -1.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_EQ(Color(4), (std::vector<int>{0, 0, 255, 0}));

    // Two triangles a quad over its own four vertices.
    const auto* indices = static_cast<const nRecordingGPUVBO*>(renderer.GetParticleList()->GetIndexBuffer());
    uint16_t first[12];
    std::memcpy(first, indices->bytes.data(), sizeof(first));
    EXPECT_EQ(std::vector<uint16_t>(first, first + 12), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}

TEST_F(ParticleDraw, MoreParticlesThanABatchDrawInSeveralLists)
{
    source.material = Material("sparks", nBlendOpAlpha);
    const uint32_t count = nGPURenderer::kParticleBatch + 1;
    for (uint32_t i = 0; i < count; ++i)
        source.order.push_back(MakeParticle(nVector(float(i), 0.0f, 5.0f), 0.5f, 0.0f, nColor(1, 1, 1, 1)));
    Collect(item);
    const uint32_t lists = renderer.GetStatistics().listsDrawn;
    const uint32_t triangles = renderer.GetStatistics().trianglesDrawn;
    renderer.DrawPrimitiveList(set.buckets[BucketBlended], pass);
    EXPECT_EQ(renderer.GetStatistics().listsDrawn, lists + 2);
    EXPECT_EQ(renderer.GetStatistics().trianglesDrawn, triangles + 2 * count);
    // The last batch holds only the nearest particle.
    EXPECT_EQ(renderer.GetParticleList()->GetIndexCount(), 6u);
    ExpectNear(Floats(0), {float(count - 1) - 0.5f, -0.5f, 5.0f, 0.0f, 1.0f});
}

TEST_F(ParticleDraw, QuadsAreNeverCulledAndCullingIsLeftAsFound)
{
    source.order.push_back(MakeParticle(nVector(0.0f, 0.0f, 5.0f), 1.0f, 0.0f, nColor(1, 1, 1, 1)));
    const struct
    {
        uint32_t flags;
        std::vector<std::string> expected;
    } table[] = {
        // Off around the draw, back on after it.
        {0, {"EnableCulling 0", "Draw", "EnableCulling 1"}},
        // The material turns it off and back on itself.
        {nRenderFlagDoubleSided, {"EnableCulling 0", "Draw", "EnableCulling 1"}},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.flags);
        source.material = Material("sparks", nBlendOpAlpha, row.flags);
        Collect(item);
        renderer.ClearCalls();
        renderer.DrawPrimitiveList(set.buckets[BucketBlended], pass);
        std::vector<std::string> calls = renderer.Filter({"EnableCulling", "Draw "});
        for (std::string& call : calls)
            if (call.rfind("Draw ", 0) == 0)
                call = "Draw";
        EXPECT_EQ(calls, row.expected);
        set.Clear();
    }
}

TEST_F(ParticleDraw, NoLiveParticlesDrawNothing)
{
    source.material = Material("embers", nBlendOpAdd);
    Collect(item);
    const uint32_t lists = renderer.GetStatistics().listsDrawn;
    renderer.DrawPrimitiveList(set.buckets[BucketBlended], pass);
    EXPECT_EQ(source.sorts, 1);
    EXPECT_EQ(renderer.GetStatistics().listsDrawn, lists);
    EXPECT_EQ(renderer.GetParticleList(), nullptr);
}

} // namespace
