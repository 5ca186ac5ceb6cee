#pragma once
// Fixtures of the item kind tests: the scene test data mounted as "@kinds/",
// a recording renderer with the real cached resource factory over it, and
// the log captured.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../../support/InstalledFileAccess.h"
#include "core/Log.h"
#include "core/nSharedPtr.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "video/nCachedRendererResourceFactory.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nResourceFactories.h"
#include "../../support/CapturedLog.h"

namespace kindstest {

inline std::string DataPath(const char* relative)
{
    return std::string(ZZ_TEST_DATA_DIR) + "/scene/" + relative;
}

class RendererFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fileSystem.Mount(new Bv::IO::CFile(DataPath("").c_str()), "@kinds/"));
        fileAccess.emplace(&fileSystem);
        factories = new nResourceFactories();
        factories->SetRendererFactory(new nCachedRendererResourceFactory(&renderer));
    }

    void TearDown() override
    {
        factories = nullptr;
        fileAccess.reset();
        fileSystem.UnmountAll();
        if (HasFailure())
        {
            for (const std::string& line : log.lines)
                std::printf("log: %s", line.c_str());
        }
    }

    CapturedLog log;
    Bv::IO::FileSystem fileSystem;
    std::optional<zztest::InstalledFileAccess> fileAccess;
    nRecordingRenderer renderer;
    nSharedPtr<nResourceFactories> factories;
};

} // namespace kindstest
