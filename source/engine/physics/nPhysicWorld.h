#pragma once
// The physics world a scene owns, and what it tells its listener. The scene
// library sits above physics: it reaches the world through this interface and
// hears about sub-steps through nIPhysicWorld.

#include <cstdint>

#include "core/Time.h"
#include "core/nString.h"
#include "core/nVector.h"

class nIViewItem;
class nPhysicConstraint;
class nPhysicItem;
class nPhysicShape;
class nRasterFont;
class nRenderer;

// Told before and after every fixed sub-step, inside Step; the scene
// synchronises its items before and walks the contacts after.
class nIPhysicWorld
{
public:
    virtual void OnStep(float step, bool before) = 0;
    virtual ~nIPhysicWorld() = default;
};

// One touching pair after a sub-step. The items are the bodies' own
// pointers; the scene reaches their items through nPhysicItem::owner.
struct nPhysicContact
{
    static constexpr int32_t kMaxPoints = 4;

    // Borrowed: the world's bodies, for the step that reports the contact.
    nPhysicItem* itemA = nullptr;
    nPhysicItem* itemB = nullptr;
    int32_t pointCount = 0;
    // World positions and normals of the points on B; w = 1.
    nVector positions[kMaxPoints];
    nVector normals[kMaxPoints];
};

// The closest hit of a ray. The material is written only for a hit on a
// mesh triangle; otherwise it keeps what the caller put there.
struct nPhysicRayHit
{
    nVector normal;
    nVector point;
    nString material;
    nPhysicShape* shape = nullptr; // never written: kept for callers that read it
    nPhysicItem* item = nullptr;   // borrowed: the hit body
};

class nPhysicWorld
{
public:
    nPhysicWorld() = default;
    nPhysicWorld(const nPhysicWorld&) = delete;
    nPhysicWorld& operator=(const nPhysicWorld&) = delete;

    // A new empty body of this world (reference count 0).
    virtual nPhysicItem* CreateItem() = 0;
    // A new empty constraint of this world; the caller owns it.
    virtual nPhysicConstraint* CreateConstraint() = 0;
    // Drops the cached shapes; bodies using one keep it alive.
    virtual void ClearShapeCache() = 0;
    // Draws the world's wireframes over the frame; the camera places the
    // texts, either may be null.
    virtual void DebugDraw(nRenderer* /*renderer*/, nIViewItem* /*camera*/, nRasterFont* /*font*/) {}
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Closest hit along from + direction × maxDistance (5000 when not
    // positive); mask selects the groups the ray sees.
    virtual bool RayCast(const nVector& from, const nVector& direction, nPhysicRayHit& out, uint16_t mask,
                         int32_t unused, float maxDistance) = 0;
    // Touching pairs after the last sub-step.
    virtual uint32_t GetContactCount() = 0;
    virtual bool GetContact(uint32_t index, nPhysicContact& out) = 0;
    // Advances by dt seconds in fixed sub-steps, at most four per call.
    virtual void Step(float dt) = 0;
    virtual ~nPhysicWorld() = default;

    // Length of one sub-step; the scene sets 1 / "Frequency".
    float fixedStep = 1.0f / 60.0f;
    // Time simulated ahead of the frames (never negative between calls).
    float accumulator = 0.0f;
    // Given to every rigid body when it is created.
    nVector gravity{0.0f, -9.8f, 0.0f, 1.0f};
    // Borrowed: the scene installs itself after Open.
    nIPhysicWorld* tickListener = nullptr;
    Bv::Time stepStart;
    // Time spent in Step since the viewer last zeroed it.
    Bv::Time stepTime;
};
