/*
 * Keeps a joint between up to two Bullet rigid bodies in step with the world it registers with:
 * the constructor registers it and the destructor unregisters it after tearing the joint down.
 * Create resolves each linked item to a live body of this same world and stores both. It builds a
 * Bullet point-to-point constraint only for the Point type with a body A. Any other type, a
 * missing A or a non-finite pivot leaves the references stored with no Bullet object.
 * DropBulletConstraint takes the Bullet object out of the world before freeing it, and
 * DetachFromWorld also forgets the world.
 */
#include "physics/nBulletConstraint.h"

#include <new>

#include <btBulletDynamicsCommon.h>

#include "core/Log.h"
#include "physics/BulletConvert.h"
#include "physics/nBulletPhysicItem.h"
#include "physics/nBulletWorld.h"

namespace {

// The pivot of a matrix in a body's own frame: relative to its centre.
btVector3 PivotIn(const nMatrix4& pivot, const nPhysicItem* body)
{
    // The translation column is the pivot in item space, and Bullet wants it relative to the
    // centre of mass. So the body's centre offset is subtracted: pivot (1,0,0) with offset
    // (0.5,0,0) gives (0.5,0,0). With a null body the point is left as is.
    btVector3 point(pivot(0, 3), pivot(1, 3), pivot(2, 3));
    if (const auto* bullet = static_cast<const nBulletPhysicItem*>(body))
        point -= ToBullet(bullet->GetCenterOfMassOffset());
    return point;
}

// The body of a linked item, when the item is still alive and has one made
// by the same world.
nBulletPhysicItem* BodyOf(const nWeakPtr<nIPhysicOwner>& link)
{
    // The weak link is locked only for the lookup; an expired owner, or an item that is not a
    // Bullet one, yields null.
    nWeakUse<nIPhysicOwner> owner(link);
    return owner ? dynamic_cast<nBulletPhysicItem*>(owner->GetPhysicItem()) : nullptr;
}

} // namespace

nBulletConstraint::nBulletConstraint(nBulletWorld* world) : m_world(world)
{
    if (m_world)
        m_world->Register(this);
}

nBulletConstraint::~nBulletConstraint()
{
    Destroy();
    if (m_world)
        m_world->Unregister(this);
}

bool nBulletConstraint::Uses(const nBulletPhysicItem* item) const
{
    return item && (bodyA.Get() == item || bodyB.Get() == item);
}

void nBulletConstraint::DropBulletConstraint()
{
    // The constraint leaves Bullet's world before it is freed, so the world keeps no pointer to
    // it; with no world it is only freed.
    if (m_constraint && m_world && m_world->GetBulletWorld())
        m_world->GetBulletWorld()->removeConstraint(m_constraint.get());
    m_constraint.reset();
}

void nBulletConstraint::DetachFromWorld()
{
    DropBulletConstraint();
    m_world = nullptr;
}

void nBulletConstraint::Destroy()
{
    DropBulletConstraint();
    bodyA = nullptr;
    bodyB = nullptr;
    type = nPhysicConstraintType::None;
}

bool nBulletConstraint::Create(const nPhysicConstraintDesc& description)
{
    // An earlier joint is torn down first, so calling Create again never leaves an old constraint
    // in the world.
    Destroy();
    nBulletPhysicItem* a = BodyOf(description.itemA);
    nBulletPhysicItem* b = BodyOf(description.itemB);
    // Bodies of another world (or of none) cannot be joined here.
    if (a && a->GetWorld() != m_world)
        a = nullptr;
    if (b && b->GetWorld() != m_world)
        b = nullptr;
    bodyA = a;
    bodyB = b;
    btRigidBody* rigidA = a ? a->GetRigidBody() : nullptr;
    btRigidBody* rigidB = b ? b->GetRigidBody() : nullptr;
    // With neither side a rigid body there is nothing to join; the references set above stay.
    if (!rigidA && !rigidB)
        return false;
    type = description.type;
    // Other types keep their references and type but build nothing, and so does a Point without
    // body A, since btPoint2PointConstraint needs A.
    if (type != nPhysicConstraintType::Point || !rigidA || !m_world || !m_world->GetBulletWorld())
        return true;
    if (!IsFinite(description.pivotA) || !IsFinite(description.pivotB))
    {
        Bv::Log::Warning() << "Constraint refused a non-finite pivot.\n";
        return true;
    }
    const btVector3 pivotA = PivotIn(description.pivotA, a);
    // With B present the joint links both pivots; without it, A is pinned at its pivot to a fixed
    // point in the world.
    if (rigidB)
        m_constraint.reset(new
                               btPoint2PointConstraint(*rigidA, *rigidB, pivotA, PivotIn(description.pivotB, b)));
    else
        m_constraint.reset(new btPoint2PointConstraint(*rigidA, pivotA));
    if (m_constraint)
        m_world->GetBulletWorld()->addConstraint(m_constraint.get(), false);
    return true;
}

void nBulletConstraint::SetPivotA(const nMatrix4& pivot)
{
    // Pivots move only on a built point joint; a non-finite matrix is dropped here without the
    // warning Create gives.
    if (m_constraint && type == nPhysicConstraintType::Point && IsFinite(pivot))
        m_constraint->setPivotA(PivotIn(pivot, bodyA.Get()));
}

void nBulletConstraint::SetPivotB(const nMatrix4& pivot)
{
    if (m_constraint && type == nPhysicConstraintType::Point && IsFinite(pivot))
        m_constraint->setPivotB(PivotIn(pivot, bodyB.Get()));
}

void nBulletConstraint::Enable(bool enable)
{
    if (m_constraint)
        m_constraint->setEnabled(enable);
}
