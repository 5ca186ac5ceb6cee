#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "UINativesStage.h"
#include "resources/nPicture.h"
#include "script/ScriptMemory.h"
#include "video/nRenderData.h"

using zztest::UIStage;

namespace {

// Keeps a copy of every upload (four bytes a pixel, as the renderer reads
// them) and the sizes and wrapping it was given.
class CapturingTexture : public nRenderTexture
{
public:
    void SetShadowCompare() override {}
    bool Upload(const void* data, uint32_t w, uint32_t h, int32_t textureFormat, int32_t, uint32_t uploadFlags) override
    {
        pixels.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size_t(w) * h * 4);
        width = w;
        height = h;
        lastFormat = textureFormat;
        flags = uploadFlags;
        return true;
    }
    void Free() override { width = height = 0; }
    uint32_t GetWidth() const override { return width; }
    uint32_t GetHeight() const override { return height; }
    void UpdateRect(const void*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t) override {}
    void Resize(uint32_t w, uint32_t h) override
    {
        width = w;
        height = h;
    }
    void SetAnisotropy(uint32_t) override {}
    void SetFiltering(uint32_t) override {}
    void SetWrapping(uint32_t u, uint32_t v) override
    {
        wrapU = u;
        wrapV = v;
    }

    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0, wrapU = 0, wrapV = 0, flags = 0;
    int32_t lastFormat = -1;
};

struct TextureStage : UIStage
{
    TextureStage()
    {
        texture->AddRef();
        zztest::BindReference<objectTypeTexture>(h, "tex", texture);
    }
    ~TextureStage()
    {
        h.Run("tex = null;");
        texture->Release();
    }
    nPicture* Bind(const char* slot, uint32_t w, uint32_t h, const nPictureFormat& format)
    {
        nPicture* made = new nPicture();
        made->Alloc(w, h, format);
        for (uint64_t i = 0; i < made->GetByteSize(); ++i)
            made->GetBuffer()[i] = uint8_t(i * 7 + 1);
        made->AddRef();
        zztest::BindReference<objectTypePicture>(this->h, slot, made);
        made->Release();
        return made;
    }
    CapturingTexture* texture = new CapturingTexture();
};

TEST(UITextureNatives, UploadsSizesWrappingAndRelease)
{
    TextureStage s;
    nPicture* rgba = s.Bind("rgba", 64, 32, nPictureFormat::RGBA8);
    zztest::RunCases(s.h, {
        {"TextureGetWidth(tex)", "0"},
        {"TextureUpdate(tex, rgba)", "true"},
        {"TextureGetWidth(tex) + \"x\" + TextureGetHeight(tex)", "64x32"},
        {"TextureSetWrapping(tex, true, false)", "null"},
        {"TextureSetStreamState(tex, 3)", "null"},
        {"TextureRewindStream(tex)", "null"},
    });
    EXPECT_EQ(s.texture->lastFormat, 0);
    EXPECT_EQ(s.texture->flags, 2u);
    EXPECT_EQ(0, std::memcmp(s.texture->pixels.data(), rgba->GetBuffer(), size_t(rgba->GetByteSize())));
    EXPECT_EQ(s.texture->wrapU, 1u);
    EXPECT_EQ(s.texture->wrapV, 2u);
    zztest::RunCases(s.h, {
        {"TextureRelease(tex)", "null"},
        {"TextureGetWidth(tex) + \"x\" + TextureGetHeight(tex)", "0x0"},
        {"TextureUpdate(tex, picnull)", "error: Object is null"},
        {"TextureGetWidth(tex)", "0"},
        {"TextureUpdate(tex, ui)", "error: Native reference to 'Picture' expected, got 'Scene2d'"},
    });
    for (const char* call : {"TextureSetStreamState(NullTexture, 1)", "TextureRewindStream(NullTexture)",
                             "TextureSetWrapping(NullTexture, true, true)", "TextureGetWidth(NullTexture)",
                             "TextureGetHeight(NullTexture)", "TextureUpdate(NullTexture, pic)", "TextureRelease(NullTexture)"})
        EXPECT_EQ(s.h.Eval(call), "error: Object is null") << call;
}

// 24-bit and grey pictures reach the renderer as opaque RGBA8 bytes of
// their own size, never as their own shorter buffer read four bytes a pixel.
TEST(UITextureNatives, PicturesOfOtherFormatsAreUploadedAsRGBA8)
{
    TextureStage s;
    // Red in the first byte of RGB8 and in the last of BGR8.
    struct FormatCase
    {
        const char* slot;
        nPictureFormat format;
        int redByte;
    };
    for (const FormatCase& c : {FormatCase{"rgb", nPictureFormat::RGB8, 0}, FormatCase{"bgr", nPictureFormat::BGR8, 2}})
    {
        SCOPED_TRACE(c.slot);
        nPicture* picture = s.Bind(c.slot, 5, 3, c.format);
        ASSERT_EQ(s.h.Eval(std::string("TextureUpdate(tex, ") + c.slot + ")"), "true");
        ASSERT_EQ(s.texture->pixels.size(), 5u * 3u * 4u);
        EXPECT_EQ(s.texture->width, 5u);
        for (uint32_t i = 0; i < 15; ++i)
        {
            const uint8_t* in = picture->GetBuffer() + i * 3;
            const uint8_t* got = &s.texture->pixels[i * 4];
            EXPECT_EQ(got[0], in[c.redByte]) << i;
            EXPECT_EQ(got[1], in[1]) << i;
            EXPECT_EQ(got[2], in[2 - c.redByte]) << i;
            EXPECT_EQ(got[3], 255) << i;
        }
    }
    nSharedPtr<nPicture> empty(new nPicture());
    zztest::BindReference<objectTypePicture>(s.h, "empty", empty.Get());
    EXPECT_EQ(s.h.Eval("TextureUpdate(tex, empty)"), "false");
    ASSERT_TRUE(s.h.Run("empty = null;"));
}

// A filled texture holds its pixels in the script's name: they count against
// the VM's memory ceiling until a refill, a release or the texture's end.
TEST(UITextureNatives, FilledTexturesCountAgainstTheScriptMemoryCeiling)
{
    TextureStage s;
    const int32_t account = s.h.vm->GetMemoryAccount();
    ASSERT_NE(account, ScriptMemory::kNoAccount);
    // 4 MiB and 1 MiB of RGBA pixels, bound from outside so only the
    // textures count.
    s.Bind("big", 1024, 1024, nPictureFormat::RGBA8);
    s.Bind("small", 512, 512, nPictureFormat::RGBA8);
    // Textures the script alone holds.
    for (const char* slot : {"ta", "tb"})
    {
        nSharedPtr<nRenderTexture> made(new CapturingTexture());
        zztest::BindReference<objectTypeTexture>(s.h, slot, made.Get());
    }
    ASSERT_TRUE(s.h.Run("function fill(t, p) { local ok = TextureUpdate(t, p); return ok + \" \" + TextureGetWidth(t); }\n"
                        "function refill(t, p) { RendererTextureUpdate(t, p); return TextureGetWidth(t); }\n"
                        "function drop() { ta = null; return ta; }\n"
                        "keep <- [];"));
    const uint64_t before = ScriptMemory::GetUsed(account);
    s.h.vm->SetMemoryCeiling(before + (6 << 20));
    zztest::RunCases(s.h, {
        {"fill(ta, big)", "true 1024"},
        // Past the ceiling: the fill fails, the texture stays empty and the
        // script goes on.
        {"fill(tb, big)", "false 0"},
        {"refill(tb, big)", "0"},
        // A refill of the same size replaces the bytes it held.
        {"fill(ta, big)", "true 1024"},
        {"refill(ta, big)", "1024"},
        // A smaller refill gives the difference back.
        {"refill(ta, small)", "512"},
        {"fill(tb, big)", "true 1024"},
        // Released pixels give their bytes back.
        {"TextureRelease(tb)", "null"},
        {"fill(ta, big)", "true 1024"},
        {"keep.push(NewPicture(1024, 1024))", "error: Failed to allocate a new 1024x1024 picture."},
        // So does the texture's end.
        {"drop()", "null"},
        {"keep.push(NewPicture(1024, 1024))", "null"},
    });
    // Every byte went back, within what the runtime's own blocks vary by.
    ASSERT_TRUE(s.h.Run("keep.clear(); tb = null;"));
    EXPECT_NEAR(double(ScriptMemory::GetUsed(account)), double(before), double(64 << 10));
}

} // namespace
