#pragma once

#include "core/nSharedPtr.h"
#include "scene/nIUIFontCache.h"
#include "scene/nSceneSubsystems.h"
#include "ui/nUIFontCache.h"
#include "ui/nUIScene.h"

// What a 3D scene holds as its 2D overlay: the scene owns this holder, the
// holder one reference on the UI scene, so scripts and widgets may keep the
// UI scene for as long as they hold it.
class nUISceneOwner : public nIUIScene
{
public:
    explicit nUISceneOwner(nUIScene* scene) : scene(scene) {}

    nUIScene* GetScene() const { return scene.Get(); }

    void SetClock(Bv::Clock* clock) override { scene->SetClock(clock); }
    void Update() override { scene->Update(); }
    void Clear() override { scene->Clear(); }
    void OnSetup() override { scene->OnSetup(); }
    void OnReset() override { scene->OnReset(); }
    void Render(nRenderer* renderer, nQuadBatch* batch) override { scene->Render(renderer, batch); }
    void DrawGlobalFade() override { scene->DrawGlobalFade(); }
    bool LoadFromTag(const nMetaTag* root) override { return scene->LoadFromTag(root); }
    void ClearCommands() override { scene->ClearCommands(); }
    int GetWindowCount() const override { return scene->GetWindowCount(); }
    void RenderSetup(nResourceFactories* factories) override { scene->RenderSetup(factories); }
    nSharedObject* GetScriptObject() override { return scene.Get(); }
    void SetName(const char* name) override { scene->SetName(name); }
    const char* GetName() const override { return scene->GetName(); }
    void SetLayerOffset(float x, float y) override { scene->SetLayerOffset(x, y); }

private:
    nSharedPtr<nUIScene> scene;
};

// What a project holds as its font cache: one reference on the cache.
class nUIFontCacheOwner : public nIUIFontCache
{
public:
    explicit nUIFontCacheOwner(nUIFontCache* cache) : cache(cache) {}

    nUIFontCache* GetCache() const { return cache.Get(); }

    nSharedObject* LoadFont(const char* path, const char* alias) override { return cache->LoadFont(path, alias); }
    void DeleteAlias(const char* alias) override { cache->DeleteAlias(alias); }
    nSharedObject* FindFont(const char* alias) const override { return cache->FindFont(alias); }

private:
    nSharedPtr<nUIFontCache> cache;
};

// Scene makers that add real UI scenes to another set of makers (the script
// runtime's), passing every other request on to it.
class nUISceneSubsystems : public nSceneSubsystems
{
public:
    // inner is borrowed and may be null (no script parts).
    explicit nUISceneSubsystems(nSceneSubsystems* inner) : inner(inner) {}

    nISceneEvent* NewSceneEvent(nScene* scene, nScriptVM* vm) override;
    nIItemEvent* NewItemEvent(nMItem* item, nScriptVM* vm) override;
    nScriptedObject* NewSceneScriptedObject(nScene* scene, nScriptVM* vm) override;
    nScriptedObject* NewItemScriptedObject(nMItem* item, nScriptVM* vm) override;
    nIUIScene* NewUIScene(nScene* scene, nScriptVM* vm) override;
    nIUIFontCache* NewUIFontCache() override;

private:
    nSceneSubsystems* inner; // borrowed, may be null
};
