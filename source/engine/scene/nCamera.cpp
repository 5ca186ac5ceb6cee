/*
 * Computes what a camera needs for viewing. The world matrix comes from the item update with its
 * axis columns rescaled to unit length. Projection, frustum and both screen mappings scale the
 * shared lens by the vector from GetAspectScale. The aspect is the camera's own positive finite
 * value, or else the viewport's height over width. ComputeFrustum also stores its result as the
 * culling frustum, and ScreenToWorld updates the item before it uses the matrix.
 */
#include "scene/nCamera.h"

#include <cmath>

#include "scene/nLight.h"

namespace {

// The minimum is half a degree in radians; the maximum stays just under pi, so tan(fov / 2) stays
// finite.
constexpr float kMinFieldOfView = 3.14159265f / 360.0f;
constexpr float kMaxFieldOfView = 3.140720f;

float ViewportWidth(const float viewport[4])
{
    return viewport[2] - viewport[0];
}

float ViewportHeight(const float viewport[4])
{
    return viewport[3] - viewport[1];
}

// Width over height; a minimised (empty) viewport counts as square.
float WidthOverHeight(const float viewport[4])
{
    const float w = ViewportWidth(viewport);
    const float h = ViewportHeight(viewport);
    // w / h can overflow to infinity for a tiny positive height, so the quotient is checked as
    // well as the two sides.
    if (!(w > 0.0f && h > 0.0f) || !std::isfinite(w / h))
        return 1.0f;
    return w / h;
}

} // namespace

void NormalizeAxisColumns(nMatrix4& m)
{
    for (int c = 0; c < 3; ++c)
    {
        const float x = m(0, c), y = m(1, c), z = m(2, c);
        const float length = std::sqrt(x * x + y * y + z * z);
        // A zero or non-finite length would turn the column into NaNs, so such a column is left
        // unchanged.
        if (!(length > 0.0f) || !std::isfinite(length))
            continue;
        m(0, c) = x / length;
        m(1, c) = y / length;
        m(2, c) = z / length;
    }
}

void nCamera::ResetCameraFields()
{
    m_aspect = -1.0f;
    m_fitToYAxis = true;
    m_lens = nViewCamera::Lens();
}

void nCamera::Update()
{
    // The flag is read before the base update runs, so the columns are normalised only on updates
    // that began with a dirty world matrix.
    const bool worldDirty = HasFlag(FlagWorldDirty);
    nItem::Update();
    if (worldDirty)
        NormalizeAxisColumns(WorldMatrixForUpdate());
}

void nCamera::UpdateViewMatrices()
{
    Update();
    UpdateInverseMatrix();
}

void nCamera::SetZoomFactor(float zoom)
{
    m_lens.SetZoom(zoom);
}

float nCamera::GetFieldOfView() const
{
    return m_lens.FieldOfView();
}

void nCamera::SetFieldOfView(float fov)
{
    // No angle to clamp: a NaN would reach the zoom through tan.
    if (std::isnan(fov))
        return;
    if (fov < kMinFieldOfView)
        fov = kMinFieldOfView;
    if (fov > kMaxFieldOfView)
        fov = kMaxFieldOfView;
    // The zoom is 1 / tan(fov / 2): a 90 degree field (pi / 2) gives tan(pi / 4) = 1, so the zoom
    // is 1.
    SetZoomFactor(1.0f / std::tan(fov * 0.5f));
}

float nCamera::EffectiveAspect(const float viewport[4]) const
{
    if (m_aspect > 0.0f && std::isfinite(m_aspect))
        return m_aspect;
    // The viewport ratio is width over height, so its reciprocal is height over width: a 1920 by
    // 1080 viewport gives 0.5625.
    return 1.0f / WidthOverHeight(viewport);
}

nVector nCamera::GetAspectScale(const float viewport[4]) const
{
    const float a = EffectiveAspect(viewport);
    if (m_fitToYAxis)
        return nVector(a, 1.0f, 1.0f, 1.0f);
    return nVector(1.0f, 1.0f / a, 1.0f, 1.0f);
}

void nCamera::ComputeProjectionMatrix(const float viewport[4], nMatrix4& out)
{
    const nVector scale = GetAspectScale(viewport);
    m_lens.ComputeProjection(scale.x, scale.y, out);
}

void nCamera::ComputeFrustum(const float viewport[4], float nearDistance, float farDistance, nFrustum& out)
{
    const nVector scale = GetAspectScale(viewport);
    m_lens.ComputeFrustum(&GetMatrix(), nearDistance, farDistance, scale.x, scale.y, out);
    // The copy is skipped when the caller passed the camera's own frustum as out.
    if (&out != &m_frustum)
        m_frustum = out;
    m_frustumComputed = true;
}

bool nCamera::WorldToScreen(const float viewport[4], const nVector& point, nVector& out, bool correctAspect)
{
    const nVector v = nMatrix4::TransformPoint(GetInverseMatrix(), point);
    // A point at or behind the camera plane, or one with a NaN depth, has no screen position.
    if (!(v.z > 0.0f))
        return false;
    const float k = EffectiveZoom() / v.z;
    float sx = k * v.x;
    float sy = k * v.y;
    if (correctAspect)
    {
        const float r = WidthOverHeight(viewport);
        if (m_fitToYAxis)
            sx /= r;
        else
            sy /= r;
    }
    // Maps the range -1 to 1 onto 0 to 1 and flips y so that 0 is the top: a point on the view
    // axis lands at (0.5, 0.5).
    out = nVector((sx + 1.0f) * 0.5f, (1.0f - sy) * 0.5f, 0.0f, 1.0f);
    return true;
}

nVector nCamera::ScreenToWorld(const float viewport[4], float sx, float sy, float depth)
{
    const float zoom = EffectiveZoom();
    // This reverses WorldToScreen. At depth 10 with zoom 1, sx = 1 gives x = 10 * 0.5 * 2 = 10,
    // before the aspect factor is applied.
    float x = depth / zoom * (sx - 0.5f) * 2.0f;
    float y = depth / zoom * (sy - 0.5f) * -2.0f;
    const float r = WidthOverHeight(viewport);
    if (m_fitToYAxis)
        x *= r;
    else
        y *= r;
    // The matrix must be current before the camera-space point is carried into world space.
    Update();
    nVector p = nMatrix4::TransformPoint(PeekMatrix(), nVector(x, y, depth, 1.0f));
    p.w = 1.0f;
    return p;
}

void nCamera::SetupFromSpotLight(nLight& light)
{
    // A spot light's shadow map is square, so the aspect is fixed at 1 and not taken from any
    // viewport.
    m_aspect = 1.0f;
    SetTransformMatrix(light.GetMatrix(), false, false);
    m_lens.SetupFromSpotLight(light.GetLightParameters());
}
