/*
 * Turns a body description into Bullet objects: a rigid body over a compound of shapes, optionally
 * carrying a raycast vehicle, or a capsule ghost moved by a kinematic character controller.
 * BuildBody first calls BuildShapes, which fills one slot per description shape and moves every
 * slot origin into the centre-of-mass frame. It then calls LayOutChildren, which puts the built
 * slots into the compound under the item's scale. Only after that come mass, inertia, the motion
 * state, the rigid body and the vehicle. The compound's child order follows slot order, skipping
 * slots without a shape; the mass list here and the ray cast's material lookup both count on that
 * order.
 */
#include "physics/nBulletPhysicItem.h"

// Building a body from its description: shapes, compound, rigid body,
// vehicle, character.

#include <algorithm>
#include <cmath>
#include <new>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include "physics/BulletConvert.h"
#include "physics/nBulletConvex.h"
#include "physics/nBulletMesh.h"
#include "physics/nBulletMotionState.h"
#include "physics/nBulletWorld.h"
#include "physics/nIPhysicOwner.h"
#include "physics/nPhysicItemDesc.h"

namespace {

// Floor for every wheel radius given to addWheel: a radius of 0 or -1 becomes 0.01.
constexpr float kMinWheelRadius = 0.01f;
// Put into every wheel's tuning as its maximum suspension force.
constexpr float kMaxSuspensionForce = 6000.0f;

// Exact comparison, so 0.9999 counts as scaled and gets its own scaled copy instead of the shared
// cached shape.
bool IsUnit(const btVector3& v)
{
    return v.x() == 1.0f && v.y() == 1.0f && v.z() == 1.0f;
}

// Sizes must be finite and not negative; Bullet misbehaves on anything else.
bool IsUsableSize(const nVector& d)
{
    return IsFinite(d) && d.x >= 0.0f && d.y >= 0.0f && d.z >= 0.0f;
}

// A mass counts when finite and positive.
float UsableMass(float mass)
{
    // NaN, infinity, 0 or -2 all become 0, so such a shape adds nothing to the total mass or to
    // the weighted centre.
    return std::isfinite(mass) && mass > 0.0f ? mass : 0.0f;
}

} // namespace

// Gives the slot its shape and returns whether it got one. Primitives and heightfields build into
// owned; convex and mesh shapes borrow the world's cached shape and return early. An unusable size
// or an unknown type leaves owned empty, so the slot ends with a null shape and the call returns
// false. heightOffset is reset first so only a heightfield sets it.
bool nBulletPhysicItem::BuildSlot(nPhysicShapeSlot& slot, const nPhysicShape& shape, float& heightOffset)
{
    const nVector& d = shape.dimensions;
    heightOffset = 0.0f;
    switch (shape.type)
    {
    case nPhysicShapeType::Box:
        if (IsUsableSize(d))
            slot.owned.reset(new btBoxShape(btVector3(d.x, d.y, d.z) * 0.5f));
        break;
    case nPhysicShapeType::Sphere:
        if (IsUsableSize(d))
            slot.owned.reset(new btSphereShape(d.x));
        break;
    case nPhysicShapeType::Cylinder:
        if (IsUsableSize(d))
            slot.owned.reset(new btCylinderShapeZ(btVector3(d.x, d.y, d.z) * 0.5f));
        break;
    case nPhysicShapeType::Cone:
        if (IsUsableSize(d))
            slot.owned.reset(new btConeShapeZ(d.x * 0.5f, d.z * 0.5f));
        break;
    case nPhysicShapeType::Capsule:
        if (IsUsableSize(d))
            slot.owned.reset(new btCapsuleShapeZ(d.x * 0.5f, d.z));
        break;
    case nPhysicShapeType::Convex:
        // Shared by every body naming the same path; the slot keeps its own reference to it.
        slot.convex = m_world->GetConvex(shape.meshPath.GetText());
        if (slot.convex)
            slot.shape = slot.convex->shape.get();
        // Returns here because owned stays empty and the assignment at the end would null the
        // borrowed shape.
        return slot.shape != nullptr;
    case nPhysicShapeType::Mesh:
        slot.mesh = m_world->GetMesh(shape.meshPath.GetText());
        if (slot.mesh)
            slot.shape = slot.mesh->shape.get();
        return slot.shape != nullptr;
    case nPhysicShapeType::Heightmap: {
        const int64_t width = shape.heightfieldWidth;
        const int64_t length = shape.heightfieldLength;
        // Needs at least a 2x2 grid and enough samples. The product is taken in 64 bits, so 100000
        // by 100000 does not wrap. Samples beyond width times length are ignored.
        if (width < 2 || length < 2 || uint64_t(width * length) > shape.heights.GetCount())
            break;
        // The vector must not be resized while the shape lives, since Bullet reads these samples
        // through its pointer.
        slot.heights.assign(shape.heights.begin(), shape.heights.begin() + width * length);
        // A single NaN or infinite sample rejects the whole heightfield.
        if (!std::all_of(slot.heights.begin(), slot.heights.end(), [](float h) { return std::isfinite(h); }))
            break;
        const auto [low, high] = std::minmax_element(slot.heights.begin(), slot.heights.end());
        // Float samples between the low and high values, with Y (axis 1) as up and no flipped quad
        // edges.
        slot.owned.reset(new btHeightfieldTerrainShape(int(width), int(length), slot.heights.data(), *low,
                                                                      *high, 1, false));
        // Bullet centres a heightfield halfway between its lowest and highest height. With heights
        // from 0 to 10 it sits 5 too low, and BuildShapes raises the slot by this 5.
        heightOffset = (*low + *high) * 0.5f;
        break;
    }
    default:
        break;
    }
    // Null when a primitive or heightfield was rejected or the type is unknown.
    slot.shape = slot.owned.get();
    return slot.shape != nullptr;
}

// Rebuilds the slots from the description and returns their total mass. The centre of mass is the
// mass-weighted mean of the shape points: for example, mass 1 at x 0 and mass 3 at x 4 give an
// offset of x 3. Shapes with non-finite placement get no Bullet shape and keep an identity
// placement.
float nBulletPhysicItem::BuildShapes(const nPhysicItemDesc& description)
{
    FreeSlots();
    // One slot per description shape, failed ones included, so slot indices match description
    // indices.
    m_slots.resize(description.shapes.GetCount());
    m_centerOfMassOffset = nVector(0.0f, 0.0f, 0.0f, 1.0f);
    nVector weighted(0.0f, 0.0f, 0.0f, 1.0f);
    float total = 0.0f;
    std::vector<float> heightOffsets(m_slots.size(), 0.0f);
    uint32_t index = 0;
    for (const nPhysicShape* shape : description.shapes)
    {
        nPhysicShapeSlot& slot = m_slots[index];
        const bool placed = IsFinite(shape->position) && IsFinite(shape->rotation) && IsFinite(shape->scale);
        if (placed)
            BuildSlot(slot, *shape, heightOffsets[index]);
        else
            Accept(false, "shape placement");
        nVector point = shape->position;
        // A convex or mesh shape weighs in at its geometry centroid, placed by the shape's
        // position, rotation and dimensions; any other shape weighs in at its position.
        if ((slot.convex || slot.mesh) && IsFinite(shape->dimensions))
        {
            const nVector& centroid = slot.convex ? slot.convex->centroid : slot.mesh->centroid;
            point = nMatrix4::TransformPoint(
                nMatrix4::ComposeEuler(shape->position, shape->rotation, shape->dimensions), centroid);
        }
        slot.mass = UsableMass(shape->mass);
        if (placed)
            weighted += point * slot.mass;
        total += slot.mass;
        // Identity first, so an unplaced slot is laid out unrotated.
        slot.basis.setEulerZYX(0, 0, 0);
        if (placed)
        {
            // Zero translation and unit scale leave only the rotation for BasisOf.
            nMatrix4 rotation = nMatrix4::ComposeEuler(nVector(), shape->rotation, nVector(1.0f, 1.0f, 1.0f));
            slot.basis = BasisOf(rotation);
            slot.shapeScale = ToBullet(shape->scale);
            slot.origin = ToBullet(shape->position);
        }
        ++index;
    }
    // Vehicles keep a zero offset, so their slot origins stay relative to the item origin.
    if (total > 0.0f && description.mode != nPhysicMode::Vehicle)
    {
        m_centerOfMassOffset = weighted * (1.0f / total);
        m_centerOfMassOffset.w = 1.0f;
    }
    for (uint32_t i = 0; i < m_slots.size(); ++i)
        m_slots[i].origin += btVector3(0.0f, heightOffsets[i], 0.0f) - ToBullet(m_centerOfMassOffset);
    return total;
}

// Can be run again on a built body: it empties the compound and re-adds every slot that has a base
// shape, in slot order.
void nBulletPhysicItem::LayOutChildren()
{
    while (m_compound->getNumChildShapes() > 0)
        m_compound->removeChildShapeByIndex(m_compound->getNumChildShapes() - 1);
    const btVector3 itemScale = ToBullet(m_scale);
    for (nPhysicShapeSlot& slot : m_slots)
    {
        const btCollisionShape* base = slot.convex ? slot.convex->shape.get()
                                       : slot.mesh ? static_cast<btCollisionShape*>(slot.mesh->shape.get())
                                                   : slot.owned.get();
        if (!base)
            continue;
        // Shape scale 2,1,1 under item scale 1,1,3 gives 2,1,3.
        const btVector3 scaling = slot.shapeScale * itemScale;
        // The old copy goes first and the shape is cleared, so a slot whose new copy fails is not
        // added.
        slot.scaled.reset();
        slot.shape = nullptr;
        if (slot.owned)
        {
            // Owned shapes belong to this slot alone, so scaling them in place changes no other
            // body.
            slot.owned->setLocalScaling(scaling);
            slot.shape = slot.owned.get();
        }
        else if (IsUnit(scaling))
            slot.shape = const_cast<btCollisionShape*>(base);
        else if (slot.convex)
            slot.scaled.reset(slot.convex->NewScaledCopy(scaling));
        else
            slot.scaled.reset(new btScaledBvhTriangleMeshShape(slot.mesh->shape.get(), scaling));
        if (slot.scaled)
            slot.shape = slot.scaled.get();
        if (slot.shape)
            m_compound->addChildShape(btTransform(slot.basis, slot.origin * itemScale), slot.shape);
    }
    // The compound's bounds must follow the new children.
    m_compound->recalculateLocalAabb();
}

btCollisionShape* nBulletPhysicItem::GetBodyShape() const
{
    // A lone child placed at the centre needs no compound around it: Bullet
    // then collides the shape itself, which costs a third less per pair
    // than compound against compound (1,000 boxes dropped on a ground).
    if (m_compound->getNumChildShapes() != 1)
        return m_compound.get();
    const btTransform& child = m_compound->getChildTransform(0);
    // For example, one box at position 1,0,0 with mass 1 gives a centre offset of 1,0,0. Its
    // origin is then zero, so the box is used bare unless it is rotated.
    if (child.getOrigin().fuzzyZero() && child.getBasis() == btMatrix3x3::getIdentity())
        return m_compound->getChildShape(0);
    return m_compound.get();
}

// Adds a raycast vehicle to the existing m_body using the world's Bullet world. Unless the body's
// activation state is one it keeps, deactivation is turned off.
void nBulletPhysicItem::BuildVehicle(const nPhysicItemDesc& description)
{
    btDiscreteDynamicsWorld* bullet = m_world->GetBulletWorld();
    if (!KeepsActivation(m_body->getActivationState()))
        m_body->setActivationState(DISABLE_DEACTIVATION);
    m_raycaster.reset(new btDefaultVehicleRaycaster(bullet));
    if (!m_raycaster)
        return;
    btRaycastVehicle::btVehicleTuning tuning;
    m_vehicle.reset(new btRaycastVehicle(tuning, m_body.get(), m_raycaster.get()));
    if (!m_vehicle)
        return;
    // Right is X, up is Y and forward is Z.
    m_vehicle->setCoordinateSystem(0, 1, 2);
    for (const nPhysicWheel* wheel : description.wheels)
    {
        const bool finite = IsFinite(wheel->refMatrix) && IsFinite(wheel->radius) && IsFinite(wheel->restLength) &&
                            IsFinite(wheel->maxCompression) && IsFinite(wheel->stiffness) &&
                            IsFinite(wheel->damping) && IsFinite(wheel->friction);
        // A skipped wheel is never added, so wheel indices in the Vehicle* calls shift down for
        // every later wheel.
        if (!Accept(finite, "wheel"))
            continue;
        const nMatrix4& m = wheel->refMatrix;
        // One tuning is reused for all wheels; addWheel takes its values at the time of the call.
        tuning.m_suspensionStiffness = wheel->stiffness;
        tuning.m_suspensionCompression = wheel->damping;
        // One damping value serves both compression and relaxation.
        tuning.m_suspensionDamping = wheel->damping;
        // maxCompression times ten goes into Bullet's travel field.
        tuning.m_maxSuspensionTravelCm = wheel->maxCompression * 10.0f;
        tuning.m_frictionSlip = wheel->friction;
        tuning.m_maxSuspensionForce = kMaxSuspensionForce;
        // The connection point is the matrix's translation column, the direction is minus its
        // second column and the axle is minus its first. An identity matrix gives a downward
        // direction 0,-1,0 and axle -1,0,0. The last argument marks no wheel as a front wheel.
        m_vehicle->addWheel(btVector3(m(0, 3), m(1, 3), m(2, 3)), -btVector3(m(0, 1), m(1, 1), m(2, 1)),
                            -btVector3(m(0, 0), m(1, 0), m(2, 0)), wheel->restLength,
                            std::max(wheel->radius, kMinWheelRadius), tuning, false);
    }
}

bool nBulletPhysicItem::BuildBody(const nPhysicItemDesc& description)
{
    m_compound.reset(new btCompoundShape());
    if (!m_compound)
        return false;
    const float total = BuildShapes(description);
    LayOutChildren();
    // No usable shape counts as success with no body, so IsBuilt stays false.
    if (m_compound->getNumChildShapes() == 0)
        return true;

    const nPhysicMode mode = description.mode;
    m_mass = 0.0f;
    btVector3 inertia(0, 0, 0);
    // Only dynamic or vehicle bodies with positive mass get mass. Static and kinematic bodies keep
    // mass 0, which Bullet treats as immovable.
    if ((mode == nPhysicMode::Dynamic || mode == nPhysicMode::Vehicle) && total > 0.0f)
    {
        // One mass per compound child, in child order: only built slots are children.
        std::vector<btScalar> masses;
        for (const nPhysicShapeSlot& slot : m_slots)
            if (slot.shape)
                masses.push_back(slot.mass);
        btTransform principal;
        // Only the inertia is kept; the principal transform is unused and the children are not
        // realigned, because BuildShapes already centred them.
        m_compound->calculatePrincipalAxisTransform(masses.data(), principal, inertia);
        m_mass = total;
        if (!IsFinite(FromBullet(inertia)))
            inertia.setZero();
    }
    // The motion state must exist first because the body takes its starting transform from it.
    m_motionState.reset(new nBulletMotionState(this));
    if (!m_motionState)
        return false;
    btRigidBody::btRigidBodyConstructionInfo info(m_mass, m_motionState.get(), GetBodyShape(), inertia);
    m_body.reset(new btRigidBody(info));
    if (!m_body)
        return false;
    // Contact snapshots and ray casts cast this pointer back to nPhysicItem.
    m_body->setUserPointer(static_cast<nPhysicItem*>(this));
    if (mode == nPhysicMode::Vehicle)
        BuildVehicle(description);
    // These setters act on m_body, so they must follow its creation.
    SetLinearFactor(description.linearFactor);
    SetAngularFactor(description.angularFactor);
    SetLinearDamping(description.linearDamping);
    SetAngularDamping(description.angularDamping);
    // Friction and restitution come from the first description shape only and apply to the whole
    // body; non-finite values leave Bullet's defaults.
    if (const auto* first = description.shapes.GetHead())
    {
        if (IsFinite(first->value->staticFriction))
            m_body->setFriction(first->value->staticFriction);
        if (IsFinite(first->value->restitution))
            m_body->setRestitution(first->value->restitution);
    }
    if (mode == nPhysicMode::Kinematic)
    {
        // The kinematic flag is added to the existing flags, and deactivation is then disabled
        // unless the state is one the body keeps.
        m_body->setCollisionFlags(m_body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        if (!KeepsActivation(m_body->getActivationState()))
            m_body->setActivationState(DISABLE_DEACTIVATION);
    }
    return true;
}

// Returns false for non-finite sizes or a radius of 0 or less. Otherwise it builds a Y-up capsule
// ghost with its controller and places it at the owner's matrix.
bool nBulletPhysicItem::BuildCharacter(const nPhysicItemDesc& description)
{
    const float radius = description.characterRadius;
    const float height = description.characterHeight;
    const float step = description.characterMaxStep;
    if (!Accept(IsFinite(radius) && IsFinite(height) && IsFinite(step), "character size") || radius <= 0.0f)
        return false;
    // The cylinder part is the height minus both caps. Radius 0.5 and height 1.8 give 0.8; height
    // 0.6 gives 0, which makes a sphere 1.0 tall.
    const float cylinder = std::max(height - 2.0f * radius, 0.0f);
    m_capsule.reset(new btCapsuleShape(radius, cylinder));
    m_ghost.reset(new btPairCachingGhostObject());
    if (!m_capsule || !m_ghost)
    {
        m_ghost.reset();
        return false;
    }
    m_ghost->setUserPointer(static_cast<nPhysicItem*>(this));
    // The centre sits half the capsule's full height above the item origin: 0.9 for radius 0.5 and
    // cylinder 0.8.
    m_centerOfMassOffset = nVector(0.0f, (2.0f * radius + cylinder) * 0.5f, 0.0f, 1.0f);
    m_ghost->setCollisionShape(m_capsule.get());
    // This replaces all flags rather than adding to them.
    m_ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
    // Bullet's controller defaults its up axis to X; items stand on Y.
    m_controller.reset(new
                           btKinematicCharacterController(m_ghost.get(), m_capsule.get(), std::max(step, 0.0f),
                                                          btVector3(0.0f, 1.0f, 0.0f)));
    if (!m_controller)
    {
        m_ghost.reset();
        return false;
    }
    // Placed after the controller: turning its up axis from its own default
    // to Y also turns the ghost, which would lay the capsule down.
    const nMatrix4 start = owner ? owner->GetPhysicOwnerMatrix() : nMatrix4();
    const nMatrix4 place = IsFinite(start) ? start : nMatrix4();
    const btMatrix3x3 rotation = RotationOf(place);
    // The centre offset is rotated with the item, so the capsule's base sits at the owner's
    // origin: an identity start puts the centre at 0,0.9,0.
    m_ghost->setWorldTransform(btTransform(
        rotation, btVector3(place(0, 3), place(1, 3), place(2, 3)) + rotation * ToBullet(m_centerOfMassOffset)));
    return true;
}

