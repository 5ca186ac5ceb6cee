#pragma once
// DDS and legacy PVR files read into upload plans: formats, sizes and the
// byte range of every surface, each checked against the file's length, so
// the device side only hands the ranges to the driver. No device calls here.

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// The device's enumerants, by value: the plan is read without GL headers.
namespace nTextureEnum {
constexpr uint32_t UnsignedByte = 0x1401, UnsignedShort = 0x1403, Float = 0x1406, HalfFloat = 0x140B;
constexpr uint32_t UnsignedShort4444 = 0x8033, UnsignedShort565 = 0x8363, UnsignedInt2101010Rev = 0x8368;
constexpr uint32_t Alpha = 0x1906, RGB = 0x1907, RGBA = 0x1908, Luminance = 0x1909, LuminanceAlpha = 0x190A;
constexpr uint32_t BGR = 0x80E0, BGRA = 0x80E1;
constexpr uint32_t RGB5 = 0x8050, RGB8 = 0x8051, RGBA8 = 0x8058, RGB10A2 = 0x8059, RGBA16 = 0x805B, Alpha8 = 0x803C;
constexpr uint32_t Luminance8 = 0x8040, Luminance16 = 0x8042, Luminance8Alpha8 = 0x8045;
constexpr uint32_t RGBA32F = 0x8814, Luminance32F = 0x8818, RGBA16F = 0x881A, Luminance16F = 0x881E;
constexpr uint32_t DXT1 = 0x83F1, DXT3 = 0x83F2, DXT5 = 0x83F3;
} // namespace nTextureEnum

struct nTextureSurface
{
    uint32_t face = 0; // 0 for a 2D texture; 1..6 the cube faces +X, -X, +Y, -Y, +Z, -Z
    uint32_t level = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t offset = 0; // into the file
    uint64_t size = 0;
};

struct nTexturePlan
{
    bool compressed = false;
    bool cube = false;
    uint32_t pixelFormat = 0;
    uint32_t internalFormat = 0;
    uint32_t type = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 0; // per face
    std::vector<nTextureSurface> surfaces;
};

enum class nTextureFileResult
{
    NotThisKind, // another kind of file: the next reader may take it
    Accepted,
    Refused, // this kind, but unusable; logged with "[!] " or "[*] "
};

// maxSide: the device's largest texture side.
nTextureFileResult ReadDDSPlan(const uint8_t* data, uint64_t size, const char* path, uint32_t maxSide,
                               nTexturePlan& plan);
nTextureFileResult ReadPVRPlan(const uint8_t* data, uint64_t size, const char* path, uint32_t maxSide,
                               nTexturePlan& plan);

// Grows a vector without zero-filling what the read overwrites at once: the
// fill cost as much as reading the file.
template <class T>
struct nUninitializedAllocator : std::allocator<T>
{
    template <class U>
    struct rebind
    {
        using other = nUninitializedAllocator<U>;
    };
    nUninitializedAllocator() = default;
    template <class U>
    nUninitializedAllocator(const nUninitializedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using nTextureFileBytes = std::vector<uint8_t, nUninitializedAllocator<uint8_t>>;

// The whole file when its header is a DDS or PVR one, else only its first
// bytes (the readers decline them), so pictures are not read twice. False
// when the file cannot be opened.
bool ReadTextureFileBytes(const char* path, nTextureFileBytes& bytes);
