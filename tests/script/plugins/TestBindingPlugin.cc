// One source for the script-binding test plug-ins: each library is built
// with its own defines to break the contract in one way. The good one adds
// the native "PluginAnswer" (42) through the runtime library, which the
// engine shares with it, and counts its interfaces' destructions.

#include <squirrel.h>

#include "script/base/nIScriptBinding.h"
#include "script/base/nScriptVM.h"

namespace Bv {
class Platform;
}

namespace {

int g_destroyed = 0;
int g_registered = 0;
Bv::Platform* g_platform = nullptr;

SQInteger PluginAnswer(HSQUIRRELVM vm)
{
    sq_pushinteger(vm, 42);
    return 1;
}

class Binding : public nIScriptBinding
{
public:
    ~Binding() override { ++g_destroyed; }
    // Only virtual calls on the VM: the library needs no engine symbol.
    void Register(nScriptVM* vm) override
    {
        ++g_registered;
        HSQUIRRELVM v = static_cast<HSQUIRRELVM>(vm->GetNativeVM());
        if (!v)
            return;
        sq_pushroottable(v);
        sq_pushstring(v, "PluginAnswer", -1);
        sq_newclosure(v, PluginAnswer, 0);
        sq_newslot(v, -3, SQFalse);
        sq_pop(v, 1);
    }
};

} // namespace

#define ZZ_EXPORT extern "C" __attribute__((visibility("default")))

ZZ_EXPORT int getDestroyedCount()
{
    return g_destroyed;
}

ZZ_EXPORT int getRegisteredCount()
{
    return g_registered;
}

ZZ_EXPORT Bv::Platform* getReceivedPlatform()
{
    return g_platform;
}

#ifndef ZZ_PLUGIN_NO_CLASS
ZZ_EXPORT const char* getPluginClass()
{
    return ZZ_PLUGIN_CLASS;
}
#endif

#ifndef ZZ_PLUGIN_NO_VERSION
ZZ_EXPORT int getPluginVersion()
{
    return ZZ_PLUGIN_VERSION;
}
#endif

#ifndef ZZ_PLUGIN_NO_PLATFORM
ZZ_EXPORT void setSharedPlatform(Bv::Platform* platform)
{
    g_platform = platform;
}
#endif

#ifndef ZZ_PLUGIN_NO_CREATE
ZZ_EXPORT nIScriptBinding* createPluginInterface()
{
#ifdef ZZ_PLUGIN_NULL_CREATE
    return nullptr;
#else
    return new Binding;
#endif
}
#endif
