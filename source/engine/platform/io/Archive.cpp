#include "platform/io/Archive.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/Log.h"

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
        Log::Out() << "[!] Failed to connect filesystem to archive '" << (path ? path : "") << "'.\n";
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
    entry->m_position = int32_t(std::clamp<int64_t>(target, 0, size));
    return entry->m_position;
}

int32_t Archive::Read(Handle* handle, void* buffer, int32_t size)
{
    ArchiveHandle* entry = AsArchive(handle);
    if (!entry || !buffer || size <= 0)
        return 0;
    const int64_t available = int64_t(entry->m_content.GetCount()) - entry->m_position;
    if (available <= 0)
        return 0;
    const int32_t count = int32_t(std::min<int64_t>(available, size));
    std::memcpy(buffer, entry->m_content.GetData() + entry->m_position, size_t(count));
    entry->m_position += count;
    return count;
}

int32_t Archive::Write(Handle*, const void*, int32_t)
{
    return 0;
}

uint32_t ReadU32(Handle* handle)
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (handle)
        handle->Read(bytes, 4);
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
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
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return handle && handle->Write(bytes, 4) > 0;
}

} // namespace IO
} // namespace Bv
