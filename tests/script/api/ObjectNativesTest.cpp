/*
 * Tests the script natives for Object references against a real scene. ObjectStage builds two
 * scenes, set-up and bare objects, bone items, a light and recording-renderer geometries, and
 * binds references to them in the root table. Each test evaluates script calls through the
 * harness, compares their printed results, and then checks the C++ objects for the effects. The
 * cases cover defaults, references turning 'Deleted', the shared LOD bias, geometry reference
 * counts and static culling, and skin bone indices. Last, every manifest row for Object is called
 * with wrong arguments to pin its error text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/CapturedLog.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/PlainItem.h"
#include "../../support/ScriptHarness.h"
#include "resources/nGeometry.h"
#include "scene/nIRenderableSet.h"
#include "scene/nMLight.h"
#include "scene/nMObject.h"
#include "scene/nScene.h"
#include "script/base/ObjectType.h"
#include "video/testing/nRecordingRenderer.h"
#include "video/nRenderData.h"

using zztest::PlainItem;
using zztest::ScriptHarness;

namespace {

// A Geometry reference to a renderer geometry, by the shared address every
// reference of the kind carries.
void BindGeometry(ScriptHarness& h, const char* slot, nSharedObject* geometry)
{
    // Geometry is not bound through BindReference by kind: the reference is pushed by hand as
    // objectTypeGeometry and then bound from the stack.
    zztest::BindPushed(h, slot, PushNativeReference(h.Sq(), geometry, objectTypeGeometry, false));
}

// Two objects of a real scene, one set up for rendering, two bone items
// beside them, an item of another scene, two renderer geometries, and the
// references the natives meet, bound to root-table names.
struct ObjectStage
{
    ObjectStage()
    {
        scene = new nScene(h.vm);
        scene->AddRef();
        other = new nScene(h.vm);
        other->AddRef();
        object = Add(scene, new nMObject, "obj");
        // Only "obj" gets render data (with no geometry); "raw" is never set up, which is why
        // raw's geometry natives answer "No render data".
        object->RenderSetup(nullptr);
        raw = Add(scene, new nMObject, "raw");
        hip = Add(scene, new PlainItem("hip"), "hip");
        knee = Add(scene, new PlainItem("knee"), "knee");
        far = Add(other, new PlainItem("far"), "far");
        light = new nMLight;
        scene->AddItem(light, false);
        // hip sits at x = 1 and knee at x = 2, so BoneX prints 1 or 2 to tell which item fills a
        // skin slot.
        hip->GetItem()->SetPosition(nVector(1, 0, 0, 1));
        knee->GetItem()->SetPosition(nVector(2, 0, 0, 1));
        // The stage holds its own count on each geometry, released in the destructor, so tests
        // compare counts against a baseline taken after setup.
        first = renderer.NewGeometry("rock.nmg");
        first->AddRef();
        second = renderer.NewGeometry("tree.nmg");
        second->AddRef();
        // cpu is a plain nGeometry rather than a renderer geometry; bound as a Geometry, it draws
        // the "holds no render geometry" refusal.
        cpu = new nGeometry;
        cpu->AddRef();
        zztest::BindReference<objectTypeObject>(h, "o", object);
        zztest::BindReference<objectTypeObject>(h, "raw", raw);
        // onull and inull are references of the right kind holding null, which the natives tell
        // apart from the script's own null.
        zztest::BindReference<objectTypeObject>(h, "onull", nullptr);
        // An Object reference to a plain item passes the kind check and then fails the
        // item-to-object cast.
        zztest::BindReference<objectTypeObject>(h, "plainAsObject", hip);
        zztest::BindReference<objectTypeItem>(h, "hip", hip);
        zztest::BindReference<objectTypeItem>(h, "knee", knee);
        zztest::BindReference<objectTypeItem>(h, "far", far);
        zztest::BindReference<objectTypeItem>(h, "inull", nullptr);
        zztest::BindReference<objectTypeLight>(h, "l", light);
        BindGeometry(h, "g1", first);
        BindGeometry(h, "g2", second);
        BindGeometry(h, "gnull", nullptr);
        BindGeometry(h, "cpu", cpu);
        // ObjectSkinGetItem answers a reference to null for empty or out-of-range slots, which
        // BoneX prints as "none".
        h.Run("function Name(g) { return g.isNull() ? \"none\" : \"ref\"; }\n"
              "function BoneX(o, i) { local b = ObjectSkinGetItem(o, i);"
              " return b.isNull() ? \"none\" : ItemGetPosition(b).x; }\n");
    }
    // The scenes are released first and the VM is closed next; the geometries come last because
    // script references to them hold counts until the VM closes.
    ~ObjectStage()
    {
        nSharedObject::Release(scene);
        nSharedObject::Release(other);
        h.vm->Close();
        nSharedObject::Release(first);
        nSharedObject::Release(second);
        nSharedObject::Release(cpu);
    }
    // The stage holds counted pointers released once in the destructor, so a copy is not allowed.
    ObjectStage(const ObjectStage&) = delete;
    ObjectStage& operator=(const ObjectStage&) = delete;

    // Names the item, adds it to the scene, and returns it with its own type so the caller keeps
    // the subclass pointer.
    template <typename T>
    T* Add(nScene* into, T* item, const char* name)
    {
        item->SetName(nString(name));
        into->AddItem(item, false);
        return item;
    }

    // Views the scene's static culling as an nRenderableList so that tests can clear and read its
    // dirty flag.
    nRenderableList& StaticSet() { return *dynamic_cast<nRenderableList*>(scene->GetStaticCulling()); }
    // Reads a skin slot directly in C++ with no range check, so callers pass indices inside the
    // allocated skin.
    nItem* Bone(uint32_t index) { return object->GetSkin()->bones[index]; }

    ScriptHarness h;
    nScene* scene = nullptr;
    nScene* other = nullptr;
    nMObject* object = nullptr;
    nMObject* raw = nullptr;
    PlainItem* hip = nullptr;
    PlainItem* knee = nullptr;
    PlainItem* far = nullptr;
    nMLight* light = nullptr;
    nRecordingRenderer renderer;
    nRenderGeometry* first = nullptr;
    nRenderGeometry* second = nullptr;
    nGeometry* cpu = nullptr;
};

TEST(ObjectNatives, NewObjectReadsItsDefaults)
{
    ObjectStage s;
    zztest::RunCases(s.h, {
        {"ObjectGetItem(o).type()", std::to_string(objectTypeItem).c_str()},
        {"ObjectGetLODBias(o)", "0"},
        {"ObjectSkinGetItemCount(o)", "0"},
        // A reference to null, not the script's null.
        {"ObjectSkinGetItem(o, 0).isNull()", "true"},
        {"ObjectSkinGetItem(o, 0).type()", std::to_string(objectTypeItem).c_str()},
        // Set up without a geometry: the render data holds none.
        {"ObjectGetGeometry(o).isNull()", "true"},
        {"ObjectGetGeometry(o).type()", std::to_string(objectTypeGeometry).c_str()},
        {"ObjectGetGeometry(raw)", "error: No render data, have you setup this item render data?"},
    });
}

TEST(ObjectNatives, ItemOfAnObjectIsTheSameManagedObject)
{
    ObjectStage s;
    EXPECT_EQ(s.h.Eval("ItemSetPosition(ObjectGetItem(o), Vector(4, 5, 6))"), "null");
    EXPECT_EQ(s.object->GetItem()->GetPosition(), nVector(4, 5, 6, 1));
    s.h.Run("item <- ObjectGetItem(o);");
    // Deleting the object through its scene turns both o and the item reference taken from it into
    // 'Deleted'; the pointer is cleared so nothing later touches it.
    ASSERT_TRUE(s.scene->DeleteItem(s.object));
    s.object = nullptr;
    // Every native, the two that let a reference to null through included.
    zztest::RunCases(s.h, {
        {"ObjectGetLODBias(o)", "error: Native reference to 'Object' expected, got 'Deleted'"},
        {"ObjectSkinSetItem(o, 0, hip)", "error: Native reference to 'Object' expected, got 'Deleted'"},
        {"ObjectStopAllSkinMotion(o)", "error: Native reference to 'Object' expected, got 'Deleted'"},
        {"ObjectSetSkinMotionClockScale(o, 1.0)", "error: Native reference to 'Object' expected, got 'Deleted'"},
        {"ItemGetPosition(item)", "error: Native reference to 'Item' expected, got 'Deleted'"},
    });
}

// The LOD bias is static on nObject: a value set through one object reads back through any other.
TEST(ObjectNatives, LodBiasIsOneForEveryObject)
{
    ObjectStage s;
    EXPECT_EQ(s.h.Eval("ObjectSetLODBias(o, 12.5)"), "null");
    EXPECT_EQ(nObject::GetLODBias(), 12.5f);
    zztest::RunCases(s.h, {
        {"ObjectGetLODBias(raw)", "12.5"},
        {"ObjectSetLODBias(raw, -3)", "null"},
        {"ObjectGetLODBias(o)", "-3"},
    });
    // Restores the shared bias, since the refusal test at the end expects it to read 0.
    nObject::SetLODBias(0.0f);
}

TEST(ObjectNatives, GeometryIsHeldOnceAndReleasedWhenReplaced)
{
    ObjectStage s;
    // Baselines are taken here because the stage's AddRef and the bound references already hold
    // counts.
    const int32_t first = s.first->GetRefCount();
    const int32_t second = s.second->GetRefCount();
    EXPECT_EQ(s.h.Eval("ObjectSetGeometry(o, g1)"), "null");
    EXPECT_EQ(s.object->GetGeometry(), s.first);
    EXPECT_EQ(s.object->GetGeometryPath(), "rock.nmg");
    EXPECT_EQ(s.first->GetRefCount(), first + 1);
    // Setting it again holds it once.
    EXPECT_EQ(s.h.Eval("ObjectSetGeometry(o, g1)"), "null");
    EXPECT_EQ(s.first->GetRefCount(), first + 1);
    // A reference handed out holds its own count while the script keeps it.
    ASSERT_TRUE(s.h.Run("held <- ObjectGetGeometry(o);"));
    EXPECT_EQ(s.first->GetRefCount(), first + 2);
    ASSERT_TRUE(s.h.Run("held = null;"));
    EXPECT_EQ(s.first->GetRefCount(), first + 1);
    // Another releases the first.
    EXPECT_EQ(s.h.Eval("ObjectSetGeometry(o, g2)"), "null");
    // Replacing the geometry gives back the count taken on the first one: 1 + 0 returns to the
    // baseline.
    EXPECT_EQ(s.first->GetRefCount(), first);
    EXPECT_EQ(s.second->GetRefCount(), second + 1);
    EXPECT_EQ(s.object->GetGeometryPath(), "tree.nmg");
    // A reference to null leaves the object without geometry or name.
    EXPECT_EQ(s.h.Eval("ObjectSetGeometry(o, gnull)"), "null");
    EXPECT_EQ(s.object->GetGeometry(), nullptr);
    EXPECT_TRUE(s.object->GetGeometryPath().IsTextEmpty());
    EXPECT_EQ(s.second->GetRefCount(), second);
    EXPECT_EQ(s.h.Eval("Name(ObjectGetGeometry(o))"), "none");
}

TEST(ObjectNatives, GeometryOnlyTheObjectHoldsGoesWithIt)
{
    ObjectStage s;
    // The renderer's live-data count shows when a geometry is actually freed.
    const int live = nRecordingRenderer::GetLiveDataCount();
    // g3 gets no stage count, so once the script drops g3, only the object holds it.
    BindGeometry(s.h, "g3", s.renderer.NewGeometry("once.nmg"));
    ASSERT_TRUE(s.h.Run("ObjectSetGeometry(o, g3); g3 = null;"));
    EXPECT_EQ(nRecordingRenderer::GetLiveDataCount(), live + 1);
    // Replacing g3 drops the object's count, which was the last one, so the live count returns to
    // the baseline.
    ASSERT_TRUE(s.h.Run("ObjectSetGeometry(o, g1);"));
    EXPECT_EQ(nRecordingRenderer::GetLiveDataCount(), live);
}

TEST(ObjectNatives, RefusedGeometryCallsChangeNothing)
{
    ObjectStage s;
    ASSERT_TRUE(s.h.Run("ObjectSetGeometry(o, g1);"));
    // raw gets a path directly so the refused calls can be shown to leave it untouched.
    s.raw->SetGeometryPath("kept.nmg");
    // Baselines are taken after o already holds g1.
    const int32_t first = s.first->GetRefCount();
    const int32_t second = s.second->GetRefCount();
    zztest::RunCases(s.h, {
        {"ObjectSetGeometry(raw, g2)", "error: No render data, have you setup this item render data?"},
        {"ObjectSetGeometry(raw, gnull)", "error: No render data, have you setup this item render data?"},
        {"ObjectSetGeometry(o, cpu)", "error: Geometry reference holds no render geometry."},
        {"ObjectSetGeometry(o, hip)", "error: Native reference to 'Geometry' expected, got 'Item'"},
        {"ObjectSetGeometry(plainAsObject, g2)", "error: Invalid item cast, item is not an object."},
        {"ObjectSetGeometry(onull, g2)", "error: Object is null"},
    });
    EXPECT_EQ(s.raw->GetGeometry(), nullptr);
    EXPECT_EQ(s.raw->GetGeometryPath(), "kept.nmg");
    EXPECT_EQ(s.object->GetGeometry(), s.first);
    EXPECT_EQ(s.object->GetGeometryPath(), "rock.nmg");
    EXPECT_EQ(s.first->GetRefCount(), first);
    EXPECT_EQ(s.second->GetRefCount(), second);
}

TEST(ObjectNatives, NewGeometryOfAStaticObjectRebuildsTheStaticCulling)
{
    struct Row
    {
        bool isStatic;
        const char* call;
        bool rebuilt;
    };
    // Only a successful change on a static object dirties the static culling; this holds whether a
    // geometry is set or cleared.
    const Row rows[] = {
        {true, "ObjectSetGeometry(o, g2)", true},
        {true, "ObjectSetGeometry(o, gnull)", true},
        {false, "ObjectSetGeometry(o, g2)", false},
        // A refused call touches nothing.
        {true, "ObjectSetGeometry(raw, g2)", false},
    };
    for (const Row& row : rows)
    {
        ObjectStage s;
        ASSERT_TRUE(s.h.Run("ObjectSetGeometry(o, g1);"));
        s.scene->SetItemStatic(row.isStatic, s.object);
        // raw is made static too, so the refused row shows that the refusal, and not a non-static
        // object, keeps the set clean.
        s.scene->SetItemStatic(row.isStatic, s.raw);
        ASSERT_EQ(s.scene->GetStaticCulling()->Contains(s.object), row.isStatic);
        // The set-up call may already have dirtied the set, so it is cleared and only the row's
        // call can dirty it again.
        s.StaticSet().ClearDirty();
        s.h.Eval(row.call);
        EXPECT_EQ(s.StaticSet().IsDirty(), row.rebuilt) << row.call << " static " << row.isStatic;
    }
}

TEST(ObjectNatives, SkinBonesAreReadAndSetWithinTheSkin)
{
    ObjectStage s;
    // A skin of three slots, all empty at first, so BoneX starts as "none none none".
    ASSERT_TRUE(s.object->AllocateSkin(3));
    struct Row
    {
        const char* call;
        const char* result;
        const char* bones; // BoneX of 0, 1, 2 after the call
    };
    const Row rows[] = {
        {"ObjectSkinSetItem(o, 1, hip)", "null", "none 1 none"},
        {"ObjectSkinSetItem(o, 2, knee)", "null", "none 1 2"},
        // Index = count, and -1 taken as unsigned: no change, no error.
        {"ObjectSkinSetItem(o, 3, hip)", "null", "none 1 2"},
        {"ObjectSkinSetItem(o, -1, hip)", "null", "none 1 2"},
        {"ObjectSkinSetItem(o, 0xFFFFFFFF, hip)", "null", "none 1 2"},
        // The low 32 bits of 2^32 + 0.
        {"ObjectSkinSetItem(o, 4294967296, knee)", "null", "2 1 2"},
        // A reference to null empties the bone.
        {"ObjectSkinSetItem(o, 1, inull)", "null", "2 none 2"},
        {"ObjectSkinSetItem(o, 2.9, hip)", "error: parameter 2 has an invalid type 'float' ; expected: 'integer'",
         "2 none 2"},
    };
    // The bones column is cumulative: each row reads the skin as the rows before it left it.
    for (const Row& row : rows)
    {
        EXPECT_EQ(s.h.Eval(row.call), row.result) << row.call;
        EXPECT_EQ(s.h.Eval("BoneX(o, 0) + \" \" + BoneX(o, 1) + \" \" + BoneX(o, 2)"), row.bones) << row.call;
    }
    // Setting an item as a bone flags it FlagSkinBone.
    EXPECT_TRUE(s.knee->GetItem()->HasFlag(nItem::FlagSkinBone));
    // The getter truncates the same way: 4294967298 is 2^32 + 2, which is slot 2 and holds knee,
    // so it is not null; 3 and -1 are past the count and read null.
    zztest::RunCases(s.h, {
        {"ObjectSkinGetItemCount(o)", "3"},
        {"ObjectSkinGetItem(o, 3).isNull()", "true"},
        {"ObjectSkinGetItem(o, -1).isNull()", "true"},
        {"ObjectSkinGetItem(o, 4294967298).isNull()", "false"},
        {"ObjectSkinGetItem(o, 0).type()", std::to_string(objectTypeItem).c_str()},
        // An object without a skin reads none and takes none.
        {"ObjectSkinSetItem(raw, 0, hip)", "null"},
        {"ObjectSkinGetItem(raw, 0).isNull()", "true"},
    });
    // Setting a bone on an object with no skin does not create one.
    EXPECT_EQ(s.raw->GetSkin(), nullptr);
    // A bone leaving the scene leaves the skin.
    ASSERT_TRUE(s.scene->DeleteItem(s.knee));
    s.knee = nullptr;
    EXPECT_EQ(s.h.Eval("BoneX(o, 0) + \" \" + BoneX(o, 2)"), "none none");
}

TEST(ObjectNatives, BoneOfAnotherSceneIsRefused)
{
    ObjectStage s;
    ASSERT_TRUE(s.object->AllocateSkin(2));
    ASSERT_TRUE(s.h.Run("ObjectSkinSetItem(o, 0, hip);"));
    {
        // The log is scoped so that it counts only the two refusals; these answer null, not an
        // error.
        CapturedLog log;
        EXPECT_EQ(s.h.Eval("ObjectSkinSetItem(o, 0, far)"), "null");
        EXPECT_EQ(s.h.Eval("ObjectSkinSetItem(o, 1, far)"), "null");
        EXPECT_EQ(log.CountLines("[*] Bone item 'far' is not in this scene.\n"), 2);
    }
    // Slot 0 keeps hip and slot 1 stays empty: a refused bone changes nothing, flag included.
    EXPECT_EQ(s.Bone(0), s.hip->GetItem());
    EXPECT_EQ(s.Bone(1), nullptr);
    EXPECT_FALSE(s.far->GetItem()->HasFlag(nItem::FlagSkinBone));
    // The foreign item goes with its own scene's bookkeeping only: nothing
    // of it was kept to dangle.
    ASSERT_TRUE(s.other->DeleteItem(s.far));
    s.far = nullptr;
    EXPECT_EQ(s.h.Eval("BoneX(o, 0)"), "1");

    // An object that left its scene takes no bone of it either.
    ASSERT_TRUE(s.raw->AllocateSkin(1));
    // keep holds raw alive after its scene deletes it, so SetSkinBone can still be called on it
    // directly.
    nSharedPtr<nMObject> keep(s.raw);
    ASSERT_TRUE(s.scene->DeleteItem(s.raw));
    CapturedLog log;
    // Outside any scene, raw refuses hip, returning false and logging the same warning text as
    // above.
    EXPECT_FALSE(s.raw->SetSkinBone(0, s.hip->GetItem()));
    EXPECT_EQ(log.CountLines("[*] Bone item 'hip' is not in this scene.\n"), 1);
    EXPECT_EQ(s.raw->GetSkin()->bones[0], nullptr);
}

TEST(ObjectNatives, SkinMotionNativesOnlyCheckTheirArguments)
{
    ObjectStage s;
    ASSERT_TRUE(s.object->AllocateSkin(1));
    ASSERT_TRUE(s.h.Run("ObjectSkinSetItem(o, 0, hip);"));
    zztest::RunCases(s.h, {
        {"ObjectSetSkinMotion(o, \"walk\")", "null"},
        {"ObjectSetSkinMotion(onull, \"walk\")", "error: Object is null"},
        {"ObjectSetSkinMotion(o, 1)", "error: parameter 2 has an invalid type 'integer' ; expected: 'string'"},
        {"ObjectSetSkinMotionClockScale(o, 1)",
         "error: parameter 2 has an invalid type 'integer' ; expected: 'float'"},
        {"ObjectSetSkinMotionClockScale(o, 1.0)", "null"},
        // These two test the kind only.
        {"ObjectSetSkinMotionClockScale(onull, 1.0)", "null"},
        {"ObjectStopAllSkinMotion(onull)", "null"},
        {"ObjectStopAllSkinMotion(o)", "null"},
        {"ObjectStopAllSkinMotion(l)", "error: Native reference to 'Object' expected, got 'Light'"},
        {"ObjectSetSkinMotionClockScale(l, 1.0)", "error: Native reference to 'Object' expected, got 'Light'"},
    });
    EXPECT_EQ(s.Bone(0), s.hip->GetItem());
    // The bone count and bone are as set before, whatever the motion calls did.
    EXPECT_EQ(s.object->GetSkin()->boneCount, 1u);
}

using Row = zztest::ManifestRow;

// A value each entry accepts, the object first.
std::string Valid(const Row& row, size_t position)
{
    // Gives a value that passes the typemask for each argument: position 1 is always the object o,
    // "i" gets 0, "n" or "f" gets 1.5, "s" gets a string, and any other entry gets a reference (g1
    // for ObjectSetGeometry, hip otherwise).
    if (position == 1)
        return "o";
    const std::string& entry = row.entries[position];
    if (entry == "i")
        return "0";
    if (entry == "n" || entry == "f")
        return "1.5";
    if (entry == "s")
        return "\"walk\"";
    return row.name == "ObjectSetGeometry" ? "g1" : "hip";
}

// Builds a call of row with count arguments from Valid, with position wrong replaced by value.
std::string Call(const Row& row, size_t count, size_t wrong = 0, const std::string& value = "")
{
    return zztest::ManifestCall(row, count, Valid, wrong, value);
}

TEST(ObjectNatives, EveryRowRefusesWrongArgumentsWithItsText)
{
    ObjectStage s;
    ASSERT_TRUE(s.object->AllocateSkin(1));
    const std::vector<Row> rows = zztest::ManifestRows("Object", "ObjectIs");
    // Pins the row count at 11, so the checks here cover exactly the rows the manifest lists under
    // this prefix.
    ASSERT_EQ(rows.size(), 11u);
    for (const Row& row : rows)
    {
        const size_t count = row.entries.size();
        zztest::ExpectTypemaskRefusals(s.h, row, Valid);
        // The object's checks, in order; two natives test the kind only.
        const bool kindOnly = row.name == "ObjectSetSkinMotionClockScale" || row.name == "ObjectStopAllSkinMotion";
        const bool anyItem = kindOnly || row.name == "ObjectGetItem";
        const std::vector<std::pair<std::string, std::string>> objects = {
            {"Vector()", "error: invalid type tag"},
            {"CObject()", "error: Native reference to 'Object' expected, got 'Undefined'"},
            {"l", "error: Native reference to 'Object' expected, got 'Light'"},
            {"hip", "error: Native reference to 'Object' expected, got 'Item'"},
            {"onull", kindOnly ? "null" : "error: Object is null"},
            {"plainAsObject", anyItem ? "" : "error: Invalid item cast, item is not an object."},
        };
        for (const auto& [value, expected] : objects)
        {
            // An empty expectation marks a value that this row does not refuse, so it is skipped.
            if (expected.empty())
                continue;
            EXPECT_EQ(s.h.Eval(Call(row, count, 1, value)), expected) << row.name << " " << value;
        }
    }
    // No refused call changed the objects.
    EXPECT_EQ(s.object->GetGeometry(), nullptr);
    EXPECT_EQ(s.object->GetSkin()->bones[0], nullptr);
    EXPECT_EQ(nObject::GetLODBias(), 0.0f);
}

} // namespace
