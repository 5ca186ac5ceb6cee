#pragma once
// Indexed triangle lists cut from a geometry for drawing: one material per
// list, at most 16383 triangles and a palette of at most 48 bones.

#include <cstdint>

#include "core/nArray.h"
#include "core/nAutoList.h"
#include "core/nColor.h"
#include "core/nVector.h"
#include "core/tVector2.h"
#include "resources/nGeometry.h"

// Skinning of one list vertex: four weights and four slots of the list's
// bone palette.
struct nTrilistSkin
{
    float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t bones[4] = {0, 0, 0, 0};
};

struct nTrilist
{
    static constexpr uint32_t kMaxTriangles = 16383;
    static constexpr uint32_t kMaxBones = 48;
    static constexpr uint32_t kMaxRemappedCorners = 128;

    nArray<nVector> vertices;
    nArray<uint32_t> indices;
    nArray<nTrilistSkin> skin;
    nArray<uint16_t> bones;
    nArray<nVector> normals;
    nArray<nTangentFrame> tangentFrames;
    nArray<nColor> colors;
    nArray<tVector2<float>> uvs[nUVMapCount];
    uint32_t material = 0;
};

// Appends the geometry's lists to list, material by material in slot order.
bool BuildTrilists(const nGeometry& geometry, nAutoList<nTrilist*>& list);
