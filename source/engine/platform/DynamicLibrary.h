#pragma once

namespace Bv {

// Shared objects through the dynamic loader; the exported names are the same
// as the engine's plug-ins use elsewhere.
void* LoadDynamicLibrary(const char* path);
// True when the loader released the library.
bool FreeDynamicLibrary(void* handle);
void* GetDynamicLibrarySymbol(void* handle, const char* name);

} // namespace Bv
