// HTTP requests through a script VM's queue (a worker thread per request,
// reported through HttpUpdate's path) against plain libcurl on one handle,
// both against a loopback server of our own. Each round runs ours, then
// theirs, and reports "ratio" = our time / libcurl's. Goals: a 50 MB answer
// at most 1.1x; 1,000 posts of 1 KB at most 1.5x (a thread per request).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "../tests/support/LoopbackHttpServer.h"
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
    void OnRequestError(int32_t) override { ++done; }
    int done = 0;
    size_t bytes = 0;
};

size_t Collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::vector<char>*>(out)->insert(static_cast<std::vector<char>*>(out)->end(), data,
                                                   data + size * count);
    return size * count;
}

// Posts count requests of body to the server through the queue, updating
// until all are reported, as a script calling HttpUpdate each frame would.
double Ours(LoopbackHttpServer& server, int count, const std::string& body)
{
    CountingHandler handler;
    HttpRequestQueue queue(&handler);
    const std::string url = server.Url();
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

double Theirs(LoopbackHttpServer& server, int count, const std::string& body)
{
    CURL* curl = curl_easy_init();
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
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    curl_easy_cleanup(curl);
    return seconds;
}

void Run(benchmark::State& state, int count, const std::string& body, const std::string& answer)
{
    LoopbackHttpServer server;
    double ours = 0.0, theirs = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < 2 * count; ++i)
            server.Script({LoopbackHttpServer::Answer::Kind::Reply, 200, answer});
        ours += Ours(server, count, body);
        theirs += Theirs(server, count, body);
    }
    state.counters["ratio"] = theirs > 0.0 ? ours / theirs : 0.0;
}

void BM_LargeAnswer(benchmark::State& state)
{
    Run(state, 1, "q", std::string(50 << 20, 'a'));
}
BENCHMARK(BM_LargeAnswer)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ManySmallPosts(benchmark::State& state)
{
    Run(state, 1000, std::string(1024, 'p'), "ok");
}
BENCHMARK(BM_ManySmallPosts)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
