#pragma once

#include "core/nFrustum.h"
#include "scene/nItem.h"
#include "video/nIViewItem.h"

class nLight;
class nMetaTag;

// The item a scene is viewed through: a perspective or orthographic lens
// looking along its local +Z axis, local Y up on screen. Viewports are
// (x0, y0, x1, y1) in pixels.
class nCamera : public nItem, public nIViewItem
{
public:
    static constexpr float kDefaultZoom = 3.2f;
    static constexpr float kMinZoom = 0.1f;
    static constexpr float kDefaultNear = 0.1f;
    static constexpr float kDefaultFar = 50000.0f;

    nCamera() = default;
    ~nCamera() override = default;

    // Also drops any scale the hierarchy gave the world matrix's axes.
    void Update() override;

    // The zoom is 1 / tan(half the field of view), at least 0.1.
    void SetZoomFactor(float zoom);
    float GetFieldOfView() const;
    // Clamped to 0.5 to about 179.95 degrees.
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
    float GetNearDistance() const override { return m_near; }
    float GetFarDistance() const override { return m_far; }
    float GetZoomFactor() const override { return m_zoom; }
    const nFrustum* GetCullingFrustum() const override { return m_frustumComputed ? &m_frustum : nullptr; }

    // Stored as set (files round-trip them); the computations use the
    // Effective* forms, which never divide by zero.
    float GetAspect() const { return m_aspect; }
    void SetAspect(float aspect) { m_aspect = aspect; }
    bool GetFitToYAxis() const { return m_fitToYAxis; }
    void SetFitToYAxis(bool fit) { m_fitToYAxis = fit; }
    void SetNearDistance(float distance) { m_near = distance; }
    void SetFarDistance(float distance) { m_far = distance; }
    // As read, without the 0.1 floor.
    void SetStoredZoom(float zoom) { m_zoom = zoom; }
    bool IsOrthographic() const { return m_orthographic; }
    void SetOrthographic(bool orthographic) { m_orthographic = orthographic; }
    float GetOrthographicWidth() const { return m_orthoWidth; }
    float GetOrthographicHeight() const { return m_orthoHeight; }
    void SetOrthographicSize(float width, float height)
    {
        m_orthoWidth = width;
        m_orthoHeight = height;
    }
    const nFrustum& GetFrustum() const { return m_frustum; }

    float EffectiveZoom() const;
    // Far never at or before near.
    float EffectiveFar(float nearDistance, float farDistance) const;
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
    float m_near = kDefaultNear;
    float m_far = kDefaultFar;
    bool m_orthographic = false;
    float m_orthoWidth = 1.0f;
    float m_orthoHeight = 1.0f;
    float m_zoom = kDefaultZoom;
};

// Drops the scale of a world matrix's three axis columns (a zero column
// stays as it is): cameras and lights never carry scale.
void NormalizeAxisColumns(nMatrix4& m);
