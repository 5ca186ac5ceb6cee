// The session's renderer factory over the recording renderer and fixtures
// held in memory: cache identity, keys, fallbacks, purge and dump.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "FactoryTestSupport.h"
#include "video/nCachedRendererResourceFactory.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nRenderData.h"

namespace {

using zzfactory::FactoryFixture;

// Each test gets the mounted fixtures and a renderer factory over the recording renderer, which
// logs every call it receives as a string for the test to search.
class RendererFactoryTest : public FactoryFixture
{
protected:
    void SetUp() override
    {
        FactoryFixture::SetUp();
        PutResourceFixtures();
        // The factory is given the address of the renderer member and is made only after the
        // fixture files are in place.
        factory = std::make_unique<nCachedRendererResourceFactory>(&renderer);
    }
    void TearDown() override
    {
        // Resetting here destroys the factory and its cache entries before the base tear-down
        // unmounts the file systems, and not later during member destruction.
        factory.reset();
        FactoryFixture::TearDown();
    }

    // Counts the recorded calls that match the string exactly, for example "NewShader (null)".
    int Count(const std::string& call) const
    {
        const auto& calls = renderer.GetCalls();
        return int(std::count(calls.begin(), calls.end(), call));
    }

    nRecordingRenderer renderer;
    std::unique_ptr<nCachedRendererResourceFactory> factory;
};

TEST_F(RendererFactoryTest, SamePathGivesSameObjectAndReadsTheFileOnce)
{
    nRenderTexture* first = factory->LoadTexture("@fx/red.tga", false, nullptr);
    ASSERT_NE(first, nullptr);
    nRenderTexture* second = factory->LoadTexture("@fx/red.tga", false, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(FixtureOpens("red.tga"), 1);
    EXPECT_EQ(first->GetWidth(), 2u);
    // The count is still 1 after two loads: the factory hands out plain pointers without adding a
    // reference and keeps only its own.
    EXPECT_EQ(first->GetRefCount(), 1); // the cache's own reference
    EXPECT_EQ(factory->GetCount(), 1);
}

TEST_F(RendererFactoryTest, SeparatorsAreNormalisedIntoOneKey)
{
    nRenderTexture* slash = factory->LoadTexture("@fx/red.tga", false, nullptr);
    // Backslashes and doubled slashes are folded into the single-slash key, so all three spellings
    // hit one entry.
    nRenderTexture* backslash = factory->LoadTexture("@fx\\red.tga", false, nullptr);
    nRenderTexture* doubled = factory->LoadTexture("@fx//red.tga", false, nullptr);
    EXPECT_EQ(slash, backslash);
    EXPECT_EQ(slash, doubled);
    EXPECT_EQ(factory->GetTextureCache().GetCount(), 1);
}

TEST_F(RendererFactoryTest, KeysAgreeWhicheverSpellingComesFirst)
{
    // Loading the non-normal spelling first must still store the entry under the normal key, so
    // the plain spelling later finds it without reading the file again.
    nRenderTexture* backslash = factory->LoadTexture("@fx\\red.tga", false, nullptr);
    ASSERT_NE(backslash, nullptr);
    EXPECT_EQ(factory->LoadTexture("@fx/red.tga", false, nullptr), backslash);
    EXPECT_EQ(factory->GetTextureCache().GetCount(), 1);
    EXPECT_EQ(FixtureOpens("red.tga"), 1);
}

// The factory skips normalising paths already in normal form: that shortcut
// must only ever accept a path normalising would leave alone.
TEST(PathKeys, OnlyPathsNormalisingLeavesAloneCountAsNormal)
{
    // The normal form allows spaces and the listed punctuation, but rejects backslashes, doubled
    // or leading double slashes, a prefix ending in a colon, an "@" after the first character, "?"
    // and any byte above 127.
    const struct
    {
        const char* path;
        bool normal;
    } cases[] = {
        {"@fx/red.tga", true},
        {"maps/a b(1)#2'&!+-.png", true},
        {"", true},
        {"@", true},
        {"@fx\\red.tga", false},
        {"@fx//red.tga", false},
        {"//server/share", false},
        {"C:/maps/a.png", false},
        {"c:/maps/a.png", false},
        {"file:/maps/a.png", false},
        {"@fx/r@d.tga", false},
        {"@@fx", false},
        {"@fx/red?.tga", false},
        {"@fx/\xc3\xa9t\xc3\xa9.tga", false},
        {"@fx/\xff.tga", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(nString::IsNormalPath(c.path), c.normal);
        // Every accepted path must come back unchanged from normalising, which is what lets the
        // factory skip that work.
        if (c.normal)
        {
            const nString normalised = nString(c.path).GetNormalizedPath();
            // Normalising may yield a null text for the empty path, so null is compared as an
            // empty string.
            EXPECT_STREQ(normalised.GetText() ? normalised.GetText() : "", c.path);
        }
    }
    // A null path is not normal, though the empty string is.
    EXPECT_FALSE(nString::IsNormalPath(nullptr));
}

TEST_F(RendererFactoryTest, BypassAndTargetLoadsAreTheCallersAndNotCached)
{
    nRenderTexture* cached = factory->LoadTexture("@fx/red.tga", false, nullptr);
    // With bypass set, the load skips the cache and returns a new object with no references, which
    // the caller then owns.
    nRenderTexture* bypass = factory->LoadTexture("@fx/red.tga", true, nullptr);
    ASSERT_NE(bypass, nullptr);
    EXPECT_NE(bypass, cached);
    EXPECT_EQ(bypass->GetRefCount(), 0);
    // held takes the only reference, so the bypass texture is freed when the test ends.
    nSharedPtr<nRenderTexture> held(bypass);

    nSharedPtr<nRenderTexture> target(renderer.NewTexture("mine"));
    // A caller's target is filled and returned as it is, and the cache still holds only the first
    // texture.
    EXPECT_EQ(factory->LoadTexture("@fx/red.tga", false, target), target.Get());
    EXPECT_EQ(factory->GetTextureCache().GetCount(), 1);
    // Three opens: the cached load, the bypass load and the target fill each read the file.
    EXPECT_EQ(FixtureOpens("red.tga"), 3);
}

TEST_F(RendererFactoryTest, EveryKindFallsBackOrFailsAsItShould)
{
    // Material: the built-in missing material, named after the request.
    nRenderMaterial* material = factory->LoadMaterial("@fx/nothing.nmm", false, nullptr);
    ASSERT_NE(material, nullptr);
    // The fallback takes the requested path as its name, while its content comes from the built-in
    // missing material.
    EXPECT_STREQ(material->name.GetText(), "@fx/nothing.nmm");
    EXPECT_FLOAT_EQ(material->diffuse.g, 0.0f); // magenta
    EXPECT_FLOAT_EQ(material->diffuse.r, 1.0f);
    ASSERT_NE(material->GetTexture(0), nullptr);
    // The missing material's first stage points at the built-in checker picture.
    EXPECT_STREQ(material->GetTexture(0)->name.GetText(), "@core/builtin/maps/missing_texture.png");

    // Shader: the built-in missing program.
    nRenderShader* shader = factory->LoadShader("@fx/nothing.nsa", false, nullptr);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(core->OpensOf("builtin/shader/missing_shader.nsa"), 1);

    // Texture: the checker, decoded from the built-in picture.
    nRenderTexture* texture = factory->LoadTexture("@fx/nothing.png", false, nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 16u);
    // The texture fallback is named after the built-in picture, unlike the material fallback,
    // which is named after the request.
    EXPECT_STREQ(texture->name.GetText(), "@core/builtin/maps/missing_texture.png");

    // Geometry has no fallback; the failed object is deleted.
    const int live = nRecordingRenderer::GetLiveDataCount();
    EXPECT_EQ(factory->LoadGeometry("@fx/nothing.nml", false, nullptr), nullptr);
    // The live count is compared with the snapshot taken just before the load.
    EXPECT_EQ(nRecordingRenderer::GetLiveDataCount(), live);
}

TEST_F(RendererFactoryTest, AskingAgainForAMissingTextureNeitherRereadsNorGrows)
{
    nRenderTexture* first = factory->LoadTexture("@fx/gone.png", false, nullptr);
    ASSERT_NE(first, nullptr);
    // The snapshot is taken after the first miss, which has already read the fallback.
    const int opens = core->TotalOpens() + fixtures->TotalOpens();
    const int count = factory->GetCount();
    for (int frame = 0; frame < 10; ++frame)
        EXPECT_EQ(factory->LoadTexture("@fx/gone.png", false, nullptr), first);
    EXPECT_EQ(core->TotalOpens() + fixtures->TotalOpens(), opens);
    // The miss is stored once under the requested path, so the count stays the same.
    EXPECT_EQ(factory->GetCount(), count);
}

TEST_F(RendererFactoryTest, ShaderFilesAreProgramsOrTreesAndOnlyUnreadableOnesFallBack)
{
    // A file that loads is used as it is: a "Shader" tag is read as a
    // program, anything else must be a tree that compiles; only a file that
    // cannot be loaded at all is replaced by the built-in program.
    Put("@fx/tree.nsa", "<Version=1.0><ShaderMap=<Map=<Entry=<Type=\"Color\">>><Diffuse=<Block=<Index=0>>>>");
    // A Material root loads as a file but is neither a Shader program nor a tree that compiles, so
    // this case must fail.
    Put("@fx/other.nsa", "<Version=1.0><Material=<Diffuse=<X=1.0><Y=0.0><Z=0.0><W=1.0>>>");
    struct Case
    {
        const char* path;
        bool loads;
        // How many times the built-in fallback file must be opened for this case.
        int fallbackOpens;
        const char* setup; // the program the renderer-side shader was set up with
    };
    // Only plain.nsa has a fixed setup line to check; absent.nsa cannot be read, so it loads
    // through the fallback program with one open of the built-in file.
    const Case cases[] = {
        {"@fx/plain.nsa", true, 0, "Shader.Setup @fx/plain.nsa"},
        {"@fx/tree.nsa", true, 0, nullptr},
        {"@fx/other.nsa", false, 0, nullptr},
        {"@fx/absent.nsa", true, 1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // Opens and calls are reset so that each case is checked on its own.
        core->opens.clear();
        renderer.ClearCalls();
        const int live = nRecordingRenderer::GetLiveDataCount();
        nRenderShader* shader = factory->LoadShader(c.path, false, nullptr);
        EXPECT_EQ(shader != nullptr, c.loads);
        EXPECT_EQ(core->OpensOf("builtin/shader/missing_shader.nsa"), c.fallbackOpens);
        // Each path is new to the cache, so exactly one renderer shader is created per case, even
        // for the case that fails.
        EXPECT_EQ(Count("NewShader (null)"), 1);
        const auto& calls = renderer.GetCalls();
        // Any call that begins with "Shader.Setup" counts as the shader having been set up.
        const bool setUp = std::any_of(calls.begin(), calls.end(), [](const std::string& call) { return call.rfind("Shader.Setup", 0) == 0; });
        EXPECT_EQ(setUp, c.loads);
        if (c.setup)
        {
            EXPECT_EQ(Count(c.setup), 1);
        }
        if (!c.loads)
        {
            // A failing case must leave no renderer object behind.
            EXPECT_EQ(nRecordingRenderer::GetLiveDataCount(), live);
        }
    }
    // A compiled tree takes the compiler's name for its program, yet the
    // cache still finds it by the path it was asked for.
    renderer.ClearCalls();
    nRenderShader* tree = factory->LoadShader("@fx/tree.nsa", false, nullptr);
    ASSERT_NE(tree, nullptr);
    EXPECT_STREQ(tree->name.GetText(), "Color(1,1,1,1)");
    // The backslash spelling is normalised to the requested path, so it finds the cached tree and
    // not its program name.
    EXPECT_EQ(factory->LoadShader("@fx\\tree.nsa", false, nullptr), tree);
    // No shader was created for either request: tree.nsa was already cached by the loop above.
    EXPECT_EQ(Count("NewShader (null)"), 0);
}

TEST_F(RendererFactoryTest, FailedFillsDeleteWhatTheyMadeButReturnTheCallersTarget)
{
    // Makes the recording renderer fail material fills.
    renderer.failMaterials = true;
    const int live = nRecordingRenderer::GetLiveDataCount();
    EXPECT_EQ(factory->LoadMaterial("@fx/red.nmm", false, nullptr), nullptr);
    // A failed fill caches nothing.
    EXPECT_EQ(factory->GetMaterialCache().GetCount(), 0);
    nSharedPtr<nRenderMaterial> target(renderer.NewMaterial("t"));
    // With a caller's target, the factory returns the target even though the fill failed, and the
    // caller keeps ownership.
    EXPECT_EQ(factory->LoadMaterial("@fx/red.nmm", false, target), target.Get());
    target = nullptr;
    // After target is released the live count matches the snapshot, so the material the factory
    // made for the failed fill was deleted too.
    EXPECT_EQ(nRecordingRenderer::GetLiveDataCount(), live);
}

TEST_F(RendererFactoryTest, GeometryTakesBoundsAndMaterialsFromItsFile)
{
    nRenderGeometry* geometry = factory->LoadGeometry("@fx/tri.nml", false, nullptr);
    ASSERT_NE(geometry, nullptr);
    EXPECT_STREQ(geometry->name.GetText(), "@fx/tri.nml");
    // The triangle's vertices reach x 2 and y 4, so the bounds maximum is (2, 4) and the centre's
    // y is 4 / 2 = 2.
    EXPECT_FLOAT_EQ(geometry->boundsMax.x, 2.0f);
    EXPECT_FLOAT_EQ(geometry->boundsMax.y, 4.0f);
    EXPECT_FLOAT_EQ(geometry->center.y, 2.0f);
    EXPECT_EQ(factory->LoadGeometry("@fx/tri.nml", false, nullptr), geometry);
}

TEST_F(RendererFactoryTest, GeneratedGeometryNeverTouchesTheFileSystem)
{
    nRenderGeometry* cube = factory->LoadGeometry("@sys/gen/cube", false, nullptr);
    ASSERT_NE(cube, nullptr);
    // Only the "@fx/" mount is checked; the "@sys/gen/" path is built without files.
    EXPECT_EQ(fixtures->TotalOpens(), 0);
    EXPECT_LT(cube->boundsMin.x, cube->boundsMax.x);
}

TEST_F(RendererFactoryTest, PurgeDropsUnheldEntriesAndTexturesOfPurgedMaterials)
{
    nSharedPtr<nRenderTexture> kept(factory->LoadTexture("@fx/red.tga", false, nullptr));
    factory->LoadMaterial("@fx/red.nmm", false, nullptr); // holds red.tga too
    factory->LoadShader("@fx/plain.nsa", false, nullptr);
    factory->LoadTexture("@fx/gone.png", false, nullptr);
    // Four entries: red.tga, the material, the shader and the entry stored for gone.png.
    EXPECT_EQ(factory->GetCount(), 4);

    // Material, shader and the missing texture go; red.tga is still held.
    EXPECT_EQ(factory->Purge(), 3);
    EXPECT_EQ(factory->GetCount(), 1);
    kept = nullptr;
    // With kept released only the cache holds red.tga, so it goes now.
    EXPECT_EQ(factory->Purge(), 1);
    EXPECT_EQ(factory->GetCount(), 0);

    // A texture held only by a purged material goes in the same call.
    factory->LoadMaterial("@fx/red.nmm", false, nullptr);
    // The material and the red.tga it loaded.
    EXPECT_EQ(factory->GetCount(), 2);
    // Both go in one call: dropping the material releases its hold on red.tga, which is then
    // purged as well.
    EXPECT_EQ(factory->Purge(), 2);
    EXPECT_EQ(factory->Purge(), 0);
}

TEST_F(RendererFactoryTest, DumpListsEveryEntryWithItsCount)
{
    nSharedPtr<nRenderTexture> kept(factory->LoadTexture("@fx/red.tga", false, nullptr));
    factory->LoadShader("@fx/plain.nsa", false, nullptr);
    log.lines.clear();
    factory->Dump();
    ASSERT_EQ(log.lines.size(), 2u);
    // A count of 2 means kept plus the cache; the texture line comes before the shader line.
    EXPECT_EQ(log.lines[0], "[V] - @fx/red.tga (refcount=2)\n");
    // The shader is held only by the cache.
    EXPECT_EQ(log.lines[1], "[V] - @fx/plain.nsa (refcount=1)\n");
}

TEST_F(RendererFactoryTest, TextureParametersComeFromTheSideFileInOrder)
{
    // The side file sits beside the picture, with ".parm" appended to its full name.
    Put("@fx/red.tga.parm", "<Version=1.0><TextureParm=<Filtering=\"Nearest\"><WrapU=\"Clamp\"><WrapV=\"Repeat\">>");
    renderer.ClearCalls();
    ASSERT_NE(factory->LoadTexture("@fx/red.tga", false, nullptr), nullptr);
    const auto& calls = renderer.GetCalls();
    auto filtering = std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Texture.SetFiltering", 0) == 0; });
    ASSERT_NE(filtering, calls.end());
    // The two calls after the filtering call must exist and must come before the last recorded
    // call.
    ASSERT_LE(filtering + 2, calls.end() - 1);
    // Anisotropy is set right after filtering and wrapping right after that; the side file names
    // no anisotropy, and 0 is recorded.
    EXPECT_EQ(*(filtering + 1), "Texture.SetAnisotropy 0");
    EXPECT_EQ(*(filtering + 2), "Texture.SetWrapping 2 1");
    EXPECT_EQ(*filtering, "Texture.SetFiltering 1");
}

TEST_F(RendererFactoryTest, NativeTextureFilesSkipThePicturePath)
{
    renderer.nativeExtension = ".dds";
    // Content that no picture codec could read shows that no decoding took place.
    Put("@fx/packed.dds", "not a picture");
    nRenderTexture* texture = factory->LoadTexture("@fx/packed.dds", false, nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(Count("Texture.LoadFromFile @fx/packed.dds"), 1);
    // No "Create render texture" log line appears, so the picture route was not taken.
    EXPECT_FALSE(log.Has("Create render texture"));
}

TEST_F(RendererFactoryTest, LoadersReportProgressAroundEachLoad)
{
    struct Events : nIResourceFactoryEvent
    {
        void OnLoadBegin() override { seen += "B"; }
        void OnLoadProgress(const char* text, float progress) override
        {
            // Progress is recorded only as -1 or "?", so the expected string pins the value to
            // exactly -1.
            seen += std::string("P:") + text + (progress == -1.0f ? ":-1" : ":?");
        }
        void OnLoadEnd() override { seen += "E"; }
        std::string seen;
    };
    nSharedPtr<Events> events(new Events());
    // The factory keeps the shared event object, which receives begin, progress and end in turn.
    factory->SetEvent(events);
    factory->LoadShader("@fx\\plain.nsa", false, nullptr);
    // Begin, one progress message, then end; the message already shows the backslash turned into a
    // slash.
    EXPECT_EQ(events->seen, "BP:Loading resource '@fx/plain.nsa'...:-1E");
}

} // namespace
