#include "physics/PhysicTagValues.h"

#include "core/nMetaTag.h"

namespace PhysicTags {

namespace {

void ReportKind(const nMetaTag& tag, const char* owner, const char* wanted)
{
    Bv::Log::Out() << "[*] Tag '" << tag.GetName() << "' in <" << owner << "> holds no " << wanted
                   << ", value left unchanged.\n";
}

bool IsNumber(const nMetaTag& tag)
{
    const int type = tag.GetType();
    return type == nVariant::TypeFloat || type == nVariant::TypeInt || type == nVariant::TypeBool;
}

} // namespace

bool ReadFloat(const nMetaTag& tag, float& field, const char* owner)
{
    if (!IsNumber(tag))
    {
        ReportKind(tag, owner, "number");
        return false;
    }
    return tag.GetValue().GetFloat(field);
}

bool ReadInt(const nMetaTag& tag, int32_t& field, const char* owner)
{
    if (!IsNumber(tag))
    {
        ReportKind(tag, owner, "number");
        return false;
    }
    int value = 0;
    if (!tag.GetValue().GetInt(value))
        return false;
    field = value;
    return true;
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
    Bv::Log::Out() << "[*] Unknown tag '" << tag.GetName() << "' in <" << owner << ">.\n";
}

bool Attach(nMetaTag* parent, nMetaTag* child)
{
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
