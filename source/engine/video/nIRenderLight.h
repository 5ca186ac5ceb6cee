#pragma once
// What the renderer reads of a light: its parameters, placement, spot
// frustum, selection fields and the render data the renderer keeps with it.
// Lights live in the scene library and implement this.

#include <cstdint>

#include "core/nColor.h"
#include "core/nFrustum.h"
#include "core/nMatrix4.h"

class nLightRenderData;

enum class nLightType : int32_t
{
    None = 0,
    Point = 1,
    Parallel = 2,
    Spot = 3,
};

// The type a reader acts on. Scripts may store any integer as a light's
// type; a value outside the four types is no light, never an index past a
// program table nor another type's program.
inline nLightType KnownLightType(nLightType type)
{
    const int32_t value = int32_t(type);
    return value >= int32_t(nLightType::None) && value <= int32_t(nLightType::Spot) ? type : nLightType::None;
}

// The light's own settings, as its file gives them.
struct nLightParameters
{
    nLightType type = nLightType::Point;
    int32_t shadow = 0;
    bool shadowCastAll = false;
    float shadowRange = 100.0f;
    float shadowBias = 0.01f;
    float shadowDistribution = 0.9f;
    float nearDistance = 0.02f;
    bool volumetric = false;
    float volumetricSampleStep = 0.5f;
    float volumetricRange = 8.0f;
    float volumetricThickness = 1.0f;
    int32_t falloff = 0;
    // 0: unlimited.
    float range = 0.0f;
    float volumeRange = 500.0f;
    float clipDistance = 300.0f;
    nColor diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    nColor specular{1.0f, 1.0f, 1.0f, 1.0f};
    nColor shadowColor{0.0f, 0.0f, 0.0f, 1.0f};
    float diffuseIntensity = 1.0f;
    float specularIntensity = 0.0f;
    float coneAngle = 0.5235988f;
    float edgeAngle = 0.5235988f;
};

class nIRenderLight
{
public:
    virtual ~nIRenderLight() = default;

    virtual const nLightParameters& GetLightParameters() const = 0;
    // Brings the world matrix and, for a spot light, its frustum up to date.
    virtual void UpdateLight() = 0;
    virtual const nMatrix4& GetWorldMatrix() const = 0;
    virtual const nMatrix4& GetInverseWorldMatrix() const = 0;
    virtual const nFrustum& GetFrustum() const = 0;
    // The managed item's active flag.
    virtual bool IsLightActive() const = 0;
    // Higher first; 1.0 for a light unless its file says otherwise.
    virtual float GetPriority() const = 0;
    // Made by the light's render set-up; null before it.
    virtual nLightRenderData* GetRenderData() const = 0;

    nVector GetPosition() const
    {
        return GetWorldMatrix().GetPosition();
    }
};
