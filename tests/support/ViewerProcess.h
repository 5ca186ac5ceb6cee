#pragma once
// Runs the real viewer executable as a child process, from the build's bin/
// folder, with chosen environment values; its console output goes to a
// file. A child still alive after a generous bound is killed and the run
// reported unfinished, so no test can hang; the bound is no speed goal.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SpawnProcess.h"

namespace zztest {

struct ViewerProcessRun
{
    int exitCode = -1;
    int signal = 0; // the signal that ended it, when one did
    bool finished = false;
    double seconds = 0.0; // from the start to the end of the child
    double lastSignalAt = 0.0; // when the last timed signal went, from the start
    std::string output;   // what the viewer wrote to its console
};

// A signal sent to the child once afterText has appeared in the watched
// file (at once when null), afterSeconds later. Signals go in their order.
struct TimedSignal
{
    double afterSeconds;
    int signal;
    const char* afterText = nullptr;
};

inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// True unless the command line picks the null renderer.
inline bool UsesOpenGL(const std::vector<std::string>& args)
{
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "-r" && args[i + 1] == "none")
            return false;
    return true;
}

inline ViewerProcessRun RunViewerProcess(const std::vector<std::string>& args,
                                         const std::vector<std::pair<std::string, std::string>>& environment,
                                         const std::filesystem::path& outputPath, int boundSeconds = 240,
                                         std::vector<TimedSignal> signals = {},
                                         const std::filesystem::path& watched = {})
{
    const auto started = std::chrono::steady_clock::now();
    ViewerProcessRun run;
    SpawnRequest request;
    request.args = {ZZ_BIN_DIR "/zedeziv-viewer"};
    request.args.insert(request.args.end(), args.begin(), args.end());
    // Under the leak checker, a viewer drawing with OpenGL unwinds fast (a
    // slow unwind inside malloc waits forever on the lock the driver's JIT
    // holds) and reports no leaks: the driver's modules are gone by the exit
    // check, so what they keep can be neither named nor suppressed. The
    // null-renderer runs still check the viewer's memory.
    const char* lsan = std::getenv("LSAN_OPTIONS");
    if (lsan && UsesOpenGL(args))
        request.environment.emplace_back("LSAN_OPTIONS",
                                         std::string(lsan) + ":fast_unwind_on_malloc=1:detect_leaks=0");
    for (const auto& [name, value] : environment)
        request.environment.emplace_back(name, value);
    request.workDir = ZZ_BIN_DIR;
    request.outputPath = outputPath.string();
    const pid_t child = SpawnProcess(request);
    if (child < 0)
        return run;
    int status = 0;
    std::optional<std::chrono::steady_clock::time_point> seenAt;
    for (int i = 0; i < boundSeconds * 100; ++i)
    {
        if (waitpid(child, &status, WNOHANG) == child)
        {
            run.finished = true;
            break;
        }
        while (!signals.empty())
        {
            const TimedSignal& next = signals.front();
            const auto now = std::chrono::steady_clock::now();
            if (!seenAt)
            {
                if (next.afterText && ReadWholeFile(watched.empty() ? outputPath : watched).find(next.afterText) ==
                                          std::string::npos)
                    break;
                seenAt = now;
            }
            if (std::chrono::duration<double>(now - *seenAt).count() < next.afterSeconds)
                break;
            kill(child, next.signal);
            run.lastSignalAt = std::chrono::duration<double>(now - started).count();
            signals.erase(signals.begin());
            if (!signals.empty() && signals.front().afterText)
                seenAt.reset();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!run.finished)
    {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    else if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
    run.output = ReadWholeFile(outputPath);
    return run;
}

} // namespace zztest
