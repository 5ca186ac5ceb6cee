#pragma once
// A point-to-point joint on Bullet. Hinges are stored and written back but
// build nothing.

#include <memory>

#include "physics/nPhysicConstraint.h"

class btPoint2PointConstraint;
class nBulletPhysicItem;
class nBulletWorld;

class nBulletConstraint : public nPhysicConstraint
{
public:
    explicit nBulletConstraint(nBulletWorld* world);
    ~nBulletConstraint() override;

    void SetPivotA(const nMatrix4& pivot) override;
    void SetPivotB(const nMatrix4& pivot) override;
    bool Create(const nPhysicConstraintDesc& description) override;
    void Destroy() override;
    void Enable(bool enable) override;

    btPoint2PointConstraint* GetBulletConstraint() const { return m_constraint.get(); }
    bool Uses(const nBulletPhysicItem* item) const;
    // A body it joins is being destroyed, or the world is closing: the Bullet
    // constraint goes, the references stay until Destroy.
    void DropBulletConstraint();
    void DetachFromWorld();

private:
    nBulletWorld* m_world; // borrowed; null once the world closed
    std::unique_ptr<btPoint2PointConstraint> m_constraint;
};
