/*
 * Tests the script Matrix4 and Matrix3 classes against the core nMatrix4, nMatrix3 and nQuaternion
 * routines through MathsHarness. Most cases are a script expression paired with the text Eval
 * gives back, an error showing as its message after "error: ". Numeric results are read back as
 * engine records with the harness readers and compared element by element with EXPECT_EQ, so the
 * script must give exactly the core's floats, not merely close ones. Each test builds its own
 * harness, so root-table names set with Run live only for that test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MathsHarness.h"
#include "core/Log.h"
#include "core/nQuaternion.h"

namespace {

// Sixteen distinct numbers, so each element's place shows in the results: they fill storage column
// by column, so m00..m30 are 1..4, n.m10 is 2 and n.m01 is 5.
const char* kSixteen = "Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)";

// A default Matrix4 is the identity; elements are named m plus a row and a column digit, each
// 0..3, and any other name, or a non-string index, is refused on both read and write.
TEST(Matrix4Class, ConstructionAndElements)
{
    zztest::MathsHarness h;
    // Root-table slots, so every case expression below can reach n and i.
    h.Run(std::string("n <- ") + kSixteen + "; i <- Matrix4();");
    zztest::RunCases(h, {
                    {"i.m00 + \" \" + i.m11 + \" \" + i.m33 + \" \" + i.m01 + \" \" + i.m30", "1 1 1 0 0"},
                    {"V(i.GetPosition())", "0,0,0,1"},
                    {"V(i.GetFront())", "0,0,1,1"},
                    // Numbers go column by column.
                    {"n.m10", "2"},
                    {"n.m01", "5"},
                    {"n.m30", "4"},
                    {"n.m33", "16"},
                    {"n.m44", "error: the index 'm44' does not exist"},
                    {"n.m0", "error: the index 'm0' does not exist"},
                    {"n.m001", "error: the index 'm001' does not exist"},
                    {"n.x00", "error: the index 'x00' does not exist"},
                    {"n[0]", "error: parameter 1 has an invalid type 'integer' ; expected: 'string'"},
                    {"(function() { local m = Matrix4(); m.m23 = 7; return m.m23; })()", "7"},
                    {"(function() { local m = Matrix4(); m.m23 = 7; m.m32 = 2.5; return m.m32 + m.m23; })()", "9.5"},
                    {"(function() { local m = Matrix4(); m.q = 7; })()", "error: the index 'q' does not exist"},
                    // Four vectors are the columns, w included.
                    {"(function() { local m = Matrix4(Vector(1, 2, 3), Vector(4, 5, 6, 0), Vector(7, 8, 9), "
                     "Vector(10, 11, 12)); return m.m00 + \" \" + m.m10 + \" \" + m.m30 + \" \" + m.m31 + \" \" + "
                     "m.m03 + \" \" + m.m23; })()",
                     "1 2 1 0 10 12"},
                    {"Matrix4(1, 2)", "error: Matrix4() wrong parameter count"},
                    {"Matrix4(Vector(), Vector(), Vector())", "error: Matrix4() wrong parameter count"},
                    {"Matrix4(Vector(), Vector(), Vector(), 1)", "error: Invalid instance type"},
                    {"Matrix4(Vector(), UV(), Vector(), Vector())", "error: Invalid instance type"},
                    {"Matrix4(Vector(), Vector.instance(), Vector(), Vector())", "error: Matrix4() invalid parameters"},
                    {"Matrix4.instance().m00", "error: Internal failure"},
                    // No _cloned: a clone holds no matrix of its own.
                    {"(clone n).m00", "error: Internal failure"},
                    {"n.m00", "1"},
                    {"typeof n", "instance"},
                });
}

// GetRow(k) reads storage column k, so kSixteen's row 0 is 1,2,3 and row 3 is the translation
// 13,14,15, while GetColumn(0) takes the first element of each storage column: 1,5,9. The vector's
// w always reads 1 here, never the matrix's fourth value. The axis getters read rows: Right is row
// 0, Up row 1, Front row 2, Position row 3, and Left, Down and Back are their negations.
TEST(Matrix4Class, RowsColumnsAndAxes)
{
    zztest::MathsHarness h;
    h.Run(std::string("n <- ") + kSixteen + ";");
    // Index 4294967297 is 2^32 + 1; its low 32 bits are 1, so it reads row 1 (5,6,7), while
    // 2147483648 has low bits that make a negative 32-bit integer and is refused as out of range.
    zztest::RunCases(h, {
                    // Script rows are storage columns: row 3 is the translation.
                    {"V(n.GetRow(0))", "1,2,3,1"},
                    {"V(n.GetRow(3))", "13,14,15,1"},
                    {"V(n.GetColumn(0))", "1,5,9,1"},
                    {"V(n.GetColumn(2))", "3,7,11,1"},
                    {"n.GetRow(4)", "error: Index out of range."},
                    {"n.GetRow(-1)", "error: Index out of range."},
                    {"n.GetColumn(4)", "error: Index out of range."},
                    {"n.GetRow(2147483648)", "error: Index out of range."},
                    // An integer index keeps its low 32 bits.
                    {"V(n.GetRow(4294967297))", "5,6,7,1"},
                    {"n.GetRow(1.5)", "error: parameter 1 has an invalid type 'float' ; expected: 'integer'"},
                    // SetRow and SetColumn write 1.0 into the fourth element.
                    {"(function() { local m = Matrix4(); m.SetRow(0, Vector(5, 6, 7, 0)); return m.m00 + \" \" + "
                     "m.m10 + \" \" + m.m20 + \" \" + m.m30; })()",
                     "5 6 7 1"},
                    {"(function() { local m = Matrix4(); m.SetColumn(1, Vector(5, 6, 7, 0)); return m.m10 + \" \" + "
                     "m.m11 + \" \" + m.m12 + \" \" + m.m13; })()",
                     "5 6 7 1"},
                    {"Matrix4().SetRow(4, Vector())", "error: Index out of range."},
                    {"Matrix4().SetColumn(-7, Vector())", "error: Index out of range."},
                    {"Matrix4().SetRow(0, Matrix3())", "error: Invalid instance type"},
                    {"V(n.GetFront())", "9,10,11,1"},
                    {"V(n.GetBack())", "-9,-10,-11,1"},
                    {"V(n.GetRight())", "1,2,3,1"},
                    {"V(n.GetLeft())", "-1,-2,-3,1"},
                    {"V(n.GetUp())", "5,6,7,1"},
                    {"V(n.GetDown())", "-5,-6,-7,1"},
                    {"V(n.GetPosition())", "13,14,15,1"},
                    {"M3(n.AsMatrix3())", "1 5 9 2 6 10 3 7 11 "},
                    // The 3x3 part only; translation and bottom row stay.
                    {"(function() { local m = Matrix4(); m.m03 = 4; m.m30 = 2; "
                     "m.RotationFromMatrix3(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)); return M3(m.AsMatrix3()) + m.m03 + "
                     "\" \" + m.m30; })()",
                     "1 4 7 2 5 8 3 6 9 4 2"},
                    {"Matrix4().RotationFromMatrix3(Matrix4())", "error: Invalid instance type"},
                });
}

// Products and the inverse must match the core's routines exactly, including a matrix with a zero
// axis.
TEST(Matrix4Class, ProductsAndInverse)
{
    zztest::MathsHarness h;
    // T translates by (1, 2, 3); R turns X onto Y about Z.
    h.Run("T <- Matrix4(); T.m03 = 1; T.m13 = 2; T.m23 = 3;"
          "R <- Matrix4(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);");
    // T * R keeps T's translation (1,2,3) because R has none; R * T turns that translation by R,
    // and since R sends X to Y and Y to -X, (1,2,3) becomes (-2,1,3).
    zztest::RunCases(h, {
                    {"V((T * R).GetPosition())", "1,2,3,1"},
                    {"V((R * T).GetPosition())", "-2,1,3,1"},
                    {"T * Matrix3()", "error: Invalid instance type"},
                    {"T * 2", "error: parameter 1 has an invalid type 'integer' ; expected: 'instance'"},
                });
    // The script product T * R equals nMatrix4::Multiply with the operands in the same order, left
    // operand first.
    nMatrix4 a, b, product;
    ASSERT_TRUE(h.Matrix4("T", a));
    ASSERT_TRUE(h.Matrix4("R", b));
    ASSERT_TRUE(h.Matrix4("T * R", product));
    nMatrix4 expected;
    nMatrix4::Multiply(expected, a, b);
    zztest::ExpectSameMatrix(product, expected, "T * R");

    // The inverse of a transform, zero scale included, is the core's.
    h.Run("S <- Matrix4(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1);");
    // Each GetInverseMatrix equals nMatrix4::InverseTransform of the same matrix; S's second
    // storage column is all zeros, so its inverse still has to come out of the core's arithmetic
    // and not from an error.
    for (const char* name : {"T", "R", "S"})
    {
        nMatrix4 m, inverse;
        ASSERT_TRUE(h.Matrix4(name, m));
        ASSERT_TRUE(h.Matrix4(std::string(name) + ".GetInverseMatrix()", inverse));
        zztest::ExpectSameMatrix(inverse, nMatrix4::InverseTransform(m), name);
    }
    // The zero-scale axis of S reads back as 0 in the inverse, not as an infinity or a refusal.
    EXPECT_EQ(h.Eval("S.GetInverseMatrix().m11"), "0");
}

// Print writes a header line and four "Row" lines per matrix, each line a storage column with its
// fourth value shown as 1.000; with no argument the header names 'Matrix', and with a non-string
// argument the name is empty.
TEST(Matrix4Class, PrintShowsStorageColumns)
{
    zztest::MathsHarness h;
    // Cleared so index 0 is this test's first Print line and nothing logged while the harness was
    // built.
    h.log.lines.clear();
    ASSERT_TRUE(h.Run(std::string(kSixteen) + ".Print(\"m %d\"); Matrix4().Print(); Matrix4().Print(3);"));
    const std::vector<std::string> expected = {
        "Dumping matrix 'm %d':\n",       "Row 0: { 1.000, 2.000, 3.000, 1.000}\n",
        "Row 1: { 5.000, 6.000, 7.000, 1.000}\n", "Row 2: { 9.000, 10.000, 11.000, 1.000}\n",
        "Row 3: { 13.000, 14.000, 15.000, 1.000}\n",
        "Dumping matrix 'Matrix':\n",     "Row 0: { 1.000, 0.000, 0.000, 1.000}\n",
        "Row 1: { 0.000, 1.000, 0.000, 1.000}\n", "Row 2: { 0.000, 0.000, 1.000, 1.000}\n",
        "Row 3: { 0.000, 0.000, 0.000, 1.000}\n",
        "Dumping matrix '':\n",
    };
    // Guards the indexed loop; lines after the last expected header, the third matrix's rows, are
    // not compared.
    ASSERT_GE(h.log.lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(h.log.lines[i], expected[i]);
        // Every line checked must be logged at the standard level, not as a warning or error.
        EXPECT_EQ(Bv::Log::LevelOf(h.log.lines[i].c_str()), Bv::Log::LevelStandard) << h.log.lines[i];
    }
}

// Matrix3 follows Matrix4's layout on a 3x3 scale: nine numbers fill column by column, so
// Matrix3(1..9) has m01 = 4, and names with a digit 3 are refused. Three vectors become rows, so
// GetRow(0) of Matrix3(a, b, c) is a and GetColumn(0) is 1,4,7.
TEST(Matrix3Class, ConstructionElementsRowsAndColumns)
{
    zztest::MathsHarness h;
    // a, b and c are plain vectors for the three-vector constructor and the row and column
    // setters.
    h.Run("n <- Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9); a <- Vector(1, 2, 3); b <- Vector(4, 5, 6); c <- Vector(7, 8, 9);");
    zztest::RunCases(h, {
                    {"M3(Matrix3())", "1 0 0 0 1 0 0 0 1 "},
                    {"M3(n)", "1 4 7 2 5 8 3 6 9 "},
                    {"n.m22", "9"},
                    {"n.m33", "error: the index 'm33' does not exist"},
                    {"n.m03", "error: the index 'm03' does not exist"},
                    {"n.m30", "error: the index 'm30' does not exist"},
                    {"(function() { local m = Matrix3(); m.m12 = 3; return m.m12; })()", "3"},
                    {"(function() { local m = Matrix3(); m.m13 = 3; })()", "error: the index 'm13' does not exist"},
                    {"V(Matrix3(a, b, c).GetRow(0))", "1,2,3,1"},
                    {"V(Matrix3(a, b, c).GetColumn(0))", "1,4,7,1"},
                    {"Matrix3(a, b)", "error: Matrix3() wrong parameter count"},
                    {"Matrix3(1, 2, 3, 4, 5, 6, 7, 8)", "error: Matrix3() wrong parameter count"},
                    {"Matrix3(a, b, 1)", "error: Invalid instance type"},
                    {"Matrix3(a, Matrix3(), c)", "error: Invalid instance type"},
                    {"Matrix3(a, Vector.instance(), c)", "error: Matrix3() invalid parameters"},
                    {"V(n.GetRow(2))", "7,8,9,1"},
                    {"n.GetRow(3)", "error: Index out of range."},
                    {"n.GetColumn(3)", "error: Index out of range."},
                    {"n.GetColumn(-1)", "error: Index out of range."},
                    {"Matrix3().SetRow(3, a)", "error: Index out of range."},
                    {"Matrix3().SetColumn(3, a)", "error: Index out of range."},
                    // The index is checked before the vector.
                    {"Matrix3().SetRow(3, UV())", "error: Index out of range."},
                    {"Matrix3().SetColumn(-1, UV())", "error: Index out of range."},
                    // Among the nine numbers, an instance reads as 0.
                    {"M3(Matrix3(a, 2, 3, 4, 5, 6, 7, 8, 9))", "0 4 7 2 5 8 3 6 9 "},
                    {"(function() { local m = Matrix3(); m.SetRow(1, Vector(5, 6, 7)); return M3(m); })()",
                     "1 5 0 0 6 0 0 7 1 "},
                    {"(function() { local m = Matrix3(); m.SetColumn(1, Vector(5, 6, 7)); return M3(m); })()",
                     "1 0 0 5 6 7 0 0 1 "},
                    {"Matrix3().SetColumn(1, UV())", "error: Invalid instance type"},
                    {"(clone n).m00", "error: Internal failure"},
                    {"Matrix3.instance().GetRow(0)", "error: Internal failure"},
                    // The constructor refuses other classes' instances and
                    // replaces what a live matrix holds.
                    {"Matrix3.constructor.call(Matrix4())", "error: Invalid instance type"},
                    {"Matrix4.constructor.call(Matrix3())", "error: Invalid instance type"},
                    {"(function() { local m = Matrix3(); m.constructor(1, 2, 3, 4, 5, 6, 7, 8, 9); return m.m01; })()",
                     "4"},
                });
    // The Matrix4 a failed call was pointed at still holds its own matrix.
    EXPECT_EQ(h.Eval("(function() { local m = Matrix4(); try { Matrix3.constructor.call(m); } catch (e) {} "
                     "return V(m.GetRow(3)) + \" \" + m.m33; })()"),
              "0,0,0,1 1");
}

// n is a non-singular matrix and r a quarter turn about Z; both are read back as records so the
// core routines can be run on the same values.
TEST(Matrix3Class, ProductsInverseEulerAndSlerp)
{
    zztest::MathsHarness h;
    h.Run("n <- Matrix3(2, 1, 0, 0, 1, 0, 1, 0, 3); r <- Matrix3(0, 1, 0, -1, 0, 0, 0, 0, 1);");
    nMatrix3 n, r, m;
    ASSERT_TRUE(h.Matrix3("n", n));
    ASSERT_TRUE(h.Matrix3("r", r));
    ASSERT_TRUE(h.Matrix3("n * r", m));
    nMatrix3 expected;
    // The script product n * r equals nMatrix3::Multiply with n on the left.
    nMatrix3::Multiply(expected, n, r);
    zztest::ExpectSameMatrix(m, expected, "n * r");
    EXPECT_EQ(h.Eval("n * Matrix4()"), "error: Invalid instance type");

    ASSERT_TRUE(h.Matrix3("n.GetInverseMatrix()", m));
    // nMatrix3::Inverse writes into its second argument; for n it succeeds, and the script's
    // inverse must match it exactly.
    nMatrix3::Inverse(n, expected);
    zztest::ExpectSameMatrix(m, expected, "inverse");
    // A singular matrix gives its adjugate, undivided.
    const nMatrix3 singular(1, 2, 3, 2, 4, 6, 0, 1, 5);
    h.Run("s <- Matrix3(1, 2, 3, 2, 4, 6, 0, 1, 5);");
    ASSERT_TRUE(h.Matrix3("s.GetInverseMatrix()", m));
    EXPECT_FALSE(nMatrix3::Inverse(singular, expected));
    zztest::ExpectSameMatrix(m, expected, "adjugate");
    // A zero matrix has a zero adjugate, so its inverse reads back as nine zeros.
    EXPECT_EQ(h.Eval("M3(Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0).GetInverseMatrix())"), "0 0 0 0 0 0 0 0 0 ");

    nMatrix4 m4;
    ASSERT_TRUE(h.Matrix4("n.AsMatrix4()", m4));
    // AsMatrix4 is nMatrix4::FromMatrix3: the 3x3 part copied into a 4x4 record.
    zztest::ExpectSameMatrix(m4, nMatrix4::FromMatrix3(n), "AsMatrix4");

    // Euler angles for every code; unknown codes act as the default order.
    nVector angles;
    // Codes 0 through 6 are each compared with nMatrix3::ToEuler for the same code.
    for (int code : {0, 1, 2, 3, 4, 5, 6})
    {
        ASSERT_TRUE(h.Vector("r.AsEuler(" + std::to_string(code) + ")", angles));
        zztest::ExpectSame(angles, nMatrix3::ToEuler(r, code), "order " + std::to_string(code));
    }
    // No argument, a too-large code, a negative code, a code past 32 bits and an extra argument (7
    // then 8) all give the same angles as code 4.
    for (const char* args : {"", "9", "-1", "2147483648", "7, 8"})
    {
        ASSERT_TRUE(h.Vector(std::string("n.AsEuler(") + args + ")", angles)) << args;
        zztest::ExpectSame(angles, nMatrix3::ToEuler(n, 4), args);
    }
    // An integer code keeps its low 32 bits.
    ASSERT_TRUE(h.Vector("n.AsEuler(4294967301)", angles));
    zztest::ExpectSame(angles, nMatrix3::ToEuler(n, 5), "low bits");
    // 4294967296 is 2^32, whose low 32 bits are 0, so it acts as code 0 and not as the default.
    ASSERT_TRUE(h.Vector("n.AsEuler(4294967296)", angles));
    zztest::ExpectSame(angles, nMatrix3::ToEuler(n, 0), "low bits zero");

    // FromOrthonormalBasis ignores what it is called on.
    ASSERT_TRUE(h.Matrix3("Matrix3.FromOrthonormalBasis(Vector(1, 2, 3))", m));
    // Called on the class with a single direction, the result is nMatrix3::FromDirection of that
    // direction with no up vector.
    zztest::ExpectSameMatrix(m, nMatrix3::FromDirection(nVector(1, 2, 3)), "basis");
    const nVector up(0, 1, 0.5f);
    ASSERT_TRUE(h.Matrix3("n.FromOrthonormalBasis(Vector(1, 2, 3), Vector(0, 1, 0.5))", m));
    // Called on the instance n with an up vector, the result matches FromDirection with &up; n's
    // own values play no part.
    zztest::ExpectSameMatrix(m, nMatrix3::FromDirection(nVector(1, 2, 3), &up), "basis with up");
    // A zero direction gives the identity.
    EXPECT_EQ(h.Eval("M3(Matrix3.FromOrthonormalBasis(Vector()))"), "1 0 0 0 1 0 0 0 1 ");
    EXPECT_EQ(h.Eval("Matrix3.FromOrthonormalBasis(Vector(), Vector(), Vector())"),
              "error: Matrix3::FromOrthonormalBasis() wrong parameter count");
    EXPECT_EQ(h.Eval("Matrix3.FromOrthonormalBasis(Matrix3())"), "error: Invalid instance type");
    EXPECT_EQ(h.Eval("Matrix3.FromOrthonormalBasis(Matrix3(), Vector(), Vector())"),
              "error: Matrix3::FromOrthonormalBasis() wrong parameter count");
    EXPECT_EQ(h.Eval("Matrix3.FromOrthonormalBasis(Vector(), UV())"), "error: Invalid instance type");

    // Slerp: t = 0 this rotation, t = 1 the other, the core's floats between.
    for (float t : {0.0f, 0.3f, 1.0f})
    {
        // std::to_string writes t as 0.000000, 0.300000 or 1.000000; the script reads those as
        // floats, and the result must equal the core's quaternion slerp from the identity to r,
        // turned back into a matrix.
        ASSERT_TRUE(h.Matrix3("Matrix3().SlerpTo(" + std::to_string(t) + ", r)", m));
        const nQuaternion q =
            nQuaternion::Slerp(nQuaternion::FromMatrix3(nMatrix3()), nQuaternion::FromMatrix3(r), t);
        zztest::ExpectSameMatrix(m, nQuaternion::ToMatrix3(q), "slerp " + std::to_string(t));
    }
    // Slerping r toward itself at t = 0.7 gives r's own elements back, compared as their script
    // text.
    EXPECT_EQ(h.Eval("M3(r.SlerpTo(0.7, r))"), h.Eval("M3(r)"));
    EXPECT_EQ(h.Eval("r.SlerpTo(0.5, Matrix4())"), "error: Invalid instance type");
}

} // namespace
