/*
 * Checks the item natives that deal with identity: casts between item kinds and back, names,
 * flags, visibility over a hierarchy, opacity, priority, registry keys, skin-bone groups, geometry
 * and reset. Each test builds an ItemStage, whose items are bound to script slots. RunCases then
 * evaluates each script line and compares the printed result or error. C++ checks on the scene,
 * flags and reference counts run alongside, to show what a script reference holds or loses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../support/ItemStage.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/PlainItem.h"
#include "scene/nGroup.h"
#include "scene/nItem.h"
#include "scene/nObject.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"
#include "video/nRenderData.h"
#include "video/nResourceFactories.h"

using zztest::ItemStage;
using zztest::PlainItem;
using zztest::RunCases;

namespace {

// Each kind of item against each cast: the kind's own cast gives a reference
// of the kind's objectType, every other one its message.
TEST(ItemIdentityNatives, EveryKindAgainstEveryCast)
{
    ItemStage s;
    struct Cast
    {
        const char* native;
        const char* slot;
        int32_t type;
        const char* refusal;
    };
    // Each cast's slot names the one kind it accepts, so the loops below check all 42 pairs: 6
    // casts against 7 kinds, the constraint refused by every cast.
    const Cast casts[] = {
        {"ItemCastToCamera", "g_camera", objectTypeCamera, "Invalid item cast, item is not a camera."},
        {"ItemCastToObject", "g_object", objectTypeObject, "Invalid item cast, item is not an object."},
        {"ItemCastToLight", "g_light", objectTypeLight, "Invalid item cast, item is not a light."},
        {"ItemCastToTrigger", "g_trigger", objectTypeTrigger, "Invalid item cast, item is not a trigger."},
        {"ItemCastToEmitter", "g_emitter", objectTypeEmitter, "Invalid item cast, item is not a particle emitter."},
        {"ItemCastToInstance", "g_instance", objectTypeInstance, "Invalid item cast, item is not an instance."},
    };
    const char* kinds[] = {"g_camera", "g_object", "g_light", "g_trigger", "g_emitter", "g_instance", "g_constraint"};
    for (const Cast& cast : casts)
    {
        for (const char* kind : kinds)
        {
            const std::string call = std::string(cast.native) + "(" + kind + ")";
            // A match expects the kind's objectType as the printed type; a mismatch expects the
            // cast's refusal behind "error: ".
            const std::string expected =
                std::string(kind) == cast.slot ? std::to_string(cast.type) : std::string("error: ") + cast.refusal;
            EXPECT_EQ(s.h.Eval(call + ".type()"), expected) << call;
        }
        // The cast holds the same managed item.
        EXPECT_EQ(s.h.Eval(std::string("ItemCompare(ItemDerivedCastToItem(") + cast.native + "(" + cast.slot + ")), " +
                           cast.slot + ")"),
                  std::string(cast.type == objectTypeInstance ? "error: Object is null" : "true"))
            << cast.native;
    }
    // Kind references are kept apart from Item references: the Item natives refuse them and name
    // the kind, so a script must derive back to an Item first.
    RunCases(s.h, {
        // A plain item of the object type has no object part, but the cast
        // goes by type.
        {"ItemCastToObject(g_a).type()", "28"},
        {"ItemGetType(g_camera)", "1"},
        {"ItemGetType(g_object)", "2"},
        {"ItemGetType(g_light)", "3"},
        {"ItemGetType(g_trigger)", "4"},
        {"ItemGetType(g_emitter)", "5"},
        {"ItemGetType(g_instance)", "6"},
        {"ItemGetType(g_constraint)", "8"},
        // Kind references reach their natives and are refused by the Item
        // natives.
        {"CameraGetFov(ItemCastToCamera(g_camera)) > 0", "true"},
        {"ItemGetPosition(ItemCastToCamera(g_camera))", "error: Native reference to 'Item' expected, got 'Camera'"},
        {"ItemGetName(ItemCastToLight(g_light))", "error: Native reference to 'Item' expected, got 'Light'"},
    });
}

TEST(ItemIdentityNatives, DerivedCastsByObjectType)
{
    ItemStage s;
    // Binding takes a raw pointer and a type, so a null can be bound as a camera reference.
    s.Bind("g_nullCamera", nullptr, objectTypeCamera);
    s.Bind("g_asInstance", s.instance, objectTypeInstance);
    s.Bind("g_asConstraint", s.constraint, objectTypeConstraint);
    s.Bind("g_asLight", s.light, objectTypeLight);
    ASSERT_TRUE(zztest::BindReference<objectTypeScene3d>(s.h, "g_scene", s.scene));
    // Deriving gives an Item reference even from a null camera. Kinds without a derived path give
    // a null reference rather than an error, while a value that is no native reference at all
    // fails.
    RunCases(s.h, {
        {"ItemDerivedCastToItem(g_asCamera).type()", "26"},
        {"ItemCompare(ItemDerivedCastToItem(g_asCamera), g_camera)", "true"},
        {"ItemCompare(ItemDerivedCastToItem(g_asLight), g_light)", "true"},
        {"ItemCompare(ItemDerivedCastToItem(g_a), g_a)", "true"},
        // Null stays null, without a failure.
        {"ItemDerivedCastToItem(g_nullCamera).isNull()", "true"},
        {"ItemDerivedCastToItem(g_nullCamera).type()", "26"},
        // Unlisted kinds, instances included, give a reference to null.
        {"ItemDerivedCastToItem(g_asInstance).isNull()", "true"},
        {"ItemDerivedCastToItem(g_asConstraint).isNull()", "true"},
        {"ItemDerivedCastToItem(g_scene).isNull()", "true"},
        {"ItemDerivedCastToItem(Vector())", "error: invalid type tag"},
    });
}

TEST(ItemIdentityNatives, CastsDieWithTheirItem)
{
    ItemStage s;
    // Both references are taken before the light is deleted.
    ASSERT_TRUE(s.h.Run("g_light2 <- ItemCastToLight(g_light); g_item2 <- ItemDerivedCastToItem(g_light2);"));
    ASSERT_TRUE(s.scene->DeleteItem(s.light));
    // After the deletion both references print the same type value, while the Item natives name
    // them Deleted; deriving from the deleted light gives null.
    RunCases(s.h, {
        {"g_light2.type()", "1"},
        {"g_item2.type()", "1"},
        {"ItemGetName(g_item2)", "error: Native reference to 'Item' expected, got 'Deleted'"},
        {"ItemDerivedCastToItem(g_light2).isNull()", "true"},
    });
}

TEST(ItemIdentityNatives, NamesComparesAndPrints)
{
    ItemStage s;
    s.a->SetUid(12);
    // An unnamed camera reads back as null. Comparing with a null or with a kind reference raises
    // an error instead of giving false.
    RunCases(s.h, {
        {"ItemGetName(g_a)", "a"},
        {"ItemGetName(g_camera)", "null"},
        {"ItemCompare(g_a, ItemDerivedCastToItem(g_a))", "true"},
        {"ItemCompare(g_a, g_b)", "false"},
        {"ItemCompare(g_a, g_null)", "error: Object is null"},
        {"ItemCompare(g_a, g_asCamera)", "error: Native reference to 'Item' expected, got 'Camera'"},
        {"ItemSetName(g_a, \"box\")", "null"},
        {"ItemPrint(g_a)", "null"},
        // A name is text, never a format.
        {"ItemSetName(g_c, \"%s%n\")", "null"},
        {"ItemGetName(g_c)", "%s%n"},
        {"ItemPrint(g_c)", "null"},
    });
    EXPECT_TRUE(s.h.log.HasLine("Item: box (Uid = 12).\n"));
    EXPECT_TRUE(s.h.log.Has("Item: %s%n (Uid = ")) << "the name is printed as text";
    // The scene's name index follows: the old name misses, the new one
    // finds, and of two items with one name the first added wins.
    EXPECT_EQ(s.scene->FindItem(nullptr, "a"), nullptr);
    EXPECT_EQ(s.scene->FindItem(nullptr, "box"), s.a);
    // b also takes the name box, but the lookup keeps a, which was added first. Once a is renamed
    // again, box finds b.
    EXPECT_EQ(s.h.Eval("ItemSetName(g_b, \"box\")"), "null");
    EXPECT_EQ(s.scene->FindItem(nullptr, "box"), s.a);
    EXPECT_EQ(s.h.Eval("ItemSetName(g_a, \"crate\")"), "null");
    EXPECT_EQ(s.scene->FindItem(nullptr, "box"), s.b);
}

TEST(ItemIdentityNatives, FlagsAreWrittenDirectly)
{
    ItemStage s;
    // Flags start at 32, and clearing 0x20 makes the item inactive. Writing 0x100000003 keeps its
    // low 32 bits, 3. 0xFFFFFFFF reads back unsigned as 4294967295, and clearing 1 leaves 254 in
    // the low byte.
    RunCases(s.h, {
        {"ItemGetFlags(g_a)", "32"},
        {"ItemIsActive(g_a)", "true"},
        {"ItemSetFlags(g_a, 0x20, false)", "null"},
        {"ItemIsActive(g_a)", "false"},
        {"ItemGetFlags(g_a)", "0"},
        // Any bits, the low 32 of the script's integer.
        {"ItemSetFlags(g_a, 0x100000003, true)", "null"},
        {"ItemGetFlags(g_a)", "3"},
        {"ItemSetFlags(g_a, 0xFFFFFFFF, true)", "null"},
        {"ItemGetFlags(g_a)", "4294967295"},
        {"ItemSetFlags(g_a, 1, false)", "null"},
        {"ItemGetFlags(g_a) & 0xFF", "254"},
        // The constraint has no part, but flags are the managed item's.
        {"ItemSetFlags(g_constraint, 0x20, false)", "null"},
        {"ItemIsActive(g_constraint)", "false"},
    });
    // The flags now hold 0xFFFFFFFE, and the named flags read from those same bits.
    EXPECT_FALSE(s.a->HasFlag(nMItem::ItemFlagBillboard));
    EXPECT_TRUE(s.a->HasFlag(nMItem::ItemFlagSolveOverlap));
}

TEST(ItemIdentityNatives, VisibilityOfOneItemOrAHierarchy)
{
    ItemStage s;
    // a is the parent of b, and b is the parent of c.
    s.b->GetItem()->SetParent(s.a->GetItem());
    s.c->GetItem()->SetParent(s.b->GetItem());
    // Hiding a alone leaves b visible, and hiding from b reaches c. Clearing from a clears all
    // three, so the sum of the three flags is 0.
    RunCases(s.h, {
        {"ItemIsInvisible(g_a)", "false"},
        {"ItemSetInvisible(g_a, true)", "null"},
        {"ItemIsInvisible(g_a)", "true"},
        {"ItemIsInvisible(g_b)", "false"},
        {"ItemHierarchySetInvisible(g_b, true)", "null"},
        {"ItemIsInvisible(g_c)", "true"},
        {"ItemHierarchySetInvisible(g_a, false)", "null"},
        {"[ItemIsInvisible(g_a), ItemIsInvisible(g_b), ItemIsInvisible(g_c)].map(@(f) f ? 1 : 0).reduce(@(p, q) p + q)",
         "0"},
        // Constraints have no part to hide.
        {"ItemIsInvisible(g_constraint)", "error: Item has no transform."},
        {"ItemSetInvisible(g_constraint, true)", "error: Item has no transform."},
        {"ItemHierarchySetInvisible(g_constraint, true)", "error: Item has no transform."},
    });
}

// A chain deeper than any call stack takes: the walk keeps its own.
TEST(ItemIdentityNatives, HierarchyVisibilityWalksChainsDeeperThanTheStack)
{
    ItemStage s;
    constexpr int kDepth = 100000;
    nItem* parent = s.a->GetItem();
    std::vector<PlainItem*> chain;
    for (int i = 0; i < kDepth; ++i)
    {
        PlainItem* item = new PlainItem("link");
        s.scene->AddItem(item, false);
        item->GetItem()->SetParent(parent);
        parent = item->GetItem();
        chain.push_back(item);
    }
    // A side branch after the chain: reached too.
    s.b->GetItem()->SetParent(s.a->GetItem());
    EXPECT_EQ(s.h.Eval("ItemHierarchySetInvisible(g_a, true)"), "null");
    EXPECT_TRUE(chain.back()->GetItem()->HasFlag(nItem::FlagInvisible));
    // The middle link is reached as well as the last one.
    EXPECT_TRUE(chain[kDepth / 2]->GetItem()->HasFlag(nItem::FlagInvisible));
    EXPECT_TRUE(s.b->GetItem()->HasFlag(nItem::FlagInvisible));
    // c has no parent here, so the walk from a never reaches it.
    EXPECT_FALSE(s.c->GetItem()->HasFlag(nItem::FlagInvisible));
}

TEST(ItemIdentityNatives, OpacityIsClampedAndANaNChangesNothing)
{
    ItemStage s;
    // Opacity is held within 0 to 1: 1.5 reads 1 and -2 reads 0. Alpha and opacity share one
    // value, and a NaN leaves 0.25 in place.
    RunCases(s.h, {
        {"ItemGetOpacity(g_a)", "1"},
        {"ItemSetOpacity(g_a, 1.5)", "null"},
        {"ItemGetAlpha(g_a)", "1"},
        {"ItemSetAlpha(g_a, -2)", "null"},
        {"ItemGetOpacity(g_a)", "0"},
        {"ItemSetOpacity(g_a, 0.25)", "null"},
        {"ItemSetOpacity(g_a, 0.0 / 0.0)", "null"},
        {"ItemGetOpacity(g_a)", "0.25"},
        {"ItemGetOpacity(g_constraint)", "error: Item has no transform."},
        {"ItemSetOpacity(g_constraint, 0.5)", "error: Item has no transform."},
        {"ItemGetAlpha(g_constraint)", "error: Item has no transform."},
    });
}

TEST(ItemIdentityNatives, PriorityKeepsItsValueOnANaN)
{
    ItemStage s;
    RunCases(s.h, {
        {"ItemSetPriority(g_light, 2)", "null"},
        {"ItemSetPriority(g_light, 0.0 / 0.0)", "null"},
    });
    // The NaN write left the earlier value, 2.
    EXPECT_FLOAT_EQ(s.light->GetPriority(), 2.0f);
}

TEST(ItemIdentityNatives, RegistryKeysPerValueType)
{
    ItemStage s;
    // Each write replaces the key's value and type, and a missing key reads -1. 1 << 40 keeps its
    // low 32 bits, all zero, and 0xFFFFFFFF reads back as -1, a signed 32-bit value. An
    // unsupported value still leaves the key, empty, so it reads -1 before the call fails.
    RunCases(s.h, {
        {"ItemRegistryGetKey(g_a, \"A:B;\")", "-1"},
        {"ItemRegistrySetKey(g_a, \"A:B;\", 3)", "null"},
        {"ItemRegistryGetKey(g_a, \"A:B;\")", "3"},
        {"ItemRegistrySetKey(g_a, \"A:B;\", 2.5)", "null"},
        {"ItemRegistryGetKey(g_a, \"A:B;\")", "2.5"},
        {"ItemRegistrySetKey(g_a, \"A:B;\", true)", "null"},
        {"ItemRegistryGetKey(g_a, \"A:B;\")", "true"},
        {"ItemRegistrySetKey(g_a, \"A:B;\", \"hi\")", "null"},
        {"ItemRegistryGetKey(g_a, \"A:B;\")", "hi"},
        // Integers keep their low 32 bits.
        {"ItemRegistrySetKey(g_a, \"A:C;\", 1 << 40)", "null"},
        {"ItemRegistryGetKey(g_a, \"A:C;\")", "0"},
        {"ItemRegistrySetKey(g_a, \"A:C;\", 0xFFFFFFFF)", "null"},
        {"ItemRegistryGetKey(g_a, \"A:C;\")", "-1"},
        // Unsupported values set the key, empty, and then fail.
        {"ItemRegistrySetKey(g_a, \"A:B;\", {})", "error: Binding internal error (argument)"},
        {"ItemRegistryGetKey(g_a, \"A:B;\")", "-1"},
        {"ItemRegistrySetKey(g_a, \"A:D;\", null)", "error: Binding internal error (argument)"},
        {"ItemRegistryGetKey(g_b, \"A:B;\")", "-1"},
        {"ItemRegistrySetKey(g_constraint, \"A:B;\", 1)", "error: Item has no transform."},
        {"ItemRegistryGetKey(g_constraint, \"A:B;\")", "error: Item has no transform."},
    });
    // A:D; was created by the failing null write.
    EXPECT_NE(s.a->GetItem()->GetRegistry().GetTag("A:D;"), nullptr);
}

// Reads a root-table slot and takes the group pointer from its native reference; if the slot is
// missing, object stays null. On success the value and then the root table are popped, leaving the
// stack as it was.
nGroup* GroupAt(zztest::ScriptHarness& h, const char* slot)
{
    HSQUIRRELVM v = h.Sq();
    sq_pushroottable(v);
    sq_pushstring(v, slot, -1);
    void* object = nullptr;
    if (SQ_SUCCEEDED(sq_get(v, -2)))
    {
        GetNativeReference(v, -1, objectTypeGroup, &object);
        sq_pop(v, 1);
    }
    sq_pop(v, 1);
    // The stored pointer is read as nSharedObject first and only then cast down to nGroup.
    return static_cast<nGroup*>(static_cast<nSharedObject*>(object));
}

TEST(ItemIdentityNatives, SkinBoneGroupsListTheBonesInSkinOrder)
{
    ItemStage s;
    s.camera->SetName(nString("cam"));
    // A named camera's message carries its name, while the unnamed light gets the short form; an
    // object without a skin gets its own message.
    RunCases(s.h, {
        {"ItemGetSkinBoneItemsGroup(g_camera)", "error: Item 'cam' is not an object."},
        {"ItemGetSkinBoneItemsGroup(g_light)", "error: Item is not an object."},
        {"ItemGetSkinBoneItemsGroup(g_object)", "error: Object has no skin."},
    });
    s.object->SetName(nString("body"));
    EXPECT_EQ(s.h.Eval("ItemGetSkinBoneItemsGroup(g_object)"), "error: Object 'body' has no skin.");
    // Three slots with the middle one empty, so the group lists c then a, in slot order.
    ASSERT_TRUE(s.object->AllocateSkin(3));
    ASSERT_TRUE(s.object->SetSkinBone(0, s.c->GetItem()));
    ASSERT_TRUE(s.object->SetSkinBone(2, s.a->GetItem()));
    ASSERT_TRUE(s.h.Run("g_group <- ItemGetSkinBoneItemsGroup(g_object);"));
    EXPECT_EQ(s.h.Eval("g_group.type()"), "25");
    nGroup* group = GroupAt(s.h, "g_group");
    ASSERT_NE(group, nullptr);
    const auto* first = group->GetMembers().GetHead();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value, s.c);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->value, s.a);
    EXPECT_EQ(first->next->next, nullptr) << "the empty slot is skipped";
    // The script owns the group: releasing the reference frees it while the
    // bones live on.
    EXPECT_EQ(group->GetRefCount(), 1);
    ASSERT_TRUE(s.h.Run("g_group <- null;"));
    EXPECT_EQ(s.h.Eval("ItemGetName(g_c)"), "c");
}

// A render geometry as the renderer would have loaded it.
class LoadedGeometry : public nRenderGeometry
{
public:
    // Setup always reports success, so the geometry counts as loaded without a device.
    bool Setup(nRenderResourceFactory*, const nGeometry&) override { return true; }
};

TEST(ItemIdentityNatives, GeometryBeforeAndAfterRenderSetup)
{
    ItemStage s;
    // One count is taken here and dropped at the end, around the counts the script takes.
    nResourceFactories* factories = new nResourceFactories;
    factories->AddRef();
    ASSERT_TRUE(zztest::BindReference<objectTypeResourceFactories>(s.h, "g_factories", factories));
    // After render set-up the object's geometry is still null, but ItemGetGeometry now gives a
    // typed null reference instead of an error.
    RunCases(s.h, {
        {"ItemGetGeometry(g_camera)", "error: Item is not an object, cannot get geometry"},
        {"ItemGetGeometry(g_a)", "error: Item is not an object, cannot get geometry"},
        {"ItemGetGeometry(g_object)",
         "error: Object has no render data, you need to call ObjectRenderSetup() first."},
        {"ItemRenderSetup(g_object, g_a)", "error: Native reference to 'ResourceFactories' expected, got 'Item'"},
        {"ItemRenderSetup(g_constraint, g_factories)", "error: Item has no transform."},
        {"ItemRenderSetup(g_object, g_factories)", "null"},
        {"ItemGetGeometry(g_object).isNull()", "true"},
        {"ItemGetGeometry(g_object).type()", "38"},
    });
    nRenderGeometry* geometry = new LoadedGeometry;
    geometry->AddRef();
    s.object->SetGeometry(geometry);
    // Counting before and after shows that the script reference adds one count.
    const int32_t before = geometry->GetRefCount();
    ASSERT_TRUE(s.h.Run("g_geometry <- ItemGetGeometry(g_object);"));
    EXPECT_EQ(s.h.Eval("g_geometry.isNull()"), "false");
    EXPECT_EQ(geometry->GetRefCount(), before + 1) << "the reference holds a count";
    s.object->SetGeometry(nullptr);
    ASSERT_TRUE(s.h.Run("g_geometry <- null;"));
    // Once the object and the script drop it, only this test's own count remains.
    EXPECT_EQ(geometry->GetRefCount(), 1);
    geometry->Release();
    factories->Release();
}

TEST(ItemIdentityNatives, ResetTellsTheItemAndSurvivesItsDeletion)
{
    ItemStage s;
    // An event handler that deletes the item it is told about.
    struct Deleting : nIItemEvent
    {
        // The handler deletes the item it is told about, from inside the reset.
        void OnReset(nMItem* item) override
        {
            ++resets;
            item->GetScene()->DeleteItem(item);
        }
        int resets = 0;
    };
    Deleting* handler = new Deleting;
    s.b->SetEvent(handler);
    EXPECT_EQ(s.h.Eval("ItemReset(g_b)"), "null");
    // The native returned null although the item was deleted during the call. The reference now
    // reads Deleted, and resetting another item still works.
    EXPECT_EQ(s.h.Eval("ItemGetName(g_b)"), "error: Native reference to 'Item' expected, got 'Deleted'");
    EXPECT_EQ(s.h.Eval("ItemReset(g_a)"), "null");
}

} // namespace
