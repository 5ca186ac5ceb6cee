/*
 * Starts helper programs with posix_spawnp and waits for them with waitpid.
 */
#include "platform/linux/ChildProcess.h"

#include <cerrno>
#include <csignal>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Bv {

bool SpawnChild(pid_t& pid, char* const argv[], int outputFd)
{
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
        return false;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The flag makes the spawn apply the empty mask set just above; without it the mask would be
    // ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    posix_spawn_file_actions_t actions;
    bool ok = posix_spawn_file_actions_init(&actions) == 0;
    // No dup2 when the descriptor already is standard output or none is given.
    if (ok && outputFd >= 0 && outputFd != STDOUT_FILENO)
        ok = posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO) == 0;
    if (ok)
        ok = posix_spawnp(&pid, argv[0], &actions, &attributes, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return ok;
}

int WaitChild(pid_t pid)
{
    int status = 0;
    // A wait interrupted by a signal is retried; any other error gives -1.
    while (waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            return -1;
    }
    return status;
}

} // namespace Bv
