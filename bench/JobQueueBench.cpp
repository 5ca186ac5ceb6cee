// Our job system against a plain std::mutex + std::condition_variable queue
// with the same number of workers, on the same work in the same run: empty
// jobs pushed through as fast as possible, and the delay from submitting one
// job to a sleeping pool until a worker starts it. The ratios print at the end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Job.h"
#include "platform/JobGroup.h"
#include "platform/JobSystem.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 10000;

// Per benchmark: the best nanoseconds per job (throughput) or per hand-over
// (latency) seen over its runs.
std::map<std::string, double> g_results;

void Record(const std::string& name, double nanoseconds)
{
    auto it = g_results.find(name);
    if (it == g_results.end() || nanoseconds < it->second)
        g_results[name] = nanoseconds;
}

class EmptyJob : public Bv::Threading::Job
{
public:
    void Run(int32_t) override {}
};

class StampJob : public Bv::Threading::Job
{
public:
    void Run(int32_t) override { started = Clock::now(); }
    Clock::time_point started;
};

// The well-known alternative: one locked deque, workers sleep on a condition
// variable, completion is an atomic count.
class MutexQueue
{
public:
    using Task = void (*)(void*);

    explicit MutexQueue(int workers)
    {
        for (int i = 0; i < workers; ++i)
            m_threads.emplace_back([this] { Work(); });
    }
    ~MutexQueue()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
        for (auto& t : m_threads)
            t.join();
    }
    void Submit(Task task, void* argument)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back({task, argument});
        }
        m_cond.notify_one();
    }

private:
    void Work()
    {
        for (;;)
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cond.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            auto [task, argument] = m_tasks.front();
            m_tasks.pop_front();
            lock.unlock();
            task(argument);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::pair<Task, void*>> m_tasks;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

void WaitFor(const std::atomic<int>& counter, int value)
{
    while (counter.load(std::memory_order_acquire) < value)
        std::this_thread::yield();
}

void JobSystemThroughput(benchmark::State& state)
{
    const int workers = int(state.range(0));
    Bv::Threading::JobSystem system;
    system.Start(uint32_t(workers));
    std::vector<EmptyJob> jobs(kBatch);
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state)
    {
        const auto begin = Clock::now();
        Bv::Threading::JobGroup group;
        for (EmptyJob& job : jobs)
            system.Submit(&job, &group);
        system.Wait(&group);
        total += std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
        ++runs;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    Record("throughput/ours/" + std::to_string(workers), total / double(runs * kBatch));
}

void MutexQueueThroughput(benchmark::State& state)
{
    const int workers = int(state.range(0));
    MutexQueue queue(workers);
    std::atomic<int> done{0};
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state)
    {
        const auto begin = Clock::now();
        done.store(0);
        for (int i = 0; i < kBatch; ++i)
            queue.Submit([](void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1, std::memory_order_release); },
                         &done);
        WaitFor(done, kBatch);
        total += std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
        ++runs;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    Record("throughput/mutex/" + std::to_string(workers), total / double(runs * kBatch));
}

// The pool is idle (asleep) before each submission, as between frames.
void JobSystemLatency(benchmark::State& state)
{
    const int workers = int(state.range(0));
    Bv::Threading::JobSystem system;
    system.Start(uint32_t(workers));
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        StampJob job;
        state.ResumeTiming();
        const auto submitted = Clock::now();
        system.Submit(&job, nullptr);
        system.Wait(&job);
        total += std::chrono::duration<double, std::nano>(job.started - submitted).count();
        ++runs;
    }
    state.counters["start_ns"] = total / double(runs);
    Record("latency/ours/" + std::to_string(workers), total / double(runs));
}

void MutexQueueLatency(benchmark::State& state)
{
    const int workers = int(state.range(0));
    MutexQueue queue(workers);
    double total = 0;
    int64_t runs = 0;
    struct Stamp
    {
        Clock::time_point started;
        std::atomic<int> done{0};
    };
    for (auto _ : state)
    {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        Stamp stamp;
        state.ResumeTiming();
        const auto submitted = Clock::now();
        queue.Submit(
            [](void* argument) {
                auto* s = static_cast<Stamp*>(argument);
                s->started = Clock::now();
                s->done.store(1, std::memory_order_release);
            },
            &stamp);
        WaitFor(stamp.done, 1);
        total += std::chrono::duration<double, std::nano>(stamp.started - submitted).count();
        ++runs;
    }
    state.counters["start_ns"] = total / double(runs);
    Record("latency/mutex/" + std::to_string(workers), total / double(runs));
}

int DefaultWorkers()
{
    const int hardware = int(std::thread::hardware_concurrency());
    return std::max(hardware - 1, 1);
}

void WorkerCounts(benchmark::internal::Benchmark* bench)
{
    const int most = DefaultWorkers();
    bench->Arg(1);
    if (most > 1)
        bench->Arg(most);
}

BENCHMARK(JobSystemThroughput)->Apply(WorkerCounts)->UseRealTime();
BENCHMARK(MutexQueueThroughput)->Apply(WorkerCounts)->UseRealTime();
BENCHMARK(JobSystemLatency)->Apply(WorkerCounts)->UseRealTime()->Iterations(2000);
BENCHMARK(MutexQueueLatency)->Apply(WorkerCounts)->UseRealTime()->Iterations(2000);

void PrintRatios()
{
    std::printf("\nJob queue against the mutex + condition variable queue (higher is better for ours):\n");
    for (const auto& [name, ours] : g_results)
    {
        const std::string prefix = "throughput/ours/";
        const std::string latency = "latency/ours/";
        if (name.rfind(prefix, 0) == 0)
        {
            const std::string workers = name.substr(prefix.size());
            auto other = g_results.find("throughput/mutex/" + workers);
            if (other != g_results.end())
                std::printf("  empty-job throughput, %s worker(s): %.2fx (%.1f ns vs %.1f ns per job)\n",
                            workers.c_str(), other->second / ours, ours, other->second);
        }
        else if (name.rfind(latency, 0) == 0)
        {
            const std::string workers = name.substr(latency.size());
            auto other = g_results.find("latency/mutex/" + workers);
            if (other != g_results.end())
                std::printf("  submit-to-start latency, %s worker(s): %.2fx (%.0f ns vs %.0f ns)\n",
                            workers.c_str(), other->second / ours, ours, other->second);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}
