#pragma once
// A body on Bullet: a rigid body over a compound of the description's shapes
// (static, kinematic, dynamic), the same with a raycast vehicle, or a ghost
// with a kinematic character controller.

#include <memory>
#include <vector>

#include <LinearMath/btMatrix3x3.h>
#include <LinearMath/btVector3.h>

#include "core/nSharedPtr.h"
#include "physics/nBulletConvex.h"
#include "physics/nBulletMesh.h"
#include "physics/nPhysicItem.h"

class btBroadphaseProxy;
class btCapsuleShape;
class btCollisionObject;
class btCollisionShape;
class btCompoundShape;
class btDefaultVehicleRaycaster;
class btKinematicCharacterController;
class btPairCachingGhostObject;
class btRaycastVehicle;
class btRigidBody;
class nBulletMotionState;
class nBulletWorld;
class nPhysicShape;

// One description shape's Bullet side. The cached shapes are shared and
// never scaled: a scaled slot owns a scaled copy or wrapper instead.
struct nPhysicShapeSlot
{
    nPhysicShapeSlot() = default;
    nPhysicShapeSlot(nPhysicShapeSlot&&) = default;
    nPhysicShapeSlot& operator=(nPhysicShapeSlot&&) = default;

    // What the compound holds for this slot; null when the shape failed.
    // Borrowed: owned, scaled or the cached convex's or mesh's shape.
    btCollisionShape* shape = nullptr;
    nSharedPtr<nBulletConvex> convex;
    nSharedPtr<nBulletMesh> mesh;
    // The heightfield's own copy of the samples: Bullet keeps a pointer.
    std::vector<float> heights;
    // The slot's own unscaled shape (primitives, heightfields).
    std::unique_ptr<btCollisionShape> owned;
    // A scaled copy or wrapper of a cached shape, this body's alone. Declared
    // after the cache references so it goes before them.
    std::unique_ptr<btCollisionShape> scaled;
    // Placement in the item's frame before the item's scale: origin relative
    // to the centre of mass, rotation only.
    btVector3 origin{0, 0, 0};
    btMatrix3x3 basis = btMatrix3x3::getIdentity();
    btVector3 shapeScale{1, 1, 1};
    float mass = 0.0f;
};

class nBulletPhysicItem : public nPhysicItem
{
public:
    explicit nBulletPhysicItem(nBulletWorld* world);
    ~nBulletPhysicItem() override;

    void SetCollisionGroup(int32_t group) override;
    void SetCollisionMask(int32_t mask) override;
    void SetLinearFactor(const nVector& factor) override;
    void SetAngularFactor(const nVector& factor) override;
    void SetScale(const nVector& scale) override;
    nVector GetScale() override { return m_scale; }
    void SetGravity(const nVector& gravity) override;
    nVector GetGravity() override;
    void ApplyImpulse(const nVector& v, const nVector* position) override;
    void ApplyForce(const nVector& force, const nVector* position) override;
    void ApplyTorque(const nVector& torque) override;
    void SetAngularVelocity(const nVector& velocity) override;
    nVector GetAngularVelocity() override;
    void SetLinearVelocity(const nVector& velocity) override;
    nVector GetLinearVelocity() override;
    nVector GetLocalPointVelocity(const nVector& point) override;
    nVector GetWorldPointVelocity(const nVector& point) override;
    void SetLinearDamping(float damping) override;
    float GetLinearDamping() override;
    void SetAngularDamping(float damping) override;
    float GetAngularDamping() override;
    nVector GetCenterOfMass() override;
    void VehicleSetForce(float value, uint32_t wheel) override;
    void VehicleSetBrake(float value, uint32_t wheel) override;
    void VehicleSetSteering(float angle, uint32_t wheel) override;
    void VehicleSetFriction(float value, uint32_t wheel) override;
    nMatrix4 VehicleGetWheelMatrix(uint32_t wheel) override;
    void CharacterSetRotationMatrix(const nMatrix4& matrix) override;
    void CharacterSetVelocity(const nVector& velocity) override;
    void GetMotionStateMatrix(nMatrix4& out) override;
    void SetMotionStateMatrix(const nMatrix4& matrix) override;
    nMatrix4* GetTransform(nMatrix4& out) override;
    void SetTransform(const nMatrix4& matrix) override;
    void Sleep(bool sleep) override;
    bool IsSleeping() override;
    void SetActive(bool active) override;
    bool IsActive() override;
    void Reset() override;
    bool Create(const nPhysicItemDesc& description, nPhysicWorld* world) override;
    void Destroy() override;
    int32_t GetCollisionGroup() override;
    int32_t GetCollisionMask() override;

    // Offset of the body's centre from the item's origin, in the item's frame.
    const nVector& GetCenterOfMassOffset() const { return m_centerOfMassOffset; }
    float GetMass() const { return m_mass; }
    btRigidBody* GetRigidBody() const { return m_body.get(); }
    btPairCachingGhostObject* GetGhost() const { return m_ghost.get(); }
    btCompoundShape* GetCompound() const { return m_compound.get(); }
    btCapsuleShape* GetCapsule() const { return m_capsule.get(); }
    btRaycastVehicle* GetVehicle() const { return m_vehicle.get(); }
    uint32_t GetSlotCount() const { return uint32_t(m_slots.size()); }
    const nPhysicShapeSlot& GetSlot(uint32_t index) const { return m_slots[index]; }
    // Changes with every Destroy: a contact taken before refers to a body
    // that is gone.
    uint32_t GetBuildId() const { return m_buildId; }
    bool IsBuilt() const { return m_body || m_ghost; }
    nBulletWorld* GetWorld() const { return m_world; }
    // Contact records naming this body without holding it (it was owned
    // outright when they were made).
    uint32_t GetUnheldContactCount() const { return m_unheldContacts; }
    // The world is closing: Bullet objects go and the body is no longer its.
    void DetachFromWorld();

private:
    friend class nBulletMotionState;
    // The world keeps its registry place.
    friend class nBulletWorld;
    // The contact records count those of them that name this body without
    // holding it.
    friend class nBulletContactList;

    bool BuildBody(const nPhysicItemDesc& description);
    bool BuildCharacter(const nPhysicItemDesc& description);
    float BuildShapes(const nPhysicItemDesc& description);
    bool BuildSlot(nPhysicShapeSlot& slot, const nPhysicShape& shape, float& heightOffset);
    // (Re)fills the compound from the slots under the item's scale.
    void LayOutChildren();
    // What the rigid body collides with: the compound, or its lone child.
    btCollisionShape* GetBodyShape() const;
    void BuildVehicle(const nPhysicItemDesc& description);
    void FreeSlots();
    btCollisionObject* GetCollisionObject() const;
    btBroadphaseProxy* GetProxy() const;
    void SetProxyFilter(int32_t group, int32_t mask);
    // False (with one warning until a finite value comes) for NaN or infinity.
    bool Accept(bool finite, const char* what);
    bool HasMass() const;
    // Bullet activation states a body keeps whatever sleep or build asks.
    static bool KeepsActivation(int state);

    nBulletWorld* m_world; // borrowed; null once the world closed
    std::vector<nPhysicShapeSlot> m_slots;
    std::unique_ptr<nBulletMotionState> m_motionState;
    std::unique_ptr<btCompoundShape> m_compound;
    std::unique_ptr<btRigidBody> m_body;
    std::unique_ptr<btDefaultVehicleRaycaster> m_raycaster;
    std::unique_ptr<btRaycastVehicle> m_vehicle;
    std::unique_ptr<btPairCachingGhostObject> m_ghost;
    std::unique_ptr<btCapsuleShape> m_capsule;
    std::unique_ptr<btKinematicCharacterController> m_controller;
    nVector m_centerOfMassOffset{0.0f, 0.0f, 0.0f, 1.0f};
    nVector m_scale{1.0f, 1.0f, 1.0f, 1.0f};
    float m_mass = 0.0f;
    uint32_t m_buildId = 0;
    size_t m_registryIndex = 0;
    uint32_t m_unheldContacts = 0;
    bool m_warnedNonFinite = false;
    // What SetActive(false) took away, given back by SetActive(true).
    bool m_inactive = false;
    int32_t m_savedGroup = 0;
    int32_t m_savedMask = 0;
    int m_savedState = 0;
};
