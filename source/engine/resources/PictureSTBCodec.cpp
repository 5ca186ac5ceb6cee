#include "resources/PictureSTBCodec.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

#include <stb_image.h>

#include "platform/io/Handle.h"
#include "resources/PictureLog.h"
#include "resources/PictureTGA.h"
#include "resources/nPicture.h"

namespace {

int StbRead(void* user, char* data, int size)
{
    Bv::IO::Handle* file = static_cast<Bv::IO::Handle*>(user);
    const int32_t read = file->Read(data, size);
    return read > 0 ? read : 0;
}

void StbSkip(void* user, int n)
{
    static_cast<Bv::IO::Handle*>(user)->Seek(n, Bv::IO::SeekCurrent);
}

int StbEof(void* user)
{
    return static_cast<Bv::IO::Handle*>(user)->IsAtEnd() ? 1 : 0;
}

const stbi_io_callbacks kCallbacks = {StbRead, StbSkip, StbEof};

// Hands decoded RGBA bytes to the picture; the decoder's buffer is freed.
bool Adopt(stbi_uc* decoded, int width, int height, nPicture& picture)
{
    if (!decoded)
        return false;
    bool ok = false;
    if (width > 0 && height > 0)
    {
        uint8_t* pixels = picture.AllocPixelBuffer(uint32_t(width), uint32_t(height), 32);
        if (pixels)
        {
            std::memcpy(pixels, decoded, size_t(width) * size_t(height) * 4);
            picture.AttachBuffer(pixels, uint32_t(width), uint32_t(height), nPictureFormat::RGBA8, true);
            ok = true;
        }
    }
    stbi_image_free(decoded);
    return ok;
}

bool NamedTGA(const char* name)
{
    const size_t length = name ? std::strlen(name) : 0;
    return length >= 4 && strcasecmp(name + length - 4, ".tga") == 0;
}

// stb_image fills what a TGA file lacks with zeros and never says so; the
// engine's own reader would refuse such a file. The picture still loads as
// stb gives it (stored content may rely on that), with a line naming it.
// Grey run-length files (type 11), which only stb reads, are not judged.
void ReportLooseTGA(const char* name, const std::vector<uint8_t>& bytes)
{
    if (bytes.size() > 2 && bytes[2] == 11)
        return;
    const char* refusal = CheckPictureTGA(bytes.data(), bytes.size());
    if (!refusal)
        return;
    std::string cause(refusal);
    while (!cause.empty() && (cause.back() == '\n' || cause.back() == '.'))
        cause.pop_back();
    Bv::Log::Warning() << "Picture '" << name << "' is a truncated or inconsistent TGA file (" << cause.c_str()
                       << "): loaded as decoded.\n";
}

} // namespace

namespace Bv {

bool PictureSTBCodec::Load(IO::Handle& file, nPicture& picture)
{
    if (!file.IsDriverAlive())
        return false;
    // Look at the size first so that huge pictures are refused before the
    // decoder allocates for them.
    file.Rewind();
    int width = 0, height = 0, components = 0;
    if (!stbi_info_from_callbacks(&kCallbacks, &file, &width, &height, &components))
        return false;
    const int32_t fileSize = file.GetSize();
    if (!DecodedSizeAllowed(width, height, uint64_t(std::max<int32_t>(fileSize, 0))))
        return false;
    const char* name = picture.GetName().GetText();
    if (NamedTGA(name))
    {
        // Read once: the decoder and the check share the bytes.
        std::vector<uint8_t> bytes;
        if (!ReadWholePictureFile(file, bytes))
            return false;
        stbi_uc* decoded = stbi_load_from_memory(bytes.data(), int(bytes.size()), &width, &height, &components, 4);
        if (!Adopt(decoded, width, height, picture))
            return false;
        ReportLooseTGA(name, bytes);
        return true;
    }
    file.Rewind();
    stbi_uc* decoded = stbi_load_from_callbacks(&kCallbacks, &file, &width, &height, &components, 4);
    return Adopt(decoded, width, height, picture);
}

bool PictureSTBCodec::Decode(const uint8_t* data, size_t size, nPicture& picture)
{
    if (!data || size == 0 || size > size_t(INT_MAX))
        return false;
    int width = 0, height = 0, components = 0;
    if (!stbi_info_from_memory(data, int(size), &width, &height, &components))
        return false;
    if (!DecodedSizeAllowed(width, height, size))
        return false;
    stbi_uc* decoded = stbi_load_from_memory(data, int(size), &width, &height, &components, 4);
    return Adopt(decoded, width, height, picture);
}

} // namespace Bv
