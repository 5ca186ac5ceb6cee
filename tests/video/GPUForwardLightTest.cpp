// The forward technique's lights on the recording back end: pass order,
// variants and counts per light, results that do not depend on how many
// workers prepare the lights, and which primitives a light reaches.

#include <algorithm>
#include <limits>

#include "LightTestSupport.h"
#include "../support/TestNumbers.h"

namespace {

using namespace lighttest;

// Marker of the base pass; tests search for it to tell whether the base pass ran at all.
const std::string kBase = "BeginMarker nGPURenderer::DrawForwardBaseConstant";
// Marker that opens the light passes; tests split a trace at it into the base part and the
// per-light part.
const std::string kLights = "BeginMarker Render light contribution";
// Marker of a shadow map render; counting it tells whether any light rendered its map in a frame.
const std::string kShadow = "BeginMarker Render shadow map";

// Fixture for the forward-light tests; it adds only the draw line that the traces expect for the
// fixture's own geometry.
class ForwardLights : public LightFrame
{
protected:
    // The trace line for the fixture geometry's list drawn with the count 3, which every pass of
    // these frames expects for that geometry.
    std::string DrawLine() const { return "Draw " + ListLabel(geometry) + " 3"; }
};

// The light order in the trace follows the list order: point draws v3, parallel v5, the projected
// spot v9, and the None light adds no line.
TEST_F(ForwardLights, BasePassThenOnePassPerLightWithItsVariant)
{
    TestLight point(nLightType::Point);
    TestLight parallel(nLightType::Parallel);
    TestLight none(nLightType::None);
    TestLight spot(nLightType::Spot, nVector(0.0f, 0.0f, -5.0f));
    // The texture is handed to the spot as its projection map, so the spot draws v9 here rather
    // than v7, the unshadowed spot variant in the later tests.
    nRenderTexture* projection = renderer.NewTexture("projection");
    projection->AddRef();
    spot.data->SetProjectionMap(projection);
    projection->Release();
    // The None light sits between the others, so a skipped light must not shift the passes of the
    // lights after it.
    environment.lights = {&point, &none, &parallel, &spot};
    Frame();
    const std::string draw = DrawLine();
    // The base pass draws with v2, then each drawn light's pass follows inside the one
    // light-contribution marker, ending with the outer forward marker.
    EXPECT_EQ(ForwardTrace(),
              (Lines{"BeginMarker nGPURenderer::RenderListForward", kBase, "Program v2", draw, "EndMarker", kLights,
                     "Program v3", draw, "Program v5", draw, "Program v9", draw, "EndMarker", "EndMarker"}));
    // The None light is neither drawn nor counted.
    EXPECT_EQ(renderer.GetStatistics().lightsProcessed, 3u);
}

// Both lights are shadowed, with the spot's map rendered and sampled before the point light's map
// is rendered, all inside the light-contribution marker.
TEST_F(ForwardLights, ShadowedLightsRenderTheirMapJustBeforeTheirPass)
{
    // The third argument, 2, is the same shadow setting that the table cases assign to
    // parameters.shadow.
    TestLight spot(nLightType::Spot, nVector(0.0f, 0.0f, -5.0f), 2);
    TestLight point(nLightType::Point, nVector(0.0f, 2.0f, 0.0f), 2);
    environment.lights = {&spot, &point};
    Frame();
    const std::string draw = DrawLine();
    const std::string map = "BeginMarker nGPURenderer::RenderShadowMap";
    // The item is its own caster: one depth draw per face that sees it.
    const Lines trace = ForwardTrace();
    // From the light-contribution marker on, only the light passes and their shadow maps remain,
    // so the base pass's draws do not enter the counts.
    auto light = std::find(trace.begin(), trace.end(), kLights);
    ASSERT_NE(light, trace.end());
    const Lines tail(light, trace.end());
    // This keeps tail.begin() + 3 in range for the slice compared on the next line.
    ASSERT_GE(tail.size(), 8u);
    // The first light's shadow work opens straight after the light marker, with the shadow pass
    // marker and then its map marker.
    EXPECT_EQ(Lines(tail.begin(), tail.begin() + 3), (Lines{kLights, kShadow, map}));
    // One map per shadowed light; with two lights, two maps.
    EXPECT_EQ(std::count(tail.begin(), tail.end(), map), 2);
    // v8 is the shadowed spot variant and v4 the shadowed point variant, and each light draws
    // once.
    EXPECT_EQ(std::count(tail.begin(), tail.end(), "Program v8"), 1);
    EXPECT_EQ(std::count(tail.begin(), tail.end(), "Program v4"), 1);
    // Each map is cleared once, before its records draw.
    EXPECT_EQ(std::count(tail.begin(), tail.end(), "ClearFrame 0 0 0 0 1 2"), 2);
    // The shadowed programs sample the map just rendered.
    const std::string map0 = "Texture u_ssm " + nRecordingGPURenderer::Label(renderer.GetShadowMapTexture());
    const std::string map1 = "Texture psm " + nRecordingGPURenderer::Label(renderer.GetShadowMapTexture());
    // Filter searches every recorded call, so each sampler binding is seen exactly once in the
    // frame.
    for (const std::string& expected : {map0, map1})
        EXPECT_EQ(renderer.Filter({expected}).size(), 1u) << expected;
    // The spot's one record, the point light's six.
    EXPECT_EQ(spot.data->GetShadowRecordCount(), 1u);
    // The point light's map has six records against the spot's one, matching the one depth draw
    // per face in the comment above.
    EXPECT_EQ(point.data->GetShadowRecordCount(), 6u);
    // Both shadowed lights count as processed, the same as unshadowed ones.
    EXPECT_EQ(renderer.GetStatistics().lightsProcessed, 2u);
}

// A light whose shadow preparation fails renders no map and draws with its
// unshadowed variant: the shadowed one would sample the texture through
// records this frame did not fill (an earlier frame's camera, or none).
TEST_F(ForwardLights, UnpreparedShadowsDrawTheUnshadowedVariantWithoutAMap)
{
    // Only this spot can prepare its shadows; the other two fail in two different ways.
    TestLight spot(nLightType::Spot, nVector(0.0f, 0.0f, -5.0f), 2);
    TestLight noRange(nLightType::Spot, nVector(0.0f, 0.0f, -5.0f), 2);
    // A volume range equal to the near distance gives the spot no valid depth span.
    noRange.parameters.volumeRange = noRange.parameters.nearDistance;
    TestLight noData(nLightType::Spot, nVector(0.0f, 0.0f, -5.0f), 2);
    // Without render data, the light has no records to fill.
    noData.data.reset();
    environment.lights = {&spot, &noRange, &noData};
    Frame();
    const std::string map = "BeginMarker nGPURenderer::RenderShadowMap";
    // The map and the light passes' programs (not the base pass's v2 nor
    // the depth program v0 inside the map).
    Lines order;
    // Keeping only map markers and light programs reduces the trace to one map for the spot, then
    // the variants in light order.
    for (const std::string& line : ForwardTrace())
        if (line == map || (line.rfind("Program v", 0) == 0 && line != "Program v2" && line != "Program v0"))
            order.push_back(line);
    // The one map belongs to the first spot (v8), and both failed spots fall back to v7.
    EXPECT_EQ(order, (Lines{map, "Program v8", "Program v7", "Program v7"}));
    // Lights whose shadows failed are still drawn and counted, giving three.
    EXPECT_EQ(renderer.GetStatistics().lightsProcessed, 3u);
}

// A forward declaration is needed because ForwardCase's setup pointer takes a ForwardCases& before
// that class can be defined, while ForwardCases needs ForwardCase as its parameter type.
class ForwardCases;

// One row of the edge table: a setup applied to the fixture and its one point light before the
// frame, and the expected results.
struct ForwardCase
{
    // The name generator of the instantiation uses this as the test name, so each row needs a
    // distinct name made of identifier characters.
    const char* name;
    // What the frame's lights and bucket look like.
    void (*setup)(ForwardCases&, TestLight&);
    // The variants of the light passes drawn, in order; "-" for none.
    Lines variants;
    // The expected value of the renderer's lightsProcessed statistic after the frame.
    uint32_t lightsProcessed;
    // Whether the base pass marker kBase must appear in the trace.
    bool basePass;
};

// The setup functions are captureless lambdas outside the fixture, so these public accessors give
// them the protected renderable and environment.
class ForwardCases : public ForwardLights, public ::testing::WithParamInterface<ForwardCase>
{
public:
    TestRenderable& Renderable() { return renderable; }
    LightEnvironment& Environment() { return environment; }
};

TEST_P(ForwardCases, Table)
{
    // The light is in the environment before setup runs, so a row can remove it (NoLights) or
    // change it (type, range, place, data).
    const ForwardCase& c = GetParam();
    TestLight light(nLightType::Point);
    environment.lights = {&light};
    c.setup(*this, light);
    Frame();
    Lines variants;
    // Every light program is collected except the base pass's v2; substr(8) drops "Program ", so
    // "Program v3" becomes "v3".
    for (const std::string& line : ForwardTrace())
        if (line.rfind("Program v", 0) == 0 && line != "Program v2")
            variants.push_back(line.substr(8));
    EXPECT_EQ(variants, c.variants);
    EXPECT_EQ(renderer.GetStatistics().lightsProcessed, c.lightsProcessed);
    const Lines trace = ForwardTrace();
    EXPECT_EQ(std::find(trace.begin(), trace.end(), kBase) != trace.end(), c.basePass);
}

// An empty bucket skips even the base pass. Any type outside the four, such as 4, 7 or -1, is
// processed as no light. A light reaching nothing is counted but draws no pass. A failed shadow
// falls back to v7.
INSTANTIATE_TEST_SUITE_P(
    Edges, ForwardCases,
    ::testing::Values(
        ForwardCase{"EmptyBucket", [](ForwardCases& f, TestLight&) { f.Renderable().entries.clear(); }, {}, 0, false},
        ForwardCase{"NoLights", [](ForwardCases& f, TestLight&) { f.Environment().lights.clear(); }, {}, 0, true},
        ForwardCase{"NoneLight", [](ForwardCases&, TestLight& l) { l.parameters.type = nLightType::None; }, {}, 0,
                    true},
        // Scripts may store any integer as a type: beyond the four it is no
        // light, not the last program of the table nor past its end.
        ForwardCase{"TypeAboveSpotIsNone", [](ForwardCases&, TestLight& l) { l.parameters.type = nLightType(7); },
                    {}, 0, true},
        ForwardCase{"TypeFourIsNone", [](ForwardCases&, TestLight& l) { l.parameters.type = nLightType(4); }, {}, 0,
                    true},
        ForwardCase{"NegativeTypeIsNone", [](ForwardCases&, TestLight& l) { l.parameters.type = nLightType(-1); },
                    {}, 0, true},
        ForwardCase{"ReachesNothing",
                    [](ForwardCases&, TestLight& l) {
                        // A range of 1 at x = 50 leaves the light far short of the fixture's item,
                        // so it is counted but draws no pass.
                        l.parameters.range = 1.0f;
                        // Place moves the light in the world after the type and range are set.
                        l.Place(nMatrix4::FromPosition(nVector(50.0f, 0.0f, 0.0f)));
                    },
                    {},
                    1,
                    true},
        ForwardCase{"RangeZeroReachesAll",
                    [](ForwardCases&, TestLight& l) { l.Place(nMatrix4::FromPosition(nVector(5e4f, 0.0f, 0.0f))); },
                    {"v3"},
                    1,
                    true},
        ForwardCase{"ShadowWithoutRenderData",
                    [](ForwardCases&, TestLight& l) {
                        // These lines make the light a shadowed spot at z = -5 with no render
                        // data, which the frame treats as a failed shadow preparation.
                        l.parameters.shadow = 2;
                        l.parameters.type = nLightType::Spot;
                        l.Place(nMatrix4::FromPosition(nVector(0.0f, 0.0f, -5.0f)));
                        l.data.reset();
                    },
                    {"v7"},
                    1,
                    true},
        ForwardCase{"SpotWithoutValidRange",
                    [](ForwardCases&, TestLight& l) {
                        // The same shadowed spot, with a volume range equal to its near distance,
                        // also falls back to the unshadowed v7.
                        l.parameters.shadow = 2;
                        l.parameters.type = nLightType::Spot;
                        l.Place(nMatrix4::FromPosition(nVector(0.0f, 0.0f, -5.0f)));
                        l.parameters.volumeRange = l.parameters.nearDistance;
                    },
                    {"v7"},
                    1,
                    true}),
    [](const ::testing::TestParamInfo<ForwardCase>& info) { return std::string(info.param.name); });

// A fixture with the same behaviour as ForwardLights, used for the tests of frames that end up
// empty or reduced.
class ForwardEmpty : public ForwardLights
{
};

// With nothing in the bucket, the forward marker opens and closes with no base pass, no light
// pass, and no light counted, although one light exists.
TEST_F(ForwardEmpty, EmptyBucketOpensAndClosesTheMarkerOnly)
{
    TestLight light(nLightType::Point);
    environment.lights = {&light};
    renderable.entries.clear();
    Frame();
    EXPECT_EQ(ForwardTrace(), (Lines{"BeginMarker nGPURenderer::RenderListForward", "EndMarker"}));
    EXPECT_EQ(renderer.GetStatistics().lightsProcessed, 0u);
}

TEST_F(ForwardEmpty, UnlitMaterialsGetTheBasePassOnly)
{
    // The nRenderFlagUnlit flag keeps this material out of every light pass.
    nGPUMaterial* unlit = Material("unlit", nBlendOpNone, nRenderFlagUnlit);
    nGPUGeometry* flat = Geometry({unlit});
    TestItem other(3.0f);
    // The lit geometry and the unlit one share the bucket, so the light pass must pick out entries
    // by material, not by bucket.
    renderable.entries = {{&item, geometry}, {&other, flat}};
    TestLight light(nLightType::Parallel);
    environment.lights = {&light};
    Frame();
    const Lines trace = ForwardTrace();
    const auto lights = std::find(trace.begin(), trace.end(), kLights);
    ASSERT_NE(lights, trace.end());
    // The unlit geometry is drawn once, in the base part before the light marker.
    EXPECT_EQ(std::count(trace.begin(), lights, "Draw " + ListLabel(flat) + " 3"), 1);
    EXPECT_EQ(std::count(lights, trace.end(), "Draw " + ListLabel(flat) + " 3"), 0);
    // The lit geometry is the only draw of the parallel light's pass.
    EXPECT_EQ(std::count(lights, trace.end(), "Draw " + ListLabel(geometry) + " 3"), 1);
}

TEST_F(ForwardEmpty, WithoutAViewOnlyTheBasePassIsDrawn)
{
    TestLight light(nLightType::Point);
    environment.lights = {&light};
    // The view is cleared both in the environment and on the renderer, so neither source can
    // supply one during the frame.
    environment.view = nullptr;
    renderer.SetViewItem(nullptr);
    Frame();
    const Lines trace = ForwardTrace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), kBase), trace.end());
    // The base pass still runs, but no light pass opens without a view.
    EXPECT_EQ(std::find(trace.begin(), trace.end(), kLights), trace.end());
}

TEST_F(ForwardEmpty, BlendedPassesShadowOnlyLightsThatCastOnEverything)
{
    // An alpha-blended material puts the item in the blended bucket, whose light passes are the
    // subject here.
    nGPUMaterial* glass = Material("glass", nBlendOpAlpha, 0, 0.5f);
    nGPUGeometry* pane = Geometry({glass});
    renderable.entries = {{&item, pane}};
    TestLight spot(nLightType::Spot, nVector(0.0f, 0.0f, -5.0f), 2);
    environment.lights = {&spot};
    Frame();
    const Lines calls = renderer.GetCalls();
    // In the blended bucket, a shadowed spot renders no shadow map unless it casts on everything.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), kShadow), 0);
    // With shadowCastAll set, the same light renders its map once in the next frame.
    spot.parameters.shadowCastAll = true;
    // The calls of the first frame are cleared so that the count covers only the second frame.
    renderer.ClearCalls();
    Frame();
    const Lines again = renderer.GetCalls();
    EXPECT_EQ(std::count(again.begin(), again.end(), kShadow), 1);
}

// Every worker count, a light list longer than the job queue, and lights
// whose job could not be made all give one and the same frame.
class WorkerFrame : public LightFrame
{
public:
    // The worker count goes to LightFrame; the reference runs use 0.
    explicit WorkerFrame(uint32_t workers) : LightFrame(workers) {}
    // LightFrame is a gtest fixture, and Test::TestBody is pure virtual, so this empty body lets
    // plain TEST bodies construct the fixture directly.
    void TestBody() override {}

    // Run rebuilds the same lights for each call, so repeated runs on one object are compared like
    // fresh ones. failures lists the light jobs that the renderer makes fail.
    Lines Run(uint32_t lightCount, std::set<uint32_t> failures)
    {
        renderer.failLightJobs = std::move(failures);
        lights.clear();
        environment.lights.clear();
        for (uint32_t i = 0; i < lightCount; ++i)
        {
            // 1 + i % 3 gives 1, 2, 3 in turn (i = 4 gives 2), so no light of type 0 is made.
            const nLightType type = nLightType(1 + i % 3);
            // x comes from i % 7, and odd lights get shadow 2 while even ones get 0, so shadowed
            // and unshadowed lights alternate.
            auto light = std::make_unique<TestLight>(type, nVector(float(i % 7), 1.0f, -4.0f), i % 2 ? 2 : 0);
            if (type == nLightType::Point)
                light->parameters.range = i % 5 == 0 ? 0.5f : 0.0f;
            environment.lights.push_back(light.get());
            lights.push_back(std::move(light));
        }
        // The calls are cleared first, so the result holds only this frame, even on a reused
        // object.
        renderer.ClearCalls();
        Frame();
        Lines calls = renderer.GetCalls();
        // The processed count is appended as a line, so one equality compares both the calls and
        // the count.
        calls.push_back("lights " + std::to_string(renderer.GetStatistics().lightsProcessed));
        return calls;
    }
    // The returned reference stays tied to the renderer; it is read after Run.
    const nRendererStatistics& Statistics() { return renderer.GetStatistics(); }
    // This vector owns the lights whose raw pointers environment.lights holds, keeping them alive
    // until the next Run or the object's end.
    std::vector<std::unique_ptr<TestLight>> lights;
};

TEST(ForwardLightJobs, SameFrameWhateverRunsTheJobs)
{
    Lines reference;
    {
        // The reference fixture lives in its own scope, so it is destroyed before the worker
        // fixtures are built.
        WorkerFrame inline0(0);
        reference = inline0.Run(300, {});
    }
    ASSERT_FALSE(reference.empty());
    // All 300 lights are counted, since the cycle at the type choice never makes a light that is
    // skipped.
    EXPECT_EQ(reference.back(), "lights 300");
    for (uint32_t workers : {1u, 3u})
    {
        WorkerFrame frame(workers);
        EXPECT_EQ(frame.Run(300, {}), reference) << workers << " workers";
        // Failing the first job, a middle one and the last one must still give the reference
        // frame, count included.
        EXPECT_EQ(frame.Run(300, {0, 7, 299}), reference) << workers << " workers, failed jobs";
    }
}

TEST(ForwardLightJobs, ShadowedLightsOverSeveralFramesAndWorkers)
{
    // Every light kind, half of them shadowed, collecting casters on the
    // workers frame after frame while the main thread draws.
    Lines reference;
    {
        WorkerFrame inline0(0);
        reference = inline0.Run(24, {});
    }
    // One object with four workers runs five frames, so state left from one frame must not change
    // the next.
    WorkerFrame frame(4);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(frame.Run(24, {}), reference) << "frame " << i;
}

TEST(ForwardLightJobs, JobTimesReachTheStatistics)
{
    // With two workers and eight lights, jobs can run side by side.
    WorkerFrame frame(2);
    frame.Run(8, {});
    const nRendererStatistics& statistics = frame.Statistics();
    // Only positive totals are asserted; the exact times vary from run to run.
    EXPECT_GT(statistics.lightTasksTime.TotalNanoseconds(), 0);
    // The span covers every job, so it is never below the longest; with
    // jobs side by side it may be below their sum.
    EXPECT_GT(statistics.lightSliceTime.TotalNanoseconds(), 0);
}

// One row: the light type, its range, its position, and whether the unit box must count as lit.
struct LitCase
{
    const char* name;
    nLightType type;
    float range;
    nVector light;
    bool lit;
};

class IsPrimitiveLit : public ::testing::TestWithParam<LitCase>
{
};

TEST_P(IsPrimitiveLit, Table)
{
    const LitCase& c = GetParam();
    // The position is given both to the constructor and to Place, so the light's stored data and
    // its world placement agree.
    TestLight light(c.type, c.light);
    light.parameters.range = c.range;
    light.Place(nMatrix4::FromPosition(c.light));
    // A unit box at x = 10, turned a quarter about y: its +x side faces -z.
    TestItem item(10.0f);
    item.world = nMatrix4::ComposeEuler(nVector(10.0f, 0.0f, 0.0f), nVector(0.0f, 1.5707963f, 0.0f),
                                        nVector(1.0f, 1.0f, 1.0f));
    // The inverse is derived from the same world transform, so conversions through either one
    // agree.
    item.inverse = nMatrix4::InverseTransform(item.world);
    // The bounds -1..1 are in the item's local space, so in the world the box spans x 9..11, y
    // -1..1 and z -1..1.
    EXPECT_EQ(nForwardLighting::IsPrimitiveLit(item, nVector(-1.0f, -1.0f, -1.0f), nVector(1.0f, 1.0f, 1.0f), light),
              c.lit);
}

// A range of zero, negative or NaN reaches any distance. From x = 13 the nearest face (x = 11) is
// 2 away: 2.5 reaches it, 1.5 falls short. From y = 4 the top face is 3 away, beyond a range of 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsPrimitiveLit,
    ::testing::Values(LitCase{"PointRangeZero", nLightType::Point, 0.0f, nVector(500.0f, 0.0f, 0.0f), true},
                      LitCase{"PointRangeNegative", nLightType::Point, -3.0f, nVector(500.0f, 0.0f, 0.0f), true},
                      LitCase{"PointRangeNaN", nLightType::Point, kNaN, nVector(500.0f, 0.0f, 0.0f), true},
                      LitCase{"PointJustReaching", nLightType::Point, 2.5f, nVector(13.0f, 0.0f, 0.0f), true},
                      LitCase{"PointJustShort", nLightType::Point, 1.5f, nVector(13.0f, 0.0f, 0.0f), false},
                      LitCase{"PointAbove", nLightType::Point, 2.0f, nVector(10.0f, 4.0f, 0.0f), false},
                      LitCase{"ParallelAnywhere", nLightType::Parallel, 1.0f, nVector(-500.0f, 0.0f, 0.0f), true},
                      LitCase{"SpotBehind", nLightType::Spot, 0.0f, nVector(10.0f, 0.0f, 5.0f), false},
                      LitCase{"SpotFacing", nLightType::Spot, 0.0f, nVector(10.0f, 0.0f, -5.0f), true}),
    [](const ::testing::TestParamInfo<LitCase>& info) { return std::string(info.param.name); });

} // namespace
