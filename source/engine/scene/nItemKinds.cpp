/*
 * Keeps one process-wide list of kinds, each row a type, a tag name and a maker. Register
 * overwrites the row whose type and tag both match, or else appends one. Create and CreateByTag
 * walk the list from the newest row back and call the first maker they find, and Clear empties the
 * list.
 */
#include "scene/nItemKinds.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

struct Kind
{
    nMItem::ItemType type;
    std::string tag;
    nItemKinds::Maker maker;
};

std::vector<Kind>& Kinds()
{
    // A function-local static is built on first use, so a registration made from another file's
    // static initializer still finds the list ready.
    static std::vector<Kind> kinds;
    return kinds;
}

} // namespace

void nItemKinds::Register(nMItem::ItemType type, const char* tag, Maker maker)
{
    // A null tag is stored as the empty string; CreateByTag turns away empty names, so such a row
    // is reached only through Create.
    const std::string name = tag ? tag : "";
    for (Kind& kind : Kinds())
    {
        if (kind.type == type && kind.tag == name)
        {
            kind.maker = maker;
            return;
        }
    }
    Kinds().push_back({type, name, maker});
}

void nItemKinds::Clear()
{
    Kinds().clear();
}

nMItem* nItemKinds::Create(nMItem::ItemType type, nPhysicWorld* world)
{
    // Newest first: when two rows share a type under different tags, the one registered later is
    // made. A row with a null maker is skipped.
    for (auto it = Kinds().rbegin(); it != Kinds().rend(); ++it)
    {
        if (it->type == type && it->maker)
            return it->maker(world);
    }
    return nullptr;
}

nMItem* nItemKinds::CreateByTag(const char* tag, nPhysicWorld* world)
{
    if (!tag || !*tag)
        return nullptr;
    // Measured once: a scene file asks this for every item.
    const std::string_view wanted(tag);
    for (auto it = Kinds().rbegin(); it != Kinds().rend(); ++it)
    {
        // Comparing std::string with string_view needs no temporary string for each row.
        if (it->tag == wanted && it->maker)
            return it->maker(world);
    }
    return nullptr;
}
