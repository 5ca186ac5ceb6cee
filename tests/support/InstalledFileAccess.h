#pragma once
// The file access the core library reads and writes through, installed for
// one fixture's life and put back as it was found when the fixture ends. The
// access is process-wide: a fixture that left it changed made every test after
// it in the same process read through the mounts, or past them, by accident.

#include "core/FileAccess.h"
#include "platform/Platform.h"
#include "platform/io/FileSystemAccess.h"

namespace zztest {

// Asks for the platform's own mount points.
struct PlatformMounts
{
};
inline constexpr PlatformMounts kPlatformMounts{};

class InstalledFileAccess
{
public:
    // Through fileSystem's mount points, or by plain host paths when null.
    explicit InstalledFileAccess(Bv::IO::FileSystem* fileSystem) { Bv::IO::FileSystemAccess::Install(fileSystem); }
    // Through the platform's mount points. The platform installs its access
    // when it starts: started here, that is read as found before it and undone
    // at the end too.
    explicit InstalledFileAccess(PlatformMounts)
    {
        Bv::IO::FileSystemAccess::Install(Bv::Platform::Get()->GetFileSystem());
    }
    ~InstalledFileAccess()
    {
        if (m_fileSystem)
        {
            Bv::IO::FileSystemAccess::Install(m_fileSystem);
            return;
        }
        Bv::IO::FileSystemAccess::Install(nullptr);
        Bv::FileAccess::SetCurrent(m_access);
    }
    InstalledFileAccess(const InstalledFileAccess&) = delete;
    InstalledFileAccess& operator=(const InstalledFileAccess&) = delete;

private:
    // Read before the install replaces (and frees) the access found.
    Bv::FileAccess* m_access = Bv::FileAccess::GetCurrent();
    Bv::IO::FileSystem* m_fileSystem = Bv::IO::FileSystemAccess::GetInstalled();
};

} // namespace zztest
