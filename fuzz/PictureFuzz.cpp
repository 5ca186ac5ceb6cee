// Feeds arbitrary bytes to every picture reader: the registered codecs (JPEG,
// then the general decoder) through a memory file, and the TGA reader.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "core/Log.h"
#include "platform/io/FileSystem.h"
#include "platform/io/Memory.h"
#include "resources/PictureCodec.h"
#include "resources/PictureTGA.h"
#include "resources/nPicture.h"

namespace {

struct Setup
{
    Setup()
    {
        Bv::Log::SetCurrent(&log);
        RegisterPictureCodecs();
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
    if (size > (1u << 24))
        return 0;
    if (Bv::IO::Handle* file = setup.memory->Open("input", Bv::IO::OpenWrite))
    {
        file->Write(data, int32_t(size));
        delete file;
    }
    nPicture picture;
    if (LoadPictureFile(setup.fileSystem, "@fuzz/input", picture) && picture.GetByteSize() == 0)
        __builtin_trap();
    nPicture tga;
    if (DecodePictureTGA(data, size, tga) && tga.GetByteSize() != uint64_t(tga.GetWidth()) * tga.GetHeight() * 4)
        __builtin_trap();
    return 0;
}
