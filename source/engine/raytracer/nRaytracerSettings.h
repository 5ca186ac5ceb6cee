#pragma once

#include <cstdint>

// What a raytracer does per frame; copied whole by whoever changes it and
// handed back through nRaytracer::SetSettings.
struct nRaytracerSettings
{
    // The bounds SetSettings keeps the counts within.
    static constexpr uint32_t kMaxGISamplesPerAxis = 64;
    static constexpr uint32_t kMaxGIBounces = 8;
    static constexpr uint32_t kMaxAntialiasGrid = 16;

    uint32_t MaxShadowLayers = 32;
    uint32_t MaxReflectionDepth = 2;
    uint32_t MaxTransparencyDepth = 6;
    uint32_t GIBounces = 1;
    uint32_t GISamplesPerAxis = 8;
    // Below 1: no re-sampling.
    uint32_t AntialiasGrid = 4;
    uint8_t Shadows = 1;
    uint8_t GlobalIllumination = 0;
    uint8_t Antialias = 1;
    uint8_t TransparentShadows = 1;
    uint8_t Reflections = 1;
    uint8_t AmbientWithGI = 0;
    uint8_t AntialiasJitter = 0;
    uint8_t AmbientOcclusion = 0;
    uint8_t Fresnel = 0;
    float AmbientOcclusionDistance = 1.0f;
    float SpreadAngle = 90.0f;
    uint8_t Interlace = 0;
    uint8_t FirstField = 1;
    uint8_t HalfHeightFields = 1;
    float AntialiasThreshold = 0.0075f;

    // A script's 64-bit integer for a count field, clamped to [0, max].
    static uint32_t ClampCount(int64_t value, uint32_t max)
    {
        return value < 0 ? 0u : (value > int64_t(max) ? max : uint32_t(value));
    }
};
