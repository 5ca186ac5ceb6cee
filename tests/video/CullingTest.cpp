// Culling systems: the simple system's forwarding, the octree's splits,
// lazy rebuilds and frustum walk (checked against a brute-force test of
// every box), and the failure of a node that cannot be built.

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>

#include "video/nOctreeCullingSystem.h"
#include "video/nSimpleCullingSystem.h"

#include "GPUTestSupport.h"

namespace {

using namespace gputest;

// A box that counts what is asked of it.
class Box : public nRenderable
{
public:
    // Stores the given corners as its bounds; the box starts active with every counter at zero.
    Box(const nVector& lo, const nVector& hi) : box(lo, hi) {}
    bool IsActive() override { return active; }
    // Counting each bounds query lets tests see when, and how often, a culling system reads
    // bounds.
    void GetBounds(nMinMax& out) override
    {
        ++boundsCalls;
        out = box;
    }
    // Records the flags it was given and returns 2, so a system that sums its renderables' results
    // reports twice the number submitted.
    int Submit(nIViewItem*, nIViewItem*, nPrimitiveStack&, bool shadowPass, bool cull) override
    {
        ++submits;
        lastCull = cull;
        lastShadow = shadowPass;
        return 2;
    }

    nMinMax box;
    bool active = true;
    int boundsCalls = 0;
    int submits = 0;
    // Starts true, so a false value shows that some submit passed culling off.
    bool lastCull = true;
    bool lastShadow = false;
};

class Camera : public TestView
{
public:
    // Gives the culling systems the frustum that each test sets on the view.
    const nFrustum* GetCullingFrustum() const override { return &frustum; }
};

// Axis-aligned cube with half-extent half around (x, y, z).
std::unique_ptr<Box> Cube(float x, float y, float z, float half)
{
    return std::make_unique<Box>(nVector(x - half, y - half, z - half), nVector(x + half, y + half, z + half));
}

TEST(SimpleCullingTest, ActiveRenderablesSubmitWithTheSameArguments)
{
    nSimpleCullingSystem system;
    auto a = Cube(0, 0, 0, 1);
    auto b = Cube(5, 0, 0, 1);
    auto c = Cube(-5, 2, 0, 1);
    b->active = false;
    for (Box* box : {a.get(), b.get(), c.get()})
        system.AddRenderable(box);
    nPrimitiveStack stack;
    // The result 4 is the sum of the 2 returned by each of a and c, and both flags reach every
    // submitted box unchanged.
    EXPECT_EQ(system.Submit(nullptr, nullptr, stack, true, true), 4);
    EXPECT_EQ(a->submits, 1);
    EXPECT_EQ(b->submits, 0);
    EXPECT_TRUE(a->lastCull);
    EXPECT_TRUE(c->lastShadow);
    nMinMax bounds;
    system.GetBounds(bounds);
    // The merge covers all three boxes, inactive b included: b is the only source of the max x of
    // 6.
    EXPECT_EQ(bounds, nMinMax(nVector(-6, -1, -1), nVector(6, 3, 1)));
    system.RemoveRenderable(a.get());
    system.RemoveRenderable(b.get());
    system.RemoveRenderable(c.get());
    const nMinMax untouched(nVector(7, 7, 7), nVector(8, 8, 8));
    bounds = untouched;
    // With no renderables left, GetBounds leaves its output as it was instead of writing an empty
    // box.
    system.GetBounds(bounds);
    EXPECT_EQ(bounds, untouched);
}

class OctreeTest : public ::testing::Test
{
protected:
    // The fixture owns each box and hands only its raw pointer to the octree.
    Box* Add(std::unique_ptr<Box> box)
    {
        boxes.push_back(std::move(box));
        octree.AddRenderable(boxes.back().get());
        return boxes.back().get();
    }
    // Forces any pending rebuild before the root is read, since the tree is otherwise rebuilt only
    // on demand.
    const nOctreeCullingSystem::Node* Root()
    {
        octree.RebuildIfDirty();
        return octree.GetRoot();
    }
    // Collects every renderable held at node or anywhere below it; a null node gives an empty set.
    static std::set<nRenderable*> Items(const nOctreeCullingSystem::Node* node)
    {
        std::set<nRenderable*> out;
        if (!node)
            return out;
        for (uint32_t i = 0; i < node->count; ++i)
            out.insert(node->items[i]->renderable);
        for (const auto* child : {node->left.Get(), node->right.Get()})
        {
            const auto below = Items(child);
            out.insert(below.begin(), below.end());
        }
        return out;
    }

    CapturedLog log;
    nOctreeCullingSystem octree;
    std::vector<std::unique_ptr<Box>> boxes;
};

TEST_F(OctreeTest, EmptyOctreeSubmitsNothingAndLeavesBoundsAlone)
{
    nPrimitiveStack stack;
    EXPECT_EQ(octree.Submit(nullptr, nullptr, stack, false, true), 0);
    const nMinMax untouched(nVector(1, 2, 3), nVector(4, 5, 6));
    nMinMax bounds = untouched;
    octree.GetBounds(bounds);
    EXPECT_EQ(bounds, untouched);
}

// One split scenario: the boxes as min/max corners, and whether the root stays a leaf.
struct SplitCase
{
    const char* name;
    std::vector<std::pair<nVector, nVector>> boxes;
    bool leaf;
    // Indices of the boxes in the left child.
    std::set<int> left;
};

TEST_F(OctreeTest, SplitsByCentreOrBySizeOnTheLongestAxis)
{
    auto cube = [](float x, float y, float z, float h) {
        return std::make_pair(nVector(x - h, y - h, z - h), nVector(x + h, y + h, z + h));
    };
    // Five cubes at x = 0, 4, 8, 12, 16 split by centre, leaving boxes 0 and 1 on the left. A cube
    // of half-extent 40 is peeled off alone by size. Five cubes of half-extent 10 span -10 to 14,
    // and each is wider than half of that 24, so no split is made. Four boxes stay in one leaf
    // however far apart they are.
    const SplitCase cases[] = {
        {"five in a row along x", {cube(0, 0, 0, 1), cube(4, 0, 0, 1), cube(8, 0, 0, 1), cube(12, 0, 0, 1),
                                   cube(16, 0, 0, 1)},
         false, {0, 1}},
        {"one much larger", {cube(0, 0, 0, 40), cube(4, 0, 0, 1), cube(8, 0, 0, 1), cube(12, 0, 0, 1),
                             cube(16, 0, 0, 1)},
         false, {0}},
        {"all larger than half", {cube(0, 0, 0, 10), cube(1, 0, 0, 10), cube(2, 0, 0, 10), cube(3, 0, 0, 10),
                                  cube(4, 0, 0, 10)},
         true, {}},
        {"x and y equal, z shorter: split on z",
         {{nVector(0, 0, 0), nVector(1, 1, 1)}, {nVector(9, 9, 0), nVector(10, 10, 1)},
          {nVector(0, 9, 4), nVector(1, 10, 5)}, {nVector(9, 0, 4), nVector(10, 1, 5)},
          {nVector(5, 5, 4), nVector(6, 6, 5)}},
         false, {0, 1}},
        {"four or fewer", {cube(0, 0, 0, 1), cube(40, 0, 0, 1), cube(80, 0, 0, 1), cube(120, 0, 0, 1)}, true, {}},
    };
    for (const SplitCase& c : cases)
    {
        nOctreeCullingSystem tree;
        std::vector<std::unique_ptr<Box>> held;
        for (const auto& box : c.boxes)
        {
            held.push_back(std::make_unique<Box>(box.first, box.second));
            tree.AddRenderable(held.back().get());
        }
        // Rebuild is called directly here, not through a submit.
        ASSERT_TRUE(tree.Rebuild());
        const auto* root = tree.GetRoot();
        ASSERT_NE(root, nullptr) << c.name;
        EXPECT_EQ(root->IsLeaf(), c.leaf) << c.name;
        if (c.leaf)
        {
            EXPECT_EQ(root->count, uint32_t(c.boxes.size())) << c.name;
            continue;
        }
        std::set<nRenderable*> left;
        for (int i : c.left)
            left.insert(held[size_t(i)].get());
        EXPECT_EQ(Items(root->left), left) << c.name;
        // An inner root holds no entries of its own; all five live in its children.
        EXPECT_EQ(root->count, 0u) << c.name;
        nMinMax bounds;
        tree.GetBounds(bounds);
        // Starts from the first box, then merges every box; merging box 0 a second time changes
        // nothing.
        nMinMax expected(c.boxes[0].first, c.boxes[0].second);
        for (const auto& box : c.boxes)
            expected.Merge(nMinMax(box.first, box.second));
        EXPECT_EQ(bounds, expected) << c.name;
    }
}

TEST_F(OctreeTest, ChangesRebuildOnceAtTheNextSubmit)
{
    Box* first = Add(Cube(0, 0, 0, 1));
    auto extra = Cube(9, 0, 0, 1);
    // Adding and then removing before any submit still marks the tree dirty, but no bounds are
    // read yet.
    octree.AddRenderable(extra.get());
    octree.RemoveRenderable(extra.get());
    EXPECT_TRUE(octree.IsDirty());
    EXPECT_EQ(first->boundsCalls, 0);
    nPrimitiveStack stack;
    // Submit returns the number of renderables held, here 1, not a sum of their results. The first
    // call rebuilds, and the second reuses that tree.
    EXPECT_EQ(octree.Submit(nullptr, nullptr, stack, false, false), 1);
    EXPECT_EQ(octree.Submit(nullptr, nullptr, stack, false, false), 1);
    // One bounds query over two submits shows a single rebuild, and the removed box was never
    // read.
    EXPECT_EQ(first->boundsCalls, 1);
    EXPECT_EQ(extra->boundsCalls, 0);
    EXPECT_FALSE(octree.IsDirty());
    EXPECT_EQ(first->submits, 2);
    // The cull flag given to Submit reaches the box unchanged.
    EXPECT_FALSE(first->lastCull);
}

TEST_F(OctreeTest, CameraLookingAwaySubmitsNothingButCountsEverything)
{
    for (int i = 0; i < 12; ++i)
        Add(Cube(float(i * 3), 0, 20, 1));
    Camera camera;
    // Looking down -z from the origin: everything lies behind.
    const nMatrix4 turned = nMatrix4::FromMatrix3(nMatrix3::RotationY(3.14159265f));
    camera.frustum.SetPerspective(&turned, 1.0f, 0.1f, 100.0f, 1.0f, 1.0f);
    nPrimitiveStack stack;
    // The count of held renderables comes back even though the frustum rejects every box.
    EXPECT_EQ(octree.Submit(&camera, &camera, stack, false, true), 12);
    for (const auto& box : boxes)
        EXPECT_EQ(box->submits, 0);
}

TEST_F(OctreeTest, EveryBoxInViewIsSubmittedOverRandomScenes)
{
    // A fixed seed makes every scene and view the same from run to run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-100.0f, 100.0f);
    std::uniform_real_distribution<float> size(0.1f, 6.0f);
    std::uniform_real_distribution<float> angle(-3.14159265f, 3.14159265f);
    int totalInView = 0;
    int totalSubmitted = 0;
    int totalHeld = 0;
    for (int round = 0; round < 20; ++round)
    {
        nOctreeCullingSystem tree;
        std::vector<std::unique_ptr<Box>> held;
        // Scenes grow from 50 boxes to 50 + 19 * 40 = 810.
        const int count = 50 + round * 40;
        for (int i = 0; i < count; ++i)
        {
            const nVector lo(position(random), position(random), position(random));
            const nVector hi(lo.x + size(random), lo.y + size(random), lo.z + size(random));
            held.push_back(std::make_unique<Box>(lo, hi));
            tree.AddRenderable(held.back().get());
        }
        for (int view = 0; view < 10; ++view)
        {
            Camera camera;
            // Each camera sits at a random x and y with a random pitch and yaw. Its far plane
            // steps from 60 to 150 across the ten views.
            const nMatrix4 placed = nMatrix4::ComposeEuler(nVector(position(random), position(random), 0.0f),
                                                           nVector(angle(random), angle(random), 0.0f),
                                                           nVector(1, 1, 1));
            camera.frustum.SetPerspective(&placed, 0.8f, 0.5f, 60.0f + 10.0f * float(view), 1.0f, 1.0f);
            for (auto& box : held)
                box->submits = 0;
            nPrimitiveStack stack;
            ASSERT_EQ(tree.Submit(&camera, &camera, stack, false, true), count);
            int inView = 0;
            int submitted = 0;
            for (auto& box : held)
            {
                // Brute force: each box is tested on its own against the same frustum the tree
                // used.
                const bool visible = camera.frustum.ClassifyMinMax(box->box) != nFrustum::Outside;
                inView += visible;
                submitted += box->submits;
                EXPECT_LE(box->submits, 1);
                if (visible)
                {
                    // Any box the frustum does not place fully outside must be submitted exactly
                    // once.
                    ASSERT_EQ(box->submits, 1) << "round " << round << " view " << view;
                }
                else if (box->submits)
                {
                    // A box the brute-force test rejects may still be submitted, but only with
                    // culling off.
                    EXPECT_FALSE(box->lastCull);
                }
            }
            EXPECT_GE(submitted, inView);
            totalInView += inView;
            totalSubmitted += submitted;
            totalHeld += count;
        }
    }
    // The scenes are not degenerate: some boxes are seen, and the tree
    // leaves out a good share of the others.
    EXPECT_GT(totalInView, 100);
    // Across 20 rounds of 10 views, submissions must stay under half of all boxes held.
    EXPECT_LT(totalSubmitted, totalHeld / 2);
}

TEST_F(OctreeTest, InactiveRenderablesAreSkippedAndNoneIsSubmittedTwice)
{
    for (int i = 0; i < 30; ++i)
        Add(Cube(float(i), float(i % 5), 0, 0.5f));
    // Box 3 stays in the tree but reports itself inactive.
    boxes[3]->active = false;
    nPrimitiveStack stack;
    // With no view, every active box is submitted once and the shadow flag is passed through.
    octree.Submit(nullptr, nullptr, stack, true, true);
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        EXPECT_EQ(boxes[i]->submits, i == 3 ? 0 : 1) << i;
        if (i != 3)
        {
            EXPECT_TRUE(boxes[i]->lastShadow);
        }
    }
}

TEST_F(OctreeTest, BoxesShrinkingByHalvesStayWithinTheDepthBound)
{
    // Each level peels the largest box off by size.
    for (int i = 0; i < 200; ++i)
        Add(Cube(0, 0, 0, std::ldexp(1000.0f, -i / 2)));
    const auto* node = Root();
    int depth = 0;
    // Follows right children only, counting inner levels down to the first leaf.
    while (node && !node->IsLeaf())
    {
        node = node->right;
        ++depth;
    }
    EXPECT_LE(depth, nOctreeCullingSystem::kMaxDepth);
    // However deep the tree grows, all 200 boxes stay reachable from the root.
    EXPECT_EQ(Items(Root()).size(), 200u);
}

// Fails the leaf arrays whose call numbers are listed (counting from 1).
class FailingOctree : public nOctreeCullingSystem
{
public:
    // Call numbers at which the leaf array is refused.
    std::set<int> failing;
    int calls = 0;

protected:
    CachedNode** NewLeafItems(uint32_t count) override
    {
        // calls is incremented before the lookup, so the first allocation is number 1; any call
        // not listed goes to the base allocator.
        return failing.count(++calls) ? nullptr : nOctreeCullingSystem::NewLeafItems(count);
    }
};

TEST(OctreeFailureTest, ANodeWhoseChildCannotBeBuiltHoldsItsEntries)
{
    CapturedLog log;
    FailingOctree tree;
    std::vector<std::unique_ptr<Box>> held;
    for (int i = 0; i < 8; ++i)
    {
        held.push_back(Cube(float(i * 4), 0, 0, 1));
        tree.AddRenderable(held.back().get());
    }
    // The first leaf (the root's left child) fails; the root then holds all.
    tree.failing = {1};
    // Rebuild still succeeds even though a child could not be built.
    ASSERT_TRUE(tree.Rebuild());
    const auto* root = tree.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsLeaf());
    EXPECT_EQ(root->count, 8u);
    // Cubes at x = 0 to 28 with half-extent 1 give a root spanning -1 to 29.
    EXPECT_EQ(root->min.x, -1.0f);
    EXPECT_EQ(root->max.x, 29.0f);
    // Exactly one error line is logged, for the one refused allocation.
    EXPECT_EQ(log.lines, std::vector<std::string>{"[!] Failed to allocatel leaf container.\n"});
    nPrimitiveStack stack;
    // The fallback leaf serves all eight boxes, each submitted once.
    EXPECT_EQ(tree.Submit(nullptr, nullptr, stack, false, true), 8);
    for (const auto& box : held)
        EXPECT_EQ(box->submits, 1);
}

TEST(OctreeFailureTest, ARootThatCannotBeBuiltLeavesNoTreeUntilTheNextChange)
{
    CapturedLog log;
    FailingOctree tree;
    auto box = Cube(0, 0, 0, 1);
    tree.AddRenderable(box.get());
    tree.failing = {1};
    nPrimitiveStack stack;
    // With one box the root is itself the leaf whose array is refused, so no tree exists. Submit
    // still reports 1 held but submits nothing.
    EXPECT_EQ(tree.Submit(nullptr, nullptr, stack, false, true), 1);
    EXPECT_EQ(tree.GetRoot(), nullptr);
    EXPECT_EQ(box->submits, 0);
    auto other = Cube(5, 0, 0, 1);
    // Adding a box marks the tree dirty, and the next allocation is call 2, which is not in the
    // failing set. The tree is then built and the first box is submitted.
    tree.AddRenderable(other.get());
    EXPECT_EQ(tree.Submit(nullptr, nullptr, stack, false, true), 2);
    EXPECT_EQ(box->submits, 1);
}

} // namespace
