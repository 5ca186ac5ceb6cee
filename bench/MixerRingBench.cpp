// The threaded mixer's command ring against a std::mutex +
// std::condition_variable queue with one consumer, on the same commands in
// the same run: fire-and-forget commands (a channel gain) pushed as fast as
// the poster can, and the round trip of a command that answers.
//
// Both consumers do nothing with a command but delete it, and both answer a
// reply the same way. Rounds alternate so a busy machine hits both sides;
// ratios are between the medians (ZZ_MIXER_BENCH_ROUNDS sets the rounds).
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
    MutexQueue()
        : consumer([this] { Consume(); })
    {
    }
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

nMixerCommand* GainCommand(int i)
{
    nMixerCommand* command = new nMixerCommand(nMixerCommandId::SetChannelGain, i & 63);
    command->floatValue = 0.5f;
    return command;
}

// Ends a batch: the answer comes after every earlier command has run.
template <typename PostFn> void Drain(PostFn post)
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

void MutexFire(benchmark::State& state, bool counted)
{
    MutexQueue queue;
    double total = 0.0;
    for (auto _ : state)
    {
        const auto begin = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            queue.Post(GainCommand(i));
        Drain([&](nMixerCommand* c) { queue.Post(c); });
        total += std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
    }
    Record(counted, "fire/mutex", total / (double(state.iterations()) * kBatch));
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
        benchmark::RegisterBenchmark((p + "fire/mutex").c_str(), MutexFire, counted)->UseRealTime()->Iterations(10);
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
