#pragma once

#include <cstdint>

#include "core/nVector.h"

class nGeometry;
class nItem;
class nMaterial;
class nRayShaderTree;

// One ray's hit as the trees find it and the shading reads it.
struct nRayHit
{
    const nGeometry* geometry = nullptr;
    float t = -1.0f;
    bool backFace = false;
    int32_t polygon = -1;
    // The fan triangle (p0, p(i), p(i+1)) is number i - 1; the weights are
    // w on p0, v on p(i), u on p(i+1).
    int32_t fanTriangle = 0;
    uint32_t firstBinding = 0;
    float u = 0.0f;
    float v = 0.0f;
    float w = 0.0f;
    const nMaterial* material = nullptr;
    // The material's shader tree, null for a plain material; borrowed from
    // the geometry tree.
    const nRayShaderTree* shaderTree = nullptr;
    nVector origin;
    nVector direction;
    bool found = false;
    uint32_t visited = 0;
    nVector point;
    nVector normal;
    float mediumIndex = 1.0f;
    float travelled = 0.0f;
    // The hit object's item (borrowed from the scene for the trace), and
    // its index among the scene tree's volumes.
    nItem* item = nullptr;
    int32_t volume = -1;
};
