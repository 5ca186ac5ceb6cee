/*
 * Drives the script HTTP natives against a loopback server whose answers are scripted in order.
 * HttpPost queues a request and returns its id, and HttpUpdate advances the queue and calls the
 * script's OnHttpRequestComplete or OnHttpRequestError, which the recorder turns into lines of
 * reports. HttpStage pairs a server with a harness, and UpdateUntil polls updates until enough
 * reports arrive. ScopedLimits lowers CurlPOSTWorker's shared limits for one test and restores
 * them. The last test drives HttpRequestQueue directly with a C++ handler in place of the script.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "../../support/LoopbackHttpServer.h"
#include "../../support/NativeTestSupport.h"
#include "../../support/RunBounded.h"
#include "../../support/ScriptHarness.h"
#include "../../support/UnansweredPort.h"
#include "script/CurlPOSTWorker.h"
#include "script/HttpRequestQueue.h"

using zztest::LoopbackHttpServer;
using zztest::ScriptHarness;
using Answer = LoopbackHttpServer::Answer;

namespace {

// Callbacks that record each report as a line of the root table's "reports".
const char* kRecorder =
    "reports <- [];"
    "function OnHttpRequestComplete(id, text) {"
    "  reports.append(\"ok \" + id + \" \" + (text == null ? \"null\" : text.len() + \":\" + text)); }"
    "function OnHttpRequestError(id) { reports.append(\"error \" + id); }"
    "function Reports() { local s = \"\"; foreach (r in reports) s += r + \";\"; return s; }";

// Lowered bounds for one test, put back after it.
struct ScopedLimits
{
    // GetLimits returns a reference to one object reached without an instance, so it is copied on
    // entry and written back on exit; otherwise a lowered bound would carry into later tests.
    ScopedLimits() : saved(CurlPOSTWorker::GetLimits()) {}
    ~ScopedLimits() { CurlPOSTWorker::GetLimits() = saved; }
    CurlPOSTWorker::Limits saved;
};

struct HttpStage
{
    // The recorder is installed before any post, so every report finds its callbacks. The harness
    // is declared after the server, so it is destroyed first.
    HttpStage() { h.Run(kRecorder); }

    // Updates until the script has seen count reports (or a generous bound
    // passes, which fails the test).
    bool UpdateUntil(size_t count)
    {
        // 3000 rounds with a 5 ms sleep bound the wait at about 15 s plus the update time.
        for (int i = 0; i < 3000; ++i)
        {
            h.Run("HttpUpdate();");
            // The length comes back as text and is parsed; reaching count returns at once, and
            // extra reports also count.
            if (std::stoul(h.Eval("reports.len()")) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "no report after the bound: " << h.Eval("Reports()");
        return false;
    }
    // The data is spliced in as a script expression, so it must carry its own quotes; the default
    // sends the one-letter string d. The id is parsed from the script's printed result.
    int Post(const std::string& url, const std::string& data = "\"d\"")
    {
        return std::stoi(h.Eval("HttpPost(\"" + url + "\", " + data + ")"));
    }

    LoopbackHttpServer server;
    ScriptHarness h;
};

TEST(HttpNatives, RequestsRunInPostingOrderOnlyThroughUpdates)
{
    HttpStage s;
    s.server.Script({Answer::Kind::Reply, 200, "first"});
    s.server.Script({Answer::Kind::Reply, 200, "second"});
    const int a = s.Post(s.server.Url("/a"), "\"one\"");
    const int b = s.Post(s.server.Url("/b"), "\"two\"");
    // Ids are handed out one after another, one per post.
    EXPECT_EQ(b, a + 1);
    // Nothing is sent until a script updates.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A 100 ms pause with no connection shows that posting alone sends nothing.
    EXPECT_EQ(s.server.GetConnectionCount(), 0);
    ASSERT_TRUE(s.UpdateUntil(2));
    // Each line holds the id, the text's length and the text: "first" has 5 characters and
    // "second" has 6.
    EXPECT_EQ(s.h.Eval("Reports()"), "ok " + std::to_string(a) + " 5:first;ok " + std::to_string(b) + " 6:second;");
    const auto requests = s.server.GetRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/a");
    EXPECT_EQ(requests[0].body, "one");
    EXPECT_EQ(requests[1].body, "two");
    // One VM's requests to one server share a kept-alive connection.
    EXPECT_EQ(s.server.GetConnectionCount(), 1);
}

TEST(HttpNatives, AnswersOfEveryStatusAndZeroBytesArrive)
{
    HttpStage s;
    s.server.Script({Answer::Kind::Reply, 200, ""});
    s.server.Script({Answer::Kind::Reply, 500, "oops"});
    // The length-taking constructor keeps the embedded zero; a plain literal would stop at it.
    s.server.Script({Answer::Kind::Reply, 200, std::string("a\0b", 3)});
    // The script literal escapes a zero byte, which must reach the server inside the body.
    const int first = s.Post(s.server.Url(), "\"x\\x00y\"");
    s.Post(s.server.Url());
    s.Post(s.server.Url());
    ASSERT_TRUE(s.UpdateUntil(3));
    const std::string id = std::to_string(first);
    // An empty 200 answer still reports, with length 0. A 500 answer arrives as a completion
    // carrying its body, not as an error.
    EXPECT_EQ(s.h.Eval("reports[0]"), "ok " + id + " 0:");
    EXPECT_EQ(s.h.Eval("reports[1]"), "ok " + std::to_string(first + 1) + " 4:oops");
    // Three bytes, the zero among them.
    EXPECT_EQ(s.h.Eval("reports[2].slice(0, reports[2].find(\":\"))"), "ok " + std::to_string(first + 2) + " 3");
    ASSERT_GE(s.server.GetRequestCount(), 1u);
    EXPECT_EQ(s.server.GetRequests()[0].body, std::string("x\0y", 3));
}

TEST(HttpNatives, FailuresReportErrors)
{
    HttpStage s;
    // A port from FreePort, on which no server is started here.
    const std::string refused = "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::FreePort()) + "/";
    const int a = s.Post(refused);
    // An out-of-range port, text that is no URL and non-HTTP schemes still get ids at posting, and
    // each one ends in an error report.
    const int b = s.Post("http://127.0.0.1:99999999/");
    const int c = s.Post("not a url");
    const int d = s.Post("file:///etc/passwd");
    const int e = s.Post("gopher://127.0.0.1/");
    ASSERT_TRUE(s.UpdateUntil(5));
    std::string expected;
    for (int id : {a, b, c, d, e})
        expected += "error " + std::to_string(id) + ";";
    // Errors arrive in posting order, one per request.
    EXPECT_EQ(s.h.Eval("Reports()"), expected);
}

TEST(HttpNatives, OversizedAndStalledAnswersFail)
{
    ScopedLimits limits;
    // A 100000-byte cap and a one-second low-speed window make the flood and the stall fail
    // quickly.
    CurlPOSTWorker::GetLimits().maxResponseBytes = 100000;
    CurlPOSTWorker::GetLimits().lowSpeedSeconds = 1;
    HttpStage s;
    s.server.Script({Answer::Kind::Flood, 200, ""});
    s.server.Script({Answer::Kind::Stall, 200, ""});
    // Exactly at the cap: this answer succeeds, so a body of the cap's size is allowed.
    s.server.Script({Answer::Kind::Reply, 200, std::string(100000, 'y')});
    const int flood = s.Post(s.server.Url());
    const int stall = s.Post(s.server.Url());
    const int exact = s.Post(s.server.Url());
    ASSERT_TRUE(s.UpdateUntil(3));
    EXPECT_EQ(s.h.Eval("reports[0]"), "error " + std::to_string(flood));
    EXPECT_EQ(s.h.Eval("reports[1]"), "error " + std::to_string(stall));
    // The third report begins with ok and carries the length 100000; exact is streamed only into
    // the failure message.
    EXPECT_EQ(s.h.Eval("reports[2].slice(0, 12 + reports[2].find(\" \"))").substr(0, 3), "ok ");
    EXPECT_EQ(s.h.Eval("reports[2].find(\"100000:\") != null"), "true") << exact;
}

// A port whose connections are never made: nothing refuses, nothing answers.
// The low-speed bound (30 s) and libcurl's own connect limit (300 s) lie
// beyond the wait's bound, so only the connect time-out can end the request
// in time; the queue then goes on with the next one.
TEST(HttpNatives, AnUnansweredPortFailsAtTheConnectTimeOut)
{
    ScopedLimits limits;
    // A 300 ms connect bound, far inside UpdateUntil's wait.
    CurlPOSTWorker::GetLimits().connectTimeoutMs = 300;
    zztest::UnansweredPort silent;
    ASSERT_NE(silent.GetPort(), 0);
    // The port must drop connection attempts rather than refuse them, or a refusal would end the
    // request before the time-out is reached.
    ASSERT_TRUE(silent.DropsConnections());
    HttpStage s;
    s.server.Script({Answer::Kind::Reply, 200, "after"});
    const int stuck = s.Post("http://127.0.0.1:" + std::to_string(silent.GetPort()) + "/");
    const int after = s.Post(s.server.Url());
    ASSERT_TRUE(s.UpdateUntil(2));
    // The stuck request's error comes first and only then does the next one answer, so requests
    // run one at a time in posting order.
    EXPECT_EQ(s.h.Eval("Reports()"), "error " + std::to_string(stuck) + ";ok " + std::to_string(after) + " 5:after;");
}

TEST(HttpNatives, CallbacksThatUpdateAndPostAreReportedOnce)
{
    HttpStage s;
    // The replaced callback updates twice from inside itself and posts once. Each request must
    // still be reported exactly once, and the new post takes the id after b.
    ASSERT_TRUE(s.h.Run(
        "posted <- -1;"
        "function OnHttpRequestComplete(id, text) {"
        "  reports.append(\"ok \" + id + \" \" + text);"
        "  HttpUpdate(); HttpUpdate();"
        "  if (posted < 0) posted = HttpPost(\"" + s.server.Url("/again") + "\", \"z\"); }"));
    s.server.Script({Answer::Kind::Reply, 200, "one"});
    s.server.Script({Answer::Kind::Reply, 200, "two"});
    s.server.Script({Answer::Kind::Reply, 200, "three"});
    const int a = s.Post(s.server.Url("/1"));
    const int b = s.Post(s.server.Url("/2"));
    ASSERT_TRUE(s.UpdateUntil(3));
    const int posted = std::stoi(s.h.Eval("posted"));
    EXPECT_EQ(posted, b + 1);
    EXPECT_EQ(s.h.Eval("Reports()"), "ok " + std::to_string(a) + " one;ok " + std::to_string(b) + " two;ok " +
                                          std::to_string(posted) + " three;");
    // Nothing more is reported later.
    for (int i = 0; i < 10; ++i)
        s.h.Run("HttpUpdate();");
    EXPECT_EQ(s.h.Eval("reports.len()"), "3");
    EXPECT_EQ(s.server.GetRequestCount(), 3u);
}

TEST(HttpNatives, WithoutACallbackAReportIsDroppedAndTheQueueMovesOn)
{
    HttpStage s;
    // With the completion callback gone, the successful answer produces no report; only the
    // failing request's error is seen, yet the queue still reaches it.
    ASSERT_TRUE(s.h.Run("delete getroottable().OnHttpRequestComplete;"));
    s.server.Script({Answer::Kind::Reply, 200, "lost"});
    s.Post(s.server.Url());
    const int failing = s.Post("file:///etc/passwd");
    ASSERT_TRUE(s.UpdateUntil(1));
    EXPECT_EQ(s.h.Eval("Reports()"), "error " + std::to_string(failing) + ";");
}

TEST(HttpNatives, ClosingOrReregisteringMidRequestReturns)
{
    // The server is declared outside the harness's scope, so it outlives the VM and its queue.
    LoopbackHttpServer server;
    server.Script({Answer::Kind::Gated, 200, "late"});
    server.Script({Answer::Kind::Gated, 200, "late"});
    {
        ScriptHarness h;
        h.Run(kRecorder);
        h.Eval("HttpPost(\"" + server.Url() + "\", \"a\")");
        h.Eval("HttpPost(\"" + server.Url() + "\", \"b\")");
        // One update starts the first request; the second waits behind it.
        h.Run("HttpUpdate();");
        ASSERT_NE(h.vm->GetHttpQueue(), nullptr);
        EXPECT_TRUE(h.vm->GetHttpQueue()->HasRunning());
        // Waits up to about 10 s for the server to receive the first request.
        for (int i = 0; i < 2000 && server.GetRequestCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(server.GetRequestCount(), 1u);
        // A new queue replaces the old one, whose worker is stopped.
        RunBounded("re-registering", [&] { h.vm->RegisterEngineBindings(); });
        EXPECT_FALSE(h.vm->GetHttpQueue()->HasRunning());
        EXPECT_EQ(h.vm->GetHttpQueue()->GetPendingCount(), 0u);
        // The server still holds the first connection: this one waits on it.
        h.Eval("HttpPost(\"" + server.Url() + "\", \"c\")");
        h.Run("HttpUpdate();");
        EXPECT_TRUE(h.vm->GetHttpQueue()->HasRunning());
        // Closing must return while a request still runs, and it leaves the VM without a queue.
        RunBounded("closing", [&] { h.vm->Close(); });
        EXPECT_EQ(h.vm->GetHttpQueue(), nullptr);
    }
    // The gated answers are released only after the VM is gone, so no request could have finished
    // before the close.
    server.Open();
}

// Closing waits for no connect time-out: the transfer is stopped while it
// still tries to connect (the time-out here lies far beyond the bound).
TEST(HttpNatives, ClosingWhileConnectingReturns)
{
    ScopedLimits limits;
    // A one-hour connect bound, so only closing can end the transfer within RunBounded's bound.
    CurlPOSTWorker::GetLimits().connectTimeoutMs = 3600 * 1000;
    zztest::UnansweredPort silent;
    ASSERT_TRUE(silent.DropsConnections());
    ScriptHarness h;
    h.Run(kRecorder);
    h.Eval("HttpPost(\"http://127.0.0.1:" + std::to_string(silent.GetPort()) + "/\", \"a\")");
    h.Run("HttpUpdate();");
    ASSERT_TRUE(h.vm->GetHttpQueue()->HasRunning());
    // The 100 ms pause gives the worker time to begin connecting before the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RunBounded("closing while connecting", [&] { h.vm->Close(); });
    EXPECT_EQ(h.vm->GetHttpQueue(), nullptr);
}

} // namespace

namespace {

// Records completions and errors as lines; a completion without a response reads null.
class CountingHandler : public Bv::Http::Handler
{
public:
    void OnRequestComplete(int32_t id, const std::string* response) override
    {
        lines.push_back("ok " + std::to_string(id) + " " + (response ? *response : "null"));
    }
    void OnRequestError(int32_t id) override { lines.push_back("error " + std::to_string(id)); }
    std::vector<std::string> lines;
};

TEST(HttpRequestQueue, AWorkerCountsAsRunningUntilItsRequestReturns)
{
    LoopbackHttpServer server;
    server.Script({Answer::Kind::Gated, 200, "late"});
    CountingHandler handler;
    // The queue reports to the handler through this pointer; the handler is declared first, so it
    // outlives the queue.
    HttpRequestQueue queue(&handler);
    ASSERT_TRUE(queue.IsUsable());
    const std::string url = server.Url();
    // The body is empty, with length 0.
    const int32_t id = queue.Post(url.c_str(), "", 0);
    queue.Update();
    // Started, perhaps not yet scheduled: neither reported nor deleted.
    queue.Update();
    // Several updates without an answer neither report the request nor drop its worker.
    queue.Update();
    EXPECT_TRUE(queue.HasRunning());
    EXPECT_TRUE(handler.lines.empty());
    // Opening the gate releases the held answer.
    server.Open();
    // Polls for up to about 10 s, updating each round, until the handler records a line.
    for (int i = 0; i < 2000 && handler.lines.empty(); ++i)
    {
        queue.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(handler.lines, std::vector<std::string>({"ok " + std::to_string(id) + " late"}));
    // Once the report is delivered, the worker no longer counts as running.
    EXPECT_FALSE(queue.HasRunning());
}

} // namespace
