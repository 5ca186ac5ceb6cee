// The post-processing chain on the recording back end: which passes each
// camera setting draws, from which texture into which, in the chain's order;
// the composition texture it ends with; the values it hands the programs.

#include <algorithm>
#include <string>
#include <vector>

#include "core/nRandom.h"
#include "core/nVariant.h"
#include "platform/Platform.h"
#include "GPUTestSupport.h"
#include "PostProcessPrograms.h"

namespace {

using namespace gputest;

using Lines = std::vector<std::string>;

// Writes down what each binding of a target draws into.
class PostRecorder : public nRecordingGPURenderer
{
public:
    // Calls the base first so the binding itself is still recorded, then adds an "Into
    // <colour>[+<depth>]" line that Passes() uses as the current target. A null target adds no
    // line, so Passes keeps the last named target.
    void BindRenderTarget(nGPUFBO* target) override
    {
        nRecordingGPURenderer::BindRenderTarget(target);
        if (!target)
            return;
        std::string line = "Into " + Label(target->GetColorAttachment(0));
        if (target->GetDepthAttachment())
            line += "+" + Label(target->GetDepthAttachment());
        Record(line);
    }
};

// A camera with its own settings registry.
class PostView : public TestView
{
public:
    // The chain reads the camera's asked effects through this registry. A plain TestView, as in
    // WithoutACamera..., gives the chain no registry.
    nRegistry* GetRegistry() override { return &settings; }
    nRegistry settings;
};

// Cuts a shader label down to the file name between the last slash and ".nsa", e.g.
// "fx/sharpen.nsa" gives "sharpen". The label is returned unchanged when either mark is missing or
// ".nsa" comes before the last slash.
std::string ProgramName(const std::string& label)
{
    const size_t slash = label.rfind('/');
    const size_t dot = label.rfind(".nsa");
    if (slash == std::string::npos || dot == std::string::npos || dot < slash)
        return label;
    return label.substr(slash + 1, dot - slash - 1);
}

class PostChain : public ::testing::Test
{
protected:
    PostChain() { Open(renderer); }
    // Recording is off while the device is opened and set up, and the log is cleared afterwards,
    // so every test starts with no calls. The renderer is a parameter so that tests can open extra
    // renderers set to fail compiles or drop inputs.
    static void Open(PostRecorder& target)
    {
        target.recording = false;
        target.Open(640, 480, 32, false, nullptr);
        target.Setup(true);
        target.recording = true;
        target.ClearCalls();
    }
    // A tag (and value) in the camera's registry.
    void Ask(const char* key) { view.settings.SetKey(key, nullptr); }
    // The one-argument Ask passes a null value, which stores the tag alone; this overload stores a
    // value with it.
    void Ask(const char* key, const nVariant& value) { view.settings.SetKey(key, &value); }
    // Unlike Ask, this writes to the renderer's own registry, which holds for every camera, and
    // ends the batch after each key.
    void Setting(const char* key, const nVariant& value)
    {
        renderer.GetRegistry().SetKey(key, &value);
        renderer.GetRegistry().SendBatchComplete();
    }
    // Runs the chain for the camera; the texture it ends with.
    std::string Run(nIViewItem* camera)
    {
        // The log is cleared after the camera is set, so Passes() and Effects() see only what
        // Apply does.
        renderer.SetViewItem(camera);
        renderer.ClearCalls();
        nRenderTexture* out = renderer.GetPostProcessChain().Apply(renderer.GetFrameSet().buckets);
        return nRecordingGPURenderer::Label(out);
    }
    std::string Run() { return Run(&view); }
    // One line per clear and per draw (screen pass or display list):
    // program, textures bound since the last draw, and the target texture.
    Lines Passes() const
    {
        // Reads the log in order. program and into persist across draws, textures collects the
        // inputs bound since the last draw, and a clear or a draw emits one line. For example
        // "BindShader …/sharpen.nsa …", "Texture u_texture t_compose0 …" and a draw give "sharpen
        // u_texture=t_compose0 -> t_compose1".
        Lines out;
        std::string program;
        std::string into;
        std::string textures;
        for (const std::string& line : renderer.GetCalls())
        {
            if (line.rfind("BindShader ", 0) == 0)
                program = ProgramName(line.substr(11, line.find(' ', 11) - 11));
            else if (line.rfind("Into ", 0) == 0)
                into = line.substr(5);
            else if (line.rfind("Texture ", 0) == 0)
            {
                // A texture line is "Texture <input> <label> …": name marks the space after the
                // input, and the label runs to the next space.
                const size_t name = line.find(' ', 8);
                textures += " " + line.substr(8, name - 8) + "=" +
                            line.substr(name + 1, line.find(' ', name + 1) - name - 1);
            }
            else if (line.rfind("ClearFrame ", 0) == 0)
                out.push_back("clear -> " + into);
            else if (line.rfind("DrawPrimitives ", 0) == 0 || line.rfind("Draw ", 0) == 0)
            {
                // Only a draw resets the textures. A clear keeps any pending bindings for the next
                // draw.
                out.push_back(program + textures + " -> " + into);
                textures.clear();
            }
        }
        return out;
    }
    // The markers the effects opened, in order.
    Lines Effects() const
    {
        Lines out;
        for (const std::string& line : renderer.Filter({"BeginMarker nGPURenderer::Apply"}))
            out.push_back(line.substr(std::string("BeginMarker nGPURenderer::").size()));
        return out;
    }
    std::vector<float> Values(uint32_t slot, const char* input)
    {
        // A slot whose program did not compile gives an empty vector, so comparisons against
        // expected values then fail.
        auto* program = static_cast<nRecordingGPUShader*>(renderer.GetCoreShader(slot));
        return program ? program->values[input] : std::vector<float>{};
    }

    // The chain reads the platform's clock; the platform, once made,
    // installs its own file system, so it must come before the core content.
    struct PlatformFirst
    {
        PlatformFirst() { Bv::Platform::Get(); }
    };

    CapturedLog log;
    // Members are built in declaration order, so the platform exists before core and is destroyed
    // after it.
    PlatformFirst platform;
    varianttest::CoreContent core;
    PostRecorder renderer;
    PostView view;
};

struct ChainCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> asked; // NaN: the tag alone
    std::string result;
    Lines passes;
};

// A NaN value in ChainCase marks a tag asked without a value. It is detected by value != value,
// which is true only for NaN.
constexpr float kTag = __builtin_nanf("");

// Four blur passes alternate between t_fx0 and t_fx1 and finish in t_fx0, where the Bloom cases
// expect tone_mapping to read.
const std::string kBlurs = "fx_blur u_texture=t_fx0 -> t_fx1|fx_blur u_texture=t_fx1 -> t_fx0|"
                           "fx_blur u_texture=t_fx0 -> t_fx1|fx_blur u_texture=t_fx1 -> t_fx0";

// Splits on '|'. "a|b" gives {"a", "b"}, and an empty text gives one empty line. The <= lets a
// trailing bar add a final empty entry.
Lines Split(const std::string& text)
{
    Lines out;
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t bar = text.find('|', start);
        out.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return out;
}

TEST_F(PostChain, EachEffectAloneAndTogetherInTheChainsOrder)
{
    // Expected texture flow: an effect drawn as one screen pass reads the current compose texture
    // and writes the other, so the result flips between t_compose0 and t_compose1. SSAO and Bloom
    // write back into the texture they started from. "Sharpen then Noise" asks Noise first, yet
    // Sharpen draws first: the chain keeps its own order. A strength of 0, or HueSaturation at its
    // defaults, draws nothing.
    const ChainCase cases[] = {
        {"nothing asked", {}, "t_compose0", {}},
        {"SSAO",
         {{"PostProcess:SSAO", kTag}},
         "t_compose0",
         {"clear -> t_fx2+t_fx_depth", "ssao u_texture=t_fx2 -> t_fx0",
          "ssao_blur u_normal_depth=t_fx2 u_texture=t_fx0 -> t_fx1", "single_texture u_texture=t_fx1 -> t_compose0"}},
        {"SSAO without its blur",
         {{"PostProcess:SSAO:BlurRadius", 0.0f}},
         "t_compose0",
         {"clear -> t_fx2+t_fx_depth", "ssao u_texture=t_fx2 -> t_fx0", "single_texture u_texture=t_fx0 -> t_compose0"}},
        {"SSAO of strength 0", {{"PostProcess:SSAO:Strength", 0.0f}}, "t_compose0", {}},
        {"Sharpen", {{"PostProcess:Sharpen", kTag}}, "t_compose1", {"sharpen u_texture=t_compose0 -> t_compose1"}},
        {"Sharpen of strength 0", {{"PostProcess:Sharpen:Strength", 0.0f}}, "t_compose0", {}},
        {"MotionBlur quality 2 (default)",
         {{"PostProcess:MotionBlur", kTag}},
         "t_compose1",
         {"clear -> t_fx0+t_fx_depth", "motion_blur u_velocity=t_fx0 u_source=t_compose0 -> t_compose1"}},
        {"RadialBlur", {{"PostProcess:RadialBlur", kTag}}, "t_compose1",
         {"radial_blur u_texture=t_compose0 -> t_compose1"}},
        {"Bloom",
         {{"PostProcess:Bloom", kTag}},
         "t_compose0",
         Split("single_texture_cutoff u_texture=t_compose0 -> t_fx0|" + kBlurs + "|" + kBlurs +
               "|tone_mapping u_texture=t_fx0 -> t_compose0")},
        {"Bloom of strength 0", {{"PostProcess:Bloom:Strength", 0.0f}}, "t_compose0", {}},
        {"Noise", {{"PostProcess:Noise", kTag}}, "t_compose1", {"noise u_texture=t_compose0 -> t_compose1"}},
        {"HueSaturation at 1, 1, 1", {{"PostProcess:HueSaturation", kTag}}, "t_compose0", {}},
        {"HueSaturation with a hue",
         {{"PostProcess:HueSaturation:H", 0.5f}},
         "t_compose1",
         {"hsl u_texture=t_compose0 -> t_compose1"}},
        {"ChromDisp", {{"PostProcess:ChromDisp", kTag}}, "t_compose1",
         {"chromatic_dispersion u_texture=t_compose0 -> t_compose1"}},
        {"Sharpen then Noise",
         {{"PostProcess:Noise", kTag}, {"PostProcess:Sharpen", kTag}},
         "t_compose0",
         {"sharpen u_texture=t_compose0 -> t_compose1", "noise u_texture=t_compose1 -> t_compose0"}},
        {"Bloom blends into the current texture",
         {{"PostProcess:ChromDisp", kTag}, {"PostProcess:Bloom:Radius", 24.0f}, {"PostProcess:Sharpen", kTag}},
         "t_compose0",
         Split("sharpen u_texture=t_compose0 -> t_compose1|single_texture_cutoff u_texture=t_compose1 -> t_fx0|" +
               kBlurs + "|" + kBlurs +
               "|tone_mapping u_texture=t_fx0 -> t_compose1|chromatic_dispersion u_texture=t_compose1 -> "
               "t_compose0")},
    };
    for (const ChainCase& c : cases)
    {
        // Each case starts from an empty camera registry plus the bare "PostProcess" tag, so no
        // case inherits another's effects.
        view.settings.Clear();
        Ask("PostProcess");
        for (const auto& [key, value] : c.asked)
            if (value != value)
                Ask(key);
            else
                Ask(key, nVariant(value));
        EXPECT_EQ(Run(), c.result) << c.name;
        EXPECT_EQ(Passes(), c.passes) << c.name;
    }
}

TEST_F(PostChain, MotionBlurQualities)
{
    struct QualityCase
    {
        int quality;
        std::string result;
        Lines passes;
    };
    // Quality 0 draws nothing. Quality 1 copies the compose texture to t_fx1, blurs it into t_fx2
    // and copies it back to t_compose0. Qualities 2 and 3 both blur straight into t_compose1.
    const QualityCase cases[] = {
        {0, "t_compose0", {}},
        {1,
         "t_compose0",
         {"clear -> t_fx0+t_fx_depth", "single_texture u_texture=t_compose0 -> t_fx1",
          "motion_blur u_velocity=t_fx0 u_source=t_fx1 -> t_fx2", "single_texture u_texture=t_fx2 -> t_compose0"}},
        {2,
         "t_compose1",
         {"clear -> t_fx0+t_fx_depth", "motion_blur u_velocity=t_fx0 u_source=t_compose0 -> t_compose1"}},
        {3,
         "t_compose1",
         {"clear -> t_fx0+t_fx_depth", "motion_blur u_velocity=t_fx0 u_source=t_compose0 -> t_compose1"}},
    };
    Ask("PostProcess:MotionBlur:Strength", nVariant(0.25f));
    for (const QualityCase& c : cases)
    {
        Setting("PostProcess:MotionBlur:Quality", nVariant(c.quality));
        EXPECT_EQ(Run(), c.result) << c.quality;
        EXPECT_EQ(Passes(), c.passes) << c.quality;
        if (c.quality)
        {
            // With 0.25 asked as the strength, every non-zero quality hands the program 8.0.
            EXPECT_EQ(Values(CoreMotionBlur, "u_strength"), std::vector<float>{8.0f});
        }
    }
}

TEST_F(PostChain, ExclusionInTheRenderersRegistryHoldsForEveryCamera)
{
    Ask("PostProcess:Bloom");
    Ask("PostProcess:Sharpen");
    // Exclusions come from the renderer's registry, not the camera's. Bloom is asked but excluded,
    // so only the Sharpen marker opens.
    Setting("PostProcess:Exclusion:Bloom", nVariant(true));
    Setting("PostProcess:Exclusion:Sharpen", nVariant(false));
    EXPECT_EQ(Run(), "t_compose1");
    EXPECT_EQ(Effects(), (Lines{"ApplySharpenFilter"}));
    EXPECT_TRUE(renderer.GetPostProcessChain().IsExcluded("Bloom"));
    EXPECT_FALSE(renderer.GetPostProcessChain().IsExcluded("Sharpen"));
    EXPECT_FALSE(renderer.GetPostProcessChain().IsExcluded("Noise"));
    // Only a boolean excludes.
    Setting("PostProcess:Exclusion:Bloom", nVariant(1));
    EXPECT_FALSE(renderer.GetPostProcessChain().IsExcluded("Bloom"));
}

TEST_F(PostChain, SupersamplingOnlyForTheDeferredTechniqueWithAntialiasing)
{
    struct SSAACase
    {
        const char* technique;
        bool antialiasing;
        std::string result;
    };
    // Only Deferred with antialiasing on adds the ssaa pass, moving the result to t_compose1.
    // Every other combination draws nothing and returns t_compose0.
    const SSAACase cases[] = {{"Deferred", true, "t_compose1"},
                              {"Deferred", false, "t_compose0"},
                              {"Forward", true, "t_compose0"}};
    Ask("PostProcess");
    for (const SSAACase& c : cases)
    {
        const nVariant antialiasing(c.antialiasing);
        renderer.GetRegistry().SetKey("Antialiasing:Enable", &antialiasing);
        Setting("Technique", nVariant(c.technique));
        EXPECT_EQ(Run(), c.result) << c.technique << c.antialiasing;
        EXPECT_EQ(Passes(), c.result == "t_compose1" ? Lines{"ssaa u_texture=t_compose0 -> t_compose1"} : Lines{})
            << c.technique << c.antialiasing;
    }
}

TEST_F(PostChain, WithoutACameraOrItsRegistryTheFirstTextureIsReturned)
{
    Ask("PostProcess:Sharpen");
    EXPECT_EQ(Run(nullptr), "t_compose0");
    TestView bare; // no registry
    EXPECT_EQ(Run(&bare), "t_compose0");
    EXPECT_TRUE(Passes().empty());
    // Cleared so the renderer keeps no pointer to the local bare camera once it goes out of scope.
    renderer.SetViewItem(nullptr);
}

TEST_F(PostChain, MissingProgramsOrInputsLeaveTheCurrentTexture)
{
    Ask("PostProcess:Sharpen");
    Ask("PostProcess:Noise");
    Ask("PostProcess:Bloom");
    {
        PostRecorder broken;
        // noise fails to compile and u_cutoff is missing from the cutoff program. Noise and Bloom
        // are then skipped, while Sharpen still draws and leaves t_compose1 current.
        broken.failCompile = "noise";
        broken.droppedInputs = {"u_cutoff"};
        Open(broken);
        broken.SetViewItem(&view);
        EXPECT_EQ(broken.GetCoreShader(CoreNoise), nullptr);
        EXPECT_EQ(nRecordingGPURenderer::Label(broken.GetPostProcessChain().Apply(broken.GetFrameSet().buckets)),
                  "t_compose1");
        EXPECT_EQ(broken.Filter({"BeginMarker nGPURenderer::Apply"}),
                  (Lines{"BeginMarker nGPURenderer::ApplySharpenFilter"}));
        broken.SetViewItem(nullptr);
    }
    {
        PostRecorder bare;
        // With u_strength dropped none of the three asked effects draws, so the first compose
        // texture comes back.
        bare.droppedInputs = {"u_strength"};
        Open(bare);
        bare.SetViewItem(&view);
        EXPECT_EQ(nRecordingGPURenderer::Label(bare.GetPostProcessChain().Apply(bare.GetFrameSet().buckets)),
                  "t_compose0");
        bare.SetViewItem(nullptr);
    }
}

TEST_F(PostChain, ProgramsReceiveTheirParameters)
{
    Ask("PostProcess:SSAO:Radius", nVariant(3.0f));
    Ask("PostProcess:SSAO:DistanceScale", nVariant(0.25f));
    Ask("PostProcess:RadialBlur:CenterX", nVariant(0.25f));
    Ask("PostProcess:RadialBlur:Strength", nVariant(0.75f));
    Ask("PostProcess:Bloom:Strength", nVariant(2.0f));
    Ask("PostProcess:Bloom:Threshold", nVariant(0.5f));
    Ask("PostProcess:Noise:Monochromatic", nVariant(1.0f));
    Ask("PostProcess:HueSaturation:S", nVariant(0.0f));
    renderer.SetViewport(nRectF(0.0f, 0.0f, 320.0f, 480.0f));
    // Two values are drawn from seed 7 and the seed is reset, so the noise pass must receive
    // exactly those two.
    SeedRandom(7);
    const float first = RandomFloat(1.0f);
    const float second = RandomFloat(1.0f);
    SeedRandom(7);
    Run();
    // The default scale of 4: the radius as it is.
    EXPECT_EQ(Values(CoreSsao, "u_radius"), std::vector<float>{3.0f});
    EXPECT_EQ(Values(CoreSsao, "u_distance_scale"), std::vector<float>{0.25f});
    // The viewport is 320 wide on a 640-wide target, so CenterX 0.25 arrives as 0.125; the y
    // centre is 0.5.
    EXPECT_EQ(Values(CoreRadialBlur, "u_center"), (std::vector<float>{0.125f, 0.5f}));
    EXPECT_EQ(Values(CoreRadialBlur, "u_strength"), std::vector<float>{0.75f});
    EXPECT_EQ(Values(CoreSingleTextureCutoff, "u_cutoff"), std::vector<float>{0.5f});
    // An asked Bloom strength of 2.0 reaches tone_mapping as 2.5. u_H reads 1.0 because only S was
    // asked.
    EXPECT_EQ(Values(CoreToneMapping, "u_strength"), std::vector<float>{2.5f});
    EXPECT_EQ(Values(CoreFxBlur, "u_blur_d"), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(Values(CoreFxBlur, "u_pass"), std::vector<float>{3.0f});
    EXPECT_EQ(Values(CoreNoise, "u_random"), (std::vector<float>{first, second}));
    EXPECT_EQ(Values(CoreNoise, "u_mono"), std::vector<float>{1.0f});
    EXPECT_EQ(Values(CoreHsl, "u_S"), std::vector<float>{0.0f});
    EXPECT_EQ(Values(CoreHsl, "u_H"), std::vector<float>{1.0f});
    EXPECT_EQ(renderer.Filter({"BeginMarker"}).front(), "BeginMarker Apply Post-Processing Chain");
}

TEST_F(PostChain, OcclusionRebuildsViewPositionsFromTheProjection)
{
    nMatrix4 projection;
    // The projection's diagonal 2 and 4 gives the inverse 0.5 and 0.25 that the occlusion program
    // receives.
    projection(0, 0) = 2.0f;
    projection(1, 1) = 4.0f;
    Ask("PostProcess:SSAO");
    for (const bool bottomUp : {true, false})
    {
        renderer.bottomUpAnswer = bottomUp;
        // Capabilities are detected again so the new bottomUpAnswer takes effect before the run.
        renderer.DetectCapabilities();
        renderer.SetProjectionMatrix(projection);
        Run();
        // Rows that start at the top turn the view's y over.
        EXPECT_EQ(Values(CoreSsao, "u_iproj2d"), (std::vector<float>{0.5f, bottomUp ? 0.25f : -0.25f})) << bottomUp;
    }
}

TEST_F(PostChain, AScaleBelowOneIsNeverUsed)
{
    // A scale of 0 is raised to 1, so the FX textures keep the full 640 width. The SSAO radius of
    // 2 then arrives as 8, whereas at the default scale of 4 a radius of 3 arrives as 3.
    Setting("PostProcess:FX:Scale", nVariant(0));
    EXPECT_EQ(renderer.GetPostProcessScale(), 1u);
    EXPECT_EQ(renderer.GetPostProcessTexture(0)->GetWidth(), 640u);
    Ask("PostProcess:SSAO:Radius", nVariant(2.0f));
    Ask("PostProcess:Bloom");
    EXPECT_EQ(Run(), "t_compose0");
    EXPECT_EQ(Values(CoreSsao, "u_radius"), std::vector<float>{8.0f});
    // After the device objects are freed the scale reads 0: still no division by it.
    renderer.Free();
    EXPECT_EQ(renderer.GetPostProcessScale(), 0u);
    renderer.ClearCalls();
    // With the scale at 0 after Free, Apply must still return without drawing.
    renderer.GetPostProcessChain().Apply(renderer.GetFrameSet().buckets);
    EXPECT_TRUE(Passes().empty());
}

TEST_F(PostChain, MarkersCloseOnEveryWayOut)
{
    Ask("PostProcess:SSAO");
    Ask("PostProcess:MotionBlur");
    Ask("PostProcess:Bloom");
    Ask("PostProcess:Noise");
    const nRectF clipping(10.0f, 20.0f, 300.0f, 200.0f);
    // The clipping set before the run must read the same afterwards.
    renderer.SetClipping(&clipping);
    Run();
    nRectF after;
    renderer.GetClipping(after);
    EXPECT_EQ(after.sx, 10.0f);
    EXPECT_EQ(after.ey, 200.0f);
    EXPECT_EQ(renderer.Filter({"BeginMarker"}).size(), renderer.Filter({"EndMarker"}).size());
    EXPECT_EQ(Effects(), (Lines{"ApplySSAOFilter", "ApplyMotionBlur", "ApplyBloomFilter", "ApplyNoiseFilter"}));
    // The chain leaves no buffer bound, and the fixed state at rest for
    // what follows (its records' state went back with their lists).
    const Lines& calls = renderer.GetCalls();
    ASSERT_GE(calls.size(), 3u);
    // The chain ends by unbinding the index and vertex buffers and closing its outer marker.
    EXPECT_EQ(Lines(calls.end() - 3, calls.end()), (Lines{"BindIndexBuffer null", "BindVertexBuffer null 0", "EndMarker"}));
    nGPURenderState rest;
    // A state that declares everything at its resting values; the fixed state must match it after
    // the chain.
    rest.declared = nGPURenderState::DeclaresAll;
    EXPECT_TRUE(rest.IsMetBy(renderer.GetFixedState()));
}

// Every target the chain binds, every clear and every draw it makes comes
// from a record it replayed, whichever effects run. Catches a pass that
// binds, clears or draws around its records, which a recorded or sorted
// frame would then miss.
TEST_F(PostChain, EveryBindClearAndDrawIsARecord)
{
    struct Counts
    {
        size_t binds = 0;
        size_t clears = 0;
        size_t draws = 0;
        bool operator==(const Counts& other) const
        {
            return binds == other.binds && clears == other.clears && draws == other.draws;
        }
    };
    auto show = [](const Counts& c) {
        return std::to_string(c.binds) + " binds, " + std::to_string(c.clears) + " clears, " +
               std::to_string(c.draws) + " draws";
    };
    struct EffectsCase
    {
        // Keys asked with a value (a null value: the tag alone).
        std::vector<std::pair<const char*, const nVariant*>> asked;
        int motionBlurQuality;
    };
    const nVariant yes(true);
    const nVariant hue(0.5f);
    const EffectsCase cases[] = {
        {{{"PostProcess:SSAO", nullptr}, {"PostProcess:Sharpen", nullptr}, {"PostProcess:RadialBlur", nullptr}}, 2},
        {{{"PostProcess:MotionBlur", nullptr}, {"PostProcess:Noise", nullptr}, {"PostProcess:ChromDisp", nullptr}}, 2},
        // The reduced motion blur draws through all three FX textures; the
        // crossed streaks cut, blur and compose twice.
        {{{"PostProcess:MotionBlur", nullptr},
          {"PostProcess:Bloom:Streak:Enabled", &yes},
          {"PostProcess:Bloom:Streak:CrossShaped", &yes},
          {"PostProcess:HueSaturation:H", &hue}},
         1},
    };
    for (const EffectsCase& c : cases)
    {
        view.settings.Clear();
        Ask("PostProcess");
        for (const auto& [key, value] : c.asked)
            if (value)
                Ask(key, *value);
            else
                Ask(key);
        Setting("PostProcess:MotionBlur:Quality", nVariant(c.motionBlurQuality));
        // Cleared before the run so replayedRecords holds only this run's records.
        renderer.ClearRecords();
        Run();
        Counts device;
        for (const std::string& line : renderer.GetCalls())
        {
            // Each comparison adds 0 or 1, counting device calls by their log prefix.
            device.binds += line.rfind("BindRenderTarget ", 0) == 0;
            device.clears += line.rfind("ClearFrame ", 0) == 0;
            device.draws += line.rfind("DrawPrimitives ", 0) == 0;
        }
        Counts recorded;
        for (const nDrawRecord& record : renderer.replayedRecords)
        {
            // A pass-begin record counts as a bind or a clear by its flags, and any other record
            // with a program counts as a draw.
            if (record.kind == nDrawRecordKind::PassBegin)
            {
                recorded.binds += (record.PassBegin().sets & nDrawPassBegin::SetsTarget) != 0;
                recorded.clears += (record.PassBegin().sets & nDrawPassBegin::SetsClear) != 0;
            }
            else
                recorded.draws += record.program != nullptr;
        }
        // Guards against both counts being zero, which would make the equality below pass
        // trivially.
        EXPECT_GT(recorded.draws, 2u);
        EXPECT_TRUE(device == recorded) << "device " << show(device) << ", records " << show(recorded);
    }
}

TEST_F(PostChain, NormalsAndVelocitiesComeFromTheOpaqueBucketsOwnVariants)
{
    // One opaque list of the default material tree.
    renderer.recording = false;
    nMaterial source;
    source.name = "opaque";
    auto* material = static_cast<nGPUMaterial*>(renderer.NewMaterial("opaque"));
    // Balanced by the Release at the end of the test.
    material->AddRef();
    ASSERT_TRUE(material->Load(renderer.GetResourceFactory(), source));
    nGPUDisplayList* list = renderer.NewDisplayList();
    ASSERT_TRUE(list->Build(*MakeTrilist(1), material));
    TestItem item;
    nGPURenderPrimitive* primitive = renderer.GetFrameSet().NewPrimitive();
    ASSERT_NE(primitive, nullptr);
    primitive->kind = PrimitiveGeometry;
    primitive->item = &item;
    primitive->displayList = list;
    renderer.GetFrameSet().buckets[BucketOpaque].Push(primitive);
    renderer.recording = true;

    Ask("PostProcess:SSAO");
    Ask("PostProcess:MotionBlur");
    Run();
    const std::string normals = nRecordingGPURenderer::Label(material->GetMaterialShader()->GetVariant(PassNormalDepth));
    const std::string velocities = nRecordingGPURenderer::Label(material->GetMaterialShader()->GetVariant(PassVelocity));
    ASSERT_FALSE(normals.empty());
    ASSERT_NE(normals, velocities);
    const Lines passes = Passes();
    ASSERT_GE(passes.size(), 2u);
    EXPECT_EQ(passes[0], "clear -> t_fx2+t_fx_depth");
    // The first draw uses the material's own normal-depth variant and goes into t_fx2 with the FX
    // depth.
    EXPECT_EQ(passes[1].substr(0, passes[1].find(' ')), ProgramName(normals));
    EXPECT_EQ(passes[1].substr(passes[1].rfind(' ') + 1), "t_fx2+t_fx_depth");
    // The velocity pass is found by its clear, and the draw right after it must use the velocity
    // variant.
    const auto velocity = std::find(passes.begin(), passes.end(), "clear -> t_fx0+t_fx_depth");
    ASSERT_NE(velocity, passes.end());
    ASSERT_NE(velocity + 1, passes.end());
    EXPECT_EQ(velocity[1].substr(0, velocity[1].find(' ')), ProgramName(velocities));
    EXPECT_EQ(velocity[1].substr(velocity[1].rfind(' ') + 1), "t_fx0+t_fx_depth");
    // Normals are drawn once a frame however many effects read them.
    EXPECT_EQ(std::count(passes.begin(), passes.end(), "clear -> t_fx2+t_fx_depth"), 1);

    // The frame set is cleared first so no primitive still points at the list when it is deleted.
    renderer.GetFrameSet().Clear();
    delete list;
    material->Release();
}

} // namespace
