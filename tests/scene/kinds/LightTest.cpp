/*
 * Tests how nLight lights a single point. ComputeLighting reports whether the point is lit and
 * writes diffuse and specular factors. ComputeLightColors turns those factors into colours. Update
 * builds the light's frustum. Most cases place the point on a ray from the origin, measured from
 * the +Z axis, and set only the parameters under test on a default light.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scene/nLight.h"
#include "../../support/TestNumbers.h"

namespace {

// Degrees to radians, e.g. 45 × kDegree is about 0.785.
constexpr float kDegree = kPi / 180.0f;

// A light at the origin looking down +Z (its axis), lighting points on the
// plane z = 5 seen from the light (normal toward it).
struct LightingCase
{
    const char* name;
    nLightType type;
    float range;
    // Angle from +Z toward +X in the XZ plane, so 0 puts the point straight down the axis.
    float offAxisDegrees; // where the point lies, seen from the light
    float distance;
    nVector normal;
    bool lit;
    // Only checked when lit is true; unlit cases are judged by the return value alone.
    float expectedDiffuse;
};

TEST(LightLighting, FactorsByRangeConeAndFacing)
{
    // The default normal for points on +Z; it points back at the light at the origin, so facing
    // never lowers these cases.
    const nVector facing(0.0f, 0.0f, -1.0f);
    // The point rows fit a linear fall-off of 1 - distance/range (5 of 10 gives 0.5), with no
    // light at or past the range, and no fall-off when the range is 0 or negative. In the spot
    // rows, 45° lies between full light at 29° and none at 61°, and gets 0.5. The parallel rows
    // ignore the distance but not the facing.
    const LightingCase cases[] = {
        {"range half way", nLightType::Point, 10.0f, 0.0f, 5.0f, facing, true, 0.5f},
        {"at the range", nLightType::Point, 10.0f, 0.0f, 10.0f, facing, false, 0.0f},
        {"beyond the range", nLightType::Point, 10.0f, 0.0f, 20.0f, facing, false, 0.0f},
        {"no range", nLightType::Point, 0.0f, 0.0f, 1.0e6f, facing, true, 1.0f},
        {"negative range is none", nLightType::Point, -10.0f, 0.0f, 100.0f, facing, true, 1.0f},
        {"facing away", nLightType::Point, 0.0f, 0.0f, 5.0f, nVector(0.0f, 0.0f, 1.0f), false, 0.0f},
        {"spot inside cone", nLightType::Spot, 0.0f, 29.0f, 5.0f, facing, true, 1.0f},
        {"spot edge half", nLightType::Spot, 0.0f, 45.0f, 5.0f, facing, true, 0.5f},
        {"spot beyond edge", nLightType::Spot, 0.0f, 61.0f, 5.0f, facing, false, 0.0f},
        {"parallel ignores distance", nLightType::Parallel, 10.0f, 0.0f, 1000.0f, facing, true, 1.0f},
        {"parallel facing away", nLightType::Parallel, 0.0f, 0.0f, 5.0f, nVector(0.0f, 0.0f, 1.0f), false, 0.0f},
    };
    for (const LightingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        nLight light;
        light.GetParameters().type = c.type;
        light.GetParameters().range = c.range;
        light.GetParameters().diffuseIntensity = 1.0f;
        const float angle = c.offAxisDegrees * kDegree;
        // Example: 45° at distance 5 gives (3.536, 0, 3.536).
        const nVector point(c.distance * std::sin(angle), 0.0f, c.distance * std::cos(angle));
        // Facing the light: the normal points back along the light vector.
        const nVector normal = c.type == nLightType::Spot ? nVector(-point.x, 0.0f, -point.z).Normalize() : c.normal;
        // -1 is a marker value, so a lit case that never wrote the factor would fail the
        // comparison.
        float diffuse = -1.0f;
        EXPECT_EQ(light.ComputeLighting(point, normal, &diffuse, nullptr, nullptr, 0.5f, false), c.lit);
        if (c.lit)
        {
            EXPECT_NEAR(diffuse, c.expectedDiffuse, 1e-4f);
        }
    }
}

// Diffuse intensity 3 at half the range gives 3 × 0.5 = 1.5. A second call with both outputs null
// is expected to report unlit.
TEST(LightLighting, IntensityAndOutputs)
{
    nLight light;
    light.GetParameters().diffuseIntensity = 3.0f;
    light.GetParameters().range = 10.0f;
    float diffuse = 0.0f, specular = -1.0f;
    const nVector view(0.0f, 0.0f, 1.0f);
    // Default specular intensity 0: no specular.
    ASSERT_TRUE(light.ComputeLighting(nVector(0, 0, 5), nVector(0, 0, -1), &diffuse, &specular, &view, 0.5f, false));
    EXPECT_NEAR(diffuse, 1.5f, 1e-5f);
    EXPECT_EQ(specular, 0.0f);
    EXPECT_FALSE(light.ComputeLighting(nVector(0, 0, 5), nVector(0, 0, -1), nullptr, nullptr, &view, 0.5f, false));
}

// Each position is checked both with the mirror direction and with the half vector (the last
// argument), and both must give the full specular intensity of 2.
TEST(LightLighting, SpecularMirrorAndHalfVector)
{
    nLight light;
    light.GetParameters().specularIntensity = 2.0f;
    // Light straight above a floor; the viewer looks straight down: the
    // mirror direction meets the light exactly.
    light.SetPosition(nVector(0.0f, 10.0f, 0.0f));
    const nVector up(0.0f, 1.0f, 0.0f);
    const nVector down(0.0f, -1.0f, 0.0f);
    for (bool half : {false, true})
    {
        float specular = 0.0f;
        ASSERT_TRUE(light.ComputeLighting(nVector(), up, nullptr, &specular, &down, 0.5f, half));
        EXPECT_NEAR(specular, 2.0f, 1e-4f) << half;
        // Viewed at a grazing slant the highlight (power 48) all but vanishes.
        const nVector slant = nVector(1.0f, -0.2f, 0.0f).Normalize();
        ASSERT_TRUE(light.ComputeLighting(nVector(), up, nullptr, &specular, &slant, 0.5f, half));
        EXPECT_LT(specular, 0.2f) << half;
        // Checked for both modes: a dim highlight still must never go below zero.
        EXPECT_GE(specular, 0.0f);
    }
}

// The colour checks include alpha, which is scaled like r and g (1 × 2 × 2 = 4). A normal facing
// away gives black with alpha left at 1.
TEST(LightLighting, ColorsScaleEveryComponent)
{
    nLight light;
    light.GetParameters().diffuse = nColor(1.0f, 0.5f, 0.25f, 1.0f);
    light.GetParameters().diffuseIntensity = 2.0f;
    nColor diffuse, specular;
    light.ComputeLightColors(nVector(0, 0, 5), nVector(0, 0, -1), nullptr, 0.5f, false, diffuse, specular);
    // Factor 2 (intensity in it) times intensity 2.
    EXPECT_FLOAT_EQ(diffuse.r, 4.0f);
    EXPECT_FLOAT_EQ(diffuse.g, 2.0f);
    EXPECT_FLOAT_EQ(diffuse.a, 4.0f);
    light.ComputeLightColors(nVector(0, 0, 5), nVector(0, 0, 1), nullptr, 0.5f, false, diffuse, specular);
    EXPECT_EQ(diffuse, nColor(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(specular, nColor(0.0f, 0.0f, 0.0f, 1.0f));
}

// Zero cone and edge angles, a negative range, and a point at the light's own position must not
// yield NaN or infinity. Any lit result must be finite with diffuse at most 1. Update must still
// produce finite frustum planes.
TEST(LightDegenerate, ResultsFiniteOrUnlit)
{
    const struct
    {
        const char* name;
        float cone, edge, range;
        nVector point;
    } table[] = {
        {"cone and edge 0, on axis", 0.0f, 0.0f, 0.0f, nVector(0, 0, 5)},
        {"cone and edge 0, off axis", 0.0f, 0.0f, 0.0f, nVector(1, 0, 5)},
        {"negative range", kPi / 6, kPi / 6, -5.0f, nVector(0, 0, 50)},
        {"point at the light", kPi / 6, kPi / 6, 10.0f, nVector(0, 0, 0)},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.name);
        nLight light;
        light.GetParameters().type = nLightType::Spot;
        light.GetParameters().coneAngle = row.cone;
        light.GetParameters().edgeAngle = row.edge;
        light.GetParameters().range = row.range;
        light.GetParameters().specularIntensity = 1.0f;
        float diffuse = 0.0f, specular = 0.0f;
        const nVector view(0.0f, 0.0f, 1.0f);
        if (light.ComputeLighting(row.point, nVector(0, 0, -1), &diffuse, &specular, &view, 0.5f, true))
        {
            EXPECT_TRUE(std::isfinite(diffuse));
            EXPECT_TRUE(std::isfinite(specular));
            EXPECT_LE(diffuse, 1.0f);
        }
        // Update is run after the lighting call, so the frustum is built from the same degenerate
        // parameters.
        light.Update();
        for (const nPlane& plane : light.GetFrustum().planes)
            EXPECT_TRUE(std::isfinite(plane.d) && std::isfinite(plane.normal.x));
    }
}

// Cone 20° plus edge 10° fits a half angle of 30°. A point 25° off axis at depth 10 lies inside
// it, and one at 35° lies outside. volumeRange 50 cuts off the point at depth 60.
TEST(LightUpdate, SpotFrustumFollowsTheCone)
{
    nLight light;
    light.GetParameters().type = nLightType::Spot;
    light.GetParameters().coneAngle = 20.0f * kDegree;
    light.GetParameters().edgeAngle = 10.0f * kDegree;
    light.GetParameters().volumeRange = 50.0f;
    light.Update();
    const nFrustum& frustum = light.GetFrustum();
    EXPECT_TRUE(frustum.ContainsPoint(nVector(10.0f * std::tan(25.0f * kDegree), 0.0f, 10.0f)));
    EXPECT_FALSE(frustum.ContainsPoint(nVector(10.0f * std::tan(35.0f * kDegree), 0.0f, 10.0f)));
    EXPECT_FALSE(frustum.ContainsPoint(nVector(0.0f, 0.0f, 60.0f)));
}

} // namespace
