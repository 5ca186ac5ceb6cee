#pragma once
// Wireframe shapes for diagnostics, drawn at once through the renderer's
// immediate operations, one line per DrawLines call, in world coordinates.
// Every shape but the single line and triangle first sets the world matrix
// to the identity. A null colour is the shape's default (white unless said).

#include <cstdint>

#include "core/nColor.h"
#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "core/nMinMax.h"
#include "core/nOBB.h"
#include "core/nVector.h"
#include "core/tVector2.h"

class nRenderer;
class nRenderTexture;

extern const nColor kDebugBoxColor;  // (0.5, 1, 0, 1)
extern const nColor kDebugCubeColor; // (0, 0.5, 1, 1)

void DebugDrawLine(const nVector& from, const nVector& to, nRenderer* renderer, const nColor* color,
                   int32_t blendMode, uint32_t flags);
void DebugDrawTriangle(nRenderer* renderer, const nVector positions[3], const nColor colors[3],
                       const tVector2<float> uvs[3], nRenderTexture* texture, int32_t blendMode, uint32_t flags);
void DebugDrawCross(const nVector& point, nRenderer* renderer, float halfLength, const nColor* color);
void DebugDrawMinMax(const nMinMax& box, nRenderer* renderer, const nColor* color, int32_t blendMode);
void DebugDrawCube(const nVector& centre, const nVector& halfSize, const nColor* color, nRenderer* renderer);
void DebugDrawOBB(const nColor* color, nRenderer* renderer, const nOBB& box, int32_t blendMode);
void DebugDrawSquare(const nVector& centre, float halfSize, int32_t blendMode, nRenderer* renderer);
// orientation: columns are the local X, Y, Z axes; null is the identity.
void DebugDrawCircle(const nVector& centre, nRenderer* renderer, float radius, const nMatrix3* orientation,
                     const nColor* color);
void DebugDrawSphere(const nColor* color, nRenderer* renderer, const nVector& centre, float radius);
// The circles lie in the planes of the matrix's axes, around its translation.
void DebugDrawOrientedSphere(const nMatrix4& orientation, nRenderer* renderer, float radius, const nColor* color,
                             int32_t blendMode);
void DebugDrawCylinder(const nMatrix3* orientation, nRenderer* renderer, const nVector& centre, float height,
                       float radius, const nColor* color, int32_t blendMode);
void DebugDrawCone(const nMatrix3* orientation, nRenderer* renderer, const nVector& centre, float height,
                   float radius, const nColor* color, int32_t blendMode);
void DebugDrawCapsule(const nColor* color, nRenderer* renderer, const nVector& centre, float radius, float height,
                      const nMatrix3* orientation, int32_t blendMode);
// corners: bit 0 of the index picks max X, bit 1 max Y, bit 2 max Z.
void DebugDrawSolidBox(const nVector corners[8], nRenderer* renderer, const nColor* color, int32_t blendMode);
