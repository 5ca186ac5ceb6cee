/*
 * Implements a row-major 3x3 matrix acting on column vectors: products, determinant and inverse,
 * axis rotations, Euler composition and extraction, a frame built from a direction, and vector
 * transforms. Everything works on the flat m[9] array, with element (r, c) at m[3r + c]. GetColumn
 * and SetColumn are the bridge between matrices and axis vectors. Multiply and Inverse finish all
 * reads before writing, so out may be one of the inputs.
 */
#include "core/nMatrix3.h"

#include <cmath>

#include "core/nMath.h"
#include "core/nMatrix4.h"

// Default construction is the identity, so this shared constant needs no arguments.
const nMatrix3 nMatrix3::IdentityMatrix;

bool nMatrix3::operator==(const nMatrix3& o) const
{
    // Exact comparison; nMath::FloatEquals is the tolerant form.
    for (int i = 0; i < 9; ++i)
        if (m[i] != o.m[i])
            return false;
    return true;
}

nMatrix3 nMatrix3::operator*(const nMatrix3& b) const
{
    nMatrix3 out;
    Multiply(out, *this, b);
    return out;
}

nMatrix3 nMatrix3::Transpose(const nMatrix3& a)
{
    nMatrix3 t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.m[3 * r + c] = a.m[3 * c + r];
    return t;
}

void nMatrix3::Multiply(nMatrix3& out, const nMatrix3& a, const nMatrix3& b)
{
    // Results go to r first: writing out directly would overwrite a or b partway through when out
    // aliases them.
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
    for (int i = 0; i < 9; ++i)
        out.m[i] = r[i];
}

nMatrix3 nMatrix3::FromScale(const nVector& v)
{
    nMatrix3 s;
    // Diagonal only; v.w is ignored.
    s.m[0] = v.x;
    s.m[4] = v.y;
    s.m[8] = v.z;
    return s;
}

nMatrix3 nMatrix3::FromMatrix4(const nMatrix4& a)
{
    nMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[3 * i + j] = a.m[4 * i + j];
    return r;
}

nMatrix3 nMatrix3::FromAxes(const nVector& x, const nVector& y, const nVector& z)
{
    nMatrix3 r;
    r.SetColumn(0, x);
    r.SetColumn(1, y);
    r.SetColumn(2, z);
    return r;
}

nMatrix3 nMatrix3::RotationX(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    nMatrix3 r;
    // Right-handed rotation about X: a = pi/2 makes column 1 equal (0, 0, 1), so Y is carried onto
    // Z.
    r.m[4] = c;
    r.m[5] = -s;
    r.m[7] = s;
    r.m[8] = c;
    return r;
}

nMatrix3 nMatrix3::RotationY(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    nMatrix3 r;
    r.m[0] = c;
    // Column 0 is (c, 0, -s): a = pi/2 carries X onto (0, 0, -1).
    r.m[2] = s;
    r.m[6] = -s;
    r.m[8] = c;
    return r;
}

nMatrix3 nMatrix3::RotationZ(float a)
{
    const float c = std::cos(a), s = std::sin(a);
    nMatrix3 r;
    r.m[0] = c;
    r.m[1] = -s;
    r.m[3] = s;
    r.m[4] = c;
    return r;
}

nMatrix3 nMatrix3::Translation2D(const nVector& v)
{
    nMatrix3 r;
    // Translation sits in the last column, so it applies to vectors whose third component is 1.
    r.m[2] = v.x;
    r.m[5] = v.y;
    return r;
}

nMatrix3 nMatrix3::Scale2D(const nVector& v)
{
    nMatrix3 r;
    r.m[0] = v.x;
    r.m[4] = v.y;
    return r;
}

nMatrix3 nMatrix3::CrossMatrix(const nVector& v)
{
    nMatrix3 r;
    // Row 0 dotted with u is u.y * v.z - u.z * v.y, the x component of u x v; the other rows
    // follow the same pattern.
    r.SetRow(0, nVector(0.0f, v.z, -v.y));
    r.SetRow(1, nVector(-v.z, 0.0f, v.x));
    r.SetRow(2, nVector(v.y, -v.x, 0.0f));
    return r;
}

float nMatrix3::Determinant(const nMatrix3& a)
{
    const float* m = a.m;
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

bool nMatrix3::Inverse(const nMatrix3& a, nMatrix3& out)
{
    const float* m = a.m;
    float adj[9];
    // adj is the transposed cofactor matrix, so det below is row 0 of m dotted with column 0 of
    // adj.
    adj[0] = m[4] * m[8] - m[5] * m[7];
    adj[1] = m[2] * m[7] - m[1] * m[8];
    adj[2] = m[1] * m[5] - m[2] * m[4];
    adj[3] = m[5] * m[6] - m[3] * m[8];
    adj[4] = m[0] * m[8] - m[2] * m[6];
    adj[5] = m[2] * m[3] - m[0] * m[5];
    adj[6] = m[3] * m[7] - m[4] * m[6];
    adj[7] = m[1] * m[6] - m[0] * m[7];
    adj[8] = m[0] * m[4] - m[1] * m[3];
    const float det = m[0] * adj[0] + m[1] * adj[3] + m[2] * adj[6];
    // Only an exact zero is rejected; a tiny determinant is still divided by.
    if (det == 0.0f)
    {
        for (int i = 0; i < 9; ++i)
            out.m[i] = adj[i];
        return false;
    }
    const float inv = 1.0f / det;
    for (int i = 0; i < 9; ++i)
        out.m[i] = adj[i] * inv;
    return true;
}

nMatrix3 nMatrix3::FromEuler(const nVector& angles, int order)
{
    const nMatrix3 rx = RotationX(angles.x);
    const nMatrix3 ry = RotationY(angles.y);
    const nMatrix3 rz = RotationZ(angles.z);
    switch (order)
    {
    // The rightmost factor acts first: for order 0 a vector turns about X, then Y, then Z.
    case 0: return rz * ry * rx;
    case 1: return ry * rz * rx;
    case 2: return rz * rx * ry;
    case 3: return rx * rz * ry;
    case 4: return ry * rx * rz;
    case 5: return rx * ry * rz;
    // Order 6 has no Z factor, so angles.z is ignored.
    case 6: return rx * ry;
    default: return nMatrix3();
    }
}

nVector nMatrix3::ToEuler(const nMatrix3& a, int order)
{
    auto e = [&](int r, int c) { return a.m[3 * r + c]; };
    using nMath::Atan2;
    using nMath::SafeAsin;
    switch (order)
    {
    // Each case reads elements whose closed forms in the matching FromEuler product isolate one
    // angle. For order 0, e(2,0) = -sin y and e(2,1) / e(2,2) = tan x.
    case 0: return nVector(Atan2(e(2, 1), e(2, 2)), SafeAsin(-e(2, 0)), Atan2(e(1, 0), e(0, 0)));
    case 1: return nVector(Atan2(-e(1, 2), e(1, 1)), Atan2(-e(2, 0), e(0, 0)), SafeAsin(e(1, 0)));
    case 2: return nVector(SafeAsin(e(2, 1)), Atan2(-e(2, 0), e(2, 2)), Atan2(-e(0, 1), e(1, 1)));
    case 3: return nVector(Atan2(e(2, 1), e(1, 1)), Atan2(e(0, 2), e(0, 0)), SafeAsin(-e(0, 1)));
    case 5: return nVector(Atan2(-e(1, 2), e(2, 2)), SafeAsin(e(0, 2)), Atan2(-e(0, 1), e(0, 0)));
    // Acos of a diagonal entry drops the sign, so both angles come out in [0, pi].
    case 6: return nVector(nMath::SafeAcos(e(1, 1)), nMath::SafeAcos(e(0, 0)), 0.0f);
    // Order 4 and any unknown order: in Ry * Rx * Rz, e(1,2) = -sin x.
    default: return nVector(SafeAsin(-e(1, 2)), Atan2(e(0, 2), e(2, 2)), Atan2(e(1, 0), e(1, 1)));
    }
}

nMatrix3 nMatrix3::FromDirection(const nVector& dir, const nVector* up)
{
    // Only an exactly zero dir is rejected; a very short dir is still normalised.
    if (dir.x == 0.0f && dir.y == 0.0f && dir.z == 0.0f)
        return nMatrix3();
    const nVector Z = dir.Normalize();
    nVector X, Y;
    if (up)
    {
        // Y is up as given, normalised; X follows from Y and Z.
        Y = up->Normalize();
        X = nVector::Cross(Y, Z);
    }
    else
    {
        // When Z is not vertical, X is horizontal and perpendicular to Z's projection on the XZ
        // plane. E.g. Z = (0, 0, 1) gives h = 1 and X = (1, 0, 0).
        if (std::fabs(Z.x) > 1e-6f || std::fabs(Z.z) > 1e-6f)
        {
            const float h = std::sqrt(Z.x * Z.x + Z.z * Z.z);
            X = nVector(Z.z / h, 0.0f, -Z.x / h);
        }
        else
        {
            // When Z points straight up or down, its horizontal projection is empty, so a fixed X
            // is used.
            X = nVector(-1.0f, 0.0f, 0.0f);
        }
        Y = nVector::Cross(Z, X);
    }
    return FromAxes(X, Y, Z);
}

nVector nMatrix3::Transform(const nMatrix3& a, const nVector& v)
{
    const float* m = a.m;
    return nVector(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                   m[6] * v.x + m[7] * v.y + m[8] * v.z);
}

void nMatrix3::TransformInPlace(const nMatrix3& a, nVector& v)
{
    // Transform builds a fresh vector, so w is saved and restored around it.
    const float w = v.w;
    v = Transform(a, v);
    v.w = w;
}

void nMatrix3::TransformArray(nVector* out, const nVector* in, const nMatrix3& a, unsigned n)
{
    // out may be the same array as in: each element is read before its slot is written.
    for (unsigned i = 0; i < n; ++i)
        out[i] = Transform(a, in[i]);
}

void nMatrix3::NormalizeAxes()
{
    for (int i = 0; i < 3; ++i)
        SetColumn(i, GetColumn(i).Normalize());
}

void nMatrix3::Orthonormalize()
{
    // Rebuilt by cross products: X keeps column 0's direction, Z is perpendicular to X and the old
    // column 1, and Y is rebuilt from both. The old column 2 is discarded.
    const nVector X = GetColumn(0).Normalize();
    const nVector Z = nVector::Cross(X, GetColumn(1)).Normalize();
    const nVector Y = nVector::Cross(Z, X).Normalize();
    SetColumn(0, X);
    SetColumn(1, Y);
    SetColumn(2, Z);
}
