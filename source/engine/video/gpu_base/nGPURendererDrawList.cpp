/*
 * Builds and draws one frame's lists of renderables. BeginDrawList resets the frame arena and
 * begins the forward pass. RenderList collects items, expands them into primitives in opaque,
 * blended and frame-buffer buckets, sorts each bucket by material and display list, and turns the
 * buckets into records that ReplayPass later draws. Replay keeps a binding cache of program, list,
 * material, item and opacity, plus the render state it has set, so only what changes between
 * records reaches the device; both are reset around each run and put back afterwards. EndDrawList
 * copies the result to the window.
 */
#include <algorithm>
#include <vector>

#include "platform/Platform.h"
#include "video/gpu_base/nDrawRecord.h"
#include "video/gpu_base/nGPUDisplayList.h"
#include "video/gpu_base/nGPUFBO.h"
#include "video/gpu_base/nGPUGeometry.h"
#include "video/gpu_base/nGPUMaterial.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/gpu_base/nGPURenderer.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/gpu_base/nGPUShaderBinding.h"
#include "video/nIRenderItem.h"
#include "video/nIRendererEnvironment.h"
#include "video/nIViewItem.h"

// The frame's draw lists: collecting, bucketing, sorting and drawing with
// the binding cache.

namespace {

const nColor kMarkerColor(1.0f, 1.0f, 1.0f, 1.0f);

using SortPair = nGPUSortScratch::Pair;

// Stable least-significant-digit radix sort on the 32-bit keys: four
// counting passes of one byte each, ping-ponging between the two arrays.
void RadixSortKeys(std::vector<SortPair>& pairs, std::vector<SortPair>& scratch)
{
    // Counting sort per byte: the counts become starting offsets by a running sum, so counts {2,
    // 0, 3} give offsets {0, 2, 2}, and the scatter keeps equal keys in input order.
    const size_t count = pairs.size();
    scratch.resize(count);
    SortPair* source = pairs.data();
    SortPair* target = scratch.data();
    for (uint32_t shift = 0; shift < 32; shift += 8)
    {
        uint32_t offsets[256] = {};
        for (size_t i = 0; i < count; ++i)
            ++offsets[(source[i].key >> shift) & 0xFF];
        uint32_t total = 0;
        for (uint32_t& offset : offsets)
        {
            const uint32_t n = offset;
            offset = total;
            total += n;
        }
        for (size_t i = 0; i < count; ++i)
            target[offsets[(source[i].key >> shift) & 0xFF]++] = source[i];
        // After an even number of passes the sorted data sits in pairs again, so no final copy is
        // needed.
        std::swap(source, target);
    }
    // Four passes end in the array they started from.
}

// Indices in first-seen order, so equal inputs give equal keys from run to
// run (addresses would not). An open-addressing table: a sort looks up every
// primitive twice, and a node-based map cost more than the sort itself. The
// table is borrowed, emptied at the start and kept at its size.
class FirstSeenIndex
{
public:
    // Empties every slot without shrinking the table, so indices restart from zero for each bucket
    // sorted.
    explicit FirstSeenIndex(std::vector<nGPUSortScratch::Slot>& slots) : m_slots(slots)
    {
        std::fill(m_slots.begin(), m_slots.end(), Slot());
    }

    uint32_t operator()(const void* value)
    {
        // Runs of the same value, which sorted and collected lists have often, skip the probe.
        if (value == m_last && m_lastIndex != kNone)
            return m_lastIndex;
        // Grows before an insert could fill more than half the table: at 64 slots a lookup made
        // with 32 values already in grows it to 128.
        if ((m_used + 1) * 2 > m_slots.size())
            Grow();
        const size_t mask = m_slots.size() - 1;
        size_t i = Hash(value) & mask;
        // Linear probing; the mask wraps the index because the size stays a power of two from 64
        // up.
        while (m_slots[i].key && m_slots[i].key != value)
            i = (i + 1) & mask;
        if (!m_slots[i].key)
        {
            m_slots[i] = {value, m_used++};
        }
        m_last = value;
        // Beyond 16 bits the key cannot tell values apart: they share the
        // last index and only stay in collection order.
        m_lastIndex = std::min(m_slots[i].index, 0xFFFFu);
        return m_lastIndex;
    }

private:
    using Slot = nGPUSortScratch::Slot;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Scrambles the address bits so aligned addresses, whose low bits are all alike, spread over
    // the table.
    static size_t Hash(const void* value)
    {
        uint64_t x = uint64_t(uintptr_t(value));
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ull;
        return size_t(x ^ (x >> 32));
    }
    void Grow()
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        // Doubles the table and reinserts every used slot, since positions depend on the mask.
        m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot());
        const size_t mask = m_slots.size() - 1;
        for (const Slot& slot : old)
            if (slot.key)
            {
                size_t i = Hash(slot.key) & mask;
                while (m_slots[i].key)
                    i = (i + 1) & mask;
                m_slots[i] = slot;
            }
    }

    std::vector<Slot>& m_slots;
    uint32_t m_used = 0;
    const void* m_last = nullptr;
    uint32_t m_lastIndex = kNone;
};

// Items lie apart in memory and a record reads their opacity and matrices:
// the item some slots ahead is fetched while the record is made.
constexpr uint32_t kItemAhead = 8;

// The material a primitive draws with, by its kind; other kinds, or a kind whose source is
// missing, give null.
nGPUMaterial* MaterialOf(const nGPURenderPrimitive& primitive)
{
    if (primitive.kind == PrimitiveGeometry && primitive.displayList)
        return static_cast<nGPUMaterial*>(primitive.displayList->GetMaterial());
    if (primitive.kind == PrimitiveTerrain && primitive.terrain)
        return static_cast<nGPUMaterial*>(primitive.terrain->material);
    if (primitive.kind == PrimitiveParticles && primitive.particles)
        return static_cast<nGPUMaterial*>(primitive.particles->GetParticleMaterial());
    return nullptr;
}

} // namespace


// A frame-buffer material goes to its own bucket even when it blends; otherwise a blend operation
// or an opacity under one picks the blended bucket, so opacity 0.5 with no blend operation is
// blended.
nGPUBucket nGPURenderer::ChooseBucket(const nRenderMaterial* material, float opacity)
{
    if (material && (material->renderFlags & nRenderFlagUseFramebuffer))
        return BucketFramebuffer;
    if ((material && material->blendOp != nBlendOpNone) || opacity < 1.0f)
        return BucketBlended;
    return BucketOpaque;
}

// Turns each collected renderable into primitives: one per display list that has a material, and
// one for a terrain or a particle system that has a material. The item's opacity takes part in
// picking the bucket. Each bucket is sorted afterwards.
void nGPURenderer::ClassifyPrimitives(nGPUPrimitiveSet& set)
{
    for (nRenderablePrimitive* collected : set.collected)
    {
        if (!collected)
            continue;
        const float opacity = collected->item ? collected->item->GetOpacity() : 1.0f;
        if (collected->kind == PrimitiveGeometry)
        {
            // Every geometry a GPU renderer makes is an nGPUGeometry.
            auto* geometry = static_cast<nGPUGeometry*>(collected->geometry);
            if (!geometry)
                continue;
            for (uint32_t i = 0; i < geometry->GetDisplayListCount(); ++i)
            {
                nGPUDisplayList* list = geometry->GetDisplayList(i);
                if (!list || !list->GetMaterial())
                    continue;
                // A failed allocation pushes null, which drawing skips.
                nGPURenderPrimitive* primitive = set.NewPrimitive();
                if (primitive)
                {
                    primitive->kind = PrimitiveGeometry;
                    primitive->item = collected->item;
                    primitive->displayList = list;
                }
                set.buckets[ChooseBucket(list->GetMaterial(), opacity)].Push(primitive);
            }
        }
        else if (collected->kind == PrimitiveTerrain)
        {
            if (!collected->terrain || !collected->terrain->material)
                continue;
            nGPURenderPrimitive* primitive = set.NewPrimitive();
            if (primitive)
            {
                primitive->kind = PrimitiveTerrain;
                primitive->item = collected->item;
                primitive->terrain = collected->terrain;
            }
            set.buckets[ChooseBucket(collected->terrain->material, opacity)].Push(primitive);
        }
        else if (collected->kind == PrimitiveParticles)
        {
            nRenderMaterial* material =
                collected->particles ? collected->particles->GetParticleMaterial() : nullptr;
            if (!material)
                continue;
            nGPURenderPrimitive* primitive = set.NewPrimitive();
            if (primitive)
            {
                primitive->kind = PrimitiveParticles;
                primitive->item = collected->item;
                primitive->particles = collected->particles;
            }
            set.buckets[ChooseBucket(material, opacity)].Push(primitive);
        }
    }
    // Sorting groups primitives by material and display list, which lets AppendPrimitiveRecords
    // share work between neighbours and the binding cache skip rebinds.
    for (auto& bucket : set.buckets)
        SortPrimitives(bucket, set.sortScratch);
}

void nGPURenderer::SortPrimitives(nGPUPrimitiveBucket& bucket, nGPUSortScratch& scratch)
{
    const uint32_t count = bucket.GetCount();
    // Zero or one primitive is already in order.
    if (count < 2)
        return;
    std::vector<SortPair>& pairs = scratch.pairs;
    pairs.resize(count);
    FirstSeenIndex materialIndex(scratch.materialSlots);
    FirstSeenIndex listIndex(scratch.listSlots);
    for (uint32_t i = 0; i < count; ++i)
    {
        nGPURenderPrimitive* primitive = bucket[i];
        // A null primitive gets the largest key and so sorts to the end of the bucket.
        uint32_t key = 0xFFFFFFFFu;
        if (primitive)
            key = (materialIndex(MaterialOf(*primitive)) << 16) | listIndex(primitive->displayList);
        pairs[i] = {key, primitive};
    }
    RadixSortKeys(pairs, scratch.spare);
    for (uint32_t i = 0; i < count; ++i)
        bucket[i] = pairs[i].primitive;
}

// Starts a frame; the frame arena is reset, so no record from the last frame may be used after
// this.
bool nGPURenderer::BeginDrawList()
{
    Marker("BeginDrawList", kMarkerColor);
    frameArena.Reset();
    // Seconds from the platform's tick counter; it stays zero without a platform or with a tick
    // frequency that is not positive.
    frameTime = 0.0f;
    if (Bv::Platform* platform = Bv::Platform::Get())
    {
        const int32_t frequency = platform->GetTickFrequency();
        if (frequency > 0)
            frameTime = float(double(platform->GetTicks()) / double(frequency));
    }
    pcfRadius = registry.GetFloat("ShadowMapping:PCF:Radius", 1.75f);
    if (environment)
        if (nIViewItem* item = environment->GetViewItem())
        {
            SetViewItem(item);
            ApplyView();
        }
    // Drawing goes to the antialiasing target when antialiasing is on, otherwise to the
    // composition target.
    currentTarget = antialiasing ? antialiasTarget : composeTarget;
    // Only the forward technique begins its pass here: it sets the offscreen target when composing
    // offscreen and clears when there is an environment.
    if (technique == TechniqueForward && (offscreenComposition || environment))
    {
        nDrawPassBegin begin;
        if (offscreenComposition)
        {
            begin.sets |= nDrawPassBegin::SetsTarget;
            begin.target = currentTarget;
        }
        nRenderTexture* layers[2] = {nullptr, nullptr};
        if (environment)
        {
            const bool sky = environment->GetSkyLayers(layers[0], layers[1]);
            nRenderShader* skyShader = environment->GetSkyShader();
            begin.sets |= nDrawPassBegin::SetsClear;
            // The sky is drawn where the depth keeps its clear: the colour
            // is only cleared without one.
            if (!sky && !skyShader)
            {
                const nColor background = environment->GetBackgroundColor();
                begin.clearColor[0] = background.r;
                begin.clearColor[1] = background.g;
                begin.clearColor[2] = background.b;
                begin.clearFlags = ClearColor | ClearDepth;
            }
            else
                begin.clearFlags = ClearDepth;
        }
        // ReleaseTexture is called for both layers, whether they were set or not, once the pass
        // has begun: the layers are only asked for to choose the clear.
        BeginPass(begin);
        ReleaseTexture(layers[0]);
        ReleaseTexture(layers[1]);
    }
    // The frame starts by composing into the first composition texture.
    finalImage = composeTextures[0];
    return true;
}

// Draws the frame in a fixed order: opaque surfaces, sky or deferred lights, blended surfaces,
// frame-buffer materials, user drawing, then fog or the antialiasing resolve and post-processing.
// Statistics count the renderables and the time the list took.
void nGPURenderer::RenderList()
{
    drawingList = true;
    statistics.renderQueueMark = Now();
    Marker("RenderList", kMarkerColor);
    statistics.renderablesProcessed += uint32_t(CollectQueue(frameSet.collected, viewItem, viewItem, false));
    statistics.renderablesDrawn += frameSet.collected.GetCount();
    ClassifyPrimitives(frameSet);

    // The passes submit into the frame's list; it runs where the frame
    // needs what was drawn, and when the frame's passes end.
    OpenFrameList();
    if (technique == TechniqueDeferred)
    {
        // The deferred technique fills the G-buffer with opaque primitives and composes lights
        // only when there is an environment.
        deferredLighting.RenderGBuffer(frameSet.buckets[BucketOpaque]);
        if (environment)
            deferredLighting.ComposeLights();
    }
    else
    {
        RenderListForward(frameSet.buckets[BucketOpaque], PassModeOpaque);
        // The sky follows the opaque primitives, so it fills only the pixels whose depth kept its
        // clear.
        screenPasses.DrawEnvironmentSky();
    }
    RenderListForward(frameSet.buckets[BucketBlended], PassModeBlended);
    // Frame-buffer materials are drawn only when composing offscreen: what came before is run and
    // grabbed into the second composition texture for them to sample.
    if (offscreenComposition && !frameSet.buckets[BucketFramebuffer].IsEmpty())
    {
        // Frame-buffer materials sample what was drawn before them.
        ExecuteFrameList();
        GrabDisplayToTexture(composeTextures[1]);
        RenderListForward(frameSet.buckets[BucketFramebuffer], PassModeOpaque);
    }
    if (environment && environment->HasRenderUser())
    {
        // The user's drawing goes to the device as it comes, after the
        // passes before it.
        CloseFrameList();
        environment->RenderUser();
        OpenFrameList();
    }

    uint32_t width = 1;
    uint32_t height = 1;
    GetOutputSize(width, height);
    // Deferred fog and the forward antialiasing resolve exclude each other; the resolve runs the
    // list first so the blit copies what was drawn.
    if (technique == TechniqueDeferred && environment && environment->IsFogEnabled())
        fogPass.Render();
    else if (technique == TechniqueForward && antialiasing && antialiasTarget && composeTarget)
    {
        nGPURect all;
        all.x1 = int32_t(width);
        all.y1 = int32_t(height);
        ExecuteFrameList();
        antialiasTarget->Blit(composeTarget, all, all, true, true);
    }
    // The post-process chain decides the final image, which becomes the composition target's
    // colour attachment once the list is closed.
    if (offscreenComposition)
        finalImage = postProcessChain.Apply(frameSet.buckets);
    CloseFrameList();
    if (offscreenComposition && composeTarget)
        composeTarget->SetColorAttachment(finalImage);
    // The primitives are cleared only after the list is closed.
    frameSet.Clear();
    if (offscreenComposition)
        BindRenderTarget(composeTarget);
    currentTarget = composeTarget;
    const Bv::Time now = Now();
    statistics.renderQueueTime += now - statistics.renderQueueMark;
    statistics.renderQueueMark = now;
    drawingList = false;
}

// Copies the composed image to the window and puts the first composition texture back as the
// attachment, which is what the next frame starts with.
void nGPURenderer::EndDrawList()
{
    Marker("EndDrawList", kMarkerColor);
    if (offscreenComposition)
    {
        screenPasses.CopyToWindow();
        finalImage = composeTextures[0];
        if (composeTarget)
            composeTarget->SetColorAttachment(composeTextures[0]);
    }
    BindIndexBuffer(nullptr);
    BindVertexBuffer(nullptr, 0);
    // A pending batch is reported complete only here, after the frame's drawing.
    if (pendingBatch)
        OnRegistryMessage(nRegistryMessageBatchComplete, &registry, nullptr);
}

// Draws one bucket in the order it was sorted.
void nGPURenderer::DrawPrimitiveList(nGPUPrimitiveBucket& bucket, const nGPURenderPass& pass)
{
    DrawPrimitiveList(bucket.GetData(), bucket.GetCount(), pass);
}

void nGPURenderer::DrawPrimitiveList(nGPURenderPrimitive* const* primitives, uint32_t count,
                                     const nGPURenderPass& pass)
{
    // The records live until they are replayed.
    nFrameArena::Scope scratch(frameArena);
    // The records come from the frame arena, which BeginDrawList resets; the primitives become
    // records now and are handed to SubmitRecords.
    nDrawRecordList records(frameArena, count);
    AppendPrimitiveRecords(records, primitives, count, pass);
    SubmitRecords(records);
}

// Returns the fixed state a geometry record declares; a state that declares nothing leaves the
// device as the caller set it.
nGPURenderState nGPURenderer::GetRecordState(const nGPURenderPass& pass, const nGPUMaterial* material,
                                             float opacity) const
{
    nGPURenderState state;
    // Only the forward passes own their state; the others draw under what
    // their caller set.
    const bool forwardVariant = pass.variant == int32_t(PassConstant) ||
                                (pass.variant >= int32_t(PassPointLight) && pass.variant <= int32_t(PassSpotLightProjectionShadow));
    if (!forwardVariant || (pass.passMode != PassModeOpaque && pass.passMode != PassModeBlended))
        return state;
    state.declared = nGPURenderState::DeclaresBlend | nGPURenderState::DeclaresDepthMask |
                     nGPURenderState::DeclaresDepthFunc | nGPURenderState::DeclaresCullFace;
    // The opaque base pass only declares its parts, at the values a default state holds, so each
    // is put back to them.
    if (pass.lightPass == LightPassBase && pass.passMode == PassModeOpaque)
    {
        state.declared |= nGPURenderState::DeclaresDepthTest;
        return state;
    }
    state.declared |= nGPURenderState::DeclaresBlendFunc;
    state.blend = true;
    state.depthMask = false;
    // The base pass blends over what is behind it; light passes add their light to it.
    state.destination =
        pass.lightPass == LightPassBase ? nGPUBlendFactor::OneMinusSourceAlpha : nGPUBlendFactor::One;
    if (pass.lightPass == LightPassLight)
        state.depthFunc = nGPUDepthFunc::LessEqual;
    // As ApplyMaterialState chooses it: a translucent item blends by alpha.
    uint32_t blendOp = material ? material->blendOp : nBlendOpNone;
    if (blendOp == nBlendOpNone && opacity < 1.0f)
        blendOp = nBlendOpAlpha;
    if (pass.passMode == PassModeBlended && blendOp == nBlendOpAdd)
    {
        const bool fog = environment && environment->IsFogEnabled();
        // Additive blending weighs the source by alpha only when fog is on.
        state.source = fog ? nGPUBlendFactor::SourceAlpha : nGPUBlendFactor::One;
        state.destination = nGPUBlendFactor::One;
    }
    return state;
}

// Fills a geometry record from scratch and returns whether a program was found; a negative variant
// or a material without a material shader gives none. The record always covers the whole index
// range of the list.
bool nGPURenderer::FillGeometryRecord(nDrawRecord& record, nGPUDisplayList* list, nIRenderItem* item,
                                      const nGPURenderPass& pass) const
{
    nDrawItemPayload& payload = record.Item();
    record.kind = nDrawRecordKind::Geometry;
    record.pass = pass;
    payload.item = item;
    payload.displayList = list;
    payload.material = static_cast<nGPUMaterial*>(list ? list->GetMaterial() : nullptr);
    nGPUMaterialShader* materialShader = payload.material ? payload.material->GetMaterialShader() : nullptr;
    // Every program a GPU renderer makes is an nGPUShader.
    record.program = materialShader && pass.variant >= 0
                         ? static_cast<nGPUShader*>(materialShader->GetVariant(uint32_t(pass.variant)))
                         : nullptr;
    payload.opacity = item ? item->GetOpacity() : 1.0f;
    record.state = GetRecordState(pass, payload.material, payload.opacity);
    payload.firstIndex = 0;
    payload.indexCount = list ? list->GetIndexCount() : 0;
    return record.program != nullptr;
}

// Copies the item's matrices into the record, so replay does not ask the item again.
void nGPURenderer::CopyItemMatrices(nDrawItemPayload& payload, const nIRenderItem& item) const
{
    payload.world = item.GetWorldMatrix();
    payload.inverseWorld = item.GetInverseWorldMatrix();
    // Without a view item the velocity inputs see no motion.
    payload.previousWorld = viewItem ? item.GetPreviousWorldMatrix() : nMatrix4::IdentityMatrix;
}

void nGPURenderer::AppendPrimitiveRecords(nDrawRecordList& records, nGPURenderPrimitive* const* primitives,
                                          uint32_t count, const nGPURenderPass& pass)
{
    // One primitive list, empty or not, wherever its records end up in the
    // frame's list: its pages age once before they are looked up, and it
    // counts one queue pass.
    AgeTerrainPages();
    ++statistics.queuePasses;
    // The last geometry record made, when the primitive before was geometry; it lets runs of one
    // display list share lookups.
    const nDrawRecord* previous = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Fetches an item eight slots ahead into the cache before its record is made.
        if (i + kItemAhead < count)
            if (const nGPURenderPrimitive* ahead = primitives[i + kItemAhead])
                __builtin_prefetch(ahead->item);
        nGPURenderPrimitive* primitive = primitives[i];
        // Null primitives, sorted to the end, and primitives without an item make no record.
        if (!primitive || !primitive->item)
            continue;
        nDrawRecord* record = nullptr;
        if (primitive->kind == PrimitiveGeometry && primitive->displayList)
        {
            // A record is kept even without a program: the world matrix it
            // sets stays part of the frame.
            if (!(record = records.Append(nDrawRecordKind::Geometry)))
                continue;
            nDrawItemPayload& payload = record->Item();
            // A sorted bucket runs of one display list: the run's program,
            // material and range are looked up once.
            if (previous && previous->Item().displayList == primitive->displayList)
            {
                const nDrawItemPayload& run = previous->Item();
                record->pass = previous->pass;
                record->program = previous->program;
                record->state = previous->state;
                payload.displayList = run.displayList;
                payload.material = run.material;
                payload.firstIndex = run.firstIndex;
                payload.indexCount = run.indexCount;
                payload.item = primitive->item;
                payload.opacity = primitive->item->GetOpacity();
                // Only a changed opacity can change the declared state; the negated test also
                // treats NaN as changed.
                if (!(payload.opacity == run.opacity))
                    record->state = GetRecordState(pass, payload.material, payload.opacity);
            }
            else
                FillGeometryRecord(*record, primitive->displayList, primitive->item, pass);
            CopyItemMatrices(payload, *primitive->item);
            // Bone palettes are copied only for records with a program, into the list's arena.
            if (record->program)
                payload.bones =
                    CopyBonePalettes(*records.GetArena(), *record->program, *primitive->item, *primitive->displayList);
            previous = record;
            continue;
        }
        // A terrain or particle record breaks a run of display lists.
        previous = nullptr;
        const bool terrain = primitive->kind == PrimitiveTerrain && primitive->terrain;
        if (!terrain && !(primitive->kind == PrimitiveParticles && primitive->particles))
            continue;
        if (!(record = records.Append(terrain ? nDrawRecordKind::Terrain : nDrawRecordKind::Particles)))
            continue;
        // The page or the quads are made now, into the record.
        FillStreamRecord(*record, terrain ? primitive->terrain : nullptr, terrain ? nullptr : primitive->particles,
                         *primitive->item, pass, records.GetArena());
    }
}

void nGPURenderer::ReplayRecords(const nDrawRecordList& records)
{
    ReplayPass(records.begin(), records.GetCount());
}

// Replays records in order. Geometry records apply their declared state, and draw kinds below
// PassBegin apply the state they carry, both through the tracked state. Item records draw through
// the binding cache, the others without it.
void nGPURenderer::ReplayPass(const nDrawRecord* records, uint32_t count)
{
    // The binding cache is cleared around the records it serves; screen,
    // volume and sky records draw outside it, each by its own kind.
    bool cached = false;
    // Forgetting the applied state makes the first declared part go to the device in every case.
    appliedState.declared = 0;
    touchedState = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const nDrawRecord& record = records[i];
        drawingRecord = &record;
        if (record.kind == nDrawRecordKind::Geometry)
            ApplyDeclaredState(record.state);
        else if (record.kind < nDrawRecordKind::PassBegin)
            // Pass begins, markers, views and immediate triangles declare
            // no state.
            ApplyDeclaredState(record.GetDrawState());
        // The state another kind sets behind the tracked state is forgotten, so the next record
        // sets its parts again.
        if (record.kind != nDrawRecordKind::Geometry)
            // Draws of other kinds may set fixed state of their own.
            appliedState.declared = 0;
        if (!record.HasItemPayload())
        {
            // A run of item records ends where another kind follows in the
            // same list: what comes next draws outside the binding cache.
            if (cached)
            {
                cached = false;
                ResetPrimitiveState();
            }
            if (record.kind == nDrawRecordKind::PassBegin)
                BeginRecordPass(record.PassBegin());
            else
                DrawUncachedRecord(record);
            continue;
        }
        // A run of item records starts with an empty binding cache; the previous camera's inverse
        // and the normal rotation are computed once per run.
        if (!cached)
        {
            cached = true;
            ResetPrimitiveState();
            // Without a view item the velocity inputs see no motion.
            previousInverseCameraMatrix =
                viewItem ? nMatrix4::InverseTransform(viewItem->GetPreviousWorldMatrix()) : nMatrix4::IdentityMatrix;
            cameraNormalRotation = CameraNormalRotation(cameraMatrix);
        }
        const nDrawItemPayload& payload = record.Item();
        switch (record.kind)
        {
        case nDrawRecordKind::Terrain:
        case nDrawRecordKind::Particles: DrawStreamRecord(record); break;
        case nDrawRecordKind::Geometry:
            // ApplyRecordState reads these renderer fields, so they are set before the record is
            // drawn.
            worldMatrix = payload.world;
            inverseWorldMatrix = payload.inverseWorld;
            previousWorldMatrix = payload.previousWorld;
            DrawRecord(record);
            break;
        default: break;
        }
    }
    drawingRecord = nullptr;
    if (cached)
        ResetPrimitiveState();
    // Puts back whatever the replay changed, so what follows starts from the default state.
    RestoreRestState();
}

// touchedState gathers every part declared during the replay, which RestoreRestState then resets.
void nGPURenderer::ApplyDeclaredState(const nGPURenderState& state)
{
    if (!state.declared)
        return;
    SetStateParts(state, state.declared);
    touchedState |= state.declared;
}

void nGPURenderer::SetStateParts(const nGPURenderState& state, uint8_t parts)
{
    using S = nGPURenderState;
    nGPURenderState& known = appliedState;
    // A part goes to the device when it is asked for and either is not known yet or holds another
    // value: with blend known true and asked true, nothing is set.
    auto differs = [&](uint8_t bit, bool same) { return (parts & bit) && (!(known.declared & bit) || !same); };
    if (differs(S::DeclaresBlend, known.blend == state.blend))
    {
        EnableBlend(state.blend);
        known.blend = state.blend;
    }
    if (differs(S::DeclaresBlendFunc, known.source == state.source && known.destination == state.destination))
        SetTrackedBlendFunc(state.source, state.destination);
    if (differs(S::DeclaresDepthMask, known.depthMask == state.depthMask))
    {
        SetDepthMask(state.depthMask);
        known.depthMask = state.depthMask;
    }
    if (differs(S::DeclaresDepthFunc, known.depthFunc == state.depthFunc))
    {
        SetDepthFunc(state.depthFunc);
        known.depthFunc = state.depthFunc;
    }
    if (differs(S::DeclaresDepthTest, known.depthTest == state.depthTest))
    {
        EnableDepthTest(state.depthTest);
        known.depthTest = state.depthTest;
    }
    if (differs(S::DeclaresCullFace, known.cullFace == state.cullFace))
    {
        SetCullFace(state.cullFace);
        known.cullFace = state.cullFace;
    }
    // Every asked part is known afterwards, set or not.
    known.declared |= parts;
}

// Sets the blend function and records it both as applied and as touched, so material state also
// gets restored after a replay.
void nGPURenderer::SetTrackedBlendFunc(nGPUBlendFactor source, nGPUBlendFactor destination)
{
    SetBlendFunc(source, destination);
    appliedState.source = source;
    appliedState.destination = destination;
    appliedState.declared |= nGPURenderState::DeclaresBlendFunc;
    touchedState |= nGPURenderState::DeclaresBlendFunc;
}

void nGPURenderer::RestoreRestState()
{
    // Only what the replay set goes back, and only where it may differ:
    // the rest is the default state every immediate draw starts from.
    if (touchedState)
        SetStateParts(nGPURenderState(), touchedState);
    appliedState.declared = 0;
    touchedState = 0;
}

// Applies the parts a pass beginning sets, in order: attachments before the target is bound, and
// the clear after target, viewport and clipping so it applies to the target just bound.
void nGPURenderer::BeginRecordPass(const nDrawPassBegin& begin)
{
    if ((begin.sets & nDrawPassBegin::SetsAttachments) && begin.target)
    {
        begin.target->SetColorAttachment(begin.colorAttachment);
        begin.target->SetDepthAttachment(begin.depthAttachment);
    }
    if (begin.sets & nDrawPassBegin::SetsTarget)
        BindRenderTarget(begin.target);
    if (begin.sets & nDrawPassBegin::SetsViewport)
        SetViewport(nRectF(begin.viewport[0], begin.viewport[1], begin.viewport[2], begin.viewport[3]));
    if (begin.sets & nDrawPassBegin::SetsClipping)
    {
        const nRectF clipping(begin.clipping[0], begin.clipping[1], begin.clipping[2], begin.clipping[3]);
        SetClipping(begin.clipped ? &clipping : nullptr);
    }
    if (begin.sets & nDrawPassBegin::SetsClear)
        ClearFrame(begin.clearColor[0], begin.clearColor[1], begin.clearColor[2], begin.clearColor[3],
                   begin.clearDepth, begin.clearFlags);
    if (begin.sets & nDrawPassBegin::UnbindsBuffers)
    {
        BindIndexBuffer(nullptr);
        BindVertexBuffer(nullptr, 0);
    }
    if (begin.sets & nDrawPassBegin::SetsAlphaTest)
        SetAlphaTest(begin.alphaTest, begin.alphaThreshold);
}

// Binds what the record needs and sets only the parameters whose inputs changed since the last
// record; it returns false without a program or when binding the program fails, leaving the cache
// as it was. Two records that differ only in item set matrices, velocity and bones, and opacity
// only if it differs too.
bool nGPURenderer::ApplyRecordState(const nDrawRecord& record)
{
    enum : uint32_t
    {
        ChangedProgram = 1,
        ChangedList = 2,
        ChangedMaterial = 4,
        ChangedItem = 8,
        ChangedOpacity = 16,
    };
    nGPUShader* program = record.program;
    if (!program)
        return false;
    const nDrawItemPayload& payload = record.Item();
    nGPUDisplayList* list = payload.displayList;
    nGPUMaterial* material = payload.material;
    nIRenderItem* item = payload.item;
    const nGPURenderPass& pass = record.pass;
    const float opacity = payload.opacity;

    uint32_t changed = 0;
    if (program != bindingCache.program)
        changed |= ChangedProgram;
    if (list != bindingCache.displayList)
        changed |= ChangedList;
    if (material != bindingCache.material)
        changed |= ChangedMaterial;
    if (item != bindingCache.item)
        changed |= ChangedItem;
    // NaN never equals: such an opacity is always set again.
    if (!(opacity == bindingCache.opacity))
        changed |= ChangedOpacity;

    if (changed & ChangedProgram)
    {
        if (!BindShader(program, bindingCache.program))
            return false;
        ++batchStatistics.programChanges;
        ApplyConstantInputs(*program);
    }
    if (changed & ChangedList)
    {
        BindDisplayList(list);
        ++batchStatistics.displayListChanges;
    }
    // The old material's state is undone before the new one's is applied, so flags such as
    // double-sided do not carry over.
    if (changed & ChangedMaterial)
    {
        if (bindingCache.material)
            RestoreMaterialState(bindingCache.material, bindingCache.GetPass());
        ApplyMaterialState(material, pass, opacity < 1.0f);
        ++batchStatistics.materialChanges;
    }
    // Common and light parameters follow the material, and are set only on a new program.
    if (changed & ChangedProgram)
    {
        SetCommonParameters(*program, *this, material);
        // A list drawn without a view item gets no light.
        if (pass.light && viewItem)
            SetLightParameters(*program, *this, *pass.light, pass.shadowMap);
    }
    if (changed & (ChangedProgram | ChangedMaterial | ChangedOpacity))
        SetOpacityParameter(*program, material, opacity);
    if (changed & (ChangedProgram | ChangedMaterial))
    {
        SetMaterialParameters(*program, *material);
        BindInputTextures(*program);
    }
    if (changed & (ChangedProgram | ChangedList))
        BindVertexAttributes(*program, *list);
    if (changed & (ChangedProgram | ChangedItem))
    {
        SetMatrixParameters(*program, projectionMatrix, cameraNormalRotation, inverseCameraMatrix, worldMatrix);
        // Velocity inputs are set only for programs that declare them.
        if (program->GetInputs(InputGroupVelocity).GetCount() > 0)
            SetVelocityParameters(*program, projectionMatrix, previousInverseCameraMatrix, previousWorldMatrix);
        ++batchStatistics.itemChanges;
    }
    // The palettes copied when the record was made: the item is not asked.
    if ((changed & (ChangedProgram | ChangedList | ChangedItem)) && payload.bones)
        BindBoneMatrices(*program, payload.bones, *list);
    program->Commit();

    // The cache is updated only after the commit, so a record that fails leaves it unchanged.
    bindingCache.lightPass = pass.lightPass;
    bindingCache.passMode = pass.passMode;
    bindingCache.variant = pass.variant;
    bindingCache.displayList = list;
    bindingCache.material = material;
    bindingCache.program = program;
    bindingCache.item = item;
    bindingCache.opacity = opacity;
    return true;
}

void nGPURenderer::DrawRecord(const nDrawRecord& record)
{
    if (!ApplyRecordState(record))
        return;
    const nDrawItemPayload& payload = record.Item();
    payload.displayList->Draw(payload.firstIndex, payload.indexCount);
    ++statistics.listsDrawn;
    // Triangles are counted as a third of the drawable indices in the range.
    statistics.trianglesDrawn += payload.displayList->GetDrawableCount(payload.firstIndex, payload.indexCount) / 3;
}

// Unbinds what the cache holds and forgets it; with no program cached, the next ApplyRecordState
// takes the new-program path and redoes every step.
void nGPURenderer::ResetPrimitiveState()
{
    if (bindingCache.displayList)
        BindDisplayList(nullptr);
    if (bindingCache.material)
        RestoreMaterialState(bindingCache.material, bindingCache.GetPass());
    if (bindingCache.program)
        BindShader(nullptr, bindingCache.program);
    bindingCache.displayList = nullptr;
    bindingCache.material = nullptr;
    bindingCache.program = nullptr;
    bindingCache.item = nullptr;
}

// A null list unbinds both the index and the vertex buffer.
void nGPURenderer::BindDisplayList(nGPUDisplayList* list)
{
    if (!list)
    {
        BindIndexBuffer(nullptr);
        BindVertexBuffer(nullptr, 0);
        return;
    }
    BindIndexBuffer(list->GetIndexBuffer());
    BindVertexBuffer(list->GetVertexBuffer(), list->GetStride());
}

// Double-sided materials turn culling off, and alpha-tested ones use alpha to coverage when
// antialiasing. Blend functions are set only in blended passes, by pass kind: SourceAlpha over
// OneMinusSourceAlpha for the base pass, SourceAlpha plus One for light passes.
void nGPURenderer::ApplyMaterialState(nGPUMaterial* material, const nGPURenderPass& pass, bool translucent)
{
    if (!material)
        return;
    if (material->renderFlags & nRenderFlagDoubleSided)
        EnableCulling(false);
    if ((material->renderFlags & nRenderFlagAlphaTest) && antialiasing)
        EnableAlphaToCoverage(true);
    uint32_t blendOp = material->blendOp;
    if (blendOp == nBlendOpNone && translucent)
        blendOp = nBlendOpAlpha;
    if (pass.passMode != PassModeBlended)
        return;
    nGPUBlendFactor destination;
    if (pass.lightPass == LightPassBase)
        destination = nGPUBlendFactor::OneMinusSourceAlpha;
    else if (pass.lightPass == LightPassLight)
        destination = nGPUBlendFactor::One;
    else
        return;
    if (blendOp == nBlendOpAlpha)
        SetTrackedBlendFunc(nGPUBlendFactor::SourceAlpha, destination);
    else if (blendOp == nBlendOpAdd)
    {
        const bool fog = environment && environment->IsFogEnabled();
        SetTrackedBlendFunc(fog ? nGPUBlendFactor::SourceAlpha : nGPUBlendFactor::One, nGPUBlendFactor::One);
    }
}

// Undoes ApplyMaterialState's culling and alpha-to-coverage changes, and in blended passes sets
// the pass's alpha blend function again.
void nGPURenderer::RestoreMaterialState(nGPUMaterial* material, const nGPURenderPass& pass)
{
    if (!material)
        return;
    if (material->renderFlags & nRenderFlagDoubleSided)
        EnableCulling(true);
    if ((material->renderFlags & nRenderFlagAlphaTest) && antialiasing)
        EnableAlphaToCoverage(false);
    if (pass.passMode != PassModeBlended)
        return;
    if (pass.lightPass == LightPassBase)
        SetTrackedBlendFunc(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha);
    else if (pass.lightPass == LightPassLight)
        SetTrackedBlendFunc(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::One);
}

void nGPURenderer::SetViewMatrix(const nMatrix4& camera, const nMatrix4* inverse)
{
    cameraMatrix = camera;
    // Without a given inverse it is computed from the camera matrix.
    inverseCameraMatrix = inverse ? *inverse : nMatrix4::InverseTransform(camera);
}

void nGPURenderer::SetProjectionMatrix(const nMatrix4& projection)
{
    projectionMatrix = projection;
}

void nGPURenderer::SetWorldMatrix(const nMatrix4& world, const nMatrix4* inverse)
{
    worldMatrix = world;
    // Without a given inverse it is computed from the world matrix.
    inverseWorldMatrix = inverse ? *inverse : nMatrix4::InverseTransform(world);
}
