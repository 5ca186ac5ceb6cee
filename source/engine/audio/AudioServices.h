#pragma once

namespace Bv {
namespace IO {
class FileSystem;
}
} // namespace Bv

// Everything the audio library registers: the file system the OpenAL worker
// reads sounds and streams through. Null clears it.
void InstallAudioServices(Bv::IO::FileSystem* files);
