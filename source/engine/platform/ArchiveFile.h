#pragma once

#include "core/Mutex.h"
#include "core/nAutoList.h"
#include "core/nAutoPtr.h"
#include "core/nString.h"
#include "platform/ArchiveEntry.h"

#include <cstdint>

namespace Bv {
namespace IO {
class FileSystem;
class Handle;
} // namespace IO

// Reads and writes the engine's archive files: "CRAN" (plain) and "DRAN"
// (aligned), each a sequence of named entries stored raw or zlib-compressed,
// ended by a name length above 511.
class ArchiveFile
{
public:
    static constexpr uint32_t kMagicPlain = 0x4E415243;   // "CRAN"
    static constexpr uint32_t kMagicAligned = 0x4E415244; // "DRAN"
    static constexpr uint32_t kMaxNameLength = 511;
    // Deflate never expands data by more than this factor; a zlib entry that
    // claims more is damaged, and its claim must not size an allocation.
    static constexpr uint64_t kMaxInflateRatio = 1032;

    // Files are reached through the given file system, or the platform's
    // when it is null.
    explicit ArchiveFile(IO::FileSystem* fileSystem = nullptr);
    ~ArchiveFile();

    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Reading: lists the entries by scanning their headers. The archive stays
    // open for LoadEntry until Close.
    bool Open(const char* path);
    ArchiveEntry* FindEntry(const char* name);
    // The destination holds at least the entry's length.
    bool LoadEntry(const char* name, void* destination);
    bool LoadEntry(const ArchiveEntry& entry, void* destination);

    // Writing. The alignment and block size apply to the next Create.
    bool Create(const char* path);
    // A negative level stores the bytes raw; 0-byte entries are always raw.
    bool AddEntry(const char* alias, const void* data, int32_t size, int32_t level);
    bool AddFile(const char* sourcePath, const char* alias, int32_t level);

    // Finishes an archive being written and releases everything. False when
    // the written archive could not be completed.
    bool Close();

    bool LoadIndex(const char* path);
    bool WriteIndex(const char* path);

    void SetVerbose(bool verbose) { m_verbose = verbose; }
    void SetAlignment(uint32_t alignment, uint32_t blockSize)
    {
        m_alignment = alignment;
        m_blockSize = blockSize;
    }

    // Alignments whose layout the writer and the reader agree on (0, 1, 2, 4).
    static bool IsWritableAlignment(uint32_t alignment);

    bool IsWritable() const { return m_writable; }
    bool IsOpen() const { return m_archive != nullptr; }
    bool IsAligned() const { return m_aligned; }
    uint32_t GetAlignment() const { return m_alignment; }
    uint32_t GetBlockSize() const { return m_blockSize; }
    const nList<ArchiveEntry*>& GetEntries() const { return m_entries; }
    uint32_t GetEntryCount() const { return m_entries.GetCount(); }

private:
    IO::FileSystem* GetFileSystem() const;
    void Scan(uint64_t start, int64_t size);
    // Whether an entry's stored bytes fit the archive and its claimed length
    // is one that zlib could produce from them.
    static bool IsPlausible(const ArchiveEntry& entry, int64_t fileSize);
    bool AppendEntry(const char* name, int nameLength, uint8_t method, int32_t offset, int32_t length,
                     int32_t compressedLength);

    bool PadWrite();
    bool WriteBytes(const void* data, uint32_t size);
    bool WriteU32(uint32_t value);
    bool WriteU8(uint8_t value);
    bool Finish();
    void ClearEntries();

    IO::FileSystem* m_fileSystem; // borrowed: the platform's, which outlives every archive
    Bv::Threading::Mutex m_mutex;
    bool m_verbose = false;
    bool m_writable = false;
    nAutoList<ArchiveEntry*> m_entries;
    nAutoPtr<IO::Handle> m_archive; // the open archive, deleted by Close
    bool m_aligned = false;
    uint32_t m_alignment = 0;
    uint32_t m_blockSize = 0;

    nString m_path; // for the log lines
    uint64_t m_writePosition = 0;
    bool m_writeFailed = false; // a write of the archive being created failed
};
} // namespace Bv
