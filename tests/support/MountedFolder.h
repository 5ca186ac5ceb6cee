#pragma once
// A fresh host folder for one test, mounted under a prefix of the platform's
// file system and removed with everything in it when the test ends.

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "InstalledFileAccess.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"

namespace zztest {

class MountedFolder
{
public:
    // The mounted folder is parent/inner: files beside it lie out of reach.
    explicit MountedFolder(const char* prefix) : m_prefix(prefix)
    {
        char pattern[] = "/tmp/zz_mount_XXXXXX";
        const char* made = mkdtemp(pattern);
        parent = made ? made : "/tmp";
        folder = parent + "/inner";
        ::mkdir(folder.c_str(), 0700);
        Bv::Platform::Get()->GetFileSystem()->Mount(new Bv::IO::CFile(folder.c_str()), prefix);
        // Engine file calls reach mounts through the platform's access: the
        // folder installs it for its span, over whatever it found.
        m_fileAccess.emplace(kPlatformMounts);
    }
    ~MountedFolder()
    {
        m_fileAccess.reset();
        Bv::Platform::Get()->GetFileSystem()->UnmountPrefix(m_prefix.c_str());
        const std::string command = "rm -rf '" + parent + "'";
        (void)std::system(command.c_str());
    }
    MountedFolder(const MountedFolder&) = delete;
    MountedFolder& operator=(const MountedFolder&) = delete;

    // Host files, by a name relative to the mounted folder.
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(folder + "/" + name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream file(folder + "/" + name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    bool Has(const std::string& name) const { return ::access((folder + "/" + name).c_str(), F_OK) == 0; }

    std::string parent;
    std::string folder;

private:
    std::string m_prefix;
    std::optional<InstalledFileAccess> m_fileAccess;
};

} // namespace zztest
