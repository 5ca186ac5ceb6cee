/*
 * Wraps the mesh object as a scene member. It reports the object's bounds, accepts skin bones only
 * from its own scene, and tells the scene when a skin appears or a static object's geometry
 * changes; its form is an "MObject" tag with an "Object" child.
 */
#include "scene/nMObject.h"

#include "core/Log.h"
#include "scene/nItemForm.h"
#include "scene/nScene.h"

namespace {

const char* const kMObjectRoots[] = {"MObject", nullptr};

} // namespace

nMObject::nMObject()
{
    SetItemType(ItemTypeObject);
    nObject::SetOwner(this);
}

bool nMObject::GetGeometryBounds(nMinMax& out)
{
    if (!GetGeometry())
        return false;
    nObject::GetMinMax(out);
    return true;
}

bool nMObject::AllocateSkin(uint32_t count)
{
    if (!nObject::AllocateSkin(count))
        return false;
    // Noted only after a successful allocation, so the scene updates this skin and clears its
    // bones as their items leave.
    NoteSkinned();
    return true;
}

bool nMObject::SetSkinBone(uint32_t index, nItem* bone)
{
    // Items outside any scene may be joined before both are added.
    nMItem* owner = bone ? bone->GetOwner() : nullptr;
    // A null bone skips the check, and a bone and object that are both outside any scene pass it.
    if (bone && (owner ? owner->GetScene() : nullptr) != GetScene())
    {
        const nString name = owner ? owner->GetName() : nString();
        Bv::Log::Warning() << "Bone item '" << name << "' is not in this scene.\n";
        return false;
    }
    return nObject::SetSkinBone(index, bone);
}

void nMObject::SetGeometry(nRenderGeometry* geometry)
{
    nObject::SetGeometry(geometry);
    // An object outside any scene has no culling structure to mark.
    if (IsStatic() && GetScene())
        GetScene()->GetStaticCulling()->MarkDirty();
}

bool nMObject::FromMetaTag(const nMetaTag* tag)
{
    return m_form.ReadKind(*this, tag, kMObjectRoots, "Could not parse managed object, incorrect root tag", "MObject",
                           [this](const nMetaTag& child) {
                               if (!(child.GetName() == "Object"))
                                   return nManagedForm::ChildUnknown;
                               return nObject::FromMetaTag(&child) ? nManagedForm::ChildRead
                                                                   : nManagedForm::ChildFailed;
                           });
}

nMetaTag* nMObject::ToMetaTag()
{
    nMetaTag* tag = m_form.WriteKind(*this, "MObject", "Could not create root tag to serialize.\n");
    nItemForm::Attach(tag, nObject::ToMetaTag());
    return tag;
}
