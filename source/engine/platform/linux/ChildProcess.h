#pragma once

#include <sys/types.h>

namespace Bv {

// Starts a program found on PATH with the signal mask of a fresh process.
// The viewer keeps its stop signals blocked on every thread (a thread of its
// own waits for them), and a child inherits the mask across exec: without
// this, a helper we start could not be stopped with Ctrl-C or kill.
// `outputFd` becomes the child's standard output when it is 0 or more.
// False, and no child, when the program could not be started.
bool SpawnChild(pid_t& pid, char* const argv[], int outputFd = -1);

// Waits for the child to end; its wait status, or -1 when it could not be
// waited for.
int WaitChild(pid_t pid);

} // namespace Bv
