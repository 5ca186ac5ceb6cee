/*
 * Gtest helpers that compare vectors and 4x4 or 3x3 matrices element by element within an absolute
 * tolerance.
 */
#pragma once

#include <gtest/gtest.h>

#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "core/nVector.h"

namespace scenetest {

inline void ExpectVectorNear(const nVector& a, const nVector& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

inline void ExpectMatrixNear(const nMatrix4& a, const nMatrix4& b, float tolerance)
{
    // Failures name the flat index, 0 to 15, of the element that differs.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

inline void ExpectMatrix3Near(const nMatrix3& a, const nMatrix3& b, float tolerance)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

} // namespace scenetest
