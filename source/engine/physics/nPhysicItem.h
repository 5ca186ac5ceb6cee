#pragma once
// A scene item's body. The managed item holds it with a reference and the
// constraints joining it hold one each. It stays empty until Create builds it
// from the item's description.

#include <cstdint>

#include "core/nMatrix4.h"
#include "core/nSharedObject.h"
#include "core/nVector.h"

class nIPhysicOwner;
class nPhysicItemDesc;
class nPhysicWorld;

class nPhysicItem : public nSharedObject
{
public:
    ~nPhysicItem() override = default;

    // Collision group and mask (16 bits each) of the body's broadphase proxy.
    virtual void SetCollisionGroup(int32_t group) = 0;
    virtual void SetCollisionMask(int32_t mask) = 0;
    virtual void SetLinearFactor(const nVector& factor) = 0;
    virtual void SetAngularFactor(const nVector& factor) = 0;
    // The item's scale, applied to the body's shapes.
    virtual void SetScale(const nVector& scale) = 0;
    virtual nVector GetScale() = 0;
    virtual void SetGravity(const nVector& gravity) = 0;
    virtual nVector GetGravity() = 0;
    // A velocity change of the body, or of the given world point along v.
    virtual void ApplyImpulse(const nVector& v, const nVector* position) = 0;
    virtual void ApplyForce(const nVector& force, const nVector* position) = 0;
    // Torque in the body's own axes.
    virtual void ApplyTorque(const nVector& torque) = 0;
    virtual void SetAngularVelocity(const nVector& velocity) = 0;
    virtual nVector GetAngularVelocity() = 0;
    virtual void SetLinearVelocity(const nVector& velocity) = 0;
    virtual nVector GetLinearVelocity() = 0;
    virtual nVector GetLocalPointVelocity(const nVector& point) = 0;
    virtual nVector GetWorldPointVelocity(const nVector& point) = 0;
    // Dampings are 1 minus Bullet's: 1 is none, 0 full.
    virtual void SetLinearDamping(float damping) = 0;
    virtual float GetLinearDamping() = 0;
    virtual void SetAngularDamping(float damping) = 0;
    virtual float GetAngularDamping() = 0;
    virtual nVector GetCenterOfMass() = 0;
    virtual void VehicleSetForce(float value, uint32_t wheel) = 0;
    virtual void VehicleSetBrake(float value, uint32_t wheel) = 0;
    virtual void VehicleSetSteering(float angle, uint32_t wheel) = 0;
    virtual void VehicleSetFriction(float value, uint32_t wheel) = 0;
    virtual nMatrix4 VehicleGetWheelMatrix(uint32_t wheel) = 0;
    virtual void CharacterSetRotationMatrix(const nMatrix4& matrix) = 0;
    // Walk displacement per sub-step.
    virtual void CharacterSetVelocity(const nVector& velocity) = 0;
    // Where the simulation put the item (its origin and scale restored).
    virtual void GetMotionStateMatrix(nMatrix4& out) = 0;
    // Where the item is, for static and kinematic bodies to follow.
    virtual void SetMotionStateMatrix(const nMatrix4& matrix) = 0;
    // The raw centre-of-mass transform, or null without a Bullet object.
    virtual nMatrix4* GetTransform(nMatrix4& out) = 0;
    virtual void SetTransform(const nMatrix4& matrix) = 0;
    virtual void Sleep(bool sleep) = 0;
    virtual bool IsSleeping() = 0;
    // Joins or leaves the simulation.
    virtual void SetActive(bool active) = 0;
    virtual bool IsActive() = 0;
    // Zero velocities and forces.
    virtual void Reset() = 0;
    // Builds the body from the description in the world it was made by.
    virtual bool Create(const nPhysicItemDesc& description, nPhysicWorld* world) = 0;
    virtual void Destroy() = 0;
    virtual int32_t GetCollisionGroup() = 0;
    virtual int32_t GetCollisionMask() = 0;

    // Borrowed: the item this body belongs to, set by the scene.
    nIPhysicOwner* owner = nullptr;
};
