/*
 * Tests the script natives for scene items through a script harness: each test builds an ItemStage
 * of bound items (g_a, g_b, g_c, a camera, a constraint, an object and others), runs script
 * expressions and compares the printed result or error text. The first group covers the order of
 * argument checks, how components are stored, world getters against scene updates, hierarchy
 * lookups and cycle repair, bounds per item kind, matrix round trips over every rotation order,
 * and very deep chains. The second group walks the Item manifest rows from ItemGetName to
 * ItemPhysicVehicleGetWheelMatrix. For each row it builds valid and wrong calls per argument kind,
 * then checks the refusals, the constraint and physics answers, and the answer on a deleted item.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../../support/PlainItem.h"
#include "../../support/ScriptHarness.h"
#include "../../support/ItemStage.h"
#include "../../support/NativeTestSupport.h"
#include "core/nMatrix4.h"
#include "scene/nMCamera.h"
#include "scene/nMConstraint.h"
#include "scene/nMObject.h"
#include "scene/nScene.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"
#include "video/nResourceFactories.h"

using zztest::PlainItem;
using zztest::ScriptHarness;

namespace {

using zztest::ItemStage;

// A loaded geometry as far as bounds go.
class BoxGeometry : public nRenderGeometry
{
public:
    // Reports success without building anything, so a test can fill boundsMin and boundsMax by
    // hand and attach the result to an object as its geometry.
    bool Setup(nRenderResourceFactory*, const nGeometry&) override { return true; }
};

// The cases fix the precedence of checks. Parameter count and script type come first, then the
// native class, then a null object, then a constraint's missing transform, and only then the
// remaining arguments. So a null item paired with a wrong second argument still reports "Object is
// null".
TEST(ItemNatives, ChecksRunInOrderWithExactMessages)
{
    ItemStage s;
    // A known position lets the last case show that none of the refused calls wrote to the item.
    s.a->GetItem()->SetPosition(nVector(1, 2, 3, 1));
    zztest::RunCases(s.h, {
        // The runtime's count and type checks come first.
        {"ItemGetPosition(g_a, 1)", "error: wrong number of parameters"},
        {"ItemSetPosition(g_null, 1)", "error: parameter 2 has an invalid type 'integer' ; expected: 'instance'"},
        {"ItemGetPosition(Vector())", "error: invalid type tag"},
        {"ItemGetPosition(g_asCamera)", "error: Native reference to 'Item' expected, got 'Camera'"},
        {"ItemGetPosition(g_null)", "error: Object is null"},
        // The item before the other arguments.
        {"ItemSetPosition(g_null, Matrix4())", "error: Object is null"},
        {"ItemSetPosition(g_a, Matrix4())", "error: Invalid instance type"},
        {"ItemSetMatrix(g_a, Vector())", "error: Invalid instance type"},
        {"ItemSetRotationMatrix(g_a, Matrix4())", "error: Invalid instance type"},
        {"ItemComputeMatrix(g_null)", "error: Object is null"},
        {"ItemComputeMinMax(g_a)", "null"},
        // A constraint has no transform to work on.
        {"ItemGetPosition(g_constraint)", "error: Item has no transform."},
        {"ItemSetParent(g_a, g_constraint)", "error: Item has no transform."},
        {"ItemSetParent(g_a, g_asCamera)", "error: Native reference to 'Item' expected, got 'Camera'"},
        {"ItemSetLink(g_a, g_asCamera)", "error: Native reference to 'Item' expected, got 'Camera'"},
        // The item and its transform before the second argument.
        {"ItemSetRotationMatrix(g_null, Matrix4())", "error: Object is null"},
        {"ItemSnapshotMatrix(g_constraint, Vector())", "error: Item has no transform."},
        {"ItemSetParent(g_constraint, g_a)", "error: Item has no transform."},
        {"ItemSetParent(g_null, g_asCamera)", "error: Object is null"},
        {"ItemGetChild(g_constraint, \"a\")", "error: Item has no transform."},
        // A failed check changed nothing.
        {"V(ItemGetPosition(g_a))", "1,2,3,1"},
    });
    // Gives a a parent first, so the refused relink below can be shown to leave the existing link
    // in place.
    s.a->GetItem()->SetParent(s.b->GetItem());
    EXPECT_EQ(s.h.Eval("ItemSetParent(g_a, g_constraint)"), "error: Item has no transform.");
    EXPECT_EQ(s.a->GetItem()->GetParent(), s.b->GetItem()) << "a refused parent must not unlink";
}

TEST(ItemNatives, ComponentsAreStoredWithUnitW)
{
    ItemStage s;
    // Position and pivot read back with w forced to 1, e.g. Vector(1,2,3,7) gives 1,2,3,1.
    // TranslateItem adds only xyz, giving 2,3,4. ScaleItem multiplies per component: (2,3,4) by
    // (0.5,2,-1) gives 1,6,-4. The quaternion's w also reads as 1, and RotateItem adds 0.5 to x,
    // giving 0.6. An order of 9 is accepted and leaves the stored angles alone. 0x100000005 reads
    // back as 5, its low 32 bits. ItemSetNoTarget clears only the flag; the target vector stays
    // stored.
    zztest::RunCases(s.h, {
        {"ItemSetPosition(g_a, Vector(1, 2, 3, 7))", "null"},
        {"V(ItemGetPosition(g_a))", "1,2,3,1"},
        {"TranslateItem(g_a, Vector(1, 1, 1, 5))", "null"},
        {"V(ItemGetPosition(g_a))", "2,3,4,1"},
        {"ItemSetScale(g_a, Vector(2, 3, 4, 0))", "null"},
        {"ScaleItem(g_a, Vector(0.5, 2, -1, 0))", "null"},
        {"V(ItemGetScale(g_a))", "1,6,-4,1"},
        {"ItemSetRotationQuaternion(g_a, Vector(0.1, 0.2, 0.3, 0.9))", "null"},
        {"V(ItemGetRotation(g_a))", "0.1,0.2,0.3,1"},
        {"RotateItem(g_a, Vector(0.5, 0, 0, 0))", "null"},
        {"V(ItemGetRotation(g_a))", "0.6,0.2,0.3,1"},
        {"ItemGetRotationOrder(g_a)", "4"},
        {"ItemSetRotationOrder(g_a, 9)", "null"},
        {"ItemGetRotationOrder(g_a)", "9"},
        {"V(ItemGetRotation(g_a))", "0.6,0.2,0.3,1"},
        {"ItemSetRotationOrder(g_a, 0x100000005)", "null"},
        {"ItemGetRotationOrder(g_a)", "5"},
        {"ItemSetPivot(g_b, Vector(4, 5, 6, 9))", "null"},
        {"V(ItemGetPivot(g_b))", "4,5,6,1"},
        {"ItemHasTarget(g_b)", "false"},
        {"ItemSetTarget(g_b, Vector(0, 0, 5))", "null"},
        {"ItemHasTarget(g_b)", "true"},
        {"ItemSetNoTarget(g_b)", "null"},
        {"ItemHasTarget(g_b)", "false"},
        {"V(ItemGetTarget(g_b))", "0,0,5,1"},
    });
}

// The world getters recompute at once, but the previous world position moves only when the scene
// updates.
TEST(ItemNatives, WorldGettersUpdateAndThePreviousPositionWaitsForTheScene)
{
    ItemStage s;
    // Settles the scene first, so the previous position still reads the origin after the move
    // below.
    s.scene->Update();
    // With b under a at (3,0,0) and b's local position (0,1,0), b's world position is 3,1,0. The
    // world matrix holds m03 of 3 and the local matrix 0. The inverse's m13 is -1, undoing b's own
    // local y offset.
    zztest::RunCases(s.h, {
        {"ItemSetPosition(g_a, Vector(3, 0, 0))", "null"},
        {"V(ItemGetWorldPosition(g_a))", "3,0,0,1"},
        {"V(ItemGetPreviousWorldPosition(g_a))", "0,0,0,1"},
        {"ItemSetParent(g_b, g_a)", "null"},
        {"ItemSetPosition(g_b, Vector(0, 1, 0))", "null"},
        {"V(ItemGetWorldPosition(g_b))", "3,1,0,1"},
        {"ItemGetMatrix(g_b).m03", "3"},
        {"ItemGetLocalMatrix(g_b).m03", "0"},
        {"ItemGetInverseMatrix(g_b).m13", "-1"},
        // A pivot that held a rotation loses it.
        {"ItemSetPivot(g_c, Vector(0, 0, 2))", "null"},
        {"ItemGetLocalMatrix(g_c).m00", "1"},
        {"V(ItemGetPivot(g_c))", "0,0,2,1"},
    });
    // A second update brings b's previous world position up to where it now stands.
    s.scene->Update();
    EXPECT_EQ(s.h.Eval("V(ItemGetPreviousWorldPosition(g_b))"), "3,1,0,1");
}

// Turning on position-only inheritance does not rebuild the cached matrix by itself, so m00 still
// shows the parent's scale of 2. Only the next component change makes it take effect. Afterwards
// m00 of 1 shows the parent's scale no longer reaches the child's axes. m03 of 2 shows the child's
// x of 1 is still carried through the parent's scale of 2.
TEST(ItemNatives, LinkOnlyPositionShowsAtTheNextRecomputation)
{
    ItemStage s;
    zztest::RunCases(s.h, {
        {"ItemSetParent(g_b, g_a)", "null"},
        {"ItemSetScale(g_a, Vector(2, 2, 2))", "null"},
        {"ItemSetPosition(g_b, Vector(1, 0, 0))", "null"},
        {"ItemGetMatrix(g_b).m00", "2"},
        {"ItemSetLinkInheritsPositionOnly(g_b, true)", "null"},
        {"ItemGetMatrix(g_b).m00", "2"},
        {"ItemSetPosition(g_b, Vector(1, 0, 0))", "null"},
        {"ItemGetMatrix(g_b).m00", "1"},
        {"ItemGetMatrix(g_b).m03", "2"},
    });
}

TEST(ItemNatives, HierarchyLookupsAndRepairs)
{
    ItemStage s;
    // An unparented item's parent is a reference object that differs from script null yet reports
    // isNull, and any native given it fails with "Object is null". Child lookup by name is case
    // sensitive, and the returned references write through to the bound items.
    zztest::RunCases(s.h, {
        {"ItemGetParent(g_a) == null", "false"},
        {"ItemGetParent(g_a).isNull()", "true"},
        {"ItemGetChild(g_a, \"b\").isNull()", "true"},
        {"ItemGetPosition(ItemGetParent(g_a))", "error: Object is null"},
        {"ItemSetParent(g_b, g_a)", "null"},
        {"ItemSetLink(g_c, g_a)", "null"},
        {"ItemGetChildList(g_a).map(@(i) ItemGetRotationOrder(i)).len()", "2"},
        {"ItemSetPosition(ItemGetChild(g_a, \"c\"), Vector(7, 0, 0))", "null"},
        {"ItemGetPosition(g_c).x", "7"},
        {"ItemGetPosition(ItemGetChild(g_a, \"C\"))", "error: Object is null"},
        {"ItemSetPosition(ItemGetParent(g_b), Vector(0, 9, 0))", "null"},
        {"ItemGetPosition(g_a).y", "9"},
        // A reference to null unlinks.
        {"ItemSetParent(g_c, g_null)", "null"},
        {"ItemGetChildList(g_a).len()", "1"},
    });
    // Children come in link order.
    s.c->GetItem()->SetParent(s.a->GetItem());
    // Relinking c appends it after b, so the list holds two again and index 1 is c.
    EXPECT_EQ(s.h.Eval("ItemGetChildList(g_a).len()"), "2");
    s.b->SetName(nString("first"));
    s.c->SetName(nString("second"));
    // Each mapped entry is a comparison result, so the length of 2 only shows both entries compare
    // against a named lookup without error.
    EXPECT_EQ(s.h.Eval("ItemGetChildList(g_a).map(@(i) ItemGetChild(g_a, \"second\") == i).len()"), "2");
    s.h.Run("ItemSetPosition(ItemGetChildList(g_a)[1], Vector(0, 0, 4));");
    EXPECT_FLOAT_EQ(s.c->GetItem()->GetPosition().z, 4.0f);

    // Parenting to a descendant repairs the chain instead of closing a
    // cycle: a -> b -> c, then a under c.
    s.c->GetItem()->SetParent(s.b->GetItem());
    // The repair detaches b, the link from a down to c, so a can hang under c. c keeps b as its
    // parent, and the call still returns null rather than an error.
    EXPECT_EQ(s.h.Eval("ItemSetParent(g_a, g_c)"), "null");
    EXPECT_EQ(s.a->GetItem()->GetParent(), s.c->GetItem());
    EXPECT_EQ(s.b->GetItem()->GetParent(), nullptr);
    EXPECT_EQ(s.c->GetItem()->GetParent(), s.b->GetItem());
    EXPECT_TRUE(s.h.log.HasLine("[*] Deadlock detected, link chain has been corrected.\n"));
    // Parenting an item to itself is refused with a log line and no script error, and the earlier
    // parent stays.
    EXPECT_EQ(s.h.Eval("ItemSetParent(g_a, g_a)"), "null");
    EXPECT_TRUE(s.h.log.HasLine("[!] Cannot parent item to itself.\n"));
    EXPECT_EQ(s.a->GetItem()->GetParent(), s.c->GetItem());
}

TEST(ItemNatives, BoundsPerKind)
{
    ItemStage s;
    s.camera->GetItem()->SetPosition(nVector(1, 2, 3, 1));
    s.object->GetItem()->SetPosition(nVector(4, 5, 6, 1));
    // A camera has a zero local and world box. ItemGetMinMax reads the stored world matrix, which
    // SetPosition does not refresh. Once ItemGetWorldPosition recomputes it, the box becomes the
    // point 1,2,3. An object with no geometry path answers its translation as a point box in all
    // three getters.
    zztest::RunCases(s.h, {
        {"B(ItemGetLocalMinMax(g_camera))", "0,0,0|0,0,0"},
        {"B(ItemGetWorldMinMax(g_camera))", "0,0,0|0,0,0"},
        // The camera's world matrix has not been refreshed since the move.
        {"B(ItemGetMinMax(g_camera))", "0,0,0|0,0,0"},
        {"V(ItemGetWorldPosition(g_camera))", "1,2,3,1"},
        {"B(ItemGetMinMax(g_camera))", "1,2,3|1,2,3"},
        {"B(ItemGetLocalMinMax(g_object))", "4,5,6|4,5,6"},
        {"B(ItemGetWorldMinMax(g_object))", "4,5,6|4,5,6"},
        {"B(ItemGetMinMax(g_object))", "4,5,6|4,5,6"},
    });
    // Once a geometry path is set, the local and world variants demand render data before anything
    // else.
    s.object->SetGeometryPath("@test/missing.nmg");
    zztest::RunCases(s.h, {
        {"ItemGetLocalMinMax(g_object)",
         "error: Object has no render data, you need to call ObjectRenderSetup() first."},
        {"ItemGetWorldMinMax(g_object)",
         "error: Object has no render data, you need to call ObjectRenderSetup() first."},
    });
    // Set up without a renderer factory: render data, but no geometry.
    nResourceFactories* factories = new nResourceFactories;
    // Holds a reference for the duration of the binding; the matching Release follows the cases.
    factories->AddRef();
    ASSERT_TRUE(zztest::BindReference<objectTypeResourceFactories>(s.h, "g_factories", factories));
    zztest::RunCases(s.h, {
        {"ItemRenderSetup(g_object, g_factories)", "null"},
        {"ItemGetLocalMinMax(g_object)",
         "error: Object has no render geometry, you need to call ObjectRenderSetup() first."},
        {"ItemGetWorldMinMax(g_object)",
         "error: Object has no render geometry, you need to call ObjectRenderSetup() first."},
        // Without geometry the object still has its world translation.
        {"B(ItemGetMinMax(g_object))", "4,5,6|4,5,6"},
    });
    factories->Release();
    // A box spanning ±1, ±2, ±3 about the object's origin at (4,5,6).
    nRenderGeometry* geometry = new BoxGeometry;
    geometry->boundsMin = nVector(-1, -2, -3, 1);
    geometry->boundsMax = nVector(1, 2, 3, 1);
    s.object->SetGeometry(geometry);
    s.object->GetItem()->SetRotation(nVector(0, 0, float(M_PI / 2), 1));
    // After the quarter turn the x extent is ±2 and the y extent ±1. The world box is therefore x
    // 2..6, y 4..6 and z 3..9. Truncating to hundredths absorbs the float error of the rotation.
    zztest::RunCases(s.h, {
        {"B(ItemGetLocalMinMax(g_object))", "-1,-2,-3|1,2,3"},
        // A quarter turn about z swaps the x and y extents.
        {"(function(m) { return [m.min.x, m.max.x, m.min.y, m.max.y, m.min.z, m.max.z].map(@(f) "
         "(f * 100).tointeger() / 100.0).reduce(@(p, q) p + \" \" + q); })(ItemGetWorldMinMax(g_object))",
         "2 6 4 6 3 9"},
    });
}

// Bounds are read without an update: under a parent that moved, every kind
// without geometry of its own answers where it stood at its last update.
TEST(ItemNatives, BoundsOfAPointAreTheStoredWorldTranslation)
{
    // Each kind gets a fresh stage, so moves made for one kind cannot leak into the next.
    for (const char* child : {"g_b", "g_camera", "g_light", "g_trigger", "g_emitter", "g_object"})
    {
        SCOPED_TRACE(child);
        ItemStage s;
        const std::string name(child);
        // Each child sits at local (0,1,0) under a at (5,0,0), so after the update its box is the
        // point 5,1,0. Reading a's world position refreshes a alone; the child keeps 5,1,0 until
        // its own world position is read, then it gives 7,1,0.
        zztest::RunCases(s.h, {
            {("ItemSetParent(" + name + ", g_a)").c_str(), "null"},
            {("ItemSetPosition(" + name + ", Vector(0, 1, 0))").c_str(), "null"},
            {"ItemSetPosition(g_a, Vector(5, 0, 0))", "null"},
        });
        s.scene->Update();
        zztest::RunCases(s.h, {
            {("B(ItemGetMinMax(" + name + "))").c_str(), "5,1,0|5,1,0"},
            {"ItemSetPosition(g_a, Vector(7, 0, 0))", "null"},
            {"V(ItemGetWorldPosition(g_a))", "7,0,0,1"},
            {("B(ItemGetMinMax(" + name + "))").c_str(), "5,1,0|5,1,0"},
            {("V(ItemGetWorldPosition(" + name + "))").c_str(), "7,1,0,1"},
            {("B(ItemGetMinMax(" + name + "))").c_str(), "7,1,0|7,1,0"},
        });
    }
}

TEST(ItemNatives, DeletedItemsAreRefusedByName)
{
    ItemStage s;
    s.b->GetItem()->SetParent(s.a->GetItem());
    // Takes a second script reference to b through the lookup, so both paths to the deleted item
    // are checked.
    s.h.Run("g_child <- ItemGetChild(g_a, \"b\");");
    ASSERT_TRUE(s.scene->DeleteItem(s.b));
    // Deletion reaches every reference: each reports the class 'Deleted', and a's child list drops
    // the item.
    zztest::RunCases(s.h, {
        {"ItemGetPosition(g_b)", "error: Native reference to 'Item' expected, got 'Deleted'"},
        {"ItemGetPosition(g_child)", "error: Native reference to 'Item' expected, got 'Deleted'"},
        {"ItemSetParent(g_a, g_b)", "error: Native reference to 'Item' expected, got 'Deleted'"},
        {"ItemGetChildList(g_a).len()", "0"},
    });
}

// Euler angles are unique only inside a range, so compare rotations by the
// matrices they give.
void ExpectNear(const nMatrix4& a, const nMatrix4& b, const char* what, int order)
{
    // Compares all 16 elements with a tolerance of 2e-4 and names the check and the rotation order
    // on failure.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], 2e-4f) << what << " element " << i << " order " << order;
}

TEST(ItemNatives, MatricesRoundTripOverEveryOrderWithPivotsAndParents)
{
    ItemStage s;
    // A fixed seed keeps the random placements the same on every run. The angles stay within ±1.4,
    // below a quarter turn.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> angle(-1.4f, 1.4f);
    std::uniform_real_distribution<float> offset(-5.0f, 5.0f);
    std::uniform_real_distribution<float> size(0.5f, 2.0f);
    nItem* parent = s.a->GetItem();
    nItem* item = s.b->GetItem();
    // b under a makes every world matrix below include the parent's transform.
    item->SetParent(parent);
    // Applies the components in a fixed order: position, rotation, scale, then pivot.
    s.h.Run("function Set(i, p, r, sc, pv) { ItemSetPosition(i, p); ItemSetRotation(i, r); ItemSetScale(i, sc); "
            "ItemSetPivot(i, pv); }\n");
    auto vec = [](float x, float y, float z) {
        return "Vector(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ")";
    };
    for (int order = 0; order <= 6; ++order)
    {
        for (int round = 0; round < 8; ++round)
        {
            const float z = order == 6 ? 0.0f : angle(random);
            const std::string place = vec(offset(random), offset(random), offset(random)) + ", " +
                                      vec(angle(random), angle(random), z) + ", " +
                                      vec(size(random), size(random), size(random)) + ", " +
                                      vec(offset(random), offset(random), offset(random));
            // a and b get the same order and the same components, so b's world matrix is a's local
            // transform applied twice.
            ASSERT_TRUE(s.h.Run("ItemSetRotationOrder(g_a, " + std::to_string(order) + "); ItemSetRotationOrder(g_b, " +
                                std::to_string(order) + "); Set(g_a, " + place + "); Set(g_b, " + place + ");"));
            const nMatrix4 world = item->GetMatrix();

            // Recording, moving away and restoring puts the item back.
            ASSERT_TRUE(s.h.Run("ItemRecordLocation(g_b); ItemSetPosition(g_b, Vector(9, 9, 9)); "
                                "ItemSetRotation(g_b, Vector(0.3, 0, 0));"));
            // The restore runs from C++ after the script recorded the location and moved b away.
            s.b->RestoreLocation();
            ExpectNear(item->GetMatrix(), world, "record/restore", order);

            // A snapshot of the world matrix leaves it unchanged.
            ASSERT_TRUE(s.h.Run("ItemSnapshotTransformation(g_b);"));
            // Marking the item dirty forces a rebuild from the stored components, so the
            // comparison checks those components, not a cached matrix.
            item->MarkDirty();
            ExpectNear(item->GetMatrix(), world, "snapshot", order);

            // Setting the matrix read back gives it again, through the
            // components too.
            ASSERT_TRUE(s.h.Run("ItemSetPosition(g_b, Vector(1, 1, 1)); ItemSetMatrix(g_b, ItemGetMatrix(g_a) * "
                                "ItemGetLocalMatrix(g_a));"));
            const nMatrix4 set = item->GetMatrix();
            item->MarkDirty();
            ExpectNear(item->GetMatrix(), set, "set matrix", order);
            // Snapshotting a's world matrix into b must leave b's rebuilt world matrix equal to
            // a's.
            ASSERT_TRUE(s.h.Run("ItemSnapshotMatrix(g_b, ItemGetMatrix(g_a));"));
            item->MarkDirty();
            ExpectNear(item->GetMatrix(), parent->GetMatrix(), "snapshot matrix", order);
        }
    }
}

TEST(ItemNatives, RotationMatrixIsStoredAsGiven)
{
    ItemStage s;
    // The rotation matrix getter carries the scale, so m00 reads 2 under a scale of 2. Setting m01
    // to -1 and m10 to 1 with zero diagonal terms stores a z rotation of π/2, printed as 1.5708.
    zztest::RunCases(s.h, {
        {"ItemSetScale(g_a, Vector(2, 2, 2))", "null"},
        {"ItemGetRotationMatrix(g_a).m00", "2"},
        {"(function() { local m = Matrix3(); m.m01 = -1; m.m10 = 1; m.m00 = 0; m.m11 = 0; "
         "ItemSetRotationMatrix(g_a, m); return ItemGetRotation(g_a).z; })()",
         "1.5708"},
    });
}

TEST(ItemNatives, ChainsDeeperThanTheStack)
{
    ItemStage s;
    // Each of the 100000 links sits at local y 1, so the leaf's world y is 100000. After a moves
    // to -5 it is 99995. The test expects these walks, the cycle repair and the final scene update
    // to finish at this depth.
    constexpr int kDepth = 100000;
    std::vector<PlainItem*> chain;
    chain.reserve(kDepth);
    nItem* parent = s.a->GetItem();
    for (int i = 0; i < kDepth; ++i)
    {
        PlainItem* item = new PlainItem("link");
        s.scene->AddItem(item, false);
        item->GetItem()->SetPosition(nVector(0, 1, 0, 1));
        item->GetItem()->SetParent(parent);
        parent = item->GetItem();
        chain.push_back(item);
    }
    s.Bind("g_leaf", chain.back(), objectTypeItem);
    s.Bind("g_top", chain.front(), objectTypeItem);
    EXPECT_EQ(s.h.Eval("ItemGetWorldPosition(g_leaf).y"), "100000");
    EXPECT_EQ(s.h.Eval("ItemSetPosition(g_a, Vector(0, -5, 0))"), "null");
    EXPECT_EQ(s.h.Eval("ItemGetWorldPosition(g_leaf).y"), "99995");
    // Relinking the chain's top under its own leaf repairs it.
    EXPECT_EQ(s.h.Eval("ItemSetParent(g_top, g_leaf)"), "null");
    // After the repair the top still has a parent, so the relink was made rather than refused.
    EXPECT_EQ(s.h.Eval("ItemGetParent(g_top).isNull()"), "false");
    s.scene->Update();
}

TEST(ItemNatives, ConstantsAndNullGeometry)
{
    ScriptHarness h;
    // Pins the values of constants and of the null geometry as scripts see them.
    RunCases(h, {
        {"RotationOrderDefault", "4"},
        {"PhysicModeRigidBody == PhysicModeDynamic", "true"},
        {"ItemTypeInstance", "6"},
        {"NullGeometry.type()", "38"},
        {"NullGeometry.isNull()", "true"},
    });
}

} // namespace

namespace {

// The natives past the transform family, in registration order.
std::vector<zztest::ManifestRow> RestOfTheFamily()
{
    std::vector<zztest::ManifestRow> rows;
    bool inside = false;
    for (zztest::ManifestRow& row : zztest::ManifestRows("Item"))
    {
        // Once set, inside stays true for every later row.
        inside = inside || row.name == "ItemGetName";
        // Decided before the move below, which would empty row.name.
        const bool last = row.name == "ItemPhysicVehicleGetWheelMatrix";
        if (inside)
            rows.push_back(std::move(row));
        if (last)
            break;
    }
    return rows;
}

// The class of value one argument slot expects, used to pick a valid value and a wrong one for it.
enum class ArgKind
{
    Item,
    Factories,
    Vector,
    Matrix3,
    Value,
};

// Slot 1 is always the item, and ItemCompare's slot 2 is a second item. Entries other than "x" are
// plain values. Among instance slots, ItemRenderSetup takes factories and two cases take a
// Matrix3; every other instance slot takes a Vector. For example, ItemSetInertiaTensorAndCom gives
// Matrix3 at slot 2 and Vector at slot 3.
ArgKind KindOf(const zztest::ManifestRow& row, size_t i)
{
    if (i == 1 || (row.name == "ItemCompare" && i == 2))
        return ArgKind::Item;
    if (row.entries[i] != "x")
        return ArgKind::Value;
    if (row.name == "ItemRenderSetup")
        return ArgKind::Factories;
    if (row.name == "ItemPhysicCharacterSetRotationMatrix" || (row.name == "ItemSetInertiaTensorAndCom" && i == 2))
        return ArgKind::Matrix3;
    return ArgKind::Vector;
}

// The item in slot 1 is the fresh g_item of the current row, and a second item is g_b. Plain
// values follow their entry letter: "i" gives 0, "n" 0.5, "s" a short string, "b" false, and any
// other letter 1.
std::string ValidArg(const zztest::ManifestRow& row, size_t i)
{
    switch (KindOf(row, i))
    {
    case ArgKind::Item: return i == 1 ? "g_item" : "g_b";
    case ArgKind::Factories: return "g_factories";
    case ArgKind::Vector: return "Vector(0, 1, 0)";
    case ArgKind::Matrix3: return "Matrix3()";
    case ArgKind::Value: break;
    }
    const std::string& entry = row.entries[i];
    if (entry == "i")
        return "0";
    if (entry == "n")
        return "0.5";
    if (entry == "s")
        return "\"k:\"";
    if (entry == "b")
        return "false";
    return "1";
}

// What a value of the wrong class gives at argument i, and the value.
std::pair<std::string, std::string> WrongArg(const zztest::ManifestRow& row, size_t i)
{
    switch (KindOf(row, i))
    {
    case ArgKind::Item: return {"g_asCamera", "Native reference to 'Item' expected, got 'Camera'"};
    case ArgKind::Factories: return {"g_a", "Native reference to 'ResourceFactories' expected, got 'Item'"};
    case ArgKind::Vector: return {"Matrix4()", "Invalid instance type"};
    case ArgKind::Matrix3: return {"Vector()", "Invalid instance type"};
    case ArgKind::Value: break;
    }
    return {};
}

// Builds a call with a valid value in every slot except slot wrong, which receives value.
std::string Call(const zztest::ManifestRow& row, size_t wrong = 0, const std::string& value = "")
{
    return zztest::ManifestCall(row, row.entries.size(), ValidArg, wrong, value);
}

// Natives that work on the item's part, which constraints lack.
const std::set<std::string> kPartNatives = {
    "ItemIsInvisible", "ItemSetInvisible", "ItemHierarchySetInvisible", "ItemGetOpacity",  "ItemGetAlpha",
    "ItemSetOpacity",  "ItemSetAlpha",     "ItemRegistrySetKey",        "ItemRegistryGetKey", "ItemRenderSetup",
};

// The physics natives that need no body.
const std::set<std::string> kBodyless = {
    "ItemPhysicGetFlag",           "ItemPhysicSetFlag",         "ItemGetMass",
    "ItemSetInertiaTensorAndCom",  "ItemGetPhysicPreviousPosition", "ItemSetPhysicPreviousPosition",
    "ItemPhysicSynchronizeCollision", "ItemCollided",           "ItemGetLinearAcceleration",
};

// Counts as physics any name containing one of the listed fragments, the single name
// ItemGetLinearAcceleration, or a name in kOthers.
bool IsPhysics(const std::string& name)
{
    static const std::set<std::string> kOthers = {"ItemWake", "ItemSleep", "ItemIsSleeping", "ItemCollided",
                                                  "ItemGetSpeed", "ItemGetMass", "ItemGetCenterOfMass"};
    return name.find("Physic") != std::string::npos || name.find("Damping") != std::string::npos ||
           name.find("Gravity") != std::string::npos || name.find("Velocity") != std::string::npos ||
           name.find("Apply") != std::string::npos || name.find("Inertia") != std::string::npos ||
           name == "ItemGetLinearAcceleration" || kOthers.count(name) != 0;
}

TEST(ItemNatives, EveryRowChecksItsArgumentsInOrder)
{
    ItemStage s;
    nResourceFactories* factories = new nResourceFactories;
    factories->AddRef();
    ASSERT_TRUE(zztest::BindReference<objectTypeResourceFactories>(s.h, "g_factories", factories));
    // A fresh item per row: the calls rename, flag and reset it.
    const std::vector<zztest::ManifestRow> rows = RestOfTheFamily();
    ASSERT_EQ(rows.size(), 96u);
    int bodies = 0;
    for (const zztest::ManifestRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new item bound as g_item each round; the round deletes it at the end.
        PlainItem* item = s.Add(new PlainItem("item"), "g_item");
        zztest::ExpectTypemaskRefusals(s.h, row, ValidArg);
        // ItemDerivedCastToItem accepts any kind of item, so the class and null checks on the item
        // are skipped for it.
        const bool anyKind = row.name == "ItemDerivedCastToItem";
        if (!anyKind)
        {
            EXPECT_EQ(s.h.Eval(Call(row, 1, "g_asCamera")), "error: Native reference to 'Item' expected, got 'Camera'");
            EXPECT_EQ(s.h.Eval(Call(row, 1, "g_null")), "error: Object is null");
        }
        // Each later slot in turn gets a value of the wrong class; plain-value slots are skipped.
        for (size_t i = 2; i < row.entries.size(); ++i)
        {
            const auto [value, text] = WrongArg(row, i);
            if (!value.empty())
            {
                EXPECT_EQ(s.h.Eval(Call(row, i, value)), "error: " + text) << i;
            }
        }
        // The item before its other arguments, and those before the body.
        if (row.entries.size() > 2 && !anyKind)
        {
            // A named copy: lambdas cannot capture structured bindings in C++20.
            const std::string value = WrongArg(row, 2).first;
            if (!value.empty())
            {
                // Puts a wrong value in slot 2 and null in slot 1, so the item must be checked
                // first.
                EXPECT_EQ(s.h.Eval(zztest::ManifestCall(row, row.entries.size(), [&](const zztest::ManifestRow& r,
                                                                                     size_t i) {
                              return i == 2 ? value : ValidArg(r, i);
                          }, 1, "g_null")),
                          "error: Object is null");
            }
        }
        const std::string onConstraint = s.h.Eval(Call(row, 1, "g_constraint"));
        if (kPartNatives.count(row.name))
            EXPECT_EQ(onConstraint, "error: Item has no transform.");
        else
            EXPECT_NE(onConstraint, "error: Item has no transform.");
        // The item's scene has no physics world, so no body.
        const std::string plain = s.h.Eval(Call(row));
        const bool needsBody = IsPhysics(row.name) && !kBodyless.count(row.name);
        bodies += needsBody ? 1 : 0;
        if (needsBody)
            EXPECT_EQ(plain, "error: No physics found, did you setup this item?");
        else
            EXPECT_EQ(plain.rfind("error: No physics", 0), std::string::npos) << plain;
        // A dead reference.
        ASSERT_TRUE(s.scene->DeleteItem(item));
        if (!anyKind)
        {
            // After deletion, every row except the cast must refuse the dead reference by the
            // class name 'Deleted'.
            EXPECT_EQ(s.h.Eval(Call(row)), "error: Native reference to 'Item' expected, got 'Deleted'");
        }
    }
    // Every native of the physics body and force families but the nine
    // that need no body.
    EXPECT_EQ(bodies, 29 + 23 - 9);
    factories->Release();
}

} // namespace
