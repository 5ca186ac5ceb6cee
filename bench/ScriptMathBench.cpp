// The maths classes from scripts: 1,000,000 vector additions and 1,000,000
// Matrix4 products through our classes against the same arithmetic on plain
// Squirrel tables of floats; and table-declared natives (Vector.Len2, MD5
// of a short text) against the same functions registered as bare native
// closures, without a parameter check (MD5 through the same digest helper). One engine VM, alternating rounds;
// the ratio ours / plain is reported (goals: arithmetic <= 1.0, natives
// <= 1.3).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <squirrel.h>

#include "script/NativeBinding.h"
#include "ScriptBenchSupport.h"
#include "script/ZedezivVM.h"
#include "script/api/ScriptApi.h"
#include "script/api/ServiceNatives.h"
#include "script/api/VectorClass.h"

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

SQFUNCTION RowNative(const NativeClassDescriptor& cls, const char* name)
{
    for (const NativeMethod* m = cls.methods; m->name; ++m)
    {
        if (std::string(m->name) == name)
            return m->native;
    }
    return nullptr;
}

// MD5 written straight against the Squirrel API: the table-declared
// native's work without its parameter check and context.
SQInteger BareMD5(HSQUIRRELVM vm)
{
    const SQChar* text = nullptr;
    if (SQ_FAILED(sq_getstring(vm, 2, &text)))
        return sq_throwerror(vm, "string expected");
    char hex[33];
    MD5HexOfText(text, hex);
    sq_pushstring(vm, hex, -1);
    return 1;
}

const char* kScripts = R"(
function VectorOurs(n) {
    local a = Vector(1.0, 2.0, 3.0); local b = Vector(0.5, 0.25, 0.125);
    for (local i = 0; i < n; ++i) a = a + b;
    return a.x;
}
function VectorPlain(n) {
    local a = {x = 1.0, y = 2.0, z = 3.0, w = 1.0}; local b = {x = 0.5, y = 0.25, z = 0.125, w = 1.0};
    for (local i = 0; i < n; ++i) a = {x = a.x + b.x, y = a.y + b.y, z = a.z + b.z, w = 1.0};
    return a.x;
}
function MatrixOurs(n) {
    local a = Matrix4(); local b = Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5, 0.25, 0.125, 1);
    for (local i = 0; i < n; ++i) a = a * b;
    return a.m03;
}
function Multiply(a, b) {
    local c = array(16, 0.0);
    for (local r = 0; r < 4; ++r)
        for (local k = 0; k < 4; ++k) {
            local x = a[r * 4 + k];
            c[r * 4] += x * b[k * 4]; c[r * 4 + 1] += x * b[k * 4 + 1];
            c[r * 4 + 2] += x * b[k * 4 + 2]; c[r * 4 + 3] += x * b[k * 4 + 3];
        }
    return c;
}
function MatrixPlain(n) {
    local a = [1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0];
    local b = [1.0, 0.0, 0.0, 0.5, 0.0, 1.0, 0.0, 0.25, 0.0, 0.0, 1.0, 0.125, 0.0, 0.0, 0.0, 1.0];
    for (local i = 0; i < n; ++i) a = Multiply(a, b);
    return a[3];
}
function Len2Ours(n) { local v = Vector(1, 2, 3); local s = 0.0; for (local i = 0; i < n; ++i) s += v.Len2(); return s; }
function Len2Plain(n) { local v = Vector(1, 2, 3); local s = 0.0; for (local i = 0; i < n; ++i) s += v.Len2Bare(); return s; }
function MD5Ours(n) { local s = null; for (local i = 0; i < n; ++i) s = MD5("short text"); return s; }
function MD5Plain(n) { local s = null; for (local i = 0; i < n; ++i) s = MD5Bare("short text"); return s; }
)";

struct Session
{
    Session()
    {
        vm = new ZedezivVM;
        vm->AddRef();
        vm->Open(WholeScriptApi());
        HSQUIRRELVM v = vm->GetSquirrelVM();
        // The same natives as bare closures: Len2 beside it in the class,
        // MD5 in the root table.
        sq_pushroottable(v);
        sq_pushstring(v, "Vector", -1);
        sq_get(v, -2);
        sq_pushstring(v, "Len2Bare", -1);
        sq_newclosure(v, RowNative(g_vectorScriptClass, "Len2"), 0);
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
        sq_pushstring(v, "MD5Bare", -1);
        sq_newclosure(v, BareMD5, 0);
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
        vm->ExecuteBuffer(kScripts, int32_t(std::char_traits<char>::length(kScripts)), nullptr, "bench");
    }
    ~Session()
    {
        vm->Close();
        vm->Release();
    }
    double Run(const std::string& function, int count)
    {
        return zzbench::TimeScriptLoop(vm, function.c_str(), count);
    }
    ZedezivVM* vm = nullptr;
};

Session& Shared()
{
    static Session session;
    return session;
}

// Runs "<name>Ours" under the timer, then alternating rounds of both for
// the ratio.
void Compare(benchmark::State& state, const std::string& name, int count)
{
    for (auto _ : state)
        Shared().Run(name + "Ours", count);
    std::vector<double> ours;
    std::vector<double> plain;
    for (int round = 0; round < 5; ++round)
    {
        ours.push_back(Shared().Run(name + "Ours", count));
        plain.push_back(Shared().Run(name + "Plain", count));
    }
    const double theirs = Median(plain);
    state.counters["ratio"] = theirs > 0.0 ? Median(ours) / theirs : 0.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void VectorAdditions(benchmark::State& state) { Compare(state, "Vector", 1000000); }
void Matrix4Products(benchmark::State& state) { Compare(state, "Matrix", 1000000); }
void VectorLen2Calls(benchmark::State& state) { Compare(state, "Len2", 1000000); }
void ShortMD5Calls(benchmark::State& state) { Compare(state, "MD5", 200000); }

} // namespace

BENCHMARK(VectorAdditions)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Matrix4Products)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(VectorLen2Calls)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ShortMD5Calls)->Unit(benchmark::kMillisecond)->Iterations(1);
