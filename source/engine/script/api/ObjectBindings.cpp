#include "script/api/ObjectBindings.h"

#include "core/nSharedObject.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nObject.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/ItemPart.h"
#include "script/base/ObjectType.h"
#include "video/nRenderData.h"

namespace {

constexpr const char* kNotAnObject = "Invalid item cast, item is not an object.";
constexpr const char* kNoRenderData = "No render data, have you setup this item render data?";
constexpr const char* kNotARenderGeometry = "Geometry reference holds no render geometry.";

using SceneObject = ItemPart<objectTypeObject, nObject, kNotAnObject>;

// A Geometry reference, or one to null, as the renderer's geometry objects
// draw. References travel by the shared object's address, so the class
// behind it is asked rather than assumed.
struct DrawnGeometry
{
    nRenderGeometry* geometry = nullptr;

    static constexpr NativeParam kParam{NativeParam::Kind::NullableReference, objectTypeGeometry, nullptr,
                                        NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, DrawnGeometry& out)
    {
        nSharedObject* shared = nullptr;
        if (!ctx.RefOrNull(arg, objectTypeGeometry, shared))
            return false;
        out.geometry = dynamic_cast<nRenderGeometry*>(shared);
        if (shared && !out.geometry)
        {
            ctx.ThrowError(kNotARenderGeometry);
            return false;
        }
        return true;
    }
};

nMItem* ObjectGetItem(NativeRef<objectTypeObject> object)
{
    return object.object;
}

// The name follows the geometry, so the object saves what it draws; the
// previous geometry goes when nothing else holds it.
NativeResult<void> ObjectSetGeometry(SceneObject o, DrawnGeometry g)
{
    if (!o->HasRenderData())
        return NativeFail(kNoRenderData);
    o->SetGeometryPath(g.geometry ? g.geometry->GetName().GetText() : "");
    o->SetGeometry(g.geometry);
    return {};
}

// The reference holds its own count of the geometry.
NativeResult<nRenderGeometry*> ObjectGetGeometry(SceneObject o)
{
    if (!o->HasRenderData())
        return NativeFail(kNoRenderData);
    return o->GetGeometry();
}

float ObjectGetLODBias(SceneObject)
{
    return nObject::GetLODBias();
}

// One bias for every object of the program.
void ObjectSetLODBias(SceneObject, float bias)
{
    nObject::SetLODBias(bias);
}

uint32_t ObjectSkinGetItemCount(SceneObject o)
{
    const nSkin* skin = o->GetSkin();
    return skin ? skin->boneCount : 0;
}

// Outside the skin, or on an empty bone, a reference to null.
nMItem* ObjectSkinGetItem(SceneObject o, int32_t index)
{
    const nSkin* skin = o->GetSkin();
    if (!skin || index < 0 || uint32_t(index) >= skin->boneCount)
        return nullptr;
    const nItem* bone = skin->bones[uint32_t(index)];
    return bone ? bone->GetOwner() : nullptr;
}

// The index is unsigned: -1 lies beyond any skin. Out of range, or a bone of
// another scene, changes nothing and is no script error.
void ObjectSkinSetItem(SceneObject o, uint32_t index, NativeRefOrNull<objectTypeItem> item)
{
    o->SetSkinBone(index, item.object ? item.object->GetItem() : nullptr);
}

// Skins follow their bones' items: these three only check their arguments.
void ObjectSetSkinMotion(SceneObject, const char*)
{
}

void ObjectSetSkinMotionClockScale(NativeRefOrNull<objectTypeObject>, float)
{
}

void ObjectStopAllSkinMotion(NativeRefOrNull<objectTypeObject>)
{
}

const NativeFunctionRow kObject[] = {
    Native<ObjectGetItem>("ObjectGetItem", ".x"),
    Native<ObjectSetGeometry>("ObjectSetGeometry", ".xx"),
    Native<ObjectGetGeometry>("ObjectGetGeometry", ".x"),
    Native<ObjectGetLODBias>("ObjectGetLODBias", ".x"),
    Native<ObjectSetLODBias>("ObjectSetLODBias", ".xn"),
    Native<ObjectSkinGetItemCount>("ObjectSkinGetItemCount", ".x"),
    Native<ObjectSkinGetItem>("ObjectSkinGetItem", ".xi"),
    Native<ObjectSkinSetItem>("ObjectSkinSetItem", ".xix"),
    Native<ObjectSetSkinMotion>("ObjectSetSkinMotion", ".xs"),
    Native<ObjectSetSkinMotionClockScale>("ObjectSetSkinMotionClockScale", ".xf"),
    Native<ObjectStopAllSkinMotion>("ObjectStopAllSkinMotion", ".x"),
};

} // namespace

void RegisterObjectBindings(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kObject);
}
