/*
 * Tests the Linux platform layer by driving its static helpers with crafted inputs and its
 * instance methods through the real environment. ScopedEnvironment and TempFolder give each case
 * its own environment variables and scratch folder, which are restored or removed when the scope
 * ends, so cases do not leak into each other. The locale and user-folder tests change LC_ALL,
 * LC_MESSAGES, LANG, XDG_DATA_HOME and HOME. The processor tests build a fake sysfs cpu tree with
 * MakeCpuTree. The OpenURL tests put a recording xdg-open script first on PATH and poll for the
 * file it writes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/PlatformLinux.h"

using Bv::PlatformLinux;
namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment
{
public:
    // Restores every variable touched through Set, either putting back the saved text or removing
    // a variable that did not exist before.
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void Set(const char* name, const char* value)
    {
        // Only the first Set of a name saves the old value, so setting the same variable twice
        // still restores what was there before the scope began.
        if (!m_saved.count(name))
        {
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        // A null value removes the variable, which lets a case stand for an unset one.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "zz-platform-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself, so afterwards pattern holds the
        // created folder's name.
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        m_path = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // The error_code overload reports failure instead of throwing, so a failed cleanup cannot
        // throw from the destructor.
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// An empty nString may hold no text at all.
std::string Text(const nString& value)
{
    return value.GetText() ? value.GetText() : "";
}

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any later read.
    std::ofstream(path) << text;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One cpuN folder of a fake sysfs tree; a negative package leaves the
// topology out.
struct FakeCpu
{
    int index;
    int package;
    int core;
    const char* online; // null: no "online" file, as for cpu0
};

// Besides the cpuN folders, this adds cpufreq, cpuidle and a top-level online file reading 0-63.
// The expected counts in the tests follow only the cpuN folders given, so the counter has to look
// past these entries.
void MakeCpuTree(const fs::path& root, std::initializer_list<FakeCpu> cpus)
{
    fs::create_directories(root / "cpufreq");
    fs::create_directories(root / "cpuidle");
    WriteFile(root / "online", "0-63\n");
    for (const FakeCpu& cpu : cpus)
    {
        const fs::path folder = root / ("cpu" + std::to_string(cpu.index));
        fs::create_directories(folder);
        // A null online leaves the file out, and the cases expect such processors to be counted.
        if (cpu.online)
            WriteFile(folder / "online", cpu.online);
        if (cpu.package >= 0)
        {
            WriteFile(folder / "topology" / "physical_package_id", std::to_string(cpu.package) + "\n");
            WriteFile(folder / "topology" / "core_id", std::to_string(cpu.core) + "\n");
        }
    }
}

} // namespace

TEST(PlatformLinux, CountryFromLocaleNames)
{
    // Only a two-letter or three-digit region after '_', ended by the text's end, '.' or '@',
    // yields a country, upper-cased as for en_gb. C, POSIX, missing or malformed regions and
    // path-like text give an empty result.
    const std::pair<const char*, const char*> cases[] = {
        {"fr_FR.UTF-8", "FR"}, {"de_DE", "DE"}, {"en_gb.utf8", "GB"}, {"sr_RS@latin", "RS"},
        {"ca_ES.UTF-8@valencia", "ES"}, {"es_419.UTF-8", "419"}, {"C", ""}, {"POSIX", ""},
        {"C.UTF-8", ""}, {"fr", ""}, {"", ""}, {"fr_", ""}, {"fr_F", ""}, {"fr_FRAN", ""},
        {"fr_F$", ""}, {"../../etc_passwd", ""},
    };
    for (const auto& [name, country] : cases)
        EXPECT_EQ(Text(PlatformLinux::CountryFromLocaleName(name)), country) << name;
    // A null name is accepted and also gives the empty result.
    EXPECT_EQ(Text(PlatformLinux::CountryFromLocaleName(nullptr)), "");
}

TEST(PlatformLinux, LocaleFollowsThePosixVariablesInOrder)
{
    struct Case
    {
        const char* all;
        const char* messages;
        const char* lang;
        const char* country;
    };
    // LC_ALL is looked at first, then LC_MESSAGES, then LANG. The first non-empty one decides,
    // even when it names no country, as in the C row.
    const Case cases[] = {
        {"fr_FR.UTF-8", "de_DE.UTF-8", "en_US.UTF-8", "FR"},
        {nullptr, "de_DE.UTF-8", "en_US.UTF-8", "DE"},
        {nullptr, nullptr, "en_US.UTF-8", "US"},
        {"", "", "pt_BR", "BR"},  // empty values count as unset
        {"C", nullptr, "en_US.UTF-8", ""}, // LC_ALL=C wins: no country
        {nullptr, nullptr, nullptr, ""},
    };
    PlatformLinux platform;
    for (const Case& c : cases)
    {
        ScopedEnvironment env;
        env.Set("LC_ALL", c.all);
        env.Set("LC_MESSAGES", c.messages);
        env.Set("LANG", c.lang);
        // Starting from stale text checks that GetLocale overwrites the output, also when the
        // answer is empty.
        nString out("stale");
        platform.GetLocale(out);
        EXPECT_EQ(Text(out), c.country)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(PlatformLinux, UserDataFolderResolution)
{
    struct Case
    {
        const char* xdg;
        const char* home;
        bool ok;
        const char* expected;
    };
    // XDG_DATA_HOME is used only when it is absolute, with trailing slashes dropped. Otherwise
    // HOME plus /.local/share is used, and a home of / gives /.local/share without a double slash.
    // With no usable base the call returns false.
    const Case cases[] = {
        {"/data/me", "/home/me", true, "/data/me"},
        {"/data/me/", "/home/me", true, "/data/me"},
        {nullptr, "/home/me", true, "/home/me/.local/share"},
        {"", "/home/me", true, "/home/me/.local/share"},
        {"relative/data", "/home/me", true, "/home/me/.local/share"},
        {nullptr, "/", true, "/.local/share"},
        {nullptr, "/home/me//", true, "/home/me/.local/share"},
        {nullptr, nullptr, false, nullptr},
        {"relative", "also/relative", false, nullptr},
    };
    for (const Case& c : cases)
    {
        // The untouched text shows that a failing call leaves the output as it was.
        nString out("untouched");
        EXPECT_EQ(PlatformLinux::ResolveUserDataFolder(c.xdg, c.home, out), c.ok) << (c.xdg ? c.xdg : "-");
        if (c.ok)
        {
            EXPECT_STREQ(out.GetText(), c.expected);
        }
        else
        {
            EXPECT_STREQ(out.GetText(), "untouched");
        }
    }
}

TEST(PlatformLinux, UserPathIsCreatedWhenMissing)
{
    // Each block has its own ScopedEnvironment, so the variables are back to their old values
    // before the next block runs.
    TempFolder temp;
    PlatformLinux platform;
    {
        ScopedEnvironment env;
        const fs::path xdg = temp.Path() / "xdg" / "data";
        // Neither xdg nor data exists yet, so GetUserPath has to create the folder with its
        // parent.
        env.Set("XDG_DATA_HOME", xdg.c_str());
        nString out;
        ASSERT_TRUE(platform.GetUserPath(out, 0));
        EXPECT_EQ(std::string(out.GetText()), xdg.string());
        EXPECT_TRUE(fs::is_directory(xdg));
    }
    {
        ScopedEnvironment env;
        env.Set("XDG_DATA_HOME", nullptr);
        // The path temporary lives until the end of this statement, and setenv copies the text
        // before then.
        env.Set("HOME", (temp.Path() / "home").c_str());
        nString out;
        ASSERT_TRUE(platform.GetUserPath(out, 0));
        EXPECT_EQ(std::string(out.GetText()), (temp.Path() / "home" / ".local" / "share").string());
        EXPECT_TRUE(fs::is_directory(temp.Path() / "home" / ".local" / "share"));
    }
    {
        // A file where the folder should be: failure, and the output is untouched.
        ScopedEnvironment env;
        // blocked is a regular file, so no folder can be created at that path.
        WriteFile(temp.Path() / "blocked", "not a folder");
        env.Set("XDG_DATA_HOME", (temp.Path() / "blocked").c_str());
        nString out("untouched");
        EXPECT_FALSE(platform.GetUserPath(out, 0));
        EXPECT_STREQ(out.GetText(), "untouched");
    }
}

TEST(PlatformLinux, ProcessorCountsFromSysfs)
{
    struct Case
    {
        const char* what;
        std::initializer_list<FakeCpu> cpus;
        int cores;
        int threads;
    };
    // Cores are the distinct package and core id pairs among online processors, and threads are
    // the online processors. For example, two packages each with core ids 0 and 1 give four pairs,
    // so four cores. cpu10 and cpu11 share core 5, so with cpu0 that makes two cores and three
    // threads.
    const Case cases[] = {
        {"one core", {{0, 0, 0, nullptr}}, 1, 1},
        {"two cores with two threads each",
         {{0, 0, 0, nullptr}, {1, 0, 1, "1\n"}, {2, 0, 0, "1\n"}, {3, 0, 1, "1\n"}}, 2, 4},
        {"two packages reuse core ids",
         {{0, 0, 0, nullptr}, {1, 0, 1, "1"}, {2, 1, 0, "1"}, {3, 1, 1, "1"}}, 4, 4},
        {"offline processors are left out",
         {{0, 0, 0, nullptr}, {1, 0, 1, "1"}, {2, 0, 2, "0\n"}, {3, 0, 3, "0"}}, 2, 2},
        {"no topology: each processor is a core", {{0, -1, 0, nullptr}, {1, -1, 0, "1"}, {2, -1, 0, "1"}}, 3, 3},
        {"double-digit indices", {{0, 0, 0, nullptr}, {10, 0, 5, "1"}, {11, 0, 5, "1"}}, 2, 3},
    };
    for (const Case& c : cases)
    {
        TempFolder temp;
        MakeCpuTree(temp.Path(), c.cpus);
        // Starting at -1 makes visible a call that forgets to set a count.
        int32_t cores = -1;
        int32_t threads = -1;
        ASSERT_TRUE(PlatformLinux::CountProcessors(temp.Path().c_str(), cores, threads)) << c.what;
        EXPECT_EQ(cores, c.cores) << c.what;
        EXPECT_EQ(threads, c.threads) << c.what;
    }
}

TEST(PlatformLinux, ProcessorCountFailures)
{
    TempFolder temp;
    MakeCpuTree(temp.Path(), {});
    int32_t cores = -1;
    int32_t threads = -1;
    // A tree with no cpuN folders fails, even though its top-level online file lists processors.
    EXPECT_FALSE(PlatformLinux::CountProcessors(temp.Path().c_str(), cores, threads)) << "no cpuN entries";
    EXPECT_FALSE(PlatformLinux::CountProcessors((temp.Path() / "missing").c_str(), cores, threads));
    EXPECT_FALSE(PlatformLinux::CountProcessors(nullptr, cores, threads));
    // The failed calls leave both counts as they were.
    EXPECT_EQ(cores, -1);
    EXPECT_EQ(threads, -1);
}

class PlatformLinuxOpen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_bin = m_temp.Path() / "bin";
        m_record = m_temp.Path() / "record.txt";
        fs::create_directories(m_bin);
        // Records its argument count and each argument on a line of its own,
        // then renames so that the test never reads a half-written file.
        const fs::path script = m_bin / "xdg-open";
        // OpenURL finds xdg-open through PATH, so putting the temp bin folder first makes this
        // script the one that runs.
        WriteFile(script, "#!/bin/sh\n"
                          "out=\"" + m_record.string() + "\"\n"
                          "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.tmp\"\n"
                          "mv \"$out.tmp\" \"$out\"\n");
        // Without the execute bit the script would not run and no record would appear.
        chmod(script.c_str(), 0755);
        // /usr/bin and /bin stay on PATH because the script calls mv.
        m_env.Set("PATH", (m_bin.string() + ":/usr/bin:/bin").c_str());
    }

    // The opener runs on its own; give it a generous while to leave its record.
    std::string WaitForRecord()
    {
        // Polls every 10 ms for at most 6000 rounds, about 60 seconds in all.
        for (int i = 0; i < 6000 && !fs::exists(m_record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(m_record) ? ReadFile(m_record) : std::string("<never written>");
    }

    // m_env is declared after m_temp, so it is destroyed first and PATH is restored before the
    // folder is removed.
    TempFolder m_temp;
    fs::path m_bin;
    fs::path m_record;
    ScopedEnvironment m_env;
    PlatformLinux m_platform;
};

TEST_F(PlatformLinuxOpen, PassesTheTargetAsOneArgumentWithoutAShell)
{
    // Each target holds spaces, shell separators, substitutions or quotes. The record must show
    // exactly one argument equal to the target, which would not hold if the text passed through a
    // shell.
    const char* targets[] = {
        "https://example.com/a b?x=1&y=2",
        "/tmp/report; touch /tmp/zz-should-not-exist",
        "$(id) `id` \"quoted\" 'single'",
        "file:///home/me/My Documents/ménu.pdf",
    };
    for (const char* target : targets)
    {
        std::error_code ignored;
        // Removing the old record makes WaitForRecord wait for this call's record instead of
        // finding the previous one.
        fs::remove(m_record, ignored);
        ASSERT_TRUE(m_platform.OpenURL(target)) << target;
        EXPECT_EQ(WaitForRecord(), std::string("1\n") + target + "\n");
    }
    // The second target would have created this file had its semicolon been run by a shell.
    EXPECT_FALSE(fs::exists("/tmp/zz-should-not-exist"));
}

TEST_F(PlatformLinuxOpen, RefusesWhatItCannotOpen)
{
    EXPECT_FALSE(m_platform.OpenURL(nullptr));
    EXPECT_FALSE(m_platform.OpenURL(""));
    // Would be read as an option by the opener.
    EXPECT_FALSE(m_platform.OpenURL("--help"));
    // With PATH naming a folder that does not exist, there is no xdg-open to run, and OpenURL
    // reports false.
    m_env.Set("PATH", (m_temp.Path() / "empty").c_str());
    EXPECT_FALSE(m_platform.OpenURL("https://example.com/"));
    // None of the refused calls ran the script.
    EXPECT_FALSE(fs::exists(m_record));
}
