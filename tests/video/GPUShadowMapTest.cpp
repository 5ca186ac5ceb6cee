// Shadow maths and settings: spot projections, cube-face and split atlases,
// split distances, fitting a split camera, record reuse, degenerate light
// fields and the shadow map size.

#include <cmath>
#include <limits>

#include "video/gpu_base/nGPUShadowRenderData.h"
#include "video/nViewCamera.h"

#include "LightTestSupport.h"
#include "../support/TestNumbers.h"

namespace {

using namespace lighttest;


// Checks the renderer's shadow preparation against numbers worked out by hand. It covers spot
// projections from the light's cone, point-light faces laid out as a 3 x 2 atlas, directional
// splits set in 2 x 2 quarters, and split distances blended between even and geometric spacing.
// Most tests prepare records through the renderer with the ShadowMaps fixture view, then push
// world points through a record's view and shadow matrices to see where they land in texture
// space. Others cover record reuse across light types, lights refused for bad ranges, and registry
// keys that clamp the split count and map size or switch shadow mapping at run time.
nGPUShadowRenderData& DataOf(const TestLight& light, uint32_t record)
{
    // The record index must be below GetShadowRecordCount(), and the record's shadowData must be a
    // GPU shadow block; nothing here checks either.
    return *static_cast<nGPUShadowRenderData*>(light.data->GetShadowRecords()[record].shadowData.get());
}

// A world point through a matrix, divided by w.
nVector ProjectPoint(const nMatrix4& m, const nVector& world)
{
    // The input's own w is ignored, so the point is always treated as a position with w = 1.
    const nVector p(world.x, world.y, world.z, 1.0f);
    float out[4];
    // Each output row is the dot product of matrix row r with (x, y, z, 1).
    for (int r = 0; r < 4; ++r)
        out[r] = m(r, 0) * p.x + m(r, 1) * p.y + m(r, 2) * p.z + m(r, 3);
    // Dividing by out[3] is the perspective divide; the returned w is reset to 1.
    return nVector(out[0] / out[3], out[1] / out[3], out[2] / out[3], 1.0f);
}

// Where a world point lands in shadow-texture coordinates through a record.
nVector ToShadowTexture(const nLightRenderData::ShadowRecord& record, const nVector& world)
{
    nMatrix4 m;
    // The product applies the view matrix first, taking world to light space, and then the shadow
    // matrix, taking light space to texture space.
    nMatrix4::Multiply(m, record.shadowMatrix, record.viewMatrix);
    return ProjectPoint(m, world);
}

class ShadowMaps : public GPUFixture
{
protected:
    ShadowMaps()
    {
        view.nearDistance = 1.0f;
        view.farDistance = 200.0f;
        // Gives the view a frustum between near 1 and far 200, which the split tests later slice
        // up with GetCorners.
        view.frustum.SetPerspective(&view.world, 1.0f, view.nearDistance, view.farDistance, 1.0f, 1.0f);
        view.shadowMapping = true;
        view.shadowMapSize = 2048;
        view.splitCount = 4;
        // With flipY false, texture v grows with clip y; the spot test below sets it true to see
        // the top edge move to v = 0.
        view.flipY = false;
    }
    void SetKey(const char* key, const nVariant& value)
    {
        renderer.GetRegistry().SetKey(key, &value);
        renderer.GetRegistry().SendBatchComplete();
    }
    nLightJobView view;
};

TEST_F(ShadowMaps, SpotProjectionFollowsTheClampedCone)
{
    struct Case
    {
        float cone, edge, zNear, range;
        float scale, zScale, zOffset;
    };
    // This is the smallest half-angle the clamp allows, and the largest is a right angle minus the
    // same margin.
    const float margin = 1e-4f;
    // First case: half-angle 0.3 + 0.2 = 0.5 gives scale 1/tan(0.5); depth scale is range/(range -
    // near) = 20/19.5 and offset is -near*range/(range - near) = -10/19.5. With near 1 and range
    // 11 these become 11/10 = 1.1 and -1.1.
    const Case cases[] = {
        {0.3f, 0.2f, 0.5f, 20.0f, 1.0f / std::tan(0.5f), 20.0f / 19.5f, -10.0f / 19.5f},
        // Cone and edge 0, or past a right angle: the camera's clamp.
        {0.0f, 0.0f, 1.0f, 11.0f, 1.0f / std::tan(margin), 1.1f, -1.1f},
        {1.0f, 1.0f, 1.0f, 11.0f, 1.0f / std::tan(1.57079633f - margin), 1.1f, -1.1f},
        {kNaN, 0.2f, 1.0f, 11.0f, 1.0f / std::tan(margin), 1.1f, -1.1f},
    };
    for (const Case& c : cases)
    {
        TestLight spot(nLightType::Spot);
        spot.parameters.coneAngle = c.cone;
        spot.parameters.edgeAngle = c.edge;
        spot.parameters.nearDistance = c.zNear;
        spot.parameters.volumeRange = c.range;
        const nMatrix4 p = nGPURenderer::ComputeSpotLightProjection(spot);
        EXPECT_NEAR(p(0, 0), c.scale, c.scale * 1e-4f) << c.cone;
        EXPECT_NEAR(p(1, 1), c.scale, c.scale * 1e-4f);
        EXPECT_NEAR(p(2, 2), c.zScale, 1e-4f);
        EXPECT_NEAR(p(2, 3), c.zOffset, 1e-4f);
        // Row 3 being (0, 0, 1, 0) makes w equal the light-space z, so the divide is by depth
        // along the cone axis.
        EXPECT_EQ(p(3, 2), 1.0f);
        EXPECT_EQ(p(3, 3), 0.0f);
        // The camera culling the casters takes the same cone.
        nViewCamera camera;
        camera.SetupFromSpotLight(spot);
        // The camera's zoom matches the projection scale, but never falls below
        // nViewCamera::kMinZoom.
        EXPECT_NEAR(camera.GetZoomFactor(), std::max(c.scale, nViewCamera::kMinZoom), c.scale * 1e-4f);
    }
    TestLight point(nLightType::Point);
    // A light that is not a spot gets a default-constructed matrix.
    EXPECT_EQ(nGPURenderer::ComputeSpotLightProjection(point), nMatrix4());
}

TEST_F(ShadowMaps, SpotRecordMapsTheConeAxisToTheTextureCentre)
{
    TestLight spot(nLightType::Spot, nVector(3.0f, 1.0f, 2.0f), 2);
    ASSERT_TRUE(renderer.PrepareSpotLightShadow(spot, false, view));
    ASSERT_EQ(spot.data->GetShadowRecordCount(), 1u);
    // The spot sits at (3, 1, 2), so (3, 1, 12) is 10 units along +z, which the test expects to be
    // the cone axis.
    const nVector centre = ToShadowTexture(spot.data->GetShadowRecords()[0], nVector(3.0f, 1.0f, 12.0f));
    EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
    // Up on the cone's edge lands on the top edge, flipped when textures run
    // top-down.
    const float up = 10.0f * std::tan(spot.parameters.coneAngle + spot.parameters.edgeAngle);
    EXPECT_NEAR(ToShadowTexture(spot.data->GetShadowRecords()[0], nVector(3.0f, 1.0f + up, 12.0f)).y, 1.0f, 1e-4f);
    view.flipY = true;
    // Preparing again rebuilds the same record with the flipped view; the record count stays at
    // one.
    ASSERT_TRUE(renderer.PrepareSpotLightShadow(spot, false, view));
    EXPECT_NEAR(ToShadowTexture(spot.data->GetShadowRecords()[0], nVector(3.0f, 1.0f + up, 12.0f)).y, 0.0f, 1e-4f);
}

TEST_F(ShadowMaps, PointFacesTileTheAtlasAtSize2048)
{
    TestLight point(nLightType::Point, nVector(1.0f, 2.0f, 3.0f), 2);
    ASSERT_TRUE(renderer.PreparePointLightShadow(point, false, view));
    ASSERT_EQ(point.data->GetShadowRecordCount(), 6u);
    // Cells are 0.33 of 2048 = 675.84 texels wide and half of 2048 = 1024 tall. The three columns
    // start at 0, 675.84 and 1351.68, which leaves about 20 texels unused on the right.
    const float starts[6][2] = {{0.0f, 0.0f},     {675.84f, 0.0f},    {1351.68f, 0.0f},
                                {0.0f, 1024.0f}, {675.84f, 1024.0f}, {1351.68f, 1024.0f}};
    for (uint32_t face = 0; face < 6; ++face)
    {
        const nGPUShadowRenderData& data = DataOf(point, face);
        EXPECT_NEAR(data.viewport[0], starts[face][0], 1e-2f) << face;
        EXPECT_NEAR(data.viewport[1], starts[face][1], 1e-2f) << face;
        // As wide as the cell the matrix maps to.
        EXPECT_NEAR(data.viewport[2] - data.viewport[0], 675.84f, 1e-2f) << face;
        EXPECT_NEAR(data.viewport[3] - data.viewport[1], 1024.0f, 1e-2f) << face;
        // A point straight ahead of the face lands in its cell's centre.
        const nMatrix4& world = data.camera.GetWorldMatrix();
        // Column 2 of the face camera's world matrix is its forward axis, and column 3 is its
        // position, so this is one unit straight ahead.
        const nVector ahead(world(0, 3) + world(0, 2), world(1, 3) + world(1, 2), world(2, 3) + world(2, 2));
        const nVector t = ToShadowTexture(point.data->GetShadowRecords()[face], ahead);
        // The cell centre is its start plus half a cell: 0.33 / 2 = 0.165 across and 0.5 / 2 =
        // 0.25 down.
        EXPECT_NEAR(t.x, starts[face][0] / 2048.0f + 0.165f, 1e-4f) << face;
        EXPECT_NEAR(t.y, starts[face][1] / 2048.0f + 0.25f, 1e-4f) << face;
        // Near the face's side edge a point is looked up in the texel its
        // viewport drew it to: a viewport wider than the matrix's cell
        // (a full third) misses by almost seven texels there.
        nMatrix4 projection;
        // This is the projection the face is actually drawn with, built from its viewport.
        DataOf(point, face).camera.ComputeProjectionMatrix(data.viewport, projection);
        nMatrix4 toClip;
        nMatrix4::Multiply(toClip, projection, point.data->GetShadowRecords()[face].viewMatrix);
        const nVector side(world(0, 0), world(1, 0), world(2, 0));
        // At a fixed depth, clip x grows linearly with the sideways step, so scaling the unit step
        // by 0.95 over its clip x puts the point at clip x = 0.95.
        const float reach = 0.95f / ProjectPoint(toClip, ahead + side).x;
        const nVector edge = ahead + side * reach;
        // Maps clip x from -1..1 onto the viewport's pixel span, which is where the rasteriser
        // puts the point.
        const float drawnAt =
            data.viewport[0] + (ProjectPoint(toClip, edge).x + 1.0f) * 0.5f * (data.viewport[2] - data.viewport[0]);
        EXPECT_NEAR(ToShadowTexture(point.data->GetShadowRecords()[face], edge).x * 2048.0f, drawnAt, 0.05f)
            << face;
    }
    // Six different directions.
    for (uint32_t a = 0; a < 6; ++a)
        for (uint32_t b = a + 1; b < 6; ++b)
        {
            const nMatrix4& wa = DataOf(point, a).camera.GetWorldMatrix();
            const nMatrix4& wb = DataOf(point, b).camera.GetWorldMatrix();
            // A dot product of the forward axes below 0.5 means more than 60 degrees apart, so no
            // two faces look the same way.
            const float dot = wa(0, 2) * wb(0, 2) + wa(1, 2) * wb(1, 2) + wa(2, 2) * wb(2, 2);
            EXPECT_LT(dot, 0.5f) << a << " " << b;
        }
}

TEST_F(ShadowMaps, SplitDistancesEvenOrGeometric)
{
    struct Case
    {
        float lambda;
        float splits[5];
    };
    // With lambda 0 the splits are even: 1 + k * 99 / 4 gives 25.75, 50.5, 75.25. With lambda 1
    // they are geometric: 100^(k/4) gives 3.16228, 10, 31.6228. The 0 and 4 entries are always
    // near and far.
    const Case cases[] = {
        {0.0f, {1.0f, 25.75f, 50.5f, 75.25f, 100.0f}},
        {1.0f, {1.0f, 3.16228f, 10.0f, 31.6228f, 100.0f}},
        // Out of 0..1 and NaN: clamped, NaN as 0.
        {7.0f, {1.0f, 3.16228f, 10.0f, 31.6228f, 100.0f}},
        {-2.0f, {1.0f, 25.75f, 50.5f, 75.25f, 100.0f}},
        {kNaN, {1.0f, 25.75f, 50.5f, 75.25f, 100.0f}},
    };
    for (const Case& c : cases)
        for (int k = 0; k <= 4; ++k)
            EXPECT_NEAR(nGPURenderer::ComputePSSMSplit(k, 4, 1.0f, 100.0f, c.lambda), c.splits[k], 1e-3f)
                << c.lambda << " split " << k;
}

TEST_F(ShadowMaps, SplitCountIsClampedToTheAtlas)
{
    struct Case
    {
        int key;
        uint32_t splits;
    };
    // The key is clamped to 2..4: 1 becomes 2, 9 becomes 4, and 3 is kept.
    for (const Case& c : {Case{1, 2}, Case{9, 4}, Case{3, 3}})
    {
        SetKey("ShadowMapping:PSSM:Split", nVariant(c.key));
        TestView item;
        renderer.SetViewItem(&item);
        nLightJobView captured;
        // Capturing reads the split key through the renderer's frame into a fresh job view.
        captured.Capture(item, renderer.GetFrame());
        EXPECT_EQ(uint32_t(captured.splitCount), c.splits) << c.key;
        TestLight sun(nLightType::Parallel, nVector(0.0f, 50.0f, 0.0f), 2);
        sun.parameters.shadowRange = 80.0f;
        view.splitCount = captured.splitCount;
        ASSERT_TRUE(renderer.PrepareParallelLightShadow(sun, false, view));
        // Four records always; the last used slice ends at the range.
        ASSERT_EQ(sun.data->GetShadowRecordCount(), 4u);
        // Slice c.splits - 1 is the last one in use, so its far end is the light's shadowRange of
        // 80, whatever the view's far distance.
        EXPECT_NEAR(sun.data->GetShadowRecords()[c.splits - 1].splitFar, 80.0f, 1e-3f) << c.key;
        // Clears the view item so the next iteration starts from a fresh one.
        renderer.SetViewItem(nullptr);
    }
}

TEST_F(ShadowMaps, SplitCamerasCoverTheirSlice)
{
    TestLight sun(nLightType::Parallel, nVector(0.0f, 0.0f, 0.0f), 2);
    // Looking down: the light's +z is the world's -y.
    sun.Place(nMatrix4::ComposeEuler(nVector(0.0f, 30.0f, 0.0f), nVector(1.5707963f, 0.0f, 0.0f),
                                     nVector(1.0f, 1.0f, 1.0f)));
    sun.parameters.shadowRange = 60.0f;
    sun.parameters.shadowDistribution = 0.5f;
    ASSERT_TRUE(renderer.PrepareParallelLightShadow(sun, false, view));
    for (uint32_t i = 0; i < 4; ++i)
    {
        const nLightRenderData::ShadowRecord& record = sun.data->GetShadowRecords()[i];
        // Slice i starts where slice i - 1 ended. Slice 0 starts at the view's near distance of 1.
        const float from = i == 0 ? 1.0f : nGPURenderer::ComputePSSMSplit(int(i), 4, 1.0f, 60.0f, 0.5f);
        nVector corners[8];
        view.GetCorners(from, record.splitFar, corners);
        // Slice i owns a quarter of the texture: 0 at (0, 0), 1 at (0.5, 0), 2 at (0, 0.5) and 3
        // at (0.5, 0.5).
        const float cell[2] = {i % 2 ? 0.5f : 0.0f, i / 2 ? 0.5f : 0.0f};
        for (const nVector& corner : corners)
        {
            const nVector t = ToShadowTexture(record, corner);
            EXPECT_GE(t.x, cell[0] - 1e-4f) << i;
            EXPECT_LE(t.x, cell[0] + 0.5f + 1e-4f) << i;
            EXPECT_GE(t.y, cell[1] - 1e-4f) << i;
            EXPECT_LE(t.y, cell[1] + 0.5f + 1e-4f) << i;
            // Depth must also stay in 0..1, so no corner of the slice is clipped by the light's
            // near or far plane.
            EXPECT_GE(t.z, -1e-4f) << i;
            EXPECT_LE(t.z, 1.0f + 1e-4f) << i;
        }
    }
}

TEST_F(ShadowMaps, FitPlacesTheCameraBehindTheBoxCentre)
{
    nViewCamera camera;
    camera.SetOrthographic(true);
    // The box spans x -1..3, y -2..2 and z 5..9, so its centre is (1, 0, 7).
    const nVector points[8] = {nVector(-1, -2, 5), nVector(3, -2, 5), nVector(3, 2, 5), nVector(-1, 2, 5),
                               nVector(-1, -2, 9), nVector(3, -2, 9), nVector(3, 2, 9), nVector(-1, 2, 9)};
    nGPURenderer::FitShadowCameraToPoints(points, 10.0f, camera);
    const nVector position = camera.GetWorldMatrix().GetPosition();
    // The camera keeps the centre's x and y, and sits 10 units back along -z: 7 - 10 = -3.
    EXPECT_NEAR(position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(position.z, -3.0f, 1e-5f);
    // Far reaches the box's far face: 9 - (-3) = 12. Width is the x span of 4 and height is the y
    // span of 4.
    EXPECT_NEAR(camera.GetFarDistance(), 12.0f, 1e-5f);
    EXPECT_NEAR(camera.GetOrthographicWidth(), 4.0f, 1e-5f);
    EXPECT_NEAR(camera.GetOrthographicHeight(), 4.0f, 1e-5f);
    // The inverse world matrix moves z by +3, undoing the camera's z of -3.
    EXPECT_NEAR(camera.GetInverseWorldMatrix()(2, 3), 3.0f, 1e-5f);
}

TEST_F(ShadowMaps, RecordsFollowTheLightTypeAndPersist)
{
    TestLight light(nLightType::Spot, nVector(0.0f, 0.0f, 0.0f), 2);
    ASSERT_TRUE(renderer.PrepareLightShadow(light, false, view));
    ASSERT_EQ(light.data->GetShadowRecordCount(), 1u);
    const nLightRenderData::ShadowRecord* spotRecords = light.data->GetShadowRecords();
    ASSERT_TRUE(renderer.PrepareLightShadow(light, false, view));
    // A second prepare of the same type keeps the same record array instead of reallocating it.
    EXPECT_EQ(light.data->GetShadowRecords(), spotRecords);
    light.parameters.type = nLightType::Point;
    // Changing the type to Point rebuilds the records as six faces, each with its own shadow data.
    ASSERT_TRUE(renderer.PrepareLightShadow(light, false, view));
    EXPECT_EQ(light.data->GetShadowRecordCount(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_NE(light.data->GetShadowRecords()[i].shadowData, nullptr);
}

TEST_F(ShadowMaps, LightsWithoutAValidRangeAreNotPrepared)
{
    struct Case
    {
        const char* name;
        nLightType type;
        void (*edit)(nLightParameters&, nLightJobView&);
    };
    const Case cases[] = {
        {"spot range at near", nLightType::Spot, [](nLightParameters& p, nLightJobView&) { p.volumeRange = p.nearDistance; }},
        {"spot near 0", nLightType::Spot, [](nLightParameters& p, nLightJobView&) { p.nearDistance = 0.0f; }},
        {"spot range NaN", nLightType::Spot, [](nLightParameters& p, nLightJobView&) { p.volumeRange = kNaN; }},
        {"spot range infinite", nLightType::Spot,
         [](nLightParameters& p, nLightJobView&) { p.volumeRange = std::numeric_limits<float>::infinity(); }},
        {"parallel view near 0", nLightType::Parallel, [](nLightParameters&, nLightJobView& v) { v.nearDistance = 0.0f; }},
        {"parallel range at near", nLightType::Parallel, [](nLightParameters& p, nLightJobView&) { p.shadowRange = 1.0f; }},
        {"parallel range NaN", nLightType::Parallel, [](nLightParameters& p, nLightJobView&) { p.shadowRange = kNaN; }},
        {"no render data", nLightType::Point, [](nLightParameters&, nLightJobView&) {}},
    };
    for (const Case& c : cases)
    {
        TestLight light(c.type, nVector(0.0f, 0.0f, 0.0f), 2);
        // The edit may change the shared view's near distance, so it is saved and put back after
        // each case.
        const float nearDistance = view.nearDistance;
        c.edit(light.parameters, view);
        // This case needs the light to have no render data, so its data is dropped before
        // preparing.
        if (std::string(c.name) == "no render data")
            light.data.reset();
        EXPECT_FALSE(renderer.PrepareLightShadow(light, false, view)) << c.name;
        view.nearDistance = nearDistance;
        // When render data exists, a refused light is left with no records.
        if (light.data)
        {
            EXPECT_EQ(light.data->GetShadowRecordCount(), 0u) << c.name;
        }
    }
}

TEST_F(ShadowMaps, ValidDegenerateFieldsGiveFiniteMatrices)
{
    TestLight spot(nLightType::Spot, nVector(0.0f, 0.0f, 0.0f), 2);
    // A zero cone is still valid and is clamped to the minimum half-angle, like the projection
    // test's second case.
    spot.parameters.coneAngle = 0.0f;
    spot.parameters.edgeAngle = 0.0f;
    TestLight wide(nLightType::Spot, nVector(0.0f, 0.0f, 0.0f), 2);
    wide.parameters.coneAngle = 2.0f;
    TestLight sun(nLightType::Parallel, nVector(0.0f, 0.0f, 0.0f), 2);
    // A NaN distribution is treated as 0, giving even splits, so preparation still succeeds.
    sun.parameters.shadowDistribution = kNaN;
    for (TestLight* light : {&spot, &wide, &sun})
    {
        ASSERT_TRUE(renderer.PrepareLightShadow(*light, false, view));
        for (uint32_t i = 0; i < light->data->GetShadowRecordCount(); ++i)
            for (float value : light->data->GetShadowRecords()[i].shadowMatrix.m)
                EXPECT_TRUE(std::isfinite(value));
    }
}

TEST_F(ShadowMaps, SizeIsClampedToWhatTheDeviceTakes)
{
    // This is the largest texture the recording device reports, which becomes the upper clamp.
    renderer.maxTextureSizeAnswer = 8192;
    struct Case
    {
        int key;
        uint32_t size;
        const char* line;
    };
    // Sizes below 16 become 16 and sizes above the device's 8192 become 8192. Each clamped size
    // logs one line naming the value asked for.
    const Case cases[] = {
        {2048, 2048, nullptr},
        {0, 16, "[*] Shadow map size 0 out of range, using 16."},
        {-5, 16, "[*] Shadow map size -5 out of range, using 16."},
        {1000000, 8192, "[*] Shadow map size 1000000 out of range, using 8192."},
    };
    for (const Case& c : cases)
    {
        const std::string created =
            "Creating shadow maps (" + std::to_string(c.size) + "x" + std::to_string(c.size) + ").";
        // Counts are taken before setting the key, so each case checks for exactly one new
        // creation line and one new refusal.
        const int before = log.Count(created);
        const int refusals = c.line ? log.Count(c.line) : 0;
        SetKey("ShadowMapping:Size", nVariant(c.key));
        // Setting the key sends a batch-complete, which rebuilds the map at the clamped size
        // straight away.
        EXPECT_EQ(renderer.GetShadowMapSize(), c.size) << c.key;
        ASSERT_NE(renderer.GetShadowMapTexture(), nullptr);
        EXPECT_EQ(renderer.GetShadowMapTexture()->GetWidth(), c.size);
        EXPECT_EQ(log.Count(created), before + 1);
        if (c.line)
        {
            EXPECT_EQ(log.Count(c.line), refusals + 1) << log.All();
        }
    }
}

TEST_F(ShadowMaps, SwitchingOnARendererSetUpWithoutShadowsMakesTheTarget)
{
    nRecordingGPURenderer off;
    // Recording is off so that opening and setting up leave no trace.
    off.recording = false;
    const nVariant no(false);
    // The key is set before Open and Setup, so setup runs with shadow mapping off.
    off.GetRegistry().SetKey("ShadowMapping:Enable", &no);
    ASSERT_TRUE(off.Open(64, 64, 32, false, nullptr));
    ASSERT_TRUE(off.Setup(true));
    EXPECT_EQ(off.GetShadowTarget(), nullptr);
    EXPECT_EQ(off.GetShadowMapTexture(), nullptr);
    const nVariant yes(true);
    off.GetRegistry().SetKey("ShadowMapping:Enable", &yes);
    // Only the batch-complete applies the change; that is when the target and texture are created.
    off.GetRegistry().SendBatchComplete();
    ASSERT_NE(off.GetShadowTarget(), nullptr);
    ASSERT_NE(off.GetShadowMapTexture(), nullptr);
    // The shadow map texture is the target's depth attachment, so the shadow pass writes depth
    // into it.
    EXPECT_EQ(off.GetShadowTarget()->GetDepthAttachment(), off.GetShadowMapTexture());
}

class ShadowSwitch : public LightFrame
{
};

TEST_F(ShadowSwitch, SwitchedAtRunTimeTheLightsFollow)
{
    TestLight spot(nLightType::Spot, nVector(0.0f, 0.0f, -5.0f), 2);
    environment.lights = {&spot};
    SetKey("ShadowMapping:Enable", nVariant(false));
    EXPECT_EQ(renderer.GetShadowMapTexture(), nullptr);
    Frame();
    Lines trace = ForwardTrace();
    // With shadows off, the forward pass uses the program labelled v7 once and never v8.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "Program v7"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "Program v8"), 0);

    SetKey("ShadowMapping:Enable", nVariant(true));
    ASSERT_NE(renderer.GetShadowMapTexture(), nullptr);
    ASSERT_NE(renderer.GetShadowTarget(), nullptr);
    EXPECT_EQ(renderer.GetShadowTarget()->GetDepthAttachment(), renderer.GetShadowMapTexture());
    // Clearing the calls keeps the trace of the first frame out of the second.
    renderer.ClearCalls();
    Frame();
    trace = ForwardTrace();
    // After switching on, the same light is drawn with the program labelled v8.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "Program v8"), 1);
}

} // namespace
