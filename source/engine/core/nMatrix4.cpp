/*
 * Implements a row-major 4x4 affine matrix acting on column vectors, with translation in the last
 * column (m[3], m[7], m[11]). Multiply and InverseTransform each have an SSE2 path and a scalar
 * path that perform the same operations in the same order, so both give identical results. Compose
 * and Decompose convert between a matrix and its position, rotation and per-axis scale;
 * Interpolate decomposes both ends, slerps the rotation and composes again. nMatrix4WithInverse
 * keeps m_matrix and m_inverse together: each of its setters changes the matrix and then
 * recomputes the inverse through InverseTransform.
 */
#include "core/nMatrix4.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/nQuaternion.h"

const nMatrix4 nMatrix4::IdentityMatrix;

bool nMatrix4::operator==(const nMatrix4& o) const
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != o.m[i])
            return false;
    return true;
}

nMatrix4 nMatrix4::operator*(const nMatrix4& b) const
{
    nMatrix4 out;
    Multiply(out, *this, b);
    return out;
}

void nMatrix4::Multiply(nMatrix4& out, const nMatrix4& a, const nMatrix4& b)
{
#if defined(__SSE2__)
    // Row i of the product is sum over k of a[i][k] * row k of b, added in the
    // same order as the scalar form below, so the results are identical.
    // Everything is loaded before the first store: out may alias a or b.
    const __m128 b0 = _mm_loadu_ps(b.m), b1 = _mm_loadu_ps(b.m + 4), b2 = _mm_loadu_ps(b.m + 8),
                 b3 = _mm_loadu_ps(b.m + 12);
    auto productRow = [&](const float* aRow) {
        const __m128 row = _mm_loadu_ps(aRow);
        // Shuffle 0x00 broadcasts lane 0 (a[i][0]) across the register; 0x55, 0xAA and 0xFF
        // broadcast lanes 1, 2 and 3.
        __m128 r = _mm_mul_ps(_mm_shuffle_ps(row, row, 0x00), b0);
        r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(row, row, 0x55), b1));
        r = _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(row, row, 0xAA), b2));
        return _mm_add_ps(r, _mm_mul_ps(_mm_shuffle_ps(row, row, 0xFF), b3));
    };
    // Written out rather than looped: the compiler keeps the rows in
    // registers instead of spilling them.
    const __m128 r0 = productRow(a.m), r1 = productRow(a.m + 4), r2 = productRow(a.m + 8),
                 r3 = productRow(a.m + 12);
    // All four product rows are already in registers, so these stores cannot disturb an aliased
    // input.
    _mm_storeu_ps(out.m, r0);
    _mm_storeu_ps(out.m + 4, r1);
    _mm_storeu_ps(out.m + 8, r2);
    _mm_storeu_ps(out.m + 12, r3);
#else
    // Scratch array, then copy: out may alias a or b.
    float r[16];
    for (int i = 0; i < 4; ++i)
    {
        const float* row = a.m + 4 * i;
        for (int j = 0; j < 4; ++j)
            r[4 * i + j] = row[0] * b.m[j] + row[1] * b.m[4 + j] + row[2] * b.m[8 + j] + row[3] * b.m[12 + j];
    }
    for (int i = 0; i < 16; ++i)
        out.m[i] = r[i];
#endif
}

nMatrix4 nMatrix4::Transpose(const nMatrix4& a)
{
    nMatrix4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[4 * r + c] = a.m[4 * c + r];
    return t;
}

nMatrix4 nMatrix4::FromMatrix3(const nMatrix3& r)
{
    nMatrix4 out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[4 * i + j] = r.m[3 * i + j];
    return out;
}

nMatrix4 nMatrix4::FromPosition(const nVector& p)
{
    nMatrix4 out;
    // Translation goes in the last column, where TransformPoint adds it.
    out.m[3] = p.x;
    out.m[7] = p.y;
    out.m[11] = p.z;
    return out;
}

nMatrix4 nMatrix4::FromScale(const nVector& s)
{
    nMatrix4 out;
    out.m[0] = s.x;
    out.m[5] = s.y;
    out.m[10] = s.z;
    return out;
}

nMatrix4 nMatrix4::Compose(const nVector& position, const nMatrix3& rotation, const nVector& scale)
{
    nMatrix4 out;
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[4 * i + j] = rotation.m[3 * i + j] * s[j];
    out.m[3] = position.x;
    out.m[7] = position.y;
    out.m[11] = position.z;
    return out;
}

nMatrix4 nMatrix4::ComposeEuler(const nVector& position, const nVector& angles, const nVector& scale,
                                const nVector* offset)
{
    // Always uses Euler order 4 (YXZ).
    nMatrix4 out = Compose(position, nMatrix3::FromEuler(angles, 4), scale);
    if (offset)
    {
        // The offset is rotated and scaled but not translated, then added to the position, so the
        // pivot shifts along the object's own axes. E.g. scale 2, identity rotation and offset (1,
        // 0, 0) move the position by (2, 0, 0).
        const nVector moved = TransformDirection(out, *offset);
        out.m[3] += moved.x;
        out.m[7] += moved.y;
        out.m[11] += moved.z;
    }
    return out;
}

void nMatrix4::Decompose(const nMatrix4& a, nVector* position, nMatrix3* rotation, nVector* scale)
{
    if (position)
        *position = a.GetPosition();
    // Position alone needs no column lengths.
    if (!rotation && !scale)
        return;
    const nMatrix3 upper = nMatrix3::FromMatrix4(a);
    float s[3];
    for (int i = 0; i < 3; ++i)
        s[i] = upper.GetColumn(i).Length();
    // A mirroring matrix has a negative determinant. The flip goes on the X scale, so dividing
    // column 0 by it flips that column and the extracted rotation has a positive determinant.
    if (nMatrix3::Determinant(upper) < 0.0f)
        s[0] = -s[0];
    if (scale)
        *scale = nVector(s[0], s[1], s[2]);
    if (rotation)
    {
        for (int i = 0; i < 3; ++i)
        {
            // A zero-length column cannot be normalised, so the unit axis takes its place.
            if (s[i] == 0.0f)
            {
                nVector axis(0.0f, 0.0f, 0.0f);
                axis[i] = 1.0f;
                rotation->SetColumn(i, axis);
            }
            else
            {
                rotation->SetColumn(i, upper.GetColumn(i) / s[i]);
            }
        }
    }
}

// Inverts only matrices whose upper 3x3 has mutually orthogonal columns (rotation times scale,
// plus translation). For any other matrix the result is not its inverse, and Inverse is the
// general form.
nMatrix4 nMatrix4::InverseTransform(const nMatrix4& a)
{
    // Row i of S^-1 * R^T is column i / |column i|^2.
    nMatrix4 out;
#if defined(__SSE2__)
    // The three columns side by side in the lanes of the first three rows:
    // one division for all of them, the same operations in the same order
    // per lane as the scalar form below, so the results are identical.
    const __m128 r0 = _mm_loadu_ps(a.m), r1 = _mm_loadu_ps(a.m + 4), r2 = _mm_loadu_ps(a.m + 8);
    // Lane i holds |column i|^2 for i < 3. Lane 3 holds the translation's squared length; it ends
    // up in the transposed row 3, which is never stored.
    const __m128 len2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(r0, r0), _mm_mul_ps(r1, r1)), _mm_mul_ps(r2, r2));
    // The compare mask zeroes k where len2 is not positive (zero, where the division gave
    // infinity, or NaN), so such a column inverts to zero as in the scalar branch.
    const __m128 k = _mm_and_ps(_mm_cmpgt_ps(len2, _mm_setzero_ps()), _mm_div_ps(_mm_set1_ps(1.0f), len2));
    // p_j[i] = out[i][j].
    __m128 p0 = _mm_mul_ps(r0, k), p1 = _mm_mul_ps(r1, k), p2 = _mm_mul_ps(r2, k);
    // Lane i is row i of the inverse's 3x3 dotted with the translation; negated, it becomes the
    // inverse's translation -(S^-1 R^T) t.
    const __m128 sum = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(p0, _mm_set1_ps(a.m[3])), _mm_mul_ps(p1, _mm_set1_ps(a.m[7]))),
        _mm_mul_ps(p2, _mm_set1_ps(a.m[11])));
    // Flipping the sign bit is the negation, matching the scalar unary minus bit for bit.
    __m128 t = _mm_xor_ps(sum, _mm_set1_ps(-0.0f));
    // p0, p1, p2 and t hold the output column by column. Transposing turns them into rows 0 to 2
    // with the translation in lane 3; the transposed row 3 is discarded.
    _MM_TRANSPOSE4_PS(p0, p1, p2, t);
    _mm_storeu_ps(out.m, p0);
    _mm_storeu_ps(out.m + 4, p1);
    _mm_storeu_ps(out.m + 8, p2);
    // _mm_set_ps lists lanes from high to low, so this stores m[12..15] = 0, 0, 0, 1.
    _mm_storeu_ps(out.m + 12, _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
#else
    for (int i = 0; i < 3; ++i)
    {
        const float cx = a.m[i], cy = a.m[4 + i], cz = a.m[8 + i];
        const float len2 = cx * cx + cy * cy + cz * cz;
        // A zero-length column gives a zero row instead of a division by zero.
        const float k = len2 > 0.0f ? 1.0f / len2 : 0.0f;
        out.m[4 * i] = cx * k;
        out.m[4 * i + 1] = cy * k;
        out.m[4 * i + 2] = cz * k;
    }
    const float tx = a.m[3], ty = a.m[7], tz = a.m[11];
    for (int i = 0; i < 3; ++i)
        out.m[4 * i + 3] = -(out.m[4 * i] * tx + out.m[4 * i + 1] * ty + out.m[4 * i + 2] * tz);
    out.m[12] = out.m[13] = out.m[14] = 0.0f;
    out.m[15] = 1.0f;
#endif
    return out;
}

bool nMatrix4::Inverse(const nMatrix4& a, nMatrix4& out)
{
    // Cofactor expansion through the twelve 2x2 sub-determinants, all in
    // float: double intermediates cost more than half again the time for
    // precision no caller of a general inverse needs.
    const float* s = a.m;
    auto det2 = [](float p, float q, float r, float t) { return p * q - r * t; };
    // s0 to s5 are the 2x2 minors of rows 0 and 1, and c0 to c5 those of rows 2 and 3; det is
    // their Laplace expansion.
    const float s0 = det2(s[0], s[5], s[4], s[1]);
    const float s1 = det2(s[0], s[6], s[4], s[2]);
    const float s2 = det2(s[0], s[7], s[4], s[3]);
    const float s3 = det2(s[1], s[6], s[5], s[2]);
    const float s4 = det2(s[1], s[7], s[5], s[3]);
    const float s5 = det2(s[2], s[7], s[6], s[3]);
    const float c5 = det2(s[10], s[15], s[14], s[11]);
    const float c4 = det2(s[9], s[15], s[13], s[11]);
    const float c3 = det2(s[9], s[14], s[13], s[10]);
    const float c2 = det2(s[8], s[15], s[12], s[11]);
    const float c1 = det2(s[8], s[14], s[12], s[10]);
    const float c0 = det2(s[8], s[13], s[12], s[9]);
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // An infinite or NaN determinant is rejected too. out is written only after this check, so it
    // is untouched on every failure.
    if (det == 0.0f || !std::isfinite(det))
        return false;
    const float k = 1.0f / det;
    // Scratch array, so out may be a.
    float r[16];
    r[0] = (s[5] * c5 - s[6] * c4 + s[7] * c3) * k;
    r[1] = (-s[1] * c5 + s[2] * c4 - s[3] * c3) * k;
    r[2] = (s[13] * s5 - s[14] * s4 + s[15] * s3) * k;
    r[3] = (-s[9] * s5 + s[10] * s4 - s[11] * s3) * k;
    r[4] = (-s[4] * c5 + s[6] * c2 - s[7] * c1) * k;
    r[5] = (s[0] * c5 - s[2] * c2 + s[3] * c1) * k;
    r[6] = (-s[12] * s5 + s[14] * s2 - s[15] * s1) * k;
    r[7] = (s[8] * s5 - s[10] * s2 + s[11] * s1) * k;
    r[8] = (s[4] * c4 - s[5] * c2 + s[7] * c0) * k;
    r[9] = (-s[0] * c4 + s[1] * c2 - s[3] * c0) * k;
    r[10] = (s[12] * s4 - s[13] * s2 + s[15] * s0) * k;
    r[11] = (-s[8] * s4 + s[9] * s2 - s[11] * s0) * k;
    r[12] = (-s[4] * c3 + s[5] * c1 - s[6] * c0) * k;
    r[13] = (s[0] * c3 - s[1] * c1 + s[2] * c0) * k;
    r[14] = (-s[12] * s3 + s[13] * s1 - s[14] * s0) * k;
    r[15] = (s[8] * s3 - s[9] * s1 + s[10] * s0) * k;
    for (int i = 0; i < 16; ++i)
        out.m[i] = r[i];
    return true;
}

nMatrix4 nMatrix4::Interpolate(const nMatrix4& a, const nMatrix4& b, float t, bool linear)
{
    // Blends every element independently: the midpoint of two rotations is generally not a
    // rotation, which the decomposing path below avoids.
    if (linear)
    {
        nMatrix4 out;
        for (int i = 0; i < 16; ++i)
            out.m[i] = a.m[i] + (b.m[i] - a.m[i]) * t;
        return out;
    }
    nVector pa, pb, sa, sb;
    nMatrix3 ra, rb;
    Decompose(a, &pa, &ra, &sa);
    Decompose(b, &pb, &rb, &sb);
    // Rotations are slerped as quaternions, while position and scale are lerped separately.
    const nQuaternion q = nQuaternion::Slerp(nQuaternion::FromMatrix3(ra), nQuaternion::FromMatrix3(rb), t);
    return Compose(nVector::Lerp(pa, pb, t), nQuaternion::ToMatrix3(q), nVector::Lerp(sa, sb, t));
}

nVector nMatrix4::TransformPoint(const nMatrix4& a, const nVector& p)
{
    const float* m = a.m;
    // Treats p as a point: the translation is added whatever p.w holds.
    return nVector(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                   m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
}

void nMatrix4::TransformPointInPlace(const nMatrix4& a, nVector& p)
{
    const float w = p.w;
    p = TransformPoint(a, p);
    p.w = w;
}

nVector nMatrix4::TransformDirection(const nMatrix4& a, const nVector& v)
{
    // Direction only: the translation column is ignored.
    const float* m = a.m;
    return nVector(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                   m[8] * v.x + m[9] * v.y + m[10] * v.z);
}

void nMatrix4::TransformArray(const nMatrix4& a, nVector* out, const nVector* in, unsigned n)
{
    const float* m = a.m;
    for (unsigned i = 0; i < n; ++i)
    {
        const nVector v = in[i];
        // Uses each input's own w and computes all four rows, so w = 1 moves points and w = 0
        // leaves directions untranslated. in[i] is copied to v first, so out may be in.
        out[i] = nVector(m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w,
                         m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * v.w,
                         m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * v.w,
                         m[12] * v.x + m[13] * v.y + m[14] * v.z + m[15] * v.w);
    }
}

nVector nMatrix4::GetRow(int i, bool forceW) const
{
    // With forceW set, the fourth element is replaced by 1 instead of being read.
    return nVector(m[4 * i], m[4 * i + 1], m[4 * i + 2], forceW ? 1.0f : m[4 * i + 3]);
}

nVector nMatrix4::GetColumn(int i, bool forceW) const
{
    return nVector(m[i], m[4 + i], m[8 + i], forceW ? 1.0f : m[12 + i]);
}

void nMatrix4::SetRow(int i, const nVector& v, bool forceW)
{
    m[4 * i] = v.x;
    m[4 * i + 1] = v.y;
    m[4 * i + 2] = v.z;
    m[4 * i + 3] = forceW ? 1.0f : v.w;
}

void nMatrix4::SetColumn(int i, const nVector& v, bool forceW)
{
    m[i] = v.x;
    m[4 + i] = v.y;
    m[8 + i] = v.z;
    m[12 + i] = forceW ? 1.0f : v.w;
}

void nMatrix4::OrthonormalizeRotation()
{
    // Only the upper 3x3 is replaced, and any scale in its columns is removed; translation and the
    // bottom row are kept.
    nMatrix3 r = nMatrix3::FromMatrix4(*this);
    r.Orthonormalize();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[4 * i + j] = r.m[3 * i + j];
}

void nMatrix4WithInverse::SetMatrix(const nMatrix4& matrix)
{
    m_matrix = matrix;
    // Each setter on this type recomputes the inverse right after changing the matrix.
    UpdateInverse();
}

void nMatrix4WithInverse::SetColumn(int i, const nVector& v, bool forceW)
{
    m_matrix.SetColumn(i, v, forceW);
    UpdateInverse();
}

void nMatrix4WithInverse::SetRow(int i, const nVector& v, bool forceW)
{
    m_matrix.SetRow(i, v, forceW);
    UpdateInverse();
}

void nMatrix4WithInverse::UpdateInverse()
{
    // Uses the cheap inverse, which is correct only while m_matrix is rotation times scale plus
    // translation.
    m_inverse = nMatrix4::InverseTransform(m_matrix);
}
