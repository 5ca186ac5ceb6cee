#pragma once

#include "core/nAutoPtr.h"
#include "physics/nPhysicConstraint.h"
#include "physics/nPhysicConstraintDesc.h"
#include "scene/nMItem.h"
#include "scene/nManagedForm.h"

// A physics joint as a scene member: no item part, only the description of
// the joint and, once set up with a world, the joint itself.
class nMConstraint : public nMItem
{
public:
    // constraint: an existing joint to own, or null.
    explicit nMConstraint(nPhysicConstraint* constraint = nullptr);
    ~nMConstraint() override;

    nItem* GetItem() override { return nullptr; }
    // A joint does not move by itself.
    void Update(float) override {}
    // With a world: a new joint made from the description (the old one
    // deleted). Without one nothing happens.
    void Setup(nPhysicWorld* world) override;

    nPhysicConstraintDesc& GetDescription() { return m_description; }
    nPhysicConstraint* GetConstraint() const { return m_constraint.Get(); }

    // The two items the joint holds together, kept as the description's
    // weak references: an item that goes reads back as null.
    void SetConstrainedItems(nMItem* a, nMItem* b) override;
    void GetConstrainedItems(nMItem*& a, nMItem*& b) override;

    bool FromMetaTag(const nMetaTag* tag) override;
    nMetaTag* ToMetaTag() override;

private:
    nPhysicConstraintDesc m_description;
    nAutoPtr<nPhysicConstraint> m_constraint;
    nManagedForm m_form;
};
