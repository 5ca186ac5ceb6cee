#pragma once
// Conversions between the engine's maths and Bullet's. Engine matrices are
// row-major with the translation in the fourth column, as Bullet's bases are.

#include <cmath>

#include <LinearMath/btTransform.h>

#include "core/nMatrix4.h"
#include "core/nVector.h"

inline btVector3 ToBullet(const nVector& v)
{
    return btVector3(v.x, v.y, v.z);
}

inline nVector FromBullet(const btVector3& v)
{
    return nVector(v.x(), v.y(), v.z(), 1.0f);
}

inline nMatrix4 FromBullet(const btTransform& t)
{
    nMatrix4 m;
    const btMatrix3x3& basis = t.getBasis();
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            m(r, c) = basis[r][c];
        m(r, 3) = t.getOrigin()[r];
    }
    return m;
}

inline btMatrix3x3 BasisOf(const nMatrix4& m)
{
    return btMatrix3x3(m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), m(2, 0), m(2, 1), m(2, 2));
}

inline bool IsFinite(float value)
{
    return std::isfinite(value);
}

inline bool IsFinite(const nVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool IsFinite(const nMatrix4& m)
{
    for (float value : m.m)
        if (!std::isfinite(value))
            return false;
    return true;
}

// The rotation of a matrix that may carry scale: its first three columns
// normalised, as Bullet needs an orthonormal basis. Null columns give the
// identity's.
inline btMatrix3x3 RotationOf(const nMatrix4& m)
{
    btVector3 columns[3];
    for (int c = 0; c < 3; ++c)
    {
        columns[c] = btVector3(m(0, c), m(1, c), m(2, c));
        const btScalar length = columns[c].length();
        if (length > SIMD_EPSILON && std::isfinite(length))
            columns[c] /= length;
        else
            columns[c] = btVector3(c == 0, c == 1, c == 2);
    }
    return btMatrix3x3(columns[0].x(), columns[1].x(), columns[2].x(), columns[0].y(), columns[1].y(), columns[2].y(),
                       columns[0].z(), columns[1].z(), columns[2].z());
}
