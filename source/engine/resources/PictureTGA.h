#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class nPicture;

namespace Bv {
namespace IO {
class Handle;
class FileSystem;
} // namespace IO
} // namespace Bv

// TGA files: the engine's own writer (uncompressed true-colour, top-left
// origin) and a reader of colour-mapped, true-colour and grey files, plain or
// run-length encoded. Pictures are read into BGRA8.
bool SavePictureTGA(const nPicture& picture, const char* path);
bool SavePictureTGA(Bv::IO::FileSystem& fileSystem, const nPicture& picture, const char* path);
bool LoadPictureTGA(Bv::IO::Handle& file, nPicture& picture);

// The same on memory: the encoded file, and decoding from bytes.
bool EncodePictureTGA(const nPicture& picture, std::vector<uint8_t>& out);
bool DecodePictureTGA(const uint8_t* data, size_t size, nPicture& picture);
// Why the reader above refuses the file (the text of its error line, without
// the level), or null when it reads it; logs nothing and makes no picture.
const char* CheckPictureTGA(const uint8_t* data, size_t size);
