#pragma once
// A camera of the renderer's own, not an item of a scene: the shadow
// records' cameras. Perspective or orthographic, looking along its local +Z
// axis with local Y up. Its lens is the one the scene camera uses too, so
// projection, frustum and spot placement are computed in one place; every
// input is kept finite, since light and camera fields come straight from
// files and scripts.

#include "core/nFrustum.h"
#include "core/nMatrix4.h"
#include "video/nIViewItem.h"

class nIRenderLight;
struct nLightParameters;

class nViewCamera : public nIViewItem
{
public:
    static constexpr float kMinZoom = 0.1f;
    static constexpr float kDefaultZoom = 3.2f;
    static constexpr float kDefaultNear = 0.1f;
    static constexpr float kDefaultFar = 50000.0f;

    // The optics of a camera, without its placement. Fields are stored as
    // set (files round-trip them); the computations read them through the
    // Effective forms, which never divide by zero or overflow.
    struct Lens
    {
        bool orthographic = false;
        float nearDistance = kDefaultNear;
        float farDistance = kDefaultFar;
        // 1 / tan(half the vertical field of view).
        float zoom = kDefaultZoom;
        float orthoWidth = 1.0f;
        float orthoHeight = 1.0f;

        // Zoom kept within 0.1 .. 1e6.
        float EffectiveZoom() const;
        // Near when finite, else the default.
        float EffectiveNear() const;
        float FieldOfView() const;
        // Zoom at least 0.1.
        void SetZoom(float value) { zoom = value >= kMinZoom ? value : kMinZoom; }
        // Depth near..far to 0..1; the perspective form puts view z into w.
        // xScale and yScale multiply the first two rows (the aspect rule).
        void ComputeProjection(float xScale, float yScale, nMatrix4& out) const;
        // Negative or non-finite distances take the lens's own.
        void ComputeFrustum(const nMatrix4* world, float nearDistance, float farDistance, float xScale, float yScale,
                            nFrustum& out) const;
        // Near and far from the light's "ZNear" and "VolumeRange", the
        // zoom from its cone and edge angles.
        void SetupFromSpotLight(const nLightParameters& light);
    };

    // A spot cone (cone + edge angle) kept inside (0, pi/2), so its
    // cotangent is finite and positive.
    static float ClampSpotAngle(float angle);
    // Far never at or before near, and the difference finite.
    static float EffectiveFar(float nearDistance, float farDistance);

    void SetWorldMatrix(const nMatrix4& world);
    // Half-angle angle: zoom = cot(angle) with the angle clamped as above.
    void SetZoomFromHalfAngle(float angle);
    void SetZoomFactor(float zoom) { m_lens.SetZoom(zoom); }
    void SetNearDistance(float distance) { m_lens.nearDistance = distance; }
    void SetFarDistance(float distance) { m_lens.farDistance = distance; }
    void SetOrthographic(bool orthographic) { m_lens.orthographic = orthographic; }
    void SetOrthographicSize(float width, float height)
    {
        m_lens.orthoWidth = width;
        m_lens.orthoHeight = height;
    }
    bool IsOrthographic() const { return m_lens.orthographic; }
    float GetOrthographicWidth() const { return m_lens.orthoWidth; }
    float GetOrthographicHeight() const { return m_lens.orthoHeight; }
    // Placed on the light, looking down its cone.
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
    float GetNearDistance() const override { return m_lens.nearDistance; }
    float GetFarDistance() const override { return m_lens.farDistance; }
    float GetZoomFactor() const override { return m_lens.zoom; }
    const nFrustum* GetCullingFrustum() const override { return m_frustumComputed ? &m_frustum : nullptr; }

private:
    nMatrix4 m_world;
    nMatrix4 m_inverse;
    nFrustum m_frustum;
    bool m_frustumComputed = false;
    Lens m_lens;
};
