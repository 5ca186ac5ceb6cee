#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../scene/SceneFakes.h"
#include "../support/PlainItem.h"
#include "../support/ScriptHarness.h"
#include "core/nMetaTag.h"
#include "script/ScriptSceneSubsystems.h"
#include "script/nCachedScriptUnit.h"
#include "script/nCObject.h"
#include "script/base/ObjectType.h"
#include "script/base/nScriptedObject.h"

using zztest::ScriptHarness;

namespace {

using ScriptedItem = zztest::PlainItem;

std::string UnitsTag(const char* tag, const char* className)
{
    return std::string("<ScriptedObject=\n\t<ScriptUnit=\n\t\t<ScriptPath=\"@test/units.nut\">\n\t\t<Class=\"") +
           className +
           "\">\n\t\t<ParmList=\n\t\t\t<Parm=\n\t\t\t\t<Id=\"tag\">\n\t\t\t\t<Value=\"" + tag +
           "\">\n\t\t\t>\n\t\t>\n\t>\n>\n";
}

void ReadUnits(nScriptedObject* units, const char* tag, const char* className = "Recorder")
{
    ASSERT_NE(units, nullptr);
    const std::string text = UnitsTag(tag, className);
    nMetaTag root;
    const char* cursor = text.c_str();
    ASSERT_TRUE(nMetaTag::Parse(root, cursor, text.c_str() + text.size()));
    ASSERT_TRUE(units->FromMetaTag(root));
}

// A scene of the script runtime's makers in a real VM, with two items whose
// bodies touch.
struct ScriptStage
{
    ScriptStage()
    {
        nSceneSubsystems::Install(&makers);
        scene = new nScene(h.vm);
        scene->AddRef();
        world = new scenetest::FakeWorld;
        scene->SetPhysicWorld(world);
        a = new ScriptedItem("a");
        b = new ScriptedItem("b");
        scene->AddItem(a, true);
        scene->AddItem(b, true);
        a->GetPhysicDesc().mode = nPhysicMode::Dynamic;
        b->GetPhysicDesc().mode = nPhysicMode::Static;
        ReadUnits(scene->GetScriptedObject(), "S");
        ReadUnits(a->GetScriptedObject(), "A");
        ReadUnits(b->GetScriptedObject(), "B");
        h.vm->SetSlot("g_other", nScriptValue(static_cast<nMItem*>(b), objectTypeItem), nullptr);
    }
    ~ScriptStage()
    {
        nSharedObject::Release(scene);
        nSceneSubsystems::Install(nullptr);
    }
    std::string Calls()
    {
        std::string result = h.Eval("calls.reduce(@(x, y) x + \" | \" + y)");
        h.Run("calls.clear();");
        return result;
    }

    ScriptSceneSubsystems makers;
    ScriptHarness h;
    nScene* scene = nullptr;
    scenetest::FakeWorld* world = nullptr; // owned by the scene
    ScriptedItem* a = nullptr;
    ScriptedItem* b = nullptr;
};

} // namespace

TEST(SceneScriptEvents, AFrameReachesTheSceneAndItemUnits)
{
    ScriptStage s;
    ASSERT_EQ(s.world->bodies.size(), 2u);
    nPhysicContact contact;
    contact.itemA = s.world->bodies[0];
    contact.itemB = s.world->bodies[1];
    contact.pointCount = 2;
    contact.positions[0] = nVector(0.5f, 0, 0);
    contact.normals[1] = nVector(0, 0, 1);
    s.world->contacts.push_back(contact);
    s.world->substeps = 1;
    s.Calls();
    s.scene->Update();
    EXPECT_EQ(s.Calls(), "S.OnPhysicStep true | A.OnPhysicStep true | B.OnPhysicStep true | "
                         "A.OnCollisionEx 2 2 2 0.5 1 true true | A.OnCollision true | "
                         "B.OnCollisionEx 2 2 2 0.5 1 true false | B.OnCollision false | "
                         "S.OnUpdate 9 | A.OnUpdate 26 | B.OnUpdate 26");
    s.scene->GetEvent()->OnRenderUser(s.scene);
    EXPECT_EQ(s.Calls(), "S.OnRenderUser | A.OnRenderUser | B.OnRenderUser");
}

// Items whose units lack "OnRenderUser" are passed over without a call; one
// item that has it is still reached, whatever its place.
TEST(SceneScriptEvents, RenderUserReachesOnlyItemsWhoseUnitsHaveIt)
{
    ScriptStage s;
    ASSERT_TRUE(nCachedScriptUnit::AnyCachedAt(nMItemScriptUnit::CachedRenderUser));
    ReadUnits(s.a->GetScriptedObject(), "A", "Quiet");
    ReadUnits(s.b->GetScriptedObject(), "B", "Quiet");
    // The units replaced gave their methods back: no item's units are asked.
    EXPECT_FALSE(nCachedScriptUnit::AnyCachedAt(nMItemScriptUnit::CachedRenderUser));
    s.world->substeps = 0;
    s.Calls();
    s.scene->GetEvent()->OnRenderUser(s.scene);
    EXPECT_EQ(s.Calls(), "S.OnRenderUser");
    s.scene->Update();
    EXPECT_EQ(s.Calls(), "S.OnUpdate 9");
    ReadUnits(s.b->GetScriptedObject(), "B");
    EXPECT_TRUE(nCachedScriptUnit::AnyCachedAt(nMItemScriptUnit::CachedRenderUser));
    s.Calls();
    s.scene->GetEvent()->OnRenderUser(s.scene);
    EXPECT_EQ(s.Calls(), "S.OnRenderUser | B.OnRenderUser");
}

// The renderer asks whether the user's render step would do anything: not
// when no unit of the scene or its items has "OnRenderUser", so the frame's
// passes are not split around it. Catches an answer of false while the
// scene's unit, or one item's, still has the method.
TEST(SceneScriptEvents, RenderUserIsAskedForOnlyWhileAUnitHasIt)
{
    ScriptStage s;
    nISceneEvent* events = s.scene->GetEvent();
    EXPECT_TRUE(events->HasRenderUser(s.scene));
    ReadUnits(s.a->GetScriptedObject(), "A", "Quiet");
    ReadUnits(s.b->GetScriptedObject(), "B", "Quiet");
    EXPECT_TRUE(events->HasRenderUser(s.scene)) << "the scene's unit still has it";
    ReadUnits(s.scene->GetScriptedObject(), "S", "Quiet");
    EXPECT_FALSE(events->HasRenderUser(s.scene));
    ReadUnits(s.b->GetScriptedObject(), "B");
    EXPECT_TRUE(events->HasRenderUser(s.scene)) << "an item's unit has it again";
}

// The items' updates share one script entry: an item that recurses without
// end still meets the bounded stack and ends as one script error.
TEST(SceneScriptEvents, EndlessRecursionInAnItemUpdateEndsAsOneScriptError)
{
    ScriptStage s;
    ReadUnits(s.a->GetScriptedObject(), "A", "Diver");
    s.world->substeps = 0;
    s.Calls();
    s.h.events.clear();
    s.scene->Update();
    EXPECT_EQ(s.Calls(), "S.OnUpdate 9 | A.dives");
    EXPECT_EQ(s.h.events,
              std::vector<std::string>({"exception stack overflow, cannot resize stack while in  a metamethod"}));
}

TEST(SceneScriptEvents, DeletedItemsAreInvalidatedForScriptsThatKeptThem)
{
    ScriptStage s;
    s.world->substeps = 0;
    ASSERT_TRUE(s.h.Run("kept <- []; hook <- function(unit) { if (unit.tag == \"A\") kept.push(owner_of_a); };"));
    s.h.vm->SetSlot("owner_of_a", nScriptValue(static_cast<nMItem*>(s.a), objectTypeItem), nullptr);
    s.scene->Update();
    s.Calls();
    EXPECT_TRUE(s.scene->DeleteItem(s.a));
    EXPECT_EQ(s.Calls(), "A.OnDelete");
    EXPECT_EQ(s.h.Eval("kept[0].type()"), "1");
    EXPECT_EQ(s.h.Eval("owner_of_a.isValid()"), "false");
    // Items removed during "OnRenderUser" are skipped, the scene's units
    // still run.
    ASSERT_TRUE(s.h.Run("hook <- null;"));
    s.scene->GetEvent()->OnRenderUser(s.scene);
    EXPECT_EQ(s.Calls(), "S.OnRenderUser | B.OnRenderUser");
}

TEST(SceneScriptEvents, ItemReferencesOfEveryTypeShareTheItemsAddress)
{
    // A kind whose managed-item part is not its first base: the typed helper
    // still stores the nMItem's address, so the scene's invalidation finds
    // the reference.
    struct Padding
    {
        virtual ~Padding() = default;
        int64_t bytes[4] = {};
    };
    struct OffsetItem : Padding, zztest::PlainItem
    {
        OffsetItem() : zztest::PlainItem("offset") {}
    };
    ScriptHarness h;
    OffsetItem item;
    nMItem* asItem = &item;
    ASSERT_NE(static_cast<void*>(&item), static_cast<void*>(asItem));
    HSQUIRRELVM v = h.Sq();
    sq_pushroottable(v);
    sq_pushstring(v, "camera", -1);
    ASSERT_TRUE(PushItemReference(v, &item, objectTypeCamera));
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
    h.vm->SetSlot("plain", nScriptValue(asItem, objectTypeItem), nullptr);
    EXPECT_EQ(h.Eval("ObjectIsSame(camera, plain)"), "true");
    EXPECT_EQ(h.vm->InvalidateObject(asItem), 2);
}
