// Feeds arbitrary bytes to the sample readers: WAV, then Ogg Vorbis, as
// loading a sound does, through a memory file.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "audio/WAVSampleReader.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size > (1u << 22))
        return 0;
    nSample direct;
    ReadWAVSample(data, size, "direct", direct);
    if (Bv::IO::Handle* file = setup.memory->Open("input", Bv::IO::OpenWrite))
    {
        file->Write(data, int32_t(size));
        delete file;
    }
    nSample loaded;
    loaded.Load(setup.fileSystem, "@fuzz/input");
    return 0;
}
