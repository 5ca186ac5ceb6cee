#include "scene/nScene.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string_view>

#include "core/Clock.h"
#include "core/Log.h"
#include "scene/nGroup.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nSceneSubsystems.h"
#include "scene/nTrigger.h"
#include "physics/nPhysicWorld.h"
#include "script/base/nScriptVM.h"
#include "script/base/nScriptedObject.h"
#include "video/nIRendererEnvironment.h"
#include "video/nRenderData.h"

namespace {

// The name's hash for the name index; an empty name is "".
uint64_t NameHash(const char* text, size_t length)
{
    return std::hash<std::string_view>()(std::string_view(text ? text : "", text ? length : 0));
}

size_t NameLength(const nString& name)
{
    return name.IsEmpty() ? 0 : size_t(name.GetLength());
}

const char* NameText(const nString& name)
{
    return name.IsEmpty() ? "" : name.GetText();
}

} // namespace

nSceneBroadcaster& nScene::GetBroadcaster()
{
    static nSceneBroadcaster broadcaster;
    return broadcaster;
}

nScene::ActiveLoop::~ActiveLoop()
{
    if (--m_scene.m_loopDepth != 0)
        return;
    if (m_scene.m_activeHoles)
        m_scene.CompactActive();
    std::vector<nSharedPtr<nMItem>> leavers;
    leavers.swap(m_scene.m_releaseAfterLoop);
    // Dropped in the order they left.
    for (nSharedPtr<nMItem>& item : leavers)
        item = nullptr;
}

nScene::nScene(nScriptVM* vm)
    : m_clock(new Bv::Clock), m_dynamicCulling(new nRenderableList), m_staticCulling(new nRenderableList), m_vm(vm)
{
    nSceneSubsystems* makers = nSceneSubsystems::Get();
    m_event = vm ? makers->NewSceneEvent(this, vm) : nullptr;
    if (!m_event.Get())
        m_event = new nISceneEvent;
    m_scriptedObject = makers->NewSceneScriptedObject(this, vm);
    m_uiScene = makers->NewUIScene(this, vm);
    if (m_uiScene.Get())
        m_uiScene->SetClock(nullptr);
    m_staticCulling->MarkDirty();
}

nScene::~nScene()
{
    // First: renderers holding the environment must not ask a dying scene.
    m_environment = nullptr;
    // Every item still hears OnDelete, and the scene's own, before the VM
    // reference goes.
    DeleteContent(false);
    ReleaseSkyResources();
    ClearQueues();
    m_groups.Clear();
    m_groupListings.clear();
    m_uiScene = nullptr;
    if (m_physicWorld)
        m_physicWorld->tickListener = nullptr;
    m_physicWorld.Reset();
    m_scriptedObject = nullptr;
    m_event = nullptr;
    // Scripts holding the scene (its "g_scene" among them) get a dead
    // reference rather than a dangling one as nSharedObject announces the
    // death.
}

void nScene::SetClock(Bv::Clock* clock)
{
    m_clock = clock ? clock : new Bv::Clock;
    if (m_uiScene.Get())
        m_uiScene->SetClock(clock);
}

void nScene::Send(nSceneMessage message, void* data)
{
    GetBroadcaster().Send(message, this, data);
}

int32_t nScene::NextUid()
{
    // At the top the counter starts over, past the uids still in use:
    // growing further would give -1, the invalid uid.
    if (m_uidCounter < 0)
        m_uidCounter = 0;
    const size_t limit = m_byUid.GetCount() + 1;
    for (size_t tries = 0; tries <= limit && FindItemByUid(m_uidCounter); ++tries)
        m_uidCounter = m_uidCounter == INT32_MAX ? 0 : m_uidCounter + 1;
    const int32_t uid = m_uidCounter;
    m_uidCounter = uid == INT32_MAX ? 0 : uid + 1;
    return uid;
}

nScene::NameSlot* nScene::FindName(const char* text, size_t length)
{
    return m_byName.Find(NameHash(text, length), [&](const NameSlot& slot) {
        return slot.length == length && std::memcmp(slot.text, text, length) == 0;
    });
}

void nScene::SetFirstOfName(NameSlot& slot, nMItem* item)
{
    slot.first = item;
    slot.text = NameText(item->m_name);
}

void nScene::IndexItem(nMItem* item)
{
    const int32_t uidKey = item->m_uid;
    bool added = false;
    UidSlot& uid = m_byUid.FindOrAdd(
        UidSlot::HashOf(uidKey), [&](const UidSlot& slot) { return slot.uid == uidKey; }, added);
    if (added)
    {
        uid.uid = uidKey;
        uid.item = item;
    }
    else if (item->m_addOrder < uid.item->m_addOrder)
    {
        uid.item = item;
    }
    const char* text = NameText(item->m_name);
    const size_t length = NameLength(item->m_name);
    const uint64_t hash = NameHash(text, length);
    NameSlot& name = m_byName.FindOrAdd(
        hash, [&](const NameSlot& slot) { return slot.length == length && std::memcmp(slot.text, text, length) == 0; },
        added);
    if (added)
    {
        name.hash = hash;
        name.length = uint32_t(length);
        SetFirstOfName(name, item);
    }
    else if (item->m_addOrder < name.first->m_addOrder)
    {
        SetFirstOfName(name, item);
    }
    ++name.count;
}

void nScene::UnindexItem(nMItem* item)
{
    const int32_t uidKey = item->m_uid;
    UidSlot* uid = m_byUid.Find(UidSlot::HashOf(uidKey), [&](const UidSlot& slot) { return slot.uid == uidKey; });
    if (uid && uid->item == item)
    {
        m_byUid.Erase(uid);
        // Uids are unique unless set by hand: find a namesake only then.
        for (auto* node = m_items.GetHead(); node && m_byUid.GetCount() + 1 < m_items.GetCount(); node = node->next)
        {
            nMItem* other = node->value;
            if (other != item && other->m_uid == uidKey)
            {
                bool added = false;
                UidSlot& slot = m_byUid.FindOrAdd(
                    UidSlot::HashOf(uidKey), [&](const UidSlot& entry) { return entry.uid == uidKey; }, added);
                slot.uid = uidKey;
                slot.item = other;
                break;
            }
        }
    }
    NameSlot* name = FindName(NameText(item->m_name), NameLength(item->m_name));
    if (!name)
        return;
    if (--name->count == 0)
    {
        m_byName.Erase(name);
        return;
    }
    if (name->first != item)
        return;
    for (auto* node = m_items.GetHead(); node; node = node->next)
    {
        nMItem* other = node->value;
        if (other != item && other->m_name == item->m_name)
        {
            SetFirstOfName(*name, other);
            break;
        }
    }
}

bool nScene::AddItem(nMItem* item, bool bind)
{
    if (!item)
        return false;
    if (item->m_scene)
    {
        Bv::Log::Error() << "Item '" << item->GetName() << "' already belongs to a scene.\n";
        return false;
    }
    // Held through the messages: a listener may drop the caller's reference.
    nSharedPtr<nMItem> keep(item);
    item->m_uid = NextUid();
    if (bind)
        BindItem(item);
    Send(SceneMessageItemAdding, item);
    item->m_scene = this;
    item->m_addOrder = ++m_addCounter;
    item->m_itemsNode = m_items.InsertAfter(item, nullptr);
    IndexItem(item);
    AppendActive(item);
    if (item->IsSkinned())
        NoteSkinned(item);
    if (item->GetItemType() == nMItem::ItemTypeLight)
        m_lights.InsertAfter(item, nullptr);
    else if (item->GetItemType() == nMItem::ItemTypeTrigger)
        m_triggers.InsertAfter(item, nullptr);
    if (nRenderable* renderable = item->GetRenderable())
    {
        if (item->HasFlag(nMItem::ItemFlagStatic))
        {
            m_staticCulling->Add(renderable);
            m_staticCulling->MarkDirty();
        }
        else
        {
            m_dynamicCulling->Add(renderable);
        }
    }
    Send(SceneMessageItemAdded, item);
    return true;
}

void nScene::NoteSkinned(nMItem* item)
{
    if (item->m_skinnedIndex >= 0)
        return;
    item->m_skinnedIndex = int32_t(m_skinned.size());
    m_skinned.push_back(item);
}

void nScene::ForgetSkinned(nMItem* item)
{
    if (item->m_skinnedIndex < 0)
        return;
    // Order does not matter here: the last one takes the slot.
    nMItem* last = m_skinned.back();
    m_skinned[size_t(item->m_skinnedIndex)] = last;
    last->m_skinnedIndex = item->m_skinnedIndex;
    m_skinned.pop_back();
    item->m_skinnedIndex = -1;
}

void nScene::ReserveItems(uint32_t count)
{
    const size_t total = size_t(m_items.GetCount()) + count;
    m_byUid.Reserve(total);
    m_byName.Reserve(total);
    // Each instance is a load of its own: reserving just the new total
    // each time copied the arrays once per instance. Doubling keeps many
    // small loads linear.
    const auto grow = [total](auto& array) {
        if (total > array.capacity())
            array.reserve(std::max(total, array.capacity() * 2));
    };
    grow(m_active);
    grow(m_activeParts);
}

void nScene::PrefetchItemName(const char* name) const
{
    if (name)
        m_byName.Prefetch(NameHash(name, std::strlen(name)));
}

void nScene::BindItem(nMItem* item)
{
    if (!item)
        return;
    nSceneSubsystems* makers = nSceneSubsystems::Get();
    item->SetScriptedObject(makers->NewItemScriptedObject(item, m_vm.Get()));
    if (m_vm.Get())
    {
        if (nIItemEvent* event = makers->NewItemEvent(item, m_vm.Get()))
            item->SetEvent(event);
    }
    BindBody(item);
}

void nScene::AppendActive(nMItem* item)
{
    if (item->m_activeIndex >= 0)
        return;
    item->m_activeIndex = int32_t(m_active.size());
    m_active.emplace_back(item);
    m_activeParts.push_back(item->GetItem());
}

void nScene::RemoveActive(nMItem* item)
{
    if (item->m_activeIndex < 0)
        return;
    // The slot's hold goes with the item out of the slot.
    nSharedPtr<nMItem> held = std::move(m_active[size_t(item->m_activeIndex)]);
    m_activeParts[size_t(item->m_activeIndex)] = nullptr;
    item->m_activeIndex = -1;
    m_activeHoles = true;
    if (m_loopDepth > 0)
    {
        // The slot's reference lives on until the loops end: a loop may be
        // calling this very item.
        m_releaseAfterLoop.push_back(std::move(held));
        return;
    }
    CompactActive();
}

void nScene::CompactActive()
{
    size_t out = 0;
    for (size_t i = 0; i < m_active.size(); ++i)
    {
        nMItem* item = m_active[i].Get();
        if (!item)
            continue;
        item->m_activeIndex = int32_t(out);
        m_activeParts[out] = m_activeParts[i];
        if (out != i)
            m_active[out] = std::move(m_active[i]);
        ++out;
    }
    m_active.resize(out);
    m_activeParts.resize(out);
    m_activeHoles = false;
}

bool nScene::IsItemActive(const nMItem* item) const
{
    return item && item->m_scene == this && item->m_activeIndex >= 0;
}

bool nScene::IsQueuedForDeletion(const nMItem* item) const
{
    return item && (item->m_queued & QueuedDeletion);
}

bool nScene::IsQueuedForActivation(const nMItem* item) const
{
    return item && (item->m_queued & QueuedActivation);
}

bool nScene::IsQueuedForDeactivation(const nMItem* item) const
{
    return item && (item->m_queued & QueuedDeactivation);
}

void nScene::RaiseTriggerExits(nMItem* item)
{
    nItem* part = item->GetItem();
    if (!part)
        return;
    // Only the triggers that hold the item: the others never saw it enter.
    std::vector<nSharedPtr<nMItem>> holding;
    for (auto* node = m_triggers.GetHead(); node; node = node->next)
    {
        nTrigger* trigger = node->value->GetTrigger();
        if (trigger && trigger->Holds(part))
            holding.emplace_back(node->value);
    }
    for (const nSharedPtr<nMItem>& owner : holding)
    {
        nTrigger* trigger = owner->GetTrigger();
        if (owner->m_scene == this && trigger && trigger->Holds(part))
            trigger->ItemOutside(part);
    }
}

void nScene::RemoveItem(nMItem* item, Removal removal)
{
    // Held to the end: the last list reference goes at the items list, and
    // the last message still names the item.
    nSharedPtr<nMItem> keep(item);
    if (item->m_scene != this || (item->m_queued & QueuedRemoving))
        return;
    // A handler deleting the item again while its removal runs is ignored.
    item->m_queued |= QueuedRemoving;
    ActiveLoop batch(*this);
    const bool events = removal == Removal::WithEvents;
    if (events)
    {
        Send(SceneMessageItemDeleting, item);
        item->GetEvent()->OnDelete(item);
        // Before the scripts lose their references: the exit handlers get
        // the item while it can still be used.
        RaiseTriggerExits(item);
    }
    if (m_vm.Get())
        m_vm->InvalidateObject(item);
    // The groups holding the item rather than every group of the scene: a
    // scene of many instances has a group each, and closing it visited all
    // of them per item. Copied: the removals shorten the item's list.
    if (!item->m_groupEntries.empty())
    {
        const std::vector<nGroup*> holding = item->m_groupEntries;
        for (nGroup* group : holding)
        {
            if (m_groupListings.count(group) != 0)
                group->RemoveAllOf(item);
        }
    }
    if (nRenderable* renderable = item->GetRenderable())
    {
        m_dynamicCulling->Remove(renderable);
        m_staticCulling->Remove(renderable);
        m_staticCulling->MarkDirty();
    }
    if (nItem* part = item->GetItem())
    {
        if (m_currentCamera == part)
            m_currentCamera = nullptr;
        // Only bones are in skins: the scan is skipped for everything else.
        if (part->HasFlag(nItem::FlagSkinBone))
        {
            for (nMItem* skinned : m_skinned)
                skinned->ClearSkinBone(part);
        }
        // Without events (or after handlers moved it back in), no record
        // may point at the item once it is gone.
        for (auto* node = m_triggers.GetHead(); node; node = node->next)
        {
            if (nTrigger* trigger = node->value->GetTrigger())
                trigger->nTrigger::ItemOutside(part);
        }
    }
    ReleaseBody(item);
    if (item->GetItemType() == nMItem::ItemTypeLight)
        m_lights.Remove(item);
    else if (item->GetItemType() == nMItem::ItemTypeTrigger)
        m_triggers.Remove(item);
    RemoveActive(item);
    ForgetSkinned(item);
    item->m_queued = 0;
    UnindexItem(item);
    item->m_scene = nullptr;
    item->m_leftScene = true;
    nList<nMItem*>::Node* node = item->m_itemsNode;
    item->m_itemsNode = nullptr;
    m_items.RemoveNode(node);
    if (events)
        Send(SceneMessageItemDeleted, item);
}

bool nScene::DeleteItem(nMItem* item)
{
    if (item)
        RemoveItem(item, Removal::WithEvents);
    return true;
}

void nScene::QueueDeletion(nMItem* item)
{
    if (!item || item->m_scene != this || (item->m_queued & (QueuedDeletion | QueuedRemoving)))
        return;
    item->m_queued |= QueuedDeletion;
    m_deletionQueue.emplace_back(item);
}

void nScene::FlushDeletionQueue()
{
    if (m_inPhysicsStep)
    {
        // Bodies cannot go while the world steps them.
        m_flushAfterStep = true;
        return;
    }
    // What was queued when the flush began: items queued by OnDelete
    // handlers wait for the next flush, so the flush always ends.
    std::vector<nSharedPtr<nMItem>> batch;
    batch.swap(m_deletionQueue);
    ActiveLoop loop(*this);
    for (nSharedPtr<nMItem>& entry : batch)
    {
        // The entry's reference goes as soon as its item is dealt with.
        const nSharedPtr<nMItem> item = std::move(entry);
        if (item->m_queued & QueuedDeletion)
        {
            item->m_queued &= ~QueuedDeletion;
            RemoveItem(item, Removal::WithEvents);
        }
    }
}

void nScene::ApplyActivity(nMItem* item, bool active)
{
    if (item->HasFlag(nMItem::ItemFlagActive) != active)
    {
        if (active)
        {
            item->m_queued &= ~QueuedDeactivation;
            if (!(item->m_queued & QueuedActivation))
            {
                item->m_queued |= QueuedActivation;
                m_activationQueue.emplace_back(item);
            }
            item->SetFlags(nMItem::ItemFlagActive);
        }
        else
        {
            item->m_queued &= ~QueuedActivation;
            if (!(item->m_queued & QueuedDeactivation))
            {
                item->m_queued |= QueuedDeactivation;
                m_deactivationQueue.emplace_back(item);
            }
            item->ClearFlags(nMItem::ItemFlagActive);
        }
        // The flag changes first: a handler asking for the same state again
        // finds nothing to do.
        item->GetEvent()->OnActivate(item, active);
    }
}

void nScene::SetItemActive(nMItem* item, bool active, bool withChildren)
{
    if (!item || item->m_scene != this)
        return;
    // The subtree is gathered first (iteratively, it can be deep) and held,
    // so handlers that delete items cannot pull it away under the walk.
    std::vector<nSharedPtr<nMItem>> targets{nSharedPtr<nMItem>(item)};
    nItem* part = item->GetItem();
    if (withChildren && part)
    {
        std::vector<nItem*> pending{part};
        while (!pending.empty())
        {
            nItem* parent = pending.back();
            pending.pop_back();
            for (auto* node = parent->GetChildren().GetTail(); node; node = node->prev)
                pending.push_back(node->value);
            if (parent != part && parent->GetOwner())
                targets.emplace_back(parent->GetOwner());
        }
    }
    for (const nSharedPtr<nMItem>& target : targets)
    {
        if (target->m_scene == this)
            ApplyActivity(target.Get(), active);
    }
}

void nScene::FlushActivationQueues()
{
    std::vector<nSharedPtr<nMItem>> activations;
    std::vector<nSharedPtr<nMItem>> deactivations;
    activations.swap(m_activationQueue);
    deactivations.swap(m_deactivationQueue);
    ActiveLoop loop(*this);
    for (const nSharedPtr<nMItem>& item : activations)
    {
        if ((item->m_queued & QueuedActivation) && item->m_scene == this)
        {
            item->m_queued &= ~QueuedActivation;
            AppendActive(item);
            SetBodyActive(item, true);
            item->SetFlags(nMItem::ItemFlagActive);
        }
    }
    for (const nSharedPtr<nMItem>& item : deactivations)
    {
        if ((item->m_queued & QueuedDeactivation) && item->m_scene == this)
        {
            item->m_queued &= ~QueuedDeactivation;
            RemoveActive(item);
            SetBodyActive(item, false);
            item->ClearFlags(nMItem::ItemFlagActive);
        }
    }
    // The entries' references go in queue order, before the loop's end
    // compacts the active array.
    for (nSharedPtr<nMItem>& item : activations)
        item = nullptr;
    for (nSharedPtr<nMItem>& item : deactivations)
        item = nullptr;
}

bool nScene::SetItemActiveNow(nMItem* item, bool active)
{
    if (!item || item->m_scene != this)
        return false;
    if (active)
        AppendActive(item);
    else
        RemoveActive(item);
    SetBodyActive(item, active);
    if (active)
        item->SetFlags(nMItem::ItemFlagActive);
    else
        item->ClearFlags(nMItem::ItemFlagActive);
    return true;
}

void nScene::SetItemStatic(bool isStatic, nMItem* item)
{
    if (!item)
        return;
    if (isStatic)
        item->SetFlags(nMItem::ItemFlagStatic);
    else
        item->ClearFlags(nMItem::ItemFlagStatic);
    nRenderable* renderable = item->GetRenderable();
    if (!renderable)
        return;
    RemoveRenderable(renderable);
    if (isStatic)
    {
        m_staticCulling->Add(renderable);
        m_staticCulling->MarkDirty();
    }
    else
    {
        m_dynamicCulling->Add(renderable);
    }
}

void nScene::RemoveRenderable(nRenderable* renderable)
{
    m_dynamicCulling->Remove(renderable);
    m_staticCulling->Remove(renderable);
    m_staticCulling->MarkDirty();
}

void nScene::ClearQueues()
{
    const std::pair<std::vector<nSharedPtr<nMItem>>*, uint8_t> queues[] = {
        {&m_deletionQueue, QueuedDeletion},
        {&m_activationQueue, QueuedActivation},
        {&m_deactivationQueue, QueuedDeactivation},
    };
    for (const auto& [queue, bit] : queues)
    {
        std::vector<nSharedPtr<nMItem>> entries;
        entries.swap(*queue);
        for (nSharedPtr<nMItem>& item : entries)
        {
            item->m_queued &= uint8_t(~bit);
            item = nullptr;
        }
    }
}

void nScene::DeleteContent(bool keepScripts)
{
    ++m_emptyDepth;
    DeleteContentNow(keepScripts);
    --m_emptyDepth;
}

void nScene::DeleteContentNow(bool keepScripts)
{
    if (m_inPhysicsStep)
    {
        m_deleteContentAfterStep = true;
        m_keepScriptsAfterStep = m_keepScriptsAfterStep && keepScripts;
        return;
    }
    Send(SceneMessageContentDeleting, nullptr);
    m_event->OnDelete(this);
    {
        ActiveLoop batch(*this);
        // The items there when the deletion began go with their events;
        // whatever their handlers add goes too, quietly, in the same call.
        uint32_t withEvents = m_items.GetCount();
        nList<nMItem*>::Node* node = m_items.GetHead();
        while (node)
        {
            // An item whose removal is under way further up the stack (this
            // call came from its OnDelete) is left to that removal.
            if (node->value->m_queued & QueuedRemoving)
            {
                node = node->next;
                continue;
            }
            if (withEvents > 0)
            {
                --withEvents;
                RemoveItem(node->value, Removal::WithEvents);
            }
            else
            {
                RemoveItem(node->value, Removal::Quiet);
            }
            // Handlers may have changed the list anywhere: start over.
            node = m_items.GetHead();
        }
    }
    ClearQueues();
    if (m_uiScene.Get())
        m_uiScene->Clear();
    if (!keepScripts && m_scriptedObject.Get())
        m_scriptedObject->ClearScriptUnits();
    fogNear = 0.0f;
    fogFar = 0.0f;
    fogColor = nColor(0.0f, 0.0f, 0.0f, 1.0f);
    m_uidCounter = 0;
    Send(SceneMessageContentDeleted, nullptr);
}

void nScene::RecordItemLocations()
{
    for (auto* node = m_items.GetHead(); node; node = node->next)
        node->value->RecordLocation();
}
