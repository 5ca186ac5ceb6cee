// Preparing loaded scenes (instances, set-up, reset) and drawing them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../../support/CapturedLog.h"
#include "../../support/InstalledFileAccess.h"
#include "FileKinds.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "scene/nGroup.h"
#include "scene/nScene.h"
#include "scene/nSceneNml.h"
#include "video/nCachedRendererResourceFactory.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nResourceFactories.h"

namespace {

using filetest::FileKinds;
using scenetest::Journal;

// Covers what happens to a scene after it is read: instance templates pulled in by SetupInstances,
// Setup and Reset with their event order, Render through a recording renderer, statistics and dump
// texts, sky set-up, and a sweep of hostile fixture files. MountScenes maps the scene test data to
// @scenes/ once per process, and its static flag makes later calls do nothing. Each Host then
// opens platform-mount file access and owns one scene, so templates are found by mount path.
// JournalEvent writes scene callbacks into the same Journal that item events use, so one list
// shows their order.
void MountScenes()
{
    static bool mounted = false;
    if (!mounted)
        Bv::Platform::Get()->GetFileSystem()->Mount(new Bv::IO::CFile(ZZ_TEST_DATA_DIR "/scene"), "@scenes/");
    mounted = true;
}

// Scene event sink that records each callback as "Scene" plus its name. It keeps a reference to
// the journal, so the journal must outlive it.
class JournalEvent : public nISceneEvent
{
public:
    explicit JournalEvent(Journal& journal) : m_journal(journal) {}
    void OnSetup(nScene*) override { m_journal.push_back("Scene OnSetup"); }
    void OnSetupDone(nScene*) override { m_journal.push_back("Scene OnSetupDone"); }
    void OnReset(nScene*) override { m_journal.push_back("Scene OnReset"); }
    void OnRender(nScene*) override { m_journal.push_back("Scene OnRender"); }
    void OnRenderDone(nScene*) override { m_journal.push_back("Scene OnRenderDone"); }

private:
    Journal& m_journal;
};

// Harness that reads through mount points. The constructor mounts the scene data and opens access
// before it creates the scene.
struct Host
{
    Host()
    {
        MountScenes();
        // NML documents are read through the mount points.
        fileAccess.emplace(zztest::kPlatformMounts);
        scene = new nScene;
        scene->AddRef();
    }
    ~Host()
    {
        nSharedObject::Release(scene);
        // The scene is released before the access is closed, the reverse of the order in which
        // they were set up.
        fileAccess.reset();
    }
    // Always prepends the version line, so callers pass text starting at <Scene. All kinds are
    // loaded and only the mode varies. The && skips the loader when parsing fails.
    bool Read(const std::string& text, nSceneLoadMode mode = SceneLoadRuntime)
    {
        const std::string document = "<Version=1.0>\n" + text;
        nMetaFile file;
        return nMetaFile::Parse(document.c_str(), int(document.size()), file) &&
               LoadSceneFromNml(SceneLoadAll, mode, scene, file.GetTag("Scene"), nullptr);
    }
    nMItem* Named(const char* name) const
    {
        for (auto* node = scene->GetItems().GetHead(); node; node = node->next)
        {
            if (node->value->GetName() == name)
                return node->value;
        }
        return nullptr;
    }
    // Counts the items with this name, which proves that each instanced item was loaded exactly
    // once.
    int Count(const char* name) const
    {
        int count = 0;
        for (auto* node = scene->GetItems().GetHead(); node; node = node->next)
            count += node->value->GetName() == name ? 1 : 0;
        return count;
    }
    std::string Saved() const
    {
        nMetaFile file;
        // The saved Scene tag becomes the file's only root.
        file.GetRoots().InsertAfter(SaveSceneToNml(scene), nullptr);
        std::string text;
        nMetaFile::Write(text, file);
        return text;
    }

    nScene* scene;
    // Kept optional so the destructor can close the access at a chosen point, after the scene is
    // released.
    std::optional<zztest::InstalledFileAccess> fileAccess;
};

// Builds an Instance item whose Template names another scene file. For example, Instance("Room",
// 1, p) gives <Instance=<MItem=<Id="Room"><UId=1><Active>><Template="p">>.
std::string Instance(const char* name, int uid, const std::string& path)
{
    return std::string("<Instance=<MItem=<Id=\"") + name + "\"><UId=" + std::to_string(uid) + "><Active>><Template=\"" + path +
           "\">>";
}

TEST(SceneSetup, NestedInstancesLoadUnderTheirInstanceAndKeepTheHostName)
{
    FileKinds kinds;
    Host host;
    ASSERT_TRUE(host.Read("<Scene=<Items=" + Instance("Room", 1, "@scenes/templates/nested.nms") + ">>"));
    // The name is set after reading, so the check below shows that instancing leaves the host's
    // name alone.
    host.scene->SetName("host");
    host.scene->SetupInstances();
    EXPECT_STREQ(host.scene->GetName().GetText(), "host");
    for (const char* name : {"Room", "Shelf", "Stack", "Crate", "Lid"})
        EXPECT_EQ(host.Count(name), 1) << name;
    // The instance keeps the group its template was loaded into, and that group is named by the
    // template path.
    nGroup* group = host.Named("Room")->GetInstancedGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->GetName().GetText(), "@scenes/templates/nested.nms");
    EXPECT_EQ(host.Named("Shelf")->GetItem()->GetParent(), host.Named("Room")->GetItem());
    EXPECT_EQ(host.Named("Crate")->GetItem()->GetParent(), host.Named("Stack")->GetItem());
    EXPECT_EQ(host.Named("Lid")->GetItem()->GetParent(), host.Named("Crate")->GetItem());
    // Set up again: nothing more loads.
    const uint32_t items = host.scene->GetItemCount();
    // A second SetupInstances must not load the templates again.
    host.scene->SetupInstances();
    EXPECT_EQ(host.scene->GetItemCount(), items);

    // The saved scene holds the instance only: a reload brings its content
    // once, and a second save is the same text.
    const std::string saved = host.Saved();
    EXPECT_EQ(saved.find("Crate"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Shelf"), std::string::npos) << saved;
    Host again;
    // The written text is cut to start at <Scene, because Read adds its own version line.
    ASSERT_TRUE(again.Read(saved.substr(saved.find("<Scene"))));
    again.scene->SetupInstances();
    EXPECT_EQ(again.scene->GetItemCount(), items);
    EXPECT_EQ(again.Saved(), saved);
}

// A template file, the item names with their expected counts, and the instance whose loading is
// refused.
struct TemplateCase
{
    const char* file;
    std::vector<std::pair<const char*, int>> counts;
    const char* refused;
};

TEST(SceneSetup, SelfIncludingTemplatesAreRefusedAndTheRestLoads)
{
    // self.nms instances itself through Reflection, and mutual_a.nms reaches itself through ToB
    // and then ToA. Each item loads once, and the instance closing the loop is refused with the
    // starting path in the message.
    const std::vector<TemplateCase> cases = {
        {"self.nms", {{"Mirror", 1}, {"Reflection", 1}}, "Reflection"},
        {"mutual_a.nms", {{"Ping", 1}, {"Pong", 1}, {"ToB", 1}, {"ToA", 1}}, "ToA"},
    };
    FileKinds kinds;
    for (const TemplateCase& c : cases)
    {
        CapturedLog log;
        Host host;
        const std::string path = std::string("@scenes/templates/") + c.file;
        ASSERT_TRUE(host.scene->LoadFromFile(path.c_str(), nullptr, SceneLoadAll));
        host.scene->SetupInstances();
        for (const auto& [name, count] : c.counts)
            EXPECT_EQ(host.Count(name), count) << c.file << " " << name;
        EXPECT_EQ(log.Count(std::string("[!] Instance '") + c.refused + "' not loaded: template '" + path +
                            "' includes itself."),
                  1)
            << c.file;
    }
}

TEST(SceneSetup, RunawayTemplateChainsStopAtTheirDepth)
{
    FileKinds kinds;
    // Under the build tree: the file system serves the project folders.
    const std::filesystem::path folder = std::filesystem::path(ZZ_BIN_DIR) / "scene_chain";
    std::filesystem::create_directories(folder);
    // Mounted once per process, like MountScenes, because the folder path is the same on every
    // run.
    static bool mounted = false;
    if (!mounted)
        Bv::Platform::Get()->GetFileSystem()->Mount(new Bv::IO::CFile(folder.c_str()), "@chain/");
    mounted = true;
    // Forty files, each holding object Link<i> and an instance of the next file. chain39 points at
    // a chain40 that is never written.
    constexpr int kLinks = 40;
    for (int i = 0; i < kLinks; ++i)
    {
        std::ofstream out(folder / ("chain" + std::to_string(i) + ".nms"));
        out << "<Version=1.0>\n<Scene=<Items=<MObject=<MItem=<Id=\"Link" << i << "\"><UId=1><Active>>>"
            << Instance("Next", 2, "@chain/chain" + std::to_string(i + 1) + ".nms") << ">>\n";
    }
    CapturedLog log;
    Host host;
    host.scene->SetName("host");
    ASSERT_TRUE(host.Read("<Scene=<Items=" + Instance("Start", 1, "@chain/chain0.nms") + ">>"));
    host.scene->SetupInstances();
    // Link0 through Link31 load, and the chain stops there with a single depth message rather than
    // going on.
    EXPECT_EQ(host.Count("Link31"), 1);
    EXPECT_EQ(host.Count("Link32"), 0);
    EXPECT_EQ(log.Count("nested too deep."), 1);
    EXPECT_EQ(host.Count("Link0"), 1);
    // Only the written files are removed; the mount stays for the rest of the process.
    std::filesystem::remove_all(folder);
}

TEST(SceneSetup, SetUpAndResetRunInOrder)
{
    FileKinds kinds;
    Journal journal;
    Host host;
    ASSERT_TRUE(host.Read("<Scene=<Items=<MObject=<MItem=<Id=\"A\"><UId=1><Active>>><MLight=<MItem=<Id=\"B\"><UId="
                          "2><Active>>>>>",
                          SceneLoadNoDefaultCamera));
    host.scene->SetName("s");
    host.scene->SetEvent(new JournalEvent(journal));
    for (const char* name : {"A", "B"})
        host.Named(name)->SetEvent(new scenetest::RecordingEvent(journal, nullptr));
    CapturedLog log;
    host.scene->Setup(SceneLoadRuntime);
    // Items are set up in list order, each finishing before the next starts, and all of them
    // between the scene's OnSetup and OnSetupDone.
    EXPECT_EQ(journal, (Journal{"Scene OnSetup", "OnSetup A", "OnSetupDone A", "OnSetup B", "OnSetupDone B",
                                "Scene OnSetupDone"}));
    EXPECT_TRUE(log.Has("[H] Setup scene 's'."));

    journal.clear();
    nItem* a = host.Named("A")->GetItem();
    // A's location is recorded at the origin, and Reset must bring it back there after the move to
    // x = 9.
    host.Named("A")->RecordLocation();
    a->SetPosition(nVector(9.0f, 0.0f, 0.0f));
    host.scene->SetFlags(nScene::FlagEndRequested);
    host.scene->Reset();
    // Reset reaches the items first and the scene last, and it clears FlagEndRequested.
    EXPECT_EQ(journal, (Journal{"OnReset A", "OnReset B", "Scene OnReset"}));
    EXPECT_FLOAT_EQ(a->GetPosition().x, 0.0f);
    EXPECT_EQ(host.scene->GetFlags() & nScene::FlagEndRequested, 0u);
    EXPECT_TRUE(log.Has("[H] Reset scene 's'."));
}

TEST(SceneSetup, RenderFollowsTheFrameProtocol)
{
    FileKinds kinds;
    Journal journal;
    Host host;
    std::string items;
    const char* names[] = {"Shown", "Hidden", "Unqueued", "Asleep", "Ground"};
    // Four emitters and a terrain. Asleep (i = 3) is written without <Active>, and the next lines
    // make Hidden invisible and Unqueued not queued.
    for (int i = 0; i < 5; ++i)
        items += std::string("<") + (i == 4 ? "MTerrain" : "MEmitter") + "=<MItem=<Id=\"" + names[i] + "\"><UId=" +
                 std::to_string(i + 1) + ">" + (i == 3 ? "" : "<Active>") + ">>";
    ASSERT_TRUE(host.Read("<Scene=<Items=" + items + ">>"));
    host.Named("Hidden")->GetItem()->SetFlags(nItem::FlagInvisible);
    host.Named("Unqueued")->SetFlags(nMItem::ItemFlagNotQueued);
    host.scene->SetEvent(new JournalEvent(journal));
    nRecordingRenderer renderer;
    host.scene->Render(&renderer);
    // Only Shown and Ground pass, so the list holds 2 entries. The queue is empty again
    // afterwards, and no environment is set.
    EXPECT_EQ(renderer.GetCalls(), (std::vector<std::string>{"BeginDrawList", "RenderList queue=2", "EndDrawList"}));
    EXPECT_EQ(renderer.GetQueue().GetCount(), 0u);
    EXPECT_EQ(renderer.GetEnvironment(), nullptr);
    EXPECT_EQ(journal, (Journal{"Scene OnRender", "Scene OnRenderDone"}));

    // A renderless scene still tells its scripts, and queues nothing.
    renderer.ClearCalls();
    journal.clear();
    // With FlagRenderless the renderer is not called and the render time total stays unchanged,
    // yet both scene events still fire.
    host.scene->SetFlags(nScene::FlagRenderless);
    const Bv::Time before = host.scene->GetRenderTotal();
    host.scene->Render(&renderer);
    EXPECT_TRUE(renderer.GetCalls().empty());
    EXPECT_EQ(journal, (Journal{"Scene OnRender", "Scene OnRenderDone"}));
    EXPECT_EQ(host.scene->GetRenderTotal().seconds, before.seconds);
    EXPECT_EQ(host.scene->GetRenderTotal().nanoseconds, before.nanoseconds);
}

TEST(SceneSetup, StatisticsAndDumpTexts)
{
    FileKinds kinds;
    Host host;
    ASSERT_TRUE(host.Read("<Scene=<Items=<MObject=<MItem=<Id=\"A\"><UId=1><Active>>><MObject=<MItem=<Id=\"B\"><UId=2>"
                          "<Active>>><MObject=<MItem=<Id=\"C\"><UId=3>>><MCamera=<MItem=<Id=\"Cam\"><UId=4><Active>>>"
                          "><Links=<Link=<Item=2><Link=1>>>>",
                          SceneLoadNoDefaultCamera));
    nRecordingRenderer renderer;
    nRasterFont* fonts[2] = {nullptr, nullptr};
    float x = 0.0f;
    float y = 0.0f;
    // Four items, three of them active: 3 / 4 = 75%.
    host.scene->DrawStatistics(&renderer, fonts, &x, &y);
    bool found = false;
    for (const std::string& call : renderer.GetCalls())
        found = found || call.find("Content: 4 item(s), 3 active (75%)") != std::string::npos;
    EXPECT_TRUE(found) << ::testing::PrintToString(renderer.GetCalls());

    Host empty;
    renderer.ClearCalls();
    // An empty scene reports 0 of 0 active as 100%.
    empty.scene->DrawStatistics(&renderer, fonts, &x, &y);
    found = false;
    for (const std::string& call : renderer.GetCalls())
        found = found || call.find("Content: 0 item(s), 0 active (100%)") != std::string::npos;
    EXPECT_TRUE(found);

    CapturedLog log;
    log.SetLevelMask(-1); // the dump is verbose
    host.scene->DumpContent();
    // The dump lists only active items, three of the four, each with its list index and, when it
    // has a parent, the parent's name and index.
    EXPECT_TRUE(log.Has("[V] Item list (3 entries):"));
    EXPECT_TRUE(log.Has("[V]   - 'A' (0)\n"));
    EXPECT_TRUE(log.Has("[V]   - 'B' (1)(Linked to 'A' (0)), (Active: yes, Invisible: no)\n"));
    EXPECT_FALSE(log.Has("'C'"));
}

TEST(SceneSetup, EmptySkyPathsLoadNothing)
{
    FileKinds kinds;
    Host host;
    nRecordingRenderer renderer;
    nSharedPtr<nResourceFactories> factories(new nResourceFactories);
    factories->SetRendererFactory(new nCachedRendererResourceFactory(&renderer));
    CapturedLog log;
    // This scene has no sky paths, so set-up asks the renderer for nothing and every sky slot
    // stays null.
    host.scene->RenderSetup(factories.Get(), true);
    // The scene has no name, so the line shows ''.
    EXPECT_TRUE(log.Has("Scene '' render setup..."));
    // No fallback sky is asked for.
    EXPECT_TRUE(renderer.GetCalls().empty()) << renderer.GetCalls().front();
    for (int i = 0; i < nScene::SkyResourceCount; ++i)
        EXPECT_EQ(host.scene->GetSkyResource(nScene::SkyResource(i)), nullptr) << i;
}

} // namespace

namespace {

// A hostile fixture, whether LoadFromFile should succeed on it, and the lines the log must
// contain.
struct HostileCase
{
    const char* file;
    bool loads;
    std::vector<std::string> lines;
};

// Each hostile file gives its lines and no crash; what is sound in it loads
// and the scene still sets up, runs a frame, draws and saves.
TEST(SceneSetup, HostileFilesLoadWhatIsSound)
{
    // mixed.nms holds several faults at once, including an instance of an absent template.
    // missing_include.nms names an absent include file, yet its item Kept still loads.
    const std::vector<HostileCase> cases = {
        {"links.nms", true, {"[*] Incomplete link tag."}},
        {"mixed.nms",
         true,
         {"[*] Duplicate item uid 1.", "[!] Invalid bone information, bone index out of bound.",
          "[!] Invalid bone information, incomplete bone tag.", "[!] Invalid bone information, item uid out of bound.",
          "[*] Failed to open '@scenes/hostile/absent.nms'."}},
        {"missing_include.nms", true, {"[!] Failed to include external metafile '@scenes/hostile/absent_items.nml'."}},
        {"wrong_root.nms", false, {"[!] No <Scene> tag in '@scenes/hostile/wrong_root.nms'."}},
        {"no_scene.nms", false, {"[!] No <Scene> tag in '@scenes/hostile/no_scene.nms'."}},
    };
    FileKinds kinds;
    for (const HostileCase& c : cases)
    {
        CapturedLog log;
        Host host;
        const std::string path = std::string("@scenes/hostile/") + c.file;
        EXPECT_EQ(host.scene->LoadFromFile(path.c_str(), nullptr, SceneLoadAll), c.loads) << c.file;
        // Instances are set up even after a failed load, which leaves an empty scene.
        host.scene->SetupInstances();
        for (const std::string& line : c.lines)
            EXPECT_TRUE(log.Has(line)) << c.file << ": " << line;
        if (c.file == std::string("links.nms"))
        {
            // The self-link is refused; the link closing the cycle takes
            // B under A and unlinks A from B; the dangling one is ignored.
            ASSERT_NE(host.Named("A"), nullptr);
            ASSERT_NE(host.Named("B"), nullptr);
            EXPECT_EQ(host.Named("A")->GetItem()->GetParent(), nullptr);
            EXPECT_EQ(host.Named("B")->GetItem()->GetParent(), host.Named("A")->GetItem());
        }
        if (c.file == std::string("missing_include.nms"))
        {
            EXPECT_NE(host.Named("Kept"), nullptr);
        }
        // Every file, whether it loaded or not, must survive set-up, reset, one update, a render
        // and a save.
        host.scene->Setup(SceneLoadRuntime);
        host.scene->Reset();
        host.scene->Update();
        nRecordingRenderer renderer;
        host.scene->Render(&renderer);
        // The saved tag is built and deleted here; its content is not checked.
        delete SaveSceneToNml(host.scene);
    }
}

} // namespace
