/*
 * Converts an item's physics description to and from a "PhysicItem" meta tag. Small tables pair
 * tag names with modes and with float member pointers, so reading and writing walk the same lists.
 * Shapes and wheels are read and written as child records by ReadRecords and WriteRecords, each
 * record using its own FromMetaTag and ToMetaTag. GetMass adds up the shape masses.
 */
#include "physics/nPhysicItemDesc.h"

#include <cstring>
#include <new>

#include "core/nMetaTag.h"
#include "physics/PhysicTagValues.h"

namespace {

constexpr const char* kOwner = "nPhysicItem";

struct ModeName
{
    const char* name;
    nPhysicMode mode;
};

// Reading matches names exactly. Writing keeps the last entry whose mode matches, so each mode
// needs exactly one name here.
constexpr ModeName kModeNames[] = {
    {"None", nPhysicMode::None},           {"Static", nPhysicMode::Static},
    {"Kinematic", nPhysicMode::Kinematic}, {"Dynamic", nPhysicMode::Dynamic},
    {"Character", nPhysicMode::Character}, {"Vehicle", nPhysicMode::Vehicle},
};

// The float fields; the legacy damping names are read only.
struct FloatField
{
    const char* name;
    float nPhysicItemDesc::*field;
    bool written;
};

// A legacy name and its _v2 name store into the same member, and when both are present the child
// that comes later wins. Only entries marked as written are saved, so a file read with
// "LinearDamping" is saved back as "LinearDamping_v2".
constexpr FloatField kFloatFields[] = {
    {"LinearDamping_v2", &nPhysicItemDesc::linearDamping, true},
    {"AngularDamping_v2", &nPhysicItemDesc::angularDamping, true},
    {"CharacterRadius", &nPhysicItemDesc::characterRadius, true},
    {"CharacterHeight", &nPhysicItemDesc::characterHeight, true},
    {"CharacterMaxStep", &nPhysicItemDesc::characterMaxStep, true},
    {"LinearDamping", &nPhysicItemDesc::linearDamping, false},
    {"AngularDamping", &nPhysicItemDesc::angularDamping, false},
};

template <class Record>
void ReadRecords(nAutoList<Record*>& list, const nMetaTag& tag)
{
    for (const nMetaTag* child : tag.GetChildren())
    {
        // A failed allocation stops reading and keeps the records already added.
        Record* record = new (std::nothrow) Record();
        if (!record)
            return;
        // A child with a wrong root still adds a record with its defaults.
        record->FromMetaTag(child);
        // A record the list refuses is deleted here and reading stops.
        if (!list.InsertAfter(record, nullptr))
        {
            delete record;
            return;
        }
    }
}

template <class Record>
void WriteRecords(nMetaTag& tag, const char* name, const nAutoList<Record*>& list)
{
    // An empty list writes no group; reading it back still gives an empty list, because
    // FromMetaTag clears both lists first.
    if (list.IsEmpty())
        return;
    nMetaTag* group = tag.AddChild(name);
    if (!group)
        return;
    for (const Record* record : list)
        PhysicTags::Attach(group, record->ToMetaTag());
}

} // namespace

bool nPhysicItemDesc::FromMetaTag(const nMetaTag* tag)
{
    if (!tag || (!tag->HasName("TauItem") && !tag->HasName("GColItem") && !tag->HasName("PhysicItem")))
    {
        Bv::Log::Error() << "Could not parse physic item, incorrect root tag (" << (tag ? tag->GetName().GetText() : "")
                         << ").\n";
        return false;
    }
    // Only the lists and masks are reset. Mode, dampings and character values keep their current
    // values unless the tag has them.
    shapes.Clear();
    wheels.Clear();
    selfMask = 1;
    mask = 1;
    for (const nMetaTag* child : tag->GetChildren())
    {
        const nString& name = child->GetName();
        if (name == "SelfMask")
            PhysicTags::ReadInt(*child, selfMask, kOwner);
        else if (name == "Mask")
            PhysicTags::ReadInt(*child, mask, kOwner);
        else if (name == "Mode")
        {
            // Unknown mode text leaves the mode unchanged rather than setting None.
            if (const char* text = PhysicTags::ReadText(*child, kOwner))
                for (const ModeName& entry : kModeNames)
                    if (std::strcmp(entry.name, text) == 0)
                        mode = entry.mode;
        }
        else if (name == "Shapes")
            ReadRecords(shapes, *child);
        else if (name == "Wheels")
            ReadRecords(wheels, *child);
        else if (name == "Flag" || name == "Active")
            continue;
        else
        {
            bool known = false;
            for (const FloatField& entry : kFloatFields)
            {
                if (name == entry.name)
                {
                    PhysicTags::ReadFloat(*child, this->*entry.field, kOwner);
                    known = true;
                    break;
                }
            }
            if (!known)
                PhysicTags::ReportUnknown(*child, kOwner);
        }
    }
    return true;
}

nMetaTag* nPhysicItemDesc::ToMetaTag() const
{
    nMetaTag* tag = new (std::nothrow) nMetaTag("PhysicItem");
    if (!tag)
    {
        Bv::Log::Error() << "Could not create collision item root tag to serialize.\n";
        return nullptr;
    }
    tag->AddChild("SelfMask", int(selfMask));
    tag->AddChild("Mask", int(mask));
    for (const FloatField& entry : kFloatFields)
        if (entry.written)
            tag->AddChild(entry.name, this->*entry.field);
    // A mode missing from the table is written as "None".
    const char* modeName = "None";
    for (const ModeName& entry : kModeNames)
        if (entry.mode == mode)
            modeName = entry.name;
    tag->AddChild("Mode", modeName);
    WriteRecords(*tag, "Shapes", shapes);
    WriteRecords(*tag, "Wheels", wheels);
    return tag;
}

float nPhysicItemDesc::GetMass() const
{
    float total = 0.0f;
    // An empty list gives 0. Shapes of mass 2 and 0.5 give 2.5.
    for (const nPhysicShape* shape : shapes)
        total += shape->mass;
    return total;
}
