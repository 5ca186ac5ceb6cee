// Natives called from script loops, each pair in one engine VM in
// alternating rounds, the median ratio reported:
//   - a hand-written toolkit native (a reference, two floats, a float
//     result) against a plain Squirrel native closure doing the same reads;
//   - the same native as a plain function through the adapter, against the
//     hand-written one (goal <= 1.05) and the plain closure (goal <= 1.3);
//   - a native returning 1,000 item references, against a closure building
//     the same array of 1,000 instances of a small declared class straight
//     through the Squirrel API (goal <= 1.5).
// And the time to open and close a VM carrying the whole script API.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <squirrel.h>

#include "BenchSupport.h"
#include "scene/nMItem.h"
#include "script/EngineKinds.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/NativeFunction.h"
#include "ScriptBenchSupport.h"
#include "script/ZedezivVM.h"
#include "script/api/ScriptApi.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"

namespace {

constexpr int kCallsPerRun = 100000;
constexpr int kListLength = 1000;
constexpr int kListsPerRun = 100;
constexpr int kRounds = 21;
// The adapter's goal is close to 1: more rounds steady the median.
constexpr int kCloseRounds = 41;

// An item without a part: all a reference needs, and a value to read.
class BenchItem : public nMItem
{
public:
    nItem* GetItem() override { return nullptr; }
    float mass = 2.0f;
};

float MassOf(nMItem& item)
{
    return static_cast<BenchItem&>(item).mass;
}

// Today's hand-written form.
SQInteger ToolkitNative(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    nMItem* item = nullptr;
    float a = 0.0f;
    float b = 0.0f;
    if (!ctx.Ref(1, objectTypeItem, item) || !ctx.Float(2, a) || !ctx.Float(3, b))
        return ctx.Fail();
    return ctx.ReturnFloat(MassOf(*item) * a + b);
}

// The same native as a plain function.
float AdaptedNative(nMItem& item, float a, float b)
{
    return MassOf(item) * a + b;
}

// The same work written straight against the Squirrel API.
SQInteger PlainNative(HSQUIRRELVM vm)
{
    SQUserPointer record = nullptr;
    if (SQ_FAILED(sq_getinstanceup(vm, 2, &record, const_cast<NativeClassDescriptor*>(&g_cobjectClass))) || !record)
        return sq_throwerror(vm, "bad reference");
    nMItem* item = static_cast<nMItem*>(static_cast<nCObject*>(record)->GetObject());
    SQFloat a = 0.0f;
    SQFloat b = 0.0f;
    sq_getfloat(vm, 3, &a);
    sq_getfloat(vm, 4, &b);
    sq_pushfloat(vm, MassOf(*item) * a + b);
    return 1;
}

// The items every list names.
std::vector<std::unique_ptr<BenchItem>>& ListedItems()
{
    static std::vector<std::unique_ptr<BenchItem>> items = [] {
        std::vector<std::unique_ptr<BenchItem>> made;
        for (int i = 0; i < kListLength; ++i)
            made.push_back(std::make_unique<BenchItem>());
        return made;
    }();
    return items;
}

// As a family native gathers its list: a fresh vector per call.
NativeRefList<objectTypeItem> ItemList()
{
    NativeRefList<objectTypeItem> list;
    list.objects.reserve(ListedItems().size());
    for (const std::unique_ptr<BenchItem>& item : ListedItems())
        list.objects.push_back(item.get());
    return list;
}

// The plain side's class, declared once and held.
HSQOBJECT g_plainRefClass;

SQInteger PlainList(HSQUIRRELVM vm)
{
    sq_pushobject(vm, g_plainRefClass);
    sq_newarray(vm, 0);
    for (const std::unique_ptr<BenchItem>& item : ListedItems())
    {
        if (SQ_FAILED(sq_createinstance(vm, -2)))
            return sq_throwerror(vm, "could not create instance");
        sq_setinstanceup(vm, -1, static_cast<nMItem*>(item.get()));
        sq_arrayappend(vm, -2);
    }
    sq_remove(vm, -2);
    return 1;
}

void DeclarePlainRefClass(HSQUIRRELVM vm)
{
    sq_pushroottable(vm);
    sq_pushstring(vm, "PlainRef", -1);
    sq_newclass(vm, SQFalse);
    sq_getstackobj(vm, -1, &g_plainRefClass);
    sq_addref(vm, &g_plainRefClass);
    sq_newslot(vm, -3, SQFalse);
    sq_pop(vm, 1);
}

const NativeFunctionRow kAdaptedRows[] = {
    Native<AdaptedNative>("Adapted", ".xff"),
    Native<ItemList>("ItemList", "."),
};

struct Session
{
    Session()
    {
        vm = new ZedezivVM;
        vm->AddRef();
        vm->Open(WholeScriptApi());
        HSQUIRRELVM v = vm->GetSquirrelVM();
        RegisterNativeFunction(v, ToolkitNative, "Ours", ".xff");
        RegisterNativeFunction(v, PlainNative, "Plain", ".xff");
        RegisterNatives(v, kAdaptedRows);
        DeclarePlainRefClass(v);
        RegisterNativeFunction(v, PlainList, "PlainList", ".");
        vm->SetSlot("body", nScriptValue(static_cast<nMItem*>(&body), objectTypeItem), nullptr);
        const std::string loops =
            "function RunOurs(n) { local s = 0.0; for (local i = 0; i < n; ++i) s += Ours(body, 1.5, 2.5); return s; }\n"
            "function RunPlain(n) { local s = 0.0; for (local i = 0; i < n; ++i) s += Plain(body, 1.5, 2.5); return s; }\n"
            "function RunAdapted(n) { local s = 0.0; for (local i = 0; i < n; ++i) s += Adapted(body, 1.5, 2.5); "
            "return s; }\n"
            "function RunItemList(n) { local c = 0; for (local i = 0; i < n; ++i) c += ItemList().len(); return c; }\n"
            "function RunPlainList(n) { local c = 0; for (local i = 0; i < n; ++i) c += PlainList().len(); return c; }\n";
        vm->ExecuteBuffer(loops.c_str(), int32_t(loops.size()), nullptr, "bench");
    }
    ~Session()
    {
        sq_release(vm->GetSquirrelVM(), &g_plainRefClass);
        vm->Close();
        vm->Release();
    }
    double Run(const char* function, int count)
    {
        return zzbench::TimeScriptLoop(vm, function, count);
    }
    ZedezivVM* vm = nullptr;
    BenchItem body;
};

Session& Shared()
{
    static Session session;
    return session;
}

// The last rounds of each pair, for the summary after the table.
struct PairSummary
{
    double goal;
    zzbench::RoundsResult result;
    double units;     // calls or lists per round
    const char* unit; // "call" or "list"
};
std::map<std::string, PairSummary> g_pairs;

// Times ours under the benchmark, then alternating rounds against theirs.
// Alternating rounds, each starting with the other side, so a busy machine
// slows both alike; the median ratio counts.
void ComparePair(benchmark::State& state, const char* label, double goal, const char* ours, const char* theirs,
                 int count, int rounds, const char* unit = "call")
{
    for (auto _ : state)
        Shared().Run(ours, count);
    const zzbench::RoundsResult result = zzbench::AlternateRounds(
        rounds, [&] { return Shared().Run(ours, count); }, [&] { return Shared().Run(theirs, count); });
    state.counters["ratio"] = result.ratio;
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    g_pairs[label] = {goal, result, double(count), unit};
}

void ToolkitNativeLoop(benchmark::State& state)
{
    ComparePair(state, "hand-written toolkit native / plain closure", 0.0, "RunOurs", "RunPlain", kCallsPerRun,
                kRounds);
}

void PlainNativeLoop(benchmark::State& state)
{
    for (auto _ : state)
        Shared().Run("RunPlain", kCallsPerRun);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCallsPerRun);
}

void AdaptedVsHandWritten(benchmark::State& state)
{
    ComparePair(state, "adapted native / hand-written native", 1.05, "RunAdapted", "RunOurs", kCallsPerRun,
                kCloseRounds);
}

void AdaptedVsPlain(benchmark::State& state)
{
    ComparePair(state, "adapted native / plain closure", 1.3, "RunAdapted", "RunPlain", kCallsPerRun, kRounds);
}

void ReferenceListVsPlainArray(benchmark::State& state)
{
    ComparePair(state, "1,000 item references / 1,000 plain instances", 1.5, "RunItemList", "RunPlainList",
                kListsPerRun, kRounds, "list");
    state.SetItemsProcessed(int64_t(state.iterations()) * kListsPerRun * kListLength);
}

// A VM carrying every family and class of the script API, opened and
// closed; "open_us" and "close_us" split the two.
void OpenFullApiVM(benchmark::State& state)
{
    zzbench::SilentLog log;
    double openNs = 0.0;
    double closeNs = 0.0;
    const nScriptApi api = WholeScriptApi();
    for (auto _ : state)
    {
        ZedezivVM* vm = new ZedezivVM;
        vm->AddRef();
        const auto start = std::chrono::steady_clock::now();
        const bool opened = vm->Open(api);
        const auto open = std::chrono::steady_clock::now();
        vm->Close();
        const auto closed = std::chrono::steady_clock::now();
        vm->Release();
        if (!opened)
        {
            state.SkipWithError("the VM did not open");
            break;
        }
        openNs += std::chrono::duration<double, std::nano>(open - start).count();
        closeNs += std::chrono::duration<double, std::nano>(closed - open).count();
    }
    const double runs = state.iterations() > 0 ? double(state.iterations()) : 1.0;
    state.counters["open_us"] = openNs / runs / 1000.0;
    state.counters["close_us"] = closeNs / runs / 1000.0;
}

void PrintSummary()
{
    std::printf("\nMedians of alternating rounds (ratio ours / theirs, below 1: ours is faster):\n");
    for (const auto& [label, pair] : g_pairs)
    {
        const double perOurs = pair.result.ours / pair.units;
        const double perTheirs = pair.result.theirs / pair.units;
        if (pair.goal > 0.0)
            std::printf("  %s: %.3fx (goal <= %.2fx; %.1f ns vs %.1f ns per %s)\n", label.c_str(), pair.result.ratio,
                        pair.goal, perOurs, perTheirs, pair.unit);
        else
            std::printf("  %s: %.3fx (%.1f ns vs %.1f ns per %s)\n", label.c_str(), pair.result.ratio, perOurs,
                        perTheirs, pair.unit);
    }
}

} // namespace

BENCHMARK(ToolkitNativeLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainNativeLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(AdaptedVsHandWritten)->Unit(benchmark::kMillisecond);
BENCHMARK(AdaptedVsPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(ReferenceListVsPlainArray)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenFullApiVM)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
