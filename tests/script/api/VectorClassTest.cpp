/*
 * Exercises the script Vector class through the same harness: each case evaluates an expression
 * and compares its text, with V printing x,y,z,w and errors prefixed "error: ". The tests move
 * from construction and element keys to operators, methods and their edge cases, then to logging
 * and instance ownership. Where a result depends on float rounding, the script value is compared
 * exactly with the core nVector operation it should match. The Randomize and Print tests reseed
 * the engine generator and capture the harness log, so their expected values come from the same
 * generator and logger.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MathsHarness.h"
#include "core/nMath.h"
#include "core/nRandom.h"

namespace {

// Omitted components default to 0 and w to 1, so Vector(2) gives 2,0,0,1. A single instance
// argument must be a Vector, and one with no record is refused with its own message.
TEST(VectorClass, ConstructorForms)
{
    zztest::MathsHarness h;
    zztest::RunCases(h, {
                    {"V(Vector())", "0,0,0,1"},
                    {"V(Vector(2))", "2,0,0,1"},
                    {"V(Vector(2.5))", "2.5,0,0,1"},
                    {"V(Vector(1, 2))", "1,2,0,1"},
                    {"V(Vector(1, 2, 3))", "1,2,3,1"},
                    {"V(Vector(1, 2, 3, 4))", "1,2,3,4"},
                    {"V(Vector(Vector(1, 2, 3, 4)))", "1,2,3,4"},
                    {"Vector(1, 2, 3, 4, 5)", "error: Vector wrong parameters"},
                    {"Vector(UV(1, 2))", "error: Invalid instance type"},
                    {"Vector(Matrix3())", "error: Invalid instance type"},
                    {"Vector(Vector.instance())", "error: Vector() invalid instance type"},
                    {"Vector(\"a\")", "error: parameter 1 has an invalid type 'string' ; expected: 'integer|float|instance'"},
                    {"Vector(1, \"a\")", "error: parameter 2 has an invalid type 'string' ; expected: 'integer|float'"},
                    // Among several numbers, an instance reads as 0.
                    {"V(Vector(Vector(1, 2, 3), 5))", "0,5,0,1"},
                    // A vector without its record reports it in every method.
                    {"Vector.instance().x", "error: Internal failure"},
                    {"Vector.instance().Len()", "error: Internal failure"},
                });
}

// A key is either a name (x/y/z/w or r/g/b/a) or a number converted to an index from 0 to 3.
// Anything else is reported with the key as written.
TEST(VectorClass, ElementKeys)
{
    zztest::MathsHarness h;
    // nan comes from overflowing to infinity and subtracting. The 1e20 error text shows the key
    // printed as a single-precision float.
    h.Run("nan <- (1e38 * 1e38) - (1e38 * 1e38); v <- Vector(1, 2, 3, 4);");
    // Worked keys: 0.7 and -0.5 truncate toward zero to 0, and 1.9 to 1. 4294967297 = 2^32 + 1
    // keeps low bits 1, giving 2. 4294967296.0 lands outside 0 to 3 and fails.
    zztest::RunCases(h, {
                    {"v.x", "1"},
                    {"v.r", "1"},
                    {"v[0]", "1"},
                    {"v[0.7]", "1"},
                    {"v.g", "2"},
                    {"v[1.9]", "2"},
                    {"v.b", "3"},
                    {"v.w", "4"},
                    {"v.a", "4"},
                    {"v[3]", "4"},
                    // A float key truncates, saturating; NaN gives 0.
                    {"v[nan]", "1"},
                    {"v[-0.5]", "1"},
                    // An integer key keeps its low 32 bits.
                    {"v[4294967297]", "2"},
                    {"v.xy", "error: the index 'xy' does not exist"},
                    {"v[\"\"]", "error: the index '' does not exist"},
                    {"v.q", "error: the index 'q' does not exist"},
                    {"v[-1]", "error: the index '-1' does not exist"},
                    {"v[4]", "error: the index '4' does not exist"},
                    {"v[1e20]", "error: the index '1.0000000200409e+20' does not exist"},
                    {"v[4294967296.0]", "error: the index '4294967296' does not exist"},
                });
    // _set takes the first character and stores a number, 0.0 for others.
    zztest::RunCases(h, {
                    {"(function() { local u = Vector(1, 2, 3); u.xy = 5; return V(u); })()", "5,2,3,1"},
                    {"(function() { local u = Vector(1, 2, 3); u.a = 0; return V(u); })()", "1,2,3,0"},
                    {"(function() { local u = Vector(1, 2, 3); u[2] = 7; return V(u); })()", "1,2,7,1"},
                    {"(function() { local u = Vector(1, 2, 3); u.y = true; return V(u); })()", "1,0,3,1"},
                    {"(function() { local u = Vector(1, 2, 3); u.q = 1; return V(u); })()",
                     "error: the index 'q' does not exist"},
                    {"(function() { local u = Vector(1, 2, 3); u[nan] = 9; return V(u); })()", "9,2,3,1"},
                });
    // A failed lookup leaves no message behind for the next one.
    EXPECT_EQ(h.Eval("v.q"), "error: the index 'q' does not exist");
}

// The right operand may be a float or a Vector, and * also takes an integer, a Matrix3 or a
// Matrix4. a + 1 fails where a + 1.0 works, so +, - and / refuse integers.
TEST(VectorClass, Operators)
{
    zztest::MathsHarness h;
    // Exposes _cmp as the global cmp, so its bool result and tolerance can be checked by a direct
    // call instead of through the VM's comparison.
    h.ExposeRow(g_vectorScriptClass, "_cmp", "cmp");
    // r turns x into y about the z axis (rows 0,1,0 / -1,0,0 / 0,0,1); t is the identity with
    // translation 10,20,30 in its last row.
    h.Run("a <- Vector(1, 2, 3, 0); b <- Vector(4, 5, 6, 0);"
          "r <- Matrix3(0, 1, 0, -1, 0, 0, 0, 0, 1);"
          "t <- Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1);");
    // Worked: a * r treats a as a row vector, so x' = 1*0 + 2*(-1) + 3*0 = -2, y' = 1*1 = 1 and z'
    // = 3. a * t adds the translation even though a's w is 0, giving 11,22,33. cmp accepts
    // 3.0000005 against 3 but not 3.00001.
    zztest::RunCases(h, {
                    // Computed vectors carry w = 1, whatever the operands'.
                    {"V(a + b)", "5,7,9,1"},
                    {"V(a + 1.0)", "2,3,4,1"},
                    {"a + 1", "error: Vector + operator: Invalid argument type.\n"},
                    {"a + r", "error: Vector + operator: Invalid argument type.\n"},
                    {"V(b - a)", "3,3,3,1"},
                    {"V(a - 0.5)", "0.5,1.5,2.5,1"},
                    {"a - 1", "error: Vector - operator: Invalid argument type.\n"},
                    {"V(a * 2)", "2,4,6,1"},
                    {"V(a * 2.0)", "2,4,6,1"},
                    {"V(a * b)", "4,10,18,1"},
                    {"V(a * r)", "-2,1,3,1"},
                    {"V(a * t)", "11,22,33,1"},
                    {"a * UV()", "error: Vector * operator: Invalid argument type.\n"},
                    {"V(a / 2.0)", "0.5,1,1.5,1"},
                    {"V(a / 0.0)", "0,0,0,1"},
                    {"a / 2", "error: Vector / operator: Invalid argument type.\n"},
                    // A zero component of the divisor gives 0, not an infinity.
                    {"V(a / Vector(2, 0, 4))", "0.5,0,0.75,1"},
                    {"a / r", "error: Vector / operator: Invalid argument type.\n"},
                    // Only the left operand's metamethod is asked.
                    {"2.0 * a", "error: arith op * on between 'float' and 'instance'"},
                    // No _unm, no _tostring, no _typeof: the VM's own behaviour.
                    {"-a", "error: attempt to negate a instance"},
                    {"typeof a", "instance"},
                    {"a.tostring().slice(0, 12)", "(instance : "},
                    // _cmp gives a bool: ordering is refused, == is identity.
                    {"a < b", "error: _cmp must return an integer"},
                    {"a == Vector(1, 2, 3, 0)", "false"},
                    {"a == a", "true"},
                    {"a < r", "error: Invalid instance type"},
                    {"cmp.call(a, Vector(1, 2, 3.0000005))", "true"},
                    {"cmp.call(a, Vector(1, 2, 3.00001))", "false"},
                    {"cmp.call(a, r)", "error: Invalid instance type"},
                    {"cmp.call(r, a)", "error: Invalid instance type"},
                });
}

// Covers each script method's argument forms and boundaries, then checks selected results
// bit-for-bit against the core library.
TEST(VectorClass, MethodsAgainstTheirEdgeCases)
{
    zztest::MathsHarness h;
    // The same rotation r and translation t as in the operator test.
    h.Run("r <- Matrix3(0, 1, 0, -1, 0, 0, 0, 0, 1);"
          "t <- Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1);");
    // ApplyRotationMatrix(t) drops the translation and gives 1,2,3 back, while ApplyMatrix adds
    // it. Min and Max need a float first; Min(1.0) reads as (1, 0, 0), so z = min(5, 0) = 0. Dot
    // ignores w: 4 + 10 + 18 = 32. Lerp(0.25) from (1,0,0) toward (0,1,0) gives 0.25,0.75, so the
    // factor weights the receiver. IsEqual's default tolerance lies between 0.00005 and 0.0001.
    // ClampMagnitude(1) on (3,4,0) divides by length 5, giving 0.6,0.8; a zero maximum returns the
    // vector unchanged, w included.
    zztest::RunCases(h, {
                    {"(function() { local v = Vector(9, 9, 9, 9); v.Set(); return V(v); })()", "0,0,0,1"},
                    {"(function() { local v = Vector(); v.Set(1, 2, 3, 4); return V(v); })()", "1,2,3,4"},
                    {"(function() { local v = Vector(); v.Set(7); return V(v); })()", "7,0,0,1"},
                    {"Vector().Set(1, 2, 3, 4, 5)", "error: Vector Set() wrong parameters"},
                    {"V(Vector(1, 2, 3, 0).ApplyMatrix(r))", "-2,1,3,1"},
                    {"V(Vector(1, 2, 3).ApplyMatrix(t))", "11,22,33,1"},
                    {"Vector().ApplyMatrix(Vector())", "error: Vector::ApplyMatrix(): Invalid parameter"},
                    {"V(Vector(1, 2, 3).ApplyRotationMatrix(t))", "1,2,3,1"},
                    {"V(Vector(1, 2, 3).ApplyRotationMatrix(r))", "-2,1,3,1"},
                    {"Vector().ApplyRotationMatrix(UV())", "error: Vector::ApplyRotationMatrix(): Invalid parameter"},
                    {"V(Vector(1, 2, 3, 0).AddReal(1))", "2,3,4,1"},
                    {"V(Vector(1, 2, 3).SubReal(1))", "0,1,2,1"},
                    {"V(Vector(1, 2, 3).MulReal(2))", "2,4,6,1"},
                    {"V(Vector(1, 2, 3).Scale(0.5))", "0.5,1,1.5,1"},
                    {"V(Vector(1, 2, 4).DivReal(2))", "0.5,1,2,1"},
                    // A zero divisor gives zeros, not infinities.
                    {"V(Vector(1, 2, 3).DivReal(0))", "0,0,0,1"},
                    {"V(Vector(-5, 0.5, 5).Clamp(0, 1))", "0,0.5,1,1"},
                    {"V(Vector(-5, 0.5, 5).Clamp(Vector(-1, 1, 2), Vector(1, 2, 3)))", "-1,1,3,1"},
                    // The low bound wins when low > high.
                    {"V(Vector(0.5, 0.5, 0.5).Clamp(2, 1))", "2,2,2,1"},
                    {"Vector().Clamp(r, 1)", "error: Invalid instance type"},
                    {"V(Vector(3, 4, 0, 7).ClampMagnitude(10))", "3,4,0,7"},
                    {"V(Vector(3, 4, 0, 7).ClampMagnitude(1))", "0.6,0.8,0,1"},
                    {"V(Vector(0, 0, 0.0001, 7).ClampMagnitude(0))", "0,0,0.0001,7"},
                    {"V(Vector(1, -2, 3, 0).Reverse())", "-1,2,-3,1"},
                    {"V(Vector(3, -4, 0).Min(1.0, 2.0, 3.0))", "1,-4,0,1"},
                    {"V(Vector(3, -4, 5).Min(1.0))", "1,-4,0,1"},
                    {"Vector(3, -4, 5).Min(1)", "error: Vector Min(): Invalid parameter list.\n"},
                    {"Vector(3, -4, 5).Min(1.0, 2.0)", "error: Vector Min(): Invalid parameter list.\n"},
                    {"Vector(3, -4, 5).Min(r)", "error: Vector Min(): Invalid parameter list.\n"},
                    {"V(Vector(3, -4, 5).Min(Vector(0, 0, 9)))", "0,-4,5,1"},
                    {"V(Vector(3, -4, 5).Max(1.0, 2, 3))", "3,2,5,1"},
                    {"V(Vector(3, -4, 5).Max(Vector(0, 0, 9)))", "3,0,9,1"},
                    {"Vector(3, -4, 5).Max(1, 2, 3)", "error: Vector Max(): Invalid parameter list.\n"},
                    {"Vector(1, 2, 3).Dot(Vector(4, 5, 6, 100))", "32"},
                    {"Vector().Dot(r)", "error: Invalid instance type"},
                    {"V(Vector(1, 0, 0).Cross(Vector(0, 1, 0)))", "0,0,1,1"},
                    {"Vector(3, 4, 0, 9).Len()", "5"},
                    {"Vector(3, 4, 0, 9).Len2()", "25"},
                    // The dot product 2 is clamped to 1.
                    {"Vector(2, 0, 0).AngleWithVector(Vector(1, 0, 0))", "0"},
                    {"V(Vector(0, 0, 0, 5).Normalize())", "0,0,0,1"},
                    {"V(Vector(0, 3, 0, 5).Normalize())", "0,1,0,1"},
                    {"V(Vector(0, 3, 0).Normalize(2))", "0,2,0,1"},
                    {"Vector(1, 1, 1).Dist(Vector(4, 5, 1))", "5"},
                    {"Vector(1, 1, 1).Dist2(Vector(4, 5, 1))", "25"},
                    {"V(Vector(1, 0, 0).Lerp(0.25, Vector(0, 1, 0)))", "0.25,0.75,0,1"},
                    {"V(Vector(1, 0, 0).Lerp(1, Vector(0, 1, 0)))", "1,0,0,1"},
                    {"Vector().Lerp(0.5, r)", "error: Invalid instance type"},
                    {"Vector(0, 0, 0).IsEqual(Vector(0.00005, 0, 0))", "true"},
                    {"Vector(0, 0, 0).IsEqual(Vector(0.0001, 0, 0))", "false"},
                    {"Vector(0, 0, 0).IsEqual(Vector(0.5, 0, 0), 1.0)", "true"},
                    {"Vector().IsEqual(Vector(), 1.0, 2)", "error: Vector::IsEqual() wrong parameter count"},
                    {"Vector().IsEqual(r)", "error: Invalid instance type"},
                    // The count is checked before the other vector.
                    {"Vector().IsEqual(r, 1.0, 2)", "error: Vector::IsEqual() wrong parameter count"},
                });
    // Operations whose floats are the core library's own.
    const nVector a(0.3f, -1.7f, 2.9f, 0.0f);
    // Both sides build the same single-precision inputs with w = 0. Exact EXPECT_EQ holds only if
    // the script path performs the same core operations.
    const nVector b(-4.1f, 0.6f, 1.3f, 0.0f);
    h.Run("a <- Vector(0.3, -1.7, 2.9, 0); b <- Vector(-4.1, 0.6, 1.3, 0);");
    float f = 0.0f;
    ASSERT_TRUE(h.Float("a.Len()", f));
    EXPECT_EQ(f, a.Length());
    ASSERT_TRUE(h.Float("a.Dist(b)", f));
    EXPECT_EQ(f, nVector::Distance(a, b));
    ASSERT_TRUE(h.Float("a.AngleWithVector(b.Normalize())", f));
    // The script angle must equal SafeAcos of the plain dot product, with the receiver left
    // unnormalised.
    EXPECT_EQ(f, nMath::SafeAcos(nVector::Dot(a, b.Normalize())));
    nVector v;
    ASSERT_TRUE(h.Vector("a.Normalize(3)", v));
    zztest::ExpectSame(v, a.Normalize() * 3.0f, "Normalize");
    ASSERT_TRUE(h.Vector("a.Lerp(0.3, b)", v));
    // The receiver is the second argument of nVector::Lerp, so the factor 0.3 weights a, as the
    // 0.25 case above shows.
    zztest::ExpectSame(v, nVector::Lerp(b, a, 0.3f), "Lerp");
    ASSERT_TRUE(h.Vector("a.Cross(b)", v));
    zztest::ExpectSame(v, nVector::Cross(a, b), "Cross");
    ASSERT_TRUE(h.Vector("a.ClampMagnitude(1.5)", v));
    // ClampMagnitude must give the same bits as nVector::ClampLength.
    zztest::ExpectSame(v, a.ClampLength(1.5f), "ClampMagnitude");
    ASSERT_TRUE(h.Vector("a / 0.7", v));
    // Division by a float must match nVector's own division exactly, so a different order of float
    // steps in the script path would fail here.
    zztest::ExpectSame(v, a / 0.7f, "division");
}

// Each comparison reseeds with 77 before both the core draw and the script draw, so both consume
// the same sequence; any draw in between would shift it.
TEST(VectorClass, RandomizeDrawsFromTheEngineGenerator)
{
    zztest::MathsHarness h;
    SeedRandom(77);
    nVector expected;
    expected.Randomize(2.0f, 3.0f);
    SeedRandom(77);
    nVector v;
    // What it is called on is not read: the class itself will do.
    ASSERT_TRUE(h.Vector("Vector.Randomize(2.0, 3.0)", v));
    zztest::ExpectSame(v, expected, "Randomize");
    SeedRandom(77);
    expected.Randomize(0.0f, 5.0f);
    SeedRandom(77);
    // A single argument is the maximum with 0 as minimum, matching Randomize(0.0f, 5.0f); the
    // receiver's 1,2,3 play no part.
    ASSERT_TRUE(h.Vector("Vector(1, 2, 3).Randomize(5)", v));
    zztest::ExpectSame(v, expected, "Randomize max");
}

TEST(VectorClass, PrintWritesOneStandardLine)
{
    zztest::MathsHarness h;
    // Clearing first leaves only the four lines these calls write.
    h.log.lines.clear();
    // The label is printed literally, so %s and %n are not expanded. A non-string argument gives
    // an empty label, and two arguments fall back to the default label.
    ASSERT_TRUE(h.Run("Vector(1, 2, 3).Print(); Vector(-0.5, 0, 0, 0).Print(\"pos %s %n\"); Vector().Print(5);"
                      "Vector().Print(\"a\", \"b\");"));
    // Every captured line must carry the standard level as read back by LevelOf.
    for (const std::string& line : h.log.lines)
        EXPECT_EQ(Bv::Log::LevelOf(line.c_str()), Bv::Log::LevelStandard) << line;
    // Components print with three decimals, w included.
    EXPECT_EQ(h.log.lines, (std::vector<std::string>{
                                 "Vector: { 1.000, 2.000, 3.000, 1.000}\n",
                                 "pos %s %n: { -0.500, 0.000, 0.000, 0.000}\n",
                                 ": { 0.000, 0.000, 0.000, 1.000}\n",
                                 "Vector: { 0.000, 0.000, 0.000, 1.000}\n",
                             }));
}

// Checks that each instance holds its own record and that constructors and _cloned act only on
// Vector instances or classes derived from Vector.
TEST(VectorClass, InstancesOwnTheirVectors)
{
    zztest::MathsHarness h;
    // Exposes _cloned as the global cloned so it can be called with a chosen receiver and source.
    h.ExposeRow(g_vectorScriptClass, "_cloned", "cloned");
    // Colour(0.25, 1, 1) reads r = 0.25 through the inherited key lookup, and c * 2.0 gives
    // 0.5,2,2 with w 1.
    zztest::RunCases(h, {
                    // A clone holds its own copy.
                    {"(function() { local a = Vector(1, 2, 3, 4); local c = clone a; c.x = 9; return V(a) + \" \" + V(c); })()",
                     "1,2,3,4 9,2,3,4"},
                    // A constructor run again replaces the vector it held.
                    {"(function() { local a = Vector(1, 2, 3); a.constructor(5, 6); return V(a); })()", "5,6,0,1"},
                    // Constructors and _cloned refuse instances of other classes.
                    {"Vector.constructor.call(Matrix3(), 1)", "error: Invalid instance type"},
                    {"Vector.constructor.call(UV(), 1, 2)", "error: Invalid instance type"},
                    {"cloned.call(Matrix4(), Vector())", "error: Invalid instance type"},
                    {"cloned.call(Vector(), Matrix4())", "error: Invalid instance type"},
                    // Cloning into a live vector replaces its record.
                    {"(function() { local a = Vector(1); cloned.call(a, Vector(2, 3)); return V(a); })()", "2,3,0,1"},
                    {"Vector.constructor.call({}, 1)", "error: Invalid instance type"},
                    // The arguments are checked before what it is called on.
                    {"Vector.constructor.call({}, 1, 2, 3, 4, 5)", "error: Vector wrong parameters"},
                    // A class derived from Vector is a Vector.
                    {"(function() { class Colour extends Vector { function Red() { return this.r; } }"
                     " local c = Colour(0.25, 1, 1); return c.Red() + \" \" + V(c * 2.0); })()",
                     "0.25 0.5,2,2,1"},
                });
    // The matrix still reads its own nine elements.
    EXPECT_EQ(h.Eval("(function() { local m = Matrix3(); try { Vector.constructor.call(m, 1); } catch (e) {} return M3(m); })()"),
              "1 0 0 0 1 0 0 0 1 ");
}

} // namespace
