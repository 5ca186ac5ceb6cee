#include "video/nTextureFilePlan.h"

#include <algorithm>
#include <cstring>

#include "core/FileAccess.h"
#include "core/Log.h"
#include "core/nByteCursor.h"

namespace {

using namespace nTextureEnum;

struct Format
{
    uint32_t pixel, internal, type, unit; // unit: bytes per pixel, or per 4 x 4 block when compressed
    bool compressed;
};

bool DDSFormat(uint32_t pixelFlags, uint32_t fourCC, uint32_t bits, Format& out)
{
    if (pixelFlags & 0x4)
    {
        switch (fourCC)
        {
        case 20: out = {BGR, RGB8, UnsignedByte, 3, false}; return true;
        case 21: out = {BGRA, RGBA8, UnsignedByte, 4, false}; return true;
        // X8R8G8B8 and X8B8G8R8: bytes in memory order, the unused one last.
        case 22: out = {BGRA, RGB8, UnsignedByte, 4, false}; return true;
        case 23: out = {RGB, RGB5, UnsignedShort565, 2, false}; return true;
        case 28: out = {Alpha, Alpha8, UnsignedByte, 1, false}; return true;
        case 31: out = {RGBA, RGB10A2, UnsignedInt2101010Rev, 4, false}; return true;
        case 32: out = {RGBA, RGBA8, UnsignedByte, 4, false}; return true;
        case 33: out = {RGBA, RGB8, UnsignedByte, 4, false}; return true;
        case 35: out = {BGRA, RGB10A2, UnsignedInt2101010Rev, 4, false}; return true;
        case 36: out = {RGBA, RGBA16, UnsignedShort, 8, false}; return true;
        case 50: out = {Luminance, Luminance8, UnsignedByte, 1, false}; return true;
        case 51: out = {LuminanceAlpha, Luminance8Alpha8, UnsignedByte, 2, false}; return true;
        case 81: out = {Luminance, Luminance16, UnsignedShort, 2, false}; return true;
        case 111: out = {Luminance, Luminance16F, HalfFloat, 2, false}; return true;
        case 113: out = {RGBA, RGBA16F, HalfFloat, 8, false}; return true;
        case 114: out = {Luminance, Luminance32F, Float, 4, false}; return true;
        case 116: out = {RGBA, RGBA32F, Float, 16, false}; return true;
        default: break;
        }
        char code[5] = {};
        std::memcpy(code, &fourCC, 4);
        if (!std::strcmp(code, "DXT1"))
            out = {0, DXT1, 0, 8, true};
        else if (!std::strcmp(code, "DXT2") || !std::strcmp(code, "DXT3"))
            out = {0, DXT3, 0, 16, true};
        else if (!std::strcmp(code, "DXT4") || !std::strcmp(code, "DXT5"))
            out = {0, DXT5, 0, 16, true};
        else
            return false;
        return true;
    }
    if (pixelFlags == 0x41 && bits == 32)
        out = {BGRA, RGBA8, UnsignedByte, 4, false};
    else if (pixelFlags == 0x40 && bits == 32)
        out = {BGRA, RGB8, UnsignedByte, 4, false}; // the fourth byte is unused, not alpha
    else if (pixelFlags == 0x40 && bits == 24)
        out = {BGR, RGB8, UnsignedByte, 3, false};
    else if (bits == 8)
        out = {Luminance, Luminance8, UnsignedByte, 1, false};
    else
        return false;
    return true;
}

uint64_t SurfaceSize(const Format& format, uint32_t w, uint32_t h)
{
    if (format.compressed)
        return (uint64_t(w) + 3) / 4 * ((uint64_t(h) + 3) / 4) * format.unit;
    return uint64_t(w) * h * format.unit;
}

uint32_t FullChain(uint32_t w, uint32_t h)
{
    uint32_t levels = 1;
    for (uint32_t side = std::max(w, h); side > 1; side >>= 1)
        ++levels;
    return levels;
}

// No device takes more; it also keeps every size far inside 64 bits.
constexpr uint32_t kSideLimit = 65536;

nTextureFileResult Refuse(const char* kind, const char* path, const char* reason)
{
    Bv::Log::Error() << kind << " '" << path << "': " << reason << ".\n";
    return nTextureFileResult::Refused;
}

} // namespace

nTextureFileResult ReadDDSPlan(const uint8_t* data, uint64_t size, const char* path, uint32_t maxSide,
                               nTexturePlan& plan)
{
    plan = nTexturePlan();
    path = path ? path : "";
    if (!data || size < 4 || std::memcmp(data, "DDS ", 4) != 0)
    {
        Bv::Log::Out() << "[V] Invalid DDS header.\n";
        return nTextureFileResult::NotThisKind;
    }
    if (size < 128)
        return Refuse("DDS", path, "the header is cut short");
    // The header's fields in file order; the ones the plan does not need
    // (size, pitch, depth, reserved words, channel masks) are stepped over.
    nByteCursor header(data, size);
    uint32_t flags = 0, height = 0, width = 0, mipCount = 0, pixelFlags = 0, fourCC = 0, bits = 0, caps = 0, caps2 = 0;
    header.Skip(8);
    header.ReadU32(flags);
    header.ReadU32(height);
    header.ReadU32(width);
    header.Skip(8);
    header.ReadU32(mipCount);
    header.Skip(48);
    header.ReadU32(pixelFlags);
    header.ReadU32(fourCC);
    header.ReadU32(bits);
    header.Skip(16);
    header.ReadU32(caps);
    header.ReadU32(caps2);
    Format format{};
    if (!DDSFormat(pixelFlags, fourCC, bits, format))
        return Refuse("DDS", path, "unsupported pixel format");
    maxSide = std::min(maxSide, kSideLimit);
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        return Refuse("DDS", path, "side outside the device's range");
    const bool cube = (caps & 0x8) && (caps2 & 0x200);
    if (cube && width != height)
        return Refuse("DDS", path, "cube faces are not square");
    const uint32_t levels = (flags & 0x20000) ? std::clamp(mipCount, 1u, FullChain(width, height)) : 1u;
    if (cube)
        Bv::Log::Out() << "DDS '" << path << "' is a cube map.\n";
    else
        Bv::Log::Out() << "DDS '" << path << "' has " << levels << " mip-level(s).\n";

    plan.compressed = format.compressed;
    plan.cube = cube;
    plan.pixelFormat = format.pixel;
    plan.internalFormat = format.internal;
    plan.type = format.type;
    plan.width = width;
    plan.height = height;
    plan.levels = cube ? 1 : levels;

    uint64_t offset = 128;
    const uint32_t faceCount = cube ? 6 : 1;
    for (uint32_t face = 0; face < faceCount; ++face)
    {
        if (cube && !(caps2 & (0x400u << face)))
            continue;
        uint32_t w = width;
        uint32_t h = height;
        for (uint32_t level = 0; level < levels; ++level)
        {
            const uint64_t bytes = SurfaceSize(format, w, h);
            if (bytes > size - offset)
            {
                plan.surfaces.clear();
                return Refuse("DDS", path, "the surface data is cut short");
            }
            // A cube face keeps its first level; the others are stepped over
            // so the next face is read at its true offset.
            if (!cube || level == 0)
                plan.surfaces.push_back({cube ? face + 1 : 0, level, w, h, offset, bytes});
            offset += bytes;
            w = std::max(w / 2, 1u);
            h = std::max(h / 2, 1u);
        }
    }
    if (plan.surfaces.empty())
        return Refuse("DDS", path, "a cube map without faces");
    return nTextureFileResult::Accepted;
}

nTextureFileResult ReadPVRPlan(const uint8_t* data, uint64_t size, const char* path, uint32_t maxSide,
                               nTexturePlan& plan)
{
    plan = nTexturePlan();
    path = path ? path : "";
    // The tag is read with the whole header: a file cut inside it is not
    // taken for one whose missing words were read.
    if (!data || size < 52 || std::memcmp(data + 44, "PVR!", 4) != 0)
    {
        Bv::Log::Out() << "[V] Invalid PVR header.\n";
        return nTextureFileResult::NotThisKind;
    }
    nByteCursor header(data, size);
    uint32_t length = 0, height = 0, width = 0, mipCount = 0, flags = 0, dataSize = 0;
    header.ReadU32(length);
    header.ReadU32(height);
    header.ReadU32(width);
    header.ReadU32(mipCount);
    header.ReadU32(flags);
    header.ReadU32(dataSize);
    const uint32_t pixelType = flags & 0xFF;
    Bv::Log::Out() << "[V] PVR header: length = " << length << ", w = " << width << ", h = " << height
                   << ", mipcount = " << mipCount << ".\n";
    Format format{};
    switch (pixelType)
    {
    case 0x10: Bv::Log::Out() << "[V] Format: OGL4444.\n"; format = {RGBA, RGBA, UnsignedShort4444, 2, false}; break;
    case 0x12: Bv::Log::Out() << "[V] Format: OGL8888.\n"; format = {RGBA, RGBA, UnsignedByte, 4, false}; break;
    case 0x13: Bv::Log::Out() << "[V] Format: OGL565.\n"; format = {RGB, RGB, UnsignedShort565, 2, false}; break;
    case 0x15: Bv::Log::Out() << "[V] Format: OGL888.\n"; format = {RGB, RGB, UnsignedByte, 3, false}; break;
    default:
        // Refused, not taken as a loaded texture without an image: that
        // would report a file nothing could be drawn from as a success.
        Bv::Log::Warning() << "Unsupported PVR format mask (" << pixelType << ").\n";
        return nTextureFileResult::Refused;
    }
    // Likewise a file without surface data, or with sides no device takes
    // (0 would upload nothing, a huge one overflow its level sizes).
    if (dataSize == 0)
        return Refuse("PVR", path, "no surface data");
    maxSide = std::min(maxSide, kSideLimit);
    if (width < 1 || height < 1 || width > maxSide || height > maxSide)
        return Refuse("PVR", path, "side outside the device's range");
    plan.pixelFormat = format.pixel;
    plan.internalFormat = format.internal;
    plan.type = format.type;
    plan.width = width;
    plan.height = height;

    // Levels until the data size is read, the full chain is done or the
    // file ends: never more 1 x 1 levels than the chain has, and never a
    // level past the file's end, whose bytes the file does not hold.
    const uint64_t end = std::min<uint64_t>(size, 52 + uint64_t(dataSize));
    uint64_t offset = 52;
    uint32_t w = width;
    uint32_t h = height;
    const uint32_t chain = FullChain(width, height);
    for (uint32_t level = 0; level < chain && offset < end; ++level)
    {
        const uint64_t bytes = SurfaceSize(format, w, h);
        if (bytes > end - offset)
            break;
        plan.surfaces.push_back({0, level, w, h, offset, bytes});
        Bv::Log::Out() << "[V] Mip " << level << " size: " << uint32_t(bytes) << ".\n";
        offset += bytes;
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    if (plan.surfaces.empty())
        return Refuse("PVR", path, "the surface data is cut short");
    plan.levels = uint32_t(plan.surfaces.size());
    return nTextureFileResult::Accepted;
}

bool ReadTextureFileBytes(const char* path, nTextureFileBytes& bytes)
{
    Bv::FileAccess* files = Bv::FileAccess::GetCurrent();
    Bv::FileAccess::Handle file = files->Open(path, Bv::FileAccess::ModeRead);
    if (!file)
        return false;
    uint8_t header[52] = {};
    const int64_t got = std::max<int64_t>(files->Read(file, header, sizeof header), 0);
    bytes.assign(header, header + got);
    const bool dds = got >= 4 && std::memcmp(header, "DDS ", 4) == 0;
    const bool pvr = got >= 48 && std::memcmp(header + 44, "PVR!", 4) == 0;
    const int64_t size = files->GetSize(file);
    if ((dds || pvr) && size > got)
    {
        bytes.resize(size_t(size));
        const int64_t rest = size - got;
        if (files->Read(file, bytes.data() + got, rest) != rest)
            bytes.resize(size_t(got)); // the reader reports the cut file
    }
    files->Close(file);
    return true;
}
