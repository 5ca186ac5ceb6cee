/*
 * Supplies the script runtime's scene and item event handlers and scripted objects, each made only
 * when a VM is given and through nothrow new, so a missing VM or a failed allocation yields null.
 * The scene handler passes each scene event to RaiseSceneScriptEvent with the scene's scripted
 * object. The item handler does the same per item through RaiseItemScriptEvent, or
 * RaiseItemCollision for contacts. Render-user checks first ask nCachedScriptUnit whether any unit
 * caches the method at all, so scenes without it skip looking at each item's units.
 */
#include "script/ScriptSceneSubsystems.h"

#include <new>
#include <vector>

#include "physics/nPhysicWorld.h"
#include "scene/nIItemEvent.h"
#include "scene/nISceneEvent.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "script/ScriptEvents.h"
#include "script/nCachedScriptUnit.h"
#include "script/base/nScriptVM.h"
#include "script/base/nScriptedObject.h"

namespace {

// The scene's events through its units.
class nISceneScriptEvent : public nISceneEvent
{
public:
    void OnSetup(nScene* s) override { Raise(s, nSceneScriptEvent::Setup); }
    void OnSetupDone(nScene* s) override { Raise(s, nSceneScriptEvent::SetupDone); }
    void OnDelete(nScene* s) override { Raise(s, nSceneScriptEvent::Delete); }
    void OnRender(nScene* s) override { Raise(s, nSceneScriptEvent::Render); }
    void OnRenderDone(nScene* s) override { Raise(s, nSceneScriptEvent::RenderDone); }
    void OnRenderUIDone(nScene* s) override { Raise(s, nSceneScriptEvent::RenderUIDone); }
    void OnReset(nScene* s) override { Raise(s, nSceneScriptEvent::Reset); }
    void OnUpdate(nScene* s) override { Raise(s, nSceneScriptEvent::Update); }
    void OnPhysicStep(nScene* s, bool before) override { Raise(s, nSceneScriptEvent::PhysicStep, before); }
    void RunItemEvents(nScene* scene, void (*walk)(void*), void* context) override
    {
        // When the scene, its scripted object or its VM is missing, walk is called directly, so
        // the walk runs exactly once either way.
        nScriptedObject* units = scene ? scene->GetScriptedObject() : nullptr;
        if (nScriptVM* vm = units ? units->GetVM() : nullptr)
            vm->RunEntry(walk, context);
        else
            walk(context);
    }

    bool HasRenderUser(nScene* scene) override
    {
        // The scene's own units are not looked into: any unit of a scene
        // holding the method counts.
        if (!scene)
            return false;
        // Any unit caching the method answers true before the items are looked at.
        if (nCachedScriptUnit::AnyCachedAt(nSceneScriptUnit::CachedRenderUser))
            return true;
        for (nMItem* item : scene->GetItems())
            if (item->GetEvent()->HasRenderUser(item))
                return true;
        return false;
    }

    // Then every item of the scene, active or not: the items there when the
    // event began, each held for its call; one that left meanwhile is
    // skipped, one added waits for the next frame.
    void OnRenderUser(nScene* scene) override
    {
        // The scene's own units get the event before any item does.
        Raise(scene, nSceneScriptEvent::RenderUser);
        // Most frames no item has the method: then there is nothing to hold.
        bool any = false;
        // This scan runs before anything is referenced, so a frame with no interested item costs
        // no AddRef or Release.
        for (nMItem* item : scene->GetItems())
            if (item->GetEvent()->HasRenderUser(item))
            {
                any = true;
                break;
            }
        if (!any)
            return;
        // Every item is referenced before any call is made, so a call that deletes an item cannot
        // free memory this list still points to; the references are dropped only after all calls.
        std::vector<nMItem*> items;
        items.reserve(scene->GetItemCount());
        for (nMItem* item : scene->GetItems())
        {
            static_cast<nSharedObject*>(item)->AddRef();
            items.push_back(item);
        }
        for (nMItem* item : items)
        {
            // An item that left the scene during an earlier call fails this check and is skipped;
            // the held reference keeps the pointer valid for the check.
            if (item->GetScene() == scene)
                item->GetEvent()->OnRenderUser(item);
        }
        for (nMItem* item : items)
            static_cast<nSharedObject*>(item)->Release();
    }

private:
    // A null scene is ignored; events without a boolean argument pass false.
    static void Raise(nScene* scene, nSceneScriptEvent event, bool flag = false)
    {
        if (scene)
            RaiseSceneScriptEvent(scene->GetScriptedObject(), event, flag);
    }
};

// An item's events through its units.
class nMItemScriptEvent : public nIItemEvent
{
public:
    void OnSetup(nMItem* i) override { Raise(i, nItemScriptEvent::Setup); }
    void OnSetupDone(nMItem* i) override { Raise(i, nItemScriptEvent::SetupDone); }
    void OnReset(nMItem* i) override { Raise(i, nItemScriptEvent::Reset); }
    void OnActivate(nMItem* i, bool active) override { Raise(i, nItemScriptEvent::Activate, nullptr, active); }
    void OnPhysicStep(nMItem* i, bool before) override { Raise(i, nItemScriptEvent::PhysicStep, nullptr, before); }
    void OnItemEnter(nMItem* i, nMItem* entered) override { Raise(i, nItemScriptEvent::ItemEnter, entered); }
    void OnItemExit(nMItem* i, nMItem* left) override { Raise(i, nItemScriptEvent::ItemExit, left); }
    void OnEnterTrigger(nMItem* i, nMItem* trigger) override { Raise(i, nItemScriptEvent::EnterTrigger, trigger); }
    void OnTrigger(nMItem* i, nMItem* trigger) override { Raise(i, nItemScriptEvent::Trigger, trigger); }
    void OnExitTrigger(nMItem* i, nMItem* trigger) override { Raise(i, nItemScriptEvent::ExitTrigger, trigger); }
    void OnUpdate(nMItem* i) override { Raise(i, nItemScriptEvent::Update); }
    void OnDelete(nMItem* i) override { Raise(i, nItemScriptEvent::Delete); }
    void OnRenderDone(nMItem* i) override { Raise(i, nItemScriptEvent::RenderDone); }
    void OnRenderUser(nMItem* i) override { Raise(i, nItemScriptEvent::RenderUser); }
    // Works in stages: stage 0 prefetches the first list node, stage 1 the first unit's memory,
    // stage 2 asks that unit to prefetch its cached call; any other stage, or an item without
    // units, does nothing.
    void Prefetch(const nMItem* i, int stage) override
    {
        const nScriptedObject* units = i ? i->GetScriptedObject() : nullptr;
        const auto* first = units ? units->GetScriptUnits().GetHead() : nullptr;
        if (!first)
            return;
        if (stage == 0)
            __builtin_prefetch(first);
        else if (stage == 1 && first->value)
        {
            // The units of an item's scripted object are its unit class's:
            // flags, cached handles and raw objects.
            const char* unit = reinterpret_cast<const char*>(first->value);
            // One prefetch per 64 bytes from the unit's start: a 200-byte unit is touched at
            // offsets 0, 64, 128 and 192.
            for (size_t offset = 0; offset < sizeof(nMItemScriptUnit); offset += 64)
                __builtin_prefetch(unit + offset);
        }
        else if (stage == 2 && first->value)
            first->value->PrefetchCachedCall();
    }
    bool HasRenderUser(nMItem* i) override
    {
        // Most scenes have no unit with the method at all: then no item's
        // units need a look.
        return i && nCachedScriptUnit::AnyCachedAt(nMItemScriptUnit::CachedRenderUser) &&
               ItemScriptEventHasMethod(i->GetScriptedObject(), nItemScriptEvent::RenderUser);
    }

    void OnCollision(nMItem* item, nMItem* other, const nPhysicContact* contact) override
    {
        // No event without an item or a contact; other may be null and is passed on as given.
        if (!item || !contact)
            return;
        nScriptContact record{};
        // The point count is clamped to 0..4: a negative count copies nothing, a count of 7 copies
        // only the first four points and normals.
        record.count = uint32_t(contact->pointCount < 0 ? 0 : contact->pointCount);
        if (record.count > 4)
            record.count = 4;
        for (uint32_t i = 0; i < record.count; ++i)
        {
            record.points[i] = contact->positions[i];
            record.normals[i] = contact->normals[i];
        }
        RaiseItemCollision(item->GetScriptedObject(), item->IsActive(), other, record);
    }

private:
    // A null item is ignored; other defaults to null and flag to false for events that carry
    // neither.
    static void Raise(nMItem* item, nItemScriptEvent event, nMItem* other = nullptr, bool flag = false)
    {
        if (item)
            RaiseItemScriptEvent(item->GetScriptedObject(), event, other, flag);
    }
};

} // namespace

// The scene argument is unused; the handler keeps no state.
nISceneEvent* ScriptSceneSubsystems::NewSceneEvent(nScene*, nScriptVM* vm)
{
    return vm ? new (std::nothrow) nISceneScriptEvent : nullptr;
}

nIItemEvent* ScriptSceneSubsystems::NewItemEvent(nMItem*, nScriptVM* vm)
{
    return vm ? new (std::nothrow) nMItemScriptEvent : nullptr;
}

// The scripted object is bound to both the VM and its owner.
nScriptedObject* ScriptSceneSubsystems::NewSceneScriptedObject(nScene* scene, nScriptVM* vm)
{
    return vm ? new (std::nothrow) nSceneScriptedObject(vm, scene) : nullptr;
}

nScriptedObject* ScriptSceneSubsystems::NewItemScriptedObject(nMItem* item, nScriptVM* vm)
{
    return vm ? new (std::nothrow) nMItemScriptedObject(vm, item) : nullptr;
}
