/*
 * Reads and writes TGA pictures. TgaDecoder parses the 18-byte header, skips the id field, reads
 * any colour map, then decodes plain or run-length pixel data into a BGRA8 buffer and flips it to
 * a top-left origin. Given no picture, it runs the same checks without allocating or logging,
 * which CheckPictureTGA uses to report why a file is refused. The encoder writes uncompressed
 * true-colour files with a top-left origin, and the save functions encode fully before opening the
 * file.
 */
#include "resources/PictureTGA.h"

#include <cstdio>
#include <cstring>

#include "core/nByteCursor.h"
#include "platform/io/FileSystem.h"
#include "platform/io/Handle.h"
#include "resources/PictureCodec.h"
#include "resources/PictureLog.h"
#include "resources/nPicture.h"

namespace {

// A TGA header is always 18 bytes; the reader checks for it before parsing, and the writer puts
// pixels right after it.
constexpr uint32_t kHeaderSize = 18;
// Sides are 16-bit fields in the header, so this is the largest side a written file can describe.
constexpr uint32_t kMaxTgaSide = 65535;

// A pixel in BGRA8 byte order.
struct Bgra
{
    uint8_t b, g, r, a;
};

// Widens a 5-5-5 word, with blue in the low bits, by shifting each channel left 3; 0x7fff gives
// 248 per channel, and alpha is always opaque.
Bgra From16(uint16_t w)
{
    return {uint8_t((w & 0x1f) << 3), uint8_t(((w >> 5) & 0x1f) << 3), uint8_t(((w >> 10) & 0x1f) << 3), 255};
}

struct Header
{
    uint8_t idLength, colorMapType, imageType;
    uint16_t mapFirst, mapLength;
    uint8_t mapEntryBits;
    uint16_t width, height;
    uint8_t depth, descriptor;
};

class TgaDecoder
{
public:
    TgaDecoder(const uint8_t* data, size_t size) : in(data, size) {}

    // Without a picture, only checks the file: nothing is allocated or
    // logged, and the refusal's line is kept in failure.
    bool Decode(nPicture* picture)
    {
        // Every later refusal goes through Fail or the type branch, which both look at this flag
        // to decide whether to log.
        checking = !picture;
        if (!in.Holds(kHeaderSize))
            return Fail("TGA file is too short for its header.\n");
        // The map's first entry and length, then (past the origin) the sides.
        in.ReadU8(hdr.idLength);
        in.ReadU8(hdr.colorMapType);
        in.ReadU8(hdr.imageType);
        in.ReadU16(hdr.mapFirst);
        in.ReadU16(hdr.mapLength);
        in.ReadU8(hdr.mapEntryBits);
        // Skips the origin's x and y, which this reader never uses.
        in.Skip(4);
        in.ReadU16(hdr.width);
        in.ReadU16(hdr.height);
        in.ReadU8(hdr.depth);
        in.ReadU8(hdr.descriptor);
        const uint8_t type = hdr.imageType;
        // Types 1 and 9 are colour-mapped, 2 and 10 true-colour, 3 grey; the types from 9 up are
        // run-length encoded, as tested below.
        if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10)
        {
            // When decoding, the logged line includes the type number; failure keeps the text
            // without it.
            if (picture)
                Bv::Log::Error() << "Unsupported TGA image type (" << int(type) << ").\n";
            failure = "Unsupported TGA image type.\n";
            return false;
        }
        if (hdr.width == 0 || hdr.height == 0)
            return Fail("TGA file has no pixels.\n");
        const uint8_t* skipped;
        // The id field is only skipped; Take fails when fewer bytes remain.
        if (!in.Take(hdr.idLength, skipped))
            return Fail("TGA file is truncated.\n");
        if (!ReadPalette())
            return false;
        mapped = type == 1 || type == 9;
        // A mapped file also needs an 8- or 16-bit index, since Convert reads only those widths.
        if (mapped && (palette.empty() || (hdr.depth != 8 && hdr.depth != 16)))
            return Fail("TGA colour-mapped file without a usable colour map.\n");
        if ((type == 2 || type == 10) && hdr.depth != 15 && hdr.depth != 16 && hdr.depth != 24 && hdr.depth != 32)
            return Fail("TGA true-colour depth is not supported.\n");
        if (type == 3 && hdr.depth != 8)
            return Fail("TGA grey depth is not supported.\n");
        // Bits rounded up to whole bytes: depth 15 gives 2, 24 gives 3, 32 gives 4.
        bytesPerValue = (hdr.depth + 7u) / 8u;
        // A file too short to hold the pixels it declares is refused before
        // the buffer is made: a run-length packet yields at most 128 pixels,
        // so a few header bytes can never ask for gigabytes.
        const uint64_t declared = uint64_t(hdr.width) * hdr.height;
        // For a 256 by 256, 32-bit file, run-length needs at least 512 packets of 5 bytes, so 2560
        // bytes; plain needs 262144.
        const uint64_t least = type >= 9 ? (declared + 127u) / 128u * (1u + bytesPerValue) : declared * bytesPerValue;
        if (least > in.GetRemaining())
            return Fail("TGA file is truncated or corrupt.\n");

        // The full decode still runs with no buffer, so bad palette indices and short packets are
        // caught in checks too.
        if (checking)
            return (type >= 9 ? DecodeRle(nullptr) : DecodePlain(nullptr)) ||
                   Fail("TGA file is truncated or corrupt.\n");
        // Four bytes per pixel, matching the BGRA8 writes of the decode loops.
        uint8_t* pixels = picture->AllocPixelBuffer(hdr.width, hdr.height, 32);
        if (!pixels)
            return false;
        const bool ok = (type >= 9) ? DecodeRle(pixels) : DecodePlain(pixels);
        if (!ok)
        {
            // The buffer is attached only on success; on failure it is given back here.
            picture->FreeBuffer(pixels);
            return Fail("TGA file is truncated or corrupt.\n");
        }
        picture->AttachBuffer(pixels, hdr.width, hdr.height, nPictureFormat::BGRA8, true);
        // Descriptor bit 5 clear means rows start at the bottom, and bit 4 set means columns run
        // right to left; either one triggers the flip.
        const bool bottomUp = (hdr.descriptor & 0x20) == 0, rightToLeft = (hdr.descriptor & 0x10) != 0;
        if (bottomUp || rightToLeft)
            picture->Flip(bottomUp, rightToLeft);
        return true;
    }

    const char* failure = nullptr;

private:
    // line: the error's text, without its level.
    bool Fail(const char* line)
    {
        failure = line;
        if (!checking)
            Bv::Log::Error() << line;
        return false;
    }

    bool ReadPalette()
    {
        if (hdr.colorMapType == 0)
            return true;
        if (hdr.colorMapType != 1)
            return Fail("TGA colour-map type is not supported.\n");
        // Entry width rounded up to bytes: 15 and 16 bits both take 2.
        const uint32_t entryBytes = (hdr.mapEntryBits + 7u) / 8u;
        const uint8_t* entries;
        // The whole map is taken even when its entry format is refused below, so the pixel data
        // stays aligned.
        if (!in.Take(size_t(entryBytes) * hdr.mapLength, entries))
            return Fail("TGA colour map is truncated.\n");
        if (hdr.mapEntryBits != 15 && hdr.mapEntryBits != 16 && hdr.mapEntryBits != 24 && hdr.mapEntryBits != 32)
        {
            if (!checking)
                PictureLogError("Palette is in unsupported pixel format (neither RGB16, RGB24 or BGR8).");
            // The palette stays empty, which makes the check on mapped files fail.
            return true; // a true-colour file may still be read; a mapped one fails later
        }
        palette.resize(hdr.mapLength);
        for (uint32_t i = 0; i < hdr.mapLength; ++i)
        {
            const uint8_t* e = entries + size_t(i) * entryBytes;
            if (entryBytes == 2)
                palette[i] = From16(nByteCursor::LoadU16(e));
            else if (entryBytes == 3)
                // Magenta is the colour key of 24-bit palettes.
                palette[i] = {e[0], e[1], e[2], uint8_t((e[0] == 255 && e[1] == 0 && e[2] == 255) ? 0 : 255)};
            else
                palette[i] = {e[0], e[1], e[2], e[3]};
        }
        return true;
    }

    bool Convert(const uint8_t* v, Bgra& out) const
    {
        if (mapped)
        {
            // Indices count from mapFirst: with mapFirst 16 and 256 entries, 10 is refused, 271
            // gives entry 255 and 272 is refused. Testing index against mapFirst first keeps the
            // subtraction from wrapping.
            const uint32_t index = bytesPerValue == 1 ? v[0] : nByteCursor::LoadU16(v);
            if (index < hdr.mapFirst || index - hdr.mapFirst >= palette.size())
                return false;
            out = palette[index - hdr.mapFirst];
            return true;
        }
        switch (bytesPerValue)
        {
        // True-colour bytes are already in blue, green, red, alpha order, so they copy straight
        // across; 24-bit values get opaque alpha.
        case 4: out = {v[0], v[1], v[2], v[3]}; break;
        case 3: out = {v[0], v[1], v[2], 255}; break;
        case 2: out = From16(nByteCursor::LoadU16(v)); break;
        default: out = {v[0], v[0], v[0], v[0]}; break; // grey
        }
        return true;
    }

    bool DecodePlain(uint8_t* pixels)
    {
        const uint64_t count = uint64_t(hdr.width) * hdr.height;
        const uint8_t* values;
        // Takes every value at once, so a short file fails before any pixel is written.
        if (!in.Take(size_t(count * bytesPerValue), values))
            return false;
        for (uint64_t i = 0; i < count; ++i)
        {
            Bgra px;
            if (!Convert(values + i * bytesPerValue, px))
                return false;
            if (pixels)
                std::memcpy(pixels + i * 4, &px, 4);
        }
        return true;
    }

    bool DecodeRle(uint8_t* pixels)
    {
        const uint64_t count = uint64_t(hdr.width) * hdr.height;
        uint64_t done = 0;
        while (done < count)
        {
            const uint8_t* head;
            if (!in.Take(1, head))
                return false;
            // A packet never writes past the last pixel.
            const uint64_t run = std::min<uint64_t>((head[0] & 0x7fu) + 1u, count - done);
            const uint8_t* values;
            Bgra px;
            if (head[0] & 0x80)
            {
                if (!in.Take(bytesPerValue, values) || !Convert(values, px))
                    return false;
                for (uint64_t i = 0; pixels && i < run; ++i)
                    std::memcpy(pixels + (done + i) * 4, &px, 4);
            }
            else
            {
                // A raw packet's full length is consumed even when its run is clipped, so the
                // cursor ends where the packet ends.
                if (!in.Take(size_t(((head[0] & 0x7fu) + 1u) * bytesPerValue), values))
                    return false;
                for (uint64_t i = 0; i < run; ++i)
                {
                    if (!Convert(values + i * bytesPerValue, px))
                        return false;
                    if (pixels)
                        std::memcpy(pixels + (done + i) * 4, &px, 4);
                }
            }
            done += run;
        }
        return true;
    }

    // Decoder state is filled by Decode in order: the header, then the palette, mapped and
    // bytesPerValue, which Convert and the loops read.
    nByteCursor in;
    bool checking = false;
    Header hdr{};
    std::vector<Bgra> palette;
    bool mapped = false;
    uint32_t bytesPerValue = 0;
};

// The formats the encoder knows how to lay out as 16, 24 or 32-bit TGA pixels.
bool Writable(const nPictureFormat& f)
{
    return f == nPictureFormat::RGBA8 || f == nPictureFormat::BGRA8 || f == nPictureFormat::BGR8 ||
           f == nPictureFormat::RGB8 || f == nPictureFormat::RGB555;
}

} // namespace

bool EncodePictureTGA(const nPicture& picture, std::vector<uint8_t>& out)
{
    // Cleared first, so a refused picture leaves an empty output.
    out.clear();
    const nPictureFormat& f = picture.GetFormat();
    if (!Writable(f))
    {
        PictureLogError("Only supports BGRA8/BGR8/RGB24/RGB555.");
        return false;
    }
    if (!picture.HasPixels() || picture.GetWidth() == 0 || picture.GetHeight() == 0)
    {
        PictureLogError("Cannot write a picture without pixels.");
        return false;
    }
    // The header holds 16-bit sides: larger pictures cannot be described.
    if (picture.GetWidth() > kMaxTgaSide || picture.GetHeight() > kMaxTgaSide)
    {
        PictureLogError("Picture is too large for a TGA file (sides up to 65535).");
        return false;
    }
    const uint32_t w = picture.GetWidth(), h = picture.GetHeight(), bpp = f.bitsPerPixel / 8u;
    const uint64_t count = uint64_t(w) * h;
    // Header plus tightly packed pixels; for 2 by 2 at 32 bits that is 18 + 16 bytes.
    out.resize(size_t(kHeaderSize + count * bpp));
    uint8_t* hd = out.data();
    std::memset(hd, 0, kHeaderSize);
    // Image type 2 is uncompressed true-colour; the zeroed fields mean no id field and no colour
    // map.
    hd[2] = 2;
    // Little-endian sides: a width of 640 (0x280) stores 0x80 then 0x02.
    hd[12] = uint8_t(w), hd[13] = uint8_t(w >> 8);
    hd[14] = uint8_t(h), hd[15] = uint8_t(h >> 8);
    hd[16] = f.bitsPerPixel;
    // Low bits give the alpha bit count; 0x20 marks a top-left origin, so rows are written in the
    // picture's own order without flipping.
    hd[17] = uint8_t(f.alphaBits | 0x20);

    // A copy of the format whose masks and shifts locate each channel in the source pixels.
    nPictureFormat d;
    d.Set(f);
    const uint8_t* s = picture.GetBuffer();
    uint8_t* o = out.data() + kHeaderSize;
    if (bpp == 2)
    {
        // TGA's 16-bit pixel: blue in bits 0-4, green 5-9, red 10-14.
        for (uint64_t i = 0; i < count; ++i, s += 2, o += 2)
        {
            const uint32_t v = uint32_t(s[0]) | uint32_t(s[1]) << 8;
            const uint32_t r = (v & d.redMask) >> d.redShift, g = (v & d.greenMask) >> d.greenShift,
                           b = (v & d.blueMask) >> d.blueShift;
            // Re-packs the channels as 5-5-5 with blue lowest, so a red of 31 lands in bits 10 to
            // 14.
            const uint32_t t = b | g << 5 | r << 10;
            o[0] = uint8_t(t), o[1] = uint8_t(t >> 8);
        }
        return true;
    }
    // 24 and 32 bits: blue, green, red (and alpha), each from its own byte.
    const uint32_t rb = d.redShift / 8u, gb = d.greenShift / 8u, bb = d.blueShift / 8u, ab = d.alphaShift / 8u;
    for (uint64_t i = 0; i < count; ++i, s += bpp, o += bpp)
    {
        o[0] = s[bb];
        o[1] = s[gb];
        o[2] = s[rb];
        if (bpp == 4)
            o[3] = s[ab];
    }
    return true;
}

bool SavePictureTGA(const nPicture& picture, const char* path)
{
    // Without a file system, the same error is logged as when the file cannot be opened.
    Bv::IO::FileSystem* fs = GetPictureFileSystem();
    if (!fs)
    {
        Bv::Log::Error() << "Cannot write to '" << path << "'.\n";
        return false;
    }
    return SavePictureTGA(*fs, picture, path);
}

bool SavePictureTGA(Bv::IO::FileSystem& fileSystem, const nPicture& picture, const char* path)
{
    // Encode first, so that a picture that cannot be written creates no file.
    std::vector<uint8_t> bytes;
    if (!EncodePictureTGA(picture, bytes))
        return false;
    // Opened only after encoding succeeds, so a refused picture never creates or truncates a file.
    Bv::IO::Handle* file = fileSystem.Open(path, Bv::IO::OpenWrite);
    if (!file)
    {
        Bv::Log::Error() << "Cannot write to '" << path << "'.\n";
        return false;
    }
    const bool written = WritePictureBytes(*file, bytes.data(), bytes.size());
    // The handle from Open is deleted here on both outcomes, before the result is reported.
    delete file;
    if (!written)
        Bv::Log::Error() << "Failed to write '" << path << "'.\n";
    return written;
}

bool DecodePictureTGA(const uint8_t* data, size_t size, nPicture& picture)
{
    // Null data is refused without a log line.
    if (!data)
        return false;
    TgaDecoder decoder(data, size);
    return decoder.Decode(&picture);
}

const char* CheckPictureTGA(const uint8_t* data, size_t size)
{
    // Null data gets the same reason as a file too short for its header.
    if (!data)
        return "TGA file is too short for its header.\n";
    TgaDecoder decoder(data, size);
    return decoder.Decode(nullptr) ? nullptr : decoder.failure;
}

bool LoadPictureTGA(Bv::IO::Handle& file, nPicture& picture)
{
    std::vector<uint8_t> bytes;
    // The whole file is read into memory so that the decoder can check declared sizes against the
    // total byte count.
    if (!ReadWholePictureFile(file, bytes))
        return false;
    return DecodePictureTGA(bytes.data(), bytes.size(), picture);
}
