#include "ui/nUIHitIndex.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ui/nUICursorDispatch.h"
#include "ui/nUIPlacement.h"

namespace {

// Bounds beyond this many virtual pixels from the origin are not binned:
// float steps there are too coarse for a small margin.
constexpr float kMaxCoordinate = 1.0e6f;
// Turned items whose matrix is worse conditioned than this are not binned:
// the point mapped through their inverse may stray too far.
constexpr float kMaxCondition = 1.0e3f;
// An item touching more cells than this is tested on every push instead.
constexpr int64_t kMaxCellsPerItem = 64;
// Cells per binned item at most, and per side.
constexpr double kCellsPerItem = 4.0;
constexpr int32_t kMaxSide = 2048;
// Pushes answered by a scan after the list changed, before the grid is
// built for it.
constexpr int kStillPushesBeforeBuild = 2;
// Above this share of moved items the grid is built anew.
constexpr size_t kRefreshShare = 4;

// The same whole-pixel truncation as the integer hit rule (NaN gives 0).
float TruncatedPixel(float value)
{
    if (std::isnan(value))
        return 0.0f;
    return std::trunc(std::clamp(value, -2.0e9f, 2.0e9f));
}

} // namespace

bool nUIHitIndex::ComputeBounds(nUIItem& item, Bounds& bounds)
{
    item.UpdateWorldMatrix();
    const nMatrix3& m = item.GetWorldMatrix();
    const float a = m(0, 0), b = m(0, 1), c = m(1, 0), d = m(1, 1);
    const float det = a * d - b * c;
    const float frobenius = a * a + b * b + c * c + d * d;
    if (!std::isfinite(det) || !std::isfinite(frobenius) || det == 0.0f)
        return false;
    // frobenius / |det| is at least the condition number.
    const float condition = frobenius / std::fabs(det);
    const bool upright = b == 0.0f && c == 0.0f;
    if (!upright && !(condition <= kMaxCondition))
        return false;
    // Hit over the float size: a flipped picture is measured from its far
    // edge, which lies past the whole-pixel one.
    const float w = item.GetSize().u, h = item.GetSize().v;
    const float xs[4] = {m(0, 2), a * w + m(0, 2), a * w + b * h + m(0, 2), b * h + m(0, 2)};
    const float ys[4] = {m(1, 2), c * w + m(1, 2), c * w + d * h + m(1, 2), d * h + m(1, 2)};
    bounds = {xs[0], ys[0], xs[0], ys[0]};
    float largest = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            return false;
        bounds.x0 = std::min(bounds.x0, xs[i]);
        bounds.y0 = std::min(bounds.y0, ys[i]);
        bounds.x1 = std::max(bounds.x1, xs[i]);
        bounds.y1 = std::max(bounds.y1, ys[i]);
        largest = std::max({largest, std::fabs(xs[i]), std::fabs(ys[i])});
    }
    largest = std::max({largest, std::fabs(m(0, 2)), std::fabs(m(1, 2))});
    if (!(largest <= kMaxCoordinate))
        return false;
    // One pixel for the integer rule's truncation of the cursor, one more
    // for rounding, and what the inverse of a turned matrix may lose.
    const float margin = 2.0f + 4.0e-6f * (upright ? 1.0f : condition * condition) * largest;
    bounds.x0 -= margin;
    bounds.y0 -= margin;
    bounds.x1 += margin;
    bounds.y1 += margin;
    return true;
}

void nUIHitIndex::File(int32_t index, const Bounds* bounds)
{
    Slot& slot = slots[size_t(index)];
    slot.binned = false;
    if (bounds && columns > 0)
    {
        const float c0 = std::floor((bounds->x0 - originX) / cellWidth);
        const float r0 = std::floor((bounds->y0 - originY) / cellHeight);
        const float c1 = std::floor((bounds->x1 - originX) / cellWidth);
        const float r1 = std::floor((bounds->y1 - originY) / cellHeight);
        // Within the grid and small enough (compared in floats: no cast of
        // a value out of range).
        if (c0 >= 0.0f && r0 >= 0.0f && c1 < float(columns) && r1 < float(rows) &&
            (double(c1 - c0) + 1.0) * (double(r1 - r0) + 1.0) <= double(kMaxCellsPerItem))
        {
            slot.binned = true;
            slot.c0 = int32_t(c0);
            slot.r0 = int32_t(r0);
            slot.c1 = int32_t(c1);
            slot.r1 = int32_t(r1);
            for (int32_t r = slot.r0; r <= slot.r1; ++r)
                for (int32_t col = slot.c0; col <= slot.c1; ++col)
                    cells[size_t(r) * size_t(columns) + size_t(col)].push_back(index);
            return;
        }
    }
    unbinned.push_back(index);
}

void nUIHitIndex::Unfile(int32_t index)
{
    Slot& slot = slots[size_t(index)];
    auto take = [index](std::vector<int32_t>& list) {
        auto found = std::find(list.begin(), list.end(), index);
        if (found != list.end())
        {
            *found = list.back();
            list.pop_back();
        }
    };
    if (!slot.binned)
    {
        take(unbinned);
        return;
    }
    for (int32_t r = slot.r0; r <= slot.r1; ++r)
        for (int32_t col = slot.c0; col <= slot.c1; ++col)
            take(cells[size_t(r) * size_t(columns) + size_t(col)]);
    slot.binned = false;
}

void nUIHitIndex::Rebuild(const std::vector<nSharedPtr<nUIItem>>& items)
{
    slots.assign(items.size(), Slot());
    cells.clear();
    unbinned.clear();
    columns = rows = 0;
    std::vector<Bounds> bounds(items.size());
    std::vector<char> binnable(items.size(), 0);
    Bounds region{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    double sumWidth = 0.0, sumHeight = 0.0;
    size_t count = 0;
    for (size_t i = 0; i < items.size(); ++i)
    {
        nUIItem& item = *items[i];
        Slot& slot = slots[i];
        slot.indexed = item.GetItemType() == nUIItem::ItemSprite || item.GetItemType() == nUIItem::ItemWindow;
        if (!slot.indexed)
            continue;
        binnable[i] = ComputeBounds(item, bounds[i]);
        slot.worldVersion = item.GetWorldVersion();
        slot.size = item.GetSize();
        if (!binnable[i])
            continue;
        const Bounds& box = bounds[i];
        region = {std::min(region.x0, box.x0), std::min(region.y0, box.y0), std::max(region.x1, box.x1),
                  std::max(region.y1, box.y1)};
        sumWidth += double(box.x1 - box.x0);
        sumHeight += double(box.y1 - box.y0);
        ++count;
    }
    if (count > 0)
    {
        // Cells about the size of an average item, so that each item
        // touches a few; coarser when that would make too many cells.
        const double regionWidth = std::max(double(region.x1 - region.x0), 1.0);
        const double regionHeight = std::max(double(region.y1 - region.y0), 1.0);
        double width = std::max(sumWidth / double(count), 1.0), height = std::max(sumHeight / double(count), 1.0);
        const double limit = kCellsPerItem * double(count) + 16.0;
        const double wanted = std::ceil(regionWidth / width) * std::ceil(regionHeight / height);
        if (wanted > limit)
        {
            const double grow = std::sqrt(wanted / limit);
            width *= grow;
            height *= grow;
        }
        width = std::max(width, regionWidth / kMaxSide);
        height = std::max(height, regionHeight / kMaxSide);
        // One spare cell each way: the last edge rounds into the grid.
        columns = int32_t(std::min(std::ceil(regionWidth / width) + 1.0, double(kMaxSide) + 1.0));
        rows = int32_t(std::min(std::ceil(regionHeight / height) + 1.0, double(kMaxSide) + 1.0));
        cellWidth = float(width);
        cellHeight = float(height);
        originX = region.x0;
        originY = region.y0;
        cells.assign(size_t(columns) * size_t(rows), {});
    }
    for (size_t i = 0; i < items.size(); ++i)
        if (slots[i].indexed)
            File(int32_t(i), binnable[i] ? &bounds[i] : nullptr);
}

bool nUIHitIndex::Refresh(const std::vector<nSharedPtr<nUIItem>>& items)
{
    std::vector<int32_t> moved;
    // Items live apart in memory: asking for those a little ahead hides
    // most of the waiting on a large scene.
    constexpr size_t kAhead = 24;
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (i + kAhead < items.size())
        {
            const char* ahead = reinterpret_cast<const char*>(items[i + kAhead].Get());
            for (int line = 0; line < 2; ++line)
                __builtin_prefetch(ahead + 64 * line);
        }
        Slot& slot = slots[i];
        if (!slot.indexed)
            continue;
        nUIItem& item = *items[i];
        item.UpdateWorldMatrix();
        if (item.GetWorldVersion() != slot.worldVersion || !(item.GetSize() == slot.size))
        {
            moved.push_back(int32_t(i));
            if (moved.size() > items.size() / kRefreshShare + 16)
                return false;
        }
    }
    for (int32_t index : moved)
    {
        Slot& slot = slots[size_t(index)];
        nUIItem& item = *items[size_t(index)];
        Unfile(index);
        Bounds bounds;
        const bool binnable = ComputeBounds(item, bounds);
        slot.worldVersion = item.GetWorldVersion();
        slot.size = item.GetSize();
        File(index, binnable ? &bounds : nullptr);
    }
    return true;
}

nUIItem* nUIHitIndex::FindItemAt(const std::vector<nSharedPtr<nUIItem>>& items, uint64_t listVersion, float x,
                                 float y)
{
    const uint64_t epoch = nUIPlacementEpoch::Get();
    if (!built || listVersion != builtListVersion || slots.size() != items.size())
    {
        // A list that changes between most pushes is scanned: building
        // costs several scans. The grid is built once it held still.
        if (listVersion != seenListVersion)
        {
            seenListVersion = listVersion;
            stillPushes = 0;
        }
        if (stillPushes < kStillPushesBeforeBuild)
        {
            ++stillPushes;
            built = false;
            return nUICursorDispatch::FindItemAt(items, x, y);
        }
        Rebuild(items);
    }
    else if (epoch != builtEpoch && !Refresh(items))
        Rebuild(items);
    built = true;
    builtListVersion = listVersion;
    builtEpoch = epoch;

    candidates.assign(unbinned.begin(), unbinned.end());
    if (columns > 0)
    {
        const float column = std::floor((TruncatedPixel(x) - originX) / cellWidth);
        const float row = std::floor((TruncatedPixel(y) - originY) / cellHeight);
        if (column >= 0.0f && row >= 0.0f && column < float(columns) && row < float(rows))
        {
            const std::vector<int32_t>& cell = cells[size_t(row) * size_t(columns) + size_t(column)];
            candidates.insert(candidates.end(), cell.begin(), cell.end());
        }
    }
    // Visited as the scan visits them, last first: the same ZOrder rule
    // then picks the same item.
    std::sort(candidates.begin(), candidates.end(), std::greater<int32_t>());
    nUIItem* best = nullptr;
    float bestZ = FLT_MAX;
    for (int32_t index : candidates)
    {
        nUIItem* item = items[size_t(index)].Get();
        if (best && !(item->zOrder < bestZ))
            continue;
        if (!nUICursorDispatch::IsHit(*item, x, y))
            continue;
        best = item;
        bestZ = item->zOrder;
    }
    return best;
}
