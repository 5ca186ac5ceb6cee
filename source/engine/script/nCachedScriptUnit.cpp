/*
 * Caches a fixed, ordered list of script method names per script unit so events can call them
 * without a lookup by name. Setup resolves each name on the unit's instance and, on a Squirrel VM,
 * also keeps the raw handles of the methods, the instance and the VM. CallCached then calls a slot
 * straight through those handles; the owner reference is fetched on the first call. A process-wide
 * counter per slot index records how many units hold that method. Setup must run before calls;
 * ReleaseInstance and the destructor drop the cache and lower those counters.
 */
#include "script/nCachedScriptUnit.h"

#include <new>

#include "core/Log.h"
#include "script/base/ObjectType.h"
#include "script/base/nScriptVM.h"
#include "script/nSquirrelObject.h"
#include "script/nSquirrelVM.h"

namespace {

// Position is the slot: s_cachedAt is indexed by position alone, so scene slot 0 ("OnRender") and
// item slot 0 ("OnUpdate") share one counter.
const char* const kSceneMethods[nSceneScriptUnit::CachedCount] = {
    "OnRender", "OnRenderDone", "OnRenderUser", "OnRenderUIDone", "OnUpdate", "OnPhysicStep",
};

const char* const kItemMethods[nMItemScriptUnit::CachedCount] = {
    "OnUpdate", "OnTrigger", "OnActivate", "OnPhysicStep", "OnCollision", "OnCollisionEx", "OnRenderUser",
};

nScriptUnit* Created(nScriptUnit* unit)
{
    if (!unit)
        Bv::Log::Error() << "Failed to allocate new scene script unit.\n";
    return unit;
}

} // namespace

std::atomic<int32_t> nCachedScriptUnit::s_cachedAt[nCachedScriptUnit::kMaxCached] = {};

bool nCachedScriptUnit::AnyCachedAt(int32_t slot)
{
    // Out-of-range slots answer false; the relaxed load can trail counts changed on other threads.
    return slot >= 0 && slot < kMaxCached && s_cachedAt[slot].load(std::memory_order_relaxed) > 0;
}

nCachedScriptUnit::nCachedScriptUnit(nScriptVM* vm, void* owner, int32_t ownerType, const char* const* names,
                                     int32_t count)
    : nScriptUnit(vm, owner, ownerType), m_names(names), m_count(count < kMaxCached ? count : kMaxCached)
{
}

nCachedScriptUnit::~nCachedScriptUnit()
{
    DeleteCached();
}

void nCachedScriptUnit::DeleteCached()
{
    m_squirrel = nullptr;
    m_rawOwnerSet = false;
    for (int32_t i = 0; i < m_count; ++i)
    {
        // Only slots that held a method are decremented, matching Setup's increments, so a second
        // DeleteCached leaves the counters unchanged.
        if (m_cached[i])
            s_cachedAt[i].fetch_sub(1, std::memory_order_relaxed);
        m_cached[i].Reset();
    }
}

bool nCachedScriptUnit::Setup()
{
    if (!nScriptUnit::Setup())
        return false;
    if (!GetInstance())
        return true;
    // Clearing first keeps a repeated Setup from counting the same unit twice.
    DeleteCached();
    for (int32_t i = 0; i < m_count; ++i)
        if ((m_cached[i] = GetVM()->GetObject(m_names[i], GetInstance())))
            s_cachedAt[i].fetch_add(1, std::memory_order_relaxed);
    // On another VM the methods stay cached and counted, but m_squirrel remains null, so
    // CallCached answers NotCached.
    nSquirrelVM* squirrel = dynamic_cast<nSquirrelVM*>(GetVM());
    if (!squirrel || !squirrel->GetSquirrelVM())
        return true;
    for (int32_t i = 0; i < m_count; ++i)
    {
        if (m_cached[i])
            m_rawMethods[i] = static_cast<nSquirrelObject*>(m_cached[i].Get())->GetSquirrelObject();
    }
    m_rawInstance = static_cast<nSquirrelObject*>(GetInstance())->GetSquirrelObject();
    m_squirrelHandle = squirrel->GetSquirrelVM();
    m_squirrel = squirrel;
    return true;
}

nScriptUnit::CachedCall nCachedScriptUnit::CallCached(int32_t slot, const char* name, const nScriptValue* extra)
{
    if (slot < 0 || slot >= m_count)
        return CachedCall::NotCached;
    if (!m_cached[slot])
        return CachedCall::NoMethod;
    // A VM closed (or reopened) since Setup holds none of the copies.
    if (!m_squirrel || m_squirrel->GetSquirrelVM() != m_squirrelHandle)
        return CachedCall::NotCached;
    // An owner reference that is not available yet falls back to NotCached; the next call tries
    // again.
    if (!m_rawOwnerSet)
    {
        nScriptObject* owner = GetOwnerReference();
        if (!owner)
            return CachedCall::NotCached;
        m_rawOwner = static_cast<nSquirrelObject*>(owner)->GetSquirrelObject();
        m_rawOwnerSet = true;
    }
    m_squirrel->CallObjects(name, m_rawMethods[slot], m_rawInstance, m_rawOwner, extra);
    return CachedCall::Called;
}

void nCachedScriptUnit::PrefetchCachedCall() const
{
    // Pushing the instance and the owner counts a reference on each.
    if (!m_squirrel)
        return;
    if (ISREFCOUNTED(m_rawInstance._type))
        __builtin_prefetch(m_rawInstance._unVal.pRefCounted);
    if (m_rawOwnerSet && ISREFCOUNTED(m_rawOwner._type))
        __builtin_prefetch(m_rawOwner._unVal.pRefCounted);
    // So does pushing the method, whose closure the call then reads: each
    // unit that ran its script has closures of its own, not its class's
    // shared ones.
    for (int32_t i = 0; i < m_count; ++i)
        if (m_cached[i] && ISREFCOUNTED(m_rawMethods[i]._type))
        {
            // The two prefetches cover the closure's first 128 bytes, which the call reads.
            const char* closure = reinterpret_cast<const char*>(m_rawMethods[i]._unVal.pRefCounted);
            __builtin_prefetch(closure);
            __builtin_prefetch(closure + 64);
        }
}

void nCachedScriptUnit::ReleaseInstance()
{
    DeleteCached();
    nScriptUnit::ReleaseInstance();
}

nScriptObject* nCachedScriptUnit::GetCachedMethod(int32_t slot) const
{
    return slot >= 0 && slot < m_count ? m_cached[slot].Get() : nullptr;
}

const char* nCachedScriptUnit::GetCachedName(int32_t slot) const
{
    return slot >= 0 && slot < m_count ? m_names[slot] : nullptr;
}

nSceneScriptUnit::nSceneScriptUnit(nScriptVM* vm, nScene* scene)
    : nCachedScriptUnit(vm, scene, objectTypeScene3d, kSceneMethods, CachedCount)
{
}

nMItemScriptUnit::nMItemScriptUnit(nScriptVM* vm, nMItem* item)
    : nCachedScriptUnit(vm, item, objectTypeItem, kItemMethods, CachedCount)
{
}

nScriptUnit* nSceneScriptedObject::CreateScriptUnit()
{
    return Created(new (std::nothrow) nSceneScriptUnit(GetVM(), m_scene));
}

nScriptUnit* nMItemScriptedObject::CreateScriptUnit()
{
    return Created(new (std::nothrow) nMItemScriptUnit(GetVM(), m_item));
}
