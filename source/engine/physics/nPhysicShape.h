#pragma once
// One collision shape of an item's description, as the scene file stores it.

#include <cstdint>

#include "core/nArray.h"
#include "core/nString.h"
#include "core/nVector.h"
#include "core/nWatchedObject.h"

class nMetaTag;

enum class nPhysicShapeType : int32_t
{
    None = 0,
    Box = 1,
    Sphere = 2,
    Convex = 3,
    Cylinder = 4,
    Cone = 5,
    Capsule = 6,
    Mesh = 7,
    Heightmap = 8,
};

class nPhysicShape : public nWatchedObject
{
public:
    nPhysicShape() = default;
    nPhysicShape(const nPhysicShape&) = delete;
    nPhysicShape& operator=(const nPhysicShape&) = delete;

    // Reads a "PhysicShape" (or legacy "GColShape") tag: type None and mass 1
    // first, other fields kept. False, with one log line, on another root.
    bool FromMetaTag(const nMetaTag* tag);
    // A new "PhysicShape" tag (height samples are not written), or null.
    nMetaTag* ToMetaTag() const;

    // Each setter starts from an empty shape (type None, no samples).
    void SetMesh(nPhysicShapeType meshType, const char* path);
    void SetPrimitive(const nVector& size, nPhysicShapeType primitiveType);
    // Resamples a terrain's width × height samples by scale, rows flipped.
    // Gives no samples when the result would have fewer than two rows or
    // columns (Bullet's least), or the input is unusable.
    void SetHeightfield(const float* source, int32_t width, int32_t height, float scale);
    void Clear();

    nPhysicShapeType type = nPhysicShapeType::None;
    int32_t heightfieldWidth = 0;
    int32_t heightfieldLength = 0;
    // heightfieldWidth × heightfieldLength samples, row after row.
    nArray<float> heights;
    float heightScale = 1.0f;
    nString meshPath;
    nVector position{0.0f, 0.0f, 0.0f, 1.0f};
    // Euler angles x, y, z in radians.
    nVector rotation{0.0f, 0.0f, 0.0f, 1.0f};
    nVector scale{1.0f, 1.0f, 1.0f, 1.0f};
    nVector dimensions{1.0f, 1.0f, 1.0f, 1.0f};
    float mass = 0.0f;
    float restitution = 0.5f;
    float dynamicFriction = 0.5f;
    float staticFriction = 0.5f;
};
