// The "Camera" form of cameras.

#include <cmath>

#include "core/nMetaTag.h"
#include "scene/nCamera.h"
#include "scene/nItemForm.h"

namespace {

// A near distance read is never at or below this.
constexpr float kMinReadNear = 0.2f;

// Wraps the float in a variant and stores it under the key; this is how the depth-of-field values
// reach the camera's registry.
void SetRegistryFloat(nRegistry& registry, const char* key, float value)
{
    const nVariant variant(value);
    registry.SetKey(key, &variant);
}

} // namespace

bool nCamera::FromMetaTag(const nMetaTag* tag)
{
    if (!nItemForm::CheckRoot(tag, "Camera", "Could not parse camera, incorrect root tag"))
        return false;
    // The depth-of-field key and the lens fields are reset before any child is read, so each value
    // starts from its default unless the file supplies it.
    nItem::GetRegistry().RemoveKey("PostProcess:Dof;");
    ResetCameraFields();
    bool ok = true;
    for (const nMetaTag* child : tag->GetChildren())
    {
        if (!child)
            continue;
        const nString& name = child->GetName();
        float value = 0.0f;
        if (name == "Item")
        {
            // A failed item part does not stop the loop; the other children are still read and the
            // failure shows only in the result.
            ok = nItemForm::Read(*this, child) && ok;
        }
        else if (name == "ZNear")
        {
            // The near distance never reads below 0.2: 0.05 becomes 0.2, and so does a NaN,
            // because the comparison fails.
            if (nItemForm::ReadFloat(*child, value))
                m_lens.nearDistance = value > kMinReadNear ? value : kMinReadNear;
        }
        else if (name == "ZFar")
        {
            nItemForm::ReadFloat(*child, m_lens.farDistance);
        }
        else if (name == "ZoomFactor")
        {
            nItemForm::ReadFloat(*child, m_lens.zoom);
        }
        else if (name == "Orthographic")
        {
            // The tag's presence alone turns orthographic on; a file without it keeps the value
            // ResetCameraFields set.
            m_lens.orthographic = true;
        }
        else if (name == "OrthographicWidth")
        {
            nItemForm::ReadFloat(*child, m_lens.orthoWidth);
        }
        else if (name == "OrthographicHeight")
        {
            nItemForm::ReadFloat(*child, m_lens.orthoHeight);
        }
        else if (name == "FStop")
        {
            if (nItemForm::ReadFloat(*child, value))
                SetRegistryFloat(nItem::GetRegistry(), "PostProcess:Dof:FStop", value);
        }
        else if (name == "FocalDistance")
        {
            if (nItemForm::ReadFloat(*child, value))
                SetRegistryFloat(nItem::GetRegistry(), "PostProcess:Dof:FDist", value);
        }
        else if (name == "AspectRatioRefYAxis")
        {
            nItemForm::ReadBool(*child, m_fitToYAxis);
        }
        else if (name == "ViewportOrigin" || name == "ViewportSize")
        {
        }
        else
        {
            // An unknown child is reported but does not make the read fail.
            nItemForm::ReportUnknown(*child, "Camera");
        }
    }
    return ok;
}

nMetaTag* nCamera::ToMetaTag()
{
    nMetaTag* tag =
        nItemForm::WriteKindRoot("Camera", *this, "Could not serialize camera. Failed to create root tag.\n");
    if (!tag)
        return nullptr;
    // A zero near distance is left out; a reader then keeps the near value from ResetCameraFields.
    if (m_lens.nearDistance != 0.0f)
        tag->AddChild("ZNear", m_lens.nearDistance);
    // Omitted only at the reader's own default, so it reads back the same.
    if (m_lens.farDistance != kDefaultFar)
        tag->AddChild("ZFar", m_lens.farDistance);
    // The zoom is left out at its default, so the reader's reset supplies the same value.
    if (m_lens.zoom != kDefaultZoom)
        tag->AddChild("ZoomFactor", m_lens.zoom);
    if (m_lens.orthographic)
        tag->AddChild("Orthographic");
    if (m_lens.orthoWidth != 1.0f)
        tag->AddChild("OrthographicWidth", m_lens.orthoWidth);
    if (m_lens.orthoHeight != 1.0f)
        tag->AddChild("OrthographicHeight", m_lens.orthoHeight);
    // Unlike the lens fields, the fit axis is always written.
    tag->AddChild("AspectRatioRefYAxis", m_fitToYAxis);
    return tag;
}
