/*
 * Makes a camera a scene member. The constructor sets the item type and names itself as the
 * camera's owner. Reading and writing go through the shared managed form under an "MCamera" root,
 * and nCamera handles the nested "Camera" child.
 */
#include "scene/nMCamera.h"

#include "scene/nItemForm.h"

namespace {

// Root names accepted on read; the null entry ends the list.
const char* const kMCameraRoots[] = {"MCamera", nullptr};
const char* const kWriteFailure = "Could not create root tag to serialize.\n";

} // namespace

nMCamera::nMCamera()
{
    SetItemType(ItemTypeCamera);
    nCamera::SetOwner(this);
}

bool nMCamera::FromMetaTag(const nMetaTag* tag)
{
    return m_form.ReadKind(*this, tag, kMCameraRoots, "Could not parse managed camera, incorrect root tag", "MCamera",
                           [this](const nMetaTag& child) {
                               if (!(child.GetName() == "Camera"))
                                   return nManagedForm::ChildUnknown;
                               // A Camera child that nCamera rejects reports failure. Any other
                               // name goes back to the form as unknown.
                               return nCamera::FromMetaTag(&child) ? nManagedForm::ChildRead
                                                                   : nManagedForm::ChildFailed;
                           });
}

nMetaTag* nMCamera::ToMetaTag()
{
    nMetaTag* tag = m_form.WriteKind(*this, "MCamera", kWriteFailure);
    nItemForm::Attach(tag, nCamera::ToMetaTag());
    return tag;
}
