#pragma once
// Runs a body on its own thread with a generous bound: a hang becomes a
// failure of the test (the process ends with a line naming it), not a stuck
// test run. The bound is no speed goal: spinning threads on a two-core
// machine running eight sanitized tests at once take minutes, and the bound
// stays inside ctest's time-out of 300 s.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

inline void RunBounded(const char* what, const std::function<void()>& body)
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable cond;
        bool finished = false;
    };
    auto shared = std::make_shared<Shared>();
    std::thread runner([shared, body] {
        body();
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->finished = true;
        shared->cond.notify_all();
    });
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (!shared->cond.wait_for(lock, std::chrono::seconds(240), [&] { return shared->finished; }))
    {
        std::fprintf(stderr, "%s never finished\n", what);
        std::fflush(stderr);
        std::_Exit(3);
    }
    lock.unlock();
    runner.join();
}
