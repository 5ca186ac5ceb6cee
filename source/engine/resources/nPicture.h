#pragma once

#include <cstdint>
#include <memory>

#include "core/nSharedObject.h"
#include "core/nString.h"
#include "resources/nPictureFormat.h"
#include "resources/nRect.h"

// The engine's CPU-side image: a tightly packed pixel buffer (rows top to
// bottom, width * bitsPerPixel / 8 bytes each), its size, format and name.
class nPicture : public nSharedObject
{
public:
    // Bits of the picture's state and of its buffer: two sets, so a state
    // bit is never tested against the buffer's flags.
    enum StateFlag : uint32_t
    {
        StateSizeOnly = 2, // size without pixels
    };
    enum BufferFlag : uint32_t
    {
        BufferNotOwned = 2, // the buffer belongs to someone else
    };
    // Pictures of more bytes are refused as allocation failures: every byte
    // offset then fits the 32-bit sizes used downstream, whatever the shape.
    static constexpr uint64_t MaxBytes = uint64_t(1) << 31;
    // True when width x height pixels of that many bytes stay within
    // MaxBytes; the product is never formed where it could wrap.
    static constexpr bool FitsMaxBytes(uint64_t width, uint64_t height, uint64_t bytesPerPixel)
    {
        return bytesPerPixel <= MaxBytes && width <= MaxBytes && height <= MaxBytes && width * height <= MaxBytes &&
               width * height * bytesPerPixel <= MaxBytes;
    }

    // Blit modes.
    enum BlendMode : uint32_t
    {
        BlendReplace = 0,
        BlendCompose = 1,
        BlendComposeFast = 2,
        BlendAdd = 3,
        BlendMultiply = 4,
        BlendMultiply2x = 5,
        BlendAlphaAdd = 6,
        BlendAlphaMultiply = 7,
        BlendAlphaMultiply2x = 8,
        RgbToAlpha = 9,
    };

    nPicture();
    nPicture(uint32_t width, uint32_t height);
    ~nPicture() override;
    nPicture(const nPicture&) = delete;
    nPicture& operator=(const nPicture&) = delete;

    static nPicture* Clone(const nPicture& source);

    virtual uint8_t* AllocBuffer(uint32_t size);
    virtual void FreeBuffer(uint8_t* buffer);
    virtual void AttachBuffer(uint8_t* buffer, uint32_t width, uint32_t height, const nPictureFormat& format,
                              bool owned);
    virtual bool Alloc(uint32_t width, uint32_t height, const nPictureFormat& format);
    virtual void Free();

    // Bytes for a picture of this size from AllocBuffer, or null (with the
    // allocation-failure line when asked) when it cannot be had or exceeds
    // the size limits. Decoders fill it and hand it over with AttachBuffer.
    uint8_t* AllocPixelBuffer(uint32_t width, uint32_t height, uint32_t bitsPerPixel, bool logFailure = true);
    // "Failed to allocate picture buffer (WxH@Bbpp: N bytes)." as an error;
    // "more than <limit> bytes" when the size is over the limit.
    static void LogAllocationFailure(uint32_t width, uint32_t height, uint32_t bitsPerPixel);

    void Reset();
    void ReleasePixels();
    bool Copy(const nPicture& source);
    void SetSizeOnly(uint32_t width, uint32_t height);
    bool IsSizeOnly() const { return (stateFlags & StateSizeOnly) != 0; }

    const nPictureFormat& GetFormat() const { return format; }
    uint8_t GetBitsPerPixel() const { return format.bitsPerPixel; }
    bool Convert(const nPictureFormat& target);
    bool SwizzleChannels(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    bool SetFormat(const nPictureFormat& format);
    void Invert(bool red, bool green, bool blue, bool alpha);

    bool HasTransparency() const;
    bool ComputeChecksum();
    bool IsEqual(const nPicture& other) const;

    uint8_t* GetBuffer() { return buffer; }
    const uint8_t* GetBuffer() const { return buffer; }
    bool HasPixels() const { return buffer != nullptr; }
    uint32_t GetWidth() const { return width; }
    uint32_t GetHeight() const { return height; }
    uint32_t GetChecksum() const { return checksum; }
    uint32_t GetBufferFlags() const { return bufferFlags; }
    // Bytes of pixel data, computed in 64 bits.
    uint64_t GetByteSize() const { return uint64_t(format.bitsPerPixel / 8u) * width * height; }
    const nString& GetName() const { return name; }
    void SetName(const char* text) { name = text; }

    // Operations on whole pictures and rectangles.
    bool Flip(bool vertical, bool horizontal);
    bool BlitRect(nPicture& destination, const nRect* sourceRect, const nRect* destinationRect, BlendMode mode) const;
    bool BlitRectMasked(nPicture& destination, const nPicture& mask, const nRect* sourceRect,
                        const nRect* destinationRect) const;
    bool BlitScaled(nPicture& destination, const nRectF* sourceRect, const nRectF* destinationRect) const;
    bool ResizeCanvas(int32_t left, int32_t top, int32_t right, int32_t bottom, const float* fillColor);
    // Sampling addresses the picture with its own size; width and height are
    // accepted for callers that pass a texture size but do not change it.
    void GetPixel(float u, float v, float out[4], uint32_t width = 0, uint32_t height = 0) const;
    uint32_t SampleRGBA32(float u, float v, uint32_t width = 0, uint32_t height = 0) const;
    void GetPixelRGBA(float u, float v, float out[4], uint32_t width = 0, uint32_t height = 0) const;
    bool Resize(uint32_t width, uint32_t height);
    bool Reduce(uint32_t width, uint32_t height);
    // Passes past kMaxConvolutionPasses are clamped to it, with a line. A
    // due quit (QuitDue) stops the filter between rows: false, the picture
    // holding the passes done in whole.
    static constexpr int32_t kMaxConvolutionPasses = 256;
    bool ApplyConvolution(uint32_t kernelWidth, uint32_t kernelHeight, const int32_t* kernel, int32_t scale,
                          int32_t passes);

    // Drawing.
    void SetPixel(float alpha, float x, float y, float red, float green, float blue);
    void BlendPixelAA(float red, float x, float y, float green, float blue, float alpha);
    void DrawLine(bool antialias, float x0, float y0, float x1, float y1, float red, float green, float blue,
                  float alpha, const nRectF* clip);
    void DrawLineSolid(float x0, float y0, float x1, float y1, float red, float green, float blue, float alpha,
                       const nRectF* clip)
    {
        DrawLine(false, x0, y0, x1, y1, red, green, blue, alpha, clip);
    }
    void DrawLineAA(float x0, float y0, float x1, float y1, float red, float green, float blue, float alpha,
                    const nRectF* clip)
    {
        DrawLine(true, x0, y0, x1, y1, red, green, blue, alpha, clip);
    }
    bool FillRect(float red, float green, float blue, float alpha, const nRect* rect, bool keepAlpha);
    bool MakeGrey();
    bool IsSimilar(const nPicture& other, float tolerance) const;

private:
    bool Is32BitWithPixels() const { return buffer && !format.isFloat && format.bitsPerPixel == 32; }
    void ReleaseOwned();
    bool ConvertFloat(const nPictureFormat& target);
    bool ConvertGeneral(const nPictureFormat& target);
    void SampleFloat(float u, float v, float out[3]) const;
    void PlotPoint(bool antialias, float x, float y, float red, float green, float blue, float alpha);

    // Gives owned pixels back through the picture's own FreeBuffer.
    struct PixelRelease
    {
        nPicture* picture;
        void operator()(uint8_t* pixels) const { picture->FreeBuffer(pixels); }
    };
    // The pixels when the picture owns them; null when bufferFlags has
    // BufferNotOwned (or there are none).
    std::unique_ptr<uint8_t, PixelRelease> ownedPixels{nullptr, PixelRelease{this}};
    // Borrowed: ownedPixels' store, or the store of whoever attached it
    // with BufferNotOwned.
    uint8_t* buffer = nullptr;
    uint32_t checksum = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    nPictureFormat format;
    uint32_t stateFlags = 0;
    uint32_t bufferFlags = 0;
    nString name;
};

// Compositing arithmetic shared by drawing and blits (bytes in, byte out).
uint8_t ComposeAlpha(uint8_t a, uint8_t b);
uint8_t ComposeChannel(uint8_t destinationAlpha, uint8_t destination, uint8_t source, uint8_t sourceAlpha,
                       uint8_t resultAlpha);
// Composes a colour over the four bytes at pixel (bytes 0-2 colour, 3 alpha).
void ComposeColor(uint8_t alpha, uint8_t* pixel, uint8_t red, uint8_t green, uint8_t blue);
void UnpackColor(uint32_t packed, float out[4]);
// Twice the signed area of the triangle (a, b, p): positive when p lies to
// the left of the edge a->b in a y-up frame.
float EdgeFunction(float ax, float ay, float bx, float by, float px, float py);

// Resamples 24-bit rows (3 bytes per pixel) with a 4x4 neighbourhood into a
// new malloc'ed array of width x height x 3 bytes; null on failure.
uint8_t* Resample4x4(const uint8_t* source, uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width,
                     uint32_t height);
