#pragma once

#include <span>

#include <squirrel.h>

#include "script/NativeKind.h"

struct NativeClassDescriptor;

using ScriptBindingRegistrar = void (*)(HSQUIRRELVM vm);

// One family of the script API: what it registers, and the kinds whose
// hooks (deleter, describer) come with it.
struct nScriptFamily
{
    ScriptBindingRegistrar registrar = nullptr;
    std::span<const nKindHooks> kinds = {};
};

// The script API a VM carries, as a plain value built by the program (the
// viewer's main, a bench, a test fixture) and handed to ZedezivVM::Open.
// The arrays it points at outlive every VM given it. An empty value is the
// bare runtime: core natives, constants, "CObject" and bare value classes.
struct nScriptApi
{
    // Declared before the value classes (templates, matrices).
    std::span<const nScriptFamily> classes = {};
    // "Vector" and "UV" with their methods; null declares the runtime's bare
    // ones (same type tags, no methods).
    const NativeClassDescriptor* vectorClass = nullptr;
    const NativeClassDescriptor* uvClass = nullptr;
    // Every other family, in registration order.
    std::span<const nScriptFamily> families = {};
};

// The "objectType..." constants scripts test reference types against.
void RegisterObjectTypeConstants(HSQUIRRELVM vm);
// The whole script API into the root table: core natives, the clock
// frequency, the "EngineType..." constants, the native classes, then every
// family in order. Running it again replaces each slot with an equal one.
void RegisterEngineBindings(HSQUIRRELVM vm, const nScriptApi& api);
