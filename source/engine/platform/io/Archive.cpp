/*
 * Implements the read-only archive driver. Open finds an entry by exact name and loads it whole
 * into a new handle's buffer. After that, Tell, Seek and Read work only on that buffer and the
 * handle's own position, so Close has nothing to release. Write and Delete always fail. Free
 * helpers read and write little-endian integers through any handle.
 */
#include "platform/io/Archive.h"

#include <algorithm>
#include <new>

#include "core/Log.h"
#include "core/nByteCursor.h"

namespace Bv {
namespace IO {

namespace {

ArchiveHandle* AsArchive(Handle* handle)
{
    return static_cast<ArchiveHandle*>(handle);
}

} // namespace

Archive::Archive(const char* path, FileSystem* fileSystem) : m_archive(fileSystem)
{
    m_connected = m_archive.Open(path);
    if (!m_connected)
        Log::Error() << "Failed to connect filesystem to archive '" << (path ? path : "") << "'.\n";
}

Archive::~Archive()
{
    m_archive.Close();
}

Handle* Archive::Open(const char* name, OpenMode mode)
{
    if (mode != OpenRead)
        return nullptr;
    ArchiveEntry* entry = m_archive.FindEntry(name);
    if (!entry)
        return nullptr;
    // Allocated with nothrow, so running out of memory returns null instead of throwing. The
    // handle is deleted again if the resize or the load fails.
    ArchiveHandle* handle = new (std::nothrow) ArchiveHandle(this);
    if (!handle)
        return nullptr;
    if (!handle->m_content.Resize(uint32_t(entry->length)) || !m_archive.LoadEntry(*entry, handle->m_content.GetData()))
    {
        delete handle;
        return nullptr;
    }
    return handle;
}

void Archive::Close(Handle*)
{
}

bool Archive::Delete(const char*)
{
    return false;
}

int32_t Archive::Tell(Handle* handle)
{
    return handle ? AsArchive(handle)->m_position : -1;
}

int32_t Archive::Seek(Handle* handle, int32_t offset, SeekOrigin origin)
{
    ArchiveHandle* entry = AsArchive(handle);
    if (!entry)
        return -1;
    const int64_t size = entry->m_content.GetCount();
    int64_t target;
    switch (origin)
    {
    case SeekSet: target = offset; break;
    case SeekCurrent: target = int64_t(entry->m_position) + offset; break;
    case SeekEnd: target = size + offset; break;
    default: return entry->m_position;
    }
    // The sum is computed in 64 bits so it cannot overflow before clamping. With size 100, SeekEnd
    // -10 gives 90, and SeekCurrent +50 from 90 gives 140, clamped to 100.
    entry->m_position = int32_t(std::clamp<int64_t>(target, 0, size));
    return entry->m_position;
}

int32_t Archive::Read(Handle* handle, void* buffer, int32_t size)
{
    ArchiveHandle* entry = AsArchive(handle);
    if (!entry || !buffer || size <= 0)
        return 0;
    nByteCursor content(entry->m_content.GetData(), entry->m_content.GetCount());
    if (entry->m_position < 0 || !content.Seek(uint64_t(entry->m_position)))
        return 0;
    // The read is limited to what is left. At position 90 of 100, a request for 20 bytes returns
    // 10, and a read at the end returns 0.
    const uint64_t count = std::min<uint64_t>(content.GetRemaining(), uint64_t(size));
    content.ReadBytes(buffer, count);
    entry->m_position += int32_t(count);
    return int32_t(count);
}

int32_t Archive::Write(Handle*, const void*, int32_t)
{
    return 0;
}

uint32_t ReadU32(Handle* handle)
{
    // Bytes the handle does not have read as zero.
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (handle)
        handle->Read(bytes, 4);
    uint32_t value = 0;
    nByteCursor(bytes, 4).ReadU32(value);
    return value;
}

uint8_t ReadU8(Handle* handle)
{
    uint8_t byte = 0;
    if (handle)
        handle->Read(&byte, 1);
    return byte;
}

bool WriteU32(Handle* handle, uint32_t value)
{
    // Least significant byte first, matching ReadU32. A handle whose Write returns 0, as the
    // archive's does, gives false.
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return handle && handle->Write(bytes, 4) > 0;
}

} // namespace IO
} // namespace Bv
