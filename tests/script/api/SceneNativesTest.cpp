/*
 * Tests the script-facing scene natives by evaluating script expressions in a real VM against a
 * scene built by SceneStage, then checking the printed results or error texts and, from C++, the
 * scene's items, groups, flags, saved files and log lines. SceneStage installs scene services with
 * StageMakers and mounts file access for the test data. It binds one live scene, a null one, a
 * bare one and one item, and undoes the installs in its destructor, so each test or case builds
 * its own stage and no state carries over. The helper fakes only record what they are asked to do,
 * as strings the tests compare. Saved files go to a temporary folder that OutputFolder mounts as
 * "@out/" once per process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/InstalledFileAccess.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/PlainItem.h"
#include "core/nMetaTag.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "scene/nGroup.h"
#include "scene/nMItem.h"
#include "scene/nScene.h"
#include "scene/SceneServices.h"
#include "script/ScriptSceneSubsystems.h"
#include "script/NativeBinding.h"
#include "script/base/ObjectType.h"
#include "script/base/nScriptedObject.h"
#include "script/nCObject.h"
#include "video/nNullRenderer.h"
#include "video/nRenderResourceFactory.h"
#include "video/nResourceFactories.h"

using zztest::RunCases;
using zztest::ScriptHarness;

namespace {

// Used both as the path to load and as the name and path the scene and its loaded groups are
// expected to report afterwards.
const char* kRoom = "@test/scenes/room.nms";

// "@out/" is a fresh folder of the test's own, once per process.
std::string OutputFolder()
{
    // The lambda runs once on the first call, and later calls return the cached string; the
    // process id in the name keeps test processes that run side by side apart.
    static const std::string folder = [] {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("zz_scene_natives_" + std::to_string(::getpid()));
        // Clears anything left from an earlier run that had the same process id, so saved files
        // are always freshly written.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path / "inner");
        // Only the "inner" subfolder is mounted, which leaves a real file one level above the
        // mount root for the save test to prove that "@out/../" is refused.
        Bv::Platform::Get()->GetFileSystem()->Mount(new Bv::IO::CFile((path / "inner").string().c_str()), "@out/");
        return path.string();
    }();
    return folder;
}

// Binary mode keeps the bytes unchanged for exact comparison with reference files; an unopened
// file yields an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What a scene's interface is asked to do, in order.
class NotedInterface : public nIUIScene
{
public:
    // Holds a reference, so the vector must outlive the interface; StageMakers owns that vector.
    explicit NotedInterface(std::vector<std::string>& notes) : m_notes(notes) {}
    void SetClock(Bv::Clock*) override {}
    void Update() override {}
    void Clear() override {}
    void OnSetup() override {}
    void OnReset() override {}
    // Writes " and batch" only when a batch pointer is given, so "draw with renderer" alone means
    // the renderer was passed without a batch.
    void Render(nRenderer* renderer, nQuadBatch* batch) override
    {
        m_notes.push_back(std::string("draw with ") + (renderer ? "renderer" : "none") + (batch ? " and batch" : ""));
    }
    void DrawGlobalFade() override { m_notes.push_back("fade"); }

private:
    std::vector<std::string>& m_notes;
};

// The script runtime's makers; with an interface for each new scene when
// asked.
struct StageMakers : ScriptSceneSubsystems
{
    // Returns nullptr unless the stage asked for an interface, so default stages make scenes
    // without one.
    nIUIScene* NewUIScene(nScene*, nScriptVM*) override
    {
        return withInterface ? new NotedInterface(interfaceNotes) : nullptr;
    }
    bool withInterface = false;
    std::vector<std::string> interfaceNotes;
};

// A renderer factory that notes the geometries it is asked to load and
// loads none.
class NotedGeometryFactory : public nRendererResourceFactory
{
public:
    explicit NotedGeometryFactory(nRenderer* renderer) : nRendererResourceFactory(renderer) {}
    // Nothing is ever loaded; a null path is written as "(null)" so the call still appears in the
    // list.
    nRenderGeometry* LoadGeometry(const char* path, bool, nRenderGeometry*) override
    {
        geometries.push_back(path ? path : "(null)");
        return nullptr;
    }
    std::vector<std::string> geometries;
};

// A scene of the script runtime's makers in a real VM, bound as "g_scene".
struct SceneStage
{
    // The makers are configured and the services installed before the scene is created; the
    // destructor removes them only after the scene is released.
    explicit SceneStage(bool withInterface = false)
    {
        makers.withInterface = withInterface;
        // Scene documents are read through the mount points.
        fileAccess.emplace(zztest::kPlatformMounts);
        InstallSceneServices(&makers);
        scene = new nScene(h.vm);
        // This count is the C++ side's hold on the scene and is the one the destructor releases;
        // the deletion test drops it early to start the scene's deletion.
        scene->AddRef();
        EXPECT_TRUE(zztest::BindReference<objectTypeScene3d>(h, "g_scene", scene));
        // Bound to nullptr so the natives' "Object is null" check can be reached.
        EXPECT_TRUE(zztest::BindReference<objectTypeScene3d>(h, "g_nullScene", nullptr));
        // The default-built member scene is the one the tests expect to answer "No script system
        // in scene!".
        EXPECT_TRUE(zztest::BindReference<objectTypeScene3d>(h, "g_bare", &bare));
        item = new zztest::PlainItem("thing");
        // Every stage starts with this one item named "thing", which is why every expected name
        // list and item count begins with it.
        scene->AddItem(item, false);
        EXPECT_TRUE(zztest::BindReference<objectTypeItem>(h, "g_item", item));
    }
    ~SceneStage()
    {
        nSharedObject::Release(scene);
        InstallSceneServices(nullptr);
        fileAccess.reset();
    }
    // Gives the scene one unit of the class in the file.
    void AddUnit(const char* path, const char* className)
    {
        // For "@test/busy.nut" and "Busy" this gives <ScriptedObject= holding <ScriptUnit= with
        // <ScriptPath="@test/busy.nut"> and <Class="Busy">. A failed ASSERT here returns only from
        // AddUnit, not from the calling test.
        const std::string text = std::string("<ScriptedObject=\n\t<ScriptUnit=\n\t\t<ScriptPath=\"") + path +
                                 "\">\n\t\t<Class=\"" + className + "\">\n\t>\n>\n";
        nMetaTag root;
        const char* cursor = text.c_str();
        ASSERT_TRUE(nMetaTag::Parse(root, cursor, text.c_str() + text.size()));
        ASSERT_TRUE(scene->GetScriptedObject()->FromMetaTag(root));
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        // Walks the item list from head to tail, so the expected vectors are compared in list
        // order.
        for (auto* node = scene->GetItems().GetHead(); node; node = node->next)
            names.push_back(node->value->GetName().GetText());
        return names;
    }

    StageMakers makers;
    ScriptHarness h;
    nScene* scene = nullptr;
    nScene bare;
    zztest::PlainItem* item = nullptr;
    // Kept optional so it can be built inside the constructor and reset explicitly after the scene
    // has been released.
    std::optional<zztest::InstalledFileAccess> fileAccess;
};

// The cases run in order on one stage, so the checks after SceneSetScript see the unit it created.
TEST(SceneNatives, ArgumentChecksAndFailures)
{
    SceneStage s;
    RunCases(s.h, {
        {"SceneLoad(g_scene)", "error: wrong number of parameters"},
        {"SceneLoad(g_item, \"x\")", "error: Native reference to 'Scene3d' expected, got 'Item'"},
        {"SceneLoad(g_nullScene, \"x\")", "error: Object is null"},
        {"SceneLoad(Vector(), \"x\")", "error: invalid type tag"},
        {"SceneLoad(g_scene, \"@test/scenes/missing.nms\")", "error: Failed to load scene."},
        {"SceneLoad(g_scene, \"@test/scenes/not_a_scene.nms\")", "error: Failed to load scene."},
        {"SceneFromNML(g_scene, \"@test/../../CMakeLists.txt\")", "error: Failed to load scene."},
        {"SceneRenderSetup(g_scene, g_item)", "error: Native reference to 'ResourceFactories' expected, got 'Item'"},
        {"ScenePushRenderable(g_scene, g_item)", "error: Native reference to 'Renderer' expected, got 'Item'"},
        {"SceneGetName(g_scene)", "null"},
        {"SceneSetScript(g_bare, \"a.nut\", \"A\")", "error: No script system in scene!"},
        {"SceneGetScriptInstance(g_bare)", "error: No script system in scene!"},
        {"SceneGetScriptInstanceFromClass(g_bare, \"A\")", "error: No script system in scene!"},
        {"SceneGetScriptInstance(g_scene)", "error: No script unit"},
        {"SceneGetScriptInstanceFromClass(g_scene, \"A\")", "error: Script unit not found"},
        {"SceneSetScript(g_scene, \"@test/busy.nut\", \"Busy\")", "null"},
        {"SceneGetScriptInstance(g_scene)", "error: Script unit is not open"},
        {"SceneGetScriptInstanceFromClass(g_scene, \"Busy\")", "error: Script unit is not open"},
        {"SceneGetScriptInstanceFromClass(g_scene, \"busy\")", "error: Script unit not found"},
    });
    EXPECT_TRUE(s.h.log.Has("[!] No <Scene> tag in '@test/scenes/not_a_scene.nms'."));
    // The one item is the stage's own "thing".
    EXPECT_EQ(s.scene->GetItemCount(), 1u) << "failed loads add nothing";
    // The unit was made once and then renamed, not appended again.
    EXPECT_EQ(s.h.Eval("SceneSetScript(g_scene, \"@test/units.nut\", \"Recorder\")"), "null");
    // Still one unit after a second SceneSetScript, and the old class name no longer finds it.
    ASSERT_EQ(s.scene->GetScriptedObject()->GetScriptUnits().GetCount(), 1u);
    EXPECT_EQ(s.h.Eval("SceneGetScriptInstanceFromClass(g_scene, \"Busy\")"), "error: Script unit not found");
}

// The room is loaded twice, once by SceneLoad and once by SceneFromFile, so each loaded group and
// item is expected twice.
TEST(SceneNatives, LoadingAddsAGroupNamedAfterThePath)
{
    SceneStage s;
    RunCases(s.h, {
        {"SceneLoad(g_scene, \"@test/scenes/room.nms\").type()", "25"},
        {"SceneGetName(g_scene)", kRoom},
        {"SceneGetPath(g_scene)", kRoom},
        {"SceneFromFile(g_scene, \"@test/scenes/room.nms\").isNull()", "false"},
    });
    // Two copies of every item but the helper, beside the one that was there.
    EXPECT_EQ(s.Names(), std::vector<std::string>({"thing", "Eye", "Box", "Lamp", "Eye", "Box", "Lamp"}));
    int loaded = 0;
    int pairs = 0;
    for (auto* node = s.scene->GetGroups().GetHead(); node; node = node->next)
    {
        // Counts groups named after the loaded path and the "Pair" groups the file brings with
        // each load.
        loaded += node->value->GetName() == kRoom ? 1 : 0;
        pairs += node->value->GetName() == "Pair" ? 1 : 0;
    }
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(pairs, 2);
    // The exact 0.5 value serves as a marker that the file's globals were read.
    EXPECT_FLOAT_EQ(s.scene->backgroundColor.g, 0.5f);
    EXPECT_NE(s.scene->GetCurrentCamera(), nullptr);
}

// Each case uses a fresh stage so flags from one case cannot leave items or settings behind for
// the next.
TEST(SceneNatives, LoadFlagsSelectWhatIsRead)
{
    struct FlagCase
    {
        const char* flags;
        std::vector<std::string> names;
        bool globals;
        bool camera;
    };
    const std::vector<FlagCase> cases = {
        {"FlagLoadObject", {"thing", "Box"}, false, false},
        {"FlagLoadCamera", {"thing", "Eye"}, false, false},
        {"FlagLoadCamera | FlagLoadSettings", {"thing", "Eye"}, false, true},
        {"FlagLoadLight | FlagLoadGlobals", {"thing", "Lamp"}, true, false},
        {"FlagLoadAll", {"thing", "Eye", "Box", "Lamp"}, true, true},
        // Only the low 32 bits count: this is every bit too.
        {"0xFFFFFFFF", {"thing", "Eye", "Box", "Lamp"}, true, true},
        {"0", {"thing"}, false, false},
    };
    for (const FlagCase& c : cases)
    {
        SceneStage s;
        // A scene with a current camera of its own keeps it unless the file's
        // settings name another.
        s.scene->SetCurrentCamera(s.item->GetItem());
        // The flag text is spliced into the script unevaluated, so expressions such as
        // "FlagLoadCamera | FlagLoadSettings" are combined by the script itself.
        EXPECT_EQ(s.h.Eval(std::string("SceneLoadAndStoreGroup(g_scene, \"") + kRoom + "\", " + c.flags + ").type()"),
                  "25")
            << c.flags;
        EXPECT_EQ(s.Names(), c.names) << c.flags;
        EXPECT_EQ(s.scene->backgroundColor.g == 0.5f, c.globals) << c.flags;
        // For example, FlagLoadCamera alone adds "Eye" but keeps "thing" as the camera, while
        // adding FlagLoadSettings lets the file switch it.
        EXPECT_EQ(s.scene->GetCurrentCamera() != s.item->GetItem(), c.camera) << c.flags;
    }
}

TEST(SceneNatives, SavedScenesReadBackTheSame)
{
    SceneStage s;
    const std::string folder = OutputFolder();
    ASSERT_EQ(s.h.Eval(std::string("SceneLoad(g_scene, \"") + kRoom + "\").type()"), "25");
    EXPECT_EQ(s.h.Eval("SceneSave(g_scene, \"@out/room.nms\")"), "true");
    // The file is read from "inner" because "@out/" maps to that subfolder.
    const std::string saved = ReadText(folder + "/inner/room.nms");
    // Compared byte for byte with the reference saved copy.
    EXPECT_EQ(saved, ReadText(ZZ_TEST_DATA_DIR "/script/scenes/room_saved.nms"));

    // A path climbing out of the data source writes nothing and keeps what
    // is there.
    std::ofstream(folder + "/outside.nms") << "kept";
    EXPECT_EQ(s.h.Eval("SceneSave(g_scene, \"@out/../outside.nms\")"), "false");
    EXPECT_EQ(ReadText(folder + "/outside.nms"), "kept");

    // A second stage with its own VM and scene reads the saved file, so nothing from the first
    // load is reused.
    SceneStage t;
    ASSERT_EQ(t.h.Eval("SceneLoad(g_scene, \"@out/room.nms\").type()"), "25");
    EXPECT_EQ(t.Names(), std::vector<std::string>({"thing", "Eye", "Box", "Lamp"}));
    // Saved again, the scene holds what it read (the camera's near distance
    // is floored on reading) and the group of the second load.
    EXPECT_EQ(t.h.Eval("SceneSave(g_scene, \"@out/again.nms\")"), "true");
    const std::string again = ReadText(folder + "/inner/again.nms");
    // Only these three tags are checked, not the full text.
    EXPECT_NE(again.find("<Id=\"@out/room.nms\">"), std::string::npos);
    EXPECT_NE(again.find("<CurrentCamera=\"Eye\">"), std::string::npos);
    EXPECT_NE(again.find("<Link=2>"), std::string::npos);
}

TEST(SceneNatives, FlagsAndLifetime)
{
    SceneStage s;
    RunCases(s.h, {
        {"SceneEnd(g_scene)", "null"},
        {"SceneSetRenderless(g_scene, true)", "null"},
    });
    // SceneEnd and SceneSetRenderless(true) set exactly these two flags and no others.
    EXPECT_EQ(s.scene->GetFlags(), uint32_t(nScene::FlagEndRequested | nScene::FlagRenderless));
    RunCases(s.h, {
        {"SceneReset(g_scene)", "null"},
        {"SceneSetRenderless(g_scene, false)", "null"},
        {"SceneSetGlobal(g_scene)", "null"},
        {"ObjectIsSame(g_scene, ::g_scene)", "true"},
        {"SceneUpdate(g_scene)", "null"},
        {"SceneDeleteContent(g_scene)", "null"},
        {"ItemGetPosition(g_item)", "error: Native reference to 'Item' expected, got 'Deleted'"},
        {"SceneFlushDeletionQueue(g_scene)", "null"},
    });
    // SceneReset and SceneSetRenderless(false) between them clear both flags back to zero.
    EXPECT_EQ(s.scene->GetFlags(), 0u);
    EXPECT_EQ(s.scene->GetItemCount(), 0u);
}

TEST(SceneNatives, InterfaceDrawingAndPreloading)
{
    SceneStage s(true);
    s.AddUnit("@test/busy.nut", "Busy");
    nNullRenderer renderer;
    ASSERT_TRUE(zztest::BindReference<objectTypeRenderer>(s.h, "g_renderer", &renderer));
    // The extra count taken here is given back by Release at the end of the test.
    nResourceFactories* factories = new nResourceFactories;
    factories->AddRef();
    auto* geometries = new NotedGeometryFactory(&renderer);
    factories->SetRendererFactory(geometries);
    ASSERT_TRUE(zztest::BindReference<objectTypeResourceFactories>(s.h, "g_factories", factories));
    RunCases(s.h, {
        // The interface through its own batch, the scene's event, the fade.
        {"(function() { SceneRenderUI(g_scene, g_renderer); return calls.reduce(@(a, b) a + \" \" + b); })()",
         "interface drawn"},
        // Each object's named geometry, in file order; the reference is not read.
        {"ScenePreloadResources(g_item, g_factories, \"@test/scenes/preload.nms\")", "true"},
        {"ScenePreloadResources(Vector(), g_factories, \"@test/scenes/missing.nms\")", "false"},
    });
    // One draw with a renderer and no batch, then one fade, in that order.
    EXPECT_EQ(s.makers.interfaceNotes, std::vector<std::string>({"draw with renderer", "fade"}));
    // The crate path appears twice because two objects in the file name it, once per object.
    EXPECT_EQ(geometries->geometries,
              std::vector<std::string>({"@test/geometry/crate.nmg", "@test/geometry/crate.nmg",
                                        "@test/geometry/barrel.nmg"}));
    EXPECT_TRUE(s.h.log.HasLine("[H] Preloading scene '@test/scenes/preload.nms' resources.\n"));
    // The "Preloading" line is logged even for the missing file, whose call answers false.
    EXPECT_TRUE(s.h.log.HasLine("[H] Preloading scene '@test/scenes/missing.nms' resources.\n"));
    EXPECT_EQ(s.scene->GetItemCount(), 1u) << "preloading adds no item";
    factories->Release();
}

TEST(SceneNatives, AScriptCannotRestartItsScenesUpdateOrEmptying)
{
    SceneStage s;
    s.AddUnit("@test/busy.nut", "Busy");
    ASSERT_TRUE(s.h.Run("onUpdate = function(scene) { SceneUpdate(scene); SceneDeleteContent(scene); "
                        "calls.push((SceneGetName(scene) == null) + \"\"); };"));
    // Update runs the script's onUpdate, and the nested SceneUpdate and SceneDeleteContent calls
    // are refused with a logged line instead of running.
    s.scene->Update();
    EXPECT_EQ(s.h.Eval("calls.reduce(@(a, b) a + \" \" + b)"), "update true");
    EXPECT_TRUE(s.h.log.HasLine("[!] Cannot call 'SceneUpdate' while the scene is updating.\n"));
    EXPECT_TRUE(s.h.log.HasLine("[!] Cannot call 'SceneDeleteContent' while the scene is updating.\n"));
    EXPECT_EQ(s.scene->GetItemCount(), 1u);

    // A load inside the update is allowed; the new items join the scene.
    ASSERT_TRUE(s.h.Run(std::string("calls.clear(); onUpdate = function(scene) { SceneLoad(scene, \"") + kRoom +
                        "\"); };"));
    s.scene->Update();
    // Four items: "thing" plus the room's "Eye", "Box" and "Lamp".
    EXPECT_EQ(s.scene->GetItemCount(), 4u);

    // Emptying: another emptying and loads are refused.
    ASSERT_TRUE(s.h.Run(std::string("calls.clear(); onUpdate = null; onDelete = function(scene) { "
                                    "SceneDeleteContent(scene); calls.push(SceneLoad(scene, \"") +
                        kRoom + "\").isNull() + \"\"); };"));
    EXPECT_EQ(s.h.Eval("SceneDeleteContent(g_scene)"), "null");
    EXPECT_EQ(s.h.Eval("calls.reduce(@(a, b) a + \" \" + b)"), "delete true");
    EXPECT_TRUE(s.h.log.HasLine("[!] Cannot call 'SceneDeleteContent' while the scene is emptying.\n"));
    EXPECT_TRUE(s.h.log.HasLine("[!] Cannot call 'SceneLoad' while the scene is emptying.\n"));
    EXPECT_EQ(s.scene->GetItemCount(), 0u);
    // Both states are cleared once the outer call returns, even after the refused nested calls.
    EXPECT_FALSE(s.scene->IsEmptying());
    EXPECT_FALSE(s.scene->IsUpdating());
}

// A scene whose last reference went runs its own and its items' "OnDelete"
// on the way out. A native that held it then took a count on an object
// already being destroyed and released it again ("release of an object
// nobody holds"), or with asserts off went on to change a half-destroyed
// scene: each is refused with its line, from the scene's handler and from
// the item's.
TEST(SceneNatives, NativesCalledWhileTheSceneIsDeletedAreRefused)
{
    struct Row
    {
        const char* call;
        const char* native;
        const char* calls; // what the two handlers recorded
    };
    const Row rows[] = {
        {"SceneReset(g_scene)", "SceneReset", "delete delete"},
        {"SceneSetupItem(g_scene, g_mover)", "SceneSetupItem", "delete delete"},
        {"calls.push(SceneDuplicateItem(g_scene, g_mover).isNull() + \"\")", "SceneDuplicateItem", "delete true delete true"},
        {"ItemSetupScript(g_mover)", "ItemSetupScript", "delete delete"},
        {"calls.push(SceneAddObject(g_scene, \"late\").isNull() + \"\")", "SceneAddObject", "delete true delete true"},
        {"SceneItemActivate(g_scene, g_mover, false)", "SceneItemActivate", "delete delete"},
        {"ItemReset(g_mover)", "ItemReset", "delete delete"},
        // Drawing the interface would run its "OnRenderUIDone" too.
        {"SceneRenderUI(g_scene, g_renderer)", "SceneRenderUI", "delete delete"},
    };
    for (const Row& row : rows)
    {
        SceneStage s(true);
        s.AddUnit("@test/busy.nut", "Busy");
        nNullRenderer renderer;
        ASSERT_TRUE(zztest::BindReference<objectTypeRenderer>(s.h, "g_renderer", &renderer));
        auto* mover = new zztest::PlainItem("mover");
        s.scene->AddItem(mover, true);
        ASSERT_TRUE(zztest::BindReference<objectTypeItem>(s.h, "g_mover", mover));
        ASSERT_TRUE(s.h.Run("ItemSetScript(g_mover, \"@test/busy.nut\", \"Busy\"); ItemSetupScript(g_mover);"));
        ASSERT_TRUE(s.h.Run(std::string("calls.clear(); onDelete = function(owner) { ") + row.call + "; };"));
        // Dropping the last C++ count deletes the scene, which runs the scene's and the mover's
        // onDelete handlers; the row's call is refused in each, hence two identical lines.
        nSharedObject::Release(s.scene);
        s.scene = nullptr;
        const std::string line = std::string("[!] Cannot call '") + row.native + "' while the scene is being deleted.\n";
        EXPECT_EQ(s.h.log.CountLines(line), 2) << row.call << "\n" << s.h.log.All();
        // Both handlers ran; a refused native that answers gives null.
        EXPECT_EQ(s.h.Eval("calls.reduce(@(a, b) a + \" \" + b)"), row.calls) << row.call;
        // Stays empty because every refused call, SceneRenderUI included, keeps the interface from
        // drawing.
        EXPECT_TRUE(s.makers.interfaceNotes.empty()) << row.call;
    }
}

// File-level pointers because the native receives only the VM handle; the test sets them before
// the script can call QueueThing.
nScene* s_queueScene = nullptr;
nMItem* s_queueItem = nullptr;

// Returning 0 tells Squirrel the native pushed no return value.
SQInteger QueueThing(HSQUIRRELVM)
{
    s_queueScene->QueueDeletion(s_queueItem);
    return 0;
}

TEST(SceneNatives, AFlushAskedInsideTheUpdateWaitsForItsEnd)
{
    SceneStage s;
    s.AddUnit("@test/busy.nut", "Busy");
    s_queueScene = s.scene;
    s_queueItem = s.item;
    RegisterNativeFunction(s.h.Sq(), QueueThing, "QueueThing", ".");
    ASSERT_TRUE(s.h.Run("onUpdate = function(scene) { QueueThing(); SceneFlushDeletionQueue(scene); "
                        "calls.push(ItemGetPosition(g_item).x + \"\"); };"));
    s.scene->Update();
    // The item outlived the call that asked for the flush, and went with
    // the update's end rather than the next frame's start.
    EXPECT_EQ(s.h.Eval("calls.reduce(@(a, b) a + \" \" + b)"), "update 0");
    // Once Update returns, the queued item is gone from the scene.
    EXPECT_EQ(s.scene->GetItemCount(), 0u);
    EXPECT_EQ(s.h.Eval("ItemGetPosition(g_item)"), "error: Native reference to 'Item' expected, got 'Deleted'");
}

TEST(SceneNatives, Constants)
{
    ScriptHarness h;
    RunCases(h, {
        {"FlagLoadAll", "-1"},
        {"ImportFlagAll", "-1"},
        {"FlagLoadPhysic | FlagLoadPath", "3072"},
        {"NullItem.type()", "26"},
        {"NullItem.isNull()", "true"},
        {"ItemGetPosition(NullItem)", "error: Object is null"},
    });
}

} // namespace
