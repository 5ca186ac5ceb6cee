// Resources embedded in documents, extracted into "@embedded/".
#include <gtest/gtest.h>

#include <string>

#include "FileSystemTestSupport.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "platform/io/FileSystem.h"
#include "platform/io/Memory.h"
#include "platform/io/nEmbeddedResourceExtractor.h"
#include "../support/LoadedText.h"

using namespace Bv::IO;

namespace {

// Counts exact matches among the captured log lines, so a test can show that a message was logged
// once per session rather than once per call.
int CountLines(const CapturedLog& log, const std::string& line)
{
    int count = 0;
    for (const std::string& l : log.lines)
        count += l == line;
    return count;
}

// Sets the flag it points to when it is destroyed, so the test can see when Install or
// DeleteInstance deletes a handler; the flag must outlive the handler.
struct Tracked : nIEmbeddedResourceHandler
{
    explicit Tracked(bool* gone) : gone(gone) {}
    ~Tracked() override { *gone = true; }
    bool* gone;
};

TEST(EmbeddedHandlerSlot, BaseHandlerExtractsNothingAndInstallReplaces)
{
    // Empties the slot first, so the test does not depend on what earlier tests installed;
    // GetInstance then has to supply the base handler itself.
    nIEmbeddedResourceHandler::DeleteInstance();
    EXPECT_TRUE(nIEmbeddedResourceHandler::IsNoneInstalled());
    nIEmbeddedResourceHandler* base = nIEmbeddedResourceHandler::GetInstance();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(nIEmbeddedResourceHandler::GetInstalled(), base);
    nMetaTag tag("Material");
    nString out("unchanged");
    // The base handler refuses both kinds of extraction and leaves the output string as it was.
    EXPECT_FALSE(base->ExtractMaterial(out, &tag, "@root/a.nml", 0));
    EXPECT_FALSE(base->ExtractShaderTree(out, &tag, "@root/a.nml"));
    EXPECT_STREQ(out.GetText(), "unchanged");

    bool firstGone = false, secondGone = false;
    Tracked* first = new Tracked(&firstGone);
    nIEmbeddedResourceHandler::Install(first);
    // Installing the handler that is already installed must not delete it, or the slot would keep
    // a pointer to a destroyed object.
    nIEmbeddedResourceHandler::Install(first); // the same object: kept
    EXPECT_FALSE(firstGone);
    // The slot owns its handler, so installing a different one deletes the previous one at once.
    nIEmbeddedResourceHandler::Install(new Tracked(&secondGone));
    EXPECT_TRUE(firstGone);
    nIEmbeddedResourceHandler::DeleteInstance();
    EXPECT_TRUE(secondGone);
    EXPECT_TRUE(nIEmbeddedResourceHandler::IsNoneInstalled());
}

TEST(EmbeddedExtractor, PathsFollowTheContext)
{
    FileSystem fs;
    CapturedLog log;
    nEmbeddedResourceExtractor extractor(fs);
    // Building the extractor mounts an in-memory driver at "@embedded/", where every extracted
    // file is written.
    ASSERT_NE(dynamic_cast<Memory*>(fs.FindMountPoint("@embedded/")), nullptr);

    struct Case
    {
        const char* context;
        int index;
        const char* path; // null: refused
    };
    // The context's extension is dropped and "-material-<index>.nmm" is added under "@embedded/".
    // For example, "scenes/level1.nms" with index 3 gives
    // "@embedded/scenes/level1-material-3.nmm", and "terrain" has no extension so it is kept
    // whole. An "@embedded/" context is not prefixed a second time. A native absolute path and a
    // null context are refused.
    const Case cases[] = {
        {"@root/models/ship.nml", 0, "@embedded/@root/models/ship-material-0.nmm"},
        {"terrain", 0, "@embedded/terrain-material-0.nmm"},
        {"scenes/level1.nms", 3, "@embedded/scenes/level1-material-3.nmm"},
        {"@embedded/already.nmm", 1, "@embedded/already-material-1.nmm"},
        {"C:/content/ship.nml", 0, nullptr},
        {nullptr, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.context ? c.context : "(null)");
        nMetaTag material("Material");
        material.AddChild("Shader", "@core/shaders/default.nsa");
        nString out;
        bool ok = extractor.ExtractMaterial(out, &material, c.context, c.index);
        // Refused cases must only return false; the output string is not checked for them.
        if (!c.path)
        {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_STREQ(out.GetText(), c.path);
        EXPECT_TRUE(fs.Exists(c.path));
    }
    // Each refusal logs its own reason, and a context without an extension gets a verbose note.
    EXPECT_TRUE(log.HasLine("[*] Extraction context represents an absolute path, cannot extract to ramdisk.\n"));
    EXPECT_TRUE(log.HasLine("[*] Cannot extract embedded resource, context is empty.\n"));
    EXPECT_TRUE(log.HasLine("[V] Formatting extraction path for a resource embedded in 'terrain'.\n"));

    // Shader trees take a "-shader-tree.nsa" suffix and no index.
    nMetaTag tree("ShaderMap");
    nString out;
    ASSERT_TRUE(extractor.ExtractShaderTree(out, &tree, "@root/materials/rock.nmm"));
    EXPECT_STREQ(out.GetText(), "@embedded/@root/materials/rock-shader-tree.nsa");
}

TEST(EmbeddedExtractor, ExtractedTagIsWrittenOnceAndStaysInTheCallersTree)
{
    FileSystem fs;
    CapturedLog log;
    nEmbeddedResourceExtractor extractor(fs);
    nMetaTag geometry("Geometry");
    nMetaTag* material = geometry.AddChild("Material");
    material->AddChild("Diffuse", "wood.tga");
    material->AddChild("Passes", 2);

    nString path;
    ASSERT_TRUE(extractor.ExtractMaterial(path, material, "@root/models/crate.nml", 0));
    // Extraction writes a copy: the tag stays attached to its parent and keeps its children.
    ASSERT_EQ(geometry.GetTag("Material;"), material);
    EXPECT_EQ(material->GetChildInt("Passes;", 0), 2);

    // Parsing the written text back checks that a nested child and an integer value both survived
    // serialisation.
    std::string text = Load(fs, path.GetText());
    nMetaFile parsed;
    ASSERT_TRUE(nMetaFile::Parse(text.c_str(), int(text.size()), parsed));
    nMetaTag* root = parsed.GetTag("Material;");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetChildInt("Passes;", 0), 2);
    nMetaTag* diffuse = parsed.GetTag("Material:Diffuse;");
    ASSERT_NE(diffuse, nullptr);

    // Within a session the first extraction stands.
    material->AddChild("Extra", 1);
    // Within one session, the same context and index return the same path without rewriting the
    // file, even though the tag has changed since; the saving message stays at one.
    ASSERT_TRUE(extractor.ExtractMaterial(path, material, "@root/models/crate.nml", 0));
    EXPECT_EQ(Load(fs, path.GetText()), text);
    const std::string saving = "[H] Saving extracted resource to '@embedded/@root/models/crate-material-0.nmm'.\n";
    EXPECT_EQ(CountLines(log, saving), 1);

    // The output closes: the next session extracts the changed document afresh.
    nEmbeddedResourceExtractor::ClearExtractedResources(fs);
    EXPECT_FALSE(fs.Exists(path.GetText()));
    ASSERT_TRUE(extractor.ExtractMaterial(path, material, "@root/models/crate.nml", 0));
    EXPECT_NE(Load(fs, path.GetText()), text);
    EXPECT_EQ(CountLines(log, saving), 2);
}

TEST(EmbeddedExtractor, NextSessionReusesTheMountButNotItsFiles)
{
    FileSystem fs;
    nString path;
    nMetaTag material("Material");
    Base* firstDriver = nullptr;
    {
        nEmbeddedResourceExtractor first(fs);
        firstDriver = fs.FindMountPoint("@embedded/");
        ASSERT_TRUE(first.ExtractMaterial(path, &material, "terrain", 0));
    }
    ASSERT_TRUE(fs.Exists("@embedded/terrain-material-0.nmm"));
    // The second extractor reuses the existing "@embedded/" driver instead of mounting another
    // one, and clears the files the first session left behind.
    nEmbeddedResourceExtractor second(fs);
    EXPECT_EQ(fs.FindMountPoint("@embedded/"), firstDriver);
    EXPECT_EQ(fs.GetMountCount(), 1u);
    EXPECT_FALSE(fs.Exists("@embedded/terrain-material-0.nmm"));
}

} // namespace
