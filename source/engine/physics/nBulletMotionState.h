#pragma once
// Links a rigid body and its item: Bullet reads where the item is (static
// and kinematic bodies follow it) and writes back where the body went, with
// the item's own origin and scale restored.

#include <LinearMath/btDefaultMotionState.h>

#include "core/nMatrix4.h"

class nBulletPhysicItem;

class nBulletMotionState : public btDefaultMotionState
{
public:
    // Starts both matrices at the item's current world matrix.
    explicit nBulletMotionState(nBulletPhysicItem* body);

    void getWorldTransform(btTransform& out) const override;
    void setWorldTransform(const btTransform& transform) override;

    nBulletPhysicItem* body; // borrowed: the body owns this state
    nMatrix4 bodyMatrix;
    nMatrix4 itemMatrix;
};
