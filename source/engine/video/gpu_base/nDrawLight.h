#pragma once
// A light as the records of its passes draw it: everything its programs read
// from the light and from the view it is seen from, copied when the pass is
// made (into the frame arena), so replay reads neither the light nor the view
// item, and a light moved or prepared again later in the frame draws as it
// was when its pass was made.

#include <cstdint>

#include "core/nMatrix4.h"
#include "video/nIRenderLight.h"

class nRenderTexture;

struct nDrawLight
{
    // A point light's six faces are the most records a light has.
    static constexpr uint32_t kMaxShadows = 6;

    // One of the light's shadow records: the record camera's inverse world
    // matrix, the matrix from its space to shadow-texture coordinates, and
    // for a parallel light's slice its far end in view depth.
    struct Shadow
    {
        nMatrix4 viewMatrix;
        nMatrix4 shadowMatrix;
        float splitFar = 0.0f;
    };

    nLightParameters parameters;
    nMatrix4 world;
    nMatrix4 inverseWorld;
    // The view the light is lit for: its world matrix and inverse.
    nMatrix4 camera;
    nMatrix4 inverseCamera;
    // False before the light's render set-up made its data: it then has no
    // projection map and no shadow records.
    bool hasRenderData = false;
    // Borrowed: the light's data holds it for the frame.
    nRenderTexture* projectionMap = nullptr;
    uint32_t shadowCount = 0;
    Shadow shadows[kMaxShadows];

    // Fills this from light as it is now, lit for the view whose world
    // matrix is camera.
    void Capture(const nIRenderLight& light, const nMatrix4& camera, const nMatrix4& inverseCamera);
    // The matrix from the space the light programs look up shadows in to
    // shadow-texture coordinates for the program's shadow slot: view space
    // for spot lights and split slices, light space for a point light's
    // faces (picked as +x, -x, +y, -y, +z, -z). Identity without a record.
    nMatrix4 ShadowMatrix(uint32_t slot) const;
};
