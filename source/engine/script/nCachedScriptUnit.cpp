#include "script/nCachedScriptUnit.h"

#include <new>

#include "core/Log.h"
#include "script/base/ObjectType.h"
#include "script/base/nScriptVM.h"

namespace {

const char* const kSceneMethods[nSceneScriptUnit::CachedCount] = {
    "OnRender", "OnRenderDone", "OnRenderUser", "OnRenderUIDone", "OnUpdate", "OnPhysicStep",
};

const char* const kItemMethods[nMItemScriptUnit::CachedCount] = {
    "OnUpdate", "OnTrigger", "OnActivate", "OnPhysicStep", "OnCollision", "OnCollisionEx", "OnRenderUser",
};

nScriptUnit* Created(nScriptUnit* unit)
{
    if (!unit)
        Bv::Log::Out() << "[!] Failed to allocate new scene script unit.\n";
    return unit;
}

} // namespace

nCachedScriptUnit::nCachedScriptUnit(nScriptVM* vm, void* owner, int32_t ownerType, const char* const* names,
                                     int32_t count)
    : nScriptUnit(vm, owner, ownerType), m_names(names), m_count(count), m_cached(new nScriptObject*[count]())
{
}

nCachedScriptUnit::~nCachedScriptUnit()
{
    DeleteCached();
    delete[] m_cached;
}

void nCachedScriptUnit::DeleteCached()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        delete m_cached[i];
        m_cached[i] = nullptr;
    }
}

bool nCachedScriptUnit::Setup()
{
    if (!nScriptUnit::Setup())
        return false;
    if (!GetInstance())
        return true;
    for (int32_t i = 0; i < m_count; ++i)
    {
        delete m_cached[i];
        m_cached[i] = GetVM()->GetObject(m_names[i], GetInstance());
    }
    return true;
}

void nCachedScriptUnit::ReleaseInstance()
{
    DeleteCached();
    nScriptUnit::ReleaseInstance();
}

nScriptObject* nCachedScriptUnit::GetCachedMethod(int32_t slot) const
{
    return slot >= 0 && slot < m_count ? m_cached[slot] : nullptr;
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
