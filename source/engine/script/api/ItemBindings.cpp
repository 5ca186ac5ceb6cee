#include "script/api/ItemBindings.h"

#include "core/nOBB.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nObject.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/nCObject.h"
#include "script/api/Matrix3Class.h"
#include "script/api/Matrix4Class.h"
#include "script/base/ObjectType.h"
#include "video/nRenderData.h"

namespace {

// The item argument and its placed part. Constraints are members without a
// part: their references reach these natives too, so the missing part is an
// error rather than a null dereference.
bool ItemArg(NativeCallContext& ctx, nMItem*& owner, nItem*& part)
{
    if (!ctx.Item(1, objectTypeItem, owner))
        return false;
    part = owner->GetItem();
    if (!part)
    {
        ctx.ThrowError("Item has no transform.");
        return false;
    }
    return true;
}

// A Matrix4 or Matrix3 argument, by the class's payload reader.
template <typename M>
bool MatrixArg(NativeCallContext& ctx, int arg, const M* (*payloadAt)(HSQUIRRELVM, SQInteger), M& out)
{
    const M* m = payloadAt(ctx.GetVM(), SQInteger(arg) + 1);
    if (!m)
    {
        ctx.ThrowError("Invalid instance type");
        return false;
    }
    out = *m;
    return true;
}

// Setters store w = 1 whatever the script's vector holds.
nVector Point(const nVector& v)
{
    return nVector(v.x, v.y, v.z, 1.0f);
}

nVector Translation(const nMatrix4& m)
{
    return nVector(m(0, 3), m(1, 3), m(2, 3), 1.0f);
}

SQInteger ReturnMatrix4(NativeCallContext& ctx, const nMatrix4& m)
{
    return PushMatrix4(ctx.GetVM(), m) ? 1 : ctx.ThrowError("Failed to create Matrix4 instance.");
}

// Natives taking the item and one vector.
using VectorAction = void (*)(nItem& part, const nVector& v);

template <VectorAction action>
SQInteger WithVector(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    nVector v;
    if (!ItemArg(ctx, owner, part) || !ctx.Vector(2, v))
        return ctx.Fail();
    action(*part, v);
    return ctx.ReturnNone();
}

void Translate(nItem& part, const nVector& v)
{
    const nVector p = part.GetPosition();
    part.SetPosition(nVector(p.x + v.x, p.y + v.y, p.z + v.z, 1.0f));
}
void Rotate(nItem& part, const nVector& v)
{
    const nVector r = part.GetRotation();
    part.SetRotation(nVector(r.x + v.x, r.y + v.y, r.z + v.z, 1.0f));
}
void Scale(nItem& part, const nVector& v)
{
    const nVector s = part.GetScale();
    part.SetScale(nVector(s.x * v.x, s.y * v.y, s.z * v.z, 1.0f));
}
void SetPosition(nItem& part, const nVector& v)
{
    part.SetPosition(Point(v));
}
void SetScale(nItem& part, const nVector& v)
{
    part.SetScale(Point(v));
}
void SetRotation(nItem& part, const nVector& v)
{
    part.SetRotation(Point(v));
}
// The quaternion form takes Euler angles too: its fourth component is
// ignored, as scripts written for it expect. A native of its own.
void SetRotationQuaternion(nItem& part, const nVector& v)
{
    part.SetRotation(Point(v));
}
void SetPivot(nItem& part, const nVector& v)
{
    nMatrix4 offset;
    offset(0, 3) = v.x;
    offset(1, 3) = v.y;
    offset(2, 3) = v.z;
    part.SetOffsetMatrix(offset);
}
void SetTarget(nItem& part, const nVector& v)
{
    const nVector target = Point(v);
    part.SetTarget(&target);
}

// Natives taking only the item and answering a vector.
using VectorQuery = nVector (*)(nItem& part);

template <VectorQuery query>
SQInteger ReturningVector(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    if (!ItemArg(ctx, owner, part))
        return ctx.Fail();
    return ctx.ReturnVector(query(*part));
}

nVector GetPosition(nItem& part)
{
    return part.GetPosition();
}
nVector GetScale(nItem& part)
{
    return part.GetScale();
}
nVector GetRotation(nItem& part)
{
    return part.GetRotation();
}
nVector GetPivot(nItem& part)
{
    return Translation(part.GetOffsetMatrix());
}
nVector GetWorldPosition(nItem& part)
{
    return Translation(part.GetMatrix());
}
nVector GetPreviousWorldPosition(nItem& part)
{
    return Translation(part.GetPreviousMatrix());
}
nVector GetTarget(nItem& part)
{
    return part.GetTarget();
}

// Natives taking only the item and answering a matrix.
using MatrixQuery = nMatrix4 (*)(nItem& part);

template <MatrixQuery query>
SQInteger ReturningMatrix(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    if (!ItemArg(ctx, owner, part))
        return ctx.Fail();
    return ReturnMatrix4(ctx, query(*part));
}

nMatrix4 GetMatrix(nItem& part)
{
    return part.GetMatrix();
}
nMatrix4 GetInverseMatrix(nItem& part)
{
    return part.GetInverseMatrix();
}
nMatrix4 GetLocalMatrix(nItem& part)
{
    return part.GetLocalMatrix();
}

// Natives taking only the item and answering nothing.
using ItemAction = void (*)(nMItem& owner, nItem& part);

template <ItemAction action>
SQInteger OnItem(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    if (!ItemArg(ctx, owner, part))
        return ctx.Fail();
    action(*owner, *part);
    return ctx.ReturnNone();
}

void RecordLocation(nMItem& owner, nItem&)
{
    owner.RecordLocation();
}
void SnapshotTransformation(nMItem&, nItem& part)
{
    const nMatrix4 world = part.GetMatrix();
    part.SetTransformMatrix(world, false, false);
}
void SetNoTarget(nMItem&, nItem& part)
{
    part.SetTarget(nullptr);
}
// Kept for scripts that call them: matrices and bounds are computed when
// read. Three natives, not one under three names.
void ComputeMatrix(nMItem&, nItem&) {}
void ComputeLocalMatrix(nMItem&, nItem&) {}
void ComputeMinMax(nMItem&, nItem&) {}

template <bool snapshot>
SQInteger WithMatrix4(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    nMatrix4 m;
    if (!ItemArg(ctx, owner, part) || !MatrixArg(ctx, 2, Matrix4PayloadAt, m))
        return ctx.Fail();
    if (snapshot)
        part->SetTransformMatrix(m, false, false);
    else
        part->SetMatrix(m);
    return ctx.ReturnNone();
}

SQInteger ItemGetRotationMatrix(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    if (!ItemArg(ctx, owner, part))
        return ctx.Fail();
    const nMatrix4& world = part->GetMatrix();
    nMatrix3 r;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            r(row, column) = world(row, column);
    }
    return PushMatrix3(vm, r) ? 1 : ctx.ThrowError("Failed to create Matrix3 instance.");
}

SQInteger ItemSetRotationMatrix(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    nMatrix3 r;
    if (!ItemArg(ctx, owner, part) || !MatrixArg(ctx, 2, Matrix3PayloadAt, r))
        return ctx.Fail();
    part->SetRotationMatrix(r);
    return ctx.ReturnNone();
}

SQInteger ItemGetRotationOrder(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    if (!ItemArg(ctx, owner, part))
        return ctx.Fail();
    return ctx.ReturnI32(part->GetRotationOrder());
}

// Stored as given: the angles stay, and the next update composes them in
// the new order.
SQInteger ItemSetRotationOrder(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    int32_t order = 0;
    if (!ItemArg(ctx, owner, part) || !ctx.I32(2, order))
        return ctx.Fail();
    part->SetRotationOrder(order);
    return ctx.ReturnNone();
}

SQInteger ItemGetMinMax(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    if (!ItemArg(ctx, owner, part))
        return ctx.Fail();
    nMinMax box;
    part->GetMinMax(box);
    return ctx.ReturnMinMax(box);
}

// Only objects have bounds of their own; every other kind answers the zero
// box. An object naming a geometry must have loaded it.
template <bool world>
SQInteger ItemBounds(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    if (!ItemArg(ctx, owner, part))
        return ctx.Fail();
    nMinMax box;
    nObject* object = owner->GetItemType() == nMItem::ItemTypeObject ? dynamic_cast<nObject*>(part) : nullptr;
    if (object && !object->GetGeometryPath().IsTextEmpty())
    {
        const nRenderGeometry* geometry = object->GetGeometry();
        if (!geometry)
            return ctx.ThrowError("Object has no render data, you need to call ObjectRenderSetup() first.");
        box = nMinMax(geometry->boundsMin, geometry->boundsMax);
        if (world)
        {
            nOBB obb(box);
            obb.Transform(part->GetMatrix());
            box = obb.GetMinMax();
        }
    }
    else if (object)
    {
        const nVector t = Translation(part->GetMatrix());
        box = nMinMax(t, t);
    }
    return ctx.ReturnMinMax(box);
}

SQInteger ItemGetParent(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    if (!ItemArg(ctx, owner, part))
        return ctx.Fail();
    nItem* parent = part->GetParent();
    return ctx.ReturnItem(parent ? parent->GetOwner() : nullptr, objectTypeItem);
}

// A reference to null unlinks; a parent without a part cannot hold
// children, so it is refused rather than read as "unlink".
SQInteger ItemSetParent(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    nMItem* parentOwner = nullptr;
    if (!ItemArg(ctx, owner, part) || !ctx.RefOrNull(2, objectTypeItem, parentOwner))
        return ctx.Fail();
    nItem* parent = parentOwner ? parentOwner->GetItem() : nullptr;
    if (parentOwner && !parent)
        return ctx.ThrowError("Item has no transform.");
    part->SetParent(parent);
    return ctx.ReturnNone();
}

SQInteger ItemGetChildList(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    if (!ItemArg(ctx, owner, part))
        return ctx.Fail();
    sq_newarray(vm, 0);
    for (const nList<nItem*>::Node* node = part->GetChildren().GetHead(); node; node = node->next)
    {
        if (!PushItemReference(vm, node->value->GetOwner(), objectTypeItem))
        {
            sq_pop(vm, 1);
            return ctx.ThrowError("Could not allocate native reference.");
        }
        sq_arrayappend(vm, -2);
    }
    return 1;
}

SQInteger ItemGetChild(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    const char* name = nullptr;
    if (!ItemArg(ctx, owner, part) || !ctx.String(2, name))
        return ctx.Fail();
    for (const nList<nItem*>::Node* node = part->GetChildren().GetHead(); node; node = node->next)
    {
        nMItem* child = node->value->GetOwner();
        if (child && child->GetName() == name)
            return ctx.ReturnItem(child, objectTypeItem);
    }
    return ctx.ReturnItem(nullptr, objectTypeItem);
}

SQInteger ItemSetLinkInheritsPositionOnly(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    bool on = false;
    if (!ItemArg(ctx, owner, part) || !ctx.Bool(2, on))
        return ctx.Fail();
    // Not marked dirty: the change shows at the next recomputation.
    if (on)
        part->SetFlags(nItem::FlagLinkOnlyPosition);
    else
        part->ClearFlags(nItem::FlagLinkOnlyPosition);
    return ctx.ReturnNone();
}

SQInteger ItemHasTarget(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* owner = nullptr;
    nItem* part = nullptr;
    if (!ItemArg(ctx, owner, part))
        return ctx.Fail();
    return ctx.ReturnBool(part->HasFlag(nItem::FlagHasTarget));
}

const NativeFunctionRow kItemTransform[] = {
    {"TranslateItem", ".xx", WithVector<Translate>},
    {"RotateItem", ".xx", WithVector<Rotate>},
    {"ScaleItem", ".xx", WithVector<Scale>},
    {"ItemSetPosition", ".xx", WithVector<SetPosition>},
    {"ItemGetPosition", ".x", ReturningVector<GetPosition>},
    {"ItemSetScale", ".xx", WithVector<SetScale>},
    {"ItemGetScale", ".x", ReturningVector<GetScale>},
    {"ItemSetRotation", ".xx", WithVector<SetRotation>},
    {"ItemSetRotationQuaternion", ".xx", WithVector<SetRotationQuaternion>},
    {"ItemGetRotation", ".x", ReturningVector<GetRotation>},
    {"ItemSetPivot", ".xx", WithVector<SetPivot>},
    {"ItemGetPivot", ".x", ReturningVector<GetPivot>},
    {"ItemGetWorldPosition", ".x", ReturningVector<GetWorldPosition>},
    {"ItemGetPreviousWorldPosition", ".x", ReturningVector<GetPreviousWorldPosition>},
    {"ItemGetMatrix", ".x", ReturningMatrix<GetMatrix>},
    {"ItemGetInverseMatrix", ".x", ReturningMatrix<GetInverseMatrix>},
    {"ItemGetLocalMatrix", ".x", ReturningMatrix<GetLocalMatrix>},
    {"ItemSetMatrix", ".xx", WithMatrix4<false>},
    {"ItemGetRotationMatrix", ".x", ItemGetRotationMatrix},
    {"ItemSetRotationMatrix", ".xx", ItemSetRotationMatrix},
    {"ItemGetRotationOrder", ".x", ItemGetRotationOrder},
    {"ItemSetRotationOrder", ".xi", ItemSetRotationOrder},
    {"ItemRecordLocation", ".x", OnItem<RecordLocation>},
    {"ItemSnapshotTransformation", ".x", OnItem<SnapshotTransformation>},
    {"ItemSnapshotMatrix", ".xx", WithMatrix4<true>},
    {"ItemComputeMatrix", ".x", OnItem<ComputeMatrix>},
    {"ItemComputeLocalMatrix", ".x", OnItem<ComputeLocalMatrix>},
    {"ItemComputeMinMax", ".x", OnItem<ComputeMinMax>},
    {"ItemGetMinMax", ".x", ItemGetMinMax},
    {"ItemGetLocalMinMax", ".x", ItemBounds<false>},
    {"ItemGetWorldMinMax", ".x", ItemBounds<true>},
    {"ItemGetParent", ".x", ItemGetParent},
    {"ItemSetParent", ".xx", ItemSetParent},
    {"ItemSetLink", ".xx", ItemSetParent},
    {"ItemGetChildList", ".x", ItemGetChildList},
    {"ItemGetChild", ".xs", ItemGetChild},
    {"ItemSetLinkInheritsPositionOnly", ".xb", ItemSetLinkInheritsPositionOnly},
    {"ItemSetTarget", ".xx", WithVector<SetTarget>},
    {"ItemSetNoTarget", ".x", OnItem<SetNoTarget>},
    {"ItemGetTarget", ".x", ReturningVector<GetTarget>},
    {"ItemHasTarget", ".x", ItemHasTarget},
};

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

const NativeNullReferenceRow kItemNullReferences[] = {
    {"NullGeometry", objectTypeGeometry},
};

} // namespace

void RegisterItemBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kItemTransform);
    RegisterConstants(vm, kItemConstants);
    RegisterNullReferences(vm, kItemNullReferences);
}
