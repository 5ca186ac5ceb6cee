// Preparing a loaded scene: instances, render set-up, set-up, reset, the
// script globals; and the preload of a scene file's geometry.

#include <new>
#include <string>
#include <vector>

#include "core/Log.h"
#include "core/TimeSource.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nSharedPtr.h"
#include "scene/nGroup.h"
#include "scene/nItem.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "scene/nSceneNml.h"
#include "script/base/ObjectType.h"
#include "script/base/nScriptVM.h"
#include "script/base/nScriptValue.h"
#include "script/base/nScriptedObject.h"
#include "video/nRenderData.h"
#include "video/nRenderResourceFactory.h"
#include "video/nResourceFactories.h"

using Bv::Log;

namespace {

// Templates deeper than this are taken as runaway inclusion.
constexpr size_t kMaxInstanceDepth = 32;

// Templates bring in everything except the settings, globals, tool items and scripts, so the host
// scene keeps its own.
constexpr uint32_t kInstanceLoadMask =
    SceneLoadAll & ~uint32_t(SceneLoadSettings | SceneLoadGlobals | SceneLoadToolItems | SceneLoadScripts);

} // namespace

// Loads each instance's template into the scene. Instances a load brings in
// are visited too, one level deeper, so nested templates load; a template
// that is the scene's own file or already being expanded above is refused.
void nScene::SetupInstances()
{
    std::vector<nMItem*> instances;
    for (auto* node = m_items.GetHead(); node; node = node->next)
    {
        if (node->value && node->value->GetItemType() == nMItem::ItemTypeInstance)
            instances.push_back(node->value);
    }
    SetupInstancesOf(instances);
}

// Works through pending by index while pushing to it, so nested instances are handled breadth
// first within the same call.
void nScene::SetupInstancesOf(const std::vector<nMItem*>& instances)
{
    struct Pending
    {
        nSharedPtr<nMItem> item;
        std::vector<std::string> chain; // the templates expanded above it
    };
    std::vector<Pending> pending;
    for (nMItem* instance : instances)
        pending.push_back({nSharedPtr<nMItem>(instance), {}});
    for (size_t next = 0; next < pending.size(); ++next)
    {
        nMItem* instance = pending[next].item.Get();
        // Copied, not referenced, because push_back below may move pending's storage.
        const std::vector<std::string> chain = pending[next].chain;
        // Instances that have left the scene or already have a group are skipped, so running again
        // does not load a template twice.
        if (instance->GetScene() != this || instance->GetInstancedGroup())
            continue;
        const nString& path = instance->GetTemplate();
        if (path.IsTextEmpty() || !instance->IsActive())
            continue;
        const std::string templatePath = path.GetText();
        // For example scene "S" holding instance "A", whose template holds "B", whose template
        // holds "A": that last one has chain ["A", "B"] and is refused.
        bool cycle = m_name == templatePath.c_str();
        for (const std::string& above : chain)
            cycle = cycle || above == templatePath;
        // Depth also stops expansion: an instance is refused once 32 templates have been expanded
        // above it.
        if (cycle || chain.size() >= kMaxInstanceDepth)
        {
            Log::Error() << "Instance '" << instance->GetName() << "' not loaded: template '" << templatePath.c_str()
                         << (cycle ? "' includes itself.\n" : "' nested too deep.\n");
            continue;
        }
        nMetaFile document;
        if (!nMetaFile::Load(templatePath.c_str(), document, true))
            continue;
        // The template's script tag goes to the instance's scripted object, not to the scene.
        if (const nMetaTag* scripts = document.GetTag("Scene:ScriptedObject;"))
        {
            if (nScriptedObject* own = instance->GetScriptedObject())
                own->FromMetaTag(*scripts);
        }
        const nMetaTag* tag = document.GetTag("Scene");
        if (!tag)
        {
            Log::Error() << "No <Scene> tag in '" << templatePath.c_str() << "'.\n";
            continue;
        }
        nGroup* group = nullptr;
        // The host keeps its name: only the group is named after the template.
        if (!LoadSceneFromNml(kInstanceLoadMask, SceneLoadRuntime, this, tag, &group) || !group)
            continue;
        group->SetName(templatePath.c_str());
        instance->SetInstancedGroup(group);
        if (nItem* part = instance->GetItem())
        {
            // A DoNotParent instance has its matrix refreshed and then baked into the group;
            // otherwise the instance becomes the group's root and moves it.
            if (instance->GetDoNotParent())
            {
                part->Update();
                group->OffsetMatrix(part->GetMatrix());
            }
            else
                group->SetRootItem(instance);
        }
        std::vector<std::string> below = chain;
        // The instances this template brings in carry the chain with this template added.
        below.push_back(templatePath);
        for (auto* node = group->GetMembers().GetHead(); node; node = node->next)
        {
            if (node->value && node->value->GetItemType() == nMItem::ItemTypeInstance)
                pending.push_back({nSharedPtr<nMItem>(node->value), below});
        }
    }
}

nRenderData* nScene::GetSkyResource(SkyResource which) const
{
    // Any index out of range gives null instead of reading past m_sky.
    return which >= 0 && which < SkyResourceCount ? m_sky[which].Get() : nullptr;
}

void nScene::ReleaseSkyResources()
{
    for (nSharedPtr<nRenderData>& resource : m_sky)
        resource = nullptr;
}

void nScene::RenderSetup(nResourceFactories* factories, bool items)
{
    Log::Out() << "Scene '" << m_name << "' render setup...\n";
    // Released even with no factory, so the scene then draws no sky.
    ReleaseSkyResources();
    nRenderResourceFactory* render = factories ? factories->GetRendererFactory() : nullptr;
    if (render)
    {
        // An empty path asks for nothing: a factory given "" loads its
        // fallbacks, and every scene would draw a sky.
        auto texture = [render](const nString& path) -> nRenderData* {
            return path.IsTextEmpty() ? nullptr : render->LoadTexture(path.GetText(), false, nullptr);
        };
        m_sky[SkyShader] = skyShader.IsTextEmpty() ? nullptr : render->LoadShader(skyShader.GetText(), false, nullptr);
        m_sky[SkyLayer0] = texture(skyLayers[0]);
        m_sky[SkyLayer1] = texture(skyLayers[1]);
        m_sky[SkyRadiance] = texture(radianceMap);
        m_sky[SkyIrradiance] = texture(irradianceMap);
    }
    // With items false, only the sky is loaded.
    if (!items)
        return;
    for (auto* node = m_items.GetHead(); node; node = node->next)
    {
        if (nItem* part = node->value ? node->value->GetItem() : nullptr)
            part->RenderSetup(factories);
    }
}

namespace {

// The items as they stand when a walk starts, each held for the walk: what
// the callbacks add is set up by whoever adds it.
std::vector<nSharedPtr<nMItem>> Snapshot(const nSharedList<nMItem*>& items)
{
    // Held references keep each item alive even if a callback removes it from m_items during the
    // walk.
    std::vector<nSharedPtr<nMItem>> out;
    out.reserve(items.GetCount());
    for (auto* node = items.GetHead(); node; node = node->next)
    {
        if (node->value)
            out.emplace_back(node->value);
    }
    return out;
}

} // namespace

void nScene::Setup(nSceneLoadMode mode)
{
    Log::Headline() << "Setup scene '" << m_name << "'.\n";
    nSharedPtr<nScene> hold(this);
    m_event->OnSetup(this);
    // With SceneLoadNoDefaultCamera, the items are set up with no physics world.
    nPhysicWorld* world = mode == SceneLoadNoDefaultCamera ? nullptr : m_physicWorld.Get();
    for (const nSharedPtr<nMItem>& item : Snapshot(m_items))
    {
        // Items that a callback has removed from the scene are skipped.
        if (item->GetScene() == this)
            item->Setup(world);
    }
    m_event->OnSetupDone(this);
}

void nScene::Reset()
{
    Log::Headline() << "Reset scene '" << m_name << "'.\n";
    nSharedPtr<nScene> hold(this);
    const std::vector<nSharedPtr<nMItem>> items = Snapshot(m_items);
    // Every location is restored before any item resets, so each reset sees the others already
    // back in place.
    for (const nSharedPtr<nMItem>& item : items)
    {
        if (item->GetScene() == this && item->IsLocationRecorded())
            item->RestoreLocation();
    }
    for (const nSharedPtr<nMItem>& item : items)
    {
        if (item->GetScene() == this)
            item->Reset();
    }
    m_event->OnReset(this);
    m_evaluateTotal = Bv::Time();
    m_renderTotal = Bv::Time();
    // A pending end request is dropped, so the scene runs again after a reset.
    m_flags &= ~uint32_t(FlagEndRequested);
}

void nScene::SetScriptGlobals(nScriptVM* vm)
{
    // With no VM given, the scene's own VM is used; a missing or closed VM sets nothing.
    if (!vm)
        vm = m_vm.Get();
    if (!vm || !vm->IsOpen())
        return;
    vm->SetSlot("g_scene", nScriptValue(static_cast<void*>(this), objectTypeScene3d), nullptr);
    vm->SetSlot("g_clock_fq", nScriptValue(int(Bv::TimeSource::GetTickFrequency())), nullptr);
}

bool PreloadSceneResources(const char* path, nRenderResourceFactory* factory)
{
    Log::Headline() << "Preloading scene '" << (path ? path : "") << "' resources.\n";
    nMetaFile document;
    // Only a file that fails to load gives false; a file with no items, or a null factory, gives
    // true with nothing loaded.
    if (!nMetaFile::Load(path, document, true))
        return false;
    const nMetaTag* items = document.GetTag("Scene:Items;");
    if (!items || !factory)
        return true;
    for (const nMetaTag* child : items->GetChildren())
    {
        // Only MObject items whose geometry is a string are loaded; other tags and types are
        // skipped.
        if (!child || child->GetName() != "MObject")
            continue;
        const nMetaTag* geometry = child->GetTag("Object:Geometry;");
        const char* text = nullptr;
        if (geometry && geometry->GetType() == nVariant::TypeString && geometry->GetValue().GetString(text) && text)
        {
            // Loaded for the factory's cache only.
            nRenderData* loaded = factory->LoadGeometry(text, false, nullptr);
            (void)loaded;
        }
    }
    return true;
}
