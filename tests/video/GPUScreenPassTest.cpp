// Screen passes on the recording back end: the quad each pass writes, with
// textures addressed from the top or from the bottom edge, passes whose
// program is missing, and the copy to the window.

#include <cstring>

#include "GPUTestSupport.h"
#include "video/gpu_base/nScreenPasses.h"

namespace {

using namespace gputest;

using Lines = std::vector<std::string>;
using Floats = std::vector<float>;

class ScreenPassTest : public GPUFixture
{
protected:
    // The four vertices (x, y, z, u, v) the last pass wrote.
    Floats Quad() const
    {
        const auto* buffer = static_cast<const nRecordingGPUVBO*>(renderer.GetScreenVertexBuffer());
        Floats out(20);
        std::memcpy(out.data(), buffer->bytes.data(), sizeof(float) * 20);
        return out;
    }
    void SetBottomUp(bool value)
    {
        renderer.bottomUpAnswer = value;
        renderer.DetectCapabilities();
        ASSERT_EQ(renderer.HasBottomUpTextures(), value);
    }
    nGPUShader* Program() { return renderer.GetCoreShader(CoreSingleTexture); }

    // The passes over the renderer as their device and its frame.
    nScreenPasses passes{renderer, renderer.GetFrame()};
};

struct FullScreenCase
{
    bool bottomUp;
    float u, v;
    Floats expected;
};

TEST_F(ScreenPassTest, FullScreenPassFlipsVWhenTexturesStartAtTheTop)
{
    const FullScreenCase cases[] = {
        {false, 1, 1, {-1, 1, 1, 0, 0, -1, -1, 1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {true, 1, 1, {-1, 1, 1, 0, 1, -1, -1, 1, 0, 0, 1, -1, 1, 1, 0, 1, 1, 1, 1, 1}},
        {false, 0.5f, 0.5f, {-1, 1, 1, 0, 0.5f, -1, -1, 1, 0, 1, 1, -1, 1, 0.5f, 1, 1, 1, 1, 0.5f, 0.5f}},
        {true, 0.5f, 0.5f, {-1, 1, 1, 0, 0.5f, -1, -1, 1, 0, 0, 1, -1, 1, 0.5f, 0, 1, 1, 1, 0.5f, 0.5f}},
    };
    for (const FullScreenCase& c : cases)
    {
        SetBottomUp(c.bottomUp);
        passes.DrawFullScreen(nullptr, Program(), c.u, c.v, nullptr);
        EXPECT_EQ(Quad(), c.expected) << c.bottomUp << " " << c.u;
    }
}

TEST_F(ScreenPassTest, ScreenRectangleMapsItsCornersAndTextureRectangle)
{
    const float screen[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    SetBottomUp(true);
    passes.DrawRectangle(screen, nullptr, Program(), uv);
    EXPECT_EQ(Quad(), (Floats{-1, -1, 1, 0, 0, 1, -1, 1, 1, 0, 1, 1, 1, 1, 1, -1, 1, 1, 0, 1}));
    SetBottomUp(false);
    const float half[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    passes.DrawRectangle(half, nullptr, Program(), uv);
    EXPECT_EQ(Quad(), (Floats{0, -0.5f, 1, 0, 1, 1, -0.5f, 1, 1, 1, 1, 0.5f, 1, 1, 0, 0, 0.5f, 1, 0, 0}));
}

TEST_F(ScreenPassTest, FullScreenPassTrace)
{
    nRenderTexture* texture = renderer.NewTexture("source");
    texture->AddRef();
    passes.DrawFullScreen(nullptr, Program(), 1, 1, texture);
    const std::string program = nRecordingGPURenderer::Label(Program());
    const std::string vertices = nRecordingGPURenderer::Label(renderer.GetScreenVertexBuffer());
    // The quad's state is set as its record is replayed, before its draw
    // begins, and goes back to rest when the list ends.
    EXPECT_EQ(renderer.GetCalls(), (Lines{"SetDepthMask 0",
                                          "SetDepthFunc 7",
                                          "Update " + vertices + " 0 80",
                                          "BindShader " + program + " null",
                                          "BindIndexBuffer " + renderer.GetCalls()[4].substr(16),
                                          "BindVertexBuffer " + vertices + " 20",
                                          "Attribute a_position 3 4 0 20 0",
                                          "Attribute a_uv0 2 4 0 20 12",
                                          "Texture u_texture source 0",
                                          "Matrix4 u_mvp x1",
                                          "Commit " + program,
                                          "DrawPrimitives triangles 6 3",
                                          "Attribute a_position 0 4 0 0 0",
                                          "Attribute a_uv0 0 4 0 0 0",
                                          "SetDepthMask 1",
                                          "SetDepthFunc 1"}));
    texture->Release();
}

TEST_F(ScreenPassTest, PassesWithoutAProgramDrawNothing)
{
    const float rectangle[4] = {0, 0, 1, 1};
    passes.DrawFullScreen(nullptr, nullptr, 1, 1, nullptr);
    passes.DrawRectangle(rectangle, nullptr, nullptr, rectangle);
    passes.DrawSky(nullptr, nullptr, nullptr);
    EXPECT_TRUE(renderer.GetCalls().empty());
}

// The copy to the window leaves the window bound, where what is drawn after
// the list (the overlay) goes, also when there is no program to copy with.
// Catches a window bind that goes with the copy's quad, and a copy drawn
// into the target bound before it.
TEST_F(ScreenPassTest, CopyToWindowBindsTheWindowWithOrWithoutAProgram)
{
    for (bool withProgram : {true, false})
    {
        if (!withProgram)
            renderer.FreeCoreShaders();
        ASSERT_EQ(Program() != nullptr, withProgram);
        renderer.BindRenderTarget(renderer.GetComposeTarget());
        renderer.ClearCalls();
        passes.CopyToWindow();
        const Lines drawn = withProgram ? Lines{"BindRenderTarget window", "DrawPrimitives triangles 6 3"}
                                        : Lines{"BindRenderTarget window"};
        EXPECT_EQ(renderer.Filter({"BindRenderTarget", "DrawPrimitives"}), drawn) << withProgram;
    }
}

} // namespace
