#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/InstalledFileAccess.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/ScriptHarness.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "resources/PictureCodec.h"
#include "resources/PictureTGA.h"
#include "resources/nPicture.h"
#include "script/ScriptMemory.h"
#include "script/base/ObjectType.h"
#include "ui/nFreeTypeLibrary.h"
#include "ui/nTextFont.h"

using zztest::ScriptHarness;

namespace {

// "@pictures/" is a fresh folder of the test's own (its "inner" subfolder,
// so a path climbing out of the mount has a file to miss), once per process.
std::filesystem::path OutputFolder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("zz_picture_natives_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path / "inner");
        Bv::Platform::Get()->GetFileSystem()->Mount(new Bv::IO::CFile((path / "inner").string().c_str()),
                                                    "@pictures/");
        return path;
    }();
    return folder;
}

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

struct PictureStage
{
    PictureStage()
    {
        OutputFolder();
        fileAccess.emplace(zztest::kPlatformMounts);
        SetPictureFileSystem(Bv::Platform::Get()->GetFileSystem());
        RegisterPictureCodecs();
        zztest::BindReference<objectTypePicture>(h, "pnull", nullptr);
        zztest::BindReference<objectTypeFont>(h, "fontnull", nullptr);
        h.Run("function V(v) { return v.x + \",\" + v.y + \",\" + v.z + \",\" + v.w; }\n"
              "function R(r) { return r.sx + \",\" + r.sy + \",\" + r.ex + \",\" + r.ey; }\n"
              "function Box(sx, sy, ex, ey) { local r = Rect(); r.sx = sx; r.sy = sy; r.ex = ex; r.ey = ey;"
              " return r; }\n"
              "inf <- 1e38 * 1e38; nan <- inf - inf;\n");
    }
    ~PictureStage()
    {
        h.vm->Close();
        SetPictureFileSystem(nullptr);
        fileAccess.reset();
    }
    PictureStage(const PictureStage&) = delete;
    PictureStage& operator=(const PictureStage&) = delete;
    std::optional<zztest::InstalledFileAccess> fileAccess;

    // The picture a root-table slot refers to.
    nPicture* Held(const char* slot)
    {
        HSQUIRRELVM v = h.Sq();
        sq_pushroottable(v);
        sq_pushstring(v, slot, -1);
        void* stand = nullptr;
        if (SQ_SUCCEEDED(sq_get(v, -2)))
        {
            GetNativeReference(v, -1, objectTypePicture, &stand);
            sq_pop(v, 1);
        }
        sq_pop(v, 1);
        return NativeObjectOf<objectTypePicture>(stand);
    }

    // The picture's bytes, four per pixel, as "r g b a|r g b a|...".
    std::string Bytes(const char* slot)
    {
        const nPicture* p = Held(slot);
        if (!p || !p->HasPixels())
            return "none";
        std::string text;
        const uint8_t* b = p->GetBuffer();
        const uint64_t pixels = uint64_t(p->GetWidth()) * p->GetHeight();
        for (uint64_t i = 0; i < pixels; ++i)
        {
            text += i ? "|" : "";
            for (int c = 0; c < 4; ++c)
                text += (c ? " " : "") + std::to_string(b[i * 4 + c]);
        }
        return text;
    }

    ScriptHarness h;
};

TEST(PictureNatives, NewPicturesAreZeroedRGBAWithTruncatedSides)
{
    PictureStage s;
    zztest::RunCases(s.h, {
        {"R(PictureGetRect(p <- NewPicture(64, 32)))", "0,0,64,32"},
        {"R(PictureGetRect(NewPicture(64.9, 32.2)))", "0,0,64,32"},
        {"V(PictureGetPixel(p, 3, 3))", "0,0,0,0"},
        // Sides below one, past the byte limit, or wrapping from negative
        // ones are refused with the sides as read.
        {"NewPicture(0, 4)", "error: Failed to allocate a new 0x4 picture."},
        {"NewPicture(-1, 4)", "error: Failed to allocate a new -1x4 picture."},
        {"NewPicture(4, -32.5)", "error: Failed to allocate a new 4x-32 picture."},
        {"NewPicture(65536, 65536)", "error: Failed to allocate a new 65536x65536 picture."},
    });
    EXPECT_EQ(s.Held("p")->GetFormat(), nPictureFormat::RGBA8);
    EXPECT_EQ(s.Held("p")->GetRefCount(), 1);
}

TEST(PictureNatives, FillsAndPixelsAgreeOnRGBA)
{
    PictureStage s;
    ASSERT_TRUE(s.h.Run("p <- NewPicture(2, 2); PictureFill(p, Vector(1, 0, 0, 1));"));
    EXPECT_EQ(s.Bytes("p"), "255 0 0 255|255 0 0 255|255 0 0 255|255 0 0 255");
    zztest::RunCases(s.h, {
        // The red fill reads back red.
        {"V(PictureGetPixel(p, 0, 0))", "1,0,0,1"},
        {"PictureFillLockAlpha(p, Vector(0, 1, 0, 0))", "null"},
        {"V(PictureGetPixel(p, 1, 1))", "0,1,0,1"},
        {"PictureFillRect(p, Vector(0, 0, 1, 0.2), Box(1, 0, 2, 2))", "null"},
        {"PictureFill(p, UV(0, 0))", "error: Invalid instance type"},
        {"PictureFillRect(p, Matrix4(), Box(0, 0, 1, 1))", "error: Invalid instance type"},
    });
    EXPECT_EQ(s.Bytes("p"), "0 255 0 255|0 0 255 51|0 255 0 255|0 0 255 51");
    // The pixel natives composite by the picture's own layout: a BGRA
    // picture reads back what was written.
    ASSERT_TRUE(s.h.Run("q <- NewPicture(2, 1); PictureSetPixel(q, 0, 0, Vector(1, 0, 0, 1));"
                        "PictureSetPixel(q, 1, 0, Vector(0, 0, 1, 0.5)); PictureSetPixel(q, 1, 0, Vector(1, 0, 0, 0.5));"));
    EXPECT_EQ(s.Bytes("q"), "255 0 0 255|" + s.Bytes("q").substr(12));
    zztest::RunCases(s.h, {
        {"V(PictureGetPixel(q, 0, 0))", "1,0,0,1"},
        {"PictureSetPixel(q, 0, 0, UV(0, 0))", "error: Invalid instance type"},
    });
    ASSERT_TRUE(s.Held("q")->Convert(nPictureFormat::BGRA8));
    ASSERT_TRUE(s.h.Run("PictureSetPixel(q, 1, 0, Vector(0, 1, 0, 1));"));
    zztest::RunCases(s.h, {
        {"V(PictureGetPixel(q, 0, 0))", "1,0,0,1"},
        {"V(PictureGetPixel(q, 1, 0))", "0,1,0,1"},
    });
    // A picture without pixels samples magenta.
    nPicture* bare = new nPicture;
    zztest::BindReference<objectTypePicture>(s.h, "bare", bare);
    EXPECT_EQ(s.h.Eval("V(PictureGetPixel(bare, 0, 0))"), "1,0,1,1");
}

TEST(PictureNatives, SetPixelCompositesOverWhatIsThere)
{
    PictureStage s;
    ASSERT_TRUE(s.h.Run("p <- NewPicture(1, 1); PictureFill(p, Vector(0, 0, 1, 1));"
                        "PictureSetPixel(p, 0.5, 0.9, Vector(1, 0, 0, 0.5));"));
    const nPicture* p = s.Held("p");
    const uint8_t* b = p->GetBuffer();
    // Half red over opaque blue: alpha stays full, red and blue share.
    EXPECT_EQ(b[3], 255);
    EXPECT_NEAR(b[0], 127, 1);
    EXPECT_EQ(b[1], 0);
    EXPECT_NEAR(b[2], 128, 1);
    // Outside the picture nothing changes.
    const std::string before = s.Bytes("p");
    ASSERT_TRUE(s.h.Run("PictureSetPixel(p, -1, 0, Vector(1, 1, 1, 1)); PictureSetPixel(p, 1, 0, Vector(1, 1, 1, 1));"
                        "PictureSetPixel(p, nan, 0, Vector(1, 1, 1, 1));"));
    EXPECT_EQ(s.Bytes("p"), before);
}

TEST(PictureNatives, LinesStayClearOfTheEdgesAndSmallPictures)
{
    PictureStage s;
    struct Row
    {
        const char* size;
        bool drawn;
    };
    // The clip is (0, 0, w - 2, h - 2): nothing below 3 x 2 (a 1-wide
    // picture once admitted every pixel through an unsigned clip).
    const Row rows[] = {{"1, 8", false}, {"2, 2", false}, {"2, 8", false}, {"3, 1", false}, {"3, 2", true},
                        {"8, 8", true}};
    for (const Row& r : rows)
    {
        ASSERT_TRUE(s.h.Run(std::string("p <- NewPicture(") + r.size + ");"
                            "PictureLine(p, 0, 0, 1, 0, Vector(1, 1, 1, 1));"
                            "PictureLine(p, 0, 0, 0, 1, Vector(1, 1, 1, 1));"));
        const nPicture* p = s.Held("p");
        bool any = false;
        for (uint64_t i = 0; i < p->GetByteSize(); ++i)
            any = any || p->GetBuffer()[i] != 0;
        EXPECT_EQ(any, r.drawn) << r.size;
    }
    // An anti-aliased line spreads over the pixels around it.
    ASSERT_TRUE(s.h.Run("p <- NewPicture(6, 4); PictureLine(p, 0, 1.5, 4, 1.5, Vector(1, 1, 1, 1));"));
    const nPicture* p = s.Held("p");
    EXPECT_GT(p->GetBuffer()[(1 * 6 + 2) * 4 + 3], 0);
    EXPECT_GT(p->GetBuffer()[(2 * 6 + 2) * 4 + 3], 0);
    EXPECT_EQ(p->GetBuffer()[(3 * 6 + 5) * 4 + 3], 0);
    EXPECT_EQ(s.h.Eval("PictureLine(p, 0, 0, 1, 1, Matrix4())"), "error: Invalid instance type");
}

TEST(PictureNatives, ConvolutionKernelsAreCheckedInSixtyFourBitsAndZeroFilled)
{
    PictureStage s;
    ASSERT_TRUE(s.h.Run("p <- NewPicture(3, 1); PictureSetPixel(p, 1, 0, Vector(1, 1, 1, 1));"));
    const std::string dot = s.Bytes("p");
    zztest::RunCases(s.h, {
        {"PictureApplyConvolution(pnull, 1, 1, [1], 1, 1)", "error: Invalid picture."},
        {"PictureApplyConvolution(fontnull, 1, 1, [1], 1, 1)",
         "error: Native reference to 'Picture' expected, got 'Font'"},
        {"PictureApplyConvolution(p, 33, 32, [], 1, 1)", "error: The convolution kernel is exceeding 1024 entries."},
        // Sides that multiply to a small or wrapped product in 32 bits.
        {"PictureApplyConvolution(p, -32, -32, [], 1, 1)", "error: Convolution filter failed."},
        {"PictureApplyConvolution(p, 65536, 65536, [], 1, 1)",
         "error: The convolution kernel is exceeding 1024 entries."},
        {"PictureApplyConvolution(p, 0, 5, [], 1, 1)", "error: Convolution filter failed."},
        {"PictureApplyConvolution(p, 32, 32, [], 1, 0)", "null"},
        {"PictureApplyConvolution(p, 3, 1, [1, 1, 1], 1, 0)", "null"},
        {"PictureApplyConvolution(p, 3, 1, [1, 1, 1], 1, -4)", "null"},
    });
    EXPECT_EQ(s.Bytes("p"), dot);
    // A kernel of one entry (the rest zero, strings weigh nothing) passes
    // the picture through; scale 0.5 halves it.
    ASSERT_TRUE(s.h.Run("PictureApplyConvolution(p, 3, 1, [\"x\", 1], 1, 1);"));
    EXPECT_EQ(s.Bytes("p"), dot);
    ASSERT_TRUE(s.h.Run("q <- PictureClone(p); PictureApplyConvolution(q, 1, 1, [1.9], 0.5, 1);"));
    EXPECT_EQ(s.Bytes("q").substr(0, 11), "0 0 0 0|127");
    // A box of three spreads the dot; two passes spread it again.
    ASSERT_TRUE(s.h.Run("b1 <- PictureClone(p); PictureApplyConvolution(b1, 3, 1, [1, 1, 1], 1, 1);"
                        "b2 <- PictureClone(p); PictureApplyConvolution(b2, 3, 1, [1, 1, 1], 1, 2);"));
    EXPECT_NE(s.Bytes("b1"), dot);
    EXPECT_NE(s.Bytes("b2"), s.Bytes("b1"));
    // The filter is for 32-bit pictures only.
    ASSERT_TRUE(s.Held("q")->Convert(nPictureFormat::RGB8));
    EXPECT_EQ(s.h.Eval("PictureApplyConvolution(q, 1, 1, [1], 1, 1)"), "error: Convolution filter failed.");
}

TEST(PictureNatives, AllocAndResizeRefuseImpossibleSides)
{
    PictureStage s;
    zztest::RunCases(s.h, {
        {"PictureAlloc(p <- NewPicture(4, 2), 8, 3)", "null"},
        {"R(PictureGetRect(p))", "0,0,8,3"},
        {"PictureAlloc(p, -1, 3)", "error: Failed to allocate picture buffer"},
        {"PictureAlloc(p, 0, 3)", "error: Failed to allocate picture buffer"},
        {"PictureAlloc(p, 65536, 65536)", "error: Failed to allocate picture buffer"},
        {"R(PictureGetRect(p))", "0,0,8,3"},
        {"PictureResize(p, 4, 0)", "null"},
        {"R(PictureGetRect(p))", "0,0,4,1"},
        {"PictureResize(p, -1, 2)", "null"},
        {"PictureResize(p, 2, -2)", "null"},
        {"R(PictureGetRect(p))", "0,0,4,1"},
        {"PictureResize(p, 0, 2)", "null"},
        {"R(PictureGetRect(p))", "0,0,8,2"},
    });
}

// Each picture is capped, their sum was not: a handful of large ones went
// gigabytes past the script's memory ceiling. Pixel stores count against
// it from their allocation to their release; one that would pass it fails
// its native, and the script goes on. A ceiling 6 MB above what the VM uses
// holds one 4 MB picture (1024 x 1024) and one of 1 MB beside it.
TEST(PictureNatives, PicturesCountAgainstTheScriptMemoryCeiling)
{
    PictureStage s;
    const int32_t account = s.h.vm->GetMemoryAccount();
    ASSERT_NE(account, ScriptMemory::kNoAccount);
    ASSERT_TRUE(s.h.Run("keep <- []; function make(w, h) { keep.push(NewPicture(w, h)); return keep.len(); }\n"
                        "function clearThenMake(w, h) { keep.clear(); return make(w, h); }"));
    const uint64_t before = ScriptMemory::GetUsed(account);
    s.h.vm->SetMemoryCeiling(before + (6 << 20));
    zztest::RunCases(s.h, {
        {"make(1024, 1024)", "1"},
        {"make(1024, 1024)", "error: Failed to allocate a new 1024x1024 picture."},
        {"make(512, 512)", "2"},
        {"PictureClone(keep[0])", "error: Failed to allocate a new 1024x1024 picture."},
        {"PictureAlloc(keep[1], 1024, 1024)", "error: Failed to allocate picture buffer"},
        // Released pictures give their bytes back.
        {"clearThenMake(1024, 1024)", "1"},
        {"PictureResize(keep[0], 512, 512)", "null"},
        {"make(1024, 1024)", "2"},
    });
    // The two pictures left, within what the runtime's own blocks vary by.
    const double slack = 64 << 10;
    EXPECT_NEAR(double(ScriptMemory::GetUsed(account)) - double(before), double(5 << 20), slack);
    ASSERT_TRUE(s.h.Run("keep.clear();"));
    EXPECT_NEAR(double(ScriptMemory::GetUsed(account)), double(before), slack);
}

// A picture outlives the VM that made it (engine code keeps it) and the
// VM's memory account closes; the next VM opened takes the same slot. What
// the picture allocates from then on, by engine code or by the new VM's
// script holding it, is charged to nobody, not to the newcomer; a picture
// the newcomer makes itself is charged to it as before.
TEST(PictureNatives, APictureOutlivingItsVMChargesNoVMThatTakesItsSlot)
{
    PictureStage s;
    ASSERT_TRUE(s.h.Run("kept <- NewPicture(4, 4);"));
    nSharedPtr<nPicture> picture(s.Held("kept"));
    ASSERT_TRUE(picture.IsValid());
    const int32_t account = s.h.vm->GetMemoryAccount();
    s.h.vm->Close();

    ScriptHarness next(false);
    ASSERT_EQ(next.vm->GetMemoryAccount(), account);
    const uint64_t before = ScriptMemory::GetUsed(account);
    ASSERT_TRUE(picture->Alloc(1024, 1024, nPictureFormat::RGBA8));
    EXPECT_EQ(ScriptMemory::GetUsed(account), before);

    ASSERT_TRUE(zztest::BindReference<objectTypePicture>(next, "held", picture.Get()));
    // Within what the runtime's own blocks for the calls vary by.
    const double slack = 64 << 10;
    const struct
    {
        const char* statement;
        const char* result;
        double charged;
    } steps[] = {
        {"PictureResize(held, 2048, 1024)", "null", 0.0},
        {"PictureAlloc(held, 1024, 2048)", "null", 0.0},
        {"(kept <- NewPicture(512, 512)) != null", "true", double(1 << 20)},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.statement);
        EXPECT_EQ(next.Eval(step.statement), step.result);
        EXPECT_NEAR(double(ScriptMemory::GetUsed(account)) - double(before), step.charged, slack);
    }
    EXPECT_EQ(picture->GetWidth(), 1024u);
    EXPECT_EQ(picture->GetHeight(), 2048u);
}

TEST(PictureNatives, FlipsMirrorRowsAndColumns)
{
    PictureStage s;
    ASSERT_TRUE(s.h.Run("function Make() { local p = NewPicture(2, 2);"
                        " PictureSetPixel(p, 0, 0, Vector(1, 0, 0, 1)); PictureSetPixel(p, 1, 0, Vector(0, 1, 0, 1));"
                        " PictureSetPixel(p, 0, 1, Vector(0, 0, 1, 1)); return p; }"));
    const std::string r = "255 0 0 255", g = "0 255 0 255", b = "0 0 255 255", z = "0 0 0 0";
    struct Row
    {
        const char* flags;
        std::string bytes;
    };
    const Row rows[] = {
        {"false, false", r + "|" + g + "|" + b + "|" + z},
        {"true, false", g + "|" + r + "|" + z + "|" + b},
        {"false, true", b + "|" + z + "|" + r + "|" + g},
        {"true, true", z + "|" + b + "|" + g + "|" + r},
    };
    for (const Row& row : rows)
    {
        ASSERT_TRUE(s.h.Run(std::string("p <- Make(); PictureFlip(p, ") + row.flags + ");"));
        EXPECT_EQ(s.Bytes("p"), row.bytes) << row.flags;
    }
}

TEST(PictureNatives, BlitsWriteTheSecondPictureOnly)
{
    PictureStage s;
    ASSERT_TRUE(s.h.Run("a <- NewPicture(2, 1); PictureFill(a, Vector(1, 1, 1, 1));"
                        "b <- NewPicture(2, 1); PictureFill(b, Vector(0, 0, 1, 0.5));"));
    const std::string a = s.Bytes("a");
    ASSERT_TRUE(s.h.Run("PictureBlit(a, b, RgbToAlpha);"));
    // White sets the alpha to full and keeps the colours.
    EXPECT_EQ(s.Bytes("b"), "0 0 255 255|0 0 255 255");
    EXPECT_EQ(s.Bytes("a"), a);
    ASSERT_TRUE(s.Held("a")->Convert(nPictureFormat::BGRA8));
    // The copied area is brought into the target's layout: colours stay.
    ASSERT_TRUE(s.h.Run("PictureFill(a, Vector(1, 0.5, 0, 1)); PictureBlit(a, b, BlendReplace);"));
    EXPECT_EQ(s.Held("b")->GetFormat(), nPictureFormat::RGBA8);
    EXPECT_EQ(s.Bytes("b"), "255 127 0 255|255 127 0 255");
    ASSERT_TRUE(s.h.Run("PictureFill(a, Vector(1, 1, 1, 1));"));
    ASSERT_TRUE(s.h.Run("c <- NewPicture(4, 1); PictureFill(c, Vector(0, 1, 0, 1));"
                        "PictureBlitRect(a, c, Box(0, 0, 1, 1), Box(2, 0, 3, 1), BlendReplace);"));
    EXPECT_EQ(s.h.Eval("V(PictureGetPixel(c, 2, 0))"), "1,1,1,1");
    EXPECT_EQ(s.h.Eval("V(PictureGetPixel(c, 1, 0))"), "0,1,0,1");
    zztest::RunCases(s.h, {
        {"PictureBlit(a, pnull, BlendCompose)", "error: Object is null"},
        {"PictureBlit(a, fontnull, BlendCompose)", "error: Native reference to 'Picture' expected, got 'Font'"},
        {"PictureBlitRectMasked(a, c, pnull, Box(0, 0, 1, 1), Box(0, 0, 1, 1))", "error: Object is null"},
        {"PictureBlitRect(a, c, Box(0, 0, 1, 1), Vector(), 1)", "error: Invalid Rect"},
        {"[BlendReplace, BlendCompose, BlendComposeFast, BlendAdd, BlendMultiply, BlendMultiply2x, BlendAlphaAdd,"
         " BlendAlphaMultiply, BlendAlphaMultiply2x, RgbToAlpha].reduce(@(a, b) a + \" \" + b)",
         "0 1 2 3 4 5 6 7 8 9"},
    });
}

// Every mode, and the masked blit, reach the picture's own blit unchanged:
// the script's target ends as the same blit from C++ leaves it.
TEST(PictureNatives, BlitModesAndMasksMatchThePicturesOwnBlits)
{
    PictureStage s;
    ASSERT_TRUE(s.h.Run("function Gradient(w, h, c) { local p = NewPicture(w, h);"
                        " for (local y = 0; y < h; ++y) for (local x = 0; x < w; ++x)"
                        "  PictureSetPixel(p, x, y, Vector(c.x * x / w, c.y * y / h, c.z, (x + y + 1.0) / (w + h)));"
                        " return p; }"
                        "src <- Gradient(6, 4, Vector(1, 0.5, 0.25)); mask <- Gradient(6, 4, Vector(0.5, 1, 1));"));
    for (int mode = 0; mode <= 10; ++mode)
    {
        const std::string m = std::to_string(mode);
        ASSERT_TRUE(s.h.Run("dst <- Gradient(5, 5, Vector(0, 1, 0.5)); ref <- PictureClone(dst);"
                            "PictureBlitRect(src, dst, Box(1, 0, 5, 3), Box(2, 1, 6, 4), " + m + ");"))
            << m;
        nPicture* ref = s.Held("ref");
        const nRect from(1, 0, 5, 3), to(2, 1, 6, 4);
        s.Held("src")->BlitRect(*ref, &from, &to, nPicture::BlendMode(mode));
        EXPECT_EQ(s.Bytes("dst"), s.Bytes("ref")) << "mode " << m;
    }
    ASSERT_TRUE(s.h.Run("dst <- Gradient(5, 5, Vector(0, 1, 0.5)); ref <- PictureClone(dst); orig <- PictureClone(dst);"
                        "PictureBlitRectMasked(src, dst, mask, Box(0, 0, 4, 4), Box(1, 1, 5, 5));"));
    const nRect from(0, 0, 4, 4), to(1, 1, 5, 5);
    s.Held("src")->BlitRectMasked(*s.Held("ref"), *s.Held("mask"), &from, &to);
    EXPECT_EQ(s.Bytes("dst"), s.Bytes("ref"));
    EXPECT_NE(s.Bytes("dst"), s.Bytes("orig"));
}

TEST(PictureNatives, ClonesAreTheirOwnAndLoadsKeepTheirColours)
{
    PictureStage s;
    const std::filesystem::path inner = OutputFolder() / "inner";
    zztest::RunCases(s.h, {
        {"PictureFill(p <- NewPicture(3, 2), Vector(1, 0.5, 0, 1))", "null"},
        {"PictureSetPixel(p, 2, 1, Vector(0, 0, 1, 1))", "null"},
        {"PictureFill(q <- PictureClone(p), Vector(0, 0, 0, 0))", "null"},
        {"V(PictureGetPixel(p, 0, 0))", "1,0.498039,0,1"},
        {"PictureSaveTGA(p, \"@pictures/rgba.tga\")", "null"},
        {"V(PictureGetPixel(l <- LoadPicture(\"@pictures/rgba.tga\"), 0, 0))", "1,0.498039,0,1"},
        {"PictureLoadContent(q, \"@pictures/rgba.tga\")", "true"},
        {"PictureLoadContent(q, \"@pictures/none.tga\")", "false"},
        {"LoadPicture(\"@pictures/none.tga\")", "error: Failed to load picture '@pictures/none.tga'."},
        {"PictureSaveTGA(p, \"@nowhere/x.tga\")", "error: Failed to save picture to '@nowhere/x.tga'"},
    });
    // Every pixel comes back as it was, through either load.
    const std::string saved = s.Bytes("p");
    for (const char* slot : {"l", "q"})
    {
        ASSERT_TRUE(s.Held(slot)->Convert(nPictureFormat::RGBA8)) << slot;
        EXPECT_EQ(s.Bytes(slot), saved) << slot;
    }
    // A BGRA picture saves the same file.
    ASSERT_TRUE(s.Held("l")->Convert(nPictureFormat::BGRA8));
    ASSERT_TRUE(s.h.Run("PictureSaveTGA(l, \"@pictures/bgra.tga\");"));
    EXPECT_EQ(ReadBytes(inner / "bgra.tga"), ReadBytes(inner / "rgba.tga"));
    // A path climbing out of the mount is refused; the file there stays whole.
    const std::filesystem::path outside = OutputFolder() / "kept.tga";
    std::ofstream(outside, std::ios::binary) << "precious";
    EXPECT_EQ(s.h.Eval("PictureSaveTGA(p, \"@pictures/../kept.tga\")"),
              "error: Failed to save picture to '@pictures/../kept.tga'");
    EXPECT_EQ(ReadBytes(outside), "precious");
}

// Text in DejaVu Sans drawn into a picture, against a reference a person
// has looked at (a missing one is written beside the test's output).
TEST(PictureNatives, WriteTextLaysOutAndDrawsWithTheFont)
{
    PictureStage s;
    static const bool mounted = Bv::Platform::Get()->GetFileSystem()->Mount(
        new Bv::IO::CFile("/usr/share/fonts/truetype/dejavu"), "@dejavu/");
    ASSERT_TRUE(mounted);
    nSharedPtr<nFreeTypeLibrary> library(nFreeTypeLibrary::Create());
    nTextFont* face = nTextFont::Open(library.Get(), "@dejavu/DejaVuSans.ttf");
    ASSERT_NE(face, nullptr);
    nTextFontEx* font = new nTextFontEx(face);
    font->AddRef();
    zztest::BindReference<objectTypeFont>(s.h, "font", font);
    zztest::RunCases(s.h, {
        {"PictureFill(p <- NewPicture(96, 40), Vector(0, 0, 0.5, 1))", "null"},
        {"PictureWriteText(p, Box(4, 2, 92, 38), \"Zedeziv\\nframe\", font,"
         " {size = 16, color = 0xFFB347FF, align = \"center\", leading = 0})",
         "null"},
        {"PictureWriteText(p, Box(0, 0, 8, 8), \"x\", fontnull, {})", "error: Object is null"},
        {"PictureWriteText(p, Box(0, 0, 8, 8), \"x\", p, {})",
         "error: Native reference to 'Font' expected, got 'Picture'"},
    });
    const nPicture* p = s.Held("p");
    const std::filesystem::path reference = std::filesystem::path(ZZ_TEST_DATA_DIR) / "script/render/write_text.tga";
    std::vector<uint8_t> drawn;
    ASSERT_TRUE(EncodePictureTGA(*p, drawn));
    const std::string expected = ReadBytes(reference);
    if (expected.empty())
    {
        std::ofstream(OutputFolder() / "write_text.tga", std::ios::binary)
            .write(reinterpret_cast<const char*>(drawn.data()), std::streamsize(drawn.size()));
        FAIL() << "no reference; candidate written to " << (OutputFolder() / "write_text.tga");
    }
    nPicture want;
    ASSERT_TRUE(DecodePictureTGA(reinterpret_cast<const uint8_t*>(expected.data()), expected.size(), want));
    ASSERT_TRUE(want.Convert(nPictureFormat::RGBA8));
    ASSERT_EQ(want.GetWidth(), p->GetWidth());
    ASSERT_EQ(want.GetHeight(), p->GetHeight());
    // FreeType versions may move an edge by a step or two.
    int over = 0;
    for (uint64_t i = 0; i < p->GetByteSize(); ++i)
        over += std::abs(int(want.GetBuffer()[i]) - int(p->GetBuffer()[i])) > 24;
    EXPECT_LE(over, 40);
    s.h.Run("font <- null;");
    nSharedObject::Release(font);
}

TEST(PictureNatives, TheVMRefusesWrongKindsAndCountsForEveryRow)
{
    PictureStage s;
    std::vector<zztest::ManifestRow> rows = zztest::ManifestRows("Picture");
    rows.push_back(zztest::ManifestRows("NewPicture").at(0));
    rows.push_back(zztest::ManifestRows("LoadPicture").at(0));
    ASSERT_EQ(rows.size(), 20u);
    for (const auto& row : rows)
        zztest::ExpectTypemaskRefusals(s.h, row, zztest::ValidTypemaskArg);
}

} // namespace
