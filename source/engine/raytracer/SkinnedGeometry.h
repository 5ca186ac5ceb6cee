#pragma once
// Skinned objects are traced through a posed copy of their geometry, made
// on the calling thread when the trees are built.

#include <cstdint>
#include <vector>

#include "core/nMatrix4.h"
#include "core/nSharedPtr.h"

class nGeometry;
class nObject;

// Whether the object is drawn skinned: it has a skin and the geometry has
// bone weights.
bool IsSkinnedFor(const nObject& object, const nGeometry& geometry);
// The object-space skin matrices of the object's bones as they stand now
// (inverse object world × bone world × bind), one per skin slot; a slot
// without a bone, or beyond the geometry's binds, is the identity.
std::vector<nMatrix4> ComputeSkinMatrices(nObject& object, const nGeometry& geometry);
// A copy of the geometry (written to NML and read back, with vertex normals
// and tangent frames) whose vertices, binding normals and tangent frames are
// the weighted sums over their bones of bone matrix × value. A vertex's
// weights are read up to the first zero; a bone beyond the matrices is
// skipped. Null when the copy cannot be made.
nSharedPtr<nGeometry> PoseSkinnedGeometry(const nGeometry& geometry, const std::vector<nMatrix4>& bones);
