#include "platform/io/FileSystemAccess.h"

#include <memory>

#include "platform/io/FileSystem.h"

namespace Bv {
namespace IO {

namespace {

IO::Handle* AsHandle(FileAccess::Handle file)
{
    return static_cast<IO::Handle*>(file);
}

// Moves `size` bytes through a handle whose calls take 32-bit counts, at
// most 1 GiB a call; `transfer(done, piece)` moves the bytes at offset
// `done` and says how many it moved. Stops at the first short or failed call
// and gives the bytes moved.
template <class Transfer>
int64_t InPieces(int64_t size, Transfer transfer)
{
    int64_t done = 0;
    while (done < size)
    {
        int64_t left = size - done;
        int32_t piece = left > 0x40000000 ? 0x40000000 : int32_t(left);
        int32_t moved = transfer(done, piece);
        if (moved <= 0)
            break;
        done += moved;
        if (moved != piece)
            break;
    }
    return done;
}

std::unique_ptr<FileSystemAccess> g_installed;

} // namespace

FileAccess::Handle FileSystemAccess::Open(const char* path, Mode mode)
{
    if (!m_fileSystem || (mode != ModeRead && mode != ModeWrite))
        return nullptr;
    return m_fileSystem->Open(path, mode == ModeRead ? OpenRead : OpenWrite);
}

int64_t FileSystemAccess::Read(Handle file, void* buffer, int64_t size)
{
    if (!file || size < 0 || (size > 0 && !buffer))
        return -1;
    char* out = static_cast<char*>(buffer);
    return InPieces(size, [&](int64_t done, int32_t piece) { return AsHandle(file)->Read(out + done, piece); });
}

int64_t FileSystemAccess::Write(Handle file, const void* data, int64_t size)
{
    if (!file || size < 0 || (size > 0 && !data))
        return -1;
    const char* in = static_cast<const char*>(data);
    return InPieces(size, [&](int64_t done, int32_t piece) { return AsHandle(file)->Write(in + done, piece); });
}

int64_t FileSystemAccess::GetSize(Handle file)
{
    if (!file || !AsHandle(file)->IsDriverAlive())
        return -1;
    return AsHandle(file)->GetSize();
}

void FileSystemAccess::Close(Handle file)
{
    if (!file)
        return;
    AsHandle(file)->Commit();
    delete AsHandle(file);
}

void FileSystemAccess::Install(FileSystem* fileSystem)
{
    if (!fileSystem)
    {
        FileAccess::SetCurrent(nullptr);
        g_installed.reset();
        return;
    }
    // Swap in the new instance before freeing the old one, so the current
    // access never points at freed memory.
    std::unique_ptr<FileSystemAccess> access(new FileSystemAccess(fileSystem));
    FileAccess::SetCurrent(access.get());
    g_installed = std::move(access);
}

FileSystem* FileSystemAccess::GetInstalled()
{
    if (!g_installed || FileAccess::GetCurrent() != g_installed.get())
        return nullptr;
    return g_installed->m_fileSystem;
}

} // namespace IO
} // namespace Bv
