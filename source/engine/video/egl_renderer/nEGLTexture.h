#pragma once
// A texture of the OpenGL back end: a 2D texture (or cube map from a DDS
// file), or a multisampled render buffer when uploaded with a multisample
// level. Formats follow one table: allocation, render-buffer storage and
// rectangle updates.

#include <GL/gl.h>

#include <cstdint>

#include "video/gpu_base/nGPUTexture.h"

class nEGLRenderer;
struct nTexturePlan;

// How one texture format is allocated, stored as a render buffer and
// updated by rectangle.
struct nGLTextureFormat
{
    GLint internalFormat;
    GLenum pixelFormat;
    GLenum pixelType;
    GLenum renderbufferFormat;
    GLenum rectFormat;
    GLenum rectType;
    bool depth;
};

class nEGLTexture : public nGPUTexture
{
public:
    static constexpr uint32_t kMaxMultisampleLevel = 4;

    // The row of format, or null for a format the back end does not have.
    static const nGLTextureFormat* FindFormat(int32_t format);
    // Samples of a multisample level: 1 two, 2 four, 3 eight, 4 sixteen.
    static GLsizei SampleCount(int32_t level) { return GLsizei(1) << level; }
    // Levels of a full mip chain: floor(log2(longer side)) + 1.
    static uint32_t MipLevelCount(uint32_t width, uint32_t height);

    nEGLTexture(nEGLRenderer* renderer, const char* name);
    ~nEGLTexture() override;

    // DDS and PVR files go to the device as they are stored; false for
    // other files (decoded as pictures instead) and, with a "[!] " line, for
    // files the device cannot take.
    bool LoadFromFile(const char* path) override;
    void SetShadowCompare() override;
    // Pixels are RGBA bytes. False, with a log line, for a format the back
    // end lacks, a side of 0, or when the device gives no name.
    bool Upload(const void* pixels, uint32_t width, uint32_t height, int32_t format, int32_t multisample,
                uint32_t flags) override;
    void Free() override;
    uint32_t GetWidth() const override { return width; }
    uint32_t GetHeight() const override { return height; }
    void UpdateRect(const void* pixels, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                    int32_t format) override;
    // New storage of the same format; texture contents and mip levels go.
    void Resize(uint32_t width, uint32_t height) override;
    void SetAnisotropy(uint32_t anisotropy) override;
    void SetFiltering(uint32_t filtering) override;
    void SetWrapping(uint32_t wrapU, uint32_t wrapV) override;

    bool IsNonPowerOfTwo() const;
    bool IsRenderBuffer() const { return multisample != 0; }
    bool IsMipmapped() const { return mipmapped; }
    GLuint GetGLName() const { return glName; }
    GLenum GetTarget() const { return target; }
    GLint GetInternalFormat() const { return internalFormat; }
    // After a context change: the old name belongs to a dead context.
    void ForgetGLName()
    {
        glName = 0;
        appliedLodBias = 0.0f;
    }
    // Gives the bound texture its level-of-detail bias when that differs
    // from the one it last applied (compared bit for bit, so a NaN is set
    // once); the bias belongs to the texture, whatever its unit.
    void ApplyLodBias();

private:
    nEGLRenderer* GetEGLRenderer() const;
    void AllocateRenderBuffer(const nGLTextureFormat& row);
    void AllocateLevel0(const nGLTextureFormat& row);
    void UploadMipChain(const void* pixels);
    bool UploadPlan(const nTexturePlan& plan, const uint8_t* file, const char* path);

    GLuint glName = 0;
    GLenum target = GL_TEXTURE_2D;
    GLint internalFormat = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool mipmapped = false;
    // What the device holds: a new texture starts at 0.
    float appliedLodBias = 0.0f;
};
