// The OpenGL renderer's own operations read back with glGet: opening and its
// failures, state switches, clearing, viewport and clipping, render-target
// binding and completeness, frame grabs, and its output windows.

#include "EGLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "core/nVariant.h"
#include "resources/nPicture.h"
#include "video/egl_renderer/nEGLFBO.h"
#include "video/egl_renderer/nEGLRenderWindow.h"

using namespace egltest;

namespace {

using Renderer = RendererTest;
using Opening = VideoTest;

// The window of renderer whose native handle is handle, or null.
nRenderWindow* FindWindow(nEGLRenderer& renderer, uintptr_t handle)
{
    nRenderWindow* found = nullptr;
    // The walk does not stop at the first match, so if two windows ever shared a handle, the last
    // one in the list would be returned.
    for (auto* node = renderer.GetWindows().GetHead(); node; node = node->GetNext())
        if (reinterpret_cast<uintptr_t>(node->GetValue()->GetHandle()) == handle)
            found = node->GetValue();
    return found;
}

TEST_F(Opening, OpenReportsTheContextAndAdapter)
{
    nEGLRenderer renderer;
    renderer.SetHiddenOutput(true);
    CapturedLog log;
    // The log is streamed with a failure so that the reason the open failed can be read.
    ASSERT_TRUE(renderer.Open(96, 48, 32, false, nullptr)) << log.All();
    EXPECT_TRUE(log.Has("[V] OpenGL context version ")) << log.All();
    EXPECT_TRUE(log.Has("[H] GPU-based (EGL) on adapter ")) << log.All();
    EXPECT_FALSE(renderer.GetStatistics().adapter.IsTextEmpty());
    EXPECT_STREQ(renderer.GetName(), "EGL");
    EXPECT_STREQ(renderer.GetDescription(), "OpenGL 3.0/ES renderer");
    EXPECT_STREQ(renderer.GetVersion(), "1.0");
    uint32_t width = 0, height = 0;
    renderer.GetOutputSize(width, height);
    EXPECT_EQ(width, 96u);
    EXPECT_EQ(height, 48u);
    // An open renderer has a current output window with a non-zero handle.
    EXPECT_NE(renderer.GetOutputWindowHandle(), 0u);
    EXPECT_EQ(Integer(GL_PACK_ALIGNMENT), 1);
    renderer.Close();
    // After Close, no output window is current.
    EXPECT_EQ(renderer.GetOutputWindowHandle(), 0u);
}

TEST_F(Opening, FullscreenOutputIsTheDrawablesSize)
{
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &desktop), 0) << SDL_GetError();
    nEGLRenderer renderer;
    CapturedLog log;
    // The requested 320 by 200 is ignored in fullscreen; both the output size and the viewport
    // width are expected to be the desktop's.
    ASSERT_TRUE(renderer.Open(320, 200, 32, true, nullptr)) << log.All();
    uint32_t width = 0, height = 0;
    renderer.GetOutputSize(width, height);
    EXPECT_EQ(int(width), desktop.w);
    EXPECT_EQ(int(height), desktop.h);
    GLint box[4] = {};
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[2], desktop.w);
}

TEST_F(Opening, ACallersWindowIsDestroyedButVideoKeepsRunning)
{
    {
        nEGLRenderer renderer;
        renderer.SetHiddenOutput(true);
        CapturedLog log;
        ASSERT_TRUE(renderer.Open(32, 32, 32, false, nullptr)) << log.All();
        SDL_Window* theirs = SDL_CreateWindow("theirs", 0, 0, 40, 30, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(theirs, nullptr);
        const Uint32 id = SDL_GetWindowID(theirs);
        // The renderer adopts a window it did not create, and its handle comes back unchanged.
        nRenderWindow* window = renderer.NewOutputWindow(theirs);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetHandle(), theirs);
        // The handle is logged as the pointer's value in decimal.
        EXPECT_TRUE(log.Has("[V] EGL new output window to handle: " +
                            std::to_string(static_cast<unsigned long long>(uintptr_t(theirs))) + ".\n"));
        renderer.DeleteOutputWindow(window);
        // Deleting the adopted output window destroys the SDL window, so its id no longer
        // resolves.
        EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
    }
    // The renderer took and gave back only its own holds on SDL's video.
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST_F(Opening, AMissingRequiredEntryFailsEveryOpen)
{
    HidingResolver::Install({"glCheckFramebufferStatusEXT"});
    // Opening twice checks that a failed open leaves nothing behind that would let the second open
    // succeed or change the message.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        nEGLRenderer renderer;
        renderer.SetHiddenOutput(true);
        CapturedLog log;
        EXPECT_FALSE(renderer.Open(32, 32, 32, false, nullptr)) << attempt;
        ASSERT_NE(renderer.GetStringMember(), nullptr);
        // The message lists each missing required entry on its own line, after a blank line.
        EXPECT_EQ(std::string(renderer.GetStringMember()),
                  "Insufficient OpenGL support, the following entry points could not be found:\n\n"
                  "- glCheckFramebufferStatusEXT\n");
    }
    // The full set of entry points is restored so that the following tests open normally.
    HidingResolver::Restore();
}

TEST_F(Opening, MissingOptionalEntriesOnlySwitchFeaturesOff)
{
    // Every entry named here is optional: the open must still succeed, and only the features that
    // depend on them are switched off.
    HidingResolver::Install({"glBlitFramebufferEXT", "glRenderbufferStorageMultisampleEXT",
                             "glDrawElementsInstancedEXT", "glDebugMessageCallbackARB"});
    {
        nEGLRenderer renderer;
        renderer.SetHiddenOutput(true);
        CapturedLog log;
        ASSERT_TRUE(renderer.Open(32, 32, 32, false, nullptr)) << log.All();
        // The multisample renderbuffer entry being missing turns render targets to
        // render-to-texture.
        EXPECT_TRUE(log.Has("[*] Insufficient RBO support, falling back to RTT: No hardware MSAA.\n")) << log.All();
        // Frame copies are off, said once.
        auto texture = nSharedPtr<nEGLTexture>(static_cast<nEGLTexture*>(renderer.NewTexture("copy")));
        ASSERT_TRUE(texture->Upload(nullptr, 8, 8, 0, 0, 1));
        // The lines logged while opening and uploading are dropped, so only what the two grabs log
        // is compared.
        log.lines.clear();
        renderer.GrabDisplayToTexture(texture.Get());
        renderer.GrabDisplayToTexture(texture.Get());
        // Two grabs produce exactly one line, so the missing copy is reported once, not once per
        // call.
        EXPECT_EQ(log.All(), "[*] Frame buffer copies are off: glBlitFramebufferEXT is missing.\n");
    }
    HidingResolver::Restore();
}

TEST_F(Opening, NoVideoDriverFailsWithALogLine)
{
    // A driver name SDL does not have: no window, no context, no crash.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    started = false;
    const char* previous = getenv("SDL_VIDEODRIVER");
    std::string saved = previous ? previous : "";
    // With video shut down, SDL can only start again through this driver name, so the open must
    // fail at the very first step.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    {
        nEGLRenderer renderer;
        CapturedLog log;
        EXPECT_FALSE(renderer.Open(32, 32, 32, false, nullptr));
        EXPECT_TRUE(log.Has("[!] Could not start the video system: ")) << log.All();
        // A failed open leaves no output window behind.
        EXPECT_EQ(renderer.GetOutputWindowHandle(), 0u);
    }
    // The environment variable is put back so that later tests start video with the usual driver.
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
}

TEST_F(Renderer, StateSwitchesWriteTheDevice)
{
    struct Case
    {
        const char* label;
        std::function<void(nEGLRenderer&)> call;
        GLenum query;
        GLint expected;
    };
    // The cases run in order against one renderer, so each case starts from the state the earlier
    // ones left behind.
    const Case cases[] = {
        {"depth func", [](nEGLRenderer& r) { r.SetDepthFunc(nGPUDepthFunc::GreaterEqual); }, GL_DEPTH_FUNC, GL_GEQUAL},
        {"depth func", [](nEGLRenderer& r) { r.SetDepthFunc(nGPUDepthFunc::Never); }, GL_DEPTH_FUNC, GL_NEVER},
        {"depth test", [](nEGLRenderer& r) { r.EnableDepthTest(false); }, GL_DEPTH_TEST, GL_FALSE},
        {"depth test", [](nEGLRenderer& r) { r.EnableDepthTest(true); }, GL_DEPTH_TEST, GL_TRUE},
        {"depth mask", [](nEGLRenderer& r) { r.SetDepthMask(false); }, GL_DEPTH_WRITEMASK, GL_FALSE},
        {"cull face", [](nEGLRenderer& r) { r.SetCullFace(nGPUCullFace::Back); }, GL_CULL_FACE_MODE, GL_BACK},
        {"cull face", [](nEGLRenderer& r) { r.SetCullFace(nGPUCullFace(7)); }, GL_CULL_FACE_MODE, GL_BACK},
        {"culling", [](nEGLRenderer& r) { r.EnableCulling(false); }, GL_CULL_FACE, GL_FALSE},
        {"blend", [](nEGLRenderer& r) { r.EnableBlend(true); }, GL_BLEND, GL_TRUE},
        {"blend src",
         [](nEGLRenderer& r) { r.SetBlendFunc(nGPUBlendFactor::DestinationAlpha, nGPUBlendFactor::One); },
         GL_BLEND_SRC, GL_DST_ALPHA},
        {"blend dst", [](nEGLRenderer& r) { r.SetBlendFunc(nGPUBlendFactor::One, nGPUBlendFactor::OneMinusDestinationAlpha); },
         GL_BLEND_DST, GL_ONE_MINUS_DST_ALPHA},
        {"alpha to coverage", [](nEGLRenderer& r) { r.EnableAlphaToCoverage(true); }, GL_SAMPLE_ALPHA_TO_COVERAGE,
         GL_TRUE},
        {"alpha test", [](nEGLRenderer& r) { r.SetAlphaTest(true, 0.5f); }, GL_ALPHA_TEST_FUNC, GL_GREATER},
        {"alpha test", [](nEGLRenderer& r) { r.SetAlphaTest(false, 0.5f); }, GL_ALPHA_TEST, GL_FALSE},
        {"polygon mode", [](nEGLRenderer& r) { r.SetPolygonMode(nGPUPolygonMode::Wireframe); }, GL_POLYGON_MODE,
         GL_LINE},
        {"polygon mode", [](nEGLRenderer& r) { r.SetPolygonMode(nGPUPolygonMode(9)); }, GL_POLYGON_MODE, GL_LINE},
    };
    // A new window's default state.
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_LESS);
    EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_EQ(Integer(GL_FRONT_FACE), GL_CCW);
    EXPECT_EQ(Integer(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    for (const Case& c : cases)
    {
        c.call(*renderer);
        EXPECT_EQ(Integer(c.query), c.expected) << c.label;
    }
    float reference = 0.0f;
    glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    EXPECT_EQ(reference, 0.5f);
    // No case may leave a device error, not even the ones with out-of-range values.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Renderer, ViewportAndClippingNeverGoNegative)
{
    // The rectangle is given by its corners: the corner is truncated to 2,3, and each side is
    // truncated from the difference, 40.9-2.7=38.2 to 38 and 30.0-3.2=26.8 to 26 (truncating the
    // corners first would give 27).
    renderer->SetViewport(nRectF(2.7f, 3.2f, 40.9f, 30.0f));
    GLint box[4] = {};
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[0], 2);
    EXPECT_EQ(box[1], 3);
    EXPECT_EQ(box[2], 38);
    EXPECT_EQ(box[3], 26);
    nRectF out;
    // GetViewport fills and returns the caller's rectangle with the float values as given, not the
    // rounded device box.
    EXPECT_EQ(renderer->GetViewport(&out), &out);
    EXPECT_EQ(out.ex, 40.9f);
    // Reversed: sizes of 0, not negative ones (an error the device ignores).
    renderer->SetViewport(nRectF(30.0f, 20.0f, 10.0f, 5.0f));
    glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[2], 0);
    EXPECT_EQ(box[3], 0);

    // For the scissor box, 1-5=-4 clamps to 0 and 16.5-6=10.5 truncates to 10, and the test stays
    // on even with an empty width.
    const nRectF clip(5.0f, 6.0f, 1.0f, 16.5f);
    renderer->SetClipping(&clip);
    EXPECT_EQ(Integer(GL_SCISSOR_TEST), GL_TRUE);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[2], 0);
    EXPECT_EQ(box[3], 10);
    // A rectangle whose start x is -1 switches the scissor test off, and GetClipping then reports
    // every corner as -1.
    const nRectF off(-1.0f, 4.0f, 5.0f, 6.0f);
    renderer->SetClipping(&off);
    EXPECT_EQ(Integer(GL_SCISSOR_TEST), GL_FALSE);
    renderer->GetClipping(out);
    EXPECT_EQ(out.sx, -1.0f);
    EXPECT_EQ(out.sy, -1.0f);
    EXPECT_EQ(out.ex, -1.0f);
    EXPECT_EQ(out.ey, -1.0f);
    renderer->SetClipping(&clip);
    // Null clears clipping that was on, too.
    renderer->SetClipping(nullptr);
    EXPECT_EQ(Integer(GL_SCISSOR_TEST), GL_FALSE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Corners a script can reach (a fraction of 1e30 times the output, NaN,
// infinities) saturate into the device's integers: no undefined conversion,
// no device error, sides never negative and huge ones kept huge.
TEST_F(Renderer, FarCornersSaturateIntoTheDevicesIntegers)
{
    constexpr float kHuge = 1e30f;
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    constexpr int64_t kMax = INT32_MAX;
    constexpr int64_t kMin = INT32_MIN;
    struct Case
    {
        const char* name;
        nRectF rectangle;
        int64_t box[4]; // corner and sides as saturated
    };
    // Worked examples: a start of 1e30 saturates the corner to INT32_MAX, and 8-1e30 is negative,
    // so the sides are 0; infinite corners give inf-inf, which is NaN and becomes 0, just as a NaN
    // end does.
    const Case cases[] = {
        {"ordinary", nRectF(2.7f, 3.2f, 40.9f, 30.0f), {2, 3, 38, 26}},
        {"huge end", nRectF(0.0f, 0.0f, kHuge, kHuge), {0, 0, kMax, kMax}},
        {"huge negative start", nRectF(-kHuge, -kHuge, 8.0f, 8.0f), {kMin, kMin, kMax, kMax}},
        {"huge negative end", nRectF(0.0f, 0.0f, -kHuge, -kHuge), {0, 0, 0, 0}},
        {"huge start", nRectF(kHuge, kHuge, 8.0f, 8.0f), {kMax, kMax, 0, 0}},
        {"both ends huge", nRectF(-kHuge, -kHuge, kHuge, kHuge), {kMin, kMin, kMax, kMax}},
        {"not a number", nRectF(kNaN, kNaN, kNaN, kNaN), {0, 0, 0, 0}},
        {"not a number end", nRectF(0.0f, 0.0f, kNaN, 4.0f), {0, 0, 0, 4}},
        {"infinite end", nRectF(0.0f, 0.0f, kInf, kInf), {0, 0, kMax, kMax}},
        {"infinite start", nRectF(-kInf, -kInf, 0.0f, 0.0f), {kMin, kMin, kMax, kMax}},
        {"infinite both ends", nRectF(-kInf, -kInf, kInf, kInf), {kMin, kMin, kMax, kMax}},
        {"infinite corners", nRectF(kInf, kInf, kInf, kInf), {kMax, kMax, 0, 0}},
    };
    GLint maxDims[2] = {};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxDims);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        // A box the case must replace, so a refused call shows.
        glViewport(1, 1, 1, 1);
        glScissor(1, 1, 1, 1);
        renderer->SetViewport(c.rectangle);
        renderer->SetClipping(&c.rectangle);
        // Both the device error and the renderer's own log are checked, so an error the renderer
        // caught and logged also fails the case.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_FALSE(log.Has("GL error")) << log.All();

        GLint box[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(box[i], c.box[i]) << "scissor " << i;
        // The device clamps a viewport's sides to its maximum and may keep
        // its corner within bounds of its own: compare side and sign.
        glGetIntegerv(GL_VIEWPORT, box);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(box[i] < 0, c.box[i] < 0) << "viewport " << i;
            // Only corners that did not saturate are compared exactly; saturated ones are compared
            // by sign above.
            if (c.box[i] > kMin && c.box[i] < kMax)
            {
                EXPECT_EQ(box[i], c.box[i]) << "viewport " << i;
            }
            // The sides are expected clamped to GL_MAX_VIEWPORT_DIMS, so a saturated side of
            // INT32_MAX reads back as that maximum.
            EXPECT_EQ(box[2 + i], std::min<int64_t>(c.box[2 + i], maxDims[i])) << "viewport side " << i;
        }
    }
    // Clipping is cleared so that nothing later in the fixture is scissored.
    renderer->SetClipping(nullptr);
}

TEST_F(Renderer, ClearingAndGrabbingKeepRGBAOrder)
{
    // The last argument is a mask: 3 clears colour and depth, 2 (below) depth only, 1 colour only,
    // and 0 nothing.
    renderer->ClearFrame(1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    nPicture picture;
    renderer->GrabDisplayToPicture(picture);
    // The fixture's output is 64 by 64.
    ASSERT_EQ(picture.GetWidth(), 64u);
    ASSERT_EQ(picture.GetHeight(), 64u);
    const uint8_t* bytes = picture.GetBuffer();
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0);
    // Depth only leaves the clear colour and the colour buffer alone.
    renderer->ClearFrame(0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 2);
    float colour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    // The clear colour is still the red of the first clear, so a clear without colour must not
    // even set it.
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(ReadPixel(3, 3).r, 255);
    renderer->ClearFrame(0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0);
    // A zero mask clears nothing, so the red stays.
    EXPECT_EQ(ReadPixel(3, 3).r, 255);

    // The grab's first row is the top of the frame.
    glEnable(GL_SCISSOR_TEST);
    // In the device's bottom-up rows, 60 to 63 are the top four rows of the frame, and only they
    // are cleared to blue.
    glScissor(0, 60, 64, 4);
    renderer->ClearFrame(0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1);
    glDisable(GL_SCISSOR_TEST);
    renderer->GrabDisplayToPicture(picture);
    EXPECT_EQ(picture.GetBuffer()[2], 255);
    EXPECT_EQ(picture.GetBuffer()[0], 0);
    // Byte 63*64*4 starts the last row of the grab, which is the bottom of the frame, so it is
    // still red.
    EXPECT_EQ(picture.GetBuffer()[63 * 64 * 4], 255);
}

TEST_F(Renderer, RenderTargetsBindTheirAttachments)
{
    auto colour0 = NewTexture("c0");
    auto colour1 = NewTexture("c1");
    auto depth = NewTexture("d");
    ASSERT_TRUE(colour0->Upload(nullptr, 16, 16, 0, 0, 1));
    ASSERT_TRUE(colour1->Upload(nullptr, 16, 16, 3, 0, 1));
    ASSERT_TRUE(depth->Upload(nullptr, 16, 16, 4, 1, 1));
    // The depth upload with the fifth argument 1 becomes a renderbuffer; the plain depth below
    // uses 0 and becomes a texture.
    ASSERT_TRUE(depth->IsRenderBuffer());
    std::unique_ptr<nGPUFBO> target(renderer->NewFBO());
    ASSERT_TRUE(target->Create());
    nRenderTexture* both[2] = {colour0.Get(), colour1.Get()};
    target->SetColorAttachments(both, 2);
    target->SetDepthAttachment(depth.Get());
    renderer->BindRenderTarget(target.get());
    const GLuint name = static_cast<nEGLFBO*>(target.get())->GetGLName();
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), GLint(name));
    EXPECT_EQ(renderer->GetRenderTargetCache(), name);
    EXPECT_EQ(Integer(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT0);
    // Two colour attachments enable two draw buffers in attachment order.
    EXPECT_EQ(Integer(GL_DRAW_BUFFER1), GL_COLOR_ATTACHMENT1);
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(GLuint(attached), colour1->GetGLName());
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &attached);
    EXPECT_EQ(attached, GL_RENDERBUFFER);
    // Mixed samples: the device says so through the completeness check.
    CapturedLog log;
    EXPECT_FALSE(renderer->CheckRenderTargetStatus());
    // A renderbuffer depth mixed with texture colours is incomplete; either log line is accepted,
    // since the device may also report it as an unsupported combination.
    EXPECT_TRUE(log.Has("[!] FBO: Frame buffer status: 36182.\n") || log.Has("[!] FBO: Unsupported combination.\n"))
        << log.All();

    // A plain depth texture and one colour: complete.
    auto plainDepth = NewTexture("pd");
    ASSERT_TRUE(plainDepth->Upload(nullptr, 16, 16, 4, 0, 1));
    // A count of 1 attaches only the first entry of the array.
    target->SetColorAttachments(both, 1);
    target->SetDepthAttachment(plainDepth.Get());
    renderer->BindRenderTarget(target.get());
    EXPECT_TRUE(renderer->CheckRenderTargetStatus());
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(GLuint(attached), plainDepth->GetGLName());

    // No colour at all: no draw buffer; no depth: detached. Colour points
    // above the count keep what they had.
    target->SetColorAttachments(nullptr, 0);
    target->SetDepthAttachment(nullptr);
    renderer->BindRenderTarget(target.get());
    EXPECT_EQ(Integer(GL_DRAW_BUFFER0), GL_NONE);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &attached);
    EXPECT_EQ(attached, GL_NONE);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    // Attachment 0 still holds the first colour texture, because a count of 0 detaches nothing
    // above it.
    EXPECT_EQ(GLuint(attached), colour0->GetGLName());
    std::unique_ptr<nGPUFBO> empty(renderer->NewFBO());
    ASSERT_TRUE(empty->Create());
    renderer->BindRenderTarget(empty.get());
    log.lines.clear();
    EXPECT_FALSE(renderer->CheckRenderTargetStatus());
    // A frame buffer that never had an attachment fails with its own message.
    EXPECT_EQ(log.All(), "[!] FBO: Missing attachment.\n");
    renderer->BindRenderTarget(target.get());

    renderer->BindRenderTarget(nullptr);
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
    // The renderer's cached binding follows the device back to 0.
    EXPECT_EQ(renderer->GetRenderTargetCache(), 0u);
    // The window again: nothing to do, even when the device was changed.
    GLEntryPoints.BindFramebuffer(GL_FRAMEBUFFER_EXT, name);
    // The frame buffer was bound directly, behind the renderer, while its cache still says 0, so
    // this call issues nothing and the device keeps the stray binding.
    renderer->BindRenderTarget(nullptr);
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), GLint(name));
    // The device is set back to the window by hand, because the renderer would not do it.
    GLEntryPoints.BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);

    // Five colour attachments: four are bound, the fifth refused.
    auto extra = NewTexture("e");
    ASSERT_TRUE(extra->Upload(nullptr, 16, 16, 0, 0, 1));
    nRenderTexture* five[5] = {colour0.Get(), colour0.Get(), colour0.Get(), colour0.Get(), extra.Get()};
    target->SetColorAttachments(five, 5);
    log.lines.clear();
    renderer->BindRenderTarget(target.get());
    EXPECT_EQ(log.All(), "[!] A render target binds at most 4 colour attachments, not 5.\n");
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT4,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    // Attachment point 4 stays empty, while the first four are still bound.
    EXPECT_EQ(attached, 0);
    renderer->BindRenderTarget(nullptr);
    // The frame buffer is freed explicitly before the textures it refers to are released.
    target->Free();
}

TEST_F(Renderer, FrameCopiesAndReadsRestoreTheBinding)
{
    // Draw red into a target, copy it to another, read it back.
    auto source = NewTexture("s");
    auto copy = NewTexture("c");
    ASSERT_TRUE(source->Upload(nullptr, 8, 8, 0, 0, 1));
    ASSERT_TRUE(copy->Upload(nullptr, 8, 8, 0, 0, 1));
    std::unique_ptr<nGPUFBO> from(renderer->NewFBO());
    std::unique_ptr<nGPUFBO> to(renderer->NewFBO());
    ASSERT_TRUE(from->Create() && to->Create());
    from->SetColorAttachment(source.Get());
    to->SetColorAttachment(copy.Get());
    renderer->BindRenderTarget(from.get());
    renderer->SetViewport(nRectF(0, 0, 8, 8));
    renderer->ClearFrame(1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1);
    renderer->BindRenderTarget(nullptr);
    // The copy runs with no target bound, and afterwards both the device binding and the
    // renderer's cache must still be 0.
    from->Blit(to.get(), nGPURect{0, 0, 8, 8}, nGPURect{0, 0, 8, 8}, true, false);
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(renderer->GetRenderTargetCache(), 0u);
    uint8_t bytes[8 * 8 * 4] = {};
    to->ReadPixels(bytes, 0, 0, 8, 8);
    EXPECT_EQ(bytes[0], 255);
    // The byte 8*8*4-4 is the red of the last pixel, so the whole 8 by 8 area was copied.
    EXPECT_EQ(bytes[8 * 8 * 4 - 4], 255);
    EXPECT_EQ(bytes[1], 0);
    // Reading back must also leave the window bound.
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
}

TEST_F(Renderer, ATargetBoundAgainDrawsIntoWhatItHoldsNow)
{
    // Binding the same attachments again issues nothing; a texture made in
    // the place of a deleted one, or one uploaded again (the same texture
    // with a new device name), is attached anew: the frame buffer still
    // holds the deleted one.
    std::unique_ptr<nGPUFBO> target(renderer->NewFBO());
    ASSERT_TRUE(target->Create());
    renderer->SetViewport(nRectF(0, 0, 8, 8));
    auto first = NewTexture("first");
    ASSERT_TRUE(first->Upload(nullptr, 8, 8, 0, 0, 1));
    target->SetColorAttachment(first.Get());
    renderer->BindRenderTarget(target.get());
    renderer->BindRenderTarget(nullptr);
    // Binding the same target again with unchanged attachments must still draw into it, as the
    // blue read back shows.
    renderer->BindRenderTarget(target.get());
    renderer->ClearFrame(0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1);
    uint8_t bytes[8 * 8 * 4] = {};
    target->ReadPixels(bytes, 0, 0, 8, 8);
    EXPECT_EQ(bytes[2], 255);

    struct Case
    {
        const char* what;
        std::function<void(nSharedPtr<nEGLTexture>&)> change;
    };
    const Case cases[] = {
        {"deleted and made again",
         [&](nSharedPtr<nEGLTexture>& texture) {
             // The old texture is dropped before the new one is made.
             texture = nSharedPtr<nEGLTexture>();
             texture = NewTexture("again");
             ASSERT_TRUE(texture->Upload(nullptr, 8, 8, 0, 0, 1));
         }},
        {"uploaded again", [&](nSharedPtr<nEGLTexture>& texture) {
             ASSERT_TRUE(texture->Upload(nullptr, 8, 8, 0, 0, 1));
         }},
    };
    // Each case clears to a different red (40+100=140, then 240) so that a frame buffer still
    // holding the old texture would read back the earlier value.
    uint8_t red = 40;
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        renderer->BindRenderTarget(nullptr);
        row.change(first);
        target->SetColorAttachment(first.Get());
        renderer->BindRenderTarget(target.get());
        red = uint8_t(red + 100);
        renderer->ClearFrame(float(red) / 255.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1);
        renderer->BindRenderTarget(nullptr);
        // Read through a frame buffer of its own, which attaches afresh.
        std::unique_ptr<nGPUFBO> reader(renderer->NewFBO());
        ASSERT_TRUE(reader->Create());
        reader->SetColorAttachment(first.Get());
        reader->ReadPixels(bytes, 0, 0, 8, 8);
        EXPECT_EQ(bytes[0], red);
        // Zero blue shows that the blue from the first clear is gone.
        EXPECT_EQ(bytes[2], 0);
    }
    renderer->BindRenderTarget(nullptr);
}

TEST_F(Renderer, AnIndexedDrawWithoutIndicesIsRefused)
{
    renderer->BindIndexBuffer(nullptr);
    CapturedLog log;
    // Drawing indexed primitives with no index buffer bound is refused with a log line, and
    // nothing reaches the device.
    renderer->DrawPrimitives(nGPUPrimitiveKind::Triangles, 3, nGPUComponentType::UnsignedShort, nullptr);
    EXPECT_EQ(log.All(), "[!] Indexed draw of 3 vertices without an index buffer.\n");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Renderer, CapabilityQueries)
{
    nVariant value;
    bool flag = false;
    ASSERT_TRUE(renderer->GetCapability(nGPUCapability::MultisampleTargets, value));
    ASSERT_TRUE(value.GetBool(flag));
    EXPECT_TRUE(flag);
    int level = -1;
    ASSERT_TRUE(renderer->GetCapability(nGPUCapability::MaxMultisampleLevel, value));
    ASSERT_TRUE(value.GetInt(level));
    EXPECT_GE(level, 1);
    EXPECT_LE(level, 4);
    // An unsupported capability returns false and leaves the variant's 7 untouched.
    nVariant untouched(7);
    EXPECT_FALSE(renderer->GetCapability(nGPUCapability::BottomUpTextures, untouched));
    ASSERT_TRUE(untouched.GetInt(level));
    EXPECT_EQ(level, 7);
}

TEST_F(Renderer, SwapIntervalFollowsTheKey)
{
    nVariant on(true);
    renderer->GetRegistry().SetKey("VSync:Enable", &on);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 1);
    nVariant off(false);
    renderer->GetRegistry().SetKey("VSync:Enable", &off);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    // A key other than VSync:Enable does not change the swap interval.
    renderer->GetRegistry().SetKey("VSync:Other", &on);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
}

TEST_F(Renderer, OutputWindowsShareAndFallBack)
{
    nRenderWindow* first = nullptr;
    {
        CapturedLog log;
        // A null handle makes the renderer create its own window, logged with handle 0, at 1280 by
        // 720.
        first = renderer->NewOutputWindow(nullptr);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(log.lines[0], "[V] EGL new output window to handle: 0.\n");
    }
    uint32_t width = 0, height = 0;
    first->GetSize(width, height);
    EXPECT_EQ(width, 1280u);
    EXPECT_EQ(height, 720u);
    const uintptr_t defaultHandle = renderer->GetOutputWindowHandle();
    // A new window leaves the current one as it was.
    EXPECT_NE(defaultHandle, reinterpret_cast<uintptr_t>(first->GetHandle()));

    // A texture made in the default window's context is drawn in the other.
    auto texture = NewTexture("shared");
    const uint8_t green[4] = {0, 255, 0, 255};
    // Null selects the default window again, so the texture is uploaded in the default window's
    // context.
    renderer->SetOutputWindow(nullptr);
    ASSERT_TRUE(texture->Upload(green, 1, 1, 0, 0, 0));
    renderer->SetOutputWindow(first);
    EXPECT_EQ(renderer->GetOutputWindowHandle(), reinterpret_cast<uintptr_t>(first->GetHandle()));
    glViewport(0, 0, 1280, 720);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture->GetGLName());
    // The quad fills the whole window and samples the 1 by 1 texture, so the centre pixel shows
    // whether the second context can use it.
    glBegin(GL_QUADS);
    glTexCoord2f(0.5f, 0.5f);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    Pixel p = ReadPixel(640, 360);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.r, 0);

    // Deleting the current, non-default window makes the default current.
    renderer->DeleteOutputWindow(first);
    EXPECT_EQ(renderer->GetOutputWindowHandle(), defaultHandle);
    // Deleting the default, current window leaves none.
    nRenderWindow* second = renderer->NewOutputWindow(nullptr);
    ASSERT_NE(second, nullptr);
    // The shared texture is dropped while the default window still exists.
    texture = nSharedPtr<nEGLTexture>();
    renderer->SetOutputWindow(nullptr);
    EXPECT_EQ(renderer->GetOutputWindowHandle(), defaultHandle);
    nRenderWindow* defaultWindow = FindWindow(*renderer, defaultHandle);
    ASSERT_NE(defaultWindow, nullptr);
    renderer->DeleteOutputWindow(defaultWindow);
    // With the default window gone, the renderer has no current window and no current context at
    // all.
    EXPECT_EQ(renderer->GetOutputWindowHandle(), 0u);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
    // Showing a frame with no current window must be tolerated.
    renderer->ShowFrame();
    renderer->SetOutputWindow(nullptr);
    // Null now selects nothing, because there is no default window left.
    EXPECT_EQ(renderer->GetOutputWindowHandle(), 0u);
    renderer->SetOutputWindow(second);
    EXPECT_EQ(renderer->GetOutputWindowHandle(), reinterpret_cast<uintptr_t>(second->GetHandle()));
    renderer->CloseOutputWindows();
    // Closing every output window leaves no current window.
    EXPECT_EQ(renderer->GetOutputWindowHandle(), 0u);
}

} // namespace
