#pragma once

#include "core/nAutoPtr.h"
#include "core/nFrustum.h"
#include "core/nString.h"
#include "scene/nItem.h"
#include "video/nIRenderLight.h"
#include "video/nLightRenderData.h"

class nMetaTag;

// A light source: its type, colours and intensities, range, spot cone,
// shadow and volumetric settings and an optional projected texture. The
// renderer reads it through nIRenderLight; the raytracer asks it for the
// lighting factors at a surface point.
class nLight : public nItem, public nIRenderLight
{
public:
    nLight() = default;
    ~nLight() override = default;

    // Drops scale from the world axes, and rebuilds a spot light's frustum.
    void Update() override;
    // A fresh render data; the projection map is loaded when factories are
    // given and the path is set.
    void RenderSetup(nResourceFactories* factories) override;

    // The diffuse and specular factors at point (either output may be null;
    // with both null the result is false). view: from the viewer toward the
    // point, or null for no specular. False when the point is unlit.
    bool ComputeLighting(const nVector& point, const nVector& normal, float* diffuse, float* specular,
                         const nVector* view, float shininess, bool halfVector);
    // The colours the factors give; both black (alpha 1) when unlit.
    void ComputeLightColors(const nVector& point, const nVector& normal, const nVector* view, float shininess,
                            bool halfVector, nColor& diffuse, nColor& specular);

    // A spot's cone plus edge kept where its tangent is finite and non-zero.
    static float ClampedSpotAngle(float angle);

    nLightParameters& GetParameters() { return m_parameters; }
    const nString& GetProjectionMap() const { return m_projectionMap; }
    void SetProjectionMap(const char* path) { m_projectionMap = path; }
    // The projected texture itself (one reference held, the previous one
    // released). Kept in the render data, made here when the light has none
    // yet, so a texture given before render set-up is not lost on the way.
    void SetProjectionTexture(nRenderTexture* texture);
    nRenderTexture* GetProjectionTexture() const;
    // Defaults of a new light (the file reader starts from them).
    void ResetLightFields();

    // The "Light" form.
    bool FromMetaTag(const nMetaTag* tag);
    nMetaTag* ToMetaTag();

    // The renderer's side.
    const nLightParameters& GetLightParameters() const override { return m_parameters; }
    void UpdateLight() override { Update(); UpdateInverseMatrix(); }
    const nMatrix4& GetWorldMatrix() const override { return PeekMatrix(); }
    const nMatrix4& GetInverseWorldMatrix() const override { return PeekInverseMatrix(); }
    const nFrustum& GetFrustum() const override { return m_frustum; }
    bool IsLightActive() const override;
    float GetPriority() const override;
    nLightRenderData* GetRenderData() const override { return m_renderData.Get(); }

private:
    nLightParameters m_parameters;
    nFrustum m_frustum;
    nString m_projectionMap;
    nAutoPtr<nLightRenderData> m_renderData;
};
