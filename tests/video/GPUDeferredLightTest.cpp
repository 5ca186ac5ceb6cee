// The deferred technique's lights on the recording back end: the ambient
// pass first, a quad or a volume per light, the inside state of turned
// point boxes and spot frustums, unprepared shadows, the target each pass
// draws into, and no view.

#include <cmath>
#include <limits>

#include "LightTestSupport.h"
#include "../support/TestNumbers.h"

namespace {

using namespace lighttest;

const std::string kGreater = "SetDepthFunc 4";
const std::string kBack = "SetCullFace 1";
const std::string kAlways = "SetDepthFunc 7";
const std::string kLess = "SetDepthFunc 1";
const std::string kQuad = "DrawPrimitives triangles 6 3";
const std::string kVolume = "DrawPrimitives triangles 36 3";

class DeferredLights : public LightFrame
{
protected:
    DeferredLights()
    {
        nVariant deferred;
        deferred.SetString("Deferred");
        SetKey("Technique", deferred);
        EXPECT_EQ(renderer.GetTechnique(), uint32_t(TechniqueDeferred));
        for (uint32_t slot : {CoreAmbient, CoreDeferredPointLight, CoreDeferredPointLightShadow, CoreDeferredSpotLight,
                              CoreDeferredSpotLightShadow, CoreDeferredLinearLight, CoreDeferredLinearLightShadow})
            names[nRecordingGPURenderer::Label(renderer.GetCoreShader(slot))] = GetCoreShaderPath(slot);
    }
    void PlaceView(const nVector& position)
    {
        view.world = nMatrix4::FromPosition(position);
        view.inverse = nMatrix4::InverseTransform(view.world);
    }
    // Programs (by file), depth functions, cull faces and draws from the
    // ambient pass on, up to the forward buckets.
    Lines ComposeTrace() const
    {
        Lines out;
        bool inside = false;
        std::string program;
        // The state a record is drawn under is set before its program: the
        // run of state calls just before the first program belongs to it.
        Lines before;
        auto isState = [](const std::string& line) {
            return line.rfind("SetDepthFunc", 0) == 0 || line.rfind("SetCullFace", 0) == 0;
        };
        for (const std::string& line : renderer.GetCalls())
        {
            if (!inside && line.rfind("BindShader ", 0) != 0)
            {
                if (isState(line))
                    before.push_back(line);
                else if (line.rfind("SetDepthMask", 0) != 0 && line.rfind("EnableBlend", 0) != 0 &&
                         line.rfind("SetBlendFunc", 0) != 0)
                    before.clear();
            }
            if (line.rfind("BindShader ", 0) == 0)
            {
                const std::string label = line.substr(11, line.find(' ', 11) - 11);
                auto found = names.find(label);
                if (found != names.end())
                {
                    if (!inside)
                        out.insert(out.end(), before.begin(), before.end());
                    inside = true;
                    const std::string file = found->second.substr(found->second.rfind('/') + 1);
                    if (file != program)
                        out.push_back(file);
                    program = file;
                }
                continue;
            }
            if (line == "BeginMarker nGPURenderer::RenderListForward")
                break;
            if (inside && (line.rfind("SetDepthFunc", 0) == 0 || line.rfind("SetCullFace", 0) == 0 ||
                           line.rfind("DrawPrimitives", 0) == 0 || line == "BeginMarker nGPURenderer::RenderShadowMap"))
                out.push_back(line);
        }
        return out;
    }
    std::map<std::string, std::string> names;
};

TEST_F(DeferredLights, AmbientFirstThenOnePassPerLight)
{
    TestLight point(nLightType::Point, nVector(0.0f, 0.0f, 10.0f));
    point.parameters.volumeRange = 0.0f;
    TestLight none(nLightType::None);
    TestLight sun(nLightType::Parallel);
    environment.lights = {&point, &none, &sun};
    PlaceView(nVector(0.0f, 0.0f, 0.0f));
    Frame();
    EXPECT_EQ(ComposeTrace(), (Lines{kAlways, "ambient.nsa", kQuad, kLess, kAlways, "pointlight.nsa", kQuad, kLess,
                                     kAlways, "linearlight.nsa", kQuad, kLess}));
    // Every light in the list counts, the None light too.
    EXPECT_EQ(renderer.GetStatistics().lightsProcessed, 3u);
}

struct VolumeCase
{
    const char* name;
    nLightType type;
    float volumeRange;
    // The light's placement and the camera's position.
    nMatrix4 light;
    nVector eye;
    Lines trace;
};

class DeferredVolumes : public DeferredLights, public ::testing::WithParamInterface<VolumeCase>
{
};

TEST_P(DeferredVolumes, Table)
{
    const VolumeCase& c = GetParam();
    TestLight light(c.type);
    light.parameters.volumeRange = c.volumeRange;
    light.Place(c.light);
    environment.lights = {&light};
    PlaceView(c.eye);
    Frame();
    Lines trace = ComposeTrace();
    ASSERT_FALSE(trace.empty());
    // The ambient pass is the same every time.
    trace.erase(trace.begin(), trace.begin() + 4);
    EXPECT_EQ(trace, c.trace);
}

// A point light at z = 10 turned an eighth about y; its box reaches 2.1
// from it along its own axes. The inside test follows the turned box that
// is drawn: a camera in its corner beyond the world-aligned box must still
// draw it as from inside, or the light vanishes.
const nMatrix4 kTurned = nMatrix4::ComposeEuler(nVector(0.0f, 0.0f, 10.0f), nVector(0.0f, 0.7853982f, 0.0f),
                                               nVector(1.0f, 1.0f, 1.0f));
const Lines kPointInside = {kGreater, kBack, "pointlight.nsa", kVolume, kLess, "SetCullFace 0"};
const Lines kPointOutside = {kLess, "SetCullFace 0", "pointlight.nsa", kVolume, kLess, "SetCullFace 0"};
const Lines kPointQuad = {kAlways, "pointlight.nsa", kQuad, kLess};

INSTANTIATE_TEST_SUITE_P(
    Cases, DeferredVolumes,
    ::testing::Values(
        VolumeCase{"PointFar", nLightType::Point, 2.0f, kTurned, nVector(0.0f, 0.0f, 0.0f), kPointOutside},
        VolumeCase{"PointInWorldBoxOutsideOwn", nLightType::Point, 2.0f, kTurned, nVector(1.9f, 0.0f, 11.9f) * 1.0f,
                   kPointOutside},
        VolumeCase{"PointInsideAlongItsAxis", nLightType::Point, 2.0f, kTurned, nVector(1.4f, 0.0f, 11.4f),
                   kPointInside},
        VolumeCase{"PointOutsideWorldBoxInsideOwn", nLightType::Point, 2.0f, kTurned, nVector(2.5f, 0.0f, 10.0f),
                   kPointInside},
        VolumeCase{"PointRangeZero", nLightType::Point, 0.0f, kTurned, nVector(0.0f, 0.0f, 0.0f), kPointQuad},
        VolumeCase{"PointRangeNegative", nLightType::Point, -3.0f, kTurned, nVector(0.0f, 0.0f, 10.0f), kPointQuad},
        VolumeCase{"PointRangeNaN", nLightType::Point, kNaN, kTurned, nVector(0.0f, 0.0f, 10.0f), kPointQuad},
        VolumeCase{"SpotAroundTheCamera", nLightType::Spot, 50.0f, nMatrix4::FromPosition(nVector(0.0f, 0.0f, -5.0f)),
                   nVector(0.0f, 0.0f, 0.0f), Lines{kGreater, kBack, "spotlight.nsa", kVolume, "SetDepthFunc 1",
                                                    "SetCullFace 0"}},
        VolumeCase{"SpotAhead", nLightType::Spot, 50.0f, nMatrix4::FromPosition(nVector(0.0f, 0.0f, 5.0f)),
                   nVector(0.0f, 0.0f, 0.0f), Lines{"spotlight.nsa", kVolume}},
        VolumeCase{"SpotRangeZero", nLightType::Spot, 0.0f, nMatrix4::FromPosition(nVector(0.0f, 0.0f, 5.0f)),
                   nVector(0.0f, 0.0f, 0.0f), Lines{kAlways, "spotlight.nsa", kQuad, kLess}}),
    [](const ::testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

TEST_F(DeferredLights, ShadowsOnlyOverAPreparedLight)
{
    TestLight spot(nLightType::Spot, nVector(0.0f, 0.0f, 5.0f), 2);
    spot.parameters.volumeRange = 50.0f;
    spot.Place(spot.world);
    TestLight broken(nLightType::Spot, nVector(0.0f, 0.0f, 5.0f), 2);
    broken.parameters.volumeRange = broken.parameters.nearDistance;
    TestLight noData(nLightType::Spot, nVector(0.0f, 0.0f, 5.0f), 2);
    noData.parameters.volumeRange = 50.0f;
    noData.Place(noData.world);
    noData.data.reset();
    environment.lights = {&spot, &broken, &noData};
    Frame();
    const Lines trace = ComposeTrace();
    // The texture still holds the first spot's depth when the others draw:
    // they must not sample it.
    const Lines expected = {kAlways, "ambient.nsa", kQuad, kLess,
                            "BeginMarker nGPURenderer::RenderShadowMap", "SetCullFace 1", "SetCullFace 0",
                            "spotlight_shadow.nsa", kVolume,
                            // No valid range, or no render data: no map, and
                            // the plain program.
                            "spotlight.nsa", kVolume, kVolume};
    EXPECT_EQ(trace, expected);
}

// The target bound at each draw, by the program drawing (its file, or the
// opaque material's variant), from the G-buffer to the copy to the window;
// a run of draws of one program into one target is one line.
TEST_F(DeferredLights, EveryPassDrawsIntoItsTarget)
{
    TestLight spot(nLightType::Spot, nVector(0.0f, 0.0f, 5.0f), 2);
    spot.parameters.volumeRange = 50.0f;
    spot.Place(spot.world);
    TestLight point(nLightType::Point, nVector(0.0f, 0.0f, 10.0f));
    point.parameters.volumeRange = 0.0f;
    environment.lights = {&spot, &point};
    std::map<std::string, std::string> programs = names;
    programs[nRecordingGPURenderer::Label(renderer.GetCoreShader(CoreSingleTexture))] =
        GetCoreShaderPath(CoreSingleTexture);
    // The second frame starts from the targets the first one left.
    Frame();
    // The material's programs, made for the technique by now.
    std::map<std::string, std::string> variants;
    for (uint32_t variant = 0; variant < PassCount; ++variant)
        if (nRenderShader* program = opaque->GetMaterialShader()->GetVariant(variant))
            variants[nRecordingGPURenderer::Label(program)] = "v" + std::to_string(variant);
    renderer.ClearCalls();
    Frame();
    Lines trace;
    std::string target = "?";
    std::string program = "?";
    for (const std::string& line : renderer.GetCalls())
    {
        if (line.rfind("BindRenderTarget ", 0) == 0)
            target = line.substr(17);
        else if (line.rfind("BindShader ", 0) == 0)
        {
            const std::string label = line.substr(11, line.find(' ', 11) - 11);
            auto file = programs.find(label);
            auto variant = variants.find(label);
            program = file != programs.end()     ? file->second.substr(file->second.rfind('/') + 1)
                      : variant != variants.end() ? variant->second
                                                  : label;
        }
        else if (line.rfind("DrawPrimitives", 0) == 0 || line.rfind("Draw ", 0) == 0)
        {
            const std::string drawn = program + " " + target;
            if (trace.empty() || trace.back() != drawn)
                trace.push_back(drawn);
        }
    }
    const std::string gbuffer = nRecordingGPURenderer::Label(renderer.GetAntialiasingTarget());
    const std::string compose = nRecordingGPURenderer::Label(renderer.GetComposeTarget());
    const std::string map = nRecordingGPURenderer::Label(renderer.GetShadowTarget());
    const std::string copy = GetCoreShaderPath(CoreSingleTexture);
    EXPECT_EQ(trace, (Lines{"v1 " + gbuffer, "ambient.nsa " + compose, "v0 " + map, "spotlight_shadow.nsa " + compose,
                            "pointlight.nsa " + compose, copy.substr(copy.rfind('/') + 1) + " window"}));
}

TEST_F(DeferredLights, WithoutAViewOnlyTheAmbientPass)
{
    TestLight sun(nLightType::Parallel);
    environment.lights = {&sun};
    environment.view = nullptr;
    renderer.SetViewItem(nullptr);
    Frame();
    EXPECT_EQ(ComposeTrace(), (Lines{kAlways, "ambient.nsa", kQuad, kLess}));
    EXPECT_EQ(renderer.GetStatistics().lightsProcessed, 0u);
}

} // namespace
