#pragma once

namespace Bv {
namespace IO {
class FileSystem;
}
} // namespace Bv

// Everything the resource library registers, in one call: the picture
// codecs and the file system path-based picture loads read through. Null
// leaves the codecs and clears the file system (tests, process exit).
void InstallResourceServices(Bv::IO::FileSystem* files);
