#pragma once

#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "core/nMinMax.h"
#include "core/nVector.h"

class nMetaTag;

// Oriented box: centre, full edge lengths along its own axes, and the axes
// as the columns of rotation.
struct nOBB
{
    nVector position;
    nVector size;
    nMatrix3 rotation;

    nOBB() = default;
    explicit nOBB(const nMinMax& box) { FromMinMax(box); }

    // Centre (min + max) / 2, size max - min, identity axes.
    void FromMinMax(const nMinMax& box);
    // rotation may be null (identity).
    void Set(const nVector& centre, const nVector& extent, const nMatrix3* axes = nullptr);
    // Centre through m, axes = upper 3x3 of m * axes; size unchanged (a scale
    // in m ends up in the axis columns).
    void Transform(const nMatrix4& m);
    // Axis-aligned bounds.
    nMinMax GetMinMax() const;

    // NML form: "OBB" with "Position", "Scale" and a "Matrix".
    static nMetaTag* ToMetaTag(const nOBB& box);
    static bool FromMetaTag(const nMetaTag* tag, nOBB& box);
};
