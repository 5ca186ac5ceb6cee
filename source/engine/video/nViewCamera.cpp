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
    return nearDistance + (margin > 1e-3f ? margin : 1e-3f);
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
    const nLightParameters& p = light.GetLightParameters();
    SetWorldMatrix(light.GetWorldMatrix());
    m_orthographic = false;
    m_near = p.nearDistance;
    m_far = p.volumeRange;
    SetZoomFromHalfAngle(p.coneAngle + p.edgeAngle);
}

float nViewCamera::SafeNear() const
{
    return std::isfinite(m_near) ? m_near : kDefaultNear;
}

void nViewCamera::ComputeProjectionMatrix(const float viewport[4], nMatrix4& out)
{
    (void)viewport;
    out = nMatrix4();
    const float nearDistance = SafeNear();
    const float farDistance = EffectiveFar(nearDistance, m_far);
    const float depth = farDistance - nearDistance;
    if (m_orthographic)
    {
        out.m[0] = 2.0f / PositiveSizeOrOne(m_orthoWidth);
        out.m[5] = 2.0f / PositiveSizeOrOne(m_orthoHeight);
        out.m[10] = 1.0f / depth;
        out.m[11] = -nearDistance / depth;
        out.m[15] = 1.0f;
        return;
    }
    const float zoom = m_zoom > kMaxZoom ? kMaxZoom : m_zoom;
    out.m[0] = zoom;
    out.m[5] = zoom;
    out.m[10] = farDistance / depth;
    out.m[11] = -nearDistance * farDistance / depth;
    out.m[14] = 1.0f;
    out.m[15] = 0.0f;
}

void nViewCamera::ComputeFrustum(const float viewport[4], float nearDistance, float farDistance, nFrustum& out)
{
    (void)viewport;
    if (nearDistance < 0.0f || !std::isfinite(nearDistance))
        nearDistance = SafeNear();
    if (farDistance < 0.0f || !std::isfinite(farDistance))
        farDistance = m_far;
    farDistance = EffectiveFar(nearDistance, farDistance);
    if (m_orthographic)
        out.SetOrthographic(&m_world, PositiveSizeOrOne(m_orthoWidth), PositiveSizeOrOne(m_orthoHeight),
                            nearDistance, farDistance, 1.0f, 1.0f);
    else
        out.SetPerspective(&m_world, 2.0f * std::atan(1.0f / m_zoom), nearDistance, farDistance, 1.0f, 1.0f);
    if (&out != &m_frustum)
        m_frustum = out;
    m_frustumComputed = true;
}
