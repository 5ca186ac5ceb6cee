#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/io/Base.h"
#include "platform/io/Handle.h"

namespace Bv {
namespace IO {

// The local driver: paths map onto a folder of the native file system.
// Content is authored on Windows, so "\" separates folders too, and a name
// that is missing with its exact case is looked up again ignoring ASCII case,
// one path component at a time. A rooted driver refuses paths that climb out
// of its folder. Without a root, paths go to the system as they are, relative
// to the process's current folder.
//
// Writing goes to a temporary file beside the target, which replaces the
// target only when the handle closes after every write succeeded and the
// bytes reached the disk: neither a failed save nor a power cut right after
// one loses both versions.
class CFile : public Base
{
public:
    // What flushes a descriptor to the disk (fsync unless replaced); tests
    // put a failing one in. Returns the one it replaces.
    using SyncFunction = int (*)(int descriptor);
    static SyncFunction SetSyncFunction(SyncFunction sync);

    explicit CFile(const char* root = nullptr);
    ~CFile() override = default;

    void SetRoot(const char* folder);
    const nString& GetRoot() const { return m_root; }

    // root + "/" + path (the file's real name when it exists under another
    // case); empty when the path climbs out of the root.
    nString& ToNativePath(nString& out, const char* path) override;
    // The native path without the root when the root starts it (ASCII case
    // ignored, whole folder names only); otherwise unchanged.
    nString& FromNativePath(nString& out, const char* nativePath) override;
    int32_t GetCapabilities() override { return CapabilityRead | CapabilityWrite | CapabilitySeek; }
    Handle* Open(const char* path, OpenMode mode) override;
    void Close(Handle* handle) override;
    bool Delete(const char* path) override;
    int32_t Tell(Handle* handle) override;
    int32_t Seek(Handle* handle, int32_t offset, SeekOrigin origin) override;
    int32_t Read(Handle* handle, void* buffer, int32_t size) override;
    int32_t Write(Handle* handle, const void* data, int32_t size) override;

    // The native path of an existing file (exact name first, then a match
    // ignoring case per component); false when there is none or the path
    // is refused.
    bool ResolveExisting(const char* path, std::string& native) const;

private:
    // Splits the path into the folder it starts from and its components;
    // false when a rooted path climbs out of the root.
    bool Split(const char* path, std::string& base, std::string& rest) const;
    bool ResolveForWrite(const char* path, std::string& native) const;

    nString m_root;
    std::string m_rootText; // root with "\" turned into "/", no trailing "/"
};

// An open local file.
class CFileHandle : public Handle
{
public:
    explicit CFileHandle(CFile* driver) : Handle(driver) {}
    // Closes its own stream even when the driver is gone, so descriptors and
    // temporary files never leak.
    ~CFileHandle() override;
    // Read handles take the size from the open descriptor; the answer is
    // the one the base class finds by seeking. The first question, asked
    // before anything else was done with the handle, is answered from the
    // look the open took, which saves a system call on every whole-file load.
    int32_t GetSize() override;
    // Closes the stream now; for a write handle, true when the new content
    // replaced the target.
    bool Commit() override { return Finish(); }

    FILE* GetStream() const { return m_stream.get(); }

private:
    // The stream for an operation; from then on the size is asked afresh.
    FILE* Use()
    {
        m_openSize = -1;
        return m_stream.get();
    }

    friend class CFile;
    // Closes the stream; a write handle then moves its temporary file over
    // the target, or drops it when a write failed.
    bool Finish();
    // Takes the stream and gives it the handle's buffer.
    void AdoptStream(FILE* stream);

    struct StreamCloser
    {
        void operator()(FILE* stream) const { std::fclose(stream); }
    };

    std::unique_ptr<FILE, StreamCloser> m_stream;
    bool m_writing = false;
    bool m_failed = false;
    bool m_committed = false;
    // The size the open found, or -1 once the handle has been used.
    int64_t m_openSize = -1;
    std::string m_target;
    std::string m_temp;
    // The stream's buffer; the stream is closed before the handle goes.
    char m_buffer[BUFSIZ];
};

} // namespace IO
} // namespace Bv
