/*
 * Decodes JPEG bytes with libjpeg into a 32-bit RGBA picture and encodes pictures as colour JPEG
 * in memory, with file I/O around both. Load checks the start marker, reads the whole file and
 * hands the bytes to Decode, which runs DecodeJpegInto; Save runs Encode, which converts a copy to
 * RGB8, runs EncodeJpegInto and writes the result with WritePictureBytes. Each library sequence
 * installs its own error manager, whose exit handler longjmps back to a setjmp point, so library
 * failures return false. The pixel buffer is recorded in a caller-owned DecodeState so it can be
 * freed after such a jump.
 */
#include "resources/PictureJpeglibCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "platform/io/Handle.h"
#include "resources/PictureLog.h"
#include "resources/nPicture.h"

namespace {

// The error manager returns control to the glue instead of ending the
// process; each call has its own.
struct JpegError
{
    // Must stay the first member: JpegErrorExit casts the library's jpeg_error_mgr pointer back to
    // JpegError.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// Replaces the library's default output so its messages go to the engine's error log.
void JpegOutputMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    Bv::Log::Error() << text << "\n";
}

[[noreturn]] void JpegErrorExit(j_common_ptr info)
{
    (*info->err->output_message)(info);
    // Jumps to the setjmp of whichever function installed this manager; that frame is still live
    // because the library only calls this from inside it.
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Plain data only: longjmp may leave this frame at any library call, so
// nothing here may need a destructor. Buffers live in the caller's record.
struct DecodeState
{
    nPicture* picture;
    // Set as soon as the buffer is allocated, so Decode can free it even after a longjmp out of
    // decoding.
    uint8_t* pixels;
    uint32_t width;
    uint32_t height;
};

bool DecodeJpegInto(const uint8_t* data, size_t size, DecodeState* state)
{
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegOutputMessage;
    // Nonzero only when a library error jumps back here; the decompressor is destroyed before
    // returning.
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, (unsigned long)size);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // CMYK and YCCK both come out as four CMYK bytes, converted below; grey and colour files are
    // expanded by the library to RGBA with alpha 255.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    // Output width and height are known only after this call.
    jpeg_calc_output_dimensions(&info);
    // Refuse oversized pictures, and sizes the file cannot hold, before the
    // library allocates and decodes for them.
    if (!DecodedSizeAllowed(info.output_width, info.output_height, size))
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    state->pixels = state->picture->AllocPixelBuffer(info.output_width, info.output_height, 32);
    // Rows are written at 4 bytes per pixel, so any other component count is refused; the buffer
    // stays in state for the caller to free.
    if (!state->pixels || info.output_components != 4)
    {
        jpeg_destroy_decompress(&info);
        return false;
    }
    state->width = info.output_width;
    state->height = info.output_height;
    jpeg_start_decompress(&info);
    const size_t rowBytes = size_t(state->width) * 4;
    while (info.output_scanline < info.output_height)
    {
        // Each scanline is decoded straight into its place in the picture buffer.
        JSAMPROW row = state->pixels + size_t(info.output_scanline) * rowBytes;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
        {
            jpeg_destroy_decompress(&info);
            return false;
        }
    }
    if (cmyk)
    {
        // Adobe writes CMYK inverted (0 means full ink); others write it plain.
        const bool inverted = info.saw_Adobe_marker;
        uint8_t* p = state->pixels;
        for (uint64_t i = 0, n = uint64_t(state->width) * state->height; i < n; ++i, p += 4)
        {
            // Plain file example: stored c=0 and k=0 (no ink) invert to 255 and 255, giving red
            // 255*255/255 = 255; an Adobe file stores that no-ink pixel as 255 already.
            uint32_t c = p[0], m = p[1], y = p[2], k = p[3];
            if (!inverted)
                c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            p[0] = uint8_t(c * k / 255);
            p[1] = uint8_t(m * k / 255);
            p[2] = uint8_t(y * k / 255);
            // The fourth byte held K, so it is overwritten with opaque alpha.
            p[3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

struct EncodeState
{
    const uint8_t* rgb;
    uint32_t width;
    uint32_t height;
    unsigned char* output;
    unsigned long outputSize;
};

bool EncodeJpegInto(EncodeState* state)
{
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegOutputMessage;
    if (setjmp(error.jump))
    {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // The library grows this buffer itself as the encoder needs.
    jpeg_mem_dest(&info, &state->output, &state->outputSize);
    info.image_width = state->width;
    info.image_height = state->height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // The standard tables scaled to 4 per cent: very high quality.
    jpeg_set_linear_quality(&info, 4, FALSE);
    // Builds Huffman tables for this image: a smaller file for an extra pass.
    info.optimize_coding = TRUE;
    info.dct_method = JDCT_FLOAT;
    // TRUE writes a complete table set into the file.
    jpeg_start_compress(&info, TRUE);
    const size_t rowBytes = size_t(state->width) * 3;
    while (info.next_scanline < info.image_height)
    {
        // The library's row type is non-const, but the compressor only reads rows.
        JSAMPROW row = const_cast<uint8_t*>(state->rgb) + size_t(info.next_scanline) * rowBytes;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

namespace Bv {

bool PictureJpeglibCodec::Decode(const uint8_t* data, size_t size, nPicture& picture)
{
    // Checks the JPEG start-of-image marker FF D8 and keeps the size within 2^31 - 1 bytes before
    // it is cast to unsigned long.
    if (!data || size < 2 || data[0] != 0xff || data[1] != 0xd8 || size > 0x7fffffffu)
        return false;
    DecodeState state{&picture, nullptr, 0, 0};
    if (!DecodeJpegInto(data, size, &state))
    {
        // Frees any buffer allocated before a failure, so the picture keeps its previous contents.
        if (state.pixels)
            picture.FreeBuffer(state.pixels);
        return false;
    }
    picture.AttachBuffer(state.pixels, state.width, state.height, nPictureFormat::RGBA8, true);
    return true;
}

bool PictureJpeglibCodec::Load(IO::Handle& file, nPicture& picture)
{
    if (!file.IsDriverAlive())
        return false;
    file.Rewind();
    uint8_t marker[2] = {0, 0};
    // A two-byte check before reading the whole file lets other files fall through cheaply to the
    // next codec.
    if (file.Read(marker, 2) != 2 || marker[0] != 0xff || marker[1] != 0xd8)
        return false;
    std::vector<uint8_t> bytes;
    if (!ReadWholePictureFile(file, bytes))
        return false;
    return Decode(bytes.data(), bytes.size(), picture);
}

bool PictureJpeglibCodec::Encode(const nPicture& picture, std::vector<uint8_t>& out)
{
    out.clear();
    // JPEG_MAX_DIMENSION is libjpeg's own limit on either side.
    if (!picture.HasPixels() || picture.GetWidth() == 0 || picture.GetHeight() == 0 ||
        picture.GetWidth() > JPEG_MAX_DIMENSION || picture.GetHeight() > JPEG_MAX_DIMENSION)
        return false;
    // The encoder takes R, G, B rows: bring any format there first.
    nPicture rgb;
    // The conversion works on a copy, so the caller's picture keeps its format.
    if (!rgb.Copy(picture) || !rgb.Convert(nPictureFormat::RGB8) || !rgb.HasPixels())
        return false;
    EncodeState state{rgb.GetBuffer(), rgb.GetWidth(), rgb.GetHeight(), nullptr, 0};
    const bool ok = EncodeJpegInto(&state);
    if (ok && state.output)
        out.assign(state.output, state.output + state.outputSize);
    // Released on every path, including a failure after the library allocated output.
    std::free(state.output);
    return ok && !out.empty();
}

bool PictureJpeglibCodec::Save(IO::Handle& file, const nPicture& picture)
{
    std::vector<uint8_t> bytes;
    if (!Encode(picture, bytes))
    {
        PictureLogError("Failed to encode JPEG picture.");
        return false;
    }
    return WritePictureBytes(file, bytes.data(), bytes.size());
}

} // namespace Bv
