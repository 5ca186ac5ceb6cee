// "OnUpdate" raised on 1,000 scene units against a plain Squirrel loop that
// calls the same method on 1,000 instances with one owner reference. Both
// run in one engine VM, in alternating rounds; the ratio ours / plain is
// reported.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/Platform.h"
#include "platform/io/CFile.h"
#include "platform/io/FileSystem.h"
#include "script/ScriptEvents.h"
#include "script/ZedezivVM.h"
#include "script/base/ObjectType.h"
#include "script/nCachedScriptUnit.h"

namespace {

// Sorts its own copy of the timings and returns the element at index size / 2. With the 201 rounds
// used here that is index 100, the exact middle. It needs at least one value.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Must match the 1000 in kPlainScript's loop, so both sides update the same number of objects and
// the items count holds for each.
constexpr int kUnits = 1000;

const char* const kUnitScript = "class Mover { x = 0; function OnUpdate(owner) { x += 1; } }\n";
// Builds the movers array when the buffer runs, so Mover() has to resolve in the VM by then.
// Session runs this only after every unit's Setup.
const char* const kPlainScript =
    "movers <- [];\n"
    "for (local i = 0; i < 1000; ++i) movers.push(Mover());\n"
    "function PlainUpdate(owner) { foreach (m in movers) m.OnUpdate(owner); }\n";

struct Session
{
    Session()
    {
        // The process id keeps concurrent runs from sharing a folder.
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("zz_event_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "mover.nut") << kUnitScript;
        Bv::Platform::Get()->GetFileSystem()->Mount(new Bv::IO::CFile(folder.c_str()), "@bench/");
        vm = new ZedezivVM;
        vm->AddRef();
        vm->Open();
        // The address of owner serves as the scene pointer and is also the plain side's argument,
        // so both sides pass the same owner reference.
        scene = new nSceneScriptedObject(vm, reinterpret_cast<nScene*>(&owner));
        for (int i = 0; i < kUnits; ++i)
        {
            nScriptUnit* unit = scene->AddScriptUnit(scene->CreateScriptUnit());
            unit->SetScriptPath("@bench/mover.nut");
            unit->SetClassName("Mover");
            unit->Setup();
        }
        vm->ExecuteBuffer(kPlainScript, -1, nullptr, "bench");
        // The folder goes once the units and the plain script are set up. Nothing later in this
        // file reads mover.nut from disk.
        std::filesystem::remove_all(folder);
    }
    ~Session()
    {
        // The scene is deleted before the VM is closed and released.
        delete scene;
        vm->Close();
        vm->Release();
    }
    double RunOurs()
    {
        const auto start = std::chrono::steady_clock::now();
        RaiseSceneScriptEvent(scene, nSceneScriptEvent::Update);
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    double RunPlain()
    {
        const auto start = std::chrono::steady_clock::now();
        vm->BeginCall("PlainUpdate", nullptr, nullptr);
        vm->PushArg(nScriptValue(&owner, objectTypeScene3d));
        vm->Call(nullptr);
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    ZedezivVM* vm = nullptr;
    nSceneScriptedObject* scene = nullptr;
    int owner = 0;
};

Session& Shared()
{
    // Built on the first call, which falls inside UnitEvents' first timed iteration, then shared
    // by both benchmarks.
    static Session session;
    return session;
}

void UnitEvents(benchmark::State& state)
{
    for (auto _ : state)
        Shared().RunOurs();
    // Alternating rounds, so a busy machine slows both alike; medians.
    std::vector<double> ours;
    std::vector<double> plain;
    // An odd count gives a single middle value. Ours runs first in every round.
    for (int round = 0; round < 201; ++round)
    {
        ours.push_back(Shared().RunOurs());
        plain.push_back(Shared().RunPlain());
    }
    const double theirs = Median(plain);
    // Reports 0 rather than dividing when the plain median is 0.
    state.counters["ratio"] = theirs > 0.0 ? Median(ours) / theirs : 0.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}

void PlainLoop(benchmark::State& state)
{
    for (auto _ : state)
        Shared().RunPlain();
    state.SetItemsProcessed(int64_t(state.iterations()) * kUnits);
}

} // namespace

BENCHMARK(UnitEvents)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLoop)->Unit(benchmark::kMicrosecond);
