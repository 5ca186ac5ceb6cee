/*
 * Keeps a picture's pixel store, which is either owned through ownedPixels (freed by the virtual
 * FreeBuffer) or borrowed and marked BufferNotOwned, and changes it in place. Alloc, AttachBuffer,
 * Copy and the conversions all go through ReleaseOwned, so an owned store is given back before
 * buffer is replaced. Integer pixels are read and written a whole pixel at a time through
 * ReadPixel and WritePixel, and channels are expanded to 8 bits through the format's masks and
 * shifts. Every step that changes pixels or their layout sets checksum to 0, and ComputeChecksum
 * fills it again.
 */
#include "resources/nPicture.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "resources/PictureLog.h"

namespace {

// Pixel values are assembled least significant byte first whatever the host.
inline uint32_t ReadPixel(const uint8_t* p, uint32_t bytes)
{
    // Example: the bytes 0x11, 0x22, 0x33 with bytes 3 give 0x332211.
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

inline void WritePixel(uint8_t* p, uint32_t bytes, uint32_t v)
{
    for (uint32_t i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

inline uint32_t ExtractChannel(uint32_t value, uint32_t mask, uint32_t shift)
{
    // A shift of 32 or more marks a channel the format lacks; it reads as 0 rather than shifting
    // past the word.
    return shift >= 32 ? 0u : (value & mask) >> shift;
}

// Channel value at 8 bits: expansion fills low bits with zeros.
inline uint32_t To8(uint32_t v, uint32_t bits)
{
    // Example: a 5-bit value of 31 becomes 31 << 3 = 248, not 255.
    return bits == 0 ? 0u : (v << (8 - bits)) & 0xffu;
}

inline uint32_t From8(uint32_t v8, uint32_t bits, uint32_t shift)
{
    // Example: v8 255 into 5 bits at shift 11 gives 31 << 11 = 0xF800; a missing channel
    // contributes 0.
    return (bits == 0 || shift >= 32) ? 0u : (v8 >> (8 - bits)) << shift;
}

bool IntegerDepth(uint32_t bits)
{
    // Only these depths fill 1 to 4 whole bytes that ReadPixel can assemble into one 32-bit value.
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

} // namespace

nPicture::nPicture() = default;

nPicture::nPicture(uint32_t w, uint32_t h)
{
    Alloc(w, h, nPictureFormat::RGBA8);
}

nPicture::~nPicture()
{
    ReleaseOwned();
    Reset();
}

nPicture* nPicture::Clone(const nPicture& source)
{
    nPicture* picture = new nPicture();
    picture->Copy(source);
    return picture;
}

uint8_t* nPicture::AllocBuffer(uint32_t size)
{
    // A zero-byte request asks for 1 byte, so a successful call never returns null.
    return static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
}

void nPicture::FreeBuffer(uint8_t* data)
{
    std::free(data);
}

void nPicture::ReleaseOwned()
{
    // Frees owned pixels through the deleter and forgets borrowed ones. Width, height and format
    // stay as they were, so ReleasePixels keeps the picture's description.
    ownedPixels.reset();
    buffer = nullptr;
    bufferFlags &= ~uint32_t(BufferNotOwned);
}

void nPicture::AttachBuffer(uint8_t* data, uint32_t w, uint32_t h, const nPictureFormat& f, bool owned)
{
    if (!data)
        return;
    // Attaching the store the picture already holds must not free it first; any other store
    // replaces the current one.
    if (data != buffer)
        ReleaseOwned();
    bufferFlags &= ~uint32_t(BufferNotOwned);
    checksum = 0;
    buffer = data;
    if (!owned)
    {
        // Attached again as the caller's: it is theirs to free now.
        (void)ownedPixels.release();
        bufferFlags |= BufferNotOwned;
    }
    else if (ownedPixels.get() != data)
        ownedPixels.reset(data);
    width = w;
    height = h;
    format.Set(f);
}

// Obtains the bytes for a picture of this size. Only the byte count is
// bounded: a long strip (40000 x 1) is small and a real use.
uint8_t* nPicture::AllocPixelBuffer(uint32_t w, uint32_t h, uint32_t bits, bool logFailure)
{
    uint8_t* data = nullptr;
    // bits / 8 truncates, so 12 bits count as 1 byte, and depths under 8 are refused. The size
    // checks come before the multiplication, so the uint32_t cast never drops bits.
    if (FitsMaxBytes(w, h, bits / 8u) && w > 0 && h > 0 && bits >= 8)
        data = AllocBuffer(uint32_t(uint64_t(bits / 8u) * w * h));
    if (!data && logFailure)
        LogAllocationFailure(w, h, bits);
    return data;
}

void nPicture::LogAllocationFailure(uint32_t w, uint32_t h, uint32_t bits)
{
    char text[160];
    // The first message reports the limit because the real count could wrap; the second reports
    // the exact count.
    if (!FitsMaxBytes(w, h, bits / 8u))
        std::snprintf(text, sizeof(text), "Failed to allocate picture buffer (%ux%u@%ubpp: more than %llu bytes).", w,
                      h, bits, (unsigned long long)MaxBytes);
    else
        std::snprintf(text, sizeof(text), "Failed to allocate picture buffer (%ux%u@%ubpp: %llu bytes).", w, h, bits,
                      (unsigned long long)(bits / 8u) * w * h);
    PictureLogError(text);
}

bool nPicture::Alloc(uint32_t w, uint32_t h, const nPictureFormat& f)
{
    // Same size and depth on an owned store: the buffer is kept without being cleared, so the old
    // pixels remain and only the format description changes.
    if (buffer && !(bufferFlags & BufferNotOwned) && w == width && h == height && f.bitsPerPixel == format.bitsPerPixel)
    {
        format.Set(f);
        return true;
    }
    ReleaseOwned();
    // A zero size or depth succeeds with no pixels allocated.
    if (w == 0 || h == 0 || f.bitsPerPixel == 0)
        return true;
    uint8_t* data = AllocPixelBuffer(w, h, f.bitsPerPixel, true);
    if (!data)
        return false;
    // New pixels start as all-zero bytes.
    std::memset(data, 0, size_t(uint64_t(f.bitsPerPixel / 8u) * w * h));
    ownedPixels.reset(data);
    buffer = data;
    checksum = 0;
    width = w;
    height = h;
    format.Set(f);
    return true;
}

void nPicture::Free()
{
    ReleaseOwned();
    Reset();
}

void nPicture::Reset()
{
    // Owned pixels are freed, not forgotten: dropping them here leaked them.
    ownedPixels.reset();
    buffer = nullptr;
    checksum = 0;
    width = 0;
    height = 0;
    format = nPictureFormat();
    stateFlags = 0;
    bufferFlags = 0;
}

void nPicture::ReleasePixels()
{
    ReleaseOwned();
}

bool nPicture::Copy(const nPicture& source)
{
    if (&source == this)
        return true;
    // Free drops the current pixels first. The source's name and checksum are not copied; Alloc
    // leaves checksum at 0.
    Free();
    if (source.IsSizeOnly())
    {
        SetSizeOnly(source.width, source.height);
        return true;
    }
    if (!Alloc(source.width, source.height, source.format))
        return false;
    // A source that has a size but no pixels leaves this picture with zeroed pixels of that size.
    if (buffer && source.buffer)
        std::memcpy(buffer, source.buffer, size_t(GetByteSize()));
    return true;
}

void nPicture::SetSizeOnly(uint32_t w, uint32_t h)
{
    // Free clears stateFlags, so the size-only bit is set after it.
    Free();
    stateFlags |= StateSizeOnly;
    width = w;
    height = h;
}

bool nPicture::SetFormat(const nPictureFormat& f)
{
    // Only a relabel of the same depth is allowed; the pixel bytes are not touched.
    if (f.bitsPerPixel != format.bitsPerPixel)
    {
        PictureLogError("Target format requires a data conversion, see Convert().");
        return false;
    }
    format.Set(f);
    return true;
}

bool nPicture::SwizzleChannels(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    // Each index picks which current mask (0 red, 1 green, 2 blue, 3 alpha) a channel takes, so
    // (2, 1, 0, 3) swaps red and blue. An index over 3 leaves the picture unchanged.
    if (red > 3 || green > 3 || blue > 3 || alpha > 3)
        return false;
    const uint32_t masks[4] = {format.redMask, format.greenMask, format.blueMask, format.alphaMask};
    nPictureFormat target = format;
    target.redMask = masks[red];
    target.greenMask = masks[green];
    target.blueMask = masks[blue];
    target.alphaMask = masks[alpha];
    return Convert(target);
}

void nPicture::Invert(bool red, bool green, bool blue, bool alpha)
{
    if (!Is32BitWithPixels() || !(red || green || blue || alpha))
        return;
    // Only channels that exist and sit on a whole byte are touched; an absent
    // channel (shift 32) would otherwise address the next pixel.
    int offsets[4];
    int count = 0;
    const bool wanted[4] = {red, green, blue, alpha};
    for (int c = 0; c < 4; ++c)
    {
        // Example: an 8-bit red at shift 16 inverts byte 2 of each pixel, turning 40 into 215.
        if (wanted[c] && format.GetBits(c) == 8 && format.GetShift(c) % 8 == 0 && format.GetShift(c) < 32)
            offsets[count++] = format.GetShift(c) / 8;
    }
    const uint64_t pixels = uint64_t(width) * height;
    uint8_t* p = buffer;
    for (uint64_t i = 0; i < pixels; ++i, p += 4)
        for (int k = 0; k < count; ++k)
            p[offsets[k]] = uint8_t(255 - p[offsets[k]]);
    checksum = 0;
}

bool nPicture::HasTransparency() const
{
    if (!buffer || width == 0 || height == 0 || format.alphaBits == 0 || format.isFloat)
        return false;
    const uint32_t bytes = format.bitsPerPixel / 8u;
    if (!IntegerDepth(format.bitsPerPixel))
        return false;
    // Example: 8 alpha bits give 255, so any pixel with alpha below 255 counts as transparent.
    const uint32_t maxAlpha = (1u << format.alphaBits) - 1u;
    const uint64_t pixels = uint64_t(width) * height;
    const uint8_t* p = buffer;
    for (uint64_t i = 0; i < pixels; ++i, p += bytes)
        if (ExtractChannel(ReadPixel(p, bytes), format.alphaMask, format.alphaShift) < maxAlpha)
            return true;
    return false;
}

bool nPicture::ComputeChecksum()
{
    // On failure the stored checksum is left as it was.
    if (!buffer || width == 0 || height == 0 || format.isFloat || !IntegerDepth(format.bitsPerPixel))
        return false;
    const uint32_t bytes = format.bitsPerPixel / 8u;
    const uint64_t pixels = uint64_t(width) * height;
    uint32_t sum = 0;
    const uint8_t* p = buffer;
    for (uint64_t i = 0; i < pixels; ++i, p += bytes)
    {
        const uint32_t v = ReadPixel(p, bytes);
        const uint32_t a = To8(ExtractChannel(v, format.alphaMask, format.alphaShift), format.alphaBits);
        const uint32_t r = To8(ExtractChannel(v, format.redMask, format.redShift), format.redBits);
        const uint32_t g = To8(ExtractChannel(v, format.greenMask, format.greenShift), format.greenBits);
        const uint32_t b = To8(ExtractChannel(v, format.blueMask, format.blueShift), format.blueBits);
        // Each pixel adds its ARGB value expanded to 8 bits per channel. The sum wraps modulo 2^32
        // and ignores pixel order.
        sum += (a << 24) | (r << 16) | (g << 8) | b;
    }
    checksum = sum;
    return true;
}

bool nPicture::IsEqual(const nPicture& other) const
{
    // Name and checksum take no part in equality.
    if (format != other.format || width != other.width || height != other.height)
        return false;
    // Pictures without pixels are equal only to pictures without pixels.
    if (!buffer || !other.buffer)
        return !buffer && !other.buffer;
    return std::memcmp(buffer, other.buffer, size_t(GetByteSize())) == 0;
}

bool nPicture::Convert(const nPictureFormat& target)
{
    if (target == format)
        return true;
    if (target.bitsPerPixel == 0)
    {
        Free();
        return true;
    }
    nPictureFormat t;
    t.Set(target);
    // A float source has its own converter, which accepts integer targets only.
    if (format.isFloat)
        return ConvertFloat(t);
    if (t.isFloat || !IntegerDepth(t.bitsPerPixel))
    {
        PictureLogError("Conversion into this pixel format is not supported.");
        return false;
    }
    // When both formats hold four 8-bit, byte-aligned channels at 32 bits, the conversion only
    // moves bytes within each pixel.
    const bool allBytes = format.bitsPerPixel == 32 && t.bitsPerPixel == 32 && format.alphaBits == 8 &&
                          format.redBits == 8 && format.greenBits == 8 && format.blueBits == 8 && t.alphaBits == 8 &&
                          t.redBits == 8 && t.greenBits == 8 && t.blueBits == 8 && format.alphaShift % 8 == 0 &&
                          format.redShift % 8 == 0 && format.greenShift % 8 == 0 && format.blueShift % 8 == 0 &&
                          t.alphaShift % 8 == 0 && t.redShift % 8 == 0 && t.greenShift % 8 == 0 && t.blueShift % 8 == 0;
    if (allBytes)
    {
        // Without pixels this path returns false rather than relabelling the picture.
        if (!buffer)
            return false;
        // Same depth, so the bytes are converted where they are.
        nPictureFormat::ConvertPixels(buffer, format, buffer, t, uint64_t(width) * height);
        format = t;
        checksum = 0;
        return true;
    }
    return ConvertGeneral(t);
}

bool nPicture::ConvertGeneral(const nPictureFormat& t)
{
    if (!IntegerDepth(format.bitsPerPixel))
        return false;
    if (!buffer)
    {
        // Nothing to convert: only the description changes.
        format = t;
        return true;
    }
    // Other depths need a second buffer. AttachBuffer then frees the old store if the picture
    // owned it.
    uint8_t* out = AllocPixelBuffer(width, height, t.bitsPerPixel, false);
    if (!out)
        return false;
    if (!nPictureFormat::ConvertPixels(buffer, format, out, t, uint64_t(width) * height))
    {
        FreeBuffer(out);
        return false;
    }
    AttachBuffer(out, width, height, t, true);
    return true;
}

bool nPicture::ConvertFloat(const nPictureFormat& t)
{
    if (t.isFloat || !IntegerDepth(t.bitsPerPixel))
    {
        PictureLogError("Conversion into this pixel format is not supported.");
        return false;
    }
    if (!buffer)
    {
        format = t;
        return true;
    }
    uint8_t* out = AllocPixelBuffer(width, height, t.bitsPerPixel, false);
    if (!out)
        return false;
    // Float source pixels take 12 bytes each: three floats with no alpha.
    const uint32_t tb = t.bitsPerPixel / 8u;
    const uint64_t pixels = uint64_t(width) * height;
    // Alpha is full in every output pixel. Example: 8 alpha bits at shift 24 give 0xFF000000.
    const uint32_t alpha = From8(255, t.alphaBits, t.alphaShift);
    const uint8_t* s = buffer;
    uint8_t* d = out;
    for (uint64_t i = 0; i < pixels; ++i, s += 12, d += tb)
    {
        float f[3];
        std::memcpy(f, s, sizeof(f));
        // Stored blue, green, red.
        const uint32_t v = From8(FloatToByte(f[0]), t.blueBits, t.blueShift) +
                           From8(FloatToByte(f[1]), t.greenBits, t.greenShift) +
                           From8(FloatToByte(f[2]), t.redBits, t.redShift) + alpha;
        WritePixel(d, tb, v);
    }
    AttachBuffer(out, width, height, t, true);
    return true;
}
