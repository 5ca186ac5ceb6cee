#pragma once
// Runs the real zedeziv-viewer as a child process for end-to-end tests and
// reads back its log.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ViewerFakes.h"

namespace zztest {

struct RunResult
{
    int exitCode = -1;
    bool finished = false;
    std::string log;    // the "-log_file" content
    std::string stdoutText;
};

// Runs the real viewer headless; a child that is still alive after a
// generous bound is killed and the run reported unfinished, so no test
// can hang.
inline RunResult RunViewer(const std::vector<std::string>& args, const std::string& name,
                           const char* videoDriver = "offscreen")
{
    RunResult run;
    std::filesystem::path logPath = TestFolder() / (name + ".log");
    std::filesystem::path outPath = TestFolder() / (name + ".out");
    std::filesystem::remove(logPath);
    std::vector<std::string> full = {ZZ_BIN_DIR "/zedeziv-viewer"};
    full.insert(full.end(), args.begin(), args.end());
    pid_t child = fork();
    if (child < 0)
        return run;
    if (child == 0)
    {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0)
        {
            dup2(out, 1);
            dup2(out, 2);
        }
        setenv("SDL_VIDEODRIVER", videoDriver, 1);
        setenv("ALSOFT_DRIVERS", "null", 0); // a test may name another backend
        if (chdir(ZZ_BIN_DIR) != 0)
            _exit(126);
        std::vector<char*> argv;
        for (std::string& arg : full)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    for (int i = 0; i < 3600; ++i) // three minutes: llvmpipe under load compiles slowly
    {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
        {
            run.finished = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!run.finished)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    else if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.log = ReadFile(logPath);
    run.stdoutText = ReadFile(outPath);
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
