#pragma once

#include <cstdint>

#include "core/nArray.h"
#include "core/nSharedObject.h"
#include "core/nString.h"

namespace Bv {
namespace IO {

class Handle;

// Mode of every open: callers pass exactly one of these.
enum OpenMode : int32_t
{
    OpenRead = 1,
    OpenWrite = 2,
};

// Origin of a seek.
enum SeekOrigin : int32_t
{
    SeekSet = 0,
    SeekCurrent = 1,
    SeekEnd = 2,
};

// Bits of GetCapabilities.
enum Capability : int32_t
{
    CapabilityExactCase = 1 << 0, // names on the medium compare with exact case
    CapabilityRead = 1 << 1,
    CapabilityWrite = 1 << 2,     // the driver can create and write files
    CapabilitySeek = 1 << 3,
};

// A file-system driver: files on some medium (local folder, memory, archive,
// the editor's files). Drivers are shared: the mount tables hold references,
// while open handles only watch them weakly.
class Base : public nSharedObject
{
public:
    Base() = default;
    ~Base() override = default;
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    // The name of a file on the driver's own medium; the base copies the path.
    virtual nString& ToNativePath(nString& out, const char* path);
    // The reverse of ToNativePath; the base copies the path.
    virtual nString& FromNativePath(nString& out, const char* nativePath);
    virtual int32_t GetCapabilities() = 0;
    // A new handle owned by the caller, or null.
    virtual Handle* Open(const char* path, OpenMode mode) = 0;
    // Releases what the driver keeps for the handle; the handle's destructor
    // calls it, users do not.
    virtual void Close(Handle* handle) = 0;
    virtual bool Delete(const char* path) = 0;
    // The position, -1 when there is none.
    virtual int32_t Tell(Handle* handle) = 0;
    // -1 for a null handle, otherwise the driver's own result (0 on success
    // for most drivers).
    virtual int32_t Seek(Handle* handle, int32_t offset, SeekOrigin origin) = 0;
    virtual int32_t Read(Handle* handle, void* buffer, int32_t size) = 0;
    virtual int32_t Write(Handle* handle, const void* data, int32_t size) = 0;

    // Loads a whole file from this driver alone: no mount resolution and no
    // log line. False when it cannot be opened or read completely.
    bool LoadFile(const char* path, nArray<char>& out);
};

} // namespace IO
} // namespace Bv
