/*
 * Checks that the engine's include graph is kept. One test scans the real source/engine tree with
 * LayeringCheck::Check and fails once per reported violation. Two others read single folders line
 * by line for text they must not hold. Table tests pin how LibraryOf maps a path to a library and
 * which links Allows permits. A fixture writes small trees into a fresh temporary folder, so that
 * Check's described violations (file, line, including library, the include as spelled, target
 * library) can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "LayeringCheck.h"

namespace fs = std::filesystem;

namespace {

TEST(Layering, TheEngineTreeKeepsToTheGraph)
{
    // The violations are described relative to the scanned root, hence the source/engine/ prefix
    // put in front of each failure below.
    const LayeringReport report = LayeringCheck::Check(fs::path(ZZ_SOURCE_DIR) / "source" / "engine");
    // A scan that found nothing would pass vacuously.
    EXPECT_GT(report.files, 100);
    EXPECT_GT(report.includes, 300);
    // Each violation is its own failure, so one run lists them all instead of stopping at the
    // first.
    for (const LayeringViolation& violation : report.violations)
        ADD_FAILURE() << "source/engine/" << violation.Describe();
}

// References reach scripts through the adapter's results alone
// (script/NativeFunction.h), which keep what they name held until the push
// and know its kind: no native family makes one by hand.
TEST(Layering, NativeFamiliesMakeNoReferenceByHand)
{
    // Plain substring matches: a marker anywhere on a line fails, comments included, and a line
    // holding two markers fails twice. The trailing "(" and "<" tie each marker to a call or
    // template spelling rather than a bare word.
    const char* const kHandMade[] = {"PushNativeReference(", "PushItemReference(", "PushSharedReference(",
                                     "StandOf<", "ReferencePush::", "NativeReferenceArray"};
    int files = 0;
    // The iteration is not recursive and does not filter by entry type, so only entries directly
    // in script/api are read, and every entry counts toward files.
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(ZZ_SOURCE_DIR) / "source" / "engine" / "script" / "api"))
    {
        std::ifstream in(entry.path());
        ++files;
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
        {
            for (const char* made : kHandMade)
            {
                if (line.find(made) != std::string::npos)
                    ADD_FAILURE() << "script/api/" << entry.path().filename().string() << ":" << number << ": "
                                  << made;
            }
        }
    }
    // A wrong or empty folder would otherwise pass with no failure.
    EXPECT_GT(files, 50);
}

// The GPU renderer's passes (every file of gpu_base that is not one of the
// renderer's own nGPU* pieces) see a device and a frame: none reaches the
// facade, and the facade opens itself to no collaborator.
TEST(Layering, RenderPassesSeeADeviceAndAFrameNotTheRenderer)
{
    const fs::path folder = fs::path(ZZ_SOURCE_DIR) / "source" / "engine" / "video" / "gpu_base";
    int passFiles = 0;
    // Each name is matched by prefix: rfind(prefix, 0) == 0 is a starts-with test, so
    // nGPURenderer.h and any nIGPU* interface are skipped and every other entry counts as a pass.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind("nGPU", 0) == 0 || name.rfind("nIGPU", 0) == 0)
            continue;
        ++passFiles;
        std::ifstream in(entry.path());
        std::string line;
        // Only the last component of the quoted include is compared, so "nGPURenderer.h",
        // "gpu_base/nGPURenderer.h" and "../gpu_base/nGPURenderer.h" are all caught.
        for (int number = 1; std::getline(in, line); ++number)
            if (fs::path(LayeringCheck::QuotedInclude(line)).filename() == "nGPURenderer.h")
                ADD_FAILURE() << "video/gpu_base/" << name << ":" << number << ": includes the renderer";
    }
    // The lighting, shadow, fog, particle, text, terrain, screen and
    // post-processing passes and the frame list: a scan of fewer read nothing.
    EXPECT_GE(passFiles, 20);

    std::ifstream facade(folder / "nGPURenderer.h");
    // Fatal here: a facade that fails to open would otherwise be scanned as an empty file and
    // pass.
    ASSERT_TRUE(facade.good());
    // Matches the word friend with no '/' before it on the line, so "    friend class nX;" is
    // reported while "// a friend of" and any text after a slash are not.
    const std::regex befriends(R"(^[^/]*\bfriend\b)");
    std::string line;
    for (int number = 1; std::getline(facade, line); ++number)
        if (std::regex_search(line, befriends))
            ADD_FAILURE() << "video/gpu_base/nGPURenderer.h:" << number << ": " << line;
}

TEST(Layering, FoldersBelongToTheirLibraries)
{
    // The first folder names the library. video/egl_renderer, video/testing, script/base and
    // script/api name their own libraries, while other subfolders of platform, video and viewer
    // belong to the parent. An empty result means no library: "scripted" and "videos" show the
    // match is by whole folder name, not prefix, and a file at the top level has none.
    const std::pair<const char*, const char*> cases[] = {
        {"core/nString.h", "core"},
        {"platform/linux/EventPump.cpp", "platform"},
        {"platform/io/Archive.h", "platform"},
        {"resources/nPicture.h", "resources"},
        {"video/nRenderer.h", "video"},
        {"video/gpu_base/nGPUShaderLibrary.h", "video"},
        {"video/egl_renderer/nEGLRenderer.h", "egl_renderer"},
        {"video/testing/nRecordingRenderer.h", "video_testing"},
        {"video/testing/nRecordingGPURenderer.cpp", "video_testing"},
        {"physics/nPhysicWorld.h", "physics"},
        {"script/nScriptVM.h", "script"},
        {"script/base/nIScript.h", "script_base"},
        {"script/api/Natives.cpp", "script_api"},
        {"scene/nScene.h", "scene"},
        {"ui/nUIScene.h", "ui"},
        {"audio/nMixer.h", "audio"},
        {"raytracer/nBIH.h", "raytracer"},
        {"viewer/main/main.cpp", "viewer"},
        {"viewer/network/Net.h", "viewer"},
        {"scripted/x.h", ""},
        {"videos/x.h", ""},
        {"network/Net.h", ""},
        {"nLoose.h", ""},
    };
    // Each row streams its path so that a failure names the row.
    for (const auto& c : cases)
        EXPECT_EQ(LayeringCheck::LibraryOf(c.first), c.second) << c.first;
}

TEST(Layering, LinksGoDownTheGraphOnly)
{
    struct Case
    {
        const char* from;
        const char* to;
        bool allowed;
    };
    // Allows(from, to) is directed: a row and its reverse usually differ, as video->resources true
    // but resources->video false. An empty or unknown name on either side allows nothing.
    const Case cases[] = {
        {"core", "core", true},
        {"core", "platform", false},
        {"platform", "core", true},
        {"resources", "video", false},
        {"video", "resources", true},
        {"video", "core", true},
        {"video", "egl_renderer", false},
        {"egl_renderer", "video", true},
        {"egl_renderer", "platform", true},
        {"video_testing", "video", true},
        {"video_testing", "resources", true},
        {"video_testing", "egl_renderer", false},
        {"video", "video_testing", false},
        {"egl_renderer", "video_testing", false},
        {"scene", "video_testing", false},
        {"physics", "video", true},
        {"physics", "scene", false},
        {"physics", "egl_renderer", false},
        {"script_base", "video", true},
        {"script_base", "script", false},
        {"scene", "physics", true},
        {"scene", "script_base", true},
        {"scene", "script", false},
        {"scene", "ui", false},
        {"scene", "audio", false},
        {"scene", "raytracer", false},
        {"ui", "scene", true},
        {"ui", "script_base", true},
        {"ui", "script", false},
        {"script", "scene", true},
        {"script", "ui", false},
        {"script_api", "script", true},
        {"script_api", "core", true},
        {"script", "script_api", false},
        {"script_api", "audio", true},
        {"audio", "script_api", false},
        {"audio", "resources", true},
        {"audio", "video", false},
        {"video", "audio", false},
        {"resources", "audio", false},
        {"raytracer", "scene", true},
        {"raytracer", "ui", false},
        {"viewer", "audio", true},
        {"viewer", "egl_renderer", true},
        {"viewer", "script_api", true},
        {"viewer", "ui", true},
        {"viewer", "raytracer", true},
        {"viewer", "core", true},
        {"viewer", "video_testing", false},
        {"core", "viewer", false},
        {"scene", "viewer", false},
        {"core", "", false},
        {"", "core", false},
        {"network", "core", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayeringCheck::Allows(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
    // Every library may include itself and core.
    for (const std::string& library : LayeringCheck::Libraries())
    {
        EXPECT_TRUE(LayeringCheck::Allows(library, library)) << library;
        EXPECT_TRUE(LayeringCheck::Allows(library, "core")) << library;
        // Only viewer itself may include viewer.
        EXPECT_EQ(LayeringCheck::Allows(library, "viewer"), library == "viewer") << library;
        // The recording renderers never ship: no engine library reaches them.
        EXPECT_EQ(LayeringCheck::Allows(library, "video_testing"), library == "video_testing") << library;
    }
}

// An engine tree of a few files in a folder of its own, removed afterwards.
class LayeringFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place and creates the folder, so the pattern has to be a
        // writable array. The fatal check stops the test before any Put writes outside a folder of
        // its own.
        char pattern[] = "/tmp/zz_layering_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    // Removes the whole tree, including folders that Put created.
    void TearDown() override { fs::remove_all(m_root); }

    void Put(const std::string& name, const std::string& text)
    {
        fs::create_directories((m_root / name).parent_path());
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the next Check reads it.
        std::ofstream(m_root / name) << text;
    }
    // Runs a new Check over the whole root on each call, so it sees every file written so far.
    std::vector<std::string> Described() const
    {
        std::vector<std::string> lines;
        for (const LayeringViolation& violation : LayeringCheck::Check(m_root).violations)
            lines.push_back(violation.Describe());
        return lines;
    }

    fs::path m_root;
};

TEST_F(LayeringFixture, AForbiddenIncludeIsReportedWithFileAndLine)
{
    // These baseline files hold what must not count as a violation: a system include, an include
    // of a file in no folder of the tree ("SDL.h"), and a same-folder spelling ("nFine.h").
    Put("core/nFine.h", "#pragma once\n#include <vector>\n#include \"SDL.h\"\n");
    Put("core/nFine.cpp", "#include \"core/nFine.h\"\n#include \"nFine.h\"\n");
    Put("video/nRenderer.h", "#pragma once\n#include \"core/nFine.h\"\n#include \"resources/nPicture.h\"\n");
    Put("viewer/main/main.cpp", "#include \"video/nRenderer.h\"\n#include \"scene/nScene.h\"\n");
    // Proves the baseline clean, so the single line expected below comes from nBad.h alone.
    ASSERT_EQ(Described(), std::vector<std::string>{});

    Put("core/nBad.h", "#pragma once\n\n#include \"video/nRenderer.h\"\n");
    EXPECT_EQ(Described(), std::vector<std::string>{"core/nBad.h:3: core may not include \"video/nRenderer.h\" (video)"});
}

TEST_F(LayeringFixture, EveryWayOfSpellingAnIncludeIsRead)
{
    Put("video/nRenderer.h", "#pragma once\n");
    // A relative include resolved against its own folder (video/gpu_base/../nRenderer.h) stays
    // inside video and is allowed.
    Put("video/gpu_base/nGPU.h", "#pragma once\n#include \"../nRenderer.h\"\n");
    Put("platform/a.cpp",
        "// #include \"video/nRenderer.h\" is only a comment\n"
        "#if __has_include(\"scene/nScene.h\")\n"
        "  #  include \"video/nRenderer.h\"\n"
        "#endif\n"
        "#include \"../video/gpu_base/nGPU.h\"\n");
    // Folders that do not exist yet are named by the include alone.
    Put("resources/b.cpp", "#include \"scene/nScene.h\"\n#include \"script/base/nIScript.h\"\n");
    Put("scene/c.cpp", "#include \"script/base/nIScript.h\"\n#include \"script/nScriptVM.h\"\n");
    // A folder the graph does not name, and an include reaching into it.
    Put("network/d.h", "#pragma once\n");
    Put("audio/e.cpp", "#include \"network/d.h\"\n#include \"resources/nPicture.h\"\n");
    // The expected list is ordered by path, then line. A file in no library is reported once, with
    // no line number.
    EXPECT_EQ(Described(), (std::vector<std::string>{
                               "audio/e.cpp:1: audio may not include \"network/d.h\" (in no library of the graph)",
                               "network/d.h: the file is in no library of the graph",
                               "platform/a.cpp:3: platform may not include \"video/nRenderer.h\" (video)",
                               "platform/a.cpp:5: platform may not include \"../video/gpu_base/nGPU.h\" (video)",
                               "resources/b.cpp:1: resources may not include \"scene/nScene.h\" (scene)",
                               "resources/b.cpp:2: resources may not include \"script/base/nIScript.h\" (script_base)",
                               "scene/c.cpp:2: scene may not include \"script/nScriptVM.h\" (script)",
                           }));
}

TEST_F(LayeringFixture, AMissingRootReportsNothingRead)
{
    // A root that does not exist yields zero files and no violations, rather than failing. The
    // file-count checks on the real tree are what catch that case.
    const LayeringReport report = LayeringCheck::Check(m_root / "absent");
    EXPECT_EQ(report.files, 0);
    EXPECT_TRUE(report.violations.empty());
}

} // namespace
