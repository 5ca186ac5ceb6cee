// The project with the engine's own script VM: its file form, its opening,
// its scene instances and the layer stack.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../../support/InstalledFileAccess.h"
#include "../../support/ScriptHarness.h"
#include "../SceneFakes.h"
#include "core/nMetaFile.h"
#include "platform/io/FileSystemAccess.h"
#include "core/nMetaTag.h"
#include "scene/nIProjectFactory.h"
#include "scene/nIUIFontCache.h"
#include "scene/nIUIScene.h"
#include "scene/nSceneSubsystems.h"
#include "scene/nProject.h"
#include "scene/nScene.h"
#include "scene/nStandardItemKinds.h"
#include "video/testing/nRecordingRenderer.h"

namespace {

// Mounts the script folders and the test data "project" folder under the "@project/" prefix. The
// static flag makes every later call do nothing, so each Session can call it without mounting the
// folder a second time.
void MountProjectFolder()
{
    static bool mounted = false;
    if (mounted)
        return;
    mounted = true;
    zztest::MountScriptFolders();
    Bv::Platform::Get()->GetFileSystem()->Mount(new Bv::IO::CFile(ZZ_TEST_DATA_DIR "/project"), "@project/");
}

// Journals each scene's render and deletion under the scene's name, and runs
// a test's code from inside a hook.
class SceneHooks : public nISceneEvent
{
public:
    // The journal is held by reference, so the hooks of every scene write into the one vector
    // their Session owns, in the order the project calls them. The layer tests compare that order.
    SceneHooks(std::vector<std::string>& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
    void OnRender(nScene*) override { m_journal.push_back("render " + m_name); }
    // Journals before running the test's code. A test sets onUpdate to call into the project from
    // inside its update walk.
    void OnUpdate(nScene*) override
    {
        m_journal.push_back("update " + m_name);
        if (onUpdate)
            onUpdate();
    }
    // "delete X" is journaled before onDelete runs, so a deletion shows in the journal even when
    // every call the hook makes is refused.
    void OnDelete(nScene*) override
    {
        m_journal.push_back("delete " + m_name);
        if (onDelete)
            onDelete();
    }
    // Both callbacks stay empty until a test sets them after Load, so by default the hooks only
    // journal.
    std::function<void()> onUpdate;
    std::function<void()> onDelete;

private:
    std::vector<std::string>& m_journal;
    std::string m_name;
};

// Holds one VM, one project built on it, and the journal for a test. Tests that need an empty
// scene stack, such as each layer case, build a fresh Session.
struct Session
{
    Session()
    {
        // Mounting first means "@project/" paths already resolve when the file access and the
        // project start.
        MountProjectFolder();
        // NML documents are read through the mount points.
        fileAccess.emplace(zztest::kPlatformMounts);
        // The project runs on the harness's VM. The harness is declared first, so it is built
        // before the project and destroyed after every other member.
        project = new nProject(harness.vm, nullptr);
    }
    // The project is deleted by hand before the file access ends, so the project's teardown runs
    // while both the VM and the file access still exist.
    ~Session()
    {
        delete project;
        fileAccess.reset();
    }

    // Loads the NML file, then hands its first root tag to FromMetaTag. The && chain stops at a
    // failed load or an empty root list, so FromMetaTag never sees a null root. Any of the three
    // failures returns false.
    bool Read(const char* path = "@project/project.ngp")
    {
        nMetaFile file;
        return nMetaFile::Load(path, file, true) && file.GetRoots().GetHead() &&
               project->FromMetaTag(*file.GetRoots().GetHead()->value);
    }
    // Defines "__joined" in the VM on every call and then evaluates it. Each entry of the script's
    // global "calls" array is followed by "|", so entries "a" and "b" give "a|b|".
    std::string Calls()
    {
        harness.Run("function __joined() { local s = \"\"; foreach (c in calls) s += c + \"|\"; return s; }");
        return harness.Eval("__joined()");
    }
    // Instantiates "@project/" plus the file name and, when a scene came back, attaches journaling
    // hooks under the given name. An instance without a scene gets no hooks and no hooksOf entry.
    nProjectSceneInstance* Load(const char* file, const char* name)
    {
        const std::string path = std::string("@project/") + file;
        nProjectSceneInstance* instance = project->Instantiate(path.c_str());
        if (instance && instance->scene)
        {
            auto* hooks = new SceneHooks(journal, name);
            instance->scene->SetEvent(hooks);
            // A second Load under the same name replaces this entry, so hooksOf reaches only the
            // newest hooks for that name.
            hooksOf[name] = hooks;
        }
        return instance;
    }

    zztest::ScriptHarness harness;
    nProject* project;
    // Optional so the destructor can end the file access right after deleting the project, before
    // the other members go.
    std::optional<zztest::InstalledFileAccess> fileAccess;
    std::vector<std::string> journal;
    // Each scene's hooks, keyed by the name given to Load, for tests that set onUpdate or
    // onDelete.
    std::map<std::string, SceneHooks*> hooksOf;
};

// Reads project.ngp and checks each field; "notice" is read from and written under the "Company"
// tag. Then a wrong root tag is refused, and the written form reads back unchanged.
TEST(Project, EnvironmentFormReadsEveryChildAndWritesCompany)
{
    Session s;
    CapturedLog log;
    ASSERT_TRUE(s.Read());
    EXPECT_TRUE(log.Has("Parsing NML environment..."));
    EXPECT_STREQ(s.project->name.GetText(), "Test Project");
    EXPECT_STREQ(s.project->authors.GetText(), "Authors"); // absent: kept
    EXPECT_STREQ(s.project->description.GetText(), "Every child of the form.");
    EXPECT_STREQ(s.project->notice.GetText(), "Test Makers");
    std::vector<std::string> includes;
    for (const nString& include : s.project->includes)
        includes.emplace_back(include.GetText());
    EXPECT_EQ(includes, (std::vector<std::string>{"@project/include_a.nut", "@project/missing.nut"}));
    std::vector<std::string> paths;
    for (const nString& path : s.project->searchPaths)
        paths.emplace_back(path.GetText());
    EXPECT_EQ(paths, (std::vector<std::string>{"scenes", "textures"}));
    EXPECT_STREQ(s.project->GetScriptPath().GetText(), "@project/project.nut");
    EXPECT_STREQ(s.project->GetClassName().GetText(), "RecordingProject");

    // ToMetaTag hands back a new tree, which the test deletes itself at the end.
    nMetaTag* written = s.project->ToMetaTag();
    ASSERT_NE(written, nullptr);
    std::vector<std::string> order;
    for (const nMetaTag* child : written->GetChildren())
        order.emplace_back(child->GetName().GetText());
    // Children come out in this fixed order. "Include" and "SearchPaths" hold one child per entry,
    // two each here.
    EXPECT_EQ(order, (std::vector<std::string>{"Name", "Authors", "Description", "Company", "ScriptUnit", "Include",
                                               "SearchPaths"}));
    EXPECT_STREQ(written->GetTag("Company")->GetValue().GetText(), "Test Makers");
    EXPECT_EQ(written->GetTag("Include")->GetChildren().GetCount(), 2u);
    EXPECT_EQ(written->GetTag("SearchPaths")->GetChildren().GetCount(), 2u);

    // A root named "Project" is not the environment form, so FromMetaTag returns false and logs
    // the tag name it got.
    nMetaTag wrong("Project");
    EXPECT_FALSE(s.project->FromMetaTag(wrong));
    EXPECT_TRUE(log.Has("[!] Could not parse environment, incorrect root tag (Project)."));

    // Read back into a fresh project: the same form again.
    Session again;
    ASSERT_TRUE(again.project->FromMetaTag(*written));
    nMetaTag* rewritten = again.project->ToMetaTag();
    std::string first;
    std::string second;
    // Writing both trees to text with the same arguments and comparing the strings checks the
    // whole form, names and values, in one step.
    nMetaTag::Write(first, *written, 0, 0);
    nMetaTag::Write(second, *rewritten, 0, 0);
    EXPECT_EQ(first, second);
    delete written;
    delete rewritten;

}

// Open publishes the globals, runs the includes and constructs the script's project object. A
// missing include is logged, but Open still succeeds. Setup then adds the script's OnSetup call to
// "calls".
TEST(Project, OpenPublishesItsGlobalsRunsIncludesThenTheScript)
{
    Session s;
    CapturedLog log;
    ASSERT_TRUE(s.Read());
    ASSERT_TRUE(s.project->Open(nullptr, nullptr, true));
    // The constructor ran after the include and before "g_platform".
    EXPECT_EQ(s.Calls(), "construct platform=false include=yes|");
    EXPECT_TRUE(log.Has("missing.nut"));
    EXPECT_EQ(s.harness.Eval("g_platform"), "Linux");
    EXPECT_EQ(s.harness.Eval("g_context_project"), "true");
    // g_clock starts as the integer 0. It becomes a float only once the clock has run and
    // SetClockGlobals publishes it again.
    EXPECT_EQ(s.harness.Eval("typeof g_clock"), "integer");
    EXPECT_EQ(s.harness.Eval("g_clock"), "0");
    EXPECT_EQ(s.harness.Eval("typeof g_dt_frame"), "float");
    EXPECT_EQ(s.harness.Eval("typeof g_project"), "instance");
    // Setup, called after Open, runs OnSetup on the object that Open constructed and appends one
    // entry to "calls".
    ASSERT_TRUE(s.project->Setup());
    EXPECT_EQ(s.Calls(), "construct platform=false include=yes|OnSetup recorder|");
    s.project->GetClock().Update();
    s.project->SetClockGlobals();
    EXPECT_EQ(s.harness.Eval("typeof g_clock"), "float");
}

// With no VM, Open returns false and logs why. No Session is needed because nothing is read.
TEST(Project, OpenWithoutAVMFails)
{
    CapturedLog log;
    nProject project(nullptr, nullptr);
    EXPECT_FALSE(project.Open(nullptr, nullptr, false));
    EXPECT_TRUE(log.Has("[*] Cannot open script system on project, no VM available."));
}

// Instantiate keeps one record per path: a second call returns the same record and logs nothing
// more. neither.nms is refused after the instantiating message. interface.nms is seen as 2D, but
// with no user-interface makers installed in this test no 2D object is made. A missing file is
// reported as not found.
TEST(Project, InstancesAreReadOnceAndOnlyFromSceneRoots)
{
    Session s;
    CapturedLog log;
    nProjectSceneInstance* a = s.Load("scene_a.nms", "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, nProjectSceneInstance::Type3D);
    EXPECT_STREQ(a->GetName().GetText(), "@project/scene_a.nms");
    EXPECT_FLOAT_EQ(a->scene->backgroundColor.r, 1.0f);
    EXPECT_EQ(s.project->Instantiate("@project/scene_a.nms"), a);
    EXPECT_EQ(log.Count("[H] Project instantiating scene '@project/scene_a.nms'."), 1);
    // The record is also found from its scene pointer.
    EXPECT_EQ(s.project->FindSceneInstanceByScene(a->scene), a);

    EXPECT_EQ(s.project->Instantiate("@project/neither.nms"), nullptr);
    EXPECT_TRUE(log.Has("[H] Project instantiating scene '@project/neither.nms'."));
    EXPECT_EQ(s.project->Instantiate("@project/interface.nms"), nullptr);
    EXPECT_TRUE(log.Has("[V]   Scene is 2D."));
    EXPECT_TRUE(log.Has("[!]   Failed to allocate scene 2D object."));
    EXPECT_EQ(s.project->Instantiate("@project/absent.nms"), nullptr);
    EXPECT_TRUE(log.Has("[!] Could not instantiate scene '@project/absent.nms', file not found."));
    // Of the four paths tried, only scene_a produced an instance.
    EXPECT_EQ(s.project->GetInstances().size(), 1u);
}

struct LayerCase
{
    std::vector<float> z; // for the layers of scenes A, B and C, added in that order
    // The journal expected after one Render, in drawing order.
    std::vector<std::string> drawn;
};

// Layers are drawn from the largest z down, and equal z values keep the order in which the layers
// were added. For example, z 1, 3, 2 for A, B, C draws B (3), then C (2), then A (1). The values
// 1, 2, 2 draw B before C because B was added first.
TEST(Project, LayersDrawLargestZFirstKeepingTies)
{
    const std::vector<LayerCase> cases = {
        {{1.0f, 3.0f, 2.0f}, {"render B", "render C", "render A"}},
        {{2.0f, 2.0f, 2.0f}, {"render A", "render B", "render C"}},
        {{1.0f, 2.0f, 2.0f}, {"render B", "render C", "render A"}},
        {{0.0f, 5.0f, 5.0f}, {"render B", "render C", "render A"}},
        // A NaN compares neither way: it stays put and nothing crosses it.
        {{1.0f, NAN, 5.0f}, {"render A", "render B", "render C"}},
        {{1.0f, 5.0f, NAN}, {"render B", "render A", "render C"}},
    };
    for (const LayerCase& c : cases)
    {
        // Each case gets a fresh Session, so its journal, instances and layers start empty.
        Session s;
        nRecordingRenderer renderer;
        nProjectSceneInstance* instances[] = {s.Load("scene_a.nms", "A"), s.Load("scene_b.nms", "B"),
                                              s.Load("scene_c.nms", "C")};
        for (size_t i = 0; i < 3; ++i)
        {
            ASSERT_NE(instances[i], nullptr);
            ASSERT_NE(s.project->AddLayer(instances[i], c.z[i]), nullptr);
        }
        s.project->Render(&renderer);
        EXPECT_EQ(s.journal, c.drawn);
        // Inactive instances are updated and drawn no more.
        s.journal.clear();
        // With A deactivated, only the renders of B and C remain, so the journal holds exactly two
        // entries and none for A.
        s.project->ActivateScene(instances[0], false);
        s.project->Render(&renderer);
        EXPECT_EQ(std::count(s.journal.begin(), s.journal.end(), "render A"), 0);
        EXPECT_EQ(s.journal.size(), 2u);
    }
}

// A gets two layers (z 1 and 3) and B gets one. Unloading A deletes its scene once and removes
// both of A's layers, leaving only B's layer and instance.
TEST(Project, UnloadRemovesTheInstanceAndItsLayers)
{
    Session s;
    nRecordingRenderer renderer;
    nProjectSceneInstance* a = s.Load("scene_a.nms", "A");
    nProjectSceneInstance* b = s.Load("scene_b.nms", "B");
    s.project->AddLayer(a, 1.0f);
    s.project->AddLayer(b, 2.0f);
    // A second layer for the same instance is accepted, and Unload must remove it too.
    s.project->AddLayer(a, 3.0f);
    s.project->Unload(a);
    EXPECT_EQ(s.journal, (std::vector<std::string>{"delete A"}));
    ASSERT_EQ(s.project->GetLayers().size(), 1u);
    EXPECT_EQ(s.project->GetLayers()[0]->instance, b);
    ASSERT_EQ(s.project->GetInstances().size(), 1u);
    s.journal.clear();
    s.project->Render(&renderer);
    EXPECT_EQ(s.journal, (std::vector<std::string>{"render B"}));
}

// Calls into the project from scene hooks, during Update and during Close, are refused with a
// logged message and return null.
TEST(Project, SceneScriptsCannotChangeTheProjectWhileItRuns)
{
    Session s;
    CapturedLog log;
    nRecordingRenderer renderer;
    nProjectSceneInstance* a = s.Load("scene_a.nms", "A");
    // Starting from a rather than null means a null after Update proves the hook ran and that
    // Instantiate returned null.
    nProjectSceneInstance* result = a;
    s.hooksOf["A"]->onUpdate = [&] { result = s.project->Instantiate("@project/scene_b.nms"); };
    s.project->Update();
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(log.Has("[!] Cannot call 'nProject::Instantiate' while rendering or evaluating the project scene "
                        "stack."));
    // Deleted scenes' scripts run while the project closes: refused too.
    s.hooksOf["A"]->onDelete = [&] {
        s.project->Unload(a);
        result = s.project->Instantiate("@project/scene_b.nms");
    };
    // Close deletes A's scene, which runs onDelete. The hook's Unload and Instantiate are both
    // refused, yet Close still leaves no instances.
    s.project->Close();
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(log.Has("[!] Cannot call 'nProject::Unload' while rendering or evaluating the project scene stack."));
    EXPECT_TRUE(s.project->GetInstances().empty());
}

// The project script unloads the drawn scene from "OnRenderScene": the
// layer is not drawn and nothing is touched after it goes.
TEST(Project, UnloadingFromOnRenderSceneSkipsTheLayer)
{
    Session s;
    ASSERT_TRUE(s.Read());
    ASSERT_TRUE(s.project->Open(nullptr, nullptr, true));
    nRecordingRenderer renderer;
    nProjectSceneInstance* a = s.Load("scene_a.nms", "A");
    nProjectSceneInstance* b = s.Load("scene_b.nms", "B");
    s.project->AddLayer(a, 2.0f);
    s.project->AddLayer(b, 1.0f);
    // Statics, because the closure below must be a lambda with no captures so that it converts to
    // a Squirrel native function pointer.
    static nProject* project = nullptr;
    static nProjectSceneInstance* victim = nullptr;
    project = s.project;
    victim = a;
    HSQUIRRELVM v = s.harness.Sq();
    sq_pushroottable(v);
    sq_pushstring(v, "onRenderScene", -1);
    // Binds "onRenderScene" in the root table. The closure unloads A on its first call and clears
    // victim, so later calls do nothing.
    sq_newclosure(
        v,
        [](HSQUIRRELVM) -> SQInteger {
            if (victim)
                project->Unload(victim);
            victim = nullptr;
            return 0;
        },
        0);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    // A's layer (z 2) comes before B's (z 1), so the hook's unload arrives before A would be
    // drawn.
    s.project->Render(&renderer);
    // The unload waits for the walk's end; A is not drawn meanwhile.
    EXPECT_EQ(s.journal, (std::vector<std::string>{"render B", "delete A"}));
    EXPECT_EQ(s.project->GetInstances().size(), 1u);
    EXPECT_EQ(s.project->GetLayers().size(), 1u);
    s.journal.clear();
    s.project->Render(&renderer);
    EXPECT_EQ(s.journal, (std::vector<std::string>{"render B"}));
}

// Binds a C function as a root-table slot the project script calls.
void BindHook(HSQUIRRELVM v, const char* name, SQFUNCTION function)
{
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, function, 0);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

// The project script's own callbacks unload the instance they are told
// about: once only, and nothing is written to a freed record.
TEST(Project, CallbacksUnloadingTheirOwnInstanceUnloadItOnce)
{
    // Statics for the native below, which has no captures so that it converts to SQFUNCTION.
    static nProject* project = nullptr;
    static nProjectSceneInstance* victim = nullptr;
    static int calls = 0;
    const SQFUNCTION unloadVictim = [](HSQUIRRELVM) -> SQInteger {
        ++calls;
        // The cap of 100 ends the recursion if a hook re-enters itself through Unload. The
        // expected run stays at one call.
        if (calls < 100)
            project->Unload(victim);
        return 0;
    };
    // Each hook gets a fresh Session: "onUnloadScene" is reached through Unload itself, and
    // "onActivateScene" through deactivating the instance.
    for (const char* hook : {"onUnloadScene", "onActivateScene"})
    {
        Session s;
        ASSERT_TRUE(s.Read());
        ASSERT_TRUE(s.project->Open(nullptr, nullptr, true));
        project = s.project;
        victim = s.Load("scene_a.nms", "A");
        ASSERT_NE(victim, nullptr);
        calls = 0;
        BindHook(s.harness.Sq(), hook, unloadVictim);
        if (std::string(hook) == "onUnloadScene")
            s.project->Unload(victim);
        else
            s.project->ActivateScene(victim, false);
        // One call, one deletion and an empty instance list: the instance was unloaded exactly
        // once.
        EXPECT_EQ(calls, 1) << hook;
        EXPECT_EQ(std::count(s.journal.begin(), s.journal.end(), "delete A"), 1) << hook;
        EXPECT_TRUE(s.project->GetInstances().empty()) << hook;
    }
}

// A template that instances itself, instantiated by the project: the
// loop is cut, the rest of the scene loads.
TEST(Project, SelfInstancingTemplateLoadsOnce)
{
    nStandardItemKinds::Register();
    Session s;
    CapturedLog log;
    nProjectSceneInstance* instance = s.Load("self_template.nms", "T");
    ASSERT_NE(instance, nullptr);
    // The self-instancing entry "Again" is refused once, with one log line. The walk below counts
    // a single "Pillar", so the template's items loaded once rather than once per nesting.
    EXPECT_EQ(log.Count("[!] Instance 'Again' not loaded: template '@project/self_template.nms' includes itself."), 1);
    int pillars = 0;
    // Walks the scene's item list from its head through each node's next pointer.
    for (auto* node = instance->scene->GetItems().GetHead(); node; node = node->next)
        pillars += node->value->GetName() == "Pillar" ? 1 : 0;
    EXPECT_EQ(pillars, 1);
}

// What the user interface gives a project: a font cache made with the
// project, holding the default font, and 2D scenes for "UIScene" files.
class UIJournalScene : public nIUIScene
{
public:
    // Records each call the project makes on a 2D scene as a journal line, so the test can check
    // the order of set-up, update, render and deletion.
    explicit UIJournalScene(std::vector<std::string>& journal) : m_journal(journal) {}
    ~UIJournalScene() override { m_journal.push_back("ui delete"); }
    // A non-null clock journals "ui clock" and a null one "ui own clock". The test expects the
    // project to pass a clock.
    void SetClock(Bv::Clock* clock) override { m_journal.push_back(clock ? "ui clock" : "ui own clock"); }
    void Update() override { m_journal.push_back("ui update"); }
    void Clear() override {}
    void OnSetup() override { m_journal.push_back("ui OnSetup"); }
    void OnReset() override { m_journal.push_back("ui OnReset"); }
    void Render(nRenderer*, nQuadBatch*) override { m_journal.push_back("ui render"); }
    void DrawGlobalFade() override {}
    // Journals the root tag's name and always accepts the tag, so loading a 2D file never fails
    // here.
    bool LoadFromTag(const nMetaTag* root) override
    {
        m_journal.push_back("ui load " + std::string(root->GetName().GetText()));
        return true;
    }
    void RenderSetup(nResourceFactories*) override { m_journal.push_back("ui render set-up"); }
    void SetName(const char* name) override
    {
        m_name = name;
        m_journal.push_back("ui name " + m_name);
    }
    const char* GetName() const override { return m_name.c_str(); }

private:
    std::vector<std::string>& m_journal;
    std::string m_name;
};

class UIJournalFonts : public nIUIFontCache
{
public:
    explicit UIJournalFonts(std::vector<std::string>& journal) : m_journal(journal) {}
    // Journals the path, plus " as " and the alias when one is given, and returns no font.
    nSharedObject* LoadFont(const char* path, const char* alias) override
    {
        m_journal.push_back(std::string("font ") + path + (alias ? std::string(" as ") + alias : ""));
        return nullptr;
    }
    void DeleteAlias(const char*) override {}
    nSharedObject* FindFont(const char*) const override { return nullptr; }

private:
    std::vector<std::string>& m_journal;
};

class UIJournalMakers : public nSceneSubsystems
{
public:
    // Installs itself as the scene subsystems for its lifetime. Because it is declared before the
    // Session in the test, it is in place both when the project is made and when the project is
    // deleted.
    explicit UIJournalMakers(std::vector<std::string>& journal) : m_journal(journal) { Install(this); }
    ~UIJournalMakers() override { Install(nullptr); }
    // A UI scene is made only when no 3D scene is given.
    nIUIScene* NewUIScene(nScene* scene, nScriptVM*) override
    {
        // Attached overlays of 3D scenes are not what this test watches.
        return scene ? nullptr : new UIJournalScene(m_journal);
    }
    // Each call makes a new journaling font cache. The test sees one default-font load when the
    // Session's project is made.
    nIUIFontCache* NewUIFontCache() override { return new UIJournalFonts(m_journal); }

private:
    std::vector<std::string>& m_journal;
};

// With the makers installed, a "UIScene" file becomes a 2D instance whose set-up calls arrive in a
// fixed order. The project also loads the default font once when it is made.
TEST(Project, TwoDScenesAndFontsComeFromTheUserInterface)
{
    std::vector<std::string> ui;
    UIJournalMakers makers(ui);
    Session s;
    CapturedLog log;
    EXPECT_EQ(ui, (std::vector<std::string>{"font @core/default.ttf"}));
    ui.clear();
    nProjectSceneInstance* instance = s.project->Instantiate("@project/interface.nms");
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->type, nProjectSceneInstance::Type2D);
    EXPECT_TRUE(log.Has("[V]   Scene is 2D."));
    // The expected order is: clock, load of the "UIScene" root, name taken from the path, render
    // set-up, then OnSetup and OnReset.
    EXPECT_EQ(ui, (std::vector<std::string>{"ui clock", "ui load UIScene", "ui name @project/interface.nms",
                                            "ui render set-up", "ui OnSetup", "ui OnReset"}));
    EXPECT_STREQ(instance->GetName().GetText(), "@project/interface.nms");
    EXPECT_EQ(s.project->Instantiate("@project/interface.nms"), instance);
    EXPECT_EQ(log.Count("[H] Project instantiating scene '@project/interface.nms'."), 1);
    // 3D look-ups skip 2D instances.
    EXPECT_EQ(s.project->FindSceneInstance("@project/interface.nms"), nullptr);

    ui.clear();
    nRecordingRenderer renderer;
    // A 2D instance takes a layer like a 3D one. Update, Render and Unload reach the UI scene in
    // turn, and Unload removes the layer.
    s.project->AddLayer(instance, 0.0f);
    s.project->Update();
    s.project->Render(&renderer);
    s.project->Unload(instance);
    EXPECT_EQ(ui, (std::vector<std::string>{"ui update", "ui render", "ui delete"}));
    EXPECT_TRUE(s.project->GetLayers().empty());
}

} // namespace
