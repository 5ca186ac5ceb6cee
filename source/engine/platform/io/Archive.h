#pragma once

#include <cstdint>

#include "core/nArray.h"
#include "platform/ArchiveFile.h"
#include "platform/io/Base.h"
#include "platform/io/Handle.h"

namespace Bv {
namespace IO {

class FileSystem;

// Read-only driver serving the entries of one archive file as files. Opening
// an entry loads and inflates it whole; reads and seeks are then memory
// operations.
class Archive : public Base
{
public:
    // Opens the archive at path through the given file system (the
    // platform's when null). A driver whose archive failed to open exists
    // anyway, unconnected and empty.
    explicit Archive(const char* path, FileSystem* fileSystem = nullptr);
    ~Archive() override;

    bool IsConnected() const { return m_connected; }
    ArchiveFile& GetArchiveFile() { return m_archive; }

    int32_t GetCapabilities() override { return CapabilityExactCase | CapabilityRead | CapabilitySeek; }
    // Mode 1 only; the name must match an entry exactly.
    Handle* Open(const char* name, OpenMode mode) override;
    void Close(Handle* handle) override;
    bool Delete(const char* path) override;
    int32_t Tell(Handle* handle) override;
    // From the end means size + offset, as on disk; the result is clamped
    // to [0, size]. Returns the new position.
    int32_t Seek(Handle* handle, int32_t offset, SeekOrigin origin) override;
    int32_t Read(Handle* handle, void* buffer, int32_t size) override;
    int32_t Write(Handle* handle, const void* data, int32_t size) override;

private:
    ArchiveFile m_archive;
    bool m_connected = false;
};

// An open archive entry: its whole content and a position in it.
class ArchiveHandle : public Handle
{
public:
    explicit ArchiveHandle(Archive* driver) : Handle(driver) {}
    ~ArchiveHandle() override = default;

    int32_t GetSize() override { return IsDriverAlive() ? int32_t(m_content.GetCount()) : 0; }
    const nArray<char>& GetContent() const { return m_content; }

private:
    friend class Archive;

    int32_t m_position = 0;
    nArray<char> m_content;
};

// Typed reads and writes on any handle, little-endian as stored.
uint32_t ReadU32(Handle* handle);
uint8_t ReadU8(Handle* handle);
bool WriteU32(Handle* handle, uint32_t value);

} // namespace IO
} // namespace Bv
