/*
 * Keeps the process-wide list of picture codecs and the file system that path-based loads and
 * saves use, plus byte helpers the codecs share. A load opens the path and offers the handle to
 * each registered codec in registration order until one accepts, so that order decides which codec
 * wins when more than one can read a file. A save looks a codec up by short name and lets it
 * write. RegisterPictureCodecs fills the list and UnregisterPictureCodecs destroys the codecs, so
 * pointers from FindPictureCodec are usable only between those calls.
 */
#include "resources/PictureCodec.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "platform/io/FileSystem.h"
#include "platform/io/Handle.h"
#include "resources/PictureJpeglibCodec.h"
#include "resources/PictureLog.h"
#include "resources/PictureSTBCodec.h"
#include "resources/nPicture.h"

namespace {

// Filled at start-up before other threads exist, then only read.
std::vector<std::unique_ptr<Bv::PictureCodec>>& Registry()
{
    // A function-local static, built on first use; its unique_ptrs delete each codec when the list
    // is cleared or at exit.
    static std::vector<std::unique_ptr<Bv::PictureCodec>> codecs;
    return codecs;
}

// Atomic so that installing a file system and reading it need no lock; the pointer is not owned
// here.
std::atomic<Bv::IO::FileSystem*> g_fileSystem{nullptr};

} // namespace

// Default for decode-only codecs: saving always fails.
bool Bv::PictureCodec::Save(IO::Handle&, const nPicture&)
{
    return false;
}

void RegisterPictureCodecs()
{
    PictureLogInfo("Beginning picture I/O codec registration sequence...");
    // This order is the order LoadPictureFile tries them, so JPEG files reach the jpeglib codec
    // before the general decoder.
    Bv::PictureCodec* codecs[] = {new Bv::PictureJpeglibCodec(), new Bv::PictureSTBCodec()};
    // A codec refused as a duplicate is still owned here, so it is deleted.
    for (Bv::PictureCodec* codec : codecs)
        if (!RegisterPictureCodec(codec))
            delete codec;
}

bool RegisterPictureCodec(Bv::PictureCodec* codec)
{
    // Short names stay unique: a null codec or a repeated name is refused without taking
    // ownership.
    if (!codec || FindPictureCodec(codec->GetShortName()))
        return false;
    Registry().emplace_back(codec);
    Bv::Log::Out() << "Codec '" << codec->GetShortName() << "' registered successfully.\n";
    return true;
}

void UnregisterPictureCodecs()
{
    Registry().clear();
}

Bv::PictureCodec* FindPictureCodec(const char* shortName)
{
    if (!shortName)
        return nullptr;
    // Exact, case-sensitive match; the first hit is returned.
    for (const auto& codec : Registry())
        if (std::strcmp(codec->GetShortName(), shortName) == 0)
            return codec.get();
    return nullptr;
}

void SetPictureFileSystem(Bv::IO::FileSystem* fileSystem)
{
    g_fileSystem.store(fileSystem);
}

Bv::IO::FileSystem* GetPictureFileSystem()
{
    return g_fileSystem.load();
}

bool LoadPictureFile(const char* path, nPicture& picture)
{
    Bv::IO::FileSystem* fs = GetPictureFileSystem();
    return fs && LoadPictureFile(*fs, path, picture);
}

bool LoadPictureFile(Bv::IO::FileSystem& fileSystem, const char* path, nPicture& picture)
{
    Bv::IO::Handle* file = fileSystem.Open(path, Bv::IO::OpenRead);
    if (!file)
        return false;
    // Set before decoding because the STB codec reads the name to choose its TGA path; a failed
    // load still leaves this name on the picture.
    picture.SetName(path);
    bool loaded = false;
    for (const auto& codec : Registry())
        if (codec->Load(*file, picture))
        {
            loaded = true;
            break;
        }
    // The handle is owned here and deleted on every path after a successful open.
    delete file;
    return loaded;
}

bool SavePictureFile(const char* shortName, const nPicture& picture, const char* path)
{
    Bv::IO::FileSystem* fs = GetPictureFileSystem();
    return fs && SavePictureFile(*fs, shortName, picture, path);
}

bool SavePictureFile(Bv::IO::FileSystem& fileSystem, const char* shortName, const nPicture& picture, const char* path)
{
    Bv::PictureCodec* codec = FindPictureCodec(shortName);
    if (!codec)
        return false;
    Bv::IO::Handle* file = fileSystem.Open(path, Bv::IO::OpenWrite);
    if (!file)
        return false;
    const bool saved = codec->Save(*file, picture);
    delete file;
    return saved;
}

bool ReadWholePictureFile(Bv::IO::Handle& file, std::vector<uint8_t>& out)
{
    out.clear();
    if (!file.IsDriverAlive())
        return false;
    // GetSize returns int32_t, so larger files cannot be described; an empty file also fails.
    const int32_t size = file.GetSize();
    if (size <= 0)
        return false;
    file.Rewind();
    out.resize(size_t(size));
    return file.Read(out.data(), size) == size;
}

bool DecodedSizeAllowed(int64_t width, int64_t height, uint64_t fileBytes)
{
    // Width and height are range-checked before any cast; the log call clamps them, so a negative
    // width logs as 0.
    if (width <= 0 || height <= 0 || width > UINT32_MAX || height > UINT32_MAX ||
        !nPicture::FitsMaxBytes(uint64_t(width), uint64_t(height), 4))
    {
        nPicture::LogAllocationFailure(uint32_t(std::clamp<int64_t>(width, 0, UINT32_MAX)),
                                       uint32_t(std::clamp<int64_t>(height, 0, UINT32_MAX)), 32);
        return false;
    }
    // Example: 10000 x 10000 pixels is 400,000,000 bytes, and dividing by 65536 gives 6103, so a
    // file under 6103 bytes is refused.
    if (uint64_t(width) * uint64_t(height) * 4 / MaxPictureExpansion > fileBytes)
    {
        Bv::Log::Error() << "Picture file of " << uint32_t(std::min<uint64_t>(fileBytes, UINT32_MAX))
                         << " bytes is too small for " << uint32_t(width) << "x" << uint32_t(height) << " pixels.\n";
        return false;
    }
    return true;
}

bool WritePictureBytes(Bv::IO::Handle& file, const uint8_t* data, uint64_t size)
{
    uint64_t done = 0;
    while (done < size)
    {
        // Chunks of at most 2^30 bytes keep each count within int32_t; 3 GiB goes out as three
        // chunks.
        const int32_t chunk = int32_t(std::min<uint64_t>(size - done, 1u << 30));
        if (file.Write(data + done, chunk) != chunk)
            return false;
        done += uint64_t(chunk);
    }
    // Commit runs only after every chunk has been written in full.
    return file.Commit();
}
