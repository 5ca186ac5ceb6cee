/*
 * Builds and walks a bounding interval hierarchy over item boxes. Build sets identity item indices
 * and a margined root box. Split then partitions index ranges in place, writing each inner node's
 * axis and clip planes and placing each pair of children at an even node index. BeginWalk resets a
 * trace record and clips the ray to the root box. Trace runs the Walk template with the virtual
 * IntersectLeaf as its leaf test.
 */
#include "raytracer/nBIH.h"

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <new>

#include "core/Log.h"

namespace {

bool Finite(const nVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

// Example: at x = 4096 the scaled margin is 4096/2^20 ≈ 0.0039 and is used. At x = 50 the scaled
// value is about 0.000048, so the margin is 0.0001.
float nBIH::Margin(float x)
{
    // A fixed 0.0001 disappears in float spacing beyond about 2000 units.
    const float scaled = std::fabs(x) * (1.0f / 1048576.0f);
    return scaled > 0.0001f ? scaled : 0.0001f;
}

void nBIH::Clear()
{
    // shrink_to_fit asks the vectors to give back their memory as well as their contents.
    m_nodes.clear();
    m_nodes.shrink_to_fit();
    m_indices.clear();
    m_indices.shrink_to_fit();
    m_bounds = nMinMax();
    m_leafCount = 0;
    m_deepestLeaf = 0;
}

bool nBIH::Build(uint32_t count, const nMinMax* boxes)
{
    // Only the tree's own part: the subclass keeps the items it just made.
    nBIH::Clear();
    // With no items or no boxes the tree stays cleared, and IsEmpty reports true.
    if (count == 0 || !boxes)
        return false;
    m_indices.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        m_indices[i] = int32_t(i);
    // The root box is the union of all boxes, widened on each side by Margin at that coordinate.
    nMinMax bounds = boxes[0];
    for (uint32_t i = 1; i < count; ++i)
        bounds.Merge(boxes[i]);
    for (int a = 0; a < 3; ++a)
    {
        bounds.min[a] -= Margin(bounds.min[a]);
        bounds.max[a] += Margin(bounds.max[a]);
    }
    m_bounds = bounds;
    // Reserved only to save reallocations. Split takes its node references after its push_backs,
    // so growing past this size is still correct.
    m_nodes.reserve(size_t(count) * 2 + 2);
    m_nodes.push_back(nBIHNode());
    Split(bounds, 0, count, 0, 0, boxes);
    return true;
}

void nBIH::Split(const nMinMax& bounds, uint32_t first, uint32_t count, uint32_t node, int32_t depth,
                 const nMinMax* boxes)
{
    // A range splits while it holds more than the leaf size and the depth is below kMaxDepth.
    // Otherwise it becomes a leaf, which may be oversized at kMaxDepth or empty when a split sent
    // nothing to one side.
    if (int32_t(count) > m_leafSize && depth < kMaxDepth)
    {
        const nVector size = bounds.GetSize();
        // The longest side; ties go to x, then y. (Sending an x-y tie to z
        // would halve the shortest side of every square footprint forever.)
        const int axis = (size.x >= size.y && size.x >= size.z) ? 0 : (size.y >= size.z ? 1 : 2);
        // The split is at the middle of the node's box, not at the middle of its items.
        const float s = (bounds.min[axis] + bounds.max[axis]) * 0.5f;
        uint32_t front = first, back = first + count;
        while (front < back)
        {
            const nMinMax& box = boxes[m_indices[front]];
            // An item goes right when its center lies above s. A box from 1 to 5 with s = 2 gives
            // 3 > 1, so it goes right.
            if (box.max[axis] - s > s - box.min[axis])
                std::swap(m_indices[front], m_indices[--back]);
            else
                ++front;
        }
        // The left items now occupy [first, first+m) and the right items the rest of the range.
        const uint32_t m = front - first;
        // The clip planes follow the real item extents: the highest max on the left and the lowest
        // min on the right. They may therefore overlap or leave a gap.
        float leftMax = -FLT_MAX, rightMin = FLT_MAX;
        for (uint32_t i = first; i < first + m; ++i)
            leftMax = std::max(leftMax, boxes[m_indices[i]].max[axis]);
        for (uint32_t i = first + m; i < first + count; ++i)
            rightMin = std::min(rightMin, boxes[m_indices[i]].min[axis]);
        if (m_nodes.size() % 2 != 0)
            m_nodes.push_back(nBIHNode());
        const uint32_t children = uint32_t(m_nodes.size());
        m_nodes.push_back(nBIHNode());
        m_nodes.push_back(nBIHNode());
        // The reference is taken after the push_backs, because they may move the array.
        nBIHNode& inner = m_nodes[node];
        inner.kind = uint8_t(axis);
        inner.first = children;
        // An empty side gets a clip plane no ray can reach, so the walk never enters it.
        inner.leftClip = m > 0 ? leftMax + Margin(leftMax) : -FLT_MAX;
        inner.rightClip = m < count ? rightMin - Margin(rightMin) : FLT_MAX;
        nMinMax left = bounds, right = bounds;
        // Children inherit the node's box cut at s, not at the clip planes. Their axis and
        // midpoint come from these spatial halves.
        left.max[axis] = s;
        right.min[axis] = s;
        Split(left, first, m, children, depth + 1, boxes);
        Split(right, first + m, count - m, children + 1, depth + 1, boxes);
        return;
    }
    nBIHNode& leaf = m_nodes[node];
    leaf.kind = nBIHNode::kLeaf;
    leaf.first = first;
    leaf.count = count;
    ++m_leafCount;
    if (depth > m_deepestLeaf)
        m_deepestLeaf = depth;
}

std::vector<int32_t> nBIH::TakeItemOrder()
{
    std::vector<int32_t> order = m_indices;
    for (size_t i = 0; i < m_indices.size(); ++i)
        m_indices[i] = int32_t(i);
    return order;
}

bool nBIH::RayBoxSlabTest(const nMinMax& box, const nVector& o, const nVector& d, float& entry, float& exit)
{
    entry = 0.0f;
    exit = FLT_MAX;
    for (int a = 0; a < 3; ++a)
    {
        // Near-zero components count as parallel. In that case the ray lies inside the slab for
        // every t only if its origin does.
        if (std::fabs(d[a]) > 1e-6f)
        {
            float t0 = (box.min[a] - o[a]) / d[a];
            float t1 = (box.max[a] - o[a]) / d[a];
            if (t0 > t1)
                std::swap(t0, t1);
            entry = std::max(entry, t0);
            exit = std::min(exit, t1);
        }
        else if (o[a] < box.min[a] || o[a] > box.max[a])
            return false;
    }
    // Example: slab entries 2, 3 and 1 give entry 3, and exits 8, 5 and 9 give exit 5. Since 3 <=
    // 5, the ray hits.
    return entry <= exit;
}

bool nBIH::BeginWalk(nBIHTraceRecord& record, const nVector& o, const nVector& d, float maxDistance, float& entry,
                     float& exit) const
{
    record.visited = 0;
    record.depth = 0;
    record.maxDepth = 0;
    record.found = false;
    record.bestDistance = -1.0f;
    record.origin = o;
    record.direction = d;
    // The record has already been reset, so a rejected ray leaves found false and visited 0.
    if (m_nodes.empty() || !Finite(o) || !Finite(d) || d.LengthSquared() == 0.0f || std::isnan(maxDistance))
        return false;
    if (!RayBoxSlabTest(m_bounds, o, d, entry, exit))
        return false;
    // A limit of 0 or below keeps the box's far side as the exit. A limit at or before the entry
    // means the ray ends before reaching the tree.
    if (maxDistance > 0.0f)
    {
        if (maxDistance <= entry)
            return false;
        if (maxDistance < exit)
            exit = maxDistance;
    }
    return true;
}

void nBIH::Trace(nBIHTraceRecord& record, const nVector& o, const nVector& d, float maxDistance, void* user) const
{
    // Each leaf costs one virtual IntersectLeaf call, and the empty lambda starts no prefetch of
    // leaf items.
    Walk(
        record, o, d, maxDistance,
        [this, user](const nBIHNode& leaf, float entry, float exit, nBIHTraceRecord& r) {
            IntersectLeaf(leaf, entry, exit, r, user);
        },
        [](const nBIHNode&) {});
}
