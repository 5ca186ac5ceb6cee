#pragma once

#include "core/nMatrix3.h"
#include "core/nVector.h"

class nMetaTag;

// 4x4 matrix, row-major (m[4r + c]), acting on column vectors; the
// translation is the fourth column (m[3], m[7], m[11]) and the last row is
// normally (0, 0, 0, 1).
class nMatrix4
{
public:
    float m[16];

    // Identity.
    constexpr nMatrix4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    // Arguments are taken column by column.
    constexpr nMatrix4(float m00, float m10, float m20, float m30, float m01, float m11, float m21, float m31,
                       float m02, float m12, float m22, float m32, float m03, float m13, float m23, float m33)
        : m{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33}
    {
    }

    // Shared read-only identity.
    static const nMatrix4 IdentityMatrix;

    float& operator()(int r, int c) { return m[4 * r + c]; }
    float operator()(int r, int c) const { return m[4 * r + c]; }
    bool operator==(const nMatrix4& o) const;
    bool operator!=(const nMatrix4& o) const { return !(*this == o); }
    // a * b in the usual sense, b applied first.
    nMatrix4 operator*(const nMatrix4& b) const;

    static nMatrix4 Identity() { return nMatrix4(); }
    // out = a * b (out[r][c] = sum a[r][k] * b[k][c]): b is applied first, so a
    // world matrix is Multiply(world, parentWorld, local). out may alias a or b.
    static void Multiply(nMatrix4& out, const nMatrix4& a, const nMatrix4& b);
    static nMatrix4 Transpose(const nMatrix4& a);
    static nMatrix4 FromMatrix3(const nMatrix3& r);
    static nMatrix4 FromPosition(const nVector& p);
    static nMatrix4 FromScale(const nVector& s);
    // T * R * S.
    static nMatrix4 Compose(const nVector& position, const nMatrix3& rotation, const nVector& scale);
    // T(position) * R(angles, order 4) * S(scale), then * T(offset) when given.
    static nMatrix4 ComposeEuler(const nVector& position, const nVector& angles, const nVector& scale,
                                 const nVector* offset = nullptr);
    // Any output may be null. position = column 3; scale = column lengths,
    // the first negated for a left-handed basis; rotation = the columns
    // divided by their scale (a zero column becomes the matching unit axis).
    static void Decompose(const nMatrix4& m, nVector* position, nMatrix3* rotation, nVector* scale);
    // S^-1 * R^T * T^-1 from the column lengths, directions and translation:
    // exact for translation * rotation * axis-scale matrices. A column of
    // length 0 gets inverse scale 0, so a flattened item stays finite.
    static nMatrix4 InverseTransform(const nMatrix4& m);
    // General inverse through cofactors; false (out untouched) when singular.
    static bool Inverse(const nMatrix4& m, nMatrix4& out);
    // Element-wise when linear, otherwise position and scale blended
    // linearly and rotation along the shortest arc, recomposed as T * R * S.
    static nMatrix4 Interpolate(const nMatrix4& a, const nMatrix4& b, float t, bool linear);

    static nVector TransformPoint(const nMatrix4& m, const nVector& p);
    // Writes back into p, keeping its w.
    static void TransformPointInPlace(const nMatrix4& m, nVector& p);
    // Upper 3x3 only, w = 1.
    static nVector TransformDirection(const nMatrix4& m, const nVector& v);
    // out[i] = m * in[i] on all four components.
    static void TransformArray(const nMatrix4& m, nVector* out, const nVector* in, unsigned n);

    nVector GetRow(int i, bool forceW = false) const;
    nVector GetColumn(int i, bool forceW = false) const;
    // Writes x, y, z and either 1 (forceW) or v.w.
    void SetRow(int i, const nVector& v, bool forceW = false);
    void SetColumn(int i, const nVector& v, bool forceW = false);
    nVector GetPosition() const { return nVector(m[3], m[7], m[11]); }
    // Orthonormalises the upper 3x3, keeping the rest.
    void OrthonormalizeRotation();

    // NML form: the columns as "R0" to "R3", each with "W".
    static nMetaTag* ToMetaTag(const char* name, const nMatrix4& m);
    static bool FromMetaTag(const nMetaTag* tag, nMatrix4& m);
};

// A matrix kept together with its inverse; every setter refreshes the
// inverse through nMatrix4::InverseTransform.
class nMatrix4WithInverse
{
public:
    nMatrix4WithInverse() = default;
    explicit nMatrix4WithInverse(const nMatrix4& matrix) { SetMatrix(matrix); }

    void SetMatrix(const nMatrix4& matrix);
    void SetColumn(int i, const nVector& v, bool forceW = false);
    void SetRow(int i, const nVector& v, bool forceW = false);
    void UpdateInverse();
    const nMatrix4& GetMatrix() const { return m_matrix; }
    const nMatrix4& GetInverse() const { return m_inverse; }

    nMetaTag* ToMetaTag(const char* name) const;
    bool FromMetaTag(const nMetaTag* tag);

private:
    nMatrix4 m_matrix;
    nMatrix4 m_inverse;
};
