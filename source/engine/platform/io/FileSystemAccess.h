#pragma once

#include "core/FileAccess.h"

namespace Bv {
namespace IO {

class FileSystem;

// Lets the core library read and write its files (NML documents) through the
// mount points, so "@config/" and "@core/" paths resolve like everywhere else.
class FileSystemAccess : public FileAccess
{
public:
    explicit FileSystemAccess(FileSystem* fileSystem) : m_fileSystem(fileSystem) {}

    Handle Open(const char* path, Mode mode) override;
    int64_t Read(Handle file, void* buffer, int64_t size) override;
    int64_t Write(Handle file, const void* data, int64_t size) override;
    int64_t GetSize(Handle file) override;
    void Close(Handle file) override;

    // Makes the core library go through this file system from now on (a
    // process-wide instance); null puts the plain default back.
    static void Install(FileSystem* fileSystem);
    // The file system the core library goes through now, or null when the
    // current access is not one installed here (so a caller can put it back).
    static FileSystem* GetInstalled();

private:
    FileSystem* m_fileSystem; // borrowed: the caller's, which outlives this access
};

} // namespace IO
} // namespace Bv
