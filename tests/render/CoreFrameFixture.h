#pragma once
// An OpenGL renderer opened hidden at a given size (square by default) over the source tree's
// core content, set up, with the log captured: the fixture of frame tests
// that draw and compare one picture.

#include "EGLTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

#include "../video/VariantTestSupport.h"
#include "FrameCompare.h"
#include "platform/Platform.h"
#include "resources/PictureCodec.h"
#include "resources/ResourceServices.h"

namespace egltest {

template <uint32_t Side, uint32_t Height = Side>
class CoreFrame : public VideoTest
{
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        if (IsSkipped())
            return;
        InstallResourceServices(&core.fileSystem);
        renderer = std::make_unique<nEGLRenderer>();
        renderer->SetHiddenOutput(true);
        ASSERT_TRUE(renderer->Open(Side, Height, 32, false, nullptr)) << log.All();
        ASSERT_TRUE(renderer->Setup(true)) << log.All();
    }
    void TearDown() override
    {
        renderer.reset();
        InstallResourceServices(nullptr);
        VideoTest::TearDown();
    }

    // The platform installs its own file system: it must come first.
    struct PlatformFirst
    {
        PlatformFirst() { Bv::Platform::Get(); }
    };

    CapturedLog log;
    PlatformFirst platform;
    varianttest::CoreContent core;
    std::unique_ptr<nEGLRenderer> renderer;
};

} // namespace egltest
