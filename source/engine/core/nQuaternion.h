#pragma once

#include "core/nMatrix3.h"
#include "core/nVector.h"

class nMetaTag;

// Rotation quaternion: x, y, z vector part, w scalar part.
//
// Product order: Multiply(a, b) is the Hamilton product b * a, i.e. the
// rotation a followed by the rotation b (the reverse of the matrix
// Multiply(out, a, b), where b is applied first).
struct nQuaternion
{
    float x;
    float y;
    float z;
    float w;

    // Identity rotation.
    constexpr nQuaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr nQuaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

    bool operator==(const nQuaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const nQuaternion& o) const { return !(*this == o); }

    static nQuaternion Identity() { return nQuaternion(); }
    // b * a: a first, then b.
    static nQuaternion Multiply(const nQuaternion& a, const nQuaternion& b);
    // Conjugate over the squared norm; a zero quaternion comes back unchanged.
    static nQuaternion Inverse(const nQuaternion& q);
    // Unit length; a zero quaternion gives the identity.
    static nQuaternion Normalize(const nQuaternion& q);
    static float Dot(const nQuaternion& a, const nQuaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    // Four-dimensional Euclidean distance.
    static float Distance(const nQuaternion& a, const nQuaternion& b);
    static nQuaternion FromAxisAngle(float angle, const nVector& axis);
    // The rotation of nMatrix3::FromEuler for orders 0 to 6; an unknown order
    // acts as order 4.
    static nQuaternion FromEuler(const nVector& angles, int order);
    static nQuaternion FromMatrix3(const nMatrix3& m);
    static nQuaternion FromDirection(const nVector& dir);
    // The rotation matrix of q / |q|^2, so non-unit quaternions are fine.
    static nMatrix3 ToMatrix3(const nQuaternion& q);
    // Shortest-arc interpolation; linear weights when the two are nearly
    // equal; the result is not renormalised.
    static nQuaternion Slerp(const nQuaternion& from, const nQuaternion& to, float t);
    // Rotates v by the unit quaternion q.
    static nVector Rotate(const nQuaternion& q, const nVector& v);

    // NML form: "X", "Y", "Z", "W" float children.
    static nMetaTag* ToMetaTag(const char* name, const nQuaternion& q);
    static bool FromMetaTag(const nMetaTag* tag, nQuaternion& q);
};
