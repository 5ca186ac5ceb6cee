// Our job system against a plain std::mutex + std::condition_variable queue
// with the same number of workers, on the same work in the same run: empty
// jobs pushed through as fast as possible, and the delay from submitting one
// job to a sleeping pool until a worker starts it.
//
// Both sides get the same treatment: the same worker count, a job that does
// nothing but report completion, batches submitted from one thread, and the
// same spin-then-yield wait for the batch to finish. The machine may be busy,
// so the two run in alternating rounds and the ratios are taken between the
// medians of the rounds (set ZZ_JOB_BENCH_ROUNDS to change their number).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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
#include "platform/SpinWait.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 10000;
constexpr int kBatchesPerRound = 20;
constexpr int kLatencySamplesPerRound = 200;

// Nanoseconds per job (throughput) or per hand-over (latency), one entry per
// round.
std::map<std::string, std::vector<double>> g_samples;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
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

// The same wait our JobSystem::Wait does, so both sides wait alike.
void WaitFor(const std::atomic<int>& counter, int value)
{
    Bv::Threading::SpinWait spin;
    while (counter.load(std::memory_order_acquire) < value)
        spin.Once();
}

void JobSystemThroughput(benchmark::State& state, int workers, const std::string& key)
{
    Bv::Threading::JobSystem system;
    system.Start(uint32_t(workers));
    std::vector<EmptyJob> jobs(kBatch);
    Bv::Threading::JobGroup group;
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state)
    {
        const auto begin = Clock::now();
        group.Clear();
        for (EmptyJob& job : jobs)
            system.Submit(&job, &group);
        system.Wait(&group);
        total += std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
        ++runs;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    g_samples[key].push_back(total / double(runs * kBatch));
}

void MutexQueueThroughput(benchmark::State& state, int workers, const std::string& key)
{
    MutexQueue queue(workers);
    std::atomic<int> done{0};
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state)
    {
        const auto begin = Clock::now();
        done.store(0);
        for (int i = 0; i < kBatch; ++i)
            queue.Submit([](void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1, std::memory_order_acq_rel); },
                         &done);
        WaitFor(done, kBatch);
        total += std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
        ++runs;
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    g_samples[key].push_back(total / double(runs * kBatch));
}

// The pool is idle (asleep) before each submission, as between frames.
void JobSystemLatency(benchmark::State& state, int workers, const std::string& key)
{
    Bv::Threading::JobSystem system;
    system.Start(uint32_t(workers));
    std::vector<double> samples;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        StampJob job;
        state.ResumeTiming();
        const auto submitted = Clock::now();
        system.Submit(&job, nullptr);
        system.Wait(&job);
        samples.push_back(std::chrono::duration<double, std::nano>(job.started - submitted).count());
    }
    const double median = Median(samples);
    state.counters["start_ns"] = median;
    g_samples[key].push_back(median);
}

void MutexQueueLatency(benchmark::State& state, int workers, const std::string& key)
{
    MutexQueue queue(workers);
    std::vector<double> samples;
    struct Stamp
    {
        Clock::time_point started;
        std::atomic<int> done{0};
    };
    for (auto _ : state)
    {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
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
        samples.push_back(std::chrono::duration<double, std::nano>(stamp.started - submitted).count());
    }
    const double median = Median(samples);
    state.counters["start_ns"] = median;
    g_samples[key].push_back(median);
}

std::vector<int> WorkerCounts()
{
    const int most = std::max(int(std::thread::hardware_concurrency()) - 1, 1);
    std::vector<int> counts{1};
    if (most > 1)
        counts.push_back(most);
    return counts;
}

int Rounds()
{
    const char* text = std::getenv("ZZ_JOB_BENCH_ROUNDS");
    const int rounds = text ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : 7;
}

// Ours and the mutex queue alternate, round after round, so a burst of load
// from elsewhere on the machine hits both alike.
void RegisterAll()
{
    const int rounds = Rounds();
    for (int round = 0; round < rounds; ++round)
    {
        for (int workers : WorkerCounts())
        {
            const std::string w = std::to_string(workers);
            benchmark::RegisterBenchmark(("throughput/ours/" + w).c_str(), JobSystemThroughput, workers,
                                         "throughput/ours/" + w)
                ->UseRealTime()
                ->Iterations(kBatchesPerRound);
            benchmark::RegisterBenchmark(("throughput/mutex/" + w).c_str(), MutexQueueThroughput, workers,
                                         "throughput/mutex/" + w)
                ->UseRealTime()
                ->Iterations(kBatchesPerRound);
            benchmark::RegisterBenchmark(("latency/ours/" + w).c_str(), JobSystemLatency, workers,
                                         "latency/ours/" + w)
                ->UseRealTime()
                ->Iterations(kLatencySamplesPerRound);
            benchmark::RegisterBenchmark(("latency/mutex/" + w).c_str(), MutexQueueLatency, workers,
                                         "latency/mutex/" + w)
                ->UseRealTime()
                ->Iterations(kLatencySamplesPerRound);
        }
    }
}

void PrintRatios()
{
    std::printf("\nJob system against the mutex + condition variable queue, medians of the rounds "
                "(ratio above 1: ours is faster):\n");
    for (const auto& [name, ours] : g_samples)
    {
        for (const char* kind : {"throughput", "latency"})
        {
            const std::string prefix = std::string(kind) + "/ours/";
            if (name.rfind(prefix, 0) != 0)
                continue;
            const std::string workers = name.substr(prefix.size());
            auto other = g_samples.find(std::string(kind) + "/mutex/" + workers);
            if (other == g_samples.end())
                continue;
            const double a = Median(ours);
            const double b = Median(other->second);
            if (std::string(kind) == "throughput")
                std::printf("  empty-job throughput, %s worker(s): %.2fx (%.1f ns vs %.1f ns per job, %zu rounds)\n",
                            workers.c_str(), b / a, a, b, ours.size());
            else
                std::printf("  submit-to-start latency, %s worker(s): %.2fx (%.0f ns vs %.0f ns, %zu rounds)\n",
                            workers.c_str(), b / a, a, b, ours.size());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}
