#pragma once

#include "core/nArray.h"
#include "core/nVector.h"

class nMetaTag;

// Axis-aligned box; valid when min <= max on every axis.
struct nMinMax
{
    nVector min;
    nVector max;

    // The empty box at the origin: (0, 0, 0, 1) / (0, 0, 0, 1).
    constexpr nMinMax() = default;
    constexpr nMinMax(const nVector& lo, const nVector& hi) : min(lo), max(hi) {}

    bool operator==(const nMinMax& o) const { return min == o.min && max == o.max; }
    bool operator!=(const nMinMax& o) const { return !(*this == o); }

    bool IsValid() const { return min.x <= max.x && min.y <= max.y && min.z <= max.z; }
    bool Contains(const nVector& p) const;
    // Grows to enclose other: component-wise minimum of the minima and
    // maximum of the maxima (w = 1).
    void Merge(const nMinMax& other);
    // Grows to enclose p.
    void Merge(const nVector& p);
    nVector GetCenter() const { return (min + max) * 0.5f; }
    nVector GetSize() const { return max - min; }
    // The eight corners: the min.z face (min.x, min.y), (max.x, min.y),
    // (max.x, max.y), (min.x, max.y), then the same four on the max.z face.
    void GetCorners(nVector corners[8]) const;

    // Outcode of p: bit 1 x > max.x, 2 x < min.x, 4 y > max.y, 8 y < min.y,
    // 32 z > max.z, 16 z < min.z.
    static unsigned Outcode(const nMinMax& box, const nVector& p);
    // Moves point along direction onto the box; false when it misses or
    // moves away from a face it lies beyond. A point inside is returned as is.
    static bool ClipPoint(const nMinMax& box, const nVector& point, const nVector& direction, nVector& out);
    // The start when inside, else the end when inside (the end itself, not
    // the entry point), else where the segment enters through a face the
    // start lies beyond; false when it misses.
    static bool ClipSegment(const nMinMax& box, const nVector& start, const nVector& end, nVector& out);

    // NML form: "MinMax" with "Min" and "Max".
    static nMetaTag* ToMetaTag(const nMinMax& box);
    static bool FromMetaTag(const nMetaTag* tag, nMinMax& box);
};

// Resizing an array of boxes fills every new entry with the empty box at the
// origin, (0, 0, 0, 1) / (0, 0, 0, 1), whatever the element constructor does.
template <>
inline bool nArray<nMinMax>::Resize(uint32_t n)
{
    if (n == m_count)
        return true;
    Free();
    if (n == 0)
        return true;
    nMinMax* block = Allocate(n);
    if (!block)
        return false;
    const nMinMax empty(nVector(0.0f, 0.0f, 0.0f, 1.0f), nVector(0.0f, 0.0f, 0.0f, 1.0f));
    for (uint32_t i = 0; i < n; ++i)
        block[i] = empty;
    m_data = block;
    m_count = n;
    return true;
}
