#pragma once
// Holds the scene's static renderables in a bounding-volume tree, rebuilt
// lazily after any change and walked against the camera's frustum.

#include <cstdint>
#include <memory>
#include <new>

#include "core/nArray.h"
#include "core/nArrayList.h"
#include "core/nAutoPtr.h"
#include "core/nFrustum.h"
#include "video/nRenderable.h"

class nOctreeCullingSystem : public nRenderable
{
public:
    // A renderable and its world box as it was at the last rebuild.
    struct CachedNode
    {
        nRenderable* renderable = nullptr; // borrowed: one of renderables
        nVector min{0.0f, 0.0f, 0.0f, 1.0f};
        nVector max{0.0f, 0.0f, 0.0f, 1.0f};
    };

    // An inner node has two children and no items; a leaf has items and no
    // children.
    struct Node
    {
        uint32_t count = 0;
        // Pointers into the cached nodes.
        std::unique_ptr<CachedNode*[]> items;
        nVector min{0.0f, 0.0f, 0.0f, 1.0f};
        nVector max{0.0f, 0.0f, 0.0f, 1.0f};
        nAutoPtr<Node> left;
        nAutoPtr<Node> right;

        bool IsLeaf() const { return !left; }
    };

    // A leaf holds at most this many entries unless they cannot be divided.
    static constexpr uint32_t kLeafEntries = 4;
    // Division by size can peel one entry per level off a list of ever
    // smaller boxes: below this depth the rest becomes one leaf, so the
    // recursion stays shallow whatever the content.
    static constexpr int kMaxDepth = 48;

    nOctreeCullingSystem();
    ~nOctreeCullingSystem() override;
    nOctreeCullingSystem(const nOctreeCullingSystem&) = delete;
    nOctreeCullingSystem& operator=(const nOctreeCullingSystem&) = delete;

    // Borrowed: the scene owns its renderables. Both mark the tree dirty.
    bool AddRenderable(nRenderable* renderable);
    bool RemoveRenderable(nRenderable* renderable);
    uint32_t GetCount() const { return renderables.GetCount(); }
    bool IsDirty() const { return dirty; }

    // The root's box; untouched without a tree (no rebuild here).
    void GetBounds(nMinMax& out) override;
    // Rebuilds when dirty, submits what the camera may see and returns the
    // number of renderables held, whatever was submitted.
    int Submit(nIViewItem* camera, nIViewItem* viewItem, nPrimitiveStack& stack, bool shadowPass, bool cull) override;

    // The main thread calls this before work on other threads submits from
    // the tree, so those only read it.
    bool RebuildIfDirty() { return !dirty || Rebuild(); }
    bool Rebuild();
    const Node* GetRoot() const { return root; }

protected:
    // A leaf's item array; null when memory runs out.
    virtual CachedNode** NewLeafItems(uint32_t count) { return new (std::nothrow) CachedNode*[count]; }

private:
    Node* BuildNode(CachedNode** entries, uint32_t count, int depth);
    Node* MakeLeaf(CachedNode** entries, uint32_t count);
    void SubmitCulled(const Node* node, const nFrustum& frustum, nIViewItem* camera, nIViewItem* viewItem,
                      nPrimitiveStack& stack, bool shadowPass);
    void SubmitAll(const Node* node, nIViewItem* camera, nIViewItem* viewItem, nPrimitiveStack& stack,
                   bool shadowPass);

    bool dirty = true;
    nArray<CachedNode> cached;
    nAutoPtr<Node> root; // the tree, deleted at every rebuild
    // Borrowed: the scene takes each renderable out before it goes.
    nArrayList<nRenderable*> renderables;
};
