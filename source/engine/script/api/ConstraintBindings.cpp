#include "script/api/ConstraintBindings.h"

#include <string>

#include "core/nMatrix4.h"
#include "core/nSharedPtr.h"
#include "physics/nPhysicConstraint.h"
#include "physics/nPhysicConstraintDesc.h"
#include "physics/nPhysicWorld.h"
#include "scene/nMConstraint.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/ItemPart.h"
#include "script/base/ObjectType.h"

namespace {

constexpr const char* kItemIsNoConstraint = "Item is not a constraint.";
constexpr const char* kNoPhysicWorld = "Cannot create constraint, no physic world in scene.";
constexpr const char* kFailedToAllocate = "Failed to allocate constraint.";
constexpr const char* kNoPhysicsComponent = "Item has no physics component.";

using SceneConstraint = ItemPart<objectTypeConstraint, nMConstraint, kItemIsNoConstraint>;

// Joining an item of another scene would tie bodies of two worlds and save
// uids that reload as unrelated items.
bool InScene(const nMItem& item, const nScene* scene)
{
    return item.GetScene() == scene;
}

NativeFailure NotInScene(const nMItem& item)
{
    return NativeFailure{std::string("Item '") + item.GetName().GetText() + "' is not in this scene."};
}

// A body the simulation moves: one made for the item, in a mode that has one.
bool HasBody(nMItem& item)
{
    return item.GetPhysicItem() && item.GetPhysicDesc().mode != nPhysicMode::None;
}

nVector PivotOf(const nMatrix4& pivot)
{
    return nVector(pivot(0, 3), pivot(1, 3), pivot(2, 3), 1.0f);
}

nMatrix4 PivotAt(const nVector& v)
{
    return nMatrix4::FromPosition(nVector(v.x, v.y, v.z));
}

NativeResult<NativeRef<objectTypeConstraint>> SceneAddPointConstraint(nScene& scene, const char* name, nMItem& a,
                                                                      nMItem& b, const nVector& pivotA,
                                                                      const nVector& pivotB)
{
    nPhysicWorld* world = scene.GetPhysicWorld();
    if (!world)
        return NativeFail(kNoPhysicWorld);
    if (!InScene(a, &scene))
        return NotInScene(a);
    if (!InScene(b, &scene))
        return NotInScene(b);
    nPhysicConstraint* joint = world->CreateConstraint();
    if (!joint)
        return NativeFail(kFailedToAllocate);
    // Held across the scene's messages, which may reach scripts that let
    // the items go.
    nSharedPtr<nMItem> holdA(&a);
    nSharedPtr<nMItem> holdB(&b);
    nSharedPtr<nMConstraint> constraint(new nMConstraint(joint));
    constraint->SetName(nString(name));
    scene.AddItem(constraint.Get(), true);
    // The constraint item stays, with no items: what was added is the
    // scene's now.
    if (!HasBody(a) || !HasBody(b))
        return NativeFail(kNoPhysicsComponent);
    nPhysicConstraintDesc& description = constraint->GetDescription();
    description.type = nPhysicConstraintType::Point;
    constraint->SetConstrainedItems(&a, &b);
    description.pivotA = PivotAt(pivotA);
    description.pivotB = PivotAt(pivotB);
    constraint->Setup(scene.GetPhysicWorld());
    return NativeRef<objectTypeConstraint>{constraint.Get()};
}

// After a body it joined was rebuilt or destroyed the constraint has no
// simulated joint left, and this does nothing.
void ConstraintEnable(SceneConstraint c, bool on)
{
    if (nPhysicConstraint* joint = c->GetConstraint())
        joint->Enable(on);
}

nVector ConstraintGetPivotA(SceneConstraint c)
{
    return PivotOf(c->GetDescription().pivotA);
}

nVector ConstraintGetPivotB(SceneConstraint c)
{
    return PivotOf(c->GetDescription().pivotB);
}

// Pivots and items change the description only: the running joint keeps its
// own until the constraint item is set up again.
void ConstraintSetPivotA(SceneConstraint c, const nVector& v)
{
    c->GetDescription().pivotA = PivotAt(v);
}

void ConstraintSetPivotB(SceneConstraint c, const nVector& v)
{
    c->GetDescription().pivotB = PivotAt(v);
}

nMItem* ConstraintGetItem(SceneConstraint c)
{
    return c.part;
}

NativeResult<void> SetItem(nWeakPtr<nIPhysicOwner>& slot, const nMConstraint& constraint, nMItem* item)
{
    if (item && !InScene(*item, constraint.GetScene()))
        return NotInScene(*item);
    slot = item;
    return {};
}

NativeResult<void> ConstraintSetItemA(SceneConstraint c, nMItem* item)
{
    return SetItem(c->GetDescription().itemA, *c.part, item);
}

NativeResult<void> ConstraintSetItemB(SceneConstraint c, nMItem* item)
{
    return SetItem(c->GetDescription().itemB, *c.part, item);
}

const NativeFunctionRow kConstraint[] = {
    Native<SceneAddPointConstraint>("SceneAddPointConstraint", ".xsxxxx"),
    Native<ConstraintEnable>("ConstraintEnable", ".xb"),
    Native<ConstraintGetPivotA>("ConstraintGetPivotA", ".x"),
    Native<ConstraintGetPivotB>("ConstraintGetPivotB", ".x"),
    Native<ConstraintSetPivotA>("ConstraintSetPivotA", ".xx"),
    Native<ConstraintSetPivotB>("ConstraintSetPivotB", ".xx"),
    Native<ConstraintGetItem>("ConstraintGetItem", ".x"),
    Native<ConstraintSetItemA>("ConstraintSetItemA", ".xx"),
    Native<ConstraintSetItemB>("ConstraintSetItemB", ".xx"),
};

} // namespace

void RegisterConstraintBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kConstraint);
}
