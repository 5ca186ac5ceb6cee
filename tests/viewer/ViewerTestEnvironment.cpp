/*
 * Creates a scratch folder for the viewer tests, named by process id, and registers a gtest global
 * environment. Before any test it writes fixture files there and mounts them on the platform file
 * system as "@core/" and "@root/", plus one unprefixed mount. After all tests it deletes the
 * folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "ViewerFakes.h"

namespace zztest {

const std::filesystem::path& TestFolder()
{
    // The static local is built once, on the first call; the process id keeps test runs going at
    // the same time apart.
    static const std::filesystem::path folder = [] {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("zz_viewer_tests_" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

void WriteFile(const std::filesystem::path& path, const std::string& content)
{
    // Parent folders are created first, so callers can pass nested paths into a fresh tree.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// "@core/" with the one file a session open checks, and "@root/" on a folder
// of our own, as the program entry and a core folder would give them.
class ViewerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        WriteFile(TestFolder() / "core" / "noise.tga", "not really a picture");
        WriteFile(TestFolder() / "core" / "script" / "nad.nut", "");
        // Three entries; B and C share the name "beta", and only B has no BootstrapScript.
        WriteFile(TestFolder() / "root" / ".reserved" / "versions.rls",
                  "<Version=1.0>\n<Versions=\n"
                  "\t<A=\n\t\t<Name=\"alpha\">\n\t\t<BootstrapScript=\"print(1);\">\n\t>\n"
                  "\t<B=\n\t\t<Name=\"beta\">\n\t>\n"
                  "\t<C=\n\t\t<Name=\"beta\">\n\t\t<BootstrapScript=\"print(2);\">\n\t>\n"
                  ">\n");
        Bv::IO::FileSystem* files = Bv::Platform::Get()->GetFileSystem();
        files->Mount(new Bv::IO::CFile((TestFolder() / "core").c_str()), "@core/");
        files->Mount(new Bv::IO::CFile((TestFolder() / "root").c_str()), "@root/");
        // Plain paths (the tests' own files) as "-fallback_disk_fs" gives them.
        files->Mount(new Bv::IO::CFile(), nullptr);
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(TestFolder(), ignored);
    }
};

// Registering during static initialization makes gtest call SetUp before any test runs; gtest
// takes ownership of the object.
const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new ViewerEnvironment());

} // namespace

} // namespace zztest
