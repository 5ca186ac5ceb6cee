/*
 * Reads and writes a "PhysicWheel" tag, naming each float field once in two tables of member
 * pointers that both directions share. FromMetaTag matches every child against the tables, sends
 * "RefMatrix" to nMatrix4 and reports any other name. ToMetaTag writes the first table, then the
 * matrix, then the second table, so the tables also fix the order of children in the file.
 */
#include "physics/nPhysicWheel.h"

#include <new>

#include "core/nMetaTag.h"
#include "physics/PhysicTagValues.h"

namespace {

constexpr const char* kOwner = "PhysicWheel";

// The float fields in written order, each named once for reader and writer.
struct FloatField
{
    const char* name;
    float nPhysicWheel::*field;
};

// The floats are split in two tables only because RefMatrix is written between them.
constexpr FloatField kBeforeMatrix[] = {
    {"Friction", &nPhysicWheel::friction},
    {"Radius", &nPhysicWheel::radius},
};
constexpr FloatField kAfterMatrix[] = {
    {"RestLength", &nPhysicWheel::restLength},
    {"MaxCompression", &nPhysicWheel::maxCompression},
    {"Stiffness", &nPhysicWheel::stiffness},
    {"Damping", &nPhysicWheel::damping},
};

// Returns true once the child's name matches an entry, after reading it into that member, so the
// caller stops looking; false leaves the wheel untouched.
template <size_t N>
bool ReadFloatField(nPhysicWheel& wheel, const nMetaTag& child, const FloatField (&fields)[N])
{
    for (const FloatField& entry : fields)
    {
        if (child.GetName() == entry.name)
        {
            PhysicTags::ReadFloat(child, wheel.*entry.field, kOwner);
            return true;
        }
    }
    return false;
}

} // namespace

bool nPhysicWheel::FromMetaTag(const nMetaTag* tag)
{
    if (!tag || !tag->HasName("PhysicWheel"))
    {
        Bv::Log::Error() << "Could not parse physic wheel, incorrect root tag ("
                         << (tag ? tag->GetName().GetText() : "") << ").\n";
        return false;
    }
    for (const nMetaTag* child : tag->GetChildren())
    {
        // Short-circuits: the second table is searched only when the first has no match, and a
        // matched child skips the RefMatrix and unknown-name checks.
        if (ReadFloatField(*this, *child, kBeforeMatrix) || ReadFloatField(*this, *child, kAfterMatrix))
            continue;
        if (child->GetName() == "RefMatrix")
            nMatrix4::FromMetaTag(child, refMatrix);
        else
            PhysicTags::ReportUnknown(*child, kOwner);
    }
    return true;
}

nMetaTag* nPhysicWheel::ToMetaTag() const
{
    nMetaTag* tag = new (std::nothrow) nMetaTag("PhysicWheel");
    if (!tag)
    {
        Bv::Log::Error() << "Could not create physic wheel root tag to serialize.\n";
        return nullptr;
    }
    for (const FloatField& entry : kBeforeMatrix)
        tag->AddChild(entry.name, this->*entry.field);
    PhysicTags::Attach(tag, nMatrix4::ToMetaTag("RefMatrix", refMatrix));
    for (const FloatField& entry : kAfterMatrix)
        tag->AddChild(entry.name, this->*entry.field);
    return tag;
}
