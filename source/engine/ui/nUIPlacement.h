#pragma once

#include <cstdint>

#include "core/tVector2.h"

// Counts every change to where a UI item lies (placement fields, sizes,
// parent links). The cursor's hit index of each UI scene compares it with
// the count it was built at, so an unchanged scene answers a push without
// visiting its items. Main thread only, like the items.
struct nUIPlacementEpoch
{
    static uint64_t Get() { return value; }
    static void Bump() { ++value; }

private:
    static inline uint64_t value = 1;
};

// A float placement field (an angle) whose writes are counted.
class nUIPlacementFloat
{
public:
    explicit nUIPlacementFloat(float initial) : value(initial) {}
    nUIPlacementFloat(const nUIPlacementFloat&) = delete;
    nUIPlacementFloat& operator=(const nUIPlacementFloat& other) { return *this = other.value; }
    nUIPlacementFloat& operator=(float next)
    {
        value = next;
        nUIPlacementEpoch::Bump();
        return *this;
    }
    nUIPlacementFloat& operator+=(float delta) { return *this = value + delta; }
    nUIPlacementFloat& operator-=(float delta) { return *this = value - delta; }
    operator float() const { return value; }

private:
    float value;
};

// A pair of placement values (position, pivot, scale) whose writes are
// counted. The components read like a tVector2's; writes go through the
// whole pair, so none can slip past the count.
class nUIPlacementVector
{
public:
    class Component
    {
    public:
        operator float() const { return value; }

    private:
        friend class nUIPlacementVector;
        float value;
    };

    explicit nUIPlacementVector(const tVector2<float>& initial)
    {
        u.value = initial.u;
        v.value = initial.v;
    }
    nUIPlacementVector(const nUIPlacementVector&) = delete;
    nUIPlacementVector& operator=(const nUIPlacementVector& other) { return *this = other.Get(); }
    nUIPlacementVector& operator=(const tVector2<float>& next)
    {
        u.value = next.u;
        v.value = next.v;
        nUIPlacementEpoch::Bump();
        return *this;
    }
    tVector2<float> Get() const { return tVector2<float>(u.value, v.value); }
    operator tVector2<float>() const { return Get(); }
    bool operator==(const tVector2<float>& other) const { return Get() == other; }

    Component u;
    Component v;
};
static_assert(sizeof(nUIPlacementVector) == 2 * sizeof(float));
