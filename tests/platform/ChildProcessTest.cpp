#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux/ChildProcess.h"

using Bv::SpawnChild;
using Bv::WaitChild;

namespace {

// Runs the program with its standard output on a pipe; what it wrote and
// its wait status.
bool RunCaptured(char* const argv[], std::string& output, int& status)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    pid_t pid = 0;
    const bool started = SpawnChild(pid, argv, ends[1]);
    close(ends[1]);
    char piece[256];
    ssize_t count = 0;
    while (started && (count = read(ends[0], piece, sizeof piece)) > 0)
        output.append(piece, size_t(count));
    close(ends[0]);
    status = started ? WaitChild(pid) : -1;
    return started;
}

} // namespace

TEST(ChildProcess, StartsWithNoSignalBlockedWhateverTheCallerBlocks)
{
    // The viewer keeps its stop signals blocked on every thread; a program
    // it starts must still stop on Ctrl-C or kill. grep is no shell, which
    // would clear the mask itself.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &stop, &before);
    char grep[] = "grep", pattern[] = "SigBlk", file[] = "/proc/self/status";
    char* argv[] = {grep, pattern, file, nullptr};
    std::string output;
    int status = -1;
    const bool started = RunCaptured(argv, output, status);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);

    ASSERT_TRUE(started);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const size_t at = output.find("SigBlk:");
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_EQ(std::stoull(output.substr(at + 7), nullptr, 16), 0u) << output;
}

TEST(ChildProcess, ReportsAMissingProgramAndTheExitStatus)
{
    char missing[] = "zz-no-such-program";
    char* none[] = {missing, nullptr};
    pid_t pid = 0;
    EXPECT_FALSE(SpawnChild(pid, none));

    char shell[] = "sh", option[] = "-c", command[] = "echo out; exit 3";
    char* argv[] = {shell, option, command, nullptr};
    std::string output;
    int status = -1;
    ASSERT_TRUE(RunCaptured(argv, output, status));
    EXPECT_EQ(output, "out\n");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
}
