/*
 * Turns the lens fields into a projection matrix and a frustum, passing each through clamps first:
 * zoom to 0.1..1e6, spot angles inside (0, pi/2), a non-finite near to the default, far strictly
 * beyond near, and non-positive or non-finite ortho sizes to 1. SetWorldMatrix stores the world
 * matrix and its inverse together. A frustum computed through the camera is kept, and only after
 * that does GetCullingFrustum return it. Spot-light setup takes the light's world matrix and
 * derives the lens from the light's parameters.
 */
#include "video/nViewCamera.h"

#include <cmath>

#include "video/nIRenderLight.h"

namespace {

constexpr float kHalfPi = 1.57079633f;
constexpr float kSpotAngleMargin = 1e-4f;
// Beyond this a zoom is a point, and its squares overflow.
constexpr float kMaxZoom = 1e6f;

float PositiveSizeOrOne(float size)
{
    return size > 0.0f && std::isfinite(size) ? size : 1.0f;
}

} // namespace

float nViewCamera::ClampSpotAngle(float angle)
{
    // The negated test also sends NaN to the margin, since every comparison with NaN is false.
    if (!(angle >= kSpotAngleMargin))
        return kSpotAngleMargin;
    return angle > kHalfPi - kSpotAngleMargin ? kHalfPi - kSpotAngleMargin : angle;
}

float nViewCamera::EffectiveFar(float nearDistance, float farDistance)
{
    if (farDistance > nearDistance && std::isfinite(farDistance - nearDistance))
        return farDistance;
    // A small margin keeps 1 / (far - near) finite.
    const float margin = std::fabs(nearDistance) * 1e-3f;
    // Example: near 10 and far 5 give a margin of 0.01, so far becomes 10.01; near 0 gives far
    // 0.001.
    return nearDistance + (margin > 1e-3f ? margin : 1e-3f);
}

float nViewCamera::Lens::EffectiveZoom() const
{
    if (!(zoom >= kMinZoom))
        return kMinZoom;
    return zoom > kMaxZoom ? kMaxZoom : zoom;
}

float nViewCamera::Lens::EffectiveNear() const
{
    return std::isfinite(nearDistance) ? nearDistance : kDefaultNear;
}

float nViewCamera::Lens::FieldOfView() const
{
    return 2.0f * std::atan(1.0f / EffectiveZoom());
}

void nViewCamera::Lens::ComputeProjection(float xScale, float yScale, nMatrix4& out) const
{
    out = nMatrix4();
    const float n = EffectiveNear();
    const float f = EffectiveFar(n, farDistance);
    const float depth = f - n;
    if (orthographic)
    {
        out.m[0] = 2.0f / PositiveSizeOrOne(orthoWidth);
        out.m[5] = 2.0f / PositiveSizeOrOne(orthoHeight);
        // Depth maps as (z - n) / depth, so z = n gives 0 and z = f gives 1.
        out.m[10] = 1.0f / depth;
        out.m[11] = -n / depth;
        out.m[15] = 1.0f;
    }
    else
    {
        const float z = EffectiveZoom();
        out.m[0] = z;
        out.m[5] = z;
        // With w set to view z, dividing f(z - n) / depth by z gives 0 at z = n and 1 at z = f.
        out.m[10] = f / depth;
        out.m[11] = -n * f / depth;
        out.m[14] = 1.0f;
        out.m[15] = 0.0f;
    }
    out.m[0] *= xScale;
    out.m[5] *= yScale;
}

void nViewCamera::Lens::ComputeFrustum(const nMatrix4* world, float n, float f, float xScale, float yScale,
                                       nFrustum& out) const
{
    if (n < 0.0f || !std::isfinite(n))
        n = EffectiveNear();
    if (f < 0.0f || !std::isfinite(f))
        f = farDistance;
    f = EffectiveFar(n, f);
    if (orthographic)
        out.SetOrthographic(world, PositiveSizeOrOne(orthoWidth), PositiveSizeOrOne(orthoHeight), n, f, xScale,
                            yScale);
    else
        out.SetPerspective(world, FieldOfView(), n, f, xScale, yScale);
}

void nViewCamera::Lens::SetupFromSpotLight(const nLightParameters& light)
{
    orthographic = false;
    nearDistance = light.nearDistance;
    farDistance = light.volumeRange;
    // Example: a cone of 0.3 plus an edge of 0.2 rad gives a zoom of cot(0.5), about 1.83.
    SetZoom(1.0f / std::tan(ClampSpotAngle(light.coneAngle + light.edgeAngle)));
}

void nViewCamera::SetWorldMatrix(const nMatrix4& world)
{
    m_world = world;
    m_inverse = nMatrix4::InverseTransform(world);
}

void nViewCamera::SetZoomFromHalfAngle(float angle)
{
    SetZoomFactor(1.0f / std::tan(ClampSpotAngle(angle)));
}

void nViewCamera::SetupFromSpotLight(const nIRenderLight& light)
{
    SetWorldMatrix(light.GetWorldMatrix());
    m_lens.SetupFromSpotLight(light.GetLightParameters());
}

void nViewCamera::ComputeProjectionMatrix(const float viewport[4], nMatrix4& out)
{
    (void)viewport;
    m_lens.ComputeProjection(1.0f, 1.0f, out);
}

void nViewCamera::ComputeFrustum(const float viewport[4], float nearDistance, float farDistance, nFrustum& out)
{
    (void)viewport;
    m_lens.ComputeFrustum(&m_world, nearDistance, farDistance, 1.0f, 1.0f, out);
    // The caller may pass m_frustum itself; the copy is skipped then, and the frustum is marked as
    // computed either way.
    if (&out != &m_frustum)
        m_frustum = out;
    m_frustumComputed = true;
}
