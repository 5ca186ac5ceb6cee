/*
 * Checks nItem's transforms and its parent hierarchy. The transform tests cover each rotation
 * order; the local matrix built from offset, scale, rotation and translation; world and inverse
 * matrices through parents; look-at targets; position-only links; setting matrices directly; and
 * quaternion input. The hierarchy tests cover refusing and repairing parent cycles, child order,
 * which items a change marks dirty, and marks made from another thread. They also check that large
 * or very deep hierarchies are walked without recursion. Reference rotations are written out by
 * hand (Rx, Ry, Rz, Mul) so the library's results are compared against independent matrices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "SceneTestSupport.h"
#include "scene/nItem.h"
#include "../support/CapturedLog.h"
#include "../support/TestNumbers.h"

namespace {

using scenetest::ExpectMatrixNear;
using scenetest::ExpectVectorNear;


// Rotations about one axis written out by hand, independent of the maths
// library's own builders.
nMatrix3 Rx(float a)
{
    // Only the four entries that change are set, so this relies on a default nMatrix3 being the
    // identity, as the identity cases below also assume.
    nMatrix3 m;
    m(1, 1) = std::cos(a), m(1, 2) = -std::sin(a);
    m(2, 1) = std::sin(a), m(2, 2) = std::cos(a);
    return m;
}
nMatrix3 Ry(float a)
{
    nMatrix3 m;
    m(0, 0) = std::cos(a), m(0, 2) = std::sin(a);
    m(2, 0) = -std::sin(a), m(2, 2) = std::cos(a);
    return m;
}
nMatrix3 Rz(float a)
{
    nMatrix3 m;
    m(0, 0) = std::cos(a), m(0, 1) = -std::sin(a);
    m(1, 0) = std::sin(a), m(1, 1) = std::cos(a);
    return m;
}

// Row-by-column product a × b. Applied to column vectors, b acts first.
nMatrix3 Mul(const nMatrix3& a, const nMatrix3& b)
{
    nMatrix3 out;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            float s = 0.0f;
            for (int k = 0; k < 3; ++k)
                s += a(r, k) * b(k, c);
            out(r, c) = s;
        }
    return out;
}

struct OrderCase
{
    int32_t order;
    nMatrix3 (*expected)(float x, float y, float z);
};

// Each expected matrix applies the rightmost rotation first: order 0 is X, then Y, then Z. Order 6
// ignores z, and orders 7 and -1 expect the identity whatever the angles.
const OrderCase kOrders[] = {
    {0, [](float x, float y, float z) { return Mul(Mul(Rz(z), Ry(y)), Rx(x)); }},
    {1, [](float x, float y, float z) { return Mul(Mul(Ry(y), Rz(z)), Rx(x)); }},
    {2, [](float x, float y, float z) { return Mul(Mul(Rz(z), Rx(x)), Ry(y)); }},
    {3, [](float x, float y, float z) { return Mul(Mul(Rx(x), Rz(z)), Ry(y)); }},
    {4, [](float x, float y, float z) { return Mul(Mul(Ry(y), Rx(x)), Rz(z)); }},
    {5, [](float x, float y, float z) { return Mul(Mul(Rx(x), Ry(y)), Rz(z)); }},
    {6, [](float x, float y, float) { return Mul(Rx(x), Ry(y)); }},
    {7, [](float, float, float) { return nMatrix3(); }},
    {-1, [](float, float, float) { return nMatrix3(); }},
};

TEST(ItemTransform, RotationOrdersComposeAsNamed)
{
    // Three different, nonzero angles, so every order yields a distinct matrix.
    const float x = 0.3f, y = -0.7f, z = 1.1f;
    for (const OrderCase& c : kOrders)
    {
        SCOPED_TRACE(c.order);
        nItem item;
        item.SetRotationOrder(c.order);
        item.SetRotation(nVector(x, y, z));
        scenetest::ExpectMatrix3Near(item.GetRotationMatrix(), c.expected(x, y, z), 1e-5f);
        // The world matrix carries the same rotation.
        scenetest::ExpectMatrix3Near(nMatrix3::FromMatrix4(item.GetMatrix()), c.expected(x, y, z), 1e-5f);
    }
}

TEST(ItemTransform, ChangingOnlyTheOrderKeepsTheRotationMatrix)
{
    nItem item;
    item.SetRotation(nVector(0.3f, 0.2f, 0.1f));
    const nMatrix3 before = item.GetRotationMatrix();
    // Changing only the order does not recompute the matrix; the new order takes effect at the
    // next SetRotation.
    item.SetRotationOrder(nRotationZYX);
    scenetest::ExpectMatrix3Near(item.GetRotationMatrix(), before, 0.0f);
    item.SetRotation(nVector(0.3f, 0.2f, 0.1f));
    scenetest::ExpectMatrix3Near(item.GetRotationMatrix(), Mul(Mul(Rz(0.1f), Ry(0.2f)), Rx(0.3f)), 1e-5f);
}

TEST(ItemTransform, LocalMatrixAppliesOffsetScaleRotationTranslation)
{
    nItem item;
    EXPECT_EQ(item.GetMatrix(), nMatrix4());
    item.SetPosition(nVector(1, 2, 3));
    ExpectVectorNear(item.GetMatrix().GetPosition(), nVector(1, 2, 3), 0.0f);
    // A pure translation's inverse simply negates it.
    ExpectVectorNear(item.GetInverseMatrix().GetPosition(), nVector(-1, -2, -3), 1e-6f);

    nItem pivoted;
    pivoted.SetOffsetMatrix(nMatrix4::FromPosition(nVector(1, 0, 0)));
    pivoted.SetScale(nVector(2, 2, 2));
    pivoted.SetRotation(nVector(0, kPi / 2, 0));
    // The origin is first moved by the offset to (1, 0, 0), then scaled to (2, 0, 0). Ry(90°) then
    // sends +X to −Z, giving (0, 0, −2). The offset applies first, before scale and rotation.
    ExpectVectorNear(nMatrix4::TransformPoint(pivoted.GetMatrix(), nVector(0, 0, 0)), nVector(0, 0, -2), 1e-5f);
}

TEST(ItemTransform, WorldTimesInverseIsIdentityThroughAHierarchy)
{
    nItem a, b, c;
    b.SetParent(&a);
    c.SetParent(&b);
    a.SetPosition(nVector(3, -1, 2));
    a.SetRotation(nVector(0.4f, 1.2f, -0.3f));
    a.SetScale(nVector(2, 2, 2));
    b.SetPosition(nVector(-2, 4, 1));
    b.SetRotationOrder(nRotationXYZ);
    b.SetRotation(nVector(-1.0f, 0.2f, 0.9f));
    c.SetOffsetMatrix(nMatrix4::FromPosition(nVector(0.5f, 0, 0)));
    c.SetPosition(nVector(1, 1, 1));
    c.SetScale(nVector(3, 3, 3));
    // With scales of 2 and 3, a non-default order and an offset in the chain, world × inverse must
    // still come out as the identity at every level.
    for (nItem* item : {&a, &b, &c})
    {
        nMatrix4 product;
        nMatrix4::Multiply(product, item->GetMatrix(), item->GetInverseMatrix());
        ExpectMatrixNear(product, nMatrix4(), 1e-4f);
    }
    // world = parent world * local.
    nMatrix4 expected;
    nMatrix4::Multiply(expected, b.GetMatrix(), c.GetLocalMatrix());
    ExpectMatrixNear(c.GetMatrix(), expected, 1e-5f);
}

TEST(ItemTransform, ParentChangesReachChildrenLazily)
{
    nItem parent, child;
    child.SetParent(&parent);
    child.SetPosition(nVector(0, 0, 1));
    ExpectVectorNear(child.GetMatrix().GetPosition(), nVector(0, 0, 1), 1e-6f);
    parent.SetPosition(nVector(5, 0, 0));
    // The parent's move only marks the child; nothing is recomputed yet.
    EXPECT_TRUE(child.HasFlag(nItem::FlagWorldDirty));
    // The child's update brings the parent up to date first.
    ExpectVectorNear(child.GetMatrix().GetPosition(), nVector(5, 0, 1), 1e-6f);
    EXPECT_FALSE(parent.HasFlag(nItem::FlagWorldDirty));
}

TEST(ItemTransform, TargetsTurnTheItemsZAxis)
{
    struct Case
    {
        nVector position;
        nVector target;
        nVector xAxis, zAxis;
    };
    // The target sets the Z axis. For a target along +X from the origin, Z is (1, 0, 0) and X
    // comes out as (0, 0, −1).
    const Case cases[] = {
        {nVector(0, 0, 0), nVector(10, 0, 0), nVector(0, 0, -1), nVector(1, 0, 0)},
        {nVector(1, 1, 1), nVector(1, 1, 5), nVector(1, 0, 0), nVector(0, 0, 1)},
        // Straight below: no level X axis exists, (-1, 0, 0) stands in.
        {nVector(0, 3, 0), nVector(0, 0, 0), nVector(-1, 0, 0), nVector(0, -1, 0)},
        // Looking at itself: identity.
        {nVector(2, 2, 2), nVector(2, 2, 2), nVector(1, 0, 0), nVector(0, 0, 1)},
    };
    for (const Case& c : cases)
    {
        nItem item;
        item.SetRotation(nVector(0.5f, 0.5f, 0.5f)); // replaced by the look-at
        item.SetScale(nVector(2, 2, 2));
        item.SetPosition(c.position);
        item.SetTarget(&c.target);
        const nMatrix4& w = item.GetMatrix();
        // The item has scale 2, so the matrix columns are halved to compare unit axes.
        ExpectVectorNear(w.GetColumn(0) * 0.5f, c.xAxis, 1e-5f);
        ExpectVectorNear(w.GetColumn(2) * 0.5f, c.zAxis, 1e-5f);
        ExpectVectorNear(w.GetPosition(), c.position, 1e-5f);
        ExpectVectorNear(item.GetRotationMatrix().GetColumn(2), c.zAxis, 1e-5f);
    }
    nItem item;
    const nVector t(0, 0, -4);
    item.SetTarget(&t);
    // Clearing the target returns the item to its own rotation; with zero angles, that gives the
    // identity.
    item.SetTarget(nullptr);
    item.SetRotation(nVector(0, 0, 0));
    ExpectMatrixNear(item.GetMatrix(), nMatrix4(), 1e-6f);
}

TEST(ItemTransform, LinkOnlyPositionKeepsOwnRotationWithoutScale)
{
    nItem parent, child;
    child.SetParent(&parent);
    parent.SetPosition(nVector(1, 2, 3));
    parent.SetScale(nVector(3, 3, 3));
    parent.SetRotation(nVector(0, kPi / 2, 0));
    child.SetPosition(nVector(1, 0, 0));
    child.SetRotation(nVector(0.25f, 0, 0));
    // A position-only link sends the child's position through the parent's full matrix, but keeps
    // the child's own rotation with neither the parent's rotation nor its scale.
    child.SetFlags(nItem::FlagLinkOnlyPosition);
    child.MarkDirty();
    const nMatrix4& w = child.GetMatrix();
    // Position through the parent: R_y(90) * 3 * (1, 0, 0) + (1, 2, 3).
    ExpectVectorNear(w.GetPosition(), nVector(1, 2, 0), 1e-5f);
    scenetest::ExpectMatrix3Near(nMatrix3::FromMatrix4(w), Rx(0.25f), 1e-5f);
}

TEST(ItemTransform, SetTransformMatrixDerivesComponents)
{
    nItem parent, child;
    child.SetParent(&parent);
    parent.SetPosition(nVector(0, 10, 0));
    const nMatrix4 world = nMatrix4::Compose(nVector(1, 12, 3), Ry(0.5f), nVector(2, 2, 2));
    // The given world matrix is brought into the parent's space: (1, 12, 3) minus the parent's (0,
    // 10, 0) gives the local position (1, 2, 3). Scale and the Y rotation are then split out.
    child.SetTransformMatrix(world, false, false);
    ExpectVectorNear(child.GetPosition(), nVector(1, 2, 3), 1e-5f);
    ExpectVectorNear(child.GetScale(), nVector(2, 2, 2), 1e-5f);
    ExpectVectorNear(child.GetRotation(), nVector(0, 0.5f, 0), 1e-5f);
    ExpectMatrixNear(child.GetMatrix(), world, 1e-5f);

    // Local, keeping the components: only the matrix changes.
    nItem kept;
    kept.SetPosition(nVector(7, 7, 7));
    kept.SetTransformMatrix(nMatrix4::FromPosition(nVector(1, 0, 0)), true, true);
    ExpectVectorNear(kept.GetPosition(), nVector(7, 7, 7), 0.0f);
    ExpectVectorNear(kept.GetMatrix().GetPosition(), nVector(1, 0, 0), 0.0f);

    // The offset is taken off before the components are derived.
    nItem pivoted;
    pivoted.SetOffsetMatrix(nMatrix4::FromPosition(nVector(0, 0, 5)));
    // (1, 0, 5) minus the (0, 0, 5) offset leaves the position (1, 0, 0).
    pivoted.SetTransformMatrix(nMatrix4::FromPosition(nVector(1, 0, 5)), true, false);
    ExpectVectorNear(pivoted.GetPosition(), nVector(1, 0, 0), 1e-6f);
}

TEST(ItemTransform, SetMatrixLeavesTheItemCleanAndFlagsDescendants)
{
    nItem parent, child, grandChild;
    child.SetParent(&parent);
    grandChild.SetParent(&child);
    grandChild.SetPosition(nVector(0, 1, 0));
    parent.SetPosition(nVector(5, 0, 0));
    // Brings grandChild up to date so that its dirty flag afterwards can only come from SetMatrix.
    grandChild.GetMatrix();
    const nMatrix4 world = nMatrix4::Compose(nVector(4, 4, 4), Rz(0.3f), nVector(1, 1, 1));
    child.SetMatrix(world);
    EXPECT_FALSE(child.HasFlag(nItem::FlagWorldDirty | nItem::FlagInverseDirty));
    EXPECT_TRUE(grandChild.HasFlag(nItem::FlagWorldDirty));
    ExpectMatrixNear(child.PeekMatrix(), world, 0.0f);
    // The local position is the world position (4, 4, 4) seen from the parent at (5, 0, 0), which
    // is (−1, 4, 4).
    ExpectVectorNear(child.GetPosition(), nVector(-1, 4, 4), 1e-5f);
    ExpectVectorNear(grandChild.GetMatrix().GetPosition(),
                     nMatrix4::TransformPoint(world, nVector(0, 1, 0)), 1e-5f);
}

TEST(ItemTransform, TranslateMovesInWorldSpace)
{
    nItem root;
    root.Translate(nVector(1, 2, 3));
    ExpectVectorNear(root.GetPosition(), nVector(1, 2, 3), 0.0f);

    nItem parent, child;
    child.SetParent(&parent);
    parent.SetPosition(nVector(10, 0, 0));
    parent.SetRotation(nVector(0, 0, kPi / 2));
    parent.SetScale(nVector(2, 2, 2));
    // The parent's inverse is computed before the move, so Translate starts from an up-to-date
    // inverse.
    parent.GetInverseMatrix();
    const nVector before = child.GetMatrix().GetPosition();
    child.Translate(nVector(0, 4, 0));
    // The parent is rotated and scaled, yet the child moves by exactly (0, 4, 0) in world space,
    // not along its own axes.
    ExpectVectorNear(child.GetMatrix().GetPosition(), before + nVector(0, 4, 0), 1e-5f);
}

TEST(ItemTransform, ZeroQuaternionGivesIdentityAndAWarning)
{
    CapturedLog log;
    nItem item;
    // A zero quaternion has no direction to normalize. It gives the identity and a [*] warning,
    // and leaves no NaN in the world matrix.
    item.SetRotationQuaternion(nQuaternion(0, 0, 0, 0));
    EXPECT_TRUE(log.Has("[*]"));
    scenetest::ExpectMatrix3Near(item.GetRotationMatrix(), nMatrix3(), 0.0f);
    for (float v : item.GetMatrix().m)
        EXPECT_TRUE(std::isfinite(v));

    // A quaternion of any length gives its rotation.
    log.lines.clear();
    // (0, 0, h, h) scaled down to unit length is (0, 0, √½, √½), a 90° turn about Z. Its length of
    // 3 is accepted without a warning.
    const float h = std::sqrt(0.5f) * 3.0f;
    item.SetRotationQuaternion(nQuaternion(0, 0, h, h));
    EXPECT_TRUE(log.lines.empty());
    scenetest::ExpectMatrix3Near(item.GetRotationMatrix(), Rz(kPi / 2), 1e-5f);
    ExpectVectorNear(item.GetRotation(), nVector(0, 0, kPi / 2), 1e-5f);
}

TEST(ItemHierarchy, ParentingToItselfIsRefused)
{
    CapturedLog log;
    nItem item;
    // Refused with a [!] line, and the item stays a root.
    item.SetParent(&item);
    EXPECT_EQ(item.GetParent(), nullptr);
    EXPECT_EQ(log.All(), "[!] Cannot parent item to itself.\n");
}

TEST(ItemHierarchy, ClosingACycleMovesTheAncestorSideChildUp)
{
    CapturedLog log;
    nItem a, b;
    // a is b's child, so putting b under a would close a loop. a, the child on the path to the new
    // parent, takes b's old parent (none), and b then goes under a.
    a.SetParent(&b);
    b.SetParent(&a);
    EXPECT_EQ(log.All(), "[*] Deadlock detected, link chain has been corrected.\n");
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(b.GetParent(), &a);
    EXPECT_TRUE(b.IsDescendantOf(&a));
    EXPECT_FALSE(a.IsDescendantOf(&b));
    EXPECT_TRUE(b.GetChildren().IsEmpty());

    // Deeper: r <- x <- y <- z, then x under z: y goes up to r.
    log.lines.clear();
    nItem r, x, y, z;
    x.SetParent(&r);
    y.SetParent(&x);
    z.SetParent(&y);
    // z is below x through y, so y, x's child on that path, moves up to x's old parent r before x
    // goes under z. Only one line is logged.
    x.SetParent(&z);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(y.GetParent(), &r);
    EXPECT_EQ(z.GetParent(), &y);
    EXPECT_EQ(x.GetParent(), &z);
}

TEST(ItemHierarchy, SameParentChangesNothingAndChildrenKeepLinkOrder)
{
    nItem parent, a, b, c;
    a.SetParent(&parent);
    b.SetParent(&parent);
    c.SetParent(&parent);
    // Brings a up to date so that re-linking to the same parent can be seen to leave it clean.
    a.GetMatrix();
    a.SetParent(&parent);
    EXPECT_FALSE(a.HasFlag(nItem::FlagWorldDirty));
    b.SetParent(nullptr);
    b.SetParent(&parent);
    std::vector<nItem*> order;
    for (auto* n = parent.GetChildren().GetHead(); n; n = n->next)
        order.push_back(n->value);
    // Unlinking b and linking it again appends it at the end of the children.
    EXPECT_EQ(order, (std::vector<nItem*>{&a, &c, &b}));
}

TEST(ItemHierarchy, MarkingReachesExactlyTheCurrentSubtree)
{
    nItem root, other;
    nItem a, b, aChild, bChild;
    auto c = std::make_unique<nItem>();
    a.SetParent(&root);
    b.SetParent(&root);
    c->SetParent(&root);
    aChild.SetParent(&a);
    bChild.SetParent(&b);
    // Middle and last children leave: one moves, one dies.
    b.SetParent(&other);
    c.reset();
    nItem d;
    d.SetParent(&root);
    // Every item is brought up to date first, so the flags below show only what the next moves
    // mark.
    for (nItem* item : {&root, &other, &a, &b, &aChild, &bChild, &d})
        item->GetMatrix();
    root.SetPosition(nVector(1, 0, 0));
    for (nItem* item : {&a, &aChild, &d})
        EXPECT_TRUE(item->HasFlag(nItem::FlagWorldDirty));
    for (nItem* item : {&other, &b, &bChild})
        EXPECT_FALSE(item->HasFlag(nItem::FlagWorldDirty));
    other.SetPosition(nVector(0, 1, 0));
    EXPECT_TRUE(bChild.HasFlag(nItem::FlagWorldDirty));
    // Each child's world position reflects only its current ancestors: aChild follows root, and
    // bChild follows other.
    ExpectVectorNear(aChild.GetMatrix().GetPosition(), nVector(1, 0, 0), 0.0f);
    ExpectVectorNear(bChild.GetMatrix().GetPosition(), nVector(0, 1, 0), 0.0f);
}

TEST(ItemHierarchy, DeletingAParentLeavesChildrenAsRoots)
{
    auto parent = std::make_unique<nItem>();
    nItem child;
    child.SetParent(parent.get());
    parent->SetPosition(nVector(9, 0, 0));
    child.SetPosition(nVector(1, 0, 0));
    ExpectVectorNear(child.GetMatrix().GetPosition(), nVector(10, 0, 0), 1e-6f);
    // Destroying the parent detaches the child, whose world position falls back to its local (1,
    // 0, 0).
    parent.reset();
    EXPECT_EQ(child.GetParent(), nullptr);
    ExpectVectorNear(child.GetMatrix().GetPosition(), nVector(1, 0, 0), 1e-6f);
}

TEST(ItemHierarchy, MatrixWithoutOffsetRestoresTheOffset)
{
    nItem item;
    item.SetPosition(nVector(1, 0, 0));
    item.SetOffsetMatrix(nMatrix4::FromPosition(nVector(0, 3, 0)));
    nMatrix4 out;
    item.GetMatrixWithoutOffset(out);
    ExpectVectorNear(out.GetPosition(), nVector(1, 0, 0), 0.0f);
    // GetMatrixWithoutOffset leaves the item's own matrix with its offset intact.
    ExpectVectorNear(item.GetMatrix().GetPosition(), nVector(1, 3, 0), 0.0f);
}

// Marks put off and walked together: a forest of random shapes, hundreds of
// items moved in a random order (more than are ever put off at once), then
// exactly the moved items and their descendants read dirty.
TEST(ItemHierarchy, ManyMarksAtOnceReachExactlyTheMovedSubtrees)
{
    constexpr int kItems = 3000;
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator makes the forest and the moves the same on every
    // run. The shift drops the low bits, which repeat on short cycles.
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    std::vector<std::unique_ptr<nItem>> items;
    std::vector<int> parents;
    for (int i = 0; i < kItems; ++i)
    {
        items.push_back(std::make_unique<nItem>());
        // Mostly long chains, some bushes, some roots.
        const uint32_t shape = next(10);
        // One in ten items is a root, six in ten chain to the item before, and three in ten hang
        // from a random earlier item. Every parent index is smaller than its child's, so the shape
        // has no cycles and parents exist first.
        const int parent = i == 0 || shape == 0 ? -1 : shape < 7 ? i - 1 : int(next(uint32_t(i)));
        parents.push_back(parent);
        if (parent >= 0)
            items.back()->SetParent(items[size_t(parent)].get());
    }
    // Computing every inverse clears both dirty flags across the forest before the moves.
    for (auto& item : items)
        item->GetInverseMatrix();
    std::vector<bool> moved(kItems, false);
    for (int n = 0; n < kItems / 3; ++n)
    {
        // 1000 random picks; the same item may be moved more than once.
        const uint32_t i = next(kItems);
        moved[i] = true;
        items[i]->SetPosition(nVector(float(n), 0, 0));
    }
    int dirty = 0;
    for (int i = 0; i < kItems; ++i)
    {
        bool expected = false;
        // Walks up through the recorded parents until a root (−1), which ends because parent
        // indices only decrease. An item is expected dirty if it or any ancestor was moved.
        for (int a = i; a >= 0 && !expected; a = parents[size_t(a)])
            expected = moved[size_t(a)];
        SCOPED_TRACE(i);
        EXPECT_EQ(items[size_t(i)]->HasFlag(nItem::FlagWorldDirty), expected);
        EXPECT_EQ(items[size_t(i)]->HasFlag(nItem::FlagInverseDirty), expected);
        dirty += expected ? 1 : 0;
    }
    // Enough of the forest for the walks to matter, not all of it.
    EXPECT_GT(dirty, kItems / 2);
    EXPECT_LT(dirty, kItems);
}

TEST(ItemHierarchy, MarksPutOffOnAThreadThatEndsAreSet)
{
    nItem parent, child;
    child.SetParent(&parent);
    child.GetInverseMatrix();
    std::thread mover([&] { parent.SetPosition(nVector(2, 0, 0)); });
    mover.join();
    // A mark made on a thread that has since been joined must be visible here.
    EXPECT_TRUE(child.HasFlag(nItem::FlagWorldDirty));
    ExpectVectorNear(child.GetMatrix().GetPosition(), nVector(2, 0, 0), 0.0f);
}

// Hierarchies read from files can be far deeper than the call stack allows.
TEST(ItemHierarchy, HundredThousandDeepChainWalksWithoutRecursion)
{
    constexpr int kDepth = 100000;
    std::vector<std::unique_ptr<nItem>> chain;
    chain.reserve(kDepth);
    for (int i = 0; i < kDepth; ++i)
    {
        chain.push_back(std::make_unique<nItem>());
        chain.back()->SetPosition(nVector(0, 1, 0));
        if (i > 0)
            chain.back()->SetParent(chain[i - 1].get());
    }
    // The leaf first: every ancestor is brought up to date on the way.
    ExpectVectorNear(chain.back()->GetMatrix().GetPosition(), nVector(0, float(kDepth), 0), 1.0f);
    // Marking the root reaches the leaf.
    chain.front()->SetPosition(nVector(5, 1, 0));
    EXPECT_TRUE(chain.back()->HasFlag(nItem::FlagWorldDirty));
    ExpectVectorNear(chain.back()->GetMatrix().GetPosition(), nVector(5, float(kDepth), 0), 1.0f);
    // Re-parenting the root under the leaf repairs the cycle.
    CapturedLog log;
    // The root goes under the leaf, so chain[1], the root's child on that path, takes the root's
    // old parent (none).
    chain.front()->SetParent(chain.back().get());
    EXPECT_TRUE(log.Has("Deadlock detected"));
    EXPECT_EQ(chain[1]->GetParent(), nullptr);
    // Root first, as a scene's content is deleted.
    for (auto& item : chain)
        item.reset();
}

} // namespace
