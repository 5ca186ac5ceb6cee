#pragma once
// A camera of the renderer's own, not an item of a scene: the shadow
// records' cameras. Perspective or orthographic, looking along its local +Z
// axis with local Y up; the projection and frustum follow the scene
// camera's rules, and every input is kept finite, since light fields come
// straight from files and scripts.

#include "core/nFrustum.h"
#include "core/nMatrix4.h"
#include "video/nIViewItem.h"

class nIRenderLight;

class nViewCamera : public nIViewItem
{
public:
    static constexpr float kMinZoom = 0.1f;
    static constexpr float kDefaultZoom = 3.2f;
    static constexpr float kDefaultNear = 0.1f;
    static constexpr float kDefaultFar = 50000.0f;

    // A spot cone (cone + edge angle) kept inside (0, pi/2), so its
    // cotangent is finite and positive.
    static float ClampSpotAngle(float angle);
    // Far never at or before near, and the difference finite.
    static float EffectiveFar(float nearDistance, float farDistance);

    void SetWorldMatrix(const nMatrix4& world);
    // Half-angle angle: zoom = cot(angle) with the angle clamped as above.
    void SetZoomFromHalfAngle(float angle);
    void SetZoomFactor(float zoom) { m_zoom = zoom >= kMinZoom ? zoom : kMinZoom; }
    void SetNearDistance(float distance) { m_near = distance; }
    void SetFarDistance(float distance) { m_far = distance; }
    void SetOrthographic(bool orthographic) { m_orthographic = orthographic; }
    void SetOrthographicSize(float width, float height)
    {
        m_orthoWidth = width;
        m_orthoHeight = height;
    }
    bool IsOrthographic() const { return m_orthographic; }
    float GetOrthographicWidth() const { return m_orthoWidth; }
    float GetOrthographicHeight() const { return m_orthoHeight; }
    // Placed on the light, looking down its cone; near and far from its
    // "ZNear" and "VolumeRange".
    void SetupFromSpotLight(const nIRenderLight& light);
    const nFrustum& GetFrustum() const { return m_frustum; }

    // nIViewItem
    nRegistry* GetRegistry() override { return nullptr; }
    void UpdateViewMatrices() override {}
    const nMatrix4& GetWorldMatrix() const override { return m_world; }
    const nMatrix4& GetInverseWorldMatrix() const override { return m_inverse; }
    // Square: shadow cameras ignore the viewport's shape.
    void ComputeProjectionMatrix(const float viewport[4], nMatrix4& out) override;
    void ComputeFrustum(const float viewport[4], float nearDistance, float farDistance, nFrustum& out) override;
    float GetNearDistance() const override { return m_near; }
    float GetFarDistance() const override { return m_far; }
    float GetZoomFactor() const override { return m_zoom; }
    const nFrustum* GetCullingFrustum() const override { return m_frustumComputed ? &m_frustum : nullptr; }

private:
    float SafeNear() const;

    nMatrix4 m_world;
    nMatrix4 m_inverse;
    nFrustum m_frustum;
    bool m_frustumComputed = false;
    bool m_orthographic = false;
    float m_near = kDefaultNear;
    float m_far = kDefaultFar;
    float m_zoom = kDefaultZoom;
    float m_orthoWidth = 1.0f;
    float m_orthoHeight = 1.0f;
};
