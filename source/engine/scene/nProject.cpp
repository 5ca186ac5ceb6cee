/*
 * Runs a project: it publishes the project's globals to the script VM, raises the project script's
 * callbacks, loads 3D and 2D scenes from metadata files into owned instances, and updates and
 * draws them through a z-ordered layer stack. The m_busy flag guards the instance list: while
 * scenes update, draw or are deleted, Open, Setup, Close, Instantiate, Unload, Update and Render
 * log an error and do nothing. Render walks a snapshot of the layers, keyed by pointer and serial,
 * and holds back unloads asked during its walk until the walk ends, so no callback frees a scene
 * while it is drawn. Lookups are linear scans of the instance and layer lists.
 */
#include "scene/nProject.h"

#include <memory>
#include <new>
#include <utility>

#include "core/Log.h"
#include "core/TimeSource.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "physics/nPhysicWorld.h"
#include "platform/Platform.h"
#include "scene/nIProjectFactory.h"
#include "scene/nIUIScene.h"
#include "scene/nScene.h"
#include "scene/nSceneNml.h"
#include "scene/nSceneSubsystems.h"
#include "script/base/ObjectType.h"
#include "script/base/nScriptVM.h"
#include "script/base/nScriptValue.h"
#include "video/nRenderer.h"
#include "video/nResourceFactories.h"

using Bv::Log;

nProjectSceneInstance::nProjectSceneInstance(nScene* owned) : type(Type3D), scene(owned) {}

nProjectSceneInstance::nProjectSceneInstance(nIUIScene* owned) : type(Type2D), uiScene(owned) {}

nProjectSceneInstance::~nProjectSceneInstance()
{
    if (scene)
        scene->SetScriptGlobals(nullptr);
}

nString nProjectSceneInstance::GetName() const
{
    if (scene)
        return scene->GetName();
    // An instance holding neither scene reports "Empty", and FindByPath compares paths against
    // that text too.
    return uiScene ? nString(uiScene->GetName()) : nString("Empty");
}

void* nProjectSceneInstance::GetScriptObject() const
{
    // The pointer is converted to the nSharedObject base first, so scripts receive that base's
    // address rather than the raw nScene address.
    if (scene)
        return static_cast<nSharedObject*>(scene);
    return uiScene ? uiScene->GetScriptObject() : nullptr;
}

nProject::nProject(nScriptVM* vm, nResourceFactories* factories)
    : nScriptUnit(vm, this, objectTypeProject), m_factories(factories)
{
    // Every 2D scene of the project writes with these fonts; the default
    // one is there from the start.
    m_fontCache = nSceneSubsystems::Get()->NewUIFontCache();
    // The font cache is null when the subsystems make none, and then no default font is loaded.
    if (m_fontCache.Get())
        m_fontCache->LoadFont("@core/default.ttf", nullptr);
}

nProject::~nProject()
{
    // Close is refused while busy, for example when the project is destroyed from inside a
    // callback; its instances and layers then remain and are removed below.
    Close();
    // Whatever a refused Close left behind goes now, without scripts.
    m_busy = true;
    DeleteInstances();
    m_busy = false;
    // The factories go before the members: the physics factory, then our
    // reference on the resource factories.
    m_factory.Reset();
    m_factories = nullptr;
}

void nProject::SetFactory(nIProjectFactory* factory)
{
    m_factory = factory;
}

bool nProject::Refused(const char* operation) const
{
    if (!m_busy)
        return false;
    Log::Error() << "Cannot call '" << operation << "' while rendering or evaluating the project scene stack.\n";
    return true;
}

void nProject::Raise(const char* method, void* a, int32_t aType, void* b, int32_t bType)
{
    // Nothing is raised before a script instance exists or while the VM is closed, so callbacks
    // during loading or shutdown are silently skipped.
    if (!GetInstance() || !GetVM() || !GetVM()->IsOpen())
        return;
    // No reference is taken here: the project belongs to whoever made it,
    // and a count going back to zero would delete it mid-session.
    if (!BeginMethodCall(method, nullptr))
        return;
    // Arguments are pushed only when non-null, so a null a with a non-null b passes b as the first
    // argument.
    if (a)
        PushUserPointerArg(a, aType);
    if (b)
        PushUserPointerArg(b, bType);
    Call(nullptr);
}

void nProject::CallScript(const char* method)
{
    Raise(method);
}

bool nProject::Open(nRenderer* renderer, nMixer* mixer, bool projectSession)
{
    if (Refused("nProject::Open"))
        return false;
    nScriptVM* vm = GetVM();
    if (!vm)
    {
        Log::Warning() << "Cannot open script system on project, no VM available.\n";
        return false;
    }
    // The globals are set before the includes and the unit's set-up run, so their code can already
    // read them; both frame times start at 1/60, about 0.0167 s, until SetClockGlobals replaces
    // g_dt_frame.
    vm->SetSlot("g_project", nScriptValue(static_cast<void*>(this), objectTypeProject), nullptr);
    vm->SetSlot("g_factory", nScriptValue(static_cast<void*>(m_factories), objectTypeResourceFactories), nullptr);
    vm->SetSlot("g_render", nScriptValue(static_cast<void*>(renderer), objectTypeRenderer), nullptr);
    vm->SetSlot("g_mixer", nScriptValue(static_cast<void*>(mixer), objectTypeMixer), nullptr);
    vm->SetSlot("g_dt_frame", nScriptValue(1.0f / 60.0f), nullptr);
    vm->SetSlot("g_raw_dt_frame", nScriptValue(1.0f / 60.0f), nullptr);
    vm->SetSlot("g_clock", nScriptValue(0), nullptr);
    // The result of each include is not looked at, so Open goes on to the unit's set-up whatever
    // an include did.
    for (const nString& include : includes)
        vm->ExecuteFile(include.GetText(), nullptr);
    nScriptUnit::Setup();
    nString platform;
    if (Bv::Platform* p = Bv::Platform::Get())
        p->GetName(platform);
    // These two are set only after nScriptUnit::Setup has returned; a platform without a name
    // publishes an empty string.
    vm->SetSlot("g_platform", nScriptValue(platform.GetText() ? platform.GetText() : ""), nullptr);
    vm->SetSlot("g_context_project", nScriptValue(projectSession), nullptr);
    return true;
}

bool nProject::Setup()
{
    if (Refused("nProject::Setup"))
        return false;
    Raise("OnSetup");
    return true;
}

void nProject::DeleteInstances()
{
    // Pending unloads point at instances about to be deleted, so they are dropped first; layers go
    // before instances because each layer points at one.
    m_pendingUnloads.clear();
    for (nAutoPtr<nProjectLayer>& layer : m_layers)
    {
        if (GetVM())
            GetVM()->InvalidateObject(layer.Get());
        layer.Reset();
    }
    m_layers.clear();
    // Taken off the list before deletion (at the end of each turn): scripts
    // run by the deletion see a list without them.
    while (!m_instances.empty())
    {
        // The moved-out pointer is a local of this turn: the instance is deleted when the turn
        // ends, after it is off the list and after the VM has invalidated it.
        const nAutoPtr<nProjectSceneInstance> instance = std::move(m_instances.front());
        m_instances.erase(m_instances.begin());
        if (GetVM())
            GetVM()->InvalidateObject(instance.Get());
    }
}

void nProject::Close()
{
    if (Refused("nProject::Close"))
        return;
    // OnClose runs while every instance and layer still exists, so the script can still reach
    // them.
    Raise("OnClose");
    // Scenes' "OnDelete" scripts run as the scenes go: they may not load or
    // unload while the list is emptied.
    m_busy = true;
    DeleteInstances();
    m_busy = false;
    // Clearing the script path and class name and releasing the instance leaves Raise with no
    // script, so later callbacks do nothing until the project is opened again.
    SetScriptPath("");
    SetClassName("");
    quitFlags = 0;
    ReleaseInstance();
}

void nProject::New()
{
    // If Close is refused, the name and lists below are still reset while the instances stay;
    // authors, description and notice keep their values either way.
    Close();
    name = "New Project";
    includes.Clear();
    searchPaths.Clear();
}

nProjectSceneInstance* nProject::FindSceneInstance(const char* sceneName) const
{
    for (nProjectSceneInstance* instance : m_instances)
    {
        // 2D instances are skipped, so a UI scene is never returned here even when its name
        // matches.
        if (instance->type != nProjectSceneInstance::Type3D || !instance->scene)
            continue;
        const nString& own = instance->scene->GetName();
        if (sceneName ? own == sceneName : own.IsTextEmpty())
            return instance;
    }
    return nullptr;
}

nProjectSceneInstance* nProject::FindSceneInstanceByScene(const void* scene) const
{
    for (nProjectSceneInstance* instance : m_instances)
    {
        // A null scene matches nothing; otherwise either the 3D or the 2D pointer may match.
        if (scene && (instance->scene == scene || instance->uiScene == scene))
            return instance;
    }
    return nullptr;
}

nProjectSceneInstance* nProject::FindByPath(const char* path) const
{
    for (nProjectSceneInstance* instance : m_instances)
    {
        if (instance->GetName() == path)
            return instance;
    }
    return nullptr;
}

nProjectSceneInstance* nProject::Instantiate(const char* path)
{
    if (Refused("nProject::Instantiate"))
        return nullptr;
    // A null path is rejected before FindByPath, which would compare it against each name.
    if (!path)
        return nullptr;
    // 2D instances are found too: a path instantiated twice is read once.
    if (nProjectSceneInstance* found = FindByPath(path))
        return found;
    // m_instantiating holds the chain of paths currently being built; a nested request for any of
    // them is refused, while a nested request for a different path goes ahead.
    for (const nString& building : m_instantiating)
    {
        if (building == path)
        {
            Log::Error() << "Cannot instantiate scene '" << path << "' from its own set-up.\n";
            return nullptr;
        }
    }
    Log::Headline() << "Project instantiating scene '" << path << "'.\n";
    nMetaFile document;
    if (!nMetaFile::Load(path, document, true))
    {
        Log::Error() << "Could not instantiate scene '" << path << "', file not found.\n";
        return nullptr;
    }
    // The root found is the one read.
    const nMetaTag* scene = document.GetTag("Scene");
    // When a file holds both roots, the 3D "Scene" tag wins and "UIScene" is not read.
    const nMetaTag* ui = scene ? nullptr : document.GetTag("UIScene");
    if (!scene && !ui)
        return nullptr;
    // The path stays on the stack exactly as long as the build, including its set-up scripts,
    // which may call Instantiate again.
    m_instantiating.push_back(nString(path));
    nProjectSceneInstance* instance = scene ? Instantiate3D(path, scene) : Instantiate2D(path, ui);
    m_instantiating.pop_back();
    // The instance is listed only once fully built, so scripts run during its set-up do not find
    // it in the list; a failed build adds nothing.
    if (instance)
        m_instances.emplace_back(instance);
    return instance;
}

nProjectSceneInstance* nProject::Instantiate3D(const char* path, const nMetaTag* root)
{
    Log::Out() << "[V]   Scene is 3D.\n";
    nSharedPtr<nScene> scene(new (std::nothrow) nScene(GetVM()));
    if (!scene.Get())
    {
        Log::Error() << "  Failed to allocate scene object.\n";
        return nullptr;
    }
    // All scenes share the project's clock, so they advance on the same deltas the project
    // publishes.
    scene->SetClock(m_clock.Get());
    // Held by a unique_ptr until the end, so every early return below deletes the half-built
    // instance.
    std::unique_ptr<nProjectSceneInstance> instance(new (std::nothrow) nProjectSceneInstance(scene.Get()));
    if (!instance)
    {
        Log::Error() << "  Failed to allocate project scene instance.\n";
        return nullptr;
    }
    // Without a factory the scene runs without physics.
    if (m_factory)
        scene->SetPhysicWorld(m_factory->CreatePhysicWorld());
    // The reader has said why it read nothing.
    if (!LoadSceneFromNml(SceneLoadAll, SceneLoadRuntime, scene.Get(), root, nullptr))
        return nullptr;
    scene->SetName(path);
    // The project's order, not the viewer's scene session's: the instances
    // and the resources first, then "g_scene" just before the set-up's
    // scripts, which are the first to need it; the project publishes it
    // again before every update of the scene anyway.
    scene->SetupInstances();
    scene->RenderSetup(m_factories, true);
    scene->SetScriptGlobals(nullptr);
    scene->Setup(SceneLoadRuntime);
    scene->Reset();
    return instance.release();
}

nProjectSceneInstance* nProject::Instantiate2D(const char* path, const nMetaTag* root)
{
    Log::Out() << "[V]   Scene is 2D.\n";
    // The user interface makes 2D scenes; without it there are none.
    nIUIScene* scene = nSceneSubsystems::Get()->NewUIScene(nullptr, GetVM());
    if (!scene)
    {
        Log::Error() << "  Failed to allocate scene 2D object.\n";
        return nullptr;
    }
    scene->SetClock(m_clock.Get());
    // Until the instance exists the raw scene has no owner, so a failed allocation deletes it by
    // hand; afterwards the instance's uiScene owns it.
    auto* instance = new (std::nothrow) nProjectSceneInstance(scene);
    if (!instance)
    {
        delete scene;
        Log::Error() << "  Failed to allocate project scene instance.\n";
        return nullptr;
    }
    scene->LoadFromTag(root);
    scene->SetName(path);
    // Sprites draw nothing until their textures are loaded.
    scene->RenderSetup(m_factories);
    scene->OnSetup();
    scene->OnReset();
    return instance;
}

void nProject::Unload(nProjectSceneInstance* instance)
{
    // Null, foreign and already-unloading instances are ignored, so a repeated request during the
    // walk is neither queued twice nor unloaded twice.
    if (Refused("nProject::Unload") || !instance || !HasInstance(instance) || instance->unloading)
        return;
    // Set before the deferral so Render's drawable check stops drawing the instance at once.
    instance->unloading = true;
    // Asked from "OnRenderScene": the layers being walked stay until the
    // walk is over; the instance is not drawn again.
    if (m_walkingLayers)
    {
        m_pendingUnloads.push_back(instance);
        return;
    }
    UnloadNow(instance);
}

void nProject::UnloadNow(nProjectSceneInstance* instance)
{
    // The callback runs while the instance is still listed; it may close the project and delete
    // it, hence the check after it.
    Raise("OnUnloadScene", instance, objectTypeProjectScene);
    if (!HasInstance(instance))
        return;
    for (size_t i = 0; i < m_layers.size();)
    {
        // After an erase the index stays, since the next layer has moved into slot i.
        if (m_layers[i]->instance == instance)
        {
            if (GetVM())
                GetVM()->InvalidateObject(m_layers[i].Get());
            m_layers[i].Reset();
            m_layers.erase(m_layers.begin() + std::ptrdiff_t(i));
        }
        else
            ++i;
    }
    nAutoPtr<nProjectSceneInstance> owned;
    // The instance is moved out of the list before deletion, so scripts run by its destructor see
    // the list without it.
    for (size_t i = 0; i < m_instances.size(); ++i)
    {
        if (m_instances[i] == instance)
        {
            owned = std::move(m_instances[i]);
            m_instances.erase(m_instances.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    if (GetVM())
        GetVM()->InvalidateObject(instance);
    // Busy during deletion so the scene's delete scripts cannot load or unload; the earlier value
    // is restored rather than cleared, so an outer busy guard is kept.
    const bool wasBusy = m_busy;
    m_busy = true;
    owned.Reset();
    m_busy = wasBusy;
}

nProjectLayer* nProject::AddLayer(nProjectSceneInstance* instance, float zOrder)
{
    // The instance is not checked against the list and may be null; such a layer is listed but
    // never drawn.
    auto* layer = new (std::nothrow) nProjectLayer;
    if (!layer)
    {
        Log::Error() << "Failed to allocate a new project scene layer.\n";
        return nullptr;
    }
    layer->instance = instance;
    layer->zOrder = zOrder;
    // Serials start at 1 and only grow, so a new layer allocated at a freed layer's address still
    // differs from it in HasLayer.
    layer->serial = m_nextSerial++;
    m_layers.emplace_back(layer);
    return layer;
}

void nProject::ActivateScene(nProjectSceneInstance* instance, bool active)
{
    if (!instance || !HasInstance(instance))
        return;
    // The callback gets only the instance, not the new state, and runs before the flag changes;
    // the flag is set only if the instance is still listed afterwards.
    Raise("OnActivateScene", instance, objectTypeProjectScene);
    if (HasInstance(instance))
        instance->active = active;
}

bool nProject::HasInstance(const nProjectSceneInstance* instance) const
{
    for (const nProjectSceneInstance* own : m_instances)
    {
        if (own == instance)
            return true;
    }
    return false;
}

bool nProject::HasLayer(const nProjectLayer* layer, uint64_t serial) const
{
    for (const nProjectLayer* own : m_layers)
    {
        if (own == layer && own->serial == serial)
            return true;
    }
    return false;
}

void nProject::ResetStatistics()
{
    for (nProjectSceneInstance* instance : m_instances)
    {
        if (instance->scene)
            instance->scene->ResetStatistics();
    }
}

void nProject::SetClockGlobals()
{
    nScriptVM* vm = GetVM();
    if (!vm)
        return;
    const float frequency = float(Bv::TimeSource::GetTickFrequency());
    // Delta ticks over tick frequency give seconds: 16,667 ticks at 1,000,000 per second gives
    // about 0.0167. g_clock stays in ticks, and a float holds every tick count only up to 2^24.
    vm->SetSlot("g_dt_frame", nScriptValue(float(m_clock->GetDeltaTicks()) / frequency), nullptr);
    vm->SetSlot("g_clock", nScriptValue(float(m_clock->GetTotalTicks())), nullptr);
}

void nProject::Update()
{
    if (Refused("nProject::Update"))
        return;
    // OnUpdate runs before m_busy is set, so the project script may still load and unload scenes;
    // scene scripts run after it are refused.
    Raise("OnUpdate");
    m_busy = true;
    // The list cannot change while busy: scene scripts are refused.
    for (nProjectSceneInstance* instance : m_instances)
    {
        if (!instance->active)
            continue;
        if (instance->scene)
        {
            // Each 3D scene republishes its globals just before its update, since every scene
            // writes the same names into the shared VM.
            instance->scene->SetScriptGlobals(nullptr);
            instance->scene->Update();
        }
        else if (instance->uiScene)
            instance->uiScene->Update();
    }
    m_busy = false;
}

// Neighbour swaps until a pass swaps nothing: stable, and a NaN z order
// never compares smaller, so it stays where it is.
void nProject::SortLayers()
{
    for (bool swapped = true; swapped;)
    {
        swapped = false;
        for (size_t i = 0; i + 1 < m_layers.size(); ++i)
        {
            // The test keeps larger z orders first: [1, 3, 2] becomes [3, 1, 2] then [3, 2, 1] in
            // the first pass, and the second pass swaps nothing and ends the loop.
            if (m_layers[i]->zOrder < m_layers[i + 1]->zOrder)
            {
                std::swap(m_layers[i], m_layers[i + 1]);
                swapped = true;
            }
        }
    }
}

void nProject::Render(nRenderer* renderer)
{
    if (Refused("nProject::Render"))
        return;
    // Sorting happens before OnRender and the snapshot after it, so layers added by OnRender are
    // drawn this frame in the order they were added, unsorted, after the sorted ones.
    SortLayers();
    Raise("OnRender");
    struct Entry
    {
        nProjectLayer* layer;
        uint64_t serial;
    };
    // "OnRenderScene" may add layers or close the project: walk a snapshot
    // and draw only what survives the callback. Unloads it asks for wait
    // for the walk's end.
    std::vector<Entry> snapshot;
    snapshot.reserve(m_layers.size());
    for (nProjectLayer* layer : m_layers)
        snapshot.push_back({layer, layer->serial});
    // Every condition can be changed by a callback: the layer's presence and serial, its instance,
    // the instance's listing, active flag and unloading flag.
    auto drawable = [this](const Entry& entry, const nProjectSceneInstance* instance) {
        return HasLayer(entry.layer, entry.serial) && entry.layer->instance == instance && HasInstance(instance) &&
               instance->active && !instance->unloading;
    };
    m_walkingLayers = true;
    for (const Entry& entry : snapshot)
    {
        // Checked before entry.layer is read, since a callback may already have freed that layer.
        if (!HasLayer(entry.layer, entry.serial))
            continue;
        nProjectSceneInstance* instance = entry.layer->instance;
        if (!instance || !drawable(entry, instance))
            continue;
        if (instance->scene)
            Raise("OnRenderScene", instance->GetScriptObject(), objectTypeScene3d, entry.layer, objectTypeProjectLayer);
        else if (instance->uiScene)
            Raise("OnRenderScene", instance->GetScriptObject(), objectTypeScene2d, entry.layer, objectTypeProjectLayer);
        // Checked again because OnRenderScene itself may deactivate, unload or remove what it was
        // given.
        if (!drawable(entry, instance))
            continue;
        // Busy only while the scene draws, so the next layer's OnRenderScene may again add layers
        // or ask for unloads.
        m_busy = true;
        if (nScene* scene = instance->scene)
        {
            // The project's layers draw their interfaces through their own batches.
            scene->RenderFrame(renderer, nullptr);
        }
        else if (instance->uiScene)
            instance->uiScene->Render(renderer, nullptr);
        m_busy = false;
    }
    m_walkingLayers = false;
    std::vector<nProjectSceneInstance*> pending;
    // The queue is swapped out before any OnUnloadScene callback runs; with the walk over, unloads
    // those callbacks ask for run at once instead of being queued.
    pending.swap(m_pendingUnloads);
    for (nProjectSceneInstance* instance : pending)
    {
        // A close during the walk may have taken it already.
        if (HasInstance(instance))
            UnloadNow(instance);
    }
}

void nProject::DrawSceneList(nRasterFont** fonts, float& x, float& y, nRenderer* renderer)
{
    if (!renderer || !fonts)
        return;
    // Identity world, view and projection matrices, so x and y are passed to Write untransformed.
    const nMatrix4 identity;
    renderer->SetWorldMatrix(identity, &identity);
    renderer->SetViewMatrix(identity, &identity);
    renderer->SetProjectionMatrix(identity);
    const nTextPlacement placement{1, 0};
    // Write advances x and y through the references, so each line starts below the previous one;
    // fonts[0] and fonts[1] are both used, so the array needs at least two fonts.
    auto write = [&](nRasterFont* font, const nColor& color, const char* text) {
        renderer->Write(font, text, &x, &y, &placement, 1.0f, &color, 0);
    };
    const nColor white(1.0f, 1.0f, 1.0f, 1.0f);
    int active = 0;
    for (nProjectSceneInstance* instance : m_instances)
        active += instance->active ? 1 : 0;
    char line[512];
    std::snprintf(line, sizeof line, "Scene list (%d instantiated, %d active):\n\n", int(m_instances.size()), active);
    write(fonts[1], nColor(1.0f, 0.8f, 0.0f, 1.0f), line);
    write(fonts[1], white, "Layer stack:");
    // The layers are listed back to front, so after a Render's sort the layer drawn last, the
    // smallest z order, comes first.
    for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it)
    {
        nProjectLayer* layer = *it;
        const nString text = layer->instance ? layer->instance->GetName() : nString("No Instance");
        // Lines longer than the 512-character buffer are cut short by snprintf.
        std::snprintf(line, sizeof line, "  -> %s\n", text.GetText() ? text.GetText() : "");
        write(fonts[0], white, line);
    }
    write(fonts[0], white, "\n");
    // The instance sections are indented 16 units, and x is restored at the end so the caller's
    // column is unchanged.
    x += 16.0f;
    for (nProjectSceneInstance* instance : m_instances)
    {
        if (!instance->active)
            continue;
        const nString text = instance->GetName();
        std::snprintf(line, sizeof line, "Scene instance '%s':\n\n", text.GetText() ? text.GetText() : "");
        write(fonts[0], white, line);
        if (instance->scene)
            instance->scene->DrawStatistics(renderer, fonts, &x, &y);
        else if (instance->uiScene)
        {
            write(fonts[1], nColor(0.75f, 0.5f, 1.0f, 1.0f), "Scene 2D:\n\n");
            std::snprintf(line, sizeof line, "Window count = %d\n\n", instance->uiScene->GetWindowCount());
            write(fonts[0], nColor(1.0f, 1.0f, 0.0f, 1.0f), line);
        }
    }
    x -= 16.0f;
}
