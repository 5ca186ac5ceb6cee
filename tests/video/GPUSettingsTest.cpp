// Set-up and settings of the GPU renderer on the recording back end: Open's
// log, capabilities, each technique's targets, every registry key through
// messages 2 and 3, resizing and anisotropy.

#include <functional>

#include "core/nVariant.h"

#include "GPUTestSupport.h"

namespace {

using namespace gputest;

using Lines = std::vector<std::string>;

// Tests of how the GPU renderer opens, what it detects there, which render-target textures each
// technique creates, and how registry keys change them, all read from the recording back end's
// call list and the captured log. The small helpers wrap plain values in an nVariant, so a test
// can give a key the wrong type on purpose. In the fixture, Set only stores a key; Apply ends the
// batch, and that is when the renderer acts on target, technique and program settings. Most tests
// clear the recorded calls after Set and before Apply, so only the work done by that batch is
// compared.
nVariant Float(float value)
{
    nVariant v;
    v.SetFloat(value);
    return v;
}
nVariant Int(int value)
{
    nVariant v;
    v.SetInt(value);
    return v;
}
nVariant Bool(bool value)
{
    nVariant v;
    v.SetBool(value);
    return v;
}
nVariant TextValue(const char* value)
{
    nVariant v;
    v.SetString(value);
    return v;
}

// Builds on GPUFixture, which supplies the 640x480 renderer and the captured log these tests read.
// Several settings are read elsewhere: the PCF radius at BeginDrawList and the anisotropy sample
// key at the query itself.
class SettingsTest : public GPUFixture
{
protected:
    void Set(const char* key, const nVariant& value)
    {
        renderer.GetRegistry().SetKey(key, &value);
    }
    // Ends the batch. As OneKeyChangedTwiceReappliesTheTechniqueOnce shows, the renderer reapplies
    // once per batch, however many times a key was set in it.
    void Apply() { renderer.GetRegistry().SendBatchComplete(); }
    Lines Uploads() const { return renderer.Filter({"TextureUpload"}); }
    // Compares whole log lines, trailing newline included, so "SetRenderTechnique(): 640x480\n"
    // counts each reapply of the technique at the current size.
    size_t Count(const std::string& text) const
    {
        size_t n = 0;
        for (const std::string& line : log.lines)
            n += line == text;
        return n;
    }
};

// A fresh renderer outside the fixture, so the whole of Open's call sequence and log can be seen:
// display first, then extensions, then four capability queries.
TEST(GPUOpenTest, OpenCreatesTheDisplayThenLogsAndDetectsCapabilities)
{
    CapturedLog log;
    nRecordingGPURenderer renderer;
    // Both answers are false so the log shows the fall-back to render-to-texture and textures read
    // as top-down.
    renderer.multisampleAnswer = false;
    renderer.bottomUpAnswer = false;
    ASSERT_TRUE(renderer.Open(320, 200, 32, false, nullptr));
    EXPECT_EQ(renderer.GetCalls(), (Lines{"CreateDisplay 320x200", "LoadExtensions", "GetCapability 2",
                                          "GetCapability 4", "GetCapability 3", "GetCapability 5"}));
    EXPECT_EQ(log.lines, (Lines{"\n", "[H] GPU-based (Recording GPU Renderer.) on adapter  (vendor: ).\n", "\n",
                                "[*] Insufficient RBO support, falling back to RTT: No hardware MSAA.\n",
                                "NPOT full support.\n"}));
    uint32_t width = 0;
    uint32_t height = 0;
    renderer.GetOutputSize(width, height);
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 200u);
    nRectF viewport;
    renderer.GetViewport(&viewport);
    EXPECT_EQ(viewport.ex, 320.0f);
    EXPECT_EQ(viewport.ey, 200.0f);
    EXPECT_FALSE(renderer.HasBottomUpTextures());
    // No anisotropy answer is set here, and the maximum reads 16.
    EXPECT_EQ(renderer.GetMaxAnisotropy(), 16u);
}

TEST(GPUOpenTest, OpenFailsWithoutDisplayOrExtensions)
{
    // Case 0 fails the display and case 1 fails the extensions. Each case has its own renderer and
    // log, so an empty log means that failing Open wrote nothing.
    for (int failing = 0; failing < 2; ++failing)
    {
        CapturedLog log;
        nRecordingGPURenderer renderer;
        renderer.failDisplay = failing == 0;
        renderer.failExtensions = failing == 1;
        EXPECT_FALSE(renderer.Open(320, 200, 32, false, nullptr));
        EXPECT_TRUE(log.lines.empty());
    }
}

TEST(GPUOpenTest, SetupFailsWithoutCoreContent)
{
    CapturedLog log;
    nRecordingGPURenderer renderer;
    ASSERT_TRUE(renderer.Open(320, 200, 32, false, nullptr));
    // Open succeeds, but Setup fails on the missing shader dictionary and logs it.
    EXPECT_FALSE(renderer.Setup(true));
    EXPECT_TRUE(log.Has("[!] Shader dictionnary missing."));
}

// Forward makes two composition textures, a colour and a depth antialiasing texture, a depth
// texture, and four post-processing textures at 160x120, the 640x480 output divided by the default
// scale of 4.
TEST_F(SettingsTest, ForwardTechniqueMakesCompositionAntialiasingAndPostProcessingTextures)
{
    renderer.SetRenderTechnique(TechniqueForward, true);
    EXPECT_EQ(Uploads(), (Lines{
                             "TextureUpload t_compose0 640x480 format=0 samples=0 flags=3",
                             "TextureUpload t_compose1 640x480 format=0 samples=0 flags=3",
                             "TextureUpload t_color_aa 640x480 format=0 samples=0 flags=3",
                             "TextureUpload t_depth_aa 640x480 format=4 samples=0 flags=3",
                             "TextureUpload t_depth 640x480 format=4 samples=0 flags=3",
                             "TextureUpload t_fx0 160x120 format=3 samples=0 flags=3",
                             "TextureUpload t_fx1 160x120 format=3 samples=0 flags=3",
                             "TextureUpload t_fx2 160x120 format=3 samples=0 flags=3",
                             "TextureUpload t_fx_depth 160x120 format=4 samples=0 flags=3",
                         }));
    // The composition target shares the depth texture, and the antialiasing target has a single
    // colour attachment in Forward.
    EXPECT_EQ(renderer.GetComposeTarget()->GetColorAttachment(0), renderer.GetComposeTexture(0));
    EXPECT_EQ(renderer.GetComposeTarget()->GetDepthAttachment(), renderer.GetDepthTexture());
    EXPECT_EQ(renderer.GetAntialiasingTarget()->GetColorCount(), 1u);
    EXPECT_EQ(renderer.Filter({"SetFiltering t_compose0", "SetWrapping t_compose0"}),
              (Lines{"SetFiltering t_compose0 1", "SetWrapping t_compose0 2 2"}));
}

TEST_F(SettingsTest, DeferredTechniqueMakesFourGBufferTexturesOnTheAntialiasingTarget)
{
    // The technique is chosen through the registry key here, unlike the Forward test's direct
    // call, so the key's path to the targets is tested.
    Set("Technique", TextValue("Deferred"));
    renderer.ClearCalls();
    Apply();
    EXPECT_EQ(renderer.GetTechnique(), uint32_t(TechniqueDeferred));
    EXPECT_EQ(Uploads(), (Lines{
                             "TextureUpload t_compose0 640x480 format=0 samples=0 flags=3",
                             "TextureUpload t_compose1 640x480 format=0 samples=0 flags=3",
                             "TextureUpload t_gbuffer0 640x480 format=3 samples=0 flags=3",
                             "TextureUpload t_gbuffer1 640x480 format=3 samples=0 flags=3",
                             "TextureUpload t_gbuffer2 640x480 format=3 samples=0 flags=3",
                             "TextureUpload t_gbuffer3 640x480 format=3 samples=0 flags=3",
                             "TextureUpload t_depth 640x480 format=4 samples=0 flags=3",
                             "TextureUpload t_fx0 160x120 format=3 samples=0 flags=3",
                             "TextureUpload t_fx1 160x120 format=3 samples=0 flags=3",
                             "TextureUpload t_fx2 160x120 format=3 samples=0 flags=3",
                             "TextureUpload t_fx_depth 160x120 format=4 samples=0 flags=3",
                         }));
    // In Deferred the four G-buffer textures take the place of the antialiasing colour and depth
    // textures and become the antialiasing target's four colour attachments.
    EXPECT_EQ(renderer.GetAntialiasingTarget()->GetColorCount(), 4u);
    EXPECT_EQ(renderer.GetAntialiasingTarget()->GetColorAttachment(3), renderer.GetGBufferTexture(3));
    EXPECT_TRUE(log.Has("Switching to technique: Deferred."));
}

struct TechniqueCase
{
    const char* name;
    nVariant value;
    uint32_t technique;
};

TEST_F(SettingsTest, TechniqueKeyIsAnExactString)
{
    // The cases run in order on one renderer. The ones after "Deferred" show that a lower-case
    // string or an integer switches back to Forward rather than keeping the previous technique.
    const TechniqueCase cases[] = {
        {"Deferred", TextValue("Deferred"), TechniqueDeferred},
        {"lower case", TextValue("deferred"), TechniqueForward},
        {"Forward", TextValue("Forward"), TechniqueForward},
        {"integer", Int(2), TechniqueForward},
    };
    for (const TechniqueCase& c : cases)
    {
        Set("Technique", c.value);
        Apply();
        EXPECT_EQ(renderer.GetTechnique(), c.technique) << c.name;
    }
}

// An empty deviceMaximum leaves the back end's own answer in place. An empty samples leaves the
// sample key unset.
struct AntialiasingCase
{
    const char* name;
    bool multisample;
    std::optional<int> deviceMaximum;
    nVariant enable;
    std::optional<float> samples;
    uint32_t level;
};

TEST_F(SettingsTest, AntialiasingLevelFromSamplesCappedByTheDevice)
{
    // In every case the level is the base-2 logarithm of the sample count, rounded up: 8 gives 3,
    // 8.5 gives 4, 2.5 gives 2 and 1 gives 0. An unset count gives 2, as 4 samples do. A device
    // maximum of 2 caps 16 samples (level 4) at 2, and a device or target without multisampling
    // gives 0.
    const AntialiasingCase cases[] = {
        {"default samples", true, {}, Bool(true), {}, 2},
        {"8 samples", true, {}, Bool(true), 8.0f, 3},
        {"8.5 samples", true, {}, Bool(true), 8.5f, 4},
        {"1 sample", true, {}, Bool(true), 1.0f, 0},
        {"2.5 samples", true, {}, Bool(true), 2.5f, 2},
        {"enabled by an integer", true, {}, Int(1), 4.0f, 2},
        {"disabled", true, {}, Bool(false), 16.0f, 0},
        {"no multisample targets", false, {}, Bool(true), 16.0f, 0},
        {"device maximum 2", true, 2, Bool(true), 16.0f, 2},
        {"device without multisampling", true, 0, Bool(true), 16.0f, 0},
    };
    for (const AntialiasingCase& c : cases)
    {
        CapturedLog quiet;
        // The capability answers are read at Open, so each case needs a renderer opened after its
        // answers are set. The quiet log takes Open's output.
        nRecordingGPURenderer fresh;
        fresh.multisampleAnswer = c.multisample;
        fresh.multisampleLevelAnswer = c.deviceMaximum;
        ASSERT_TRUE(fresh.Open(64, 64, 32, false, nullptr));
        fresh.GetRegistry().SetKey("Antialiasing:Enable", &c.enable);
        if (c.samples)
        {
            const nVariant samples = Float(*c.samples);
            fresh.GetRegistry().SetKey("Antialiasing:Sample", &samples);
        }
        fresh.GetRegistry().SendBatchComplete();
        EXPECT_EQ(fresh.GetAntialiasingLevel(), c.level) << c.name;
        // Antialiasing counts as active exactly when the level is above zero.
        EXPECT_EQ(fresh.IsAntialiasingActive(), c.level > 0) << c.name;
    }
}

TEST_F(SettingsTest, AntialiasingTargetsTakeTheLevelAsSampleCount)
{
    Set("Antialiasing:Enable", Bool(true));
    Set("Antialiasing:Sample", Float(8.0f));
    renderer.ClearCalls();
    Apply();
    // The upload's sample field carries the level, 3 for 8 samples, not the sample count.
    EXPECT_EQ(renderer.Filter({"TextureUpload t_color_aa", "TextureUpload t_depth_aa"}),
              (Lines{"TextureUpload t_color_aa 640x480 format=0 samples=3 flags=3",
                     "TextureUpload t_depth_aa 640x480 format=4 samples=3 flags=3"}));
}

TEST_F(SettingsTest, FloatTexturesSwitchTheCompositionFormat)
{
    Set("Texture:Float:Enable", Bool(true));
    renderer.ClearCalls();
    Apply();
    // Float textures change the composition format from 0 to 3.
    EXPECT_EQ(renderer.Filter({"TextureUpload t_compose0"}),
              (Lines{"TextureUpload t_compose0 640x480 format=3 samples=0 flags=3"}));
}

struct ScaleCase
{
    const char* name;
    nVariant value;
    uint32_t scale;
    const char* size;
};

TEST_F(SettingsTest, PostProcessingScaleKeepsEverySideAtLeastOne)
{
    // The cases run in sequence on one renderer. After the scale is 2, a float value brings back
    // the default of 4 (160x120) rather than keeping 2. Zero and negative values become 1. A scale
    // of 1000 gives 640/1000 and 480/1000, both 0, which are raised to 1x1.
    const ScaleCase cases[] = {
        {"2", Int(2), 2, "320x240"},
        {"a float keeps the default", Float(2.0f), 4, "160x120"},
        {"0", Int(0), 1, "640x480"},
        {"negative", Int(-3), 1, "640x480"},
        {"larger than the output", Int(1000), 1000, "1x1"},
    };
    for (const ScaleCase& c : cases)
    {
        Set("PostProcess:FX:Scale", c.value);
        renderer.ClearCalls();
        Apply();
        EXPECT_EQ(renderer.GetPostProcessScale(), c.scale) << c.name;
        EXPECT_EQ(renderer.Filter({"TextureUpload t_fx0"}),
                  (Lines{std::string("TextureUpload t_fx0 ") + c.size + " format=3 samples=0 flags=3"}))
            << c.name;
        // The technique's own textures stay.
        EXPECT_TRUE(renderer.Filter({"TextureUpload t_compose"}).empty()) << c.name;
    }
}

TEST_F(SettingsTest, TechniqueAndScaleInOneBatchMakeThePostProcessingTexturesOnce)
{
    // Both keys change in one batch, yet the post-processing textures are uploaded once at the new
    // scale rather than once for each key.
    Set("Technique", TextValue("Forward"));
    Set("PostProcess:FX:Scale", Int(2));
    renderer.ClearCalls();
    Apply();
    EXPECT_EQ(renderer.Filter({"TextureUpload t_fx0"}),
              (Lines{"TextureUpload t_fx0 320x240 format=3 samples=0 flags=3"}));
}

TEST_F(SettingsTest, OneKeyChangedTwiceReappliesTheTechniqueOnce)
{
    // Setting the same key twice in one batch still reapplies the technique once. The second
    // Apply, with nothing changed, reapplies nothing.
    Set("Technique", TextValue("Forward"));
    Set("Technique", TextValue("Forward"));
    log.lines.clear();
    Apply();
    EXPECT_EQ(Count("SetRenderTechnique(): 640x480\n"), 1u);
    log.lines.clear();
    Apply();
    EXPECT_EQ(Count("SetRenderTechnique(): 640x480\n"), 0u);
}

// The scene's user drawing runs inside RenderList and may set keys (a
// script through the renderer natives): the batch it ends there is applied
// once the list is done, not under it.
TEST_F(SettingsTest, ABatchEndedWhileAListIsDrawnWaitsForTheListsEnd)
{
    // The user drawing records whether a list is being drawn, then sets the technique and ends a
    // batch from inside it. It counts reapplies right away, which must still be zero.
    struct SettingEnvironment : TestEnvironment
    {
        void RenderUser() override
        {
            TestEnvironment::RenderUser();
            drawing = owner->IsDrawingList();
            nVariant value;
            value.SetString("Forward");
            owner->GetRegistry().SetKey("Technique", &value);
            owner->GetRegistry().SendBatchComplete();
            appliedInside = count();
        }
        nRenderer* owner = nullptr;
        // The fixture's Count is reached through this function, because a local struct cannot call
        // the fixture's members.
        std::function<size_t()> count;
        bool drawing = false;
        size_t appliedInside = 0;
    } environment;
    environment.owner = &renderer;
    environment.count = [this] { return Count("SetRenderTechnique(): 640x480\n"); };
    renderer.SetEnvironment(&environment);
    log.lines.clear();
    EXPECT_FALSE(renderer.IsDrawingList());
    renderer.BeginDrawList();
    renderer.RenderList();
    // RenderList has returned and IsDrawingList is false again, yet the batch ended inside the
    // list is still held. It is applied only at EndDrawList.
    EXPECT_FALSE(renderer.IsDrawingList());
    EXPECT_EQ(Count("SetRenderTechnique(): 640x480\n"), 0u);
    renderer.EndDrawList();
    // Detaches the local environment before the renderer draws anything else.
    renderer.SetEnvironment(nullptr);
    EXPECT_EQ(environment.userRenders, 1);
    EXPECT_TRUE(environment.drawing);
    EXPECT_EQ(environment.appliedInside, 0u);
    EXPECT_EQ(Count("SetRenderTechnique(): 640x480\n"), 1u);
    // The next batch is applied at once again.
    log.lines.clear();
    Set("Technique", TextValue("Forward"));
    Apply();
    EXPECT_EQ(Count("SetRenderTechnique(): 640x480\n"), 1u);
}

struct IgnoredKeyCase
{
    const char* key;
    nVariant value;
};

TEST_F(SettingsTest, KeysThatDoNotConcernTargetsChangeNothingOnApply)
{
    // Each key is set and applied alone. None of them uploads a texture or relinks a program.
    const IgnoredKeyCase cases[] = {
        {"ShadowMapping:PCF:Radius", Float(3.0f)},
        {"Texture:Filtering:Sample", Int(2)},
        {"VSync:Enable", Bool(true)},
        {"Something:Else", Int(1)},
    };
    for (const IgnoredKeyCase& c : cases)
    {
        Set(c.key, c.value);
        renderer.ClearCalls();
        Apply();
        EXPECT_TRUE(Uploads().empty()) << c.key;
        EXPECT_TRUE(renderer.Filter({"Link"}).empty()) << c.key;
    }
}

// No Apply is made, because the radius is read when a list begins. A float 3 gives 3, a bool gives
// 1 and a string gives 1.75.
TEST_F(SettingsTest, PCFRadiusIsReadAtEveryBeginDrawList)
{
    Set("ShadowMapping:PCF:Radius", Float(3.0f));
    renderer.BeginDrawList();
    EXPECT_EQ(renderer.GetPCFRadius(), 3.0f);
    Set("ShadowMapping:PCF:Radius", Bool(true));
    renderer.BeginDrawList();
    EXPECT_EQ(renderer.GetPCFRadius(), 1.0f);
    Set("ShadowMapping:PCF:Radius", TextValue("wide"));
    renderer.BeginDrawList();
    EXPECT_EQ(renderer.GetPCFRadius(), 1.75f);
}

TEST_F(SettingsTest, ShadowAndFilterSettingsRebuildVariantsAndReloadCoreProgramsOnce)
{
    nGPUMaterial* material = Material("lit");
    nGPUMaterialShader* shader = material->GetMaterialShader();
    ASSERT_NE(shader->GetVariant(PassDepth), nullptr);
    ASSERT_NE(shader->GetVariant(PassPointLightShadow), nullptr);

    // Turning shadows off drops the depth and point-light shadow variants, but the point-light
    // variant stays. No dictionary snippet changes, so the core simple program is not relinked.
    Set("ShadowMapping:Enable", Bool(false));
    Apply();
    EXPECT_FALSE(renderer.IsShadowMappingEnabled());
    EXPECT_EQ(shader->GetVariant(PassDepth), nullptr);
    EXPECT_EQ(shader->GetVariant(PassPointLightShadow), nullptr);
    EXPECT_NE(shader->GetVariant(PassPointLight), nullptr);
    // Shadows alone change no dictionary snippet: the core programs stay.
    EXPECT_TRUE(renderer.Filter({"Link @core/shaders/gpu/simple.nsa"}).empty());

    renderer.ClearCalls();
    // The PCF quality and the PSSM split count, applied in one batch, relink the core simple
    // program once and the material's constant variant once.
    Set("ShadowMapping:PCF:Quality", Int(3));
    Set("ShadowMapping:PSSM:Split", Int(2));
    Apply();
    EXPECT_EQ(renderer.Filter({"Link @core/shaders/gpu/simple.nsa"}).size(), 1u);
    EXPECT_EQ(renderer.Filter({"Link " + nRecordingGPURenderer::Label(shader->GetVariant(PassConstant))}).size(),
              1u);
}

TEST_F(SettingsTest, ResizeRecreatesTargetsUnlessTheWindowIsGone)
{
    // Resizing to the same size still recreates the targets.
    EXPECT_TRUE(renderer.Resize(640, 480));
    EXPECT_EQ(renderer.Filter({"TextureUpload t_compose0"}),
              (Lines{"TextureUpload t_compose0 640x480 format=0 samples=0 flags=3"}));
    renderer.ClearCalls();
    // A zero size returns true and is logged, but it recreates nothing and keeps the previous
    // 640x480 output and textures.
    EXPECT_TRUE(renderer.Resize(0, 0));
    EXPECT_TRUE(Uploads().empty());
    uint32_t width = 0;
    uint32_t height = 0;
    renderer.GetOutputSize(width, height);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    EXPECT_EQ(renderer.GetComposeTexture(0)->GetWidth(), 640u);
    EXPECT_TRUE(log.Has("[V] GPU Resize video to 0x0.\n"));
}

TEST_F(SettingsTest, AnisotropyLevelByQualityCappedByTheDevice)
{
    // With a device maximum of 8, the qualities 0 to 6 map to these levels. Quality 0 follows the
    // filtering sample key instead, which is read at the query without an Apply: an integer 2
    // gives 2, and a float leaves it at 4.
    const uint32_t expected[7] = {4, 1, 2, 4, 8, 8, 4};
    renderer.anisotropyAnswer = 8;
    renderer.DetectCapabilities();
    for (uint32_t quality = 0; quality < 7; ++quality)
        EXPECT_EQ(renderer.GetAnisotropyLevel(quality), expected[quality]) << quality;
    Set("Texture:Filtering:Sample", Int(2));
    EXPECT_EQ(renderer.GetAnisotropyLevel(0), 2u);
    Set("Texture:Filtering:Sample", Float(16.0f));
    EXPECT_EQ(renderer.GetAnisotropyLevel(0), 4u);
}

// The renderer holds each target texture once: switching techniques and
// sizes back and forth must leave the same textures alive, none of them
// held twice, and closing must let every one of them go.
TEST_F(SettingsTest, TargetTexturesAreHeldOnceAndReleasedWhenReplacedOrClosed)
{
    renderer.SetRenderTechnique(TechniqueForward, true);
    // The texture count after Forward is the baseline. Returning to Forward must restore it, or
    // textures were leaked or lost.
    const uint32_t forwardCount = renderer.GetTextures().GetCount();
    // Every target texture that exists must have a reference count of exactly one. Null entries
    // are skipped, such as the G-buffer textures in Forward.
    auto expectHeldOnce = [this](const char* step) {
        std::vector<nRenderTexture*> held = {renderer.GetDepthTexture(), renderer.GetComposeTexture(0),
                                             renderer.GetComposeTexture(1)};
        for (uint32_t i = 0; i < 4; ++i)
        {
            held.push_back(renderer.GetPostProcessTexture(i));
            held.push_back(renderer.GetGBufferTexture(i));
        }
        for (nRenderTexture* texture : held)
        {
            if (texture)
            {
                EXPECT_EQ(texture->GetRefCount(), 1) << step << " " << texture->GetName().GetText();
            }
        }
    };
    expectHeldOnce("forward");
    renderer.SetRenderTechnique(TechniqueDeferred, true);
    expectHeldOnce("deferred");
    EXPECT_NE(renderer.GetGBufferTexture(3), nullptr);
    // A resize round trip in Deferred, before going back to Forward, recreates every target a
    // second time.
    EXPECT_TRUE(renderer.Resize(320, 240));
    EXPECT_TRUE(renderer.Resize(640, 480));
    renderer.SetRenderTechnique(TechniqueForward, true);
    expectHeldOnce("forward again");
    EXPECT_EQ(renderer.GetGBufferTexture(0), nullptr);
    EXPECT_EQ(renderer.GetTextures().GetCount(), forwardCount);
    // Close must let the targets go: no composition texture is left, and fewer textures remain
    // than in Forward.
    renderer.Close();
    for (nRenderTexture* texture : renderer.GetTextures())
        EXPECT_STRNE(texture->GetName().GetText(), "t_compose0");
    EXPECT_LT(renderer.GetTextures().GetCount(), forwardCount);
}

TEST_F(SettingsTest, DefaultStateAndFreeAndClose)
{
    // The default state is set in a fixed order: depth test, then culling, then blending.
    renderer.ApplyDefaultState();
    EXPECT_EQ(renderer.GetCalls(), (Lines{"EnableDepthTest 1", "SetDepthFunc 1", "EnableCulling 1", "SetCullFace 0",
                                          "EnableBlend 0", "SetBlendFunc 2 3"}));
    renderer.ClearCalls();
    // Among the recorded calls, Close only closes the output windows. It also logs Free and leaves
    // the composition texture, the core programs and the noise texture null.
    renderer.Close();
    EXPECT_EQ(renderer.GetCalls(), (Lines{"CloseOutputWindows"}));
    EXPECT_TRUE(log.Has("[V] nGPURenderer::Free\n"));
    EXPECT_EQ(renderer.GetComposeTexture(0), nullptr);
    EXPECT_EQ(renderer.GetCoreShader(CoreSimple), nullptr);
    EXPECT_EQ(renderer.GetNoiseTexture(), nullptr);
}

} // namespace
