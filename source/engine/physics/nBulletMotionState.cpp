#include "physics/nBulletMotionState.h"

#include "physics/BulletConvert.h"
#include "physics/nBulletPhysicItem.h"
#include "physics/nIPhysicOwner.h"

nBulletMotionState::nBulletMotionState(nBulletPhysicItem* owningBody) : body(owningBody)
{
    if (body && body->owner)
    {
        const nMatrix4& start = body->owner->GetPhysicOwnerMatrix();
        if (IsFinite(start))
            itemMatrix = start;
    }
    bodyMatrix = itemMatrix;
}

void nBulletMotionState::getWorldTransform(btTransform& out) const
{
    // The item matrix carries the item's scale; Bullet takes the rotation
    // alone, and the centre sits at the scaled offset from the item's origin.
    const btMatrix3x3 rotation = RotationOf(itemMatrix);
    const btVector3 offset = ToBullet(body->m_centerOfMassOffset) * ToBullet(body->m_scale);
    out.setBasis(rotation);
    out.setOrigin(btVector3(itemMatrix(0, 3), itemMatrix(1, 3), itemMatrix(2, 3)) + rotation * offset);
}

void nBulletMotionState::setWorldTransform(const btTransform& transform)
{
    const btVector3 offset = ToBullet(body->m_centerOfMassOffset) * ToBullet(body->m_scale);
    const btTransform placed(transform.getBasis(), transform.getOrigin() - transform.getBasis() * offset);
    nMatrix4::Multiply(bodyMatrix, FromBullet(placed), nMatrix4::FromScale(body->m_scale));
}
