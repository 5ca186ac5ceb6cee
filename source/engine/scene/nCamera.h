#pragma once

#include "core/nFrustum.h"
#include "scene/nItem.h"
#include "video/nIViewItem.h"
#include "video/nViewCamera.h"

class nLight;
class nMetaTag;

// The item a scene is viewed through: a perspective or orthographic lens
// looking along its local +Z axis, local Y up on screen. Viewports are
// (x0, y0, x1, y1) in pixels.
class nCamera : public nItem, public nIViewItem
{
public:
    static constexpr float kDefaultZoom = nViewCamera::kDefaultZoom;
    static constexpr float kMinZoom = nViewCamera::kMinZoom;
    static constexpr float kDefaultNear = nViewCamera::kDefaultNear;
    static constexpr float kDefaultFar = nViewCamera::kDefaultFar;

    nCamera() = default;
    ~nCamera() override = default;

    // Also drops any scale the hierarchy gave the world matrix's axes.
    void Update() override;

    // The zoom is 1 / tan(half the field of view), at least 0.1.
    void SetZoomFactor(float zoom);
    float GetFieldOfView() const;
    // Clamped to 0.5 to about 179.95 degrees; NaN changes nothing.
    void SetFieldOfView(float fov);
    // (a, 1, 1, 1) fitting the Y axis, else (1, 1/a, 1, 1); a is the
    // height-to-width ratio.
    nVector GetAspectScale(const float viewport[4]) const;
    // Places the camera on a spot light for its shadow map.
    void SetupFromSpotLight(nLight& light);
    // (sx, sy) in normalised viewport coordinates; depth along the view axis.
    nVector ScreenToWorld(const float viewport[4], float sx, float sy, float depth);

    // The view item side.
    nRegistry* GetRegistry() override { return &nItem::GetRegistry(); }
    void UpdateViewMatrices() override;
    const nMatrix4& GetWorldMatrix() const override { return PeekMatrix(); }
    const nMatrix4& GetInverseWorldMatrix() const override { return PeekInverseMatrix(); }
    const nMatrix4& GetPreviousWorldMatrix() const override { return GetPreviousMatrix(); }
    void ComputeProjectionMatrix(const float viewport[4], nMatrix4& out) override;
    // The frustum is also kept as the one objects cull against.
    void ComputeFrustum(const float viewport[4], float nearDistance, float farDistance, nFrustum& out) override;
    bool WorldToScreen(const float viewport[4], const nVector& point, nVector& out, bool correctAspect) override;
    float GetNearDistance() const override { return m_lens.nearDistance; }
    float GetFarDistance() const override { return m_lens.farDistance; }
    float GetZoomFactor() const override { return m_lens.zoom; }
    const nFrustum* GetCullingFrustum() const override { return m_frustumComputed ? &m_frustum : nullptr; }

    // Stored as set (files round-trip them); the computations use the
    // Effective* forms, which never divide by zero.
    float GetAspect() const { return m_aspect; }
    void SetAspect(float aspect) { m_aspect = aspect; }
    bool GetFitToYAxis() const { return m_fitToYAxis; }
    void SetFitToYAxis(bool fit) { m_fitToYAxis = fit; }
    void SetNearDistance(float distance) { m_lens.nearDistance = distance; }
    void SetFarDistance(float distance) { m_lens.farDistance = distance; }
    // As read, without the 0.1 floor.
    void SetStoredZoom(float zoom) { m_lens.zoom = zoom; }
    bool IsOrthographic() const { return m_lens.orthographic; }
    void SetOrthographic(bool orthographic) { m_lens.orthographic = orthographic; }
    float GetOrthographicWidth() const { return m_lens.orthoWidth; }
    float GetOrthographicHeight() const { return m_lens.orthoHeight; }
    void SetOrthographicSize(float width, float height)
    {
        m_lens.orthoWidth = width;
        m_lens.orthoHeight = height;
    }
    const nFrustum& GetFrustum() const { return m_frustum; }

    float EffectiveZoom() const { return m_lens.EffectiveZoom(); }
    // Far never at or before near.
    float EffectiveFar(float nearDistance, float farDistance) const
    {
        return nViewCamera::EffectiveFar(nearDistance, farDistance);
    }
    // Height over width; the camera's own when positive, else the
    // viewport's, 1 for an empty viewport.
    float EffectiveAspect(const float viewport[4]) const;

    // Defaults of a new camera (the file reader starts from them).
    void ResetCameraFields();

    // The "Camera" form.
    bool FromMetaTag(const nMetaTag* tag);
    nMetaTag* ToMetaTag();

private:
    float m_aspect = -1.0f;
    bool m_fitToYAxis = true;
    bool m_frustumComputed = false;
    nFrustum m_frustum;
    // Shared with the renderer's own cameras: one set of lens formulas.
    nViewCamera::Lens m_lens;
};

// Drops the scale of a world matrix's three axis columns (a zero column
// stays as it is): cameras and lights never carry scale.
void NormalizeAxisColumns(nMatrix4& m);
