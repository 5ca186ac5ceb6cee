#pragma once
// What the script benchmarks share: one timed call of a script loop.

#include <benchmark/benchmark.h>

#include <chrono>

#include "script/ZedezivVM.h"
#include "script/base/nScriptValue.h"

namespace zzbench {

// Nanoseconds of one call of the script function with count as its
// argument; its result is kept from the optimiser.
inline double TimeScriptLoop(ZedezivVM* vm, const char* function, int count)
{
    const auto start = std::chrono::steady_clock::now();
    vm->BeginCall(function, nullptr, nullptr);
    vm->PushArg(nScriptValue(count));
    nScriptValue result;
    vm->Call(&result);
    benchmark::DoNotOptimize(result.GetVariant());
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

} // namespace zzbench
