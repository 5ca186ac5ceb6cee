#pragma once

#include <cstdint>
#include <vector>

#include "core/Mutex.h"
#include "core/nArray.h"
#include "core/nAutoList.h"
#include "core/nSharedList.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "platform/io/Base.h"
#include "platform/io/Handle.h"

namespace Bv {
namespace IO {

// A driver mounted under a path prefix such as "@core/"; the mount holds a
// reference on the driver.
class MountPoint
{
public:
    MountPoint(Base* driver, const char* prefix) : prefix(prefix), driver(driver) {}

    nString prefix;
    nSharedPtr<Base> driver;
};

// The virtual file system: prefix mounts first (the first whose prefix starts
// a path decides alone), then the root drivers, newest first. The mount lists
// are guarded by a lock, since the mixer thread opens files while scripts
// mount folders on the main thread; drivers are never called under it.
class FileSystem
{
public:
    FileSystem() = default;
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // With a prefix: false when that exact prefix is mounted already. With a
    // null prefix the driver becomes a root driver; mounting it twice as a
    // root is refused with a log line.
    bool Mount(Base* driver, const char* prefix);
    // Removes every mount of the driver, prefix and root alike.
    void Unmount(Base* driver);
    void UnmountPrefix(const char* prefix);
    void UnmountAll();
    // The driver of the newest mount with exactly this prefix; a null prefix
    // looks for an empty one.
    Base* FindMountPoint(const char* prefix);
    // The prefix of the driver's newest prefix mount, or null. The text lives
    // as long as that mount.
    const char* GetMountPrefix(Base* driver);

    Handle* Open(const char* path, OpenMode mode);
    bool Exists(const char* path);
    int32_t GetFileSize(const char* path);
    bool LoadFile(nArray<char>& out, const char* path, bool report);
    bool SaveFile(const nArray<char>& data, const char* path);
    // Writes every byte through the handle, in pieces of at most 1 GiB;
    // true when all were written. The caller commits and closes.
    static bool WriteAll(Handle& handle, const void* data, uint64_t size);
    bool Copy(const char* from, const char* to);
    // Copy, then delete the source; moving a file onto itself leaves it alone.
    bool Move(const char* from, const char* to);
    bool Delete(const char* path);
    void GetNativePath(nString& out, const char* path);
    void FromNativePath(nString& out, const char* nativePath);
    // Closes the handle on its driver (once) while the driver exists.
    void Close(Handle* handle);

    uint32_t GetMountCount();
    uint32_t GetRootCount();

private:
    // Where a path goes: the mount whose prefix starts it, with the path past
    // that prefix, else the root drivers, newest first (left empty when a
    // mount answers). Taken under the lock, so the drivers can be called
    // outside it.
    struct Route
    {
        nSharedPtr<Base> prefixDriver;
        const char* rest = nullptr;
        std::vector<nSharedPtr<Base>> roots;
    };
    Route RouteOf(const char* path);

    // Opens through the mounts like Open, also telling which driver answered
    // and the path as that driver saw it.
    Handle* OpenResolved(const char* path, OpenMode mode, nSharedPtr<Base>* servedBy, nString* inner);

    Threading::Mutex m_lock;
    nAutoList<MountPoint*> m_mounts;
    nSharedList<Base*> m_roots;
};

} // namespace IO
} // namespace Bv
