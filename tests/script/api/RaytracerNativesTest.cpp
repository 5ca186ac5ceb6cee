/*
 * Tests the script natives of a software raytracer, and one test also covers the native that
 * creates one. The stage builds a lit wall and gives the raytracer to a script harness. It mounts
 * a scratch folder named after the process id as "@rt/", so frames traced to "@rt/..." can be read
 * back from disk. Each test runs native calls as script text through Run or Eval. It then checks
 * the raytracer's settings, the lines logged, and whether a TGA file was written. The settings
 * stay on the raytracer between calls, so later expectations depend on earlier calls in the same
 * test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "../../raytracer/RaytracerStage.h"
#include "../../support/CapturedLog.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/ScriptHarness.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "resources/PictureCodec.h"
#include "resources/PictureTGA.h"
#include "script/ObjectDescriptions.h"
#include "script/base/ObjectType.h"

using zztest::ScriptHarness;

namespace {

namespace fs = std::filesystem;

// Reads the whole file into one string and hands its bytes to the TGA decoder; the result is the
// decoder's answer, so a file that is missing or unreadable reaches the decoder as zero bytes.
bool ReadTGAFile(const fs::path& path, nPicture& picture)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string bytes = text.str();
    return DecodePictureTGA(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture);
}

// A raytracer of the test's own over a lit wall, bound as "rt", its scene as
// "scene", a reference to null as "snull"; frames go to "@rt/" (a scratch
// folder).
struct RaytracerNativesStage
{
    RaytracerNativesStage()
    {
        // The process id in the folder name keeps test processes that run at the same time from
        // sharing one folder; anything left over from an earlier run with the same id is removed
        // first.
        folder = fs::temp_directory_path() / ("zz_rt_natives_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        Bv::IO::FileSystem* files = Bv::Platform::Get()->GetFileSystem();
        driver = new Bv::IO::CFile(folder.string().c_str());
        files->Mount(driver, "@rt/");
        // Installs the mounted file system as the picture file system only when none is set,
        // leaving one that another test already installed in place.
        if (!GetPictureFileSystem())
            SetPictureFileSystem(files);
        stage.Material("m", nColor(1, 1, 1));
        stage.Object("wall", raytests::Wall(50.0f, 10.0f, "m"));
        stage.Light(nVector(0, 0, 0), false);
        raytracer = new nSoftRaytracer(&stage.factory, nullptr);
        zztest::BindReference<objectTypeRaytracer>(h, "rt", raytracer);
        zztest::BindReference<objectTypeScene3d>(h, "scene", stage.scene.Get());
        zztest::BindReference<objectTypeScene3d>(h, "snull", nullptr);
    }
    // The VM is closed first so the script's "rt" reference is gone before the raytracer is
    // deleted. The driver is unmounted before its folder is removed from disk.
    ~RaytracerNativesStage()
    {
        h.vm->Close();
        delete raytracer;
        Bv::Platform::Get()->GetFileSystem()->Unmount(driver);
        fs::remove_all(folder);
    }
    // Copying is refused because the destructor deletes the raytracer and unmounts the driver; a
    // copy would do both a second time.
    RaytracerNativesStage(const RaytracerNativesStage&) = delete;
    RaytracerNativesStage& operator=(const RaytracerNativesStage&) = delete;

    const nRaytracerSettings& Settings() const { return raytracer->GetSettings(); }

    ScriptHarness h;
    raytests::Stage stage;
    nSoftRaytracer* raytracer = nullptr;
    fs::path folder;
    Bv::IO::CFile* driver = nullptr;
};

TEST(RaytracerNatives, TypemasksAndCounts)
{
    RaytracerNativesStage s;
    // Binds "rf" as a null factories reference so the NewRaytracer row has a receiver name that
    // resolves.
    zztest::BindReference<objectTypeResourceFactories>(s.h, "rf", nullptr);
    // Supplies an acceptable argument for each manifest entry. Entry 1 is the receiver: "rf" for
    // NewRaytracer and "rt" for every other native. Other entries are picked by the first letter
    // of their type: 'x' gives the scene, 's' a path under "@rt/", 'b' false, and anything else 1.
    const auto valid = [](const zztest::ManifestRow& row, size_t i) -> std::string {
        if (i == 1)
            return row.name == "NewRaytracer" ? "rf" : "rt";
        const char letter = row.entries[i][0];
        return letter == 'x' ? "scene" : letter == 's' ? "\"@rt/x.tga\"" : letter == 'b' ? "false" : "1";
    };
    const std::vector<zztest::ManifestRow> rows = zztest::ManifestRows("Raytracer");
    ASSERT_EQ(rows.size(), 6u);
    for (const zztest::ManifestRow& row : rows)
        zztest::ExpectTypemaskRefusals(s.h, row, valid);
    for (const zztest::ManifestRow& row : zztest::ManifestRows("NewRaytracer"))
        zztest::ExpectTypemaskRefusals(s.h, row, valid);
}

TEST(RaytracerNatives, SettingsNativesChangeOnlyTheirFields)
{
    RaytracerNativesStage s;
    ASSERT_TRUE(s.h.Run("RaytracerSetGlobalIllum(rt, true, 4, 2);"));
    EXPECT_EQ(s.Settings().GlobalIllumination, 1);
    EXPECT_EQ(s.Settings().GISamplesPerAxis, 4u);
    EXPECT_EQ(s.Settings().GIBounces, 2u);
    // Four samples per axis give 4 x 4 = 16 directions in table 0.
    EXPECT_EQ(s.raytracer->GetDirectionCount(0), 16u);
    ASSERT_TRUE(s.h.Run("RaytracerSetAntialias(rt, true, 2, 0.01, false);"));
    EXPECT_EQ(s.Settings().AntialiasGrid, 2u);
    EXPECT_FLOAT_EQ(s.Settings().AntialiasThreshold, 0.01f);
    EXPECT_EQ(s.Settings().AntialiasJitter, 0);
    EXPECT_EQ(s.Settings().GISamplesPerAxis, 4u) << "untouched by the antialias native";
    ASSERT_TRUE(s.h.Run("RaytracerSetInterlace(rt, true, false);"));
    EXPECT_EQ(s.Settings().Interlace, 1);
    EXPECT_EQ(s.Settings().FirstField, 0);
    EXPECT_EQ(s.Settings().AntialiasGrid, 2u) << "untouched by the interlace native";
    EXPECT_EQ(s.Settings().GIBounces, 2u);

    // Out-of-range counts are kept in bounds, each with its line.
    CapturedLog log;
    // Each row gives the settings expected after its call. They carry over from row to row,
    // because a native changes only its own fields. For example, 65536 samples become 64 and -1
    // bounces become 0. 0x100000008 is held at 64 rather than cut to its low bits, 0x7fffffffffff
    // bounces become 8, and an antialias grid of 99 becomes 16.
    struct Case
    {
        const char* call;
        uint32_t samples, bounces, grid;
    } cases[] = {
        {"RaytracerSetGlobalIllum(rt, true, 65536, -1)", 64, 0, 2},
        {"RaytracerSetGlobalIllum(rt, true, 0x100000008, 0x7fffffffffff)", 64, 8, 2},
        {"RaytracerSetAntialias(rt, true, 0, 0.01, true)", 64, 8, 0},
        {"RaytracerSetAntialias(rt, true, 99, 0.01, true)", 64, 8, 16},
        {"RaytracerSetGlobalIllum(rt, false, 0, 0)", 0, 0, 16},
    };
    for (const Case& c : cases)
    {
        // Every one of these calls returns null, whether or not it clamped a value.
        EXPECT_EQ(s.h.Eval(c.call), "null") << c.call;
        EXPECT_EQ(s.Settings().GISamplesPerAxis, c.samples) << c.call;
        EXPECT_EQ(s.Settings().GIBounces, c.bounces) << c.call;
        EXPECT_EQ(s.Settings().AntialiasGrid, c.grid) << c.call;
    }
    EXPECT_TRUE(log.Has("[*] Raytracer GI samples per axis"));
    EXPECT_TRUE(log.Has("[*] Raytracer antialias grid"));
    // An empty direction table: global illumination still renders.
    EXPECT_EQ(s.raytracer->GetDirectionCount(5), 0u);
    // Interlace is turned off here because the earlier interlace call turned it on, and an
    // interlaced first trace writes no file.
    ASSERT_TRUE(s.h.Run("RaytracerSetInterlace(rt, false, true); RaytracerSetGlobalIllum(rt, true, 0, 2);"));
    EXPECT_EQ(s.h.Eval("RaytracerSetScene(rt, scene)"), "true");
    EXPECT_EQ(s.h.Eval("RaytracerTrace(rt, \"@rt/gi.tga\", 8, 6)"), "true");
}

TEST(RaytracerNatives, SceneAndTraceIntoAFile)
{
    RaytracerNativesStage s;
    EXPECT_EQ(s.h.Eval("RaytracerSetScene(rt, snull)"), "error: Object is null");
    // Only the first 30 characters are compared: enough to show the refusal names the Scene kind.
    EXPECT_EQ(s.h.Eval("RaytracerSetScene(rt, rt)").substr(0, 30), "error: Native reference to 'Sc");
    EXPECT_EQ(s.h.Eval("RaytracerSetScene(rt, scene)"), "true");
    EXPECT_EQ(s.h.Eval("RaytracerTrace(rt, \"@rt/frame.tga\", 32, 24)"), "true");
    nPicture picture;
    ASSERT_TRUE(ReadTGAFile(s.folder / "frame.tga", picture));
    EXPECT_EQ(picture.GetWidth(), 32u);
    EXPECT_EQ(picture.GetHeight(), 24u);
    // The wall is lit straight ahead: white in the middle.
    EXPECT_GT(raytests::Red(raytests::PixelAt(picture, 16, 12)), 240);

    CapturedLog log;
    // Each traced size must fail without creating the file. When "line" is not null, that line
    // must also appear in the log.
    struct Case
    {
        const char* call;
        const char* file;
        const char* line;
    } cases[] = {
        {"RaytracerTrace(rt, \"@rt/zero.tga\", 0, 480)", "zero.tga", nullptr},
        {"RaytracerTrace(rt, \"@rt/neg.tga\", -1, 480)", "neg.tga", nullptr},
        // -1 as a 32-bit width once wrapped into a huge frame.
        {"RaytracerTrace(rt, \"@rt/wide.tga\", 0xFFFFFFFF, 2)", "wide.tga",
         "[!] Failed to allocate floating point frame buffer."},
        {"RaytracerTrace(rt, \"@rt/big.tga\", 16384, 8192)", "big.tga",
         "[!] Failed to allocate floating point frame buffer."},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(s.h.Eval(c.call), "false") << c.call;
        EXPECT_FALSE(fs::exists(s.folder / c.file)) << c.call;
        if (c.line)
        {
            EXPECT_TRUE(log.Has(c.line)) << c.call;
        }
    }
    // The scene dies between setting and tracing.
    s.stage.scene = nullptr;
    // With the scene gone, tracing fails, logs a line and creates no file, even though the scene
    // was set earlier.
    EXPECT_EQ(s.h.Eval("RaytracerTrace(rt, \"@rt/dead.tga\", 8, 6)"), "false");
    EXPECT_TRUE(log.Has("[!] Raytracer scene no longer exists."));
    EXPECT_FALSE(fs::exists(s.folder / "dead.tga"));
}

TEST(RaytracerNatives, InterlacedPairWritesOnTheSecondCall)
{
    RaytracerNativesStage s;
    ASSERT_TRUE(s.h.Run("RaytracerSetScene(rt, scene); RaytracerSetInterlace(rt, true, true);"
                        "RaytracerStartInterlacedSequence(rt);"));
    // The first field of an interlaced pair is only kept: the call returns false and no file
    // appears.
    EXPECT_EQ(s.h.Eval("RaytracerTrace(rt, \"@rt/first.tga\", 16, 12)"), "false");
    EXPECT_FALSE(fs::exists(s.folder / "first.tga"));
    EXPECT_EQ(s.h.Eval("RaytracerTrace(rt, \"@rt/pair.tga\", 16, 12)"), "true");
    nPicture picture;
    ASSERT_TRUE(ReadTGAFile(s.folder / "pair.tga", picture));
    // The pair is written as one frame with the full requested height of 12, not a field's height.
    EXPECT_EQ(picture.GetHeight(), 12u);
    // Restarting drops the stored field: the next call is a first field again.
    EXPECT_EQ(s.h.Eval("RaytracerTrace(rt, \"@rt/half.tga\", 16, 12)"), "false");
    ASSERT_TRUE(s.h.Run("RaytracerStartInterlacedSequence(rt);"));
    EXPECT_EQ(s.h.Eval("RaytracerTrace(rt, \"@rt/again.tga\", 16, 12)"), "false");
    EXPECT_EQ(s.h.Eval("RaytracerTrace(rt, \"@rt/again.tga\", 16, 12)"), "true");
    // An odd height is refused.
    EXPECT_EQ(s.h.Eval("RaytracerTrace(rt, \"@rt/odd.tga\", 16, 13)"), "false");
}

TEST(RaytracerNatives, NewRaytracerIsOwnedByItsReference)
{
    RaytracerNativesStage s;
    // The world gives the script a real resource factories object as "w_ResourceFactories", for
    // NewRaytracer to use.
    zztest::NativeWorld world;
    // Made, used and dropped: the reference's release deletes it (the leak
    // checker sees the rest).
    ASSERT_TRUE(world.h.Run("local r = NewRaytracer(w_ResourceFactories);"
                            "::kind <- r.type(); ::desc <- r;"
                            "RaytracerSetAntialias(r, false, 2, 0.01, false);"));
    // type() reports the kind as its number, so it is compared with the constant written as text.
    EXPECT_EQ(world.h.Eval("kind"), std::to_string(objectTypeRaytracer));
    // Without a graphic factory the scene cannot be set.
    CapturedLog log;
    EXPECT_EQ(world.h.Eval("RaytracerSetScene(desc, w_Scene3d)"), "false");
    EXPECT_TRUE(log.Has("[!] No graphic resource factory to set raytracer scene."));
    // Clearing "desc" drops the script's last reference to the new raytracer.
    ASSERT_TRUE(world.h.Run("::desc <- null;"));

    // The raytracer family brings the kind's describer.
    const nObjectDescriber describer = s.h.vm->GetDescriber(objectTypeRaytracer);
    EXPECT_EQ(std::string(
                  DescribeObject(static_cast<nWatchedObject*>(s.raytracer), objectTypeRaytracer, describer).GetText()),
              "(aa=True, gi=False, interlaced=False, ...)");
    ASSERT_TRUE(s.h.Run("RaytracerSetAntialias(rt, false, 4, 0.01, false); RaytracerSetGlobalIllum(rt, true, 2, 1);"
                        "RaytracerSetInterlace(rt, true, true);"));
    EXPECT_EQ(std::string(
                  DescribeObject(static_cast<nWatchedObject*>(s.raytracer), objectTypeRaytracer, describer).GetText()),
              "(aa=False, gi=True, interlaced=True, ...)");
}

} // namespace
