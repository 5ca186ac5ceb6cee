// The threaded mixer's command ring against a std::mutex +
// std::condition_variable queue with one consumer, on the same commands in
// the same run: fire-and-forget commands (a channel gain) pushed as fast as
// the poster can, and the round trip of a command that answers.
//
// The consumers do nothing with a command but delete it, and all answer a
// reply the same way. A third side carries the same commands through the
// least an eight-entry queue can be: one poster, one taker, eight slots in
// one cache line and no locked instruction. It is no alternative (the mixer
// has many posters) but the placement's reference: when the two threads
// land on processors whose caches are far apart, even it falls to the
// mutex queue's figure, because eight entries need a round trip between
// the caches every eight commands while the unbounded queue lets each side
// run ahead as far as it likes.
//
// Rounds alternate so a busy machine hits every side, and each round starts
// its own threads, so each lands where the system places it; ratios are
// between the medians (ZZ_MIXER_BENCH_ROUNDS sets the rounds).
// A first round of each side is run and not counted: it pays for the
// command records' first allocations and the threads' first placement,
// which a mixer pays once per session.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/nMixerCommand.h"
#include "audio/nMixerWorker.h"
#include "audio/nThreadedMixer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 20000;
constexpr int kRoundTrips = 2000;
// Each round starts its own threads, and where the system places them sets
// how far apart their caches are: a round on two distant processors runs a
// few times slower than one on neighbours, for both queues. Enough rounds
// keep the medians about the usual placement.
constexpr int kDefaultRounds = 15;

std::map<std::string, std::vector<double>> g_samples;
// The warm-up round's figures are dropped.
void Record(bool counted, const char* key, double nanoseconds)
{
    if (counted)
        g_samples[key].push_back(nanoseconds);
}

class NoOpWorker : public nMixerWorker
{
public:
    NoOpWorker() : nMixerWorker("Bench Mixer") {}
    ~NoOpWorker() override { Join(); }

protected:
    bool OpenDevice() override { return true; }
    void CloseDevice() override {}
    void Execute(nMixerCommand& command) override
    {
        if (command.id == nMixerCommandId::GetGain)
            command.AnswerFloat(1.0f);
    }
};

// The alternative: one lock, one condition variable, one consumer.
class MutexQueue
{
public:
    MutexQueue() : consumer([this] { Consume(); }) {}
    ~MutexQueue()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        cond.notify_one();
        consumer.join();
    }
    void Post(nMixerCommand* command)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(command);
        }
        cond.notify_one();
    }

private:
    void Consume()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            cond.wait(lock, [this] { return stop || !queue.empty(); });
            if (queue.empty())
                return;
            nMixerCommand* command = queue.front();
            queue.pop_front();
            lock.unlock();
            if (command->id == nMixerCommandId::GetGain)
                command->AnswerFloat(1.0f);
            delete command;
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable cond;
    std::deque<nMixerCommand*> queue;
    bool stop = false;
    std::thread consumer;
};

// The reference: a single-producer ring of eight slots, indexes on lines
// of their own, each side keeping the other's last index it read.
class MinimalRing
{
public:
    MinimalRing() : consumer([this] { Consume(); }) {}
    ~MinimalRing()
    {
        stop.store(true, std::memory_order_release);
        consumer.join();
    }
    void Post(nMixerCommand* command)
    {
        while (tail - headSeen >= kSlots)
        {
            headSeen = head.load(std::memory_order_acquire);
            if (tail - headSeen >= kSlots)
                __builtin_ia32_pause();
        }
        slots[tail % kSlots] = command;
        tail.store(tail + 1, std::memory_order_release);
    }

private:
    static constexpr uint64_t kSlots = 8;

    void Consume()
    {
        uint64_t taken = 0;
        for (;;)
        {
            const uint64_t posted = tail.load(std::memory_order_acquire);
            if (posted == taken)
            {
                if (stop.load(std::memory_order_acquire) && tail.load(std::memory_order_acquire) == taken)
                    return;
                __builtin_ia32_pause();
                continue;
            }
            nMixerCommand* batch[kSlots];
            const uint64_t count = posted - taken;
            for (uint64_t i = 0; i < count; ++i)
                batch[i] = slots[(taken + i) % kSlots];
            taken = posted;
            head.store(taken, std::memory_order_release);
            for (uint64_t i = 0; i < count; ++i)
            {
                if (batch[i]->id == nMixerCommandId::GetGain)
                    batch[i]->AnswerFloat(1.0f);
                delete batch[i];
            }
        }
    }

    alignas(64) nMixerCommand* slots[kSlots] = {};
    alignas(64) std::atomic<uint64_t> tail{0};
    uint64_t headSeen = 0; // the poster's alone
    alignas(64) std::atomic<uint64_t> head{0};
    std::atomic<bool> stop{false};
    std::thread consumer;
};

nMixerCommand* GainCommand(int i)
{
    nMixerCommand* command = new nMixerCommand(nMixerCommandId::SetChannelGain, i & 63);
    command->floatValue = 0.5f;
    return command;
}

// Ends a batch: the answer comes after every earlier command has run.
template <typename PostFn>
void Drain(PostFn post)
{
    nMixerReply reply;
    nMixerCommand* command = new nMixerCommand(nMixerCommandId::GetGain);
    command->reply = &reply;
    post(command);
    reply.Wait();
}

void RingFire(benchmark::State& state, bool counted)
{
    nThreadedMixer<NoOpWorker> mixer;
    mixer.Open();
    double total = 0.0;
    for (auto _ : state)
    {
        const auto begin = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            mixer.PostCommand(GainCommand(i), nullptr);
        nMixerReply reply;
        mixer.PostCommand(new nMixerCommand(nMixerCommandId::GetGain), &reply);
        total += std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
    }
    Record(counted, "fire/ring", total / (double(state.iterations()) * kBatch));
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The alternative and the reference post alike: straight into the queue.
template <typename Queue>
void QueueFire(benchmark::State& state, bool counted, const char* key)
{
    Queue queue;
    double total = 0.0;
    for (auto _ : state)
    {
        const auto begin = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            queue.Post(GainCommand(i));
        Drain([&](nMixerCommand* c) { queue.Post(c); });
        total += std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
    }
    Record(counted, key, total / (double(state.iterations()) * kBatch));
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void RingRoundTrip(benchmark::State& state, bool counted)
{
    nThreadedMixer<NoOpWorker> mixer;
    mixer.Open();
    double total = 0.0;
    for (auto _ : state)
    {
        const auto begin = Clock::now();
        for (int i = 0; i < kRoundTrips; ++i)
            benchmark::DoNotOptimize(mixer.GetGain());
        total += std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
    }
    Record(counted, "roundtrip/ring", total / (double(state.iterations()) * kRoundTrips));
}

void MutexRoundTrip(benchmark::State& state, bool counted)
{
    MutexQueue queue;
    double total = 0.0;
    for (auto _ : state)
    {
        const auto begin = Clock::now();
        for (int i = 0; i < kRoundTrips; ++i)
            Drain([&](nMixerCommand* c) { queue.Post(c); });
        total += std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
    }
    Record(counted, "roundtrip/mutex", total / (double(state.iterations()) * kRoundTrips));
}

int Rounds()
{
    const char* text = std::getenv("ZZ_MIXER_BENCH_ROUNDS");
    const int rounds = text ? std::atoi(text) : kDefaultRounds;
    return rounds > 0 ? rounds : kDefaultRounds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void PrintRatios()
{
    std::printf("\nMixer ring against the mutex + condition variable queue, medians of the rounds "
                "(ratio above 1: ours is faster):\n");
    for (const char* kind : {"fire", "roundtrip"})
    {
        const std::string k = kind;
        const double ours = Median(g_samples[k + "/ring"]);
        const double theirs = Median(g_samples[k + "/mutex"]);
        std::printf("  %s: %.2fx (%.1f ns vs %.1f ns per command)\n",
                    k == "fire" ? "fire-and-forget throughput" : "reply round trip", theirs / ours, ours, theirs);
    }
    const double floor = Median(g_samples["fire/floor"]);
    std::printf("  reference, one poster through eight slots without a locked instruction: %.2fx "
                "(%.1f ns per command; ours takes %.2fx its time)\n",
                Median(g_samples["fire/mutex"]) / floor, floor, Median(g_samples["fire/ring"]) / floor);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const auto registerRound = [](bool counted) {
        const std::string p = counted ? "" : "warmup/";
        benchmark::RegisterBenchmark((p + "fire/ring").c_str(), RingFire, counted)->UseRealTime()->Iterations(10);
        benchmark::RegisterBenchmark((p + "fire/mutex").c_str(), QueueFire<MutexQueue>, counted, "fire/mutex")
            ->UseRealTime()
            ->Iterations(10);
        benchmark::RegisterBenchmark((p + "fire/floor").c_str(), QueueFire<MinimalRing>, counted, "fire/floor")
            ->UseRealTime()
            ->Iterations(10);
        benchmark::RegisterBenchmark((p + "roundtrip/ring").c_str(), RingRoundTrip, counted)
            ->UseRealTime()
            ->Iterations(10);
        benchmark::RegisterBenchmark((p + "roundtrip/mutex").c_str(), MutexRoundTrip, counted)
            ->UseRealTime()
            ->Iterations(10);
    };
    registerRound(false);
    for (int round = 0; round < Rounds(); ++round)
        registerRound(true);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}
