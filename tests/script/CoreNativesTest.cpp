/*
 * Checks the engine's core script natives, each test through a fresh ScriptHarness: integer modulo
 * and power, assertions, object validity and sameness, shell commands, file renaming and deletion
 * through the mounts, sleeping and published constants. Each expression goes through Eval, and its
 * string result is compared. A thrown script error comes back as "error: " followed by its
 * message.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/ScriptHarness.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "script/base/ObjectType.h"

using zztest::ScriptHarness;

namespace {

// One expression and the text Eval should return for it.
struct Case
{
    const char* expression;
    const char* result;
};

// A folder under the system temp folder named after the process id, created if it is missing. The
// file tests remove it when they are done.
std::string TempFolder()
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zz_core_natives_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder.string();
}

} // namespace

// Mod keeps the dividend's sign, while AbsMod adds the divisor to a negative remainder. For
// example, -1 % 5 is -1, plus 5 gives 4; -5 % -3 is -2, plus -3 gives -5. A zero divisor raises an
// error. The smallest 64-bit integer divided by -1 gives 0.
TEST(CoreNatives, ArithmeticAndAssertions)
{
    ScriptHarness h;
    const Case cases[] = {
        {"Mod(7, 3)", "1"},
        {"Mod(-1, 5)", "-1"},
        {"AbsMod(-1, 5)", "4"},
        {"AbsMod(-5, -3)", "-5"},
        {"AbsMod(7, 5)", "2"},
        {"Mod(1 << 40, 1 << 39)", "0"},
        {"Mod((1 << 40) + 3, 1 << 39)", "3"},
        {"Mod(5, 0)", "error: Division by zero"},
        {"AbsMod(5, 0)", "error: Division by zero"},
        {"Mod(-9223372036854775807 - 1, -1)", "0"},
        {"AbsMod(-9223372036854775807 - 1, -1)", "0"},
        {"Mod(1.5, 2)", "error: parameter 1 has an invalid type 'float' ; expected: 'integer'"},
        {"Pow(2.0, 10.0)", "1024"},
        {"Pow(2, 3)", "error: parameter 1 has an invalid type 'integer' ; expected: 'float'"},
        {"__Assert(true, \"never\")", "null"},
        {"__Assert(false, \"x\")", "error: x"},
        {"ObjectIsValid(NullRef)", "false"},
        {"ItemIsValid(texture)", "true"},
        {"WindowIsValid(CObject())", "false"},
        {"ObjectIsSame(texture, texture2)", "true"},
        {"ObjectIsSame(texture, NullRef)", "false"},
        {"ObjectIsValid({})", "error: parameter 1 has an invalid type 'table' ; expected: 'instance'"},
        // Any objectType passes; sameness is the address alone.
        {"ObjectIsValid(mixer)", "true"},
        {"GeometryIsValid(NullRef)", "false"},
        {"ObjectIsSame(texture, mixer)", "true"},
        {"ObjectIsSame(NullRef, NullRef)", "true"},
        {"ObjectIsSame(texture, 1)", "error: parameter 2 has an invalid type 'integer' ; expected: 'instance'"},
    };
    // The address of this static backs "texture", "texture2" and "mixer". Because all three share
    // it, ObjectIsSame returns true even across object types.
    static int texture = 0;
    h.vm->SetSlot("texture", nScriptValue(&texture, objectTypeItem), nullptr);
    h.vm->SetSlot("texture2", nScriptValue(&texture, objectTypeItem), nullptr);
    h.vm->SetSlot("NullRef", nScriptValue(nullptr, objectTypeItem), nullptr);
    // A session kind: the reference touches nothing of the stand-in object.
    h.vm->SetSlot("mixer", nScriptValue(&texture, objectTypeMixer), nullptr);
    for (const Case& c : cases)
        EXPECT_EQ(h.Eval(c.expression), c.result) << c.expression;
}

// ShellExecute joins the command and its argument with a space, logs the joined line and then the
// command's output, and returns the exit status. A shell killed by a signal gives -1.
TEST(CoreNatives, ShellExecuteRunsTheWholeCommandAndReturnsItsStatus)
{
    ScriptHarness h;
    // The C++ escapes leave a backslash-n in the script string, which printf turns into newlines.
    EXPECT_EQ(h.Eval("ShellExecute(\"printf\", \"'one\\\\ntwo\\\\nthree\\\\n'\")"), "0");
    EXPECT_TRUE(h.log.Has("[H] Execute command 'printf 'one\\ntwo\\nthree\\n''\n"));
    const std::string all = h.log.All();
    EXPECT_NE(all.find("'\n\none\ntwo\nthree\n"), std::string::npos) << all;
    EXPECT_EQ(h.Eval("ShellExecute(\"exit\", \"3\")"), "3");
    // "$$" is the shell's own process id, so this command kills the shell that runs it.
    EXPECT_EQ(h.Eval("ShellExecute(\"kill -9 $$;\", \"\")"), "-1");
    // A command longer than any fixed buffer still runs whole: the marker
    // sits after 5,000 characters of padding.
    const std::string padding(5000, 'p');
    EXPECT_EQ(h.Eval("ShellExecute(\"echo\", \"" + padding + " marker\")"), "0");
    EXPECT_TRUE(h.log.Has(padding + " marker\n"));
    // Output without a final newline still ends its log line.
    EXPECT_EQ(h.Eval("ShellExecute(\"printf\", \"unterminated\")"), "0");
    EXPECT_TRUE(h.log.Has("unterminated\n"));
}

// FileRename refuses an existing target and leaves it untouched, succeeds onto a new name and
// fails on a missing source. FileDelete fails for a prefix that no mount serves.
TEST(CoreNatives, FileRenameNeverReplacesAndFileDeleteGoesThroughTheMounts)
{
    ScriptHarness h;
    const std::string folder = TempFolder();
    const std::string a = folder + "/a.txt";
    const std::string b = folder + "/b.txt";
    const std::string c = folder + "/c.txt";
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
    EXPECT_EQ(h.Eval("FileRename(\"" + a + "\", \"" + b + "\")"), "false");
    std::ifstream kept(b);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "b");
    EXPECT_EQ(h.Eval("FileRename(\"" + a + "\", \"" + c + "\")"), "true");
    EXPECT_TRUE(std::filesystem::exists(c));
    EXPECT_EQ(h.Eval("FileRename(\"" + folder + "/absent\", \"" + folder + "/d\")"), "false");
    EXPECT_EQ(h.Eval("FileDelete(\"@nomount/x\")"), "false");
    std::filesystem::remove_all(folder);
}

// Under a prefix mount the driver is asked for the file it served, the
// path without the prefix: the script's whole path would name another file
// below the mount's folder, which would be lost while the script's stayed.
TEST(CoreNatives, FileDeleteUnderAPrefixMountDeletesTheFileItServed)
{
    ScriptHarness h;
    const std::filesystem::path folder = TempFolder();
    // The bystander sits at "@deletes/x.txt" inside the mount folder, the file a delete using the
    // script's whole path would reach.
    std::filesystem::create_directories(folder / "@deletes");
    std::ofstream(folder / "x.txt") << "served";
    std::ofstream(folder / "@deletes" / "x.txt") << "bystander";
    Bv::IO::FileSystem* files = Bv::Platform::Get()->GetFileSystem();
    ASSERT_TRUE(files->Mount(new Bv::IO::CFile(folder.c_str()), "@deletes/"));
    EXPECT_EQ(h.Eval("FileDelete(\"@deletes/x.txt\")"), "true");
    EXPECT_FALSE(std::filesystem::exists(folder / "x.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "@deletes" / "x.txt"));
    // Gone now: nothing answers the open.
    EXPECT_EQ(h.Eval("FileDelete(\"@deletes/x.txt\")"), "false");
    // Unmounted so that later tests in the process do not see the prefix.
    files->UnmountPrefix("@deletes/");
    std::filesystem::remove_all(folder);
}

// A zero or negative sleep returns null. Two names may share one value, and "objectTypeScriptVM"
// is not published to the root table.
TEST(CoreNatives, SleepAndConstants)
{
    ScriptHarness h;
    const Case cases[] = {
        {"_Sleep(0)", "null"},
        {"_Sleep(-5)", "null"},
        {"SystemClockFrequency > 0", "true"},
        {"EngineTypeScene3d", "9"},
        {"objectTypeScene", "9"},
        {"EngineTypeScriptVM", "3"},
        {"EngineTypePeer", "53"},
        {"objectTypeHidDevice", "46"},
        {"\"objectTypeScriptVM\" in getroottable()", "false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.Eval(c.expression), c.result) << c.expression;
}
