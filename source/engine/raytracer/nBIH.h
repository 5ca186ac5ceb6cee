#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/nMinMax.h"
#include "core/nVector.h"
#include "raytracer/nCacheLineAllocator.h"

// One node of a bounding interval hierarchy: an inner node splits along
// axis `kind` (0, 1, 2) with two clip planes, a leaf (kind 3) holds a run of
// the tree's item indices. 16 bytes, and the two children of a node share
// 32 aligned bytes, so every step of a walk reads one cache line.
struct nBIHNode
{
    static constexpr uint8_t kLeaf = 3;
    uint8_t kind = kLeaf;
    // Inner node: index of the left child (the right one follows it).
    // Leaf: the first of its item indices.
    uint32_t first = 0;
    // Inner node: the left clip plane. Leaf: `count` items.
    union
    {
        float leftClip;
        uint32_t count = 0;
    };
    // Inner node: the right clip plane.
    float rightClip = 0.0f;
};
static_assert(sizeof(nBIHNode) == 16, "two nodes fill half a cache line");

// The caller's state of one walk: any number of threads may walk one tree,
// each with its own record.
struct nBIHTraceRecord
{
    static constexpr int32_t kStackSize = 65;
    struct Entry
    {
        uint32_t node;
        float entry;
        float exit;
    };
    Entry stack[kStackSize];
    int32_t depth = 0;
    // Off: the walk stops at the first thing found (shadow rays).
    bool closestHit = true;
    bool found = false;
    float bestDistance = -1.0f;
    nVector origin;
    nVector direction;
    int32_t visited = 0;
    // The deepest the stack grew during the walk.
    int32_t maxDepth = 0;
};

// Bounding interval hierarchy over items given by boxes. The subclass says
// what an item is through IntersectLeaf, which records a hit in the trace
// record (found, best distance) so the walk can stop early.
class nBIH
{
public:
    static constexpr int32_t kMaxDepth = 64;
    using NodeArray = std::vector<nBIHNode, nCacheLineAllocator<nBIHNode>>;

    explicit nBIH(int32_t leafSize = 8) : m_leafSize(leafSize < 1 ? 1 : leafSize) {}
    virtual ~nBIH() = default;
    nBIH(const nBIH&) = delete;
    nBIH& operator=(const nBIH&) = delete;

    // Builds over count boxes; false for no items. Boxes must be finite: the
    // subclasses leave out what is not.
    virtual bool Build(uint32_t count, const nMinMax* boxes);
    // Visits the leaves the ray crosses, nearest first. maxDistance not above
    // 0 means none. A non-finite origin, or a zero or non-finite direction,
    // visits nothing.
    void Trace(nBIHTraceRecord& record, const nVector& origin, const nVector& direction, float maxDistance,
               void* user) const;
    virtual void Clear();

    bool IsEmpty() const { return m_nodes.empty(); }
    const nMinMax& GetBounds() const { return m_bounds; }
    // The root is node 0; once it splits, node 1 only pads, so that sibling
    // pairs start on even indices.
    const NodeArray& GetNodes() const { return m_nodes; }
    const std::vector<int32_t>& GetIndices() const { return m_indices; }
    int32_t GetLeafCount() const { return m_leafCount; }
    int32_t GetDeepestLeaf() const { return m_deepestLeaf; }

    // The clip margin at coordinate x: 0.0001, or more where float spacing
    // would swallow it.
    static float Margin(float x);
    // Entry and exit of the ray through the box, entry clamped at 0; false on
    // a miss. Axes with |d| <= 1e-6 count as parallel.
    static bool RayBoxSlabTest(const nMinMax& box, const nVector& origin, const nVector& direction, float& entry,
                               float& exit);

protected:
    virtual void IntersectLeaf(const nBIHNode& leaf, float entry, float exit, nBIHTraceRecord& record,
                               void* user) const = 0;
    const int32_t* LeafItems(const nBIHNode& leaf) const { return m_indices.data() + leaf.first; }
    // For subclasses that store their items in leaf order: the order the
    // build left (item numbers by position), the indices becoming 0, 1, 2...
    std::vector<int32_t> TakeItemOrder();

    // The walk of Trace with the leaf test given inline, for subclasses whose
    // leaves are too small to pay a virtual call each:
    // leafTest(leaf, entry, exit, record); prefetchLeaf(leaf) may start
    // fetching a leaf's items when the walk puts it aside for later.
    template <class LeafTest, class LeafPrefetch>
    void Walk(nBIHTraceRecord& record, const nVector& origin, const nVector& direction, float maxDistance,
              LeafTest&& leafTest, LeafPrefetch&& prefetchLeaf) const;

private:
    // Resets the record and clips the ray to the root box; false when there
    // is nothing to walk.
    bool BeginWalk(nBIHTraceRecord& record, const nVector& origin, const nVector& direction, float maxDistance,
                   float& entry, float& exit) const;
    void Split(const nMinMax& bounds, uint32_t first, uint32_t count, uint32_t node, int32_t depth,
               const nMinMax* boxes);

    int32_t m_leafSize;
    nMinMax m_bounds;
    NodeArray m_nodes;
    std::vector<int32_t> m_indices;
    int32_t m_leafCount = 0;
    int32_t m_deepestLeaf = 0;
};

template <class LeafTest, class LeafPrefetch>
void nBIH::Walk(nBIHTraceRecord& record, const nVector& o, const nVector& d, float maxDistance,
                LeafTest&& leafTest, LeafPrefetch&& prefetchLeaf) const
{
    float entry, exit;
    if (!BeginWalk(record, o, d, maxDistance, entry, exit))
        return;
    // Plain arrays: the walk indexes them by axis on every step.
    const float origin[3] = {o.x, o.y, o.z};
    const float direction[3] = {d.x, d.y, d.z};
    // Clip distances multiply by the inverse direction; an axis whose
    // inverse overflows (a denormal component) divides instead, so that a
    // clip plane through the origin still gives 0 and not NaN.
    float inverse[3];
    bool divide[3];
    for (int a = 0; a < 3; ++a)
    {
        inverse[a] = direction[a] != 0.0f ? 1.0f / direction[a] : 0.0f;
        divide[a] = !std::isfinite(inverse[a]);
    }
    const nBIHNode* nodes = m_nodes.data();
    nBIHTraceRecord::Entry* stack = record.stack;
    int32_t depth = 0, maxDepth = 0, visited = 0;
    uint32_t node = 0;
    for (;;)
    {
        bool live = !(record.found && (!record.closestHit || !(entry < record.bestDistance)));
        while (live && nodes[node].kind != nBIHNode::kLeaf)
        {
            const nBIHNode& n = nodes[node];
            const int a = n.kind;
            const uint32_t left = n.first, right = n.first + 1;
            bool pushFar = false, descend = true;
            uint32_t next = 0, far = 0;
            float farEntry = 0.0f, farExit = exit;
            if (direction[a] != 0.0f)
            {
                const float dl = n.leftClip - origin[a], dr = n.rightClip - origin[a];
                const float tl = divide[a] ? dl / direction[a] : dl * inverse[a];
                const float tr = divide[a] ? dr / direction[a] : dr * inverse[a];
                const bool positive = direction[a] > 0.0f;
                const uint32_t nearChild = positive ? left : right;
                const uint32_t farChild = positive ? right : left;
                const float nearLimit = positive ? tl : tr;
                const float farStart = positive ? tr : tl;
                if (entry < nearLimit)
                {
                    if (exit > farStart)
                    {
                        pushFar = true;
                        far = farChild;
                        farEntry = std::max(entry, farStart);
                    }
                    next = nearChild;
                    exit = std::min(exit, nearLimit);
                }
                else if (exit > farStart)
                {
                    next = farChild;
                    entry = std::max(entry, farStart);
                }
                else
                    descend = false;
            }
            else if (origin[a] <= n.leftClip)
            {
                if (origin[a] >= n.rightClip)
                {
                    pushFar = true;
                    far = right;
                    farEntry = entry;
                }
                next = left;
            }
            else if (origin[a] >= n.rightClip)
                next = right;
            else
                descend = false;
            if (pushFar && depth < nBIHTraceRecord::kStackSize)
            {
                stack[depth++] = {far, farEntry, farExit};
                if (depth > maxDepth)
                    maxDepth = depth;
                // The far side is walked later: start fetching what it reads
                // while the near side is worked through.
                if (nodes[far].kind != nBIHNode::kLeaf)
                    __builtin_prefetch(&nodes[nodes[far].first]);
                else
                    prefetchLeaf(nodes[far]);
            }
            if (!descend)
            {
                live = false;
                break;
            }
            ++visited;
            node = next;
        }
        if (live)
            leafTest(nodes[node], entry, exit, record);
        if (depth == 0)
            break;
        const nBIHTraceRecord::Entry& e = stack[--depth];
        node = e.node;
        entry = e.entry;
        exit = e.exit;
    }
    record.depth = 0;
    record.maxDepth = maxDepth;
    record.visited = visited;
}
