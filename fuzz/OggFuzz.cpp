// Feeds arbitrary bytes to the Ogg Vorbis stream: open from a memory file,
// read to the end, seek, read again. A hang is a finding as much as a crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "audio/OGGSampleReader.h"
#include "audio/nOGGStream.h"
#include "audio/nSample.h"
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

void Drain(nOGGStream& stream, std::vector<uint8_t>& buffer)
{
    // Each read that brings bytes consumes input, so this ends; the bound
    // only keeps a slow input from stalling the run.
    for (int i = 0; i < 4000 && stream.Read(buffer.data()) > 0; ++i)
    {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size > (1u << 20))
        return 0;
    nSample sample;
    ReadOGGSample(data, size, "direct", sample);

    if (Bv::IO::Handle* file = setup.memory->Open("input", Bv::IO::OpenWrite))
    {
        file->Write(data, int32_t(size));
        delete file;
    }
    nOGGStream stream;
    if (!stream.Open(setup.fileSystem, "@fuzz/input"))
        return 0;
    std::vector<uint8_t> buffer(size_t(stream.GetBufferSize() > 0 ? stream.GetBufferSize() : 1));
    Drain(stream, buffer);
    stream.IsEOF();
    for (int32_t ms : {0, 30, 700})
    {
        stream.Seek(ms);
        Drain(stream, buffer);
    }
    return 0;
}
