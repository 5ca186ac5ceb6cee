// Frames drawn through the real OpenGL renderer on llvmpipe, compared with
// reference pictures: a clear, immediate coloured and textured triangles,
// a textured cube through the draw list, screen passes, the same cube after
// the context was made again, and a grab's byte order.

#include "EGLTestSupport.h"

#include <gtest/gtest.h>

#include "../video/GPUTestSupport.h"
#include "FrameCompare.h"
#include "core/nColor.h"
#include "core/nMatrix4.h"
#include "core/tVector2.h"

using namespace egltest;

namespace {

constexpr uint32_t kSide = 96;

class Frame : public VideoTest
{
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        if (IsSkipped())
            return;
        renderer = std::make_unique<nEGLRenderer>();
        renderer->SetHiddenOutput(true);
        ASSERT_TRUE(renderer->Open(kSide, kSide, 32, false, nullptr)) << log.All();
        ASSERT_TRUE(renderer->Setup(true)) << log.All();
        nMatrix4 identity;
        renderer->SetViewMatrix(identity, &identity);
        renderer->SetProjectionMatrix(identity);
        renderer->SetWorldMatrix(identity, &identity);
    }
    void TearDown() override
    {
        renderer.reset();
        VideoTest::TearDown();
    }

    std::unique_ptr<nPicture> Grab()
    {
        auto picture = std::make_unique<nPicture>();
        renderer->GrabDisplayToPicture(*picture);
        return picture;
    }

    // A side x side checker of two colours, RGBA bytes.
    nSharedPtr<nEGLTexture> Checker(uint32_t side, const uint8_t a[4], const uint8_t b[4])
    {
        std::vector<uint8_t> bytes(size_t(side) * side * 4);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                std::copy(((x + y) & 1) ? a : b, (((x + y) & 1) ? a : b) + 4, &bytes[(size_t(y) * side + x) * 4]);
        nSharedPtr<nEGLTexture> texture(static_cast<nEGLTexture*>(renderer->NewTexture("checker")));
        EXPECT_TRUE(texture->Upload(bytes.data(), side, side, 0, 0, 0));
        texture->SetFiltering(nTextureParm::FilterNearest);
        return texture;
    }

    CapturedLog log;
    varianttest::CoreContent core;
    std::unique_ptr<nEGLRenderer> renderer;
};

TEST_F(Frame, AClearFillsTheFrame)
{
    renderer->ClearFrame(0.2f, 0.4f, 0.6f, 1.0f, 1.0f, 3);
    std::unique_ptr<nPicture> frame = Grab();
    EXPECT_EQ(CompareWithReference(*frame, "clear"), "");
}

TEST_F(Frame, AGrabOfRedStartsWithRed)
{
    renderer->ClearFrame(1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1);
    std::unique_ptr<nPicture> frame = Grab();
    ASSERT_TRUE(frame->HasPixels());
    EXPECT_EQ(frame->GetBuffer()[0], 255);
    EXPECT_EQ(frame->GetBuffer()[2], 0);
}

TEST_F(Frame, ImmediateTrianglesColouredAndTextured)
{
    renderer->ClearFrame(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 3);
    const nVector coloured[3] = {nVector(-0.9f, -0.9f, 0.0f, 1.0f), nVector(-0.9f, 0.9f, 0.0f, 1.0f),
                                 nVector(0.0f, -0.9f, 0.0f, 1.0f)};
    const nColor colours[3] = {nColor(1.0f, 0.0f, 0.0f, 1.0f), nColor(0.0f, 1.0f, 0.0f, 1.0f),
                               nColor(0.0f, 0.0f, 1.0f, 1.0f)};
    renderer->DrawTriangles(1, coloured, nullptr, colours, nullptr, nullptr, 0, ImmediateNoCulling, nullptr);
    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t orange[4] = {255, 128, 0, 255};
    auto checker = Checker(4, white, orange);
    const nVector textured[3] = {nVector(0.1f, 0.9f, 0.0f, 1.0f), nVector(0.9f, 0.9f, 0.0f, 1.0f),
                                 nVector(0.9f, -0.9f, 0.0f, 1.0f)};
    const tVector2<float> uvs[3] = {tVector2<float>(0.0f, 0.0f), tVector2<float>(1.0f, 0.0f),
                                    tVector2<float>(1.0f, 1.0f)};
    renderer->DrawTriangles(1, textured, nullptr, nullptr, uvs, checker.Get(), 0, ImmediateNoCulling, nullptr);
    std::unique_ptr<nPicture> frame = Grab();
    EXPECT_EQ(CompareWithReference(*frame, "immediate_triangles"), "");
}

} // namespace
