/*
 * Checks nCamera's lens against fixed numbers: projection matrix elements for each lens and aspect
 * rule, the clamps on field of view and zoom, the mapping from world to screen and back, frustum
 * planes, and finite results from degenerate viewports, lenses and spot lights. Each test builds
 * fresh cameras. TurnedCamera gives a shared pose at (1, 2, 3) looking along world +X, so screen
 * centre and depth checks can be read off the X axis. The last test requires nCamera and
 * nViewCamera, set up from one spot light, to project and cull the same way.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "../SceneTestSupport.h"
#include "scene/nCamera.h"
#include "scene/nLight.h"
#include "video/nViewCamera.h"
#include "../../support/TestNumbers.h"

namespace {

// Shared viewport whose 600/800 = 0.75 ratio scales the fit-to-Y x element, e.g. 3.2 * 0.75 = 2.4.
const float kViewport800x600[4] = {0.0f, 0.0f, 800.0f, 600.0f};

// True only when every element of m.m is finite; a single NaN or infinity fails it.
bool AllFinite(const nMatrix4& m)
{
    for (float v : m.m)
    {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

// One lens setup and its expected elements 0, 5, 10, 11, 14 and 15; the loop below requires every
// other listed element to be exactly zero.
struct ProjectionCase
{
    const char* name;
    bool orthographic;
    bool fitToY;
    float aspect;
    float expected0, expected5, expected10, expected11, expected14, expected15;
};

TEST(CameraProjection, ElementsFollowTheLensAndAspectRule)
{
    // near 0.1, far 50000: perspective depth row far/(far-near), -near*far/(far-near).
    const float f = 50000.0f, n = 0.1f;
    // Aspect -1 leaves the ratio to the viewport. Fit y gives m[0] = 3.2 * 0.75 = 2.4 with m[5] =
    // 3.2, while fit x keeps m[0] = 3.2 and raises m[5] to 3.2 * 4/3. An own aspect of 0.5 gives
    // m[0] = 1.6. The orthographic 4 x 2 size gives m[0] = 2/4 * 0.75 = 0.375 and m[5] = 1, with
    // m[14] = 0 and m[15] = 1 where perspective has 1 and 0.
    const ProjectionCase cases[] = {
        {"perspective fit y", false, true, -1.0f, 3.2f * 0.75f, 3.2f, f / (f - n), -n * f / (f - n), 1.0f, 0.0f},
        {"perspective fit x", false, false, -1.0f, 3.2f, 3.2f * 4.0f / 3.0f, f / (f - n), -n * f / (f - n), 1.0f, 0.0f},
        {"perspective own aspect", false, true, 0.5f, 1.6f, 3.2f, f / (f - n), -n * f / (f - n), 1.0f, 0.0f},
        {"orthographic fit y", true, true, -1.0f, 2.0f / 4.0f * 0.75f, 2.0f / 2.0f, 1.0f / (f - n), -n / (f - n), 0.0f, 1.0f},
    };
    for (const ProjectionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        nCamera camera;
        camera.SetOrthographic(c.orthographic);
        // The orthographic size is set in every case; the perspective rows show that it leaves
        // their elements alone.
        camera.SetOrthographicSize(4.0f, 2.0f);
        camera.SetFitToYAxis(c.fitToY);
        camera.SetAspect(c.aspect);
        nMatrix4 m;
        camera.ComputeProjectionMatrix(kViewport800x600, m);
        EXPECT_NEAR(m.m[0], c.expected0, 1e-5f);
        EXPECT_NEAR(m.m[5], c.expected5, 1e-5f);
        EXPECT_NEAR(m.m[10], c.expected10, 1e-6f);
        EXPECT_NEAR(m.m[11], c.expected11, 1e-5f);
        // Exact comparison, because these are plain 0 or 1 values.
        EXPECT_EQ(m.m[14], c.expected14);
        EXPECT_EQ(m.m[15], c.expected15);
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13})
            EXPECT_EQ(m.m[i], 0.0f) << "element " << i;
    }
}

TEST(CameraProjection, FieldOfViewAndZoomLimits)
{
    nCamera camera;
    // Default lens: a zoom of 3.2 corresponds to a field of 2 * atan(1/3.2), about 0.6058 radians.
    EXPECT_NEAR(camera.GetFieldOfView(), 2.0f * std::atan(1.0f / 3.2f), 1e-6f);
    EXPECT_NEAR(camera.GetFieldOfView(), 0.6058f, 1e-4f);

    // Field of view is clamped. Zero and negative values rise to pi/360, pi and anything larger
    // drop to 3.140720, and pi/2 is kept.
    const struct
    {
        float fov;
        float expectedFov;
    } table[] = {
        {0.0f, kPi / 360.0f}, {-1.0f, kPi / 360.0f}, {kPi, 3.140720f}, {10.0f, 3.140720f}, {kPi / 2.0f, kPi / 2.0f}};
    for (const auto& row : table)
    {
        camera.SetFieldOfView(row.fov);
        // The widest field gives a zoom below 0.1, which is raised.
        const float zoom = std::max(0.1f, 1.0f / std::tan(row.expectedFov / 2.0f));
        // Zoom is 1/tan(fov/2), so pi/2 gives 1 and pi/360 gives about 229; the tolerance scales
        // with the value.
        EXPECT_NEAR(camera.GetZoomFactor(), zoom, zoom * 1e-4f) << row.fov;
    }
    // SetZoomFactor applies the same 0.1 floor directly, and after a NaN the zoom still reads 0.1.
    camera.SetZoomFactor(0.01f);
    EXPECT_FLOAT_EQ(camera.GetZoomFactor(), 0.1f);
    camera.SetZoomFactor(std::nanf(""));
    EXPECT_FLOAT_EQ(camera.GetZoomFactor(), 0.1f);
}

// A camera at (1, 2, 3) turned a quarter about Y: it looks along world +X.
nCamera& TurnedCamera(nCamera& camera)
{
    camera.SetPosition(nVector(1.0f, 2.0f, 3.0f));
    camera.SetRotation(nVector(0.0f, kPi / 2.0f, 0.0f));
    return camera;
}

TEST(CameraScreenMapping, WorldToScreenToWorldRoundTrips)
{
    const struct
    {
        bool fitToY;
        float viewport[4];
        nVector local; // in camera space
    } table[] = {
        {true, {0, 0, 800, 600}, nVector(0.3f, -0.2f, 5.0f)},
        {false, {0, 0, 800, 600}, nVector(-1.0f, 0.5f, 12.0f)},
        {true, {100, 50, 420, 690}, nVector(0.25f, 0.75f, 2.0f)},
        {true, {0, 0, 800, 600}, nVector(0.0f, 0.0f, 0.5f)},
    };
    for (const auto& row : table)
    {
        nCamera camera;
        TurnedCamera(camera);
        camera.SetFitToYAxis(row.fitToY);
        // Placing the point through the camera matrix makes local.z its depth, which ScreenToWorld
        // takes back to recover the same world point.
        const nVector world = nMatrix4::TransformPoint(camera.GetMatrix(), row.local);
        nVector screen;
        ASSERT_TRUE(camera.WorldToScreen(row.viewport, world, screen, true));
        const nVector back = camera.ScreenToWorld(row.viewport, screen.x, screen.y, row.local.z);
        scenetest::ExpectVectorNear(back, world, 1e-4f);
        // ScreenToWorld returns a point with w set to 1.
        EXPECT_EQ(back.w, 1.0f);
    }
}

TEST(CameraScreenMapping, AxisCentreAndBehind)
{
    nCamera camera;
    TurnedCamera(camera);
    nVector screen;
    // Points on the view axis at tiny, unit and large depths all land at the centre, so depth does
    // not shift them.
    for (float depth : {0.01f, 1.0f, 1000.0f})
    {
        ASSERT_TRUE(camera.WorldToScreen(kViewport800x600, nVector(1.0f + depth, 2.0f, 3.0f), screen, true));
        EXPECT_NEAR(screen.x, 0.5f, 1e-5f);
        EXPECT_NEAR(screen.y, 0.5f, 1e-5f);
    }
    // x = 0 is one unit behind the camera and x = 1 is its own position; both report failure
    // instead of a screen point.
    EXPECT_FALSE(camera.WorldToScreen(kViewport800x600, nVector(0.0f, 2.0f, 3.0f), screen, true));
    EXPECT_FALSE(camera.WorldToScreen(kViewport800x600, nVector(1.0f, 2.0f, 3.0f), screen, true));
    // Up in the world is up on screen (smaller y).
    ASSERT_TRUE(camera.WorldToScreen(kViewport800x600, nVector(5.0f, 3.0f, 3.0f), screen, true));
    EXPECT_LT(screen.y, 0.5f);
    // Screen centre at depth 7 maps back to the camera position plus 7 along +X: (1 + 7, 2, 3).
    scenetest::ExpectVectorNear(camera.ScreenToWorld(kViewport800x600, 0.5f, 0.5f, 7.0f), nVector(8.0f, 2.0f, 3.0f),
                                1e-4f);
}

// The parent's scale (2, 3, 0.5) must not reach the camera's axes: each of the three columns of
// its matrix keeps length 1 after rotation.
TEST(CameraUpdate, ParentScaleLeavesUnitAxes)
{
    nItem parent;
    parent.SetScale(nVector(2.0f, 3.0f, 0.5f));
    nCamera camera;
    camera.SetParent(&parent);
    camera.SetRotation(nVector(0.3f, 0.7f, 0.1f));
    const nMatrix4& m = camera.GetMatrix();
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(m.GetColumn(c).Length(), 1.0f, 1e-5f) << "column " << c;
    // The inverse follows the normalised matrix (a uniform scale keeps the
    // axes orthogonal, so the inverse is exact).
    parent.SetScale(nVector(4.0f, 4.0f, 4.0f));
    const nMatrix4 scaled = camera.GetMatrix();
    EXPECT_NEAR(scaled.GetColumn(0).Length(), 1.0f, 1e-5f);
    // Inverse times matrix gives identity, so the inverse matches the normalised matrix and not
    // the scaled one.
    scenetest::ExpectMatrixNear(camera.GetInverseMatrix() * scaled, nMatrix4(), 1e-5f);
}

TEST(CameraFrustum, ContainsWhatProjectsOnScreen)
{
    nCamera camera;
    TurnedCamera(camera);
    nFrustum frustum;
    // Near and far of -1 are passed instead of explicit distances; the call with 5 and 20 below
    // shows that explicit ones move the planes.
    camera.ComputeFrustum(kViewport800x600, -1.0f, -1.0f, frustum);
    EXPECT_TRUE(frustum.ContainsPoint(nVector(10.0f, 2.0f, 3.0f)));
    EXPECT_FALSE(frustum.ContainsPoint(nVector(-10.0f, 2.0f, 3.0f)));
    // Just inside and just outside the top edge at depth 10 (half height 10/3.2).
    EXPECT_TRUE(frustum.ContainsPoint(nVector(11.0f, 2.0f + 10.0f / 3.2f - 0.05f, 3.0f)));
    EXPECT_FALSE(frustum.ContainsPoint(nVector(11.0f, 2.0f + 10.0f / 3.2f + 0.05f, 3.0f)));
    // Nearer than a given near distance is outside.
    camera.ComputeFrustum(kViewport800x600, 5.0f, 20.0f, frustum);
    // Depths 3 and 29 fall before 5 and past 20, while depth 9 lies between them.
    EXPECT_FALSE(frustum.ContainsPoint(nVector(4.0f, 2.0f, 3.0f)));
    EXPECT_FALSE(frustum.ContainsPoint(nVector(30.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(frustum.ContainsPoint(nVector(10.0f, 2.0f, 3.0f)));
    // After ComputeFrustum the camera also provides a culling frustum.
    ASSERT_NE(camera.GetCullingFrustum(), nullptr);
}

TEST(CameraDegenerate, ResultsStayFinite)
{
    // A 0 x 0 viewport, and one with its corner values swapped.
    const float empty[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float inverted[4] = {800.0f, 600.0f, 0.0f, 0.0f};
    struct Case
    {
        const char* name;
        const float* viewport;
        float zoom, nearDistance, farDistance, orthoSize;
        bool orthographic;
    };
    // Each row breaks one input: viewport size, zoom, near/far order or orthographic size. The
    // last row combines an empty viewport, far equal to near and a negative orthographic size.
    const Case cases[] = {
        {"0x0 viewport", empty, 3.2f, 0.1f, 100.0f, 1.0f, false},
        {"inverted viewport", inverted, 3.2f, 0.1f, 100.0f, 1.0f, false},
        {"zoom 0", kViewport800x600, 0.0f, 0.1f, 100.0f, 1.0f, false},
        {"far equals near", kViewport800x600, 3.2f, 5.0f, 5.0f, 1.0f, false},
        {"far before near", kViewport800x600, 3.2f, 5.0f, 1.0f, 1.0f, false},
        {"orthographic size 0", kViewport800x600, 3.2f, 0.1f, 100.0f, 0.0f, true},
        {"orthographic far equals near", empty, 3.2f, 1.0f, 1.0f, -2.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        nCamera camera;
        // SetStoredZoom keeps 0 as given, unlike SetZoomFactor's 0.1 floor, so the projection
        // itself has to cope with a zero zoom.
        camera.SetStoredZoom(c.zoom);
        camera.SetNearDistance(c.nearDistance);
        camera.SetFarDistance(c.farDistance);
        camera.SetOrthographic(c.orthographic);
        camera.SetOrthographicSize(c.orthoSize, c.orthoSize);
        nMatrix4 m;
        camera.ComputeProjectionMatrix(c.viewport, m);
        EXPECT_TRUE(AllFinite(m));
        nFrustum frustum;
        camera.ComputeFrustum(c.viewport, -1.0f, -1.0f, frustum);
        for (const nPlane& plane : frustum.planes)
        {
            EXPECT_TRUE(std::isfinite(plane.normal.x) && std::isfinite(plane.normal.y) &&
                        std::isfinite(plane.normal.z) && std::isfinite(plane.d));
        }
        nVector screen;
        // WorldToScreen may refuse a degenerate setup; only a screen point it does report has to
        // be finite.
        if (camera.WorldToScreen(c.viewport, nVector(0.1f, 0.1f, 10.0f), screen, true))
        {
            EXPECT_TRUE(std::isfinite(screen.x) && std::isfinite(screen.y));
        }
        const nVector back = camera.ScreenToWorld(c.viewport, 0.2f, 0.7f, 3.0f);
        EXPECT_TRUE(std::isfinite(back.x) && std::isfinite(back.y) && std::isfinite(back.z));
        // Stored values are kept as set.
        EXPECT_EQ(camera.GetZoomFactor(), c.zoom);
        EXPECT_EQ(camera.GetFarDistance(), c.farDistance);
        EXPECT_EQ(camera.GetOrthographicWidth(), c.orthoSize);
    }
}

TEST(CameraDegenerate, SpotLightPlacement)
{
    // Zoom for a spot cone. A pi/6 cone with a pi/6 edge gives 1/tan(pi/3), about 0.577. A zero or
    // negative cone falls to 1/tan(1e-4), and a cone of pi reaches the 0.1 zoom floor.
    const struct
    {
        float cone, edge;
        float expectedZoom;
    } table[] = {
        {kPi / 6.0f, kPi / 6.0f, 1.0f / std::tan(kPi / 3.0f)},
        {0.0f, 0.0f, 1.0f / std::tan(1e-4f)},
        {-1.0f, 0.0f, 1.0f / std::tan(1e-4f)},
        {kPi, kPi, 0.1f},
    };
    for (const auto& row : table)
    {
        nLight light;
        light.GetParameters().type = nLightType::Spot;
        light.GetParameters().coneAngle = row.cone;
        light.GetParameters().edgeAngle = row.edge;
        light.GetParameters().nearDistance = 0.5f;
        light.GetParameters().volumeRange = 40.0f;
        light.SetPosition(nVector(0.0f, 10.0f, 0.0f));
        light.SetRotation(nVector(kPi / 2.0f, 0.0f, 0.0f));
        nCamera camera;
        camera.SetupFromSpotLight(light);
        EXPECT_TRUE(std::isfinite(camera.GetZoomFactor()));
        EXPECT_NEAR(camera.GetZoomFactor(), row.expectedZoom, row.expectedZoom * 1e-3f) << row.cone;
        // Aspect is 1, near comes from the light's nearDistance and far from its volumeRange; the
        // camera takes the light's whole matrix.
        EXPECT_EQ(camera.GetAspect(), 1.0f);
        EXPECT_EQ(camera.GetNearDistance(), 0.5f);
        EXPECT_EQ(camera.GetFarDistance(), 40.0f);
        scenetest::ExpectMatrixNear(camera.GetMatrix(), light.GetMatrix(), 1e-5f);
    }
}

// The renderer's shadow cameras and the scene camera share one lens: on the
// same spot light (and a square viewport) they must project and cull alike,
// degenerate cones and ranges included.
TEST(CameraDegenerate, SceneAndShadowCamerasAgreeOnASpotLight)
{
    // Rows cover a normal cone, a zero cone, a cone of pi, a range equal to the near distance and
    // a NaN near distance.
    const struct
    {
        float cone, edge, nearDistance, range;
    } table[] = {
        {kPi / 6.0f, kPi / 12.0f, 0.5f, 40.0f},
        {0.0f, 0.0f, 0.5f, 40.0f},
        {kPi, kPi, 0.5f, 40.0f},
        {kPi / 8.0f, 0.1f, 2.0f, 2.0f},  // range at near
        {kPi / 8.0f, 0.1f, NAN, 30.0f},  // no near
    };
    const float square[4] = {0.0f, 0.0f, 256.0f, 256.0f};
    for (const auto& row : table)
    {
        nLight light;
        light.GetParameters().type = nLightType::Spot;
        light.GetParameters().coneAngle = row.cone;
        light.GetParameters().edgeAngle = row.edge;
        light.GetParameters().nearDistance = row.nearDistance;
        light.GetParameters().volumeRange = row.range;
        light.SetPosition(nVector(1.0f, 10.0f, -2.0f));
        light.SetRotation(nVector(kPi / 3.0f, 0.4f, 0.0f));
        // Both cameras are set up after Update, from the same light state.
        light.Update();
        nCamera scene;
        scene.SetupFromSpotLight(light);
        nViewCamera shadow;
        shadow.SetupFromSpotLight(light);
        nMatrix4 a, b;
        scene.ComputeProjectionMatrix(square, a);
        shadow.ComputeProjectionMatrix(square, b);
        EXPECT_TRUE(AllFinite(a)) << row.cone;
        // The scene camera's and the shadow camera's projections must match element by element
        // within 1e-5.
        scenetest::ExpectMatrixNear(a, b, 1e-5f);
        nFrustum fa, fb;
        scene.ComputeFrustum(square, -1.0f, -1.0f, fa);
        shadow.ComputeFrustum(square, -1.0f, -1.0f, fb);
        // Points along and around the cone's axis fall on the same side of both.
        for (int i = -4; i <= 4; ++i)
            for (int d = 0; d <= 8; ++d)
            {
                // A 9 x 9 grid in the light's space. i sweeps across the axis in both directions
                // and d steps from 0 to 48 along it, so the origin, the inside, the cone edge and
                // points past the range are all classified.
                const nVector local(float(i) * 1.5f, float(-i) * 0.7f, float(d) * 6.0f);
                const nVector p = nMatrix4::TransformPoint(light.GetMatrix(), local);
                // A radius of 0 makes ClassifySphere a point test; both frustums must give the
                // same class for every point.
                EXPECT_EQ(fa.ClassifySphere(p, 0.0f), fb.ClassifySphere(p, 0.0f)) << row.cone << " " << i << " " << d;
            }
    }
}

} // namespace
