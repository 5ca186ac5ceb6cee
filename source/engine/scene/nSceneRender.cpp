// The scene's frame for the renderer, its statistics text and its content
// dump.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "core/Log.h"
#include "core/TimeSource.h"
#include "core/nMatrix4.h"
#include "core/nSharedPtr.h"
#include "physics/nPhysicWorld.h"
#include "scene/nIRenderableSet.h"
#include "scene/nItem.h"
#include "scene/nLight.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "video/nIRendererEnvironment.h"
#include "video/nIViewItem.h"
#include "video/nRenderData.h"
#include "video/nRenderable.h"
#include "video/nRenderer.h"

using Bv::Log;

namespace {

// What the renderer reads of the scene while it draws it.
class SceneEnvironment : public nIRendererEnvironment
{
public:
    explicit SceneEnvironment(nScene& scene) : m_scene(scene) {}

    // Reads the scene's fields live on each call, so changes made during a frame reach the
    // renderer.
    float GetTimeOfDay() override { return m_scene.timeOfDay; }
    nRenderShader* GetSkyShader() override
    {
        return static_cast<nRenderShader*>(m_scene.GetSkyResource(nScene::SkyShader));
    }
    bool GetSkyLayers(nRenderTexture*& layer0, nRenderTexture*& layer1) override
    {
        Assign(layer0, m_scene.GetSkyResource(nScene::SkyLayer0));
        Assign(layer1, m_scene.GetSkyResource(nScene::SkyLayer1));
        // The layers count as a sky only in pairs: one layer alone still fills its slot but gives
        // false.
        return layer0 && layer1;
    }
    nColor GetBackgroundColor() override { return m_scene.backgroundColor; }
    // For example a colour of (0.5, 0.5, 0.5) at intensity 2 gives (1, 1, 1).
    nColor GetAmbientColor() override { return m_scene.ambientColor * m_scene.ambientIntensity; }
    void GetEnvironmentMaps(nRenderTexture*& radiance, nRenderTexture*& irradiance) override
    {
        Assign(radiance, m_scene.GetSkyResource(nScene::SkyRadiance));
        Assign(irradiance, m_scene.GetSkyResource(nScene::SkyIrradiance));
    }
    // A camera that does not implement nIViewItem gives the renderer no view item.
    nIViewItem* GetViewItem() override { return dynamic_cast<nIViewItem*>(m_scene.GetCurrentCamera()); }
    // Distances that are not finite are kept as set but give no fog.
    bool IsFogEnabled() override
    {
        // A far distance of zero or below also turns fog off, whatever the near distance.
        return std::isfinite(m_scene.fogNear) && std::isfinite(m_scene.fogFar) && m_scene.fogFar > 0.0f;
    }
    bool GetFog(nColor& color, float& nearDistance, float& farDistance) override
    {
        color = m_scene.fogColor;
        nearDistance = m_scene.fogNear;
        farDistance = m_scene.fogFar;
        return IsFogEnabled();
    }
    void RenderUser() override { m_scene.GetEvent()->OnRenderUser(&m_scene); }
    bool HasRenderUser() override { return m_scene.GetEvent()->HasRenderUser(&m_scene); }
    void CollectLights(nRenderLightList& out) override
    {
        // Only active lights whose item is a render light are listed; the list is cleared first,
        // so nothing from an earlier call stays.
        out.Clear();
        for (auto* node = m_scene.GetLights().GetHead(); node; node = node->next)
        {
            nMItem* light = node->value;
            if (!light || !m_scene.IsItemActive(light))
                continue;
            if (auto* part = dynamic_cast<nIRenderLight*>(light->GetItem()))
                out.InsertAfter(part, nullptr);
        }
    }

private:
    static void Assign(nRenderTexture*& slot, nRenderData* value)
    {
        // Takes the new reference before releasing the old one, so putting a texture back into the
        // slot that already holds it never drops it to zero.
        auto* texture = static_cast<nRenderTexture*>(value);
        if (texture)
            texture->AddRef();
        nSharedObject::Release(slot);
        slot = texture;
    }

    nScene& m_scene;
};

float Milliseconds(const Bv::Time& t)
{
    // For example 1 second and 500000000 nanoseconds give 1000 + 500 = 1500 ms.
    return float(t.seconds) * 1000.0f + float(t.nanoseconds) * 0.000001f;
}

void AddElapsed(Bv::Time& total, const Bv::Time& mark)
{
    Bv::Time now;
    Bv::TimeSource::GetTime(now);
    // Adds the time passed since mark to a running total, which keeps growing until the statistics
    // are reset.
    total += now - mark;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// A culling system that draws itself is queued whole; the plain list stands
// for no culling, so its renderables go one by one and cull themselves,
// except those the scene queues itself (emitters and terrains), given
// sorted.
void QueueSet(nRenderer* renderer, nIRenderableSet* set, const nRenderable* const* own, size_t ownCount)
{
    if (!set)
        return;
    // A set drawn as a whole is queued once and its members are not visited.
    if (nRenderable* whole = set->GetDrawnWhole())
    {
        renderer->AddToQueue(whole);
        return;
    }
    const std::vector<nRenderable*>* members = set->GetMembers();
    if (!members)
        return;
    for (nRenderable* renderable : *members)
    {
        // The binary search relies on own being sorted with this same std::less, as
        // PushRenderables does.
        if (renderable &&
            (ownCount == 0 || !std::binary_search(own, own + ownCount, renderable, std::less<const nRenderable*>())))
            renderer->AddToQueue(renderable);
    }
}

} // namespace

nIRendererEnvironment* nScene::GetRendererEnvironment()
{
    // Made on the first request and kept after that; Render builds a separate environment of its
    // own for each call.
    if (!m_environment.Get())
        m_environment = new SceneEnvironment(*this);
    return m_environment.Get();
}

void nScene::Render(nRenderer* renderer)
{
    if (!renderer)
        return;
    // The event handlers may release the scene; this hold keeps it alive until the frame is done.
    nSharedPtr<nScene> hold(this);
    SceneEnvironment environment(*this);
    // The environment lives on this stack frame, so it is detached below before the call returns.
    renderer->SetEnvironment(&environment);
    m_event->OnRender(this);
    // A renderless scene still sends its render events; it only queues and draws nothing.
    if (!(m_flags & FlagRenderless))
    {
        PushRenderables(renderer);
        if (renderer->BeginDrawList())
        {
            renderer->RenderList();
            renderer->EndDrawList();
        }
        // The queue is emptied even when the draw list could not begin, so nothing carries over
        // into the next frame.
        renderer->ResetQueue();
    }
    renderer->SetEnvironment(nullptr);
    m_event->OnRenderDone(this);
}

void nScene::RenderFrame(nRenderer* renderer, nQuadBatch* quads)
{
    // Keeps the scene alive between the two passes, since handlers in Render may release it.
    nSharedPtr<nScene> hold(this);
    Render(renderer);
    RenderUI(renderer, quads);
}

void nScene::RenderUI(nRenderer* renderer, nQuadBatch* quads)
{
    // The event's scripts may let the scene go.
    nSharedPtr<nScene> hold(this);
    if (nIUIScene* ui = GetUIScene())
        ui->Render(renderer, quads);
    m_event->OnRenderUIDone(this);
    // The interface's scripts may have detached it: asked again.
    if (nIUIScene* ui = GetUIScene())
        ui->DrawGlobalFade();
}

void nScene::PushRenderables(nRenderer* renderer)
{
    // The time from here to the end goes into m_renderTotal, shown as "Send to render".
    Bv::TimeSource::GetTime(m_renderMark);
    for (nMItem* item : m_active)
    {
        // Emitters and terrains are queued directly, and only while they are active, not marked
        // NotQueued and not invisible.
        if (!item || item->HasFlag(nMItem::ItemFlagNotQueued))
            continue;
        const nMItem::ItemType type = item->GetItemType();
        if (type != nMItem::ItemTypeEmitter && type != nMItem::ItemTypeTerrain)
            continue;
        nItem* part = item->GetItem();
        nRenderable* renderable = item->GetRenderable();
        if (part && renderable && !part->HasFlag(nItem::FlagInvisible))
            renderer->AddToQueue(renderable);
    }
    // The renderables of every emitter and terrain, which the culling sets
    // must not queue again: sorted in the frame's scratch, counted first so
    // the array is taken once.
    m_frameArena.Reset();
    size_t ownCount = 0;
    // Counts over every item, active or not, so the culling sets also skip emitters and terrains
    // that are inactive.
    for (auto* node = m_items.GetHead(); node; node = node->next)
    {
        const nMItem::ItemType type = node->value ? node->value->GetItemType() : nMItem::ItemTypeNone;
        if (type == nMItem::ItemTypeEmitter || type == nMItem::ItemTypeTerrain)
            ++ownCount;
    }
    // The frame arena was reset just above, so this array is only valid for this frame.
    const nRenderable** own = ownCount ? m_frameArena.NewArray<const nRenderable*>(ownCount) : nullptr;
    if (own)
    {
        size_t filled = 0;
        // The second walk stops at ownCount, so the array is never written past its size.
        for (auto* node = m_items.GetHead(); node && filled < ownCount; node = node->next)
        {
            const nMItem::ItemType type = node->value ? node->value->GetItemType() : nMItem::ItemTypeNone;
            if (type == nMItem::ItemTypeEmitter || type == nMItem::ItemTypeTerrain)
                own[filled++] = node->value->GetRenderable();
        }
        std::sort(own, own + ownCount, std::less<const nRenderable*>());
    }
    else
        ownCount = 0;
    QueueSet(renderer, m_dynamicCulling.Get(), own, ownCount);
    QueueSet(renderer, m_staticCulling.Get(), own, ownCount);
    AddElapsed(m_renderTotal, m_renderMark);
}

void nScene::DrawStatistics(nRenderer* renderer, nRasterFont* const* fonts, float* x, float* y)
{
    if (!renderer || !fonts || !x || !y)
        return;
    const nMatrix4 identity;
    // Identity matrices make the text coordinates screen positions.
    renderer->SetWorldMatrix(identity, &identity);
    renderer->SetViewMatrix(identity, &identity);
    renderer->SetProjectionMatrix(identity);
    const nTextPlacement placement{1, 0};
    const nColor heading(1.0f, 0.9f, 0.0f, 1.0f);
    const nColor text(0.8f, 0.8f, 0.8f, 1.0f);
    auto write = [&](nRasterFont* font, const nColor& color, const char* line) {
        renderer->Write(font, line, x, y, &placement, 1.0f, &color, 0);
    };
    char line[160];
    // fonts[1] writes the heading and fonts[0] the body lines, so the array needs at least two
    // fonts.
    write(fonts[1], heading, "Scene\n\n");
    const uint32_t items = GetItemCount();
    const uint32_t active = GetActiveCount();
    std::snprintf(line, sizeof line, "Content: %d item(s), %d active (%d%%)\n", int(items), int(active),
                  int(items ? active * 100u / items : 100u));
    write(fonts[0], text, line);
    std::snprintf(line, sizeof line, "Evaluate = %0.02f ms\n", double(Milliseconds(m_evaluateTotal)));
    write(fonts[0], text, line);
    std::snprintf(line, sizeof line, "  -> Evaluate = %0.02f ms\n", double(Milliseconds(m_itemEvaluationTotal)));
    write(fonts[0], text, line);
    if (m_physicWorld)
    {
        std::snprintf(line, sizeof line, "  -> Physics = %0.02f ms\n", double(Milliseconds(m_physicWorld->stepTime)));
        write(fonts[0], text, line);
    }
    std::snprintf(line, sizeof line, "Send to render = %0.02f ms\n", double(Milliseconds(m_renderTotal)));
    write(fonts[0], text, line);
    write(fonts[0], text, "\n");
}

void nScene::ResetStatistics()
{
    m_evaluateTotal = Bv::Time();
    m_renderTotal = Bv::Time();
    m_itemEvaluationTotal = Bv::Time();
    // The physics step time is reset here too, so all the figures start from zero together.
    if (m_physicWorld)
        m_physicWorld->stepTime = Bv::Time();
}

void nScene::DumpContent()
{
    Log::Out() << "[V] Dumping scene content\n\n";
    Log::Out() << "[V] Item list (" << GetActiveCount() << " entries):\n";
    for (nMItem* item : m_active)
    {
        if (!item)
            continue;
        // One line per entry, the link part on it.
        Log& log = Log::Out();
        log << "[V]   - '" << item->GetName() << "' (" << item->GetUid() << ")";
        nItem* part = item->GetItem();
        nItem* parent = part ? part->GetParent() : nullptr;
        nMItem* owner = nullptr;
        // The link and the active and invisible flags are printed only when the parent belongs to
        // an item of this scene.
        if (parent && GetItemType(parent, &owner) != nMItem::ItemTypeNone && owner)
        {
            log << "(Linked to '" << owner->GetName() << "' (" << owner->GetUid() << ")), (Active: "
                << YesNo(item->IsActive()) << ", Invisible: " << YesNo(part->HasFlag(nItem::FlagInvisible)) << ")";
        }
        log << "\n";
    }
    Log::Out() << "[V] \n";
}
