/*
 * Runs a camera's post-processing effects over the composed frame and returns the texture that
 * holds the result. Apply runs the effects in a fixed order over two compose textures: an effect
 * that writes from the current one into the other returns true, and the index c flips, while an
 * effect that blends into the current one in place returns false. Each effect records its passes
 * through an nPostStepRecords in the frame arena and replays them in runs, using the FX textures
 * as scratch. The normal-depth texture is produced at most once per Apply, and the clipping saved
 * at the start is put back after the last effect.
 */
#include "video/gpu_base/nPostProcessChain.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/nMetaTag.h"
#include "core/nRandom.h"
#include "core/nVariant.h"
#include "video/gpu_base/nGPUFBO.h"
#include "video/gpu_base/nGPUMaterialShader.h"
#include "video/gpu_base/nGPUDevice.h"
#include "video/gpu_base/nGPUFrame.h"
#include "video/gpu_base/nGPUPrimitiveSet.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/gpu_base/nGPUShaderLibrary.h"
#include "video/gpu_base/nScreenPasses.h"

namespace {

// The one colour given to every step marker this chain opens.
const nColor kMarkerColor(1.0f, 1.0f, 1.0f, 1.0f);

// Closes the marker it opened on every way out of an effect.
class ScopedMarker
{
public:
    ScopedMarker(nGPUDevice& device, const char* label) : m_device(device)
    {
        // Opened in the constructor and closed in the destructor, so an effect's early returns
        // after this point still close the marker; effects build it only after their own checks,
        // so a skipped effect leaves no marker.
        device.BeginStepMarker(label, kMarkerColor);
    }
    ~ScopedMarker() { m_device.EndStepMarker(); }
    ScopedMarker(const ScopedMarker&) = delete;
    ScopedMarker& operator=(const ScopedMarker&) = delete;

private:
    nGPUDevice& m_device;
};

// The program when it exists with every one of these inputs, else null.
nGPUShader* Ready(nGPUShader* program, std::initializer_list<const char*> inputs)
{
    // A missing program or any missing input yields null, and every caller then skips its effect
    // rather than drawing with an input it cannot set.
    if (!program)
        return nullptr;
    for (const char* name : inputs)
        if (!program->FindInput(name))
            return nullptr;
    return program;
}

// The named inputs a pass's quad sets on its program.
nDrawProgramInput FloatInput(const char* name, float x)
{
    nDrawProgramInput input;
    input.name = name;
    input.values[0] = x;
    return input;
}

nDrawProgramInput PairInput(const char* name, float x, float y)
{
    // Built on FloatInput, then given the second value and a component count of 2.
    nDrawProgramInput input = FloatInput(name, x);
    input.values[1] = y;
    input.components = 2;
    return input;
}

nDrawProgramInput TextureInput(const char* name, nRenderTexture* texture)
{
    nDrawProgramInput input;
    input.name = name;
    input.texture = texture;
    return input;
}

float Share(float part, uint32_t whole)
{
    // The fraction of the output that part covers, e.g. a viewport 960 wide on a 1920 output gives
    // 0.5; a zero whole gives 1 instead of dividing by zero.
    return whole ? part / float(whole) : 1.0f;
}

// Handed to RectangleQuad as the destination rectangle of every bloom pass; the pass's viewport
// decides which pixels it lands on.
const float kWholeScreen[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// The state a pass draws under where the effect set it: blending off, or
// blending with these factors.
nGPURenderState Opaque()
{
    nGPURenderState state;
    // Only blending is declared, so state the pass does not declare is left as it was.
    state.declared = nGPURenderState::DeclaresBlend;
    state.blend = false;
    return state;
}

nGPURenderState Blended(nGPUBlendFactor source, nGPUBlendFactor destination)
{
    nGPURenderState state;
    // Declares both the blend switch and its factors, unlike Opaque.
    state.declared = nGPURenderState::DeclaresBlend | nGPURenderState::DeclaresBlendFunc;
    state.blend = true;
    state.source = source;
    state.destination = destination;
    return state;
}

void SetViewportOf(nDrawPassBegin* begin, const nRectF& viewport)
{
    // Null is passed through when the run is broken, so nothing is set.
    if (!begin)
        return;
    // Or-ed in so flags the caller already set on this pass are kept.
    begin->sets |= nDrawPassBegin::SetsViewport;
    begin->viewport[0] = viewport.sx;
    begin->viewport[1] = viewport.sy;
    begin->viewport[2] = viewport.ex;
    begin->viewport[3] = viewport.ey;
}

void SetClippingOf(nDrawPassBegin* begin, const nRectF& clipping)
{
    if (!begin)
        return;
    begin->sets |= nDrawPassBegin::SetsClipping;
    // Clipping is switched on as well as given its rectangle.
    begin->clipped = true;
    begin->clipping[0] = clipping.sx;
    begin->clipping[1] = clipping.sy;
    begin->clipping[2] = clipping.ex;
    begin->clipping[3] = clipping.ey;
}

// The whole of a texture as a viewport.
nRectF WholeOf(const nRenderTexture& texture)
{
    // Sizes are converted to float, giving a viewport from the origin to the texture's width and
    // height.
    return nRectF(0.0f, 0.0f, float(texture.GetWidth()), float(texture.GetHeight()));
}

} // namespace

// The records of one step of the chain in the frame arena, given back when
// the step ends. They are replayed in runs: a run ends where the step sets
// fixed state between its passes, and at the step's end.
class nPostStepRecords
{
public:
    // room: the records a run holds at most.
    nPostStepRecords(nGPUDevice& device, nGPUFrame& frame, nScreenPasses& screen, uint32_t room)
        : m_device(device), m_frame(frame), m_screen(screen), m_scratch(frame.frameArena), m_room(room),
          m_records(frame.frameArena, room)
    {
    }
    // Not copyable: it holds the run's record list and the arena scope.
    nPostStepRecords(const nPostStepRecords&) = delete;
    nPostStepRecords& operator=(const nPostStepRecords&) = delete;

    // A pass that sets nothing yet, or null when it cannot be recorded:
    // the draws of the run are then dropped rather than drawn into
    // whatever target came before.
    nDrawPassBegin* Begin()
    {
        // Once a run is broken it stays broken until Replay; a failed append, e.g. a run already
        // holding room records, breaks it.
        nDrawRecord* record = m_broken ? nullptr : m_records.Append(nDrawRecordKind::PassBegin);
        m_broken = !record;
        return record ? &record->PassBegin() : nullptr;
    }
    // A pass into color (and depth) through the post-processing target;
    // without the target only what the caller adds is set.
    nDrawPassBegin* Into(nRenderTexture* color, nRenderTexture* depth = nullptr)
    {
        // The pass is returned even without a target so the caller can still set its viewport.
        nDrawPassBegin* begin = Begin();
        nGPUFBO* target = m_frame.postProcessTarget;
        if (begin && target)
        {
            begin->sets |= nDrawPassBegin::SetsTarget | nDrawPassBegin::SetsAttachments;
            begin->target = target;
            begin->colorAttachment = color;
            begin->depthAttachment = depth;
        }
        return begin;
    }
    // A quad of program over the output reading u x v of texture.
    void FullScreen(nGPUShader* program, float u, float v, nRenderTexture* texture, const nGPURenderState& state,
                    std::initializer_list<nDrawProgramInput> inputs)
    {
        float corners[20];
        // The frame's bottomUpTextures flag is passed so the corners follow the texture
        // orientation of the device.
        nScreenPasses::FullScreenQuad(corners, u, v, m_frame.bottomUpTextures);
        Quad(program, corners, texture, state, inputs);
    }
    // A quad of program over rectangle reading the texture rectangle uv.
    void Rectangle(const float rectangle[4], nRenderTexture* texture, nGPUShader* program, const float uv[4],
                   const nGPURenderState& state, std::initializer_list<nDrawProgramInput> inputs)
    {
        float corners[20];
        nScreenPasses::RectangleQuad(corners, rectangle, uv, m_frame.bottomUpTextures);
        Quad(program, corners, texture, state, inputs);
    }
    // The bucket's primitives in pass, as the device records them.
    void Primitives(nGPUPrimitiveBucket& bucket, const nGPURenderPass& pass)
    {
        // The device appends straight into this run's list, so a broken run gets none of the
        // bucket's records.
        if (!m_broken)
            m_device.AppendPrimitiveRecords(m_records, bucket.GetData(), bucket.GetCount(), pass);
    }
    // The bucket's primitives in variant, into color with the FX depth, the
    // whole of color, both cleared first.
    void PrimitivesInto(nRenderTexture* color, nGPUPrimitiveBucket& bucket, int32_t variant)
    {
        // color must not be null: WholeOf reads its size.
        nDrawPassBegin* begin = Into(color, m_frame.fxDepth);
        SetViewportOf(begin, WholeOf(*color));
        if (begin)
        {
            begin->sets |= nDrawPassBegin::SetsClear;
            // Clearing both lets the primitives depth-test against each other only, not against
            // what the FX depth held before.
            begin->clearFlags = nRenderer::ClearColor | nRenderer::ClearDepth;
        }
        nGPURenderPass pass;
        pass.variant = variant;
        Primitives(bucket, pass);
    }
    // Replays the run and starts the next one.
    void Replay()
    {
        // An empty run is not submitted.
        if (!m_records.IsEmpty())
            m_device.SubmitRecords(m_records);
        // A fresh list with the same room starts the next run; arena space of the old one is only
        // given back when the step's scope ends.
        m_records = nDrawRecordList(m_frame.frameArena, m_room);
        // Clearing the flag lets the next run record again after a failure in this one.
        m_broken = false;
    }

private:
    void Quad(nGPUShader* program, const float corners[20], nRenderTexture* texture, const nGPURenderState& state,
              std::initializer_list<nDrawProgramInput> inputs)
    {
        // Dropped with no trace when the program is null or the run broken.
        if (!program || m_broken)
            return;
        nDrawProgramInput* copies = nullptr;
        const uint32_t count = uint32_t(inputs.size());
        // The inputs are copied into the arena because an initializer_list's array lives only as
        // long as the caller's expression, while the record is replayed later; if the arena has no
        // room the quad is dropped.
        if (count && !(copies = m_frame.frameArena.NewArray<nDrawProgramInput>(count)))
            return;
        // AppendQuad can fail when the run is full; the copies then stay unused in the arena until
        // the scope ends.
        nDrawRecord* record = m_screen.AppendQuad(m_records, corners, nullptr, *program, texture, state);
        if (!record)
            return;
        if (copies)
            std::copy(inputs.begin(), inputs.end(), copies);
        // With no inputs the record gets a null array and a count of zero.
        record->Screen().inputs = copies;
        record->Screen().inputCount = count;
    }

    // All three are borrowed from the chain for the step's lifetime.
    nGPUDevice& m_device;
    nGPUFrame& m_frame;
    nScreenPasses& m_screen;
    // Declared before m_records so it is built first and destroyed last, framing the arena space
    // the step's lists and input copies take.
    nFrameArena::Scope m_scratch;
    // Kept so each new run gets the same room as the first.
    uint32_t m_room;
    nDrawRecordList m_records;
    // True after a failed append; Begin, Primitives and Quad then record nothing until Replay.
    bool m_broken = false;
};

// Draws program once over destination, reading the share of source that the viewport covers of the
// output; a pass begin and one quad fit the run's room of 2.
void nPostProcessChain::DrawEffectPass(nGPUShader& program, nRenderTexture* source, nRenderTexture* destination,
                                       std::initializer_list<nDrawProgramInput> inputs)
{
    uint32_t width = 1;
    uint32_t height = 1;
    m_device.GetOutputSize(width, height);
    const nRectF& viewport = m_frame.viewport;
    nPostStepRecords records(m_device, m_frame, m_screen, 2);
    records.Into(destination);
    records.FullScreen(&program, Share(viewport.GetWidth(), width), Share(viewport.GetHeight(), height), source, {},
                       inputs);
    records.Replay();
}

bool nPostProcessChain::IsExcluded(const char* effect) const
{
    // A missing exclusion tag, a null effect or a missing child all leave the effect included;
    // Quiet keeps a missing child from being reported.
    const nMetaTag* exclusion = m_frame.settings->GetTag("PostProcess:Exclusion");
    return exclusion && effect && exclusion->GetChildBool(effect, nTagReport::Quiet, false);
}

nRenderTexture* nPostProcessChain::Apply(nGPUPrimitiveBucket* buckets)
{
    nRendererStatistics& statistics = *m_frame.drawStatistics;
    // Stamped here and subtracted at the end, so postProcessTime grows by this call's time even
    // when no effect runs.
    statistics.postProcessMark = nGPUFrame::Now();
    m_device.BeginStepMarker("Apply Post-Processing Chain", kMarkerColor);
    // Index of the compose texture holding the current image; it is what Apply returns.
    uint32_t c = 0;
    // Without a view item there is no camera and the chain is skipped.
    nRegistry* camera = m_frame.scene->GetViewItem() ? m_frame.scene->GetViewRegistry() : nullptr;
    nRenderTexture* const compose[2] = {m_frame.GetComposeTexture(0), m_frame.GetComposeTexture(1)};
    // When any of these is missing no effect runs and compose[0] is returned as it was.
    if (m_frame.offscreenComposition && buckets && camera && camera->GetTag("PostProcess"))
    {
        // Cleared so the first effect that needs normal-depth this frame redraws it.
        m_normalDepthReady = false;
        nRectF clipping;
        // Saved so the last step can put the clipping back once every effect has drawn.
        m_device.GetPassClipping(clipping);
        {
            // The effects draw their whole targets.
            nPostStepRecords records(m_device, m_frame, m_screen, 1);
            // Replayed in its own one-record step before any effect records anything, so it is in
            // force for all of them.
            if (nDrawPassBegin* unclipped = records.Begin())
                unclipped->sets = nDrawPassBegin::SetsClipping;
            records.Replay();
        }
        // An effect runs only when the camera has its own tag, e.g. "PostProcess:Bloom" for
        // "Bloom", and the settings do not exclude it.
        auto wanted = [&](const char* effect) {
            const nString path = nString::Format("PostProcess:%s", effect);
            return camera->GetTag(path.GetText()) != nullptr && !IsExcluded(effect);
        };
        auto key = [&](const char* name, float fallback) {
            return camera->GetFloat(name, fallback);
        };
        // An effect that wrote into compose[1 - c] returns true and its output becomes current:
        // with c at 0, Sharpen writes compose[1] and c becomes 1, so the next effect reads
        // compose[1] and writes compose[0].
        auto toggleWhen = [&](bool written) {
            if (written)
                c = 1 - c;
        };

        if (wanted("SSAO"))
        {
            const float strength = key("PostProcess:SSAO:Strength", 1.0f);
            // A zero strength skips SSAO; it blends into compose[c] in place, so it never flips c.
            if (strength != 0.0f)
                ApplySSAOFilter(compose[c], buckets, strength, key("PostProcess:SSAO:Radius", 2.0f),
                                key("PostProcess:SSAO:DistanceScale", 0.5f), key("PostProcess:SSAO:BlurRadius", 8.0f));
        }
        if (wanted("Sharpen"))
            toggleWhen(ApplySharpenFilter(compose[c], compose[1 - c], key("PostProcess:Sharpen:Strength", 0.5f)));
        // Antialiasing is driven by a setting and the deferred technique only, not by a camera tag
        // or the exclusion list.
        if (m_frame.technique == TechniqueDeferred && m_frame.settings->GetBool("Antialiasing:Enable", false))
            toggleWhen(ApplySSAAFilter(compose[c], compose[1 - c]));
        if (wanted("MotionBlur"))
            toggleWhen(ApplyMotionBlur(compose[c], compose[1 - c], buckets,
                                       key("PostProcess:MotionBlur:Strength", 0.5f),
                                       m_frame.programs->ReadInt("PostProcess:MotionBlur:Quality", 2)));
        if (wanted("RadialBlur"))
        {
            const float centerY = key("PostProcess:RadialBlur:CenterY", 0.5f);
            const float centerX = key("PostProcess:RadialBlur:CenterX", 0.5f);
            toggleWhen(ApplyRadialBlur(compose[c], compose[1 - c], key("PostProcess:RadialBlur:Strength", 0.5f),
                                       centerX, centerY));
        }
        if (wanted("Bloom"))
        {
            // Bloom adds into compose[c] in place, so c is not flipped.
            const float strength = key("PostProcess:Bloom:Strength", 1.0f);
            if (strength != 0.0f)
                ApplyBloomFilter(compose[c], strength, key("PostProcess:Bloom:Threshold", 0.95f),
                                 key("PostProcess:Bloom:Radius", 12.0f));
        }
        if (wanted("Noise"))
        {
            const float bias = key("PostProcess:Noise:LumaBias", 0.5f);
            const float mono = key("PostProcess:Noise:Monochromatic", 0.0f);
            toggleWhen(
                ApplyNoiseFilter(compose[c], compose[1 - c], key("PostProcess:Noise:Strength", 0.25f), mono, bias));
        }
        if (wanted("HueSaturation"))
        {
            const float lightness = key("PostProcess:HueSaturation:L", 1.0f);
            const float saturation = key("PostProcess:HueSaturation:S", 1.0f);
            // All three default to 1, which ApplyHSL treats as no change and skips.
            const float hue = key("PostProcess:HueSaturation:H", 1.0f);
            toggleWhen(ApplyHSL(compose[c], compose[1 - c], hue, saturation, lightness));
        }
        if (wanted("ChromDisp"))
            toggleWhen(ApplyChromaticDispersion(compose[c], compose[1 - c], key("PostProcess:ChromDisp:Width", 1.0f)));

        // What follows is clipped as before the chain and binds its own
        // buffers; the records' blending went back to rest with their lists.
        nPostStepRecords records(m_device, m_frame, m_screen, 1);
        // The final step restores the saved clipping and unbinds buffers for the drawing that
        // follows.
        nDrawPassBegin* restore = records.Begin();
        SetClippingOf(restore, clipping);
        if (restore)
            restore->sets |= nDrawPassBegin::UnbindsBuffers;
        records.Replay();
    }
    m_device.EndStepMarker();
    statistics.postProcessTime += nGPUFrame::Now() - statistics.postProcessMark;
    return compose[c];
}

void nPostProcessChain::GetNormalDepth(nGPUPrimitiveBucket& opaque)
{
    // FX texture 2 holds normal-depth; without it, or when already drawn this Apply, there is
    // nothing to do.
    nRenderTexture* normalDepth = m_frame.GetPostProcessTexture(2);
    if (m_normalDepthReady || !normalDepth)
        return;
    ScopedMarker marker(m_device, "nGPURenderer::GetPostProcessNormalDepth");
    const nRectF saved = m_frame.viewport;
    // The room grows with the opaque bucket because the forward path records each of its
    // primitives.
    nPostStepRecords records(m_device, m_frame, m_screen, 2 + opaque.GetCount());
    // Deferred frames copy G-buffer texture 0 at the viewport's share; other techniques draw the
    // opaque bucket in the normal-depth variant.
    if (m_frame.technique == TechniqueDeferred)
    {
        uint32_t width = 1;
        uint32_t height = 1;
        m_device.GetOutputSize(width, height);
        SetViewportOf(records.Into(normalDepth), WholeOf(*normalDepth));
        records.FullScreen(m_frame.GetCoreShader(CoreSingleTexture), Share(saved.GetWidth(), width),
                           Share(saved.GetHeight(), height), m_frame.GetGBufferTexture(0), {}, {});
    }
    else
    {
        records.PrimitivesInto(normalDepth, opaque, PassNormalDepth);
    }
    // A last pass puts the frame's viewport back after drawing into the whole of the texture.
    SetViewportOf(records.Begin(), saved);
    records.Replay();
    // Set after the replay, so later effects in this Apply reuse the texture.
    m_normalDepthReady = true;
}

bool nPostProcessChain::ApplySSAOFilter(nRenderTexture* target, nGPUPrimitiveBucket* buckets, float strength,
                                        float radius, float distanceScale, float blurRadius)
{
    // SSAO needs these three inputs; the copy program it blends with needs none.
    nGPUShader* ssao = Ready(m_frame.GetCoreShader(CoreSsao), {"u_strength", "u_radius", "u_distance_scale"});
    nGPUShader* copy = m_frame.GetCoreShader(CoreSingleTexture);
    if (!ssao || !copy || !buckets)
        return false;
    ScopedMarker marker(m_device, "nGPURenderer::ApplySSAOFilter");
    // The opaque bucket supplies the geometry when normal-depth is not yet drawn this Apply.
    GetNormalDepth(buckets[BucketOpaque]);
    nRenderTexture* normalDepth = m_frame.GetPostProcessTexture(2);
    nRenderTexture* fx0 = m_frame.GetPostProcessTexture(0);
    nRenderTexture* fx1 = m_frame.GetPostProcessTexture(1);
    const nRectF saved = m_frame.viewport;
    // Never below 1: a smaller scale was refused when the targets were made.
    const uint32_t scale = std::max(m_frame.postProcessScale, 1u);
    const nMatrix4& projection = m_frame.projectionMatrix;
    const float px = projection(0, 0);
    // The projection's diagonal terms are inverted for u_iproj2d, with 0 where a term is zero; the
    // y term's sign follows the texture orientation.
    const float py = projection(1, 1);
    nDrawPassBegin noAlphaTest;
    noAlphaTest.sets = nDrawPassBegin::SetsAlphaTest;
    // Begun straight on the device, ahead of every record of this step.
    m_device.BeginPass(noAlphaTest);
    nPostStepRecords records(m_device, m_frame, m_screen, 4);
    nDrawPassBegin* occlusion = records.Into(fx0);
    if (normalDepth)
        SetViewportOf(occlusion, WholeOf(*normalDepth));
    // The radius factor uses integer division: scale 1 gives 4, 2 gives 2, 3 and 4 give 1, and any
    // scale above 4 gives 0, so the radius key is multiplied by that.
    records.FullScreen(ssao, 1.0f, 1.0f, normalDepth, Opaque(),
                       {FloatInput("u_strength", strength), FloatInput("u_radius", float(4u / scale) * radius),
                        FloatInput("u_distance_scale", distanceScale),
                        PairInput("u_iproj2d", px != 0.0f ? 1.0f / px : 0.0f,
                                  py != 0.0f ? (m_frame.bottomUpTextures ? 1.0f : -1.0f) / py : 0.0f)});

    bool blurred = false;
    nGPUShader* blur = Ready(m_frame.GetCoreShader(CoreSsaoBlur), {"u_blur_radius"});
    // Without the blur program or with a radius of 0 or less, fx0 is blended unblurred.
    if (blur && blurRadius > 0.0f)
    {
        records.Into(fx1);
        records.FullScreen(blur, 1.0f, 1.0f, fx0, Opaque(),
                           {FloatInput("u_blur_radius", blurRadius), TextureInput("u_normal_depth", normalDepth)});
        blurred = true;
    }
    // The occlusion run ends here; the final pass into target starts a new run with the saved
    // viewport.
    records.Replay();
    SetViewportOf(records.Into(target), saved);
    // Alpha blending lays the occlusion over the image without replacing it.
    records.FullScreen(copy, 1.0f, 1.0f, blurred ? fx1 : fx0,
                       Blended(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha), {});
    records.Replay();
    // Blended into its target: the current texture stays current.
    return false;
}

bool nPostProcessChain::ApplySharpenFilter(nRenderTexture* source, nRenderTexture* destination, float strength)
{
    nGPUShader* sharpen = Ready(m_frame.GetCoreShader(CoreSharpen), {"u_strength"});
    // A zero strength would leave the image unchanged, so no pass is drawn and c does not flip.
    if (!sharpen || strength == 0.0f)
        return false;
    ScopedMarker marker(m_device, "nGPURenderer::ApplySharpenFilter");
    DrawEffectPass(*sharpen, source, destination, {FloatInput("u_strength", strength)});
    return true;
}

bool nPostProcessChain::ApplySSAAFilter(nRenderTexture* source, nRenderTexture* destination)
{
    // SSAA sets no inputs, so the program is not checked for any.
    nGPUShader* ssaa = m_frame.GetCoreShader(CoreSsaa);
    if (!ssaa)
        return false;
    ScopedMarker marker(m_device, "nGPURenderer::ApplySSAAFilter");
    DrawEffectPass(*ssaa, source, destination, {});
    return true;
}

bool nPostProcessChain::ApplyMotionBlur(nRenderTexture* source, nRenderTexture* destination,
                                        nGPUPrimitiveBucket* buckets, float strength, int32_t quality)
{
    nGPUShader* blur =
        Ready(m_frame.GetCoreShader(CoreMotionBlur), {"u_strength", "u_pow", "u_max", "u_velocity", "u_source"});
    nGPUShader* copy = m_frame.GetCoreShader(CoreSingleTexture);
    nRenderTexture* fx[3] = {m_frame.GetPostProcessTexture(0), m_frame.GetPostProcessTexture(1),
                             m_frame.GetPostProcessTexture(2)};
    // Velocity is written to fx[0], so that texture is required; quality 0 or strength 0 skip the
    // effect.
    if (!blur || !copy || !buckets || strength == 0.0f || quality == 0 || !fx[0])
        return false;
    ScopedMarker marker(m_device, "nGPURenderer::ApplyMotionBlur");
    uint32_t width = 1;
    uint32_t height = 1;
    m_device.GetOutputSize(width, height);
    const nRectF saved = m_frame.viewport;
    const float u = Share(saved.GetWidth(), width);
    const float v = Share(saved.GetHeight(), height);
    nGPUPrimitiveBucket& opaque = buckets[BucketOpaque];
    // Room for the velocity pass with every opaque primitive plus the passes of either blur path.
    nPostStepRecords records(m_device, m_frame, m_screen, 4 + opaque.GetCount());

    m_device.BeginStepMarker("Render Velocity Buffer", kMarkerColor);
    // Velocity of the opaque primitives, drawn in its own marked run before any blur reads it.
    records.PrimitivesInto(fx[0], opaque, PassVelocity);
    records.Replay();
    m_device.EndStepMarker();

    // "u_source" is the program's first texture input: the quad binds it.
    const std::initializer_list<nDrawProgramInput> inputs = {
        FloatInput("u_strength", strength * 32.0f), FloatInput("u_pow", 2.0f), FloatInput("u_max", 0.0078125f),
        TextureInput("u_velocity", fx[0])};
    // Any quality but 1 blurs at full size straight into destination and flips c.
    if (quality != 1)
    {
        SetViewportOf(records.Into(destination), saved);
        records.FullScreen(blur, u, v, source, {}, inputs);
        records.Replay();
        return true;
    }
    // Reduced: blurred at the FX textures' size, then blended back.
    records.Into(fx[1]);
    // The whole source is copied into fx[1] so the blur reads the smaller FX texture.
    records.FullScreen(copy, 1.0f, 1.0f, source, {}, {});
    records.Into(fx[2]);
    records.FullScreen(blur, 1.0f, 1.0f, fx[1], {}, inputs);
    records.Replay();
    // Blended back over the viewport of source, so source stays current and false is returned.
    SetViewportOf(records.Into(source), saved);
    records.FullScreen(copy, u, v, fx[2], Blended(nGPUBlendFactor::SourceAlpha, nGPUBlendFactor::OneMinusSourceAlpha),
                       {});
    records.Replay();
    return false;
}

bool nPostProcessChain::ApplyRadialBlur(nRenderTexture* source, nRenderTexture* destination, float strength,
                                        float centerX, float centerY)
{
    nGPUShader* radial = Ready(m_frame.GetCoreShader(CoreRadialBlur), {"u_strength", "u_center"});
    if (!radial || strength == 0.0f)
        return false;
    ScopedMarker marker(m_device, "nGPURenderer::ApplyRadialBlur");
    uint32_t width = 1;
    uint32_t height = 1;
    m_device.GetOutputSize(width, height);
    const nRectF& viewport = m_frame.viewport;
    const float u = Share(viewport.GetWidth(), width);
    const float v = Share(viewport.GetHeight(), height);
    DrawEffectPass(*radial, source, destination,
                   {FloatInput("u_strength", strength), PairInput("u_center", u * centerX, v * centerY)});
    return true;
}

void nPostProcessChain::ApplyBloomFilter(nRenderTexture* image, float strength, float threshold, float radius)
{
    nGPUShader* cutoff = Ready(m_frame.GetCoreShader(CoreSingleTextureCutoff), {"u_cutoff"});
    nGPUShader* composite = Ready(m_frame.GetCoreShader(CoreToneMapping), {"u_strength"});
    nGPUShader* blur = Ready(m_frame.GetCoreShader(CoreFxBlur), {"u_blur_d", "u_attenuation", "u_pass"});
    nRegistry* camera = m_frame.scene->GetViewRegistry();
    // The camera is read again here because the streak settings come from it.
    if (!cutoff || !composite || !blur || !camera)
        return;
    ScopedMarker marker(m_device, "nGPURenderer::ApplyBloomFilter");
    uint32_t width = 1;
    uint32_t height = 1;
    m_device.GetOutputSize(width, height);
    const nRectF saved = m_frame.viewport;
    const float scale = float(std::max(m_frame.postProcessScale, 1u));
    // The viewport's corners as shares of the output, e.g. sx 0 and ex 960 on a 1920 output give 0
    // and 0.5.
    const float coordinates[4] = {Share(saved.sx, width), Share(saved.sy, height), Share(saved.ex, width),
                                  Share(saved.ey, height)};
    // The viewport divided by the FX scale: with scale 2, ex 960 becomes 480.
    const nRectF reduced(saved.sx / scale, saved.sy / scale, saved.ex / scale, saved.ey / scale);
    nRenderTexture* fx0 = m_frame.GetPostProcessTexture(0);
    // A cut, two blurs of four passes and a composition per streak.
    nPostStepRecords records(m_device, m_frame, m_screen, 20);

    // The bright parts of the image, at the reduced viewport in FX texture 0.
    auto cut = [&] {
        SetViewportOf(records.Into(fx0), reduced);
        records.Rectangle(kWholeScreen, image, cutoff, coordinates, {}, {FloatInput("u_cutoff", threshold)});
    };
    // Adds the blurred bright parts back into the image.
    auto compose = [&] {
        // Ends the run holding the cut and blurs before the additive pass into image.
        records.Replay();
        SetViewportOf(records.Into(image), saved);
        // One and One add the blurred bright parts to the image, at 1.25 times the strength.
        records.Rectangle(kWholeScreen, fx0, composite, coordinates, Blended(nGPUBlendFactor::One, nGPUBlendFactor::One),
                          {FloatInput("u_strength", strength * 1.25f)});
        records.Replay();
    };

    // The default radius of 12 gives a step of 1.
    const float step = radius / 12.0f;
    nRenderTexture* pair[2] = {fx0, m_frame.GetPostProcessTexture(1)};
    // Without streaks the bright parts are blurred horizontally, then vertically, and composed
    // once.
    if (!camera->GetBool("PostProcess:Bloom:Streak:Enabled", false))
    {
        cut();
        AppendBlur(records, step, 0.0f, 0.975f, pair, reduced);
        AppendBlur(records, 0.0f, step, 0.975f, pair, reduced);
        compose();
    }
    else
    {
        const float angle = camera->GetFloat("PostProcess:Bloom:Streak:Angle", 0.0f);
        const float attenuation = camera->GetFloat("PostProcess:Bloom:Streak:Attenuation", 0.975f);
        cut();
        // One streak along the angle, with its own attenuation.
        AppendBlur(records, std::cos(angle) * step, std::sin(angle) * step, attenuation, pair, reduced);
        compose();
        // A cross adds a second streak at a right angle to the first, cut again from the image.
        if (camera->GetBool("PostProcess:Bloom:Streak:CrossShaped", false))
        {
            const float across = angle + 1.5707963f;
            cut();
            AppendBlur(records, std::cos(across) * step, std::sin(across) * step, attenuation, pair, reduced);
            compose();
        }
    }
    // The viewport and clipping are both set back to the saved viewport for later drawing.
    nDrawPassBegin* restore = records.Begin();
    SetViewportOf(restore, saved);
    SetClippingOf(restore, saved);
    records.Replay();
}

void nPostProcessChain::AppendBlur(nPostStepRecords& records, float directionX, float directionY, float attenuation,
                                   nRenderTexture* pair[2], const nRectF& viewport)
{
    nGPUShader* blur = m_frame.GetCoreShader(CoreFxBlur);
    // pair is the caller's own array, so the swaps below stay visible to it.
    if (!blur || !pair || !pair[0] || !pair[1])
        return;
    // The FX textures hold the reduced viewport at the same share of their
    // size as the viewport is of the output.
    uint32_t width = 1;
    uint32_t height = 1;
    m_device.GetOutputSize(width, height);
    const float scale = float(std::max(m_frame.postProcessScale, 1u));
    // Scaling back up gives the same shares as the full viewport: with scale 2 a reduced ex of 480
    // becomes 960 of 1920, i.e. 0.5.
    const float coordinates[4] = {Share(viewport.sx * scale, width), Share(viewport.sy * scale, height),
                                  Share(viewport.ex * scale, width), Share(viewport.ey * scale, height)};
    // Four passes ping-pong: fx0 to fx1, fx1 to fx0, fx0 to fx1, fx1 to fx0; after four swaps
    // pair[0] is fx0 again and holds the result compose reads.
    for (int32_t i = 0; i < 4; ++i)
    {
        records.Into(pair[1]);
        records.Rectangle(kWholeScreen, pair[0], blur, coordinates, {},
                          {PairInput("u_blur_d", directionX, directionY), FloatInput("u_attenuation", attenuation),
                           FloatInput("u_pass", float(i))});
        std::swap(pair[0], pair[1]);
    }
}

bool nPostProcessChain::ApplyNoiseFilter(nRenderTexture* source, nRenderTexture* destination, float strength,
                                         float monochromatic, float lumaBias)
{
    nGPUShader* noise = Ready(m_frame.GetCoreShader(CoreNoise), {"u_strength", "u_mono", "u_bias", "u_random"});
    if (!noise || strength == 0.0f)
        return false;
    ScopedMarker marker(m_device, "nGPURenderer::ApplyNoiseFilter");
    // Two fresh random values per application, so the noise changes between frames.
    const float first = RandomFloat(1.0f);
    const float second = RandomFloat(1.0f);
    DrawEffectPass(
        *noise, source, destination,
        {FloatInput("u_strength", strength), FloatInput("u_mono", monochromatic), FloatInput("u_bias", lumaBias),
         PairInput("u_random", first, second)});
    return true;
}

bool nPostProcessChain::ApplyHSL(nRenderTexture* source, nRenderTexture* destination, float hue, float saturation,
                                 float lightness)
{
    nGPUShader* hsl = Ready(m_frame.GetCoreShader(CoreHsl), {"u_H", "u_S", "u_L"});
    // All three at 1 leave the image as it is, so nothing is drawn and c does not flip.
    if (!hsl || (hue == 1.0f && saturation == 1.0f && lightness == 1.0f))
        return false;
    ScopedMarker marker(m_device, "nGPURenderer::ApplyHSL");
    DrawEffectPass(*hsl, source, destination, {FloatInput("u_H", hue), FloatInput("u_S", saturation), FloatInput("u_L", lightness)});
    return true;
}

bool nPostProcessChain::ApplyChromaticDispersion(nRenderTexture* source, nRenderTexture* destination, float width)
{
    nGPUShader* dispersion = Ready(m_frame.GetCoreShader(CoreChromaticDispersion), {"u_width"});
    // A zero width would leave the image unchanged, so the effect is skipped.
    if (!dispersion || width == 0.0f)
        return false;
    ScopedMarker marker(m_device, "nGPURenderer::ApplyChromaticDispersion");
    DrawEffectPass(*dispersion, source, destination, {FloatInput("u_width", width)});
    return true;
}
