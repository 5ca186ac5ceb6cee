#pragma once

#include <cstdint>
#include <vector>

class nPicture;

namespace Bv {
namespace IO {
class Handle;
class FileSystem;
} // namespace IO

// Decodes an open file into a picture and may encode a picture into one.
class PictureCodec
{
public:
    // Rewinds the file first; true only when this codec decoded the file.
    // A failed load leaves the picture as it was.
    virtual bool Load(IO::Handle& file, nPicture& picture) = 0;
    virtual bool Save(IO::Handle& file, const nPicture& picture);
    virtual const char* GetShortName() const = 0;
    virtual const char* GetDescription() const = 0;
    virtual uint32_t GetCapabilities() const = 0;
    virtual ~PictureCodec() = default;
};

} // namespace Bv

// The JPEG codec first, then the general decoder.
void RegisterPictureCodecs();
// Takes ownership on success; false (the caller keeps the codec) when a codec
// of that short name is registered already.
bool RegisterPictureCodec(Bv::PictureCodec* codec);
// Deletes every registered codec (process exit, tests).
void UnregisterPictureCodecs();
Bv::PictureCodec* FindPictureCodec(const char* shortName);

// The file system that path-based loads and saves go through; program entry
// installs the platform's. Null makes path-based calls fail.
void SetPictureFileSystem(Bv::IO::FileSystem* fileSystem);
Bv::IO::FileSystem* GetPictureFileSystem();

bool LoadPictureFile(const char* path, nPicture& picture);
bool LoadPictureFile(Bv::IO::FileSystem& fileSystem, const char* path, nPicture& picture);
bool SavePictureFile(const char* shortName, const nPicture& picture, const char* path);
bool SavePictureFile(Bv::IO::FileSystem& fileSystem, const char* shortName, const nPicture& picture, const char* path);

// Reads the whole remaining file from the start; false on a short read, a
// dead driver or a file above 2^31 bytes.
bool ReadWholePictureFile(Bv::IO::Handle& file, std::vector<uint8_t>& out);
// Whether a file of fileBytes bytes may decode into width x height RGBA8
// pixels: within the picture size limits (otherwise the allocation-failure
// line), and at most MaxPictureExpansion bytes of pixels per byte of file
// (otherwise a line saying the file is too small). Real compression stays far
// below that ratio; the check stops a few header bytes from asking for
// gigabytes that a decoder would fill from missing data.
constexpr uint64_t MaxPictureExpansion = 65536;
bool DecodedSizeAllowed(int64_t width, int64_t height, uint64_t fileBytes);
// Writes every byte and completes the write; false otherwise.
bool WritePictureBytes(Bv::IO::Handle& file, const uint8_t* data, uint64_t size);
