#pragma once
// What a hit reads of its geometry's bindings, interpolated over the fan
// triangle it met (weights w on p0, v on p(i), u on p(i+1)).

#include <cstdint>

#include "core/nVector.h"
#include "resources/nGeometry.h"

struct nRayHit;

// The UV of one set; false (u, v untouched) when the geometry has none.
bool InterpolateHitUV(const nRayHit& hit, uint32_t set, float& u, float& v);
// The binding normals in object space; the polygon's own normal when the
// geometry has none. Not normalised.
nVector InterpolateHitNormal(const nRayHit& hit);
// The binding tangent frames; false when the geometry has none.
bool InterpolateHitTangentFrame(const nRayHit& hit, nTangentFrame& out);
// A texture coordinate wrapped into [0, 1); non-finite gives 0.
float WrapTextureCoordinate(float x);
