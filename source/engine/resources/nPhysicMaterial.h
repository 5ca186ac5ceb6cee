#pragma once

class nMetaTag;

// Physical surface properties of a material ("PhysicMaterial" tag).
struct nPhysicMaterial
{
    float mass = 1.0f;
    float dynamicFriction = 0.5f;
    float staticFriction = 0.75f;
    float restitution = 0.1f;
    float damping = 0.99f;
    float stiffness = 1.0f;
    float torsion = 1.0f; // 0 or 1 once read

    nPhysicMaterial() = default;
    virtual ~nPhysicMaterial() = default;

    // Numeric children of any kind (float, int, bool) are read by value;
    // other kinds leave the field as it was.
    bool FromMetaTag(const nMetaTag& tag);
    // A new "PhysicMaterial" tag owned by the caller, or null.
    nMetaTag* ToMetaTag() const;
};
