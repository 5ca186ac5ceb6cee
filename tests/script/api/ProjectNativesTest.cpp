/*
 * Drives the project natives from scripts against a real nProject bound as g_project, covering
 * scene instances, layers, the clock, UI fonts and 2D offsets, and how script references relate to
 * object lifetimes. ProjectStage builds the harness, mounts the test data once per process,
 * registers item kinds and installs file access before it creates the project. Its destructor
 * deletes the project before the file access goes. InstalledMakers installs the UI scene
 * subsystems for tests that need 2D scenes and clears them on exit. ReferencedBy and SceneOf reach
 * from script values and instances to native objects, so tests can watch lifetimes with nWeakPtr.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../support/InstalledFileAccess.h"
#include "../../support/ScriptHarness.h"
#include "../../support/NativeTestSupport.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "core/nWeakPtr.h"
#include "scene/nProject.h"
#include "scene/nScene.h"
#include "scene/nStandardItemKinds.h"
#include "script/ScriptSceneSubsystems.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"
#include "ui/nUIScene.h"
#include "ui/nUISceneSubsystems.h"

using zztest::ScriptHarness;

namespace {

// Leaves the VM stack as it found it: the root table is pushed, the key and value create a slot in
// the table at -3, and then the root table is popped.
void BindProject(ScriptHarness& h, nProject* project)
{
    HSQUIRRELVM v = h.Sq();
    sq_pushroottable(v);
    sq_pushstring(v, "g_project", -1);
    PushSharedReference(v, project, objectTypeProject, false);
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

// Scene scripts and the user interface, as the viewer installs them.
struct InstalledMakers
{
    // Installs the UI subsystems globally; the destructor clears the global, so a later test
    // without makers runs with no user interface.
    InstalledMakers() { nSceneSubsystems::Install(&ui); }
    ~InstalledMakers() { nSceneSubsystems::Install(nullptr); }
    ScriptSceneSubsystems scripts;
    // ui is built after scripts because members initialise in declaration order and ui takes a
    // pointer to scripts.
    nUISceneSubsystems ui{&scripts};
};

// A project on the harness's VM, bound as "g_project", reading its scenes
// from tests/data/project under "@project/".
struct ProjectStage
{
    // When withUI is set, the makers are installed first, before any other step in the body runs.
    explicit ProjectStage(bool withUI = false)
    {
        if (withUI)
            makers.reset(new InstalledMakers);
        // The function-local static runs the mount only once per process, so repeated stages do
        // not mount @project/ again.
        static const bool mounted = [] {
            Bv::Platform::Get()->GetFileSystem()->Mount(new Bv::IO::CFile(ZZ_TEST_DATA_DIR "/project"), "@project/");
            return true;
        }();
        (void)mounted;
        nStandardItemKinds::Register();
        fileAccess.emplace(zztest::kPlatformMounts);
        // The project runs on the harness's VM; h is a member that is already constructed when
        // this body runs.
        project = new nProject(h.vm, nullptr);
        BindProject(h, project);
    }
    // Deletes the project while the VM and file access still exist; after the body, members are
    // destroyed in reverse order, so h goes before makers uninstalls the UI subsystems.
    ~ProjectStage()
    {
        delete project;
        fileAccess.reset();
    }

    // Declared first so that it is destroyed last, after the harness.
    std::unique_ptr<InstalledMakers> makers;
    ScriptHarness h;
    nProject* project = nullptr;
    // Held in an optional so the constructor can install it after item registration and the
    // destructor can drop it before h and makers go.
    std::optional<zztest::InstalledFileAccess> fileAccess;
};

TEST(ProjectNatives, InstancesAndTheirScenes)
{
    ProjectStage s;
    // The cases then check that instantiating the same file again returns the same instance and
    // that a path leaving @project/ through .. yields null.
    ASSERT_TRUE(s.h.Run("a <- ProjectInstantiateScene(g_project, \"@project/scene_a.nms\");"));
    zztest::RunCases(s.h, {
        {"a.type()", "48"},
        {"ObjectIsSame(a, ProjectInstantiateScene(g_project, \"@project/scene_a.nms\"))", "true"},
        {"ObjectIsSame(a, ProjectFindScene(g_project, \"@project/scene_a.nms\"))", "true"},
        {"ProjectFindScene(g_project, \"@project/scene_b.nms\").isNull()", "true"},
        {"ProjectInstantiateScene(g_project, \"@project/missing.nms\").isNull()", "true"},
        {"ProjectInstantiateScene(g_project, \"@project/../script/scenes/room.nms\").isNull()", "true"},
        {"ProjectSceneGetType(a)", "1"},
        {"ProjectSceneGetInstance(a).type()", "9"},
        {"SceneGetName(ProjectSceneGetInstance(a))", "@project/scene_a.nms"},
        {"ProjectSceneSetGlobal(a)", "null"},
        {"SceneGetName(g_scene)", "@project/scene_a.nms"},
        {"ProjectSceneIsActive(g_project, a)", "true"},
        {"ProjectActivateScene(g_project, a, false)", "null"},
        {"ProjectIsSceneActive(g_project, a)", "false"},
        {"ProjectSceneActivate(g_project, a, true)", "null"},
        {"ProjectSceneIsActive(g_project, a)", "true"},
        {"ProjectSceneGetType(ProjectFindScene(g_project, \"none\"))", "error: Object is null"},
        {"ProjectAddLayer(g_project, NullItem, 1)", "error: Native reference to 'ProjectScene' expected, got 'Item'"},
        {"ProjectAddLayer(g_project, a, \"1\")",
         "error: parameter 3 has an invalid type 'string' ; expected: 'integer|float'"},
    });
    // The repeated instantiations added no second instance.
    EXPECT_EQ(s.project->GetInstances().size(), 1u);
}

TEST(ProjectNatives, LayersFollowTheirInstances)
{
    ProjectStage s;
    // lc is added after lb with the same z-order 5; a's layer list holds la and then lc, so index
    // 1 is lc.
    ASSERT_TRUE(s.h.Run("a <- ProjectInstantiateScene(g_project, \"@project/scene_a.nms\");\n"
                        "b <- ProjectInstantiateScene(g_project, \"@project/scene_b.nms\");\n"
                        "la <- ProjectAddLayer(g_project, a, 0);\n"
                        "lb <- ProjectAddLayer(g_project, b, 5);\n"
                        "lc <- ProjectAddLayer(g_project, a, 5);\n"));
    zztest::RunCases(s.h, {
        {"ProjectGetSceneLayerList(g_project, a).len()", "2"},
        {"ObjectIsSame(ProjectGetSceneLayerList(g_project, a)[1], lc)", "true"},
        {"ObjectIsSame(ProjectLayerGetScene(lb), b)", "true"},
        {"ProjectLayerGetZOrder(lc)", "5"},
        {"ProjectLayerSetZOrder(lc, 2.5)", "null"},
        {"ProjectLayerGetZOrder(lc)", "2.5"},
    });
    // Layers are kept in the order they were added, so index 2 is lc with its new z-order of 2.5.
    ASSERT_EQ(s.project->GetLayers().size(), 3u);
    EXPECT_FLOAT_EQ(s.project->GetLayers()[2]->zOrder, 2.5f);
    // Unloading takes the instance's layers with it; every reference to
    // them is refused afterwards.
    zztest::RunCases(s.h, {
        {"ProjectUnloadScene(g_project, a)", "null"},
        {"ProjectSceneGetType(a)", "error: Native reference to 'ProjectScene' expected, got 'Deleted'"},
        {"ProjectLayerGetZOrder(la)", "error: Native reference to 'ProjectLayer' expected, got 'Deleted'"},
        {"ProjectLayerGetZOrder(lb)", "5"},
        {"ProjectGetSceneLayerList(g_project, b).len()", "1"},
        {"ProjectUnloadScene(g_project, a)", "error: Native reference to 'ProjectScene' expected, got 'Deleted'"},
    });
    // Unloading a removed la and lc, which leaves only b and lb.
    EXPECT_EQ(s.project->GetInstances().size(), 1u);
    EXPECT_EQ(s.project->GetLayers().size(), 1u);
}

TEST(ProjectNatives, ClockScriptNewScenesAndTheEnd)
{
    ProjectStage s;
    // The new-scene natives make scenes outside the project's instance list, as the check after
    // the cases shows.
    zztest::RunCases(s.h, {
        {"ProjectGetClock(g_project).type()", "10"},
        {"ProjectGetScriptInstance(g_project)", "error: Script unit is not open"},
        {"ProjectNewScene(g_project).type()", "9"},
        {"SceneGetName(ProjectNewScene3D(g_project))", "null"},
        {"SceneLoad(ProjectNewScene(g_project), \"@project/scene_a.nms\").type()", "25"},
        {"ProjectSceneTypeScene2d", "2"},
        {"ProjectEnd(g_project)", "null"},
    });
    // ProjectEnd sets the QuitRequested bit in quitFlags.
    EXPECT_EQ(s.project->quitFlags & nProject::QuitRequested, nProject::QuitRequested);
    EXPECT_TRUE(s.project->GetInstances().empty()) << "new scenes are not the project's";
}

// The project's interface fonts: the default one from the core folder,
// others by file name or alias; fonts stay with the scripts that hold them.
TEST(ProjectNatives, UIFontsByAlias)
{
    // Uses its own file system, with the core folder and the system DejaVu fonts mounted, instead
    // of a ProjectStage; the font cases need those font files present.
    Bv::IO::FileSystem files;
    files.Mount(new Bv::IO::CFile(ZZ_BIN_DIR "/../core"), "@core/");
    files.Mount(new Bv::IO::CFile("/usr/share/fonts/truetype/dejavu"), "@fonts/");
    // Makers are declared before the harness so that they outlive it, as in ProjectStage.
    InstalledMakers makers;
    ScriptHarness h;
    zztest::InstalledFileAccess fileAccess(&files);
    nProject* project = new nProject(h.vm, nullptr);
    BindProject(h, project);
    // Loading by file name makes the base name without extension usable as an alias, so
    // DejaVuSansMono.ttf is found as DejaVuSansMono; a failed aliased load leaves no alias x
    // behind.
    RunCases(h, {
        {"ProjectGetUIFont(g_project, \"default\").type()", "11"},
        {"(mono <- ProjectLoadUIFont(g_project, \"@fonts/DejaVuSansMono.ttf\")).type()", "11"},
        {"ObjectIsSame(mono, ProjectGetUIFont(g_project, \"DejaVuSansMono\"))", "true"},
        {"(caption <- ProjectLoadUIFontAliased(g_project, \"@fonts/DejaVuSans.ttf\", \"caption\")).type()", "11"},
        {"ObjectIsSame(caption, ProjectGetUIFont(g_project, \"caption\"))", "true"},
        {"ProjectDeleteUIFontAlias(g_project, \"caption\")", "null"},
        {"ProjectGetUIFont(g_project, \"caption\")", "error: UI font 'caption' not found"},
        {"ProjectGetUIFont(g_project, \"Caption\")", "error: UI font 'Caption' not found"},
        // The script's reference outlives the alias.
        {"caption.isNull()", "false"},
        {"ProjectDeleteUIFontAlias(g_project, \"never\")", "null"},
        {"ProjectLoadUIFont(g_project, \"@fonts/none.ttf\")", "error: Failed to load font '@fonts/none.ttf'"},
        {"ProjectLoadUIFontAliased(g_project, \"@fonts/none.ttf\", \"x\")",
         "error: Failed to load UI font '@fonts/none.ttf'"},
        {"ProjectGetUIFont(g_project, \"x\")", "error: UI font 'x' not found"},
        {"ProjectLoadUIFontAliased(g_project, \"@fonts/DejaVuSans.ttf\")",
         "error: wrong number of parameters"},
        {"ProjectGetUIFont(NullItem, \"default\")", "error: Native reference to 'Project' expected, got 'Item'"},
    });
    // The scripts drop their font references before the project is deleted.
    h.Run("caption <- null; mono <- null;");
    delete project;
}

// Without a user interface there is no font cache: every look-up fails.
TEST(ProjectNatives, NoUserInterfaceNoFonts)
{
    // Without UI makers, 2D scenes and UIScene files cannot be made either.
    ProjectStage s;
    zztest::RunCases(s.h, {
        {"ProjectGetUIFont(g_project, \"default\")", "error: UI font 'default' not found"},
        {"ProjectLoadUIFont(g_project, \"@project/x.ttf\")", "error: Failed to load font '@project/x.ttf'"},
        {"ProjectNewScene2D(g_project).isNull()", "true"},
        {"ProjectInstantiateScene(g_project, \"@project/interface.nms\").isNull()", "true"},
    });
}

nUIScene* SceneOf(nProjectSceneInstance* instance)
{
    // Expects the instance to have a UI scene; the script object is cast to nUIScene without any
    // check.
    return static_cast<nUIScene*>(instance->uiScene->GetScriptObject());
}

// 2D instances from "UIScene" files, their layers, and the offset every
// layer's 2D scene takes (a 3D layer's is its attached UI scene).
TEST(ProjectNatives, TwoDInstancesAndTheirOffset)
{
    // withUI is needed for interface.nms to yield a 2D instance.
    ProjectStage s(true);
    ASSERT_TRUE(s.h.Run("ui <- ProjectInstantiateScene(g_project, \"@project/interface.nms\");\n"
                        "world <- ProjectInstantiateScene(g_project, \"@project/scene_a.nms\");\n"
                        "ProjectAddLayer(g_project, world, 1);\n"
                        "ProjectAddLayer(g_project, ui, 0);\n"));
    zztest::RunCases(s.h, {
        {"ProjectSceneGetType(ui)", "2"},
        {"ProjectSceneGetInstance(ui).type()", "13"},
        {"ObjectIsSame(ui, ProjectInstantiateScene(g_project, \"@project/interface.nms\"))", "true"},
        {"ProjectSetAll2DLayerOffset(g_project, 64, -48)", "null"},
        {"ProjectSetAll2DLayerOffset(g_project, 1, \"2\")",
         "error: parameter 3 has an invalid type 'string' ; expected: 'integer|float'"},
    });
    ASSERT_EQ(s.project->GetInstances().size(), 2u);
    // Instances keep instantiation order, so index 0 is ui and index 1 is world.
    nProjectSceneInstance* ui = s.project->GetInstances()[0];
    nUIScene* scene = SceneOf(ui);
    ASSERT_EQ(scene->GetItemCount(), 2);
    EXPECT_EQ(scene->GetWindowCount(), 1);
    EXPECT_EQ(scene->GetClock(), &s.project->GetClock());
    // The offset is stored in the matrix translation, scaled per axis: 64/1280 = 0.05 and -48/960
    // = -0.05, with the scale left at 1.
    EXPECT_FLOAT_EQ(scene->globalMatrix(0, 2), 64.0f / 1280.0f);
    EXPECT_FLOAT_EQ(scene->globalMatrix(1, 2), -48.0f / 960.0f);
    EXPECT_FLOAT_EQ(scene->globalMatrix(0, 0), 1.0f);
    // The 3D layer takes the offset on the UI scene attached to its own scene.
    nUIScene* attached = static_cast<nUIScene*>(s.project->GetInstances()[1]->scene->GetUIScene()->GetScriptObject());
    EXPECT_FLOAT_EQ(attached->globalMatrix(0, 2), 64.0f / 1280.0f);
    // Unloading invalidates the scripts' references to the 2D scene too.
    ASSERT_TRUE(s.h.Run("scene2d <- ProjectSceneGetInstance(ui);\nProjectUnloadScene(g_project, ui);"));
    // After unloading, scene2d.type() no longer reports the 2D scene's type, so the script cannot
    // reach the freed scene.
    zztest::RunCases(s.h, {
        {"ProjectSceneGetType(ui)", "error: Native reference to 'ProjectScene' expected, got 'Deleted'"},
        {"scene2d.type()", "1"},
    });
}

// The shared object the script global holds a reference of the type to.
nSharedObject* ReferencedBy(ScriptHarness& h, const char* global, int32_t type)
{
    // Returns null when the global is missing or does not hold a reference of the given type;
    // sq_settop(v, 0) clears the whole stack, so callers must not have values of their own pushed.
    HSQUIRRELVM v = h.Sq();
    sq_pushroottable(v);
    sq_pushstring(v, global, -1);
    void* object = nullptr;
    const bool found = SQ_SUCCEEDED(sq_get(v, -2)) && GetNativeReference(v, -1, type, &object);
    sq_settop(v, 0);
    return found ? static_cast<nSharedObject*>(object) : nullptr;
}

// The script's reference is a free-standing scene's one owner, 3D or 2D.
TEST(ProjectNatives, NewScenesGoWithTheirReference)
{
    struct NewSceneCase
    {
        const char* native;
        int32_t type;
    };
    // Each case builds a fresh stage, so no case sees objects left from another.
    for (const NewSceneCase& c :
         {NewSceneCase{"ProjectNewScene", objectTypeScene3d}, NewSceneCase{"ProjectNewScene3D", objectTypeScene3d},
          NewSceneCase{"ProjectNewScene2D", objectTypeScene2d}})
    {
        ProjectStage s(true);
        ASSERT_TRUE(s.h.Run(std::string("fresh <- ") + c.native + "(g_project);")) << c.native;
        EXPECT_EQ(s.h.Eval("fresh.type()"), std::to_string(c.type)) << c.native;
        nSharedObject* scene = ReferencedBy(s.h, "fresh", c.type);
        ASSERT_NE(scene, nullptr) << c.native;
        // The weak pointer watches the scene without owning it, so clearing the script variable
        // alone decides whether the scene lives.
        nWeakPtr<nSharedObject> watch(scene);
        EXPECT_TRUE(s.project->GetInstances().empty()) << c.native;
        ASSERT_TRUE(s.h.Run("fresh <- null;"));
        EXPECT_FALSE(watch.IsAlive()) << c.native;
        // Releasing the scene must not log any line containing "should not be managed".
        EXPECT_FALSE(s.h.log.Has("should not be managed")) << c.native;
    }
}

// The scene an instance shows stays the instance's: dropping the script's
// reference to it leaves it alive.
TEST(ProjectNatives, InstanceScenesStayWithTheirInstance)
{
    struct InstanceCase
    {
        const char* path;
        int32_t type;
    };
    for (const InstanceCase& c : {InstanceCase{"@project/scene_a.nms", objectTypeScene3d},
                                  InstanceCase{"@project/interface.nms", objectTypeScene2d}})
    {
        ProjectStage s(true);
        ASSERT_TRUE(s.h.Run(std::string("shown <- ProjectSceneGetInstance(ProjectInstantiateScene(g_project, \"") +
                            c.path + "\"));"))
            << c.path;
        nSharedObject* scene = ReferencedBy(s.h, "shown", c.type);
        ASSERT_NE(scene, nullptr) << c.path;
        nWeakPtr<nSharedObject> watch(scene);
        ASSERT_TRUE(s.h.Run("shown <- null;"));
        // The instance still holds the scene: its script object is the same pointer the dropped
        // reference held.
        EXPECT_TRUE(watch.IsAlive()) << c.path;
        ASSERT_EQ(s.project->GetInstances().size(), 1u) << c.path;
        EXPECT_EQ(s.project->GetInstances()[0]->GetScriptObject(), static_cast<void*>(scene)) << c.path;
    }
}

// A scene whose set-up instantiates its own file gets null and one line,
// instead of recursing; the outer instantiation completes.
TEST(ProjectNatives, SceneSetUpCannotInstantiateItself)
{
    ProjectStage s(true);
    // inner starts as a string, so finding true there afterwards shows that scene code changed it
    // during instantiation.
    ASSERT_TRUE(s.h.Run("inner <- \"not run\";\n"
                        "outer <- ProjectInstantiateScene(g_project, \"@project/self_setup.nms\");"));
    zztest::RunCases(s.h, {
        {"outer.isNull()", "false"},
        {"inner", "true"},
    });
    // Exactly one refusal line and one instance show that the inner call returned null without
    // recursing further.
    EXPECT_EQ(s.h.log.Count("[!] Cannot instantiate scene '@project/self_setup.nms' from its own set-up."), 1);
    EXPECT_EQ(s.project->GetInstances().size(), 1u);
}

} // namespace
