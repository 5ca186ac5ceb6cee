// Primitive lists on the recording back end: every bucket a pass draws is
// one list, empty or not, wherever its records land in the frame's list.
// Each list counts one queue pass and ages the terrain cache's pages once.
// The pages' ageing is read off a page primed with a high use count that
// the frame itself does not draw.

#include <string>
#include <vector>

#include "LightTestSupport.h"
#include "TerrainTestSupport.h"
#include "core/nFrameArena.h"

namespace {

using namespace lighttest;
using namespace terraintest;

constexpr int32_t kPrimedUses = 100;

class QueuePasses : public LightFrame
{
protected:
    QueuePasses() : grid(64, 64), node(&grid, 0, 0, 1)
    {
        nGPURenderPass pass;
        pass.variant = PassConstant;
        for (int32_t i = 0; i < kPrimedUses; ++i)
            renderer.DrawTerrainPage(pass, &node, &item);
        EXPECT_EQ(PrimedUses(), kPrimedUses);
    }
    // The use count of the page the node holds.
    int32_t PrimedUses() const
    {
        nTerrainPageKey key = node.key;
        key.grid = grid.GetGridIdentity();
        for (const nTerrainPage& page : renderer.GetTerrainPages())
            if (page.key == key)
                return page.useCount;
        return -1;
    }
    int32_t PagesAged() const { return kPrimedUses - PrimedUses(); }
    void UseTechnique(const char* name)
    {
        nVariant technique;
        technique.SetString(name);
        SetKey("Technique", technique);
    }

    TestGrid grid;
    TestNode node;
};

struct QueuePassCase
{
    const char* name;
    const char* technique;
    // nLightType::None: no light.
    nLightType light;
    nVector position;
    // The light's "Shadow": 2 draws its map.
    int32_t shadow;
    // A second item at half opacity, in the blended bucket.
    bool blended;
    // The parallel light's splits ("ShadowMapping:PSSM:Split").
    int32_t splits;
    // The shadow records the light holds (a parallel light always four,
    // its map drawn in as many as it has splits).
    uint32_t shadowRecords;
    // The lists the technique draws: its own passes, then two per record
    // drawn (the casters' opaque and frame-buffer buckets).
    uint32_t lists;
};

void PrintTo(const QueuePassCase& c, std::ostream* out)
{
    *out << c.name;
}

class QueuePassFrames : public QueuePasses, public ::testing::WithParamInterface<QueuePassCase>
{
};

TEST_P(QueuePassFrames, EachListDrawnCountsOnceAndAgesThePagesOnce)
{
    const QueuePassCase& c = GetParam();
    UseTechnique(c.technique);
    if (c.splits)
    {
        nVariant splits;
        splits.SetInt(c.splits);
        SetKey("ShadowMapping:PSSM:Split", splits);
    }
    TestLight light(c.light, c.position, c.shadow);
    light.parameters.volumeRange = 50.0f;
    light.Place(light.world);
    if (c.light != nLightType::None)
        environment.lights = {&light};
    TestItem translucent(0.0f, 0.5f);
    if (c.blended)
        renderable.entries.push_back({&translucent, geometry});
    Frame();
    EXPECT_EQ(light.data->GetShadowRecordCount(), c.shadowRecords);
    EXPECT_EQ(renderer.GetStatistics().queuePasses, c.lists);
    EXPECT_EQ(PagesAged(), int32_t(c.lists));
}

const nVector kAhead(0.0f, 0.0f, -5.0f);
const nVector kAbove(0.0f, 2.0f, 0.0f);

INSTANTIATE_TEST_SUITE_P(
    Lists, QueuePassFrames,
    ::testing::Values(
        // Base pass and the light's pass; the casters' frame-buffer bucket is
        // empty and still a list.
        QueuePassCase{"ShadowedSpot", "Forward", nLightType::Spot, kAhead, 2, false, 0, 1, 2 + 2},
        QueuePassCase{"ShadowedPointSixFaces", "Forward", nLightType::Point, kAbove, 2, false, 0, 6, 2 + 12},
        QueuePassCase{"ParallelSplits", "Forward", nLightType::Parallel, kAbove, 2, false, 3, 4, 2 + 6},
        // The blended bucket is drawn only when it holds something.
        QueuePassCase{"ForwardEmptyBlendedBucket", "Forward", nLightType::Spot, kAhead, 0, false, 0, 0, 2},
        QueuePassCase{"ForwardBlendedBucket", "Forward", nLightType::Spot, kAhead, 0, true, 0, 0, 4},
        // The G-buffer, then the light's map over it.
        QueuePassCase{"DeferredShadowedSpot", "Deferred", nLightType::Spot, nVector(0.0f, 0.0f, 5.0f), 2, false, 0,
                      1, 1 + 2},
        QueuePassCase{"DeferredNoLight", "Deferred", nLightType::None, kAhead, 0, false, 0, 0, 1}),
    [](const ::testing::TestParamInfo<QueuePassCase>& info) { return std::string(info.param.name); });

// A camera asking for motion blur: the velocity pass draws the opaque bucket
// once more, after the forward passes, as a list of its own.
class SettingsView : public FrustumView
{
public:
    nRegistry* GetRegistry() override { return &settings; }
    nRegistry settings;
};

TEST_F(QueuePasses, APostProcessingPassOverTheBucketIsAList)
{
    SettingsView camera;
    camera.settings.SetKey("PostProcess:MotionBlur", nullptr);
    environment.view = &camera;
    Frame();
    ASSERT_FALSE(renderer.Filter({"BeginMarker Render Velocity Buffer"}).empty());
    // The base pass, then the velocity pass.
    EXPECT_EQ(renderer.GetStatistics().queuePasses, 2u);
    EXPECT_EQ(PagesAged(), 2);
}

// Two lists whose records meet in one submission, with no other record
// between them, are still two lists; an empty one between them is a third.
// Catches a count made per run of item records, which sees one.
TEST_F(QueuePasses, ListsThatMeetInTheFrameListCountApart)
{
    TestItem other(1.0f);
    nGPURenderPrimitive first;
    first.kind = PrimitiveGeometry;
    first.item = &item;
    first.displayList = geometry->GetDisplayList(0);
    nGPURenderPrimitive second = first;
    second.item = &other;
    nGPURenderPass pass;
    pass.variant = PassConstant;
    renderer.ResetStatistics();
    renderer.OpenFrameList();
    {
        nFrameArena::Scope scratch(renderer.GetFrame().frameArena);
        nDrawRecordList records(renderer.GetFrame().frameArena, 2);
        nGPURenderPrimitive* const lists[2] = {&first, &second};
        renderer.AppendPrimitiveRecords(records, &lists[0], 1, pass);
        renderer.AppendPrimitiveRecords(records, nullptr, 0, pass);
        renderer.AppendPrimitiveRecords(records, &lists[1], 1, pass);
        ASSERT_EQ(records.GetCount(), 2u);
        renderer.SubmitRecords(records);
    }
    renderer.CloseFrameList();
    EXPECT_EQ(renderer.Filter({"Draw "}).size(), 2u);
    EXPECT_EQ(renderer.GetStatistics().queuePasses, 3u);
    EXPECT_EQ(PagesAged(), 3);
}

} // namespace
