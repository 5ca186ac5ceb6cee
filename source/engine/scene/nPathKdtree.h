#pragma once
// A k-d tree over the segments of a motion path, split along x and z. A
// query returns the segments of the one leaf that holds the point, so a
// nearer segment in a neighbouring leaf is not seen.

#include <cstdint>
#include <vector>

#include "core/nSharedArrayList.h"
#include "scene/nMSegment.h"

class nPathKdtree
{
public:
    // Leaves hold fewer segments than this.
    static constexpr uint32_t kLeafSize = 5;
    static constexpr int kMaxDepth = 20;

    struct Node
    {
        uint8_t axis = 0; // 0 x, 1 y, 2 z
        float bounds[6] = {}; // min x, max x, min y, max y, min z, max z
        float split = 0.0f;
        int32_t left = -1;
        int32_t right = -1;
        bool leaf = true;
        uint32_t firstIndex = 0; // leaves: a run of the index pool
        uint32_t indexCount = 0;
    };

    nPathKdtree() = default;
    nPathKdtree(const nPathKdtree&) = delete;
    nPathKdtree& operator=(const nPathKdtree&) = delete;

    bool AddSegment(nMSegment* segment);
    void ClearNodes();
    void Build();
    // Appends the segments of the leaf holding the point; nothing for a
    // non-finite point or an empty tree.
    void Query(nSharedArrayList<nMSegment*>& out, float x, float y, float z) const;

    uint32_t GetSegmentCount() const { return m_segments.GetCount(); }
    nMSegment* GetSegment(uint32_t index) const { return m_segments[index]; }
    const std::vector<Node>& GetNodes() const { return m_nodes; }
    // Spanning segments go to both children: the node count is bounded so a
    // handful of them cannot grow the tree without end.
    uint64_t GetNodeBudget() const { return 16ull * m_segments.GetCount() + 1024; }

private:
    void BuildNode(uint32_t node, std::vector<int32_t>& indices, int depth);
    void MakeLeaf(uint32_t node, const std::vector<int32_t>& indices);

    std::vector<Node> m_nodes;
    std::vector<int32_t> m_indexPool;
    nSharedArrayList<nMSegment*> m_segments;
};
