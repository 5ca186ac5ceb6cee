#include "video/nPluginManager.h"

#include "core/Log.h"
#include "video/nRenderer.h"

nRenderer* LoadRendererPlugin(const char* identifier)
{
    if (!identifier || identifier[0] != '@')
        return nullptr;
    Bv::Log& log = Bv::Log::Out();
    log << "Loading renderer plugin '" << identifier << "'..." << "\n";
    nString path;
    Bv::Platform::Get()->GetExecutablePath(path, identifier + 1);
    auto* plugin = nPluginManager<nRenderer>::Load(path.GetText());
    if (!plugin)
    {
        log << "[!] " << "    Renderer plugin failed." << "\n";
        return nullptr;
    }
    nRenderer* renderer = nPluginManager<nRenderer>::CreateInterface(plugin);
    if (renderer)
        log << "    Done, renderer '" << renderer->GetName() << "' loaded." << "\n";
    return renderer;
}
