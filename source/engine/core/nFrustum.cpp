/*
 * Builds the six planes and eight corners of a camera's view volume, perspective or orthographic,
 * in camera space or moved into world space by an optional matrix, and classifies spheres, point
 * clouds, boxes and convex shapes against it. Every classifier walks the planes in order and
 * returns Outside as soon as the volume lies wholly beyond one plane. If any plane is crossed it
 * reports Intersecting, and otherwise Inside. The result is conservative: something outside the
 * volume but not wholly beyond any single plane still reports Intersecting.
 */
#include "core/nFrustum.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

nFrustum::nFrustum()
{
    for (nVector& c : corners)
        c = nVector(0.0f, 0.0f, 0.0f, 0.0f);
}

namespace {

// Fills the near quad (corners 0-3) and then the far quad (4-7), each as (-x,+y), (+x,+y),
// (+x,-y), (-x,-y), which is the header's corner order. With a matrix, the corners are moved after
// all eight are placed.
void SetCornerQuads(nVector corners[8], float nearX, float nearY, float nearZ, float farX, float farY, float farZ,
                    const nMatrix4* m)
{
    const float xs[2] = {nearX, farX}, ys[2] = {nearY, farY}, zs[2] = {nearZ, farZ};
    for (int q = 0; q < 2; ++q)
    {
        nVector* c = corners + 4 * q;
        c[0] = nVector(-xs[q], ys[q], zs[q]);
        c[1] = nVector(xs[q], ys[q], zs[q]);
        c[2] = nVector(xs[q], -ys[q], zs[q]);
        c[3] = nVector(-xs[q], -ys[q], zs[q]);
    }
    if (m)
        for (int i = 0; i < 8; ++i)
            corners[i] = nMatrix4::TransformPoint(*m, corners[i]);
}

} // namespace

void nFrustum::SetPerspective(const nMatrix4* m, float fov, float nearZ, float farZ, float scaleX, float scaleY)
{
    const float t = std::tan(fov * 0.5f);
    // A and B are the half-angles per axis, and a larger scale narrows that axis: with fov = pi/2,
    // t = 1, so scaleX 1 gives A = pi/4 and scaleX 2 gives A = atan(0.5), about 0.46.
    const float A = std::atan(t / scaleX);
    const float B = std::atan(t / scaleY);
    const float cA = std::cos(A), sA = std::sin(A), cB = std::cos(B), sB = std::sin(B);
    // Side planes get only a normal, tilted by A or B from the axis. It is perpendicular to that
    // side's edge direction: Top's (0, cB, -sB) dotted with the edge (0, sB, cB) gives 0.
    planes[Top].Set(nullptr, nVector(0.0f, cB, -sB), m);
    planes[Bottom].Set(nullptr, nVector(0.0f, -cB, -sB), m);
    planes[Left].Set(nullptr, nVector(-cA, 0.0f, -sA), m);
    planes[Right].Set(nullptr, nVector(cA, 0.0f, -sA), m);
    const nVector nearPoint(0.0f, 0.0f, nearZ), farPoint(0.0f, 0.0f, farZ);
    planes[Near].Set(&nearPoint, nVector(0.0f, 0.0f, -1.0f), m);
    planes[Far].Set(&farPoint, nVector(0.0f, 0.0f, 1.0f), m);
    // tan(atan(x)) = x, so the near half-width is nearZ * t / scaleX. With nearZ 1, t 1 and scaleX
    // 2, that is 0.5.
    const float tanA = std::tan(A), tanB = std::tan(B);
    SetCornerQuads(corners, nearZ * tanA, nearZ * tanB, nearZ, farZ * tanA, farZ * tanB, farZ, m);
}

void nFrustum::SetOrthographic(const nMatrix4* m, float width, float height, float nearZ, float farZ, float scaleX,
                               float scaleY)
{
    // Half extents after scaling, e.g. width 10 and scaleX 1 give planes at x = -5 and x = 5. Near
    // and far quads are the same size.
    const float hw = width * scaleX * 0.5f;
    const float hh = height * scaleY * 0.5f;
    const nVector top(0.0f, hh, 0.0f), bottom(0.0f, -hh, 0.0f), left(-hw, 0.0f, 0.0f), right(hw, 0.0f, 0.0f);
    planes[Top].Set(&top, nVector(0.0f, 1.0f, 0.0f), m);
    planes[Bottom].Set(&bottom, nVector(0.0f, -1.0f, 0.0f), m);
    planes[Left].Set(&left, nVector(-1.0f, 0.0f, 0.0f), m);
    planes[Right].Set(&right, nVector(1.0f, 0.0f, 0.0f), m);
    const nVector nearPoint(0.0f, 0.0f, nearZ), farPoint(0.0f, 0.0f, farZ);
    planes[Near].Set(&nearPoint, nVector(0.0f, 0.0f, -1.0f), m);
    planes[Far].Set(&farPoint, nVector(0.0f, 0.0f, 1.0f), m);
    SetCornerQuads(corners, hw, hh, nearZ, hw, hh, farZ, m);
}

int nFrustum::ClassifySphere(const nVector& centre, float radius) const
{
    int result = Inside;
    for (const nPlane& p : planes)
    {
        const float e = PlaneDistance(p, centre);
        // e is the signed distance of the centre. Above radius the whole sphere is beyond this
        // plane. Between -radius and radius it straddles the plane. For radius 2, e = 1 straddles
        // and e = -3 lies wholly on the inner side.
        if (e > radius)
            return Outside;
        if (e > -radius)
            result = Intersecting;
    }
    return result;
}

int nFrustum::ClassifyPoints(const nVector* points, unsigned count, float threshold) const
{
    // A null or empty cloud has nothing inside, so it is Outside.
    if (count == 0 || !points)
        return Outside;
    int result = Inside;
    for (const nPlane& p : planes)
    {
        unsigned beyond = 0;
        for (unsigned i = 0; i < count; ++i)
            if (PlaneDistance(p, points[i]) > threshold)
                ++beyond;
        // Every point beyond the same plane proves the cloud is outside. Points beyond different
        // planes only make it Intersecting.
        if (beyond == count)
            return Outside;
        if (beyond)
            result = Intersecting;
    }
    return result;
}

int nFrustum::ClassifyMinMax(const nMinMax& box, const nMatrix4* m) const
{
#if defined(__SSE2__)
    // Same outcome, bit for bit, as transforming GetCorners one by one and
    // classifying them with ClassifyPoints (threshold 0): each corner
    // coordinate and plane distance is computed with the same products summed
    // in the same order, four corners per register. Corner lanes: x takes
    // max in lanes 1 and 3, y in lanes 2 and 3; lo/hi split on z.
    const __m128 xs = _mm_set_ps(box.max.x, box.min.x, box.max.x, box.min.x);
    const __m128 ys = _mm_set_ps(box.max.y, box.max.y, box.min.y, box.min.y);
    const __m128 zLo = _mm_set1_ps(box.min.z), zHi = _mm_set1_ps(box.max.z);
    __m128 px[2], py[2], pz[2];
    if (m)
    {
        __m128* outs[3] = {px, py, pz};
        for (int r = 0; r < 3; ++r)
        {
            // Only the first three rows are read, so each corner coordinate is row[0]x + row[1]y +
            // row[2]z + row[3], with the fourth row ignored.
            const float* row = m->m + 4 * r;
            const __m128 xy = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(row[0]), xs), _mm_mul_ps(_mm_set1_ps(row[1]), ys));
            const __m128 c2 = _mm_set1_ps(row[2]), c3 = _mm_set1_ps(row[3]);
            outs[r][0] = _mm_add_ps(_mm_add_ps(xy, _mm_mul_ps(c2, zLo)), c3);
            outs[r][1] = _mm_add_ps(_mm_add_ps(xy, _mm_mul_ps(c2, zHi)), c3);
        }
    }
    else
    {
        // Without a matrix the box corners are used as they are; both halves share x and y and
        // differ only in z.
        px[0] = px[1] = xs;
        py[0] = py[1] = ys;
        pz[0] = zLo;
        pz[1] = zHi;
    }
    int result = Inside;
    const __m128 zero = _mm_setzero_ps();
    for (const nPlane& p : planes)
    {
        const __m128 nx = _mm_set1_ps(p.normal.x), ny = _mm_set1_ps(p.normal.y), nz = _mm_set1_ps(p.normal.z),
                     d = _mm_set1_ps(p.d);
        int beyond = 0;
        for (int h = 0; h < 2; ++h)
        {
            const __m128 dist = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, px[h]), _mm_mul_ps(ny, py[h])), _mm_mul_ps(nz, pz[h])), d);
            // movemask gives one bit per lane. Shifting the far-z half up by 4 packs all eight
            // corners into one byte, so 0xFF means every corner is beyond this plane.
            beyond |= _mm_movemask_ps(_mm_cmpgt_ps(dist, zero)) << (4 * h);
        }
        if (beyond == 0xFF)
            return Outside;
        if (beyond)
            result = Intersecting;
    }
    return result;
#else
    nVector c[8];
    box.GetCorners(c);
    if (m)
        for (nVector& v : c)
            v = nMatrix4::TransformPoint(*m, v);
    return ClassifyPoints(c, 8, 0.0f);
#endif
}

int nFrustum::ClassifyCorners(const nVector points[8]) const
{
    return ClassifyPoints(points, 8, 0.0f);
}

int nFrustum::ClassifyShape(const nFrustumShape& shape, const nMatrix4* m) const
{
    const nVector centreLocal = shape.GetCenter();
    const nVector centre = m ? nMatrix4::TransformPoint(*m, centreLocal) : centreLocal;
    int result = Inside;
    for (const nPlane& p : planes)
    {
        // n . (M x) = (M^T n) . x: the plane normal seen from the shape's space.
        nVector n = p.normal;
        if (m)
        {
            const float* a = m->m;
            n = nVector(a[0] * n.x + a[4] * n.y + a[8] * n.z, a[1] * n.x + a[5] * n.y + a[9] * n.z,
                        a[2] * n.x + a[6] * n.y + a[10] * n.z);
        }
        // n is not normalised. The shape's reach along M^T n equals its reach along the world
        // normal after the transform, so it compares directly with the world-space distance e.
        const float radius = shape.GetExtent(n);
        const float e = PlaneDistance(p, centre);
        if (e > radius)
            return Outside;
        if (e > -radius)
            result = Intersecting;
    }
    return result;
}

bool nFrustum::ContainsPoint(const nVector& p) const
{
    // Only strictly positive distances reject, so a point exactly on a plane counts as contained.
    for (const nPlane& plane : planes)
        if (PlaneDistance(plane, p) > 0.0f)
            return false;
    return true;
}
