#include "video/nPluginManager.h"

#include "core/Log.h"
#include "video/nRenderer.h"

nRenderer* LoadRendererPlugin(const char* identifier)
{
    if (!identifier || identifier[0] != '@')
        return nullptr;
    Bv::Log& log = Bv::Log::Out();
    log << "Loading renderer plugin '" << identifier << "'..." << "\n";
    // An absolute path stands as given; anything else is relative to the
    // executable's folder.
    const char* relative = identifier + 1;
    nString path;
    if (relative[0] == '/')
        path = relative;
    else
        Bv::Platform::Get()->GetExecutablePath(path, relative);
    auto* plugin = nPluginManager<nRenderer>::Load(path.GetText());
    // A library whose interface export is missing or makes nothing is as
    // failed as one that does not load: say so, or the viewer stops without
    // a word about why.
    nRenderer* renderer = plugin ? nPluginManager<nRenderer>::CreateInterface(plugin) : nullptr;
    if (!renderer)
    {
        Bv::Log::Error(log) << "    Renderer plugin failed."
                            << "\n";
        return nullptr;
    }
    log << "    Done, renderer '" << renderer->GetName() << "' loaded." << "\n";
    return renderer;
}
