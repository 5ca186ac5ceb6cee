/*
 * Reads the script registration manifest and keeps the methods of four maths classes and a listed
 * set of natives. For each kept row it builds script calls that break either the row's typemask or
 * its parameter count, and runs them in a maths harness. Class methods are exposed as closures
 * named R_<owner>_<name> before any call, so Call can reach them through .call with an explicit
 * "this". Every other position gets a value its entry accepts, so each call breaks one thing only.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/NativeTestSupport.h"
#include "MathsHarness.h"
#include "script/api/UVClass.h"

namespace {

// One row of the manifest: a class method (called through a closure made
// from its row, so metamethods can be reached) or a plain native.
struct Row
{
    std::string owner; // the class, empty for a native
    std::string name;
    // A negative count is an open count: its absolute value is the minimum, and extra arguments
    // need not be refused.
    int count = 0;     // the parameter check, "this" included
    // One typemask entry per position; position 0 is "this", or the root table for a native.
    std::vector<std::string> entries;
};

const std::set<std::string> kClasses = {"Vector", "UV", "Matrix3", "Matrix4"};
const std::set<std::string> kNatives = {"ClockReset", "MatrixToEuler", "TransformationMatrix",
                                        "RotationMatrixFromDirection", "RotationMatrixFromDirectionAndUp",
                                        "EulerFromDirection", "EulerFromDirectionAndUp", "SoundGetDuration",
                                        "MD5", "SHA1"};

std::vector<Row> ManifestRows()
{
    std::ifstream file(ZZ_TEST_DATA_DIR "/script/registrations.txt");
    std::vector<Row> rows;
    // owner outlives each line: a "class" line sets it, and the "method" lines after it belong to
    // that class.
    std::string line, owner;
    while (std::getline(file, line))
    {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "class")
            fields >> owner;
        else if (kind == "method" && kClasses.count(owner))
        {
            Row row;
            row.owner = owner;
            std::string mask;
            // A method line holds name, count, then the mask as the rest of the line, read with
            // its leading blank, so " -" means no mask and empty entries.
            fields >> row.name >> row.count;
            std::getline(fields, mask);
            row.entries = zztest::TypemaskEntries(mask == " -" ? "" : mask);
            rows.push_back(row);
        }
        else if (kind == "native")
        {
            // Cleared even when the native is filtered out, so a stray "method" line after a
            // native matches no class.
            owner.clear();
            Row row;
            std::string mask;
            // Native lines put the mask before the count, unlike method lines.
            fields >> row.name >> mask >> row.count;
            row.entries = zztest::TypemaskEntries(mask);
            if (kNatives.count(row.name))
                rows.push_back(row);
        }
    }
    return rows;
}

const NativeClassDescriptor& ClassNamed(const std::string& name)
{
    if (name == "Vector")
        return g_vectorScriptClass;
    if (name == "UV")
        return g_uvScriptClass;
    // Any other name gives Matrix4; only kClasses owners reach this.
    return name == "Matrix3" ? g_matrix3Class : g_matrix4Class;
}

// Values of every kind, with the typemask letter each satisfies.
const std::vector<std::pair<const char*, char>> kValues = {
    {"null", 'o'}, {"7", 'i'}, {"2.5", 'f'}, {"\"s\"", 's'}, {"true", 'b'},
    {"[]", 'a'},   {"{}", 't'}, {"Vector(1, 2, 3)", 'x'}, {"function() {}", 'c'},
};

// "." accepts anything, and 'n' accepts both integers and floats, so entry "nx" accepts "7", "2.5"
// and the Vector.
bool Accepts(const std::string& entry, char letter)
{
    if (entry == ".")
        return true;
    for (char c : entry)
    {
        if (c == letter || (c == 'n' && (letter == 'i' || letter == 'f')))
            return true;
    }
    return false;
}

// A value the entry accepts.
std::string Valid(const Row& row, size_t position)
{
    // "this" of a method is a fresh instance of its class, such as "Matrix3()".
    if (position == 0 && !row.owner.empty())
        return row.owner == "Vector" ? "Vector(1, 2, 3)" : row.owner == "UV" ? "UV(1, 2)" : row.owner + "()";
    // Positions past the mask, reached by open counts, accept anything.
    const std::string entry = position < row.entries.size() ? row.entries[position] : ".";
    for (const auto& [value, letter] : kValues)
    {
        // The first non-null kind in kValues order wins: "." and "n" give "7", and "f" gives
        // "2.5".
        if (letter != 'o' && Accepts(entry, letter))
            return value;
    }
    return "null";
}

// The call with the given values ("this" first).
std::string Call(const Row& row, const std::vector<std::string>& values)
{
    // A native is called by name and skips values[0], since its root table is implicit; for
    // example {"x", "7", "2.5"} on MD5 gives "MD5(7, 2.5)".
    std::string text = row.owner.empty() ? row.name + "(" : "R_" + row.owner + "_" + row.name + ".call(";
    for (size_t i = row.owner.empty() ? 1 : 0; i < values.size(); ++i)
    {
        if (i > (row.owner.empty() ? 1u : 0u))
            text += ", ";
        text += values[i];
    }
    return text + ")";
}

std::vector<std::string> ValidValues(const Row& row, size_t count)
{
    std::vector<std::string> values;
    for (size_t i = 0; i < count; ++i)
        values.push_back(Valid(row, i));
    return values;
}

TEST(WrongArguments, EveryRowRefusesWrongKindsAndCounts)
{
    zztest::MathsHarness h;
    const std::vector<Row> rows = ManifestRows();
    // The kept rows must number 85 in all, so a changed manifest or filter fails here first.
    ASSERT_EQ(rows.size(), 35u + 6u + 14u + 20u + 10u);
    for (const Row& row : rows)
    {
        // Every class row is exposed once, before any call is evaluated.
        if (!row.owner.empty())
            h.ExposeRow(ClassNamed(row.owner), row.name.c_str(), ("R_" + row.owner + "_" + row.name).c_str());
    }
    int refusals = 0;
    for (const Row& row : rows)
    {
        const size_t required = size_t(row.count < 0 ? -row.count : row.count);
        // Each entry given a value of a kind it refuses, the others valid.
        for (size_t position = 0; position < row.entries.size(); ++position)
        {
            // Natives run on the root table whatever is passed.
            if (row.owner.empty() && position == 0)
                continue;
            // At least required values, so the call is not refused for its count, and at least
            // position + 1, so the wrong value has a slot; required 2 at position 3 gives 4
            // values.
            const size_t count = std::max(required, position + 1);
            for (const auto& [value, letter] : kValues)
            {
                if (Accepts(row.entries[position], letter))
                    continue;
                std::vector<std::string> values = ValidValues(row, count);
                values[position] = value;
                const std::string call = Call(row, values);
                const std::string result = h.Eval(call);
                // Only the prefix is compared, so the VM may add detail after it.
                const std::string expected = "error: parameter " + std::to_string(position) + " has an invalid type";
                EXPECT_EQ(result.substr(0, expected.size()), expected) << call << " gave " << result;
                ++refusals;
            }
        }
        // One argument too few is refused by the VM.
        if (required >= 2)
        {
            const std::string call = Call(row, ValidValues(row, required - 1));
            EXPECT_EQ(h.Eval(call), "error: wrong number of parameters") << call;
        }
        // One too many: refused for exact counts; for open counts the
        // method's own result or error, never a crash. Far too many too.
        for (size_t extra : {size_t(1), size_t(14)})
        {
            // Past both the check and the mask, so the call exceeds any declared length; 14 extra
            // tests far too many.
            const size_t count = std::max(required, row.entries.size()) + extra;
            const std::string call = Call(row, ValidValues(row, count));
            const std::string result = h.Eval(call);
            if (row.count > 0)
            {
                EXPECT_EQ(result, "error: wrong number of parameters") << call;
            }
            EXPECT_NE(result, "compile error") << call;
        }
        // The VM must still evaluate normally after all of the row's errors.
        EXPECT_EQ(h.Eval("1 + 1"), "2") << row.name;
    }
    // Guards against the loops silently testing almost nothing.
    EXPECT_GT(refusals, 300);
}

} // namespace
