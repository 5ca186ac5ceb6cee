/*
 * Tests the table-driven mapping between plain structs and tag trees. Each nMetaFieldDesc row
 * gives a tag name, a field kind, the field's byte offset in the record, and an optional enum
 * table; each table ends in a row of zeros and nulls. FieldsFromMetaTag and FieldFromMetaTag copy
 * child tag values into a record, and FieldsToMetaTag, SaveFields and LoadFields go from a record
 * to tags and through files held by MemoryFiles. Most tests parse text, apply a table, then check
 * each field and the captured log lines.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "NmlTestSupport.h"
#include "core/nColor.h"
#include "core/nMetaFieldDesc.h"
#include "core/nMetaFile.h"
#include "core/nVector.h"

namespace {

struct Params
{
    uint8_t enabled = 0;
    int8_t small = 0;
    int16_t medium = 0;
    int32_t count = 0;
    float scale = 0.0f;
    nString label;
    int32_t wrapU = 0;
};

// Two names share the value 2, so lookup by value and lookup by name can be checked separately.
// The row with a null name ends the table.
const nMetaEnumDesc kWrap[] = {{0, "Default"}, {1, "Repeat"}, {2, "Clamp"}, {2, "ClampAlias"}, {0, nullptr}};

// offsetof puts each row at its field's place in Params, so one table serves every Params record.
const nMetaFieldDesc kFields[] = {
    {nMetaFieldDesc::KindBool, "Enabled", offsetof(Params, enabled), nullptr},
    {nMetaFieldDesc::KindChar, "Small", offsetof(Params, small), nullptr},
    {nMetaFieldDesc::KindShort, "Medium", offsetof(Params, medium), nullptr},
    {nMetaFieldDesc::KindInt, "Count", offsetof(Params, count), nullptr},
    {nMetaFieldDesc::KindFloat, "Scale", offsetof(Params, scale), nullptr},
    {nMetaFieldDesc::KindString, "Label", offsetof(Params, label), nullptr},
    {nMetaFieldDesc::KindEnum, "WrapU", offsetof(Params, wrapU), kWrap},
    {0, nullptr, 0, nullptr},
};


TEST(Reflect, FieldsFromTagsConvertNumbersByValue)
{
    CapturedLog log;
    nMetaFile file;
    // Each value is chosen against its field: 300 for an 8-bit field, -2.9 for a 16-bit one, True
    // for an int, an int for a float, text for the enum, and a tag no row names.
    ASSERT_TRUE(ParseText("<Version=1.0><P=<Enabled=1><Small=300><Medium=-2.9><Count=True><Scale=3>"
                          "<Label=\"hi\"><WrapU=\"Clamp\"><Unknown=5>>",
                          file));
    Params p;
    EXPECT_TRUE(FieldsFromMetaTag(*file.GetTag("P;"), &p, kFields));
    EXPECT_EQ(p.enabled, 1);
    // 300 keeps only its low byte: 300 & 0xFF is 44.
    EXPECT_EQ(p.small, int8_t(300 & 0xFF));
    // -2.9 truncates toward zero, giving -2.
    EXPECT_EQ(p.medium, -2);
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(p.scale, 3.0f); // the value, not the int's bit pattern
    EXPECT_EQ(p.label, "hi");
    EXPECT_EQ(p.wrapU, 2);
    // The tag no row names, and every conversion above, pass without a log line.
    EXPECT_TRUE(log.lines.empty()) << log.All();
}

TEST(Reflect, NonNumbersLeaveNumericFieldsAndWarn)
{
    CapturedLog log;
    nMetaFile file;
    // Each child holds a kind its field cannot use.
    ASSERT_TRUE(ParseText("<Version=1.0><P=<Count=\"7\"><Scale=\"x\"><Small><WrapU=\"Nope\"><Label=4>>", file));
    Params p;
    p.count = 11;
    p.scale = 2.5f;
    p.small = 5;
    p.label = "keep?";
    FieldsFromMetaTag(*file.GetTag("P;"), &p, kFields);
    EXPECT_EQ(p.count, 11);
    EXPECT_EQ(p.scale, 2.5f);
    EXPECT_EQ(p.small, 5);
    EXPECT_EQ(p.wrapU, -1);      // a name matching no row
    EXPECT_TRUE(p.label.IsEmpty() || p.label == ""); // not a string: empty text
    // Three warnings in all; the Count one is checked by its text.
    EXPECT_EQ(log.lines.size(), 3u) << log.All();
    EXPECT_TRUE(log.Has("[*] Tag 'Count'"));
}

TEST(Reflect, LaterDuplicatesWin)
{
    nMetaFile file;
    ASSERT_TRUE(ParseText("<Version=1.0><P=<Count=1><Count=2>>", file));
    Params p;
    FieldsFromMetaTag(*file.GetTag("P;"), &p, kFields);
    // The table is applied in child order, so the second Count overwrites the first.
    EXPECT_EQ(p.count, 2);
}

TEST(Reflect, SaveThenLoadRestoresTheRecord)
{
    MemoryFiles files;
    Params p;
    p.enabled = 1;
    p.small = -5;
    p.medium = -300;
    p.count = 123456;
    p.scale = 0.25f;
    p.label = "name";
    p.wrapU = 1;
    // The record is saved under a root tag named "Params", and the same name followed by ';' finds
    // it again when loading.
    ASSERT_TRUE(SaveFields("p.nml", &p, kFields, "Params"));
    EXPECT_NE(files.files["p.nml"].find("<WrapU=\"Repeat\">"), std::string::npos);
    EXPECT_NE(files.files["p.nml"].find("<Small=-5>"), std::string::npos);
    Params q;
    ASSERT_TRUE(LoadFields("p.nml", &q, kFields, "Params;"));
    EXPECT_EQ(q.enabled, 1);
    EXPECT_EQ(q.small, -5);
    EXPECT_EQ(q.medium, -300);
    EXPECT_EQ(q.count, 123456);
    EXPECT_EQ(q.scale, 0.25f);
    EXPECT_EQ(q.label, "name");
    EXPECT_EQ(q.wrapU, 1);

    Params r;
    r.count = 9;
    // A path that names no tag still succeeds and leaves the record untouched.
    EXPECT_TRUE(LoadFields("p.nml", &r, kFields, "Elsewhere;"));
    EXPECT_EQ(r.count, 9);
    CapturedLog log;
    // A missing file makes LoadFields fail; the log catches its report.
    EXPECT_FALSE(LoadFields("missing.nml", &r, kFields, "Params;"));
}

struct Tinted
{
    nColor tint{0.1f, 0.2f, 0.3f, 0.4f};
    float gain = 7.0f;
    nVector at{5.0f, 6.0f, 7.0f, 8.0f};
};

const nMetaFieldDesc kTintedFields[] = {
    {nMetaFieldDesc::KindColor, "Tint", offsetof(Tinted, tint), nullptr},
    {nMetaFieldDesc::KindFloat, "Gain", offsetof(Tinted, gain), nullptr},
    {nMetaFieldDesc::KindVector, "At", offsetof(Tinted, at), nullptr},
    {0, nullptr, 0, nullptr},
};

// One child at a time, under the caller's contract: a form reads its plain
// fields through the table and keeps the other tags for itself.
TEST(Reflect, OneChildReadsUnderTheCallersContract)
{
    nMetaFile file;
    ASSERT_TRUE(ParseText("<Version=1.0><P=<Tint=<X=1.0><Y=0.5>><Gain=\"loud\"><Gain=2><Other=1><At=<X=-1.0>>>", file));
    // nTagRead bundles the expected kind, how a mismatch is handled, and the tag name that Report
    // puts in its message.
    const nTagRead quiet{nTagKind::Number, nTagMismatch::Quiet};
    const nTagRead reported{nTagKind::Number, nTagMismatch::Report, "P"};
    struct
    {
        const nTagRead& read;
        const char* lines;
    } cases[] = {
        {quiet, ""},
        {reported, "[*] Tag 'Gain' in <P> holds no number, value left unchanged.\n"},
    };
    for (const auto& t : cases)
    {
        CapturedLog log;
        Tinted record;
        std::string unhandled;
        // The first Gain holds text and the second an int. The row claims both, but only the
        // second changes the field.
        for (const nMetaTag* child : file.GetTag("P;")->GetChildren())
        {
            const bool known = FieldFromMetaTag(*child, &record, kTintedFields, t.read);
            if (child->GetName() == "Gain" && !known)
                ADD_FAILURE() << "a row's tag was not taken";
            if (!known)
                unhandled += child->GetName().GetText();
            if (child->GetName() == "Gain" && child->GetType() != nVariant::TypeInt)
            {
                EXPECT_EQ(record.gain, 7.0f); // the text kept the field
            }
        }
        EXPECT_EQ(unhandled, "Other");
        EXPECT_EQ(record.tint.r, 1.0f);
        EXPECT_EQ(record.tint.g, 0.5f);
        EXPECT_EQ(record.tint.b, 0.3f); // components the tag lacks are kept
        EXPECT_EQ(record.tint.a, 0.4f);
        EXPECT_EQ(record.gain, 2.0f);
        // At got only X from its tag, and the rest of its initial values are kept.
        EXPECT_EQ(record.at, nVector(-1.0f, 6.0f, 7.0f, 8.0f));
        EXPECT_EQ(log.All(), t.lines);
    }
}

TEST(Reflect, EnumTables)
{
    // When two rows share a value, the first one gives the name.
    EXPECT_STREQ(EnumToName(kWrap, 2), "Clamp"); // first row of a shared value
    EXPECT_EQ(EnumToName(kWrap, 7), nullptr);
    EXPECT_EQ(EnumFromName("ClampAlias", kWrap), 2);
    // Names are matched with case, and an unknown name gives -1.
    EXPECT_EQ(EnumFromName("clamp", kWrap), -1);
    // An unnamed value writes an empty string child.
    Params p;
    p.wrapU = 42;
    nMetaTag tag("P");
    // 42 has no row in kWrap, so WrapU is written with empty text.
    FieldsToMetaTag(&tag, &p, kFields);
    EXPECT_EQ(std::string(tag.GetTag("WrapU;")->GetValue().GetText()), "");
    // A null tag gives back null.
    EXPECT_EQ(FieldsToMetaTag(nullptr, &p, kFields), nullptr);
}

} // namespace
