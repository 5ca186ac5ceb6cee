/*
 * Routes file operations across mounted drivers: a prefix mount whose prefix starts a path takes
 * it alone, otherwise each root driver is tried in list order until one opens the path. RouteOf
 * copies the matching drivers under the lock into shared references, so opens, probes and deletes
 * run on those drivers after the lock is released. Whole-file helpers (LoadFile, SaveFile, Copy,
 * Move, Delete) are built on Open, and several probe a path by opening it for reading to learn
 * which driver serves it and under which inner path. Unmounting drops the list entries under the
 * lock and lets the drivers' references go only after it is released.
 */
#include "platform/io/FileSystem.h"

#include <cstring>
#include <vector>

#include "core/Log.h"

namespace Bv {
namespace IO {

namespace {

// True when the path begins with the whole prefix text; for example "@core/" starts "@core/a.txt"
// but not "@cor/a.txt".
bool PrefixStarts(const nString& prefix, const char* path)
{
    const char* text = prefix.GetText();
    if (!text)
        return true; // an empty prefix starts every path
    size_t length = std::strlen(text);
    return std::strncmp(text, path, length) == 0;
}

// Null and empty text compare equal on either side.
bool SameText(const nString& a, const char* b)
{
    const char* text = a.GetText() ? a.GetText() : "";
    return std::strcmp(text, b ? b : "") == 0;
}

} // namespace

FileSystem::~FileSystem()
{
    UnmountAll();
}

bool FileSystem::Mount(Base* driver, const char* prefix)
{
    if (!driver)
        return false;
    Threading::ScopedLock lock(m_lock);
    if (prefix)
    {
        // Prefixes are compared exactly, so "@core/" and "@core" can both be mounted, and the
        // first one listed whose prefix starts a path will take it.
        for (auto* node = m_mounts.GetHead(); node; node = node->next)
        {
            if (SameText(node->value->prefix, prefix))
                return false;
        }
        MountPoint* mount = new MountPoint(driver, prefix);
        if (!m_mounts.InsertBefore(mount, nullptr))
        {
            delete mount;
            return false;
        }
        return true;
    }
    if (m_roots.Find(driver))
    {
        Log::Error() << "Cannot mount IO system twice as root.\n";
        return false;
    }
    return m_roots.InsertBefore(driver, nullptr) != nullptr;
}

void FileSystem::Unmount(Base* driver)
{
    if (!driver)
        return;
    // Keep the driver alive until the lock is left: its destructor may take
    // time or log, and must never run with the mount lists held.
    nSharedPtr<Base> keep(driver);
    Threading::ScopedLock lock(m_lock);
    for (auto* node = m_mounts.GetHead(); node;)
    {
        auto* next = node->next;
        if (node->value->driver.Get() == driver)
            m_mounts.RemoveNode(node);
        node = next;
    }
    // Loops because a root could appear more than once; each pass removes one match.
    while (auto* node = m_roots.Find(driver))
        m_roots.RemoveNode(node);
    lock.Unlock();
}

void FileSystem::UnmountPrefix(const char* prefix)
{
    // Only the driver is found here; Unmount then drops every mount of it, not just this prefix.
    nSharedPtr<Base> driver;
    {
        Threading::ScopedLock lock(m_lock);
        driver = FindMountPoint(prefix);
    }
    if (driver)
        Unmount(driver);
}

void FileSystem::UnmountAll()
{
    // The nodes move into this local list so the mounts, and the driver references they hold, are
    // destroyed after the lock is left.
    nAutoList<MountPoint*> mounts;
    std::vector<nSharedPtr<Base>> roots;
    {
        Threading::ScopedLock lock(m_lock);
        while (auto* node = m_mounts.GetHead())
        {
            MountPoint* mount = node->value;
            m_mounts.Unlink(node);
            nList<MountPoint*>::FreeNode(node);
            mounts.InsertAfter(mount, nullptr);
        }
        for (auto* node = m_roots.GetHead(); node; node = node->next)
            roots.emplace_back(node->value);
        m_roots.Clear();
    }
    // Prefix mounts go first, then the roots; drivers die outside the lock.
    mounts.Clear();
    roots.clear();
}

Base* FileSystem::FindMountPoint(const char* prefix)
{
    Threading::ScopedLock lock(m_lock);
    for (auto* node = m_mounts.GetHead(); node; node = node->next)
    {
        if (SameText(node->value->prefix, prefix))
            return node->value->driver.Get();
    }
    return nullptr;
}

const char* FileSystem::GetMountPrefix(Base* driver)
{
    Threading::ScopedLock lock(m_lock);
    for (auto* node = m_mounts.GetHead(); node; node = node->next)
    {
        if (node->value->driver.Get() == driver)
            return node->value->prefix.GetText() ? node->value->prefix.GetText() : "";
    }
    return nullptr;
}

uint32_t FileSystem::GetMountCount()
{
    Threading::ScopedLock lock(m_lock);
    return m_mounts.GetCount();
}

uint32_t FileSystem::GetRootCount()
{
    Threading::ScopedLock lock(m_lock);
    return m_roots.GetCount();
}

FileSystem::Route FileSystem::RouteOf(const char* path)
{
    Route route;
    Threading::ScopedLock lock(m_lock);
    for (auto* node = m_mounts.GetHead(); node; node = node->next)
    {
        // The first mount in list order wins, even when a longer prefix further on would also
        // match.
        if (PrefixStarts(node->value->prefix, path))
        {
            route.prefixDriver = node->value->driver.Get();
            // rest points into the caller's path, so it is valid only while that path is;
            // "@core/a.txt" under "@core/" gives "a.txt".
            route.rest = path + node->value->prefix.GetLength();
            return route;
        }
    }
    route.roots.reserve(m_roots.GetCount());
    for (auto* node = m_roots.GetHead(); node; node = node->next)
        route.roots.emplace_back(node->value);
    return route;
}

Handle* FileSystem::OpenResolved(const char* path, OpenMode mode, nSharedPtr<Base>* servedBy, nString* inner)
{
    if (!path || !*path)
        return nullptr;
    // A driver's open may be a network round trip: it must not hold up
    // mounting, so it runs on the route's references, outside the lock.
    Route route = RouteOf(path);
    if (route.prefixDriver)
    {
        // A prefix mount answers alone: when it fails, the root drivers are not tried.
        Handle* handle = route.prefixDriver->Open(route.rest, mode);
        if (handle && servedBy)
            *servedBy = route.prefixDriver.Get();
        if (handle && inner)
            *inner = route.rest;
        return handle;
    }
    for (nSharedPtr<Base>& driver : route.roots)
    {
        // The first root driver that opens the path serves it; later roots are not asked.
        if (Handle* handle = driver->Open(path, mode))
        {
            if (servedBy)
                *servedBy = driver.Get();
            if (inner)
                *inner = path;
            return handle;
        }
    }
    return nullptr;
}

Handle* FileSystem::Open(const char* path, OpenMode mode)
{
    return OpenResolved(path, mode, nullptr, nullptr);
}

bool FileSystem::Exists(const char* path)
{
    // The pointer is only compared after deletion, never used.
    Handle* handle = Open(path, OpenRead);
    delete handle;
    return handle != nullptr;
}

int32_t FileSystem::GetFileSize(const char* path)
{
    Handle* handle = Open(path, OpenRead);
    if (!handle)
        return 0;
    int32_t size = handle->GetSize();
    delete handle;
    // A negative size from the handle is reported as 0, the same as a missing file.
    return size < 0 ? 0 : size;
}

bool FileSystem::LoadFile(nArray<char>& out, const char* path, bool report)
{
    Handle* handle = Open(path, OpenRead);
    if (!handle)
    {
        if (report)
            Log::Warning() << "Failed to open '" << (path ? path : "") << "'.\n";
        return false;
    }
    int32_t size = handle->GetSize();
    if (size < 0)
    {
        delete handle;
        return false;
    }
    // The read overwrites the block at once: no zero-filling pass first.
    if (uint32_t(size) != out.GetCount() && !out.ResizeForOverwrite(uint32_t(size)))
    {
        Log::Warning() << "Failed to allocate memory to load '" << path << "'.\n";
        delete handle;
        return false;
    }
    int32_t read = size > 0 ? handle->Read(out.GetData(), size) : 0;
    delete handle;
    // Example: size 100, read 60 gives 40 zeroed bytes from offset 60; a read of -1 zeroes all
    // 100.
    if (read != size)
    {
        // A short read fails; what it did not reach is zeroed, never left
        // as uninitialised memory for a caller that looks anyway.
        const int32_t kept = read > 0 ? read : 0;
        std::memset(out.GetData() + kept, 0, size_t(size - kept));
        return false;
    }
    return true;
}

bool FileSystem::SaveFile(const nArray<char>& data, const char* path)
{
    Handle* handle = Open(path, OpenWrite);
    if (!handle)
    {
        Log::Warning() << "Failed to open '" << (path ? path : "") << "'.\n";
        return false;
    }
    const bool written = WriteAll(*handle, data.GetData(), data.GetCount());
    // Commit runs even after a failed write, so the handle can drop its partial content instead of
    // replacing the target.
    bool stored = handle->Commit();
    delete handle;
    return stored && written;
}

bool FileSystem::WriteAll(Handle& handle, const void* data, uint64_t size)
{
    const char* bytes = static_cast<const char*>(data);
    uint64_t written = 0;
    // The handle speaks i32: larger blocks go out in pieces.
    while (written < size)
    {
        uint64_t left = size - written;
        // Example: 3 GiB plus 10 bytes goes out as three 1 GiB pieces and one 10-byte piece.
        int32_t piece = left > 0x40000000u ? 0x40000000 : int32_t(left);
        int32_t done = handle.Write(bytes + written, piece);
        if (done <= 0)
            break;
        written += uint64_t(done);
        // A short write ends the loop instead of retrying, and the result then reports failure.
        if (done != piece)
            break;
    }
    return written == size;
}

bool FileSystem::Copy(const char* from, const char* to)
{
    nArray<char> data;
    return LoadFile(data, from, true) && SaveFile(data, to);
}

bool FileSystem::Move(const char* from, const char* to)
{
    if (!from || !to)
        return false;
    if (std::strcmp(from, to) == 0)
        return true;
    // Two spellings of one file (another mount, another case): copying onto
    // itself and deleting the source would destroy the only copy.
    nSharedPtr<Base> fromDriver, toDriver;
    nString fromInner, toInner;
    // Probes only learn which driver serves each path and its inner path; a destination that does
    // not exist yet leaves toDriver empty, so the comparison is skipped.
    Handle* probe = OpenResolved(from, OpenRead, &fromDriver, &fromInner);
    delete probe;
    probe = OpenResolved(to, OpenRead, &toDriver, &toInner);
    delete probe;
    if (fromDriver && fromDriver == toDriver)
    {
        nString a, b;
        fromDriver->ToNativePath(a, fromInner.GetText());
        toDriver->ToNativePath(b, toInner.GetText());
        // An empty native path (a path refused by the driver) never counts as the same file.
        if (a.HasText() && SameText(a, b.GetText()))
            return true;
    }
    if (!Copy(from, to))
        return false;
    return Delete(from);
}

bool FileSystem::Delete(const char* path)
{
    nSharedPtr<Base> driver;
    nString inner;
    // The open finds which driver holds the file, so the delete goes only to that driver, with the
    // path as it saw it.
    Handle* probe = OpenResolved(path, OpenRead, &driver, &inner);
    if (!probe)
        return false;
    delete probe;
    return driver->Delete(inner.GetText() ? inner.GetText() : "");
}

void FileSystem::GetNativePath(nString& out, const char* path)
{
    if (!path)
    {
        out.Clear();
        return;
    }
    Route route = RouteOf(path);
    // Prefix mounts map the path without checking that the file exists.
    if (route.prefixDriver)
    {
        route.prefixDriver->ToNativePath(out, route.rest);
        out.NormalizePath();
        return;
    }
    for (nSharedPtr<Base>& driver : route.roots)
    {
        // Root drivers are probed so the native path comes from the root that actually holds the
        // file; when none does, the virtual path is returned unchanged.
        Handle* probe = driver->Open(path, OpenRead);
        if (!probe)
            continue;
        delete probe;
        driver->ToNativePath(out, path);
        out.NormalizePath();
        return;
    }
    out = path;
}

void FileSystem::FromNativePath(nString& out, const char* nativePath)
{
    nString normalised(nativePath);
    normalised.NormalizePath();
    std::vector<nSharedPtr<Base>> roots;
    {
        Threading::ScopedLock lock(m_lock);
        for (auto* node = m_roots.GetHead(); node; node = node->next)
            roots.emplace_back(node->value);
    }
    for (nSharedPtr<Base>& driver : roots)
    {
        nString answer;
        driver->FromNativePath(answer, normalised.GetText());
        // An empty answer or one equal to the input means this root does not contain the native
        // path; the next root is asked.
        if (answer.IsTextEmpty() || SameText(answer, normalised.GetText()))
            continue;
        const char* text = answer.GetText();
        // The leading "/" left after the root is removed, so a result such as "/maps/a.bsp"
        // becomes "maps/a.bsp".
        out = text[0] == '/' ? text + 1 : text;
        return;
    }
    out = normalised;
}

void FileSystem::Close(Handle* handle)
{
    if (!handle)
        return;
    // A handle whose driver has already gone is left alone; its own destructor releases what it
    // holds.
    if (nWeakUse<Base> driver = handle->UseDriver())
        driver->Close(handle);
}

} // namespace IO
} // namespace Bv
