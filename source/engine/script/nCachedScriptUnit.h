#pragma once

#include <atomic>
#include <cstdint>

#include <squirrel.h>

#include "script/base/nScriptUnit.h"
#include "script/base/nScriptedObject.h"

class nMItem;
class nScene;
class nScriptObject;
class nSquirrelVM;

// A unit that looks its per-frame methods up once, at Setup, so that events
// on many units without such methods cost no lookups.
class nCachedScriptUnit : public nScriptUnit
{
public:
    // Slots a unit class may cache.
    static constexpr int32_t kMaxCached = 8;

    // names: the cached methods, in slot order (at most kMaxCached); the
    // table outlives the unit.
    nCachedScriptUnit(nScriptVM* vm, void* owner, int32_t ownerType, const char* const* names, int32_t count);
    ~nCachedScriptUnit() override;

    bool Setup() override;
    void ReleaseInstance() override;

    // The handle cached for a slot; null when the class lacks the method.
    nScriptObject* GetCachedMethod(int32_t slot) const override;
    CachedCall CallCached(int32_t slot, const char* name, const nScriptValue* extra) override;
    void PrefetchCachedCall() const override;
    const char* GetCachedName(int32_t slot) const;
    int32_t GetCachedCount() const { return m_count; }
    // False when no unit of any class holds a method in the slot: then no
    // unit's GetCachedMethod(slot) answers, and a walk asking each can stop.
    static bool AnyCachedAt(int32_t slot);

private:
    void DeleteCached();

    // Per slot, the units of any class holding a method there.
    static std::atomic<int32_t> s_cachedAt[kMaxCached];

    const char* const* m_names; // borrowed: the caller's static table of method names
    int32_t m_count;
    nAutoPtr<nScriptObject> m_cached[kMaxCached];
    // Per-frame events reach every unit every frame: what they push is read
    // from the unit itself, copied from the handles above (which keep the
    // values alive) rather than from a separate handle each. Valid while
    // m_squirrel is set, for the Squirrel VM m_squirrelHandle names.
    nSquirrelVM* m_squirrel = nullptr; // borrowed: the VM the unit holds
    HSQUIRRELVM m_squirrelHandle = nullptr;
    HSQOBJECT m_rawMethods[kMaxCached] = {};
    HSQOBJECT m_rawInstance = {};
    HSQOBJECT m_rawOwner = {};
    bool m_rawOwnerSet = false;
};

// The scene's unit: "OnRender", "OnRenderDone", "OnRenderUser",
// "OnRenderUIDone", "OnUpdate" and "OnPhysicStep" are cached.
class nSceneScriptUnit : public nCachedScriptUnit
{
public:
    enum Cached : int32_t
    {
        CachedRender,
        CachedRenderDone,
        CachedRenderUser,
        CachedRenderUIDone,
        CachedUpdate,
        CachedPhysicStep,
        CachedCount,
    };
    nSceneScriptUnit(nScriptVM* vm, nScene* scene);
};

// An item's unit: "OnUpdate", "OnTrigger", "OnActivate", "OnPhysicStep",
// "OnCollision", "OnCollisionEx" and "OnRenderUser" are cached.
class nMItemScriptUnit : public nCachedScriptUnit
{
public:
    enum Cached : int32_t
    {
        CachedUpdate,
        CachedTrigger,
        CachedActivate,
        CachedPhysicStep,
        CachedCollision,
        CachedCollisionEx,
        CachedRenderUser,
        CachedCount,
    };
    nMItemScriptUnit(nScriptVM* vm, nMItem* item);
};

class nSceneScriptedObject : public nScriptedObject
{
public:
    nSceneScriptedObject(nScriptVM* vm, nScene* scene) : nScriptedObject(vm), m_scene(scene) {}
    nScriptUnit* CreateScriptUnit() override;
    nScene* GetScene() const { return m_scene; }

private:
    nScene* m_scene; // the owner
};

class nMItemScriptedObject : public nScriptedObject
{
public:
    nMItemScriptedObject(nScriptVM* vm, nMItem* item) : nScriptedObject(vm), m_item(item) {}
    nScriptUnit* CreateScriptUnit() override;
    nMItem* GetItem() const { return m_item; }

private:
    nMItem* m_item; // the owner
};
