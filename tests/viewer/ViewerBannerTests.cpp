/*
 * Checks the viewer's version string and its memory-layout reports, and checks that the log still
 * works while globals are being torn down. The layout tests compare the lines a CapturedLog
 * records, in order, against lines built with the same sizeof values. The last test runs this test
 * binary again as a child, with an environment variable set. That variable wakes two globals in
 * the child: one logs and calls exit before any test runs, and the other logs from its destructor
 * during that exit.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "../support/SpawnProcess.h"
#include "ViewerFakes.h"
#include "core/nArray.h"
#include "core/nArrayList.h"
#include "core/nAutoPtr.h"
#include "core/nMatrix4.h"
#include "core/nMinMax.h"
#include "core/nSharedPtr.h"
#include "core/nWeakPtr.h"
#include "audio/nSound.h"
#include "resources/nGeometry.h"
#include "resources/nMaterial.h"
#include "scene/ace/nACEUnit.h"
#include "viewer/Banner.h"

using namespace zztest;

namespace {

// Builds one report line exactly as the viewer prints it, indent included; for example "int" with
// 4 gives "    sizeof(int) = 4\n".
std::string SizeLine(const char* name, size_t size)
{
    return std::string("    sizeof(") + name + ") = " + std::to_string(size) + "\n";
}

// A global whose destructor logs: built before the log, so destroyed after
// it would be if the log were an ordinary global.
struct LateLogger
{
    ~LateLogger()
    {
        // The variable is set only in the child, so normal test runs tear this global down without
        // logging.
        if (std::getenv("ZZ_VIEWER_LATE_LOG_CHILD"))
            Bv::Log::Out() << "late line from a global\n";
    }
} s_lateLogger;

struct LateLogChild
{
    LateLogChild()
    {
        if (!std::getenv("ZZ_VIEWER_LATE_LOG_CHILD"))
            return;
        Bv::Log::Out() << "first line\n";
        // Exit runs the destructors of globals that were already built, including s_lateLogger
        // above, so the child ends here and never reaches the test runner.
        std::exit(0);
    }
} s_lateLogChild;

} // namespace

TEST(ViewerBanner, VersionText)
{
    EXPECT_STREQ(GetVersionString(), "1.4.7");
}

TEST(ViewerBanner, PlatformMemoryLayoutReport)
{
    CapturedLog log;
    LogPlatformMemoryLayout();
    const std::vector<std::string> expected = {
        // Two line ends in one piece: the log emits the piece, then an empty line.
        "Platform memory layout:\n\n",
        "",
        SizeLine("bool", sizeof(bool)),
        SizeLine("char", sizeof(char)),
        SizeLine("short", sizeof(short)),
        SizeLine("int", sizeof(int)),
        SizeLine("float", sizeof(float)),
        SizeLine("void *", sizeof(void*)),
        "\n",
        SizeLine("nSharedObject", sizeof(nSharedObject)),
        SizeLine("nAutoPtr<int>", sizeof(nAutoPtr<int>)),
        SizeLine("nSharedPtr<int>", sizeof(nSharedPtr<int>)),
        SizeLine("nWeakPtr<int>", sizeof(nWeakPtr<int>)),
        SizeLine("nArrayList<int>", sizeof(nArrayList<int>)),
        SizeLine("nArray<int>", sizeof(nArray<int>)),
        "\n",
    };
    // The whole vector is compared, so an extra, missing or reordered line fails.
    EXPECT_EQ(log.lines, expected);
}

TEST(ViewerBanner, CoreMemoryLayoutReport)
{
    CapturedLog log;
    DumpCoreMemoryLayout();
    // Lines up to index 7 are read directly below, so at least eight must exist.
    ASSERT_GE(log.lines.size(), 8u);
    EXPECT_EQ(log.lines[0], "Core memory layout:\n\n");
    EXPECT_EQ(log.lines[2], SizeLine("nVector", sizeof(nVector)));
    EXPECT_EQ(log.lines[4], SizeLine("nMatrix4", sizeof(nMatrix4)));
    EXPECT_EQ(log.lines[5], SizeLine("nMinMax", sizeof(nMinMax)));
    EXPECT_TRUE(log.HasLine(SizeLine("nMetaTag", sizeof(nMetaTag))));
    EXPECT_EQ(log.lines.back(), "");
    // Like the header, the last piece carries two line ends, which is why it sits just before the
    // final empty line.
    EXPECT_EQ(log.lines[log.lines.size() - 2], "Compiled with 6 logical texture stage(s), 3 UV set(s).\n\n");
    // The scene group keeps its order; types this build has give their size,
    // the others say so instead of claiming a size of 0.
    struct Line
    {
        const char* name;
        size_t size; // 0: the build has no such type yet
    };
    const Line group[] = {
        {"nItem", 0},    {"nACEUnit", sizeof(nACEUnit)},       {"nObject", 0}, {"nHierarchy", 0},
        {"nSound", sizeof(nSound)}, {"nGeometry", sizeof(nGeometry)}, {"nLight", 0}, {"nEmitter", 0},
        {"nMaterial", sizeof(nMaterial)}, {"nCamera", 0}, {"nPolygon", sizeof(nPolygon)}, {"nCurve", 0},
    };
#if __has_include("scene/nItem.h")
    // Whether the scene headers are present decides which form the sizeless entries must take.
    const bool sceneLibrary = true;
#else
    const bool sceneLibrary = false;
#endif
    // The scene group starts right after the fixed lines read above.
    size_t at = 7;
    for (const Line& line : group)
    {
        ASSERT_LT(at, log.lines.size());
        const std::string& got = log.lines[at++];
        // Every entry must give either a real size or "n/a", never zero.
        EXPECT_EQ(got.find(" = 0\n"), std::string::npos) << got;
        if (line.size != 0)
        {
            EXPECT_EQ(got, SizeLine(line.name, line.size));
        }
        else if (!sceneLibrary)
        {
            EXPECT_EQ(got, std::string("    sizeof(") + line.name + ") = n/a\n");
        }
        else
        {
            // The scene library exists, but this test cannot take its sizes, so it checks only the
            // line's start.
            EXPECT_EQ(got.rfind(std::string("    sizeof(") + line.name + ") = ", 0), 0u) << got;
        }
    }
    EXPECT_EQ(log.lines[at], "\n");
}

// Lines logged by globals torn down at exit still come out.
TEST(ViewerBanner, LogOutlivesOtherGlobals)
{
    int pipeFds[2];
    // The child's output goes into this pipe.
    ASSERT_EQ(pipe(pipeFds), 0);
    char path[4096];
    // The path of the running binary, so the child is this same test program.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    ASSERT_GT(n, 0);
    path[n] = 0;
    zztest::SpawnRequest request;
    request.args = {path};
    request.environment = {{"ZZ_VIEWER_LATE_LOG_CHILD", "1"}};
    request.outputFd = pipeFds[1];
    request.closeInChild = {pipeFds[0], pipeFds[1]};
    const pid_t child = zztest::SpawnProcess(request);
    ASSERT_GE(child, 0);
    // The parent closes its write end, so the read loop sees end of file once the child exits.
    close(pipeFds[1]);
    std::string output;
    char buffer[256];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
        output.append(buffer, size_t(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(output.find("first line\n"), std::string::npos) << output;
    // Seeing this line proves the log still wrote while globals were being destroyed.
    EXPECT_NE(output.find("late line from a global\n"), std::string::npos) << output;
}
