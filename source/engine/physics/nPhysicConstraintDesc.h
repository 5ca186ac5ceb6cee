#pragma once
// What a constraint item stores of its constraint: kind, the two items and
// a pivot in each. The items are not part of the tag; the scene file links
// them by identifier.

#include <cstdint>

#include "core/nMatrix4.h"
#include "core/nWeakPtr.h"
#include "physics/nIPhysicOwner.h"

class nMetaTag;

enum class nPhysicConstraintType : int32_t
{
    None = 0,
    Point = 1,
    Hinge = 2,
};

class nPhysicConstraintDesc
{
public:
    // Reads a "Constraint" tag: type None, items cleared and identity pivots
    // first. False, with one log line, on another root.
    bool FromMetaTag(const nMetaTag* tag);
    // A new "Constraint" tag, or null.
    nMetaTag* ToMetaTag() const;

    nPhysicConstraintType type = nPhysicConstraintType::None;
    nWeakPtr<nIPhysicOwner> itemA;
    nWeakPtr<nIPhysicOwner> itemB;
    nMatrix4 pivotA;
    nMatrix4 pivotB;
};
