// Textures and buffer objects of the OpenGL back end, read back with glGet:
// mip chains, formats and multisample levels, compression, filtering and
// wrapping, Resize, refusals, and buffer round trips.

#include "EGLTestSupport.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "core/nVariant.h"
#include "video/egl_renderer/nEGLVBO.h"

using namespace egltest;

namespace {

using Texture = RendererTest;

// Each byte is i*7+3 kept to 8 bits: 3, 10, 17 and so on, 255 at i=36, then 6 at i=37.
// Neighbouring bytes differ, so swapped rows or channels show in a read-back.
std::vector<uint8_t> Pattern(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> bytes(size_t(width) * height * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

// How many levels the bound texture has storage for.
int StoredLevels()
{
    // Counts levels from 0 until one reports width 0, capped at 16.
    int levels = 0;
    while (levels < 16 && LevelParameter(levels, GL_TEXTURE_WIDTH) > 0)
        ++levels;
    return levels;
}

TEST_F(Texture, MipChainsFollowTheLongerSide)
{
    struct Case
    {
        uint32_t width, height, npot;
        int levels;
        GLint minFilter;
    };
    // Full NPOT support gives floor(log2 of the longer side)+1 levels: 256x64 gives 9, 5x3 gives 3
    // (5, 2, 1), and 100x100 gives 7. Limited support gives the 100x100 texture one level and a
    // non-mip filter.
    const Case cases[] = {
        {256, 64, nEGLRenderer::NPOTFull, 9, GL_LINEAR_MIPMAP_NEAREST},
        {5, 3, nEGLRenderer::NPOTFull, 3, GL_LINEAR_MIPMAP_NEAREST},
        {100, 100, nEGLRenderer::NPOTLimited, 1, GL_LINEAR},
        {100, 100, nEGLRenderer::NPOTFull, 7, GL_LINEAR_MIPMAP_NEAREST},
        {1, 1, nEGLRenderer::NPOTFull, 1, GL_LINEAR_MIPMAP_NEAREST},
    };
    for (const Case& c : cases)
    {
        // The mode is set before each texture is made, so each upload sees its own case's NPOT
        // mode.
        renderer->SetNPOTSupport(c.npot);
        auto texture = NewTexture();
        std::vector<uint8_t> pixels = Pattern(c.width, c.height);
        CapturedLog log;
        ASSERT_TRUE(texture->Upload(pixels.data(), c.width, c.height, 0, 0, 0));
        // A 1x1 texture has one level yet still counts as mipmapped, hence the width test.
        EXPECT_EQ(texture->IsMipmapped(), c.levels > 1 || c.width == 1);
        glBindTexture(GL_TEXTURE_2D, texture->GetGLName());
        EXPECT_EQ(StoredLevels(), c.levels) << c.width << "x" << c.height;
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), c.minFilter) << c.width;
        // Level 0 holds the caller's bytes exactly, whatever the row width.
        std::vector<uint8_t> back(pixels.size());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        EXPECT_EQ(back, pixels) << c.width;
        EXPECT_TRUE(log.Has("[V] New GL texture object id " + std::to_string(texture->GetGLName()) + ".\n"));
        // The upload's verbose line gives mipmapping, NPOT mode, render-target flag, width and
        // height, in this order.
        const std::string line = std::string("MIPMAP: ") + (texture->IsMipmapped() ? "True" : "False") +
                                 ", NPOT: " + std::to_string(c.npot) + ", RTT: False, W: " + std::to_string(c.width) +
                                 ", H: " + std::to_string(c.height) + "\n";
        EXPECT_TRUE(log.Has(line)) << log.All();
    }
    // The shorter side stays at 1 from level 6 on.
    auto texture = NewTexture();
    std::vector<uint8_t> pixels = Pattern(256, 64);
    ASSERT_TRUE(texture->Upload(pixels.data(), 256, 64, 0, 0, 0));
    glBindTexture(GL_TEXTURE_2D, texture->GetGLName());
    // Worked example: level 6 of 256x64 is 256>>6 = 4 wide and 64>>6 = 1 high, and level 8 is 1
    // wide.
    EXPECT_EQ(LevelParameter(6, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(LevelParameter(6, GL_TEXTURE_HEIGHT), 1);
    EXPECT_EQ(LevelParameter(8, GL_TEXTURE_WIDTH), 1);
}

TEST_F(Texture, RenderTargetsAreNeverMipmappedOrCompressed)
{
    nVariant on(true);
    // Compression is switched on for the whole renderer; the render-target upload below must still
    // ignore it.
    renderer->GetRegistry().SetKey("Texture:Compression:Enable", &on);
    std::vector<uint8_t> pixels = Pattern(64, 64);
    auto target = NewTexture();
    ASSERT_TRUE(target->Upload(pixels.data(), 64, 64, 0, 0, nRenderTexture::UploadRenderTarget));
    EXPECT_FALSE(target->IsMipmapped());
    glBindTexture(GL_TEXTURE_2D, target->GetGLName());
    EXPECT_EQ(LevelParameter(0, GL_TEXTURE_COMPRESSED), GL_FALSE);
    EXPECT_EQ(StoredLevels(), 1);

    auto compressed = NewTexture();
    ASSERT_TRUE(compressed->Upload(pixels.data(), 64, 64, 0, 0, 0));
    // Under the same setting, the plain upload picks the generic compressed format and keeps all 7
    // levels of 64x64, from 64 down to 1.
    EXPECT_EQ(compressed->GetInternalFormat(), GL_COMPRESSED_RGBA);
    glBindTexture(GL_TEXTURE_2D, compressed->GetGLName());
    EXPECT_EQ(StoredLevels(), 7);
}

TEST_F(Texture, EveryFormatAllocatesItsOwnStorage)
{
    struct Case
    {
        int32_t format;
        GLint internal;
    };
    // Formats 0 and 1 store 8-bit RGBA, formats 2 and 3 half-float RGBA, and format 4 a 24-bit
    // depth.
    const Case cases[] = {
        {0, GL_RGBA8}, {1, GL_RGBA8}, {2, GL_RGBA16F_ARB}, {3, GL_RGBA16F_ARB}, {4, GL_DEPTH_COMPONENT24},
    };
    for (const Case& c : cases)
    {
        auto texture = NewTexture();
        // No pixels, as a render target. Format 1 is accepted this way, though it is refused with
        // pixel data in UploadsTheDeviceCannotHoldFail.
        ASSERT_TRUE(texture->Upload(nullptr, 33, 17, c.format, 0, nRenderTexture::UploadRenderTarget)) << c.format;
        glBindTexture(GL_TEXTURE_2D, texture->GetGLName());
        EXPECT_EQ(LevelParameter(0, GL_TEXTURE_INTERNAL_FORMAT), c.internal) << c.format;
        EXPECT_EQ(LevelParameter(0, GL_TEXTURE_WIDTH), 33);
        EXPECT_FALSE(texture->IsRenderBuffer());
        // Resize keeps the format and drops the old levels.
        texture->Resize(8, 300);
        EXPECT_EQ(LevelParameter(0, GL_TEXTURE_INTERNAL_FORMAT), c.internal) << c.format;
        EXPECT_EQ(LevelParameter(0, GL_TEXTURE_WIDTH), 8);
        EXPECT_EQ(LevelParameter(0, GL_TEXTURE_HEIGHT), 300);
        EXPECT_EQ(texture->GetWidth(), 8u);
        EXPECT_EQ(texture->GetHeight(), 300u);
    }
    auto depth = NewTexture();
    // Format 5 without the render-target flag also gets depth storage.
    ASSERT_TRUE(depth->Upload(nullptr, 16, 16, 5, 0, 0));
    glBindTexture(GL_TEXTURE_2D, depth->GetGLName());
    EXPECT_EQ(LevelParameter(0, GL_TEXTURE_DEPTH_SIZE) > 0, true);
}

TEST_F(Texture, ResizeOfAMipmappedTextureLeavesItComplete)
{
    auto texture = NewTexture();
    std::vector<uint8_t> pixels = Pattern(64, 64);
    ASSERT_TRUE(texture->Upload(pixels.data(), 64, 64, 0, 0, 0));
    ASSERT_TRUE(texture->IsMipmapped());
    // Resize drops the mip chain. Max level 0 and a non-mip min filter keep the single remaining
    // level complete for sampling.
    texture->Resize(48, 20);
    EXPECT_FALSE(texture->IsMipmapped());
    glBindTexture(GL_TEXTURE_2D, texture->GetGLName());
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 0);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(LevelParameter(0, GL_TEXTURE_WIDTH), 48);
}

TEST_F(Texture, MultisampleLevelsMakeRenderBuffers)
{
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    ASSERT_GE(renderer->GetMaxMultisampleLevel(), 1);
    // Level n asks for 2<<(n-1) samples: 2, 4, 8 and 16 for levels 1 to 4. The driver may store
    // more, but never past its maximum.
    for (int32_t level = 1; level <= 4; ++level)
    {
        for (int32_t format : {0, 4})
        {
            auto texture = NewTexture();
            ASSERT_TRUE(texture->Upload(nullptr, 40, 30, format, level, nRenderTexture::UploadRenderTarget));
            ASSERT_TRUE(texture->IsRenderBuffer());
            // The render buffer is bound once. The queries, including the one after Resize, read
            // whatever is bound, so Resize is expected to leave its new storage bound.
            GLEntryPoints.BindRenderbuffer(GL_RENDERBUFFER_EXT, texture->GetGLName());
            GLint samples = 0, internal = 0, width = 0;
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &internal);
            // Levels beyond the device's are stored at its largest.
            EXPECT_GE(samples, std::min(2 << (level - 1), int(maxSamples))) << level;
            EXPECT_LE(samples, int(maxSamples)) << level;
            EXPECT_EQ(internal, format == 4 ? GL_DEPTH_COMPONENT24 : GL_RGBA8);
            // Resize makes new storage, as a render buffer.
            texture->Resize(20, 10);
            glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
            EXPECT_EQ(width, 20);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            const GLuint name = texture->GetGLName();
            CapturedLog log;
            texture->Free();
            // Free logs the size after Resize, 20x10, and the name no longer exists afterwards.
            EXPECT_EQ(log.All(), "[V] EGL Delete texture 20x10, GL id " + std::to_string(name) + ".\n");
            EXPECT_EQ(glIsRenderbuffer(name), GL_FALSE);
        }
    }
}

TEST_F(Texture, WithoutMultisampleStorageALevelGivesAPlainTexture)
{
    // Hiding the multisample storage entry makes the reload below see that function as absent; the
    // load itself still succeeds.
    HidingResolver::Install({"glRenderbufferStorageMultisampleEXT"});
    nString error;
    ASSERT_TRUE(LoadGLEntryPoints(error));
    auto texture = NewTexture();
    // A level-2 render target, which elsewhere becomes a render buffer, comes back as a plain
    // depth texture.
    ASSERT_TRUE(texture->Upload(nullptr, 16, 16, 4, 2, nRenderTexture::UploadRenderTarget));
    EXPECT_FALSE(texture->IsRenderBuffer());
    EXPECT_EQ(glIsTexture(texture->GetGLName()), GL_TRUE);
    glBindTexture(GL_TEXTURE_2D, texture->GetGLName());
    EXPECT_EQ(LevelParameter(0, GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH_COMPONENT24);
    nVariant value;
    // The MultisampleTargets capability reports false once the entry is missing.
    ASSERT_TRUE(renderer->GetCapability(nGPUCapability::MultisampleTargets, value));
    bool multisampleTargets = true;
    ASSERT_TRUE(value.GetBool(multisampleTargets));
    EXPECT_FALSE(multisampleTargets);
    HidingResolver::Restore();
}

TEST_F(Texture, UploadsTheDeviceCannotHoldFail)
{
    struct Case
    {
        bool pixels;
        uint32_t width, height;
        int32_t format;
        const char* line;
    };
    // Format 1 with pixel data, formats 6 and -1, and a side of 0 are all refused before any GL
    // name is made, each with one error line.
    const Case cases[] = {
        {true, 4, 4, 1, "[!] Unsupported texture format.\n"},
        {false, 4, 4, 6, "[!] Unsupported texture format.\n"},
        {false, 4, 4, -1, "[!] Unsupported texture format.\n"},
        {true, 0, 4, 0, "[!] Texture size 0x4 has no texels.\n"},
        {false, 4, 0, 0, "[!] Texture size 4x0 has no texels.\n"},
    };
    std::vector<uint8_t> pixels = Pattern(4, 4);
    for (const Case& c : cases)
    {
        auto texture = NewTexture();
        CapturedLog log;
        EXPECT_FALSE(texture->Upload(c.pixels ? pixels.data() : nullptr, c.width, c.height, c.format, 0, 0));
        EXPECT_EQ(log.All(), c.line);
        EXPECT_EQ(texture->GetGLName(), 0u);
    }
}

TEST_F(Texture, FilteringAndWrappingTables)
{
    struct Case
    {
        uint32_t side, npot, filtering, wrap;
        bool wrapDefault;
        GLint min, mag, wrapMode;
    };
    // Filtering 1 is nearest, 2 is linear with nearest mip, 3 is linear between mips, and 0 acts
    // like 2. Wrap 1 repeats, 2 clamps, and 0 follows the default key. A 100-sided texture under
    // NPOT mode 1 gets no mip filter and is clamped whatever is asked; under mode 2 it is treated
    // like 64.
    const Case cases[] = {
        {64, 2, 1, 1, true, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_REPEAT},
        {64, 2, 2, 2, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {64, 2, 3, 0, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT},
        {64, 2, 0, 0, false, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {100, 1, 3, 1, true, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {100, 1, 1, 0, true, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE},
        {100, 2, 1, 1, true, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_REPEAT},
    };
    for (const Case& c : cases)
    {
        renderer->SetNPOTSupport(c.npot);
        nVariant wrapDefault(c.wrapDefault);
        renderer->GetRegistry().SetKey("Texture:Wrap:Default", &wrapDefault);
        auto texture = NewTexture();
        std::vector<uint8_t> pixels = Pattern(c.side, c.side);
        ASSERT_TRUE(texture->Upload(pixels.data(), c.side, c.side, 0, 0, 0));
        texture->SetFiltering(c.filtering);
        texture->SetWrapping(c.wrap, c.wrap);
        // Rebinding through 0 makes the queries read the texture's own parameters from a fresh
        // bind.
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindTexture(GL_TEXTURE_2D, texture->GetGLName());
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), c.min) << c.side << " " << c.filtering;
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), c.mag) << c.side << " " << c.filtering;
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), c.wrapMode) << c.side << " " << c.wrap;
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), c.wrapMode) << c.side << " " << c.wrap;
    }
}

TEST_F(Texture, UpdateRectReplacesOnlyItsRectangle)
{
    auto texture = NewTexture();
    // An 8x4 RGBA texture of zeros, 128 bytes.
    std::vector<uint8_t> zeros(8 * 4 * 4, 0);
    ASSERT_TRUE(texture->Upload(zeros.data(), 8, 4, 0, 0, nRenderTexture::UploadRenderTarget));
    const uint8_t bgra[2 * 4] = {10, 20, 30, 40, 50, 60, 70, 80};
    // Two texels given in BGRA order are written at column 3 of row 2. The two calls after it are
    // expected to write nothing.
    texture->UpdateRect(bgra, 2, 1, 3, 2, 1);
    texture->UpdateRect(bgra, 0, 1, 0, 0, 0); // nothing
    texture->UpdateRect(bgra, 1, 1, 0, 0, 6); // nothing
    CapturedLog log;
    texture->UpdateRect(bgra, 2, 1, 7, 0, 0); // leaves the texture
    // Column 7 plus width 2 reaches column 9, past the 8 columns, so this rectangle is refused and
    // logged.
    EXPECT_TRUE(log.Has("[!] Texture rectangle 2x1 at 7,0 leaves the 8x4 texture.\n"));
    std::vector<uint8_t> back(zeros.size());
    glBindTexture(GL_TEXTURE_2D, texture->GetGLName());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    std::vector<uint8_t> expected = zeros;
    // Worked example: BGRA 10,20,30,40 reads back as RGBA 30,20,10,40, with blue and red swapped.
    const uint8_t rgba[8] = {30, 20, 10, 40, 70, 60, 50, 80};
    // Byte offset (2*8+3)*4 = 76 is row 2, column 3, at four bytes per texel.
    std::memcpy(&expected[(2 * 8 + 3) * 4], rgba, sizeof(rgba));
    EXPECT_EQ(back, expected);
}

TEST_F(Texture, FreeReportsTheNameOnce)
{
    auto texture = NewTexture();
    ASSERT_TRUE(texture->Upload(nullptr, 12, 7, 0, 0, 0));
    GLuint name = texture->GetGLName();
    CapturedLog log;
    texture->Free();
    // A second Free logs nothing more.
    texture->Free();
    EXPECT_EQ(log.All(), "[V] EGL Delete texture 12x7, GL id " + std::to_string(name) + ".\n");
    // The width resets to 0 after Free.
    EXPECT_EQ(texture->GetWidth(), 0u);
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
}

TEST_F(Texture, AnisotropyFollowsTheQualityLevel)
{
    auto texture = NewTexture();
    std::vector<uint8_t> pixels = Pattern(16, 16);
    ASSERT_TRUE(texture->Upload(pixels.data(), 16, 16, 0, 0, 0));
    nVariant limit;
    ASSERT_TRUE(renderer->GetCapability(nGPUCapability::MaxAnisotropy, limit));
    int maximum = 0;
    ASSERT_TRUE(limit.GetInt(maximum));
    // Level 3 expects 4, clamped to the device maximum; level 1 turns anisotropy back down to 1.
    texture->SetAnisotropy(3);
    glBindTexture(GL_TEXTURE_2D, texture->GetGLName());
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT), std::min(4, maximum));
    texture->SetAnisotropy(1);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT), 1);
}

using Buffer = RendererTest;

std::vector<uint8_t> ReadBuffer(const nEGLVBO& buffer)
{
    // Binds by the buffer's own target, so an index buffer is read through
    // GL_ELEMENT_ARRAY_BUFFER.
    std::vector<uint8_t> bytes(buffer.GetSize());
    GLEntryPoints.BindBuffer(buffer.GetTarget(), buffer.GetGLName());
    glGetBufferSubData(buffer.GetTarget(), 0, GLsizeiptr(bytes.size()), bytes.data());
    return bytes;
}

TEST_F(Buffer, UploadsAndUpdatesRoundTrip)
{
    nEGLVBO buffer(renderer.get());
    const uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Index kind maps to GL_ELEMENT_ARRAY_BUFFER and Static usage to GL_STATIC_DRAW.
    ASSERT_TRUE(buffer.Upload(first, 8, nGPUBufferKind::Index, nGPUBufferUsage::Static));
    EXPECT_EQ(buffer.GetTarget(), GLenum(GL_ELEMENT_ARRAY_BUFFER));
    EXPECT_EQ(buffer.GetUsage(), GLenum(GL_STATIC_DRAW));
    EXPECT_EQ(ReadBuffer(buffer), std::vector<uint8_t>(first, first + 8));
    GLuint name = buffer.GetGLName();

    // Same length: the buffer, its target and usage stay.
    const uint8_t second[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(buffer.Upload(second, 8, nGPUBufferKind::Vertex, nGPUBufferUsage::Stream));
    EXPECT_EQ(buffer.GetGLName(), name);
    EXPECT_EQ(buffer.GetTarget(), GLenum(GL_ELEMENT_ARRAY_BUFFER));
    EXPECT_EQ(ReadBuffer(buffer), std::vector<uint8_t>(second, second + 8));

    const uint8_t part[3] = {42, 43, 44};
    // Update takes data, offset and size: three bytes at offset 2 replace bytes 2 to 4.
    ASSERT_TRUE(buffer.Update(part, 2, 3));
    EXPECT_EQ(ReadBuffer(buffer), (std::vector<uint8_t>{9, 9, 42, 43, 44, 9, 9, 9}));
    // Size 0 re-specifies the whole buffer, ignoring the offset.
    ASSERT_TRUE(buffer.Update(first, 5, 0));
    EXPECT_EQ(ReadBuffer(buffer), std::vector<uint8_t>(first, first + 8));
    CapturedLog log;
    // 6 + 3 = 9 is more than the 8 bytes, so the update is refused and the contents stay.
    EXPECT_FALSE(buffer.Update(part, 6, 3));
    EXPECT_EQ(log.All(), "[!] Buffer update of 3 bytes at 6 leaves the 8-byte buffer.\n");

    // A new length makes a new buffer; kind and usage Keep keep them.
    const uint8_t longer[12] = {};
    // Twelve zero bytes; with Keep the target stays the element array, while usage Stream becomes
    // GL_STREAM_DRAW.
    ASSERT_TRUE(buffer.Upload(longer, 12, nGPUBufferKind::Keep, nGPUBufferUsage::Stream));
    EXPECT_EQ(buffer.GetSize(), 12u);
    EXPECT_EQ(buffer.GetTarget(), GLenum(GL_ELEMENT_ARRAY_BUFFER));
    EXPECT_EQ(buffer.GetUsage(), GLenum(GL_STREAM_DRAW));
    EXPECT_EQ(ReadBuffer(buffer), std::vector<uint8_t>(12, 0));
    // After Free the size is 0 and Map returns null.
    buffer.Free();
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_EQ(buffer.Map(), nullptr);
}

} // namespace
