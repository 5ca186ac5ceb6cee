/*
 * Builds the debugger's one-line text for an object a script holds, choosing the fields by the
 * reference's objectType. DescribeObject turns away a null object or an out-of-range type, lets a
 * describer passed in by the kind take over, and otherwise tries three groups in turn. Scene items
 * are read through their nMItem, shared kinds are cast down from nSharedObject with a runtime
 * check, and watched kinds are cast statically from nWatchedObject. A group returns false for a
 * type it does not own, or when the class check fails, and the caller then falls back to "...".
 * Each successful text ends with ", ...)".
 */
#include "script/ObjectDescriptions.h"

#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nSharedObject.h"
#include "core/nWatchedObject.h"
#include "physics/nPhysicShape.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"
#include "resources/nPicture.h"
#include "scene/nCamera.h"
#include "scene/nGroup.h"
#include "scene/nLight.h"
#include "scene/nMItem.h"
#include "scene/nMotion.h"
#include "scene/nObject.h"
#include "scene/nScene.h"
#include "script/base/ObjectType.h"
#include "script/base/nScriptedObject.h"
#include "video/nRenderData.h"

namespace {

const char* TrueFalse(bool value)
{
    return value ? "True" : "False";
}

void AppendText(nString& out, const nString& text)
{
    // A null text pointer appends nothing instead of being passed to the append.
    out += text.GetText() ? text.GetText() : "";
}

// "(id='name'" of any named kind.
void OpenWithName(nString& out, const nString& name)
{
    // Assigns rather than appends, so any earlier content of out is thrown away.
    out = "(id='";
    AppendText(out, name);
    out += "'";
}

// "(id='name', uid=n" of a scene member.
void OpenWithItem(nString& out, const nMItem& item)
{
    OpenWithName(out, item.GetName());
    // The uid is printed as an int, so uid 3 gives ", uid=3".
    out += nString::Format(", uid=%d", int(item.GetUid()));
}

// The kind's class behind a reference, or null when the object is not one.
template <typename Kind>
Kind* ItemPart(void* object)
{
    // The reference carries the nMItem, and GetItem gives the item's object; the dynamic_cast
    // gives null when that object is of another class, such as a camera reference whose item is a
    // light.
    return dynamic_cast<Kind*>(static_cast<nMItem*>(object)->GetItem());
}

template <typename Kind>
Kind* Shared(void* object)
{
    // Recovers the nSharedObject that the reference carries, then checks the concrete class at run
    // time; a mismatch gives null.
    return dynamic_cast<Kind*>(static_cast<nSharedObject*>(object));
}

// Kinds that announce their death by nWatchedObject travel by that base.
template <typename Kind>
const Kind* Watched(void* object)
{
    // Unlike Shared, this makes no class check: the objectType alone decides which class is read.
    return static_cast<const Kind*>(static_cast<const nWatchedObject*>(object));
}

const char* ShapeName(nPhysicShapeType type)
{
    switch (type)
    {
    case nPhysicShapeType::Box: return "Box";
    case nPhysicShapeType::Sphere: return "Sphere";
    case nPhysicShapeType::Convex: return "Convex";
    case nPhysicShapeType::Cone: return "Cone";
    case nPhysicShapeType::Mesh: return "Mesh";
    // Cylinders, capsules and height maps have no name of their own here.
    default: return "...";
    }
}

bool IsItemKind(int32_t type)
{
    // Only these five types are described through their nMItem; every other type goes on to the
    // shared and other groups.
    return type == objectTypeItem || type == objectTypeTrigger || type == objectTypeCamera ||
           type == objectTypeObject || type == objectTypeLight;
}

bool DescribeItemKind(void* object, int32_t type, nString& out)
{
    if (!IsItemKind(type))
        return false;
    const nMItem& item = *static_cast<nMItem*>(object);
    switch (type)
    {
    case objectTypeItem: {
        const nScriptedObject* scripted = item.GetScriptedObject();
        OpenWithItem(out, item);
        out += ", scripted=";
        // Shows True only when the item has a scripted object whose unit list has a head; no
        // scripted object, or an empty list, shows False.
        out += TrueFalse(scripted && scripted->GetScriptUnits().GetHead() != nullptr);
        break;
    }
    case objectTypeTrigger: OpenWithItem(out, item); break;
    case objectTypeCamera: {
        const nCamera* camera = ItemPart<nCamera>(object);
        // A camera reference whose item is not an nCamera gives false; no other group takes this
        // type, so the caller ends with "...".
        if (!camera)
            return false;
        OpenWithItem(out, item);
        out += nString::Format(", fov=%.2f", double(camera->GetFieldOfView()));
        break;
    }
    case objectTypeObject: {
        const nObject* mesh = ItemPart<nObject>(object);
        if (!mesh)
            return false;
        OpenWithItem(out, item);
        out += ", geometry='";
        // A mesh without geometry shows geometry='None'.
        if (const nRenderGeometry* geometry = mesh->GetGeometry())
            AppendText(out, geometry->GetName());
        else
            out += "None";
        out += "'";
        break;
    }
    case objectTypeLight: {
        const nLight* light = ItemPart<nLight>(object);
        if (!light)
            return false;
        const nLightParameters& parameters = light->GetLightParameters();
        OpenWithItem(out, item);
        out += nString::Format(", diffuse=%.2f, specular=%.2f", double(parameters.diffuseIntensity),
                               double(parameters.specularIntensity));
        break;
    }
    default: return false;
    }
    // One closing serves every item kind, after its own fields.
    out += ", ...)";
    return true;
}

bool DescribeSharedKind(void* object, int32_t type, nString& out)
{
    switch (type)
    {
    case objectTypeScene3d:
    case objectTypeGroup: {
        const nString* name = nullptr;
        uint32_t items = 0;
        // Each branch tests the type before casting, so a Scene3d reference never matches as a
        // group, or a group as a scene; name stays null when the cast fails.
        if (const nScene* scene = type == objectTypeScene3d ? Shared<nScene>(object) : nullptr)
        {
            name = &scene->GetName();
            items = scene->GetItemCount();
        }
        else if (const nGroup* group = type == objectTypeGroup ? Shared<nGroup>(object) : nullptr)
        {
            name = &group->GetName();
            items = group->GetMembers().GetCount();
        }
        if (!name)
            return false;
        OpenWithName(out, *name);
        // A group of 12 members gives ", items=12, ...)".
        out += nString::Format(", items=%u, ...)", items);
        return true;
    }
    case objectTypePicture: {
        const nPicture* picture = Shared<nPicture>(object);
        if (!picture)
            return false;
        // Pictures carry no name, so their text begins with the size: a 256 by 128 picture gives
        // "(w=256px, h=128px, ...)".
        out = nString::Format("(w=%upx, h=%upx, ...)", picture->GetWidth(), picture->GetHeight());
        return true;
    }
    case objectTypeMotion: {
        const nMotion* motion = Shared<nMotion>(object);
        if (!motion)
            return false;
        OpenWithName(out, motion->GetName());
        // The length prints with two decimals and an "s" suffix: 1.5 gives "length=1.50s".
        out += nString::Format(", channels=%u, length=%.2fs, ...)", motion->GetChannelCount(),
                               double(motion->GetLength()));
        return true;
    }
    case objectTypeTexture: {
        const nRenderTexture* texture = Shared<nRenderTexture>(object);
        if (!texture)
            return false;
        OpenWithName(out, texture->GetName());
        out += nString::Format(", w=%upx, h=%upx, ...)", texture->GetWidth(), texture->GetHeight());
        return true;
    }
    case objectTypeGeometry: {
        // The material field counts the geometry's material slots.
        const nGeometry* geometry = Shared<nGeometry>(object);
        if (!geometry)
            return false;
        OpenWithName(out, geometry->name);
        out += nString::Format(", vertex=%u, material=%u, ...)", geometry->GetVertexCount(),
                               geometry->materialSlots.GetCount());
        return true;
    }
    case objectTypeMaterial: {
        const nMaterial* material = Shared<nMaterial>(object);
        if (!material)
            return false;
        OpenWithName(out, material->name);
        out += ", ...)";
        return true;
    }
    default: return false;
    }
}

bool DescribeOtherKind(void* object, int32_t type, nString& out)
{
    switch (type)
    {
    case objectTypeColShape: {
        // No class check is made: a ColShape reference is read as an nPhysicShape straight from
        // its nWatchedObject address.
        const nPhysicShape* shape = Watched<nPhysicShape>(object);
        out = "(type=";
        out += ShapeName(shape->type);
        out += nString::Format(", mass=%.2f, ...)", double(shape->mass));
        return true;
    }
    case objectTypeMetafile:
        out = "(path='";
        AppendText(out, Watched<nMetaFile>(object)->GetPath());
        out += "', ...)";
        return true;
    case objectTypeMetatag:
        OpenWithName(out, Watched<nMetaTag>(object)->GetName());
        out += ", ...)";
        return true;
    default: return false;
    }
}

} // namespace

nString DescribeObject(void* object, int32_t type, nObjectDescriber kindDescriber)
{
    nString out;
    // A negative or too-large type gives an empty string, not "...", so the caller gets no
    // description at all.
    if (!object || type < 0 || type >= objectTypeCount)
        return out;
    if (kindDescriber)
    {
        // A kind's describer replaces the built-in groups entirely, even for types they know.
        kindDescriber(object, out);
        return out;
    }
    // The first group that returns true supplies the text; when none does, out is overwritten with
    // "..." below.
    if (DescribeItemKind(object, type, out) || DescribeSharedKind(object, type, out) ||
        DescribeOtherKind(object, type, out))
        return out;
    out = "...";
    return out;
}
