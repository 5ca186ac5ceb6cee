#pragma once
// Starts a child program for the tests with posix_spawn. A forked child of a
// test process must not allocate before exec: another thread (the
// sanitizer's, the driver's) may hold the allocator's lock at the fork, and
// the child then waits on it for ever. So the argument and environment
// arrays are built here, in the parent, and the child only runs the spawn's
// file actions and the exec.

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace zztest {

// A variable to set (a value) or to remove (no value) in the child.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

struct SpawnRequest
{
    std::vector<std::string> args; // args[0] is the program's path
    std::vector<EnvChange> environment;
    std::string workDir;     // empty: the parent's
    std::string outputPath;  // stdout and stderr go there; empty: see outputFd
    int outputFd = -1;       // stdout only, when outputPath is empty
    std::vector<int> closeInChild;
};

// This process's environment with the changes applied, later ones winning.
inline std::vector<std::string> ChildEnvironment(const std::vector<EnvChange>& changes)
{
    std::vector<std::string> entries;
    for (char** at = environ; at && *at; ++at)
        entries.emplace_back(*at);
    for (const auto& [name, value] : changes)
    {
        const std::string prefix = name + "=";
        std::erase_if(entries, [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
        if (value)
            entries.push_back(prefix + *value);
    }
    return entries;
}

// The child's pid, or -1 when it could not start.
inline pid_t SpawnProcess(const SpawnRequest& request)
{
    std::vector<std::string> args = request.args;
    std::vector<std::string> env = ChildEnvironment(request.environment);
    std::vector<char*> argv, envp;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!request.outputPath.empty())
    {
        posix_spawn_file_actions_addopen(&actions, 1, request.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    else if (request.outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, request.outputFd, 1);
    for (int fd : request.closeInChild)
        posix_spawn_file_actions_addclose(&actions, fd);
    if (!request.workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, request.workDir.c_str());
    pid_t child = -1;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? child : -1;
}

} // namespace zztest
