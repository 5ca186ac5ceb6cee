#pragma once

#include <cstdint>

class nMetaTag;

// Four floats. Operations work on x, y, z and give w = 1 in their result
// unless said otherwise; points and directions share the type.
struct nVector
{
    float x;
    float y;
    float z;
    float w;

    constexpr nVector() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr nVector(float ax, float ay, float az, float aw = 1.0f) : x(ax), y(ay), z(az), w(aw) {}

    nVector operator+(const nVector& o) const { return nVector(x + o.x, y + o.y, z + o.z); }
    nVector operator-(const nVector& o) const { return nVector(x - o.x, y - o.y, z - o.z); }
    nVector operator*(float s) const { return nVector(x * s, y * s, z * s); }
    // Division by 0 gives the zero vector (w included) rather than infinities.
    nVector operator/(float s) const;
    nVector operator-() const { return Negate(); }
    // In-place forms keep w.
    nVector& operator+=(const nVector& o) { x += o.x; y += o.y; z += o.z; return *this; }
    nVector& operator-=(const nVector& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    nVector& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }

    // Exact comparison of all four components.
    bool operator==(const nVector& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const nVector& o) const { return !(*this == o); }

    // Chosen by name: indexing past &x is undefined, and clang drops such
    // writes to y and z. An index outside 0 to 2 gives w.
    float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

    float Length() const;
    float LengthSquared() const { return x * x + y * y + z * z; }
    // Unit vector; a zero vector stays zero.
    nVector Normalize() const;
    // Normalises x, y, z in place (w untouched); a zero vector stays zero.
    void NormalizeInPlace();
    // Scaled down to length max when longer; unchanged (w kept) when within
    // max or shorter than 1e-3.
    nVector ClampLength(float max) const;
    nVector Negate() const { return nVector(-x, -y, -z); }
    void NegateInPlace() { x = -x; y = -y; z = -z; }
    nVector Abs() const;
    nVector Saturate() const;
    nVector Clamp(float min, float max) const;
    // Rounded down / up on all four components.
    nVector Floor() const;
    nVector Ceil() const;
    // x, y, z uniform in [min, max) from the engine generator: three draws,
    // z takes the first, y the second, x the third. w = 1.
    void Randomize(float min, float max);
    // Spatial hash of the position on a 0.1 grid.
    uint32_t HashPosition() const;

    static float Dot(const nVector& a, const nVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static nVector Cross(const nVector& a, const nVector& b);
    static nVector Lerp(const nVector& a, const nVector& b, float t) { return a + (b - a) * t; }
    static float Distance(const nVector& a, const nVector& b) { return (a - b).Length(); }

    // Euler angles (rotation order YXZ) that turn +Z onto direction: x pitch,
    // y heading, z the roll in [0, 2pi) that brings the frame's up vector
    // onto up (0 without up). A zero direction gives zero angles.
    static nVector ToAngles(const nVector& direction, const nVector* up = nullptr);

    // NML form: a tag with "X", "Y", "Z" (and "W") float children.
    static nMetaTag* ToMetaTag(const char* name, const nVector& v, bool withW);
    static bool FromMetaTag(const nMetaTag* tag, nVector& v);
};

static_assert(sizeof(nVector) == 16, "nVector is four packed floats");

// Two-float NML values ("Vector2" with "X" and "Y").
bool Vector2FromMetaTag(const nMetaTag* tag, float out[2]);
nMetaTag* Vector2ToMetaTag(const char* name, const float v[2]);
