/*
 * Tests the script natives that load, create and purge resources through a resource-factories
 * object. FactoryStage builds graphic, renderer and mixer factories over a recording renderer and
 * a null mixer, and binds the result into a script harness as "f". Each test makes a fresh stage
 * and runs expression/expected-result pairs through RunCases. Afterwards it reads C++-side counts,
 * such as the renderer factory's texture cache or the renderer's live data, to confirm what the
 * script results imply. The last test checks every ResourceFactory manifest row for refusal of
 * wrong argument kinds and counts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../../support/InstalledFileAccess.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/ScriptHarness.h"
#include "audio/nCachedMixerResourceFactory.h"
#include "audio/nNullMixer.h"
#include "platform/Platform.h"
#include "platform/io/FileSystemAccess.h"
#include "resources/PictureCodec.h"
#include "script/base/ObjectType.h"
#include "video/nCachedGraphicResourceFactory.h"
#include "video/nCachedRendererResourceFactory.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nResourceFactories.h"

using zztest::ScriptHarness;

namespace {

// The session's three cached factories over a recording renderer, bound as
// "f"; fixtures under "@test/render/".
struct FactoryStage
{
    // The file access is mounted first, and the picture file system and codecs are set up before
    // any factory exists, because every fixture path under "@test/" is read through them.
    FactoryStage()
    {
        fileAccess.emplace(zztest::kPlatformMounts);
        SetPictureFileSystem(Bv::Platform::Get()->GetFileSystem());
        RegisterPictureCodecs();
        factories = new nResourceFactories;
        // This reference is the stage's own, and the destructor gives it back with
        // nSharedObject::Release.
        factories->AddRef();
        factories->SetGraphicFactory(new nCachedGraphicResourceFactory);
        // The renderer factory pointer is also kept apart from the factories object so that tests
        // can read its texture cache directly.
        renderFactory = new nCachedRendererResourceFactory(&renderer);
        factories->SetRendererFactory(renderFactory);
        factories->SetMixerFactory(new nCachedMixerResourceFactory(&mixer));
        zztest::BindReference<objectTypeResourceFactories>(h, "f", factories);
        // A null reference of the right kind lets a case check the "Object is null" error
        // separately from the wrong-kind error.
        zztest::BindReference<objectTypeResourceFactories>(h, "fnull", nullptr);
        // V formats a four-component vector as "x,y,z,w", and B formats a box as
        // "minx,miny,minz/maxx,maxy,maxz". For example, a blue pixel reads "0,0,1,1".
        h.Run("function V(v) { return v.x + \",\" + v.y + \",\" + v.z + \",\" + v.w; }\n"
              "function B(b) { return b.min.x + \",\" + b.min.y + \",\" + b.min.z + \"/\" + b.max.x + \",\" +"
              " b.max.y + \",\" + b.max.z; }\n");
    }
    // Teardown runs in the reverse order of setup: the VM is closed before the factories are
    // released, and the picture file system is cleared before the file access is reset.
    ~FactoryStage()
    {
        h.vm->Close();
        nSharedObject::Release(factories);
        SetPictureFileSystem(nullptr);
        fileAccess.reset();
    }
    // Copying is forbidden because the factories hold the addresses of this stage's renderer and
    // mixer, and the stage owns one counted reference to the factories.
    FactoryStage(const FactoryStage&) = delete;
    FactoryStage& operator=(const FactoryStage&) = delete;
    // The file access is optional so that the constructor can emplace it first and the destructor
    // can reset it at a chosen point, not at member destruction.
    std::optional<zztest::InstalledFileAccess> fileAccess;

    ScriptHarness h;
    nRecordingRenderer renderer;
    nNullMixer mixer;
    nResourceFactories* factories = nullptr;
    nCachedRendererResourceFactory* renderFactory = nullptr;
};

// For each resource kind, two plain loads of one path return the same object. The Ex variant with
// true returns a private object, and with false it returns the cached one. Two NewTexture calls
// never return the same object. The last two cases check the null-reference error and the
// wrong-kind error.
TEST(ResourceFactoryNatives, CachedLoadsAreSharedPrivateOnesAreNot)
{
    FactoryStage s;
    zztest::RunCases(s.h, {
        {"ObjectIsSame(t1 <- ResourceFactoryLoadTexture(f, \"@test/render/redblue.tga\"),"
         " ResourceFactoryLoadTexture(f, \"@test/render/redblue.tga\"))",
         "true"},
        {"ObjectIsSame(t1, ResourceFactoryLoadTextureEx(f, \"@test/render/redblue.tga\", true))", "false"},
        {"ObjectIsSame(t1, ResourceFactoryLoadTextureEx(f, \"@test/render/redblue.tga\", false))", "true"},
        {"ObjectIsSame(ResourceFactoryNewTexture(f), ResourceFactoryNewTexture(f))", "false"},
        {"ObjectIsSame(m1 <- ResourceFactoryLoadMaterial(f, \"@test/render/red.nmm\"),"
         " ResourceFactoryLoadMaterial(f, \"@test/render/red.nmm\"))",
         "true"},
        {"ObjectIsSame(m1, ResourceFactoryLoadMaterialEx(f, \"@test/render/red.nmm\", true))", "false"},
        {"MaterialGetGlossiness(m1)", "0.5"},
        {"ObjectIsSame(ResourceFactoryLoadGeometry(f, \"@test/render/three.nml\"),"
         " ResourceFactoryLoadGeometryEx(f, \"@test/render/three.nml\", false))",
         "true"},
        {"ObjectIsSame(ResourceFactoryLoadGeometry(f, \"@test/render/three.nml\"),"
         " ResourceFactoryLoadGeometryEx(f, \"@test/render/three.nml\", true))",
         "false"},
        {"ObjectIsSame(p1 <- ResourceFactoryLoadPicture(f, \"@test/render/redblue.tga\"),"
         " ResourceFactoryLoadPicture(f, \"@test/render/redblue.tga\"))",
         "true"},
        {"V(PictureGetPixel(p1, 3, 1))", "0,0,1,1"},
        {"ObjectIsSame(ResourceFactoryLoadSound(f, \"@test/render/tone.ogg\"),"
         " ResourceFactoryLoadSound(f, \"@test/render/tone.ogg\"))",
         "true"},
        {"ResourceFactoryLoadTexture(fnull, \"x\")", "error: Object is null"},
        {"ResourceFactoryPurge(NullItem)", "error: Native reference to 'ResourceFactories' expected, got 'Item'"},
    });
    // Private loads and new textures stay out of the cache.
    const int cached = s.renderFactory->GetTextureCache().GetCount();
    // The cache count is taken before this step and compared after it, so both a private load and
    // a new texture must leave the count unchanged.
    ASSERT_TRUE(s.h.Run("ResourceFactoryLoadTextureEx(f, \"@test/render/redblue.tga\", true); ResourceFactoryNewTexture(f);"));
    EXPECT_EQ(s.renderFactory->GetTextureCache().GetCount(), cached);
}

// The geometry file lists three material slots, one of which names a file that does not exist.
// Slot 0 must be the very object a cached material load returns, so geometry and plain loads share
// one material cache.
TEST(ResourceFactoryNatives, GeometryFromAFileWithAMissingMaterial)
{
    FactoryStage s;
    zztest::RunCases(s.h, {
        {"GeometryGetMaterialCount(g <- ResourceFactoryLoadGeometry(f, \"@test/render/three.nml\"))", "3"},
        {"GeometryGetName(g)", "@test/render/three.nml"},
        {"GeometryGetMaterialList(g).map(@(m) MaterialGetName(m)).reduce(@(a, b) a + \" \" + b)",
         "@test/render/red.nmm @test/render/missing.nmm @test/render/blue.nmm"},
        // The missing file draws as the built-in fallback, under its own name.
        {"V(MaterialGetDiffuse(GeometryGetMaterial(g, \"@test/render/blue.nmm\")))", "0,0,1,1"},
        // The geometry's slot and the cache's load are one material.
        {"ObjectIsSame(GeometryGetMaterialFromIndex(g, 0), ResourceFactoryLoadMaterial(f, \"@test/render/red.nmm\"))",
         "true"},
    });
    // The bounding box is checked with a direct Eval through the B helper, which expects
    // "-1,0,-0.5/1,3,2".
    const std::string box = s.h.Eval("B(GeometryGetMinMax(g))");
    EXPECT_EQ(box, "-1,0,-0.5/1,3,2");
}

// Purge returns how many cached entries it dropped. While m, t and p are held, the count is 0.
// After m is released it is 1, and after t and p are released it is 2. A further purge returns 0
// because nothing is left to drop.
TEST(ResourceFactoryNatives, PurgesNeverDropWhatAScriptHolds)
{
    FactoryStage s;
    zztest::RunCases(s.h, {
        {"(m <- ResourceFactoryLoadMaterial(f, \"@test/render/blue.nmm\")).type()", "40"},
        {"(t <- ResourceFactoryLoadTexture(f, \"@test/render/redblue.tga\")).type()", "37"},
        {"(p <- ResourceFactoryLoadPicture(f, \"@test/render/redblue.tga\")).type()", "24"},
        {"ResourceFactoryPurge(f)", "0"},
        {"MaterialGetName(m)", "@test/render/blue.nmm"},
        {"ObjectIsSame(t, ResourceFactoryLoadTexture(f, \"@test/render/redblue.tga\"))", "true"},
        {"m = null", "null"},
        {"ResourceFactoryPurge(f)", "1"},
        {"t = null", "null"},
        {"p = null", "null"},
        {"ResourceFactoryPurge(f)", "2"},
        {"ResourceFactoryPurge(f)", "0"},
    });
    // A private load belongs to its reference alone.
    const int live = nRecordingRenderer::GetLiveDataCount();
    // The renderer's live data count rises by one for a private material and falls back when the
    // script's only reference goes, so the cache holds no reference to it.
    ASSERT_TRUE(s.h.Run("own <- ResourceFactoryLoadMaterialEx(f, \"@test/render/blue.nmm\", true);"));
    EXPECT_EQ(nRecordingRenderer::GetLiveDataCount(), live + 1);
    ASSERT_TRUE(s.h.Run("own = null;"));
    EXPECT_EQ(nRecordingRenderer::GetLiveDataCount(), live);
}

TEST(ResourceFactoryNatives, FailedTexturesAndRasterFonts)
{
    FactoryStage s;
    // This is set before any load, so every texture creation in this test fails, whether the load
    // is cached or private.
    s.renderer.failTextures = true;
    zztest::RunCases(s.h, {
        {"ResourceFactoryLoadTexture(f, \"@test/render/none.tga\")", "error: Texture '@test/render/none.tga' not found."},
        {"ResourceFactoryLoadTextureEx(f, \"@test/render/none.tga\", true)",
         "error: Texture '@test/render/none.tga' not found."},
        // A font whose description is missing is still returned, empty,
        // where LoadRasterFont fails.
        {"RasterFontGetLineHeight(ResourceFactoryLoadRasterFont(f, \"@test/render/none.nml\", \"p\"))", "0"},
        {"LoadRasterFont(f, \"@test/render/none.nml\", \"p\")", "error: Failed to create raster font."},
        {"RasterFontGetBaseline(ResourceFactoryLoadRasterFont(f, \"@test/render/font.nml\", \"p\"))", "0.2"},
    });
}

// The row count is pinned at 11, so adding or removing a ResourceFactory native fails here until
// the count is updated. Each row then gets the shared wrong-kind and wrong-count refusal checks.
TEST(ResourceFactoryNatives, TheVMRefusesWrongKindsAndCountsForEveryRow)
{
    FactoryStage s;
    const std::vector<zztest::ManifestRow> rows = zztest::ManifestRows("ResourceFactory");
    ASSERT_EQ(rows.size(), 11u);
    for (const auto& row : rows)
        zztest::ExpectTypemaskRefusals(s.h, row, zztest::ValidTypemaskArg);
}

} // namespace
