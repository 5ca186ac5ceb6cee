#include "core/nFrustum.h"

#include <cmath>

nFrustum::nFrustum()
{
    for (nVector& c : corners)
        c = nVector(0.0f, 0.0f, 0.0f, 0.0f);
}

namespace {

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
    const float A = std::atan(t / scaleX);
    const float B = std::atan(t / scaleY);
    const float cA = std::cos(A), sA = std::sin(A), cB = std::cos(B), sB = std::sin(B);
    planes[Top].Set(nullptr, nVector(0.0f, cB, -sB), m);
    planes[Bottom].Set(nullptr, nVector(0.0f, -cB, -sB), m);
    planes[Left].Set(nullptr, nVector(-cA, 0.0f, -sA), m);
    planes[Right].Set(nullptr, nVector(cA, 0.0f, -sA), m);
    const nVector nearPoint(0.0f, 0.0f, nearZ), farPoint(0.0f, 0.0f, farZ);
    planes[Near].Set(&nearPoint, nVector(0.0f, 0.0f, -1.0f), m);
    planes[Far].Set(&farPoint, nVector(0.0f, 0.0f, 1.0f), m);
    const float tanA = std::tan(A), tanB = std::tan(B);
    SetCornerQuads(corners, nearZ * tanA, nearZ * tanB, nearZ, farZ * tanA, farZ * tanB, farZ, m);
}

void nFrustum::SetOrthographic(const nMatrix4* m, float width, float height, float nearZ, float farZ, float scaleX,
                               float scaleY)
{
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
        if (e > radius)
            return Outside;
        if (e > -radius)
            result = Intersecting;
    }
    return result;
}

int nFrustum::ClassifyPoints(const nVector* points, unsigned count, float threshold) const
{
    if (count == 0 || !points)
        return Outside;
    int result = Inside;
    for (const nPlane& p : planes)
    {
        unsigned beyond = 0;
        for (unsigned i = 0; i < count; ++i)
            if (PlaneDistance(p, points[i]) > threshold)
                ++beyond;
        if (beyond == count)
            return Outside;
        if (beyond)
            result = Intersecting;
    }
    return result;
}

int nFrustum::ClassifyMinMax(const nMinMax& box, const nMatrix4* m) const
{
    nVector c[8];
    box.GetCorners(c);
    if (m)
        for (nVector& v : c)
            v = nMatrix4::TransformPoint(*m, v);
    return ClassifyPoints(c, 8, 0.0f);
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
    for (const nPlane& plane : planes)
        if (PlaneDistance(plane, p) > 0.0f)
            return false;
    return true;
}
