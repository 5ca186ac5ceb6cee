/*
 * Tests the maths natives against the core nMatrix3 and nMatrix4 routines they wrap: Euler angles
 * by order code, rotations from a direction with or without an up vector, and composed
 * transformation matrices, along with their argument refusals. MathsHarness runs script and reads
 * results back as core types, so each native's output is compared with a direct core call on the
 * same inputs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MathsHarness.h"
#include "core/nMath.h"

namespace {

TEST(MathNatives, MatchTheCoreConversions)
{
    zztest::MathsHarness h;
    h.Run("m <- Matrix3(0.8, 0, -0.6, 0.36, 0.8, 0.48, 0.48, -0.6, 0.64);");
    nMatrix3 m;
    ASSERT_TRUE(h.Matrix3("m", m));
    nVector v;
    // Every code, unknown ones as the default order; floats truncate.
    const std::vector<std::pair<std::string, int>> codes = {
        {"0", 0}, {"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}, {"9", 4}, {"-1", 4},
        {"4294967297", 1}, {"2147483648", 4},
    };
    for (const auto& [code, order] : codes)
    {
        ASSERT_TRUE(h.Vector("MatrixToEuler(m, " + code + ")", v)) << code;
        zztest::ExpectSame(v, nMatrix3::ToEuler(m, order), "code " + code);
        // The native returns angles with w set to 1.
        EXPECT_EQ(v.w, 1.0f);
    }
    EXPECT_EQ(h.Eval("MatrixToEuler(m, 2.5)"),
              "error: parameter 2 has an invalid type 'float' ; expected: 'integer'");
    EXPECT_EQ(h.Eval("MatrixToEuler(Matrix4(), 0)"), "error: Invalid instance type");
    // A Matrix3 instance made without its constructor, or a clone, has no native data, so the call
    // fails internally.
    EXPECT_EQ(h.Eval("MatrixToEuler(Matrix3.instance(), 0)"), "error: Internal failure");
    EXPECT_EQ(h.Eval("MatrixToEuler((clone m), 0)"), "error: Internal failure");

    const nVector direction(1.0f, -2.0f, 0.5f);
    const nVector up(0.2f, 1.0f, 0.1f);
    // The up vector's w of 7 is given to show it plays no part in the result compared below.
    h.Run("d <- Vector(1, -2, 0.5, 0); up <- Vector(0.2, 1, 0.1, 7);");
    ASSERT_TRUE(h.Matrix3("RotationMatrixFromDirection(d)", m));
    zztest::ExpectSameMatrix(m, nMatrix3::FromDirection(direction), "from direction");
    ASSERT_TRUE(h.Matrix3("RotationMatrixFromDirectionAndUp(d, up)", m));
    zztest::ExpectSameMatrix(m, nMatrix3::FromDirection(direction, &up), "with up");
    ASSERT_TRUE(h.Vector("EulerFromDirection(d)", v));
    // Both Euler-from-direction natives use order 4.
    zztest::ExpectSame(v, nMatrix3::ToEuler(nMatrix3::FromDirection(direction), 4), "euler");
    ASSERT_TRUE(h.Vector("EulerFromDirectionAndUp(d, up)", v));
    zztest::ExpectSame(v, nMatrix3::ToEuler(nMatrix3::FromDirection(direction, &up), 4), "euler with up");

    const std::vector<std::pair<const char*, const char*>> cases = {
        // Zero and +Z give the identity; straight up gives X = (-1, 0, 0).
        {"V(RotationMatrixFromDirection(Vector(0, 1, 0)).GetRow(0))", "-1,0,0,1"},
        {"RotationMatrixFromDirection(Matrix3())", "error: Invalid instance type"},
        {"RotationMatrixFromDirectionAndUp(Vector(), UV())", "error: Invalid instance type"},
        {"EulerFromDirection(1)", "error: parameter 1 has an invalid type 'integer' ; expected: 'instance'"},
        {"EulerFromDirectionAndUp(Vector())", "error: wrong number of parameters"},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(h.Eval(expression), expected) << expression;
    // Zero and +Z give the identity (signed zeros compare equal).
    for (const char* zero : {"RotationMatrixFromDirection(Vector(0, 0, 1))", "RotationMatrixFromDirection(Vector())"})
    {
        ASSERT_TRUE(h.Matrix3(zero, m));
        zztest::ExpectSameMatrix(m, nMatrix3(), zero);
    }
    ASSERT_TRUE(h.Vector("EulerFromDirection(Vector())", v));
    zztest::ExpectSame(v, nVector(0, 0, 0, 1), "zero direction");
    ASSERT_TRUE(h.Vector("EulerFromDirection(Vector(1, 0, 0))", v));
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    // Pointing along +X turns by a half pi about Y and leaves the other angles at 0.
    EXPECT_NEAR(v.y, nMath::HalfPi, 1e-6f);
    EXPECT_NEAR(v.z, 0.0f, 1e-6f);
}

TEST(MathNatives, TransformationMatrixComposesTranslationRotationScaleOffset)
{
    zztest::MathsHarness h;
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"V(TransformationMatrix(Vector(1, 2, 3), Vector(), Vector(1, 1, 1), Vector()).GetPosition())", "1,2,3,1"},
        {"M3(TransformationMatrix(Vector(1, 2, 3), Vector(), Vector(1, 1, 1), Vector()).AsMatrix3())",
         "1 0 0 0 1 0 0 0 1 "},
        // The origin maps to position + scale * offset.
        {"V(Vector().ApplyMatrix(TransformationMatrix(Vector(1, 2, 3), Vector(), Vector(2, 2, 2), Vector(1, 0, 0))))",
         "3,2,3,1"},
        {"TransformationMatrix(Vector(), Vector(), Matrix4(), Vector())", "error: Invalid instance type"},
    };
    for (const auto& [expression, expected] : cases)
        EXPECT_EQ(h.Eval(expression), expected) << expression;
    // Rows of a rotated, scaled and offset transform are the core's; the
    // vectors' w is replaced by 1.
    const nVector position(1, -2, 3), angles(0.3f, -1.1f, 0.7f), scale(2, 0.5f, 3), offset(-1, 4, 0.25f);
    nMatrix4 m;
    ASSERT_TRUE(h.Matrix4("TransformationMatrix(Vector(1, -2, 3, 0), Vector(0.3, -1.1, 0.7, 0), "
                          "Vector(2, 0.5, 3, 0), Vector(-1, 4, 0.25, 9))",
                          m));
    // The offset is passed as a pointer, the form ComposeEuler takes for an optional offset.
    zztest::ExpectSameMatrix(m, nMatrix4::ComposeEuler(position, angles, scale, &offset), "compose");
}

} // namespace
