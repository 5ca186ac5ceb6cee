/*
 * Checks the contract-based readers of nMetaTag. A tag of each value kind is read into a preset
 * field under quiet, exact and reporting contracts, and each case compares the return value, the
 * field and the captured log. Reads of a child by path follow the same rules once the lookup finds
 * it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NmlTestSupport.h"
#include "core/nMetaTag.h"

namespace {

enum class Kind
{
    Float,
    Int,
    Bool,
    Text,
    Binary,
    Pure
};

// Every tag is named "Mass" so the cases can share the expected log lines. Pure falls out of the
// switch to the name-only constructor, which makes a tag with no value.
std::unique_ptr<nMetaTag> Make(Kind kind)
{
    switch (kind)
    {
    case Kind::Float: return std::make_unique<nMetaTag>("Mass", 2.5f);
    case Kind::Int: return std::make_unique<nMetaTag>("Mass", 3);
    case Kind::Bool: return std::make_unique<nMetaTag>("Mass", true);
    case Kind::Text: return std::make_unique<nMetaTag>("Mass", "2.5");
    case Kind::Binary: return std::make_unique<nMetaTag>("Mass", "\x01\x02", 2);
    case Kind::Pure: break;
    }
    return std::make_unique<nMetaTag>("Mass");
}

// Number takes any numeric kind and Exact only the kind the reader asks for. Report logs a
// refusal, and names the owner in the line when one is given as the third argument.
const nTagRead kQuietNumber{nTagKind::Number, nTagMismatch::Quiet};
const nTagRead kQuietExact{nTagKind::Exact, nTagMismatch::Quiet};
const nTagRead kOwnedReport{nTagKind::Number, nTagMismatch::Report, "Shape"};
const nTagRead kBareReport{nTagKind::Number, nTagMismatch::Report};

// Every value kind against every contract: the field changes only when the
// contract takes the kind, and a refusal is logged only when asked, in the
// line the readers have always written.
TEST(MetaTagRead, FloatContractsOverEveryKind)
{
    const char* owned = "[*] Tag 'Mass' in <Shape> holds no number, value left unchanged.\n";
    const char* bare = "[*] Tag 'Mass' holds no number, value left unchanged.\n";
    struct
    {
        Kind kind;
        const nTagRead& read;
        bool ok;
        float value;
        const char* line;
    } cases[] = {
        {Kind::Float, kQuietNumber, true, 2.5f, nullptr}, {Kind::Int, kQuietNumber, true, 3.0f, nullptr},
        {Kind::Bool, kQuietNumber, true, 1.0f, nullptr},  {Kind::Text, kQuietNumber, false, -1.0f, nullptr},
        {Kind::Binary, kQuietNumber, false, -1.0f, nullptr}, {Kind::Pure, kQuietNumber, false, -1.0f, nullptr},
        {Kind::Float, kQuietExact, true, 2.5f, nullptr},  {Kind::Int, kQuietExact, false, -1.0f, nullptr},
        {Kind::Bool, kQuietExact, false, -1.0f, nullptr}, {Kind::Text, kQuietExact, false, -1.0f, nullptr},
        {Kind::Int, kOwnedReport, true, 3.0f, nullptr},   {Kind::Text, kOwnedReport, false, -1.0f, owned},
        {Kind::Pure, kOwnedReport, false, -1.0f, owned},  {Kind::Binary, kBareReport, false, -1.0f, bare},
    };
    for (const auto& t : cases)
    {
        SCOPED_TRACE(int(t.kind));
        auto tag = Make(t.kind);
        CapturedLog log;
        // Preset to -1 so that an unchanged field shows the value was left alone on refusal.
        float field = -1.0f;
        // Under Number, a bool true reads as 1 and an int 3 as 3.0. Text (even "2.5"), binary and
        // pure tags are refused.
        EXPECT_EQ(tag->ReadFloat(field, t.read), t.ok);
        EXPECT_EQ(field, t.value);
        if (t.line)
            EXPECT_EQ(log.All(), t.line);
        else
            EXPECT_TRUE(log.lines.empty()) << log.All();
    }
}

TEST(MetaTagRead, IntAndBoolFollowTheSameContract)
{
    nMetaTag f("Count", 2.75f);
    nMetaTag text("Count", "7");
    int n = -1;
    EXPECT_TRUE(f.ReadInt(n));
    EXPECT_EQ(n, 2); // floats truncate, as the variant converts them
    n = -1;
    // Exact refuses a float for an int field and leaves n at -1.
    EXPECT_FALSE(f.ReadInt(n, kQuietExact));
    EXPECT_EQ(n, -1);
    CapturedLog log;
    // The text "7" is refused as well, so Number does not parse strings.
    EXPECT_FALSE(text.ReadInt(n, kOwnedReport));
    EXPECT_EQ(log.All(), "[*] Tag 'Count' in <Shape> holds no number, value left unchanged.\n");
    bool b = false;
    // Under the default contract a float of 2.75 reads as true.
    EXPECT_TRUE(f.ReadBool(b));
    EXPECT_TRUE(b);
    b = false;
    EXPECT_FALSE(f.ReadBool(b, kQuietExact));
    EXPECT_FALSE(b);
}

// By name: a missing child keeps the field and says nothing unless the
// lookup is asked to report; the found child then reads by the contract.
TEST(MetaTagRead, ChildReadsByPath)
{
    nMetaTag globals("Globals");
    globals.AddChild("FogNear", 4);
    globals.AddChild("FogFar", "far");
    float value = 9.0f;
    CapturedLog log;
    EXPECT_TRUE(globals.ReadChildFloat("FogNear", value));
    EXPECT_EQ(value, 4.0f);
    EXPECT_FALSE(globals.ReadChildFloat("FogFar", value));
    // A refused kind and a missing child both return false and keep the 4.0 read earlier.
    EXPECT_FALSE(globals.ReadChildFloat("Missing", value));
    EXPECT_EQ(value, 4.0f);
    EXPECT_TRUE(log.lines.empty()) << log.All();
    // Only ReportMissing makes a missing child log, and the line quotes both the name and the
    // whole path.
    EXPECT_FALSE(globals.ReadChildFloat("Missing;", value, {}, nTagReport::ReportMissing));
    EXPECT_EQ(log.All(), "!! Error 'Missing' in 'Missing;' not found.\n");
    // The older getters are the exact-kind member of the family.
    EXPECT_EQ(globals.GetChildFloat("FogNear;", nTagReport::Quiet, 1.5f), 1.5f);
    // GetChildInt returns the stored 4 because the child holds an int, whereas GetChildFloat above
    // fell back to its default.
    EXPECT_EQ(globals.GetChildInt("FogNear;", 0), 4);
}

} // namespace
