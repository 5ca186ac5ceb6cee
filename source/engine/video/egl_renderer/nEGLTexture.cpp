/*
 * Implements textures and multisampled render buffers for the OpenGL back end. Upload first frees
 * any earlier object and finds the format row. It then makes a render buffer when the clamped
 * multisample level is above 0; otherwise it makes a 2D texture whose level 0 is left empty,
 * filled directly, or filled through a software mip chain. The parameter setters bind the texture
 * and skip render buffers and unnamed objects. Filtering and wrapping depend on whether mips exist
 * and on the renderer's NPOT support level.
 */
#include "video/egl_renderer/nEGLTexture.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "resources/nPicture.h"
#include "resources/nPictureFormat.h"
#include "video/egl_renderer/GLCheck.h"
#include "video/egl_renderer/GLEntryPoints.h"
#include "video/egl_renderer/nEGLRenderer.h"

namespace {

// Index: the texture format number of Upload.
const nGLTextureFormat kFormats[] = {
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false},
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false},
    {GL_RGBA16F_ARB, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA16F_ARB, GL_RGBA, GL_UNSIGNED_SHORT, false},
    {GL_RGBA16F_ARB, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA16F_ARB, GL_RGBA, GL_FLOAT, false},
    {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT,
     GL_UNSIGNED_INT, true},
    {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_FLOAT, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT, GL_FLOAT, true},
};

// Sharpens software mip levels: centre 32, neighbours -1 and -2, over 256.
const int32_t kSharpenKernel[9] = {-1, -2, -1, -2, 32, -2, -1, -2, -1};

// For example, 64 & 63 gives 0, so 64 is a power of two, while 96 & 95 gives 64. Zero needs its
// own test because 0 & (0 - 1) is also 0.
bool IsPowerOfTwo(uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

const char* TrueFalse(bool value)
{
    return value ? "True" : "False";
}

} // namespace

// Returns null for numbers outside the table, for example -1 or 6.
const nGLTextureFormat* nEGLTexture::FindFormat(int32_t format)
{
    if (format < 0 || format >= int32_t(sizeof(kFormats) / sizeof(kFormats[0])))
        return nullptr;
    return &kFormats[format];
}

// Counts the bits of the longer side: 256x64 gives 9 levels (256 down to 1), and 0x0 gives 0.
uint32_t nEGLTexture::MipLevelCount(uint32_t width, uint32_t height)
{
    uint32_t side = std::max(width, height);
    uint32_t levels = 0;
    while (side)
    {
        ++levels;
        side >>= 1;
    }
    return levels;
}

nEGLTexture::nEGLTexture(nEGLRenderer* renderer, const char* name) : nGPUTexture(renderer, name) {}

nEGLTexture::~nEGLTexture()
{
    Free();
}

nEGLRenderer* nEGLTexture::GetEGLRenderer() const
{
    // Only the OpenGL renderer makes these textures.
    return static_cast<nEGLRenderer*>(renderer);
}

// A zero side counts as not a power of two.
bool nEGLTexture::IsNonPowerOfTwo() const
{
    return !IsPowerOfTwo(width) || !IsPowerOfTwo(height);
}

// A nonzero multisample means glName names a render buffer, not a texture. Format, multisample and
// renderTarget keep their values, and the size and bias are reset even when there was no name.
void nEGLTexture::Free()
{
    if (glName != 0)
    {
        GLLog() << "[V] EGL Delete texture " << width << "x" << height << ", GL id " << glName << ".\n";
        if (multisample != 0)
            GLEntryPoints.DeleteRenderbuffers(1, &glName);
        else
            glDeleteTextures(1, &glName);
        if (nEGLRenderer* owner = GetEGLRenderer())
            owner->CountTextureDeletion();
        ZZ_GL_CHECK("Free texture");
    }
    glName = 0;
    width = 0;
    height = 0;
    appliedLodBias = 0.0f;
}

void nEGLTexture::ApplyLodBias()
{
    const float bias = parameters.lodBias;
    // The comparison is bitwise: unlike ==, it lets a stored NaN match and tells -0.0 from 0.0.
    // After Free the stored bias is 0, which matches GL's default for a new texture.
    if (glName == 0 || std::memcmp(&bias, &appliedLodBias, sizeof(bias)) == 0)
        return;
    appliedLodBias = bias;
    glTexParameterf(target, GL_TEXTURE_LOD_BIAS, bias);
}

void nEGLTexture::AllocateRenderBuffer(const nGLTextureFormat& row)
{
    // Binds the render buffer itself. Width and height must be set before this call because the
    // storage is sized from them.
    GLEntryPoints.BindRenderbuffer(GL_RENDERBUFFER_EXT, glName);
    internalFormat = GLint(row.renderbufferFormat);
    GLEntryPoints.RenderbufferStorageMultisample(GL_RENDERBUFFER_EXT, SampleCount(multisample),
                                                 row.renderbufferFormat, GLsizei(width), GLsizei(height));
}

// Gives level 0 storage without data and assumes the texture is bound. Depth rows are sampled as
// luminance.
void nEGLTexture::AllocateLevel0(const nGLTextureFormat& row)
{
    internalFormat = row.internalFormat;
    glTexImage2D(GL_TEXTURE_2D, 0, row.internalFormat, GLsizei(width), GLsizei(height), 0, row.pixelFormat,
                 row.pixelType, nullptr);
    if (row.depth)
        glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
}

bool nEGLTexture::Upload(const void* pixels, uint32_t newWidth, uint32_t newHeight, int32_t newFormat,
                         int32_t level, uint32_t flags)
{
    // Freeing first means every failure return leaves no GL object and a zero size.
    Free();
    DrainGLErrors();
    const nGLTextureFormat* row = FindFormat(newFormat);
    // Pixels arrive as RGBA bytes only.
    if (!row || (pixels && newFormat != 0))
    {
        Bv::Log::Error(GLLog()) << "Unsupported texture format.\n";
        return false;
    }
    if (newWidth == 0 || newHeight == 0)
    {
        Bv::Log::Error(GLLog()) << "Texture size " << newWidth << "x" << newHeight << " has no texels.\n";
        return false;
    }
    format = newFormat;
    // A level beyond what the device stores would leave the buffer empty.
    multisample = std::clamp<int32_t>(level, 0, GetEGLRenderer()->GetMaxMultisampleLevel());
    // Without the multisample storage entry point, the plain texture path is used.
    if (!GLEntryPoints.RenderbufferStorageMultisample)
        multisample = 0;

    if (multisample > 0)
    {
        GLEntryPoints.GenRenderbuffers(1, &glName);
        if (glName == 0)
            return false;
        width = newWidth;
        height = newHeight;
        AllocateRenderBuffer(*row);
        ZZ_GL_CHECK("Upload render buffer");
        return true;
    }

    glGenTextures(1, &glName);
    if (glName == 0)
        return false;
    target = GL_TEXTURE_2D;
    glBindTexture(GL_TEXTURE_2D, glName);
    GLLog() << "[V] New GL texture object id " << glName << ".\n";
    width = newWidth;
    height = newHeight;
    // renderTarget is taken from the flags only on this path. The render-buffer path above leaves
    // it and target untouched.
    renderTarget = (flags & UploadRenderTarget) != 0;
    nEGLRenderer* owner = GetEGLRenderer();
    const uint32_t npot = owner->GetNPOTSupport();
    if (!pixels)
    {
        AllocateLevel0(*row);
        mipmapped = false;
    }
    else
    {
        // Compression applies only to uploads with pixels that are not render targets, and only
        // when the registry turns it on.
        bool compress = !renderTarget && owner->GetRegistry().GetBool("Texture:Compression:Enable", false);
        internalFormat = compress ? GL_COMPRESSED_RGBA : GL_RGBA8;
        // For example, a 300x200 upload gets mips only with full NPOT support; with limited
        // support it gets one level.
        mipmapped = !renderTarget && (!IsNonPowerOfTwo() || npot == nEGLRenderer::NPOTFull);
        if (mipmapped)
            UploadMipChain(pixels);
        else
            glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, GLsizei(width), GLsizei(height), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, pixels);
    }
    GLLog() << "MIPMAP: " << TrueFalse(mipmapped) << ", NPOT: " << npot << ", RTT: " << TrueFalse(renderTarget)
            << ", W: " << width << ", H: " << height << "\n";
    // Filtering and wrapping are reset to the values for 0 on every upload, whatever parameters
    // holds.
    SetFiltering(0);
    SetWrapping(0, 0);
    ZZ_GL_CHECK("Upload texture");
    return true;
}

// Builds each level by resizing a picture attached to the caller's pixels and uploading its
// buffer. An 8x4 image yields four levels: 8x4, 4x2, 2x1 and 1x1.
void nEGLTexture::UploadMipChain(const void* pixels)
{
    nPicture picture;
    picture.AttachBuffer(static_cast<uint8_t*>(const_cast<void*>(pixels)), width, height, nPictureFormat::RGBA8,
                         false);
    const bool sharpen = GetEGLRenderer()->GetRegistry().GetBool("Texture:Filtering:SharpenLod", false);
    const uint32_t levels = MipLevelCount(width, height);
    uint32_t w = width;
    uint32_t h = height;
    for (uint32_t level = 0; level < levels; ++level)
    {
        glTexImage2D(GL_TEXTURE_2D, GLint(level), internalFormat, GLsizei(w), GLsizei(h), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, picture.GetBuffer());
        // Stops before resizing past the last level.
        if (level + 1 == levels)
            break;
        // Each side halves but never drops below 1, so 8x2 becomes 4x1, then 2x1, then 1x1.
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
        if (!picture.Resize(w, h))
        {
            // Out of memory half way: the levels made so far stay usable.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(level));
            break;
        }
        // Sharpening runs on each level after its resize, before that level is uploaded.
        if (sharpen)
            picture.ApplyConvolution(3, 3, kSharpenKernel, 256, 1);
    }
}

void nEGLTexture::UpdateRect(const void* pixels, uint32_t rectWidth, uint32_t rectHeight, uint32_t x, uint32_t y,
                             int32_t rectFormat)
{
    const nGLTextureFormat* row = FindFormat(rectFormat);
    if (!row || !pixels || rectWidth == 0 || rectHeight == 0 || glName == 0 || multisample != 0)
        return;
    // The sums are done in 64 bits so a large x or y cannot wrap. For example, x = 0xFFFFFFF0 with
    // a width of 32 would wrap to 16 in 32 bits.
    if (uint64_t(x) + rectWidth > width || uint64_t(y) + rectHeight > height)
    {
        Bv::Log::Error(GLLog()) << "Texture rectangle " << rectWidth << "x" << rectHeight << " at " << x << "," << y
                                << " leaves the " << width << "x" << height << " texture.\n";
        return;
    }
    glBindTexture(GL_TEXTURE_2D, glName);
    glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(x), GLint(y), GLsizei(rectWidth), GLsizei(rectHeight), row->rectFormat,
                    row->rectType, pixels);
    ZZ_GL_CHECK("UpdateRect");
}

// Keeps the format and multisample level but discards the contents. Without a name or a valid
// format row, the call does nothing.
void nEGLTexture::Resize(uint32_t newWidth, uint32_t newHeight)
{
    const nGLTextureFormat* row = FindFormat(format);
    if (glName == 0 || !row || newWidth == 0 || newHeight == 0)
        return;
    width = newWidth;
    height = newHeight;
    mipmapped = false;
    if (multisample != 0)
    {
        AllocateRenderBuffer(*row);
        ZZ_GL_CHECK("Resize render buffer");
        return;
    }
    glBindTexture(GL_TEXTURE_2D, glName);
    AllocateLevel0(*row);
    // The old mip levels keep their old sizes: only level 0 counts now.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Filtering is reapplied because mipmapped is now false, so mip filters would no longer fit.
    SetFiltering(parameters.filtering);
    ZZ_GL_CHECK("Resize texture");
}

// Sampling returns the result of comparing r with the stored depth, passing where r <= depth.
// Linear filters are set in the same call.
void nEGLTexture::SetShadowCompare()
{
    if (glName == 0 || multisample != 0)
        return;
    glBindTexture(target, glName);
    glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    ZZ_GL_CHECK("SetShadowCompare");
}

void nEGLTexture::SetAnisotropy(uint32_t anisotropy)
{
    if (glName == 0 || multisample != 0)
        return;
    glBindTexture(target, glName);
    // The renderer turns the requested anisotropy into the level sent to the device.
    glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, GLint(GetEGLRenderer()->GetAnisotropyLevel(anisotropy)));
    ZZ_GL_CHECK("SetAnisotropy");
}

void nEGLTexture::SetFiltering(uint32_t filtering)
{
    if (glName == 0 || multisample != 0)
        return;
    glBindTexture(target, glName);
    const bool npotLimited = GetEGLRenderer()->GetNPOTSupport() == nEGLRenderer::NPOTLimited;
    // For example, a mipmapped 256x256 texture with trilinear filtering gets LINEAR_MIPMAP_LINEAR
    // and LINEAR. Render targets and unmipped textures get non-mip filters, and filtering values
    // other than nearest or trilinear take LINEAR_MIPMAP_NEAREST.
    const bool mipFiltering = !renderTarget && mipmapped && (!IsNonPowerOfTwo() || !npotLimited);
    GLint minFilter = GL_LINEAR;
    GLint magFilter = GL_LINEAR;
    if (mipFiltering)
    {
        if (filtering == nTextureParm::FilterNearest)
            minFilter = GL_NEAREST_MIPMAP_NEAREST, magFilter = GL_NEAREST;
        else if (filtering == nTextureParm::FilterTrilinear)
            minFilter = GL_LINEAR_MIPMAP_LINEAR;
        else
            minFilter = GL_LINEAR_MIPMAP_NEAREST;
    }
    else if (filtering == nTextureParm::FilterNearest)
        minFilter = GL_NEAREST, magFilter = GL_NEAREST;
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter);
    ZZ_GL_CHECK("SetFiltering");
}

void nEGLTexture::SetWrapping(uint32_t wrapU, uint32_t wrapV)
{
    if (glName == 0 || multisample != 0)
        return;
    glBindTexture(target, glName);
    nEGLRenderer* owner = GetEGLRenderer();
    GLint modes[2] = {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
    // An NPOT texture under limited support always clamps on both axes. Otherwise repeat and clamp
    // are used as asked, and other values follow the registry default (repeat when it is unset).
    if (!IsNonPowerOfTwo() || owner->GetNPOTSupport() != nEGLRenderer::NPOTLimited)
    {
        const GLint fallback = owner->GetRegistry().GetBool("Texture:Wrap:Default", true) ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        const uint32_t wraps[2] = {wrapU, wrapV};
        for (int i = 0; i < 2; ++i)
            modes[i] = wraps[i] == nTextureParm::WrapRepeat  ? GL_REPEAT
                       : wraps[i] == nTextureParm::WrapClamp ? GL_CLAMP_TO_EDGE
                                                             : fallback;
    }
    glTexParameteri(target, GL_TEXTURE_WRAP_S, modes[0]);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, modes[1]);
    ZZ_GL_CHECK("SetWrapping");
}
