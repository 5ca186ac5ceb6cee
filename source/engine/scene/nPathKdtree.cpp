/*
 * Builds a kd-tree over path segments, split only along x and z, so that a point lookup returns
 * the segments near it. Segments are appended with AddSegment, and Build must run again after the
 * set changes, because leaves hold indices into the segment list. Nodes sit in one flat vector and
 * refer to their children by index. Each leaf refers to a run of m_indexPool. A segment that
 * crosses a split goes to both children, so Query returns candidates from one leaf, and a segment
 * may appear in several leaves.
 */
#include "scene/nPathKdtree.h"

#include <algorithm>
#include <cmath>

#include "core/nMath.h"

bool nPathKdtree::AddSegment(nMSegment* segment)
{
    return m_segments.Insert(segment, m_segments.GetCount());
}

void nPathKdtree::ClearNodes()
{
    m_nodes.clear();
    m_indexPool.clear();
}

void nPathKdtree::Build()
{
    ClearNodes();
    const uint32_t count = m_segments.GetCount();
    if (count == 0)
        return;
    // Room is reserved for up to four nodes per segment, capped by the node budget.
    m_nodes.reserve(std::min<uint64_t>(GetNodeBudget(), 4ull * count));
    Node root;
    std::vector<int32_t> all(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        nVector min, max;
        m_segments[i]->ComputeBounds(min, max);
        for (int axis = 0; axis < 3; ++axis)
        {
            root.bounds[2 * axis] = i == 0 ? min[axis] : std::min(root.bounds[2 * axis], min[axis]);
            root.bounds[2 * axis + 1] = i == 0 ? max[axis] : std::max(root.bounds[2 * axis + 1], max[axis]);
        }
        all[i] = int32_t(i);
    }
    // Splits read only x (bounds 0 and 1) and z (bounds 4 and 5); the y range is widened by 100 at
    // each end.
    root.bounds[2] -= 100.0f;
    root.bounds[3] += 100.0f;
    m_nodes.push_back(root);
    BuildNode(0, all, 0);
}

void nPathKdtree::MakeLeaf(uint32_t node, const std::vector<int32_t>& indices)
{
    Node& n = m_nodes[node];
    n.leaf = true;
    n.left = n.right = -1;
    n.firstIndex = uint32_t(m_indexPool.size());
    n.indexCount = uint32_t(indices.size());
    m_indexPool.insert(m_indexPool.end(), indices.begin(), indices.end());
}

void nPathKdtree::BuildNode(uint32_t node, std::vector<int32_t>& indices, int depth)
{
    // A node becomes a leaf when it holds few segments, when it reaches the depth limit, or when
    // two more nodes would exceed the budget.
    if (indices.size() < kLeafSize || depth >= kMaxDepth || m_nodes.size() + 2 > GetNodeBudget())
    {
        MakeLeaf(node, indices);
        return;
    }
    const float cx = (m_nodes[node].bounds[0] + m_nodes[node].bounds[1]) * 0.5f;
    const float cz = (m_nodes[node].bounds[4] + m_nodes[node].bounds[5]) * 0.5f;
    int64_t bx = 0;
    int64_t bz = 0;
    for (int32_t i : indices)
    {
        const nMSegment& s = *m_segments[uint32_t(i)];
        // bx is the number of segment centres above the node's x centre minus the number below it:
        // with 6 above and 4 below, bx = 2. The axis with the smaller imbalance wins, and a tie
        // goes to z.
        bx += cx < (s.boundsMin.x + s.boundsMax.x) * 0.5f ? 1 : -1;
        bz += cz < (s.boundsMin.z + s.boundsMax.z) * 0.5f ? 1 : -1;
    }
    const int axis = std::llabs(bx) < std::llabs(bz) ? 0 : 2;
    const float split = axis == 0 ? cx : cz;

    std::vector<int32_t> left;
    std::vector<int32_t> right;
    for (int32_t i : indices)
    {
        const nMSegment& s = *m_segments[uint32_t(i)];
        // A segment that reaches the split from either side, including one that only touches it,
        // goes into both lists.
        if (s.boundsMin[axis] <= split)
            left.push_back(i);
        if (s.boundsMax[axis] >= split)
            right.push_back(i);
    }
    // A split that hands a child every segment divides nothing: deeper
    // levels would copy the same set again, doubling with each level.
    if (left.size() == indices.size() || right.size() == indices.size())
    {
        MakeLeaf(node, indices);
        return;
    }
    // The parent's list is freed before the recursion, so only the lists along one path stay
    // alive.
    indices.clear();
    indices.shrink_to_fit();

    Node& n = m_nodes[node];
    n.leaf = false;
    n.axis = uint8_t(axis);
    n.split = split;
    const int boundMin = axis == 0 ? 0 : 4;

    Node child;
    std::copy(std::begin(n.bounds), std::end(n.bounds), child.bounds);
    // The left child keeps the parent's minimum and ends at the split; the right child starts at
    // the split.
    child.bounds[boundMin + 1] = split;
    const uint32_t leftIndex = uint32_t(m_nodes.size());
    m_nodes[node].left = int32_t(leftIndex);
    m_nodes.push_back(child);
    BuildNode(leftIndex, left, depth + 1);

    // This goes back through the index, because push_back and the left subtree may have
    // reallocated m_nodes and left n dangling.
    std::copy(std::begin(m_nodes[node].bounds), std::end(m_nodes[node].bounds), child.bounds);
    child.bounds[boundMin] = split;
    const uint32_t rightIndex = uint32_t(m_nodes.size());
    m_nodes[node].right = int32_t(rightIndex);
    m_nodes.push_back(child);
    BuildNode(rightIndex, right, depth + 1);
}

void nPathKdtree::Query(nSharedArrayList<nMSegment*>& out, float x, float y, float z) const
{
    // An empty tree or a non-finite coordinate adds nothing; out is appended to, never cleared.
    if (m_nodes.empty() || !nMath::IsFinite(x) || !nMath::IsFinite(y) || !nMath::IsFinite(z))
        return;
    const float point[3] = {x, y, z};
    uint32_t index = 0;
    while (!m_nodes[index].leaf)
    {
        const Node& n = m_nodes[index];
        // A point lying exactly on the split goes right; y is never compared, since the axis is
        // only ever 0 or 2.
        index = uint32_t(point[n.axis] >= n.split ? n.right : n.left);
    }
    const Node& leaf = m_nodes[index];
    for (uint32_t i = 0; i < leaf.indexCount; ++i)
        out.Insert(m_segments[uint32_t(m_indexPool[leaf.firstIndex + i])], out.GetCount());
}
