/*
 * Maps channel ids to the names used in "Channel" tags, and reads and writes a channel as a
 * "Channel" tag that holds its curve and its id name.
 */
#include "scene/nMotionChannel.h"

#include <cstring>

#include "core/Log.h"
#include "core/nMetaTag.h"

namespace {

// Indexed by channel id.
constexpr const char* kIdNames[nMotionChannel::kIdCount] = {
    nullptr,     "PositionX", "PositionY", "PositionZ", "RotationX", "RotationY", "RotationZ", "ScaleX",
    "ScaleY",    "ScaleZ",    "PivotX",    "PivotY",    "PivotZ",    "DiffuseR",  "DiffuseG",  "DiffuseB",
    "SpecularR", "SpecularG", "SpecularB", "DiffuseI",  "SpecularI", "ConeAngle", "EdgeAngle", "Alpha",
    "Zoom",      "Range",     "FogStart",  "FogEnd",    "FogR",      "FogG",      "FogB",
};

} // namespace

// Takes the base curve's figure and swaps the base object's size for this class's size, so the id
// field is counted too.
uint64_t nMotionChannel::GetMemorySize() const
{
    return nCurve::GetMemorySize() - sizeof(nCurve) + sizeof(nMotionChannel);
}

// Code 0 (None) and codes outside the table give null; e.g. code 3 gives "PositionZ".
const char* nMotionChannel::GetIdName(nChannelId id)
{
    const int32_t code = int32_t(id);
    return code > 0 && code < kIdCount ? kIdNames[code] : nullptr;
}

// Starts at 1 to skip the null entry for None. With no match, id is left unchanged, so an unknown
// "Id" keeps the channel's earlier id.
bool nMotionChannel::FindId(const char* name, nChannelId& id)
{
    for (int32_t code = 1; code < kIdCount; ++code)
    {
        if (std::strcmp(kIdNames[code], name) == 0)
        {
            id = nChannelId(code);
            return true;
        }
    }
    return false;
}

// Only a wrong root name returns false. Unknown ids and tags are logged, and the curve read's
// result is ignored.
bool nMotionChannel::FromMetaTag(const nMetaTag& tag)
{
    if (!tag.HasName("Channel"))
    {
        Bv::Log::Error() << "Could not parse motion channel, incorrect root tag (" << tag.GetName() << ").\n";
        return false;
    }
    for (const auto* node = tag.GetChildren().GetHead(); node; node = node->next)
    {
        const nMetaTag& child = *node->value;
        if (child.HasName("Curve"))
        {
            nCurve::FromMetaTag(child);
        }
        else if (child.HasName("Id"))
        {
            const char* text = child.GetValue().GetText();
            if (!FindId(text, m_id))
                Bv::Log::Warning() << "Unknown channel id '" << text << "'.\n";
        }
        else
        {
            Bv::Log::Warning() << "Unknown tag '" << child.GetName() << "' in <Channel>.\n";
        }
    }
    return true;
}

nMetaTag* nMotionChannel::ToMetaTag() const
{
    nMetaTag* root = new nMetaTag("Channel");
    nMetaTag* curve = root ? nCurve::ToMetaTag() : nullptr;
    if (!root || !curve || !root->AddChild(curve))
    {
        delete curve;
        delete root;
        Bv::Log::Error() << "Could not create channel root tag to serialize.\n";
        return nullptr;
    }
    // A channel whose id has no name is written without an "Id" tag, with a warning, instead of
    // failing.
    const char* name = GetIdName(m_id);
    if (!name)
        Bv::Log::Warning() << "Unknown motion channel type (" << int32_t(m_id) << ").\n";
    else if (!root->AddChild("Id", name))
    {
        delete root;
        Bv::Log::Error() << "Could not create channel root tag to serialize.\n";
        return nullptr;
    }
    return root;
}
