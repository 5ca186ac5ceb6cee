// One native called from a script loop: a toolkit native (a reference, two
// floats, a float result) against a plain Squirrel native closure that does
// the same reads by hand. Both run in one engine VM, in alternating rounds,
// and the ratio ours / plain is reported.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <squirrel.h>

#include "BenchSupport.h"
#include "script/NativeBinding.h"
#include "script/NativeCallContext.h"
#include "script/ZedezivVM.h"
#include "script/base/ObjectType.h"
#include "script/nCObject.h"

namespace {

constexpr int kCallsPerRun = 100000;

struct Body
{
    float mass = 2.0f;
};

SQInteger ToolkitNative(HSQUIRRELVM vm)
{
    NativeCallContext ctx(vm);
    Body* body = nullptr;
    float a = 0.0f;
    float b = 0.0f;
    if (!ctx.Ref(1, objectTypeItem, body) || !ctx.Float(2, a) || !ctx.Float(3, b))
        return ctx.Fail();
    return ctx.ReturnFloat(body->mass * a + b);
}

// The same work written straight against the Squirrel API.
SQInteger PlainNative(HSQUIRRELVM vm)
{
    SQUserPointer record = nullptr;
    if (SQ_FAILED(sq_getinstanceup(vm, 2, &record, const_cast<NativeClassDescriptor*>(&g_cobjectClass))) || !record)
        return sq_throwerror(vm, "bad reference");
    Body* body = static_cast<Body*>(static_cast<nCObject*>(record)->GetObject());
    SQFloat a = 0.0f;
    SQFloat b = 0.0f;
    sq_getfloat(vm, 3, &a);
    sq_getfloat(vm, 4, &b);
    sq_pushfloat(vm, body->mass * a + b);
    return 1;
}

struct Session
{
    Session()
    {
        vm = new ZedezivVM;
        vm->AddRef();
        vm->Open();
        HSQUIRRELVM v = vm->GetSquirrelVM();
        RegisterNativeFunction(v, ToolkitNative, "Ours", ".xff");
        RegisterNativeFunction(v, PlainNative, "Plain", ".xff");
        vm->SetSlot("body", nScriptValue(&body, objectTypeItem), nullptr);
        const std::string loops = "function RunOurs(n) { local s = 0.0; for (local i = 0; i < n; ++i) s += Ours(body, 1.5, 2.5); return s; }\n"
                                  "function RunPlain(n) { local s = 0.0; for (local i = 0; i < n; ++i) s += Plain(body, 1.5, 2.5); return s; }\n";
        vm->ExecuteBuffer(loops.c_str(), int32_t(loops.size()), nullptr, "bench");
    }
    ~Session()
    {
        vm->Close();
        vm->Release();
    }
    double Run(const char* function)
    {
        const auto start = std::chrono::steady_clock::now();
        vm->BeginCall(function, nullptr, nullptr);
        vm->PushArg(nScriptValue(kCallsPerRun));
        nScriptValue result;
        vm->Call(&result);
        benchmark::DoNotOptimize(result.GetVariant());
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    ZedezivVM* vm = nullptr;
    Body body;
};

Session& Shared()
{
    static Session session;
    return session;
}

void ToolkitNativeLoop(benchmark::State& state)
{
    for (auto _ : state)
        Shared().Run("RunOurs");
    // Alternating rounds, each starting with the other side, so a busy
    // machine slows both alike; the median ratio counts.
    const zzbench::RoundsResult result =
        zzbench::AlternateRounds(21, [] { return Shared().Run("RunOurs"); }, [] { return Shared().Run("RunPlain"); });
    state.counters["ratio"] = result.ratio;
    state.SetItemsProcessed(int64_t(state.iterations()) * kCallsPerRun);
}

void PlainNativeLoop(benchmark::State& state)
{
    for (auto _ : state)
        Shared().Run("RunPlain");
    state.SetItemsProcessed(int64_t(state.iterations()) * kCallsPerRun);
}

} // namespace

BENCHMARK(ToolkitNativeLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainNativeLoop)->Unit(benchmark::kMillisecond);
