/*
 * Implements a physical item on Bullet. Create makes it from a description as a rigid body
 * (optionally with a vehicle), as a character made of a ghost object and a kinematic controller,
 * or as nothing. Destroy drops the item's constraints, bumps the build id so records of the old
 * build stop matching, and takes each Bullet object out of the world before freeing it. Setters
 * refuse non-finite input through Accept, which warns once per run of bad values. SetActive parks
 * an item by zeroing its collision filter and saving the group, mask and activation state for its
 * return.
 */
#include "physics/nBulletPhysicItem.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include "core/Log.h"
#include "physics/BulletConvert.h"
#include "physics/nBulletMotionState.h"
#include "physics/nBulletWorld.h"
#include "physics/nIPhysicOwner.h"
#include "physics/nPhysicItemDesc.h"

namespace {

constexpr float kImpulseEpsilon = 0.0001f;

} // namespace

nBulletPhysicItem::nBulletPhysicItem(nBulletWorld* world) : m_world(world)
{
    if (m_world)
        m_world->Register(this);
}

nBulletPhysicItem::~nBulletPhysicItem()
{
    Destroy();
    m_capsule.reset();
    if (m_world)
        m_world->Unregister(this);
}

bool nBulletPhysicItem::KeepsActivation(int state)
{
    // Both states are set on purpose, and sleep or parking requests must not overwrite them.
    return state == DISABLE_DEACTIVATION || state == DISABLE_SIMULATION;
}

void nBulletPhysicItem::DetachFromWorld()
{
    Destroy();
    m_world = nullptr;
}

bool nBulletPhysicItem::Accept(bool finite, const char* what)
{
    if (finite)
    {
        // A good value re-arms the warning, so a run of bad values logs once and the next run logs
        // again.
        m_warnedNonFinite = false;
        return true;
    }
    if (!m_warnedNonFinite)
        Bv::Log::Warning() << "Physical item refused a non-finite " << what << ".\n";
    m_warnedNonFinite = true;
    return false;
}

bool nBulletPhysicItem::HasMass() const
{
    return m_body && m_body->getInvMass() > 0.0f;
}

btCollisionObject* nBulletPhysicItem::GetCollisionObject() const
{
    // A character has a ghost and no body, so the ghost is checked first.
    if (m_ghost)
        return m_ghost.get();
    return m_body.get();
}

btBroadphaseProxy* nBulletPhysicItem::GetProxy() const
{
    btCollisionObject* object = GetCollisionObject();
    return object ? object->getBroadphaseHandle() : nullptr;
}

void nBulletPhysicItem::SetProxyFilter(int32_t group, int32_t mask)
{
    btBroadphaseProxy* proxy = GetProxy();
    if (!proxy || !m_world || !m_world->GetBulletWorld())
        return;
    // Filters are kept to 16 bits here; higher bits are dropped.
    proxy->m_collisionFilterGroup = group & 0xFFFF;
    proxy->m_collisionFilterMask = mask & 0xFFFF;
    btDiscreteDynamicsWorld* world = m_world->GetBulletWorld();
    // Existing pairs were made under the old filter; cleaning them lets the broadphase pair the
    // proxy again by the new one.
    world->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(proxy, world->getDispatcher());
}

void nBulletPhysicItem::SetCollisionGroup(int32_t group)
{
    // While parked the proxy's filter is zero, so a new group is only saved.
    if (m_inactive)
    {
        m_savedGroup = group & 0xFFFF; // given back when the item rejoins
        return;
    }
    SetProxyFilter(group, GetCollisionMask());
}

void nBulletPhysicItem::SetCollisionMask(int32_t mask)
{
    if (m_inactive)
    {
        m_savedMask = mask & 0xFFFF;
        return;
    }
    SetProxyFilter(GetCollisionGroup(), mask);
}

int32_t nBulletPhysicItem::GetCollisionGroup()
{
    btBroadphaseProxy* proxy = GetProxy();
    return proxy ? (proxy->m_collisionFilterGroup & 0xFFFF) : 0;
}

int32_t nBulletPhysicItem::GetCollisionMask()
{
    btBroadphaseProxy* proxy = GetProxy();
    return proxy ? (proxy->m_collisionFilterMask & 0xFFFF) : 0;
}

void nBulletPhysicItem::SetLinearFactor(const nVector& factor)
{
    if (m_body && Accept(IsFinite(factor), "linear factor"))
        m_body->setLinearFactor(ToBullet(factor));
}

void nBulletPhysicItem::SetAngularFactor(const nVector& factor)
{
    if (m_body && Accept(IsFinite(factor), "angular factor"))
        m_body->setAngularFactor(ToBullet(factor));
}

void nBulletPhysicItem::SetScale(const nVector& scale)
{
    if (!Accept(IsFinite(scale), "scale"))
        return;
    // The old offset is taken before m_scale changes, so the item's origin can be found from the
    // current centre.
    const btVector3 oldOffset = ToBullet(m_centerOfMassOffset) * ToBullet(m_scale);
    m_scale = nVector(scale.x, scale.y, scale.z, 1.0f);
    // Without a body or shape children, only the stored scale changes.
    if (!m_body || !m_compound || m_compound->getNumChildShapes() == 0)
        return;
    LayOutChildren();
    m_body->setCollisionShape(GetBodyShape());
    // The centre sits at the scaled offset from the item's origin: move it
    // with the new scale, the item staying where it is.
    btTransform transform = m_body->getCenterOfMassTransform();
    // For example, with no rotation, offset (0,1,0) and scale 1 going to 2: a centre at (0,1,0)
    // gives origin (0,0,0), and the new centre is (0,2,0).
    const btVector3 origin = transform.getOrigin() - transform.getBasis() * oldOffset;
    transform.setOrigin(origin + transform.getBasis() * (ToBullet(m_centerOfMassOffset) * ToBullet(m_scale)));
    m_body->setCenterOfMassTransform(transform);
    if (m_motionState)
        m_motionState->setWorldTransform(transform);
    // The body is woken so the new shape takes effect at once.
    Sleep(false);
    btDiscreteDynamicsWorld* world = m_world ? m_world->GetBulletWorld() : nullptr;
    if (world && m_body->isInWorld())
    {
        // The pairs' collision algorithms were made for the shapes just
        // replaced: let the next step make new ones.
        world->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(m_body->getBroadphaseHandle(),
                                                                               world->getDispatcher());
        // The bounds are refreshed now so that queries before the next step see the new size.
        world->updateSingleAabb(m_body.get());
    }
}

void nBulletPhysicItem::SetGravity(const nVector& gravity)
{
    if (m_body && Accept(IsFinite(gravity), "gravity"))
        m_body->setGravity(ToBullet(gravity));
}

nVector nBulletPhysicItem::GetGravity()
{
    return m_body ? FromBullet(m_body->getGravity()) : nVector();
}

void nBulletPhysicItem::ApplyImpulse(const nVector& v, const nVector* position)
{
    // A body without mass has no velocity to change (and nothing to divide by).
    if (!HasMass() || !Accept(IsFinite(v) && (!position || IsFinite(*position)), "impulse"))
        return;
    Sleep(false);
    const btVector3 impulse = ToBullet(v);
    const btScalar length = impulse.length();
    // An impulse at a point is scaled by the effective inverse mass along n at offset r: 1/m +
    // n·((I⁻¹(r×n))×r). At the centre r is 0, so the inverse is 1/m, the applied impulse is v·m,
    // and the body gains velocity v.
    if (position && length > kImpulseEpsilon)
    {
        const btVector3 n = impulse / length;
        const btVector3 r = ToBullet(*position) - m_body->getCenterOfMassPosition();
        const btScalar inverse =
            m_body->getInvMass() + n.dot((m_body->getInvInertiaTensorWorld() * r.cross(n)).cross(r));
        // A zero, negative or non-finite effective inverse mass applies nothing.
        if (!(inverse > 0.0f) || !std::isfinite(inverse))
            return;
        m_body->applyImpulse(impulse * (1.0f / inverse), r);
        return;
    }
    // Without a point, or with an impulse under the epsilon, v is added straight to the velocity,
    // filtered by the linear factor, as a velocity change like the point branch.
    m_body->setLinearVelocity(m_body->getLinearVelocity() + impulse * m_body->getLinearFactor());
}

void nBulletPhysicItem::ApplyForce(const nVector& force, const nVector* position)
{
    if (!HasMass() || !Accept(IsFinite(force) && (!position || IsFinite(*position)), "force"))
        return;
    Sleep(false);
    if (position)
        m_body->applyForce(ToBullet(force), ToBullet(*position) - m_body->getCenterOfMassPosition());
    else
        m_body->applyCentralForce(ToBullet(force));
}

void nBulletPhysicItem::ApplyTorque(const nVector& torque)
{
    if (!HasMass() || !Accept(IsFinite(torque), "torque"))
        return;
    // The torque is given in body axes and turned into world space by the body's rotation.
    m_body->applyTorque(m_body->getWorldTransform().getBasis() * ToBullet(torque));
}

void nBulletPhysicItem::SetAngularVelocity(const nVector& velocity)
{
    if (m_body && Accept(IsFinite(velocity), "angular velocity"))
        m_body->setAngularVelocity(ToBullet(velocity));
}

nVector nBulletPhysicItem::GetAngularVelocity()
{
    return m_body ? FromBullet(m_body->getAngularVelocity()) : nVector();
}

void nBulletPhysicItem::SetLinearVelocity(const nVector& velocity)
{
    if (m_body && Accept(IsFinite(velocity), "linear velocity"))
        m_body->setLinearVelocity(ToBullet(velocity));
}

nVector nBulletPhysicItem::GetLinearVelocity()
{
    return m_body ? FromBullet(m_body->getLinearVelocity()) : nVector();
}

nVector nBulletPhysicItem::GetLocalPointVelocity(const nVector& point)
{
    if (!m_body || !Accept(IsFinite(point), "point"))
        return nVector();
    // The point is an offset in body axes from the centre, rotated into world space; the result is
    // v + ω × r.
    const btVector3 r = m_body->getWorldTransform().getBasis() * ToBullet(point);
    return FromBullet(m_body->getLinearVelocity() + m_body->getAngularVelocity().cross(r));
}

nVector nBulletPhysicItem::GetWorldPointVelocity(const nVector& point)
{
    if (!m_body || !Accept(IsFinite(point), "point"))
        return nVector();
    const btVector3 r = ToBullet(point) - m_body->getCenterOfMassPosition();
    return FromBullet(m_body->getLinearVelocity() + m_body->getAngularVelocity().cross(r));
}

void nBulletPhysicItem::SetLinearDamping(float damping)
{
    // The engine's damping is the fraction kept and Bullet's the fraction lost, so 0.9 here is 0.1
    // in Bullet; the getters convert back.
    if (m_body && Accept(IsFinite(damping), "damping"))
        m_body->setDamping(1.0f - damping, m_body->getAngularDamping());
}

float nBulletPhysicItem::GetLinearDamping()
{
    return m_body ? 1.0f - m_body->getLinearDamping() : 0.0f;
}

void nBulletPhysicItem::SetAngularDamping(float damping)
{
    if (m_body && Accept(IsFinite(damping), "damping"))
        m_body->setDamping(m_body->getLinearDamping(), 1.0f - damping);
}

float nBulletPhysicItem::GetAngularDamping()
{
    return m_body ? 1.0f - m_body->getAngularDamping() : 0.0f;
}

nVector nBulletPhysicItem::GetCenterOfMass()
{
    return m_body ? FromBullet(m_body->getCenterOfMassPosition()) : nVector();
}

void nBulletPhysicItem::VehicleSetForce(float value, uint32_t wheel)
{
    // The wheel index is checked against the vehicle's wheel count before use.
    if (m_vehicle && wheel < uint32_t(m_vehicle->getNumWheels()) && Accept(IsFinite(value), "engine force"))
        m_vehicle->applyEngineForce(value, int(wheel));
}

void nBulletPhysicItem::VehicleSetBrake(float value, uint32_t wheel)
{
    if (m_vehicle && wheel < uint32_t(m_vehicle->getNumWheels()) && Accept(IsFinite(value), "brake"))
        m_vehicle->setBrake(value, int(wheel));
}

void nBulletPhysicItem::VehicleSetSteering(float angle, uint32_t wheel)
{
    if (m_vehicle && wheel < uint32_t(m_vehicle->getNumWheels()) && Accept(IsFinite(angle), "steering"))
        m_vehicle->setSteeringValue(angle, int(wheel));
}

void nBulletPhysicItem::VehicleSetFriction(float value, uint32_t wheel)
{
    if (m_vehicle && wheel < uint32_t(m_vehicle->getNumWheels()) && Accept(IsFinite(value), "friction"))
        m_vehicle->getWheelInfo(int(wheel)).m_frictionSlip = value;
}

nMatrix4 nBulletPhysicItem::VehicleGetWheelMatrix(uint32_t wheel)
{
    if (!m_vehicle || wheel >= uint32_t(m_vehicle->getNumWheels()))
        return nMatrix4();
    // The wheel's transform is refreshed, interpolated, before it is read.
    m_vehicle->updateWheelTransform(int(wheel), true);
    return FromBullet(m_vehicle->getWheelInfo(int(wheel)).m_worldTransform);
}

void nBulletPhysicItem::CharacterSetRotationMatrix(const nMatrix4& matrix)
{
    if (!m_ghost || !Accept(IsFinite(matrix), "rotation"))
        return;
    btTransform transform = m_ghost->getWorldTransform();
    transform.setBasis(RotationOf(matrix));
    m_ghost->setWorldTransform(transform);
}

void nBulletPhysicItem::CharacterSetVelocity(const nVector& velocity)
{
    if (m_controller && Accept(IsFinite(velocity), "walk velocity"))
        m_controller->setWalkDirection(ToBullet(velocity));
}

void nBulletPhysicItem::GetMotionStateMatrix(nMatrix4& out)
{
    if (m_ghost)
    {
        const btTransform& transform = m_ghost->getWorldTransform();
        // The ghost sits at the centre of mass, so subtracting the rotated offset gives the item's
        // origin; no scale enters for characters.
        btTransform placed(transform.getBasis(),
                           transform.getOrigin() - transform.getBasis() * ToBullet(m_centerOfMassOffset));
        out = FromBullet(placed);
        return;
    }
    if (m_motionState)
        out = m_motionState->bodyMatrix;
}

void nBulletPhysicItem::SetMotionStateMatrix(const nMatrix4& matrix)
{
    // The motion state hands this matrix to Bullet when it asks for the body's transform.
    if (m_motionState && Accept(IsFinite(matrix), "matrix"))
        m_motionState->itemMatrix = matrix;
}

nMatrix4* nBulletPhysicItem::GetTransform(nMatrix4& out)
{
    btCollisionObject* object = GetCollisionObject();
    if (!object)
        return nullptr;
    out = FromBullet(object->getWorldTransform());
    return &out;
}

void nBulletPhysicItem::SetTransform(const nMatrix4& matrix)
{
    if (!IsBuilt() || !Accept(IsFinite(matrix), "transform"))
        return;
    const btMatrix3x3 rotation = RotationOf(matrix);
    const btVector3 position(matrix(0, 3), matrix(1, 3), matrix(2, 3));
    if (m_ghost)
    {
        m_ghost->setWorldTransform(btTransform(rotation, position + rotation * ToBullet(m_centerOfMassOffset)));
        return;
    }
    // The centre sits at the scaled, rotated offset from the given origin, as in the motion state.
    const btVector3 offset = ToBullet(m_centerOfMassOffset) * ToBullet(m_scale);
    m_body->setCenterOfMassTransform(btTransform(rotation, position + rotation * offset));
}

void nBulletPhysicItem::Sleep(bool sleep)
{
    if (!m_body)
        return;
    if (sleep)
    {
        // WANTS_DEACTIVATION lets Bullet put the body to sleep itself; pinned states are left
        // alone.
        if (!KeepsActivation(m_body->getActivationState()))
            m_body->setActivationState(WANTS_DEACTIVATION);
        return;
    }
    // Static and kinematic bodies are never woken here.
    if (m_body->isStaticOrKinematicObject())
        return;
    m_body->setActivationState(ACTIVE_TAG);
    m_body->setDeactivationTime(0.0f);
}

bool nBulletPhysicItem::IsSleeping()
{
    return m_body && m_body->wantsSleeping();
}

void nBulletPhysicItem::SetActive(bool active)
{
    if (!IsBuilt())
        return;
    if (active)
    {
        if (!m_inactive)
            return;
        m_inactive = false;
        if (m_body)
        {
            // forceActivationState clears the DISABLE_SIMULATION set at parking, which
            // setActivationState leaves in place.
            m_body->forceActivationState(ACTIVE_TAG);
            Sleep(false);
            // A kinematic body or vehicle never deactivates: give that back.
            if (m_savedState == DISABLE_DEACTIVATION)
                m_body->forceActivationState(DISABLE_DEACTIVATION);
        }
        // The filter saved at parking, or set while parked, goes back on the proxy.
        SetProxyFilter(m_savedGroup, m_savedMask);
        return;
    }
    if (m_inactive)
        return;
    // The filter is saved before it is zeroed below.
    m_savedGroup = GetCollisionGroup();
    m_savedMask = GetCollisionMask();
    if (m_body)
    {
        m_savedState = m_body->getActivationState();
        if (!KeepsActivation(m_savedState))
            m_body->setActivationState(DISABLE_SIMULATION);
    }
    // Group and mask 0 keep the proxy out of every pair while the item is parked.
    SetProxyFilter(0, 0);
    m_inactive = true;
}

bool nBulletPhysicItem::IsActive()
{
    if (!m_body)
        return false;
    const int state = m_body->getActivationState();
    return state != ISLAND_SLEEPING && state != DISABLE_SIMULATION;
}

void nBulletPhysicItem::Reset()
{
    if (!m_body)
        return;
    m_body->setLinearVelocity(btVector3(0, 0, 0));
    m_body->setAngularVelocity(btVector3(0, 0, 0));
    m_body->clearForces();
}

bool nBulletPhysicItem::Create(const nPhysicItemDesc& description, nPhysicWorld* world)
{
    // A built item keeps its build; Destroy has to come first for a rebuild.
    if (IsBuilt())
        return true;
    if (!m_world || !m_world->GetBulletWorld())
    {
        Bv::Log::Error() << "Cannot create a physical item outside of an open physics world.\n";
        return false;
    }
    if (world && world != m_world)
    {
        Bv::Log::Error() << "Cannot create a physical item in another world than its own.\n";
        return false;
    }
    // Clears leftovers of an earlier build attempt, such as shape children.
    Destroy();
    btDiscreteDynamicsWorld* bullet = m_world->GetBulletWorld();
    // The description's filter goes in with the body: the broadphase pairs
    // it at once with what it overlaps, and a filter changed afterwards
    // costs a pass over every pair of the world (per body, a pile of bodies
    // made that cubic) and leaves the pairs made under the old filter.
    const int group = description.selfMask & 0xFFFF;
    const int mask = description.mask & 0xFFFF;
    // Scripts store any integer as the mode: one no build step knows is
    // built as no body at all rather than as a body without a mass rule.
    const int32_t mode = int32_t(description.mode);
    // An out-of-range mode succeeds with no body.
    if (mode < int32_t(nPhysicMode::None) || mode > int32_t(nPhysicMode::Vehicle))
        return true;
    switch (description.mode)
    {
    case nPhysicMode::None:
        return true;
    case nPhysicMode::Character:
        if (!BuildCharacter(description))
            return false;
        bullet->addCollisionObject(m_ghost.get(), group, mask);
        bullet->addAction(m_controller.get());
        break;
    default:
        if (!BuildBody(description))
            return false;
        if (m_body)
        {
            bullet->addRigidBody(m_body.get(), group, mask);
            // This replaces the gravity the Bullet world gives a body when it is added.
            if (Accept(IsFinite(m_world->gravity), "world gravity"))
                m_body->setGravity(ToBullet(m_world->gravity));
        }
        if (m_vehicle)
            bullet->addVehicle(m_vehicle.get());
        break;
    }
    // A fresh build starts unparked.
    m_inactive = false;
    return true;
}

void nBulletPhysicItem::FreeSlots()
{
    // Children are removed from the last one, so no index shifts during the loop.
    if (m_compound)
        while (m_compound->getNumChildShapes() > 0)
            m_compound->removeChildShapeByIndex(m_compound->getNumChildShapes() - 1);
    // Each slot lets its scaled copy go before its cache references.
    m_slots.clear();
}

void nBulletPhysicItem::Destroy()
{
    // Constraints go first, while the bodies they join still exist in Bullet.
    if (m_world)
        m_world->DropConstraintsOn(this);
    btDiscreteDynamicsWorld* bullet = m_world ? m_world->GetBulletWorld() : nullptr;
    // The id changes on each teardown of a build, so records made before it no longer match.
    if (IsBuilt() || m_compound)
        ++m_buildId;
    // The vehicle and controller leave the world before the body and ghost they act on.
    if (m_vehicle && bullet)
        bullet->removeVehicle(m_vehicle.get());
    m_vehicle.reset();
    m_raycaster.reset();
    if (m_controller && bullet)
        bullet->removeAction(m_controller.get());
    m_controller.reset();
    if (m_ghost && bullet)
        bullet->removeCollisionObject(m_ghost.get());
    m_ghost.reset();
    if (m_body && bullet)
        bullet->removeRigidBody(m_body.get());
    m_body.reset();
    // Shapes are freed only after the body that used them is gone.
    FreeSlots();
    m_compound.reset();
    m_motionState.reset();
    m_mass = 0.0f;
    m_inactive = false;
}
