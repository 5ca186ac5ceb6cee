// HTTP requests through a script VM's queue (the queue's transfer thread,
// reported through HttpUpdate's path: Post, then Update until reported)
// against plain libcurl on one handle, both against a loopback server of our
// own that keeps connections alive. The two sides run in alternating rounds;
// "ratio" is the median of our time / libcurl's. Goals: a 50 MB answer at
// most 1.1x; 1,000 posts of 1 KB at most 1.5x.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "../tests/support/LoopbackHttpServer.h"
#include "BenchSupport.h"
#include "script/HttpHandler.h"
#include "script/HttpRequestQueue.h"

namespace {

using Clock = std::chrono::steady_clock;
using zztest::LoopbackHttpServer;

class CountingHandler : public Bv::Http::Handler
{
public:
    void OnRequestComplete(int32_t, const std::string* response) override
    {
        ++done;
        bytes += response ? response->size() : 0;
    }
    void OnRequestError(int32_t) override
    {
        ++done;
        ++failed;
    }
    int done = 0;
    int failed = 0;
    size_t bytes = 0;
};

size_t Collect(char* data, size_t size, size_t count, void* out)
{
    std::vector<char>& answer = *static_cast<std::vector<char>*>(out);
    answer.insert(answer.end(), data, data + size * count);
    return size * count;
}

// Untimed: the server's answers for one side's round.
void ScriptAnswers(LoopbackHttpServer& server, int count, const std::string& answer)
{
    for (int i = 0; i < count; ++i)
        server.Script({LoopbackHttpServer::Answer::Kind::Reply, 200, answer});
}

// Posts count requests of body to the server through the queue, updating
// until all are reported, as a script calling HttpUpdate would. The queue
// lives across rounds, as a VM's does.
double Ours(LoopbackHttpServer& server, HttpRequestQueue& queue, CountingHandler& handler, int count,
            const std::string& body, const std::string& answer)
{
    ScriptAnswers(server, count, answer);
    const std::string url = server.Url();
    handler.done = 0;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i)
        queue.Post(url.c_str(), body.data(), body.size());
    while (handler.done < count)
    {
        queue.Update();
        std::this_thread::yield();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same requests one after the other on one handle, each answer
// collected into a vector of its own.
double Theirs(LoopbackHttpServer& server, CURL* curl, int count, const std::string& body, const std::string& answer,
              size_t& bytes)
{
    ScriptAnswers(server, count, answer);
    const std::string url = server.Url();
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i)
    {
        std::vector<char> out;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out);
        curl_easy_perform(curl);
        bytes += out.size();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Run(benchmark::State& state, int rounds, int count, const std::string& body, const std::string& answer)
{
    LoopbackHttpServer server;
    CountingHandler handler;
    HttpRequestQueue queue(&handler);
    CURL* curl = curl_easy_init();
    size_t theirBytes = 0;
    zzbench::RoundsResult result;
    for (auto _ : state)
        result = zzbench::AlternateRounds(
            rounds, [&] { return Ours(server, queue, handler, count, body, answer); },
            [&] { return Theirs(server, curl, count, body, answer, theirBytes); });
    curl_easy_cleanup(curl);
    if (handler.failed != 0 || handler.bytes != theirBytes)
        state.SkipWithError("the two sides did not receive the same answers");
    state.counters["ratio"] = result.ratio;
    state.counters["ours_ms"] = result.ours * 1e3;
    state.counters["theirs_ms"] = result.theirs * 1e3;
    state.counters["connections"] = server.GetConnectionCount();
}

void BM_LargeAnswer(benchmark::State& state)
{
    Run(state, 7, 1, "q", std::string(50 << 20, 'a'));
}
BENCHMARK(BM_LargeAnswer)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ManySmallPosts(benchmark::State& state)
{
    Run(state, 7, 1000, std::string(1024, 'p'), "ok");
}
BENCHMARK(BM_ManySmallPosts)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
