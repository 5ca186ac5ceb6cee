// Text drawn by the OpenGL renderer in the generated profiler fonts, compared
// with reference frames: "Hello" left-aligned, centred and right-aligned on
// one x, and once in normalised placement; the base and the GPU statistics
// overlays from a fixed statistics record.

#include "CoreFrameFixture.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/io/CFile.h"
#include "video/nRasterFont.h"
#include "video/nRenderResourceFactory.h"

using namespace egltest;

namespace {

constexpr uint32_t kTextSide = 128;

// Frames with the generated profiler fonts mounted: "base", and "bold" when
// asked for.
template <uint32_t Width, uint32_t Height, bool WithBold>
class FontFrame : public CoreFrame<Width, Height>
{
protected:
    void SetUp() override
    {
        CoreFrame<Width, Height>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        ASSERT_TRUE(this->core.fileSystem.Mount(generated.Get(), "@gen/"));
        const std::pair<const char*, nRasterFont*> fonts[2] = {{"profiler_base", &base},
                                                               {"profiler_bold", WithBold ? &bold : nullptr}};
        for (const auto& [name, font] : fonts)
        {
            if (!font)
                continue;
            const std::string path = std::string("@gen/fonts/") + name;
            ASSERT_TRUE(font->Load(this->renderer->GetResourceFactory(), (path + ".nml").c_str(), path.c_str()))
                << this->log.All();
        }
    }
    void TearDown() override
    {
        base.Clear();
        bold.Clear();
        CoreFrame<Width, Height>::TearDown();
    }

    nSharedPtr<Bv::IO::CFile> generated{new Bv::IO::CFile(ZZ_BIN_DIR "/../core")};
    nRasterFont base;
    nRasterFont bold;
};

using TextFrame = FontFrame<kTextSide, kTextSide, false>;

TEST_F(TextFrame, HelloInEachAlignment)
{
    renderer->SetViewport(nRectF(0.0f, 0.0f, float(kTextSide), float(kTextSide)));
    renderer->ClearFrame(0.1f, 0.1f, 0.3f, 1.0f, 1.0f, 3);
    const nColor yellow(1.0f, 0.9f, 0.0f, 1.0f);
    float ends[3] = {};
    for (int32_t alignment = 0; alignment < 3; ++alignment)
    {
        float x = 64.0f;
        float y = 8.0f + 24.0f * float(alignment);
        renderer->Write(&base, "Hello", &x, &y, nullptr, 1.0f, alignment == 1 ? &yellow : nullptr, alignment);
        ends[alignment] = x;
    }
    // Right-aligned text ends where it was asked to.
    EXPECT_FLOAT_EQ(ends[2], 64.0f);
    nTextPlacement normalised;
    normalised.normalized = 1;
    float x = 0.1f;
    float y = 0.72f;
    renderer->Write(&base, "Hello\n\xe9t\xe9", &x, &y, &normalised, 1.0f, nullptr, 0);
    nPicture frame;
    renderer->GrabDisplayToPicture(frame);
    EXPECT_EQ(CompareWithReference(frame, "text_hello"), "") << log.All();
    EXPECT_EQ(log.Count("[!] "), 0) << log.All();
}

// The two profiler fonts on a frame wide enough for the overlay's column.
class OverlayFrame : public FontFrame<512, 576, true>
{
protected:
    void SetUp() override
    {
        FontFrame::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Fixed names and timings: the render-queue line is graded green, the
        // post-processing one red.
        renderer->ResetStatistics();
        nRendererStatistics& s = renderer->GetStatistics();
        s.adapter = "Test Adapter";
        s.vendor = "Test Vendor";
        s.queuePasses = 2;
        s.lightsProcessed = 3;
        s.renderablesProcessed = 1200;
        s.renderablesDrawn = 900;
        s.listsDrawn = 450;
        s.trianglesDrawn = 123456;
        s.lightSliceTime = Bv::Time(0, 1500000);
        s.lightTasksTime = Bv::Time(0, 3000000);
        s.renderQueueTime = Bv::Time(0, 20000000);
        s.postProcessTime = Bv::Time(0, 4000000);
        renderer->SetViewport(nRectF(0.0f, 0.0f, 512.0f, 576.0f));
        renderer->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    }
};

TEST_F(OverlayFrame, BaseOverlayFromAFixedRecord)
{
    nRasterFont* const fonts[2] = {&base, &bold};
    float x = 8.0f;
    float y = 8.0f;
    renderer->nRenderer::DrawStatistics(fonts, &x, &y);
    EXPECT_GT(y, 200.0f);
    EXPECT_LT(y, 288.0f);
    nPicture frame;
    renderer->GrabDisplayToPicture(frame);
    // The top rows it wrote into.
    nPicture top;
    ASSERT_TRUE(top.Alloc(512, 288, nPictureFormat::RGBA8));
    std::memcpy(top.GetBuffer(), frame.GetBuffer(), size_t(512) * 288 * 4);
    EXPECT_EQ(CompareWithReference(top, "overlay_base"), "") << log.All();
    EXPECT_EQ(log.Count("[!] "), 0) << log.All();
}

TEST_F(OverlayFrame, GPUOverlayFromAFixedRecord)
{
    nRasterFont* const fonts[2] = {&base, &bold};
    float x = 8.0f;
    float y = 8.0f;
    renderer->DrawStatistics(fonts, &x, &y);
    // The column fits the frame.
    EXPECT_LE(y, 576.0f) << y;
    nPicture frame;
    renderer->GrabDisplayToPicture(frame);
    EXPECT_EQ(CompareWithReference(frame, "overlay_gpu"), "") << log.All();
    EXPECT_EQ(log.Count("[!] "), 0) << log.All();
}

} // namespace
