// A script loop run under the debugger's per-event rule with 1,000
// breakpoints elsewhere (other files, on the very lines the loop runs)
// against the same loop with one breakpoint elsewhere; both also against
// the loop in a plain Squirrel VM without the debug hook. Rounds alternate
// so a busy machine slows every side alike; medians. The goal is the
// "ratio" counter (1,000 / one) at most 1.1.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <squirrel.h>

#include "script/ZedezivVM.h"
#include "script/ZedezivVMDebugger.h"

namespace {

const char* const kLoop =
    "function Loop(n) {\n"
    "    local sum = 0;\n"
    "    for (local i = 0; i < n; i++)\n"
    "        sum += i;\n"
    "    return sum;\n"
    "}\n";
constexpr int kIterations = 20000;
constexpr int kLines = 10;
constexpr int kOtherFiles = 100;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The editor link's hook without the link: every event runs the rule; no
// breakpoint is ever hit, so nothing holds.
class RuleHooks : public nScriptVM::EventHookTable
{
public:
    explicit RuleHooks(nScriptDebugger& debugger) : m_debugger(debugger) {}
    void OnDebugHook(int32_t, const char* source, int32_t line, const char*) override
    {
        if (m_debugger.OnEvent(source, line))
            m_debugger.Resume();
    }
    void OnVMKilled(const char*) override {}
    void OnCompilerError(const char*, const char*, int32_t) override {}
    void OnRuntimeException(const char*) override {}

private:
    nScriptDebugger& m_debugger;
};

// One engine VM under the debugger with the given breakpoints.
struct Debugged
{
    explicit Debugged(int breakpoints)
    {
        vm = new ZedezivVM;
        vm->AddRef();
        vm->Open();
        debugger.Attach(vm);
        vm->SetEventHooks(new RuleHooks(debugger), true);
        vm->ExecuteBuffer(kLoop, -1, nullptr, "loop.nut");
        for (int i = 0; i < breakpoints; ++i)
        {
            const std::string source = "other" + std::to_string(i % kOtherFiles) + ".nut";
            debugger.AddBreakpoint(source.c_str(), 1 + (i / kOtherFiles) % kLines);
        }
    }
    ~Debugged()
    {
        vm->SetEventHooks(nullptr, false);
        vm->Close();
        vm->Release();
    }
    double Run()
    {
        const auto start = std::chrono::steady_clock::now();
        vm->BeginCall("Loop", nullptr, nullptr);
        vm->PushArg(nScriptValue(kIterations));
        vm->Call(nullptr);
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    ZedezivVM* vm = nullptr;
    ZedezivVMDebugger debugger;
};

// The same loop in a bare Squirrel VM: no hook, no debug information.
struct Plain
{
    Plain()
    {
        vm = sq_open(1024);
        sq_compilebuffer(vm, kLoop, SQInteger(std::char_traits<char>::length(kLoop)), "loop.nut", SQFalse);
        sq_pushroottable(vm);
        sq_call(vm, 1, SQFalse, SQFalse);
        sq_pop(vm, 1);
    }
    ~Plain() { sq_close(vm); }
    double Run()
    {
        const auto start = std::chrono::steady_clock::now();
        const SQInteger top = sq_gettop(vm);
        sq_pushroottable(vm);
        sq_pushstring(vm, "Loop", -1);
        sq_get(vm, -2);
        sq_pushroottable(vm);
        sq_pushinteger(vm, kIterations);
        sq_call(vm, 2, SQFalse, SQFalse);
        sq_settop(vm, top);
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    HSQUIRRELVM vm;
};

void Breakpoints(benchmark::State& state)
{
    Debugged one(1);
    Debugged thousand(1000);
    Plain plain;
    for (auto _ : state)
        thousand.Run();
    std::vector<double> ones;
    std::vector<double> thousands;
    std::vector<double> plains;
    for (int round = 0; round < 31; ++round)
    {
        ones.push_back(one.Run());
        thousands.push_back(thousand.Run());
        plains.push_back(plain.Run());
    }
    const double oneTime = Median(ones);
    const double plainTime = Median(plains);
    state.counters["ratio"] = oneTime > 0.0 ? Median(thousands) / oneTime : 0.0;
    state.counters["one_vs_plain"] = plainTime > 0.0 ? oneTime / plainTime : 0.0;
    state.counters["thousand_vs_plain"] = plainTime > 0.0 ? Median(thousands) / plainTime : 0.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kIterations);
}

} // namespace

BENCHMARK(Breakpoints)->Unit(benchmark::kMillisecond);
