// libFuzzer target for the archive reader: the input is served as an archive
// file from memory; every listed entry is opened through the driver, read
// whole and sought around, and the index written from the listing must load
// back to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "core/Log.h"
#include "platform/ArchiveFile.h"
#include "platform/io/Archive.h"
#include "platform/io/FileSystem.h"
#include "platform/io/Memory.h"

namespace {

struct Setup
{
    Setup()
    {
        Bv::Log::SetCurrent(&log);
        memory = new Bv::IO::Memory();
        fileSystem.Mount(memory, "@fuzz/");
    }
    Fuzz::QuietLog log;
    Bv::IO::FileSystem fileSystem;
    Bv::IO::Memory* memory;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size > (1u << 20))
        return 0;
    Bv::IO::Handle* out = setup.fileSystem.Open("@fuzz/in.bva", Bv::IO::OpenWrite);
    if (!out)
        return 0;
    if (size)
        out->Write(data, int32_t(size));
    delete out;

    auto* driver = new Bv::IO::Archive("@fuzz/in.bva", &setup.fileSystem);
    driver->AddRef();
    Bv::ArchiveFile& archive = driver->GetArchiveFile();
    uint32_t listed = 0;
    for (auto* node = archive.GetEntries().GetHead(); node; node = node->next)
    {
        const Bv::ArchiveEntry& entry = *node->value;
        // Whatever the scan accepted fits the file it came from.
        if (int64_t(entry.offset) + entry.GetStoredLength() > int64_t(size) || entry.length < 0)
            std::abort();
        ++listed;
        Bv::IO::Handle* handle = driver->Open(entry.name.GetText(), Bv::IO::OpenRead);
        if (!handle)
            continue;
        // Of two entries with one name, the first is served.
        const int32_t length = archive.FindEntry(entry.name.GetText())->length;
        if (handle->GetSize() != length)
            std::abort();
        char buffer[64];
        while (handle->Read(buffer, sizeof(buffer)) > 0)
        {
        }
        handle->Seek(-1, Bv::IO::SeekEnd);
        if (length > 0 && handle->Tell() != length - 1)
            std::abort();
        delete handle;
    }

    if (driver->IsConnected() && archive.WriteIndex("@fuzz/in.idx"))
    {
        Bv::ArchiveFile again(&setup.fileSystem);
        if (!again.Open("@fuzz/in.bva") || !again.LoadIndex("@fuzz/in.idx"))
            std::abort();
        if (again.GetEntryCount() != listed)
            std::abort();
    }
    driver->Release();
    setup.memory->Delete("in.idx");
    return 0;
}
