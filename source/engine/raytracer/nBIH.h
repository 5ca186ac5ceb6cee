#pragma once

#include <cstdint>
#include <vector>

#include "core/nMinMax.h"
#include "core/nVector.h"

// One node of a bounding interval hierarchy: an inner node splits along
// axis `kind` (0, 1, 2) with two clip planes, a leaf (kind 3) holds a run of
// the tree's item indices.
struct nBIHNode
{
    static constexpr uint8_t kLeaf = 3;
    uint8_t kind = kLeaf;
    // Inner node: index of the left child (the right one follows it).
    // Leaf: the first of its item indices.
    uint32_t first = 0;
    // Inner node: the two clip planes. Leaf: `count` items.
    float leftClip = 0.0f;
    float rightClip = 0.0f;
    uint32_t count = 0;
};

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
    const std::vector<nBIHNode>& GetNodes() const { return m_nodes; }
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

private:
    void Split(const nMinMax& bounds, uint32_t first, uint32_t count, uint32_t node, int32_t depth,
               const nMinMax* boxes);

    int32_t m_leafSize;
    nMinMax m_bounds;
    std::vector<nBIHNode> m_nodes;
    std::vector<int32_t> m_indices;
    int32_t m_leafCount = 0;
    int32_t m_deepestLeaf = 0;
};
