/*
 * Shapes are broken into single segments through DebugDrawLine, which gives each one to DrawLines
 * with the same colour at both ends. The solid box is the exception and goes through
 * DebugDrawTriangle as twelve triangles. A circle is 36 segments, a sphere is three circles in the
 * planes of a set of axes, and a box is 12 edges between eight bit-indexed corners. Tubes combine
 * circles with side lines. Orientations are matrices whose columns Column reads as axes, and a
 * null matrix stands for the world axes.
 */
#include "video/nDebugDraw.h"

#include <cmath>

#include "video/nRenderer.h"

// The defaults DebugDrawMinMax and DebugDrawCube use when no colour is given.
const nColor kDebugBoxColor(0.5f, 1.0f, 0.0f, 1.0f);
const nColor kDebugCubeColor(0.0f, 0.5f, 1.0f, 1.0f);

namespace {

const nColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr int kCircleSteps = 36;
// One full turn in 36 steps of 10 degrees.
constexpr float kStep = 6.28318530718f / float(kCircleSteps);

void ResetWorld(nRenderer* renderer)
{
    // The identity serves as both the world matrix and its inverse.
    const nMatrix4 identity;
    renderer->SetWorldMatrix(identity, &identity);
}

nVector Column(const nMatrix3* m, int c)
{
    // With no matrix this returns unit axis c, so Column(nullptr, 2) is (0, 0, 1, 0).
    if (!m)
        return nVector(c == 0 ? 1.0f : 0.0f, c == 1 ? 1.0f : 0.0f, c == 2 ? 1.0f : 0.0f, 0.0f);
    return nVector((*m)(0, c), (*m)(1, c), (*m)(2, c), 0.0f);
}

// centre + radius (cos t X + sin t Y)
nVector OnCircle(const nVector& centre, float radius, const nVector& x, const nVector& y, float t)
{
    return centre + x * (radius * std::cos(t)) + y * (radius * std::sin(t));
}

void Circle(nRenderer* renderer, const nVector& centre, float radius, const nVector& x, const nVector& y,
            const nColor* color, int32_t blendMode)
{
    // Segment k runs from k steps to k + 1 steps, so the last segment ends at 2π on the first
    // point.
    for (int k = 0; k < kCircleSteps; ++k)
        DebugDrawLine(OnCircle(centre, radius, x, y, kStep * float(k)),
                      OnCircle(centre, radius, x, y, kStep * float(k + 1)), renderer, color, blendMode, 0);
}

// Three great circles, one segment of each per step.
void Sphere(nRenderer* renderer, const nVector& centre, float radius, const nVector axes[3], const nColor* color,
            int32_t blendMode)
{
    for (int k = 0; k < kCircleSteps; ++k)
        for (int around = 0; around < 3; ++around)
        {
            // Each circle lies in the plane of the other two axes: around 0 uses axes 1 and 2.
            // That makes 108 segments in all.
            const nVector& a = axes[(around + 1) % 3];
            const nVector& b = axes[(around + 2) % 3];
            DebugDrawLine(OnCircle(centre, radius, a, b, kStep * float(k)),
                          OnCircle(centre, radius, a, b, kStep * float(k + 1)), renderer, color, blendMode, 0);
        }
}

// The 12 edges between corners whose indices differ in one bit.
void BoxEdges(nRenderer* renderer, const nVector corners[8], const nColor* color, int32_t blendMode)
{
    // Corner 0 joins 1, 2 and 4; 8 corners times 3 bits, halved, gives 12 edges.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit))
                DebugDrawLine(corners[i], corners[i | bit], renderer, color, blendMode, 0);
}

} // namespace

void DebugDrawLine(const nVector& from, const nVector& to, nRenderer* renderer, const nColor* color,
                   int32_t blendMode, uint32_t flags)
{
    if (!renderer)
        return;
    const nVector ends[2] = {from, to};
    // A null colour draws white.
    const nColor colors[2] = {color ? *color : kWhite, color ? *color : kWhite};
    renderer->DrawLines(1, ends, colors, blendMode, flags, nullptr);
}

void DebugDrawTriangle(nRenderer* renderer, const nVector positions[3], const nColor colors[3],
                       const tVector2<float> uvs[3], nRenderTexture* texture, int32_t blendMode, uint32_t flags)
{
    if (renderer)
        renderer->DrawTriangles(1, positions, nullptr, colors, uvs, texture, blendMode, flags, nullptr);
}

void DebugDrawCross(const nVector& point, nRenderer* renderer, float halfLength, const nColor* color)
{
    if (!renderer)
        return;
    ResetWorld(renderer);
    for (int axis = 0; axis < 3; ++axis)
    {
        // Three lines of length 2 * halfLength through point, along the world axes, with blend
        // mode 0.
        const nVector d = Column(nullptr, axis) * halfLength;
        DebugDrawLine(point - d, point + d, renderer, color, 0, 0);
    }
}

void DebugDrawMinMax(const nMinMax& box, nRenderer* renderer, const nColor* color, int32_t blendMode)
{
    if (!renderer)
        return;
    ResetWorld(renderer);
    nVector corners[8];
    // Corner 5 (binary 101) is (max.x, min.y, max.z).
    for (int i = 0; i < 8; ++i)
        corners[i] = nVector((i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                             (i & 4) ? box.max.z : box.min.z);
    BoxEdges(renderer, corners, color ? color : &kDebugBoxColor, blendMode);
}

void DebugDrawCube(const nVector& centre, const nVector& halfSize, const nColor* color, nRenderer* renderer)
{
    nMinMax box;
    box.min = centre - halfSize;
    box.max = centre + halfSize;
    // kDebugCubeColor is passed when the colour is null, so the box default never applies here; a
    // null renderer is caught in DebugDrawMinMax.
    DebugDrawMinMax(box, renderer, color ? color : &kDebugCubeColor, 0);
}

void DebugDrawOBB(const nColor* color, nRenderer* renderer, const nOBB& box, int32_t blendMode)
{
    if (!renderer)
        return;
    ResetWorld(renderer);
    nVector corners[8];
    for (int i = 0; i < 8; ++i)
    {
        // size is the full extent: corners sit at plus or minus half of it along each local axis,
        // then are rotated and moved to position.
        nVector local((i & 1) ? box.size.x * 0.5f : -box.size.x * 0.5f, (i & 2) ? box.size.y * 0.5f : -box.size.y * 0.5f,
                      (i & 4) ? box.size.z * 0.5f : -box.size.z * 0.5f);
        corners[i] = box.position + Column(&box.rotation, 0) * local.x + Column(&box.rotation, 1) * local.y +
                     Column(&box.rotation, 2) * local.z;
    }
    // A null colour reaches DebugDrawLine and draws white.
    BoxEdges(renderer, corners, color, blendMode);
}

void DebugDrawSquare(const nVector& centre, float halfSize, int32_t blendMode, nRenderer* renderer)
{
    if (!renderer)
        return;
    ResetWorld(renderer);
    const float s = halfSize;
    const nVector corners[4] = {nVector(centre.x - s, centre.y - s, centre.z), nVector(centre.x + s, centre.y - s, centre.z),
                                nVector(centre.x + s, centre.y + s, centre.z), nVector(centre.x - s, centre.y + s, centre.z)};
    for (int i = 0; i < 4; ++i)
        DebugDrawLine(corners[i], corners[(i + 1) % 4], renderer, nullptr, blendMode, 0);
}

void DebugDrawCircle(const nVector& centre, nRenderer* renderer, float radius, const nMatrix3* orientation,
                     const nColor* color)
{
    if (!renderer)
        return;
    ResetWorld(renderer);
    Circle(renderer, centre, radius, Column(orientation, 0), Column(orientation, 1), color, 0);
}

void DebugDrawSphere(const nColor* color, nRenderer* renderer, const nVector& centre, float radius)
{
    if (!renderer)
        return;
    ResetWorld(renderer);
    // World axes, so the circles lie in the YZ, ZX and XY planes.
    const nVector axes[3] = {Column(nullptr, 0), Column(nullptr, 1), Column(nullptr, 2)};
    Sphere(renderer, centre, radius, axes, color, 0);
}

void DebugDrawOrientedSphere(const nMatrix4& orientation, nRenderer* renderer, float radius, const nColor* color,
                             int32_t blendMode)
{
    if (!renderer)
        return;
    ResetWorld(renderer);
    const nMatrix3 rotation = nMatrix3::FromMatrix4(orientation);
    const nVector axes[3] = {Column(&rotation, 0), Column(&rotation, 1), Column(&rotation, 2)};
    // The centre is the matrix's translation column.
    Sphere(renderer, nVector(orientation(0, 3), orientation(1, 3), orientation(2, 3)), radius, axes, color, blendMode);
}

namespace {

// A base circle around centre - Z h/2 and four lines from its +-X, +-Y
// points: to the same points of the top circle (cylinder) or to the apex.
void Tube(const nMatrix3* orientation, nRenderer* renderer, const nVector& centre, float height, float radius,
          const nColor* color, int32_t blendMode, bool apex)
{
    if (!renderer)
        return;
    ResetWorld(renderer);
    const nVector x = Column(orientation, 0);
    const nVector y = Column(orientation, 1);
    // Half the height along the orientation's Z column.
    const nVector half = Column(orientation, 2) * (height * 0.5f);
    Circle(renderer, centre - half, radius, x, y, color, blendMode);
    if (!apex)
        Circle(renderer, centre + half, radius, x, y, color, blendMode);
    const nVector sides[4] = {x * radius, x * -radius, y * radius, y * -radius};
    for (const nVector& side : sides)
        DebugDrawLine(centre - half + side, apex ? centre + half : centre + half + side, renderer, color, blendMode,
                      0);
}

} // namespace

void DebugDrawCylinder(const nMatrix3* orientation, nRenderer* renderer, const nVector& centre, float height,
                       float radius, const nColor* color, int32_t blendMode)
{
    Tube(orientation, renderer, centre, height, radius, color, blendMode, false);
}

void DebugDrawCone(const nMatrix3* orientation, nRenderer* renderer, const nVector& centre, float height, float radius,
                   const nColor* color, int32_t blendMode)
{
    Tube(orientation, renderer, centre, height, radius, color, blendMode, true);
}

void DebugDrawCapsule(const nColor* color, nRenderer* renderer, const nVector& centre, float radius, float height,
                      const nMatrix3* orientation, int32_t blendMode)
{
    if (!renderer)
        return;
    ResetWorld(renderer);
    // The end spheres always use world axes; only the capsule's axis follows the orientation.
    const nVector axes[3] = {Column(nullptr, 0), Column(nullptr, 1), Column(nullptr, 2)};
    const nVector x = Column(orientation, 0) * radius;
    // The capsule runs along the orientation's Y column, where Tube uses Z.
    const nVector half = Column(orientation, 1) * (height * 0.5f);
    Sphere(renderer, centre - half, radius, axes, color, blendMode);
    Sphere(renderer, centre + half, radius, axes, color, blendMode);
    // Two side lines at plus and minus the radius along X join the spheres.
    DebugDrawLine(centre - half + x, centre + half + x, renderer, color, blendMode, 0);
    DebugDrawLine(centre - half - x, centre + half - x, renderer, color, blendMode, 0);
}

void DebugDrawSolidBox(const nVector corners[8], nRenderer* renderer, const nColor* color, int32_t blendMode)
{
    if (!renderer || !corners)
        return;
    ResetWorld(renderer);
    // Two triangles per face: faces fix one coordinate bit.
    static const uint8_t kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    const nColor tint = color ? *color : kWhite;
    const nColor colors[3] = {tint, tint, tint};
    const tVector2<float> uvs[3];
    for (const auto& face : kFaces)
    {
        const nVector first[3] = {corners[face[0]], corners[face[1]], corners[face[2]]};
        // Fan split of the face into corners (0, 1, 2) and (0, 2, 3).
        const nVector second[3] = {corners[face[0]], corners[face[2]], corners[face[3]]};
        DebugDrawTriangle(renderer, first, colors, uvs, nullptr, blendMode, 0);
        DebugDrawTriangle(renderer, second, colors, uvs, nullptr, blendMode, 0);
    }
}
