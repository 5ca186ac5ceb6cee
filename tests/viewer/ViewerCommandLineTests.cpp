/*
 * Drives the viewer's command-line parser, its bootstrap-file fallback and its engine-config
 * reader through a TestViewer built on FakeSubsystems. Each case builds a new viewer and a new
 * CapturedLog, so settings and captured lines never carry over from one case to the next.
 * Arguments are pushed onto an nStack in order, and the first word is always taken as the input.
 * After parsing, the viewer's settings fields and the exact log lines are compared. Tests that
 * mount folders or archives on the platform file system remove those mounts again, because later
 * tests use the same file system.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ViewerFakes.h"
#include "platform/ArchiveFile.h"
#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"

using namespace zztest;

namespace {

// Pushes the words in the vector's order and returns the same stack, so a call can be passed
// straight to ParseCommandLine.
nStack<nString>& Args(nStack<nString>& stack, const std::vector<std::string>& words)
{
    for (const std::string& word : words)
        stack.Push(nString(word.c_str()));
    return stack;
}

// One argument list paired with the checks to run on the viewer once the list has parsed.
struct ParseCase
{
    std::vector<std::string> args;
    std::function<void(const Bv::DesktopViewer&)> check;
};

// Turns an nString with no text into "", so comparisons never see a null pointer.
std::string Text(const nString& s)
{
    return s.GetText() ? s.GetText() : "";
}

} // namespace

TEST(ViewerCommandLine, OptionsSetTheirFields)
{
    // The first case gives only an input, so it shows the defaults: session type 1, a 1280 x 720
    // window, and the "egl" renderer with the "al" mixer.
    const std::vector<ParseCase> cases = {
        {{"scene.nms"}, [](auto& v) {
             EXPECT_EQ(Text(v.settings.inputPath), "scene.nms");
             EXPECT_EQ(v.settings.sessionType, 1);
             EXPECT_EQ(v.settings.width, 1280);
             EXPECT_EQ(v.settings.height, 720);
             EXPECT_EQ(Text(v.settings.rendererId), "egl");
             EXPECT_EQ(Text(v.settings.mixerId), "al");
         }},
        {{"a.ngp", "-P"}, [](auto& v) { EXPECT_EQ(v.settings.sessionType, 2); }},
        {{"a", "-time_live", "5"}, [](auto& v) { EXPECT_EQ(v.settings.timeToLive, 5); }},
        {{"a", "-time_live", "-3"}, [](auto& v) { EXPECT_EQ(v.settings.timeToLive, -3); }},
        {{"a", "-remote"}, [](auto& v) {
             EXPECT_TRUE(v.settings.remoteMode);
             EXPECT_EQ(Text(v.settings.inputPath), "a");
         }},
        {{"-remote"}, [](auto& v) {
             EXPECT_TRUE(v.settings.remoteMode);
             // "-remote" as the only word is treated as the option, not as the input, and the
             // input falls back to "scene.nms". Compare the "-P" case below, where the first word
             // is kept as the input.
             EXPECT_EQ(Text(v.settings.inputPath), "scene.nms");
         }},
        {{"-remote", "-P"}, [](auto& v) {
             EXPECT_TRUE(v.settings.remoteMode);
             EXPECT_EQ(v.settings.sessionType, 2);
         }},
        {{"-P"}, [](auto& v) {
             // The first argument is the input whatever it looks like.
             EXPECT_EQ(Text(v.settings.inputPath), "-P");
             EXPECT_EQ(v.settings.sessionType, 1);
         }},
        {{"a", "-ignore_bootstrap", "-ignore_esc", "-ignore_missing", "-tool_mode", "-safe_mode", "-enable_profiler",
          "-memory_profiler", "-no_log_popup"},
         [](auto& v) {
             EXPECT_TRUE(v.settings.ignoreBootstrap);
             EXPECT_TRUE(v.settings.ignoreEscape);
             EXPECT_TRUE(v.settings.ignoreMissing);
             EXPECT_TRUE(v.settings.toolMode);
             EXPECT_TRUE(v.settings.safeMode);
             EXPECT_TRUE(v.settings.showProfiler);
             EXPECT_TRUE(v.settings.showMemoryProfiler);
             EXPECT_FALSE(v.showLogPopups);
             EXPECT_FALSE(v.settings.remoteMode);
         }},
        {{"a", "-C", "my.cfg"}, [](auto& v) { EXPECT_EQ(Text(v.settings.configPath), "my.cfg"); }},
        {{"a", "-f", "data/"}, [](auto& v) {
             EXPECT_EQ(Text(v.settings.basePath), "data/");
             EXPECT_EQ(v.settings.dataSourceKind, 1);
         }},
        {{"a", "-A", "pack.bva"}, [](auto& v) {
             EXPECT_EQ(Text(v.settings.basePath), "pack.bva");
             EXPECT_EQ(v.settings.dataSourceKind, 2);
         }},
        {{"a", "-r", "none", "-m", "none"}, [](auto& v) {
             EXPECT_EQ(Text(v.settings.rendererId), "none");
             EXPECT_EQ(Text(v.settings.mixerId), "none");
         }},
        {{"a", "-w", "640", "-h", "480"}, [](auto& v) {
             EXPECT_EQ(v.settings.width, 640);
             EXPECT_EQ(v.settings.height, 480);
         }},
        // The number stops at the first character that is not a digit.
        {{"a", "-w", "800px"}, [](auto& v) { EXPECT_EQ(v.settings.width, 800); }},
        {{"a", "-R", "frames", "-Rw", "320", "-Rh", "-1", "-Raa", "2"}, [](auto& v) {
             EXPECT_EQ(Text(v.settings.raytraceFolder), "frames");
             EXPECT_EQ(v.settings.raytraceWidth, 320);
             EXPECT_EQ(v.settings.raytraceHeight, -1);
             EXPECT_EQ(v.settings.raytraceGridSize, 2);
         }},
        {{"a", "-Mf", "out.pcm"}, [](auto& v) { EXPECT_EQ(Text(v.mixerOutputFile), "out.pcm"); }},
        {{"a", "-I", "one.nut", "-I", "two.nut"}, [](auto& v) {
             ASSERT_EQ(v.settings.includes.GetCount(), 2u);
             EXPECT_EQ(Text(v.settings.includes.GetHead()->value), "one.nut");
             EXPECT_EQ(Text(v.settings.includes.GetTail()->value), "two.nut");
         }},
        {{"a", "-Ds", "name", "some text", "-Di", "count", "7", "-Df", "speed", "2.5"}, [](auto& v) {
             ASSERT_EQ(v.settings.defines.GetCount(), 3u);
             auto* node = v.settings.defines.GetHead();
             const char* text = nullptr;
             EXPECT_EQ(Text(node->value->GetName()), "name");
             ASSERT_TRUE(node->value->GetString(text));
             EXPECT_STREQ(text, "some text");
             node = node->next;
             int count = 0;
             EXPECT_EQ(Text(node->value->GetName()), "count");
             ASSERT_TRUE(node->value->GetInt(count));
             EXPECT_EQ(count, 7);
             node = node->next;
             float speed = 0;
             EXPECT_EQ(Text(node->value->GetName()), "speed");
             ASSERT_TRUE(node->value->GetFloat(speed));
             EXPECT_FLOAT_EQ(speed, 2.5f);
         }},
    };
    // The fake subsystems are shared by all cases; only the viewer and the log are rebuilt for
    // each case.
    FakeSubsystems subsystems;
    for (const ParseCase& c : cases)
    {
        // Failures print the argument list, because the same assertions run for every case.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CapturedLog log;
        TestViewer viewer(subsystems);
        nStack<nString> stack;
        // If the parse fails, the captured log is printed to show why.
        ASSERT_TRUE(viewer.ParseCommandLine(Args(stack, c.args))) << log.All();
        c.check(viewer);
    }
}

TEST(ViewerCommandLine, RejectedArgumentsLogTheirMessage)
{
    struct Case
    {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    };
    // Each missing value logs a message naming its option. "-MD" needs both a folder and a mount
    // point, so giving only the folder still fails. A word that follows a "-P" given first is
    // reported as unknown.
    const std::vector<Case> cases = {
        {{"a", "-version"}, {"[!] -version: Missing version name.\n"}},
        {{"a", "-time_live"}, {"[!] -time_live: Missing mask.\n"}},
        {{"a", "-log_level"}, {"[!] -log_level: Missing mask.\n"}},
        {{"a", "-C"}, {"[!] -C: Missing configuration file path.\n"}},
        {{"a", "-f"}, {"[!] -f: Missing root path.\n"}},
        {{"a", "-A"}, {"[!] -A: Missing archive path.\n"}},
        {{"a", "-r"}, {"[!] -r: Missing renderer id.\n"}},
        {{"a", "-w"}, {"[!] -w: Missing width value.\n"}},
        {{"a", "-h"}, {"[!] -h: Missing height value.\n"}},
        {{"a", "-m"}, {"[!] -m: Missing mixer id.\n"}},
        {{"a", "-S"}, {"[!] -S: Missing search path.\n"}},
        {{"a", "-CC"}, {"[!] -CC: Missing core path.\n"}},
        {{"a", "-MD"}, {"[!] -MD: Missing directory path.\n"}},
        {{"a", "-MD", "folder"}, {"[!] -MD: Missing mount point.\n"}},
        {{"a", "-R"}, {"[!] -R: Missing raytracer output path.\n"}},
        {{"a", "-Rw"}, {"[!] -Rw: Missing raytracer frame width.\n"}},
        {{"a", "-Rh"}, {"[!] -Rh: Missing raytracer frame height.\n"}},
        {{"a", "-Raa"}, {"[!] -Raa: Missing raytracer AA grid size.\n"}},
        {{"a", "-I"}, {"[!] -I: Missing include path.\n"}},
        {{"a", "-Ds", "name"}, {"[!] -Ds: Incomplete key-value pair. (eg. -Ds my_var \"String Value\")\n"}},
        {{"a", "-Ds"}, {"[!] -Ds: Incomplete key-value pair. (eg. -Ds my_var \"String Value\")\n"}},
        {{"a", "-Di", "n"}, {"[!] -Di: Incomplete key-value pair. (eg. -Di my_var 5)\n"}},
        {{"a", "-Df", "n"}, {"[!] -Df: Incomplete key-value pair. (eg. -Df my_var 5.5)\n"}},
        {{"a", "-bogus"}, {"[!] Unknown command line parameter '-bogus'\n"}},
        {{"a", "-remote_port", "1000"}, {"[!] Unknown command line parameter '-remote_port'\n"}},
        {{"-P", "scene.nms"}, {"[!] Unknown command line parameter 'scene.nms'\n"}},
        // A derived option's missing value: its own line, then the unknown one.
        {{"a", "-Mf"}, {"[!] -Mf: Missing mixer output file.\n", "[!] Unknown command line parameter '-Mf'\n"}},
        {{"a", "-log_file"}, {"[!] -log_file: Missing file path.\n", "[!] Unknown command line parameter '-log_file'\n"}},
        // Parsing stops at the first failure.
        {{"a", "-x", "-y"}, {"[!] Unknown command line parameter '-x'\n"}},
    };
    FakeSubsystems subsystems;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CapturedLog log;
        TestViewer viewer(subsystems);
        nStack<nString> stack;
        EXPECT_FALSE(viewer.ParseCommandLine(Args(stack, c.args)));
        // The lines must match exactly, which also proves nothing else was logged.
        EXPECT_EQ(log.lines, c.lines);
    }
}

// Sizes of 0, negatives or text would open a 0-size window or an empty
// anti-aliasing grid: they are refused with a warning and the default stays.
// Raytrace sizes and grids past their bound (a frame of 8192 x 8192 took
// minutes and gigabytes) become the bound, with a warning.
TEST(ViewerCommandLine, SizesOutsideTheirRangeAreRefusedOrBounded)
{
    struct Case
    {
        std::vector<std::string> args;
        int width, height, raytraceWidth, raytraceHeight, grid;
        std::string warning;
    };
    // Defaults are a 1280 x 720 window, raytrace width and height of -1, and an anti-aliasing grid
    // of 4. An explicit -1 is accepted for raytrace sizes, as the "-Rw -1" case shows, but 0 and
    // other negatives are refused. A raytrace size of 4096 and a grid of 16 are allowed; anything
    // larger is cut to that bound.
    const std::vector<Case> cases = {
        {{"a", "-w", "0"}, 1280, 720, -1, -1, 4, "[*] -w: invalid value '0', keeping 1280.\n"},
        {{"a", "-w", "-5"}, 1280, 720, -1, -1, 4, "[*] -w: invalid value '-5', keeping 1280.\n"},
        {{"a", "-h", "tall"}, 1280, 720, -1, -1, 4, "[*] -h: invalid value 'tall', keeping 720.\n"},
        {{"a", "-w", "-1"}, 1280, 720, -1, -1, 4, "[*] -w: invalid value '-1', keeping 1280.\n"},
        {{"a", "-Rw", "0"}, 1280, 720, -1, -1, 4, "[*] -Rw: invalid value '0', keeping -1.\n"},
        {{"a", "-Rh", "-7"}, 1280, 720, -1, -1, 4, "[*] -Rh: invalid value '-7', keeping -1.\n"},
        {{"a", "-Raa", "0"}, 1280, 720, -1, -1, 4, "[*] -Raa: invalid value '0', keeping 4.\n"},
        {{"a", "-Raa", "-1"}, 1280, 720, -1, -1, 4, "[*] -Raa: invalid value '-1', keeping 4.\n"},
        {{"a", "-Rw", "-1", "-Rh", "200"}, 1280, 720, -1, 200, 4, ""},
        {{"a", "-Rw", "4096", "-Rh", "4096", "-Raa", "16"}, 1280, 720, 4096, 4096, 16, ""},
        {{"a", "-Rw", "8192"}, 1280, 720, 4096, -1, 4, "[*] -Rw: value '8192' too large, using 4096.\n"},
        {{"a", "-Rh", "4097"}, 1280, 720, -1, 4096, 4, "[*] -Rh: value '4097' too large, using 4096.\n"},
        {{"a", "-Rh", "2147483647"}, 1280, 720, -1, 4096, 4, "[*] -Rh: value '2147483647' too large, using 4096.\n"},
        {{"a", "-Raa", "17"}, 1280, 720, -1, -1, 16, "[*] -Raa: value '17' too large, using 16.\n"},
    };
    FakeSubsystems subsystems;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CapturedLog log;
        TestViewer viewer(subsystems);
        nStack<nString> stack;
        EXPECT_TRUE(viewer.ParseCommandLine(Args(stack, c.args)));
        EXPECT_EQ(viewer.settings.width, c.width);
        EXPECT_EQ(viewer.settings.height, c.height);
        EXPECT_EQ(viewer.settings.raytraceWidth, c.raytraceWidth);
        EXPECT_EQ(viewer.settings.raytraceHeight, c.raytraceHeight);
        EXPECT_EQ(viewer.settings.raytraceGridSize, c.grid);
        // An empty warning means the log must stay completely empty.
        EXPECT_EQ(log.All(), c.warning);
    }
}

TEST(ViewerCommandLine, LogLevelLettersSetTheCurrentLogMask)
{
    struct Case
    {
        const char* letters;
        int32_t mask;
    };
    // Taken from these cases: after "a", a trailing "S" still gives -1, while "an" and "n" give 0,
    // and letters the parser does not know ("xyz") also give 0.
    const Case cases[] = {{"S!", 24}, {"!*Hs", 15}, {"aS", -1}, {"an", 0}, {"n", 0}, {"xyz", 0}, {"H", 2}};
    FakeSubsystems subsystems;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.letters);
        CapturedLog log;
        TestViewer viewer(subsystems);
        nStack<nString> stack;
        ASSERT_TRUE(viewer.ParseCommandLine(Args(stack, {"a", "-log_level", c.letters})));
        // The mask the parser set is read back through the captured log.
        EXPECT_EQ(log.GetLevelMask(), c.mask);
    }
}

TEST(ViewerCommandLine, LogFileReceivesTheLinesAfterIt)
{
    std::filesystem::path path = TestFolder() / "viewer.log";
    FakeSubsystems subsystems;
    CapturedLog console;
    {
        TestViewer viewer(subsystems);
        nStack<nString> stack;
        // "-nope" makes the parse fail after "-log_file" has taken effect, so its error line ends
        // up in the file.
        ASSERT_TRUE(viewer.ParseCommandLine(Args(stack, {"a", "-log_file", path.string(), "-nope"})) == false);
        // The viewer gives the default log back when it goes.
    }
    EXPECT_EQ(ReadFile(path), "[!] Unknown command line parameter '-nope'\n");
    // The error went only to the file; the console got no copy.
    EXPECT_TRUE(console.lines.empty());
    EXPECT_NE(Bv::Log::GetCurrent(), nullptr);
}

// A log file that cannot be written would swallow every later line: the
// console keeps the log and says why.
TEST(ViewerCommandLine, UnwritableLogFileKeepsTheConsole)
{
    // The folder does not exist, so the file cannot be opened for writing.
    const std::string path = (TestFolder() / "no-such-folder" / "viewer.log").string();
    FakeSubsystems subsystems;
    CapturedLog console;
    TestViewer viewer(subsystems);
    nStack<nString> stack;
    EXPECT_FALSE(viewer.ParseCommandLine(Args(stack, {"a", "-log_file", path, "-nope"})));
    EXPECT_EQ(console.lines, (std::vector<std::string>{"[*] -log_file: cannot write '" + path + "', the log stays here.\n",
                                                      "[!] Unknown command line parameter '-nope'\n"}));
    // No file log is kept when the file could not be opened.
    EXPECT_EQ(viewer.fileLog, nullptr);
}

TEST(ViewerCommandLine, MountOptionsServeFilesAtOnce)
{
    WriteFile(TestFolder() / "md" / "hello.txt", "hi");
    FakeSubsystems subsystems;
    CapturedLog log;
    TestViewer viewer(subsystems);
    nStack<nString> stack;
    // "-MD" takes a folder on disk and the prefix to mount it under.
    ASSERT_TRUE(viewer.ParseCommandLine(Args(stack, {"a", "-MD", (TestFolder() / "md").string(), "@md/"})));
    Bv::IO::FileSystem* files = Bv::Platform::Get()->GetFileSystem();
    // The file can be reached as soon as parsing returns, before any session starts.
    EXPECT_TRUE(files->Exists("@md/hello.txt"));
    // The mount is removed so later tests do not see "@md/".
    files->UnmountPrefix("@md/");
}

// Every option the usage text advertises is one the parser accepts.
TEST(ViewerCommandLine, UsageTextOnlyNamesRealOptions)
{
    nString usage;
    Bv::ViewerSettings::GetUsageText(usage);
    std::string text = usage.GetText();
    // Names the parser no longer accepts must not appear in the usage text.
    EXPECT_EQ(text.find("gl2"), std::string::npos);
    EXPECT_EQ(text.find("-remote_port"), std::string::npos);
    EXPECT_NE(text.find("Data output (default: -r egl -m al):"), std::string::npos);
    FakeSubsystems subsystems;
    size_t start = 0;
    int options = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Only lines that start with '-' describe options; every other line is skipped.
        if (line.empty() || line[0] != '-')
            continue;
        // The option name runs up to the first space or tab.
        std::string option = line.substr(0, line.find_first_of(" \t"));
        SCOPED_TRACE(option);
        ++options;
        CapturedLog log;
        TestViewer viewer(subsystems);
        nStack<nString> stack;
        // Two "1" values are enough for any option that takes one or two values.
        std::vector<std::string> args = {"in", option, "1", "1"};
        if (option == "-MD" || option == "-CC" || option == "-S")
            args = {"in", option, TestFolder().string(), "@usage_" + std::to_string(options) + "/"};
        // The result is ignored: a value such as "1" may be refused, and only unknown-option
        // errors count here.
        viewer.ParseCommandLine(Args(stack, args));
        EXPECT_FALSE(log.HasPrefix("[!] Unknown command line parameter '" + option)) << log.All();
        Bv::Platform::Get()->GetFileSystem()->UnmountPrefix(("@usage_" + std::to_string(options) + "/").c_str());
    }
    // A floor on the number of options checked, so a text that yields no option lines cannot pass.
    EXPECT_GE(options, 25);
}

TEST(ViewerCommandLine, UsageIsPrintedWhenNothingToRun)
{
    FakeSubsystems subsystems;
    CapturedLog log;
    TestViewer viewer(subsystems);
    viewer.PrintCommandLineUsage();
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "Usage: zedeziv-viewer input(.nms|.ngp) <-P> <-f|-A> <-S>\n\n");
    EXPECT_TRUE(log.HasLine("-no_log_popup      : Disable all log popup (error/warning).\n"));
}

TEST(ViewerBootstrap, SplitsOnSingleBlanks)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> words;
    };
    // Only single spaces split words. Two spaces give an empty word, a tab stays inside its word,
    // a trailing space adds nothing, and a leading space gives an empty first word. Empty text
    // gives no words, and the return value is the word count.
    const std::vector<Case> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a b", {"a", "b"}},
        {"a  b", {"a", "", "b"}},
        {"a b ", {"a", "b"}},
        {"a\tb c", {"a\tb", "c"}},
        {" a", {"", "a"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        nStack<nString> stack;
        EXPECT_EQ(Bv::SplitArguments(nString(c.text), stack), int32_t(c.words.size()));
        std::vector<std::string> got;
        for (const nString& word : stack)
            got.push_back(Text(word));
        EXPECT_EQ(got, c.words);
    }
}

// A bootstrap file saved with a line end keeps a valid last argument.
TEST(ViewerBootstrap, LocalFileLineEndsDoNotStickToTheLastArgument)
{
    struct Case
    {
        const char* content;
        std::vector<std::string> words;
    };
    // "\r\n" and "\n" are removed from the end, several line ends after a space give the same two
    // words, and a file holding only "\r\n" gives no words. A double space still gives an empty
    // word.
    const std::vector<Case> cases = {
        {"scene.nms -P\r\n", {"scene.nms", "-P"}},
        {"scene.nms -P\n", {"scene.nms", "-P"}},
        {"scene.nms -P \n\n", {"scene.nms", "-P"}},
        {"scene.nms  -P", {"scene.nms", "", "-P"}},
        {"\r\n", {}},
    };
    std::filesystem::path folder = TestFolder() / "bootstrap";
    // The bootstrap folder is mounted with no prefix, so the viewer's lookup of its bootstrap file
    // can find it there; it is unmounted at the end.
    auto* driver = new Bv::IO::CFile(folder.c_str());
    Bv::IO::FileSystem* files = Bv::Platform::Get()->GetFileSystem();
    ASSERT_TRUE(files->Mount(driver, nullptr));
    FakeSubsystems subsystems;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.content)));
        WriteFile(folder / "bootstrap.txt", c.content);
        CapturedLog log;
        TestViewer viewer(subsystems);
        nStack<nString> stack;
        // Loading a local bootstrap file also sets the data source to a folder, with "./" as its
        // base.
        ASSERT_TRUE(viewer.LoadBootstrapFile(stack));
        EXPECT_EQ(viewer.settings.dataSourceKind, 1);
        EXPECT_EQ(std::string(viewer.settings.basePath.GetText()), "./");
        std::vector<std::string> got;
        for (const nString& word : stack)
            got.push_back(Text(word));
        EXPECT_EQ(got, c.words);
    }
    {
        // Through the whole parser: the project flag is read, not rejected.
        WriteFile(folder / "bootstrap.txt", "game.ngp -P\r\n");
        CapturedLog log;
        TestViewer viewer(subsystems);
        nStack<nString> stack;
        // An empty stack makes the parser fall back to the bootstrap file that was just written.
        ASSERT_TRUE(viewer.ParseCommandLine(stack)) << log.All();
        EXPECT_EQ(viewer.settings.sessionType, 2);
        EXPECT_EQ(std::string(viewer.settings.inputPath.GetText()), "game.ngp");
    }
    files->Unmount(driver);
}

TEST(ViewerBootstrap, NoBootstrapAnywherePrintsUsageAndFails)
{
    // No local file and no core archive under "@root/native/".
    FakeSubsystems subsystems;
    CapturedLog log;
    TestViewer viewer(subsystems);
    nStack<nString> stack;
    // With no arguments and no bootstrap file anywhere, parsing prints the usage and returns
    // false.
    EXPECT_FALSE(viewer.ParseCommandLine(stack));
    EXPECT_TRUE(log.HasLine("Usage: zedeziv-viewer input(.nms|.ngp) <-P> <-f|-A> <-S>\n\n")) << log.All();
}

// Without a local file the arguments come from the core archive, which then
// also becomes the session's data source.
TEST(ViewerBootstrap, CoreArchiveSuppliesTheArgumentsAndTheDataSource)
{
    struct Case
    {
        const char* content;
        std::vector<std::string> words;
        int32_t sessionType;
    };
    const std::vector<Case> cases = {
        {"game.ngp -P\n", {"game.ngp", "-P"}, 2},
        {"level.nms -w 640\r\n", {"level.nms", "-w", "640"}, 1},
    };
    Bv::IO::FileSystem* files = Bv::Platform::Get()->GetFileSystem();
    const std::filesystem::path archive = TestFolder() / "root" / "native" / "000.bva";
    // The folder is made on disk so the archive can be created inside it.
    std::filesystem::create_directories(archive.parent_path());
    // The test environment's core folder would answer "@core/bootstrap.txt"
    // first: step it aside so the archive is what the viewer mounts there.
    files->UnmountPrefix("@core/");
    FakeSubsystems subsystems;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.content);
        {
            Bv::ArchiveFile writer(files);
            ASSERT_TRUE(writer.Create("@root/native/000.bva"));
            ASSERT_TRUE(writer.AddEntry("bootstrap.txt", c.content, int32_t(std::strlen(c.content)), 9));
            ASSERT_TRUE(writer.Close());
        }
        CapturedLog log;
        TestViewer viewer(subsystems);
        nStack<nString> stack;
        // An empty stack again, so the words come from the archive's entry.
        ASSERT_TRUE(viewer.ParseCommandLine(stack)) << log.All();
        std::vector<std::string> got;
        for (const nString& word : stack)
            got.push_back(Text(word));
        EXPECT_EQ(got, c.words);
        EXPECT_EQ(viewer.settings.sessionType, c.sessionType);
        EXPECT_EQ(Text(viewer.settings.inputPath), c.words[0]);
        // Kind 2 and a base path pointing at the archive: the bootstrap archive becomes the
        // session's data source.
        EXPECT_EQ(viewer.settings.dataSourceKind, 2);
        EXPECT_EQ(Text(viewer.settings.basePath), "@root/native/000.bva");
        // The parse mounted the archive at "@core/"; removing it lets the next case mount its
        // newly written archive.
        files->UnmountPrefix("@core/");
    }
    std::filesystem::remove(archive);
    // The test environment's core folder is mounted again for the tests that follow, and the next
    // line checks that it is back.
    files->Mount(new Bv::IO::CFile((TestFolder() / "core").c_str()), "@core/");
    EXPECT_TRUE(files->Exists("@core/noise.tga"));
}

TEST(ViewerBootstrap, VersionListSelectsTheFirstMatchWithAScript)
{
    struct Case
    {
        const char* name;
        const char* script;
    };
    // "alpha" and "beta" each pick their own script; "gamma" and "Alpha" must leave the bootstrap
    // script empty.
    const Case cases[] = {{"alpha", "print(1);"}, {"beta", "print(2);"}, {"gamma", ""}, {"Alpha", ""}};
    FakeSubsystems subsystems;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        TestViewer viewer(subsystems);
        nStack<nString> stack;
        ASSERT_TRUE(viewer.ParseCommandLine(Args(stack, {"a", "-version", c.name})));
        // An unset script has no text and compares as "".
        EXPECT_EQ(std::string(viewer.settings.bootstrapScript.GetText() ? viewer.settings.bootstrapScript.GetText() : ""), c.script);
    }
}

TEST(ViewerConfig, DisplayKeysOfEngineConfig)
{
    struct Case
    {
        const char* body;
        int width, height;
        bool fullscreen;
        float aspect;
        const char* warning;
    };
    // The first case sets all four keys. In the second, a quoted width, a fractional height, a
    // Fullscreen of 1 and an aspect ratio of 2 are each silently ignored, leaving the defaults.
    // Zero or negative sizes log a warning and keep the default, and unknown keys are ignored.
    const Case cases[] = {
        {"<Width=1024>\n<Height=768>\n<Fullscreen=True>\n<AspectRatio=1.5>\n", 1024, 768, true, 1.5f, ""},
        {"<Width=\"1024\">\n<Height=7.5>\n<Fullscreen=1>\n<AspectRatio=2>\n", 1280, 720, false, 1.0f, ""},
        {"<Width=0>\n<Height=600>\n", 1280, 600, false, 1.0f, "[*] Width: invalid value '0', keeping 1280.\n"},
        {"<Width=640>\n<Height=-2>\n", 640, 720, false, 1.0f, "[*] Height: invalid value '-2', keeping 720.\n"},
        {"<Other=5>\n", 1280, 720, false, 1.0f, ""},
    };
    FakeSubsystems subsystems;
    std::filesystem::path path = TestFolder() / "engine.cfg";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body);
        // Every body is written after the same "<Version=1.0>" line.
        WriteFile(path, std::string("<Version=1.0>\n") + c.body);
        CapturedLog log;
        TestViewer viewer(subsystems);
        ASSERT_TRUE(viewer.LoadEngineConfig(path.c_str()));
        EXPECT_EQ(viewer.settings.width, c.width);
        EXPECT_EQ(viewer.settings.height, c.height);
        EXPECT_EQ(viewer.settings.fullscreen, c.fullscreen);
        EXPECT_FLOAT_EQ(viewer.settings.aspectRatio, c.aspect);
        EXPECT_EQ(log.All(), c.warning);
    }
    CapturedLog log;
    TestViewer viewer(subsystems);
    // A missing file makes the load return false, and the sizes keep their defaults.
    EXPECT_FALSE(viewer.LoadEngineConfig((TestFolder() / "missing.cfg").c_str()));
    EXPECT_EQ(viewer.settings.width, 1280);
    EXPECT_EQ(viewer.settings.height, 720);
}
