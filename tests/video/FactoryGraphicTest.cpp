// The CPU resource factory and the holder of the session's factories.

#include <gtest/gtest.h>

#include "FactoryTestSupport.h"
#include "video/nCachedGraphicResourceFactory.h"
#include "video/nCachedRendererResourceFactory.h"
#include "video/nNullRenderer.h"
#include "video/nResourceFactories.h"

namespace {

// The factory is a member, so it is built along with the fixture object before SetUp mounts
// anything, and it is destroyed only after TearDown has run.
class GraphicFactoryTest : public zzfactory::FactoryFixture
{
protected:
    void SetUp() override
    {
        FactoryFixture::SetUp();
        // The fixtures are written into the mounts the base call has just created, so this call
        // must come after it.
        PutResourceFixtures();
    }
    nCachedGraphicResourceFactory factory;
};

TEST_F(GraphicFactoryTest, EachKindIsLoadedOnceAndSharedByExactPath)
{
    nPicture* picture = factory.LoadPicture("@fx/red.tga");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(factory.LoadPicture("@fx/red.tga"), picture);
    // One open across two picture loads shows that the second load came from the cache and did not
    // read the file again.
    EXPECT_EQ(FixtureOpens("red.tga"), 1);
    EXPECT_STREQ(picture->GetName().GetText(), "@fx/red.tga");

    nGeometry* geometry = factory.LoadGeometry("@fx/tri.nml");
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->GetVertexCount(), 3u);
    EXPECT_EQ(factory.LoadGeometry("@fx/tri.nml"), geometry);

    nMaterial* material = factory.LoadMaterial("@fx/red.nmm");
    ASSERT_NE(material, nullptr);
    EXPECT_FLOAT_EQ(material->diffuse.g, 0.0f);

    nShader* shader = factory.LoadShader("@fx/plain.nsa");
    ASSERT_NE(shader, nullptr);
    EXPECT_STREQ(shader->GetName().GetText(), "@fx/plain.nsa");
    // Four entries, one per kind: the repeated picture and geometry loads added none.
    EXPECT_EQ(factory.GetCount(), 4);
}

// The key keeps letter case, so "@fx/RED.tga" is a separate file and loads as a distinct picture,
// giving two entries.
TEST_F(GraphicFactoryTest, LetterCaseMakesAnotherEntry)
{
    Put("@fx/RED.tga", zzfactory::SmallTga(255, 0, 0));
    nPicture* lower = factory.LoadPicture("@fx/red.tga");
    nPicture* upper = factory.LoadPicture("@fx/RED.tga");
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(lower, upper);
    EXPECT_EQ(factory.GetCount(), 2);
}

TEST_F(GraphicFactoryTest, FailuresReturnNullCacheNothingAndRetry)
{
    EXPECT_EQ(factory.LoadMaterial("@fx/nothing.nmm"), nullptr); // no fallback here
    EXPECT_EQ(factory.LoadPicture(nullptr), nullptr);
    // red.nmm has a Material root, so reading it as a shader fails and nothing is coerced.
    EXPECT_EQ(factory.LoadShader("@fx/red.nmm"), nullptr); // wrong root tag
    // None of the three failures left an entry behind.
    EXPECT_EQ(factory.GetCount(), 0);
    EXPECT_EQ(factory.LoadMaterial("@fx/nothing.nmm"), nullptr);
    // Two opens of the same missing file show that a failure is tried again on each request and is
    // not remembered.
    EXPECT_EQ(FixtureOpens("nothing.nmm"), 2);
}

TEST_F(GraphicFactoryTest, GeneratedShapesComeWithoutFiles)
{
    nGeometry* sphere = factory.LoadGeometry("@sys/gen/sphere");
    ASSERT_NE(sphere, nullptr);
    EXPECT_GT(sphere->GetVertexCount(), 0u);
    // Both counters stay at zero: the sphere comes from the "@sys/gen/" path and opens no file in
    // either mount.
    EXPECT_EQ(fixtures->TotalOpens() + core->TotalOpens(), 0);
}

TEST_F(GraphicFactoryTest, PurgeDropsWhatOnlyTheCacheHolds)
{
    // kept adds a reference beyond the cache's own, so Purge must leave the picture in place.
    nSharedPtr<nPicture> kept(factory.LoadPicture("@fx/red.tga"));
    factory.LoadMaterial("@fx/red.nmm");
    factory.LoadGeometry("@fx/tri.nml");
    // Purge returns the number of entries it dropped: here the material and the geometry, which
    // only the cache held.
    EXPECT_EQ(factory.Purge(), 2);
    EXPECT_EQ(factory.GetCount(), 1);
    kept = nullptr;
    // Once kept is released only the cache's reference is left, so the next purge drops the
    // picture.
    EXPECT_EQ(factory.Purge(), 1);
}

TEST_F(GraphicFactoryTest, BuiltInContentReadsCleanly)
{
    // Both built-in materials must load from the "@core/" copies taken from the source tree.
    for (const char* path : {"@core/builtin/material/missing.nmm", "@core/builtin/material/default.nmm"})
    {
        nMaterial* material = factory.LoadMaterial(path);
        ASSERT_NE(material, nullptr) << path;
    }
    nShader* shader = factory.LoadShader("@core/builtin/shader/missing_shader.nsa");
    ASSERT_NE(shader, nullptr);
    EXPECT_NE(shader->FindInput(0), nullptr); // Position
    nPicture* checker = factory.LoadPicture("@core/builtin/maps/missing_texture.png");
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(checker->GetWidth(), 16u);
    // Reading cleanly means that no captured log line carries the "[*]" or "[!]" markers.
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("[*]"), std::string::npos) << line;
    for (const std::string& line : log.lines)
        EXPECT_EQ(line.find("[!]"), std::string::npos) << line;
}

TEST(ResourceFactories, HolderOwnsAndReplacesItsFactories)
{
    // Tracked appends its name to the shared vector when it is destroyed, so the test can see
    // which factory the holder deletes and when.
    struct Tracked : nCachedGraphicResourceFactory
    {
        explicit Tracked(std::vector<std::string>* log, const char* name) : log(log), name(name) {}
        ~Tracked() override { log->push_back(name); }
        std::vector<std::string>* log;
        std::string name;
    };
    struct TrackedRenderer : nCachedRendererResourceFactory
    {
        // Built with no renderer; the test only watches when it is destroyed.
        TrackedRenderer(std::vector<std::string>* log) : nCachedRendererResourceFactory(nullptr), log(log) {}
        ~TrackedRenderer() override { log->push_back("renderer"); }
        std::vector<std::string>* log;
    };
    std::vector<std::string> deleted;
    {
        // The holder is reference counted: leaving the block drops its last reference, and with it
        // the factories it owns.
        nSharedPtr<nResourceFactories> holder(new nResourceFactories());
        Tracked* first = new Tracked(&deleted, "first");
        holder->SetGraphicFactory(first);
        // Setting the same pointer a second time must not delete it, or the holder would keep a
        // dangling factory.
        holder->SetGraphicFactory(first);
        EXPECT_TRUE(deleted.empty());
        // A different factory replaces the old one, and the old one is deleted at once.
        holder->SetGraphicFactory(new Tracked(&deleted, "second"));
        EXPECT_EQ(deleted, std::vector<std::string>{"first"});
        holder->SetRendererFactory(new TrackedRenderer(&deleted));
        // A slot that was never set reads as null.
        EXPECT_EQ(holder->GetMixerFactory(), nullptr);
    }
    // Renderer factory before graphic factory.
    EXPECT_EQ(deleted, (std::vector<std::string>{"first", "renderer", "second"}));
}

} // namespace
