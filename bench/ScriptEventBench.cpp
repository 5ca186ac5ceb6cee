// "OnUpdate" raised on 1,000 scene units against a plain Squirrel loop that
// calls the same method on 1,000 instances with one owner reference. Both
// run in one engine VM, in alternating rounds; the ratio ours / plain is
// reported.

#include <benchmark/benchmark.h>

#include <chrono>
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

constexpr int kUnits = 1000;

const char* const kUnitScript = "class Mover { x = 0; function OnUpdate(owner) { x += 1; } }\n";
const char* const kPlainScript =
    "movers <- [];\n"
    "for (local i = 0; i < 1000; ++i) movers.push(Mover());\n"
    "function PlainUpdate(owner) { foreach (m in movers) m.OnUpdate(owner); }\n";

struct Session
{
    Session()
    {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("zz_event_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "mover.nut") << kUnitScript;
        Bv::Platform::Get()->GetFileSystem()->Mount(new Bv::IO::CFile(folder.c_str()), "@bench/");
        vm = new ZedezivVM;
        vm->AddRef();
        vm->Open();
        scene = new nSceneScriptedObject(vm, reinterpret_cast<nScene*>(&owner));
        for (int i = 0; i < kUnits; ++i)
        {
            nScriptUnit* unit = scene->AddScriptUnit(scene->CreateScriptUnit());
            unit->SetScriptPath("@bench/mover.nut");
            unit->SetClassName("Mover");
            unit->Setup();
        }
        vm->ExecuteBuffer(kPlainScript, -1, nullptr, "bench");
        std::filesystem::remove_all(folder);
    }
    ~Session()
    {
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
    static Session session;
    return session;
}

void UnitEvents(benchmark::State& state)
{
    for (auto _ : state)
        Shared().RunOurs();
    double ours = 0.0;
    double plain = 0.0;
    for (int round = 0; round < 20; ++round)
    {
        ours += Shared().RunOurs();
        plain += Shared().RunPlain();
    }
    state.counters["ratio"] = plain > 0.0 ? ours / plain : 0.0;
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
