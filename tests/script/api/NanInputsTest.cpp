/*
 * Runs a script maths harness over NaN and infinite operands and checks that every vector, matrix
 * and euler operation still gives an answer instead of failing. The setup builds inf and nan in
 * script, then vectors and matrices seeded with them. Each expression in the list is evaluated,
 * and its text must not begin with "error". Indexing a vector is the one place where an error is
 * expected: NaN and the two infinities are each checked against an exact answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MathsHarness.h"

namespace {

// NaN and infinities in components, factors, tolerances, lengths, keys,
// indices and matrix elements: the results may be NaN, but every call
// answers, and the sanitizer builds see nothing undefined.
TEST(NanInputs, EveryOperationAnswers)
{
    zztest::MathsHarness h;
    // The product overflows to infinity (the key checks below print it as 'inf'), and inf - inf
    // then gives NaN.
    ASSERT_TRUE(h.Run("inf <- 1e38 * 1e38; nan <- inf - inf;"
                      "v <- Vector(nan, 1, inf, nan); w <- Vector(1, nan, 2);"
                      "m3 <- Matrix3(nan, 1, 2, 3, inf, 5, 6, 7, nan);"
                      "m4 <- Matrix4(nan, 0, 0, 0, 0, inf, 0, 0, 0, 0, nan, 0, nan, 1, 2, 1);"));
    // The list covers arithmetic with NaN and zero divisors, clamps and lerps with NaN bounds,
    // randomizers with infinite ranges, inverses and slerps of degenerate matrices, and
    // direction-to-rotation helpers fed NaN vectors.
    const std::vector<std::string> expressions = {
        "V(v + w)", "V(v - nan)", "V(v * nan)", "V(v * w)", "V(v * m3)", "V(v * m4)", "V(v / nan)", "V(v / 0.0)",
        "V(v / w)", "V(v / Vector())", "V(v.AddReal(nan))", "V(v.DivReal(nan))", "V(v.DivReal(0))",
        "V(v.Scale(inf))", "V(v.Clamp(nan, nan))", "V(v.Clamp(w, v))", "V(v.ClampMagnitude(nan))",
        "V(w.ClampMagnitude(inf))", "V(v.Min(nan))", "V(v.Max(nan, nan, inf))", "v.Dot(w)", "V(v.Cross(w))",
        "v.Len()", "v.Len2()", "v.AngleWithVector(w)", "V(v.Normalize())", "V(v.Normalize(nan))", "v.Dist(w)",
        "v.Dist2(w)", "V(v.Lerp(nan, w))", "V(Vector.Randomize(nan))", "V(Vector.Randomize(nan, inf))",
        "V(Vector.Randomize(-inf, inf))", "v.IsEqual(w, nan)", "v.IsEqual(v)", "V(v.ApplyMatrix(m4))",
        "V(v.ApplyRotationMatrix(m3))", "v[nan]", "M3(m3 * m3)", "M3(m3.GetInverseMatrix())",
        "V(m3.AsEuler())", "M3(m3.SlerpTo(nan, m3))", "M3(m3.SlerpTo(0.5, Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0)))",
        "M3(Matrix3.FromOrthonormalBasis(v, w))", "M3(Matrix3.FromOrthonormalBasis(Vector(inf, 0, 0)))",
        "V((m4 * m4).GetPosition())", "V(m4.GetInverseMatrix().GetRow(3))", "M3(m4.AsMatrix3())",
        "V(MatrixToEuler(m3, 4))", "V(TransformationMatrix(v, w, v, w).GetRow(0))",
        "M3(RotationMatrixFromDirection(v))", "M3(RotationMatrixFromDirectionAndUp(w, v))",
        "V(EulerFromDirection(v))", "V(EulerFromDirectionAndUp(v, w))", "UV(nan, inf)[nan]",
    };
    for (const std::string& expression : expressions)
    {
        const std::string result = h.Eval(expression);
        // rfind with position 0 can only match at the start, so this checks whether the result
        // begins with "error"; a printed NaN passes like any other value.
        EXPECT_EQ(result.rfind("error", 0), std::string::npos) << expression << " gave " << result;
    }
    // Keys saturate: infinities name no element, NaN names x.
    EXPECT_EQ(h.Eval("v[nan]"), h.Eval("v.x"));
    // Infinities are refused with the index echoed as the script wrote it, while NaN above is
    // accepted.
    EXPECT_EQ(h.Eval("v[inf]"), "error: the index 'inf' does not exist");
    EXPECT_EQ(h.Eval("v[-inf]"), "error: the index '-inf' does not exist");
}

} // namespace
