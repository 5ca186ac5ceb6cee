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
    // Rotation × diag(scale), at the item's origin: runs for every moving
    // body every sub-step, so written out rather than as a matrix product.
    const btMatrix3x3& basis = transform.getBasis();
    const btVector3 origin = transform.getOrigin() - basis * offset;
    const float scale[3] = {body->m_scale.x, body->m_scale.y, body->m_scale.z};
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            bodyMatrix(r, c) = basis[r][c] * scale[c];
        bodyMatrix(r, 3) = origin[r];
    }
    bodyMatrix(3, 0) = 0.0f;
    bodyMatrix(3, 1) = 0.0f;
    bodyMatrix(3, 2) = 0.0f;
    bodyMatrix(3, 3) = 1.0f;
}
