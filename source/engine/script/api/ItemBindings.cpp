/*
 * Binds the transform and hierarchy natives of items. Through RegisterItemBindings it also gathers
 * every item native family, the item constants and a null geometry reference into one
 * registration. Each native receives a PlacedItem: transform and link calls go to its part, and
 * managed-item calls such as recording a location go to its owner. TranslateItem, RotateItem and
 * ScaleItem read the current value and write the combined one, while the Set natives replace it.
 * Bounds come either from the part itself or, through ObjectBounds, from an object's loaded
 * geometry in local or world space.
 */
#include "script/api/ItemBindings.h"

#include "core/nOBB.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nObject.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/Matrix3Class.h"
#include "script/api/ItemIdentityNatives.h"
#include "script/api/ItemPhysicsNatives.h"
#include "script/api/ItemScriptNatives.h"
#include "script/api/Matrix4Class.h"
#include "script/api/PlacedItem.h"
#include "script/base/ObjectType.h"
#include "video/nRenderData.h"

namespace {

constexpr const char* kObjectHasNoRenderData = "Object has no render data, you need to call ObjectRenderSetup() first.";
constexpr const char* kObjectHasNoRenderGeometry =
    "Object has no render geometry, you need to call ObjectRenderSetup() first.";

// Setters store w = 1 whatever the script's vector holds.
nVector Point(const nVector& v)
{
    return nVector(v.x, v.y, v.z, 1.0f);
}

// Reads rows 0 to 2 of column 3, the same cells ItemSetPivot writes. A matrix with (3, 4, 5) there
// gives (3, 4, 5, 1).
nVector Translation(const nMatrix4& m)
{
    return nVector(m(0, 3), m(1, 3), m(2, 3), 1.0f);
}

// Adds the vector component-wise to the current position. Example: (1, 2, 3) moved by (0, 0, 5)
// gives (1, 2, 8), and the script vector's w plays no part.
void TranslateItem(PlacedItem item, const nVector& v)
{
    const nVector p = item.part->GetPosition();
    item.part->SetPosition(nVector(p.x + v.x, p.y + v.y, p.z + v.z, 1.0f));
}

// The rotation is handled as three angles added one by one, so (0, 90, 0) rotated by (0, 45, 0)
// stores (0, 135, 0). No wrapping into a range happens here.
void RotateItem(PlacedItem item, const nVector& v)
{
    const nVector r = item.part->GetRotation();
    item.part->SetRotation(nVector(r.x + v.x, r.y + v.y, r.z + v.z, 1.0f));
}

// Multiplies per axis rather than adding: scale (2, 2, 2) times (0.5, 1, 3) gives (1, 2, 6). A
// zero component collapses that axis, and no later ScaleItem call can bring it back, since
// multiplying zero stays zero.
void ScaleItem(PlacedItem item, const nVector& v)
{
    const nVector s = item.part->GetScale();
    item.part->SetScale(nVector(s.x * v.x, s.y * v.y, s.z * v.z, 1.0f));
}

void ItemSetPosition(PlacedItem item, const nVector& v)
{
    item.part->SetPosition(Point(v));
}

nVector ItemGetPosition(PlacedItem item)
{
    return item.part->GetPosition();
}

void ItemSetScale(PlacedItem item, const nVector& v)
{
    item.part->SetScale(Point(v));
}

nVector ItemGetScale(PlacedItem item)
{
    return item.part->GetScale();
}

void ItemSetRotation(PlacedItem item, const nVector& v)
{
    item.part->SetRotation(Point(v));
}

// The quaternion form takes Euler angles too: its fourth component is
// ignored, as scripts written for it expect. A native of its own.
void ItemSetRotationQuaternion(PlacedItem item, const nVector& v)
{
    item.part->SetRotation(Point(v));
}

nVector ItemGetRotation(PlacedItem item)
{
    return item.part->GetRotation();
}

// The pivot is the offset's translation; a rotation the offset held is
// dropped.
void ItemSetPivot(PlacedItem item, const nVector& v)
{
    // Only the translation column of a fresh matrix is written, so ItemGetPivot returns these same
    // x, y, z with w = 1.
    nMatrix4 offset;
    offset(0, 3) = v.x;
    offset(1, 3) = v.y;
    offset(2, 3) = v.z;
    item.part->SetOffsetMatrix(offset);
}

nVector ItemGetPivot(PlacedItem item)
{
    return Translation(item.part->GetOffsetMatrix());
}

// Both world positions read the translation column, so they include what the parent chain
// contributes. The previous one does the same on GetPreviousMatrix, and subtracting the two gives
// the movement between those two matrices.
nVector ItemGetWorldPosition(PlacedItem item)
{
    return Translation(item.part->GetMatrix());
}

nVector ItemGetPreviousWorldPosition(PlacedItem item)
{
    return Translation(item.part->GetPreviousMatrix());
}

nMatrix4 ItemGetMatrix(PlacedItem item)
{
    return item.part->GetMatrix();
}

nMatrix4 ItemGetInverseMatrix(PlacedItem item)
{
    return item.part->GetInverseMatrix();
}

nMatrix4 ItemGetLocalMatrix(PlacedItem item)
{
    return item.part->GetLocalMatrix();
}

void ItemSetMatrix(PlacedItem item, const nMatrix4& m)
{
    item.part->SetMatrix(m);
}

nMatrix3 ItemGetRotationMatrix(PlacedItem item)
{
    // Copies the upper-left 3x3 block of the world matrix cell by cell, row r and column c to row
    // r and column c. Anything the block holds besides rotation is copied along with it.
    const nMatrix4& world = item.part->GetMatrix();
    nMatrix3 r;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            r(row, column) = world(row, column);
    }
    return r;
}

void ItemSetRotationMatrix(PlacedItem item, const nMatrix3& r)
{
    item.part->SetRotationMatrix(r);
}

int32_t ItemGetRotationOrder(PlacedItem item)
{
    return item.part->GetRotationOrder();
}

// Stored as given: the angles stay, and the next update composes them in
// the new order.
void ItemSetRotationOrder(PlacedItem item, int32_t order)
{
    item.part->SetRotationOrder(order);
}

void ItemRecordLocation(PlacedItem item)
{
    item.owner->RecordLocation();
}

void ItemSnapshotTransformation(PlacedItem item)
{
    // Taken by value, so the matrix handed to SetTransformMatrix is a separate copy and does not
    // change while the part is being updated.
    const nMatrix4 world = item.part->GetMatrix();
    item.part->SetTransformMatrix(world, false, false);
}

void ItemSnapshotMatrix(PlacedItem item, const nMatrix4& m)
{
    item.part->SetTransformMatrix(m, false, false);
}

// Kept for scripts that call them: matrices and bounds are computed when
// read. Three natives, not one under three names.
void ItemComputeMatrix(PlacedItem)
{
}
void ItemComputeLocalMatrix(PlacedItem)
{
}
void ItemComputeMinMax(PlacedItem)
{
}

// Asks the part itself, so each item kind answers through its own GetMinMax and this native never
// fails, unlike the local and world variants.
nMinMax ItemGetMinMax(PlacedItem item)
{
    nMinMax box;
    item.part->GetMinMax(box);
    return box;
}

// Selects whether ObjectBounds returns the geometry box as stored, or carried through the item's
// world matrix.
enum class BoundsSpace
{
    Local,
    World,
};

// Only objects have bounds of their own; every other kind answers the zero
// box. An object naming a geometry must have loaded it.
NativeResult<nMinMax> ObjectBounds(PlacedItem item, BoundsSpace space)
{
    nMinMax box;
    // The item type is checked before dynamic_cast, so only parts of items typed as objects are
    // cast. Every other item gets a null object and falls through to the default box.
    nObject* object = item.owner->GetItemType() == nMItem::ItemTypeObject ? dynamic_cast<nObject*>(item.part) : nullptr;
    if (object && !object->GetGeometryPath().IsTextEmpty())
    {
        if (!object->HasRenderData())
            return NativeFail(kObjectHasNoRenderData);
        // Set up, but its geometry did not load.
        const nRenderGeometry* geometry = object->GetGeometry();
        if (!geometry)
            return NativeFail(kObjectHasNoRenderGeometry);
        box = nMinMax(geometry->boundsMin, geometry->boundsMax);
        if (space == BoundsSpace::World)
        {
            // The local box goes through an oriented box, is transformed by the world matrix, and
            // is read back as min and max. Transforming only the two stored corners would not
            // bound a rotated box.
            nOBB obb(box);
            obb.Transform(item.part->GetMatrix());
            box = obb.GetMinMax();
        }
    }
    else if (object)
    {
        // An object without a geometry path counts as a point, with both corners at its world
        // translation. An object at (3, 4, 5) gives min = max = (3, 4, 5) in local and world space
        // alike.
        const nVector t = Translation(item.part->GetMatrix());
        box = nMinMax(t, t);
    }
    return box;
}

NativeResult<nMinMax> ItemGetLocalMinMax(PlacedItem item)
{
    return ObjectBounds(item, BoundsSpace::Local);
}

NativeResult<nMinMax> ItemGetWorldMinMax(PlacedItem item)
{
    return ObjectBounds(item, BoundsSpace::World);
}

nMItem* ItemGetParent(PlacedItem item)
{
    nItem* parent = item.part->GetParent();
    // A parent part without an owner reads as no parent.
    return parent ? parent->GetOwner() : nullptr;
}

// A reference to null unlinks; a parent without a part cannot hold
// children, so it is refused rather than read as "unlink".
NativeResult<void> ItemSetParent(PlacedItem item, nMItem* parentOwner)
{
    // Example: ItemSetParent(child, null) passes a null parent and unlinks. An item whose GetItem
    // is null fails with kItemHasNoTransform before SetParent runs, leaving the existing link as
    // it was.
    nItem* parent = parentOwner ? parentOwner->GetItem() : nullptr;
    if (parentOwner && !parent)
        return NativeFail(NativeTexts::kItemHasNoTransform);
    item.part->SetParent(parent);
    return {};
}

// In link order.
NativeRefList<objectTypeItem> ItemGetChildList(PlacedItem item)
{
    NativeRefList<objectTypeItem> children;
    for (const nList<nItem*>::Node* node = item.part->GetChildren().GetHead(); node; node = node->next)
        children.objects.push_back(node->value->GetOwner());
    return children;
}

// The first child of that name, by exact comparison.
nMItem* ItemGetChild(PlacedItem item, const char* name)
{
    for (const nList<nItem*>::Node* node = item.part->GetChildren().GetHead(); node; node = node->next)
    {
        nMItem* child = node->value->GetOwner();
        // Children whose part has no owner are passed over and never match. Null means no child
        // had that name.
        if (child && child->GetName() == name)
            return child;
    }
    return nullptr;
}

void ItemSetLinkInheritsPositionOnly(PlacedItem item, bool on)
{
    // Not marked dirty: the change shows at the next recomputation.
    if (on)
        item.part->SetFlags(nItem::FlagLinkOnlyPosition);
    else
        item.part->ClearFlags(nItem::FlagLinkOnlyPosition);
}

void ItemSetTarget(PlacedItem item, const nVector& v)
{
    // The point is built with w = 1 and passed by address. A null address, as ItemSetNoTarget
    // passes, is how the target is removed.
    const nVector target = Point(v);
    item.part->SetTarget(&target);
}

void ItemSetNoTarget(PlacedItem item)
{
    item.part->SetTarget(nullptr);
}

nVector ItemGetTarget(PlacedItem item)
{
    return item.part->GetTarget();
}

bool ItemHasTarget(PlacedItem item)
{
    // Reads FlagHasTarget on the part rather than looking at the target vector.
    return item.part->HasFlag(nItem::FlagHasTarget);
}

// ItemSetLink is a second script name bound to ItemSetParent. Every other row has a function of
// its own.
const NativeFunctionRow kItemTransform[] = {
    Native<TranslateItem>("TranslateItem", ".xx"),
    Native<RotateItem>("RotateItem", ".xx"),
    Native<ScaleItem>("ScaleItem", ".xx"),
    Native<ItemSetPosition>("ItemSetPosition", ".xx"),
    Native<ItemGetPosition>("ItemGetPosition", ".x"),
    Native<ItemSetScale>("ItemSetScale", ".xx"),
    Native<ItemGetScale>("ItemGetScale", ".x"),
    Native<ItemSetRotation>("ItemSetRotation", ".xx"),
    Native<ItemSetRotationQuaternion>("ItemSetRotationQuaternion", ".xx"),
    Native<ItemGetRotation>("ItemGetRotation", ".x"),
    Native<ItemSetPivot>("ItemSetPivot", ".xx"),
    Native<ItemGetPivot>("ItemGetPivot", ".x"),
    Native<ItemGetWorldPosition>("ItemGetWorldPosition", ".x"),
    Native<ItemGetPreviousWorldPosition>("ItemGetPreviousWorldPosition", ".x"),
    Native<ItemGetMatrix>("ItemGetMatrix", ".x"),
    Native<ItemGetInverseMatrix>("ItemGetInverseMatrix", ".x"),
    Native<ItemGetLocalMatrix>("ItemGetLocalMatrix", ".x"),
    Native<ItemSetMatrix>("ItemSetMatrix", ".xx"),
    Native<ItemGetRotationMatrix>("ItemGetRotationMatrix", ".x"),
    Native<ItemSetRotationMatrix>("ItemSetRotationMatrix", ".xx"),
    Native<ItemGetRotationOrder>("ItemGetRotationOrder", ".x"),
    Native<ItemSetRotationOrder>("ItemSetRotationOrder", ".xi"),
    Native<ItemRecordLocation>("ItemRecordLocation", ".x"),
    Native<ItemSnapshotTransformation>("ItemSnapshotTransformation", ".x"),
    Native<ItemSnapshotMatrix>("ItemSnapshotMatrix", ".xx"),
    Native<ItemComputeMatrix>("ItemComputeMatrix", ".x"),
    Native<ItemComputeLocalMatrix>("ItemComputeLocalMatrix", ".x"),
    Native<ItemComputeMinMax>("ItemComputeMinMax", ".x"),
    Native<ItemGetMinMax>("ItemGetMinMax", ".x"),
    Native<ItemGetLocalMinMax>("ItemGetLocalMinMax", ".x"),
    Native<ItemGetWorldMinMax>("ItemGetWorldMinMax", ".x"),
    Native<ItemGetParent>("ItemGetParent", ".x"),
    Native<ItemSetParent>("ItemSetParent", ".xx"),
    Native<ItemSetParent>("ItemSetLink", ".xx"),
    Native<ItemGetChildList>("ItemGetChildList", ".x"),
    Native<ItemGetChild>("ItemGetChild", ".xs"),
    Native<ItemSetLinkInheritsPositionOnly>("ItemSetLinkInheritsPositionOnly", ".xb"),
    Native<ItemSetTarget>("ItemSetTarget", ".xx"),
    Native<ItemSetNoTarget>("ItemSetNoTarget", ".x"),
    Native<ItemGetTarget>("ItemGetTarget", ".x"),
    Native<ItemHasTarget>("ItemHasTarget", ".x"),
};

// Rotation orders, item types and item flags use the engine's own enumerators. Scripts therefore
// compare against the same numbers that ItemGetRotationOrder, ItemGetType and ItemGetFlags return.
const NativeConstantRow kItemConstants[] = {
    IntegerConstant("PhysicModeNone", 0),
    IntegerConstant("PhysicModeStatic", 1),
    IntegerConstant("PhysicModeDynamic", 3),
    IntegerConstant("PhysicModeKinematic", 2),
    IntegerConstant("PhysicModeRigidBody", 3),
    IntegerConstant("OrientationEuler", 0),
    IntegerConstant("OrientationMatrix", 0),
    IntegerConstant("OrientationQuaternion", 0),
    IntegerConstant("OrientationExternal", 0),
    IntegerConstant("PhysicFlagNone", 0),
    IntegerConstant("PhysicFlagNoGravity", 0),
    IntegerConstant("PhysicFlagNoForceField", 0),
    IntegerConstant("PhysicFlagMobile", 0),
    IntegerConstant("PhysicFlagGhost", 0),
    IntegerConstant("RotationOrderDefault", nDefaultRotationOrder),
    IntegerConstant("RotationOrderZYX", nRotationZYX),
    IntegerConstant("RotationOrderYZX", nRotationYZX),
    IntegerConstant("RotationOrderZXY", nRotationZXY),
    IntegerConstant("RotationOrderXZY", nRotationXZY),
    IntegerConstant("RotationOrderYXZ", nRotationYXZ),
    IntegerConstant("RotationOrderXYZ", nRotationXYZ),
    IntegerConstant("RotationOrderXY", nRotationXY),
    IntegerConstant("ItemTypeNone", nMItem::ItemTypeNone),
    IntegerConstant("ItemTypeCamera", nMItem::ItemTypeCamera),
    IntegerConstant("ItemTypeObject", nMItem::ItemTypeObject),
    IntegerConstant("ItemTypeLight", nMItem::ItemTypeLight),
    IntegerConstant("ItemTypeTrigger", nMItem::ItemTypeTrigger),
    IntegerConstant("ItemTypeEmitter", nMItem::ItemTypeEmitter),
    IntegerConstant("ItemTypeInstance", nMItem::ItemTypeInstance),
    IntegerConstant("ItemFlagNone", 0),
    IntegerConstant("ItemFlagBillboard", nMItem::ItemFlagBillboard),
    IntegerConstant("ItemFlagSolveOverlap", nMItem::ItemFlagSolveOverlap),
};

// Registers NullGeometry as a reference to null of the geometry kind.
const NativeNullReferenceRow kItemNullReferences[] = {
    {"NullGeometry", objectTypeGeometry},
};

} // namespace

// Order of registration: transform natives, then identity, body, script and force natives, then
// the constants, and last the null references.
void RegisterItemBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kItemTransform);
    RegisterItemIdentityNatives(vm);
    RegisterItemBodyNatives(vm);
    RegisterItemScriptNatives(vm);
    RegisterItemForceNatives(vm);
    RegisterConstants(vm, kItemConstants);
    RegisterNullReferences(vm, kItemNullReferences);
}
