/*
 * Drives the script natives over metafiles and metatags: parsing a document from a string or a
 * mounted file, finding tags by path, converting values between script and tag types, the life of
 * tag references when a document is parsed again or its file released, saving text, and argument
 * checking driven by the native manifest. ScriptHarness evaluates each expression as text, and its
 * captured log is searched or counted for the lines the natives write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "../../support/MountedFolder.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/ScriptHarness.h"
#include "core/nMetaFile.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"

using zztest::ExprCase;
using zztest::ScriptHarness;

namespace {

// "@nml/" serves a fresh folder for the documents a test saves.
struct NmlFolder : zztest::MountedFolder
{
    // Mounts "@nml/" over a fresh folder for the fixture's lifetime; folder.Read returns a saved
    // file's bytes.
    NmlFolder() : MountedFolder("@nml/") {}
};

// A script string literal, escaped quotes included: a Version header, then root A holding 7 and
// node B holding child C with the text value "text".
const char* kDocument = "\"<Version=1.0><A=7><B=<C=\\\"text\\\">>\"";

// Tag paths join names with ':' and end with ';'. The Version header is not a root, so the
// document has two roots, A then B in document order. A missing tag is a null reference that still
// has the Metatag type, and a failed load returns false and leaves no roots.
TEST(MetafileNatives, LoadsWalksAndTypesTags)
{
    ScriptHarness h;
    ASSERT_TRUE(h.Run(std::string("f <- MetafileNew(); ok <- MetafileLoadFromString(f, ") + kDocument + ");"));
    zztest::RunCases(h, {
        {"ok", "true"},
        {"MetafileGetRoots(f).len()", "2"},
        {"MetatagGetName(MetafileGetRoots(f)[0])", "A"},
        {"MetatagGetName(MetafileGetRoots(f)[1])", "B"},
        {"MetatagGetValue(MetafileGetRoots(f)[0])", "7"},
        {"MetatagGetType(MetafileGetRoots(f)[0])", "3"},
        {"MetatagGetName(MetafileGetTag(f, \"B:C;\"))", "C"},
        {"MetatagGetValue(MetafileGetTag(f, \"B:C;\"))", "text"},
        {"MetatagGetType(MetafileGetTag(f, \"B:C;\")) == TagTypeString", "true"},
        {"MetatagGetName(MetatagGetTag(MetafileGetTag(f, \"B;\"), \"C;\"))", "C"},
        {"MetatagGetChildren(MetafileGetTag(f, \"B;\")).len()", "1"},
        {"MetatagGetName(MetafileGetTypedTag(f, \"A;\", TagTypeInteger))", "A"},
        {"MetafileGetTypedTag(f, \"A;\", TagTypeString).isNull()", "true"},
        {"MetatagGetTypedTag(MetafileGetTag(f, \"B;\"), \"C;\", TagTypeReal).isNull()", "true"},
        {"MetafileGetTag(f, \"Z;\").isNull()", "true"},
        {"MetafileGetTag(f, \"Z;\").type() == objectTypeMetatag", "true"},
        {"MetatagGetName(MetafileGetTag(f, \"Z;\"))", "error: Object is null"},
        {"MetatagGetType(MetafileGetTag(f, \"B;\")) == TagTypeNode", "true"},
        // Deleting does nothing: the file goes with its reference.
        {"MetafileDelete(f)", "null"},
        {"MetatagGetName(MetafileGetRoots(f)[0])", "A"},
        {"MetafileLoadFromString(f, \"<Nothing>\")", "false"},
        {"MetafileGetRoots(f).len()", "0"},
    });
    // The line logged by the failed "<Nothing>" load.
    EXPECT_TRUE(h.log.Has("Unknown metafile variant."));
}

// 0x100000005 is 2^32 + 5 and is stored as 5. Tables and arrays are refused as values, null makes
// a tag of type 0, and SetValue changes a tag's kind along with its value. The seven roots are R
// plus the six tags added with a value; the refused table adds none.
TEST(MetafileNatives, ValuesConvertBothWays)
{
    ScriptHarness h;
    ASSERT_TRUE(h.Run("f <- MetafileNew(); r <- MetafileAddRoot(f, \"R\");"));
    zztest::RunCases(h, {
        {"MetatagGetType(MetafileAddRootWithValue(f, \"b\", true))", "2"},
        {"MetatagGetValue(MetafileAddRootWithValue(f, \"b\", true))", "true"},
        {"MetatagGetValue(MetafileAddRootWithValue(f, \"i\", 0x100000005))", "5"},
        {"MetatagGetValue(MetafileAddRootWithValue(f, \"f\", 2.5))", "2.5"},
        {"MetatagGetValue(MetafileAddRootWithValue(f, \"s\", \"x\"))", "x"},
        {"MetatagGetType(MetafileAddRootWithValue(f, \"n\", null))", "0"},
        {"MetafileAddRootWithValue(f, \"t\", {})", "error: Failed to add root tag to metafile."},
        {"MetatagAddChildWithValue(r, \"t\", [])", "error: Failed to add child tag."},
        {"MetatagGetValue(MetatagAddChildWithValue(r, \"c\", 3))", "3"},
        {"MetatagGetValue(r)", "-1"},
        {"MetatagSetValue(MetafileGetTag(f, \"R:c;\"), 1.5)", "null"},
        {"MetatagGetValue(MetafileGetTag(f, \"R:c;\"))", "1.5"},
        {"MetatagSetValue(MetafileGetTag(f, \"R:c;\"), \"y\")", "null"},
        {"MetatagGetValue(MetafileGetTag(f, \"R:c;\"))", "y"},
        {"MetatagSetValue(MetafileGetTag(f, \"R:c;\"), false)", "null"},
        {"MetatagGetValue(MetafileGetTag(f, \"R:c;\"))", "false"},
        {"MetatagSetValue(MetafileGetTag(f, \"R:c;\"), null)", "error: Type cannot be converted to metatag value."},
        {"MetatagSetValue(r, {})", "error: Type cannot be converted to metatag value."},
        {"MetafileGetRoots(f).len()", "7"},
    });
    // Refused conversions log this line twice in all over the cases above.
    EXPECT_EQ(h.log.Count("[!] Cannot convert input Squirrel type to metatag value."), 2);
    // Reading a value from the node R gives -1 and logs this line.
    EXPECT_TRUE(h.log.Has("[!] Cannot get value from tag 'R'. Unsupported type."));
    // A child of a value tag is refused: a reference without an object.
    zztest::RunCases(h, {
        {"MetatagAddChild(MetafileGetTag(f, \"R:c;\"), \"x\").isNull()", "true"},
        {"MetatagAddChildWithValue(MetafileGetTag(f, \"R:c;\"), \"x\", 1).isNull()", "true"},
        {"MetatagGetChildren(MetafileGetTag(f, \"R:c;\")).len()", "0"},
    });
    // Both refused children, with and without a value, log this line.
    EXPECT_EQ(h.log.Count("as it is neither a pure tag or a node."), 2);
}

// A reference to a tag turns into a 'Deleted' reference once its tag is freed, either by a new
// parse or with its file, instead of pointing at freed memory.
TEST(MetafileNatives, TagReferencesDieWithTheirTags)
{
    ScriptHarness h;
    const std::string load = std::string("MetafileLoadFromString(f, ") + kDocument + ");";
    ASSERT_TRUE(h.Run("f <- MetafileNew();" + load + "c <- MetafileGetTag(f, \"B:C;\"); a <- MetafileGetRoots(f)[0];"));
    EXPECT_EQ(h.Eval("MetatagGetName(c)"), "C");
    // Parsed again: the old tags are gone.
    ASSERT_TRUE(h.Run(load));
    EXPECT_EQ(h.Eval("MetatagGetName(c)"), "error: Native reference to 'Metatag' expected, got 'Deleted'");
    EXPECT_EQ(h.Eval("MetatagGetName(a)"), "error: Native reference to 'Metatag' expected, got 'Deleted'");
    // Released with its file.
    ASSERT_TRUE(h.Run("c = MetafileGetTag(f, \"B:C;\"); f = null;"));
    ASSERT_TRUE(h.Run("local x = 0;"));
    EXPECT_EQ(h.Eval("MetatagGetValue(c)"), "error: Native reference to 'Metatag' expected, got 'Deleted'");
}

// A chain of 100,001 nested tags is built and then freed by reloading the file; both the deepest
// and the top reference must read as Deleted afterward.
TEST(MetafileNatives, AHundredThousandDeepTreeDiesWithoutRecursion)
{
    ScriptHarness h;
    ASSERT_TRUE(h.Run("f <- MetafileNew(); top <- MetafileAddRoot(f, \"n\"); deep <- top;"
                      "for (local i = 0; i < 100000; ++i) deep = MetatagAddChild(deep, \"n\");"));
    EXPECT_EQ(h.Eval("MetatagGetName(deep)"), "n");
    EXPECT_EQ(h.Eval("MetatagGetChildren(top).len()"), "1");
    ASSERT_TRUE(h.Run("MetafileLoadFromString(f, \"<Version=1.0>\");"));
    EXPECT_EQ(h.Eval("MetatagGetName(deep)"), "error: Native reference to 'Metatag' expected, got 'Deleted'");
    EXPECT_EQ(h.Eval("MetatagGetName(top)"), "error: Native reference to 'Metatag' expected, got 'Deleted'");
}

// The saved text starts with the Version header, indents children with a tab, writes reals with
// six decimals, a true bool as True and a string in quotes, and writes a tag without a value as a
// bare name.
TEST(MetafileNatives, SavesGoldenTextAndLoadsItBack)
{
    ScriptHarness h;
    NmlFolder folder;
    ASSERT_TRUE(h.Run("f <- MetafileNew(); local r = MetafileAddRoot(f, \"Root\");"
                      "MetatagAddChildWithValue(r, \"Int\", -3); MetatagAddChildWithValue(r, \"Real\", 0.5);"
                      "MetatagAddChildWithValue(r, \"Bool\", true); MetatagAddChildWithValue(r, \"Text\", \"a b\");"
                      "MetafileAddRoot(f, \"Pure\");"));
    EXPECT_EQ(h.Eval("MetafileSave(f, \"@nml/out.nml\")"), "true") << h.log.All();
    const std::string golden = folder.Read("out.nml");
    EXPECT_EQ(golden, "<Version=1.0>\n<Root=\n\t<Int=-3>\n\t<Real=0.500000>\n\t<Bool=True>\n\t<Text=\"a b\">\n>\n<Pure>\n");
    zztest::RunCases(h, {
        {"MetafileLoad(f, \"@nml/out.nml\")", "true"},
        {"MetatagGetValue(MetafileGetTag(f, \"Root:Text;\"))", "a b"},
        {"MetatagGetValue(MetafileGetTag(f, \"Root:Real;\"))", "0.5"},
        {"MetafileSave(f, \"@nml/again.nml\")", "true"},
        // Unreadable: the content stays.
        {"MetafileLoad(f, \"@nml/missing.nml\")", "false"},
        {"MetafileGetRoots(f).len()", "2"},
        {"MetafileSave(f, \"@nomount/x.nml\")", "false"},
    });
    // Loading the golden text and saving it again gives the same bytes.
    EXPECT_EQ(folder.Read("again.nml"), golden);
    EXPECT_TRUE(h.log.Has("[*] Failed to open '@nml/missing.nml'."));
    EXPECT_TRUE(h.log.Has("Failed to open nml output '@nomount/x.nml'"));
}

// The natives check arguments before acting, a reference of the other family naming both types in
// the error; every manifest row is then probed for type and count refusals.
TEST(MetafileNatives, ArgumentsAreCheckedInOrder)
{
    zztest::NativeWorld world;
    ScriptHarness& h = world.h;
    zztest::RunCases(h, {
        {"MetafileLoad(w_Metatag, \"x\")", "error: Native reference to 'Metafile' expected, got 'Metatag'"},
        {"MetatagGetName(w_Metafile)", "error: Native reference to 'Metatag' expected, got 'Metafile'"},
        {"MetatagGetName(w_Metatag)", "w_metatag"},
        {"MetafileGetRoots(w_Metafile).len()", "1"},
    });
    // Builds a valid argument for entry i of a row: "x" a reference of the row's family, picked by
    // the row's name prefix, "s" a tag path, "i" the integer 0, anything else null.
    const auto valid = [](const zztest::ManifestRow& row, size_t i) -> std::string {
        const std::string& e = row.entries[i];
        if (e == "x")
            return row.name.rfind("Metafile", 0) == 0 ? "w_Metafile" : "w_Metatag";
        return e == "s" ? "\"A;\"" : e == "i" ? "0" : "null";
    };
    // MetatagIsValid is the object family's alias, checked there.
    std::vector<zztest::ManifestRow> rows = zztest::ManifestRows("Metafile");
    // The Metatag rows without MetatagIsValid are added to the Metafile rows; the count pins the
    // manifest at 19 rows.
    for (const zztest::ManifestRow& row : zztest::ManifestRows("Metatag", "MetatagIsValid"))
        rows.push_back(row);
    ASSERT_EQ(rows.size(), 19u);
    for (const zztest::ManifestRow& row : rows)
    {
        // A value of any kind has nothing to refuse: those rows are checked
        // for their counts only.
        zztest::ManifestRow typed = row;
        // Drops the "." entries, which take a value of any kind, from the second entry on; if none
        // were dropped and the row has arguments, every typed parameter is probed for refusal.
        typed.entries.erase(std::remove(typed.entries.begin() + 1, typed.entries.end(), "."), typed.entries.end());
        const size_t count = row.entries.size();
        if (typed.entries.size() == count && count > 1)
            zztest::ExpectTypemaskRefusals(h, row, valid);
        else
        {
            if (count > 1)
            {
                // Otherwise a call with one argument fewer, when there is one to drop, and with
                // one more must be refused by count.
                EXPECT_EQ(h.Eval(zztest::ManifestCall(row, count - 1, valid)), "error: wrong number of parameters");
            }
            EXPECT_EQ(h.Eval(zztest::ManifestCall(row, count + 1, valid)), "error: wrong number of parameters");
        }
    }
}

} // namespace
