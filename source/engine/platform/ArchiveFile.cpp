/*
 * Reads and writes a single-file archive of named entries, each stored raw or zlib-compressed.
 * Open checks the magic, reads the alignment and block size of the aligned format, then Scan walks
 * the entry headers through a HeaderReader to fill m_entries. LoadIndex can instead fill m_entries
 * from an <Index> file that WriteIndex produces. LoadEntry copies or inflates one entry through
 * the shared handle under m_mutex. Writing goes Create, then AddEntry or AddFile for each entry,
 * then Close, whose Finish writes the terminator and the block padding while m_writePosition and
 * the sticky m_writeFailed follow the output.
 */
#include "platform/ArchiveFile.h"

#include "core/Log.h"
#include "core/nByteCursor.h"
#include "core/nArray.h"
#include "core/nMetaFile.h"
#include "platform/Platform.h"
#include "platform/io/FileSystem.h"
#include "platform/io/Handle.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace Bv {
namespace {
const char* TextOf(const char* text)
{
    return text ? text : "";
}

// Rounds up to the next multiple, e.g. position 5 with alignment 4 gives (5 + 3) / 4 × 4 = 8;
// alignment 0 leaves the position unchanged.
uint64_t PadTo(uint64_t position, uint32_t alignment)
{
    if (alignment == 0)
        return position;
    return (position + alignment - 1) / alignment * alignment;
}

// Sequential reads of the archive's headers, seeking only when a gap or a
// skipped data block moved the position.
class HeaderReader
{
public:
    HeaderReader(IO::Handle* handle, int64_t size) : m_handle(handle), m_size(size) {}

    uint64_t position = 0;

    // Zero, not a wrapped value, once the position has been moved past the end by padding or a
    // skipped data block.
    uint64_t Remaining() const { return position < uint64_t(m_size) ? uint64_t(m_size) - position : 0; }

    bool Read(void* out, uint32_t count)
    {
        if (Remaining() < count)
            return false;
        // Seeks only when the handle is not already at the wanted position, so back-to-back header
        // fields are read without a seek.
        if (m_handlePosition != position)
        {
            m_handle->Seek(int32_t(position), IO::SeekSet);
            m_handlePosition = position;
        }
        int32_t got = m_handle->Read(out, int32_t(count));
        if (got != int32_t(count))
        {
            // A short read leaves the handle's position unknown, so the next read seeks again.
            m_handlePosition = ~uint64_t(0);
            return false;
        }
        position += count;
        m_handlePosition = position;
        return true;
    }

    bool ReadU32(uint32_t& out)
    {
        uint8_t bytes[4];
        if (!Read(bytes, 4))
            return false;
        nByteCursor value(bytes, 4);
        return value.ReadU32(out);
    }

private:
    IO::Handle* m_handle;
    int64_t m_size;
    uint64_t m_handlePosition = ~uint64_t(0); // unknown: the first read seeks
};
} // namespace

ArchiveFile::ArchiveFile(IO::FileSystem* fileSystem) : m_fileSystem(fileSystem)
{
}

ArchiveFile::~ArchiveFile()
{
    Close();
}

IO::FileSystem* ArchiveFile::GetFileSystem() const
{
    // Falls back to the platform's file system when none was given at construction.
    return m_fileSystem ? m_fileSystem : Platform::Get()->GetFileSystem();
}

bool ArchiveFile::IsWritableAlignment(uint32_t alignment)
{
    // The writer pads before fields the reader reads unpadded; only
    // alignments that divide 4 put every field at the same place for both.
    return alignment == 0 || alignment == 1 || alignment == 2 || alignment == 4;
}

void ArchiveFile::ClearEntries()
{
    m_entries.Clear();
}

bool ArchiveFile::Close()
{
    bool ok = true;
    // Only an archive opened for writing is finished; a read-only one is just released.
    if (m_writable && m_archive)
        ok = Finish();
    m_archive.Reset();
    ClearEntries();
    m_writable = false;
    m_writeFailed = false;
    m_writePosition = 0;
    return ok;
}

bool ArchiveFile::Open(const char* path)
{
    if (!path)
    {
        Log::Error() << "No archive to open.\n";
        return false;
    }
    // Any archive this object already holds is finished or dropped first, so one object serves one
    // archive at a time.
    Close();
    m_path = path;
    m_archive = GetFileSystem()->Open(path, IO::OpenRead);
    if (!m_archive)
    {
        Log::Error() << "Failed to open archive '" << path << "'.\n";
        return false;
    }

    int64_t size = m_archive->GetSize();
    HeaderReader reader(m_archive, size);
    uint32_t magic = 0;
    bool known = reader.ReadU32(magic);
    if (known && magic == kMagicAligned)
    {
        uint32_t alignment = 0;
        uint32_t blockSize = 0;
        // The alignment sits right after the magic whatever an earlier
        // archive left in this object.
        known = reader.ReadU32(alignment);
        if (known)
        {
            // The reader pads only before the block size, since the alignment field ends at byte
            // 8, which every writable alignment already divides.
            reader.position = PadTo(reader.position, alignment);
            known = reader.ReadU32(blockSize);
        }
        m_alignment = alignment;
        m_blockSize = blockSize;
        m_aligned = true;
    }
    else if (known && magic == kMagicPlain)
    {
        // The plain format has no alignment, which turns every later PadTo in Scan into a no-op.
        m_alignment = 0;
        m_blockSize = 0;
        m_aligned = false;
    }
    else
    {
        known = false;
    }
    if (!known)
    {
        Log::Error() << "Invalid archive type '" << path << "'.\n";
        Close();
        return false;
    }

    if (m_verbose)
        Log::Out() << "No index provided, please wait while scanning archive...\n";
    // Always scans the whole file; the message refers to the index file LoadIndex can read.
    Scan(reader.position, size);
    if (m_verbose)
        Log::Out() << "Done, index table built.\n\n";
    return true;
}

bool ArchiveFile::IsPlausible(const ArchiveEntry& entry, int64_t fileSize)
{
    // Negative fields here are also how Scan marks values that did not fit in 32 bits.
    if (entry.offset < 0 || entry.length < 0 || entry.compressedLength < 0)
        return false;
    // Bounds a zlib entry's content size by its stored size times kMaxInflateRatio plus 64, before
    // anything is allocated for it.
    if (entry.method == ArchiveEntry::MethodZlib &&
        uint64_t(entry.length) > uint64_t(entry.compressedLength) * kMaxInflateRatio + 64)
        return false;
    // Every position in the archive is a 32-bit offset; an entry ending
    // beyond that could never be sought to.
    const int64_t end = int64_t(entry.offset) + entry.GetStoredLength();
    if (end > int64_t(INT32_MAX))
        return false;
    // A negative fileSize skips the end-of-file check, e.g. offset 100 with 50 stored bytes ends
    // at 150, which must not exceed the file size.
    return fileSize < 0 || end <= fileSize;
}

bool ArchiveFile::AppendEntry(const char* name, int nameLength, uint8_t method, int32_t offset, int32_t length,
                              int32_t compressedLength)
{
    ArchiveEntry* entry = new (std::nothrow) ArchiveEntry();
    if (!entry)
        return false;
    entry->name = nString(name, nameLength);
    entry->method = method;
    entry->offset = offset;
    entry->length = length;
    entry->compressedLength = compressedLength;
    // The list keeps the entry only on success; a failed insert deletes it. AddEntry takes the new
    // entry back from the list's tail.
    if (!m_entries.InsertAfter(entry, nullptr))
    {
        delete entry;
        return false;
    }
    return true;
}

// Each entry header is a name length, the name bytes, a flags byte whose bit 0 is the method, the
// content length, and for zlib the stored length, each padded to m_alignment; the data follows
// right after.
void ArchiveFile::Scan(uint64_t start, int64_t size)
{
    HeaderReader reader(m_archive, size);
    reader.position = start;

    auto damaged = [&](const char* what) {
        Log::Error() << "Damaged archive '" << m_path << "': " << what << " at offset " << (long long)reader.position
                     << ", " << int(m_entries.GetCount()) << " entries kept.\n";
    };

    // The name is not null-terminated; it is always used with nameLength.
    char name[kMaxNameLength + 1];
    // Stops at the end of the file or at the first header that does not read back, keeping every
    // entry found before it.
    while (reader.position < uint64_t(size))
    {
        reader.position = PadTo(reader.position, m_alignment);
        if (reader.position >= uint64_t(size))
            break;
        // Fewer than 4 bytes left can only be a cut terminator: nothing is lost.
        uint32_t nameLength = 0;
        if (!reader.ReadU32(nameLength))
            break;
        // This also ends the scan at the 0xFFFFFFFF terminator Finish writes, since it exceeds any
        // name length.
        if (nameLength > kMaxNameLength)
            break;
        uint8_t flags = 0;
        uint32_t length = 0;
        uint32_t compressedLength = 0;
        bool ok = reader.Read(name, nameLength);
        if (ok)
        {
            reader.position = PadTo(reader.position, m_alignment);
            ok = reader.Read(&flags, 1);
        }
        uint8_t method = flags & 1;
        if (ok)
        {
            reader.position = PadTo(reader.position, m_alignment);
            ok = reader.ReadU32(length);
        }
        if (ok && method == ArchiveEntry::MethodZlib)
        {
            reader.position = PadTo(reader.position, m_alignment);
            ok = reader.ReadU32(compressedLength);
        }
        else
        {
            // A raw entry's stored size is its length, so IsPlausible and GetStoredLength see the
            // real size of the data.
            compressedLength = length;
        }
        if (!ok)
        {
            damaged("cut entry header");
            break;
        }

        ArchiveEntry probe;
        probe.method = method;
        // Values above INT32_MAX become -1 so IsPlausible rejects the entry instead of a cast
        // wrapping it.
        probe.offset = reader.position > uint64_t(INT32_MAX) ? -1 : int32_t(reader.position);
        probe.length = length > uint32_t(INT32_MAX) ? -1 : int32_t(length);
        probe.compressedLength = compressedLength > uint32_t(INT32_MAX) ? -1 : int32_t(compressedLength);
        if (!IsPlausible(probe, size))
        {
            damaged(nString::Format("entry '%.*s' does not fit the file", int(nameLength), name).GetText());
            break;
        }

        // A failed allocation loses only this entry; the scan still advances past its data.
        if (!AppendEntry(name, int(nameLength), method, probe.offset, probe.length, probe.compressedLength))
            Log::Error() << "Could not allocate new index entry.\n";
        else if (m_verbose)
        {
            Log::Out() << "New entry: '" << nString(name, int(nameLength)) << "'\n";
            Log::Out() << "[method = " << int(method) << ", len = " << probe.length
                       << ", clen = " << probe.compressedLength << ", offset = " << probe.offset << "].\n";
        }
        // Skips the data to the next header without reading it; the next read seeks there.
        reader.position += uint64_t(probe.GetStoredLength());
    }
}

ArchiveEntry* ArchiveFile::FindEntry(const char* name)
{
    const char* wanted = TextOf(name);
    // Linear search that returns the first match; a null name matches an empty one. Scan and
    // LoadIndex do not reject duplicates, so a later duplicate is never found.
    for (auto* node = m_entries.GetHead(); node; node = node->next)
    {
        if (std::strcmp(TextOf(node->value->name.GetText()), wanted) == 0)
            return node->value;
    }
    return nullptr;
}

bool ArchiveFile::LoadEntry(const char* name, void* destination)
{
    if (m_writable)
    {
        Log::Error() << "Cannot load '" << TextOf(name) << "' (r/w mode error).\n";
        return false;
    }
    ArchiveEntry* entry = FindEntry(name);
    if (!entry)
    {
        Log::Error() << "Could not find '" << TextOf(name) << "'.\n";
        return false;
    }
    return LoadEntry(*entry, destination);
}

bool ArchiveFile::LoadEntry(const ArchiveEntry& entry, void* destination)
{
    if (m_writable)
    {
        Log::Error() << "Cannot load '" << entry.name << "' (r/w mode error).\n";
        return false;
    }
    if (entry.method != ArchiveEntry::MethodRaw && entry.method != ArchiveEntry::MethodZlib)
        return true;

    // The lock covers the seek and read, since every load shares the archive's single handle
    // position.
    Threading::ScopedLock lock(m_mutex);
    const bool raw = entry.method == ArchiveEntry::MethodRaw;
    // Passing -1 checks only the field ranges and the 32-bit limit; destination must hold
    // entry.length bytes and may be null only for an empty entry.
    if (!m_archive || !IsPlausible(entry, -1) || (!destination && entry.length > 0))
    {
        Log::Error() << (raw ? "Failed to load raw source.\n" : "Failed to load compressed source.\n");
        return false;
    }
    // The handle's position is put back after the load whatever the outcome.
    int32_t remembered = m_archive->Tell();
    m_archive->Seek(entry.offset, IO::SeekSet);
    bool ok = true;
    if (raw)
    {
        if (entry.length > 0 && m_archive->Read(destination, entry.length) != entry.length)
        {
            Log::Error() << "Failed to load raw source.\n";
            ok = false;
        }
    }
    else
    {
        std::unique_ptr<char[]> source(new (std::nothrow) char[size_t(entry.compressedLength) + 16]);
        if (!source)
        {
            Log::Error() << "Failed to allocated compressed memory support.\n";
            ok = false;
        }
        else if (m_archive->Read(source.get(), entry.compressedLength) != entry.compressedLength)
        {
            Log::Error() << "Failed to load compressed source.\n";
            ok = false;
        }
        else
        {
            Bytef spare = 0;
            uLongf produced = uLongf(entry.length);
            // An empty zlib entry inflates into a local byte, so uncompress gets a valid output
            // pointer even with a null destination.
            Bytef* out = entry.length > 0 ? static_cast<Bytef*>(destination) : &spare;
            int result =
                uncompress(out, &produced, reinterpret_cast<const Bytef*>(source.get()), uLong(entry.compressedLength));
            // Fails unless inflating yields exactly the recorded length.
            if (result != Z_OK || produced != uLongf(entry.length))
            {
                Log::Error() << "Corrupt compressed data in '" << entry.name << "'.\n";
                ok = false;
            }
        }
    }
    m_archive->Seek(remembered < 0 ? 0 : remembered, IO::SeekSet);
    return ok;
}

// Writing ---------------------------------------------------------------------

bool ArchiveFile::WriteBytes(const void* data, uint32_t size)
{
    // Once a write fails every later write fails too, so a chain of && calls stops and Finish
    // reports the failure.
    if (m_writeFailed)
        return false;
    if (size == 0)
        return true;
    // Keeps the output below INT32_MAX, since every entry offset is stored as a signed 32-bit
    // value.
    if (m_writePosition + size > uint64_t(INT32_MAX) || m_archive->Write(data, int32_t(size)) != int32_t(size))
    {
        Log::Error() << "Failed to write archive '" << m_path << "'.\n";
        m_writeFailed = true;
        return false;
    }
    m_writePosition += size;
    return true;
}

bool ArchiveFile::WriteU32(uint32_t value)
{
    // Always little-endian, whatever the host's byte order.
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return WriteBytes(bytes, 4);
}

bool ArchiveFile::WriteU8(uint8_t value)
{
    return WriteBytes(&value, 1);
}

bool ArchiveFile::PadWrite()
{
    // Gaps are written as zero bytes rather than sought over: not every
    // driver extends a file by seeking past its end.
    static const uint8_t zeros[4] = {0, 0, 0, 0};
    // At most 3 zero bytes are needed, since Create accepts only alignments up to 4; e.g. position
    // 9 with alignment 4 writes 3.
    uint64_t target = PadTo(m_writePosition, m_alignment);
    return WriteBytes(zeros, uint32_t(target - m_writePosition));
}

bool ArchiveFile::Create(const char* path)
{
    Close();
    // m_alignment and m_blockSize are whatever was set before, and are kept from an archive read
    // earlier, since Close does not reset them.
    if (!IsWritableAlignment(m_alignment))
    {
        Log::Error() << "Cannot create '" << TextOf(path) << "' aligned on " << m_alignment
                     << " bytes: only 0, 1, 2 and 4 read back.\n";
        return false;
    }
    m_path = TextOf(path);
    m_archive = path ? GetFileSystem()->Open(path, IO::OpenWrite) : nullptr;
    if (!m_archive)
    {
        Log::Error() << "Failed to open '" << TextOf(path) << "' as output archive.\n";
        return false;
    }
    m_writePosition = 0;
    m_writeFailed = false;
    // The aligned magic is written even for alignment 0, which Open reads back with no padding.
    bool ok = PadWrite() && WriteU32(kMagicAligned) && PadWrite() && WriteU32(m_alignment) && PadWrite() &&
              WriteU32(m_blockSize);
    m_aligned = true;
    // The archive stays writable even when a header write failed: m_writeFailed then makes every
    // AddEntry fail and Close return false.
    m_writable = true;
    return ok;
}

bool ArchiveFile::AddEntry(const char* alias, const void* data, int32_t size, int32_t level)
{
    // A null data pointer is accepted only for an empty entry.
    if (!m_writable || !alias || size < 0 || (size > 0 && !data))
    {
        Log::Error() << "Cannot write '" << TextOf(alias) << "' (r/w mode error).\n";
        return false;
    }
    const size_t nameLength = std::strlen(alias);
    if (nameLength > kMaxNameLength)
    {
        // A longer name would read back as the end of the archive.
        Log::Error() << "Cannot write '" << alias << "': names are limited to " << int(kMaxNameLength) << " bytes.\n";
        return false;
    }

    Threading::ScopedLock lock(m_mutex);
    if (FindEntry(alias))
    {
        Log::Error() << "An entry with alias '" << alias << "' already exists.\n";
        return false;
    }

    // Compress first, so the size check below sees what will be stored.
    std::unique_ptr<Bytef[]> packed;
    uLongf packedSize = 0;
    // A negative level stores the entry raw; when compression fails the entry is stored raw too,
    // with no comparison of the two sizes.
    if (level >= 0 && size > 0)
    {
        packedSize = compressBound(uLong(size));
        packed.reset(new (std::nothrow) Bytef[packedSize]);
        if (!packed ||
            compress2(packed.get(), &packedSize, static_cast<const Bytef*>(data), uLong(size), level) != Z_OK)
        {
            packed.reset();
            if (m_verbose)
                Log::Out() << "No compression achieved for '" << alias << "', adding uncompressed.\n";
        }
    }
    const uint64_t stored = packed ? uint64_t(packedSize) : uint64_t(size);
    // Every offset must stay a positive 32-bit value, terminator and last
    // block included.
    const uint64_t end = m_writePosition + 32 + nameLength + stored + 4 + m_blockSize;
    if (end > uint64_t(INT32_MAX))
    {
        Log::Error() << "Cannot write '" << alias << "': the archive would exceed 2 GB.\n";
        return false;
    }
    // Appended as an empty raw entry first; its fields are filled once the header is out and the
    // data offset is known.
    if (!AppendEntry(alias, int(nameLength), ArchiveEntry::MethodRaw, 0, 0, 0))
    {
        Log::Error() << "Failed to allocate new index entry.\n";
        return false;
    }
    ArchiveEntry* entry = m_entries.GetTail()->value;

    bool ok = PadWrite() && WriteU32(uint32_t(nameLength)) && PadWrite() && WriteBytes(alias, uint32_t(nameLength));
    if (m_verbose)
        Log::Headline() << "Adding '" << alias << "' to archive...\n";
    if (packed)
    {
        ok = ok && PadWrite() && WriteU8(1) && PadWrite() && WriteU32(uint32_t(size)) && PadWrite() &&
             WriteU32(uint32_t(packedSize)) && PadWrite();
        entry->method = ArchiveEntry::MethodZlib;
        // The offset is taken after the last padding, where the data starts, which is where Scan
        // reads it.
        entry->offset = int32_t(m_writePosition);
        entry->length = size;
        entry->compressedLength = int32_t(packedSize);
        if (m_verbose)
            Log::Out() << "Was " << size / 1000 << " KB, is now " << int(packedSize / 1000) << " KB ("
                       << int(uint64_t(packedSize) * 100 / uint64_t(size)) << "%).\n";
        return ok && WriteBytes(packed.get(), uint32_t(packedSize));
    }
    ok = ok && PadWrite() && WriteU8(0) && PadWrite() && WriteU32(uint32_t(size)) && PadWrite();
    entry->method = ArchiveEntry::MethodRaw;
    entry->offset = int32_t(m_writePosition);
    entry->length = size;
    // Raw entries record a stored length of 0; Scan sets it to the length instead.
    entry->compressedLength = 0;
    return ok && WriteBytes(data, uint32_t(size));
}

bool ArchiveFile::AddFile(const char* sourcePath, const char* alias, int32_t level)
{
    nArray<char> content;
    if (!sourcePath || !GetFileSystem()->LoadFile(content, sourcePath, true))
        return false;
    // The entry is named by the source path when no alias is given.
    return AddEntry(alias ? alias : sourcePath, content.GetData(), int32_t(content.GetCount()), level);
}

bool ArchiveFile::Finish()
{
    // The terminator is read where a name length would be: padded like one.
    bool ok = PadWrite() && WriteU32(0xFFFFFFFFu);
    if (m_blockSize != 0)
    {
        // Pads the file up to a multiple of m_blockSize with 0xFF bytes, written in pieces of at
        // most 256; e.g. block 2048 at position 5000 writes 1144 bytes to reach 6144.
        uint64_t padding = m_blockSize - m_writePosition % m_blockSize;
        uint8_t fill[256];
        std::memset(fill, 0xFF, sizeof(fill));
        while (ok && padding > 0)
        {
            uint32_t piece = padding > sizeof(fill) ? uint32_t(sizeof(fill)) : uint32_t(padding);
            ok = WriteBytes(fill, piece);
            padding -= piece;
        }
    }
    Log::Out() << "Archive complete, closing.\n";
    // A failed commit is logged only when no earlier write already logged a failure.
    if (!m_archive->Commit())
    {
        if (!m_writeFailed)
            Log::Error() << "Failed to write archive '" << m_path << "'.\n";
        m_writeFailed = true;
    }
    return ok && !m_writeFailed;
}

// Index -----------------------------------------------------------------------

bool ArchiveFile::LoadIndex(const char* path)
{
    // The entries are cleared before anything is read, so a failed load leaves the archive with no
    // entries.
    ClearEntries();
    Log::Out() << "[V] Loading archive index '" << TextOf(path) << "'...\n";
    nArray<char> text;
    nMetaFile document;
    if (!path || !GetFileSystem()->LoadFile(text, path, true) ||
        !nMetaFile::Parse(text.GetData(), int(text.GetCount()), document))
        return false;

    nMetaTag* index = nullptr;
    // Only the first root named "Index" is used.
    for (auto* node = document.GetRoots().GetHead(); node && !index; node = node->next)
    {
        if (node->value && node->value->GetName() == "Index")
            index = node->value;
    }
    if (!index)
    {
        Log::Error() << "No archive index tag found in '" << path << "'.\n";
        return false;
    }

    // Entries are checked against the file's size only when an archive is open for reading;
    // otherwise -1 limits the check to the field ranges.
    const int64_t size = m_archive && !m_writable ? int64_t(m_archive->GetSize()) : -1;
    // A child of the wrong type counts as missing, making the entry incomplete.
    auto child = [](nMetaTag* tag, const char* name, int type) -> nMetaTag* {
        nMetaTag* found = tag->FindChild(nString(name));
        return found && found->GetType() == type ? found : nullptr;
    };
    for (auto* node = index->GetChildren().GetHead(); node; node = node->next)
    {
        nMetaTag* tag = node->value;
        if (!(tag->GetName() == "Entry"))
        {
            Log::Warning() << "Unexpected tag <" << tag->GetName() << "> in <Index>.\n";
            continue;
        }
        nMetaTag* id = child(tag, "ID", nVariant::TypeString);
        nMetaTag* compressedLength = child(tag, "CompLen", nVariant::TypeInt);
        nMetaTag* length = child(tag, "Len", nVariant::TypeInt);
        nMetaTag* method = child(tag, "Method", nVariant::TypeString);
        nMetaTag* offset = child(tag, "Offset", nVariant::TypeInt);
        int methodValue = -1;
        if (method)
        {
            if (std::strcmp(method->GetValue().GetText(), "Raw") == 0)
                methodValue = ArchiveEntry::MethodRaw;
            else if (std::strcmp(method->GetValue().GetText(), "Zlib") == 0)
                methodValue = ArchiveEntry::MethodZlib;
        }
        ArchiveEntry probe;
        if (id && compressedLength && length && offset && methodValue >= 0)
        {
            probe.method = uint8_t(methodValue);
            compressedLength->GetValue().GetInt(probe.compressedLength);
            length->GetValue().GetInt(probe.length);
            offset->GetValue().GetInt(probe.offset);
        }
        // An unknown method has no way to be served; it counts as incomplete.
        if (!id || !compressedLength || !length || !offset || methodValue < 0)
        {
            Log::Error() << "Incomplete index entry.\n";
            continue;
        }
        const char* name = id->GetValue().GetText();
        // A bad entry is skipped with a log line; the rest of the index still loads and the call
        // returns true.
        if (!IsPlausible(probe, size))
        {
            Log::Error() << "Index entry '" << name << "' does not fit the archive.\n";
            continue;
        }
        if (!AppendEntry(name, int(std::strlen(name)), probe.method, probe.offset, probe.length,
                         probe.compressedLength))
            Log::Error() << "Failed to allocate new archive index entry.\n";
    }
    Log::Out() << "[V] Done, found " << int(m_entries.GetCount()) << " entries.\n";
    return true;
}

bool ArchiveFile::WriteIndex(const char* path)
{
    if (!path)
        return false;
    nMetaFile document;
    nMetaTag* index = document.AddRoot("Index");
    if (!index)
        return false;
    for (auto* node = m_entries.GetHead(); node; node = node->next)
    {
        const ArchiveEntry* entry = node->value;
        // NML strings have no escapes: such a name would not read back.
        const char* name = TextOf(entry->name.GetText());
        // One such name fails the whole index, so no partial index is written.
        if (std::strpbrk(name, "\"\\"))
        {
            Log::Error() << "Cannot index '" << name << "': quotes and backslashes do not fit an NML string.\n";
            return false;
        }
        nMetaTag* tag = index->AddChild("Entry");
        if (!tag)
            return false;
        tag->AddChild("ID", TextOf(entry->name.GetText()));
        tag->AddChild("CompLen", int(entry->compressedLength));
        tag->AddChild("Len", int(entry->length));
        tag->AddChild("Offset", int(entry->offset));
        // An entry with any other method gets no Method child, so LoadIndex would skip it as
        // incomplete.
        if (entry->method == ArchiveEntry::MethodRaw)
            tag->AddChild("Method", "Raw");
        else if (entry->method == ArchiveEntry::MethodZlib)
            tag->AddChild("Method", "Zlib");
    }
    std::string text;
    if (!nMetaFile::Write(text, document))
        return false;
    nArray<char> data;
    if (!data.Resize(uint32_t(text.size())))
        return false;
    if (!text.empty())
        std::memcpy(data.GetData(), text.data(), text.size());
    // The text is copied into an nArray because SaveFile takes one.
    return GetFileSystem()->SaveFile(data, path);
}
} // namespace Bv
