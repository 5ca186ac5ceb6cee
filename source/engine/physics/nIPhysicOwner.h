#pragma once
// The item a body belongs to. The scene's managed item derives from it, so a
// weak pointer to it (a constraint's link to its items) sees the item die.
// Physics never includes a scene header: this is all it knows of the item.

#include "core/nMatrix4.h"
#include "core/nSharedObject.h"

class nPhysicItem;

class nIPhysicOwner : public nSharedObject
{
public:
    // The item's world matrix, brought up to date first: a new body starts
    // where its item is.
    virtual const nMatrix4& GetPhysicOwnerMatrix() = 0;
    // The item's body, or null.
    virtual nPhysicItem* GetPhysicItem() = 0;
};
