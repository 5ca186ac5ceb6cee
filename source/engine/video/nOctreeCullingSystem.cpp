/*
 * Rebuild copies each renderable's world box into the cached array and builds a binary tree whose
 * leaves point at those copies. Submit rebuilds first when a change has marked the tree dirty,
 * then walks it. The walk tests inner nodes' boxes against the frustum, skips boxes outside and
 * submits whole subtrees inside; a leaf is never tested itself.
 */
#include "video/nOctreeCullingSystem.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "core/Log.h"
#include "video/nIViewItem.h"

namespace {

// Grows min and max to enclose the other box; w is set to 1 in both.
void Union(nVector& min, nVector& max, const nVector& otherMin, const nVector& otherMax)
{
    min = nVector(std::min(min.x, otherMin.x), std::min(min.y, otherMin.y), std::min(min.z, otherMin.z), 1.0f);
    max = nVector(std::max(max.x, otherMax.x), std::max(max.y, otherMax.y), std::max(max.z, otherMax.z), 1.0f);
}

float Axis(const nVector& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

} // namespace

nOctreeCullingSystem::nOctreeCullingSystem() {}

nOctreeCullingSystem::~nOctreeCullingSystem() = default;

bool nOctreeCullingSystem::AddRenderable(nRenderable* renderable)
{
    dirty = true;
    return renderables.Insert(renderable, renderables.GetCount());
}

bool nOctreeCullingSystem::RemoveRenderable(nRenderable* renderable)
{
    dirty = true;
    return renderables.RemoveValue(renderable);
}

void nOctreeCullingSystem::GetBounds(nMinMax& out)
{
    if (root)
        out = nMinMax(root->min, root->max);
}

bool nOctreeCullingSystem::Rebuild()
{
    // The old tree goes first: its leaves point into cached, which Resize may move.
    root.Reset();
    const uint32_t count = renderables.GetCount();
    if (count)
    {
        // On failure dirty stays set and no tree remains, so Submit submits nothing and tries
        // again on its next call.
        if (!cached.Resize(count))
            return false;
        std::vector<CachedNode*> entries(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            nMinMax box;
            renderables[i]->GetBounds(box);
            cached[i].renderable = renderables[i];
            cached[i].min = nVector(box.min.x, box.min.y, box.min.z, 1.0f);
            cached[i].max = nVector(box.max.x, box.max.y, box.max.z, 1.0f);
            entries[i] = &cached[i];
        }
        // BuildNode returns null only when even the single leaf for all entries cannot be
        // allocated; the tree then stays empty until a later rebuild.
        root = BuildNode(entries.data(), count, 0);
    }
    else
        cached.Resize(0);
    dirty = false;
    return true;
}

nOctreeCullingSystem::Node* nOctreeCullingSystem::MakeLeaf(CachedNode** entries, uint32_t count)
{
    // Nothing is built when the node itself cannot be allocated; the auto pointer frees the node
    // when the item array fails.
    nAutoPtr<Node> node(new (std::nothrow) Node());
    CachedNode** items = node ? NewLeafItems(count) : nullptr;
    if (!items)
    {
        Bv::Log::Error() << "Failed to allocatel leaf container.\n";
        return nullptr;
    }
    node->count = count;
    node->items.reset(items);
    // The leaf's box is the union of its entries' boxes, seeded from the first.
    for (uint32_t i = 0; i < count; ++i)
    {
        items[i] = entries[i];
        if (i == 0)
        {
            node->min = entries[i]->min;
            node->max = entries[i]->max;
        }
        else
            Union(node->min, node->max, entries[i]->min, entries[i]->max);
    }
    return node.Detach();
}

nOctreeCullingSystem::Node* nOctreeCullingSystem::BuildNode(CachedNode** entries, uint32_t count, int depth)
{
    // Small lists, and lists at kMaxDepth, end as one leaf.
    if (count <= kLeafEntries || depth >= kMaxDepth)
        return MakeLeaf(entries, count);

    nVector min = entries[0]->min;
    nVector max = entries[0]->max;
    for (uint32_t i = 1; i < count; ++i)
        Union(min, max, entries[i]->min, entries[i]->max);
    const float ex = max.x - min.x;
    const float ey = max.y - min.y;
    const float ez = max.z - min.z;
    // The axis is x or y only when it is strictly longest; any tie falls to z. For example,
    // extents 4, 4 and 1 choose z.
    int axis = 2;
    if (ex > ey && ex > ez)
        axis = 0;
    else if (ex < ey && ey > ez)
        axis = 1;

    const float half = (Axis(max, axis) - Axis(min, axis)) * 0.5f;
    const float centre = (Axis(max, axis) + Axis(min, axis)) * 0.5f;
    // When any entry spans more than half the node's extent on that axis, the split is by size
    // instead of by position.
    bool bySize = false;
    for (uint32_t i = 0; i < count && !bySize; ++i)
        bySize = Axis(entries[i]->max, axis) - Axis(entries[i]->min, axis) > half;
    std::vector<CachedNode*> first;
    std::vector<CachedNode*> second;
    for (uint32_t i = 0; i < count; ++i)
    {
        CachedNode* entry = entries[i];
        // By size, the long entries go first. By position, an entry goes first when its centre
        // lies below the node's. For example, on a span from 0 to 10, an entry from 2 to 4 goes
        // first and one from 6 to 8 goes second.
        const bool goesFirst = bySize ? Axis(entry->max, axis) - Axis(entry->min, axis) > half
                                      : (Axis(entry->min, axis) + Axis(entry->max, axis)) * 0.5f < centre;
        (goesFirst ? first : second).push_back(entry);
    }
    // A split that leaves one side empty cannot divide the list, so all the entries share one
    // leaf, however many there are.
    if (first.empty() || second.empty())
        return MakeLeaf(entries, count);

    nAutoPtr<Node> left(BuildNode(first.data(), uint32_t(first.size()), depth + 1));
    nAutoPtr<Node> right(left ? BuildNode(second.data(), uint32_t(second.size()), depth + 1) : nullptr);
    Node* node = left && right ? new (std::nothrow) Node() : nullptr;
    if (!node)
    {
        // A child that could not be built leaves no box to join: this node
        // holds its entries itself.
        left.Reset();
        right.Reset();
        return MakeLeaf(entries, count);
    }
    node->min = left->min;
    node->max = left->max;
    Union(node->min, node->max, right->min, right->max);
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
}

int nOctreeCullingSystem::Submit(nIViewItem* camera, nIViewItem* viewItem, nPrimitiveStack& stack, bool shadowPass,
                                 bool cull)
{
    // A failed rebuild submits nothing but still reports the held count.
    if (!RebuildIfDirty())
        return int(renderables.GetCount());
    const nFrustum* frustum = camera ? camera->GetCullingFrustum() : nullptr;
    if (root)
    {
        // Without a camera, a culling frustum or cull, every active renderable is submitted.
        if (cull && frustum)
            SubmitCulled(root, *frustum, camera, viewItem, stack, shadowPass);
        else
            SubmitAll(root, camera, viewItem, stack, shadowPass);
    }
    return int(renderables.GetCount());
}

void nOctreeCullingSystem::SubmitCulled(const Node* node, const nFrustum& frustum, nIViewItem* camera,
                                        nIViewItem* viewItem, nPrimitiveStack& stack, bool shadowPass)
{
    // The left child is walked by recursion, the right one by the loop.
    while (node && !node->IsLeaf())
    {
        nVector corners[8];
        nMinMax(node->min, node->max).GetCorners(corners);
        const int side = frustum.ClassifyPoints(corners, 8, 0.0f);
        // Outside drops the whole subtree, Inside submits it without further tests, and anything
        // else goes on to test both children.
        if (side == nFrustum::Outside)
            return;
        if (side == nFrustum::Inside)
        {
            SubmitAll(node, camera, viewItem, stack, shadowPass);
            return;
        }
        SubmitCulled(node->left, frustum, camera, viewItem, stack, shadowPass);
        node = node->right;
    }
    // A leaf reached here is submitted whole: its parent's test stands for it.
    SubmitAll(node, camera, viewItem, stack, shadowPass);
}

void nOctreeCullingSystem::SubmitAll(const Node* node, nIViewItem* camera, nIViewItem* viewItem,
                                     nPrimitiveStack& stack, bool shadowPass)
{
    while (node && !node->IsLeaf())
    {
        SubmitAll(node->left, camera, viewItem, stack, shadowPass);
        node = node->right;
    }
    if (!node)
        return;
    for (uint32_t i = 0; i < node->count; ++i)
    {
        nRenderable* renderable = node->items[i]->renderable;
        // Inactive renderables are skipped but are still counted in Submit's return value.
        if (renderable->IsActive())
            renderable->Submit(camera, viewItem, stack, shadowPass, false);
    }
}
