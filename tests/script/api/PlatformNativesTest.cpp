/*
 * Checks the desktop platform natives that a script sees through a ScriptHarness. It covers the
 * fixed answers for store, billing and analytics calls, the locale and user path read from
 * environment variables, and URL opening through a recording xdg-open script written into a
 * temporary folder. ScopedEnvironment changes variables within each test and restores them when it
 * leaves scope, so later tests see the environment as it was.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "../../support/MountedFolder.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/ScriptHarness.h"

using zztest::ScriptHarness;

namespace {

// Sets environment variables for one scope and puts the old values back.
class ScopedEnvironment
{
public:
    // Restores in reverse order of Set, so a variable set twice ends with the value it had before
    // the first Set: Set("HOME","a") then Set("HOME","b") saves the original and then "a", and
    // unwinding writes "a" and then the original.
    ~ScopedEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
        {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    void Set(const char* name, const char* value)
    {
        // The old value is copied into a std::string before setenv, because the pointer getenv
        // returns may stop being valid once the variable changes.
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        // A null value unsets the variable, which is how the tests let a fallback variable decide
        // the result.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    // Each entry holds a name and its value before Set, or nullopt when it was unset; the same
    // name may appear more than once.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(PlatformNatives, TheDesktopHasNoStoreServices)
{
    ScriptHarness h;
    zztest::RunCases(h, {
        {"PlatformGetDeviceName()", "PC"},
        {"PlatformSendToBackground(true)", "false"},
        {"PlatformSendToBackground(false)", "false"},
        {"PlatformBillingIsSupported()", "false"},
        {"PlatformBillingRequestPurchase(\"gold\")", "error: No billing system on this platform."},
        {"PlatformBillingConfirmEvent(\"e\")", "error: No billing system on this platform."},
        {"PlatformBillingRestorePurchases()", "error: No billing system on this platform."},
        {"PlatformAnalyticsLogEvent(\"e\")", "null"},
        {"PlatformAnalyticsServeFullscreenAd(\"p\")", "null"},
        {"PlatformOpenAppPage()", "null"},
        {"PlatformSendToBackground(1)", "error: parameter 1 has an invalid type 'integer' ; expected: 'bool'"},
    });
}

TEST(PlatformNatives, LocaleAndUserPathComeFromTheEnvironment)
{
    ScriptHarness h;
    zztest::MountedFolder folder("@platform_user/");
    ScopedEnvironment env;
    // While LC_ALL is set it decides the locale, and the native reports the part after the
    // underscore: fr_FR.UTF-8 gives FR.
    env.Set("LC_ALL", "fr_FR.UTF-8");
    EXPECT_EQ(h.Eval("PlatformGetLocale()"), "FR");
    env.Set("LC_ALL", nullptr);
    env.Set("LC_MESSAGES", "pt_BR");
    EXPECT_EQ(h.Eval("PlatformGetLocale()"), "BR");
    // A locale with no territory part, such as C, gives an empty string.
    env.Set("LC_MESSAGES", "C");
    EXPECT_EQ(h.Eval("PlatformGetLocale()"), "");

    const std::string data = folder.folder + "/data";
    // An absolute XDG_DATA_HOME is returned unchanged, and the directory is created, as the stat
    // below checks.
    env.Set("XDG_DATA_HOME", data.c_str());
    EXPECT_EQ(h.Eval("PlatformGetUserPath()"), data);
    struct stat info{};
    EXPECT_EQ(::stat(data.c_str(), &info), 0);
    // A relative XDG_DATA_HOME is ignored in favour of HOME/.local/share, and a relative HOME as
    // well makes the native fail.
    env.Set("XDG_DATA_HOME", "relative");
    env.Set("HOME", folder.folder.c_str());
    EXPECT_EQ(h.Eval("PlatformGetUserPath()"), folder.folder + "/.local/share");
    env.Set("HOME", "relative");
    EXPECT_EQ(h.Eval("PlatformGetUserPath()"), "error: Failed to get user path.");
}

TEST(PlatformNatives, OpenURLPassesTheURLAsOneArgumentWithoutAShell)
{
    ScriptHarness h;
    zztest::MountedFolder folder("@platform_url/");
    const std::string bin = folder.folder + "/bin";
    ::mkdir(bin.c_str(), 0700);
    // A recording xdg-open: its argument count, then each argument.
    const std::string record = folder.folder + "/calls.txt";
    {
        std::ofstream script(bin + "/xdg-open");
        // The script writes to a .tmp file and renames it, so the polling loop below never reads a
        // half-written record.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record << ".tmp'\nmv '" << record << ".tmp' '"
               << record << "'\n";
    }
    ::chmod((bin + "/xdg-open").c_str(), 0700);
    ScopedEnvironment env;
    // Putting bin first on PATH makes the recording script the xdg-open that is found.
    env.Set("PATH", (bin + ":/usr/bin:/bin").c_str());
    const std::string pwned = folder.folder + "/pwned";
    // The URL mixes ;, |, $(), backticks and both kinds of quote; if any shell ever interpreted
    // it, one of the touch commands would create pwned.
    const std::string url = "http://127.0.0.1/a?b=1&c=2;touch " + pwned + "|touch " + pwned + " $(touch " + pwned +
                            ") `touch " + pwned + "` 'q' \"d\"";
    std::string quoted;
    // Only double quotes and backslashes are escaped, which is enough to embed the URL in a script
    // string literal.
    for (char c : url)
        quoted += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    EXPECT_EQ(h.Eval("PlatformOpenURL(\"" + quoted + "\")"), "true");
    // The spawned program runs on its own: wait for its record, bounded.
    for (int i = 0; i < 1000 && ::access(record.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The record must show exactly one argument, equal to the URL byte for byte.
    EXPECT_EQ(folder.Read("calls.txt"), "1\n" + url + "\n");
    EXPECT_NE(::access(pwned.c_str(), F_OK), 0);
    // An option-like target never reaches the program.
    EXPECT_EQ(h.Eval("PlatformOpenURL(\"--help\")"), "false");

    // No xdg-open on the path: false.
    const std::string empty = folder.folder + "/empty";
    ::mkdir(empty.c_str(), 0700);
    env.Set("PATH", empty.c_str());
    EXPECT_EQ(h.Eval("PlatformOpenURL(\"http://127.0.0.1/\")"), "false");
}

} // namespace
