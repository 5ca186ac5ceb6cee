/*
 * Wraps the light as a scene member. The constructor ranks it at priority 1, its activity also
 * depends on its intensities, and its form is an "MLight" tag that holds the managed-item tag and
 * a "Light" child.
 */
#include "scene/nMLight.h"

#include "scene/nItemForm.h"

namespace {

const char* const kMLightRoots[] = {"MLight", nullptr};
// Intensities at or below this give no light worth a pass.
constexpr float kDarkIntensity = 0.01f;

} // namespace

nMLight::nMLight()
{
    SetItemType(ItemTypeLight);
    nLight::SetOwner(this);
    SetPriority(1.0f);
}

bool nMLight::IsActive()
{
    // Example: diffuse 0.005 with specular 0 gives false even when the Active flag is set, while
    // diffuse 0.5 leaves the answer to the flag.
    const nLightParameters& p = GetLightParameters();
    if (p.diffuseIntensity <= kDarkIntensity && p.specularIntensity <= kDarkIntensity)
        return false;
    return nMItem::IsActive();
}

bool nMLight::FromMetaTag(const nMetaTag* tag)
{
    return m_form.ReadKind(*this, tag, kMLightRoots, "Could not parse managed light, incorrect root tag", "MLight",
                           [this](const nMetaTag& child) {
                               if (!(child.GetName() == "Light"))
                                   return nManagedForm::ChildUnknown;
                               return nLight::FromMetaTag(&child) ? nManagedForm::ChildRead
                                                                  : nManagedForm::ChildFailed;
                           });
}

nMetaTag* nMLight::ToMetaTag()
{
    nMetaTag* tag = m_form.WriteKind(*this, "MLight", "Could not create root tag to serialize.\n");
    nItemForm::Attach(tag, nLight::ToMetaTag());
    return tag;
}
