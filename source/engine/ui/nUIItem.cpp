/*
 * Gives each UI item a uid, a size of at least one pixel a side, and a place in a parent chain.
 * Chains and subtrees are kept within kMaxDepth, and children are unlinked when either end dies.
 * World matrices are recomputed lazily, root first, and only where an item's placement inputs or
 * its parent's version changed. Placement changes bump nUIPlacementEpoch, so the hit index looks
 * at the items again. Visibility and screen bounds are derived from the same chain and matrices.
 */
#include "ui/nUIItem.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "script/base/nScriptVM.h"

namespace {

// The uid the next constructed item takes.
int32_t g_uidCounter = 0;

} // namespace

int32_t nUIItem::GetUidCounter()
{
    return g_uidCounter;
}

void nUIItem::RaiseUidCounter(int32_t atLeast)
{
    // Only ever raised: a value below the counter leaves it as it is.
    g_uidCounter = std::max(g_uidCounter, atLeast);
}

// Once the counter reaches INT32_MAX it stops, and every later item gets INT32_MAX.
nUIItem::nUIItem(const char* text, const tVector2<float>* at, const tVector2<float>* extent)
    : uid(g_uidCounter == INT32_MAX ? INT32_MAX : g_uidCounter++), name(text ? text : "")
{
    if (at)
        position = *at;
    // A non-finite extent is refused there and the default 128 by 128 stays.
    if (extent)
        nUIItem::SetSize(extent->u, extent->v);
}

// Scripts holding the item hear of its death from nSharedObject.
nUIItem::~nUIItem()
{
    // The children turn into top-level items, so their world matrices change and the hit index
    // must look at them again.
    if (!children.empty())
        nUIPlacementEpoch::Bump();
    for (nUIItem* child : children)
        child->parent = nullptr;
    children.clear();
    // Removed from the parent's list so the parent never keeps a pointer to this item.
    if (parent)
        std::erase(parent->children, this);
}

void nUIItem::SetScriptVM(nScriptVM* vm)
{
    // A null VM leaves the current one in place.
    if (vm && scriptVM.Get() != vm)
        scriptVM = vm;
}

bool nUIItem::SetSize(float width, float height)
{
    if (!std::isfinite(width) || !std::isfinite(height))
    {
        Bv::Log::Warning() << "Refused the size of UI item '" << name << "': not a finite number.\n";
        return false;
    }
    // SetSize(0.5, 300) stores 1 by 300. The epoch is bumped even when the size is unchanged.
    size = tVector2<float>(std::max(width, 1.0f), std::max(height, 1.0f));
    nUIPlacementEpoch::Bump();
    return true;
}

nRect nUIItem::GetScreenRect()
{
    UpdateWorldMatrix();
    const float corners[4][2] = {{0, 0}, {size.u, 0}, {size.u, size.v}, {0, size.v}};
    // Seeded from the first corner (i == 0), so a turned or flipped item still gets its true
    // minima and maxima.
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i)
    {
        const nVector p = worldMatrix * nVector(corners[i][0], corners[i][1], 1.0f);
        minX = i ? std::min(minX, p.x) : p.x;
        minY = i ? std::min(minY, p.y) : p.y;
        maxX = i ? std::max(maxX, p.x) : p.x;
        maxY = i ? std::max(maxY, p.y) : p.y;
    }
    auto clampToInt = [](float v) {
        // NaN maps to 0, and other values are clamped before the cast so it stays within int32.
        return std::isnan(v) ? 0 : int32_t(std::clamp(v, -2.0e9f, 2.0e9f));
    };
    return nRect(clampToInt(minX), clampToInt(minY), clampToInt(maxX), clampToInt(maxY));
}

int nUIItem::SubtreeHeight() const
{
    // Breadth-first by levels: no recursion, and the tree is already within
    // the limit, so the walk is bounded.
    int height = 0;
    std::vector<const nUIItem*> level{this};
    std::vector<const nUIItem*> next;
    // Stops after kMaxDepth + 1 levels, so a subtree too deep to be valid still reports a height
    // above the limit.
    while (!level.empty() && height <= kMaxDepth)
    {
        ++height;
        next.clear();
        for (const nUIItem* item : level)
            next.insert(next.end(), item->children.begin(), item->children.end());
        level.swap(next);
    }
    return height;
}

bool nUIItem::SetParent(nUIItem* newParent)
{
    if (newParent == parent)
        return true;
    int depth = 0; // levels above the new place
    // Counts the ancestors the new place would give. Meeting this item on the way up means the
    // move would make a cycle.
    for (nUIItem* up = newParent; up; up = up->parent)
    {
        if (up == this)
        {
            Bv::Log::Warning() << "UI item '" << name << "' cannot become a child of '" << newParent->name
                               << "': it would contain itself.\n";
            return false;
        }
        if (++depth > kMaxDepth)
            break;
    }
    // A new parent with 3 levels above and including it, plus a moved subtree of height 254, gives
    // 257 levels, which is refused.
    if (depth + SubtreeHeight() > kMaxDepth)
    {
        Bv::Log::Warning() << "UI item '" << name << "' cannot become a child of '" << newParent->name
                           << "': the chain would be deeper than " << kMaxDepth << " levels.\n";
        return false;
    }
    if (parent)
        std::erase(parent->children, this);
    // The old link is cut before the new one is set, so the item is never in two children lists.
    parent = newParent;
    nUIPlacementEpoch::Bump();
    if (parent)
        parent->children.push_back(this);
    return true;
}

void nUIItem::UpdateWorldMatrix()
{
    // The common case, a top-level item that has not moved, costs a compare.
    if (IsWorldCurrentAsRoot())
        return;
    // The collection loop stops at kMaxDepth + 1 items, which is this array's size.
    nUIItem* chain[kMaxDepth + 1];
    int count = 0;
    for (nUIItem* item = this; item && count <= kMaxDepth; item = item->parent)
        chain[count++] = item;
    // Root first, so each item multiplies by an up-to-date parent.
    for (int i = count - 1; i >= 0; --i)
    {
        nUIItem* item = chain[i];
        const nUIItem* up = i + 1 < count ? chain[i + 1] : nullptr;
        // The parent's pointer and version are part of the inputs, so a child is recomputed when
        // its parent moved, even if its own fields did not change.
        const WorldInputs inputs{{item->position.u, item->position.v, item->pivot.u, item->pivot.v, item->scale.u,
                                  item->scale.v, item->angle},
                                 up,
                                 up ? up->worldVersion : 0};
        if (item->worldComputed && inputs == item->worldInputs)
            continue;
        item->worldInputs = inputs;
        item->worldComputed = true;
        ++item->worldVersion;
        const float c = std::cos(item->angle);
        const float s = std::sin(item->angle);
        const float sx = item->scale.u, sy = item->scale.v;
        const float ox = item->pivot.u, oy = item->pivot.v;
        nMatrix3& local = item->localMatrix;
        // Scale, turn and then translate, with the pivot carried to the position: angle 0, scale
        // 1, pivot (10, 10) and position (50, 50) give the translation (40, 40).
        local(0, 0) = c * sx;
        local(0, 1) = -s * sy;
        local(0, 2) = item->position.u - c * ox * sx + s * oy * sy;
        local(1, 0) = s * sx;
        local(1, 1) = c * sy;
        local(1, 2) = item->position.v - s * ox * sx - c * oy * sy;
        local(2, 0) = 0;
        local(2, 1) = 0;
        local(2, 2) = 1;
        if (up)
            nMatrix3::Multiply(item->worldMatrix, up->worldMatrix, local);
        else
            item->worldMatrix = local;
        item->worldInvertible = nMatrix3::Inverse(item->worldMatrix, item->inverseWorldMatrix);
        // A singular item has no area: every point maps to local (0, 0).
        if (!item->worldInvertible)
            item->inverseWorldMatrix = nMatrix3(0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
}

bool nUIItem::IsShown() const
{
    int depth = 0;
    // A single hidden ancestor within kMaxDepth levels hides the item.
    for (const nUIItem* item = this; item && depth <= kMaxDepth; item = item->parent, ++depth)
        if (!item->IsVisibleSelf())
            return false;
    return true;
}
