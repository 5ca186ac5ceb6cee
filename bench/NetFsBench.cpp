// Reading through the network file system (the driver behind its read cache,
// over loopback, against a file server of our own) compared with a plain ENet
// reliable transfer of the same bytes. Reports the round trips per file and
// the throughput; each plain run also reports netfs_throughput_ratio, the
// network file system's bytes per second over its own for the same files:
// the cost of the request protocol.

#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <string>
#include <vector>

#include "../tests/net/NetTestSupport.h"
#include "platform/io/Cache.h"
#include "viewer/network/Net.h"

namespace {

constexpr int kSmallFiles = 200;
constexpr size_t kSmallSize = 700;
constexpr size_t kLargeSize = 4 << 20;

// Bytes per second of the last network file system run, small then large,
// read by the plain run of the same shape that follows it.
double s_netFsRate[2] = {0.0, 0.0};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string Bytes(size_t size, int seed)
{
    std::string out(size, 0);
    for (size_t i = 0; i < size; ++i)
        out[i] = char((i * 131 + size_t(seed)) & 0xff);
    return out;
}

struct Served
{
    nettest::FakeFileServer server;
    Bv::IO::Net* net = nullptr;
    Bv::IO::Cache* cache = nullptr;

    bool Open()
    {
        for (int i = 0; i < kSmallFiles; ++i)
            server.AddFile("small/" + std::to_string(i), Bytes(kSmallSize, i));
        server.AddFile("large.bin", Bytes(kLargeSize, 1));
        if (!server.Start())
            return false;
        net = new Bv::IO::Net();
        net->AddRef();
        if (!net->StartWorker("127.0.0.1", server.port))
            return false;
        for (int pass = 0; pass < nettest::kMaxPasses && !net->IsGranted(); ++pass)
            nettest::Nap();
        cache = new Bv::IO::Cache(net);
        cache->AddRef();
        return net->IsGranted();
    }
    ~Served()
    {
        nSharedObject::Release(cache);
        nSharedObject::Release(net);
    }
};

// Loads every path through the network driver and its cache on each
// iteration; the rate is kept for the plain transfer to compare with.
void LoadThroughNetFs(benchmark::State& state, const std::vector<std::string>& paths, double& rate)
{
    Served served;
    if (!served.Open())
    {
        state.SkipWithError("file server unavailable");
        return;
    }
    nArray<char> bytes;
    int64_t total = 0;
    const int before = served.server.Requests();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        for (const std::string& path : paths)
        {
            served.cache->LoadFile(path.c_str(), bytes);
            total += int64_t(bytes.GetCount());
        }
    }
    rate = double(total) / Seconds(start);
    state.SetBytesProcessed(total);
    state.counters["round_trips_per_file"] =
        double(served.server.Requests() - before) / double(state.iterations() * paths.size());
}

void NetFsSmallFiles(benchmark::State& state)
{
    std::vector<std::string> paths;
    for (int i = 0; i < kSmallFiles; ++i)
        paths.push_back("small/" + std::to_string(i));
    LoadThroughNetFs(state, paths, s_netFsRate[0]);
}

void NetFsLargeFile(benchmark::State& state)
{
    LoadThroughNetFs(state, {"large.bin"}, s_netFsRate[1]);
}

// The same bytes pushed as reliable packets of the cache's window size, with
// no request protocol in between.
void PlainEnet(benchmark::State& state, size_t fileSize, int files, double netFsRate)
{
    nettest::RecordingEnd sender;
    nettest::RecordingEnd receiver;
    if (!sender.StartServer("127.0.0.1", 0) || !receiver.Connect("127.0.0.1", sender.GetHostPort()) ||
        !nettest::PumpUntil({&sender, &receiver}, [&] { return sender.connections == 1 && receiver.connections == 1; }))
    {
        state.SkipWithError("loopback unavailable");
        return;
    }
    const std::string payload = Bytes(fileSize, 1);
    const size_t window = Bv::IO::Cache::kBufferSize;
    int64_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        size_t expected = 0;
        for (int f = 0; f < files; ++f)
        {
            for (size_t at = 0; at < payload.size(); at += window)
            {
                const size_t n = std::min(window, payload.size() - at);
                sender.SendRaw(sender.lastPeer, payload.data() + at, uint32_t(n));
                ++expected;
            }
        }
        // Serviced as tightly as the file server is, so neither side of the
        // comparison waits on a nap.
        for (int pass = 0; pass < 1000000 && receiver.messages.size() < expected; ++pass)
        {
            sender.Service();
            receiver.Service();
            sched_yield();
        }
        for (const std::string& m : receiver.messages)
            total += int64_t(m.size());
        receiver.messages.clear();
    }
    const double rate = double(total) / Seconds(start);
    state.SetBytesProcessed(total);
    if (netFsRate > 0.0 && rate > 0.0)
        state.counters["netfs_throughput_ratio"] = netFsRate / rate;
}

void PlainEnetSmallFiles(benchmark::State& state)
{
    PlainEnet(state, kSmallSize, kSmallFiles, s_netFsRate[0]);
}

void PlainEnetLargeFile(benchmark::State& state)
{
    PlainEnet(state, kLargeSize, 1, s_netFsRate[1]);
}

} // namespace

BENCHMARK(NetFsSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainEnetSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NetFsLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainEnetLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime();
