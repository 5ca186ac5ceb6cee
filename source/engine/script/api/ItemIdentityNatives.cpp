/*
 * Binds the natives about what an item is and how it shows, and lets scripts move a reference
 * between the item kinds. Natives taking nMItem& act on the managed item, and those taking
 * PlacedItem act on its part. The casts check the item type, fail with a fixed message, and
 * otherwise return a reference of the new kind to the same object, while ItemDerivedCastToItem
 * goes the other way for the item kinds. Script values are checked where a bad one would break an
 * order or a range: NaN priorities and opacities are dropped, opacity is clamped, and registry
 * values are converted by their Squirrel type.
 */
#include "script/api/ItemIdentityNatives.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/nMetaTag.h"
#include "core/nRegistry.h"
#include "core/nSharedObject.h"
#include "core/nVariant.h"
#include "scene/nGroup.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nObject.h"
#include "script/EngineKinds.h"
#include "script/NativeFunction.h"
#include "script/api/HeldItem.h"
#include "script/api/SceneRefusals.h"
#include "script/api/PlacedItem.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"
#include "video/nRenderData.h"
#include "video/nResourceFactories.h"

namespace {

constexpr const char* kNotAnObjectForGeometry = "Item is not an object, cannot get geometry";
constexpr const char* kObjectHasNoRenderData = "Object has no render data, you need to call ObjectRenderSetup() first.";
constexpr const char* kUnsupportedValue = "Binding internal error (argument)";

const char* ItemGetName(nMItem& item)
{
    // An empty name goes back to the script as null rather than as an empty string.
    return item.GetName().IsTextEmpty() ? nullptr : item.GetName().GetText();
}

// Through the managed item, so the scene's name index follows.
void ItemSetName(nMItem& item, const char* name)
{
    item.SetName(nString(name));
}

int32_t ItemGetType(nMItem& item)
{
    return item.GetItemType();
}

// A reference of the kind to the same managed item: the kind natives take
// it, and it dies with the item as every item reference does.
template <int32_t Type, int32_t ItemType, const char* const& Refusal>
NativeResult<NativeRef<Type>> CastTo(nMItem& item)
{
    // Example: ItemCastToLight on a camera fails with kNotALight; on a light it returns a
    // light-kind reference whose object is that same item.
    if (item.GetItemType() != ItemType)
        return NativeFail(Refusal);
    NativeRef<Type> ref;
    ref.object = &item;
    return ref;
}

constexpr const char* kNotACamera = "Invalid item cast, item is not a camera.";
constexpr const char* kNotAnObject = "Invalid item cast, item is not an object.";
constexpr const char* kNotALight = "Invalid item cast, item is not a light.";
constexpr const char* kNotATrigger = "Invalid item cast, item is not a trigger.";
constexpr const char* kNotAnEmitter = "Invalid item cast, item is not a particle emitter.";
constexpr const char* kNotAnInstance = "Invalid item cast, item is not an instance.";

// Any script reference, of any kind, null or dead included: only its kind
// and object are read.
struct AnyReference
{
    // Left as objectTypeUndefined and null until Read fills both from the script argument.
    int32_t type = objectTypeUndefined;
    void* object = nullptr;

    static constexpr NativeParam kParam{NativeParam::Kind::NullableReference, objectTypeUndefined, nullptr,
                                        NativeLetters::kInstance};
    static bool Read(NativeCallContext& ctx, int arg, AnyReference& out)
    {
        // The object is read first, with null accepted. The kind is then read from stack index arg
        // + 1, and a false from either step becomes Read's result.
        if (!ctx.RefOrNull(arg, objectTypeUndefined, out.object))
            return false;
        return GetNativeReferenceType(ctx.GetVM(), SQInteger(arg) + 1, &out.type);
    }
};

// The kinds whose references carry a managed item become Item references;
// every other kind (instances too, whose natives expect their own kind)
// gives a reference to null.
nMItem* ItemDerivedCastToItem(AnyReference ref)
{
    switch (ref.type)
    {
    case objectTypeItem:
    case objectTypeCamera:
    case objectTypeObject:
    case objectTypeLight:
    case objectTypeEmitter:
    case objectTypeTrigger:
        return static_cast<nMItem*>(ref.object);
    default:
        return nullptr;
    }
}

bool ItemCompare(nMItem& item, nMItem& other)
{
    // Identity, not equal content: true only when both references reach the same managed item.
    return &item == &other;
}

uint32_t ItemGetFlags(nMItem& item)
{
    return item.GetFlags();
}

// Written directly: the scene's activation queues are not told.
void ItemSetFlags(nMItem& item, uint32_t mask, bool on)
{
    if (on)
        item.SetFlags(mask);
    else
        item.ClearFlags(mask);
}

void SetInvisible(nItem& item, bool on)
{
    if (on)
        item.SetFlags(nItem::FlagInvisible);
    else
        item.ClearFlags(nItem::FlagInvisible);
}

bool ItemIsInvisible(PlacedItem item)
{
    return item.part->HasFlag(nItem::FlagInvisible);
}

void ItemSetInvisible(PlacedItem item, bool on)
{
    SetInvisible(*item.part, on);
}

// Depth first, children in list order, on a stack of its own: a chain of
// any depth is walked without recursion.
void ItemHierarchySetInvisible(PlacedItem item, bool on)
{
    using Node = nList<nItem*>::Node;
    // The root is set first. After that, each stack entry is the next sibling still to visit at
    // one level of depth.
    SetInvisible(*item.part, on);
    std::vector<const Node*> pending{item.part->GetChildren().GetHead()};
    while (!pending.empty())
    {
        const Node* node = pending.back();
        // A null entry means that level's siblings are done, and popping it resumes the level
        // above.
        if (!node)
        {
            pending.pop_back();
            continue;
        }
        // The entry is advanced before the push, so after this child's subtree the walk continues
        // with its next sibling. Example: root R with children A (which has child A1) and B visits
        // R, A, A1, B.
        pending.back() = node->next;
        SetInvisible(*node->value, on);
        pending.push_back(node->value->GetChildren().GetHead());
    }
}

bool ItemIsActive(nMItem& item)
{
    return item.IsActive();
}

void ItemReset(nMItem& item)
{
    // On a dying scene the reset is refused before the item is touched.
    if (RefusedOnDyingScene(item.GetScene(), "ItemReset"))
        return;
    // Constructed before Reset and destroyed when the function returns, so its lifetime brackets
    // the reset.
    const HeldItem held(item);
    item.Reset();
}

void ItemRenderSetup(PlacedItem item, nResourceFactories& factories)
{
    item.part->RenderSetup(&factories);
}

// Lights are ranked by priority: a NaN would break their order.
void ItemSetPriority(nMItem& item, float priority)
{
    // Infinities are not NaN, so they are stored.
    if (!std::isnan(priority))
        item.SetPriority(priority);
}

// The reference holds its own count of the geometry.
NativeResult<nRenderGeometry*> ItemGetGeometry(nMItem& item)
{
    // The item type is checked before dynamic_cast, so a part of any other kind is never cast.
    nObject* object = item.GetItemType() == nMItem::ItemTypeObject ? dynamic_cast<nObject*>(item.GetItem()) : nullptr;
    if (!object)
        return NativeFail(kNotAnObjectForGeometry);
    if (!object->HasRenderData())
        return NativeFail(kObjectHasNoRenderData);
    return object->GetGeometry();
}

float ItemGetOpacity(PlacedItem item)
{
    return item.part->GetOpacity();
}

// A NaN would pass the clamp: it keeps the opacity as it was.
void ItemSetOpacity(PlacedItem item, float opacity)
{
    // Example: 1.5 stores 1, -0.2 stores 0, and 0.4 stays 0.4.
    if (!std::isnan(opacity))
        item.part->SetOpacity(std::clamp(opacity, 0.0f, 1.0f));
}

// The key is set whatever the value, an unsupported one leaving it empty;
// only then is the value refused.
NativeResult<void> ItemRegistrySetKey(PlacedItem item, const char* key, NativeArg value)
{
    nVariant variant;
    bool supported = true;
    switch (value.GetType())
    {
    case OT_STRING: {
        const SQChar* text = nullptr;
        sq_getstring(value.vm, value.index, &text);
        variant.SetString(text);
        break;
    }
    case OT_FLOAT: {
        SQFloat number = 0;
        sq_getfloat(value.vm, value.index, &number);
        // The Squirrel float is narrowed to float before it is stored.
        variant.SetFloat(float(number));
        break;
    }
    case OT_BOOL: {
        SQBool flag = SQFalse;
        sq_getbool(value.vm, value.index, &flag);
        variant.SetBool(flag != SQFalse);
        break;
    }
    case OT_INTEGER: {
        SQInteger number = 0;
        sq_getinteger(value.vm, value.index, &number);
        // Keeps the low 32 bits of the script integer: 4294967297 (2^32 + 1) stores 1, and
        // 2147483648 stores -2147483648.
        variant.SetInt(int(int32_t(uint32_t(uint64_t(number)))));
        break;
    }
    default:
        supported = false;
        break;
    }
    item.part->GetRegistry().SetKey(key, &variant);
    if (!supported)
        return NativeFail(kUnsupportedValue);
    return {};
}

NativePushed ItemRegistryGetKey(NativeCallContext& ctx, PlacedItem item, const char* key)
{
    // A missing key, or a stored value of a type other than the four handled below, falls through
    // to the integer -1.
    const nMetaTag* tag = item.part->GetRegistry().GetTag(key, nTagReport::ReportMissing);
    if (tag)
    {
        const nVariant& value = tag->GetValue();
        switch (value.GetType())
        {
        case nVariant::TypeFloat: {
            float number = 0.0f;
            value.GetFloat(number);
            return {ctx.ReturnFloat(number)};
        }
        case nVariant::TypeBool: {
            bool flag = false;
            value.GetBool(flag);
            return {ctx.ReturnBool(flag)};
        }
        case nVariant::TypeInt: {
            int number = 0;
            value.GetInt(number);
            return {ctx.ReturnI32(number)};
        }
        case nVariant::TypeString:
            return {ctx.ReturnString(value.GetText())};
        default:
            break;
        }
    }
    return {ctx.ReturnI32(-1)};
}

void ItemPrint(nMItem& item)
{
    Bv::Log::Out() << "Item: " << item.GetName() << " (Uid = " << item.GetUid() << ").\n";
}

// "'name' " with the name, or nothing for an unnamed item.
std::string Quoted(const nMItem& item)
{
    // The trailing space belongs to the quoted part, so a message reads "Item 'door' is not an
    // object." with a name and "Item is not an object." without one.
    return item.GetName().IsTextEmpty() ? std::string() : "'" + std::string(item.GetName().GetText()) + "' ";
}

// A new group of the bone items, in skin order; the script owns it.
NativeResult<NativeShared<objectTypeGroup>> ItemGetSkinBoneItemsGroup(nMItem& item)
{
    nObject* object = item.GetItemType() == nMItem::ItemTypeObject ? dynamic_cast<nObject*>(item.GetItem()) : nullptr;
    if (!object)
        return NativeFail(("Item " + Quoted(item) + "is not an object.").c_str());
    const nSkin* skin = object->GetSkin();
    if (!skin)
        return NativeFail(("Object " + Quoted(item) + "has no skin.").c_str());
    nGroup* group = new nGroup;
    group->AddRef();
    for (uint32_t i = 0; i < skin->boneCount; ++i)
    {
        // Null bones and bones without an owner are skipped, so the group can hold fewer items
        // than boneCount.
        const nItem* bone = skin->bones[i];
        if (nMItem* owner = bone ? bone->GetOwner() : nullptr)
            group->AddItem(owner);
    }
    NativeShared<objectTypeGroup> fresh;
    fresh.object = group;
    return fresh;
}

// ItemGetAlpha and ItemSetAlpha are second names for the opacity natives. Each cast row is its own
// template instance, carrying its own kind, item type and message.
const NativeFunctionRow kItemIdentity[] = {
    Native<ItemGetName>("ItemGetName", ".x"),
    Native<ItemSetName>("ItemSetName", ".xs"),
    Native<ItemGetType>("ItemGetType", ".x"),
    Native<CastTo<objectTypeCamera, nMItem::ItemTypeCamera, kNotACamera>>("ItemCastToCamera", ".x"),
    Native<CastTo<objectTypeObject, nMItem::ItemTypeObject, kNotAnObject>>("ItemCastToObject", ".x"),
    Native<CastTo<objectTypeLight, nMItem::ItemTypeLight, kNotALight>>("ItemCastToLight", ".x"),
    Native<CastTo<objectTypeTrigger, nMItem::ItemTypeTrigger, kNotATrigger>>("ItemCastToTrigger", ".x"),
    Native<CastTo<objectTypeEmitter, nMItem::ItemTypeEmitter, kNotAnEmitter>>("ItemCastToEmitter", ".x"),
    Native<CastTo<objectTypeInstance, nMItem::ItemTypeInstance, kNotAnInstance>>("ItemCastToInstance", ".x"),
    Native<ItemDerivedCastToItem>("ItemDerivedCastToItem", ".x"),
    Native<ItemCompare>("ItemCompare", ".xx"),
    Native<ItemGetFlags>("ItemGetFlags", ".x"),
    Native<ItemSetFlags>("ItemSetFlags", ".xib"),
    Native<ItemIsInvisible>("ItemIsInvisible", ".x"),
    Native<ItemSetInvisible>("ItemSetInvisible", ".xb"),
    Native<ItemHierarchySetInvisible>("ItemHierarchySetInvisible", ".xb"),
    Native<ItemIsActive>("ItemIsActive", ".x"),
    Native<ItemReset>("ItemReset", ".x"),
    Native<ItemRenderSetup>("ItemRenderSetup", ".xx"),
    Native<ItemSetPriority>("ItemSetPriority", ".xn"),
    Native<ItemGetGeometry>("ItemGetGeometry", ".x"),
    Native<ItemGetOpacity>("ItemGetOpacity", ".x"),
    Native<ItemGetOpacity>("ItemGetAlpha", ".x"),
    Native<ItemSetOpacity>("ItemSetOpacity", ".xn"),
    Native<ItemSetOpacity>("ItemSetAlpha", ".xn"),
    Native<ItemRegistrySetKey>("ItemRegistrySetKey", ".xs."),
    Native<ItemRegistryGetKey>("ItemRegistryGetKey", ".xs"),
    Native<ItemPrint>("ItemPrint", ".x"),
    Native<ItemGetSkinBoneItemsGroup>("ItemGetSkinBoneItemsGroup", ".x"),
};

} // namespace

void RegisterItemIdentityNatives(HSQUIRRELVM vm)
{
    RegisterNatives(vm, kItemIdentity);
}
