// Script references never outlive their objects: each kind dies through the
// engine's own path while a script holds it, and every later use sees a
// dead reference instead of freed memory (run under asan to prove it).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../../support/InstalledFileAccess.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/PlainItem.h"
#include "../../support/ScriptHarness.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "physics/nPhysicShape.h"
#include "platform/Platform.h"
#include "platform/io/FileSystem.h"
#include "platform/io/FileSystemAccess.h"
#include "platform/io/Handle.h"
#include "resources/nGeometryTemplate.h"
#include "scene/nAutomationSourceGroup.h"
#include "scene/nCurve.h"
#include "scene/nGroup.h"
#include "scene/nMotion.h"
#include "scene/nScene.h"
#include "scene/SceneServices.h"
#include "script/EngineKinds.h"
#include "script/ScriptSceneSubsystems.h"
#include "script/nCObject.h"
#include "video/nRasterFont.h"

using zztest::ScriptHarness;

namespace {

// A new reference in a root-table slot, by the kind's declared address.
template <int32_t Type>
void Hold(ScriptHarness& h, const char* slot, typename NativeKind<Type>::Object* object)
{
    HSQUIRRELVM v = h.Sq();
    sq_pushroottable(v);
    sq_pushstring(v, slot, -1);
    ASSERT_TRUE(PushNativeReference(v, native_detail::StandOf<Type>(object), Type, false));
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
}

// Makes one object of the kind, hands it to the script as "r", and
// returns how the engine destroys it.
using Destroyer = std::function<void()>;

template <int32_t Type, typename Object>
Destroyer HoldDeleted(ScriptHarness& h, Object* object)
{
    Hold<Type>(h, "r", object);
    return [object] { delete object; };
}

template <int32_t Type, typename Object>
Destroyer HoldReleased(ScriptHarness& h, Object* object)
{
    object->AddRef();
    Hold<Type>(h, "r", object);
    return [object] { object->Release(); };
}

} // namespace

TEST(ReferenceDeath, EveryKindButUndefinedAndDeletedHasADeathRule)
{
    for (int32_t type = 0; type < objectTypeCount; ++type)
    {
        const bool carriesObject = type != objectTypeUndefined && type != objectTypeDeleted;
        EXPECT_EQ(ReferenceDeath(type) != nReferenceDeath::NoObject, carriesObject) << ObjectTypeName(type);
    }
}

TEST(ReferenceDeath, ObjectsThatAnnounceTheirDeathLeaveDeadReferences)
{
    struct Case
    {
        const char* kind;
        int32_t type;
        std::function<Destroyer(ScriptHarness&)> hold;
    };
    const Case cases[] = {
        {"Group", objectTypeGroup, [](ScriptHarness& h) { return HoldReleased<objectTypeGroup>(h, new nGroup("crates")); }},
        {"Motion", objectTypeMotion, [](ScriptHarness& h) { return HoldReleased<objectTypeMotion>(h, new nMotion); }},
        {"AutomationSourceGroup", objectTypeAutomationSourceGroup,
         [](ScriptHarness& h) { return HoldReleased<objectTypeAutomationSourceGroup>(h, new nAutomationSourceGroup); }},
        {"Metatag", objectTypeMetatag, [](ScriptHarness& h) { return HoldDeleted<objectTypeMetatag>(h, new nMetaTag("Settings")); }},
        {"Metafile", objectTypeMetafile, [](ScriptHarness& h) { return HoldDeleted<objectTypeMetafile>(h, new nMetaFile); }},
        // A curve has a vtable: its watched base sits past it, so this also
        // checks that references carry the base's address, not the object's.
        {"Path", objectTypePath, [](ScriptHarness& h) { return HoldDeleted<objectTypePath>(h, new nCurve); }},
        {"ColShape", objectTypeColShape, [](ScriptHarness& h) { return HoldDeleted<objectTypeColShape>(h, new nPhysicShape); }},
        {"RasterFont", objectTypeRasterFont, [](ScriptHarness& h) { return HoldDeleted<objectTypeRasterFont>(h, new nRasterFont); }},
        {"GeometryTemplate", objectTypeGeometryTemplate,
         [](ScriptHarness& h) { return HoldDeleted<objectTypeGeometryTemplate>(h, new nGeometryTemplate); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        ScriptHarness h;
        // The registration's references to null ("NullItem"...) are the
        // only ones left once the dead references let go.
        const uint32_t registered = h.vm->GetReferenceCount();
        const Destroyer destroy = c.hold(h);
        ASSERT_TRUE(h.Run("copy <- r;"));
        EXPECT_EQ(h.Eval("r.isValid()"), "true");
        EXPECT_EQ(h.Eval("r.type()"), std::to_string(c.type));
        destroy();
        for (const char* slot : {"r", "copy"})
        {
            const std::string ref = slot;
            EXPECT_EQ(h.Eval(ref + ".isValid()"), "false");
            EXPECT_EQ(h.Eval(ref + ".type()"), std::to_string(objectTypeDeleted));
            EXPECT_EQ(h.Eval("ObjectIsValid(" + ref + ")"), "false");
        }
        EXPECT_EQ(h.vm->GetReferenceCount(), registered);
    }
}

TEST(ReferenceDeath, AClosedFileHandleLeavesADeadReference)
{
    ScriptHarness h;
    Bv::IO::Handle* file = Bv::Platform::Get()->GetFileSystem()->Open("@test/prints.nut", Bv::IO::OpenRead);
    ASSERT_NE(file, nullptr);
    Hold<objectTypeFileHandle>(h, "r", file);
    EXPECT_EQ(h.Eval("r.isValid()"), "true");
    delete file;
    EXPECT_EQ(h.Eval("r.type()"), std::to_string(objectTypeDeleted));
}

// Groups die with their scene; the scene's items with it; natives then
// answer with the dead kind instead of reading freed memory.
TEST(ReferenceDeath, ASceneTakesItsGroupsAndItemsAlong)
{
    ScriptSceneSubsystems makers;
    zztest::InstalledFileAccess fileAccess(zztest::kPlatformMounts);
    InstallSceneServices(&makers);
    {
        ScriptHarness h;
        nScene* scene = new nScene(h.vm);
        scene->AddRef();
        Hold<objectTypeScene3d>(h, "scene", scene);
        zztest::PlainItem* item = new zztest::PlainItem("thing");
        scene->AddItem(item, false);
        Hold<objectTypeItem>(h, "item", item);
        ASSERT_TRUE(h.Run("group <- SceneLoad(scene, \"@test/scenes/room.nms\");"));
        EXPECT_EQ(h.Eval("group.isValid()"), "true");

        scene->Release();

        EXPECT_EQ(h.Eval("group.type()"), std::to_string(objectTypeDeleted));
        EXPECT_EQ(h.Eval("SceneReset(scene)"), "error: Native reference to 'Scene3d' expected, got 'Deleted'");
        EXPECT_EQ(h.Eval("ItemGetPosition(item)"), "error: Native reference to 'Item' expected, got 'Deleted'");
        EXPECT_EQ(h.Eval("ObjectIsValid(group)"), "false");
    }
    InstallSceneServices(nullptr);
}

// Items a script added under each of their kinds, and the Item references
// it took of them, die with the scene as the scene itself does.
TEST(ReferenceDeath, EveryItemKindDiesWithItsScene)
{
    ScriptSceneSubsystems makers;
    InstallSceneServices(&makers);
    {
        ScriptHarness h;
        nScene* scene = new nScene(h.vm);
        scene->AddRef();
        Hold<objectTypeScene3d>(h, "scene", scene);
        ASSERT_TRUE(h.Run("camera <- SceneAddCamera(scene, \"c\");"
                          "light <- SceneAddLight(scene, \"l\");"
                          "object <- SceneAddObject(scene, \"o\");"
                          "item <- ItemDerivedCastToItem(light);"
                          "copy <- SceneDuplicateItem(scene, item);"));
        const std::vector<std::pair<std::string, int32_t>> held = {
            {"scene", objectTypeScene3d}, {"camera", objectTypeCamera}, {"light", objectTypeLight},
            {"object", objectTypeObject}, {"item", objectTypeItem},     {"copy", objectTypeItem},
        };
        for (const auto& [slot, type] : held)
        {
            ASSERT_EQ(h.Eval(slot + ".type()"), std::to_string(type)) << slot;
            ASSERT_EQ(h.Eval(slot + ".isNull()"), "false") << slot;
        }

        scene->Release();

        for (const auto& [slot, type] : held)
            EXPECT_EQ(h.Eval(slot + ".type()"), std::to_string(objectTypeDeleted)) << slot;
        zztest::RunCases(h, {
            {"SceneGetName(scene)", "error: Native reference to 'Scene3d' expected, got 'Deleted'"},
            {"CameraGetFov(camera)", "error: Native reference to 'Camera' expected, got 'Deleted'"},
            {"LightGetRange(light)", "error: Native reference to 'Light' expected, got 'Deleted'"},
            {"ItemGetPosition(copy)", "error: Native reference to 'Item' expected, got 'Deleted'"},
        });
    }
    InstallSceneServices(nullptr);
}
