#pragma once
// A joint between the bodies of two items, or of one item and the world. It
// holds a reference on each body it joins.

#include <cstdint>

#include "core/nMatrix4.h"
#include "core/nSharedPtr.h"
#include "physics/nPhysicConstraintDesc.h"
#include "physics/nPhysicItem.h"

class nPhysicConstraint
{
public:
    nPhysicConstraint() = default;
    nPhysicConstraint(const nPhysicConstraint&) = delete;
    nPhysicConstraint& operator=(const nPhysicConstraint&) = delete;

    virtual void SetPivotA(const nMatrix4& pivot) = 0;
    virtual void SetPivotB(const nMatrix4& pivot) = 0;
    // False only when neither item has a rigid body.
    virtual bool Create(const nPhysicConstraintDesc& description) = 0;
    virtual void Destroy() = 0;
    virtual void Enable(bool enable) = 0;
    virtual ~nPhysicConstraint() = default;

    nPhysicConstraintType type = nPhysicConstraintType::None;
    nSharedPtr<nPhysicItem> bodyA;
    nSharedPtr<nPhysicItem> bodyB;
};
