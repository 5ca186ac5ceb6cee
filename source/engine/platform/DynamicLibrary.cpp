/*
 * Thin wrappers over dlopen, dlclose and dlsym that fail on null or empty arguments before calling
 * the loader.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace Bv {

void* LoadDynamicLibrary(const char* path)
{
    if (!path || !*path)
        return nullptr;
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

bool FreeDynamicLibrary(void* handle)
{
    return handle && dlclose(handle) == 0;
}

void* GetDynamicLibrarySymbol(void* handle, const char* name)
{
    if (!handle || !name)
        return nullptr;
    return dlsym(handle, name);
}

} // namespace Bv
