/*
 * Tests ReadTextAttributes, which reads a script table of text attributes into an nTextParameters.
 * A test native named Apply is added to the root table of a harness. It passes its table argument
 * to ReadTextAttributes with the global g_read as the target, so Reader::Apply stores the starting
 * parameters there first and reads them back after the call. Bad entries are reported through the
 * captured log or the VM's last-error text, and good entries in the same table still apply.
 */
#include <gtest/gtest.h>

#include <string>

#include "../../support/CapturedLog.h"
#include "../../support/ScriptHarness.h"
#include "script/api/TextAttributes.h"

namespace {

// Shared by Reader::Apply and the native, because the native receives only the VM.
nTextParameters g_read;

// Applies its table argument to the parameters the test set in g_read.
SQInteger ApplyAttributes(HSQUIRRELVM vm)
{
    // Argument 2 is the table, since stack index 1 holds the call's environment object.
    ReadTextAttributes(NativeArg{vm, 2}, g_read);
    // Returning 0 pushes no result, so the script call evaluates to null.
    return 0;
}

struct Reader
{
    zztest::ScriptHarness h{false};
    CapturedLog log;

    Reader()
    {
        HSQUIRRELVM v = h.Sq();
        sq_pushroottable(v);
        sq_pushstring(v, "Apply", -1);
        sq_newclosure(v, ApplyAttributes, 0);
        // Creates the Apply slot in the root table, which sits at -3 below the name and the
        // closure; the pop then removes the root table and leaves the stack as it was.
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
    }
    // The parameters after applying the table to start.
    nTextParameters Apply(const std::string& table, const nTextParameters& start = nTextParameters())
    {
        g_read = start;
        // Any error from the call would print instead of null, and the message names the table.
        EXPECT_EQ(h.Eval("Apply(" + table + ")"), "null") << table;
        return g_read;
    }
};

TEST(TextAttributes, SetTheFieldsTheirKeysName)
{
    Reader r;
    nTextParameters start;
    start.tracking = 7.5f;
    start.alignment = TextAlignRight;

    // 0xFF000080 is split into bytes in red, green, blue, alpha order: FF, 00, 00, 80 give 255, 0,
    // 0, 128.
    nTextParameters p = r.Apply("{size = 24, color = 0xFF000080}", start);
    EXPECT_EQ(p.size, 24);
    EXPECT_EQ(p.red, 255);
    EXPECT_EQ(p.green, 0);
    EXPECT_EQ(p.blue, 0);
    EXPECT_EQ(p.alpha, 128);
    EXPECT_EQ(p.tracking, 7.5f); // untouched fields keep the caller's values
    EXPECT_EQ(p.alignment, TextAlignRight);

    struct Case
    {
        const char* table;
        int32_t size, alignment, format;
        float tracking, leading;
    };
    // Size 16, alignment 1, format 0 and leading 0 are the values from start that stay when the
    // table leaves a field unset or sets it unusably.
    const Case cases[] = {
        {"{size = 12.9}", 12, 1, 0, 7.5f, 0.0f},          // floats truncate toward zero
        {"{size = -3.7}", -3, 1, 0, 7.5f, 0.0f},
        {"{size = \"24\"}", 16, 1, 0, 7.5f, 0.0f},        // not a number: unchanged
        {"{align = \"center\"}", 16, 2, 0, 7.5f, 0.0f},
        {"{align = \"justify\", format = \"column\"}", 16, 3, 2, 7.5f, 0.0f},
        {"{align = \"Center\"}", 16, 1, 0, 7.5f, 0.0f},   // case matters
        {"{format = \"paragraph\"}", 16, 1, 1, 7.5f, 0.0f},
        {"{tracking = 2, leading = -1.25}", 16, 1, 0, 2.0f, -1.25f},
    };
    for (const Case& c : cases)
    {
        p = r.Apply(c.table, start);
        EXPECT_EQ(p.size, c.size) << c.table;
        EXPECT_EQ(p.alignment, c.alignment) << c.table;
        EXPECT_EQ(p.format, c.format) << c.table;
        EXPECT_EQ(p.tracking, c.tracking) << c.table;
        EXPECT_EQ(p.leading, c.leading) << c.table;
    }
    // The colour's float is truncated before its bytes are split.
    p = r.Apply("{color = 258.9}");
    EXPECT_EQ(p.blue, 1);
    EXPECT_EQ(p.alpha, 2);
}

TEST(TextAttributes, ReportBadEntriesAndApplyTheGoodOnes)
{
    Reader r;
    // Each of the three bad entries is logged, size still applies, and the bad align and format
    // leave their defaults.
    nTextParameters p = r.Apply("{align = \"middle\", format = \"line\", weight = 3, size = 30}");
    EXPECT_EQ(p.size, 30);
    EXPECT_EQ(p.alignment, TextAlignLeft);
    EXPECT_EQ(p.format, TextFormatStandard);
    EXPECT_TRUE(r.log.HasLine("[*] unknown text alignment command 'middle'.\n"));
    EXPECT_TRUE(r.log.HasLine("[*] unknown text format command 'line'.\n"));
    EXPECT_TRUE(r.log.HasLine("[*] unknown text attribute 'weight'.\n"));

    // Wrong kinds only set the last-error text; the call still succeeds.
    p = r.Apply("{align = 2, size = 9}");
    EXPECT_EQ(p.size, 9);
    EXPECT_EQ(p.alignment, TextAlignLeft);
    // An integer where a name is expected only sets the last-error text; size in the same table
    // still applies.
    EXPECT_EQ(r.h.LastError(), "wrong argument type, expected 'string' got '2'");
    // A key that is not a string is refused the same way, and the entries after it still apply.
    p = r.Apply("{[5] = 1, size = 11}");
    EXPECT_EQ(p.size, 11);
    EXPECT_EQ(r.h.LastError(), "wrong argument type, expected 'string' got '5'");
    // A key or value is printed by its kind: its _tostring, script code
    // that could change the table being walked, never runs.
    ASSERT_TRUE(r.h.Run("printed <- 0; class Loud { function _tostring() { ::printed++; return \"loud\"; } }"));
    p = r.Apply("{[Loud()] = 1, size = 12}");
    EXPECT_EQ(p.size, 12);
    // rfind at 0 checks a prefix, because the instance is printed by kind and address and the
    // address changes.
    EXPECT_EQ(r.h.LastError().rfind("wrong argument type, expected 'string' got '(instance : 0x", 0), 0u)
        << r.h.LastError();
    r.Apply("{align = Loud()}");
    EXPECT_EQ(r.h.LastError().rfind("wrong argument type, expected 'string' got '(instance : 0x", 0), 0u);
    r.Apply("{format = 2.5}");
    EXPECT_EQ(r.h.LastError(), "wrong argument type, expected 'string' got '2.5'");
    r.Apply("{align = true}");
    EXPECT_EQ(r.h.LastError(), "wrong argument type, expected 'string' got 'true'");
    // Loud counts every _tostring call in printed, so 0 here shows that no refused key or value
    // was converted by script.
    EXPECT_EQ(r.h.Eval("printed"), "0");
    // An 80-character name is printed in full in the log line.
    r.Apply("{align = \"" + std::string(80, 'x') + "\"}");
    EXPECT_TRUE(r.log.Has("command '" + std::string(80, 'x') + "'."));
}

} // namespace
