// Small scenes and the draw records a frame replays for them, pass by pass,
// and where the frame's list is executed (at the frame's sync points and
// its end):
// which material is drawn with which program in which pass, under which
// declared state, sampling which shadow map, down to the screen passes of
// post-processing and the copy to the window. The recording back end also
// checks that every draw is made under the state its record declares and
// samples the shadow map its record carries. Then the range a record
// carries, which is all the device draws of its list, and the vertices
// terrain pages and emitters carry into a buffer they share.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LightTestSupport.h"
#include "TerrainTestSupport.h"
#include "core/nFrameArena.h"
#include "video/gpu_base/nScreenPasses.h"
#include "video/nIParticleSource.h"

namespace {

using namespace lighttest;

class DrawRecords;

// An emitter whose particles are already in drawing order.
class RecordEmitter : public nIParticleSource
{
public:
    explicit RecordEmitter(uint32_t count = 1)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            nParticle particle;
            particle.position = nVector(float(i), 0.0f, 5.0f);
            particle.size = 0.5f;
            particles.push_back(particle);
        }
    }
    void SortParticles(const nMatrix4&) override {}
    uint32_t GetParticleCount() const override { return uint32_t(particles.size()); }
    const nParticle* GetSortedParticle(uint32_t index) const override
    {
        return index < particles.size() ? &particles[index] : nullptr;
    }
    nRenderMaterial* GetParticleMaterial() const override { return material; }

    std::vector<nParticle> particles;
    nRenderMaterial* material = nullptr;
};

// Terrain pages and emitters of items, submitted as their primitives.
class StreamRenderable : public nRenderable
{
public:
    void GetBounds(nMinMax& out) override { out = bounds; }
    int Submit(nIViewItem*, nIViewItem*, nPrimitiveStack& stack, bool, bool) override
    {
        for (const auto& [item, node] : pages)
            stack.Push(new nRenderablePrimitive(item, node));
        for (const auto& [item, emitter] : emitters)
        {
            auto* primitive = new nRenderablePrimitive(PrimitiveParticles);
            primitive->item = item;
            primitive->particles = emitter;
            stack.Push(primitive);
        }
        return int(pages.size() + emitters.size());
    }
    bool IsEmpty() const { return pages.empty() && emitters.empty(); }

    std::vector<std::pair<nIRenderItem*, nRenderTerrainData*>> pages;
    std::vector<std::pair<nIRenderItem*, nIParticleSource*>> emitters;
    nMinMax bounds;
};

// A camera with its own settings registry, for the post-processing keys.
class RecordCameraView : public FrustumView
{
public:
    nRegistry* GetRegistry() override { return &settings; }
    nRegistry settings;
};

struct RecordCase
{
    const char* name;
    // Builds the scene (the fixture's one opaque object is there already).
    std::function<void(DrawRecords&)> setup;
    // The records of the second frame, one line each, with "--" where a new
    // list starts.
    Lines expected;
};

void PrintTo(const RecordCase& c, std::ostream* out)
{
    *out << c.name;
}

class DrawRecords : public LightFrame, public ::testing::WithParamInterface<RecordCase>
{
public:
    using LightFrame::environment;
    using GPUFixture::Material;
    void UseTechnique(const char* name)
    {
        nVariant technique;
        technique.SetString(name);
        SetKey("Technique", technique);
    }
    // A second object beside the first, of its own material.
    void AddObject(nGPUMaterial* material, float x)
    {
        others.push_back(std::make_unique<TestItem>(x));
        renderable.entries.push_back({others.back().get(), Geometry({material})});
    }

    std::string Name(const nRenderData* data) const { return data ? data->GetName().GetText() : "-"; }
    // A shadow map the records carry in place of the renderer's while set
    // (one reference).
    void UseShadowMapStandIn()
    {
        standIn = renderer.NewTexture("stand_in_shadow_map");
        standIn->AddRef();
        renderer.shadowMapStandIn = standIn;
    }
    void TearDown() override
    {
        renderer.shadowMapStandIn = nullptr;
        if (standIn)
            standIn->Release();
    }
    // Post-processing keys of a camera that replaces the fixture's view.
    void AskPostProcess(std::initializer_list<const char*> keys)
    {
        environment.view = &camera;
        for (const char* key : keys)
            camera.settings.SetKey(key, nullptr);
    }

    // The variant of the record's material whose program the record holds;
    // the core program of a screen-space record.
    std::string ProgramOf(const nDrawRecord& record) const
    {
        if (record.kind >= nDrawRecordKind::Screen)
        {
            static const std::pair<uint32_t, const char*> kCore[] = {
                {CoreAmbient, "ambient"},     {CoreDeferredPointLight, "point"},
                {CoreDeferredFog, "fog"},     {CoreDeferredLinearLightShadow, "parallel-shadow"},
                {CoreSingleTexture, "copy"},  {CoreSsao, "ssao"}, {CoreDeferredSpotLightShadow, "spot-shadow"},
                {CoreSsaoBlur, "ssao-blur"},  {CoreSharpen, "sharpen"},
                {CoreMotionBlur, "motion-blur"}, {CoreSingleTextureCutoff, "cutoff"},
                {CoreFxBlur, "blur"},         {CoreToneMapping, "tone"}};
            for (const auto& [slot, name] : kCore)
                if (record.program && record.program == renderer.GetCoreShader(slot))
                    return name;
            return "?";
        }
        nGPUMaterial* material = record.GetMaterial();
        nGPUMaterialShader* shader = material ? material->GetMaterialShader() : nullptr;
        for (uint32_t variant = 0; shader && variant < PassCount; ++variant)
            if (record.program && shader->GetVariant(variant) == record.program)
                return "v" + std::to_string(variant);
        return "none";
    }
    static std::string Factor(nGPUBlendFactor factor)
    {
        static const char* const names[] = {"0", "1", "sa", "1-sa", "da", "1-da"};
        return names[uint32_t(factor)];
    }
    static std::string StateOf(const nGPURenderState& state)
    {
        std::string out;
        if (state.declared & nGPURenderState::DeclaresBlend)
            out += state.blend ? " blend" : " opaque";
        if (state.declared & nGPURenderState::DeclaresBlendFunc)
            out += " " + Factor(state.source) + "," + Factor(state.destination);
        if (state.declared & nGPURenderState::DeclaresDepthMask)
            out += state.depthMask ? " depth-write" : " no-depth-write";
        if (state.declared & nGPURenderState::DeclaresDepthFunc)
        {
            static const char* const functions[] = {"never",   "less",    "equal",  "lequal",
                                                    "greater", "unequal", "gequal", "always"};
            out += std::string(" ") + functions[uint32_t(state.depthFunc)];
        }
        if (state.declared & nGPURenderState::DeclaresCullFace)
            out += state.cullFace == nGPUCullFace::Front ? " cull-front" : " cull-back";
        return out;
    }
    std::string Describe(const nDrawRecord& record) const
    {
        if (record.kind == nDrawRecordKind::PassBegin)
            return DescribeBegin(record.PassBegin());
        if (record.kind == nDrawRecordKind::View)
        {
            // The scene's view, or a light's shadow camera, with the depth
            // its projection was copied with.
            const nDrawViewPayload& view = record.View();
            const bool scene = view.view == environment.view;
            char out[64];
            std::snprintf(out, sizeof(out), "view %s p22 %.3g", scene ? "scene" : "light", view.projection(2, 2));
            return out;
        }
        static const char* const kinds[] = {"geometry", "particles", "terrain", "screen", "volume", "quad", "sky"};
        if (uint32_t(record.kind) >= std::size(kinds))
            return "unknown kind " + std::to_string(uint32_t(record.kind));
        std::string out = std::string(kinds[uint32_t(record.kind)]) + " " + Name(record.GetMaterial()) + " " +
                          ProgramOf(record);
        if (record.HasScreenPayload() && record.Screen().textures[0])
            out += " " + nRecordingGPURenderer::Label(record.Screen().textures[0]);
        out += record.pass.lightPass == LightPassLight ? " light" : " base";
        if (record.pass.light)
            out += record.pass.shadowMap == renderer.GetShadowMapTexture() && record.pass.shadowMap ? " map"
                                                                                                      : " no-map";
        out += StateOf(record.state);
        return out;
    }
    static std::string Rectangle(const float corners[4])
    {
        return std::to_string(int(corners[0])) + "," + std::to_string(int(corners[1])) + " " +
               std::to_string(int(corners[2] - corners[0])) + "x" + std::to_string(int(corners[3] - corners[1]));
    }
    // A pass's start: the target bound (with the textures it draws into),
    // the viewport, the clipping, what is cleared, buffers left unbound.
    static std::string DescribeBegin(const nDrawPassBegin& begin)
    {
        std::string out = "begin";
        if (begin.sets & nDrawPassBegin::SetsTarget)
            out += " " + (begin.target ? nRecordingGPURenderer::Label(begin.target) : std::string("window"));
        if (begin.sets & nDrawPassBegin::SetsAttachments)
        {
            out += " into " + nRecordingGPURenderer::Label(begin.colorAttachment);
            if (begin.depthAttachment)
                out += "+" + nRecordingGPURenderer::Label(begin.depthAttachment);
        }
        if (begin.sets & nDrawPassBegin::SetsViewport)
            out += " viewport " + Rectangle(begin.viewport);
        if (begin.sets & nDrawPassBegin::SetsClipping)
            out += begin.clipped ? " clip " + Rectangle(begin.clipping) : std::string(" unclipped");
        if (begin.sets & nDrawPassBegin::SetsClear)
        {
            out += " clear";
            if (begin.clearFlags & nRenderer::ClearColor)
            {
                char colour[64];
                std::snprintf(colour, sizeof(colour), " colour %g,%g,%g,%g", begin.clearColor[0], begin.clearColor[1],
                              begin.clearColor[2], begin.clearColor[3]);
                out += colour;
            }
            if (begin.clearFlags & nRenderer::ClearDepth)
                out += " depth " + std::to_string(int(begin.clearDepth));
        }
        if (begin.sets & nDrawPassBegin::UnbindsBuffers)
            out += " unbind-buffers";
        if (begin.sets & nDrawPassBegin::SetsAlphaTest)
            out += begin.alphaTest ? " alpha-test" : " no-alpha-test";
        return out;
    }
    // The records of the last frame, in replay order: "[" and "]" around
    // each execution of the frame's list, "--" where another pass starts.
    // Markers are left out (the traces check them).
    Lines Records() const
    {
        Lines out;
        const uint32_t count = uint32_t(renderer.replayedRecords.size());
        const auto& runs = renderer.frameListRuns;
        for (uint32_t i = 0; i <= count; ++i)
        {
            for (const auto& [first, end] : runs)
                if (end == i && first != end)
                    out.push_back(out.back() == "[" ? (out.pop_back(), std::string()) : std::string("]"));
            if (!out.empty() && out.back().empty())
                out.pop_back();
            if (i == count)
                break;
            for (const auto& [first, end] : runs)
                if (first == i && first != end)
                    out.push_back("[");
            const nDrawRecord& record = renderer.replayedRecords[i];
            if (record.kind == nDrawRecordKind::Marker)
                continue;
            const bool passStarts = std::find(renderer.replayedLists.begin(), renderer.replayedLists.end(), i) !=
                                    renderer.replayedLists.end();
            if (passStarts && !out.empty() && out.back() != "[" && out.back() != "]")
                out.push_back("--");
            out.push_back(Describe(record));
        }
        return out;
    }

    // A frame of the fixture's scene and the streams.
    void StreamFrame()
    {
        if (!streams.IsEmpty())
            renderer.AddToQueue(&streams);
        Frame();
    }

    std::vector<std::unique_ptr<TestItem>> others;
    std::vector<std::unique_ptr<TestLight>> lights;
    RecordCameraView camera;
    nRenderTexture* standIn = nullptr;
    StreamRenderable streams;
    terraintest::TestGrid grid{64, 64};
    terraintest::TestNode node{&grid, 0, 0, 1};
    RecordEmitter emitter;
    TestItem streamItem;
};

TEST_P(DrawRecords, Table)
{
    const RecordCase& c = GetParam();
    c.setup(*this);
    // The second frame starts from the state the first one left.
    StreamFrame();
    renderer.ClearRecords();
    StreamFrame();
    EXPECT_EQ(Records(), c.expected);
    // Every device call of the frame is a record's, or made with no record
    // waiting: none overtakes the passes submitted before it.
    EXPECT_EQ(renderer.callsBeforeWaitingRecords, Lines{});
    EXPECT_TRUE(renderer.stateMismatches.empty())
        << "a draw under other state than its record's, after call " << renderer.stateMismatches.front();
    EXPECT_TRUE(renderer.shadowMapMismatches.empty())
        << "a draw sampling another shadow map than its record's, after call "
        << renderer.shadowMapMismatches.front();
    // Records set their own state; the frame ends at rest, the state every
    // immediate draw after it starts from.
    nGPURenderState rest;
    rest.declared = nGPURenderState::DeclaresAll;
    EXPECT_TRUE(rest.IsMetBy(renderer.GetFixedState())) << "the frame left the device off its rest state";
}

// The forward frame starts in the composition target, cleared to the
// environment's background; a shadow map's pass starts in its own target,
// all of it, clearing only depth.
const std::string kBegin = "begin fbo1 clear colour 0.25,0.5,0.75,1 depth 1";
const std::string kShadowBegin = "begin fbo4 viewport 0,0 1024x1024 clear depth 1";
const std::string kBase = "geometry opaque v2 base opaque depth-write less cull-front";
// Every frame ends with the final image drawn over the window, replacing it,
// in the list that binds the window.
const std::string kWindow = "begin window";
const std::string kCopy = "quad - copy t_compose0 base opaque no-depth-write always";
// A shadow map's pass ends back in the window, at the frame's viewport.
const std::string kShadowEnd = "begin window viewport 0,0 640x480";
// A spot's shadow camera, then the scene's view again after the map, each
// with the depth row of its projection as it was when the view was used.
const std::string kLightView = "view light p22 1";
const std::string kSceneView = "view scene p22 1";
// The G-buffer pass starts in the antialiasing target, every texel zero;
// the lights then add up in the composition target.
const std::string kGBufferBegin = "begin fbo2 clear colour 0,0,0,0 depth 1";
const std::string kCompose = "begin fbo1";
const std::string kCaster = "geometry opaque v0 base cull-back";
// The chain draws its targets whole, then gives back the clipping it found
// (none) and leaves no buffer bound.
const std::string kUnclipped = "begin unclipped";
const std::string kRestored = "begin clip -1,-1 0x0 unbind-buffers";
// Four passes of a bloom blur, from FX texture 0 to 1 and back, twice.
const Lines kBloomBlurs = {"begin fbo3 into t_fx1", "quad - blur t_fx0 base no-depth-write always",
                           "begin fbo3 into t_fx0", "quad - blur t_fx1 base no-depth-write always",
                           "begin fbo3 into t_fx1", "quad - blur t_fx0 base no-depth-write always",
                           "begin fbo3 into t_fx0", "quad - blur t_fx1 base no-depth-write always"};

Lines operator+(Lines first, const Lines& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, DrawRecords,
    ::testing::Values(
        // One object and one light: the base pass, then the additive pass.
        // Catches a light pass drawn with the base program or base state.
        RecordCase{"OneObject",
                   [](DrawRecords& f) {
                       f.lights.push_back(std::make_unique<TestLight>(nLightType::Point));
                       f.environment.lights = {f.lights.back().get()};
                   },
                   {kBegin, "[", kBase, "--", "geometry opaque v3 light map blend sa,1 no-depth-write lequal cull-front", "]", kWindow, kCopy}},
        // The spot's shadow map is drawn (depth program, both caster
        // buckets) in its own target between the base pass and the light's
        // pass, which samples it back in the frame's target. Catches the map
        // drawn after the pass that reads it, a light pass that does not
        // bind it, and one drawn into the map's target.
        RecordCase{"ShadowedSpotLight",
                   [](DrawRecords& f) {
                       f.lights.push_back(
                           std::make_unique<TestLight>(nLightType::Spot, nVector(0.0f, 0.0f, -5.0f), 2));
                       f.environment.lights = {f.lights.back().get()};
                   },
                   {kBegin, "[", kBase, "--", kUnclipped, "--", kShadowBegin, "--", kLightView, "--", kCaster, "--",
                    kShadowEnd, "--", kSceneView, "--", kUnclipped, "--", kCompose, "--",
                    "geometry opaque v8 light map blend sa,1 no-depth-write lequal cull-front", "]", kWindow, kCopy}},
        // The opaque bucket first, without blending, then the blended one
        // over it. Catches blending left on from the blended bucket into the
        // next frame's opaque one, and a blended bucket that writes depth.
        RecordCase{"BlendedOverOpaque",
                   [](DrawRecords& f) { f.AddObject(f.Material("glass", nBlendOpAlpha), 2.0f); },
                   {kBegin, "[", kBase, "--", "geometry glass v2 base blend sa,1-sa no-depth-write less cull-front", "]", kWindow, kCopy}},
        // The G-buffer list under the caller's state, the ambient pass, the
        // light's box (the view is inside it: far faces where they lie
        // behind), then the fog over the composed lights, blended. Catches
        // a fog that is not drawn, and a light added without blending.
        RecordCase{"DeferredWithFog",
                   [](DrawRecords& f) {
                       f.UseTechnique("Deferred");
                       f.environment.fogFar = 100.0f;
                       f.lights.push_back(std::make_unique<TestLight>(nLightType::Point));
                       f.environment.lights = {f.lights.back().get()};
                   },
                   {"[", kGBufferBegin, "geometry opaque v1 base", "--", kCompose, "screen - ambient base no-depth-write",
                    "--", "volume - point base map blend 1,1 no-depth-write greater cull-back", "]", "[",
                    "screen - fog base blend", "]", kWindow, kCopy}},
        // A shadowed sun in the deferred technique: its map is drawn (one
        // list per split, each in its own cell of the map), then the sun's
        // screen pass samples it. The records carry a stand-in map here, so
        // a pass that binds the renderer's own map instead of its record's
        // shows, as does a record that carries none; so do splits drawn
        // over one cell.
        RecordCase{"DeferredShadowedSun",
                   [](DrawRecords& f) {
                       f.UseTechnique("Deferred");
                       f.UseShadowMapStandIn();
                       f.lights.push_back(
                           std::make_unique<TestLight>(nLightType::Parallel, nVector(0.0f, 50.0f, 0.0f), 2));
                       f.environment.lights = {f.lights.back().get()};
                   },
                   {"[", kGBufferBegin, "geometry opaque v1 base", "--", kCompose,
                    "screen - ambient base no-depth-write", "--", kUnclipped, "--", kShadowBegin, "--",
                    "begin viewport 0,0 512x512 clip 0,0 512x512", "--", "view light p22 0.00248", "--", kCaster, "--",
                    "begin viewport 512,0 512x512 clip 512,0 512x512", "--", "view light p22 0.00245", "--", kCaster,
                    "--", "begin viewport 0,512 512x512 clip 0,512 512x512", "--", "view light p22 0.00228", "--",
                    kCaster, "--", kShadowEnd, "--", kSceneView, "--", kUnclipped, "--", kCompose,
                    "screen - parallel-shadow base map blend 1,1 no-depth-write", "]", kWindow, kCopy}},
        // Two deferred lights, the first shadowed: its map's pass leaves
        // the composition target, so the light's own list binds it again
        // before its volume; the plain light after it draws where the
        // shadowed one left off. Catches a light drawn into the map's target
        // or the window, the map's pass not put back to the frame's
        // viewport, and a light whose target comes after its draw.
        RecordCase{"DeferredShadowedSpotThenPoint",
                   [](DrawRecords& f) {
                       f.UseTechnique("Deferred");
                       f.lights.push_back(
                           std::make_unique<TestLight>(nLightType::Spot, nVector(0.0f, 0.0f, -5.0f), 2));
                       f.lights.push_back(std::make_unique<TestLight>(nLightType::Point));
                       f.environment.lights = {f.lights[0].get(), f.lights[1].get()};
                   },
                   {"[", kGBufferBegin, "geometry opaque v1 base", "--", kCompose,
                    "screen - ambient base no-depth-write", "--", kUnclipped, "--", kShadowBegin, "--", kLightView, "--",
                    kCaster, "--", kShadowEnd, "--", kSceneView, "--", kUnclipped, "--", kCompose,
                    "volume - spot-shadow base map blend 1,1 no-depth-write greater cull-back", "--",
                    "volume - point base map blend 1,1 no-depth-write greater cull-back", "]", kWindow, kCopy}},
        // Occlusion and sharpening: the normals of the opaque bucket, the
        // occlusion and its blur between the FX textures, the occlusion
        // blended over the image, the sharpened image into the other
        // composition texture, and that one copied to the window without
        // blending. Catches the chain's passes out of order, a pass reading
        // the wrong texture of a ping-pong, the copy showing the texture the
        // chain did not end with, and blending left on into the copy.
        RecordCase{"OcclusionThenSharpen",
                   [](DrawRecords& f) { f.AskPostProcess({"PostProcess:SSAO", "PostProcess:Sharpen"}); },
                   {kBegin, "[", kBase, "]", "[", kUnclipped, "--",
                    "begin fbo3 into t_fx2+t_fx_depth viewport 0,0 160x120 clear colour 0,0,0,1 depth 1",
                    "geometry opaque v11 base", "begin viewport 0,0 640x480", "--", "begin no-alpha-test", "--",
                    "begin fbo3 into t_fx0 viewport 0,0 160x120", "quad - ssao t_fx2 base opaque no-depth-write always",
                    "begin fbo3 into t_fx1", "quad - ssao-blur t_fx0 base opaque no-depth-write always", "--",
                    "begin fbo3 into t_compose0 viewport 0,0 640x480",
                    "quad - copy t_fx1 base blend sa,1-sa no-depth-write always", "--", "begin fbo3 into t_compose1",
                    "quad - sharpen t_compose0 base no-depth-write always", "--", kRestored, "]",
                    kWindow, "quad - copy t_compose1 base opaque no-depth-write always"}},
        // Motion blur, then bloom over its result. The velocities of the
        // opaque bucket go into FX texture 0 with the FX depth, cleared; the
        // blur reads them into the other composition texture. Bloom cuts
        // the bright parts at the reduced viewport, blurs them four times
        // each way between the FX textures, adds them back at the whole
        // viewport and leaves the viewport and clipping as it found them.
        // Catches a pass drawn into the texture of the one before (a target
        // not given its attachments), a depth attachment kept past its
        // pass, a ping-pong reading the texture it writes, the composition
        // at the reduced viewport and a viewport or clipping not restored.
        RecordCase{"MotionBlurThenBloom",
                   [](DrawRecords& f) { f.AskPostProcess({"PostProcess:MotionBlur", "PostProcess:Bloom"}); },
                   Lines{kBegin, "[", kBase, "]", "[", kUnclipped, "--",
                         "begin fbo3 into t_fx0+t_fx_depth viewport 0,0 160x120 clear colour 0,0,0,1 depth 1",
                         "geometry opaque v12 base", "--", "begin fbo3 into t_compose1 viewport 0,0 640x480",
                         "quad - motion-blur t_compose0 base no-depth-write always", "--",
                         "begin fbo3 into t_fx0 viewport 0,0 160x120", "quad - cutoff t_compose1 base no-depth-write always"} +
                       kBloomBlurs + kBloomBlurs +
                       Lines{"--", "begin fbo3 into t_compose1 viewport 0,0 640x480",
                             "quad - tone t_fx0 base blend 1,1 no-depth-write always", "--",
                             "begin viewport 0,0 640x480 clip 0,0 640x480", "--", kRestored, "]",
                             kWindow, "quad - copy t_compose1 base opaque no-depth-write always"}},
        // A terrain page beside the object, of its own material, in the
        // opaque list. Catches a page recorded without its program or
        // drawn under other state than the opaque pass's.
        RecordCase{"TerrainPage",
                   [](DrawRecords& f) {
                       f.node.material = f.Material("ground");
                       f.streams.pages = {{&f.streamItem, &f.node}};
                   },
                   {kBegin, "[", "terrain ground v2 base opaque depth-write less cull-front", kBase, "]", kWindow, kCopy}},
        // An emitter of a blended material, in the blended list after the
        // opaque one. Catches particles recorded without their program, or
        // without the blended pass's state.
        RecordCase{"Emitter",
                   [](DrawRecords& f) {
                       f.emitter.material = f.Material("sparks", nBlendOpAlpha);
                       f.streams.emitters = {{&f.streamItem, &f.emitter}};
                   },
                   {kBegin, "[", kBase, "--", "particles sparks v2 base blend sa,1-sa no-depth-write less cull-front", "]",
                    kWindow, kCopy}}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// A geometry record of part of a four-triangle list, replayed by the device:
// the range first..first + count, cut at the list's end.
struct RangeCase
{
    const char* name;
    uint32_t first;
    uint32_t count;
    // The draw traced (after the list's label), and the triangles counted.
    std::string drawn;
    uint32_t triangles;
};

void PrintTo(const RangeCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecordRange : public GPUFixture, public ::testing::WithParamInterface<RangeCase>
{
};

// Catches a replay that draws the whole list whatever its record's range,
// one that drops the first index, and a range past the list's end read
// beyond its indices.
TEST_P(RecordRange, DrawsOnlyTheRecordsIndices)
{
    const RangeCase& c = GetParam();
    nGPUGeometry* geometry = Geometry({Material("ranged")}, 4);
    nGPUDisplayList* list = geometry->GetDisplayList(0);
    ASSERT_EQ(list->GetIndexCount(), 12u);
    TestItem item;
    nGPURenderPass pass;
    pass.variant = PassConstant;
    nFrameArena arena;
    nDrawRecordList records(arena, 1);
    nDrawRecord* record = records.Append();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(renderer.FillGeometryRecord(*record, list, &item, pass));
    record->Item().firstIndex = c.first;
    record->Item().indexCount = c.count;
    renderer.ResetStatistics();
    renderer.ClearCalls();
    renderer.ReplayRecords(records);
    EXPECT_EQ(renderer.Filter({"Draw "}), (Lines{"Draw " + ListLabel(geometry) + " " + c.drawn}));
    EXPECT_EQ(renderer.GetStatistics().trianglesDrawn, c.triangles);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RecordRange,
    ::testing::Values(RangeCase{"Whole", 0, 12, "12", 4}, RangeCase{"Middle", 3, 6, "6 from 3", 2},
                      RangeCase{"FirstTriangle", 0, 3, "3", 1}, RangeCase{"PastTheEnd", 9, 6, "3 from 9", 1},
                      RangeCase{"BeyondTheList", 15, 3, "0 from 15", 0}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

class MixedRecordList : public GPUFixture
{
};

// A list may follow a run of item records with a screen quad (the normals
// of the opaque bucket, then the occlusion drawn from them). The run ends,
// its display list and program unbound, before the quad draws; the list
// counts as one queue pass, however its records are replayed. Catches a quad drawn with the run's display list
// and program still bound, the run closed only at the list's end.
TEST_F(MixedRecordList, ARunOfItemsEndsBeforeTheQuadAfterIt)
{
    nGPUGeometry* geometry = Geometry({Material("mixed")}, 1);
    TestItem item;
    nGPURenderPrimitive primitive;
    primitive.kind = PrimitiveGeometry;
    primitive.item = &item;
    primitive.displayList = geometry->GetDisplayList(0);
    nGPURenderPrimitive* const primitives[] = {&primitive};
    nGPURenderPass pass;
    pass.variant = PassConstant;
    nFrameArena arena;
    nDrawRecordList records(arena, 2);
    renderer.ResetStatistics();
    renderer.AppendPrimitiveRecords(records, primitives, 1, pass);
    ASSERT_EQ(records.GetCount(), 1u);
    nGPUShader* copy = renderer.GetCoreShader(CoreSingleTexture);
    ASSERT_NE(copy, nullptr);
    float corners[20];
    nScreenPasses::FullScreenQuad(corners, 1.0f, 1.0f, true);
    nDrawRecord* quad = records.Append(nDrawRecordKind::ScreenQuad);
    ASSERT_NE(quad, nullptr);
    quad->program = copy;
    quad->Screen().vertices = corners;
    quad->Screen().vertexBytes = sizeof(corners);
    quad->Screen().stride = 5 * sizeof(float);
    quad->Screen().indexCount = 6;
    renderer.ClearCalls();
    renderer.ReplayRecords(records);

    const Lines& calls = renderer.GetCalls();
    auto first = [&](const std::string& prefix) {
        return std::find_if(calls.begin(), calls.end(), [&](const std::string& line) {
                   return line.rfind(prefix, 0) == 0;
               }) - calls.begin();
    };
    const auto itemDrawn = first("Draw ");
    const auto listUnbound = first("BindIndexBuffer null");
    const auto programUnbound = first("BindShader null ");
    const auto quadBound = first("BindShader " + nRecordingGPURenderer::Label(copy));
    ASSERT_LT(quadBound, std::ptrdiff_t(calls.size()));
    EXPECT_LT(itemDrawn, listUnbound);
    EXPECT_LT(listUnbound, quadBound);
    EXPECT_LT(programUnbound, quadBound);
    EXPECT_EQ(renderer.GetStatistics().queuePasses, 1u);
}

class RecordRuns : public GPUFixture
{
};

// A sorted bucket holds runs of one display list, whose records share the
// run's lookups. Each record must still be what filling it alone gives, with
// its own item and opacity. Catches a run that keeps the first item's
// opacity or item, and a run carried on across another list.
TEST_F(RecordRuns, EveryRecordOfARunIsTheOneFilledAlone)
{
    nGPUGeometry* shared = Geometry({Material("shared", nBlendOpAlpha)}, 2);
    nGPUGeometry* other = Geometry({Material("other", nBlendOpAlpha)}, 3);
    std::vector<std::unique_ptr<TestItem>> items;
    const float opacities[] = {1.0f, 0.5f, 0.5f, 0.25f, 1.0f, 0.75f};
    for (float opacity : opacities)
        items.push_back(std::make_unique<TestItem>(float(items.size()), opacity));
    // Two runs of the shared list around one of the other list.
    nGPUDisplayList* lists[] = {shared->GetDisplayList(0), shared->GetDisplayList(0), shared->GetDisplayList(0),
                                other->GetDisplayList(0),  shared->GetDisplayList(0), shared->GetDisplayList(0)};
    std::vector<nGPURenderPrimitive> primitives(items.size());
    std::vector<nGPURenderPrimitive*> pointers;
    for (size_t i = 0; i < items.size(); ++i)
    {
        primitives[i].kind = PrimitiveGeometry;
        primitives[i].item = items[i].get();
        primitives[i].displayList = lists[i];
        pointers.push_back(&primitives[i]);
    }
    for (nGPUPassMode passMode : {PassModeOpaque, PassModeBlended})
    {
        nGPURenderPass pass;
        pass.variant = PassConstant;
        pass.passMode = passMode;
        nFrameArena arena;
        nDrawRecordList records(arena, uint32_t(pointers.size()));
        renderer.AppendPrimitiveRecords(records, pointers.data(), uint32_t(pointers.size()), pass);
        ASSERT_EQ(records.GetCount(), uint32_t(items.size()));
        for (uint32_t i = 0; i < records.GetCount(); ++i)
        {
            nDrawRecordList aloneList(arena, 1);
            nDrawRecord& alone = *aloneList.Append();
            renderer.FillGeometryRecord(alone, lists[i], items[i].get(), pass);
            const nDrawRecord& record = records[i];
            EXPECT_EQ(record.Item().item, items[i].get()) << i;
            EXPECT_EQ(record.Item().opacity, opacities[i]) << i;
            EXPECT_EQ(record.Item().displayList, alone.Item().displayList) << i;
            EXPECT_EQ(record.Item().material, alone.Item().material) << i;
            EXPECT_EQ(record.program, alone.program) << i;
            EXPECT_EQ(record.Item().indexCount, alone.Item().indexCount) << i;
            EXPECT_EQ(record.state.declared, alone.state.declared) << i;
            EXPECT_TRUE(record.state.IsMetBy(alone.state) && alone.state.IsMetBy(record.state)) << i;
            // Each record carries its own item's matrices, not the run's.
            EXPECT_EQ(record.Item().world, items[i]->world) << i;
            EXPECT_EQ(record.Item().inverseWorld, items[i]->inverse) << i;
        }
    }
}

// Records carry the matrices their items had when they were made: an item
// moved afterwards (the scene updating while the frame is drawn) does not
// reach the draw. Catches a replay that reads the item, and a record that
// keeps a matrix other than its own item's.
TEST_F(RecordRuns, ReplayDrawsTheMatricesCopiedIntoTheRecord)
{
    nGPUGeometry* geometry = Geometry({Material("moving")}, 1);
    nGPUDisplayList* list = geometry->GetDisplayList(0);
    TestItem first(1.0f);
    TestItem second(2.0f);
    first.previous = nMatrix4::FromPosition(nVector(1.0f, 1.0f, 0.0f));
    second.previous = nMatrix4::FromPosition(nVector(2.0f, 1.0f, 0.0f));
    nGPURenderPrimitive primitives[2];
    nGPURenderPrimitive* pointers[2] = {&primitives[0], &primitives[1]};
    TestItem* items[2] = {&first, &second};
    for (uint32_t i = 0; i < 2; ++i)
    {
        primitives[i].kind = PrimitiveGeometry;
        primitives[i].item = items[i];
        primitives[i].displayList = list;
    }
    TestView view;
    renderer.SetViewItem(&view);
    nGPURenderPass pass;
    pass.variant = PassConstant;
    nFrameArena arena;
    nDrawRecordList records(arena, 2);
    renderer.AppendPrimitiveRecords(records, pointers, 2, pass);
    ASSERT_EQ(records.GetCount(), 2u);
    const nMatrix4 madeWorld = second.world;
    const nMatrix4 madePrevious = second.previous;
    EXPECT_EQ(records[0].Item().previousWorld, first.previous);
    EXPECT_EQ(records[1].Item().previousWorld, madePrevious);
    for (TestItem* item : items)
    {
        item->world = nMatrix4::FromPosition(nVector(9.0f, 9.0f, 9.0f));
        item->inverse = nMatrix4::InverseTransform(item->world);
        item->previous = item->world;
    }
    renderer.ReplayRecords(records);
    EXPECT_EQ(renderer.GetWorldMatrix(), madeWorld);
    EXPECT_EQ(renderer.GetPreviousWorldMatrix(), madePrevious);
    renderer.SetViewItem(nullptr);
}

// A terrain page's record carries its matrices in its item's world as it was
// when the record was made: replayed after the item moved, it draws where a
// page drawn then would have. Catches a page placed by reading its item at
// replay.
TEST_F(RecordRuns, APageRecordKeepsTheWorldItWasMadeIn)
{
    terraintest::TestGrid grid(128, 128);
    terraintest::TestNode node(&grid, 64, 0, 1);
    node.material = Material("ground");
    TestItem item(1.0f);
    nGPURenderPass pass;
    pass.variant = PassConstant;
    renderer.DrawTerrainPage(pass, &node, &item);
    const nMatrix4 drawnThen = renderer.GetWorldMatrix();
    nGPURenderPrimitive primitive;
    primitive.kind = PrimitiveTerrain;
    primitive.item = &item;
    primitive.terrain = &node;
    nGPURenderPrimitive* pointers[1] = {&primitive};
    nFrameArena arena;
    nDrawRecordList records(arena, 1);
    renderer.AppendPrimitiveRecords(records, pointers, 1, pass);
    ASSERT_EQ(records.GetCount(), 1u);
    item.world = nMatrix4::FromPosition(nVector(9.0f, 9.0f, 9.0f));
    item.inverse = nMatrix4::InverseTransform(item.world);
    renderer.ReplayRecords(records);
    EXPECT_EQ(renderer.GetWorldMatrix(), drawnThen);
    renderer.DrawTerrainPage(pass, &node, &item);
    EXPECT_NE(renderer.GetWorldMatrix(), drawnThen);
}

// Terrain pages and emitters drawing through buffers they share, all in one
// list: more nodes than the cache has pages (some pages refilled while their
// earlier records wait), or several emitters through the one stream list.
struct SharedBufferCase
{
    const char* name;
    uint32_t nodes;
    uint32_t emitters;
};

void PrintTo(const SharedBufferCase& c, std::ostream* out)
{
    *out << c.name;
}

class SharedBuffers : public GPUFixture, public ::testing::WithParamInterface<SharedBufferCase>
{
};

// Every record writes its own vertices into the buffer right before its
// draw, so each draw shows its own node or emitter. Catches vertices
// written when the records are made (the later node or emitter would be
// what all of them draw) and a record drawn without its vertices.
TEST_P(SharedBuffers, EachDrawFollowsTheWritingOfItsOwnVertices)
{
    const SharedBufferCase& c = GetParam();
    nGPUMaterial* material = Material("shared");
    terraintest::TestGrid grid(64 * 8, 64 * 8, 1.0f);
    std::vector<std::unique_ptr<terraintest::TestNode>> nodes;
    std::vector<std::unique_ptr<RecordEmitter>> emitters;
    TestItem item;
    std::vector<nGPURenderPrimitive> primitives(c.nodes + c.emitters);
    nGPUPrimitiveBucket bucket;
    for (uint32_t i = 0; i < primitives.size(); ++i)
    {
        nGPURenderPrimitive& primitive = primitives[i];
        primitive.item = &item;
        if (i < c.nodes)
        {
            nodes.push_back(std::make_unique<terraintest::TestNode>(&grid, int32_t(i % 8) * 64, int32_t(i / 8) * 64, 1));
            nodes.back()->material = material;
            primitive.kind = PrimitiveTerrain;
            primitive.terrain = nodes.back().get();
        }
        else
        {
            emitters.push_back(std::make_unique<RecordEmitter>(i + 1));
            emitters.back()->material = material;
            primitive.kind = PrimitiveParticles;
            primitive.particles = emitters.back().get();
        }
        bucket.Push(&primitive);
    }
    nGPURenderPass pass;
    pass.variant = PassConstant;
    renderer.ClearCalls();
    renderer.DrawPrimitiveList(bucket, pass);

    // The vertex buffer of each list drawn.
    std::map<std::string, std::string> bufferOf;
    auto note = [&](const nGPUDisplayList* list) {
        if (list && list->GetVertexBuffer())
            bufferOf[static_cast<const nRecordingGPUDisplayList*>(list)->label + " "] =
                "Update " + static_cast<const nRecordingGPUVBO*>(list->GetVertexBuffer())->label + " ";
    };
    for (const nTerrainPage& page : renderer.GetTerrainPages())
        note(page.displayList.get());
    note(renderer.GetParticleList());
    uint32_t draws = 0;
    std::vector<std::string> written;
    for (const std::string& call : renderer.GetCalls())
    {
        if (call.rfind("Update ", 0) == 0)
            written.push_back(call);
        if (call.rfind("Draw ", 0) != 0)
            continue;
        const auto buffer = std::find_if(bufferOf.begin(), bufferOf.end(), [&](const auto& entry) {
            return call.compare(5, entry.first.size(), entry.first) == 0;
        });
        ASSERT_NE(buffer, bufferOf.end()) << call;
        EXPECT_TRUE(std::any_of(written.begin(), written.end(),
                                [&](const std::string& update) { return update.rfind(buffer->second, 0) == 0; }))
            << "draw " << draws << " (" << call << ") without its vertices written since the draw before";
        written.clear();
        ++draws;
    }
    EXPECT_EQ(draws, c.nodes + c.emitters);
    EXPECT_EQ(renderer.GetBatchStatistics().terrainPageUploads, c.nodes);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SharedBuffers,
    ::testing::Values(SharedBufferCase{"MoreNodesThanPages", 40, 0}, SharedBufferCase{"TwoEmitters", 0, 2},
                      SharedBufferCase{"PagesThenEmitters", 34, 3}),
    [](const ::testing::TestParamInfo<SharedBufferCase>& info) { return std::string(info.param.name); });

class RecordOrder : public GPUFixture
{
};

// A sorted bucket's records come in the bucket's order, which is the order
// they are replayed in: material, then display list, as the bucket sort
// made it. Catches records regrouped or reordered on the way.
TEST_F(RecordOrder, ABucketsRecordsKeepTheBucketOrder)
{
    std::vector<nGPUGeometry*> geometries;
    for (const char* name : {"m0", "m1", "m2"})
        geometries.push_back(Geometry({Material(name)}, 1));
    std::vector<std::unique_ptr<TestItem>> items;
    std::vector<nGPURenderPrimitive> primitives(12);
    nGPUPrimitiveBucket bucket;
    for (uint32_t i = 0; i < primitives.size(); ++i)
    {
        items.push_back(std::make_unique<TestItem>(float(i)));
        primitives[i].kind = PrimitiveGeometry;
        primitives[i].item = items.back().get();
        // Interleaved, and in reverse of their making, so that neither the
        // collection nor the addresses give the sorted order.
        primitives[i].displayList = geometries[(primitives.size() - i) % geometries.size()]->GetDisplayList(0);
        bucket.Push(&primitives[i]);
    }
    nGPUSortScratch scratch;
    nGPURenderer::SortPrimitives(bucket, scratch);
    nGPURenderPass pass;
    pass.variant = PassConstant;
    nFrameArena arena;
    nDrawRecordList records(arena, bucket.GetCount());
    renderer.AppendPrimitiveRecords(records, bucket.GetData(), bucket.GetCount(), pass);
    ASSERT_EQ(records.GetCount(), bucket.GetCount());
    for (uint32_t i = 0; i < records.GetCount(); ++i)
    {
        EXPECT_EQ(records[i].Item().item, bucket[i]->item) << i;
        EXPECT_EQ(records[i].Item().displayList, bucket[i]->displayList) << i;
    }
}

} // namespace
