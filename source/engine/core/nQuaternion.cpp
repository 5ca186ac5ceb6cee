/*
 * Quaternion algebra for rotations: products, inverse, normalization, conversion from axis-angle,
 * Euler angles, matrices and directions, conversion back to a matrix, spherical interpolation and
 * vector rotation. Every product goes through the local Hamilton helper, and Multiply and
 * FromEuler differ only in the order they feed it. Constructor arguments are x, y, z, w.
 */
#include "core/nQuaternion.h"

#include <cmath>

namespace {

// Plain Hamilton product p * q.
nQuaternion Hamilton(const nQuaternion& p, const nQuaternion& q)
{
    return nQuaternion(p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
                       p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
                       p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w,
                       p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z);
}

nQuaternion AxisQuaternion(int axis, float angle)
{
    const float s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
    const nQuaternion q(axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f, c);
    return nQuaternion::Normalize(q);
}

} // namespace

nQuaternion nQuaternion::Multiply(const nQuaternion& a, const nQuaternion& b)
{
    // The arguments are reversed: with Rotate's q v q⁻¹ convention, the result turns by a first,
    // then by b.
    return Hamilton(b, a);
}

nQuaternion nQuaternion::Inverse(const nQuaternion& q)
{
    const float n = Dot(q, q);
    // A zero quaternion has no inverse and comes back unchanged rather than dividing by zero.
    if (n == 0.0f)
        return q;
    // This is the conjugate over the squared norm; for a unit quaternion it is just the conjugate.
    return nQuaternion(-q.x / n, -q.y / n, -q.z / n, q.w / n);
}

nQuaternion nQuaternion::Normalize(const nQuaternion& q)
{
    const float len = std::sqrt(Dot(q, q));
    // A zero length yields the default-constructed quaternion instead of NaN components.
    if (len == 0.0f)
        return nQuaternion();
    return nQuaternion(q.x / len, q.y / len, q.z / len, q.w / len);
}

float nQuaternion::Distance(const nQuaternion& a, const nQuaternion& b)
{
    const nQuaternion d(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
    // This is a plain component distance: q and -q are the same rotation, yet they lie 2 apart
    // when unit length.
    return std::sqrt(Dot(d, d));
}

nQuaternion nQuaternion::FromAxisAngle(float angle, const nVector& axis)
{
    const float s = std::sin(angle * 0.5f);
    return Normalize(nQuaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)));
}

nQuaternion nQuaternion::FromEuler(const nVector& angles, int order)
{
    const nQuaternion qx = AxisQuaternion(0, angles.x);
    const nQuaternion qy = AxisQuaternion(1, angles.y);
    const nQuaternion qz = AxisQuaternion(2, angles.z);
    // Same letter sequence as the matrix product: the Hamilton product p * q
    // is the rotation of the matrix product P * Q.
    switch (order)
    {
    case 0: return Hamilton(Hamilton(qz, qy), qx);
    case 1: return Hamilton(Hamilton(qy, qz), qx);
    case 2: return Hamilton(Hamilton(qz, qx), qy);
    case 3: return Hamilton(Hamilton(qx, qz), qy);
    case 5: return Hamilton(Hamilton(qx, qy), qz);
    case 6: return Hamilton(qx, qy);
    // Order 4 and any value outside 0 to 6 land here, giving the y, x, z product.
    default: return Hamilton(Hamilton(qy, qx), qz);
    }
}

nQuaternion nQuaternion::FromMatrix3(const nMatrix3& r)
{
    auto e = [&](int i, int j) { return r.m[3 * i + j]; };
    nQuaternion q;
    // For a rotation matrix, t equals 4w²; identity gives t = 4, s = 4, w = 1 and x = y = z = 0.
    const float t = e(0, 0) + e(1, 1) + e(2, 2) + 1.0f;
    if (t > 0.0f)
    {
        const float s = 2.0f * std::sqrt(t);
        q = nQuaternion((e(2, 1) - e(1, 2)) / s, (e(0, 2) - e(2, 0)) / s, (e(1, 0) - e(0, 1)) / s, s * 0.25f);
    }
    else if (e(0, 0) > e(1, 1) && e(0, 0) > e(2, 2))
    {
        // When t is not positive, the branch for the largest diagonal entry is chosen so that s
        // stays away from zero.
        const float s = 2.0f * std::sqrt(1.0f + e(0, 0) - e(1, 1) - e(2, 2));
        q = nQuaternion(s * 0.25f, (e(0, 1) + e(1, 0)) / s, (e(0, 2) + e(2, 0)) / s, (e(2, 1) - e(1, 2)) / s);
    }
    else if (e(1, 1) > e(2, 2))
    {
        const float s = 2.0f * std::sqrt(1.0f + e(1, 1) - e(0, 0) - e(2, 2));
        q = nQuaternion((e(0, 1) + e(1, 0)) / s, s * 0.25f, (e(1, 2) + e(2, 1)) / s, (e(0, 2) - e(2, 0)) / s);
    }
    else
    {
        const float s = 2.0f * std::sqrt(1.0f + e(2, 2) - e(0, 0) - e(1, 1));
        q = nQuaternion((e(0, 2) + e(2, 0)) / s, (e(1, 2) + e(2, 1)) / s, s * 0.25f, (e(1, 0) - e(0, 1)) / s);
    }
    // A degenerate matrix can leave NaN behind; treat it as no rotation.
    if (!(q.x == q.x && q.y == q.y && q.z == q.z && q.w == q.w))
        return nQuaternion();
    return Normalize(q);
}

nQuaternion nQuaternion::FromDirection(const nVector& dir)
{
    return FromMatrix3(nMatrix3::FromDirection(dir, nullptr));
}

nMatrix3 nQuaternion::ToMatrix3(const nQuaternion& q)
{
    const float n = Dot(q, q);
    // Scaling by 2 over the squared norm makes a non-unit quaternion give the same matrix as its
    // normalized form.
    const float s = 2.0f / n;
    const float xx = q.x * q.x * s, yy = q.y * q.y * s, zz = q.z * q.z * s;
    const float xy = q.x * q.y * s, xz = q.x * q.z * s, yz = q.y * q.z * s;
    const float wx = q.w * q.x * s, wy = q.w * q.y * s, wz = q.w * q.z * s;
    nMatrix3 r;
    r.m[0] = 1.0f - (yy + zz);
    r.m[1] = xy - wz;
    r.m[2] = xz + wy;
    r.m[3] = xy + wz;
    r.m[4] = 1.0f - (xx + zz);
    r.m[5] = yz - wx;
    r.m[6] = xz - wy;
    r.m[7] = yz + wx;
    r.m[8] = 1.0f - (xx + yy);
    return r;
}

nQuaternion nQuaternion::Slerp(const nQuaternion& from, const nQuaternion& to, float t)
{
    float c = Dot(from, to);
    float sign = 1.0f;
    if (c < 0.0f)
    {
        // q and -q are the same rotation, so flipping to a non-negative dot takes the shorter arc.
        c = -c;
        sign = -1.0f;
    }
    float w0, w1;
    if (1.0f - c < 1e-6f)
    {
        // When the two are nearly parallel, sin(theta) is close to zero, so linear weights are
        // used instead; the result is then not exactly unit length.
        w0 = 1.0f - t;
        w1 = t;
    }
    else
    {
        // Rounding can push the dot above 1, outside acos's domain.
        if (c > 1.0f)
            c = 1.0f;
        const float theta = std::acos(c);
        const float s = std::sin(theta);
        w0 = std::sin((1.0f - t) * theta) / s;
        w1 = std::sin(t * theta) / s;
    }
    w1 *= sign;
    return nQuaternion(from.x * w0 + to.x * w1, from.y * w0 + to.y * w1, from.z * w0 + to.z * w1,
                       from.w * w0 + to.w * w1);
}

nVector nQuaternion::Rotate(const nQuaternion& q, const nVector& v)
{
    const nQuaternion p(v.x, v.y, v.z, 0.0f);
    // This computes q v q*; the conjugate is the inverse only for a unit q, so a non-unit q also
    // scales v by its squared norm.
    const nQuaternion r = Hamilton(Hamilton(q, p), nQuaternion(-q.x, -q.y, -q.z, q.w));
    return nVector(r.x, r.y, r.z);
}
