/*
 * Keeps named files in memory as growable byte blocks. Open finds or creates a file under the
 * driver's lock and returns a handle that shares ownership of it. Read, Write, Seek and Tell work
 * only on that handle's position and the shared file's size. A hash index maps each name to its
 * node in the creation-ordered list. Delete and Clear take files out of both, while open handles
 * keep theirs alive.
 */
#include "platform/io/Memory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Bv {
namespace IO {

namespace {

// A null name is the empty name.
std::string_view Key(const char* name)
{
    return name ? std::string_view(name) : std::string_view();
}

MemoryHandle* AsMemory(Handle* handle)
{
    return static_cast<MemoryHandle*>(handle);
}

} // namespace

MemoryHandle::~MemoryHandle()
{
    if (nWeakUse<Base> driver = UseDriver())
        driver->Close(this);
}

Memory::Node* Memory::FindNode(const char* name)
{
    auto found = m_index.find(Key(name));
    return found == m_index.end() ? nullptr : found->second;
}

Handle* Memory::Open(const char* name, OpenMode mode)
{
    if (mode != OpenRead && mode != OpenWrite)
        return nullptr;
    Threading::ScopedLock lock(m_lock);
    auto* node = FindNode(name);
    MemoryFile* file = node ? node->value : nullptr;
    if (mode == OpenRead)
        return file ? new MemoryHandle(this, file, mode) : nullptr;
    if (!file)
    {
        file = new MemoryFile(name);
        Node* added = m_files.InsertAfter(file, nullptr);
        if (!added)
        {
            delete file;
            return nullptr;
        }
        try
        {
            // The index is filled after the list, so a failed insert can be undone by removing the
            // node just added.
            m_index.emplace(Key(name), added);
        }
        catch (const std::bad_alloc&)
        {
            m_files.RemoveNode(added); // frees the file
            return nullptr;
        }
    }
    // A stale tail from an earlier, longer content must not survive a rewrite.
    file->m_size = 0;
    return new MemoryHandle(this, file, mode);
}

// Nothing to release here: the file is held by the handle's shared pointer, not by the driver's
// bookkeeping.
void Memory::Close(Handle*)
{
}

bool Memory::Delete(const char* name)
{
    Threading::ScopedLock lock(m_lock);
    auto found = m_index.find(Key(name));
    if (found == m_index.end())
        return false;
    Node* node = found->second;
    // The index entry goes before the node is removed, since the entry points at that node.
    m_index.erase(found);
    return m_files.RemoveNode(node);
}

int32_t Memory::Tell(Handle* handle)
{
    MemoryHandle* memory = AsMemory(handle);
    if (!memory || !memory->GetFile())
        return -1;
    return memory->m_position;
}

int32_t Memory::Seek(Handle* handle, int32_t offset, SeekOrigin origin)
{
    MemoryHandle* memory = AsMemory(handle);
    if (!memory || !memory->GetFile())
        return -1;
    int64_t size = memory->GetFile()->m_size;
    int64_t target;
    switch (origin)
    {
    // The target is computed in 64 bits and clamped, so no offset leaves the file. At position 40
    // in a 100-byte file, SeekCurrent -60 gives 0 and SeekEnd +10 gives 100. An unknown origin
    // leaves the position as it was.
    case SeekSet: target = offset; break;
    case SeekCurrent: target = int64_t(memory->m_position) + offset; break;
    case SeekEnd: target = size + offset; break;
    default: return 0;
    }
    memory->m_position = int32_t(std::clamp<int64_t>(target, 0, size));
    return 0;
}

int32_t Memory::Read(Handle* handle, void* buffer, int32_t size)
{
    MemoryHandle* memory = AsMemory(handle);
    if (!memory || memory->m_mode != OpenRead || !memory->GetFile() || !buffer || size <= 0)
        return 0;
    MemoryFile* file = memory->GetFile();
    // The file may have been rewritten shorter under this handle.
    int64_t available = int64_t(file->m_size) - memory->m_position;
    if (available <= 0)
        return 0;
    // Reads only what is left when fewer than size bytes remain, so a short count marks the end.
    int32_t count = int32_t(std::min<int64_t>(available, size));
    std::memcpy(buffer, file->m_data.GetData() + memory->m_position, size_t(count));
    memory->m_position += count;
    return count;
}

int32_t Memory::Write(Handle* handle, const void* data, int32_t size)
{
    MemoryHandle* memory = AsMemory(handle);
    if (!memory || memory->m_mode != OpenWrite || !memory->GetFile() || !data || size <= 0)
        return 0;
    MemoryFile* file = memory->GetFile();
    // The end is checked against INT32_MAX so the new position and size still fit their 32-bit
    // fields.
    int64_t end = int64_t(memory->m_position) + size;
    if (end > INT32_MAX)
        return 0;
    uint64_t capacity = file->m_data.GetCount();
    if (capacity < uint64_t(end))
    {
        // Geometric growth keeps long runs of writes linear; the first growth
        // leaves the usual slack.
        uint64_t grown = std::max<uint64_t>(uint64_t(end) + kGrowthSlack, capacity * 2);
        grown = std::min<uint64_t>(grown, INT32_MAX);
        if (!file->m_data.Reallocate(uint32_t(grown)))
            return 0;
    }
    std::memcpy(file->m_data.GetData() + memory->m_position, data, size_t(size));
    memory->m_position = int32_t(end);
    // Writing before the end overwrites in place and keeps the larger size.
    file->m_size = std::max(file->m_size, int32_t(end));
    return size;
}

void Memory::Clear()
{
    Threading::ScopedLock lock(m_lock);
    // Index first, then list, as in Delete.
    m_index.clear();
    m_files.Clear();
}

uint32_t Memory::GetFileCount()
{
    Threading::ScopedLock lock(m_lock);
    return m_files.GetCount();
}

MemoryFile* Memory::FindFile(const char* name)
{
    Threading::ScopedLock lock(m_lock);
    auto* node = FindNode(name);
    return node ? node->value : nullptr;
}

} // namespace IO
} // namespace Bv
