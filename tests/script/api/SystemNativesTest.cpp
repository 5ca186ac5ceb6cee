/*
 * Tests the system script natives through a ScriptHarness: the random generator against an
 * nRandomState model, clock and platform queries, the cursor counter seen through a sink, mounting
 * a local folder, and loading binding plug-ins. The plug-in tests read counters that the test
 * libraries export, through PluginExport. PluginExport reopens an already loaded library with
 * RTLD_NOLOAD, so it never loads one itself and gives null for a library that is not loaded. Each
 * test makes its own harness. The cursor test puts back the previous sink and the mount test
 * unmounts its prefix, so state shared with other tests is restored.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "../../support/MountedFolder.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/ScriptHarness.h"
#include "core/nRandom.h"
#include "platform/Platform.h"
#include "platform/linux/CursorCounter.h"

using zztest::ScriptHarness;

namespace {

// Test plug-ins are shared objects under the build's binary folder; the name comes without
// extension, so "zz_binding_good" gives ZZ_BIN_DIR/test_script_plugins/zz_binding_good.so.
std::string PluginPath(const char* name)
{
    return std::string(ZZ_BIN_DIR) + "/test_script_plugins/" + name + ".so";
}

// An export of a test plug-in, read through the loader's own handle.
template <typename F>
F PluginExport(const char* name, const char* symbol)
{
    // RTLD_NOLOAD only finds a library that is already loaded, and the dlclose gives back the
    // reference this dlopen added, so the load count ends where it started.
    void* module = dlopen(PluginPath(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    // Null when the library is not loaded or lacks the symbol; callers check it before calling.
    F function = module ? reinterpret_cast<F>(dlsym(module, symbol)) : nullptr;
    if (module)
        dlclose(module);
    return function;
}

TEST(SystemNatives, SeedsAgreeInTheirLow13Bits)
{
    ScriptHarness h;
    // A function called at once that joins three draws below 100, each followed by a semicolon, so
    // one string compares a whole sequence.
    const char* draw = "(function() { local s = \"\"; for (local i = 0; i < 3; ++i) s += SystemRand(100) + \";\"; "
                       "return s; })()";
    ASSERT_TRUE(h.Run("SystemSeedRand(5);"));
    const std::string five = h.Eval(draw);
    // The generator by hand: the start state, five steps, then the draws.
    nRandomState model;
    for (int i = 0; i < 5; ++i)
        model.Step();
    std::string expected;
    // Each draw is the model's next step modulo the bound, as SystemRand(100) gives.
    for (int i = 0; i < 3; ++i)
        expected += std::to_string(model.Step() % 100) + ";";
    EXPECT_EQ(five, expected);
    // 8197 is 8192 + 5, so it differs from 5 only above the low 13 bits and must give the same
    // three draws.
    ASSERT_TRUE(h.Run("SystemSeedRand(8197);"));
    EXPECT_EQ(h.Eval(draw), five);
    // A draw below 0 takes no step.
    ASSERT_TRUE(h.Run("SystemSeedRand(5); SystemRand(0); SystemRand(0);"));
    // SystemRand(0) answers 0, and because the two earlier SystemRand(0) calls took no step, the
    // draws after it still match those after seeding 5.
    EXPECT_EQ(h.Eval("SystemRand(0)"), "0");
    EXPECT_EQ(h.Eval(draw), five);
    // Both taken as unsigned: -1 is 0xFFFFFFFF, a float truncates.
    ASSERT_TRUE(h.Run("SystemSeedRand(5.9);"));
    nRandomState again;
    for (int i = 0; i < 5; ++i)
        again.Step();
    // The seed 5.9 truncates to 5, so the model again takes five steps; the bound -1 is read as
    // 0xFFFFFFFF, so the expected draw is the next step modulo that.
    EXPECT_EQ(h.Eval("SystemRand(-1)"), std::to_string(again.Step() % 0xFFFFFFFFu));
}

TEST(SystemNatives, ClockPlatformAndLocale)
{
    ScriptHarness h;
    // Each case evaluates an expression and compares its printed result; a script error prints as
    // "error: " and the VM's message.
    zztest::RunCases(h, {
        {"SystemGetLocale()", "STUB"},
        {"SystemGetPlatform()", "Linux"},
        {"SystemGetClockFrequency()", "10000"},
        {"typeof SystemGetClock()", "integer"},
        {"(function() { local a = SystemGetClock(); return SystemGetClock() >= a; })()", "true"},
        // A negative wait is no wait (not some 49 days).
        {"SystemSleep(-1)", "null"},
        {"SystemSleep(0)", "null"},
        {"HardwareButtonBack", "2"},
        {"SystemSleep(\"1\")", "error: parameter 1 has an invalid type 'string' ; expected: 'integer'"},
    });
}

// Filled by the sink lambda, in order, with each change of visibility the counter reports.
std::vector<bool> g_flips;

TEST(SystemNatives, TheCursorShowsWhileItsCounterIsNotNegative)
{
    ScriptHarness h;
    g_flips.clear();
    // The previous sink is kept so it can be put back at the end of the test.
    const Bv::CursorCounter::Sink previous = Bv::CursorCounter::SetSink([](bool shown) { g_flips.push_back(shown); });
    // From a shown cursor at 0, whatever earlier tests left.
    while (Bv::CursorCounter::GetCount() < 0)
        Bv::CursorCounter::Show(true);
    // Show(true) raises the count and Show(false) lowers it, so these two loops bring it to
    // exactly 0 from either side.
    while (Bv::CursorCounter::GetCount() > 0)
        Bv::CursorCounter::Show(false);
    // Flips reported while bringing the count to 0 are not part of what is checked.
    g_flips.clear();
    ASSERT_TRUE(h.Run("SystemShowCursor(false); SystemShowCursor(false); SystemShowCursor(true);"));
    // 0 to -1 hides the cursor and reports false; -1 to -2 and back to -1 stays hidden, so only
    // one flip is reported.
    EXPECT_EQ(g_flips, std::vector<bool>({false}));
    EXPECT_EQ(Bv::CursorCounter::GetCount(), -1);
    ASSERT_TRUE(h.Run("SystemShowCursor(true); SystemShowCursor(true); SystemShowCursor(false);"));
    // -1 to 0 shows it again and reports true; 0 to 1 and back to 0 stays shown and adds nothing.
    EXPECT_EQ(g_flips, std::vector<bool>({false, true}));
    EXPECT_EQ(Bv::CursorCounter::GetCount(), 0);
    Bv::CursorCounter::SetSink(previous);
}

TEST(SystemNatives, MountsALocalFolderOnce)
{
    ScriptHarness h;
    // The folder is mounted under a second prefix, so the same file can be seen through both
    // names.
    zztest::MountedFolder folder("@sys_other/");
    // A file one level above the mounted folder, used to check that ".." cannot leave the mount.
    folder.Write("../outside.txt", "secret");
    const std::string mount = "SystemMountLocalPath(\"@sys_local/\", \"" + folder.folder + "\")";
    // Mounting the same prefix a second time answers false, and a prefix without its trailing
    // slash is a different name that is not mounted.
    zztest::RunCases(h, {
        {"SystemHasMountPoint(\"@sys_local/\")", "false"},
        {mount.c_str(), "true"},
        {mount.c_str(), "false"},
        {"SystemHasMountPoint(\"@sys_local/\")", "true"},
        {"SystemHasMountPoint(\"@sys_local\")", "false"},
        {"FileWriteFromString(\"@sys_local/w.txt\", \"written\")", "null"},
        {"FileExists(\"@sys_other/w.txt\")", "true"},
        {"FileExists(\"@sys_local/../outside.txt\")", "false"},
        {"Include(\"@sys_local/../outside.txt\")", "error: Failed to include script '@sys_local/../outside.txt'."},
    });
    // The write through @sys_local/ reached the real folder.
    EXPECT_EQ(folder.Read("w.txt"), "written");
    // The mount belongs to the platform's file system and not to the harness, so it is removed
    // here for later tests.
    Bv::Platform::Get()->GetFileSystem()->UnmountPrefix("@sys_local/");
}

TEST(SystemNatives, AGoodPluginAddsItsNatives)
{
    const std::string call = "SystemLoadBindingPlugin(\"" + PluginPath("zz_binding_good") + "\")";
    // Read inside the harness scope and compared after it closes, once the VM has destroyed its
    // interfaces.
    int destroyedBefore = 0;
    {
        ScriptHarness h;
        // Before the load, the native is missing from the root table.
        EXPECT_EQ(h.Eval("PluginAnswer()"), "error: the index 'PluginAnswer' does not exist");
        EXPECT_EQ(h.Eval(call), "true");
        EXPECT_EQ(h.Eval("PluginAnswer()"), "42");
        auto registered = PluginExport<int (*)()>("zz_binding_good", "getRegisteredCount");
        auto destroyed = PluginExport<int (*)()>("zz_binding_good", "getDestroyedCount");
        auto platform = PluginExport<Bv::Platform* (*)()>("zz_binding_good", "getReceivedPlatform");
        ASSERT_TRUE(registered && destroyed && platform);
        // The plug-in keeps the platform pointer it was handed, and that pointer must be the
        // process's own platform.
        EXPECT_EQ(platform(), Bv::Platform::Get());
        const int registeredBefore = registered();
        destroyedBefore = destroyed();
        // Loaded twice: two records, a second registration.
        EXPECT_EQ(h.Eval(call), "true");
        EXPECT_EQ(registered(), registeredBefore + 1);
        EXPECT_EQ(h.vm->GetBindingPluginCount(), 2u);
        // The second load destroys nothing: both interfaces are kept until the VM closes.
        EXPECT_EQ(destroyed(), destroyedBefore);
    }
    // The VM deleted the interfaces it kept; the library is still there.
    auto destroyed = PluginExport<int (*)()>("zz_binding_good", "getDestroyedCount");
    ASSERT_TRUE(destroyed);
    // Two interfaces destroyed, one for each load.
    EXPECT_EQ(destroyed(), destroyedBefore + 2);
}

TEST(SystemNatives, BrokenPluginsAreRefusedBeforeReceivingThePlatform)
{
    ScriptHarness h;
    struct Case
    {
        const char* name;
        bool receivesPlatform;
    };
    // Each plug-in lacks or breaks something the loader checks; only zz_binding_null_create is
    // expected to have been handed a platform.
    const Case cases[] = {
        {"zz_binding_renderer", false},    {"zz_binding_version2", false},  {"zz_binding_no_class", false},
        {"zz_binding_no_version", false},  {"zz_binding_no_platform", false}, {"zz_binding_no_create", false},
        // Every export is there: the platform is handed over, no interface comes.
        {"zz_binding_null_create", true},  {"zz_binding_missing", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(h.Eval("SystemLoadBindingPlugin(\"" + PluginPath(c.name) + "\")"),
                  "error: Failed to load binding library.");
        auto platform = PluginExport<Bv::Platform* (*)()>(c.name, "getReceivedPlatform");
        // If the library is no longer loaded or has no such export, there is nothing to read.
        if (platform)
        {
            EXPECT_EQ(platform() != nullptr, c.receivesPlatform);
        }
    }
    // No refused load leaves a plug-in record behind.
    EXPECT_EQ(h.vm->GetBindingPluginCount(), 0u);
}

} // namespace
