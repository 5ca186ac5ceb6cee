/*
 * Checks the script UV class end to end. The harness runs setup source, then evaluates each
 * expression and compares the printed result with the expected text; a failure prints as "error: "
 * followed by the message. One table covers the construction forms and the element keys u/v with
 * their x/y and 0/1 aliases. It also covers writes through keys, Set, cloning, and the
 * instance-type checks on the constructor and _cloned.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MathsHarness.h"
#include "script/api/UVClass.h"

namespace {

TEST(UVClass, FormsKeysClonesAndErrors)
{
    zztest::MathsHarness h;
    // Binds the class's _cloned entry to the global cloned, so cases can call it with a chosen
    // receiver and source.
    h.ExposeRow(g_uvScriptClass, "_cloned", "cloned");
    // P prints u,v. nan is built at run time: 1e38 * 1e38 overflows the float to infinity, and
    // infinity minus infinity is NaN.
    h.Run("function P(p) { return p.u + \",\" + p.v; } nan <- (1e38 * 1e38) - (1e38 * 1e38);"
          "t <- UV(3, 4);");
    // As with Vector, an instance among several numbers reads as 0, so UV(t, 5) gives 0,5. Numeric
    // keys truncate: 4294967297 is 2^32 + 1, whose low 32 bits give index 1, hence 4. A written
    // key needs only a valid first character, so p.uu = 3 sets u while reading t.uu fails.
    const std::vector<zztest::ExprCase> cases = {
        {"P(UV())", "0,0"},
        {"P(UV(0.5))", "0.5,0"},
        {"P(UV(1, 2))", "1,2"},
        {"P(UV(t))", "3,4"},
        {"P(UV(t, 5))", "0,5"},
        {"UV(1, 2, 3)", "error: Wrong parameter count"},
        {"UV(Vector())", "error: Invalid instance type"},
        {"UV(UV.instance())", "error: Invalid instance type"},
        {"UV(\"a\")", "error: parameter 1 has an invalid type 'string' ; expected: 'integer|float|instance'"},
        {"t.u + \" \" + t.x + \" \" + t[0]", "3 3 3"},
        {"t.v + \" \" + t.y + \" \" + t[1] + \" \" + t[1.9]", "4 4 4 4"},
        {"t[nan]", "3"},
        {"t[4294967297]", "4"},
        {"t.uu", "error: the index 'uu' does not exist"},
        {"t.w", "error: the index 'w' does not exist"},
        {"t[2]", "error: the index '2' does not exist"},
        {"t[-1]", "error: the index '-1' does not exist"},
        {"(function() { local p = UV(); p.uu = 3; return P(p); })()", "3,0"},
        {"(function() { local p = UV(); p.w = 3; return P(p); })()", "error: the index 'w' does not exist"},
        {"(function() { local p = UV(1, 1); p.y = \"q\"; return P(p); })()", "1,0"},
        {"(function() { local p = UV(1, 2); local c = clone p; c.u = 9; return P(p) + \" \" + P(c); })()", "1,2 9,2"},
        {"(function() { local p = UV(5, 6); p.Set(); return P(p); })()", "0,0"},
        {"(function() { local p = UV(5, 6); p.Set(4); return P(p); })()", "4,0"},
        {"(function() { local p = UV(5, 6); p.Set(7, 8); return P(p); })()", "7,8"},
        {"UV().Set(1, 2, 3)", "error: Wrong parameter count"},
        {"UV.instance().u", "error: Internal failure"},
        {"UV.instance().Set(1)", "error: Internal failure"},
        {"(function() { local p = UV.instance(); p.u = 1; })()", "error: Internal failure"},
        // Constructors and clones keep to UV instances and replace what a
        // live one holds.
        {"UV.constructor.call(Vector(), 1)", "error: Invalid instance type"},
        {"UV.constructor.call(Vector(), 1, 2, 3)", "error: Wrong parameter count"},
        {"UV.Set.call(Vector(), 1)", "error: Invalid instance type"},
        {"cloned.call(Matrix3(), t)", "error: Invalid instance type"},
        {"cloned.call(UV(), Vector())", "error: Invalid instance type"},
        {"(function() { local p = UV(1, 2); p.constructor(5); return P(p); })()", "5,0"},
        {"(function() { local p = UV(1, 2); cloned.call(p, t); return P(p); })()", "3,4"},
        {"typeof t", "instance"},
    };
    zztest::RunCases(h, cases);
}

} // namespace
