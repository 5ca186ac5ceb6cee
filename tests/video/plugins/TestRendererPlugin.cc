// One source for the test plug-ins: each library is built with its own
// defines to break the contract in one way. Every export writes its name to
// a call log that the tests read through "getPluginCallLog".

#include <string>

#ifdef ZZ_PLUGIN_MAKES_RENDERER
#include "video/nNullRenderer.h"

namespace {
class PluginRenderer : public nNullRenderer
{
public:
    const char* GetName() override { return "Test Plugin Renderer."; }
};
} // namespace
#endif

namespace Bv {
class Platform;
}
class nRenderer;

namespace {
std::string g_calls;
Bv::Platform* g_platform = nullptr;
} // namespace

extern "C" {

__attribute__((visibility("default"))) const char* getPluginCallLog()
{
    return g_calls.c_str();
}

__attribute__((visibility("default"))) Bv::Platform* getReceivedPlatform()
{
    return g_platform;
}

__attribute__((visibility("default"))) const char* getPluginClass()
{
    g_calls += "class;";
    return ZZ_PLUGIN_CLASS;
}

__attribute__((visibility("default"))) int getPluginVersion()
{
    g_calls += "version;";
    return ZZ_PLUGIN_VERSION;
}

#ifndef ZZ_PLUGIN_NO_PLATFORM
__attribute__((visibility("default"))) void setSharedPlatform(Bv::Platform* platform)
{
    g_calls += "platform;";
    g_platform = platform;
}
#endif

#ifndef ZZ_PLUGIN_NO_CREATE
__attribute__((visibility("default"))) nRenderer* createPluginInterface()
{
    g_calls += "create;";
#ifdef ZZ_PLUGIN_MAKES_RENDERER
    return new PluginRenderer();
#else
    return nullptr;
#endif
}
#endif
}
