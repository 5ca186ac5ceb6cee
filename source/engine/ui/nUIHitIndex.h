#pragma once

#include <cstdint>
#include <vector>

#include "core/nSharedPtr.h"
#include "ui/nUIItem.h"

// A UI scene's spatial index for the cursor's hit test: a uniform grid of
// cells over the screen-space bounds of its sprites and windows, each cell
// listing the items whose bounds (with a margin) touch it. A push then
// tests only the few items of the cursor's cell, and the answer is the one
// a scan of every item gives (nUICursorDispatch::FindItemAt).
//
// Only where items lie is indexed; what decides among them (ZOrder,
// visibility, sensitivity, flips) is read when a push tests them. The grid
// is built once the scene's list held still for a few pushes (until then a
// push scans, as does one on a list that changes all the time), and brought
// up to date when an item moved (nUIPlacementEpoch: only the items whose
// world matrix or size changed are moved between cells). Items whose
// bounds are not finite, very large, far away or badly conditioned stay in
// a list tested on every push.
class nUIHitIndex
{
public:
    // items: the scene's list, listVersion: changes whenever its members or
    // their order change.
    nUIItem* FindItemAt(const std::vector<nSharedPtr<nUIItem>>& items, uint64_t listVersion, float x, float y);

    // Cells of the grid and items tested on every push (for tests).
    int GetCellCount() const { return columns * rows; }
    int GetUnbinnedCount() const { return int(unbinned.size()); }

private:
    struct Bounds
    {
        float x0, y0, x1, y1;
    };
    // Where an item of the list was filed: its cell range, or unbinned.
    struct Slot
    {
        uint32_t worldVersion = 0;
        tVector2<float> size;
        bool indexed = false; // a sprite or window
        bool binned = false;
        int32_t c0 = 0, r0 = 0, c1 = -1, r1 = -1;
    };

    void Rebuild(const std::vector<nSharedPtr<nUIItem>>& items);
    // Re-files the items whose world matrix or size changed; false when so
    // many did that a rebuild is cheaper.
    bool Refresh(const std::vector<nSharedPtr<nUIItem>>& items);
    // The item's bounds with the margin, false when it cannot be binned.
    static bool ComputeBounds(nUIItem& item, Bounds& bounds);
    void File(int32_t index, const Bounds* bounds);
    void Unfile(int32_t index);

    std::vector<Slot> slots;                  // one per item of the list, same order
    std::vector<std::vector<int32_t>> cells;  // list indices, row by row
    std::vector<int32_t> unbinned;            // list indices tested on every push
    std::vector<int32_t> candidates;          // reused by each push
    float originX = 0.0f, originY = 0.0f;
    float cellWidth = 1.0f, cellHeight = 1.0f;
    int32_t columns = 0, rows = 0;
    uint64_t builtListVersion = 0;
    uint64_t builtEpoch = 0;
    bool built = false;
    uint64_t seenListVersion = 0;
    int stillPushes = 0; // pushes since the list last changed
};
