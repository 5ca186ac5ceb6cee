// Text drawn by the OpenGL renderer in the generated profiler font, compared
// with a reference frame: "Hello" left-aligned, centred and right-aligned on
// one x, and once in normalised placement.

#include "EGLTestSupport.h"

#include <gtest/gtest.h>

#include "../video/VariantTestSupport.h"
#include "FrameCompare.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "resources/PictureCodec.h"
#include "video/nRasterFont.h"
#include "video/nRenderResourceFactory.h"

using namespace egltest;

namespace {

constexpr uint32_t kSide = 128;

class TextFrame : public VideoTest
{
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        if (IsSkipped())
            return;
        RegisterPictureCodecs();
        SetPictureFileSystem(&core.fileSystem);
        ASSERT_TRUE(core.fileSystem.Mount(generated.Get(), "@gen/"));
        renderer = std::make_unique<nEGLRenderer>();
        renderer->SetHiddenOutput(true);
        ASSERT_TRUE(renderer->Open(kSide, kSide, 32, false, nullptr)) << log.All();
        ASSERT_TRUE(renderer->Setup(true)) << log.All();
        ASSERT_TRUE(font.Load(renderer->GetResourceFactory(), "@gen/fonts/profiler_base.nml",
                              "@gen/fonts/profiler_base"))
            << log.All();
    }
    void TearDown() override
    {
        font.Clear();
        renderer.reset();
        SetPictureFileSystem(nullptr);
        VideoTest::TearDown();
    }

    struct PlatformFirst
    {
        PlatformFirst() { Bv::Platform::Get(); }
    };

    CapturedLog log;
    PlatformFirst platform;
    varianttest::CoreContent core;
    nSharedPtr<Bv::IO::CFile> generated{new Bv::IO::CFile(ZZ_BIN_DIR "/../core")};
    std::unique_ptr<nEGLRenderer> renderer;
    nRasterFont font;
};

TEST_F(TextFrame, HelloInEachAlignment)
{
    renderer->SetViewport(nRectF(0.0f, 0.0f, float(kSide), float(kSide)));
    renderer->ClearFrame(0.1f, 0.1f, 0.3f, 1.0f, 1.0f, 3);
    const nColor yellow(1.0f, 0.9f, 0.0f, 1.0f);
    float ends[3] = {};
    for (int32_t alignment = 0; alignment < 3; ++alignment)
    {
        float x = 64.0f;
        float y = 8.0f + 24.0f * float(alignment);
        renderer->Write(&font, "Hello", &x, &y, nullptr, 1.0f, alignment == 1 ? &yellow : nullptr, alignment);
        ends[alignment] = x;
    }
    // Right-aligned text ends where it was asked to.
    EXPECT_FLOAT_EQ(ends[2], 64.0f);
    nTextPlacement normalised;
    normalised.normalized = 1;
    float x = 0.1f;
    float y = 0.72f;
    renderer->Write(&font, "Hello\n\xe9t\xe9", &x, &y, &normalised, 1.0f, nullptr, 0);
    nPicture frame;
    renderer->GrabDisplayToPicture(frame);
    EXPECT_EQ(CompareWithReference(frame, "text_hello"), "") << log.All();
    EXPECT_EQ(log.Count("[!] "), 0) << log.All();
}

} // namespace
