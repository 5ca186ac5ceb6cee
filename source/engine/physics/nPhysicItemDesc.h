#pragma once
// The physics of one managed item as its scene file stores it. Editing it
// never changes a built body: the body reads it when it is created again.

#include <cstdint>

#include "core/nAutoList.h"
#include "core/nVector.h"
#include "physics/nPhysicShape.h"
#include "physics/nPhysicWheel.h"

class nMetaTag;

enum class nPhysicMode : int32_t
{
    None = 0,
    Static = 1,
    Kinematic = 2,
    Dynamic = 3,
    Character = 4,
    Vehicle = 5,
};

class nPhysicItemDesc
{
public:
    nPhysicItemDesc() = default;
    nPhysicItemDesc(const nPhysicItemDesc&) = delete;
    nPhysicItemDesc& operator=(const nPhysicItemDesc&) = delete;

    // Reads a "PhysicItem" (or legacy "TauItem", "GColItem") tag: shapes and
    // wheels replaced, masks back to 1, other fields kept unless present.
    // False, with one log line, on another root.
    bool FromMetaTag(const nMetaTag* tag);
    // A new "PhysicItem" tag, or null.
    nMetaTag* ToMetaTag() const;
    // Sum of the shapes' masses.
    float GetMass() const;

    nPhysicMode mode = nPhysicMode::None;
    int32_t reserved = 0;
    int32_t selfMask = 1;
    int32_t mask = 1;
    nAutoList<nPhysicShape*> shapes;
    float linearDamping = 1.0f;
    float angularDamping = 1.0f;
    nVector linearFactor{1.0f, 1.0f, 1.0f, 1.0f};
    nVector angularFactor{1.0f, 1.0f, 1.0f, 1.0f};
    nAutoList<nPhysicWheel*> wheels;
    float characterRadius = 1.0f;
    float characterHeight = 1.0f;
    float characterMaxStep = 0.2f;
};
