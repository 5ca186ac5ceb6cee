/*
 * Converts a constraint description to and from a "Constraint" meta tag. FromMetaTag resets every
 * field, then takes the "Type", "PivotA" and "PivotB" children in turn, and ToMetaTag writes the
 * same children back. The two item links never pass through the tag.
 */
#include "physics/nPhysicConstraintDesc.h"

#include <cstring>
#include <new>

#include "core/nMetaTag.h"
#include "physics/PhysicTagValues.h"

namespace {

constexpr const char* kOwner = "PhysicConstraint";

} // namespace

bool nPhysicConstraintDesc::FromMetaTag(const nMetaTag* tag)
{
    if (!tag || !tag->HasName("Constraint"))
    {
        Bv::Log::Error() << "Could not parse physic constraint, incorrect root tag ("
                         << (tag ? tag->GetName().GetText() : "") << ").\n";
        return false;
    }
    // Fields that the tag leaves out must not keep values from an earlier read.
    type = nPhysicConstraintType::None;
    itemA = nullptr;
    itemB = nullptr;
    pivotA = nMatrix4();
    pivotB = nMatrix4();
    for (const nMetaTag* child : tag->GetChildren())
    {
        const nString& name = child->GetName();
        if (name == "Type")
        {
            const char* text = PhysicTags::ReadText(*child, kOwner);
            // Text other than "Point" or "Hinge", or a value that cannot be read, leaves the type
            // at None.
            if (text && std::strcmp(text, "Point") == 0)
                type = nPhysicConstraintType::Point;
            else if (text && std::strcmp(text, "Hinge") == 0)
                type = nPhysicConstraintType::Hinge;
        }
        else if (name == "PivotA")
            nMatrix4::FromMetaTag(child, pivotA);
        else if (name == "PivotB")
            nMatrix4::FromMetaTag(child, pivotB);
        else
            PhysicTags::ReportUnknown(*child, kOwner);
    }
    return true;
}

nMetaTag* nPhysicConstraintDesc::ToMetaTag() const
{
    nMetaTag* tag = new (std::nothrow) nMetaTag("Constraint");
    if (!tag)
    {
        Bv::Log::Error() << "Could not create physic constraint root tag to serialize.\n";
        return nullptr;
    }
    // None writes no Type child, and a later read still gives None because the type is reset
    // before the loop.
    if (type != nPhysicConstraintType::None)
    {
        const char* name = type == nPhysicConstraintType::Point   ? "Point"
                           : type == nPhysicConstraintType::Hinge ? "Hinge"
                                                                  : "None";
        tag->AddChild("Type", name);
    }
    // Both pivots are always written, even when they hold their default value.
    PhysicTags::Attach(tag, nMatrix4::ToMetaTag("PivotA", pivotA));
    PhysicTags::Attach(tag, nMatrix4::ToMetaTag("PivotB", pivotB));
    return tag;
}
