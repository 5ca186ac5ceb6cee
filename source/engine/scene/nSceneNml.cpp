// The scene file reader: items through the kind registry, then the sections
// that refer to them by the uids they had when written.

#include "scene/nSceneNml.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "core/Log.h"
#include "core/TimeSource.h"
#include "core/nMatrix4.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nSharedPtr.h"
#include "core/nVector.h"
#include "physics/nPhysicWorld.h"
#include "scene/nGroup.h"
#include "scene/nItem.h"
#include "scene/nItemKinds.h"
#include "scene/nMItem.h"
#include "scene/nObject.h"
#include "scene/nScene.h"
#include "script/base/nScriptUnit.h"
#include "script/base/nScriptedObject.h"

using Bv::Log;

namespace {

// Bone indices are 16-bit in the render data.
constexpr int kMaxBones = 65536;

// File uid -> new uid. A repeated file uid keeps its first item, as a
// linear search would, at hash-map cost.
class UidTable
{
public:
    // Example: after Reserve(3) the array has 8 slots, so file uids 0 to 7 go in the array; uids
    // such as 100 or -2 go in the map.
    void Record(int fileUid, int newUid)
    {
        // Files number their items from 1 up, mostly: those uids go in a
        // plain array, any other in the map.
        if (fileUid >= 0 && size_t(fileUid) < m_dense.size())
        {
            int& slot = m_dense[size_t(fileUid)];
            // A used slot falls through to the warning and never tries the map, so the first item
            // recorded for that uid stays mapped.
            if (slot == kUnused)
            {
                slot = newUid;
                return;
            }
        }
        else if (m_table.emplace(fileUid, newUid).second)
        {
            return;
        }
        // Reached only when the uid was already recorded, in its array slot or in the map.
        Log::Warning() << "Duplicate item uid " << fileUid << ".\n";
    }
    // Room for count items numbered densely; set once, before the first
    // record.
    void Reserve(size_t count)
    {
        // One-shot because Translate reads in-range uids from the array alone. If the array grew
        // after some uids had gone into the map, those uids would now fall in range and never be
        // found.
        if (m_dense.empty() && m_table.empty())
            m_dense.assign(2 * count + 2, kUnused);
    }
    bool Translate(int fileUid, int& out) const
    {
        if (fileUid >= 0 && size_t(fileUid) < m_dense.size())
        {
            out = m_dense[size_t(fileUid)];
            // An unused slot means the file uid was never recorded: its item was masked, dropped
            // or not added.
            return out != kUnused;
        }
        auto entry = m_table.find(fileUid);
        if (entry == m_table.end())
            return false;
        out = entry->second;
        return true;
    }

private:
    // The scene's uids are never this low.
    static constexpr int kUnused = INT_MIN;
    std::vector<int> m_dense;
    std::unordered_map<int, int> m_table;
};

bool ReadInt(const nMetaTag* tag, int& out)
{
    // False for a null tag, a tag that is not an integer, or a value that cannot be read as one.
    return tag && tag->GetType() == nVariant::TypeInt && tag->GetValue().GetInt(out);
}

// The last child of that name counts; -1 when there is none.
int LastIntChild(const nMetaTag& tag, const char* name)
{
    // A child whose value really is -1 cannot be told from a missing one.
    int value = -1;
    for (const nMetaTag* child : tag.GetChildren())
    {
        int read = 0;
        if (child && child->GetName() == name && ReadInt(child, read))
            value = read;
    }
    return value;
}

uint32_t KindBit(nMItem::ItemType type)
{
    switch (type)
    {
    case nMItem::ItemTypeCamera:
        return SceneLoadCamera;
    case nMItem::ItemTypeObject:
        return SceneLoadObject;
    case nMItem::ItemTypeLight:
        return SceneLoadLight;
    case nMItem::ItemTypeTrigger:
        return SceneLoadTrigger;
    case nMItem::ItemTypeEmitter:
        return SceneLoadEmitter;
    case nMItem::ItemTypeInstance:
        return SceneLoadInstance;
    case nMItem::ItemTypeTerrain:
        return SceneLoadTerrain;
    case nMItem::ItemTypeConstraint:
        return SceneLoadConstraint;
    // Types not listed give 0, so ReadItems drops items of those types whatever the mask.
    default:
        return 0;
    }
}

// Either flag in the item's first "MItem" child, found in one pass.
bool IsToolItem(const nMetaTag& tag)
{
    for (const nMetaTag* child : tag.GetChildren())
    {
        if (!child || !(child->GetName() == "MItem"))
            continue;
        for (const nMetaTag* flag : child->GetChildren())
        {
            if (flag && (flag->GetName() == "ToolSpecific" || flag->GetName() == "Helper"))
                return true;
        }
        // Only the first "MItem" child is examined; later ones are never looked at.
        return false;
    }
    return false;
}

// The name an item tag gives its item, for a cache hint only: the first
// "Id" of its "MItem" child.
const char* PeekItemName(const nMetaTag& tag)
{
    for (const nMetaTag* child : tag.GetChildren())
    {
        if (!child || !(child->GetName() == "MItem"))
            continue;
        for (const nMetaTag* field : child->GetChildren())
        {
            if (field && field->GetName() == "Id")
                return field->GetType() == nVariant::TypeString ? field->GetValue().GetText() : nullptr;
        }
        return nullptr;
    }
    return nullptr;
}

// One reader serves one load. ReadItems fills the uid table, and every later section translates
// the file's uids through it, so ReadItems must run first.
class SceneReader
{
public:
    SceneReader(uint32_t mask, nSceneLoadMode mode, nScene& scene, nGroup* result)
        : m_mask(mask), m_mode(mode), m_scene(scene), m_result(result)
    {
    }

    void ReadItems(const nMetaTag& items);
    void ReadLinks(const nMetaTag& links);
    void ReadConstraints(const nMetaTag& constraints);
    void ReadSkins(const nMetaTag& skins);
    void ReadGroups(const nMetaTag& groups);
    void ReadScripts(const nMetaTag& tag);
    void ReadGlobals(const nMetaTag& globals);
    void ReadPhysics(const nMetaTag& physics);

private:
    // A link tag read ahead of its turn: what it will report, or its items.
    struct PendingLink
    {
        enum State
        {
            Unexpected,
            Incomplete,
            Masked,
            Ready,
        };
        const nMetaTag* tag = nullptr;
        State state = Masked;
        nMItem* item = nullptr;
        nMItem* parent = nullptr;
        nItem* part = nullptr;
        nItem* parentPart = nullptr;
        bool partsFound = false;
    };

    PendingLink PeekLink(const nMetaTag& tag) const;
    static void FindParts(PendingLink& link);
    static void ApplyLink(const PendingLink& link);
    nMItem* PeekMember(const nMetaTag* member) const;
    nMItem* Lookup(const nMetaTag& tag, const char* path, nMItem::ItemType type) const;
    void ReadSkin(const nMetaTag& skin);

    uint32_t m_mask;
    nSceneLoadMode m_mode;
    nScene& m_scene;
    nGroup* m_result;
    UidTable m_uids;
};

void SceneReader::ReadItems(const nMetaTag& items)
{
    // Loading from a file always uses the runtime mode, so tool and helper items are never kept on
    // that path, whatever the mask.
    const bool keepToolItems = (m_mask & SceneLoadToolItems) && m_mode != SceneLoadRuntime && m_mode != SceneLoadNoToolItems;
    // Sized once for every item tag: the indexes do not grow step by step.
    m_uids.Reserve(items.GetChildren().GetCount());
    m_scene.ReserveItems(items.GetChildren().GetCount());
    for (const auto* node = items.GetChildren().GetHead(); node; node = node->next)
    {
        const nMetaTag* child = node->value;
        if (!child)
            continue;
        // The next item's name slot is asked for a whole item ahead: in a
        // large scene it is rarely in cache when its turn comes.
        if (node->next && node->next->value)
            m_scene.PrefetchItemName(PeekItemName(*node->next->value));
        // The item is created with the scene's physics world; an unknown tag name yields null and
        // a warning.
        nSharedPtr<nMItem> item(nItemKinds::CreateByTag(child->GetName().GetText(), m_scene.GetPhysicWorld()));
        if (!item.Get())
        {
            Log::Warning() << "Unexpected <" << child->GetName() << "> sub-tag in <Items>.\n";
            continue;
        }
        // Masked kinds and tool items are skipped without a message and never recorded. Later
        // links, skins or group members naming them fail to translate.
        if (!(m_mask & KindBit(item->GetItemType())) || (!keepToolItems && IsToolItem(*child)))
            continue;
        // Binding comes before the tag is read, so the item has the scene's scripts and body while
        // it reads.
        m_scene.BindItem(item.Get());
        // An item that cannot read its own tag is dropped, not kept half-made
        // in the result group.
        if (!item->FromMetaTag(child))
            continue;
        // The file's uid is taken before AddItem and the item's uid is read again after it, since
        // the table maps what the file said to what the scene holds.
        const int fileUid = item->GetUid();
        // An item the scene refuses is neither recorded nor put in the result group.
        if (!m_scene.AddItem(item.Get(), false))
            continue;
        m_uids.Record(fileUid, item->GetUid());
        if (m_result)
            m_result->AddItem(item.Get());
        // AddItem makes every item active, so an item the file marks inactive is switched off
        // directly, without queues or events.
        if (!item->IsActive())
            m_scene.SetItemActiveNow(item.Get(), false);
    }
}

// Reads a link without reporting anything yet, and asks for its items'
// memory: the uid lookups are in cache, the items mostly are not.
SceneReader::PendingLink SceneReader::PeekLink(const nMetaTag& tag) const
{
    // The default state, Masked, is what is returned when either uid fails to translate, so links
    // to skipped items end silently.
    PendingLink link;
    link.tag = &tag;
    if (tag.GetName() != "Link")
    {
        link.state = PendingLink::Unexpected;
        return link;
    }
    // The child's uid is under "Item" and the parent's under "Link"; the last child of each name
    // counts.
    const int childUid = LastIntChild(tag, "Item");
    const int parentUid = LastIntChild(tag, "Link");
    if (childUid == -1 || parentUid == -1)
    {
        link.state = PendingLink::Incomplete;
        return link;
    }
    int childNew = 0;
    int parentNew = 0;
    if (!m_uids.Translate(childUid, childNew) || !m_uids.Translate(parentUid, parentNew))
        return link;
    link.state = PendingLink::Ready;
    // Either lookup may give null; the link then still counts as Ready but ApplyLink parents
    // nothing.
    link.item = m_scene.FindItemByUid(childNew);
    link.parent = m_scene.FindItemByUid(parentNew);
    if (link.item)
        __builtin_prefetch(link.item);
    if (link.parent)
        __builtin_prefetch(link.parent);
    return link;
}

// The items' parts, once the items are in cache; the parts' hierarchy
// fields are asked for in turn.
void SceneReader::FindParts(PendingLink& link)
{
    // Each entry is reached twice, half-way and at its turn; the flag makes the second call a
    // no-op.
    if (link.partsFound)
        return;
    link.partsFound = true;
    if (link.state != PendingLink::Ready)
        return;
    link.part = link.item ? link.item->GetItem() : nullptr;
    link.parentPart = link.parent ? link.parent->GetItem() : nullptr;
    // Parenting writes the hierarchy fields of both, which span the first
    // two lines of a part.
    for (const nItem* part : {link.part, link.parentPart})
    {
        if (!part)
            continue;
        __builtin_prefetch(part, 1);
        // The second prefetch covers the next 64-byte line, where the rest of the hierarchy fields
        // sit.
        __builtin_prefetch(reinterpret_cast<const char*>(part) + 64, 1);
    }
}

void SceneReader::ApplyLink(const PendingLink& link)
{
    switch (link.state)
    {
    case PendingLink::Unexpected:
        Log::Warning() << "Unexpected <" << link.tag->GetName() << "> sub-tag in <Links>.\n";
        break;
    case PendingLink::Incomplete: Log::Warning() << "Incomplete link tag.\n"; break;
    case PendingLink::Masked:
        break;
    case PendingLink::Ready:
        // Both parts are needed; otherwise the link is dropped without a message.
        if (link.part && link.parentPart)
            link.part->SetParent(link.parentPart);
        break;
    }
}

void SceneReader::ReadLinks(const nMetaTag& links)
{
    // A link joins two items made long before and far apart in memory: one
    // by one, each would wait for their cache misses in turn. Links are read
    // a few ahead of their turn, their items asked for then and their parts
    // half-way; the reports and the parenting still happen in file order.
    // Parenting neither adds nor removes items, so what was looked up ahead
    // stays valid.
    constexpr size_t kAhead = 16;
    // Example with 20 links: the ring first fills with 16 and the parts of link 8 are found while
    // link 0 is applied. Each turn then refills one slot, until 20 are read. Once 8 or fewer
    // remain, each link's parts are found only at its own turn.
    constexpr size_t kPartsAhead = kAhead / 2;
    PendingLink ring[kAhead];
    size_t head = 0;
    size_t count = 0;
    const auto* node = links.GetChildren().GetHead();
    for (;;)
    {
        // Null nodes are skipped and take no slot in the ring.
        for (; node && count < kAhead; node = node->next)
        {
            if (node->value)
                ring[(head + count++) % kAhead] = PeekLink(*node->value);
        }
        // Ends only when the list is used up and the ring is empty.
        if (count == 0)
            break;
        if (count > kPartsAhead)
            FindParts(ring[(head + kPartsAhead) % kAhead]);
        PendingLink& link = ring[head];
        FindParts(link);
        ApplyLink(link);
        head = (head + 1) % kAhead;
        --count;
    }
}

nMItem* SceneReader::Lookup(const nMetaTag& tag, const char* path, nMItem::ItemType type) const
{
    int fileUid = 0;
    // A missing or non-integer uid tag warns. So does a uid that does not translate. An item not
    // found gives null without a message.
    if (!ReadInt(tag.GetTag(path), fileUid))
    {
        Log::Warning() << "Invalid UID tag.\n";
        return nullptr;
    }
    int uid = 0;
    if (!m_uids.Translate(fileUid, uid))
    {
        Log::Warning() << "Invalid item UID.\n";
        return nullptr;
    }
    nMItem* item = m_scene.FindItemByUid(uid);
    // ItemTypeNone accepts any type; a type mismatch is only noted, not warned.
    if (item && type != nMItem::ItemTypeNone && item->GetItemType() != type)
    {
        Log::Out() << "[V] Item type filtered out.\n";
        return nullptr;
    }
    return item;
}

void SceneReader::ReadConstraints(const nMetaTag& constraints)
{
    for (const nMetaTag* child : constraints.GetChildren())
    {
        if (!child || child->GetName() != "Constraint")
            continue;
        nMItem* constraint = Lookup(*child, "Uid", nMItem::ItemTypeConstraint);
        if (!constraint)
            continue;
        // A missing "UidA" or "UidB" gives null for that side without a warning; a present but
        // invalid one warns through Lookup.
        nMItem* a = child->GetTag("UidA") ? Lookup(*child, "UidA", nMItem::ItemTypeNone) : nullptr;
        nMItem* b = child->GetTag("UidB") ? Lookup(*child, "UidB", nMItem::ItemTypeNone) : nullptr;
        constraint->SetConstrainedItems(a, b);
    }
}

void SceneReader::ReadSkin(const nMetaTag& skin)
{
    // Only an object-type item whose part really is an nObject can carry a skin; anything else
    // ends here without a message.
    nMItem* owner = Lookup(skin, "UId", nMItem::ItemTypeObject);
    nObject* object = owner ? dynamic_cast<nObject*>(owner->GetItem()) : nullptr;
    if (!object)
        return;
    // A writer leaves empty slots out, so the count alone can be too small
    // for the indices that follow.
    int bones = 0;
    int size = 0;
    for (const nMetaTag* bone : skin.GetChildren())
    {
        if (!bone || bone->GetName() != "Bone")
            continue;
        ++bones;
        int index = 0;
        if (ReadInt(bone->GetTag("Index"), index) && index >= 0 && index < kMaxBones)
            size = std::max(size, index + 1);
    }
    if (!object->AllocateSkin(uint32_t(std::max(bones, size))))
        return;
    // Indices are checked against the skin that was actually allocated, not the requested size.
    const int count = int(object->GetSkin() ? object->GetSkin()->boneCount : 0);
    for (const nMetaTag* bone : skin.GetChildren())
    {
        if (!bone || bone->GetName() != "Bone")
            continue;
        int index = 0;
        int fileUid = 0;
        if (!ReadInt(bone->GetTag("Index"), index) || !ReadInt(bone->GetTag("UId"), fileUid))
        {
            Log::Error() << "Invalid bone information, incomplete bone tag.\n";
            continue;
        }
        if (index < 0 || index >= count)
        {
            Log::Error() << "Invalid bone information, bone index out of bound.\n";
            continue;
        }
        int uid = 0;
        if (!m_uids.Translate(fileUid, uid))
        {
            Log::Error() << "Invalid bone information, item uid out of bound.\n";
            continue;
        }
        nMItem* item = m_scene.FindItemByUid(uid);
        if (!item || !item->GetItem())
        {
            Log::Error() << "Invalid bone information, item not found.\n";
            continue;
        }
        // Bone slots that no tag fills are left as AllocateSkin made them.
        object->SetSkinBone(uint32_t(index), item->GetItem());
    }
}

void SceneReader::ReadSkins(const nMetaTag& skins)
{
    for (const nMetaTag* child : skins.GetChildren())
    {
        if (child && child->GetName() == "Skin")
            ReadSkin(*child);
    }
}

// The item a group member tag names, without reporting anything.
nMItem* SceneReader::PeekMember(const nMetaTag* member) const
{
    int fileUid = 0;
    int uid = 0;
    // Used only for the prefetch, so a bad tag is simply skipped; the main loop reports it.
    if (!member || member->GetName() != "Item" || !ReadInt(member, fileUid) || !m_uids.Translate(fileUid, uid))
        return nullptr;
    return m_scene.FindItemByUid(uid);
}

void SceneReader::ReadGroups(const nMetaTag& groups)
{
    for (const nMetaTag* child : groups.GetChildren())
    {
        if (!child || child->GetName() != "Group")
            continue;
        const nMetaTag* id = child->GetTag("Id");
        if (!id)
        {
            Log::Warning() << "Could not read group, no identifier found.\n";
            continue;
        }
        const char* name = id->GetValue().GetText();
        // The group joins the scene before its members are read, so a group whose members all fail
        // still exists, empty.
        nSharedPtr<nGroup> group(new (std::nothrow) nGroup);
        if (!group.Get())
        {
            Log::Error() << "Failed to allocate group '" << (name ? name : "") << "'.\n";
            continue;
        }
        group->SetName(name ? name : "");
        m_scene.AddGroup(group.Get());
        // The member a few places on is asked for while this one is added:
        // adding holds the item, whose memory is mostly not in cache.
        constexpr int kAhead = 8;
        // ahead starts 8 nodes on and moves one node per member, so member i+8 is prefetched for
        // writing while member i is added.
        const auto* ahead = child->GetChildren().GetHead();
        for (int i = 0; ahead && i < kAhead; ++i)
            ahead = ahead->next;
        for (const nMetaTag* member : child->GetChildren())
        {
            if (ahead)
            {
                if (nMItem* later = PeekMember(ahead->value))
                    __builtin_prefetch(later, 1);
                ahead = ahead->next;
            }
            int fileUid = 0;
            // Tags that are not integer "Item" tags are skipped silently; only an untranslatable
            // uid warns.
            if (!member || member->GetName() != "Item" || !ReadInt(member, fileUid))
                continue;
            int uid = 0;
            if (!m_uids.Translate(fileUid, uid))
            {
                Log::Warning() << "Group member masked out during import.\n";
                continue;
            }
            // A translated uid whose item is gone adds nothing and reports nothing.
            if (nMItem* item = m_scene.FindItemByUid(uid))
                group->AddItem(item);
        }
        if (m_result)
            m_result->AddGroup(group.Get());
    }
}

void SceneReader::ReadScripts(const nMetaTag& tag)
{
    nScriptedObject* scripts = m_scene.GetScriptedObject();
    if (!scripts)
        return;
    // A "ScriptedObject" tag takes precedence; a lone "ScriptUnit" is read only when it is absent.
    if (const nMetaTag* object = tag.GetTag("ScriptedObject"))
    {
        scripts->FromMetaTag(*object);
        return;
    }
    const nMetaTag* unitTag = tag.GetTag("ScriptUnit");
    if (!unitTag)
        return;
    nScriptUnit* unit = scripts->CreateScriptUnit();
    if (!unit)
        return;
    // The unit is added before its tag is read, so a unit whose read fails stays in the object,
    // just not set up.
    scripts->AddScriptUnit(unit);
    // Set up as the units of a "ScriptedObject" form are.
    if (unit->FromMetaTag(*unitTag))
        unit->Setup();
}

void ReadColor(const nMetaTag& globals, const char* name, nColor& color)
{
    const nMetaTag* tag = globals.GetTag(name);
    if (!tag)
        return;
    // The vector is seeded with the current colour, and the colour changes only when the read
    // succeeds.
    nVector v(color.r, color.g, color.b, color.a);
    if (!nVector::FromMetaTag(tag, v))
        return;
    color = nColor(v.x, v.y, v.z, v.w);
}

void ReadFloat(const nMetaTag& globals, const char* name, float& value)
{
    globals.ReadChildFloat(name, value, {nTagKind::Number, nTagMismatch::Quiet});
}

void ReadText(const nMetaTag& globals, const char* name, nString& value)
{
    const nMetaTag* tag = globals.GetTag(name);
    const char* text = nullptr;
    // A tag that holds no string leaves the value as it was; a null text becomes an empty string.
    if (tag && tag->GetValue().GetString(text))
        value = text ? text : "";
}

void SceneReader::ReadGlobals(const nMetaTag& globals)
{
    // Only the settings present in the tag change; the others keep the scene's current values.
    ReadColor(globals, "BackgroundColor", m_scene.backgroundColor);
    ReadColor(globals, "AmbientColor", m_scene.ambientColor);
    ReadFloat(globals, "AmbientIntensity", m_scene.ambientIntensity);
    ReadFloat(globals, "TargetExposure", m_scene.targetExposure);
    ReadFloat(globals, "FogNear", m_scene.fogNear);
    ReadFloat(globals, "FogFar", m_scene.fogFar);
    ReadColor(globals, "FogColor", m_scene.fogColor);
    ReadText(globals, "Radiance", m_scene.radianceMap);
    ReadText(globals, "Irradiance", m_scene.irradianceMap);
    ReadText(globals, "SkyLayer0", m_scene.skyLayers[0]);
    ReadText(globals, "SkyLayer1", m_scene.skyLayers[1]);
    ReadText(globals, "SkyShader", m_scene.skyShader);
    ReadFloat(globals, "TimeOfDay", m_scene.timeOfDay);
}

void SceneReader::ReadPhysics(const nMetaTag& physics)
{
    for (const nMetaTag* child : physics.GetChildren())
    {
        float frequency = 0.0f;
        // Each "Frequency" child is applied in turn, so the last one SetPhysicFrequency accepts is
        // the rate that holds.
        if (child && child->GetName() == "Frequency" && child->GetValue().GetFloat(frequency))
            m_scene.SetPhysicFrequency(frequency);
    }
}

float ElapsedMilliseconds(const Bv::Time& start)
{
    Bv::Time now;
    Bv::TimeSource::GetTime(now);
    const Bv::Time elapsed = now - start;
    // Example: 1 s and 500000 ns give 1000 + 0.5 = 1000.5 ms.
    return float(elapsed.seconds) * 1000.0f + float(elapsed.nanoseconds) * 0.000001f;
}

} // namespace

bool LoadSceneFromNml(uint32_t mask, nSceneLoadMode mode, nScene* scene, const nMetaTag* tag, nGroup** result)
{
    // The assert fires only in debug builds; release builds still return false.
    assert(scene && tag && "the caller finds the scene and its tag first");
    if (!scene || !tag)
        return false;
    Bv::Time start;
    Bv::TimeSource::GetTime(start);
    // No message goes out for a wrong root. Past this point nothing returns early, so every
    // LoadBegin is matched by a LoadEnd.
    if (tag->GetName() != "Scene")
    {
        Log::Error() << "Could not parse scene, incorrect root tag (" << tag->GetName() << ").\n";
        return false;
    }
    nScene::GetBroadcaster().Send(SceneMessageLoadBegin, scene, nullptr);
    // The attached 2D scene is emptied on every load, before any item is read.
    if (nIUIScene* ui = scene->GetUIScene())
        ui->Clear();
    // A caller-supplied group is used as is. For an empty pointer, a "SceneGroup" is made; if
    // allocation fails, *result stays null and the items join no group.
    if (result && !*result)
    {
        nSharedPtr<nGroup> group(new (std::nothrow) nGroup);
        if (group.Get())
        {
            group->SetName("SceneGroup");
            scene->AddGroup(group.Get());
            *result = group.Get();
        }
    }
    nGroup* group = result ? *result : nullptr;
    SceneReader reader(mask, mode, *scene, group);
    // Items come first: links, constraints, skins and groups all name items by file uid,
    // translated through the table ReadItems fills.
    if (const nMetaTag* items = tag->GetTag("Items"))
        reader.ReadItems(*items);
    if (const nMetaTag* links = tag->GetTag("Links"))
        reader.ReadLinks(*links);
    if (const nMetaTag* constraints = tag->GetTag("Constraints"))
        reader.ReadConstraints(*constraints);
    if (const nMetaTag* skins = tag->GetTag("Skins"))
        reader.ReadSkins(*skins);
    if (const nMetaTag* groups = tag->GetTag("Groups"); groups && (mask & SceneLoadGroup))
        reader.ReadGroups(*groups);
    if (mask & SceneLoadScripts)
        reader.ReadScripts(*tag);
    // Without a result pointer the globals are always read; with one, only when the mask asks for
    // them.
    if (const nMetaTag* globals = tag->GetTag("Globals"); globals && (!result || (mask & SceneLoadGlobals)))
        reader.ReadGlobals(*globals);
    if ((mask & SceneLoadPhysic) && scene->GetPhysicWorld())
    {
        const nMetaTag* physics = tag->GetTag("Physics");
        // "Tau" is read only when there is no "Physics" tag, and only with a world to apply it to.
        if (!physics)
            physics = tag->GetTag("Tau");
        if (physics)
            reader.ReadPhysics(*physics);
    }
    if (group)
        Log::Out() << "Group '" << group->GetName() << "': " << group->GetMembers().GetCount() << " item(s).\n";
    // The file's current camera needs both the settings and camera bits, and must name a
    // camera-type item. Otherwise the camera already set stays.
    if ((mask & SceneLoadSettings) && (mask & SceneLoadCamera))
    {
        const nMetaTag* current = tag->GetTag("CurrentCamera");
        const char* name = nullptr;
        if (current && current->GetValue().GetString(name) && name)
        {
            nMItem* camera = scene->FindItem(nullptr, name);
            if (camera && camera->GetItemType() == nMItem::ItemTypeCamera)
                scene->SetCurrentCamera(camera->GetItem());
        }
    }
    // A camera already set before this load also counts here, so no default is made in that case.
    if (!scene->GetCurrentCamera() && mode != SceneLoadNoDefaultCamera)
    {
        nSharedPtr<nMItem> camera(nItemKinds::Create(nMItem::ItemTypeCamera, scene->GetPhysicWorld()));
        if (camera.Get())
        {
            camera->SetName("Default");
            scene->AddItem(camera.Get(), true);
            scene->SetCurrentCamera(camera->GetItem());
            nMatrix4 view;
            // The "ViewMatrix" tag is applied only when it reads as a matrix; otherwise the new
            // camera keeps its initial matrix.
            if (nItem* part = camera->GetItem(); part && nMatrix4::FromMetaTag(tag->GetTag("ViewMatrix"), view))
                part->SetMatrix(view);
        }
    }
    Log::Out() << "Done loading scene in " << ElapsedMilliseconds(start) << "ms.\n";
    nScene::GetBroadcaster().Send(SceneMessageLoadEnd, scene, nullptr);
    return true;
}

bool nScene::LoadFromFile(const char* path, nGroup** result, uint32_t mask)
{
    return LoadFromFile(path, result, mask, FileNaming::SceneAndGroup);
}

bool nScene::LoadFromFile(const char* path, nGroup** result, uint32_t mask, FileNaming naming)
{
    nMetaFile document;
    // A file that cannot be read returns false without a message here and without any scene
    // message.
    if (!nMetaFile::Load(path, document, true))
        return false;
    const nMetaTag* tag = document.GetTag("Scene");
    if (!tag)
    {
        Log::Error() << "No <Scene> tag in '" << (path ? path : "") << "'.\n";
        return false;
    }
    // Files always load in the runtime mode.
    if (!LoadSceneFromNml(mask, SceneLoadRuntime, this, tag, result))
        return false;
    // Naming happens only after a successful load. The result group is renamed after the path
    // whether it was made here or passed in.
    if (naming == FileNaming::SceneAndGroup)
        SetName(path);
    if (result && *result)
        (*result)->SetName(path);
    return true;
}
