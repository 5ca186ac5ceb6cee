#pragma once
// Runs the real zedeziv-viewer as a child process for end-to-end tests and
// reads back its log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/ViewerProcess.h"
#include "ViewerFakes.h"

namespace zztest {

struct RunResult
{
    int exitCode = -1;
    bool finished = false;
    std::string log;    // the "-log_file" content
    std::string stdoutText;
};

// Runs the real viewer headless with the null audio back end unless the
// test's environment names another; the run is bounded so no test can hang.
inline RunResult RunViewer(const std::vector<std::string>& args, const std::string& name,
                           const char* videoDriver = "offscreen")
{
    RunResult run;
    std::filesystem::path logPath = TestFolder() / (name + ".log");
    std::filesystem::remove(logPath);
    const char* audio = std::getenv("ALSOFT_DRIVERS");
    // Three minutes: llvmpipe under load compiles slowly.
    ViewerProcessRun process = RunViewerProcess(
        args, {{"SDL_VIDEODRIVER", videoDriver}, {"ALSOFT_DRIVERS", audio ? audio : "null"}},
        TestFolder() / (name + ".out"), 180);
    run.finished = process.finished;
    run.exitCode = process.exitCode;
    run.log = ReadFile(logPath);
    run.stdoutText = process.output;
    return run;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size() - 1;
        lines.push_back(text.substr(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

inline std::string LastLine(const std::string& text)
{
    std::vector<std::string> lines = Lines(text);
    return lines.empty() ? "" : lines.back();
}

inline std::vector<std::string> Headless(std::vector<std::string> args, const std::string& name,
                                        const char* seconds = "2")
{
    // Right after the input, so the log file sees every later line.
    args.insert(args.begin() + 1,
                {"-time_live", seconds, "-log_file", (TestFolder() / (name + ".log")).string(), "-no_log_popup"});
    return args;
}

// Lines of a log, in order, each found after the one before.
inline void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines)
    {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << log;
        at = found + line.size();
    }
}

} // namespace zztest
