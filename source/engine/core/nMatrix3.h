#pragma once

#include "core/nVector.h"

class nMatrix4;
class nMetaTag;

// 3x3 matrix, row-major (element (r, c) is m[3r + c]), acting on column
// vectors: v' = M * v, so the columns are the images of the X, Y, Z axes.
class nMatrix3
{
public:
    float m[9];

    // Identity.
    constexpr nMatrix3() : m{1, 0, 0, 0, 1, 0, 0, 0, 1} {}
    // Arguments are taken column by column.
    constexpr nMatrix3(float m00, float m10, float m20, float m01, float m11, float m21, float m02, float m12, float m22)
        : m{m00, m01, m02, m10, m11, m12, m20, m21, m22}
    {
    }

    // Shared read-only identity.
    static const nMatrix3 IdentityMatrix;

    float& operator()(int r, int c) { return m[3 * r + c]; }
    float operator()(int r, int c) const { return m[3 * r + c]; }
    bool operator==(const nMatrix3& o) const;
    bool operator!=(const nMatrix3& o) const { return !(*this == o); }
    // a * b in the usual sense, b applied first.
    nMatrix3 operator*(const nMatrix3& b) const;
    nVector operator*(const nVector& v) const { return Transform(*this, v); }

    static nMatrix3 Identity() { return nMatrix3(); }
    static nMatrix3 Transpose(const nMatrix3& a);
    // out = a * b (out[r][c] = sum a[r][k] * b[k][c]): b is applied first. out
    // may alias a or b.
    static void Multiply(nMatrix3& out, const nMatrix3& a, const nMatrix3& b);
    static nMatrix3 FromScale(const nVector& v);
    static nMatrix3 FromMatrix4(const nMatrix4& m);
    // The three vectors as columns 0, 1, 2.
    static nMatrix3 FromAxes(const nVector& x, const nVector& y, const nVector& z);
    static nMatrix3 RotationX(float a);
    static nMatrix3 RotationY(float a);
    static nMatrix3 RotationZ(float a);
    // Homogeneous 2D helpers.
    static nMatrix3 Translation2D(const nVector& v);
    static nMatrix3 Scale2D(const nVector& v);
    // CrossMatrix(v) * u = u x v.
    static nMatrix3 CrossMatrix(const nVector& v);
    // out = adjugate / determinant; with a zero determinant returns false and
    // out holds the adjugate.
    static bool Inverse(const nMatrix3& m, nMatrix3& out);
    static float Determinant(const nMatrix3& m);

    // The product of the axis rotations in the order's letter sequence
    // (order 0 "ZYX" is Rz * Ry * Rx); order 6 is Rx * Ry; an unknown order
    // gives the identity.
    static nMatrix3 FromEuler(const nVector& angles, int order);
    static nMatrix3 FromEuler(const nVector& angles) { return FromEuler(angles, 4); }
    // Angles (x, y, z, 1) that FromEuler turns back into the rotation m for
    // orders 0 to 5; an unknown order acts as order 4; order 6 gives
    // unsigned angles.
    static nVector ToEuler(const nMatrix3& m, int order);
    // Column 2 = dir normalised; with up: column 1 = up normalised, column 0
    // = column 1 x column 2; without: a level X axis. A zero dir gives the
    // identity.
    static nMatrix3 FromDirection(const nVector& dir, const nVector* up = nullptr);

    static nVector Transform(const nMatrix3& m, const nVector& v);
    static void TransformInPlace(const nMatrix3& m, nVector& v);
    static void TransformArray(nVector* out, const nVector* in, const nMatrix3& m, unsigned n);

    nVector GetColumn(int i) const { return nVector(m[i], m[3 + i], m[6 + i]); }
    nVector GetRow(int i) const { return nVector(m[3 * i], m[3 * i + 1], m[3 * i + 2]); }
    void SetColumn(int i, const nVector& v)
    {
        m[i] = v.x;
        m[3 + i] = v.y;
        m[6 + i] = v.z;
    }
    void SetRow(int i, const nVector& v)
    {
        m[3 * i] = v.x;
        m[3 * i + 1] = v.y;
        m[3 * i + 2] = v.z;
    }
    // Each column divided by its length (a zero column stays zero).
    void NormalizeAxes();
    // X = column 0 normalised, Z = X x column 1 normalised, Y = Z x X.
    void Orthonormalize();

    // NML form: "Matrix" with the columns as "R0", "R1", "R2".
    static nMetaTag* ToMetaTag(const nMatrix3& m);
    static bool FromMetaTag(const nMetaTag* tag, nMatrix3& m);
};
