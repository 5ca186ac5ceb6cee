/*
 * Shared helpers for physics tag parsing: reading a tag into a field only when its value has the
 * expected kind, warning with the owning element's name on a mismatch or an unknown tag, and
 * attaching a built child to a parent.
 */
#include "physics/PhysicTagValues.h"

#include "core/nMetaTag.h"

namespace PhysicTags {

namespace {

void ReportKind(const nMetaTag& tag, const char* owner, const char* wanted)
{
    Bv::Log::Warning() << "Tag '" << tag.GetName() << "' in <" << owner << "> holds no " << wanted
                       << ", value left unchanged.\n";
}

} // namespace

bool ReadFloat(const nMetaTag& tag, float& field, const char* owner)
{
    return tag.ReadFloat(field, {nTagKind::Number, nTagMismatch::Report, owner});
}

bool ReadInt(const nMetaTag& tag, int32_t& field, const char* owner)
{
    return tag.ReadInt(field, {nTagKind::Number, nTagMismatch::Report, owner});
}

const char* ReadText(const nMetaTag& tag, const char* owner)
{
    if (tag.GetType() != nVariant::TypeString)
    {
        ReportKind(tag, owner, "text");
        return nullptr;
    }
    return tag.GetValue().GetText();
}

void ReportUnknown(const nMetaTag& tag, const char* owner)
{
    Bv::Log::Warning() << "Unknown tag '" << tag.GetName() << "' in <" << owner << ">.\n";
}

bool Attach(nMetaTag* parent, nMetaTag* child)
{
    // Ownership of child passes in every case: on failure it is deleted here, so a caller never
    // frees or reuses it.
    if (!parent || !child)
    {
        nMetaTag::Delete(child);
        return false;
    }
    if (!parent->AddChild(child))
    {
        nMetaTag::Delete(child);
        return false;
    }
    return true;
}

} // namespace PhysicTags
