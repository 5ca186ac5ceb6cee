#pragma once
// The small file interface the core library reads and writes files through.
// Core cannot link the platform layer, so it ships a plain POSIX default; the
// file system installs its own implementation (over the mount points) at
// start-up with FileAccess::SetCurrent.

#include <cstdint>
#include <memory>

namespace Bv {

class FileAccess
{
public:
    // Opaque per-implementation file token; null means "could not open".
    using Handle = void*;

    enum Mode : int32_t
    {
        ModeRead = 1,
        ModeWrite = 2, // create or truncate
    };

    virtual ~FileAccess() = default;

    // Opens path; null on failure. Implementations log nothing here: callers
    // decide whether a missing file is worth a line.
    virtual Handle Open(const char* path, Mode mode) = 0;
    // Bytes read or written, or -1 on error.
    virtual int64_t Read(Handle file, void* buffer, int64_t size) = 0;
    virtual int64_t Write(Handle file, const void* data, int64_t size) = 0;
    // Size in bytes of an open file, or -1 when unknown.
    virtual int64_t GetSize(Handle file) = 0;
    virtual void Close(Handle file) = 0;

    // The implementation in use; never null (the POSIX default when nothing
    // else is installed).
    static FileAccess* GetCurrent();
    // Installs an implementation (not owned); null restores the default.
    static void SetCurrent(FileAccess* access);

    // Reads a whole file into a new buffer (size bytes, plus one zero byte
    // that is not counted, so text parsers may rely on a terminator). With
    // report set, a file that cannot be opened logs
    // "[*] Failed to open '<path>'.". False on any failure.
    static bool LoadWholeFile(const char* path, std::unique_ptr<char[]>& data, int64_t& size, bool report);
};

} // namespace Bv
