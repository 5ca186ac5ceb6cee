/*
 * Registers a googletest global environment that mounts the physics data folder as "@physics/" on
 * the platform file system before any test runs, and unmounts it after all tests.
 */
#include <gtest/gtest.h>

#include "core/nSharedPtr.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"

namespace {

// Mounts the physics fixtures as "@physics/" for the whole run.
class PhysicsFiles : public ::testing::Environment
{
public:
    void SetUp() override
    {
        m_folder = new Bv::IO::CFile(ZZ_TEST_DATA_DIR "/physics");
        ASSERT_TRUE(Bv::Platform::Get()->GetFileSystem()->Mount(m_folder.Get(), "@physics/"));
    }
    void TearDown() override { Bv::Platform::Get()->GetFileSystem()->Unmount(m_folder.Get()); }

private:
    nSharedPtr<Bv::IO::CFile> m_folder;
};

// Registration runs during static initialization, and googletest takes ownership of the
// environment.
[[maybe_unused]] ::testing::Environment* const g_files = ::testing::AddGlobalTestEnvironment(new PhysicsFiles);

} // namespace
