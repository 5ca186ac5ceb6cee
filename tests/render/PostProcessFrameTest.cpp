// The post-processing programs on the driver: each builds and keeps every
// named input the chain sets on it, and each effect alone on one small
// scene matches its reference frame.

#include "CoreFrameFixture.h"

#include "../video/GPUTestSupport.h"
#include "../video/PostProcessPrograms.h"
#include "core/nRandom.h"
#include "core/nVariant.h"
#include "video/gpu_base/nGPUShader.h"
#include "video/nRenderResourceFactory.h"

using namespace egltest;

namespace {

using PostProgramsOnTheDriver = CoreFrame<128>;

// For each entry PostPrograms() lists, fetches the built program for its slot and looks up every
// input name the entry carries; a missing program stops the test, while a missing input fails only
// that one check.
TEST_F(PostProgramsOnTheDriver, EveryNamedInputResolves)
{
    for (const posttest::PostProgram& entry : posttest::PostPrograms())
    {
        // The path only labels the failure messages.
        const char* path = GetCoreShaderPath(entry.slot);
        nGPUShader* program = renderer->GetCoreShader(entry.slot);
        ASSERT_NE(program, nullptr) << path << "\n" << log.All();
        // The image is the first texture input: the passes bind it there.
        EXPECT_GT(program->GetInputs(InputGroupTexture).GetCount(), 0u) << path;
        for (const char* name : entry.inputs)
            EXPECT_NE(program->FindInput(name), nullptr) << path << " " << name;
    }
    // Any line tagged "[!] " logged while the programs were fetched fails the test, even when
    // every lookup passed.
    EXPECT_EQ(log.Count("[!] "), 0) << log.All();
}

} // namespace

namespace {

// A camera with its own settings registry.
class PostView : public gputest::TestView
{
public:
    // Returning the view's own registry is what lets the Ask helpers below turn effects on for
    // this camera alone.
    nRegistry* GetRegistry() override { return &settings; }
    nRegistry settings;
};

// A lit cube sliding right since the last frame, a sphere before it, under
// a 60-degree perspective.
class PostFrame : public CoreFrame<128>
{
protected:
    void SetUp() override
    {
        CoreFrame::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // f is the square root of 3, the cotangent of half of 60 degrees, so both axes of the
        // square frame get the same 60-degree field.
        const float f = 1.7320508f;
        view.projection(0, 0) = f;
        view.projection(1, 1) = f;
        // With clip z = (20 z - 10) / 19.5 and w = z, depth z / w is 0 at z = 0.5 and 1 at z = 20:
        // (400 - 10) / 19.5 / 20 = 1.
        view.projection(2, 2) = 20.0f / 19.5f;
        view.projection(2, 3) = -10.0f / 19.5f;
        view.projection(3, 2) = 1.0f;
        view.projection(3, 3) = 0.0f;
        view.world = nMatrix4::FromPosition(nVector(0.0f, 0.0f, -3.0f));
        view.inverse = nMatrix4::InverseTransform(view.world);
        // A previous transform equal to world keeps the camera still, so any motion between frames
        // comes from the items.
        view.previous = view.world;
        environment.view = &view;
        environment.ambient = nColor(1.0f, 0.85f, 0.6f, 1.0f);
        environment.background = nColor(0.1f, 0.15f, 0.3f, 1.0f);
        // The renderer is handed pointers to fixture members, which is why TearDown clears them
        // first.
        renderer->SetEnvironment(&environment);
        renderer->SetViewItem(&view);

        nRenderResourceFactory* factory = renderer->GetResourceFactory();
        cube = factory->LoadGeometry("@sys/gen/cube", false, nullptr);
        sphere = factory->LoadGeometry("@sys/gen/sphere", false, nullptr);
        // Both generated meshes must load, or every frame below would be drawn without them.
        ASSERT_TRUE(cube.Get() && sphere.Get()) << log.All();
        cubeItem.world = nMatrix4::ComposeEuler(nVector(0.2f, 0.1f, 0.0f), nVector(0.5f, 0.6f, 0.0f),
                                                nVector(1.0f, 1.0f, 1.0f));
        cubeItem.inverse = nMatrix4::InverseTransform(cubeItem.world);
        // Only the first vector differs from world, -0.2 against 0.2 in x, which gives the cube
        // its motion between frames.
        cubeItem.previous = nMatrix4::ComposeEuler(nVector(-0.2f, 0.1f, 0.0f), nVector(0.5f, 0.6f, 0.0f),
                                                   nVector(1.0f, 1.0f, 1.0f));
        sphereItem.world = nMatrix4::ComposeEuler(nVector(-0.6f, -0.45f, -0.8f), nVector(0.0f, 0.0f, 0.0f),
                                                  nVector(0.6f, 0.6f, 0.6f));
        sphereItem.inverse = nMatrix4::InverseTransform(sphereItem.world);
        // The same as world: the sphere stands still.
        sphereItem.previous = sphereItem.world;
        renderable.entries = {{&cubeItem, cube.Get()}, {&sphereItem, sphere.Get()}};
    }
    void TearDown() override
    {
        if (renderer)
        {
            // Cleared before the fixture's members are destroyed, so the renderer keeps no pointer
            // to view or environment.
            renderer->SetEnvironment(nullptr);
            renderer->SetViewItem(nullptr);
        }
        // Releases the geometry before the base teardown runs.
        cube = nullptr;
        sphere = nullptr;
        CoreFrame::TearDown();
    }
    // A key with no value: the effect is named but keeps its own settings.
    void Ask(const char* key) { view.settings.SetKey(key, nullptr); }
    void Ask(const char* key, const nVariant& value) { view.settings.SetKey(key, &value); }
    // Unlike Ask, this writes the renderer's registry and then signals the batch complete.
    void Setting(const char* key, const nVariant& value)
    {
        renderer->GetRegistry().SetKey(key, &value);
        renderer->GetRegistry().SendBatchComplete();
    }
    // Queues the two items, draws one list and reads the displayed frame back into frame;
    // ResetQueue empties the queue, so the next call queues the renderable afresh.
    void DrawFrame(nPicture& frame)
    {
        renderer->AddToQueue(&renderable);
        renderer->BeginDrawList();
        renderer->RenderList();
        renderer->EndDrawList();
        renderer->ResetQueue();
        renderer->GrabDisplayToPicture(frame);
    }

    PostView view;
    gputest::TestEnvironment environment;
    gputest::TestRenderable renderable;
    gputest::TestItem cubeItem;
    gputest::TestItem sphereItem;
    nSharedPtr<nRenderGeometry> cube;
    nSharedPtr<nRenderGeometry> sphere;
};

struct EffectFrame
{
    const char* reference;
    std::vector<std::pair<const char*, float>> asked; // NaN: the tag alone
};

TEST_F(PostFrame, EachEffectAlone)
{
    // A NaN marks a key asked with no value; the loop below spots it because NaN is the only value
    // unequal to itself.
    const float tag = __builtin_nanf("");
    const EffectFrame cases[] = {
        {"post_none", {{"PostProcess", tag}}},
        {"post_ssao", {{"PostProcess:SSAO:Strength", 2.0f}}},
        {"post_sharpen", {{"PostProcess:Sharpen:Strength", 1.0f}}},
        {"post_motion_blur", {{"PostProcess:MotionBlur", tag}}},
        {"post_radial_blur", {{"PostProcess:RadialBlur:CenterX", 0.3f}}},
        {"post_bloom", {{"PostProcess:Bloom:Threshold", 0.6f}}},
        {"post_noise", {{"PostProcess:Noise:Strength", 0.3f}}},
        {"post_hsl", {{"PostProcess:HueSaturation:H", 0.6f}, {"PostProcess:HueSaturation:S", 1.5f}}},
        {"post_chromatic_dispersion", {{"PostProcess:ChromDisp:Width", 3.0f}}},
    };
    for (const EffectFrame& c : cases)
    {
        // Emptied for each case, so keys asked for the previous effect do not carry over and each
        // frame shows one effect.
        view.settings.Clear();
        for (const auto& [key, value] : c.asked)
            if (value != value)
                Ask(key);
            else
                Ask(key, nVariant(value));
        // The same seed before each frame keeps any random input to the frame the same from run to
        // run.
        SeedRandom(11);
        nPicture frame;
        DrawFrame(frame);
        // An empty result means the frame matched the named reference; anything else fails the
        // case.
        EXPECT_EQ(CompareWithReference(frame, c.reference), "") << log.All();
    }
    EXPECT_EQ(log.Count("[!] "), 0) << log.All();
}

TEST_F(PostFrame, SupersamplingOfTheDeferredTechnique)
{
    const nVariant enable(true);
    // Written straight to the renderer's registry with no batch signal of its own; Setting on the
    // next line sends one after both keys are set.
    renderer->GetRegistry().SetKey("Antialiasing:Enable", &enable);
    Setting("Technique", nVariant("Deferred"));
    // The bare PostProcess key, as in the post_none case, but now with supersampling and the
    // deferred technique on.
    Ask("PostProcess");
    nPicture frame;
    DrawFrame(frame);
    EXPECT_EQ(CompareWithReference(frame, "post_ssaa"), "") << log.All();
    EXPECT_EQ(log.Count("[!] "), 0) << log.All();
}

} // namespace
