/*
 * Seeded random vectors and matrices, plus tolerance comparisons, shared by the maths tests. One
 * generator feeds every random helper, so the values a test draws depend on how many draws ran
 * before it in the same process.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/nMatrix3.h"
#include "core/nMatrix4.h"
#include "core/nVector.h"

// Shared helpers of the maths tests: seeded random inputs and double
// precision references.
namespace mathtest {

inline std::mt19937& Rng()
{
    // The fixed seed gives the same sequence on every run of the binary. The function-local static
    // is created on the first call.
    static std::mt19937 rng(12345);
    return rng;
}

inline float Uniform(float lo, float hi)
{
    return std::uniform_real_distribution<float>(lo, hi)(Rng());
}

inline nVector RandomVector(float lo, float hi)
{
    return nVector(Uniform(lo, hi), Uniform(lo, hi), Uniform(lo, hi));
}

inline nMatrix4 RandomMatrix4(float lo = -3.0f, float hi = 3.0f)
{
    nMatrix4 m;
    // All 16 elements are filled, the last row included, so the result is a general matrix rather
    // than an affine transform.
    for (float& v : m.m)
        v = Uniform(lo, hi);
    return m;
}

inline nMatrix3 RandomMatrix3(float lo = -3.0f, float hi = 3.0f)
{
    nMatrix3 m;
    for (float& v : m.m)
        v = Uniform(lo, hi);
    return m;
}

// Row-major n x n product in double.
inline void ReferenceProduct(int n, const float* a, const float* b, double* out)
{
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
        {
            double s = 0.0;
            // Products are summed in double, so the reference carries far less rounding than the
            // float code under test. For example, with n = 4, out[6] (row 1, column 2) is the sum
            // over k of a[4 + k] * b[4k + 2].
            for (int k = 0; k < n; ++k)
                s += double(a[n * r + k]) * double(b[n * k + c]);
            out[n * r + c] = s;
        }
}

inline ::testing::AssertionResult Near(const nVector& a, const nVector& b, float tol = 1e-5f)
{
    // Compares w as well as x, y and z, each against an absolute tolerance.
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol &&
        std::fabs(a.w - b.w) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

template <int N>
::testing::AssertionResult NearArray(const float* a, const float* b, float tol)
{
    for (int i = 0; i < N; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tol))
            return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult Near(const nMatrix3& a, const nMatrix3& b, float tol = 1e-5f)
{
    return NearArray<9>(a.m, b.m, tol);
}

inline ::testing::AssertionResult Near(const nMatrix4& a, const nMatrix4& b, float tol = 1e-5f)
{
    return NearArray<16>(a.m, b.m, tol);
}

} // namespace mathtest
