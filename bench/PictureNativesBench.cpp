// The picture natives from a script loop against the same nPicture calls
// from C++, on 1024 x 1024 pictures: fill, compose blit, one pass of a 3 x 3
// convolution, resize to 512 and flip. One engine VM, alternating rounds;
// the ratio script / C++ is reported (goal: at most 1.1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>

#include "BenchSupport.h"
#include "resources/nPicture.h"
#include "script/ZedezivVM.h"
#include "script/api/ScriptApi.h"

namespace {

// Each timed call repeats its operation this many times: the script receives it as n, and Native
// loops it, so both sides do eight operations per sample.
constexpr int kRepeats = 8;

// The script keeps its own globals a and b, separate from the Session's C++ pictures. Its Resize
// reallocates a at 1024 before each shrink, so every repeat starts from the same size.
const char* kScripts = R"(
local side = 1024;
a <- NewPicture(side, side); b <- NewPicture(side, side);
PictureFill(b, Vector(0.2, 0.4, 0.6, 0.5));
function Fill(n) { local c = Vector(1, 0.5, 0.25, 1); for (local i = 0; i < n; ++i) PictureFill(a, c); }
function Blit(n) { for (local i = 0; i < n; ++i) PictureBlit(b, a, BlendCompose); }
function Convolve(n) {
    local k = [1, 2, 1, 2, 4, 2, 1, 2, 1];
    for (local i = 0; i < n; ++i) PictureApplyConvolution(a, 3, 3, k, 1.0 / 16, 1);
}
function Resize(n) { for (local i = 0; i < n; ++i) { PictureAlloc(a, side, side); PictureResize(a, 512, 512); } }
function Flip(n) { for (local i = 0; i < n; ++i) PictureFlip(a, true, true); }
)";

struct Session
{
    // The constructor opens the VM with the whole script API and runs kScripts, so the script
    // functions and pictures exist before any Script call.
    Session()
    {
        vm = new ZedezivVM;
        // This reference is held for the Session's lifetime and dropped by Release in the
        // destructor, after Close.
        vm->AddRef();
        vm->Open(WholeScriptApi());
        vm->ExecuteBuffer(kScripts, int32_t(std::char_traits<char>::length(kScripts)), nullptr, "bench");
        a.Alloc(1024, 1024, nPictureFormat::RGBA8);
        b.Alloc(1024, 1024, nPictureFormat::RGBA8);
        // The C++ b gets the same colour as the script's b, so both blits compose the same source.
        b.FillRect(0.2f, 0.4f, 0.6f, 0.5f, nullptr, false);
    }
    ~Session()
    {
        vm->Close();
        vm->Release();
    }
    // The timing covers BeginCall, pushing the argument and the Call, so it includes the VM's call
    // overhead. It returns nanoseconds, the same unit as Native, which keeps the ratio unit-free.
    double Script(const char* function)
    {
        const auto start = std::chrono::steady_clock::now();
        vm->BeginCall(function, nullptr, nullptr);
        vm->PushArg(nScriptValue(kRepeats));
        vm->Call(nullptr);
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    double Native(const std::function<void()>& once)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRepeats; ++i)
            once();
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }

    ZedezivVM* vm = nullptr;
    nPicture a;
    nPicture b;
};

// There is one static Session for every benchmark in the file, so the VM is opened and the script
// compiled once. Picture state carries over: after Resize, both sides' a stays 512 x 512 for later
// benchmarks.
Session& Shared()
{
    static Session session;
    return session;
}

// The state loop runs the script once, and that run is the time the framework reports. The ratio
// comes from six alternating rounds, with the script passed as the first side, so ratio = script /
// C++.
void Compare(benchmark::State& state, const char* function, const std::function<void(Session&)>& native)
{
    Session& s = Shared();
    for (auto _ : state)
        s.Script(function);
    const zzbench::RoundsResult result =
        zzbench::AlternateRounds(6, [&] { return s.Script(function); }, [&] { return s.Native([&] { native(s); }); });
    state.counters["ratio"] = result.ratio;
    state.SetItemsProcessed(int64_t(state.iterations()) * kRepeats);
}

// The weights sum to 16, so the divisor of 16 used below keeps the kernel's overall weight at 1.
const int32_t kKernel[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};

void Fill(benchmark::State& state)
{
    Compare(state, "Fill", [](Session& s) { s.a.FillRect(1.0f, 0.5f, 0.25f, 1.0f, nullptr, false); });
}
void BlitCompose(benchmark::State& state)
{
    Compare(state, "Blit", [](Session& s) { s.b.BlitRect(s.a, nullptr, nullptr, nPicture::BlendCompose); });
}
void Convolution3x3(benchmark::State& state)
{
    Compare(state, "Convolve", [](Session& s) { s.a.ApplyConvolution(3, 3, kKernel, 16, 1); });
}
void ResizeTo512(benchmark::State& state)
{
    Compare(state, "Resize", [](Session& s) {
        // The picture is reallocated at 1024 x 1024 on every repeat, so each Resize shrinks from
        // the full size, as the script's Resize does.
        s.a.Alloc(1024, 1024, nPictureFormat::RGBA8);
        s.a.Resize(512, 512);
    });
}
void Flip(benchmark::State& state)
{
    Compare(state, "Flip", [](Session& s) { s.a.Flip(true, true); });
}

} // namespace

// A single iteration is used; the reported ratio comes from the rounds inside Compare, not from
// the framework's iteration count.
BENCHMARK(Fill)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BlitCompose)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Convolution3x3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ResizeTo512)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Flip)->Unit(benchmark::kMillisecond)->Iterations(1);
