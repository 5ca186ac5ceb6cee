#pragma once
// One wheel of a vehicle description.

#include "core/nMatrix4.h"

class nMetaTag;

class nPhysicWheel
{
public:
    // Reads a "PhysicWheel" tag; absent children keep their values.
    bool FromMetaTag(const nMetaTag* tag);
    nMetaTag* ToMetaTag() const;

    float friction = 50.0f;
    float radius = 0.3f;
    // Translation: connection point; Y axis: up (the suspension points down
    // it); X axis: minus the axle.
    nMatrix4 refMatrix;
    float restLength = 1.0f;
    float maxCompression = 2.0f;
    float stiffness = 30.0f;
    float damping = 0.25f;
};
