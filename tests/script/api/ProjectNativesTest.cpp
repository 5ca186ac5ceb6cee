#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/ScriptHarness.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "scene/nProject.h"
#include "scene/nStandardItemKinds.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"

using zztest::ScriptHarness;

namespace {

// A project on the harness's VM, bound as "g_project", reading its scenes
// from tests/data/project under "@project/".
struct ProjectStage
{
    ProjectStage()
    {
        static const bool mounted = [] {
            Bv::Platform::Get()->GetFileSystem()->Mount(new Bv::IO::CFile(ZZ_TEST_DATA_DIR "/project"), "@project/");
            return true;
        }();
        (void)mounted;
        nStandardItemKinds::Register();
        Bv::IO::FileSystemAccess::Install(Bv::Platform::Get()->GetFileSystem());
        project = new nProject(h.vm, nullptr);
        HSQUIRRELVM v = h.Sq();
        sq_pushroottable(v);
        sq_pushstring(v, "g_project", -1);
        PushSharedReference(v, project, objectTypeProject, false);
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
    }
    ~ProjectStage()
    {
        delete project;
        Bv::IO::FileSystemAccess::Install(nullptr);
    }

    ScriptHarness h;
    nProject* project = nullptr;
};

struct Case
{
    const char* expression;
    const char* expected;
};

void RunCases(ScriptHarness& h, const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(h.Eval(c.expression), c.expected) << c.expression;
}

TEST(ProjectNatives, InstancesAndTheirScenes)
{
    ProjectStage s;
    ASSERT_TRUE(s.h.Run("a <- ProjectInstantiateScene(g_project, \"@project/scene_a.nms\");"));
    RunCases(s.h, {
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
    EXPECT_EQ(s.project->GetInstances().size(), 1u);
}

TEST(ProjectNatives, LayersFollowTheirInstances)
{
    ProjectStage s;
    ASSERT_TRUE(s.h.Run("a <- ProjectInstantiateScene(g_project, \"@project/scene_a.nms\");\n"
                        "b <- ProjectInstantiateScene(g_project, \"@project/scene_b.nms\");\n"
                        "la <- ProjectAddLayer(g_project, a, 0);\n"
                        "lb <- ProjectAddLayer(g_project, b, 5);\n"
                        "lc <- ProjectAddLayer(g_project, a, 5);\n"));
    RunCases(s.h, {
        {"ProjectGetSceneLayerList(g_project, a).len()", "2"},
        {"ObjectIsSame(ProjectGetSceneLayerList(g_project, a)[1], lc)", "true"},
        {"ObjectIsSame(ProjectLayerGetScene(lb), b)", "true"},
        {"ProjectLayerGetZOrder(lc)", "5"},
        {"ProjectLayerSetZOrder(lc, 2.5)", "null"},
        {"ProjectLayerGetZOrder(lc)", "2.5"},
    });
    ASSERT_EQ(s.project->GetLayers().size(), 3u);
    EXPECT_FLOAT_EQ(s.project->GetLayers()[2]->zOrder, 2.5f);
    // Unloading takes the instance's layers with it; every reference to
    // them is refused afterwards.
    RunCases(s.h, {
        {"ProjectUnloadScene(g_project, a)", "null"},
        {"ProjectSceneGetType(a)", "error: Native reference to 'ProjectScene' expected, got 'Deleted'"},
        {"ProjectLayerGetZOrder(la)", "error: Native reference to 'ProjectLayer' expected, got 'Deleted'"},
        {"ProjectLayerGetZOrder(lb)", "5"},
        {"ProjectGetSceneLayerList(g_project, b).len()", "1"},
        {"ProjectUnloadScene(g_project, a)", "error: Native reference to 'ProjectScene' expected, got 'Deleted'"},
    });
    EXPECT_EQ(s.project->GetInstances().size(), 1u);
    EXPECT_EQ(s.project->GetLayers().size(), 1u);
}

TEST(ProjectNatives, ClockScriptNewScenesAndTheEnd)
{
    ProjectStage s;
    RunCases(s.h, {
        {"ProjectGetClock(g_project).type()", "10"},
        {"ProjectGetScriptInstance(g_project)", "error: Script unit is not open"},
        {"ProjectNewScene(g_project).type()", "9"},
        {"SceneGetName(ProjectNewScene3D(g_project))", "null"},
        {"SceneLoad(ProjectNewScene(g_project), \"@project/scene_a.nms\").type()", "25"},
        {"ProjectSceneTypeScene2d", "2"},
        {"ProjectEnd(g_project)", "null"},
    });
    EXPECT_EQ(s.project->quitFlags & nProject::QuitRequested, nProject::QuitRequested);
    EXPECT_TRUE(s.project->GetInstances().empty()) << "new scenes are not the project's";
}

} // namespace
