#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/Mutex.h"
#include "core/nArray.h"
#include "core/nSharedList.h"
#include "core/nSharedObject.h"
#include "core/nSharedPtr.h"
#include "core/nString.h"
#include "platform/io/Base.h"
#include "platform/io/Handle.h"

namespace Bv {
namespace IO {

// One named, growable block of bytes of the memory driver. Open handles share
// ownership of it, so deleting a file under them never leaves them dangling.
class MemoryFile : public nSharedObject
{
public:
    explicit MemoryFile(const char* name) : m_name(name) {}

    const nString& GetName() const { return m_name; }
    // Bytes in use.
    int32_t GetSize() const { return m_size; }
    // Bytes allocated.
    uint32_t GetCapacity() const { return m_data.GetCount(); }
    const char* GetData() const { return m_data.GetData(); }

private:
    friend class Memory;

    nString m_name;
    nArray<char> m_data; // its count is the capacity
    int32_t m_size = 0;
};

// The memory driver: files held in memory under exact-case names ("@embedded/"
// holds the resources extracted from documents).
class Memory : public Base
{
public:
    Memory() = default;
    ~Memory() override = default;

    int32_t GetCapabilities() override
    {
        return CapabilityExactCase | CapabilityRead | CapabilityWrite | CapabilitySeek;
    }
    // Mode 1 finds the file; mode 2 finds or creates it and empties it, as
    // opening a disk file for writing does. Other modes give null.
    Handle* Open(const char* name, OpenMode mode) override;
    void Close(Handle* handle) override;
    bool Delete(const char* name) override;
    int32_t Tell(Handle* handle) override;
    // From the end means size + offset; the result is clamped to [0, size].
    int32_t Seek(Handle* handle, int32_t offset, SeekOrigin origin) override;
    int32_t Read(Handle* handle, void* buffer, int32_t size) override;
    int32_t Write(Handle* handle, const void* data, int32_t size) override;

    // Removes every file (open handles keep what they hold).
    void Clear();
    uint32_t GetFileCount();
    // The first file of that name, or null; the reference stays the driver's.
    MemoryFile* FindFile(const char* name);

    // Room left beyond the needed end when a file first grows, so runs of
    // small writes rarely reallocate.
    static constexpr int32_t kGrowthSlack = 256;

private:
    using Node = nSharedList<MemoryFile*>::Node;

    // Looks a name up without building a string for it.
    struct NameHash
    {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };

    Node* FindNode(const char* name);

    // Opens and deletes may come from several threads; a handle itself is
    // used by one thread at a time.
    Threading::Mutex m_lock;
    // In creation order; the index finds a name's node without walking it,
    // so loading many files stays linear. Names are unique: a write open
    // reuses the file it finds.
    nSharedList<MemoryFile*> m_files;
    std::unordered_map<std::string, Node*, NameHash, std::equal_to<>> m_index;
};

// An open memory file.
class MemoryHandle : public Handle
{
public:
    MemoryHandle(Memory* driver, MemoryFile* file, OpenMode mode) : Handle(driver), m_file(file), m_mode(mode) {}
    ~MemoryHandle() override;

    MemoryFile* GetFile() const { return m_file.Get(); }
    OpenMode GetMode() const { return m_mode; }

private:
    friend class Memory;

    nSharedPtr<MemoryFile> m_file;
    int32_t m_position = 0;
    OpenMode m_mode;
};

} // namespace IO
} // namespace Bv
